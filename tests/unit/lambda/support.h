// Shared helpers of the intermediate-language tests: identifiers with fixed
// stamps, constants, the dump text of a term, and the verifier run on every
// term a test builds.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bytecomp/lambda.h"
#include "bytecomp/lambda_check.h"
#include "bytecomp/printlambda.h"
#include "utils/format.h"

namespace lambda_test {

using namespace Lambda;

inline Ident::t* id(const char* name, int stamp) { return Ident::create_with_stamp(name, stamp); }
inline term int_(int n) { return Lconst(Const_int(n)); }
inline term var(Ident::t* i) { return Lvar(i); }

// The dump of a term on a formatter of the given margin, flushed.
inline std::string dump(term t, int margin = 78) {
  std::string out;
  {
    Format::formatter ppf(out);
    ppf.set_margin(margin);
    Format::fprintf(ppf, "%a@?", Printlambda::print_lambda, t);
  }
  return out;
}

inline std::string dump_constant(constant c) {
  std::string out;
  {
    Format::formatter ppf(out);
    Format::fprintf(ppf, "%a@?", Printlambda::print_constant, c);
  }
  return out;
}

// The verifier on a term whose context binds `free`.
inline void expect_valid(term t, std::vector<Ident::t*> free = {}) {
  Lambda_check::options o;
  o.free = std::move(free);
  auto r = Lambda_check::check(t, o);
  EXPECT_FALSE(r.has_value()) << *r;
}

}  // namespace lambda_test
