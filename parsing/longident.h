// Possibly qualified names as written in the source. Long identifiers are
// immutable and shared; they live in the syntax-tree arena for the whole
// compilation. A long identifier is 16 bytes, its name interned.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "parsing/asttypes.h"

namespace Longident {

struct t {
  enum class Tag : uint8_t { Lident, Ldot, Lapply };
  Tag tag;
  Asttypes::interned name;    // Lident, Ldot: the (last) name
  const t* prefix = nullptr;  // Ldot: the module path; Lapply: the functor
  const t* arg = nullptr;     // Lapply: the argument path
};
static_assert(sizeof(t) == 4 * sizeof(void*));

const t* Lident(Asttypes::interned s);
const t* Ldot(const t* p, Asttypes::interned s);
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
