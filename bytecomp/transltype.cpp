// A run-time declaration is built as a compile-time value by Typertype, with
// a placeholder declaration wherever it refers to a type; Metacomp then
// turns the value into code in which each placeholder is the term that
// reaches the real declaration (the value at the type's path).
#include "bytecomp/transltype.h"

#include <algorithm>
#include <unordered_map>

#include "bytecomp/metacomp.h"
#include "parsing/longident.h"
#include "typing/types/btype.h"
#include "typing/types/predef.h"
#include "typing/core/typertype.h"
#include "utils/clflags.h"
#include "utils/misc.h"

namespace Transltype {

using Types::type_expr;

namespace {

// The members of a group by identifier (compared structurally).
struct ident_hash {
  std::size_t operator()(const Ident::t* id) const {
    return std::hash<std::string>{}(id->name) * 31 + static_cast<std::size_t>(id->stamp);
  }
};
struct ident_equal {
  bool operator()(const Ident::t* a, const Ident::t* b) const { return Ident::equal(a, b); }
};
using member_table = std::unordered_map<const Ident::t*, size_t, ident_hash, ident_equal>;

member_table members_of(const declarations& decls) {
  member_table m;
  for (size_t i = 0; i < decls.size(); i++) m.emplace(decls[i].first, i);
  return m;
}

// The members of the group that a declaration's types mention, each once,
// the graph walked once per node. The parameters are not walked: they are
// the declaration's own variables.
struct mentions {
  const member_table& members;
  std::vector<size_t> found;
  std::vector<bool> seen;
  Lambda::pointer_map<type_expr, bool> visited;

  mentions(const member_table& m, size_t n) : members(m), seen(n, false) {}

  void walk(type_expr* t0) {
    type_expr* t = Btype::representative(t0);
    if (!visited.emplace(t, true).second) return;
    const Types::type_desc* d = t->desc;
    if (d->tag() == Types::desc_tag::Tconstr && d->path()->kind == Path::Kind::Pident) {
      auto it = members.find(d->path()->ident);
      if (it != members.end() && !seen[it->second]) {
        seen[it->second] = true;
        found.push_back(it->second);
      }
    }
    Btype::iter_subtypes([this](type_expr* s) { walk(s); }, t);
  }
};

// The direct dependencies of each member, by position in the group.
std::vector<std::vector<size_t>> direct_dependencies(const declarations& decls, const member_table& members) {
  std::vector<std::vector<size_t>> deps;
  deps.reserve(decls.size());
  for (const auto& [id, decl] : decls) {
    mentions m(members, decls.size());
    for (const auto& [name, args] : decl->type_kind.constructors)
      for (type_expr* t : args) m.walk(t);
    for (const Types::label_decl& l : decl->type_kind.labels) m.walk(l.type);
    if (decl->type_manifest) m.walk(decl->type_manifest);
    deps.push_back(std::move(m.found));
  }
  return deps;
}

}  // namespace

std::vector<std::pair<Ident::t*, std::vector<Ident::t*>>> transl_type_group(const declarations& decls) {
  member_table members = members_of(decls);
  std::vector<std::vector<size_t>> deps = direct_dependencies(decls, members);
  size_t n = decls.size();
  std::vector<std::pair<Ident::t*, std::vector<Ident::t*>>> groups;
  groups.reserve(n);
  for (size_t i = 0; i < n; i++) {
    // The members reachable from i, by a walk over the direct dependencies.
    std::vector<bool> reached(n, false);
    std::vector<size_t> todo(deps[i].begin(), deps[i].end());
    while (!todo.empty()) {
      size_t j = todo.back();
      todo.pop_back();
      if (reached[j]) continue;
      reached[j] = true;
      for (size_t k : deps[j])
        if (!reached[k]) todo.push_back(k);
    }
    // Listed from the member after i, cyclically, i itself last.
    std::vector<Ident::t*> set;
    for (size_t s = 1; s <= n; s++) {
      size_t j = (i + s) % n;
      if (reached[j]) set.push_back(decls[j].first);
    }
    groups.emplace_back(decls[i].first, std::move(set));
  }
  return groups;
}

const Path::t* rtype_value_path(Env::env env, const Path::t* path) {
  const auto& builtins = Predef::builtin_type_paths;
  bool predefined = std::any_of(builtins.begin(), builtins.end(),
                                [path](const Path::t* p) { return Path::equal(p, path); });
  if (!predefined) return path;
  if (path->kind != Path::Kind::Pident) throw Assert_failure("bytecomp/transltype", 0, 0);
  const std::string& name = path->ident->name;
  const Longident::t* lid = Clflags::nobuiltintypes ? Longident::Lident(name)
                                                    : Longident::Ldot(Longident::Lident("Builtintypes"), name);
  try {
    return Env::lookup_value_by_longident(lid, env).first;
  } catch (const Not_found&) {
    std::string shown = Clflags::nobuiltintypes ? name : "Builtintypes." + name;
    throw Typertype::Error(Location::none,
                           Typertype::error(Typertype::error_tag::Missing_runtime_declaration, shown));
  }
}

Lambda::term rtype_terms_of_declarations(Env::env env, const std::string& name,
                                         const std::vector<const Path::t*>& defined_with,
                                         const Types::type_declaration& decl) {
  Marshal::heap heap;
  Typertype::declaration_conversion c =
      Typertype::runtime_type_declarations_with_env(heap, name, defined_with, decl);
  Metacomp::known_values known;
  known.reserve(c.placeholders.size());
  for (const auto& [placeholder, path] : c.placeholders)
    known.emplace_back(placeholder, Lambda::transl_path(rtype_value_path(env, path)));
  return Metacomp::lambda_of_value(known, c.declaration);
}

Lambda::term rtype_term_of_typedecl(Env::env env, const Path::t* p) {
  return rtype_terms_of_declarations(env, Path::to_string(p), {}, *Env::find_type_by_path(p, env));
}

std::vector<std::pair<Ident::t*, Lambda::term>> transl_type_bindings(Env::env env, const declarations& decls) {
  auto groups = transl_type_group(decls);
  std::vector<std::pair<Ident::t*, Lambda::term>> bindings;
  bindings.reserve(decls.size());
  for (size_t i = 0; i < decls.size(); i++) {
    const auto& [id, members] = groups[i];
    std::vector<const Path::t*> with;
    for (Ident::t* m : members)
      if (!Ident::equal(m, id)) with.push_back(Path::Pident(m));
    bindings.emplace_back(id, rtype_terms_of_declarations(env, id->name, with, *decls[i].second));
  }
  return bindings;
}

}  // namespace Transltype
