// Unification, and its object-field and variant-row steps.
//
// Unification links nodes of the graph in place in three steps: step 1
// (unify_nodes) handles variables and the cheap cases, step 2
// (unify_expanding) expands both sides' head abbreviations to a fixed point
// and puts a lone abbreviation on the right, step 3 (unify_structures) links
// the left expansion to the unexpanded right type (so cycles met during the
// descent terminate and abbreviations survive for printing) and unifies the
// two structures. Every mutation goes through Btype's logged setters.
//
// A failure's trace is built on the way out: each step-1 frame adds the pair
// it was asked to unify. Inside the unifier the trace travels innermost
// first in unify_error, so adding a pair is a push_back whatever the depth;
// it is turned around, outermost first, when it leaves as Ctype::Unify.
//
// The exported entry points are transactional for everything but a Unify
// failure: the outermost one takes an undo snapshot, and when any other
// exception (a tag clash, a lookup failure, an internal error) passes, it
// backtracks the graph to the snapshot before letting it go. A Unify failure
// leaves the links made before it in place, for the caller to keep or undo.
#include <algorithm>
#include <array>
#include <initializer_list>
#include <stdexcept>
#include <unordered_set>

#include "typing/types/ctype.h"
#include "typing/env/env.h"
#include "typing/types/etype.h"
#include "utils/clflags.h"
#include "utils/misc.h"

namespace Ctype {

using Btype::generalised_level;

// The unifier's own steps; they raise unify_error. The exported functions of
// the same names convert it to Unify.
namespace impl {
void object_fields(Env::env env, type_expr* t1, type_expr* t2);
void field_kinds(const field_kind* k1, const field_kind* k2);
void rows(Env::env env, const row_desc* row1, const row_desc* row2);
void row_fields(Env::env env, bool fixed1, bool fixed2, const label& l, const row_field* f1,
                const row_field* f2);
void type_lists(Env::env env, const type_list& l1, const type_list& l2);
void univars(type_expr* u1, type_expr* u2, const univar_pairing& pairing);
void poly_pair(Env::env env, type_expr* b1, const type_list& vs1, type_expr* b2,
               const type_list& vs2, const std::function<void(type_expr*, type_expr*)>& f);
}  // namespace impl

namespace {

[[noreturn]] void assertion(const char* what) {
  throw std::logic_error(std::string("typing/ctype: ") + what);
}

// A unification failure inside the unifier; the trace innermost first.
struct unify_error {
  trace rev;
};

[[noreturn]] void fail() { throw unify_error{}; }
[[noreturn]] void fail_with(type_expr* a, type_expr* b) { throw unify_error{{{a, b}}}; }

trace reversed(const trace& t) { return trace(t.rbegin(), t.rend()); }

// Runs body; a unification failure passing through gets handler applied to
// its (innermost-first) trace before it goes on.
template <class Body, class Handler>
void on_failure(Body&& body, Handler&& handler) {
  try {
    body();
  } catch (unify_error& e) {
    handler(e.rev);
    throw;
  } catch (Unify& u) {
    unify_error e{reversed(u.tr)};
    handler(e.rev);
    throw e;
  }
}

// --- The fast form and its replay.
//
// Linking a structure t1' to the right side t2 makes a cycle exactly when
// t1' occurs in t2. The fast form links without the walk that would find it
// and counts the skipped walks. A unification that skipped none is exactly
// the careful one. Otherwise its outcome stands only when it succeeded and
// the two types it was given reach no cycle (outside objects and variants,
// which the occur check does not enter either, a cycle anywhere is taken as
// suspect); in every other case the graph is backtracked to the entry's
// snapshot and the unification replayed with the walk at every step, so
// traces and failures are those of the careful form.

bool& fast_form = cells.fast_form;
int& skipped_walks = cells.skipped_walks;

struct replay_needed {};

// Whether the graphs of t1 and t2 (stored descriptions, links included)
// reach a cycle that passes through no object or variant type. A depth-first
// walk marks levels: v becomes -1 - v while the node is on the current path,
// and moves below every such mark once its descendants are done; the levels
// are put back before returning. A cycle is met as an edge to a node on the
// path, and it is excused when the path from that node on holds an object or
// variant type (the occur check allows those, and does not enter them).
constexpr int finished_offset = 1 << 30;

bool is_row_type(const type_expr* t) {
  return t->desc->tag() == desc_tag::Tobject || t->desc->tag() == desc_tag::Tvariant;
}

// Its lists are cells of the module, which keep their capacity between uses.
// Nodes of id below old_below are not entered: the caller knows that they
// reach no node the unification changed (see fresh_since).
struct cycle_search {
  using item = state::cycle_step;
  int old_below = 0;
  std::vector<item>& work = cells.cycle_work;
  std::vector<type_expr*>& path = cells.cycle_path;
  std::vector<type_expr*>& marked = cells.cycle_marked;

  bool bad_back_edge(type_expr* ancestor) const {
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
      if (is_row_type(*it)) return false;
      if (*it == ancestor) return true;
    }
    return true;
  }

  bool from(type_expr* root) {
    work.push_back({root, false});
    while (!work.empty()) {
      item i = work.back();
      work.pop_back();
      type_expr* t = i.node;
      if (i.exit) {
        t->level -= finished_offset;
        path.pop_back();
        continue;
      }
      if (t->id < old_below) continue;
      if (t->level < -finished_offset) continue;
      if (t->level < 0) {
        if (bad_back_edge(t)) return true;
        continue;
      }
      t->level = Btype::mark_pivot - t->level;
      marked.push_back(t);
      path.push_back(t);
      work.push_back({t, true});
      Btype::iter_subtypes([&](type_expr* s) { work.push_back({s, false}); }, t);
    }
    return false;
  }

  bool either(type_expr* t1, type_expr* t2) {
    bool found = from(t1) || from(t2);
    for (type_expr* t : marked) {
      if (t->level < -finished_offset) t->level += finished_offset;
      t->level = Btype::mark_pivot - t->level;
    }
    work.clear();
    path.clear();
    marked.clear();
    return found;
  }
};

// The budget of the walks that answer a question at once for a small type.
constexpr int few_nodes = 64;

// Whether the graphs below ROOTS, walked together as trees without marks (a
// node reached twice is walked twice), hold at most BUDGET nodes, each of
// which passes KEEP. The answer does not depend on the order of the walk.
// The nodes still to walk wait on a fixed stack: each of them would take one
// node of the budget, so a stack as deep as the budget left already means no.
template <int budget, class Keep>
bool small_trees_where(std::initializer_list<type_expr*> roots, Keep&& keep) {
  std::array<type_expr*, budget> pending;
  int size = 0;
  int left = budget;
  for (type_expr* r : roots) pending[size++] = r;
  while (size > 0) {
    type_expr* t = pending[--size];
    if (--left < 0 || !keep(t)) return false;
    bool too_many = false;
    Btype::iter_subtypes(
        [&](type_expr* s) {
          if (size < left)
            pending[size++] = s;
          else
            too_many = true;
        },
        t);
    if (too_many) return false;
  }
  return true;
}

// The first node of T's chain of links that is not a link, or nullptr when a
// link of the chain is marked.
type_expr* end_of_unmarked_links(type_expr* t) {
  for (; t->desc->tag() == desc_tag::Tlink; t = t->desc->t1())
    if (t->level < 0) return nullptr;
  return t;
}

// Whether the graphs below T1 and T2 are trees of a few nodes together, so
// that they reach no cycle: most types a unification is given are that
// small. A node some walk has marked ends the attempt, as the search would
// take it for a cycle. After a unification both sides usually end their
// links in one node, whose tree is then walked once: a cycle through a link
// of a chain also passes through the chain's end.
bool are_small_trees(type_expr* t1, type_expr* t2) {
  type_expr* e1 = end_of_unmarked_links(t1);
  type_expr* e2 = end_of_unmarked_links(t2);
  if (!e1 || !e2) return false;
  auto unmarked = [](const type_expr* t) { return t->level >= 0; };
  if (e1 == e2) return small_trees_where<few_nodes>({e1}, unmarked);
  return small_trees_where<few_nodes>({e2, e1}, unmarked);
}

// Whether some node made before node FIRST and reached from T reaches a node
// made since: what unify_fresh_instance's caller promises does not happen.
// A walk over the whole graph, for the checked build.
bool older_node_reaches_fresh(type_expr* t, int first) {
  std::unordered_set<type_expr*> seen;
  std::vector<std::pair<type_expr*, bool>> work{{t, false}};  // the node, under an older one
  while (!work.empty()) {
    auto [n, under_older] = work.back();
    work.pop_back();
    if (under_older && n->id >= first) return true;
    if (!seen.insert(n).second) continue;
    bool older = under_older || n->id < first;
    Btype::iter_subtypes([&](type_expr* s) { work.emplace_back(s, older); }, n);
  }
  return false;
}

// A unification of a type just built (unify_fresh_instance) names the first
// node made for it; no_fresh_nodes stands for none.
constexpr int no_fresh_nodes = -1;

// The nodes whose subgraphs the cycle search may skip after a unification
// that began at snapshot SNAP: those made before node FIRST, when the caller
// knows that no older node reached a node made since, and the unification
// changed no edge out of an older node. An older node then still reaches only
// older nodes, and the graph it reaches is unchanged: a new cycle is made of
// newer nodes alone (without -rectypes the graph has no cycle outside objects
// and variants before the fast form makes one, see occur_walk). The default
// skips nothing.
int fresh_since(const Btype::snapshot& snap, int first) {
  if (first == no_fresh_nodes || !Btype::edges_changed_only_from(snap, first)) return 0;
  return first;
}

bool reaches_cycle(type_expr* t1, type_expr* t2, int old_below) {
  if (are_small_trees(t1, t2)) return false;
  cycle_search search;
  search.old_below = old_below;
  return search.either(t1, t2);
}

// Sets the fast form for the scope's duration.
struct form_scope {
  bool saved_fast = fast_form;
  bool saved_walk = occur_walk_in_fast_unification;
  int saved_skipped = skipped_walks;
  explicit form_scope(bool fast) {
    fast_form = fast;
    occur_walk_in_fast_unification = fast;
    skipped_walks = 0;
  }
  form_scope(const form_scope&) = delete;
  form_scope& operator=(const form_scope&) = delete;
  ~form_scope() {
    fast_form = saved_fast;
    occur_walk_in_fast_unification = saved_walk;
    skipped_walks = saved_skipped;
  }
};

// The outermost exported entry takes the snapshot that a failure other than
// Unify backtracks to, and that a replay starts from.
int& entry_depth = cells.unify_entry_depth;

template <class Body>
void careful(Body& body, const Btype::snapshot& snap) {
  form_scope form(false);
  try {
    body();
  } catch (const Unify&) {
    throw;
  } catch (...) {
    Btype::backtrack(snap);
    throw;
  }
}

// Runs body in the fast form; false when it must be replayed.
template <class Body>
bool fast(Body& body, type_expr* t1, type_expr* t2, const Btype::snapshot& snap, int first) {
  form_scope form(true);
  try {
    body();
  } catch (const replay_needed&) {
    return false;
  } catch (const occur_walk_too_deep&) {
    return false;
  } catch (...) {
    if (skipped_walks > 0) return false;
    throw;
  }
  return skipped_walks == 0 || !reaches_cycle(t1, t2, fresh_since(snap, first));
}

template <class Body>
void transactional(Body&& body, type_expr* t1, type_expr* t2, int first = no_fresh_nodes) {
  if (entry_depth > 0) {
    body();
    return;
  }
  Btype::snapshot snap = Btype::take_snapshot();
  struct depth_guard {
    depth_guard() { ++entry_depth; }
    ~depth_guard() { --entry_depth; }
  } depth;
  // The pairing to give a replay back; most unifications run with none, and
  // an empty one is put back without a copy.
  univar_pairing pairs;
  if (!universal_pairs.empty()) pairs = universal_pairs;
  if (!check_occurrences_at_every_step && !Clflags::recursive_types) {
    bool done = false;
    try {
      done = fast(body, t1, t2, snap, first);
    } catch (const Unify&) {
      throw;
    } catch (...) {
      Btype::backtrack(snap);
      throw;
    }
    if (done) return;
    Btype::backtrack(snap);
    universal_pairs = pairs;
    // A backtrack ends the snapshot's logging of newer nodes: take it again.
    snap = Btype::take_snapshot();
  }
  careful(body, snap);
}

bool is_var(const type_expr* t) { return t->desc->tag() == desc_tag::Tvar; }

// Most nodes a link reaches are at the level already: that test, the first
// of lower_level's walk, is made here without the call.
void update_level(Env::env env, int level, type_expr* t) {
  if (representative(t)->level <= level) return;
  lower_level(env, level, t);
}

bool all_absent(const row_field_list& l) {
  for (const auto& [lbl, f] : l)
    if (Btype::row_field_representative(f)->tag != row_field_tag::Rabsent) return false;
  return true;
}

bool is_absent(const row_field* f) {
  return Btype::row_field_representative(f)->tag == row_field_tag::Rabsent;
}

// Walks the arguments of a constructor that its declaration's variances let
// through (all of them when the declaration is missing).
template <class F>
void walk_constructor_args(Env::env env, const type_desc* d, F&& walk) {
  const std::vector<variance>* vs = declared_variances(env, d->path());
  for (std::size_t i = 0; i < d->args().size(); ++i) {
    bool through = !vs || i >= vs->size() || (*vs)[i].co || (*vs)[i].contra;
    if (through) walk(d->args()[i]);
  }
}

// --- Universal variables.

struct univar_check {
  Env::env env;
  node_map<node_set> bound_of;

  void walk(const node_set& bound, type_expr* t0) {
    type_expr* t = representative(t0);
    if (t->level < 0) return;
    if (bound.empty()) {
      t->level = Btype::mark_pivot - t->level;
    } else if (!enter_with(bound, t)) {
      return;
    }
    const type_desc* d = t->desc;
    switch (d->tag()) {
      case desc_tag::Tunivar:
        if (!bound.count(t)) throw Unify(trace{{t, Btype::new_generic_var()}});
        return;
      case desc_tag::Tpoly: {
        node_set b = bound;
        for (type_expr* v : d->args()) b.insert(representative(v));
        walk(b, d->t1());
        return;
      }
      case desc_tag::Tconstr:
        if (d->args().empty()) return;
        walk_constructor_args(env, d, [&](type_expr* a) { walk(bound, a); });
        return;
      default:
        Btype::iter_subtypes([&](type_expr* s) { walk(bound, s); }, t);
    }
  }

  // Whether t must be walked under bound (recording the bound set it is
  // walked with).
  bool enter_with(const node_set& bound, type_expr* t) {
    auto it = bound_of.find(t);
    if (it == bound_of.end()) {
      bound_of.emplace(t, bound);
      return true;
    }
    node_set& seen = it->second;
    bool wider = std::any_of(seen.begin(), seen.end(), [&](type_expr* v) { return !bound.count(v); });
    if (!wider) return false;
    node_set inter;
    for (type_expr* v : seen)
      if (bound.count(v)) inter.insert(v);
    seen = std::move(inter);
    return true;
  }
};

const univar_pairing_entry* find_in_family(const univar_family& f, type_expr* u) {
  for (const univar_pairing_entry& e : f)
    if (representative(e.var) == u) return &e;
  return nullptr;
}

// Restores the pairing of universal variables when the scope ends.
struct pairing_scope {
  univar_pairing saved;
  explicit pairing_scope(univar_pairing s) : saved(std::move(s)) {}
  pairing_scope(const pairing_scope&) = delete;
  pairing_scope& operator=(const pairing_scope&) = delete;
  ~pairing_scope() { universal_pairs = std::move(saved); }
};

type_list representatives(const type_list& l) {
  type_list r;
  r.reserve(l.size());
  for (type_expr* t : l) r.push_back(representative(t));
  return r;
}

// --- The steps.

void unify_rec(Env::env env, type_expr* t1, type_expr* t2);

void unify_commutables(const commutable* c1, const commutable* c2) {
  c1 = Btype::commutable_representative(c1);
  c2 = Btype::commutable_representative(c2);
  if (c1->tag == commutable_tag::Clink) {
    Btype::set_commutable_link(c1->cell, c2);
  } else if (c2->tag == commutable_tag::Clink) {
    Btype::set_commutable_link(c2->cell, c1);
  }
}

bool labels_match(const label& l1, const label& l2) {
  if (l1 == l2) return true;
  return Clflags::classic && !Btype::label_is_optional(l1) && !Btype::label_is_optional(l2);
}

bool name_lists_row_variable(const type_desc* obj) {
  const type_name* n = obj->oname()->contents;
  if (!n || n->args.empty()) return false;
  desc_tag tag = representative(n->args.front())->desc->tag();
  return tag == desc_tag::Tvar || tag == desc_tag::Tunivar || tag == desc_tag::Tnil;
}

void unify_object_types(Env::env env, const type_desc* d1, const type_desc* d2, type_expr* t2x) {
  impl::object_fields(env, d1->t1(), d2->t1());
  type_expr* r = representative(t2x);
  if (r->desc->tag() != desc_tag::Tobject || name_lists_row_variable(r->desc)) return;
  Btype::set_type_name(r->desc->oname(), d1->oname()->contents);
}

void remove_field_against_nil(const type_desc* field) {
  const field_kind* k = Btype::field_kind_representative(field->kind());
  if (k->tag != field_kind_tag::Fvar || field->name() == dummy_method) fail();
  Btype::set_field_kind(k->cell, Fabsent());
}

// The left side is a structure and the right expansion a variable.
void link_variable_to_left(Env::env env, type_expr* t1, type_expr* t1x, const type_desc* d1,
                           type_expr* t2x) {
  type_expr* td1 = Btype::new_generic_type(d1);
  occur_check(env, t2x, td1);
  check_universal_variables(env, td1);
  if (t1 == t1x) {
    type_expr* ty = Btype::new_type_at_level(t1x->level, d1);
    update_level(env, t2x->level, ty);
    Btype::link_type(t2x, ty);
    return;
  }
  Btype::log_type_change(t1x);
  t1x->desc = d1;
  update_level(env, t2x->level, t1);
  Btype::link_type(t2x, t1);
}

// Unifying two rows extends the second one's chain of rows by a row that
// holds the first one's other tags, so a variant that meets its tags one at
// a time (a list of them) would grow a chain as long as its tags, which every
// later step walks. Once the rows are unified, T (still described by D) is
// described by the chain's representative instead: the same fields, row
// variable, flags and name, which every reader of a row takes from it.
void flatten_row_chain(type_expr* t, const type_desc* d) {
  if (t->desc != d) return;
  const type_expr* more = representative(d->row()->row_more);
  if (more->desc->tag() != desc_tag::Tvariant) return;
  Btype::log_type_change(t);
  t->desc = Tvariant(Btype::row_representative(d->row()));
}

void match_structures(Env::env env, type_expr* t1, type_expr* t1x, const type_desc* d1,
                      type_expr* t2x, const type_desc* d2, type_expr* t2) {
  desc_tag k1 = d1->tag(), k2 = d2->tag();
  if (k1 == desc_tag::Tvar) {
    check_universal_variables(env, t2);
    return;
  }
  if (k1 == k2) {
    switch (k1) {
      case desc_tag::Tarrow:
        if (!labels_match(d1->name(), d2->name())) break;
        unify_rec(env, d1->t1(), d2->t1());
        unify_rec(env, d1->t2(), d2->t2());
        unify_commutables(d1->commu(), d2->commu());
        return;
      case desc_tag::Ttuple:
        impl::type_lists(env, d1->args(), d2->args());
        return;
      case desc_tag::Tconstr:
        if (!Path::equal(d1->path(), d2->path())) break;
        impl::type_lists(env, d1->args(), d2->args());
        return;
      case desc_tag::Tobject:
        unify_object_types(env, d1, d2, t2x);
        return;
      case desc_tag::Tvariant:
        impl::rows(env, d1->row(), d2->row());
        flatten_row_chain(t2x, d2);
        return;
      case desc_tag::Tfield:
        impl::object_fields(env, t1x, t2x);
        return;
      case desc_tag::Tnil:
        return;
      case desc_tag::Tpoly:
        if (d1->args().empty() && d2->args().empty()) {
          unify_rec(env, d1->t1(), d2->t1());
          return;
        }
        impl::poly_pair(env, d1->t1(), d1->args(), d2->t1(), d2->args(),
                               [env](type_expr* a, type_expr* b) { unify_rec(env, a, b); });
        return;
      default:
        break;
    }
  }
  if (k1 == desc_tag::Tfield && k2 == desc_tag::Tnil) return remove_field_against_nil(d1);
  if (k1 == desc_tag::Tnil && k2 == desc_tag::Tfield) return remove_field_against_nil(d2);
  if (k2 == desc_tag::Tvar) return link_variable_to_left(env, t1, t1x, d1, t2x);
  fail();
}

void structures(Env::env env, type_expr* t1, type_expr* t1x, type_expr* t2, type_expr* t2x) {
  const type_desc* d1 = t1x->desc;
  const type_desc* d2 = t2x->desc;
  bool create_recursion = t2 != t2x && occurs_in(t1x, t2);
  if (fast_form && d1->tag() != desc_tag::Tvar)
    ++skipped_walks;
  else
    occur_check(env, t1x, t2);
  update_level(env, t1x->level, t2);
  // A generic node here is part of a scheme that an instance shares
  // (Ctype::instantiate): it is compared, never linked.
  if (!is_shared_scheme_node(t1x)) Btype::link_type(t1x, t2);
  on_failure([&] { match_structures(env, t1, t1x, d1, t2x, d2, t2); },
             [&](trace&) { t1x->desc = d1; });
  if (!create_recursion) return;
  const type_desc* d = t2->desc;
  if (d->tag() != desc_tag::Tconstr) return;
  if (has_memoized_expansion(d->path(), d->memo()->contents))
    Btype::forget_memo_expansion(d->memo(), d->path());
  type_expr* e = expand_head_for_unification(env, t2);
  if (!parameterized_type_is_closed(d->args(), e))
    Btype::link_type(representative(t2), representative(t2x));
}

void expanding(Env::env env, type_expr* t1, type_expr* t2) {
  type_expr* prev1 = t1;
  type_expr* prev2 = t2;
  type_expr *e1, *e2;
  for (;;) {
    e1 = expand_head_for_unification(env, t1);
    e2 = expand_head_for_unification(env, t2);
    if (e1 == prev1 && e2 == prev2) break;
    prev1 = e1;
    prev2 = e2;
  }
  if (e1 == e2) return;
  t1 = representative(t1);
  t2 = representative(t2);
  if (t1 == e1 || t2 != e2) {
    structures(env, t1, e1, t2, e2);
    return;
  }
  on_failure([&] { structures(env, t2, e2, t1, e1); },
             [](trace& rev) {
               for (auto& p : rev) std::swap(p.first, p.second);
             });
}

// Whether the occur check of variable V in T can only succeed and change
// nothing: T is a tree of a few nodes (so without a cycle) that does not
// hold V. The walk below meets every node the occur walk meets, and more
// (it also enters objects and variants), so the occur walk would find no
// occurrence, expand nothing (it only expands a constructor above an
// occurrence, or any under -rectypes) and stay shallower than its depth
// limit (the number of nodes made so far).
bool occur_check_cannot_fail(type_expr* v, type_expr* t) {
  return !Clflags::recursive_types && Btype::node_counter() + 2 >= few_nodes &&
         small_trees_where<few_nodes>({t}, [v](const type_expr* n) { return n != v; });
}

// Ctype::occur_check, unless it can only succeed.
void occur_check_if_needed(Env::env env, type_expr* v, type_expr* t) {
  if (!occur_check_cannot_fail(v, t)) occur_check(env, v, t);
}

// Whether the constructor T has no expansion, so that unifying it with a
// variable never goes through an abbreviation's body: a predefined type or
// one whose declaration has no manifest (memos only hold expansions of
// abbreviations).
bool never_expands(Env::env env, const type_expr* t) {
  const Path::t* p = t->desc->path();
  if (is_predefined_type_path(p)) return true;
  try {
    return !Env::find_type_expansion_opt(p, env);
  } catch (const Not_found&) {
    return true;
  }
}

// Whether the occur check of V in T is left to the fast form's cycle search:
// it can only fail on an occurrence of V or on a cycle, which that search
// finds after the link (and the unification is then replayed with every
// walk), so a walk over a type of more than a few nodes is counted as
// skipped instead of made.
bool occur_check_deferred(type_expr* v, type_expr* t) {
  if (!fast_form || Clflags::recursive_types) return false;
  if (!occur_check_cannot_fail(v, t)) ++skipped_walks;
  return true;
}

void decide(Env::env env, type_expr* t1, type_expr* t2) {
  desc_tag k1 = t1->desc->tag(), k2 = t2->desc->tag();
  // A variable that occurs in a constructor goes through the constructor's
  // expansion, which may not hold it; in the fast form, where occurrences
  // are found after the fact, a constructor without expansion goes the
  // ordinary way.
  bool deferred = false;
  if (k1 == desc_tag::Tvar && k2 == desc_tag::Tconstr) {
    if (fast_form && never_expands(env, t2))
      deferred = occur_check_deferred(t1, t2);
    else if (occurs_in(t1, t2))
      return expanding(env, t1, t2);
  }
  if (k1 == desc_tag::Tconstr && k2 == desc_tag::Tvar) {
    if (fast_form && never_expands(env, t1))
      deferred = occur_check_deferred(t2, t1);
    else if (occurs_in(t2, t1))
      return expanding(env, t1, t2);
  }
  if (k1 == desc_tag::Tvar) {
    if (!deferred) occur_check_if_needed(env, t1, t2);
    check_universal_variables(env, t2);
    update_level(env, t1->level, t2);
    Btype::link_type(t1, t2);
    return;
  }
  if (k2 == desc_tag::Tvar) {
    if (!deferred) occur_check_if_needed(env, t2, t1);
    check_universal_variables(env, t1);
    update_level(env, t2->level, t1);
    Btype::link_type(t2, t1);
    return;
  }
  if (k1 == desc_tag::Tunivar && k2 == desc_tag::Tunivar) {
    impl::univars(t1, t2, universal_pairs);
    update_level(env, t1->level, t2);
    Btype::link_type(t1, t2);
    return;
  }
  const type_desc *d1 = t1->desc, *d2 = t2->desc;
  if (k1 == desc_tag::Tconstr && k2 == desc_tag::Tconstr && d1->args().empty() &&
      d2->args().empty() && Path::equal(d1->path(), d2->path()) &&
      !has_memoized_expansion(d1->path(), d1->memo()->contents) &&
      !has_memoized_expansion(d2->path(), d2->memo()->contents)) {
    if (is_shared_scheme_node(t1)) {
      if (is_shared_scheme_node(t2)) return;
      std::swap(t1, t2);
    }
    update_level(env, t1->level, t2);
    Btype::link_type(t1, t2);
    return;
  }
  if (k1 == desc_tag::Toverload && k2 == desc_tag::Toverload) {
    if (!Etype::schemes_equal(t1, t2)) fail();
    return;
  }
  expanding(env, t1, t2);
}

void unify_rec(Env::env env, type_expr* t1, type_expr* t2) {
  if (t1 == t2) return;
  t1 = representative(t1);
  t2 = representative(t2);
  if (t1 == t2) return;
  type_changed = true;
  on_failure([&] { decide(env, t1, t2); }, [&](trace& rev) { rev.push_back({t1, t2}); });
}

// Converts a failure of the internal steps into Ctype::Unify.
template <class Body>
void exported_step(Body&& body) {
  try {
    body();
  } catch (unify_error& e) {
    throw Unify(reversed(e.rev));
  }
}

void unify_and_expand_trace(Env::env env, type_expr* t1, type_expr* t2) {
  try {
    unify_rec(env, t1, t2);
  } catch (unify_error& e) {
    throw Unify(expand_trace(env, reversed(e.rev)));
  } catch (Unify& u) {
    throw Unify(expand_trace(env, u.tr));
  }
}

// --- Rows.

struct row_unification {
  Env::env env;
  const row_desc* row1;
  const row_desc* row2;
  bool closed, fixed;
  const row_desc* row0;

  void extend(const row_desc* row, row_field_list rest, bool is_row1) {
    if (closed) rest = filter_row_fields(row->row_closed, rest);
    if ((!rest.empty() && (row->row_closed || row->row_fixed)) ||
        (closed && row->row_fixed && !row->row_closed)) {
      type_expr* e = make_dummy_variant({}, true);
      type_expr* x = make_dummy_variant(rest, false);
      if (is_row1) fail_with(e, x);
      fail_with(x, e);
    }
    type_expr* rm = Btype::row_more_var(row);
    if (row->row_fixed) {
      if (rm == row0->row_more) return;
      if (is_var(rm)) {
        Btype::link_type(rm, row0->row_more);
        return;
      }
      unify_rec(env, rm, row0->row_more);
      return;
    }
    type_expr* ty = Btype::new_generic_type(Tvariant(
        make_row(std::move(rest), row0->row_more, row0->row_closed, row0->row_fixed,
                 row0->row_name)));
    update_level(env, rm->level, ty);
    Btype::link_type(rm, ty);
  }
};

// Whether a label of SMALL has the tag hash of some label of LARGE.
bool may_share_tag_hash(const row_field_list& small, const row_field_list& large) {
  for (const auto& [l, f] : small)
    if (large.has_tag_hash(Btype::variant_tag_hash(l))) return true;
  return false;
}

void check_tag_hashes(const row_field_list& r1, const row_field_list& r2) {
  if (r1.empty() || r2.empty()) return;
  // Whether some hash is shared is answered from the longer list's index, at
  // the cost of the shorter one; the walk below then names the clash.
  bool clash = r1.size() <= r2.size() ? may_share_tag_hash(r1, r2) : may_share_tag_hash(r2, r1);
  if (!clash) return;
  Hashtbl::t<int32_t, label> seen(static_cast<int32_t>(r1.size()));
  for (const auto& [l, f] : r1) seen.add(Btype::variant_tag_hash(l), l);
  for (const auto& [l, f] : r2)
    if (const label* other = seen.find_opt(Btype::variant_tag_hash(l))) throw Tags(l, *other);
}

// Whether the name of the first row may survive (keep: for every common
// tag, absent on the first side or present on the second).
bool keeps_name(const std::vector<row_field_pair>& pairs, bool swapped) {
  for (const row_field_pair& p : pairs) {
    const row_field* g1 = swapped ? p.f2 : p.f1;
    const row_field* g2 = swapped ? p.f1 : p.f2;
    if (!is_absent(g1) && is_absent(g2)) return false;
  }
  return true;
}

const type_name* merged_row_name(const row_desc* row1, const row_desc* row2,
                                 const row_field_list& r1, const row_field_list& r2,
                                 const std::vector<row_field_pair>& pairs) {
  if (row1->row_name && (row1->row_closed || all_absent(r2)) &&
      (!row2->row_closed || (keeps_name(pairs, false) && all_absent(r1))))
    return row1->row_name;
  if (row2->row_name && (row2->row_closed || all_absent(r1)) &&
      (!row1->row_closed || (keeps_name(pairs, true) && all_absent(r2))))
    return row2->row_name;
  return nullptr;
}

void unify_either_fields(Env::env env, bool fixed1, bool fixed2, const label& l,
                         const row_field* f1, const row_field* f2) {
  if (f1->cell == f2->cell) return;
  bool redo = false;
  if ((f1->matching || f2->matching) && !(f1->args.empty() && f2->args.empty())) {
    type_list all = f1->args;
    all.insert(all.end(), f2->args.begin(), f2->args.end());
    if (f1->constant || f2->constant) fail();
    for (std::size_t i = 1; i < all.size(); ++i) unify_rec(env, all[0], all[i]);
    redo = f1->cell->contents || f2->cell->contents;
  }
  if (redo) {
    impl::row_fields(env, fixed1, fixed2, l, f1, f2);
    return;
  }
  type_list ts1 = representatives(f1->args);
  type_list ts2 = representatives(f2->args);
  auto minus = [](const type_list& a, const type_list& b) {
    type_list r;
    r.reserve(a.size());
    for (type_expr* t : a)
      if (std::find(b.begin(), b.end(), t) == b.end()) r.push_back(t);
    return r;
  };
  row_field_cell* e = new_row_field_cell();
  bool c = f1->constant || f2->constant;
  bool m = f1->matching || f2->matching;
  Btype::set_row_field_link(f1->cell, Reither(c, minus(ts2, ts1), m, e));
  Btype::set_row_field_link(f2->cell, Reither(c, minus(ts1, ts2), m, e));
}

// Decides an undecided field to a present one with an argument: every
// argument type it allowed is unified with the argument.
void decide_either(Env::env env, const row_field* either, const row_field* present,
                   bool either_left) {
  Btype::set_row_field_link(either->cell, present);
  try {
    for (type_expr* t : either->args) {
      if (either_left)
        unify_rec(env, t, present->arg);
      else
        unify_rec(env, present->arg, t);
    }
  } catch (...) {
    either->cell->contents = nullptr;
    throw;
  }
}

// A constructor without arguments: the occur check of a variable ends at it
// (without -rectypes, under which it would look for an expansion).
bool is_constant_constructor(const type_expr* t) {
  return t->desc->tag() == desc_tag::Tconstr && t->desc->args().empty();
}

// Whether update_level(level, t), t a constant constructor, only sets a
// level: lowering expands a constructor whose path is newer than the level
// (and reports an escape when it cannot).
bool lowers_in_place(int level, const type_expr* t) {
  return t->level <= level || level >= Path::max_stamp(t->desc->path());
}

// Whether variable v and constant constructor c link without a failure: the
// occur check ends at once, the walk for universal variables finds none in
// c, and c's level is lowered in place.
bool variable_links_to_constant(const type_expr* v, const type_expr* c) {
  return is_var(v) && is_constant_constructor(c) && !Clflags::recursive_types &&
         lowers_in_place(v->level, c);
}

// Whether unifying t1 with t2, both representatives, can only succeed,
// changing at most one link and one level (its steps can raise nothing): a
// node with itself, two variables (the occur check of a variable ends at
// once, and the level and link setters cannot fail), a variable and a
// constant constructor as above, or two constant constructors of one path
// that have no expansion memorised (step 1 links them without expanding).
// Such a unification needs no snapshot.
[[gnu::always_inline]] inline bool cannot_fail(type_expr* t1, type_expr* t2) {
  if (t1 == t2) return true;
  if (is_var(t1)) return is_var(t2) || variable_links_to_constant(t1, t2);
  if (is_var(t2)) return variable_links_to_constant(t2, t1);
  return is_constant_constructor(t1) && is_constant_constructor(t2) &&
         Path::equal(t1->desc->path(), t2->desc->path()) &&
         !has_memoized_expansion(t1->desc->path(), t1->desc->memo()->contents) &&
         !has_memoized_expansion(t2->desc->path(), t2->desc->memo()->contents) &&
         lowers_in_place(t1->level, t2);
}

// Whether node T, met by the walk below, leaves the lowering to LEVEL in
// place: it is unmarked, and unless it is at LEVEL or below, neither an
// abbreviation newer than LEVEL (the lowering would expand it) nor the
// dummy method field (the lowering would fail).
bool lowers_node_in_place(int level, const type_expr* t) {
  if (t->level < Btype::lowest_unmarked_level) return false;
  if (t->level <= level) return true;
  const type_desc* d = t->desc;
  if (d->tag() == desc_tag::Tconstr && level < Path::max_stamp(d->path())) return false;
  return d->tag() != desc_tag::Tfield || d->name() != dummy_method;
}

// The effect of unify_rec on a pair of representatives that cannot_fail
// accepts, without its steps: a variable links to the other side (to a
// constant constructor when there is one) and two constant constructors
// link left to right, after the target's level is lowered to the linked
// node's. Neither the occur check nor the walk for universal variables can
// change or find anything on such a pair, and the lowering only sets a
// level.
[[gnu::always_inline]] inline void link_cannot_fail(type_expr* t1, type_expr* t2) {
  if (t1 == t2) return;
  type_changed = true;
  if (!is_var(t1) && is_var(t2)) std::swap(t1, t2);
  if (is_shared_scheme_node(t1)) {
    if (is_shared_scheme_node(t2)) return;
    std::swap(t1, t2);
  }
  if (t2->level > t1->level && !is_shared_scheme_node(t2)) Btype::set_type_level(t2, t1->level);
  Btype::link_type(t1, t2);
}

// Whether unifying a fresh variable of level LEVEL with T can only lower
// levels in place, found without marks for a type of a few nodes: the walk
// meets every node the occur check and the lowering could reach (links and
// structures of every kind included), so a type it covers within its budget
// has no cycle, and the occur check of a variable it does not hold ends
// without expanding anything or failing; and no node above LEVEL is an
// abbreviation newer than LEVEL or the dummy method field
// (lowers_node_in_place). Under -rectypes the occur check
// expands a constructor at the head, so the answer is no.
bool fresh_variable_lowers_in_place(int level, type_expr* t) {
  return !Clflags::recursive_types &&
         small_trees_where<few_nodes>({t}, [level](const type_expr* n) {
           return lowers_node_in_place(level, n);
         });
}

}  // namespace

// --- Exported operations.

// The exported unifications look at each side's representative once: the
// steps below start from representatives too, so giving them the
// representatives instead of the nodes changes nothing they do.
void unify_types_fresh(Env::env env, type_expr* t1, type_expr* t2) {
  t1 = representative(t1);
  t2 = representative(t2);
  if (cannot_fail(t1, t2)) {
    universal_pairs.clear();
    return link_cannot_fail(t1, t2);
  }
  transactional(
      [&] {
        universal_pairs.clear();
        unify_and_expand_trace(env, t1, t2);
      },
      t1, t2);
}

void unify_types(Env::env env, type_expr* t1, type_expr* t2) {
  t1 = representative(t1);
  t2 = representative(t2);
  if (cannot_fail(t1, t2)) return link_cannot_fail(t1, t2);
  transactional([&] { unify_and_expand_trace(env, t1, t2); }, t1, t2);
}

void unify_fresh_instance(Env::env env, type_expr* t1, type_expr* t2, int first) {
  VIRLA_CHECK(!Check::enabled ||
                  (!older_node_reaches_fresh(t1, first) && !older_node_reaches_fresh(t2, first)),
              "Ctype.unify_fresh_instance: an older node reaches the fresh ones");
  t1 = representative(t1);
  t2 = representative(t2);
  if (cannot_fail(t1, t2)) return link_cannot_fail(t1, t2);
  transactional([&] { unify_and_expand_trace(env, t1, t2); }, t1, t2, first);
}

void unify_types_with_pairs(Env::env env, type_expr* t1, type_expr* t2,
                            const univar_pairing& pairing) {
  transactional(
      [&] {
        universal_pairs = pairing;
        unify_and_expand_trace(env, t1, t2);
      },
      t1, t2);
}

void unify_variable(Env::env env, type_expr* t1, type_expr* t2) {
  t1 = representative(t1);
  t2 = representative(t2);
  if (t1 == t2) return;
  if (!is_var(t1)) {
    unify_types(env, t1, t2);
    return;
  }
  if (is_var(t2) || variable_links_to_constant(t1, t2)) {  // see cannot_fail: no snapshot
    update_level(env, t1->level, t2);
    Btype::link_type(t1, t2);
    return;
  }
  transactional(
      [&] {
        try {
          occur_check(env, t1, t2);
          update_level(env, t1->level, t2);
          Btype::link_type(t1, t2);
        } catch (Unify& u) {
          trace tr{{t1, t2}};
          tr.insert(tr.end(), u.tr.begin(), u.tr.end());
          throw Unify(expand_trace(env, tr));
        }
      },
      t1, t2);
}

void unify_fresh_variable(Env::env env, type_expr* var, type_expr* ty) {
  VIRLA_CHECK(is_var(var) && !occurs_in(var, ty),
              "Ctype.unify_fresh_variable: the variable is not fresh");
  if (!fresh_variable_lowers_in_place(var->level, ty)) return unify_variable(env, var, ty);
  update_level(env, var->level, ty);
}

trace expand_trace(Env::env env, const trace& tr) {
  trace r;
  r.reserve(tr.size() * 2);
  for (const auto& [a, b] : tr) {
    r.emplace_back(representative(a), expand_head_forget_object_name(env, a));
    r.emplace_back(representative(b), expand_head_forget_object_name(env, b));
  }
  return r;
}

void unify_nodes(Env::env env, type_expr* t1, type_expr* t2) {
  exported_step([&] { unify_rec(env, t1, t2); });
}

void unify_expanding(Env::env env, type_expr* t1, type_expr* t2) {
  exported_step([&] { expanding(env, t1, t2); });
}

void unify_structures(Env::env env, type_expr* t1, type_expr* t1x, type_expr* t2,
                      type_expr* t2x) {
  exported_step([&] { structures(env, t1, t1x, t2, t2x); });
}

void impl::type_lists(Env::env env, const type_list& l1, const type_list& l2) {
  if (l1.size() != l2.size()) fail();
  for (std::size_t i = 0; i < l1.size(); ++i) unify_rec(env, l1[i], l2[i]);
}

bool has_memoized_expansion_in(const Path::t* p, const abbrev_memo* m) {
  for (;;) {
    switch (m->tag) {
      case memo_tag::Mnil: return false;
      case memo_tag::Mcons:
        if (Path::equal(p, m->path)) return true;
        m = m->rest;
        continue;
      case memo_tag::Mlink: m = m->link->contents; continue;
    }
  }
}

void impl::univars(type_expr* u1, type_expr* u2, const univar_pairing& pairing) {
  for (const auto& [family1, family2] : pairing) {
    const univar_pairing_entry* e1 = find_in_family(family1, u1);
    const univar_pairing_entry* e2 = find_in_family(family2, u2);
    if (!e1 && !e2) continue;
    if (!e1 || !e2) fail();
    type_expr* w = e1->cell->contents;
    if (w && representative(w) == u2) return;
    if (w || e2->cell->contents) fail();
    Btype::set_univar_link(e1->cell, u2);
    Btype::set_univar_link(e2->cell, u1);
    return;
  }
  fail();
}

void check_universal_variables(Env::env env, type_expr* t) {
  // Without any universal variable in the process the walk can find none.
  if (!universal_variables_exist()) return;
  univar_check c{env, {}};
  try {
    c.walk({}, t);
  } catch (...) {
    Btype::clear_visited(t);
    throw;
  }
  Btype::clear_visited(t);
}

node_set universal_variable_family(const univar_pairing& pairing, const type_list& vs) {
  if (vs.empty()) return {};
  node_set family(vs.begin(), vs.end());
  for (const auto& [f1, f2] : pairing) {
    if (f2.empty()) continue;
    bool linked = std::any_of(f1.begin(), f1.end(), [&](const univar_pairing_entry& e) {
      return family.count(representative(e.var)) > 0;
    });
    if (!linked) continue;
    for (const univar_pairing_entry& e : f2) family.insert(representative(e.var));
  }
  return family;
}

bool universal_variables_escape(Env::env env, const univar_pairing& pairing, const type_list& vs,
                                type_expr* t) {
  node_set family = universal_variable_family(pairing, vs);
  std::unordered_set<type_expr*> visited;
  bool found = false;
  std::function<void(type_expr*)> walk = [&](type_expr* t0) {
    type_expr* n = representative(t0);
    if (found || !visited.insert(n).second) return;
    const type_desc* d = n->desc;
    switch (d->tag()) {
      case desc_tag::Tpoly:
        for (type_expr* w : d->args())
          if (family.count(representative(w))) return;
        walk(d->t1());
        return;
      case desc_tag::Tunivar:
        if (family.count(n)) found = true;
        return;
      case desc_tag::Tconstr:
        if (d->args().empty()) return;
        walk_constructor_args(env, d, walk);
        return;
      default:
        Btype::iter_subtypes(walk, n);
    }
  };
  walk(t);
  return found;
}

void impl::poly_pair(Env::env env, type_expr* b1, const type_list& vs1, type_expr* b2,
                            const type_list& vs2,
                            const std::function<void(type_expr*, type_expr*)>& f) {
  univar_pairing old = universal_pairs;
  node_set known;
  for (const auto& [f1, f2] : old)
    for (const univar_pairing_entry& e : f1) known.insert(representative(e.var));
  type_list r1 = representatives(vs1);
  type_list r2 = representatives(vs2);
  auto any_known = [&](const type_list& l) {
    return std::any_of(l.begin(), l.end(), [&](type_expr* v) { return known.count(v) > 0; });
  };
  if ((any_known(r1) && universal_variables_escape(env, old, r1, new_type(Tpoly(b2, vs2)))) ||
      (any_known(r2) && universal_variables_escape(env, old, r2, new_type(Tpoly(b1, vs1)))))
    fail();
  auto family_of = [](const type_list& l) {
    univar_family fam;
    for (type_expr* v : l) fam.push_back({v, Arena::make<Btype::univar_cell>(Btype::univar_cell{nullptr})});
    return fam;
  };
  univar_family fam1 = family_of(r1), fam2 = family_of(r2);
  univar_pairing pairs{{fam1, fam2}, {fam2, fam1}};
  pairs.insert(pairs.end(), old.begin(), old.end());
  pairing_scope restore(std::move(old));
  universal_pairs = std::move(pairs);
  f(b1, b2);
}

std::pair<type_expr*, type_expr*> split_function_type(Env::env env, type_expr* t0,
                                                      const label& l) {
  type_expr* t = expand_head_for_unification(env, t0);
  const type_desc* d = t->desc;
  if (d->tag() == desc_tag::Tvar) {
    type_expr* a = new_variable();
    type_expr* r = new_variable();
    type_expr* f = new_type(Tarrow(l, a, r, Cok()));
    update_level(env, t->level, f);
    Btype::link_type(t, f);
    return {a, r};
  }
  if (d->tag() == desc_tag::Tarrow &&
      (d->name() == l ||
       (Clflags::classic && l.empty() && !Btype::label_is_optional(d->name()))))
    return {d->t1(), d->t2()};
  throw Unify();
}

type_expr* find_method_field(Env::env env, const std::string& name, Asttypes::private_flag priv,
                             type_expr* t0) {
  for (;;) {
    type_expr* t = representative(t0);
    const type_desc* d = t->desc;
    if (d->tag() == desc_tag::Tvar) {
      int level = t->level;
      type_expr* m = new_variable_at_level(level);
      type_expr* rest = new_variable_at_level(level);
      const field_kind* k =
          priv == Asttypes::private_flag::Private ? Fvar(new_field_kind_cell()) : Fpresent();
      Btype::link_type(t, Btype::new_type_at_level(level, Tfield(name, k, m, rest)));
      return m;
    }
    if (d->tag() != desc_tag::Tfield) throw Unify();
    const field_kind* k = Btype::field_kind_representative(d->kind());
    if (d->name() == name && k->tag != field_kind_tag::Fabsent) {
      if (priv == Asttypes::private_flag::Public) impl::field_kinds(k, Fpresent());
      return d->t1();
    }
    t0 = d->t2();
  }
}

type_expr* find_method_type(Env::env env, const std::string& name, Asttypes::private_flag priv,
                            type_expr* t0) {
  type_expr* t = expand_head_for_unification(env, t0);
  const type_desc* d = t->desc;
  if (d->tag() == desc_tag::Tvar) {
    type_expr* rest = new_variable();
    type_expr* o = new_object_type(rest);
    update_level(env, t->level, o);
    Btype::link_type(t, o);
    return find_method_field(env, name, priv, rest);
  }
  if (d->tag() == desc_tag::Tobject) return find_method_field(env, name, priv, d->t1());
  throw Unify();
}

void check_method_type(Env::env env, const std::string& name, Asttypes::private_flag priv,
                       type_expr* t) {
  find_method_type(env, name, priv, t);
}

std::pair<Ident::t*, type_expr*> find_or_add_self_method(Env::env env, const std::string& name,
                                                        Asttypes::private_flag priv,
                                                        self_meths* methods, type_expr* t) {
  type_expr* m = find_method_type(env, name, priv, t);
  auto it = methods->find(name);
  if (it != methods->end()) return it->second;
  std::pair<Ident::t*, type_expr*> entry{Ident::create_fresh(name), m};
  methods->emplace(name, entry);
  return entry;
}

// --- Objects and rows.

void impl::object_fields(Env::env env, type_expr* t1, type_expr* t2) {
  auto [fields1, rest1] = sorted_object_fields(t1);
  auto [fields2, rest2] = sorted_object_fields(t2);
  auto [pairs, only1, only2] = associate_fields(fields1, fields2);
  int l1 = representative(t1)->level;
  int l2 = representative(t2)->level;
  type_expr* va = only1.empty()   ? rest2
                  : only2.empty() ? rest1
                                  : new_variable_at_level(std::min(l1, l2));
  const type_desc* d1 = rest1->desc;
  const type_desc* d2 = rest2->desc;
  try {
    unify_rec(env, build_field_chain(l1, only1, va), rest2);
    unify_rec(env, rest1, build_field_chain(l2, only2, va));
    for (const field_pair& p : pairs) {
      impl::field_kinds(p.k1, p.k2);
      on_failure([&] { unify_rec(env, p.t1, p.t2); },
                 [&](trace& rev) {
                   type_expr* o1 = new_type(Tfield(p.label, p.k1, p.t1, va));
                   type_expr* o2 = new_type(Tfield(p.label, p.k2, p.t2, va));
                   rev.push_back({o1, o2});
                 });
    }
  } catch (...) {
    Btype::log_type_change(rest1);
    rest1->desc = d1;
    Btype::log_type_change(rest2);
    rest2->desc = d2;
    throw;
  }
}

void impl::field_kinds(const field_kind* k1, const field_kind* k2) {
  k1 = Btype::field_kind_representative(k1);
  k2 = Btype::field_kind_representative(k2);
  if (k1 == k2) return;
  if (k1->tag == field_kind_tag::Fabsent || k2->tag == field_kind_tag::Fabsent)
    assertion("Ctype.unify_field_kinds: absent field");
  if (k1->tag == field_kind_tag::Fvar) {
    if (k2->tag == field_kind_tag::Fvar && k1->cell == k2->cell) return;
    Btype::set_field_kind(k1->cell, k2);
    return;
  }
  if (k2->tag == field_kind_tag::Fvar) Btype::set_field_kind(k2->cell, Fpresent());
}

void impl::rows(Env::env env, const row_desc* row1, const row_desc* row2) {
  row1 = Btype::row_representative(row1);
  row2 = Btype::row_representative(row2);
  type_expr* rm1 = Btype::row_more_var(row1);
  type_expr* rm2 = Btype::row_more_var(row2);
  if (rm1 == rm2) return;
  auto [r1, r2, pairs] = merge_row_fields(row1->row_fields, row2->row_fields);
  check_tag_hashes(r1, r2);
  type_expr* more = row1->row_fixed   ? rm1
                    : row2->row_fixed ? rm2
                                      : Btype::new_generic_var();
  update_level(env, std::min(rm1->level, rm2->level), more);
  bool fixed = row1->row_fixed || row2->row_fixed;
  bool closed = row1->row_closed || row2->row_closed;
  bool empty_common = std::all_of(pairs.begin(), pairs.end(), [](const row_field_pair& p) {
    return is_absent(p.f1) || is_absent(p.f2);
  });
  if (closed && (all_absent(r1) || row2->row_closed) && (all_absent(r2) || row1->row_closed) &&
      empty_common)
    fail_with(make_dummy_variant({}, true), make_dummy_variant({}, true));
  const type_name* name = merged_row_name(row1, row2, r1, r2, pairs);
  row_unification u{env, row1, row2, closed, fixed, make_row({}, more, closed, fixed, name)};
  const type_desc* md1 = rm1->desc;
  const type_desc* md2 = rm2->desc;
  try {
    u.extend(row2, r1, false);
    u.extend(row1, r2, true);
    for (const row_field_pair& p : pairs) {
      on_failure(
          [&] { impl::row_fields(env, row1->row_fixed, row2->row_fixed, p.label, p.f1, p.f2); },
          [&](trace& rev) {
            rev.push_back({make_dummy_variant({{p.label, p.f1}}, true),
                           make_dummy_variant({{p.label, p.f2}}, true)});
          });
    }
  } catch (...) {
    Btype::log_type_change(rm1);
    rm1->desc = md1;
    Btype::log_type_change(rm2);
    rm2->desc = md2;
    throw;
  }
}

void impl::row_fields(Env::env env, bool fixed1, bool fixed2, const label& l,
                      const row_field* f1, const row_field* f2) {
  f1 = Btype::row_field_representative(f1);
  f2 = Btype::row_field_representative(f2);
  if (f1 == f2) return;
  using T = row_field_tag;
  T k1 = f1->tag, k2 = f2->tag;
  if (k1 == T::Rpresent && k2 == T::Rpresent) {
    if (f1->arg && f2->arg) return unify_rec(env, f1->arg, f2->arg);
    if (!f1->arg && !f2->arg) return;
    fail();
  }
  if (k1 == T::Reither && k2 == T::Reither) return unify_either_fields(env, fixed1, fixed2, l, f1, f2);
  if (k1 == T::Reither && k2 == T::Rabsent && !f1->matching)
    return Btype::set_row_field_link(f1->cell, Rabsent());
  if (k1 == T::Rabsent && k2 == T::Reither && !f2->matching)
    return Btype::set_row_field_link(f2->cell, Rabsent());
  if (k1 == T::Rabsent && k2 == T::Rabsent) return;
  if (k1 == T::Reither && !f1->constant && k2 == T::Rpresent && f2->arg && !fixed1)
    return decide_either(env, f1, f2, true);
  if (k1 == T::Rpresent && f1->arg && k2 == T::Reither && !f2->constant && !fixed2)
    return decide_either(env, f2, f1, false);
  if (k1 == T::Reither && f1->constant && f1->args.empty() && k2 == T::Rpresent && !f2->arg &&
      !fixed1)
    return Btype::set_row_field_link(f1->cell, f2);
  if (k1 == T::Rpresent && !f1->arg && k2 == T::Reither && f2->constant && f2->args.empty() &&
      !fixed2)
    return Btype::set_row_field_link(f2->cell, f1);
  fail();
}

type_expr* make_dummy_variant(const row_field_list& fields, bool closed) {
  return Btype::new_generic_type(
      Tvariant(make_row(fields, new_variable(), closed, false, nullptr)));
}

// --- The steps, exported.

void unify_object_fields(Env::env env, type_expr* t1, type_expr* t2) {
  exported_step([&] { impl::object_fields(env, t1, t2); });
}
void unify_field_kinds(const field_kind* k1, const field_kind* k2) { impl::field_kinds(k1, k2); }
void unify_rows(Env::env env, const row_desc* row1, const row_desc* row2) {
  exported_step([&] { impl::rows(env, row1, row2); });
}
void unify_row_fields(Env::env env, bool fixed1, bool fixed2, const label& l,
                      const row_field* f1, const row_field* f2) {
  exported_step([&] { impl::row_fields(env, fixed1, fixed2, l, f1, f2); });
}
void unify_type_lists(Env::env env, const type_list& l1, const type_list& l2) {
  exported_step([&] { impl::type_lists(env, l1, l2); });
}
void unify_universal_variables(type_expr* u1, type_expr* u2, const univar_pairing& pairing) {
  exported_step([&] { impl::univars(u1, u2, pairing); });
}
void enter_polymorphic_pair(Env::env env, type_expr* b1, const type_list& vs1, type_expr* b2,
                            const type_list& vs2,
                            const std::function<void(type_expr*, type_expr*)>& f) {
  exported_step([&] { impl::poly_pair(env, b1, vs1, b2, vs2, f); });
}

}  // namespace Ctype
