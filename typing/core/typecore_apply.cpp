// Typing of applications and their labelled, optional and positional
// arguments.
//
// The function's type is walked arrow by arrow. Each parameter takes the
// argument with its label (or, when labels are ignored, the next positional
// one); an optional parameter with no argument is eliminated when some
// unlabelled argument remains and skipped otherwise, and skipped parameters
// reappear in the result type. Arguments are not typed while they are
// matched: each becomes a thunk, and all thunks are forced at the end in
// parameter order, so every label error is reported before any argument is
// typed. Arguments beyond the known arrows are typed against fresh arrows.
// A thunk is a small record of how to type its argument, not a closure: an
// application makes one for every argument.
//
// An argument expected to be an unlabelled function whose own type starts
// with optional parameters is eta-expanded with those parameters passed as
// None ("fun eta -> a None eta"), binding an expansive argument first.
#include <algorithm>
#include <cstddef>

#include "parsing/location.h"
#include "typing/types/btype.h"
#include "typing/types/predef.h"
#include "typing/core/typecore.h"
#include "utils/clflags.h"
#include "utils/misc.h"

namespace Typecore {

namespace {

using Typedtree::expression;
using Typedtree::expression_desc;
using Typedtree::expression_tag;
using Typedtree::optional;
using W = Warnings::t::kind;

// The arguments still to match, with their labels as the parse tree keeps
// them: a label is interned, so the lists copy pointers, and matching takes
// an argument out of its list in place. A few arguments fit on the frame.
using parse_arg = std::pair<Asttypes::label, const Parsetree::expression*>;
using parse_args = frame_list<parse_arg, 6>;

// A label without its optional mark ("?").
std::string_view without_mark(std::string_view l) { return !l.empty() && l[0] == '?' ? l.substr(1) : l; }

// The position of the first argument labelled NAME (with or without the
// optional mark), or -1.
std::ptrdiff_t find_labelled(std::string_view name, const parse_args& l) {
  for (std::size_t i = 0; i < l.size(); ++i)
    if (without_mark(l[i].first) == name) return static_cast<std::ptrdiff_t>(i);
  return -1;
}

// An argument matched to a parameter, typed when forced.
struct thunk {
  enum class how {
    skipped,   // no argument: the parameter is omitted
    argument,  // exp against the parameter type
    some_of,   // exp for an optional parameter, wrapped in Some
    none_of,   // None for an eliminated optional parameter
    beyond     // exp past the known arrows, against a fresh arrow's parameter
  };
  how kind = how::skipped;
  const Parsetree::expression* exp = nullptr;
  type_expr* type = nullptr;  // the parameter type
  bool optional_label = false;  // beyond: the argument's label is optional
};

struct omitted_param {
  std::string label;
  type_expr* type;
  int level;
};

bool is_primitive_named(const expression* f, const char* name) {
  if (f->exp_desc.tag != expression_tag::Texp_ident) return false;
  const value_kind* k = f->exp_desc.val->val_kind;
  return k->tag == value_kind_tag::Val_prim && k->prim->prim_name == name;
}

[[noreturn]] void wrong_label(const Location::t& loc, const std::string& l, type_expr* t) {
  error e{error_tag::Apply_wrong_label};
  e.s = l;
  e.t1 = t;
  raise(loc, e);
}

// Wraps r in the omitted parameters, the first omitted outermost.
type_expr* omitted_result_type(const std::vector<omitted_param>& omitted, type_expr* r) {
  for (const omitted_param& p : omitted)  // newest first
    r = Btype::new_type_at_level(p.level, Tarrow(p.label, p.type, r, Cok()));
  return r;
}

struct application {
  Env::env env;
  Kset::t* set;
  const expression* f;
  bool ignore_labels;
  bool warned = false;
  frame_list<std::pair<thunk, optional>, 6> args;              // in parameter order
  std::vector<omitted_param> omitted;                           // newest first
  std::vector<omitted_param> eliminated;                        // newest first

  void principality_warning(int level, Parsetree::src_loc loc, W k, const char* what) {
    if (warned || !principal() || level == Btype::generalised_level) return;
    warned = true;
    warn(loc, Warnings::t(k, what));
  }

  static thunk check_against(const Parsetree::expression* a, type_expr* t) {
    return {thunk::how::argument, a, t};
  }

  const expression* force(const thunk& k) {
    switch (k.kind) {
      case thunk::how::skipped: return nullptr;
      case thunk::how::argument: return type_argument_expression(env, set, k.exp, k.type);
      case thunk::how::some_of:
        return option_some_expression(type_argument_expression(env, set, k.exp, option_argument_type(env, k.type)));
      case thunk::how::none_of: return option_none_expression(Ctype::instantiate(k.type), Typedtree::no_loc());
      case thunk::how::beyond: {
        const expression* e = check_expression_against(std::nullopt, env, set, k.exp, k.type);
        if (k.optional_label) unify_expression_type(env, e, option_type(fresh_variable()));
        return e;
      }
    }
    return nullptr;
  }

  std::pair<Typedtree::arg_list, type_expr*> labelled(type_expr* fty, type_expr* blamed,
                                                      parse_args& sargs, parse_args& more) {
    type_expr* ty = fty;
    for (;;) {
      type_expr* h = expand_head(env, ty);
      if (h->desc->tag() != desc_tag::Tarrow ||
          Btype::commutable_representative(h->desc->commu())->tag != commutable_tag::Cok ||
          (sargs.empty() && more.empty()))
        break;
      const std::string& l = h->desc->name();
      type_expr* t = h->desc->t1();
      type_expr* r = h->desc->t2();
      int lv = h->level;
      bool optional_param = Btype::label_is_optional(l);
      thunk arg;
      bool skipped = false;
      if (ignore_labels && !optional_param) {
        if (!sargs.empty()) wrong_label(sargs.front().second->pexp_loc, sargs.front().first, blamed);
        if (more.empty()) throw Assert_failure("typing/typecore.ml", 2016, 24);
        auto [l2, a] = more.front();
        if (std::string_view(l2) != l && !l2.empty()) wrong_label(a->pexp_loc, l2, h);
        arg = check_against(a, t);
        more.erase(more.begin());
      } else {
        arg = match_parameter(l, t, lv, sargs, more, skipped);
      }
      args.emplace_back(arg, optional_param ? optional::Optional : optional::Required);
      if (skipped) omitted.insert(omitted.begin(), {l, t, lv});
      if (sargs.empty()) blamed = r;
      ty = r;
    }
    if (ignore_labels && !sargs.empty())
      wrong_label(sargs.front().second->pexp_loc, sargs.front().first, blamed);
    sargs.append(more.begin(), more.end());
    return unknown(instance(ty), sargs);
  }

  static bool has_unlabelled(const parse_args& l) {
    return std::any_of(l.begin(), l.end(), [](const auto& a) { return a.first.empty(); });
  }

  // Takes the argument labelled like parameter L out of sargs, or else out
  // of more, where the unlabelled arguments before it move to sargs.
  std::optional<parse_arg> take_labelled(const std::string& l, int lv, parse_args& sargs, parse_args& more) {
    std::string_view name = without_mark(l);
    if (std::ptrdiff_t i = find_labelled(name, sargs); i >= 0) {
      parse_arg x = sargs[i];
      if (i > 0) principality_warning(lv, x.second->pexp_loc, W::Not_principal, "commuting this argument");
      sargs.erase(sargs.begin() + i);
      return x;
    }
    std::ptrdiff_t j = find_labelled(name, more);
    if (j < 0) return std::nullopt;
    parse_arg x = more[j];
    if (j > 0 || !sargs.empty())
      principality_warning(lv, x.second->pexp_loc, W::Not_principal, "commuting this argument");
    sargs.append(more.begin(), more.begin() + j);
    more.erase(more.begin(), more.begin() + j + 1);
    return x;
  }

  thunk match_parameter(const std::string& l, type_expr* t, int lv, parse_args& sargs, parse_args& more,
                        bool& skipped) {
    std::optional<parse_arg> found = take_labelled(l, lv, sargs, more);
    if (found) {
      const Parsetree::expression* a = found->second;
      if (!Btype::label_is_optional(l) || Btype::label_is_optional(found->first))
        return check_against(a, t);
      principality_warning(lv, a->pexp_loc, W::Not_principal, "using an optional argument here");
      return {thunk::how::some_of, a, t};
    }
    if (Btype::label_is_optional(l) && (has_unlabelled(sargs) || has_unlabelled(more))) {
      principality_warning(lv, f->exp_loc, W::Without_principality, "eliminated optional argument");
      eliminated.insert(eliminated.begin(), {l, t, lv});
      return {thunk::how::none_of, nullptr, t};
    }
    principality_warning(lv, f->exp_loc, W::Without_principality, "commuted an argument");
    skipped = true;
    return {};
  }

  [[noreturn]] void unknown_error(type_expr* h, const std::string& l1, const Parsetree::expression* a) {
    type_expr* g = h->desc->tag() == desc_tag::Tarrow ? Ctype::new_type(h->desc) : h;
    std::vector<omitted_param> all = omitted;
    all.insert(all.end(), eliminated.begin(), eliminated.end());
    type_expr* r = omitted_result_type(all, g);
    if (Btype::representative(r)->desc->tag() != desc_tag::Tarrow) {
      error e{error_tag::Apply_non_function};
      e.t1 = expand_head(env, f->exp_type);
      raise(f->exp_loc, e);
    }
    auto [labels, ends_in_var] = function_type_labels(env, g);
    if (!Clflags::classic &&
        (std::find(labels.begin(), labels.end(), l1) != labels.end() || ends_in_var))
      raise(f->exp_loc, error{error_tag::Incoherent_label_order});
    wrong_label(a->pexp_loc, l1, r);
  }

  std::pair<Typedtree::arg_list, type_expr*> unknown(type_expr* ty, const parse_args& rest) {
    for (const auto& [label, a] : rest) {
      const std::string& l1 = label;
      type_expr* h = expand_head(env, ty);
      type_expr *t1, *t2;
      if (h->desc->tag() == desc_tag::Tvar) {
        t1 = fresh_variable();
        t2 = fresh_variable();
        if (h->level >= t1->level && !is_primitive_named(f, "%identity"))
          warn(a->pexp_loc, Warnings::t(W::Unused_argument));
        unify_types(env, h, Ctype::new_type(Tarrow(l1, t1, t2, Clink(new_commutable_cell(Cunknown())))));
      } else if (h->desc->tag() == desc_tag::Tarrow &&
                 (h->desc->name() == l1 ||
                  (Clflags::classic && l1.empty() && !Btype::label_is_optional(h->desc->name())))) {
        t1 = h->desc->t1();
        t2 = h->desc->t2();
      } else {
        unknown_error(h, l1, a);
      }
      bool opt = Btype::label_is_optional(l1);
      args.emplace_back(thunk{thunk::how::beyond, a, t1, opt}, opt ? optional::Optional : optional::Required);
      ty = t2;
    }
    // Forced in parameter order, the order in which they were matched.
    Typedtree::arg_list out;
    out.reserve(args.size());
    for (const auto& [arg, opt] : args) out.emplace_back(force(arg), opt);
    return {std::move(out), instance(omitted_result_type(omitted, ty))};
  }
};

bool labels_are_ignored(Env::env env, const expression* f, const Parsetree::list<Parsetree::label_arg>& sargs) {
  if (Clflags::classic) return true;
  std::size_t required = 0;
  bool some_named = false;
  bool ends_in_var = for_each_function_label(env, f->exp_type, [&](const std::string& l) {
    if (Btype::label_is_optional(l)) return;
    ++required;
    some_named = some_named || !l.empty();
  });
  if (ends_in_var) return false;
  if (required != sargs.size() || !some_named) return false;
  for (const Parsetree::label_arg& a : sargs)
    if (!a.lbl.empty()) return false;
  warn(f->exp_loc, Warnings::t(W::Labels_omitted));
  return true;
}

// Brings the level of every argument type of the function type down to the
// current level, as the unification with a variable made for the purpose
// does (the variable is still made: node ids reach compiled interfaces).
void lower_argument_levels(Env::env env, type_expr* ty) {
  arrows_met visited;
  for (;;) {
    type_expr* h = expand_head(env, ty);
    if (h->desc->tag() != desc_tag::Tarrow) return;
    if (visited.contains(h)) return;
    Ctype::unify_fresh_variable(env, fresh_variable(), h->desc->t1());
    visited.add(h);
    ty = h->desc->t2();
  }
}

// The leading optional parameters of an argument's type, the last first.
struct optional_prefix {
  std::vector<std::pair<const expression*, optional>> nones;
  type_expr* stop;
  bool simple_result;
};

bool only_unlabelled(Env::env env, type_expr* t) {
  bool all_unlabelled = true;
  bool ends_in_var = for_each_function_label(env, t, [&](const std::string& l) { all_unlabelled = all_unlabelled && l.empty(); });
  return !ends_in_var && all_unlabelled;
}

optional_prefix leading_optionals(Env::env env, const expression* a) {
  optional_prefix r{{}, a->exp_type, false};
  type_expr* t = a->exp_type;
  for (;;) {
    type_expr* h = expand_head(env, t);
    if (h->desc->tag() == desc_tag::Tarrow && Btype::label_is_optional(h->desc->name())) {
      r.nones.insert(r.nones.begin(),
                     {option_none_expression(Ctype::instantiate(h->desc->t1()), a->exp_loc),
                      optional::Optional});
      t = h->desc->t2();
      continue;
    }
    if (h->desc->tag() == desc_tag::Tarrow && (h->desc->name().empty() || Clflags::classic))
      return {r.nones, h, only_unlabelled(env, h->desc->t2())};
    if (h->desc->tag() == desc_tag::Tvar) return {r.nones, h, false};
    return {{}, a->exp_type, false};
  }
}

const expression* eta_expand(Env::env env, const expression* x,
                             const std::vector<std::pair<const expression*, optional>>& nones,
                             type_expr* arg, type_expr* res, type_expr* fty) {
  Ident::t* id = Ident::create_fresh("eta");
  Typedtree::pattern_desc pd = pdesc(Typedtree::pattern_tag::Tpat_var);
  pd.id = id;
  const Typedtree::pattern* pat = make_pattern(pd, Typedtree::no_loc(), arg, env);
  expression_desc vd = edesc(expression_tag::Texp_ident);
  vd.path = Path::Pident(id);
  vd.val = make_value(arg, Val_reg());
  vd.info = Arena::make<Typedtree::instance_info>();
  const expression* var = make_expression(vd, Typedtree::no_loc(), arg, env);
  expression_desc ad = edesc(expression_tag::Texp_apply);
  ad.e1 = x;
  // The list holds the last eliminated parameter first: the application
  // passes them in parameter order.
  for (auto it = nones.rbegin(); it != nones.rend(); ++it) ad.args.push_back(*it);
  ad.args.emplace_back(var, optional::Required);
  const expression* app = make_expression(ad, x->exp_loc, res, x->exp_env);
  expression_desc fd = edesc(expression_tag::Texp_function);
  fd.cases = {{pat, app}};
  fd.part = Typedtree::partial::Total;
  return make_expression(fd, x->exp_loc, fty, x->exp_env);
}

}  // namespace

namespace {

// An argument expected to be an unlabelled function (the frame of the
// common path stays small, since arguments nest as deep as the data).
[[gnu::noinline]] const expression* type_function_argument(Env::env env, Kset::t* set,
                                                           const Parsetree::expression* sa,
                                                           type_expr* t, type_expr* h) {
  type_expr* arg = h->desc->t1();
  type_expr* res = h->desc->t2();
  int lv = h->level;
  if (principal()) Ctype::enter_definition_level();
  const expression* a = infer_expression(env, set, sa);
  if (principal()) {
    Ctype::leave_definition_level();
    Ctype::generalize_structure_at_current_level(a->exp_type);
  }
  optional_prefix pre = leading_optionals(env, a);
  bool warn_now = principal() && (lv != Btype::generalised_level ||
                                  Btype::representative(pre.stop)->level != Btype::generalised_level);
  expression* ai = mut(a);
  ai->exp_type = instance(a->exp_type);
  type_expr* fi = instance(pre.stop);
  if (!pre.simple_result && !only_unlabelled(env, res)) {
    unify_expression_type(env, ai, t);
    return ai;
  }
  unify_expression_type(env, make_expression(ai->exp_desc, ai->exp_loc, fi, ai->exp_env), t);
  if (pre.nones.empty()) return ai;
  if (warn_now) warn(sa->pexp_loc, Warnings::t(W::Without_principality, "eliminated optional argument"));
  if (is_nonexpansive_expression(ai)) return eta_expand(env, ai, pre.nones, arg, res, fi);
  Ident::t* id = Ident::create_fresh("let");
  Typedtree::pattern_desc pd = pdesc(Typedtree::pattern_tag::Tpat_var);
  pd.id = id;
  const Typedtree::pattern* pat = make_pattern(pd, Typedtree::no_loc(), ai->exp_type, env);
  expression_desc vd = edesc(expression_tag::Texp_ident);
  vd.path = Path::Pident(id);
  vd.val = make_value(ai->exp_type, Val_reg());
  vd.info = Arena::make<Typedtree::instance_info>();
  const expression* var = make_expression(vd, Typedtree::no_loc(), ai->exp_type, env);
  expression_desc ld = edesc(expression_tag::Texp_let);
  ld.rec = Asttypes::rec_flag::Nonrecursive;
  ld.cases = {{pat, ai}};
  ld.e1 = eta_expand(env, var, pre.nones, arg, res, fi);
  return record_expression_annotation(make_expression(ld, ai->exp_loc, fi, ai->exp_env));
}

}  // namespace

const expression* type_argument_expression(Env::env env, Kset::t* set, const Parsetree::expression* sa,
                                           type_expr* expected) {
  type_expr* t = instance(expected);
  type_expr* h = expand_head(env, expected);
  if (sa->pexp_desc->tag == Parsetree::expression_desc::Tag::Pexp_function &&
      !Btype::label_is_optional(Parsetree::as<Parsetree::Pexp_function>(sa->pexp_desc).lbl))
    return check_expression_against(std::nullopt, env, set, sa, t);
  if (h->desc->tag() != desc_tag::Tarrow || !h->desc->name().empty())
    return check_expression_against(std::nullopt, env, set, sa, t);
  return type_function_argument(env, set, sa, t, h);
}

std::pair<Typedtree::arg_list, type_expr*> type_application(
    Env::env env, Kset::t* set, const expression* f, const Parsetree::list<Parsetree::label_arg>& sargs) {
  if (is_primitive_named(f, "%ignore") && sargs.size() == 1 && sargs.front().lbl.empty()) {
    auto [targ, tres] = Ctype::split_function_type(env, instance(f->exp_type), "");
    const expression* a = check_expression_against(std::nullopt, env, set, sargs.front().exp, targ);
    type_expr* h = expand_head(env, a->exp_type);
    if (h->desc->tag() == desc_tag::Tarrow)
      warn(a->exp_loc, Warnings::t(W::Partial_application));
    else if (h->desc->tag() == desc_tag::Tvar)
      add_delayed_check([env, a] { check_application_result(env, false, a); });
    return {{{a, optional::Required}}, tres};
  }
  bool ignore = labels_are_ignored(env, f, sargs);
  // The working lists of an application live on its frame: a few
  // arguments fit in place, more take memory from the heap.
  parse_args all, none;
  all.reserve(sargs.size());
  for (const Parsetree::label_arg& a : sargs) all.emplace_back(a.lbl, a.exp);
  application app{env, set, f, ignore, false, {}, {}, {}};
  app.args.reserve(sargs.size());
  if (ignore) return app.labelled(f->exp_type, f->exp_type, none, all);
  return app.labelled(f->exp_type, f->exp_type, all, none);
}

const expression* type_apply(Env::env env, Kset::t* set, const Parsetree::expression* se) {
  const auto& ap = Parsetree::as<Parsetree::Pexp_apply>(se->pexp_desc);
  level_scope g;
  g.enter();
  if (principal()) g.enter();
  const expression* f = infer_expression(env, set, ap.fn);
  if (principal()) {
    g.leave();
    Ctype::generalize_structure(Ctype::current_level, f->exp_type);
  }
  type_expr* fty = instance(f->exp_type);
  g.leave();
  // The instance only lowers the argument types; the application itself
  // reads f's own type, whose levels tell principal from non-principal uses.
  lower_argument_levels(env, fty);
  g.enter();
  auto [args, res] = type_application(env, set, f, ap.args);
  g.leave();
  Ctype::unify_fresh_variable(env, fresh_variable(), f->exp_type);
  expression_desc d = edesc(expression_tag::Texp_apply);
  d.e1 = f;
  d.args = std::move(args);
  return record_expression_annotation(make_expression(std::move(d), se->pexp_loc, res, env));
}

}  // namespace Typecore
