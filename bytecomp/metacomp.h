// Metacomp: a value computed at compile time, rebuilt as code.
//
// The value is a host model of a target value: Marshal::value of
// utils/marshal.h (an immediate integer, or a node: a block with a tag and
// fields, a string, a float, a float array or a custom integer), whose nodes
// are shared by identity exactly as the target heap shares blocks. The
// compile-time builders of run-time types produce their values in this model,
// and Metacomp turns one into a term whose evaluation rebuilds it:
// immediates, strings and floats become constants, blocks whose fields are
// all constant one structured constant, other blocks a Pmakeblock; a node
// reached more than once is bound once to an identifier named "share" by one
// Lletrec, so sharing and cycles survive. The top value is rebuilt in the
// body even when it is itself shared (its definition stays in the letrec).
//
// Float arrays, custom blocks and blocks with a tag of 251 or more (abstract
// data, and what a closure's code pointer reads as) cannot be rebuilt:
// Unsupported.
#pragma once

#include <exception>
#include <utility>
#include <vector>

#include "bytecomp/lambda.h"
#include "utils/marshal.h"

namespace Metacomp {

struct Unsupported : std::exception {
  const char* what() const noexcept override { return "Metacomp.Unsupported"; }
};
// A term that constant_of_term was given is not a constant.
struct Not_constant : std::exception {
  const char* what() const noexcept override { return "Metacomp.Not_constant"; }
};

// Values the caller already has terms for (compared by identity).
using known_values = std::vector<std::pair<Marshal::value, Lambda::term>>;

Lambda::term lambda_of_value(const known_values& known, Marshal::value v);

// Whether the term is an Lconst. Building a block asks this of its fields
// (most fields of a run-time declaration are not constants, so the answer
// is an ordinary result, not an exception).
bool is_constant(Lambda::term t);
// The constant of an Lconst; Not_constant for any other term.
Lambda::constant constant_of_term(Lambda::term t);

// The nodes of v with the number of times each is reached, the most recently
// discovered first.
struct sharing_entry {
  const Marshal::node* block;
  int count;
};
std::vector<sharing_entry> count_sharing(Marshal::value v);

}  // namespace Metacomp
