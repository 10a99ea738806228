// Let-bindings, the check of recursive right-hand sides, functions and the
// defaults of optional arguments.
#include "bytecomp/translcore.h"
#include "bytecomp/translcore_internal.h"
#include "typing/core/typecore.h"

namespace Translcore {

using namespace Lambda;
namespace TT = Typedtree;
using TT::expression_tag;
using TT::pattern_tag;
using namespace detail;

// Turns let-bindings and function cases into lambda terms and decides which recursive right-hand
// sides are accepted. A recursive let is translated first and checked afterwards on the finished
// term, by a strict walk for the position that becomes the definition's value and a laxer one
// where a recursive name may merely be stored. For functions, push_defaults moves defaults inward
// on the typed tree, and transl_function merges nested functions into one parameter list. A
// parameter reuses the identifier of the first variable or alias pattern among the cases, or gets
// a fresh one.
Ident::t* param_ident_of_patterns(const std::string& dflt, const TT::case_list& cases) {
  for (const auto& c : cases) {
    const TT::pattern_desc& d = c.first->pat_desc;
    if (d.tag == pattern_tag::Tpat_var || d.tag == pattern_tag::Tpat_alias) return d.id;
  }
  return Ident::create_fresh(dflt);
}

term transl_let_bindings(Asttypes::rec_flag rf, const TT::case_list& bindings, term body) {
  if (rf != Asttypes::rec_flag::Recursive) {
    // Wrapping from the last binding to the first leaves the first outermost: p1 = a and p2 = b
    // give let p1 = a in let p2 = b in body. The Default flag takes this path too.
    for (size_t i = bindings.size(); i-- > 0;) {
      const auto& [pat, expr] = bindings[i];
      body = match_let(pat->pat_loc, transl_exp_with_flows(pat, expr), pat, body);
    }
    return body;
  }
  // All names are gathered before a right-hand side is checked, since it may refer to names bound
  // after it.
  std::vector<Ident::t*> ids;
  for (const auto& [pat, expr] : bindings) {
    if (pat->pat_desc.tag != pattern_tag::Tpat_var) throw Error(pat->pat_loc, error::Illegal_letrec_pat);
    ids.push_back(pat->pat_desc.id);
  }
  std::vector<std::pair<Ident::t*, term>> defs;
  for (size_t i = 0; i < bindings.size(); ++i) {
    const TT::expression* expr = bindings[i].second;
    term t = transl_exp_with_flows(bindings[i].first, expr);
    if (!check_letrec_rhs(ids, t)) throw Error(expr->exp_loc, error::Illegal_letrec_expr);
    defs.emplace_back(ids[i], t);
  }
  return Lletrec(std::move(defs), body);
}

// ---------------------------------------------------------------------------
// The check of recursive right-hand sides.

namespace {

using id_list = std::vector<Ident::t*>;

bool in_list(const Ident::t* id, const id_list& ids) {
  for (const Ident::t* i : ids)
    if (i == id) return true;
  return false;
}

bool mentions(term t, const id_list& ids) {
  if (ids.empty()) return false;
  for (Ident::t* v : free_variables(t))
    if (in_list(v, ids)) return true;
  return false;
}

// Marks id when its value depends on a name in ids: with ids {x}, let y = x adds y, so a use of y
// is then judged like a use of x. The list is a copy, so terms outside the let keep the caller's
// list.
id_list add_let(Ident::t* id, term arg, id_list ids) {
  if (mentions(arg, ids)) ids.push_back(id);
  return ids;
}

id_list add_letrec(const std::vector<std::pair<Ident::t*, term>>& bs, id_list ids) {
  for (size_t i = bs.size(); i-- > 0;) ids = add_let(bs[i].first, bs[i].second, std::move(ids));
  return ids;
}

bool check_inner(const id_list& ids, term t);

// The shape of a record copied and updated in place.
bool copy_and_update(const id_list& ids, term t, bool (*top)(const id_list&, term)) {
  if (t->tag != term_tag::Llet || t->lkind != let_kind::Strict) return false;
  term dup = t->e2;
  if (dup->tag != term_tag::Lprim || dup->p->tag != prim_tag::Pduprecord || dup->args.size() != 1) return false;
  Ident::t* id1 = t->id;
  term body = t->e1;
  while (body->tag == term_tag::Lsequence) {
    term upd = body->e1;
    if (upd->tag != term_tag::Lprim ||
        (upd->p->tag != prim_tag::Psetfield && upd->p->tag != prim_tag::Psetfloatfield) || upd->args.size() != 2 ||
        upd->args[0]->tag != term_tag::Lvar || upd->args[0]->id != id1)
      return false;
    if (!check_inner(ids, upd->args[1])) return false;
    body = body->e2;
  }
  if (body->tag != term_tag::Lvar || body->id != id1) return false;
  // Copying reads the source at once, so it must pass the strict walk: a recursive name cannot be
  // its own source.
  return top(ids, dup->args[0]);
}

// The strict walk refuses a bare recursive name as the result. For let rec x = let y = x in y,
// add_let marks y, check_inner accepts the bare x, and the walk then refuses y.
bool check_top(const id_list& ids, term t) {
  switch (t->tag) {
    case term_tag::Lvar:
      return !in_list(t->id, ids);
    case term_tag::Llet: {
      if (copy_and_update(ids, t, check_top)) return true;
      id_list ids2 = add_let(t->id, t->e2, ids);
      return check_inner(ids, t->e2) && check_top(ids2, t->e1);
    }
    case term_tag::Lletrec: {
      id_list ids2 = add_letrec(t->bindings, ids);
      for (const auto& b : t->bindings)
        if (!check_inner(ids2, b.second)) return false;
      return check_top(ids2, t->e1);
    }
    case term_tag::Lsequence:
      return check_inner(ids, t->e1) && check_top(ids, t->e2);
    case term_tag::Levent:
      return check_top(ids, t->e1);
    default:
      return check_inner(ids, t);
  }
}

// The lax walk accepts a variable or a function even if it mentions a recursive name, as neither
// reads that name's value yet. A block such as 1 :: x passes because x is only stored in it.
bool check_inner(const id_list& ids, term t) {
  switch (t->tag) {
    case term_tag::Lvar:
    case term_tag::Lfunction:
      return true;
    case term_tag::Llet: {
      if (copy_and_update(ids, t, check_top)) return true;
      id_list ids2 = add_let(t->id, t->e2, ids);
      return check_inner(ids, t->e2) && check_inner(ids2, t->e1);
    }
    case term_tag::Lletrec: {
      id_list ids2 = add_letrec(t->bindings, ids);
      for (const auto& b : t->bindings)
        if (!check_inner(ids2, b.second)) return false;
      return check_inner(ids2, t->e1);
    }
    case term_tag::Lprim:
      if (t->p->tag == prim_tag::Pmakeblock ||
          (t->p->tag == prim_tag::Pmakearray &&
           (t->p->akind == array_kind::Paddrarray || t->p->akind == array_kind::Pintarray))) {
        for (term a : t->args)
          if (!check_inner(ids, a)) return false;
        return true;
      }
      // A generic array is refused even when it mentions no recursive name; kinds other than
      // address, integer and generic go to the mention test.
      if (t->p->tag == prim_tag::Pmakearray && t->p->akind == array_kind::Pgenarray) return false;
      return !mentions(t, ids);
    case term_tag::Lsequence:
      return check_inner(ids, t->e1) && check_inner(ids, t->e2);
    case term_tag::Levent:
      return check_inner(ids, t->e1);
    default:
      return !mentions(t, ids);
  }
}

}  // namespace

bool check_letrec_rhs(const std::vector<Ident::t*>& ids, term t) { return check_top(ids, t); }

// ---------------------------------------------------------------------------
// Functions.

namespace detail {

namespace {

TT::expression* copy_expression(const TT::expression* e, TT::expression_desc d) {
  return Typecore::make_expression(std::move(d), e->exp_loc, e->exp_type, e->exp_env);
}

}  // namespace

// Carries the collected defaults down through single-case functions and puts them around the first
// body that is not such a function, so they are evaluated only once the parameters on the way have
// arrived.
TT::case_list push_defaults(const Location::t& loc, std::vector<TT::case_list> bindings, const TT::case_list& cases,
                            TT::partial partial) {
  if (cases.size() == 1) {
    const auto& [pat, e] = cases[0];
    const TT::expression_desc& d = e->exp_desc;
    if (d.tag == expression_tag::Texp_function) {
      TT::expression_desc nd = d;
      nd.cases = push_defaults(e->exp_loc, std::move(bindings), d.cases, d.part);
      return {{pat, copy_expression(e, nd)}};
    }
    if (d.tag == expression_tag::Texp_let && d.rec == Asttypes::rec_flag::Default &&
        d.e1->exp_desc.tag == expression_tag::Texp_function) {
      // The newest defaults go to the front, and the loop below wraps from the front, so they end
      // up innermost. For fun ?(a = 1) -> fun ?(b = a) -> e the list is [b, a] and the result let
      // a in let b in e, with a in scope for b.
      bindings.insert(bindings.begin(), d.cases);
      return push_defaults(loc, std::move(bindings), {{pat, d.e1}}, partial);
    }
    const TT::expression* body = e;
    for (const TT::case_list& defs : bindings) {
      TT::expression_desc ld;
      ld.tag = expression_tag::Texp_let;
      ld.rec = Asttypes::rec_flag::Nonrecursive;
      ld.cases = defs;
      ld.e1 = body;
      body = copy_expression(e, ld);
    }
    return {{pat, body}};
  }
  // Several cases offer no single body to wrap, so they become one variable case whose body is a
  // match on that variable; the recursive call then wraps the defaults around the whole match. The
  // match keeps the given partiality, while the function is Total because a variable accepts every
  // value.
  if (cases.size() > 1 && !bindings.empty()) {
    Ident::t* param = param_ident_of_patterns("param", cases);
    const TT::pattern* p0 = cases[0].first;
    const TT::expression* e0 = cases[0].second;
    TT::expression_desc vd;
    vd.tag = expression_tag::Texp_ident;
    vd.path = Path::Pident(param);
    vd.val = Types::make_value(p0->pat_type, Types::Val_reg());
    vd.info = Arena::make<TT::instance_info>();
    TT::expression* scrutinee = Typecore::make_expression(std::move(vd), e0->exp_loc, p0->pat_type, e0->exp_env);
    TT::expression_desc md;
    md.tag = expression_tag::Texp_match;
    md.e1 = scrutinee;
    md.cases = cases;
    md.part = partial;
    TT::expression* match = Typecore::make_expression(std::move(md), loc, e0->exp_type, e0->exp_env);
    TT::pattern_desc pd;
    pd.tag = pattern_tag::Tpat_var;
    pd.id = param;
    TT::pattern* p = Typecore::make_pattern(std::move(pd), p0->pat_loc, p0->pat_type, p0->pat_env);
    return push_defaults(loc, std::move(bindings), {{p, match}}, TT::partial::Total);
  }
  return cases;
}

function_result transl_function(const Location::t& loc, bool untuplify, int* repr, TT::partial partial,
                                const TT::case_list& cases) {
  if (cases.size() == 1 && cases[0].second->exp_desc.tag == expression_tag::Texp_function) {
    const auto& [pat, e] = cases[0];
    Ident::t* param = param_ident_of_patterns("param", cases);
    // With untuplify false the inner result is always Curried, so its parameters can be appended:
    // fun x -> fun y -> e gives [x, y]. Only the innermost match receives repr.
    function_result inner = transl_function(e->exp_loc, false, repr, e->exp_desc.part, e->exp_desc.cases);
    std::vector<Ident::t*> params;
    params.reserve(1 + inner.params.size());
    params.push_back(param);
    params.insert(params.end(), inner.params.begin(), inner.params.end());
    return {function_kind::Curried, std::move(params),
            match_function(loc, nullptr, Lvar(param), {{pat, inner.body}}, partial)};
  }
  if (untuplify && !cases.empty() && cases[0].first->pat_desc.tag == pattern_tag::Tpat_tuple) {
    int size = static_cast<int>(cases[0].first->pat_desc.pats.size());
    try {
      std::vector<std::pair<std::vector<const TT::pattern*>, term>> split;
      // All patterns are split before a body is translated, so a pattern that cannot be flattened
      // throws early and the one-parameter form below is built instead.
      for (const auto& [p, e] : cases) split.emplace_back(split_tuple_pattern(size, p), nullptr);
      std::vector<Ident::t*> params;
      for (int i = 0; i < size; ++i) params.push_back(Ident::create_fresh("param"));
      for (size_t i = 0; i < cases.size(); ++i) split[i].second = transl_exp(cases[i].second);
      term body = match_tupled(loc, params, split, partial);
      return {function_kind::Tupled, std::move(params), body};
    } catch (const Cannot_flatten&) {
    }
  }
  Ident::t* param = param_ident_of_patterns("param", cases);
  detail::cases cs;
  cs.reserve(cases.size());
  for (const auto& [p, e] : cases) cs.emplace_back(p, transl_body(e));
  return {function_kind::Curried, {param}, match_function(loc, repr, Lvar(param), cs, partial)};
}

}  // namespace detail

}  // namespace Translcore
