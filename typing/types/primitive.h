// Descriptions of external primitives: how an external declaration's
// strings ("name", "noalloc", native name, "float") become the record that
// the code generators read, and back.
#pragma once

#include <string>
#include <vector>

namespace Primitive {

struct description {
  std::string prim_name;
  int prim_arity;
  bool prim_alloc;
  std::string prim_native_name;
  bool prim_native_float;
};

description parse_declaration(int arity, const std::vector<std::string>& decl);
std::vector<std::string> description_strings(const description& d);

}  // namespace Primitive
