// Typing of patterns.
//
// The recursive typer builds one typed node per parse node (a type
// constraint adds none) and collects, in the module cells, the variables the
// pattern binds and the thunks that finish its type constraints. The
// variables are bound in the environment only by the entry points, once the
// whole pattern is typed, so the environment used inside a pattern never
// holds them. Or-patterns type each side with its own variable list and then
// match the two lists by name; the right side's variables are renamed to the
// left side's identifiers.
//
// Record patterns look their labels up first and then check duplicates by
// field position, so that a label written once qualified and once plain
// ({M.a = 1; a = x}) is caught as written twice.
#include <algorithm>
#include <span>

#include "typing/types/btype.h"
#include "typing/types/predef.h"
#include "typing/types/gtype.h"
#include "typing/core/typecore.h"
#include "utils/misc.h"

namespace Typecore {

namespace {

using P = Parsetree::pattern_desc::Tag;
using Typedtree::pattern_tag;
using Typedtree::pattern;
using Typedtree::pattern_desc;

[[noreturn]] void fail(const Location::t& loc, error_tag tag, const Longident::t* lid = nullptr) {
  error e{tag};
  e.lid = lid;
  raise(loc, e);
}

pattern* node(pattern_desc&& d, Parsetree::src_loc loc, type_expr* ty, Env::env env) {
  return make_pattern(std::move(d), loc, ty, env);
}

// Adds a variable to the list shared by the whole pattern, and by a whole binding group, after
// checking that its name is not there yet. (x, x) therefore fails on the second x with
// Multiply_bound_variable. The two sides of an or-pattern may repeat a name because
// type_or_pattern puts the list back before it types the right side.
Ident::t* enter_pattern_variable(Parsetree::src_loc loc, Asttypes::interned name, type_expr* ty) {
  for (const auto& [id, _] : cells.pattern_variables)
    if (id->name == name) {
      error e{error_tag::Multiply_bound_variable};
      e.s = name;
      raise(loc, e);
    }
  Ident::t* id = Ident::create_fresh_interned(name);
  // Inserting at the front keeps the newest variable first. add_pattern_variables relies on this
  // order when it walks the list backwards.
  cells.pattern_variables.insert(cells.pattern_variables.begin(), {id, ty});
  return id;
}

using var_list = std::vector<std::pair<Ident::t*, type_expr*>>;

// Works on a copy, so the order of the shared list is untouched. Names within one list are
// distinct, since enter_pattern_variable refuses a repeat, so sorting by name gives both sides of
// an or-pattern a comparable order.
var_list sort_pattern_variables(const var_list& l) {
  var_list s = l;
  std::stable_sort(s.begin(), s.end(),
                   [](const auto& a, const auto& b) { return a.first->name < b.first->name; });
  return s;
}

[[noreturn]] void orpat_vars(const Location::t& loc, const Ident::t* id) {
  error e{error_tag::Orpat_vars};
  e.id = id;
  raise(loc, e);
}

// Walks the two sorted lists in step and demands the same names on both. Each pair has its types
// unified and yields a renaming from the right identifier to the left one. With x, y on the left
// and only x on the right, x pairs up, then the right list is exhausted and y is reported through
// Orpat_vars.
std::vector<std::pair<Ident::t*, Ident::t*>> match_or_pattern_variables(const Location::t& loc,
                                                                        Env::env env,
                                                                        const var_list& l1,
                                                                        const var_list& l2) {
  var_list a = sort_pattern_variables(l1), b = sort_pattern_variables(l2);
  std::vector<std::pair<Ident::t*, Ident::t*>> renaming;
  std::size_t i = 0, j = 0;
  for (;;) {
    if (i == a.size() && j == b.size()) return renaming;
    if (i == a.size()) orpat_vars(loc, b[j].first);
    if (j == b.size()) orpat_vars(loc, a[i].first);
    auto [x1, t1] = a[i];
    auto [x2, t2] = b[j];
    // Both lists are sorted, so the smaller name cannot turn up later in the other list: it is the
    // one bound on a single side, and the one to report.
    if (x1->name != x2->name) orpat_vars(loc, x1->name < x2->name ? x1 : x2);
    ++i, ++j;
    // Variables bound before the or-pattern was entered sit in both lists as the very same
    // identifier. They need neither unification nor renaming.
    if (x1 == x2) continue;
    try {
      unify_types(env, t1, t2);
    } catch (const Ctype::Unify& u) {
      error e{error_tag::Pattern_type_clash};
      e.tr = u.tr;
      raise(loc, e);
    }
    // The direction matters: rename_pattern_variables is applied to the right side only, and the
    // left side's identifiers are the ones that stay in the shared list.
    renaming.emplace_back(x2, x1);
  }
}

// A copy of the pattern's node with another type.
pattern* retyped(const pattern* p, type_expr* ty) {
  return make_pattern(p->pat_desc, p->pat_loc, ty, p->pat_env);
}

type_expr* build_alias_type(Env::env env, const pattern* p);

// Takes a new instance of the constructor and unifies its argument types with the alias types of
// the sub-patterns. Type parameters that no argument mentions stay fresh in the result,
// independent of p->pat_type. For a constructor without arguments the whole result is simply the
// new instance.
type_expr* alias_of_construct(Env::env env, const pattern* p) {
  const pattern_desc& d = p->pat_desc;
  // A private constructor may be matched but not used to build values, so the alias gets no new
  // type of its own and keeps that of the pattern.
  if (d.cstr->cstr_private == Asttypes::private_flag::Private) return p->pat_type;
  type_list alias;
  for (const pattern* q : d.pats) alias.push_back(build_alias_type(env, q));
  auto [args, res] = Ctype::instantiate_constructor(d.cstr);
  for (std::size_t i = 0; i < d.pats.size(); ++i)
    unify_pattern_type(env, retyped(d.pats[i], alias[i]), args[i]);
  return res;
}

type_expr* alias_of_record(Env::env env, const pattern* p) {
  const pattern_desc& d = p->pat_desc;
  // Reads the first field to find the label's privacy and the full label array, so the pattern
  // must have at least one field.
  if (d.fields.front().first->lbl_private == Asttypes::private_flag::Private) return p->pat_type;
  type_expr* t = fresh_variable();
  const label_array& all = *d.fields.front().first->lbl_all;
  for (const label_description* lbl : all) {
    Ctype::label_instance li = Ctype::instantiate_label(false, lbl);
    unify_pattern_type(env, retyped(p, t), li.res);
    const pattern* written = nullptr;
    for (const auto& [l, q] : d.fields)
      if (l->lbl_pos == lbl->lbl_pos) written = q;
    // An immutable, monomorphic label that the pattern mentions can take the alias type of its
    // sub-pattern. Mutable and polymorphic labels are excluded from this refinement and go through
    // the code below the if.
    bool poly = Btype::representative(lbl->lbl_arg)->desc->tag() == desc_tag::Tpoly;
    if (lbl->lbl_mut == Asttypes::mutable_flag::Immutable && written && !poly) {
      unify_pattern_type(env, retyped(written, build_alias_type(env, written)), li.arg);
      continue;
    }
    Ctype::label_instance l2 = Ctype::instantiate_label(false, lbl);
    unify_types(env, li.arg, l2.arg);
    unify_pattern_type(env, retyped(p, t), l2.res);
  }
  return t;
}

// Computes the type given to the variable of an alias pattern, which may be more precise than the
// type of the matched value. It rebuilds the type from the pattern's shape: for `A as x, x gets an
// open row holding just `A as present, whatever other tags the matched value may have. Patterns
// that reveal no structure, such as wildcards, variables, constants and arrays, keep their own
// type.
type_expr* build_alias_type(Env::env env, const pattern* p) {
  const pattern_desc& d = p->pat_desc;
  switch (d.tag) {
    case pattern_tag::Tpat_alias:
      return build_alias_type(env, d.sub);
    case pattern_tag::Tpat_tuple: {
      type_list l;
      for (const pattern* q : d.pats) l.push_back(build_alias_type(env, q));
      return Ctype::new_type(Ttuple(std::move(l)));
    }
    case pattern_tag::Tpat_construct:
      return alias_of_construct(env, p);
    case pattern_tag::Tpat_variant: {
      type_expr* arg = d.sub ? build_alias_type(env, d.sub) : nullptr;
      return Ctype::new_type(
          Tvariant(make_row({{d.label, Rpresent(arg)}}, fresh_variable(), false, false, nullptr)));
    }
    case pattern_tag::Tpat_record:
      return alias_of_record(env, p);
    case pattern_tag::Tpat_or: {
      // d.row is set only on or-patterns expanded from a #t pattern. The alias then gets the
      // fields and name of the declared row directly, reopened with a fresh row variable, instead
      // of unifying the alternatives one by one.
      if (d.row) {
        const row_desc* r = Btype::row_representative(d.row);
        return Ctype::new_type(
            Tvariant(make_row(r->row_fields, fresh_variable(), false, r->row_fixed, r->row_name)));
      }
      type_expr* t1 = build_alias_type(env, d.sub);
      type_expr* t2 = build_alias_type(env, d.sub2);
      // retyped makes a copy, so the node of the right alternative keeps its own type while its
      // alias type is unified with the left one. A clash is still reported at the right
      // alternative's location.
      unify_pattern_type(env, retyped(d.sub2, t2), t1);
      return t1;
    }
    default:
      return p->pat_type;
  }
}

// Expands #t into an or-pattern with one alternative for each present tag of the variant type t. A
// tag with an argument gets a wildcard of the argument's type beneath it, a constant tag gets
// none. Every alternative carries the same type and the same row_ref cell.
const pattern* build_or_pattern_of_type(Env::env env, const Location::t& loc,
                                        const Longident::t* lid) {
  const Path::t* path;
  const type_declaration* decl;
  try {
    std::tie(path, decl) = Env::lookup_type_by_longident(lid, env);
  } catch (const Not_found&) {
    // The hook is given the first chance to report the unbound name; if it returns, the look-up's
    // own exception goes on to the caller.
    hooks.unbound_type_constructor(loc, lid);
    throw;
  }
  // Each type parameter is replaced by a fresh variable, so every use of #t gets its own instance
  // of the declaration.
  type_list params;
  for (int i = 0; i < decl->type_arity; ++i) params.push_back(fresh_variable());
  type_expr* ty = expand_head(env, Ctype::new_constructor_type(path, params));
  // The expanded type must be a variant whose row is static. Otherwise the set of tags would not
  // be fixed and could not be listed as alternatives.
  if (ty->desc->tag() != desc_tag::Tvariant || !Btype::row_is_static(ty->desc->row()))
    fail(loc, error_tag::Not_a_variant_type, lid);
  const row_desc* row = Btype::row_representative(ty->desc->row());
  std::vector<std::pair<std::string, type_expr*>> alts;  // argument type, nullptr: constant
  row_field_list fields;
  for (const auto& [l, f0] : row->row_fields) {
    const row_field* f = Btype::row_field_representative(f0);
    if (f->tag != row_field_tag::Rpresent) continue;
    alts.emplace_back(l, f->arg);
    // The tags are present in the declaration but become Reither in the pattern's type: matching
    // on a tag accepts it without claiming that the value has it. The first argument of Reither
    // says whether the tag is constant.
    fields.emplace_back(l, f->arg ? Reither(false, {f->arg}, true, new_row_field_cell())
                                  : Reither(true, {}, true, new_row_field_cell()));
  }
  const row_desc* nrow =
      make_row(fields, fresh_variable(), false, false, make_type_name(path, params));
  type_expr* t = Ctype::new_type(Tvariant(nrow));
  Location::t gloc = loc;
  gloc.loc_ghost = true;
  auto ref = Arena::make<const row_desc*>(make_row(fields, fresh_variable(), false, false, nrow->row_name));
  // A static row can still have no present tag. The pattern would then have no alternative, and
  // ps.back() below needs at least one.
  if (alts.empty()) fail(loc, error_tag::Not_a_variant_type, lid);
  std::vector<const pattern*> ps;
  for (const auto& [l, arg] : alts) {
    pattern_desc d = pdesc(pattern_tag::Tpat_variant);
    d.label = l;
    d.row_ref = ref;
    if (arg) d.sub = node(pdesc(pattern_tag::Tpat_any), Typedtree::no_loc(), arg, env);
    ps.push_back(node(std::move(d), gloc, t, env));
  }
  // Builds the or-pattern from the right. For tags A, B, C it starts with C, makes B | C at i = 1
  // and A | (B | C) at i = 0. Only the outermost node gets the real location; the inner ones are
  // marked as ghosts.
  const pattern* acc = ps.back();
  for (std::size_t i = ps.size() - 1; i-- > 0;) {
    pattern_desc d = pdesc(pattern_tag::Tpat_or);
    d.sub = ps[i];
    d.sub2 = acc;
    d.row = row;
    acc = node(std::move(d), i == 0 ? loc : gloc, t, env);
  }
  // With a single tag the loop above never runs, so acc is the bare alternative with a ghost
  // location. A copy of it receives the real one.
  if (ps.size() > 1) return acc;
  pattern* outer = retyped(acc, t);
  outer->pat_loc = loc;
  return outer;
}

const pattern* type_pattern_node(Env::env env, const Parsetree::pattern* sp);
const pattern* type_rtype_pattern(Env::env env, const Parsetree::pattern* sp);

// The argument patterns of a constructor pattern: a view of the parse
// tree's tuple, or of c.arg itself, or (a wildcard given for several
// arguments) of REPEATED, filled here.
std::span<const Parsetree::pattern* const> constructor_arguments(const Parsetree::Ppat_construct& c, int arity,
                                                                 std::vector<const Parsetree::pattern*>& repeated) {
  // The arity decides how a tuple is read. With arity 2, C (a, b) gives two arguments; with arity
  // 1 and no explicit_arity the same tuple is one argument. C _ with arity 3 gives the same
  // wildcard three times. The returned span may point into REPEATED or into c, so both must
  // outlive it.
  if (!c.arg) return {};
  P tag = c.arg->ppat_desc->tag;
  if (tag == P::Ppat_tuple && (c.explicit_arity || arity > 1)) {
    const auto& l = Parsetree::as<Parsetree::Ppat_tuple>(c.arg->ppat_desc).pats;
    return {l.data(), l.size()};
  }
  if (tag == P::Ppat_any && arity > 1) {
    repeated.assign(arity, c.arg);
    return repeated;
  }
  return {&c.arg, 1};
}

const pattern* type_construct_pattern(Env::env env, const Parsetree::pattern* sp) {
  const auto& c = Parsetree::as<Parsetree::Ppat_construct>(sp->ppat_desc);
  const Parsetree::src_loc loc = sp->ppat_loc;
  const constructor_description* cstr;
  try {
    cstr = Env::lookup_constructor_by_longident(c.lid, env);
  } catch (const Not_found&) {
    fail(loc, error_tag::Unbound_constructor, c.lid);
  }
  std::vector<const Parsetree::pattern*> repeated;
  std::span<const Parsetree::pattern* const> sargs = constructor_arguments(c, cstr->cstr_arity, repeated);
  // Must precede the unification loop, which indexes the constructor's argument types by the
  // position of the sub-patterns. C x for a constructor of two arguments reports 2 expected and 1
  // given.
  if (static_cast<int>(sargs.size()) != cstr->cstr_arity) {
    error e{error_tag::Constructor_arity_mismatch};
    e.lid = c.lid;
    e.n1 = cstr->cstr_arity;
    e.n2 = static_cast<int>(sargs.size());
    raise(loc, e);
  }
  pattern_desc d = pdesc(pattern_tag::Tpat_construct);
  d.cstr = cstr;
  d.pats.reserve(sargs.size());
  for (const Parsetree::pattern* a : sargs) d.pats.push_back(type_pattern_node(env, a));
  // The sub-patterns are typed on their own first and then unified with the instance's argument
  // types one by one, so a clash is reported at the argument concerned and not at the whole
  // pattern.
  auto [args, res] = Ctype::instantiate_constructor(cstr);
  for (std::size_t i = 0; i < d.pats.size(); ++i) unify_pattern_type(env, d.pats[i], args[i]);
  return node(std::move(d), loc, res, env);
}

// Gives the pattern an open row with one Reither field for its tag: the tag is accepted, and other
// tags may still join through the row variable. Whether it ends up present is settled later by
// finalize_variant_pattern.
const pattern* type_variant_pattern(Env::env env, const Parsetree::pattern* sp) {
  const auto& v = Parsetree::as<Parsetree::Ppat_variant>(sp->ppat_desc);
  pattern_desc d = pdesc(pattern_tag::Tpat_variant);
  d.label = v.lbl;
  type_list args;
  if (v.arg) {
    d.sub = type_pattern_node(env, v.arg);
    args.push_back(d.sub->pat_type);
  }
  const row_desc* row = make_row({{v.lbl, Reither(!v.arg, args, true, new_row_field_cell())}},
                                 fresh_variable(), false, false, nullptr);
  // The row kept in the node has the same fields but a row variable of its own. It holds the place
  // until finalize_variant_pattern overwrites the cell with the row of the final type.
  d.row_ref = Arena::make<const row_desc*>(
      make_row(row->row_fields, fresh_variable(), false, false, nullptr));
  return node(std::move(d), sp->ppat_loc, Ctype::new_type(Tvariant(row)), env);
}

const label_description* lookup_label(Env::env env, Parsetree::src_loc loc,
                                      const Longident::t* lid) {
  try {
    return Env::lookup_label_by_longident(lid, env);
  } catch (const Not_found&) {
    fail(loc, error_tag::Unbound_label, lid);
  }
}

// Types one field of a record pattern against t, the type shared by all its fields. A label with a
// polymorphic type is handled at a deeper level, so that its quantified variables can be
// generalised and checked afterwards.
std::pair<const label_description*, const pattern*> type_label_pattern(
    Env::env env, Parsetree::src_loc loc, type_expr* t, const Longident::t* lid,
    const Parsetree::pattern* sp) {
  const label_description* lbl = lookup_label(env, loc, lid);
  Ctype::enter_definition_level();
  Ctype::label_instance li = Ctype::instantiate_label(false, lbl);
  // A label without quantified variables needs no deeper level, so it is left at once and the
  // early return further down must not leave it again. On either path to a normal return, enter
  // and leave stay paired.
  if (li.vars.empty()) Ctype::leave_definition_level();
  try {
    // Done before the sub-pattern is typed, so a label from another record type is reported as
    // Label_mismatch on the label and not as a clash inside the field's pattern.
    unify_types(env, li.res, t);
  } catch (const Ctype::Unify& u) {
    error e{error_tag::Label_mismatch};
    e.lid = lid;
    e.tr = u.tr;
    raise(loc, e);
  }
  const pattern* p = type_pattern_node(env, sp);
  unify_pattern_type(env, p, li.arg);
  if (li.vars.empty()) return {lbl, p};
  Ctype::leave_definition_level();
  Ctype::generalize_type_simple(li.arg);
  for (type_expr* v : li.vars) Ctype::generalize_type_simple(v);
  // The sub-pattern must not have constrained the polymorphic field: each quantified variable must
  // still be a type variable at the generalised level. A constant pattern on a field of type 'a.
  // 'a, for example, would turn the variable into a concrete type and is refused.
  for (type_expr* v : li.vars) {
    type_expr* h = expand_head(env, v);
    if (h->desc->tag() != desc_tag::Tvar || h->level != Btype::generalised_level)
      fail(loc, error_tag::Polymorphic_label, lid);
  }
  return {lbl, p};
}

const pattern* type_record_pattern(Env::env env, const Parsetree::pattern* sp) {
  const auto& r = Parsetree::as<Parsetree::Ppat_record>(sp->ppat_desc);
  const Parsetree::src_loc loc = sp->ppat_loc;
  // One fresh variable stands for the record's type. Every label unifies its own record type with
  // it, which is what forces all the labels to belong to the same type.
  type_expr* t = fresh_variable();
  frame_list<std::pair<const Longident::t*, const Parsetree::pattern*>, 8> fields;
  fields.reserve(r.fields.size());
  for (const Parsetree::pat_field& f : r.fields) fields.emplace_back(f.lid, f.pat);
  pattern_desc d = pdesc(pattern_tag::Tpat_record);
  d.fields = qualify_record_labels(
      [&](const Longident::t* lid, const Parsetree::pattern* p) {
        return type_label_pattern(env, loc, t, lid, p);
      },
      fields);
  // Duplicates by position, after look-up: a label written twice under two
  // spellings (qualified and plain) is the same field.
  frame_list<int, 8> seen;
  for (std::size_t i = 0; i < d.fields.size(); ++i) {
    int pos = d.fields[i].first->lbl_pos;
    if (std::find(seen.begin(), seen.end(), pos) != seen.end())
      fail(loc, error_tag::Label_multiply_defined, fields[i].first);
    seen.push_back(pos);
  }
  return node(std::move(d), loc, t, env);
}

// Each side starts from the variables bound before the or-pattern, so that each can bind the same
// names. Afterwards the left list alone is put back, in step with the renaming of the right side
// to the left's identifiers.
const pattern* type_or_pattern(Env::env env, const Parsetree::pattern* sp) {
  const auto& o = Parsetree::as<Parsetree::Ppat_or>(sp->ppat_desc);
  // These are full copies, not references: typing either side changes the shared list in place.
  var_list saved = cells.pattern_variables;
  const pattern* p1 = type_pattern_node(env, o.left);
  var_list l1 = cells.pattern_variables;
  cells.pattern_variables = saved;
  const pattern* p2 = type_pattern_node(env, o.right);
  var_list l2 = cells.pattern_variables;
  // The two sides are unified as wholes before their variables are matched, so a type conflict
  // between the alternatives is reported before one about names.
  unify_pattern_type(env, p2, p1->pat_type);
  auto renaming = match_or_pattern_variables(sp->ppat_loc, env, l1, l2);
  cells.pattern_variables = l1;
  pattern_desc d = pdesc(pattern_tag::Tpat_or);
  d.sub = p1;
  d.sub2 = Typedtree::rename_pattern_variables(renaming, p2);
  return node(std::move(d), sp->ppat_loc, p1->pat_type, env);
}

const pattern* type_alias_pattern(Env::env env, const Parsetree::pattern* sp) {
  const auto& a = Parsetree::as<Parsetree::Ppat_alias>(sp->ppat_desc);
  const pattern* q = type_pattern_node(env, a.pat);
  // Variables created while the alias type is built belong to a deeper level, so they can be
  // generalised once it is left. Those shared with the surrounding pattern stay monomorphic. The
  // node itself still gets q's type; only the bound variable gets t.
  Ctype::enter_definition_level();
  type_expr* t = build_alias_type(env, q);
  Ctype::leave_definition_level();
  Ctype::generalize_type_simple(t);
  pattern_desc d = pdesc(pattern_tag::Tpat_alias);
  d.sub = q;
  d.id = enter_pattern_variable(sp->ppat_loc, a.name, t);
  return node(std::move(d), sp->ppat_loc, q->pat_type, env);
}

const pattern* type_pattern_list(Env::env env, const Parsetree::pattern* sp, pattern_tag tag,
                                 const Parsetree::list<Parsetree::pattern*>& l) {
  pattern_desc d = pdesc(tag);
  d.pats.reserve(l.size());
  for (const Parsetree::pattern* q : l) d.pats.push_back(type_pattern_node(env, q));
  if (tag == pattern_tag::Tpat_tuple) {
    type_list ts;
    ts.reserve(d.pats.size());
    for (const pattern* q : d.pats) ts.push_back(q->pat_type);
    return node(std::move(d), sp->ppat_loc, Ctype::new_type(Ttuple(std::move(ts))), env);
  }
  // All elements are unified with one variable, which becomes the argument of the array type. For
  // an empty array pattern it stays free, so the pattern fits an array of any element type.
  type_expr* e = fresh_variable();
  for (const pattern* q : d.pats) unify_pattern_type(env, q, e);
  return node(std::move(d), sp->ppat_loc, Ctype::new_constructor_type(Predef::array_path, {e}), env);
}

// The arms of the recursive typer; type_pattern_node records what they build.
const pattern* type_pattern_arm(Env::env env, const Parsetree::pattern* sp) {
  const Parsetree::src_loc loc = sp->ppat_loc;
  const Parsetree::pattern_desc* pd = sp->ppat_desc;
  switch (pd->tag) {
    case P::Ppat_any:
      return node(pdesc(pattern_tag::Tpat_any), loc, fresh_variable(), env);
    case P::Ppat_var: {
      type_expr* t = fresh_variable();
      pattern_desc d = pdesc(pattern_tag::Tpat_var);
      d.id = enter_pattern_variable(loc, Parsetree::as<Parsetree::Ppat_var>(pd).name, t);
      return node(std::move(d), loc, t, env);
    }
    case P::Ppat_alias:
      return type_alias_pattern(env, sp);
    case P::Ppat_constant: {
      pattern_desc d = pdesc(pattern_tag::Tpat_constant);
      d.constant = Parsetree::as<Parsetree::Ppat_constant>(pd).cst;
      return node(std::move(d), loc, type_of_constant(d.constant), env);
    }
    case P::Ppat_tuple:
      return type_pattern_list(env, sp, pattern_tag::Tpat_tuple,
                               Parsetree::as<Parsetree::Ppat_tuple>(pd).pats);
    case P::Ppat_construct:
      return type_construct_pattern(env, sp);
    case P::Ppat_variant:
      return type_variant_pattern(env, sp);
    case P::Ppat_record:
      return type_record_pattern(env, sp);
    case P::Ppat_array:
      return type_pattern_list(env, sp, pattern_tag::Tpat_array,
                               Parsetree::as<Parsetree::Ppat_array>(pd).pats);
    case P::Ppat_or:
      return type_or_pattern(env, sp);
    // The inner pattern is returned as it is, with its type unified with the constraint. The thunk
    // that completes the translated type is only stored here; the entry points run it or hand it
    // to their caller.
    case P::Ppat_constraint: {
      const auto& c = Parsetree::as<Parsetree::Ppat_constraint>(pd);
      const pattern* q = type_pattern_node(env, c.pat);
      auto [t, force] = hooks.translate_type_delayed(env, c.ty);
      unify_pattern_type(env, q, t);
      cells.pattern_forces.insert(cells.pattern_forces.begin(), force);
      return q;
    }
    case P::Ppat_type:
      return build_or_pattern_of_type(env, loc, Parsetree::as<Parsetree::Ppat_type>(pd).lid);
    case P::Ppat_rtype:
      return type_rtype_pattern(env, sp);
  }
  throw Assert_failure("typing/typecore.ml", 0, 0);
}

// Every node an arm builds is recorded for the annotation file, the outer
// node of an expanded #t included (its ghost alternatives are not); a type
// constraint returns its inner pattern, already recorded.
// Whether the run-time type pattern about to be typed is the whole pattern
// of a case (where its repeated variables become the case's guard).
bool whole_case_rtype = false;

// A run-time type pattern: the ordinary pattern over Rtype.type_expr that
// stands for it, typed, its repeated variables recorded for the guard.
const pattern* type_rtype_pattern(Env::env env, const Parsetree::pattern* sp) {
  // The flag is read and lowered at once, so that a run-time type pattern met deeper while r.pat
  // is typed is not taken for the whole pattern of the case.
  bool whole = whole_case_rtype;
  whole_case_rtype = false;
  Parsetree::src_loc loc = sp->ppat_loc;
  auto lookup = [env, loc](const Longident::t* lid) -> const Path::t* {
    try {
      return Env::lookup_type_by_longident(lid, env).first;
    } catch (const Not_found&) {
      hooks.unbound_type_constructor(loc, lid);
      throw;
    }
  };
  Typertype::rtype_pattern r =
      Typertype::type_rtype_pattern(whole, lookup, Parsetree::as<Parsetree::Ppat_rtype>(sp->ppat_desc).ty);
  // The list is set aside so that the assertion below can tell whether typing the translated
  // pattern recorded repeated variables of its own, which it must not. The new entries then go in
  // front of those collected earlier.
  std::vector<Typertype::non_linear_type_variable_info> saved = std::move(cells.non_linear);
  cells.non_linear.clear();
  const pattern* p = type_pattern_node(env, r.pat);
  if (!cells.non_linear.empty()) throw Assert_failure("typing/typecore.ml", 535, 6);
  cells.non_linear = std::move(r.non_linear);
  cells.non_linear.insert(cells.non_linear.end(), saved.begin(), saved.end());
  unify_pattern_type(env, p, Typertype::rtype_type_expr());
  return p;
}

// Besides constraints, run-time type patterns are skipped when recording: type_rtype_pattern
// passes the translated pattern back through this function, so its node is recorded there.
const pattern* type_pattern_node(Env::env env, const Parsetree::pattern* sp) {
  const pattern* p = type_pattern_arm(env, sp);
  if (sp->ppat_desc->tag != P::Ppat_constraint && sp->ppat_desc->tag != P::Ppat_rtype)
    record_pattern_annotation(p);
  return p;
}

// Extends env with the collected variables and empties the list. A caller that needs the list for
// something else must read it first, as type_pattern does.
Env::env add_pattern_variables(Env::env env) {
  // The list is emptied, however this ends, and keeps its room for the next
  // pattern.
  struct clear_on_exit {
    var_list& vars;
    ~clear_on_exit() { vars.clear(); }
  } taken{cells.pattern_variables};
  // The variables in the order they were met: the list holds the newest first.
  for (auto it = taken.vars.rbegin(); it != taken.vars.rend(); ++it)
    env = Env::bind_value(it->first, Path::Pident(it->first),
                          make_value(it->second, Val_reg()), env);
  return env;
}

// Hands over the pending thunks, newest first, without running them. The explicit clear is needed
// because a moved-from vector is only guaranteed to be in a valid state, not to be empty.
std::vector<std::function<void()>> take_forces() {
  std::vector<std::function<void()>> f = std::move(cells.pattern_forces);
  cells.pattern_forces.clear();
  return f;
}

}  // namespace

type_expr* type_of_constant(const Asttypes::constant& c) {
  using C = Asttypes::constant::Tag;
  switch (c.tag) {
    case C::Const_int: return Ctype::instantiate(Predef::int_type);
    case C::Const_char: return Ctype::instantiate(Predef::char_type);
    case C::Const_string: return Ctype::instantiate(Predef::string_type);
    case C::Const_float: return Ctype::instantiate(Predef::float_type);
    case C::Const_int32: return Ctype::instantiate(Predef::int32_type);
    case C::Const_int64: return Ctype::instantiate(Predef::int64_type);
    case C::Const_nativeint: return Ctype::instantiate(Predef::nativeint_type);
  }
  return Ctype::instantiate(Predef::int_type);
}

// Called at the start of each entry point, because a pattern that ended in an error may have left
// variables and thunks behind. It does not touch cells.non_linear, which type_case_pattern clears
// itself.
void reset_pattern_state() {
  cells.pattern_variables.clear();
  cells.pattern_forces.clear();
}

// Unifies the pattern's type with the expected one and turns a failure into a Pattern_type_clash
// at the pattern's location. Callers therefore do not see Ctype::Unify from here. A conflict
// between variant tags goes to the hook first and is rethrown if the hook returns.
void unify_pattern_type(Env::env env, const Typedtree::pattern* p, type_expr* expected) {
  try {
    unify_types(env, p->pat_type, expected);
  } catch (const Ctype::Unify& u) {
    error e{error_tag::Pattern_type_clash};
    e.tr = u.tr;
    raise(p->pat_loc, e);
  } catch (const Ctype::Tags& t) {
    hooks.variant_tags(p->pat_loc, t.l1, t.l2);
    throw;
  }
}

// Types the pattern of one case and returns it with the extended environment. The constraint
// thunks are returned unrun, so the caller decides when the types are completed, and the repeated
// type variables come along for the guard.
case_pattern type_case_pattern(Env::env env, const Parsetree::pattern* sp) {
  reset_pattern_state();
  cells.non_linear.clear();
  whole_case_rtype = sp->ppat_desc->tag == P::Ppat_rtype;
  const pattern* p = type_pattern_node(env, sp);
  Env::env e2 = add_pattern_variables(env);
  std::vector<Typertype::non_linear_type_variable_info> nl = std::move(cells.non_linear);
  cells.non_linear.clear();
  return {p, e2, take_forces(), std::move(nl)};
}

namespace {

// The variable bound to a generic value: its type is the overloaded type of
// the cases' types. Typing the cases types whole expressions, whose own
// patterns would reset the group's pattern variables and forces: those
// collected so far are kept aside meanwhile.
const pattern* type_generic_binding_pattern(Env::env env, const Parsetree::binding& b) {
  if (b.pat->ppat_desc->tag != P::Ppat_var) throw Assert_failure("typing/typecore.ml", 587, 10);
  var_list vars = std::move(cells.pattern_variables);
  std::vector<std::function<void()>> forces = std::move(cells.pattern_forces);
  type_list case_types;
  for (const auto& c : approximate_generic_cases(env, Parsetree::as<Parsetree::Pexp_generic>(b.exp->pexp_desc).cases))
    case_types.push_back(c.first);
  // Must happen before enter_pattern_variable, so that the name is checked against the variables
  // of the earlier bindings in the group and then added to their list.
  cells.pattern_variables = std::move(vars);
  cells.pattern_forces = std::move(forces);
  type_expr* t = Gtype::new_overloaded_type(env, case_types);
  pattern_desc d = pdesc(pattern_tag::Tpat_var);
  d.id = enter_pattern_variable(b.pat->ppat_loc, Parsetree::as<Parsetree::Ppat_var>(b.pat->ppat_desc).name, t);
  return record_pattern_annotation(node(std::move(d), b.pat->ppat_loc, t, env));
}

}  // namespace

// The state is reset once for the whole group, not for each binding, so a name bound by two
// bindings of one group is refused as a duplicate. The returned environment holds the variables of
// all the bindings. The second half of each case is left null here.
binding_patterns type_binding_patterns(Env::env env, const Parsetree::list<Parsetree::binding>& bs) {
  reset_pattern_state();
  Typedtree::case_list cases;
  cases.reserve(bs.size());
  for (const Parsetree::binding& b : bs) {
    if (b.exp->pexp_desc->tag == Parsetree::expression_desc::Tag::Pexp_generic) {
      cases.emplace_back(type_generic_binding_pattern(env, b), nullptr);
      continue;
    }
    cases.emplace_back(type_pattern_node(env, b.pat), nullptr);
  }
  Env::env e2 = add_pattern_variables(env);
  return {cases, e2, take_forces()};
}

// Types a class parameter and binds its variables twice. In val_env they are ordinary values. In
// met_env each gets a second identifier of the same name and the kind of an immutable instance
// variable, since methods reach parameters through the object. r.vars links the two identifiers
// with their type.
class_parameter_pattern type_pattern(const std::string& class_number, Env::env val_env,
                                     Env::env met_env, const std::string& label,
                                     const Parsetree::pattern* sp) {
  reset_pattern_state();
  const pattern* p = type_pattern_node(val_env, sp);
  if (has_variant_patterns(p)) {
    hooks.variant_pressure(val_env, {p});
    iter_pattern(finalize_variant_pattern, p);
  }
  // No thunk list is returned to the caller, so the constraints are completed here.
  for (auto& f : take_forces()) f();
  // Inside the class an optional parameter is seen as an option, so its pattern must have type
  // option of something.
  if (Btype::label_is_optional(label)) unify_pattern_type(val_env, p, option_type(fresh_variable()));
  class_parameter_pattern r{p, {}, val_env, met_env};
  for (const auto& [id, t] : cells.pattern_variables) {  // most recent first
    Ident::t* id2 = Ident::create_fresh(id->name);
    auto* kind = Arena::make<value_kind>(value_kind{value_kind_tag::Val_ivar});
    kind->mut = Asttypes::mutable_flag::Immutable;
    // type_class_value_ident appends this name to "self-" to find the object that holds the
    // variable.
    kind->name = class_number;
    r.met_env = Env::bind_value(id2, Path::Pident(id2), make_value(t, kind), r.met_env);
    r.vars.emplace_back(id2, id, t);
  }
  // Has to follow the loop above, because it empties the list that the loop reads.
  r.val_env = add_pattern_variables(val_env);
  return r;
}

// Wraps the self pattern in two aliases, so that the object is bound under "selfpat-*" and under
// "selfpat-N" as well as under the names the source gives it. The hyphen keeps these names apart
// from source identifiers. Every variable of the pattern then becomes a Val_self value in met_env,
// and an unbound one in val_env and par_env, where self may not be used.
self_pattern type_self_pattern(const std::string& class_number, type_expr* private_self,
                               Env::env val_env, Env::env met_env, Env::env par_env,
                               const Parsetree::pattern* sp) {
  Parsetree::src_loc none = Location::none;
  auto* inner = Parsetree::make<Parsetree::pattern>(
      Parsetree::desc<Parsetree::Ppat_alias>(const_cast<Parsetree::pattern*>(sp), std::string("selfpat-*")),
      none);
  auto* outer = Parsetree::make<Parsetree::pattern>(
      Parsetree::desc<Parsetree::Ppat_alias>(inner, "selfpat-" + class_number), none);
  reset_pattern_state();
  const pattern* p = type_pattern_node(val_env, outer);
  for (auto& f : take_forces()) f();
  self_pattern r{p, Arena::make<self_meths>(), Arena::make<self_vars>(), val_env, met_env, par_env};
  var_list vars = std::move(cells.pattern_variables);
  cells.pattern_variables.clear();
  for (const auto& [id, t] : vars) {
    r.val_env = Env::bind_value(id, Path::Pident(id), make_value(t, Val_unbound()), r.val_env);
    r.par_env = Env::bind_value(id, Path::Pident(id), make_value(t, Val_unbound()), r.par_env);
    auto* kind = Arena::make<value_kind>(value_kind{value_kind_tag::Val_self});
    // All the self variables point to the same method and variable maps, so a method added through
    // one of them is seen through the others.
    kind->meths = r.meths;
    kind->vars = r.vars;
    kind->name = class_number;
    kind->self_type = private_self;
    r.met_env = Env::bind_value(id, Path::Pident(id), make_value(t, kind), r.met_env);
  }
  return r;
}

// Lets type_pattern skip the variant pass for patterns without tags. Once one is found, the
// short-circuit stops further descent, though the remaining siblings are still visited.
bool has_variant_patterns(const Typedtree::pattern* p) {
  if (p->pat_desc.tag == pattern_tag::Tpat_variant) return true;
  bool found = false;
  Typedtree::iter_subpatterns(
      [&](const pattern* q) { found = found || has_variant_patterns(q); }, p->pat_desc);
  return found;
}

// Settles the tag of a variant pattern once its type is known. It must run after the pattern has
// been unified with its context, since it stores the final row in the node and may fix the tag's
// field for good.
void finalize_variant_pattern(const Typedtree::pattern* p) {
  const pattern_desc& d = p->pat_desc;
  if (d.tag != pattern_tag::Tpat_variant) return;
  type_expr* h = expand_head(p->pat_env, p->pat_type);
  if (h->desc->tag() != desc_tag::Tvariant) throw Assert_failure("typing/typecore.ml", 164, 4);
  *d.row_ref = h->desc->row();
  const row_desc* row = Btype::row_representative(h->desc->row());
  const row_field* f = Btype::row_field_of_label(d.label, row);
  if (f->tag == row_field_tag::Rabsent) throw Assert_failure("typing/typecore.ml", 167, 4);
  if (f->tag != row_field_tag::Reither) return;
  // In a row still open, a constant tag becomes present.
  if (f->constant && f->args.empty() && !row->row_closed) {
    Btype::set_row_field_link(f->cell, Rpresent(nullptr));
    return;
  }
  // A tag with an argument becomes present with the first of its possible argument types. The
  // sub-pattern is then unified with each of them, which makes them all equal.
  if (!f->constant && !f->args.empty() && !row->row_closed) {
    Btype::set_row_field_link(f->cell, Rpresent(f->args.front()));
    if (!d.sub) throw Assert_failure("typing/typecore.ml", 172, 4);
    for (type_expr* t : f->args) unify_pattern_type(p->pat_env, d.sub, t);
    return;
  }
  // Reached when the row is closed or the field mixes constant and argument uses. The tag stays
  // undecided, but its link now leads to a field whose matching flag is off and whose argument
  // list is empty. Fixed rows are left alone.
  if (f->matching && !row->row_fixed)
    Btype::set_row_field_link(f->cell, Reither(f->constant, {}, false, new_row_field_cell()));
}

}  // namespace Typecore
