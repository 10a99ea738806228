// Shared helpers of the native back end's unit tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "asmcomp/clambda.h"
#include "asmcomp/cmm.h"
#include "asmcomp/cmmgen_internal.h"
#include "asmcomp/printcmm.h"
#include "bytecomp/lambda.h"
#include "utils/format.h"

namespace asmcomp_test {

// The dump of one C-- expression on a wide line.
inline std::string show(Cmm::expr e) {
  std::string out;
  {
    Format::formatter ppf(out);
    ppf.set_margin(1000);
    Format::fprintf(ppf, "%a@?", Printcmm::print_expression, e);
  }
  return out;
}

// Stamps, exit numbers and labels from fixed values for one test.
class counters_scope {
 public:
  counters_scope()
      : stamps_(Ident::cells.counter), exits_(Lambda::exit_counter), labels_(Cmmgen::cells.label_counter) {
    Ident::cells.counter = 1000;
    Lambda::exit_counter = 500;
    Cmmgen::cells.label_counter = 0;
  }
  ~counters_scope() {
    Ident::cells.counter = stamps_;
    Lambda::exit_counter = exits_;
    Cmmgen::cells.label_counter = labels_;
  }

 private:
  int stamps_, exits_, labels_;
};

}  // namespace asmcomp_test
