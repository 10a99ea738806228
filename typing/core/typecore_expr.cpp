// Typing of expressions: inference, checking against an expected type,
// statements, match and function cases, and constructor applications.
//
// Inference dispatches on every form of the syntax tree; checking handles
// the forms whose expected type helps (string literals read as formats,
// functions split along the expected arrow, constructors whose expected
// type reaches their arguments first, let, sequences, guards and
// polymorphic bodies) and otherwise infers and then unifies. A nested
// expression is checked without the function context, except through the
// default-argument rewrite and the body of a one-case function, so an error
// about too many parameters names the whole function.
//
// The object forms are typed in typecore_object.cpp, the run-time types in
// typecore_rtype.cpp and the regular-expression literals in
// typecore_regexp.cpp.
#include <algorithm>
#include <cstddef>
#include <span>

#include "parsing/location.h"
#include "typing/types/btype.h"
#include "typing/types/ident.h"
#include "typing/core/kset.h"
#include "typing/types/predef.h"
#include "typing/core/typecore.h"
#include "utils/misc.h"

namespace Typecore {

namespace {

using E = Parsetree::expression_desc::Tag;
using Typedtree::expression;
using Typedtree::expression_desc;
using Typedtree::expression_tag;

// Predefined types pass through here before they reach a check or a node, so unification works on
// an instance and not on the shared Predef type.
type_expr* instance_of(type_expr* t) { return Ctype::instantiate(t); }

// The type comes from Kset::add_use, not straight from the descriptor found in the environment.
// Instance variables and self leave early for type_class_value_ident, and Val_unbound is an error
// of its own. The Not_found handler covers the whole body, so a Not_found from the calls inside it
// is reported as Unbound_value too.
[[gnu::noinline]] const expression* type_ident(Env::env env, Kset::t* set, const Parsetree::expression* se) {
  const Longident::t* lid = Parsetree::as<Parsetree::Pexp_ident>(se->pexp_desc).lid;
  try {
    auto [path, desc] = Env::lookup_value_by_longident(lid, env);
    auto [ty, info] = Kset::add_use(set, desc);
    expression_desc d = edesc(expression_tag::Texp_ident);
    switch (desc->val_kind->tag) {
      case value_kind_tag::Val_ivar:
      case value_kind_tag::Val_self:
        return type_class_value_ident(env, se, path, desc, ty);
      case value_kind_tag::Val_unbound: {
        error e{error_tag::Masked_instance_variable};
        e.lid = lid;
        raise(se->pexp_loc, e);
      }
      default:
        break;
    }
    d.path = path;
    d.val = desc;
    d.info = info;
    return node(std::move(d), se, ty, env);
  } catch (const Not_found&) {
    error e{error_tag::Unbound_value};
    e.lid = lid;
    raise(se->pexp_loc, e);
  }
}

// The tuple type is built from the very type nodes of the typed components, so a later unification
// of the tuple's type also refines the components. For (1, "a") the list ts ends up holding the
// types of 1 and "a", in source order.
[[gnu::noinline]] const expression* type_tuple(Env::env env, Kset::t* set, const Parsetree::expression* se) {
  expression_desc d = edesc(expression_tag::Texp_tuple);
  const auto& exps = Parsetree::as<Parsetree::Pexp_tuple>(se->pexp_desc).exps;
  d.exprs.reserve(exps.size());
  type_list ts;
  ts.reserve(exps.size());
  for (const Parsetree::expression* c : exps) {
    d.exprs.push_back(infer_expression(env, set, c));
    ts.push_back(d.exprs.back()->exp_type);
  }
  return node(std::move(d), se, Ctype::new_type(Ttuple(std::move(ts))), env);
}

// The row names just this one tag and has a fresh variable for the rest, so later unification can
// still add other tags. A tag without argument leaves d.e1 null, and Rpresent then receives null
// as its argument type.
[[gnu::noinline]] const expression* type_variant(Env::env env, Kset::t* set, const Parsetree::expression* se) {
  const auto& v = Parsetree::as<Parsetree::Pexp_variant>(se->pexp_desc);
  expression_desc d = edesc(expression_tag::Texp_variant);
  d.label = Arena::make<std::string>(v.lbl);
  if (v.arg) d.e1 = infer_expression(env, set, v.arg);
  const row_desc* row = make_row({{v.lbl, Rpresent(d.e1 ? d.e1->exp_type : nullptr)}},
                                 fresh_variable(), false, false, nullptr);
  return node(std::move(d), se, Ctype::new_type(Tvariant(row)), env);
}

// One variable t stands for the element type and is shared by all elements. In [|1; "a"|] the
// first element turns t into int, so the error falls on "a", which is a string. An empty array
// leaves t free.
[[gnu::noinline]] const expression* type_array(Env::env env, Kset::t* set, const Parsetree::expression* se) {
  type_expr* t = fresh_variable();
  expression_desc d = edesc(expression_tag::Texp_array);
  const auto& exps = Parsetree::as<Parsetree::Pexp_array>(se->pexp_desc).exps;
  d.exprs.reserve(exps.size());
  for (const Parsetree::expression* c : exps)
    d.exprs.push_back(check_expression_against(std::nullopt, env, set, c, t));
  return node(std::move(d), se, instance_of(Predef::array_type(t)), env);
}

// Without an else branch the then branch must be unit, as must the whole expression. With one, the
// then branch is inferred first and its type becomes the expected type of the else branch, so a
// disagreement is reported on the else branch.
[[gnu::noinline]] const expression* type_ifthenelse(Env::env env, Kset::t* set, const Parsetree::expression* se) {
  const auto& i = Parsetree::as<Parsetree::Pexp_ifthenelse>(se->pexp_desc);
  expression_desc d = edesc(expression_tag::Texp_ifthenelse);
  d.e1 = check_expression_against(std::nullopt, env, set, i.cond, instance_of(Predef::bool_type));
  if (!i.else_) {
    d.e2 = check_expression_against(std::nullopt, env, set, i.then_, instance_of(Predef::unit_type));
    return node(std::move(d), se, instance_of(Predef::unit_type), env);
  }
  d.e2 = infer_expression(env, set, i.then_);
  d.e3 = check_expression_against(std::nullopt, env, set, i.else_, d.e2->exp_type);
  // Read before d is moved from, so that the call below does not depend on the order in which its
  // arguments are evaluated.
  type_expr* t = d.e2->exp_type;
  return node(std::move(d), se, t, env);
}

// A null expected means inference. Otherwise expected goes to the second expression alone, since
// the value of the first is dropped. The first goes through type_statement, which warns about a
// type other than unit but does not reject it.
[[gnu::noinline]] const expression* type_sequence(Env::env env, Kset::t* set, const Parsetree::expression* se,
                                type_expr* expected) {
  const auto& s = Parsetree::as<Parsetree::Pexp_sequence>(se->pexp_desc);
  expression_desc d = edesc(expression_tag::Texp_sequence);
  d.e1 = type_statement(env, set, s.first);
  d.e2 = expected ? check_expression_against(std::nullopt, env, set, s.second, expected)
                  : infer_expression(env, set, s.second);
  type_expr* t = d.e2->exp_type;
  return node(std::move(d), se, t, env);
}

// The guard is checked as bool before the body, in the same environment. As the function context
// is not a parameter here, a function nested under a guard starts a new context for its errors. A
// null expected means inference, as in type_sequence.
[[gnu::noinline]] const expression* type_when(Env::env env, Kset::t* set, const Parsetree::expression* se,
                            type_expr* expected) {
  const auto& w = Parsetree::as<Parsetree::Pexp_when>(se->pexp_desc);
  expression_desc d = edesc(expression_tag::Texp_when);
  d.e1 = check_expression_against(std::nullopt, env, set, w.guard, instance_of(Predef::bool_type));
  d.e2 = expected ? check_expression_against(std::nullopt, env, set, w.body, expected)
                  : infer_expression(env, set, w.body);
  type_expr* t = d.e2->exp_type;
  return node(std::move(d), se, t, env);
}

// The bindings are typed first and yield env2, in which the body is then typed. An expected type
// goes straight to the body, so no unification is needed once the body is done.
[[gnu::noinline]] const expression* type_let(Env::env env, Kset::t* set, const Parsetree::expression* se,
                           type_expr* expected) {
  const auto& l = Parsetree::as<Parsetree::Pexp_let>(se->pexp_desc);
  auto [bindings, env2] = type_let_bindings(env, set, l.rec, l.bindings);
  expression_desc d = edesc(expression_tag::Texp_let);
  d.rec = l.rec;
  d.cases = std::move(bindings);
  d.e1 = expected ? check_expression_against(std::nullopt, env2, set, l.body, expected)
                  : infer_expression(env2, set, l.body);
  type_expr* t = d.e1->exp_type;
  // The node carries the outer env, as the bound names are visible in the body and not around the
  // let.
  return node(std::move(d), se, t, env);
}

[[gnu::noinline]] const expression* type_while(Env::env env, Kset::t* set, const Parsetree::expression* se) {
  const auto& w = Parsetree::as<Parsetree::Pexp_while>(se->pexp_desc);
  expression_desc d = edesc(expression_tag::Texp_while);
  d.e1 = check_expression_against(std::nullopt, env, set, w.cond, instance_of(Predef::bool_type));
  d.e2 = type_statement(env, set, w.body);
  return node(std::move(d), se, instance_of(Predef::unit_type), env);
}

// Both bounds are typed before the loop variable is entered, so the variable is not visible in
// them. It is bound as a plain int value in env2, which serves the body alone. The body is a
// statement, so its value is dropped and the loop is unit.
[[gnu::noinline]] const expression* type_for(Env::env env, Kset::t* set, const Parsetree::expression* se) {
  const auto& f = Parsetree::as<Parsetree::Pexp_for>(se->pexp_desc);
  expression_desc d = edesc(expression_tag::Texp_for);
  d.e1 = check_expression_against(std::nullopt, env, set, f.from, instance_of(Predef::int_type));
  d.e2 = check_expression_against(std::nullopt, env, set, f.to, instance_of(Predef::int_type));
  auto [id, env2] =
      Env::enter_value_by_name(f.var, make_value(instance_of(Predef::int_type), Val_reg()), env);
  d.id = id;
  d.dir = f.dir;
  d.e3 = type_statement(env2, set, f.body);
  return node(std::move(d), se, instance_of(Predef::unit_type), env);
}

// A type constraint leaves no node: the result is the constrained
// expression's own, with the annotation's type.
[[gnu::noinline]] const expression* type_constraint(Env::env env, Kset::t* set, const Parsetree::expression* se) {
  const auto& c = Parsetree::as<Parsetree::Pexp_constraint>(se->pexp_desc);
  if (c.coerce) return type_coercion(env, set, se);
  // With neither a coercion nor a type, the inner node itself is returned and its environment is
  // replaced in place, so whoever holds that node sees the change.
  if (!c.ty) {
    const expression* a = infer_expression(env, set, c.exp);
    mut(a)->exp_env = env;
    return a;
  }
  type_expr* checked;
  type_expr* result;
  // In principal mode the annotation is translated one level deeper and its structure generalized,
  // so that two separate instances can be taken: one to check the expression against, one as the
  // type seen from outside. Otherwise both names denote the same type node.
  if (principal()) {
    Ctype::enter_definition_level();
    type_expr* t;
    try {
      t = hooks.translate_simple_type(env, false, c.ty);
    } catch (...) {
      // The level must be put back before the exception goes on, or typing that continues after
      // the error would run one level too deep.
      Ctype::leave_definition_level();
      throw;
    }
    Ctype::leave_definition_level();
    Ctype::generalize_structure(Ctype::current_level, t);
    checked = instance_of(t);
    result = instance_of(t);
  } else {
    checked = result = hooks.translate_simple_type(env, false, c.ty);
  }
  // A copy, so that the expression's own annotation keeps the type it was
  // checked against (another instance in principal mode).
  const expression* a = check_expression_against(std::nullopt, env, set, c.exp, checked);
  return record_expression_annotation(make_expression(a->exp_desc, a->exp_loc, result, env));
}

[[gnu::noinline]] const expression* type_assert(Env::env env, Kset::t* set, const Parsetree::expression* se) {
  expression_desc d = edesc(expression_tag::Texp_assert);
  d.e1 = check_expression_against(std::nullopt, env, set,
                                  Parsetree::as<Parsetree::Pexp_assert>(se->pexp_desc).exp,
                                  instance_of(Predef::bool_type));
  return node(std::move(d), se, instance_of(Predef::unit_type), env);
}

// The result type t is created before the module, so its level is older than the module's
// identifier. Unifying the body's type with t then fails if that type still names the module. For
// example, let module M = struct type t = A end in M.A would have type M.t outside the scope of M,
// which is reported as Scoping_let_module.
[[gnu::noinline]] const expression* type_letmodule(Env::env env, Kset::t* set, const Parsetree::expression* se) {
  const auto& m = Parsetree::as<Parsetree::Pexp_letmodule>(se->pexp_desc);
  type_expr* t = fresh_variable();
  // The stamp counter has to be raised to t's level before the module is typed and entered.
  // Identifiers made from here on then get stamps beyond that level, and the scope test in the
  // unification below relies on this.
  Ident::raise_stamp_counter(t->level);
  auto saved = hooks.save_type_variables();
  const Typedtree::module_expr* mod = hooks.type_module(env, set, m.mod);
  auto [id, env2] = Env::enter_module_by_name(m.name, mod->mod_type, env);
  // The body is typed at a level taken from the current stamp counter, read after the module's
  // identifier was made. Types in the body may therefore mention the module, while t may not.
  Ctype::init_definition_level(Ident::stamp_counter());
  hooks.restore_type_variables(saved);
  expression_desc d = edesc(expression_tag::Texp_letmodule);
  d.id = id;
  d.mod = mod;
  d.e1 = infer_expression(env2, set, m.body);
  try {
    unify_types(env2, d.e1->exp_type, t);
  } catch (const Ctype::Unify&) {
    error e{error_tag::Scoping_let_module};
    e.s = m.name;
    e.t1 = d.e1->exp_type;
    raise(se->pexp_loc, e);
  }
  return node(std::move(d), se, t, env);
}

// The node points at the constant inside the parse tree and does not copy it, so the parse tree
// must live as long as the typed tree. A string inferred here gets the type given by
// type_of_constant; reading it as a format happens in check_string_constant, where an expected
// type is known.
[[gnu::noinline]] const expression* type_constant(Env::env env, const Parsetree::expression* se) {
  expression_desc d = edesc(expression_tag::Texp_constant);
  d.constant = &Parsetree::as<Parsetree::Pexp_constant>(se->pexp_desc).cst;
  type_expr* t = type_of_constant(*d.constant);
  return node(std::move(d), se, t, env);
}

// Registers the unused-case check of the matching node e and returns e. The
// check reads the node's case list, which lives in the arena like the node,
// so nothing is copied; it is registered once the node is built, right after
// its cases were typed.
const expression* with_unused_case_check(Env::env env, const expression* e) {
  const Typedtree::case_list* cases = &e->exp_desc.cases;
  add_delayed_check([env, cases] { hooks.check_unused(env, *cases); });
  return e;
}

// The matched expression is inferred first, so its type is known when the patterns meet it. The
// case bodies share the fresh variable r, which becomes the type of the match. Passing a location
// asks type_cases for the exhaustiveness check.
[[gnu::noinline]] const expression* type_match(Env::env env, Kset::t* set, const Parsetree::expression* se) {
  const auto& m = Parsetree::as<Parsetree::Pexp_match>(se->pexp_desc);
  expression_desc d = edesc(expression_tag::Texp_match);
  d.e1 = infer_expression(env, set, m.exp);
  type_expr* r = fresh_variable();
  std::tie(d.cases, d.part) =
      type_cases(std::nullopt, env, set, d.e1->exp_type, r, se->pexp_loc, m.cases);
  return with_unused_case_check(env, node(std::move(d), se, r, env));
}

// Handler patterns are matched against exn and handler bodies against the type of the protected
// expression. No location is passed, so exhaustiveness is not checked: an exception that no
// handler matches simply propagates. The second half of the result then carries no information and
// is dropped.
[[gnu::noinline]] const expression* type_try(Env::env env, Kset::t* set, const Parsetree::expression* se) {
  const auto& t = Parsetree::as<Parsetree::Pexp_try>(se->pexp_desc);
  expression_desc d = edesc(expression_tag::Texp_try);
  d.e1 = infer_expression(env, set, t.exp);
  d.cases = type_cases(std::nullopt, env, set, instance_of(Predef::exn_type), d.e1->exp_type,
                       std::nullopt, t.cases)
                .first;
  type_expr* ty = d.e1->exp_type;
  return with_unused_case_check(env, node(std::move(d), se, ty, env));
}

// The type is a fresh variable, so the expression fits whatever context it stands in, unlike the
// unit result of type_assert.
[[gnu::noinline]] const expression* type_assertfalse(Env::env env, const Parsetree::expression* se) {
  return node(edesc(expression_tag::Texp_assertfalse), se, fresh_variable(), env);
}

[[gnu::noinline]] const expression* type_assertexception(Env::env env, Kset::t* set,
                                                         const Parsetree::expression* se) {
  expression_desc d = edesc(expression_tag::Texp_assertexception);
  d.e1 = infer_expression(env, set, Parsetree::as<Parsetree::Pexp_assertexception>(se->pexp_desc).exp);
  type_expr* t = d.e1->exp_type;
  return node(std::move(d), se, t, env);
}

[[gnu::noinline]] const expression* type_lazy(Env::env env, Kset::t* set, const Parsetree::expression* se) {
  expression_desc d = edesc(expression_tag::Texp_lazy);
  d.e1 = infer_expression(env, set, Parsetree::as<Parsetree::Pexp_lazy>(se->pexp_desc).exp);
  type_expr* t = instance_of(Predef::lazy_type(d.e1->exp_type));
  return node(std::move(d), se, t, env);
}

// A case that hands its expression on to check_expression_against, as Pexp_function does, needs
// its own case in that function's switch. The default there comes back here, and the two would
// otherwise call each other without end.
[[gnu::noinline]] const expression* infer_dispatch(Env::env env, Kset::t* set, const Parsetree::expression* se) {
  const Parsetree::expression_desc* pd = se->pexp_desc;
  switch (pd->tag) {
    case E::Pexp_ident:
      return type_ident(env, set, se);
    case E::Pexp_constant:
      return type_constant(env, se);
    case E::Pexp_let:
      return type_let(env, set, se, nullptr);
    case E::Pexp_function:
      return check_expression_against(std::nullopt, env, set, se, fresh_variable());
    case E::Pexp_apply:
      return type_apply(env, set, se);
    case E::Pexp_match:
      return type_match(env, set, se);
    case E::Pexp_try:
      return type_try(env, set, se);
    case E::Pexp_tuple:
      return type_tuple(env, set, se);
    case E::Pexp_construct: {
      const auto& c = Parsetree::as<Parsetree::Pexp_construct>(pd);
      // Inference is checking against a fresh variable, so constructors have a single typing path
      // for both modes.
      return type_construct(env, set, se->pexp_loc, c.lid, c.arg, c.explicit_arity, fresh_variable());
    }
    case E::Pexp_variant:
      return type_variant(env, set, se);
    case E::Pexp_record:
      return type_record(env, set, se);
    case E::Pexp_field:
      return type_field(env, set, se);
    case E::Pexp_setfield:
      return type_setfield(env, set, se);
    case E::Pexp_array:
      return type_array(env, set, se);
    case E::Pexp_ifthenelse:
      return type_ifthenelse(env, set, se);
    case E::Pexp_sequence:
      return type_sequence(env, set, se, nullptr);
    case E::Pexp_while:
      return type_while(env, set, se);
    case E::Pexp_for:
      return type_for(env, set, se);
    case E::Pexp_constraint:
      return type_constraint(env, set, se);
    case E::Pexp_when:
      return type_when(env, set, se, nullptr);
    case E::Pexp_send:
      return type_send(env, set, se);
    case E::Pexp_new:
      return type_new(env, se);
    case E::Pexp_setinstvar:
      return type_setinstvar(env, set, se);
    case E::Pexp_override:
      return type_override(env, set, se);
    case E::Pexp_object:
      return type_immediate_object(env, se);
    case E::Pexp_letmodule:
      return type_letmodule(env, set, se);
    case E::Pexp_assert:
      return type_assert(env, set, se);
    case E::Pexp_assertfalse:
      return type_assertfalse(env, se);
    case E::Pexp_assertexception:
      return type_assertexception(env, set, se);
    case E::Pexp_lazy:
      return type_lazy(env, set, se);
    // A polymorphic body has no inferred type: check_poly needs a Tpoly type, from its annotation
    // or from the context. Reaching this case, or the next one, is an internal error.
    case E::Pexp_poly:
      throw Assert_failure("typing/typecore.ml", 1763, 4);
    case E::Pexp_generic:
      throw Assert_failure("typing/typecore.ml", 1760, 4);
    case E::Pexp_rtype:
      return type_rtype_expression(env, set, se);
    case E::Pexp_typedecl:
      return type_typedecl_expression(env, se);
    case E::Pexp_regexp:
      return type_regexp_expression(env, set, se);
  }
  // The switch has no default, so the compiler can point out a new tag without a case. Control
  // gets here just for a tag value not listed above.
  throw Assert_failure("typing/typecore.ml", 1760, 4);
}

// ---------------------------------------------------------------------------
// Functions.

Parsetree::expression* pexp(Parsetree::expression_desc* d, const Parsetree::src_loc& loc) {
  return Parsetree::make<Parsetree::expression>(d, loc);
}
Parsetree::pattern* ppat(Parsetree::pattern_desc* d, const Parsetree::src_loc& loc) {
  return Parsetree::make<Parsetree::pattern>(d, loc);
}

// fun l:*opt* -> let p = match *opt* with Some *sth* -> *sth* | None -> default in b
const Parsetree::expression* default_argument_rewrite(const Parsetree::expression* se) {
  // The caller must have made sure that there is a default and exactly one case, as check_function
  // does: the default is dereferenced and only the front case is used.
  const auto& f = Parsetree::as<Parsetree::Pexp_function>(se->pexp_desc);
  Parsetree::src_loc L = f.default_val->pexp_loc;
  const Parsetree::binding& c = f.cases.front();
  Parsetree::list<Parsetree::binding> lb;
  lb.push_back({c.pat, default_argument_match(f.default_val)});
  Parsetree::expression* let = pexp(
      Parsetree::desc<Parsetree::Pexp_let>(Asttypes::rec_flag::Default, std::move(lb), c.exp), se->pexp_loc);
  Parsetree::list<Parsetree::binding> fc;
  // The asterisks keep this name, and the one in default_argument_match, apart from variables of
  // the program, since an identifier cannot be written that way. The name must be the same in both
  // places, for the match reads what this parameter binds.
  fc.push_back({ppat(Parsetree::desc<Parsetree::Ppat_var>(std::string("*opt*")), L), let});
  // The new function has a null default, so when check_function meets it again it is not rewritten
  // a second time.
  return pexp(Parsetree::desc<Parsetree::Pexp_function>(f.lbl, nullptr, std::move(fc)), se->pexp_loc);
}

// Splits the expected type into argument and result for this label, types the cases against the
// two halves and rebuilds the arrow. For fun x y -> e against int -> int, the inner function is
// checked against int with the outer function as context. Its split fails, and the error shows the
// outer location and the whole int -> int.
[[gnu::noinline]] const expression* check_function(const function_context& ctx, Env::env env, Kset::t* set,
                                 const Parsetree::expression* se, type_expr* expected) {
  const auto& f = Parsetree::as<Parsetree::Pexp_function>(se->pexp_desc);
  if (f.default_val && f.cases.size() == 1)
    return check_expression_against(ctx, env, set, default_argument_rewrite(se), expected);
  // The context holds the location and full expected type of the outermost function. The outermost
  // call has none and starts one from its own values, which type_cases receives below.
  const Parsetree::src_loc loc = ctx ? ctx->first : se->pexp_loc;
  type_expr* fty = ctx ? ctx->second : expected;
  type_expr *arg, *res;
  try {
    std::tie(arg, res) = Ctype::split_function_type(env, expected, f.lbl);
  } catch (const Ctype::Unify&) {
    // If the expected type is an arrow after expansion, the split can only have failed on the
    // label, and the error belongs to this function. Otherwise there are more parameters than the
    // type allows, and the error goes to the outermost function.
    type_expr* h = expand_head(env, expected);
    if (h->desc->tag() == desc_tag::Tarrow) {
      error e{error_tag::Abstract_wrong_label};
      e.s = f.lbl;
      e.t1 = h;
      raise(se->pexp_loc, e);
    }
    error e{error_tag::Too_many_arguments};
    e.flag = ctx.has_value();
    e.t1 = fty;
    raise(loc, e);
  }
  // Inside the function an optional parameter is an option. The argument half is unified with an
  // option over a fresh variable and then replaced by such an option type, so the patterns see the
  // option directly. A failure here is treated as an internal error, not as a mistake in the
  // program.
  if (Btype::label_is_optional(f.lbl)) {
    type_expr* v = fresh_variable();
    try {
      unify_types(env, arg, option_type(v));
    } catch (const Ctype::Unify&) {
      throw Assert_failure("typing/typecore.ml", 2205, 17);
    }
    arg = option_type(v);
  }
  expression_desc d = edesc(expression_tag::Texp_function);
  std::tie(d.cases, d.part) = type_cases(std::make_pair(loc, fty), env, set, arg, res,
                                         se->pexp_loc, f.cases);
  // An optional argument is erased when a later positional one is applied, so a result without
  // arrows gives no chance to leave it out. fun ?x -> 1 warns, fun ?x y -> y does not. A result
  // ending in a type variable may still become a function and gets no warning. The test must
  // follow type_cases, since the bodies determine res.
  if (Btype::label_is_optional(f.lbl)) {
    bool no_arrow = true;
    bool ends_in_var = for_each_function_label(env, res, [&](const std::string&) { no_arrow = false; });
    if (no_arrow && !ends_in_var)
      warn(f.cases.front().pat->ppat_loc, Warnings::t(Warnings::t::kind::Unerasable_optional_argument));
  }
  // The node gets a new arrow over the two halves. It is not unified with expected again, whose
  // link to arg and res comes from the split above.
  type_expr* ty = Ctype::new_type(Tarrow(f.lbl, arg, res, Cok()));
  return with_unused_case_check(env, node(std::move(d), se, ty, env));
}

// The annotation, if present, or else the expected type must be a Tpoly. Its body type is what the
// expression is checked against, and the returned node has the Tpoly type while the inner node
// keeps the type it was checked against.
[[gnu::noinline]] const expression* check_poly(Env::env env, Kset::t* set, const Parsetree::expression* se,
                             type_expr* expected) {
  const auto& p = Parsetree::as<Parsetree::Pexp_poly>(se->pexp_desc);
  type_expr* ty;
  if (p.ty) {
    ty = Btype::representative(hooks.translate_simple_type(env, false, p.ty));
    // This tuple node has no components and does not enter the result. It lends a location and a
    // type to the error report if the annotation does not fit the expected type.
    unify_expression_type(env, make_expression(edesc(expression_tag::Texp_tuple),
                                               se->pexp_loc, ty, env),
                          expected);
    // The unification may have linked the translated node to the expected one.
    ty = Btype::representative(ty);
  } else {
    ty = Btype::representative(expected);
  }
  if (ty->desc->tag() != desc_tag::Tpoly) throw Assert_failure("typing/typecore.ml", 2259, 6);
  const expression* body;
  // With no quantified variables there is nothing to instantiate or to verify afterwards, so the
  // body is checked directly against the inner type.
  if (ty->desc->args().empty()) {
    body = check_expression_against(std::nullopt, env, set, p.exp, ty->desc->t1());
  } else {
    // The quantified variables are instantiated one level deeper, and after the body is typed they
    // must still be independent variables. A body fun x -> x + 1 for 'a. 'a -> 'a turns the
    // instance of 'a into int, which check_universal_variables is there to detect.
    Ctype::enter_definition_level();
    auto [vars, inst] = Ctype::instantiate_polymorphic(true, ty->desc->args(), ty->desc->t1());
    body = check_expression_against(std::nullopt, env, set, p.exp, inst);
    Ctype::leave_definition_level();
    check_universal_variables(env, "method", body, expected, vars);
  }
  return record_expression_annotation(make_expression(body->exp_desc, body->exp_loc, ty, body->exp_env));
}

// The choice depends on what is known of the expected type at this moment. If its head already
// expands to format6, the literal is read as a format; if it is still a variable, the literal
// becomes a string. The order in which surrounding code unifies types therefore matters.
type_expr* format_or_string_type(Env::env env, const Parsetree::expression* se, type_expr* expected) {
  const std::string& s = Parsetree::as<Parsetree::Pexp_constant>(se->pexp_desc).cst.str_val;
  type_expr* h = Btype::representative(expand_head(env, expected));
  if (h->desc->tag() == desc_tag::Tconstr && Path::equal(h->desc->path(), Predef::format6_path))
    return type_format_string(se->pexp_loc, s);
  return instance_of(Predef::string_type);
}

[[gnu::noinline]] const expression* check_string_constant(Env::env env, const Parsetree::expression* se,
                                                          type_expr* expected) {
  expression_desc d = edesc(expression_tag::Texp_constant);
  d.constant = &Parsetree::as<Parsetree::Pexp_constant>(se->pexp_desc).cst;
  const expression* e = node(std::move(d), se, format_or_string_type(env, se, expected), env);
  // Still needed after the choice above: it ties the parameters of a format type to the expected
  // ones, and rejects a string where something else is expected.
  unify_expression_type(env, e, expected);
  return e;
}

// The provisional node of a constructor application, before its arguments.
[[gnu::noinline]] expression* provisional_construct(Env::env env, Parsetree::src_loc loc,
                                                    const constructor_description* cstr,
                                                    type_expr* res) {
  expression_desc d = edesc(expression_tag::Texp_construct);
  d.cstr = cstr;
  // Recorded now; the arguments are added to this very node.
  expression* e = make_expression(std::move(d), loc, instance_of(res), env);
  record_expression_annotation(e);
  return e;
}

// Serves the three constructor errors, and fields that do not apply are passed as 0 or null. For
// an arity error n1 is the declared count and n2 the given one. Being noreturn, it lets
// type_construct use cstr after the catch block that calls it.
[[noreturn, gnu::noinline]] void construct_error(const Location::t& loc, error_tag tag,
                                                 const Longident::t* lid, int n1, int n2,
                                                 type_expr* t) {
  error e(tag);
  e.lid = lid;
  e.n1 = n1;
  e.n2 = n2;
  e.t1 = t;
  raise(loc, e);
}

}  // namespace

// Builds match *opt* with Some *sth* -> *sth* | None -> default. The caller has to bind *opt*
// around the result. The default expression is linked into the new tree, not copied, and the nodes
// made here take its location, so errors in them point at the default.
Parsetree::expression* default_argument_match(Parsetree::expression* default_val) {
  Parsetree::src_loc L = default_val->pexp_loc;
  auto ident = [&](const char* n) {
    return pexp(Parsetree::desc<Parsetree::Pexp_ident>(Longident::Lident(n)), L);
  };
  Parsetree::list<Parsetree::binding> arms;
  arms.push_back({ppat(Parsetree::desc<Parsetree::Ppat_construct>(
                           Longident::Lident("Some"),
                           ppat(Parsetree::desc<Parsetree::Ppat_var>(std::string("*sth*")), L), false),
                       L),
                  ident("*sth*")});
  arms.push_back({ppat(Parsetree::desc<Parsetree::Ppat_construct>(Longident::Lident("None"), nullptr, false), L),
                  default_val});
  return pexp(Parsetree::desc<Parsetree::Pexp_match>(ident("*opt*"), std::move(arms)), L);
}

// ---------------------------------------------------------------------------
// Entry points.

const expression* infer_expression(Env::env env, Kset::t* set, const Parsetree::expression* se) {
  return infer_dispatch(env, set, se);
}

// The forms listed pass expected inward and settle it themselves, so they return at once. A form
// added to the list must likewise tie its type to expected, because the unification at the end is
// reached through break alone. The context is used by functions and dropped for other forms.
const expression* check_expression_against(const function_context& ctx, Env::env env, Kset::t* set,
                                           const Parsetree::expression* se, type_expr* expected) {
  const Parsetree::expression_desc* pd = se->pexp_desc;
  switch (pd->tag) {
    case E::Pexp_constant:
      // Other constants have the same type whatever is expected, so they take the general path of
      // inferring and unifying.
      if (Parsetree::as<Parsetree::Pexp_constant>(pd).cst.tag != Asttypes::constant::Tag::Const_string)
        break;
      return check_string_constant(env, se, expected);
    case E::Pexp_let:
      return type_let(env, set, se, expected);
    case E::Pexp_function:
      return check_function(ctx, env, set, se, expected);
    case E::Pexp_construct: {
      const auto& c = Parsetree::as<Parsetree::Pexp_construct>(pd);
      return type_construct(env, set, se->pexp_loc, c.lid, c.arg, c.explicit_arity, expected);
    }
    case E::Pexp_sequence:
      return type_sequence(env, set, se, expected);
    case E::Pexp_when:
      return type_when(env, set, se, expected);
    case E::Pexp_poly:
      return check_poly(env, set, se, expected);
    case E::Pexp_generic:
      // The parser puts generic values only on the right of let-bindings.
      throw Assert_failure("typing/typecore.ml", 2261, 4);
    default:
      break;
  }
  const expression* e = infer_expression(env, set, se);
  unify_expression_type(env, e, expected);
  return e;
}

// The expression is inferred one level deeper, so that a type variable belonging to it alone can
// be told from one shared with the context. A type that is not unit leads to a warning and not an
// error.
const expression* type_statement(Env::env env, Kset::t* set, const Parsetree::expression* se) {
  Ctype::enter_definition_level();
  const expression* e;
  try {
    e = infer_expression(env, set, se);
  } catch (...) {
    Ctype::leave_definition_level();
    throw;
  }
  Ctype::leave_definition_level();
  type_expr* h = expand_head(env, e->exp_type);
  type_expr* v = fresh_variable();
  switch (h->desc->tag()) {
    case desc_tag::Tarrow:
      warn(e->exp_loc, Warnings::t(Warnings::t::kind::Partial_application));
      break;
    case desc_tag::Tconstr:
      if (Path::equal(h->desc->path(), Predef::unit_path)) break;
      warn(e->exp_loc, Warnings::t(Warnings::t::kind::Statement_type));
      break;
    case desc_tag::Tvar:
      // A variable still at the deeper level is tied to nothing outside, so the expression could
      // have whatever type is wanted, as raise Exit does, and presumably never returns. A variable
      // at an outer level, as in f x with f a parameter, may yet become unit, so its check is
      // delayed until more is known.
      if (h->level > v->level) {
        warn(e->exp_loc, Warnings::t(Warnings::t::kind::Nonreturning_statement));
        break;
      }
      add_delayed_check([env, e] { check_application_result(env, true, e); });
      break;
    default:
      warn(e->exp_loc, Warnings::t(Warnings::t::kind::Statement_type));
      break;
  }
  // Brings the type inferred at the deeper level to the current one through v. It has to follow
  // the switch, which compares the two levels as they were.
  Ctype::unify_variable(env, v, h);
  return e;
}

namespace {

// The body of a case whose run-time type pattern binds several variables
// for one type variable: guarded by their equality (Pervasives.==), the
// conditions joined by Pervasives.&&, before the case's own guard.
Parsetree::expression* non_linear_guard(const std::vector<Typertype::non_linear_type_variable_info>& infos,
                                        const Parsetree::expression* body) {
  Parsetree::src_loc none = Typedtree::no_loc();
  auto ident = [&](const Longident::t* lid) {
    return Parsetree::make<Parsetree::expression>(Parsetree::desc<Parsetree::Pexp_ident>(lid), none);
  };
  // Qualified names are used so that a program's own definitions of == or && are not picked up.
  auto pervasive = [&](const char* name) { return ident(Longident::Ldot(Longident::Lident("Pervasives"), name)); };
  auto apply = [&](Parsetree::expression* f, Parsetree::expression* x, Parsetree::expression* y) {
    Parsetree::list<Parsetree::label_arg> args;
    args.push_back(Parsetree::label_arg{Parsetree::label(), x});
    args.push_back(Parsetree::label_arg{Parsetree::label(), y});
    return Parsetree::make<Parsetree::expression>(Parsetree::desc<Parsetree::Pexp_apply>(f, std::move(args)), none);
  };
  // For variables a, b and c of one entry the guard becomes (a == b) && (a == c), the first
  // variable being compared with the others. At least one entry must hold two variables or more,
  // since guard otherwise stays null.
  Parsetree::expression* guard = nullptr;
  for (const auto& info : infos)
    for (std::size_t k = 1; k < info.varinfo_variables.size(); ++k) {
      Parsetree::expression* eq = apply(pervasive("=="), ident(Longident::Lident(info.varinfo_variables[0])),
                                        ident(Longident::Lident(info.varinfo_variables[k])));
      guard = guard ? apply(pervasive("&&"), guard, eq) : eq;
    }
  const Parsetree::expression* inner = body;
  // A guard of the case itself is unwrapped and joined last, so it is evaluated after the
  // equalities have held, and the result is one Pexp_when with the bare body.
  if (body->pexp_desc->tag == E::Pexp_when) {
    const auto& w = Parsetree::as<Parsetree::Pexp_when>(body->pexp_desc);
    guard = apply(pervasive("&&"), guard, w.guard);
    inner = w.body;
  }
  return Parsetree::make<Parsetree::expression>(
      Parsetree::desc<Parsetree::Pexp_when>(guard, const_cast<Parsetree::expression*>(inner)), body->pexp_loc);
}

}  // namespace

// Works in two passes. The first types all patterns against one another and then against arg; the
// second types the bodies, in order, each in its pattern's environment and against res. Bodies
// thus see pattern variables whose types reflect all cases. Without check_loc no exhaustiveness
// check runs and the result says Partial.
std::pair<Typedtree::case_list, Typedtree::partial> type_cases(
    const function_context& ctx, Env::env env, Kset::t* set, type_expr* arg, type_expr* res,
    const std::optional<Parsetree::src_loc>& check_loc, const Parsetree::list<Parsetree::binding>& cases) {
  // The patterns first agree among themselves on a, apart from arg, so variant patterns can be
  // finalized as a group before the matched type comes in.
  type_expr* a = fresh_variable();
  // The patterns with their environments live on the frame while they are
  // few (most matchings have a few cases) and on the heap past that; the
  // constraint thunks of the cases that have some (seldom) on the heap.
  std::vector<std::vector<std::function<void()>>> forces;
  frame_list<std::pair<const Typedtree::pattern*, Env::env>, 8> pats;
  pats.reserve(cases.size());
  // The guards of the cases whose run-time type patterns repeat a variable
  // (case index, guard), seldom any.
  std::vector<std::pair<std::size_t, Parsetree::expression*>> guards;
  for (const Parsetree::binding& c : cases) {
    // In principal mode a pattern is typed one level deeper and its structure generalized. A new
    // pattern node with an instance of the type then replaces it, so the unification with a works
    // on that instance.
    if (principal()) Ctype::enter_definition_level();
    case_pattern cp = type_case_pattern(env, c.pat);
    if (principal()) {
      Ctype::leave_definition_level();
      iter_pattern([](const Typedtree::pattern* p) { Ctype::generalize_structure_at_current_level(p->pat_type); },
                   cp.pat);
      auto* q = make_pattern(cp.pat->pat_desc, cp.pat->pat_loc, Ctype::instantiate(cp.pat->pat_type),
                             cp.pat->pat_env);
      cp.pat = q;
    }
    unify_pattern_type(env, cp.pat, a);
    // pats.size() is the index of the current case just because the pattern is added further down;
    // the two steps must keep this order.
    if (!cp.non_linear.empty()) guards.emplace_back(pats.size(), non_linear_guard(cp.non_linear, c.exp));
    if (!cp.forces.empty()) forces.push_back(std::move(cp.forces));
    pats.emplace_back(cp.pat, cp.env);
  }
  bool variants = false;
  for (const auto& cp : pats) variants = variants || has_variant_patterns(cp.first);
  if (variants) {
    std::vector<const Typedtree::pattern*> plist;
    plist.reserve(pats.size());
    for (const auto& cp : pats) plist.push_back(cp.first);
    // The hook takes the whole list because it looks at the patterns together. Finalizing them one
    // by one has to wait until it has run.
    hooks.variant_pressure(env, plist);
    for (const Typedtree::pattern* p : plist) iter_pattern(finalize_variant_pattern, p);
  }
  // The delayed constraints run after the patterns are unified and the variants finalized. Cases
  // are taken from last to first, but the thunks of one case in their own order: with thunks in
  // cases 0 and 2, those of case 2 run first.
  for (std::size_t i = forces.size(); i-- > 0;)
    for (auto& f : forces[i]) f();
  // One unification is enough, as all patterns already share the type a; the first one provides
  // the location for an error. With no cases arg is left as it is.
  if (!pats.empty()) unify_pattern_type(env, pats.front().first, arg);
  function_context inner = cases.size() == 1 ? ctx : std::nullopt;
  Typedtree::case_list out;
  out.reserve(cases.size());
  std::size_t g = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Parsetree::expression* body = cases[i].exp;
    // The guards were added in rising order of case index, so one cursor is enough. With guards
    // for cases 1 and 3, g moves to 1 at case 1 and to 2 at case 3. The stored expression replaces
    // the case body, which it contains.
    if (g < guards.size() && guards[g].first == i) body = guards[g++].second;
    out.emplace_back(pats[i].first, check_expression_against(inner, pats[i].second, set, body, res));
  }
  // Needs the finished case list, and so comes after the bodies and before out is moved into the
  // result.
  Typedtree::partial part =
      check_loc ? hooks.check_partial(*check_loc, out) : Typedtree::partial::Partial;
  return {std::move(out), part};
}

const expression* type_construct(Env::env env, Kset::t* set, Parsetree::src_loc loc,
                                 const Longident::t* lid, const Parsetree::expression* sarg,
                                 bool explicit_arity, type_expr* expected) {
  const constructor_description* cstr;
  try {
    cstr = Env::lookup_constructor_by_longident(lid, env);
  } catch (const Not_found&) {
    construct_error(loc, error_tag::Unbound_constructor, lid, 0, 0, nullptr);
  }
  // The arguments: the components of a tuple given for several, or the one
  // argument (a view of the parse tree's list, or of sarg itself).
  std::span<const Parsetree::expression* const> sargs;
  if (sarg) {
    bool tuple = sarg->pexp_desc->tag == E::Pexp_tuple;
    // A tuple is taken apart when the constructor has several arguments or the arity is explicit.
    // (1, 2) gives two arguments to a constructor of arity 2, but Some (1, 2) gets one argument
    // that is a tuple. A null sarg leaves the span empty, a count of 0.
    if (tuple && (explicit_arity || cstr->cstr_arity > 1)) {
      const auto& l = Parsetree::as<Parsetree::Pexp_tuple>(sarg->pexp_desc).exps;
      sargs = {l.data(), l.size()};
    } else {
      // The span points at the parameter sarg itself, so it must not outlive this call.
      sargs = {&sarg, 1};
    }
  }
  // Must precede the loop below, which indexes the constructor's argument types by the position of
  // the given arguments.
  if (static_cast<int>(sargs.size()) != cstr->cstr_arity)
    construct_error(loc, error_tag::Constructor_arity_mismatch, lid, cstr->cstr_arity,
                    static_cast<int>(sargs.size()), nullptr);
  // Nothing older reaches the instance, which makes unifying it with a large
  // expected type (that of an enclosing constructor's argument) cost only
  // the instance's size.
  int first = Btype::node_counter() + 1;
  if (principal()) Ctype::enter_definition_level();
  auto [args, res] = Ctype::instantiate_constructor(cstr);
  if (principal()) {
    Ctype::leave_definition_level();
    for (type_expr* t : args) Ctype::generalize_structure_at_current_level(t);
    Ctype::generalize_structure_at_current_level(res);
  }
  expression* e = provisional_construct(env, loc, cstr, res);
  // Done before the arguments are typed, so that args already reflect the expected type. In Some
  // "%d" where a format option is expected, the literal is then checked against a format type and
  // read as one; later it would have become a string.
  unify_expression_type(env, e, expected, first);
  e->exp_desc.exprs.reserve(sargs.size());
  for (std::size_t i = 0; i < sargs.size(); ++i)
    e->exp_desc.exprs.push_back(type_argument_expression(env, set, sargs[i], args[i]));
  // Tested last, so errors in the expected type or in the arguments are reported ahead of this
  // one.
  if (cstr->cstr_private == Asttypes::private_flag::Private)
    construct_error(loc, error_tag::Private_type, nullptr, 0, 0, res);
  return e;
}

}  // namespace Typecore
