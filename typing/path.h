// Access paths: a name bound in scope, a component of a module, or the
// application of a functor path to an argument path. Paths are immutable and
// shared; the constructor order is the marshalled tag order.
#pragma once

#include <string>

#include "typing/ident.h"

namespace Path {

enum class Kind { Pident, Pdot, Papply };

struct t {
  Kind kind;
  Ident::t* ident;      // Pident
  const t* prefix;      // Pdot: the module; Papply: the functor
  std::string name;     // Pdot: the component
  int pos;              // Pdot: position in the module's block, -1 for none
  const t* arg;         // Papply: the argument
};

const t* Pident(Ident::t* id);
const t* Pdot(const t* prefix, std::string name, int pos);
const t* Papply(const t* functor, const t* arg);

bool equal(const t* a, const t* b);
bool contains_ident(const Ident::t* id, const t* p);
int max_stamp(const t* p);
std::string to_string(const t* p);
Ident::t* head_ident(const t* p);

// Structural hash and equality (positions included), for tables keyed by
// paths such as the functor application caches.
std::size_t structural_hash(const t* p);
bool structural_equal(const t* a, const t* b);

}  // namespace Path
