/*
 * Builds access paths in the arena and compares, searches, prints and hashes them by walking from
 * the outermost form down to the identifiers. There are two equalities: equal_paths ignores
 * component positions, while structural_equal counts them and goes with structural_hash. Both
 * compare component names by address, which relies on Pdot interning each name.
 */
#include "typing/types/path.h"

#include <functional>
#include <new>

#include "common/check.h"

namespace Path {

// Paths are initialised in place in the arena: the type checker makes one
// for every variable it binds.
namespace {
void* path_space() { return Arena::allocate(sizeof(t), alignof(t)); }
// The name field is a reference and must be bound in every form, so the forms without a component
// share this one text.
const std::string& no_name() { return Asttypes::interned().str(); }
}  // namespace

const t* Pident(Ident::t* id) { return new (path_space()) t{Kind::Pident, id, nullptr, no_name(), 0, nullptr}; }
const t* Pdot(const t* prefix, std::string_view name, int pos) {
  return new (path_space()) t{Kind::Pdot, nullptr, prefix, Asttypes::interned(name).str(), pos, nullptr};
}
const t* Papply(const t* functor, const t* arg) {
  return new (path_space()) t{Kind::Papply, nullptr, functor, no_name(), 0, arg};
}

// Loops on the prefix of a component and on the argument of an application, recursing only for the
// functor. M.t at -1 equals M.t at 3.
bool equal_paths(const t* a, const t* b) {
  for (;;) {
    if (a == b) return true;
    if (a->kind != b->kind) return false;
    switch (a->kind) {
      case Kind::Pident:
        return Ident::equal(a->ident, b->ident);
      case Kind::Pdot:
        if (&a->name != &b->name) return false;  // interned: one copy of each text
        a = a->prefix;
        b = b->prefix;
        continue;
      case Kind::Papply:
        if (!equal(a->prefix, b->prefix)) return false;
        a = a->arg;
        b = b->arg;
        continue;
    }
    return false;
  }
}

// Only identifiers count, not component names: F(M).t contains F and M, but not t.
bool contains_ident(const Ident::t* id, const t* p) {
  switch (p->kind) {
    case Kind::Pident: return Ident::equal(id, p->ident);
    case Kind::Pdot: return contains_ident(id, p->prefix);
    case Kind::Papply: return contains_ident(id, p->prefix) || contains_ident(id, p->arg);
  }
  return false;
}

// With F at stamp 40 and X at 52, F(X).t gives 52.
int max_stamp_of_compound(const t* p) {
  switch (p->kind) {
    case Kind::Pident: return p->ident->stamp;
    case Kind::Pdot: return max_stamp(p->prefix);
    case Kind::Papply: return std::max(max_stamp(p->prefix), max_stamp(p->arg));
  }
  return 0;
}

static void append(std::string& out, const t* p) {
  switch (p->kind) {
    case Kind::Pident: out += p->ident->name; return;
    case Kind::Pdot:
      append(out, p->prefix);
      out += '.';
      out += p->name;
      return;
    case Kind::Papply:
      append(out, p->prefix);
      out += '(';
      append(out, p->arg);
      out += ')';
      return;
  }
}

std::string to_string(const t* p) {
  std::string s;
  append(s, p);
  return s;
}

// M.N.t yields M, while F(X).t ends at an application and fails the check.
Ident::t* head_ident(const t* p) {
  while (p->kind == Kind::Pdot) p = p->prefix;
  VIRLA_CHECK(p->kind == Kind::Pident, "Path.head_ident: an application path has no head identifier");
  return p->ident;
}

// Hashes the text of a name, not its address, so the value does not depend on where the text is
// stored.
std::size_t structural_hash(const t* p) {
  std::size_t h = static_cast<std::size_t>(p->kind);
  switch (p->kind) {
    case Kind::Pident:
      return h * 31 + std::hash<std::string>()(p->ident->name) * 7 + p->ident->stamp;
    case Kind::Pdot:
      return (structural_hash(p->prefix) * 31 + std::hash<std::string>()(p->name)) * 31 + p->pos;
    case Kind::Papply:
      return structural_hash(p->prefix) * 131 + structural_hash(p->arg) + 3;
  }
  return h;
}

bool structural_equal(const t* a, const t* b) {
  if (a == b) return true;
  if (a->kind != b->kind) return false;
  switch (a->kind) {
    case Kind::Pident: return Ident::equal(a->ident, b->ident);
    case Kind::Pdot:
      return a->pos == b->pos && &a->name == &b->name && structural_equal(a->prefix, b->prefix);
    case Kind::Papply:
      return structural_equal(a->prefix, b->prefix) && structural_equal(a->arg, b->arg);
  }
  return false;
}

}  // namespace Path
