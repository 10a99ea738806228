// Capture of what a typing test makes the compiler report: warnings and
// messages go to the error formatter, which writes on stderr once flushed.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "utils/format.h"

namespace typing_test {

// Runs f and returns what it wrote on the error formatter.
template <class F>
std::string stderr_of(F&& f) {
  testing::internal::CaptureStderr();
  f();
  Format::err_formatter().print_flush();
  return testing::internal::GetCapturedStderr();
}

}  // namespace typing_test
