// A test-only reader of signatures: the text of signature items ("val",
// "external", "type", "exception", "module" with signatures, names and
// functors, "module type") is parsed by the compiler's parser and turned
// into a typed signature over a type reader, without the type checker.
// Every item gets a fresh identifier; types, modules and module types are
// entered in the reader's environment as they are read, so later items can
// name them (M.t names the type t of an earlier module M). Each value has
// its own variables, made generic.
#pragma once

#include <string>

#include "tests/unit/typing/type_reader.h"

namespace Sig_reader {

struct reader {
  Type_reader::reader types;
  Types::signature read(const std::string& text);
  const Types::module_type* module_type(const std::string& text);
};

}  // namespace Sig_reader
