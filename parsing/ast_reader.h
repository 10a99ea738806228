// Syntax trees handed over by a preprocessor in marshalled form.
//
// A marshalled tree is read into the generic value tree of utils/marshal.h
// (which checks the bytes), then converted node by node to Parsetree by a
// reader that knows the shape of every type: the constructor numbering,
// block sizes and field kinds. A value of any other shape ends the reading
// with Failure naming what was expected, never with a crash; shared
// sub-trees are converted once, and cycles and absurd nesting are refused.
#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>

#include "parsing/parsetree.h"
#include "utils/marshal.h"

namespace Ast_reader {

// A marshalled value that is not a syntax tree of the expected type, or a
// truncated or malformed file (the reader's message).
struct Failure : std::runtime_error {
  explicit Failure(const std::string& msg) : std::runtime_error(msg) {}
};

// Conversions of one value; the top-level list of a value read from
// marshalled data is given back to the heap as it is converted (see
// Marshal::heap::release_before), so it must not be used afterwards.
Parsetree::structure structure_of_value(Marshal::value v, Marshal::heap& h);
Parsetree::signature signature_of_value(Marshal::value v, Marshal::heap& h);

// Read the source file name and the tree that follow the magic number in
// a preprocessor's output (the stream is just after the magic).
std::pair<std::string, Parsetree::structure> input_implementation(std::FILE* ic);
std::pair<std::string, Parsetree::signature> input_interface(std::FILE* ic);

}  // namespace Ast_reader
