// Typing of record construction, field access and field assignment.
//
// A construction types its fields in the order written, each against an
// instance of its label one level deeper (a polymorphic field must stay
// polymorphic), unifying every label's record type with one record variable
// so that labels of two types clash at the first offending field. Duplicates
// are found by field position after look-up, then completeness is checked:
// without a copied record every field must be written; with one, the fields
// not written are shared between the copy and the result while the written
// ones may change type.
//
// A record written as a field's value is typed with the field's argument
// type as its record variable when that argument is a variable that nothing
// else reaches yet (see unshared_argument): unifying the inner record's type
// with the argument afterwards would link that variable to it, after a walk
// of the whole inner type for cycles, at every level of a nest of records.
// Linking it at the inner record's first label instead meets a small fresh
// type, and the outcome is the same graph: the variable is met by nothing
// but that one link either way. Each label's instance is unified with the
// record variable as a fresh instance (Ctype::unify_fresh_instance), so that
// a field after a nested one does not walk the nest for cycles either.
#include <algorithm>
#include <cstddef>
#include <span>

#include "typing/types/btype.h"
#include "typing/types/predef.h"
#include "typing/core/typecore.h"
#include "utils/misc.h"

namespace Typecore {

namespace {

using Typedtree::expression;
using Typedtree::expression_desc;
using Typedtree::expression_tag;

const label_description* lookup_label(Env::env env, Parsetree::src_loc loc, const Longident::t* lid) {
  try {
    return Env::lookup_label_by_longident(lid, env);
  } catch (const Not_found&) {
    error e{error_tag::Unbound_label};
    e.lid = lid;
    raise(loc, e);
  }
}

struct field_item {
  const label_description* lbl;
  const expression* value;
};

const expression* type_record_as(Env::env env, Kset::t* set, const Parsetree::expression* se,
                                 type_expr* r);

// The argument type of the label instance LI of LBL, when the field's value
// may be typed as a record whose variable it is; nullptr otherwise. It must
// be a variable that nothing but the construction reaches: the label's
// argument is a variable of its declaration that the arguments of the labels
// typed before (EARLIER) do not hold. The values typed so far then reached
// none of the copies that the record type's unification with each label's
// instance joined to it, and the value about to be typed reaches it only
// through the record type it is linked to. The caller types the value at the
// level of the construction (neither in the principal mode nor in a
// polymorphic field), where the variable is, as the inner record's own
// variable would be.
type_expr* unshared_argument(std::span<const label_description* const> earlier,
                             const label_description* lbl, const Ctype::label_instance& li,
                             const Parsetree::expression* sv) {
  if (sv->pexp_desc->tag != Parsetree::expression_desc::Tag::Pexp_record) return nullptr;
  type_expr* declared = Btype::representative(lbl->lbl_arg);
  if (declared->desc->tag() != desc_tag::Tvar) return nullptr;
  for (const label_description* e : earlier)
    if (Ctype::occurs_in(declared, e->lbl_arg)) return nullptr;
  type_expr* a = Btype::representative(li.arg);
  if (a->desc->tag() != desc_tag::Tvar || a->level != Ctype::current_level) return nullptr;
  return a;
}

field_item type_record_field_expression(Env::env env, Kset::t* set, Parsetree::src_loc loc,
                                        type_expr* r,
                                        std::span<const label_description* const> earlier,
                                        int& n, const Longident::t* lid,
                                        const Parsetree::expression* sv) {
  const label_description* lbl = lookup_label(env, loc, lid);
  // Only a polymorphic field, or the principal mode, needs the value typed
  // one level deeper: otherwise nothing is generalised at that level, and the
  // value's type would merely be lowered back on the way out, a walk of the
  // whole type at every level of a nest of records.
  const bool deeper = principal() || Btype::representative(lbl->lbl_arg)->desc->tag() == desc_tag::Tpoly;
  if (deeper) Ctype::enter_definition_level();
  if (principal()) Ctype::enter_definition_level();
  const int first = Btype::node_counter() + 1;
  Ctype::label_instance li = Ctype::instantiate_label(true, lbl);
  if (principal()) {
    Ctype::leave_definition_level();
    Ctype::generalize_structure_at_current_level(li.arg);
    Ctype::generalize_structure_at_current_level(li.res);
  }
  const expression* v;
  try {
    try {
      // Nothing older reaches the instance, so the check for cycles walks
      // the instance alone and not the record type, which holds the types
      // of the fields typed before (a whole nest after a nested field).
      Ctype::unify_fresh_instance(env, instance(li.res), r, first);
    } catch (const Ctype::Unify& u) {
      error e{error_tag::Label_mismatch};
      e.lid = lid;
      e.tr = u.tr;
      raise(loc, e);
    }
    if (type_expr* a = deeper ? nullptr : unshared_argument(earlier, lbl, li, sv))
      v = type_record_as(env, set, sv, a);
    else
      v = type_argument_expression(env, set, sv, li.arg);
  } catch (...) {
    if (deeper) Ctype::leave_definition_level();
    throw;
  }
  if (deeper) Ctype::leave_definition_level();
  if (!li.vars.empty() && !is_nonexpansive_expression(v))
    Ctype::lower_nongeneralizable_levels(env, v->exp_type);
  check_universal_variables(env, "field value", v, lbl->lbl_arg, li.vars);
  n = static_cast<int>(lbl->lbl_all->size());
  if (lbl->lbl_private == Asttypes::private_flag::Private) {
    error e{error_tag::Private_type};
    e.t1 = r;
    raise(loc, e);
  }
  mut(v)->exp_type = instance(v->exp_type);
  return {lbl, v};
}

bool written_at(const std::vector<field_item>& items, int pos) {
  return std::any_of(items.begin(), items.end(),
                     [pos](const field_item& i) { return i.lbl->lbl_pos == pos; });
}

const expression* type_copied_record(Env::env env, Kset::t* set, type_expr* r,
                                     const std::vector<field_item>& items,
                                     const Parsetree::expression* with) {
  if (items.empty()) throw Assert_failure("typing/typecore.ml", 1294, 8);
  type_expr* c = fresh_variable();
  for (const label_description* lbl : *items.front().lbl->lbl_all) {
    if (written_at(items, lbl->lbl_pos)) continue;
    Ctype::label_instance i1 = Ctype::instantiate_label(false, lbl);
    Ctype::label_instance i2 = Ctype::instantiate_label(false, lbl);
    unify_types(env, c, i1.res);
    unify_types(env, r, i2.res);
    unify_types(env, i1.arg, i2.arg);
  }
  return check_expression_against(std::nullopt, env, set, with, c);
}

// The construction SE typed with R as its record variable: a variable that
// nothing else reaches, fresh or an enclosing field's unshared_argument.
const expression* type_record_as(Env::env env, Kset::t* set, const Parsetree::expression* se,
                                 type_expr* r) {
  const auto& rec = Parsetree::as<Parsetree::Pexp_record>(se->pexp_desc);
  const Parsetree::src_loc loc = se->pexp_loc;
  int n = 0;
  // The working lists live on the frame while the record is small.
  frame_list<std::pair<const Longident::t*, const Parsetree::expression*>, 8> fields;
  fields.reserve(rec.fields.size());
  for (const Parsetree::exp_field& f : rec.fields) fields.emplace_back(f.lid, f.exp);
  frame_list<const label_description*, 8> typed;
  typed.reserve(fields.size());
  std::vector<field_item> items = qualify_record_labels(
      [&](const Longident::t* lid, const Parsetree::expression* v) {
        field_item i = type_record_field_expression(env, set, loc, r, typed, n, lid, v);
        typed.push_back(i.lbl);
        return i;
      },
      fields);
  frame_list<int, 8> seen;
  seen.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    int pos = items[i].lbl->lbl_pos;
    if (std::find(seen.begin(), seen.end(), pos) != seen.end()) {
      error e{error_tag::Label_multiply_defined};
      e.lid = fields[i].first;
      raise(loc, e);
    }
    seen.push_back(pos);
  }
  expression_desc d = edesc(expression_tag::Texp_record);
  if (rec.with) d.e1 = type_copied_record(env, set, r, items, rec.with);
  if (!rec.with && static_cast<int>(items.size()) != n) {
    std::vector<std::string> names = record_label_names(env, r);
    error e{error_tag::Label_missing};
    for (std::size_t i = 0; i < names.size(); ++i)
      if (!written_at(items, static_cast<int>(i))) e.names.push_back(names[i]);
    raise(loc, e);
  }
  if (rec.with && static_cast<int>(items.size()) == n)
    warn(loc, Warnings::t(Warnings::t::kind::Useless_record_with));
  d.fields.reserve(items.size());
  for (const field_item& i : items) d.fields.emplace_back(i.lbl, i.value);
  return record_expression_annotation(make_expression(std::move(d), loc, r, env));
}

}  // namespace

const expression* type_record(Env::env env, Kset::t* set, const Parsetree::expression* se) {
  return type_record_as(env, set, se, fresh_variable());
}

const expression* type_field(Env::env env, Kset::t* set, const Parsetree::expression* se) {
  const auto& f = Parsetree::as<Parsetree::Pexp_field>(se->pexp_desc);
  const expression* record = infer_expression(env, set, f.exp);
  const label_description* lbl = lookup_label(env, se->pexp_loc, f.lid);
  Ctype::label_instance li = Ctype::instantiate_label(false, lbl);
  unify_expression_type(env, record, li.res);
  expression_desc d = edesc(expression_tag::Texp_field);
  d.e1 = record;
  d.lbl = lbl;
  return record_expression_annotation(make_expression(std::move(d), se->pexp_loc, li.arg, env));
}

const expression* type_setfield(Env::env env, Kset::t* set, const Parsetree::expression* se) {
  const auto& f = Parsetree::as<Parsetree::Pexp_setfield>(se->pexp_desc);
  const Parsetree::src_loc loc = se->pexp_loc;
  const expression* record = infer_expression(env, set, f.exp);
  const label_description* lbl = lookup_label(env, loc, f.lid);
  if (lbl->lbl_mut == Asttypes::mutable_flag::Immutable) {
    error e{error_tag::Label_not_mutable};
    e.lid = f.lid;
    raise(loc, e);
  }
  Ctype::enter_definition_level();
  Ctype::label_instance li;
  const expression* v;
  try {
    li = Ctype::instantiate_label(true, lbl);
    unify_expression_type(env, record, li.res);
    v = check_expression_against(std::nullopt, env, set, f.val, li.arg);
  } catch (...) {
    Ctype::leave_definition_level();
    throw;
  }
  Ctype::leave_definition_level();
  if (!li.vars.empty() && !is_nonexpansive_expression(v))
    Ctype::lower_nongeneralizable_levels(env, v->exp_type);
  check_universal_variables(env, "field value", v, lbl->lbl_arg, li.vars);
  if (lbl->lbl_private == Asttypes::private_flag::Private) {
    error e{error_tag::Private_label};
    e.lid = f.lid;
    e.t1 = li.res;
    raise(loc, e);
  }
  expression_desc d = edesc(expression_tag::Texp_setfield);
  d.e1 = record;
  d.lbl = lbl;
  d.e2 = v;
  return record_expression_annotation(
      make_expression(std::move(d), loc, Ctype::instantiate(Predef::unit_type), env));
}

}  // namespace Typecore
