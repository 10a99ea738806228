// Typing of the expression forms that deal with objects: method calls,
// `new`, instance variables (read, assigned, overridden in a copy of self),
// immediate objects and the two coercions.
//
// Inside a class body the class typer binds, besides the methods' own
// names, a few hidden values that this file only reads: "self-N" is the
// object itself while class N runs, "selfpat-N" the value of its self
// pattern (kind Val_self, holding the class's method and variable maps and
// the private self type), and "self-*" / "selfpat-*" the same two for the
// innermost class. Instance variables are values of kind Val_ivar and the
// names of inheritance clauses values of kind Val_anc. A call through an
// ancestor name is not a send: it applies the ancestor's method value to
// self.
//
// Coercions leave no node of their own: the coerced expression's node is
// given the target type, as a plain type constraint does.
#include <algorithm>

#include "typing/types/btype.h"
#include "typing/types/ctype.h"
#include "typing/types/ident.h"
#include "typing/types/predef.h"
#include "typing/core/typecore.h"
#include "utils/misc.h"

namespace Typecore {

namespace {

using Typedtree::expression;
using Typedtree::expression_desc;
using Typedtree::expression_tag;

// The out-of-line part of an object form's description, made for it.
Typedtree::expression_rare& rare_part(expression_desc& d) {
  auto* r = Arena::make<Typedtree::expression_rare>();
  d.rare = r;
  return *r;
}

[[noreturn]] void fail(const Location::t& loc, error_tag tag, const std::string& s = {}) {
  error e{tag};
  e.s = s;
  raise(loc, e);
}


Env::pathed<value_description*> lookup_value(const std::string& name, Env::env env) {
  return Env::lookup_value_by_longident(Longident::Lident(name), env);
}

bool is_self_value(const expression* e) {
  return e->exp_desc.tag == expression_tag::Texp_ident && e->exp_desc.val &&
         e->exp_desc.val->val_kind->tag == value_kind_tag::Val_self;
}

// super#m: the ancestor's method value applied to self.
const expression* type_ancestor_call(Env::env env, const Parsetree::expression* se,
                                     const expression* obj, const std::string& name,
                                     type_expr*& method_type) {
  const value_kind* k = obj->exp_desc.val->val_kind;
  const auto& anc = k->anc;
  auto it = std::find_if(anc.begin(), anc.end(),
                         [&](const std::pair<std::string, Ident::t*>& m) { return m.first == name; });
  if (it == anc.end()) fail(obj->exp_loc, error_tag::Undefined_inherited_method, name);
  Ident::t* method_id = it->second;
  value_description* selfpat = lookup_value("selfpat-" + k->name, env).second;
  if (selfpat->val_kind->tag != value_kind_tag::Val_self)
    throw Assert_failure("typing/typecore.ml", 1518, 18);
  const Path::t* self_path = lookup_value("self-" + k->name, env).first;
  method_type = Ctype::find_or_add_self_method(env, name, Asttypes::private_flag::Private,
                                               selfpat->val_kind->meths,
                                               selfpat->val_kind->self_type)
                    .second;
  type_expr* m = fresh_variable();
  auto [self_type, result] = Ctype::split_function_type(env, m, "");
  unify_types(env, self_type, selfpat->val_type);
  unify_types(env, result, Ctype::instantiate(method_type));

  expression_desc fd = edesc(expression_tag::Texp_ident);
  fd.path = Path::Pident(method_id);
  fd.val = make_value(m, Val_reg());
  fd.info = Arena::make<Typedtree::instance_info>();
  // The method's identifier is part of the call, not an expression of the
  // source: it is not recorded for the annotation file.
  expression* f = make_expression(std::move(fd), se->pexp_loc, m, env);
  expression_desc sd = edesc(expression_tag::Texp_ident);
  sd.path = self_path;
  sd.val = selfpat;
  sd.info = Arena::make<Typedtree::instance_info>();
  expression* self = make_expression(std::move(sd), obj->exp_loc, selfpat->val_type, env);
  expression_desc ad = edesc(expression_tag::Texp_apply);
  ad.e1 = f;
  ad.args.emplace_back(self, Typedtree::optional::Required);
  return node(std::move(ad), se, nullptr, env);
}

// The type of a method call's result, from the method's type.
type_expr* send_result_type(Env::env env, const Parsetree::expression* se, type_expr* method_type) {
  type_expr* r = Btype::representative(method_type);
  switch (r->desc->tag()) {
    case desc_tag::Tvar: {
      // Known only from this use: the method gets a monomorphic type.
      type_expr* v = fresh_variable();
      unify_types(env, Ctype::instantiate(method_type), Ctype::new_type(Tpoly(v, {})));
      return v;
    }
    case desc_tag::Tpoly:
      if (r->desc->args().empty()) return Ctype::instantiate(r->desc->t1());
      if (principal() && r->level != Btype::generalised_level)
        warn(se->pexp_loc,
             Warnings::t(Warnings::t::kind::Not_principal, "this use of a polymorphic method"));
      return Ctype::instantiate_polymorphic(false, r->desc->args(), r->desc->t1()).second;
    default:
      throw Assert_failure("typing/typecore.ml", 1544, 16);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Identifiers of instance variables and of self.

const expression* type_class_value_ident(Env::env env, const Parsetree::expression* se,
                                         const Path::t* path, const value_description* desc,
                                         type_expr* instance) {
  const value_kind* k = desc->val_kind;
  const Path::t* self_path = lookup_value("self-" + k->name, env).first;
  if (k->tag == value_kind_tag::Val_ivar) {
    expression_desc d = edesc(expression_tag::Texp_instvar);
    d.path = self_path;
    rare_part(d).path2 = path;
    return node(std::move(d), se, instance, env);
  }
  VIRLA_CHECK(k->tag == value_kind_tag::Val_self, "type_class_value_ident: not a class value");
  expression_desc d = edesc(expression_tag::Texp_ident);
  d.path = self_path;
  d.val = desc;
  d.info = Arena::make<Typedtree::instance_info>();
  return node(std::move(d), se, instance, env);
}

// ---------------------------------------------------------------------------
// Method calls.

const expression* type_send(Env::env env, Kset::t* set, const Parsetree::expression* se) {
  const auto& s = Parsetree::as<Parsetree::Pexp_send>(se->pexp_desc);
  level_scope lv;
  if (principal()) lv.enter();
  const expression* obj = infer_expression(env, set, s.exp);
  try {
    const expression* result = nullptr;
    type_expr* method_type = nullptr;
    expression_desc d = edesc(expression_tag::Texp_send);
    d.e1 = obj;
    value_kind_tag kind = obj->exp_desc.tag == expression_tag::Texp_ident && obj->exp_desc.val
                              ? obj->exp_desc.val->val_kind->tag
                              : value_kind_tag::Val_reg;
    if (kind == value_kind_tag::Val_self) {
      const value_kind* k = obj->exp_desc.val->val_kind;
      auto [id, ty] = Ctype::find_or_add_self_method(env, s.meth, Asttypes::private_flag::Private,
                                                     k->meths, k->self_type);
      method_type = ty;
      if (Btype::representative(method_type)->desc->tag() == desc_tag::Tvar)
        warn(se->pexp_loc,
             Warnings::t(Warnings::t::kind::Undeclared_virtual_method, s.meth));
      rare_part(d).method = Typedtree::meth{Typedtree::meth_tag::Tmeth_val, "", id};
    } else if (kind == value_kind_tag::Val_anc) {
      result = type_ancestor_call(env, se, obj, s.meth, method_type);
    } else {
      rare_part(d).method = Typedtree::meth{Typedtree::meth_tag::Tmeth_name, s.meth, nullptr};
      method_type =
          Ctype::find_method_type(env, s.meth, Asttypes::private_flag::Public, obj->exp_type);
    }
    if (principal()) {
      lv.leave();
      Ctype::generalize_structure_at_current_level(method_type);
    }
    type_expr* ty = send_result_type(env, se, method_type);
    if (result) {
      mut(result)->exp_type = ty;
      return result;
    }
    return node(std::move(d), se, ty, env);
  } catch (const Ctype::Unify&) {
    error e{error_tag::Undefined_method};
    e.t1 = obj->exp_type;
    e.s = s.meth;
    raise(obj->exp_loc, e);
  }
}

// ---------------------------------------------------------------------------
// Object creation.

const expression* type_new(Env::env env, const Parsetree::expression* se) {
  const Longident::t* lid = Parsetree::as<Parsetree::Pexp_new>(se->pexp_desc).lid;
  Env::pathed<class_declaration*> found;
  try {
    found = Env::lookup_class_by_longident(lid, env);
  } catch (const Not_found&) {
    error e{error_tag::Unbound_class};
    e.lid = lid;
    raise(se->pexp_loc, e);
  }
  const class_declaration* decl = found.second;
  if (!decl->cty_new) {
    error e{error_tag::Virtual_class};
    e.lid = lid;
    raise(se->pexp_loc, e);
  }
  expression_desc d = edesc(expression_tag::Texp_new);
  d.path = found.first;
  rare_part(d).cls = decl;
  return node(std::move(d), se, Ctype::instantiate(decl->cty_new), env);
}

// ---------------------------------------------------------------------------
// Instance variables: assignment and the copy of self with new values.

const expression* type_setinstvar(Env::env env, Kset::t* set, const Parsetree::expression* se) {
  const auto& s = Parsetree::as<Parsetree::Pexp_setinstvar>(se->pexp_desc);
  try {
    auto [path, desc] = lookup_value(s.name, env);
    const value_kind* k = desc->val_kind;
    if (k->tag != value_kind_tag::Val_ivar)
      fail(se->pexp_loc, error_tag::Unbound_instance_variable, s.name);
    if (k->mut != Asttypes::mutable_flag::Mutable)
      fail(se->pexp_loc, error_tag::Instance_variable_not_mutable, s.name);
    expression_desc d = edesc(expression_tag::Texp_setinstvar);
    d.e1 = check_expression_against(std::nullopt, env, set, s.val,
                                    Ctype::instantiate(desc->val_type));
    d.path = lookup_value("self-" + k->name, env).first;
    rare_part(d).path2 = path;
    return node(std::move(d), se, Ctype::instantiate(Predef::unit_type), env);
  } catch (const Not_found&) {
    fail(se->pexp_loc, error_tag::Unbound_instance_variable, s.name);
  }
}

const expression* type_override(Env::env env, Kset::t* set, const Parsetree::expression* se) {
  const auto& fields = Parsetree::as<Parsetree::Pexp_override>(se->pexp_desc).fields;
  // A name given twice: reading from the end, the first name that appears
  // again after it.
  for (std::size_t i = fields.size(); i-- > 0;)
    for (std::size_t j = i + 1; j < fields.size(); ++j)
      if (fields[i].name == fields[j].name)
        fail(se->pexp_loc, error_tag::Value_multiply_overridden, fields[i].name);
  Env::pathed<value_description*> self, selfpat;
  try {
    self = lookup_value("self-*", env);
    selfpat = lookup_value("selfpat-*", env);
  } catch (const Not_found&) {
    fail(se->pexp_loc, error_tag::Outside_class);
  }
  const value_kind* k = selfpat.second->val_kind;
  if (k->tag != value_kind_tag::Val_self) throw Assert_failure("typing/typecore.ml", 1626, 16);
  expression_desc d = edesc(expression_tag::Texp_override);
  d.path = self.first;
  Typedtree::expression_rare& overrides = rare_part(d);
  for (const Parsetree::override_field& f : fields) {
    try {
      auto it = k->vars->find(f.name);
      if (it == k->vars->end()) throw Not_found();
      Ident::t* id = std::get<0>(it->second);
      type_expr* ty = std::get<3>(it->second);
      const expression* v =
          check_expression_against(std::nullopt, env, set, f.exp, Ctype::instantiate(ty));
      overrides.overrides.emplace_back(Path::Pident(id), v);
    } catch (const Not_found&) {
      fail(se->pexp_loc, error_tag::Unbound_instance_variable, f.name);
    }
  }
  return node(std::move(d), se, selfpat.second->val_type, env);
}

// ---------------------------------------------------------------------------
// Immediate objects.

const expression* type_immediate_object(Env::env env, const Parsetree::expression* se) {
  const auto& o = Parsetree::as<Parsetree::Pexp_object>(se->pexp_desc);
  if (!hooks.type_object) {
    error e{error_tag::Unsupported_form};
    e.s = "Immediate objects";
    raise(se->pexp_loc, e);
  }
  Location::t loc(se->pexp_loc);
  object_structure r = hooks.type_object(env, loc, &o.str);
  expression_desc d = edesc(expression_tag::Texp_object);
  Typedtree::expression_rare& obj = rare_part(d);
  obj.obj = r.str;
  obj.obj_sig = r.sign;
  obj.names = std::move(r.meths);
  return node(std::move(d), se, r.sign->cty_self, env);
}

// ---------------------------------------------------------------------------
// Coercions.

const expression* type_coercion(Env::env env, Kset::t* set, const Parsetree::expression* se) {
  const auto& c = Parsetree::as<Parsetree::Pexp_constraint>(se->pexp_desc);
  Location::t loc(se->pexp_loc);
  if (c.ty) {
    // (e : t1 :> t2): t1 must be a subtype of t2.
    auto [ty1, globalize1] = hooks.translate_type_delayed(env, c.ty);
    auto [ty2, globalize2] = hooks.translate_type_delayed(env, c.coerce);
    try {
      std::function<void()> enforce = Ctype::subtype_constraints(env, ty1, ty2);
      globalize1();
      globalize2();
      enforce();
    } catch (const Ctype::Subtype& s) {
      error e{error_tag::Not_subtype};
      e.tr = s.tr1;
      e.tr2 = s.tr2;
      raise(loc, e);
    }
    const expression* a = check_expression_against(std::nullopt, env, set, c.exp, ty1);
    mut(a)->exp_type = ty2;
    mut(a)->exp_env = env;
    return a;
  }
  // (e :> t2): e's type must fit the largest supertype of t2.
  auto [ty2, globalize] = hooks.translate_type_delayed(env, c.coerce);
  const expression* a = infer_expression(env, set, c.exp);
  type_expr* target = Btype::representative(ty2);
  if (is_self_value(a) && !cells.self_coercions.empty() &&
      target->desc->tag() == desc_tag::Tconstr &&
      Path::equal(target->desc->path(), cells.self_coercions.back().first)) {
    // Self coerced to its own class: checked by the class typer once the
    // class is complete.
    std::vector<Location::t>* locs = cells.self_coercions.back().second;
    locs->insert(locs->begin(), loc);
    globalize();
  } else {
    try {
      auto [widened, not_general] = Ctype::largest_supertype(env, ty2);
      globalize();
      try {
        unify_types(env, a->exp_type, widened);
      } catch (const Ctype::Unify& u) {
        error e{error_tag::Coercion_failure};
        e.t1 = ty2;
        e.t2 = Ctype::expand_head_forget_object_name(env, ty2);
        e.tr = u.tr;
        e.flag = not_general;
        raise(a->exp_loc, e);
      }
    } catch (const Ctype::Unify& u) {
      // The target itself has no supertype to widen to. The trace names
      // only the offending node; the message needs a pair of sides.
      error e{error_tag::Coercion_failure};
      e.t1 = ty2;
      e.t2 = Ctype::expand_head_forget_object_name(env, ty2);
      e.tr = u.tr;
      if (e.tr.size() < 2) e.tr.emplace_back(ty2, e.t2);
      e.flag = false;
      raise(a->exp_loc, e);
    }
  }
  mut(a)->exp_type = ty2;
  mut(a)->exp_env = env;
  return a;
}

}  // namespace Typecore
