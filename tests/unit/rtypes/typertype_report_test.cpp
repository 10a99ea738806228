// Typertype.Error as both compilers report it: its row in the reporter
// table, with no location header for an error at no location.
#include <gtest/gtest.h>

#include "driver/errors.h"
#include "driver/opterrors.h"
#include "typing/core/typertype.h"
#include "utils/format.h"

namespace {

template <class Reporter>
std::string report(Reporter r, const Typertype::Error& e) {
  std::string out;
  {
    Format::formatter f(out);
    r(f, std::make_exception_ptr(e));
  }
  return out;
}

TEST(TypertypeReport, BothCompilersPrintTheMessage) {
  Typertype::Error missing(Location::none,
                           Typertype::error(Typertype::error_tag::Missing_runtime_declaration, "Builtintypes.int"));
  const char* expected =
      "The run-time type declaration Builtintypes.int is not found\n"
      "(the library's run-time types are not in the load path)\n";
  EXPECT_EQ(report(Opterrors::report_error, missing), expected);
  EXPECT_EQ(report(Errors::report_error, missing), expected);
  Typertype::Error unsupported(Location::none, Typertype::error(Typertype::error_tag::Unsupported));
  EXPECT_EQ(report(Errors::report_error, unsupported),
            "This type construction is not yet supported in run time types\n");
}

}  // namespace
