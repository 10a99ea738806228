// The entries of the matching compiler as the expression translation uses
// them. A single case whose pattern is a variable or a wildcard tests
// nothing: it is a let (or nothing at all) and needs no matching; every
// other case list goes to Matching.
#include "bytecomp/translcore_internal.h"
#include "typing/typecore.h"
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

[[noreturn]] void no_matching(const char* entry) {
  Misc::fatal_error(std::string("Translcore: ") + entry + ": this pattern needs the matching compiler");
}

}  // namespace

term match_function(const Location::t&, int*, term arg, const cases& cs, TT::partial) {
  if (cs.size() == 1)
    if (term t = bind_irrefutable(arg, cs[0].first, cs[0].second)) return t;
  no_matching("match_function");
}

term match_handlers(term arg, const cases& cs) {
  if (!cs.empty())
    if (term t = bind_irrefutable(arg, cs[0].first, cs[0].second)) return t;
  no_matching("match_handlers");
}

term match_let(const Location::t&, term arg, const TT::pattern* pat, term body) {
  if (term t = bind_irrefutable(arg, pat, body)) return t;
  no_matching("match_let");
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
  (void)loc;
  (void)partial;
  no_matching("match_tuple");
}

std::vector<const TT::pattern*> split_tuple_pattern(int size, const TT::pattern* p) {
  switch (p->pat_desc.tag) {
    case pattern_tag::Tpat_tuple:
      if (static_cast<int>(p->pat_desc.pats.size()) == size)
        return std::vector<const TT::pattern*>(p->pat_desc.pats.begin(), p->pat_desc.pats.end());
      break;
    default:
      break;
  }
  throw Cannot_flatten();
}

term match_tupled(const Location::t&, const std::vector<Ident::t*>& params,
                  const std::vector<std::pair<std::vector<const TT::pattern*>, term>>& cs, TT::partial) {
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
  no_matching("match_tupled");
}

}  // namespace Translcore::detail
