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
#include "typing/types/gtype.h"
#include "typing/types/arena.h"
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

// Whether a use is related to a type: some generic type variable of the
// use's instance type or of the value's declared type is one of the type's
// variables (PVARS, computed on the first test).
//
// Without the resolution trace, the sets hold only the uses that can
// change the typing (Kset::add_use): those of overloaded values and of the
// values of recursive groups.
struct relation_test {
  type_expr* type;
  type_list pvars;
  bool walked = false;

  bool related(const Kset::elem& e) {
    if (!walked) pvars = Etype::type_variables_of_types({type});
    walked = true;
    if (pvars.empty()) return false;
    for (type_expr* v : Etype::type_variables_of_type_and_option(e.kelem_type, e.kelem_vdesc->val_type))
      if (v->level == Btype::generalised_level && std::find(pvars.begin(), pvars.end(), v) != pvars.end())
        return true;
    return false;
  }
};

bool is_constrained_or_overloaded(type_expr* t) {
  desc_tag tag = Btype::representative(t)->desc->tag();
  return tag == desc_tag::Tkonst || tag == desc_tag::Toverload;
}

// A pattern a constrained type can be given: a variable, a wildcard, or an
// alias chain ending in one.
bool is_simple_binding_pattern(const pattern* p) {
  for (;;) {
    switch (p->pat_desc.tag) {
      case Typedtree::pattern_tag::Tpat_var:
      case Typedtree::pattern_tag::Tpat_any:
        return true;
      case Typedtree::pattern_tag::Tpat_alias:
        p = p->pat_desc.sub;
        continue;
      default:
        return false;
    }
  }
}

// One binding of a group under constrained generalisation.
struct group_binding {
  const pattern* pat;
  std::vector<Types::value_description*> values;  // those the pattern binds
  std::vector<Kset::elem> related;
  type_expr* placeholder;
};

// The related uses of binding B that it must abstract: the uses of
// constrained or overloaded values, and in a recursive group the uses of
// the group's values whose own bindings abstract some. VISITED holds the
// values already asked about along the chain, so a cycle of the group asks
// about each value once.
std::vector<Kset::elem> constraining_elements(const std::vector<group_binding>& group, bool recursive,
                                              const group_binding& b,
                                              std::vector<const Types::value_description*>& visited);

const group_binding* binding_of(const std::vector<group_binding>& group, const Types::value_description* v) {
  for (const group_binding& b : group)
    if (std::find(b.values.begin(), b.values.end(), v) != b.values.end()) return &b;
  return nullptr;
}

bool qualifies(const std::vector<group_binding>& group, bool recursive, const Types::value_description* v,
               std::vector<const Types::value_description*>& visited) {
  if (std::find(visited.begin(), visited.end(), v) != visited.end()) return false;
  visited.push_back(v);
  if (is_constrained_or_overloaded(v->val_type)) return true;
  if (!recursive) return false;
  const group_binding* own = binding_of(group, v);
  if (!own) return false;
  return !constraining_elements(group, recursive, *own, visited).empty();
}

std::vector<Kset::elem> constraining_elements(const std::vector<group_binding>& group, bool recursive,
                                              const group_binding& b,
                                              std::vector<const Types::value_description*>& visited) {
  std::vector<Kset::elem> out;
  for (const Kset::elem& e : b.related) {
    std::vector<const Types::value_description*> seen = visited;
    if (qualifies(group, recursive, e.kelem_vdesc, seen)) out.push_back(e);
  }
  return out;
}

}  // namespace

std::pair<std::vector<Kset::elem>, std::vector<Kset::elem>> partition_instances(type_expr* ty, const Kset::t* set) {
  relation_test test{ty, {}};
  std::pair<std::vector<Kset::elem>, std::vector<Kset::elem>> r;
  for (const Kset::elem& e : set->elems) (test.related(e) ? r.first : r.second).push_back(e);
  return r;
}

std::vector<Kset::elem> generalize_overloaded_instances(Asttypes::rec_flag flag, Env::env env,
                                                        const Typedtree::case_list& bindings,
                                                        const Kset::t* sets) {
  std::vector<group_binding> group;
  std::vector<Kset::elem> out;
  bool any_related = false;
  group.reserve(bindings.size());
  for (std::size_t i = 0; i < bindings.size(); ++i) {
    auto [related, other] = partition_instances(bindings[i].first->pat_type, &sets[i]);
    out.insert(out.end(), other.begin(), other.end());
    any_related = any_related || !related.empty();
    group.push_back({bindings[i].first, {}, std::move(related), nullptr});
  }
  // The common case: no use to abstract.
  if (!any_related) return out;
  for (group_binding& b : group) {
    Typedtree::iter_bound_idents(
        [&](Ident::t* id) { b.values.push_back(Env::find_value_by_ident(id, env)); }, b.pat);
    b.placeholder = Btype::new_generic_type(Tvar());
  }
  bool recursive = flag == Asttypes::rec_flag::Recursive;
  for (std::size_t i = 0; i < group.size(); ++i) {
    group_binding& b = group[i];
    std::vector<const Types::value_description*> visited;
    std::vector<Kset::elem> cs = constraining_elements(group, recursive, b, visited);
    if (cs.empty()) continue;
    Types::konstraint k;
    for (const Kset::elem& e : cs) {
      const group_binding* def = binding_of(group, e.kelem_vdesc);
      if (def && !def->placeholder) throw Assert_failure("typing/typecore.ml", 1034, 8);
      k.push_back({Ctype::duplicate_type_with_levels(e.kelem_type), def ? def->placeholder : e.kelem_vdesc->val_type});
    }
    Types::konstraint kept = k;
    type_expr* constrained = Btype::new_generic_type(Tkonst(std::move(k), b.pat->pat_type));
    Btype::link_type(b.placeholder, constrained);
    type_expr* t = Ctype::duplicate_type_with_levels(constrained);
    try {
      Etype::normalize_for_comparison(t);
    } catch (const Etype::Incomparable& i) {
      // Constraints the order cannot sort (objects, rows, free variables):
      // no overload can be chosen for them.
      throw Gtype::Not_instance(i.t1, i.t2);
    }
    if (!is_simple_binding_pattern(b.pat)) {
      error err{error_tag::Should_not_be_generic};
      err.t1 = t;
      err.t2 = b.pat->pat_type;
      raise(bindings[i].second->exp_loc, err);
    }
    for (Types::value_description* v : b.values) v->val_type = t;
    const_cast<pattern*>(b.pat)->pat_type = t;  // the group's own pattern, typed here
    for (std::size_t j = 0; j < cs.size(); ++j) {
      Typedtree::instance_info* info = cs[j].kelem_instinfo;
      info->tag = Typedtree::instance_info_tag::FA_konst;
      info->pat = b.pat;
      info->elem = kept[j];
      info->type = t;
    }
  }
  return out;
}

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
  // In a recursive group, a use of the group's own values may have to be
  // abstracted: those uses are recorded while the expressions are typed.
  struct watch_scope {
    std::size_t count = 0;
    ~watch_scope() { Kset::unwatch(count); }
  } watching;
  if (recursive) {
    std::vector<const Types::value_description*> values;
    for (const auto& c : out)
      Typedtree::iter_bound_idents(
          [&](Ident::t* id) { values.push_back(Env::find_value_by_ident(id, bp.env)); }, c.first);
    Kset::watch(values);
    watching.count = values.size();
  }
  for (std::size_t i = 0; i < out.size(); ++i) {
    const Parsetree::expression* se = bindings[i].exp;
    out[i].second = se->pexp_desc->tag == E::Pexp_generic
                        ? type_generic_binding(exp_env, &own[i], out[i].first, se, out[i].first->pat_type)
                        : check_expression_against(std::nullopt, exp_env, &own[i], se, out[i].first->pat_type);
  }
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
  for (const Kset::elem& e : generalize_overloaded_instances(flag, bp.env, out, own))
    if (set) Kset::add(set, e);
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
    case E::Pexp_generic: {
      type_list cases;
      for (const auto& c : approximate_generic_cases(env, Parsetree::as<Parsetree::Pexp_generic>(d).cases))
        cases.push_back(c.first);
      return Gtype::new_overloaded_type(env, cases);
    }
    default:
      return fresh_variable();
  }
}

std::vector<std::pair<type_expr*, const Typedtree::expression*>> approximate_generic_cases(
    Env::env env, const Parsetree::list<Parsetree::generic_case>& cases) {
  std::vector<std::pair<type_expr*, const Typedtree::expression*>> out;
  out.reserve(cases.size());
  for (const Parsetree::generic_case& c : cases) {
    if (c.ty) {
      out.emplace_back(hooks.translate_type_scheme(env, c.ty), nullptr);
      continue;
    }
    Kset::t own;
    out.push_back(type_generic_case(env, &own, nullptr, nullptr, c.exp));
  }
  return out;
}

std::pair<type_expr*, const Typedtree::expression*> type_generic_case(Env::env env, Kset::t* set,
                                                                      const Typedtree::pattern* p,
                                                                      const Parsetree::core_type* annot,
                                                                      const Parsetree::expression* se) {
  type_expr* scheme = annot ? hooks.translate_type_scheme(env, annot) : nullptr;
  Kset::t own;
  const Typedtree::expression* e;
  {
    level_scope lv;
    lv.enter();
    e = scheme ? check_expression_against(std::nullopt, env, &own, se, Ctype::instantiate(scheme))
               : infer_expression(env, &own, se);
    lv.leave();
  }
  if (!is_nonexpansive_expression(e)) Ctype::lower_nongeneralizable_levels(env, e->exp_type);
  Ctype::generalize_type_simple(e->exp_type);
  if (scheme && !Ctype::scheme_is_more_general(env, false, e->exp_type, scheme)) {
    error err{error_tag::Generic_incompatible_type};
    err.t1 = e->exp_type;
    err.t2 = scheme;
    raise(se->pexp_loc, err);
  }
  auto [kept, passed] = partition_instances(e->exp_type, &own);
  std::vector<Kset::elem> uses;
  Types::konstraint k;
  for (const Kset::elem& el : kept)
    if (Kset::is_overloaded_element(el)) {
      uses.push_back(el);
      k.push_back({el.kelem_type, el.kelem_vdesc->val_type});
    }
  type_expr* u = e->exp_type;
  if (!k.empty()) {
    u = Btype::new_generic_type(Tkonst(k, e->exp_type));
    // In the canonical order from the start: the flows the resolution
    // computes for this case and the positions its uses are given read the
    // same list.
    try {
      Etype::normalize_for_comparison(u);
    } catch (const Etype::Incomparable& i) {
      throw Gtype::Not_instance(i.t1, i.t2);
    }
  }
  if (p)
    for (std::size_t i = 0; i < uses.size(); ++i) {
      Typedtree::instance_info* info = uses[i].kelem_instinfo;
      info->tag = Typedtree::instance_info_tag::FA_overload;
      info->pat = p;
      info->elem = k[i];
      info->type = u;
    }
  if (set)
    for (const Kset::elem& el : passed) Kset::add(set, el);
  return {u, e};
}

const Typedtree::expression* type_generic_binding(Env::env env, Kset::t* set, const Typedtree::pattern* p,
                                                  const Parsetree::expression* se, type_expr* t) {
  type_expr* r = Btype::representative(t);
  if (r->desc->tag() != desc_tag::Toverload) throw Assert_failure("typing/typecore.ml", 2471, 2);
  const type_list& case_types = r->desc->over()->over_cases;
  const auto& cases = Parsetree::as<Parsetree::Pexp_generic>(se->pexp_desc).cases;
  Typedtree::expression_desc d = edesc(Typedtree::expression_tag::Texp_generic);
  auto* rare = ::Arena::make<Typedtree::expression_rare>();
  d.rare = rare;
  for (std::size_t i = 0; i < cases.size() && i < case_types.size(); ++i) {
    auto [u, e] = type_generic_case(env, set, p, cases[i].ty, cases[i].exp);
    // The case's type is the one just computed; the overloaded type sees it
    // through the link. Not undone on backtracking: nothing snapshots here.
    if (case_types[i] != u) case_types[i]->desc = Tlink(u);
    rare->generic.emplace_back(case_types[i], e);
  }
  return node(std::move(d), se, t, env);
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
  for (const Kset::elem& k : generalize_overloaded_instances(Asttypes::rec_flag::Default, env, {{p, e}}, &own))
    if (set) Kset::add(set, k);
  e->exp_type = p->pat_type;
  return {e, p};
}

std::pair<type_expr*, const Typedtree::expression*> type_generic_primitive(Env::env env, Kset::t* set,
                                                                           const Parsetree::core_type* sty,
                                                                           const Parsetree::expression* se) {
  type_expr* declared = hooks.translate_type_scheme(env, sty);
  type_expr* r;
  try {
    Etype::normalize_for_comparison(declared);
  } catch (const Etype::Incomparable& i) {
    throw Gtype::Not_instance(i.t1, i.t2);
  }
  r = Btype::representative(declared);
  if (r->desc->tag() != desc_tag::Tkonst) {
    // A scheme without constraints gives no run-time type to pass.
    error err{error_tag::Not_generic_primitive_type};
    err.t1 = declared;
    raise(sty->ptyp_loc, err);
  }
  type_expr* expected;
  try {
    expected = Gtype::generic_primitive_type(env, *r->desc->konst(), r->desc->t1());
  } catch (const Gtype::Not_generic_primitive_type&) {
    error err{error_tag::Not_generic_primitive_type};
    err.t1 = declared;
    raise(sty->ptyp_loc, err);
  }
  const Typedtree::expression* e;
  {
    level_scope lv;
    lv.enter();
    e = check_expression_against(std::nullopt, env, set, se, Ctype::instantiate(expected));
    lv.leave();
  }
  if (is_nonexpansive_expression(e)) Ctype::generalize_type_simple(e->exp_type);
  else Ctype::lower_nongeneralizable_levels(env, e->exp_type);
  if (!Ctype::scheme_is_more_general(env, true, e->exp_type, expected)) {
    error err{error_tag::Generic_primitive_type_mismatch};
    err.t1 = e->exp_type;
    err.t2 = expected;
    raise(se->pexp_loc, err);
  }
  return {declared, e};
}

}  // namespace Typecore
