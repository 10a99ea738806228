// Access paths: a name bound in scope, a component of a module, or the
// application of a functor path to an argument path. Paths are immutable and
// shared; the constructor order is the marshalled tag order. A component's
// name is the interned copy of its text (Asttypes::interned), so that a path
// is six words whatever its form.
#pragma once

#include <string>

#include "typing/types/ident.h"

namespace Path {

enum class Kind { Pident, Pdot, Papply };

struct t {
  Kind kind;
  Ident::t* ident;      // Pident
  const t* prefix;      // Pdot: the module; Papply: the functor
  const std::string& name;  // Pdot: the component; otherwise the empty text
  int pos;              // Pdot: position in the module's block, -1 for none
  const t* arg;         // Papply: the argument
};

const t* Pident(Ident::t* id);
const t* Pdot(const t* prefix, std::string_view name, int pos);
const t* Papply(const t* functor, const t* arg);

// The type algebra compares and dates the paths of its constructors at
// every step, and mostly meets one shared path or a plain identifier: those
// answers are inline.
bool equal_paths(const t* a, const t* b);
inline bool equal(const t* a, const t* b) {
  if (a == b) return true;
  if (a->kind == Kind::Pident && b->kind == Kind::Pident) return Ident::equal(a->ident, b->ident);
  return equal_paths(a, b);
}
bool contains_ident(const Ident::t* id, const t* p);
int max_stamp_of_compound(const t* p);
inline int max_stamp(const t* p) {
  return p->kind == Kind::Pident ? p->ident->stamp : max_stamp_of_compound(p);
}
std::string to_string(const t* p);
Ident::t* head_ident(const t* p);

// Structural hash and equality (positions included), for tables keyed by
// paths such as the functor application caches.
std::size_t structural_hash(const t* p);
bool structural_equal(const t* a, const t* b);

}  // namespace Path
