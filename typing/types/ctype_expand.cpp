// Expansion of abbreviations and occur checks.
//
// An abbreviation node Tconstr(p, args, memo) is expanded lazily: the body of
// p's declaration is instantiated with the parameters unified with args, and
// the result is memorised in the node's memo cell (parameterless
// abbreviations share the memo simple_abbrevs unless -principal is set), so
// that later expansions of the node and of its copies, which inherit the memo
// through Mlink cells, find the same node. Memos are valid for one
// environment only: the first expansion in another environment forgets them
// all.
//
// While a body is instantiated, the node being expanded is memorised as
// expanding to a stub variable, so occurrences of the same abbreviation
// inside the body refer back to it; the stub is then unified with the body.
// The cyclic-abbreviation check uses the same device with a sentinel.
//
// The occur check walks a type as it is stored (links included) and enters an
// abbreviation's expansion only when its arguments contain the variable (or
// the abbreviation recurs on the walk's path), so a variable that the
// expansion drops does not count. The abbreviations on the path are kept in
// a list of stack frames, indexed by a hash set once it is a few frames
// deep; a walk deeper than the graph has nodes can only be going round a
// cycle, and counts as an occurrence. A marked search over the same nodes
// comes first, linear in the distinct nodes: the walk is made only when the
// search meets the variable or a cycle, the walk's only failures.
#include "common/sanitizer.h"
#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <unordered_set>

#include "typing/types/ctype.h"
#include "typing/env/env.h"
#include "utils/clflags.h"
#include "utils/misc.h"

namespace Ctype {

using Btype::generalised_level;

namespace {

[[noreturn]] void assertion(const char* what) {
  throw std::logic_error(std::string("typing/ctype: ") + what);
}

struct Occur {};

// Sets the current level for the scope's duration.
struct level_scope {
  int saved;
  explicit level_scope(int level) : saved(current_level) { current_level = level; }
  level_scope(const level_scope&) = delete;
  level_scope& operator=(const level_scope&) = delete;
  ~level_scope() { current_level = saved; }
};

// Installs the memo that copied constructors inherit, for the scope's
// duration; a fresh empty cell afterwards.
struct abbreviations_scope {
  explicit abbreviations_scope(memo_cell* m) { current_abbreviations = m; }
  abbreviations_scope(const abbreviations_scope&) = delete;
  abbreviations_scope& operator=(const abbreviations_scope&) = delete;
  ~abbreviations_scope() { current_abbreviations = new_memo_cell(); }
};

const std::string& last_name(const Path::t* p) {
  switch (p->kind) {
    case Path::Kind::Pident: return p->ident->name;
    case Path::Kind::Pdot: return p->name;
    case Path::Kind::Papply: break;
  }
  assertion("Ctype.abbreviation_memo_for: functor application");
}

// The Tconstr nodes entered on the way down (a list on the C++ stack). A
// deep chain of constructors (a list of lists of lists ...) would make each
// membership test walk the whole path, and a check cubic in the depth: past
// the first few frames, the nodes of the path are also kept in a hash set
// owned by the frame where the set starts, so a test costs the short head
// of the path plus one lookup.
class visit_list {
 public:
  visit_list(type_expr* node, const visit_list* next)
      : node_(node), next_(next), depth_(next ? next->depth_ + 1 : 0) {
    if (depth_ < indexed_from) return;
    if (depth_ == indexed_from) {
      owned_ = std::make_unique<std::unordered_set<const type_expr*>>();
      index_ = owned_.get();
      base_ = next;
    } else {
      index_ = next->index_;
      base_ = next->base_;
    }
    index_->insert(node);
  }
  ~visit_list() {
    if (index_) index_->erase(node_);
  }
  visit_list(const visit_list&) = delete;
  visit_list& operator=(const visit_list&) = delete;

  friend bool visited_on_path(const visit_list* l, const type_expr* t) {
    if (l && l->index_) {
      if (l->index_->count(t)) return true;
      l = l->base_;
    }
    for (; l; l = l->next_)
      if (l->node_ == t) return true;
    return false;
  }

 private:
  static constexpr int indexed_from = 16;
  type_expr* node_;
  const visit_list* next_;
  int depth_;
  // From depth indexed_from on: the set of the nodes at that depth and below
  // on this path, and the frame just above the first of them.
  std::unordered_set<const type_expr*>* index_ = nullptr;
  const visit_list* base_ = nullptr;
  std::unique_ptr<std::unordered_set<const type_expr*>> owned_;
};

void occur_walk(Env::env env, type_expr* v, const visit_list* visited, type_expr* t);

void occur_in_subnodes(Env::env env, type_expr* v, const visit_list* visited, type_expr* t) {
  Btype::iter_subtypes([&](type_expr* s) { occur_walk(env, v, visited, s); }, t);
}

void occur_in_expansion(Env::env env, type_expr* v, const visit_list* visited, type_expr* t) {
  try {
    type_expr* e = try_expand_head_opt(env, t);
    if (!e) {
      if (!Clflags::recursive_types) throw Occur();
      return;
    }
    if (e == v || visited_on_path(visited, e)) throw Occur();
    if (e->desc->tag() == desc_tag::Tobject || e->desc->tag() == desc_tag::Tvariant) return;
    if (Clflags::recursive_types) return;
    visit_list here{e, visited};
    occur_in_subnodes(env, v, &here, e);
  } catch (const Cannot_expand&) {
    if (!Clflags::recursive_types) throw Occur();
  }
}

// A walk can only be deeper than the number of nodes on a cycle, which the
// graph does not have without -rectypes unless the unifier's fast form made
// one: the fast form is then abandoned, and otherwise the cycle counts as an
// occurrence (walking on would never end).
int& walk_depth = cells.occur_walk_depth;
// Frames are several times larger under the address sanitizer, whose builds
// bound every walk (the deep types of the tests stay below the bound there).
#if defined(VIRLA_ADDRESS_SANITIZER)
constexpr int walk_depth_cap = 1 << 15;
#else
constexpr int walk_depth_cap = INT_MAX;
#endif
// How deep the fast form walks before it gives up.
constexpr int fast_walk_depth = std::min(1 << 18, walk_depth_cap);
struct depth_scope {
  depth_scope() {
    int limit = std::min(Btype::node_counter() + 2, walk_depth_cap);
    // The fast form gives up early, before a cycle could exhaust the stack.
    if (occur_walk_in_fast_unification) limit = std::min(limit, fast_walk_depth);
    if (++walk_depth <= limit) return;
    --walk_depth;
    if (occur_walk_in_fast_unification) throw occur_walk_too_deep();
    throw Occur();
  }
  depth_scope(const depth_scope&) = delete;
  depth_scope& operator=(const depth_scope&) = delete;
  ~depth_scope() { --walk_depth; }
};

// Each occur check counts its own depth (expansions inside a walk may start
// another check).
struct walk_scope {
  int saved = walk_depth;
  walk_scope() { walk_depth = 0; }
  walk_scope(const walk_scope&) = delete;
  walk_scope& operator=(const walk_scope&) = delete;
  ~walk_scope() { walk_depth = saved; }
};

void occur_walk(Env::env env, type_expr* v, const visit_list* visited, type_expr* t) {
  if (t == v) throw Occur();
  depth_scope depth;
  switch (t->desc->tag()) {
    case desc_tag::Tconstr:
      try {
        if (Clflags::recursive_types || visited_on_path(visited, t)) throw Occur();
        visit_list here{t, visited};
        occur_in_subnodes(env, v, &here, t);
      } catch (const Occur&) {
        occur_in_expansion(env, v, visited, t);
      }
      return;
    case desc_tag::Tobject:
    case desc_tag::Tvariant:
      return;
    default:
      if (!Clflags::recursive_types) occur_in_subnodes(env, v, visited, t);
  }
}

// Whether N is reachable from T0, searching below the nodes that ENTER
// accepts: each node is visited once under the marks of Btype (the caller
// clears them) and from an explicit stack, so that the time is linear in the
// distinct nodes met and a deep type costs no native stack. A node that
// another walk has marked is not entered.
template <class Enter>
bool reaches_marking(type_expr* n, type_expr* t0, Enter&& enter) {
  std::vector<type_expr*>& stack = cells.occur_search_stack;
  stack.push_back(t0);
  bool met = false;
  while (!stack.empty() && !met) {
    type_expr* t = representative(stack.back());
    stack.pop_back();
    if (t == n) {
      met = true;
    } else if (t->level >= Btype::lowest_unmarked_level) {
      t->level = Btype::mark_pivot - t->level;
      if (enter(t)) Btype::iter_subtypes([&](type_expr* s) { stack.push_back(s); }, t);
    }
  }
  stack.clear();
  return met;
}

// A set of nodes by address, with open addressing in one table: adding a
// node costs no allocation (the table doubles when half full).
class node_flat_set {
 public:
  // Adds t; false when it was there already.
  bool insert(const type_expr* t) {
    if (2 * (count_ + 1) > slots_.size()) grow();
    return place(t);
  }

 private:
  bool place(const type_expr* t) {
    std::size_t mask = slots_.size() - 1;
    for (std::size_t i = slot_of(t) & mask;; i = (i + 1) & mask) {
      if (slots_[i] == t) return false;
      if (slots_[i]) continue;
      slots_[i] = t;
      ++count_;
      return true;
    }
  }
  // Nodes are arena objects a few words apart: drop the low bits and mix.
  static std::size_t slot_of(const type_expr* t) {
    return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(t) >> 2) * 2654435761u >> 7);
  }
  void grow() {
    std::vector<const type_expr*> old(std::max<std::size_t>(32, 2 * slots_.size()), nullptr);
    old.swap(slots_);
    count_ = 0;
    for (const type_expr* t : old)
      if (t) place(t);
  }

  std::vector<const type_expr*> slots_;
  std::size_t count_ = 0;
};

struct nonrecursive_check {
  Env::env env;
  type_expr* sentinel;
  node_flat_set seen;

  void walk(type_expr* x) {
    type_expr* t = representative(x);
    if (t == sentinel) throw Recursive_abbrev();
    if (!seen.insert(t)) return;
    abbreviation_check_visited.push_back(t);
    switch (t->desc->tag()) {
      case desc_tag::Tconstr:
        try {
          if (type_expr* e = try_expand_head_opt(env, t)) {
            walk(e);
            return;
          }
        } catch (const Cannot_expand&) {
        }
        if (Clflags::recursive_types) return;
        Btype::iter_subtypes([&](type_expr* s) { walk(s); }, t);
        return;
      case desc_tag::Tobject:
      case desc_tag::Tvariant:
        return;
      default:
        if (Clflags::recursive_types) return;
        Btype::iter_subtypes([&](type_expr* s) { walk(s); }, t);
    }
  }
};

}  // namespace

memo_cell* abbreviation_memo_for(const Path::t* p, const type_list& args, memo_cell* cell) {
  if (Clflags::principal || !args.empty()) return cell;
  const std::string& name = last_name(p);
  if (!name.empty() && name[0] == '#') return cell;
  return simple_abbrevs;
}

type_expr* find_memo_abbreviation(const Path::t* p, const abbrev_memo* m) {
  for (;;) {
    switch (m->tag) {
      case memo_tag::Mnil: return nullptr;
      case memo_tag::Mcons:
        if (Path::equal(p, m->path)) return m->abbrev;
        m = m->rest;
        continue;
      case memo_tag::Mlink: m = m->link->contents; continue;
    }
  }
}

type_expr* substitute_parameters(Env::env env, int level, memo_cell* memo, type_expr* abbrev,
                                 const type_list& params, const type_list& args,
                                 type_expr* body) {
  if (params.size() != args.size()) throw Unify();
  level_scope at(level);
  type_expr* stub = new_variable();
  if (abbrev) {
    const type_desc* d = abbrev->desc;
    if (d->tag() != desc_tag::Tconstr) assertion("Ctype.substitute_parameters");
    Btype::add_memo_expansion(abbreviation_memo_for(d->path(), d->args(), memo), d->path(), abbrev,
                              stub);
  }
  std::pair<type_list, type_expr*> inst;
  {
    abbreviations_scope memos(memo);
    inst = instantiate_parameterized(params, body);
  }
  unify_hook(env, stub, inst.second);
  for (std::size_t i = 0; i < args.size(); ++i) unify_hook(env, inst.first[i], args[i]);
  return inst.second;
}

type_expr* apply_type_function(Env::env env, const type_list& params, type_expr* body,
                               const type_list& args) {
  try {
    return substitute_parameters(env, generalised_level, new_memo_cell(), nullptr, params, args,
                                 body);
  } catch (const Unify&) {
    throw Cannot_apply();
  }
}

void check_abbreviation_environment(Env::env env) {
  Env::env previous = previous_env ? previous_env : Env::empty_env;
  if (env == previous) return;
  Btype::forget_all_abbrev_memos();
  previous_env = env;
}

type_expr* expand_abbreviation(Env::env env, type_expr* ty) {
  if (type_expr* e = expand_abbreviation_opt(env, ty)) return e;
  throw Cannot_expand();
}

type_expr* expand_abbreviation_opt(Env::env env, type_expr* ty) {
  check_abbreviation_environment(env);
  const type_desc* d = ty->desc;
  if (d->tag() != desc_tag::Tconstr) assertion("Ctype.expand_abbreviation");
  // A predefined type has no manifest, so no memo holds an expansion of its
  // path either: the answer needs no lookup.
  if (is_predefined_type_path(d->path())) return nullptr;
  int lvl = ty->level;
  memo_cell* memo = abbreviation_memo_for(d->path(), d->args(), d->memo());
  if (type_expr* e = Btype::find_memo_expansion(d->path(), memo->contents)) {
    if (lvl != generalised_level) {
      try {
        lower_level(env, lvl, e);
      } catch (const Unify&) {
      }
    }
    return e;
  }
  const type_declaration* decl;
  try {
    decl = Env::find_type_expansion_opt(d->path(), env);
  } catch (const Not_found&) {
    decl = nullptr;
  }
  if (!decl) return nullptr;
  type_expr* e = substitute_parameters(env, lvl, d->memo(), ty, decl->type_params, d->args(),
                                       decl->type_manifest);
  type_expr* r = representative(e);
  if (r->desc->tag() == desc_tag::Tvariant && Btype::row_is_static(r->desc->row())) {
    const row_desc* row = r->desc->row();
    r->desc = Tvariant(make_row(row->row_fields, row->row_more, row->row_closed, row->row_fixed,
                                make_type_name(d->path(), d->args())));
  }
  return e;
}

bool abbreviation_expands_safely(Env::env env, type_expr* ty) {
  Btype::snapshot snap = Btype::take_snapshot();
  try {
    if (expand_abbreviation_opt(env, ty)) return true;
  } catch (const Cannot_expand&) {
  } catch (const Unify&) {
  }
  Btype::backtrack(snap);
  return false;
}

type_expr* try_expand_once(Env::env env, type_expr* ty) {
  if (type_expr* e = try_expand_once_opt(env, ty)) return e;
  throw Cannot_expand();
}

type_expr* try_expand_once_opt(Env::env env, type_expr* ty) {
  type_expr* t = representative(ty);
  if (t->desc->tag() != desc_tag::Tconstr) return nullptr;
  type_expr* e = expand_abbreviation_opt(env, t);
  return e ? representative(e) : nullptr;
}

type_expr* try_expand_head(Env::env env, type_expr* ty) {
  if (type_expr* e = try_expand_head_opt(env, ty)) return e;
  throw Cannot_expand();
}

type_expr* try_expand_head_opt(Env::env env, type_expr* ty) {
  type_expr* t = try_expand_once_opt(env, ty);
  if (!t) return nullptr;
  // Only the first step's failure is the caller's: after it the head is
  // whatever the steps reached.
  try {
    while (type_expr* n = try_expand_once_opt(env, t)) t = n;
  } catch (const Cannot_expand&) {
  }
  return t;
}

type_expr* expand_abbreviation_once_or_fail(Env::env env, type_expr* ty) {
  try {
    return expand_abbreviation(env, representative(ty));
  } catch (const Cannot_expand&) {
    assertion("Ctype.expand_abbreviation_once_or_fail");
  }
}

type_expr* expand_head_abbrevs(Env::env env, type_expr* ty) {
  // Nothing to expand: no snapshot needed.
  if (representative(ty)->desc->tag() != desc_tag::Tconstr) return representative(ty);
  Btype::snapshot snap = Btype::take_snapshot();
  try {
    if (type_expr* e = try_expand_head_opt(env, ty)) return e;
  } catch (const Cannot_expand&) {
  } catch (const Unify&) {
  }
  Btype::backtrack(snap);
  return representative(ty);
}

type_expr* expand_head_for_unification(Env::env env, type_expr* ty) {
  if (representative(ty)->desc->tag() != desc_tag::Tconstr) return representative(ty);
  try {
    if (type_expr* e = try_expand_head_opt(env, ty)) return e;
  } catch (const Cannot_expand&) {
  }
  return representative(ty);
}

type_expr* expand_head_forget_object_name(Env::env env, type_expr* ty) {
  type_expr* t = representative(expand_head_abbrevs(env, ty));
  const type_desc* d = t->desc;
  if (d->tag() != desc_tag::Tobject || !d->oname()->contents) return t;
  const type_list& args = d->oname()->contents->args;
  if (args.empty() || representative(args.front())->desc->tag() != desc_tag::Tvar) return t;
  return Btype::new_type_at_level(t->level, Tobject(d->t1(), new_name_cell(nullptr)));
}

void enforce_declaration_constraints(Env::env env, type_expr* ty) {
  const type_desc* d = ty->desc;
  if (d->tag() != desc_tag::Tconstr) assertion("Ctype.enforce_declaration_constraints");
  const type_declaration* decl = Env::find_type_by_path(d->path(), env);
  substitute_parameters(env, ty->level, new_memo_cell(), nullptr, decl->type_params, d->args(),
                        new_variable_at_level(ty->level));
}

bool abbreviation_is_generic(Env::env env, const Path::t* p) {
  try {
    const type_declaration* d = Env::find_type_expansion_opt(p, env);
    return d && representative(d->type_manifest)->level == generalised_level;
  } catch (const Not_found&) {
    return false;
  }
}

void check_abbreviation_recursion(Env::env env, const Path::t* p, const type_list&,
                                  type_expr* body) {
  check_abbreviation_environment(env);
  type_expr* sentinel = Btype::new_generic_var();
  abbreviation_check_visited.clear();
  const abbrev_memo* m = Mcons(p, sentinel, sentinel, Mnil());
  simple_abbrevs->contents = m;
  struct reset {
    ~reset() {
      simple_abbrevs->contents = Mnil();
      abbreviation_check_visited.clear();
    }
  } on_exit;
  memo_cell* cell = new_memo_cell();
  cell->contents = m;
  type_expr* e = substitute_parameters(env, generalised_level, cell, nullptr, {}, {}, body);
  check_nonrecursive_abbreviation(env, sentinel, e);
}

void check_nonrecursive_abbreviation(Env::env env, type_expr* sentinel, type_expr* ty) {
  nonrecursive_check c{env, representative(sentinel), {}};
  c.walk(ty);
}

namespace {

// Whether the occur walk from T ends at T itself: T has no sub-nodes and,
// for a constructor without arguments, no expansion to try (the walk only
// expands a constructor whose arguments it found the variable in, or any
// under -rectypes).
bool occur_walk_stops_at(const type_expr* t) {
  switch (t->desc->tag()) {
    case desc_tag::Tvar:
    case desc_tag::Tnil:
    case desc_tag::Tunivar:
    case desc_tag::Tpath:
      return true;
    case desc_tag::Tconstr:
      return t->desc->args().empty() && !Clflags::recursive_types;
    default:
      return false;
  }
}

// Whether the occur walk from T could fail: the search visits the nodes
// that walk enters (links and sub-nodes, but neither the insides of objects
// and variants nor any expansion), each once, depth first from an explicit
// stack, so that its time is linear in the distinct nodes of T and its depth
// costs no native stack. The walk can only fail on meeting V or on a cycle,
// which the search finds as an edge back to a node on its path: a node
// entered has the mark of Btype, and goes below finished_offset once left.
// A node some other walk has marked looks like one on the path.
constexpr int finished_offset = 1 << 30;
static_assert(Btype::generalised_level < finished_offset);

bool occur_walk_may_fail(type_expr* v, type_expr* t0) {
  std::vector<state::occur_step>& work = cells.occur_search_work;
  std::vector<type_expr*>& marked = cells.occur_search_marked;
  bool may_fail = false;
  work.push_back({t0, false});
  while (!work.empty() && !may_fail) {
    auto [t, exit] = work.back();
    work.pop_back();
    if (exit) {
      t->level -= finished_offset;
      continue;
    }
    t = representative(t);
    if (t == v || (t->level < 0 && t->level > -finished_offset)) {
      may_fail = true;
    } else if (t->level >= 0) {
      t->level = Btype::mark_pivot - t->level;
      marked.push_back(t);
      work.push_back({t, true});
      desc_tag k = t->desc->tag();
      if (k != desc_tag::Tobject && k != desc_tag::Tvariant)
        Btype::iter_subtypes([&](type_expr* s) { work.push_back({s, false}); }, t);
    }
  }
  for (type_expr* t : marked) {
    if (t->level < -finished_offset) t->level += finished_offset;
    t->level = Btype::mark_pivot - t->level;
  }
  work.clear();
  marked.clear();
  return may_fail;
}

}  // namespace

void occur_check(Env::env env, type_expr* var, type_expr* ty) {
  if (occur_walk_stops_at(ty)) {
    if (ty == var) throw Unify();
    return;
  }
  if (!Clflags::recursive_types && !occur_walk_may_fail(var, ty)) return;
  bool old = type_changed;
  walk_scope depth;
  try {
    do {
      type_changed = false;
      occur_walk(env, var, nullptr, ty);
    } while (type_changed);
  } catch (const Occur&) {
    if (old) type_changed = true;
    throw Unify();
  } catch (...) {
    if (old) type_changed = true;
    throw;
  }
  if (old) type_changed = true;
}

namespace {

// Whether n is reachable from t, found without marks for a type of a few
// nodes (most of those unification asks about): `unknown` once the walk has
// met more nodes than its budget (a larger type, or a cycle) or a node that
// some walk has marked, which the marking walk would then skip and unmark.
enum class reach { no, yes, unknown };

reach occurs_in_few_nodes(type_expr* n, type_expr* t0, int& budget) {
  type_expr* t = representative(t0);
  if (t->level < Btype::lowest_unmarked_level || --budget < 0) return reach::unknown;
  if (t == n) return reach::yes;
  reach r = reach::no;
  Btype::iter_subtypes(
      [&](type_expr* s) {
        if (r == reach::no) r = occurs_in_few_nodes(n, s, budget);
      },
      t);
  return r;
}

}  // namespace

bool occurs_in(type_expr* node, type_expr* ty) {
  constexpr int few_nodes = 32;
  int budget = few_nodes;
  reach r = occurs_in_few_nodes(node, ty, budget);
  if (r != reach::unknown) return r == reach::yes;
  bool found = reaches_marking(node, ty, [](const type_expr*) { return true; });
  Btype::clear_visited(ty);
  return found;
}

}  // namespace Ctype
