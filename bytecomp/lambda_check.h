// Lambda_check: the verifier of the intermediate language's invariants.
//
// It walks a term once and reports the first broken invariant, naming the
// node (its constructor and the identifier or exit number at fault):
//   - every variable is bound (by a function, let, letrec, catch handler,
//     try handler or for loop around it) or listed as free by the caller;
//   - an assignment targets a variable bound by a let of kind Variable (or
//     one the caller lists as free);
//   - every static raise lies in the body (not the handler) of a catch of
//     its number, with as many arguments as the catch binds identifiers, and
//     never crosses a function boundary; a raise of the guard-failure number
//     0 is accepted without a catch only when the caller allows it (a clause
//     not yet patched);
//   - an application has at least one argument;
//   - switch cases are distinct and within sw_numconsts / sw_numblocks, and
//     a switch has at least one case or a fail action;
//   - events are well placed: an after-event carries the type of its value,
//     a function-body event lies inside a function;
//   - once simplified (options.simplified), no Lifused remains.
// The walk keeps its own stack, so deep terms are checked in constant C++
// stack space. The tests run it on every term they build; a checked build
// (Check::enabled) runs it after every pass that produces Lambda, and turns a
// report into an internal check failure with the message.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "bytecomp/lambda.h"

namespace Lambda_check {

struct options {
  std::vector<Ident::t*> free;      // variables the context binds
  bool allow_guard_failure = false; // an unpatched (exit 0) may stand alone
  bool simplified = false;          // no Lifused may remain
};

// The first broken invariant of t, or nothing when t is well formed.
std::optional<std::string> check(Lambda::term t, const options& opts = {});

}  // namespace Lambda_check
