// Possibly qualified names as written in the source. Long identifiers are
// immutable and shared; they live in the syntax-tree arena for the whole
// compilation.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Longident {

struct t {
  enum class Tag : uint8_t { Lident, Ldot, Lapply };
  Tag tag;
  std::string name;        // Lident, Ldot: the (last) name
  const t* prefix = nullptr;  // Ldot: the module path; Lapply: the functor
  const t* arg = nullptr;     // Lapply: the argument path

  // Whether the name's text lives outside the object (see Parsetree::make).
  bool owns_memory() const { return name.capacity() > 15; }
};

const t* Lident(std::string s);
const t* Ldot(const t* p, std::string s);
const t* Lapply(const t* f, const t* a);

// Prepends the components of lid, outermost first, to acc; a functor
// application is an internal error.
std::vector<std::string> flat(std::vector<std::string> acc, const t* lid);
std::vector<std::string> flatten(const t* lid);
// The pieces of s from pos on, cut at every '.'.
std::vector<std::string> split_at_dots(std::string_view s, size_t pos);
// Lident of the first piece, then Ldot of each following piece.
const t* parse(std::string_view s);

bool equal(const t* a, const t* b);

}  // namespace Longident
