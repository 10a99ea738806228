// The instance test (moregen), the match test by unification and equality up
// to renaming.
//
// The instance and equality walks mirror the unifier case by case. Both
// expand heads, remember every pair of expanded nodes they start to compare
// (so cyclic types terminate) and raise Unify with a trace that each level
// extends in front with its own pair; the entry points answer yes or no.
//
// The instance walk may bind only the pattern's variables: with inst_nongen
// false the generic ones, with it true every one but the subject's, which
// scheme_is_more_general puts at level generic - 1. It links pattern nodes
// through the logging setters and is never undone here: it works on fresh
// instances. The equality walk changes nothing in the graph but
// universal-variable pairings and expansion memos.
//
// The match test unifies and always backtracks to its snapshot, also when an
// exception other than Unify passes through it.
#include <algorithm>
#include <stdexcept>

#include "typing/types/ctype.h"
#include "typing/env/env.h"
#include "typing/types/etype.h"
#include "utils/clflags.h"

namespace Ctype {

namespace {

// Instances made at this level belong to the subject and those at generalised_level to the
// pattern, so the level of a variable is enough to tell which side it came from.
constexpr int subject_level = Btype::generalised_level - 1;

// Puts a level cell back on every exit.
struct level_guard {
  int saved;
  level_guard() : saved(current_level) {}
  ~level_guard() { current_level = saved; }
};

// In classic mode two different labels still match when neither is optional. An optional label
// matches nothing but itself in either mode.
bool labels_match(const label& l1, const label& l2) {
  if (l1 == l2) return true;
  return Clflags::classic && !Btype::label_is_optional(l1) && !Btype::label_is_optional(l2);
}

// Levels are compared for equality, not order. With inst_nongen false, a pattern variable at level
// 3 is refused and later matches nothing but the same node.
bool may_instantiate(bool inst_nongen, const type_expr* v) {
  if (inst_nongen) return v->level != subject_level;
  return v->level == Btype::generalised_level;
}

bool is_tag(const type_expr* t, desc_tag tag) { return t->desc->tag() == tag; }

// A failure inside a walk, its trace innermost first so that each level
// appends its pair in constant time; the exported entries turn it into Unify
// with the trace outermost first.
struct walk_failure {
  // Kept by value in the exception, so a handler that catches by reference can append to it and
  // rethrow the same object.
  trace rev;
};

trace reversed(const trace& t) { return trace(t.rbegin(), t.rend()); }

// Runs BODY; a failure passing through gets the pair (A, B) outside it.
template <class Body>
void extending(type_expr* a, type_expr* b, Body&& body) {
  try {
    body();
  } catch (walk_failure& e) {
    // Walks nest, so the innermost pair is already in the list and each outer call appends after
    // it. The bare throw keeps this same object in flight.
    e.rev.emplace_back(a, b);
    throw;
  } catch (const Unify& u) {
    // A Unify comes from code outside the walks or from a bare throw Unify(), and its trace is
    // outermost first. It is turned round here once; from then on the failure travels as
    // walk_failure.
    walk_failure e{reversed(u.tr)};
    e.rev.emplace_back(a, b);
    throw e;
  }
}

// Any exception other than walk_failure, such as Etype_exn, goes through unchanged.
template <class Body>
void as_unify(Body&& body) {
  try {
    body();
  } catch (const walk_failure& e) {
    throw Unify(reversed(e.rev));
  }
}

// ---------------------------------------------------------------------------
// Occur check of the instance test.

struct occur_found {};

// Fails on a variable at subject_level or above that lies deeper than LEVEL. Example: a pattern
// variable of level 3 cannot take a type holding a subject variable, since that would let a
// generic variable escape into a non-generic one. For LEVEL equal to generalised_level the first
// test stops at once and nothing is refused.
void moregen_occur_walk(int level, type_expr* ty) {
  type_expr* t = Btype::representative(ty);
  // This also ends the walk on nodes already visited, because the mark set below makes their level
  // negative.
  if (t->level <= level) return;
  if (is_tag(t, desc_tag::Tvar) && t->level >= subject_level) throw occur_found{};
  t->level = Btype::mark_pivot - t->level;
  auto walk = [level](type_expr* c) { moregen_occur_walk(level, c); };
  // A static row has no row variable that matters, so it goes through its row types and not
  // through the general child walk.
  if (is_tag(t, desc_tag::Tvariant) && Btype::row_is_static(t->desc->row())) {
    Btype::iter_row_types(walk, t->desc->row());
    return;
  }
  Btype::iter_subtypes(walk, t);
}

// May a pattern variable of level LEVEL be bound to TY?
void moregen_occur_check(Env::env env, int level, type_expr* ty) {
  try {
    moregen_occur_walk(level, ty);
  } catch (const occur_found&) {
    Btype::clear_visited(ty);
    throw Unify();
  } catch (...) {
    Btype::clear_visited(ty);
    throw;
  }
  Btype::clear_visited(ty);
  check_universal_variables(env, ty);
  lower_level(env, level, ty);
}

// The cases that the instance test and the equality walk share: two heads of
// one constructor, whose components the walk compares with its own rules.
// False for the constructors each walk treats on its own.
template <class Walk>
bool same_constructor_components(Walk& w, type_expr* t1x, type_expr* t2x) {
  // Both heads must already have the same tag: D2 is read with the accessors of D1's constructor
  // and is not tested here.
  const type_desc* d1 = t1x->desc;
  const type_desc* d2 = t2x->desc;
  switch (d1->tag()) {
    case desc_tag::Tarrow:
      if (!labels_match(d1->name(), d2->name())) throw Unify();
      w.types(d1->t1(), d2->t1());
      w.types(d1->t2(), d2->t2());
      return true;
    case desc_tag::Ttuple:
      w.lists(d1->args(), d2->args());
      return true;
    case desc_tag::Tconstr:
      // The heads are expanded by now, so different paths cannot be reconciled and the arguments
      // are not looked at.
      if (!Path::equal(d1->path(), d2->path())) throw Unify();
      w.lists(d1->args(), d2->args());
      return true;
    case desc_tag::Tvariant:
      w.rows(d1->row(), d2->row());
      return true;
    case desc_tag::Tobject:
      w.object_fields(d1->t1(), d2->t1());
      return true;
    case desc_tag::Tfield:
      // The node itself is the start of a field chain, so it is passed whole; the object case
      // above passes the chain it contains.
      w.object_fields(t1x, t2x);
      return true;
    case desc_tag::Tnil:
      return true;
    case desc_tag::Tpoly:
      // With no quantified variables on either side there is nothing to pair, and the bodies are
      // compared directly. If just one side has some, the general case below handles it.
      if (d1->args().empty() && d2->args().empty()) {
        w.types(d1->t1(), d2->t1());
        return true;
      }
      enter_polymorphic_pair(w.env, d1->t1(), d1->args(), d2->t1(), d2->args(),
                             [&w](type_expr* a, type_expr* b) { w.types(a, b); });
      return true;
    default:
      return false;
  }
}

// The left argument is the pattern and the right one the subject, in each method; swapping them
// changes the answer. The pair set belongs to the caller and can outlive one walk.
struct moregen_walk {
  bool inst_nongen;
  pair_set& pairs;
  Env::env env;

  void types(type_expr* t1, type_expr* t2);
  void expanded(type_expr* t1, type_expr* t2);
  void lists(const type_list& l1, const type_list& l2);
  void object_fields(type_expr* t1, type_expr* t2);
  void rows(const row_desc* row1, const row_desc* row2);
  void row_field(const row_field* f1, const row_field* f2, bool univ);
};

// Tries the cheap answers first and expands abbreviations only when they fail. Everything after
// the identity tests runs inside extending, so a failure below leaves here as walk_failure with
// this pair added.
void moregen_walk::types(type_expr* t1, type_expr* t2) {
  if (t1 == t2) return;
  t1 = Btype::representative(t1);
  t2 = Btype::representative(t2);
  if (t1 == t2) return;
  extending(t1, t2, [&] {
    const type_desc* d1 = t1->desc;
    const type_desc* d2 = t2->desc;
    if (d1->tag() == desc_tag::Tunivar && d2->tag() == desc_tag::Tunivar) {
      unify_universal_variables(t1, t2, universal_pairs);
      return;
    }
    // Just the left side is tested: a subject variable facing a pattern constructor is not bound
    // and ends as a tag mismatch in expanded.
    if (d1->tag() == desc_tag::Tvar && may_instantiate(inst_nongen, t1)) {
      // Both checks come before the link. Afterwards T1 would simply stand for T2, and neither a
      // cycle nor a wrong level could be told apart from the subject's own structure.
      moregen_occur_check(env, t1->level, t2);
      occur_check(env, t1, t2);
      Btype::link_type(t1, t2);
      return;
    }
    // The same constructor without arguments on both sides is equal whatever it expands to, which
    // saves the expansion.
    if (d1->tag() == desc_tag::Tconstr && d2->tag() == desc_tag::Tconstr && d1->args().empty() &&
        d2->args().empty() && Path::equal(d1->path(), d2->path()))
      return;
    expanded(t1, t2);
  });
}

void moregen_walk::expanded(type_expr* t1, type_expr* t2) {
  type_expr* t1x = Btype::representative(expand_head_for_unification(env, t1));
  type_expr* t2x = Btype::representative(expand_head_for_unification(env, t2));
  if (t1x == t2x) return;
  // A pair seen before is taken as matching. It is recorded before its components are compared, so
  // a cyclic type that comes back to it stops here; a real mismatch is still raised by the
  // comparison in progress.
  if (pairs.mem({t1x, t2x})) return;
  pairs.add({t1x, t2x}, unit_value{});
  const type_desc* d1 = t1x->desc;
  const type_desc* d2 = t2x->desc;
  // Expansion can turn an abbreviation into a variable, so the test from types is repeated. The
  // link goes to the unexpanded T2, which keeps the abbreviation in the result.
  if (d1->tag() == desc_tag::Tvar && may_instantiate(inst_nongen, t1x)) {
    moregen_occur_check(env, t1x->level, t2);
    Btype::link_type(t1x, t2);
    return;
  }
  if (d1->tag() != d2->tag()) throw Unify();
  // These two constructors have no structural rule here. scheme_is_more_general catches this
  // exception and compares the whole schemes; the other entry points let it reach their caller.
  if (d1->tag() == desc_tag::Tkonst || d1->tag() == desc_tag::Toverload) throw Etype_exn();
  if (!same_constructor_components(*this, t1x, t2x)) throw Unify();
}

void moregen_walk::lists(const type_list& l1, const type_list& l2) {
  if (l1.size() != l2.size()) throw Unify();
  for (std::size_t i = 0; i < l1.size(); ++i) types(l1[i], l2[i]);
}

// The pattern may have fewer methods than the subject if it is open. Example: with a pattern of m
// and a row variable against a subject of m and n, only2 holds n, and the row variable is bound to
// a chain of n followed by the subject's rest. A closed pattern fails, as its end meets a field.
void moregen_walk::object_fields(type_expr* t1, type_expr* t2) {
  auto [fields1, rest1] = sorted_object_fields(t1);
  auto [fields2, rest2] = sorted_object_fields(t2);
  auto [common, only1, only2] = associate_fields(fields1, fields2);
  // A method that the pattern demands and the subject lacks cannot be supplied by binding pattern
  // variables.
  if (!only1.empty()) throw Unify();
  types(rest1, build_field_chain(Btype::representative(t2)->level, only2, rest2));
  for (const field_pair& f : common) {
    moregen_field_kinds(f.k1, f.k2);
    try {
      types(f.t1, f.t2);
    } catch (walk_failure& e) {
      // Adds a pair of one-field nodes so that the trace names the method whose types differ, and
      // not just the two types.
      e.rev.emplace_back(new_type(Tfield(f.label, f.k1, f.t1, rest2)),
                         new_type(Tfield(f.label, f.k2, f.t2, rest2)));
      throw;
    }
  }
}

// Matches the tags of two variants: first the unshared tags, then the row variables, then the
// shared tags. Example: an open pattern with A against a closed subject with A and B leaves B in
// r2, and the pattern's row variable is bound to a row holding B.
void moregen_walk::rows(const row_desc* row1, const row_desc* row2) {
  row1 = Btype::row_representative(row1);
  row2 = Btype::row_representative(row2);
  auto [r1, r2, common] = merge_row_fields(row1->row_fields, row2->row_fields);
  // Filtering is done for a closed subject alone, and before the test below, which looks at what
  // is left.
  if (row2->row_closed) {
    r1 = filter_row_fields(true, r1);
    r2 = filter_row_fields(false, r2);
  }
  // No tag may remain that the pattern alone has. A closed pattern also needs a closed subject
  // without further tags, since it has no room to take them.
  if (!r1.empty() || (row1->row_closed && (!row2->row_closed || !r2.empty()))) throw Unify();
  type_expr* rm1 = Btype::representative(row1->row_more);
  type_expr* rm2 = Btype::representative(row2->row_more);
  bool u1 = is_tag(rm1, desc_tag::Tunivar), u2 = is_tag(rm2, desc_tag::Tunivar);
  bool univ = u1 && u2;
  if (univ) {
    unify_universal_variables(rm1, rm2, universal_pairs);
  } else if (u1 || u2) {
    throw Unify();
  } else {
    // Each part that the pattern's row variable will come to contain is checked at that variable's
    // level before the link: the subject's row variable here and the types of the extra tags
    // below.
    if (!Btype::row_is_static(row2)) moregen_occur_check(env, rm1->level, rm2);
    type_expr* ext = rm2;
    if (!r2.empty()) {
      const row_desc* row_ext =
          make_row(r2, row2->row_more, row2->row_closed, row2->row_fixed, row2->row_name);
      Btype::iter_row_types(
          [&](type_expr* t) { moregen_occur_check(env, rm1->level, t); }, row_ext);
      ext = Btype::new_type_at_level(rm1->level, Tvariant(row_ext));
    }
    // When both rows already share one variable and no tag is extra, linking would make the node
    // point to itself.
    if (ext != rm1) Btype::link_type(rm1, ext);
  }
  for (const row_field_pair& p : common)
    row_field(Btype::row_field_representative(p.f1), Btype::row_field_representative(p.f2), univ);
}

// A pattern tag that is still undecided (Reither) may be settled to what the subject says, but not
// the reverse: a present pattern tag against an undecided subject tag falls to the final throw.
// UNIV is true when both row variables are universal, and then settling to present or absent is
// refused.
void moregen_walk::row_field(const Types::row_field* f1, const Types::row_field* f2, bool univ) {
  if (f1 == f2) return;
  using rt = row_field_tag;
  if (f1->tag == rt::Rpresent && f2->tag == rt::Rpresent) {
    if (f1->arg && f2->arg) return types(f1->arg, f2->arg);
    if (!f1->arg && !f2->arg) return;
    throw Unify();
  }
  if (f1->tag == rt::Reither && f2->tag == rt::Reither) {
    if (f1->cell == f2->cell) return;
    if (f1->constant && !f2->constant) throw Unify();
    // The pattern's tag now follows the subject's cell. Linking before the arguments are compared
    // means that a cyclic type returning here finds one cell on both sides and stops.
    Btype::set_row_field_link(f1->cell, Reither(f2->constant, {}, f2->matching, f2->cell));
    const type_list &ts1 = f1->args, &ts2 = f2->args;
    if (ts1.size() == ts2.size()) {
      for (std::size_t i = 0; i < ts1.size(); ++i) types(ts1[i], ts2[i]);
      return;
    }
    // With different lengths each pattern argument is matched against the first subject argument.
    // Two against one compares both with that one; an empty pattern list compares nothing and
    // succeeds.
    if (!ts2.empty()) {
      for (type_expr* t : ts1) types(t, ts2.front());
      return;
    }
    throw Unify();  // ts2 empty, ts1 not
  }
  if (f1->tag == rt::Reither && !univ) {
    // An undecided tag can list several argument types, all of which must match the single type of
    // the present tag.
    if (f2->tag == rt::Rpresent && f2->arg && !f1->constant) {
      Btype::set_row_field_link(f1->cell, f2);
      for (type_expr* t : f1->args) types(t, f2->arg);
      return;
    }
    if (f2->tag == rt::Rpresent && !f2->arg && f1->constant && f1->args.empty()) {
      Btype::set_row_field_link(f1->cell, f2);
      return;
    }
    if (f2->tag == rt::Rabsent) {
      Btype::set_row_field_link(f1->cell, f2);
      return;
    }
  }
  if (f1->tag == rt::Rabsent && f2->tag == rt::Rabsent) return;
  throw Unify();
}

// ---------------------------------------------------------------------------
// Rigid variables for the match test.

void rigidify_walk(type_list& vars, type_expr* ty) {
  type_expr* t = Btype::representative(ty);
  if (t->level < 0) return;
  // Saved before the mark overwrites it, because the fixed row node below is created at this
  // level.
  int level = t->level;
  t->level = Btype::mark_pivot - t->level;
  auto walk = [&vars](type_expr* c) { rigidify_walk(vars, c); };
  switch (t->desc->tag()) {
    case desc_tag::Tvar:
      vars.push_back(t);  // marked: met once
      return;
    case desc_tag::Tvariant: {
      const row_desc* row = Btype::row_representative(t->desc->row());
      type_expr* more = Btype::representative(row->row_more);
      if (is_tag(more, desc_tag::Tvar) && !row->row_fixed) {
        // Fixing the row: the new node takes the variant's own (unmarked)
        // level, so that it is a well-formed node whatever happens to it.
        type_expr* more2 = Btype::new_type_at_level(more->level, Tvar());
        const row_desc* fixed = make_row({}, more2, row->row_closed, true, row->row_name);
        Btype::link_type(more, Btype::new_type_at_level(level, Tvariant(fixed)));
      }
      Btype::iter_row_types(walk, row);
      // If the row was just fixed, this follows the new link to the fresh variable and collects it
      // too, so the row variable is held to the same test as the others.
      if (!Btype::row_is_static(row)) walk(Btype::row_more_var(row));
      return;
    }
    default:
      Btype::iter_subtypes(walk, t);
      return;
  }
}

// ---------------------------------------------------------------------------
// Equality up to renaming.

struct equal_walk {
  // When false, two variables are equal only if they are the same node, and the renaming stays
  // untouched.
  bool rename;
  pair_set& pairs;
  renaming& ren;
  Env::env env;

  void types(type_expr* t1, type_expr* t2);
  void expanded(type_expr* t1, type_expr* t2);
  void lists(const type_list& l1, const type_list& l2);
  void object_fields(type_expr* t1, type_expr* t2);
  void rows(const row_desc* row1, const row_desc* row2);
  void row_field(const row_field* f1, const row_field* f2);
  void rename_variable(type_expr* a, type_expr* b);
};

// Only the first side is looked up: two variables of the first side may be
// mapped to one of the second (the renaming is a function).
void equal_walk::rename_variable(type_expr* a, type_expr* b) {
  // An existing entry is left alone and then compared. Example: a * b against c * c records a to c
  // and b to c and succeeds, while c * c against a * b records c to a and fails on b.
  auto [it, fresh] = ren.index.emplace(a, b);
  if (fresh) {
    ren.pairs.emplace_back(a, b);
    return;
  }
  if (it->second != b) throw Unify();
}

void equal_walk::types(type_expr* t1, type_expr* t2) {
  if (t1 == t2) return;
  t1 = Btype::representative(t1);
  t2 = Btype::representative(t2);
  // A variable shared by both sides is accepted here without entering the renaming.
  if (t1 == t2) return;
  extending(t1, t2, [&] {
    const type_desc* d1 = t1->desc;
    const type_desc* d2 = t2->desc;
    if (rename && d1->tag() == desc_tag::Tvar && d2->tag() == desc_tag::Tvar) {
      rename_variable(t1, t2);
      return;
    }
    if (d1->tag() == desc_tag::Tconstr && d2->tag() == desc_tag::Tconstr && d1->args().empty() &&
        d2->args().empty() && Path::equal(d1->path(), d2->path()))
      return;
    expanded(t1, t2);
  });
}

void equal_walk::expanded(type_expr* t1, type_expr* t2) {
  type_expr* t1x = Btype::representative(expand_head_for_unification(env, t1));
  type_expr* t2x = Btype::representative(expand_head_for_unification(env, t2));
  if (t1x == t2x) return;
  if (pairs.mem({t1x, t2x})) return;
  pairs.add({t1x, t2x}, unit_value{});
  const type_desc* d1 = t1x->desc;
  const type_desc* d2 = t2x->desc;
  if (d1->tag() != d2->tag()) throw Unify();
  switch (d1->tag()) {
    // Reached when a variable appears only after expansion, or when renaming is off; two distinct
    // variables are then unequal.
    case desc_tag::Tvar:
      if (!rename) throw Unify();
      rename_variable(t1x, t2x);
      return;
    case desc_tag::Tunivar:
      unify_universal_variables(t1x, t2x, universal_pairs);
      return;
    default:
      if (!same_constructor_components(*this, t1x, t2x)) throw Unify();
  }
}

void equal_walk::lists(const type_list& l1, const type_list& l2) {
  if (l1.size() != l2.size()) throw Unify();
  for (std::size_t i = 0; i < l1.size(); ++i) types(l1[i], l2[i]);
}

// Nodes expanded to an object, or null.
type_expr* expanded_object_fields(Env::env env, type_expr* rest) {
  // A rest that cannot be expanded is no error: it counts as not being an object, and the caller's
  // loop ends.
  try {
    type_expr* e = try_expand_head_opt(env, rest);
    if (e && is_tag(e, desc_tag::Tobject)) return e->desc->t1();
  } catch (const Cannot_expand&) {
  }
  return nullptr;
}

// Compares without linking, unlike moregen_field_kinds: two undecided kinds are equal as they
// stand, and an undecided one against a present one is not.
void equal_field_kinds(const field_kind* k1, const field_kind* k2) {
  k1 = Btype::field_kind_representative(k1);
  k2 = Btype::field_kind_representative(k2);
  if (k1->tag == field_kind_tag::Fvar && k2->tag == field_kind_tag::Fvar) return;
  if (k1->tag == field_kind_tag::Fpresent && k2->tag == field_kind_tag::Fpresent) return;
  throw Unify();
}

void equal_walk::object_fields(type_expr* t1, type_expr* t2) {
  std::pair<field_list, type_expr*> s2;
  // If the rest of the second side expands to an object, collection starts again from that
  // object's chain, until the rest no longer does. The first side is not treated this way.
  for (;;) {
    s2 = sorted_object_fields(t2);
    type_expr* f = expanded_object_fields(env, s2.second);
    if (!f) break;
    t2 = f;
  }
  auto& [fields2, rest2] = s2;
  auto [fields1, rest1] = sorted_object_fields(t1);
  auto [common, only1, only2] = associate_fields(fields1, fields2);
  // The rests are compared before the unshared methods are looked at, so when both differ the
  // trace reports the rests.
  types(rest1, rest2);
  if (!only1.empty() || !only2.empty()) throw Unify();
  for (const field_pair& f : common) {
    equal_field_kinds(f.k1, f.k2);
    try {
      types(f.t1, f.t2);
    } catch (walk_failure& e) {
      e.rev.emplace_back(new_type(Tfield(f.label, f.k1, f.t1, rest2)),
                         new_type(Tfield(f.label, f.k2, f.t2, rest2)));
      throw;
    }
  }
}

const row_desc* expanded_row(Env::env env, const row_desc* row) {
  try {
    type_expr* e = try_expand_head_opt(env, Btype::row_more_var(row));
    if (e && is_tag(e, desc_tag::Tvariant)) return e->desc->row();
  } catch (const Cannot_expand&) {
  }
  return nullptr;
}

// Both rows must be open or both closed. Open rows must have the same tags; closed ones may differ
// in tags that filter_row_fields drops. The second row is first replaced for as long as its row
// variable expands to a variant.
void equal_walk::rows(const row_desc* row1, const row_desc* row2) {
  while (const row_desc* r = expanded_row(env, row2)) row2 = r;
  row1 = Btype::row_representative(row1);
  row2 = Btype::row_representative(row2);
  auto [r1, r2, common] = merge_row_fields(row1->row_fields, row2->row_fields);
  row_field_list extra = r1;
  extra.insert(extra.end(), r2.begin(), r2.end());
  if (row1->row_closed != row2->row_closed) throw Unify();
  if (!row1->row_closed && (!r1.empty() || !r2.empty())) throw Unify();
  if (!filter_row_fields(false, extra).empty()) throw Unify();
  if (!Btype::row_is_static(row1)) types(row1->row_more, row2->row_more);
  for (const row_field_pair& p : common)
    row_field(Btype::row_field_representative(p.f1), Btype::row_field_representative(p.f2));
}

void equal_walk::row_field(const Types::row_field* f1, const Types::row_field* f2) {
  using rt = row_field_tag;
  if (f1->tag == rt::Rpresent && f2->tag == rt::Rpresent) {
    if (f1->arg && f2->arg) return types(f1->arg, f2->arg);
    if (!f1->arg && !f2->arg) return;
    throw Unify();
  }
  if (f1->tag == rt::Reither && f2->tag == rt::Reither) {
    if (f1->constant && f2->constant && f1->args.empty() && f2->args.empty()) return;
    // Past this line neither side is constant and both lists have a first element, which the calls
    // to front below rely on.
    if (f1->constant || f2->constant || f1->args.empty() || f2->args.empty()) throw Unify();
    const type_list &ts1 = f1->args, &ts2 = f2->args;
    types(ts1.front(), ts2.front());
    if (ts1.size() == ts2.size()) {
      for (std::size_t i = 1; i < ts1.size(); ++i) types(ts1[i], ts2[i]);
      return;
    }
    // Lists of different length are compared through their first elements. For a1, a2 against b1,
    // b2, b3 the pairs are a1 with b1, b2 and b3, then a2 with b1.
    for (std::size_t i = 1; i < ts2.size(); ++i) types(ts1.front(), ts2[i]);
    for (std::size_t i = 1; i < ts1.size(); ++i) types(ts1[i], ts2.front());
    return;
  }
  if (f1->tag == rt::Rabsent && f2->tag == rt::Rabsent) return;
  throw Unify();
}

}  // namespace

// ---------------------------------------------------------------------------

pair_set new_pair_set(int32_t initial_size) { return pair_set(initial_size); }

// An undecided pattern kind is bound to the subject's kind. A present pattern kind against an
// undecided subject kind fails, since the subject may not be changed.
void moregen_field_kinds(const field_kind* k1, const field_kind* k2) {
  k1 = Btype::field_kind_representative(k1);
  k2 = Btype::field_kind_representative(k2);
  if (k1 == k2) return;
  if (k1->tag == field_kind_tag::Fvar &&
      (k2->tag == field_kind_tag::Fvar || k2->tag == field_kind_tag::Fpresent)) {
    Btype::set_field_kind(k1->cell, k2);
    return;
  }
  if (k1->tag == field_kind_tag::Fpresent && k2->tag == field_kind_tag::Fpresent) return;
  throw Unify();
}

// Leaves universal_pairs as it finds them, so it can be called while polymorphic types are being
// compared; moregen_types_fresh is for a start from nothing.
void moregen_types(bool inst_nongen, pair_set& pairs, Env::env env, type_expr* t1,
                   type_expr* t2) {
  moregen_walk w{inst_nongen, pairs, env};
  as_unify([&] { w.types(t1, t2); });
}

void moregen_types_fresh(bool inst_nongen, pair_set& pairs, Env::env env, type_expr* t1,
                         type_expr* t2) {
  universal_pairs.clear();
  moregen_types(inst_nongen, pairs, env, t1, t2);
}

bool scheme_is_more_general(Env::env env, bool inst_nongen, type_expr* pattern,
                            type_expr* subject) {
  level_guard guard;
  current_level = subject_level;
  // The walk lowers levels inside the subject when it binds a pattern variable, so it is given a
  // copy and the nodes that instantiate may share keep their levels.
  type_expr* s = duplicate_type_with_levels(instantiate(subject));
  current_level = Btype::generalised_level;
  type_expr* p = instantiate(pattern);
  try {
    universal_pairs.clear();
    pair_set pairs = new_pair_set(13);
    moregen_types(inst_nongen, pairs, env, p, s);
    return true;
  } catch (const Unify&) {
    return false;
  } catch (const Etype_exn&) {
    // Two constrained or overloaded types: the schemes themselves decide.
    return ::Etype::schemes_equal(pattern, subject);
  }
}

type_list rigidify_type(type_expr* t) {
  type_list vars;
  rigidify_walk(vars, t);
  // The marks have to go before anything else reads levels, unification above all.
  Btype::clear_visited(t);
  std::reverse(vars.begin(), vars.end());  // newest first
  return vars;
}

// Tells whether unification left the rigid variables alone. For a * b unified with int * c the
// first has become int, and with c * c both have become one variable; either gives false.
bool all_distinct_variables(Env::env env, const type_list& vars) {
  std::vector<type_expr*> seen;
  seen.reserve(vars.size());
  for (type_expr* v : vars) {
    type_expr* e = expand_head_abbrevs(env, v);
    if (std::find(seen.begin(), seen.end(), e) != seen.end()) return false;
    seen.push_back(e);
    if (!is_tag(e, desc_tag::Tvar)) return false;
  }
  return true;
}

bool matches_by_unification(Env::env env, type_expr* t, type_expr* t2) {
  // Taken before rigidify_type, whose row links have to be undone along with those of the
  // unification.
  Btype::snapshot snap = Btype::take_snapshot();
  bool ok;
  try {
    type_list vars = rigidify_type(t);
    Btype::forget_all_abbrev_memos();
    try {
      universal_pairs.clear();
      unify_types(env, t, t2);
      // Has to be asked before the backtrack, while the variables still show what they were
      // unified with. Only the variables of T are held rigid; those of T2 may be bound freely.
      ok = all_distinct_variables(env, vars);
    } catch (const Unify&) {
      ok = false;
    }
  } catch (...) {
    Btype::backtrack(snap);
    throw;
  }
  Btype::backtrack(snap);
  return ok;
}

void normalize_renaming(renaming& ren) {
  // Variables can have been linked since their pair was recorded. Lookups go by node address, so
  // an outdated node would never be found.
  bool linked = std::any_of(ren.pairs.begin(), ren.pairs.end(), [](const type_pair& p) {
    return is_tag(p.first, desc_tag::Tlink) || is_tag(p.second, desc_tag::Tlink);
  });
  if (linked)
    for (type_pair& p : ren.pairs)
      p = {Btype::representative(p.first), Btype::representative(p.second)};
  // The most recent pair of a first side wins, as in a lookup newest first.
  ren.index.clear();
  for (const type_pair& p : ren.pairs) ren.index[p.first] = p.second;
}

// The renaming is both input and output: pairs from earlier calls bind this one, and new ones are
// added, even if the comparison then fails. universal_pairs is kept as well.
void equal_types_renaming(bool rename, pair_set& pairs, renaming& ren, Env::env env,
                          type_expr* t1, type_expr* t2) {
  normalize_renaming(ren);
  equal_walk w{rename, pairs, ren, env};
  as_unify([&] { w.types(t1, t2); });
}

void equal_types_fresh(bool rename, pair_set& pairs, renaming& ren, Env::env env,
                       type_expr* t1, type_expr* t2) {
  universal_pairs.clear();
  equal_types_renaming(rename, pairs, ren, env, t1, t2);
}

// One renaming serves both lists, so a variable occurring in two elements of L1 must correspond to
// the same variable in L2 each time.
bool types_equal(Env::env env, bool rename, const type_list& l1, const type_list& l2) {
  universal_pairs.clear();
  pair_set pairs = new_pair_set(11);
  renaming ren;
  equal_walk w{rename, pairs, ren, env};
  // Two kinds of failure arrive here, as lists is called without as_unify: a length mismatch is a
  // plain Unify raised outside extending, and a mismatch inside an element is a walk_failure.
  try {
    w.lists(l1, l2);
    return true;
  } catch (const Unify&) {
    return false;
  } catch (const walk_failure&) {
    return false;
  }
}

}  // namespace Ctype
