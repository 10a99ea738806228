/*
 * Reads an external's strings by position, where "noalloc" in second place shifts the native name
 * and the float mark one place right, and writes them back in that order.
 */
#include "typing/types/primitive.h"

#include "utils/misc.h"

namespace Primitive {

description parse_declaration(int arity, const std::vector<std::string>& decl) {
  if (decl.empty()) Misc::fatal_error("Primitive.parse_declaration");
  description d{decl[0], arity, true, "", false};
  std::size_t n = decl.size();
  if (n >= 2 && decl[1] == "noalloc") {
    d.prim_alloc = false;
    if (n >= 3) {
      d.prim_native_name = decl[2];
      d.prim_native_float = n >= 4 && decl[3] == "float";
    }
    return d;
  }
  // {"f", "g", "float"} gives native name g with floats; {"f"} alone keeps the defaults.
  if (n >= 2) {
    d.prim_native_name = decl[1];
    d.prim_native_float = n >= 3 && decl[2] == "float";
  }
  return d;
}

std::vector<std::string> description_strings(const description& d) {
  std::vector<std::string> r{d.prim_name};
  if (!d.prim_alloc) r.push_back("noalloc");
  if (!d.prim_native_name.empty()) r.push_back(d.prim_native_name);
  if (d.prim_native_float) r.push_back("float");
  return r;
}

}  // namespace Primitive
