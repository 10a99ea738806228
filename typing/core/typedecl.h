// Declarations of the source turned into declarations of the type checker:
// groups of type declarations, exceptions and their rebindings, value and
// external descriptions, the declarations of `with type` constraints and the
// approximations of recursive modules, with the variances of type
// parameters.
//
// A group of type declarations is always mutually recursive: its members are
// first entered as approximations, translated in that environment, then
// reconciled with their uses, generalised and checked in a fixed order
// (recursion and regularity, unbound variables, re-exported definitions,
// constraints, private recursion, variances). The first failure ends the
// group with Error; nothing is then added to the caller's environment.
#pragma once

#include <optional>

#include <exception>
#include <functional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "parsing/location.h"
#include "parsing/longident.h"
#include "parsing/parsetree.h"
#include "typing/types/ctype.h"
#include "typing/env/env.h"
#include "typing/types/types.h"

namespace Format {
class formatter;
}

namespace Typedecl {

using namespace Types;

struct error {
  enum class Tag {
    Repeated_parameter,
    Duplicate_constructor,
    Too_many_constructors,
    Duplicate_label,
    Recursive_abbrev,
    Definition_mismatch,
    Constraint_failed,
    Unconsistent_constraint,
    Type_clash,
    Parameters_differ,
    Null_arity_external,
    Missing_native_external,
    Unbound_type_var,
    Unbound_exception,
    Not_an_exception,
    Bad_variance,
    Unavailable_type_constructor,
    Bad_fixed_type,
  };
  Tag tag;
  std::string name;                          // constructor, label, abbreviation, fixed-type text
  type_expr* t1 = nullptr;                   // the manifest, the type, the variable
  type_expr* t2 = nullptr;                   // the constrained instance, the expected type
  Ctype::trace tr;                           // Unconsistent_constraint, Type_clash
  const Path::t* path = nullptr;             // Parameters_differ, Unavailable_type_constructor
  const type_declaration* decl = nullptr;    // Unbound_type_var
  const Longident::t* lid = nullptr;         // Unbound_exception, Not_an_exception
  int position = 0;                          // Bad_variance
  std::pair<bool, bool> found{}, expected{};  // Bad_variance
  explicit error(Tag t) : tag(t) {}
};

struct Error : std::exception {
  Location::t loc;
  error err;
  Error(Location::t l, error e) : loc(std::move(l)), err(std::move(e)) {}
  const char* what() const noexcept override { return "Typedecl.Error"; }
};

void print_error(Format::formatter& ppf, const error& e);

// The inclusion of one type declaration in another (a re-exported definition
// against the definition it re-exports): (env, identifier, found, this one).
// Filled by the inclusion checker; until then a structural comparison of
// kinds, constructor and label names, arities and mutability stands in.
using declaration_inclusion = bool (*)(Env::env env, Ident::t* id, const type_declaration* found,
                                       const type_declaration* decl);
extern declaration_inclusion check_type_declaration_inclusion;

// ---------------------------------------------------------------------------
// Type declarations.

// A member of a group: its name and its source.
using syntax_decl = std::pair<Asttypes::interned, const Parsetree::type_declaration*>;
using decl_list = std::vector<std::pair<Ident::t*, const type_declaration*>>;

std::pair<decl_list, Env::env> translate_type_declarations(Env::env env,
                                                           const std::vector<syntax_decl>& group);
// The same, filling MEMBERS (emptied first) and returning the environment:
// a caller that types many groups keeps one list for all of them.
Env::env translate_type_declarations(Env::env env, const std::vector<syntax_decl>& group, decl_list& members);

void fix_row_of_private_type(Env::env env, const Location::t& loc, const Path::t* path,
                             type_declaration* decl);
void check_declaration_recursion(Env::env env, const Location::t& loc, const Path::t* path,
                                 const type_declaration* decl,
                                 const std::function<bool(const Path::t*)>& to_check);
void generalize_declaration_types(const type_declaration* decl);
void name_private_recursion(const Parsetree::type_declaration* sdecl, Ident::t* id,
                            type_declaration* decl);
bool is_private_kind(const Parsetree::type_declaration* sdecl);
bool is_float_type(Env::env env, type_expr* ty);

// ---------------------------------------------------------------------------
// Exceptions, values, `with type` constraints, recursive modules.

exception_declaration translate_exception(Env::env env,
                                          const Parsetree::exception_declaration& args);
std::pair<const Path::t*, exception_declaration> translate_exception_rebind(
    Env::env env, const Location::t& loc, const Longident::t* lid);
value_description* translate_value_declaration(Env::env env,
                                               const Parsetree::value_description* d);
const type_declaration* translate_with_constraint(Env::env env, Ident::t* id,
                                                  const Path::t* row_path,
                                                  const Parsetree::type_declaration* sdecl);
const type_declaration* approximate_type_declaration(int arity);
decl_list approximate_type_declarations(Env::env env, const std::vector<syntax_decl>& group);
void check_recursive_module_type_declaration(Env::env env, const Location::t& loc,
                                             const std::vector<Ident::t*>& ids,
                                             const Path::t* path, const type_declaration* decl);

// ---------------------------------------------------------------------------
// Marks of the walks over a declaration's types: a set of flags for each
// node met. The first nodes go to a small array searched linearly (the
// common case: a declaration's types have few nodes, and a walk then
// allocates nothing); the nodes beyond go to a hash table.
struct node_marks {
  static constexpr std::size_t linear_limit = 32;
  struct mark {
    type_expr* node;
    unsigned char flags;
  };
  mark few[linear_limit];  // the first `count` are in use, the rest never read
  std::size_t count = 0;
  std::unordered_map<type_expr*, unsigned char> many;

  // User-provided, so that `node_marks{}` leaves `few` uninitialised instead
  // of zeroing it: a walk is made for every type of every declaration, and
  // most meet a handful of nodes.
  node_marks() {}  // NOLINT(modernize-use-equals-default)

  unsigned char* find(type_expr* t) {
    for (std::size_t i = 0; i < count; i++)
      if (few[i].node == t) return &few[i].flags;
    if (many.empty()) return nullptr;
    auto it = many.find(t);
    return it == many.end() ? nullptr : &it->second;
  }
  unsigned char get(type_expr* t) {
    unsigned char* m = find(t);
    return m ? *m : 0;
  }
  // Adds the flags in FLAGS; false when they were all there already.
  bool add(type_expr* t, unsigned char flags) {
    if (unsigned char* m = find(t)) {
      if ((*m & flags) == flags) return false;
      *m |= flags;
      return true;
    }
    if (count < linear_limit)
      few[count++] = mark{t, flags};
    else
      many.emplace(t, flags);
    return true;
  }
  // A walk that only needs to know whether it has met a node.
  bool visit(type_expr* t) { return add(t, 1); }
};

// ---------------------------------------------------------------------------
// Variances.

// The variances the source asks of a declaration's parameters, with the
// place to report a mismatch: a span of the syntax tree, converted only for
// a message (most declarations never report one).
using required_variance = std::pair<std::vector<std::pair<bool, bool>>, Parsetree::src_loc>;

// A parameter's cell: its variable and the three flags the walk sets.
struct variance_cell {
  type_expr* var;
  bool co = false, cn = false, ct = false;
};

void collect_variance(Env::env env, std::vector<variance_cell>& cells, bool p, bool n, bool c,
                      type_expr* ty);

// The working lists of a group: its approximations, its declarations as
// they are made, and the variances the source asks of them.
struct group_lists {
  std::vector<type_declaration*> approx, decls;
  std::vector<required_variance> required;
};
// The cells of one variance computation: of the parameters, and of the free
// variables as used and as allowed.
struct variance_scratch {
  std::vector<variance_cell> params, used, allowed;
};
// The module's cells, one instance (`cells`) for the process: working lists
// that are empty between uses and keep their storage from one to the next.
// Neither use nests: typing a group types no other group (its bodies are
// type expressions, and its checks only look declarations up), and a
// variance walk only looks declarations up.
struct state {
  group_lists group;
  variance_scratch variance;
};
extern state cells;
// CLOSED says that DECL's types hold no variable but its parameters, save
// inside the types its constrained parameters stand for (as its group's
// unbound-variable check established): when its parameters are variables,
// the checking computation then has no free variable to look for.
std::vector<variance> compute_declaration_variance(Env::env env, bool check,
                                                   const type_declaration* decl,
                                                   const required_variance& req, bool closed = false);
std::vector<variance> initial_variance(const std::pair<Ident::t*, const type_declaration*>& d);
// The fixpoint starts from no variance at all. MEMBERS_NAMED says whether
// the members' definitions may name members; when they do not, one round
// reaches the fixpoint. CLOSED is that of compute_declaration_variance, for
// every member. BOUND, when given, is ENV with DECLS themselves bound (the
// last one first): a round whose variances are the members' own then takes
// it and the members as they are instead of binding copies equal to them.
// DECLS become the members with their final variances (they stay as they
// are where the members themselves are taken); the result is the
// environment with them bound.
Env::env variance_fixpoint(Env::env env, decl_list& decls, const std::vector<required_variance>& required,
                           bool members_named, bool closed, std::optional<Env::env> bound = std::nullopt);
// The same fixpoint over declarations already bound in ENV (MEMBERS pairs
// them with their identifiers): each round sets their variances in place
// instead of binding copies. Fit for declarations without constructors and
// labels, whose binding makes no identifiers and no types, so the result is
// the environment and the declarations variance_fixpoint would give.
void variance_fixpoint_in_place(Env::env env, const std::vector<type_declaration*>& decls, const decl_list& members,
                                const std::vector<required_variance>& required, bool members_named,
                                bool closed);

struct class_variance_item {
  Ident::t* obj_id;
  const type_declaration* obj_abbr;
  const type_declaration* cl_abbr;
  class_declaration* clty;
  const cltype_declaration* cltydef;
  required_variance req;
};
struct class_variance_result {
  const type_declaration* obj_abbr;
  const type_declaration* cl_abbr;
  class_declaration* clty;
  const cltype_declaration* cltydef;
};
std::vector<class_variance_result> compute_class_variance(
    Env::env env, const std::vector<class_variance_item>& items);

}  // namespace Typedecl
