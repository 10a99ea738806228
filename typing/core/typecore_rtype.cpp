// Run-time type expressions ([: t :]) and type declarations used as values
// (typedecl t).
//
// A run-time type expression is its type translated on a fresh variable
// state, its identifiers (^x: the run-time type held by the value x) typed
// as values of type Rtype.type_expr and standing as Tpath nodes in the
// type. A type declaration used as a value reads the run-time declaration
// bound at the type's own path, or for a predefined type the value of the
// same name in Builtintypes.
#include "typing/core/kset.h"
#include "typing/core/typecore.h"
#include "typing/core/typertype.h"
#include "typing/types/btype.h"
#include "typing/types/predef.h"
#include "utils/clflags.h"

namespace Typecore {

using Typedtree::expression;
using Typedtree::expression_tag;

namespace {

[[noreturn]] void unbound_value(const Location::t& loc, const Longident::t* lid) {
  error e{error_tag::Unbound_value};
  e.lid = lid;
  raise(loc, e);
}

}  // namespace

const expression* type_rtype_expression(Env::env env, Kset::t* set, const Parsetree::expression* se) {
  const Parsetree::core_type* t = Parsetree::as<Parsetree::Pexp_rtype>(se->pexp_desc).ty;
  auto handler = [env, set, t](const Location::t&, const Longident::t* lid) -> type_expr* {
    Parsetree::expression* id =
        Parsetree::make<Parsetree::expression>(Parsetree::desc<Parsetree::Pexp_ident>(lid), t->ptyp_loc);
    const expression* e = check_expression_against(std::nullopt, env, set, id, Typertype::rtype_type_expr());
    // An instance variable holds no value that a path can name: the
    // identifier names no value here.
    if (e->exp_desc.tag != expression_tag::Texp_ident) unbound_value(t->ptyp_loc, lid);
    return Btype::new_type_at_level(Ctype::current_level, Tpath(e->exp_desc.path));
  };
  type_expr* ty = hooks.translate_runtime_type(handler, env, t);
  Typedtree::expression_desc d = edesc(expression_tag::Texp_rtype);
  d.type = ty;
  return node(std::move(d), se, Typertype::rtype_type_expr(), env);
}

const expression* type_typedecl_expression(Env::env env, const Parsetree::expression* se) {
  const Longident::t* lid = Parsetree::as<Parsetree::Pexp_typedecl>(se->pexp_desc).lid;
  const Path::t* p;
  try {
    p = Env::lookup_type_by_longident(lid, env).first;
  } catch (const Not_found&) {
    hooks.unbound_type_constructor(se->pexp_loc, lid);
    throw;
  }
  if (Clflags::nobuiltintypes) {
    Typedtree::expression_desc d = edesc(expression_tag::Texp_typedecl);
    d.path = p;
    return node(std::move(d), se, Typertype::rtype_type_declaration(env), env);
  }
  try {
    type_expr* dt = Typertype::rtype_type_declaration(Env::empty_env);
    const Path::t* q = p;
    const auto& builtins = Predef::builtin_type_paths;
    if (std::any_of(builtins.begin(), builtins.end(), [p](const Path::t* b) { return Path::equal(b, p); })) {
      if (p->kind != Path::Kind::Pident) throw Assert_failure("typing/typecore.ml", 1733, 8);
      q = Env::lookup_value_by_longident(Longident::Ldot(Longident::Lident("Builtintypes"), p->ident->name),
                                         Env::empty_env)
              .first;
    }
    Typedtree::expression_desc d = edesc(expression_tag::Texp_ident);
    d.path = q;
    d.val = Types::make_value(dt, Types::Val_reg());
    d.info = ::Arena::make<Typedtree::instance_info>();
    return node(std::move(d), se, dt, env);
  } catch (const Not_found&) {
    unbound_value(se->pexp_loc, lid);
  }
}

}  // namespace Typecore
