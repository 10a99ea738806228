// The entries of the matching compiler as the expression translation uses
// them. A single case whose pattern is a variable or a wildcard tests
// nothing: it is a let (or nothing at all) and needs no matching; every
// other case list goes to Matching.
#include "bytecomp/matching.h"
#include "bytecomp/translcore_internal.h"
#include "typing/core/typecore.h"
#include "utils/misc.h"

namespace Translcore::detail {

using namespace Lambda;
namespace TT = Typedtree;
using TT::pattern_tag;

namespace {

bool is_simple(term t) { return t->tag == term_tag::Lvar || t->tag == term_tag::Lconst; }

// The term of a single case that tests nothing, or null when the pattern
// tests something.
term bind_irrefutable(term arg, const TT::pattern* pat, term body) {
  switch (pat->pat_desc.tag) {
    case pattern_tag::Tpat_var:
      if (arg->tag == term_tag::Lvar) return bind_unless_same(let_kind::Alias, pat->pat_desc.id, arg, body);
      return Llet(let_kind::Strict, pat->pat_desc.id, arg, body);
    case pattern_tag::Tpat_any:
      if (is_simple(arg)) return body;
      return Lsequence(Lprim(P(prim_tag::Pignore), {arg}), body);
    default:
      return nullptr;
  }
}


}  // namespace

term match_function(const Location::t& loc, int* repr, term arg, const cases& cs, TT::partial partial) {
  // A guarded case can fail to the Match_failure: only Matching catches it.
  if (cs.size() == 1 && !repr && !ends_in_guard_failure(cs[0].second))
    if (term t = bind_irrefutable(arg, cs[0].first, cs[0].second)) return t;
  return Matching::for_function(loc, repr, arg, cs, partial);
}

term match_handlers(term arg, const cases& cs) {
  if (!cs.empty() && !ends_in_guard_failure(cs[0].second))
    if (term t = bind_irrefutable(arg, cs[0].first, cs[0].second)) return t;
  return Matching::for_trywith(arg, cs);
}

term match_let(const Location::t& loc, term arg, const TT::pattern* pat, term body) {
  if (term t = bind_irrefutable(arg, pat, body)) return t;
  return Matching::for_let(loc, arg, pat, body);
}

term match_tuple(const Location::t& loc, std::vector<term> args, const cases& cs, TT::partial partial) {
  if (cs.size() == 1 && cs[0].first->pat_desc.tag == pattern_tag::Tpat_tuple &&
      cs[0].first->pat_desc.pats.size() == args.size()) {
    // Components bound one by one, left to right, when none tests anything.
    const TT::pattern_desc& d = cs[0].first->pat_desc;
    bool simple = true;
    for (const TT::pattern* p : d.pats)
      if (p->pat_desc.tag != pattern_tag::Tpat_var && p->pat_desc.tag != pattern_tag::Tpat_any) simple = false;
    if (simple) {
      term body = cs[0].second;
      for (size_t i = args.size(); i-- > 0;) body = bind_irrefutable(args[i], d.pats[i], body);
      return body;
    }
  }
  return Matching::for_multiple_match(loc, args, cs, partial);
}

std::vector<const TT::pattern*> split_tuple_pattern(int size, const TT::pattern* p) {
  try {
    return Matching::split_tuple_pattern(size, p);
  } catch (const Matching::Cannot_flatten&) {
    throw Cannot_flatten();
  }
}

term match_tupled(const Location::t& loc, const std::vector<Ident::t*>& params,
                  const std::vector<std::pair<std::vector<const TT::pattern*>, term>>& cs, TT::partial partial) {
  if (cs.size() == 1) {
    term body = cs[0].second;
    bool ok = true;
    for (size_t i = params.size(); ok && i-- > 0;) {
      term t = bind_irrefutable(Lvar(params[i]), cs[0].first[i], body);
      if (!t) ok = false;
      body = t;
    }
    if (ok) return body;
  }
  return Matching::for_tupled_function(loc, params, cs, partial);
}

}  // namespace Translcore::detail
