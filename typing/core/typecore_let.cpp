// Typing of let-bindings with generalisation, the approximate types of
// recursive definitions, and the structure-level entry for expression items.
//
// A group types its patterns first, one level deeper; a recursive group
// then gives each pattern the shape of its expression (arrows, labels,
// tuples, annotations) so that uses inside the group see it. The
// expressions are checked against the patterns' types (in the extended
// environment for a recursive group), the level is left, and every pattern's
// type is generalised, except that the types of patterns bound to expansive
// expressions are first lowered so that they stay weak (the value
// restriction).
#include <algorithm>

#include "typing/types/btype.h"
#include "typing/types/etype.h"
#include "typing/core/kset.h"
#include "typing/core/typecore.h"

namespace Typecore {

namespace {

using E = Parsetree::expression_desc::Tag;
using Typedtree::pattern;

void lower_pattern_levels(Env::env env, const pattern* p) {
  iter_pattern([env](const pattern* q) { Ctype::lower_nongeneralizable_levels(env, q->pat_type); }, p);
}

void generalize_pattern(const pattern* p) {
  iter_pattern([](const pattern* q) { Ctype::generalize_type_simple(q->pat_type); }, p);
}

// Whether a use of a binding's own instance set is related to its pattern:
// some generic type variable of the use's instance type or of the value's
// declared type is one of the pattern's type variables (PVARS, computed on
// the first test).
//
// Only the related uses of overloaded values change the typing; for the
// uses of other values the test decides no more than which set they end
// in, which only the resolution trace shows, so without the trace they are
// handed on untested (the walk over their types would cost a fifth of the
// typing of ordinary code).
struct relation_test {
  type_expr* pattern_type;
  type_list pvars;
  bool walked = false;

  bool related(const Kset::elem& e) {
    if (!Kset::tracing() && !Kset::is_overloaded_element(e)) return false;
    if (!walked) pvars = Etype::type_variables_of_types({pattern_type});
    walked = true;
    if (pvars.empty()) return false;
    bool rel = false;
    for (type_expr* v : Etype::type_variables_of_type_and_option(e.kelem_type, e.kelem_vdesc->val_type))
      rel = rel || (v->level == Btype::generalised_level && std::find(pvars.begin(), pvars.end(), v) != pvars.end());
    return rel;
  }
};

// Constrained generalisation of a group: the uses that a binding must
// abstract are those of constrained or overloaded values related to its
// pattern (and, in a recursive group, of the group's values whose own
// bindings abstract some, which can only follow from the first kind). Such
// bindings are part of the generic values, which this compiler does not
// type yet: they are rejected at the binding's expression. The unrelated
// uses (SETS holds each binding's own set) join the enclosing set OUT (when
// there is one), binding after binding; on a rejection OUT is left as it was.
void generalize_overloaded_instances(const Typedtree::case_list& bindings, const Kset::t* sets, Kset::t* out) {
  std::size_t before = out ? out->elems.size() : 0;
  for (std::size_t i = 0; i < bindings.size(); ++i) {
    relation_test test{bindings[i].first->pat_type, {}};
    for (const Kset::elem& e : sets[i].elems) {
      if (!test.related(e)) {
        if (out) Kset::add(out, e);
        continue;
      }
      if (!Kset::is_overloaded_element(e)) continue;
      if (out) out->elems.resize(before);
      error err{error_tag::Unsupported_form};
      err.s = "Overloaded values";
      raise(bindings[i].second->exp_loc, err);
    }
  }
}

}  // namespace

std::pair<Typedtree::case_list, Env::env> type_let_bindings(
    Env::env env, Kset::t* set, Asttypes::rec_flag flag,
    const Parsetree::list<Parsetree::binding>& bindings) {
  level_scope lv;
  lv.enter();
  if (principal()) lv.enter();
  binding_patterns bp = type_binding_patterns(env, bindings);
  // The group's list, its patterns first (replaced in place under
  // -principal); each expression is written beside its pattern once typed.
  Typedtree::case_list out = bp.cases;
  bool recursive = flag == Asttypes::rec_flag::Recursive;
  if (recursive)
    for (std::size_t i = 0; i < out.size(); ++i)
      unify_pattern_type(env, out[i].first, approximate_expression_type(env, bindings[i].exp));
  if (principal()) {
    lv.leave();
    for (auto& c : out) {
      const pattern* p = c.first;
      iter_pattern([](const pattern* q) { Ctype::generalize_structure_at_current_level(q->pat_type); }, p);
      c.first = make_pattern(p->pat_desc, p->pat_loc, Ctype::instantiate(p->pat_type), p->pat_env);
    }
  }
  for (const auto& c : out) {
    const pattern* p = c.first;
    if (!has_variant_patterns(p)) continue;
    hooks.variant_pressure(env, {p});
    iter_pattern(finalize_variant_pattern, p);
  }
  for (auto& f : bp.forces) f();
  Env::env exp_env = recursive ? bp.env : env;
  // Each binding's own instance set, local to the group (the arena never
  // frees what it holds); the one set of a single binding, the common case,
  // is on the frame.
  Kset::t single;
  std::vector<Kset::t> several(out.size() > 1 ? out.size() : 0);
  Kset::t* own = out.size() > 1 ? several.data() : &single;
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i].second = check_expression_against(std::nullopt, exp_env, &own[i], bindings[i].exp, out[i].first->pat_type);
  // Each binding is a matching of one case (a group of one is its own list).
  if (out.size() == 1) {
    hooks.check_partial(out.front().first->pat_loc, out);
  } else {
    Typedtree::case_list one(1);
    for (const auto& c : out) {
      one.front() = c;
      hooks.check_partial(c.first->pat_loc, one);
    }
  }
  lv.leave();
  for (const auto& [p, e] : out)
    if (!is_nonexpansive_expression(e)) lower_pattern_levels(env, p);
  for (const auto& c : out) generalize_pattern(c.first);
  generalize_overloaded_instances(out, own, set);
  return {std::move(out), bp.env};
}

type_expr* approximate_expression_type(Env::env env, const Parsetree::expression* se) {
  const Parsetree::expression_desc* d = se->pexp_desc;
  switch (d->tag) {
    case E::Pexp_let:
      return approximate_expression_type(env, Parsetree::as<Parsetree::Pexp_let>(d).body);
    case E::Pexp_sequence:
      return approximate_expression_type(env, Parsetree::as<Parsetree::Pexp_sequence>(d).second);
    case E::Pexp_try:
      return approximate_expression_type(env, Parsetree::as<Parsetree::Pexp_try>(d).exp);
    case E::Pexp_ifthenelse:
      return approximate_expression_type(env, Parsetree::as<Parsetree::Pexp_ifthenelse>(d).then_);
    case E::Pexp_match: {
      const auto& m = Parsetree::as<Parsetree::Pexp_match>(d);
      if (m.cases.empty()) return fresh_variable();
      return approximate_expression_type(env, m.cases.front().exp);
    }
    case E::Pexp_function: {
      const auto& f = Parsetree::as<Parsetree::Pexp_function>(d);
      if (f.cases.empty()) return fresh_variable();
      type_expr* r = approximate_expression_type(env, f.cases.front().exp);
      type_expr* a = Btype::label_is_optional(f.lbl) ? option_type(fresh_variable()) : fresh_variable();
      return Ctype::new_type(Tarrow(f.lbl, a, r, Cok()));
    }
    case E::Pexp_tuple: {
      type_list l;
      for (const Parsetree::expression* c : Parsetree::as<Parsetree::Pexp_tuple>(d).exps)
        l.push_back(approximate_expression_type(env, c));
      return Ctype::new_type(Ttuple(std::move(l)));
    }
    case E::Pexp_constraint: {
      const auto& c = Parsetree::as<Parsetree::Pexp_constraint>(d);
      type_expr* body = approximate_expression_type(env, c.exp);
      type_expr* t1 = c.ty ? approximate_type_expression(env, c.ty) : fresh_variable();
      type_expr* t2 = c.coerce ? approximate_type_expression(env, c.coerce) : fresh_variable();
      try {
        unify_types(env, body, t1);
      } catch (const Ctype::Unify& u) {
        error e{error_tag::Expr_type_clash};
        e.tr = u.tr;
        raise(se->pexp_loc, e);
      }
      return c.coerce ? t2 : t1;
    }
    default:
      return fresh_variable();
  }
}

std::pair<const Typedtree::expression*, const Typedtree::pattern*> type_toplevel_expression(
    Env::env env, Kset::t* set, const Parsetree::expression* se) {
  hooks.reset_type_variables();
  Typedtree::expression* e;
  Kset::t own;
  {
    level_scope lv;
    lv.enter();
    const Typedtree::expression* t = infer_expression(env, &own, se);
    e = mut(t);
    lv.leave();
  }
  if (is_nonexpansive_expression(e)) {
    Ctype::generalize_type_simple(e->exp_type);
  } else {
    Ctype::lower_nongeneralizable_levels(env, e->exp_type);
  }
  const pattern* p = make_pattern(pdesc(Typedtree::pattern_tag::Tpat_any),
                                  Typedtree::no_loc(), e->exp_type, env);
  generalize_overloaded_instances({{p, e}}, &own, set);
  e->exp_type = p->pat_type;
  return {e, p};
}

}  // namespace Typecore
