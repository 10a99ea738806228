// Regular-expression literals ([/ ... /]).
//
// A literal is lexed and analysed at compile time. It denotes the function
//   fun _typ -> fun _groups -> object (_self)
//     inherit Regexp.result _typ _groups
//     method _1 = _self#_unsafe_group 1  ...  (one method per group, then
//     one per named group, named after it)
//   end
// typed as an ordinary expression; the literal's type is Regexp.t applied
// to the type of that object. The library's shapes are checked as they are
// used: a missing Regexp.t, one whose parameters are not exactly one, one
// that does not take the object's type, and the class typer's errors in the
// generated object are errors located on the literal.
#include <algorithm>
#include <string>
#include <tuple>

#include "typing/core/kset.h"
#include "typing/core/regexp.h"
#include "typing/core/typecore.h"
#include "typing/types/btype.h"

namespace Typecore {

using Typedtree::expression;
using Typedtree::expression_tag;

namespace {

namespace P = Parsetree;

// The position of the character at OFFSET in the text of a regexp literal
// whose body starts at BODY; lines are counted as the lexer counts them.
Lexing::position regexp_position(Lexing::position body, const std::string& text, int offset) {
  Lexing::position p = body;
  for (int j = 0; j < offset; ++j) {
    ++p.pos_cnum;
    char c = text[static_cast<std::size_t>(j)];
    if (c == '\r' && j + 1 < offset && text[static_cast<std::size_t>(j) + 1] == '\n') {
      ++j;
      ++p.pos_cnum;
      c = '\n';
    }
    if (c == '\n' || c == '\r') {
      ++p.pos_lnum;
      p.pos_bol = p.pos_cnum;
    }
  }
  return p;
}

// Lexes and analyses the literal; an error is a type error located in its
// text, or on the whole literal when it belongs to no range of the text.
std::pair<std::vector<Regexp::token>, Regexp::typ> analyse(const P::expression* se) {
  const std::string& text = P::as<P::Pexp_regexp>(se->pexp_desc).text.str();
  try {
    std::vector<Regexp::token> tokens = Regexp::tokens_of_string(text);
    Regexp::typ typ = Regexp::typ_of_tokens(tokens);
    return {std::move(tokens), std::move(typ)};
  } catch (const Regexp::error& re) {
    Location::t loc = se->pexp_loc;
    if (re.start >= 0 && !loc.loc_ghost) {
      Lexing::position body = loc.loc_start;
      body.pos_cnum += 2;  // "[/"
      loc.loc_start = regexp_position(body, text, re.start);
      loc.loc_end = regexp_position(body, text, std::max(re.end, re.start));
    }
    error e{error_tag::Regexp_error};
    e.s = Regexp::message(re);
    raise(loc, e);
  }
}

// The nodes of the literal's function. They take the literal's span as a
// ghost location: an error in them (the library's class result missing or
// of another shape) is reported on the literal, and they are not annotated.
struct builder {
  P::src_loc loc;

  P::expression* exp(P::expression_desc* d) const { return P::make<P::expression>(d, loc); }
  P::expression* ident(const char* name) const { return exp(P::desc<P::Pexp_ident>(Longident::Lident(name))); }
  P::pattern* var(const char* name) const {
    return P::make<P::pattern>(P::desc<P::Ppat_var>(P::interned(name)), loc);
  }
  P::expression* function(const char* param, P::expression* body) const {
    P::list<P::binding> cases;
    cases.push_back({var(param), body});
    return exp(P::desc<P::Pexp_function>(P::label(""), nullptr, std::move(cases)));
  }

  // method NAME = _self#_unsafe_group GROUP
  P::class_field* method(const std::string& name, int group) const {
    P::list<P::label_arg> args;
    args.push_back({P::label(""), exp(P::desc<P::Pexp_constant>(Asttypes::constant::of_int(group)))});
    P::expression* send = exp(P::desc<P::Pexp_send>(ident("_self"), P::interned("_unsafe_group")));
    P::expression* body = exp(P::desc<P::Pexp_apply>(send, std::move(args)));
    P::class_field* f = P::make<P::class_field>();
    f->tag = P::class_field::Tag::Pcf_meth;
    f->name = P::interned(name);
    f->priv = Asttypes::private_flag::Public;
    f->exp = exp(P::desc<P::Pexp_poly>(body, nullptr));
    f->loc = loc;
    return f;
  }

  P::expression* literal(const Regexp::typ& typ) const {
    P::list<P::label_arg> args;
    args.push_back({P::label(""), ident("_typ")});
    args.push_back({P::label(""), ident("_groups")});
    P::class_expr* result = P::make<P::class_expr>(
        P::desc<P::Pcl_constr>(Longident::Ldot(Longident::Lident("Regexp"), "result"), P::list<P::core_type*>()),
        loc);
    P::class_field* inherit = P::make<P::class_field>();
    inherit->tag = P::class_field::Tag::Pcf_inher;
    inherit->inher = P::make<P::class_expr>(P::desc<P::Pcl_apply>(result, std::move(args)), loc);
    P::list<P::class_field*> fields;
    fields.push_back(inherit);
    for (int i = 1; i <= typ.num_of_groups; ++i) fields.push_back(method("_" + std::to_string(i), i));
    for (const auto& [name, group] : typ.named_groups) fields.push_back(method(name, group));
    P::expression* object = exp(P::desc<P::Pexp_object>(P::class_structure{var("_self"), std::move(fields)}));
    return function("_typ", function("_groups", object));
  }
};

P::src_loc ghost(P::src_loc loc) {
  loc.set_ghost();
  return loc;
}

}  // namespace

const expression* type_regexp_expression(Env::env env, Kset::t* set, const P::expression* se) {
  auto [tokens, typ] = analyse(se);
  const expression* fn = infer_expression(env, set, builder{ghost(se->pexp_loc)}.literal(typ));

  const Longident::t* t_lid = Longident::Ldot(Longident::Lident("Regexp"), "t");
  const Path::t* path;
  const type_declaration* decl;
  try {
    std::tie(path, decl) = Env::lookup_type_by_longident(t_lid, env);
  } catch (const Not_found&) {
    hooks.unbound_type_constructor(se->pexp_loc, t_lid);
    throw;
  }
  type_list params;
  for (type_expr* p : decl->type_params) params.push_back(Ctype::copy_generic_nodes(p));
  Btype::restore_copied_types();
  if (params.size() != 1) {
    error e{error_tag::Regexp_type_arity};
    e.n1 = static_cast<int>(params.size());
    raise(se->pexp_loc, e);
  }
  type_expr* r = params.front();
  type_expr* ty = Ctype::new_type(Tconstr(path, {r}, new_memo_cell()));

  // The function's type is some b -> some a -> r: r is the object's type.
  type_expr* a = Ctype::new_variable();
  type_expr* b = Ctype::new_variable();
  Ctype::universal_pairs.clear();
  type_expr* shape = Ctype::new_type(Tarrow("", b, Ctype::new_type(Tarrow("", a, r, Cunknown())), Cunknown()));
  try {
    Ctype::unify_types(env, fn->exp_type, shape);
  } catch (const Ctype::Unify& u) {
    error e{error_tag::Expr_type_clash};
    e.tr = u.tr;
    raise(se->pexp_loc, e);
  }

  Typedtree::expression_desc d = edesc(expression_tag::Texp_regexp);
  auto* rare = ::Arena::make<Typedtree::expression_rare>();
  rare->text = P::as<P::Pexp_regexp>(se->pexp_desc).text.str();
  rare->tokens.reserve(tokens.size());
  for (Regexp::token& t : tokens) rare->tokens.push_back(::Arena::make<Regexp::token>(std::move(t)));
  rare->rtyp = ::Arena::make<Regexp::typ>(std::move(typ));
  d.rare = rare;
  d.e1 = fn;
  return node(std::move(d), se, ty, env);
}

}  // namespace Typecore
