// Closure: conversion of one unit's Lambda term into Clambda. Functions are
// lifted to code labels with an explicit environment parameter, groups of
// mutually recursive functions share one closure block, calls of known
// functions become direct calls (small ones are inlined), approximations of
// values flow through variables, immutable blocks and global blocks, and
// constant expressions are folded with the target's 31-bit arithmetic.
#pragma once

#include <utility>
#include <vector>

#include "asmcomp/clambda.h"

namespace Closure {

// Converts a unit whose global block has SIZE fields; stores the unit's
// approximation in the current unit description.
Clambda::uterm intro(int size, Lambda::term lam);

// The compile-time reasoning, exposed for the tests.
bool is_pure(Lambda::term t);
bool is_pure_clambda(Clambda::uterm u);
Clambda::approx approx_ulam(Clambda::uterm u);
bool lambda_smaller(Clambda::uterm body, int threshold);
bool occurs_var(const Ident::t* id, Clambda::uterm u);
std::pair<Clambda::uterm, Clambda::approx> simplif_prim(Lambda::prim p, const std::vector<Clambda::uterm>& args,
                                                        const std::vector<Clambda::approx>& approxs,
                                                        const Debuginfo::t& dbg);

// Target integer arithmetic (31 bits, wrapping, shift counts modulo 32), as
// the generated code computes it. `ok` is false for an operation that does
// not fold (a division by zero, or a primitive that is no integer operation).
struct folded {
  bool ok;
  int32_t value;
};
folded fold_int1(Lambda::prim p, int32_t x);
folded fold_int2(Lambda::prim p, int32_t x, int32_t y);

inline constexpr int excessive_function_nesting_depth = 5;

}  // namespace Closure
