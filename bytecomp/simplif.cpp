// Both sub-passes are a counting walk that fills a table, then a rewriting
// walk that reads it top-down (a binding or a handler is recorded before the
// terms in its scope are rewritten). Terms are immutable and shared, so the
// rewriting rebuilds each node it passes (`rebuild`, one shallow map over the
// subterms) and returns substituted or inlined terms as they are.
#include "bytecomp/simplif.h"

#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "utils/clflags.h"
#include "typing/btype.h"
#include "utils/misc.h"

namespace Simplif {

using namespace Lambda;

namespace {

// Identifiers as keys, compared structurally (stamp, name, flags) as the
// rest of the intermediate language compares them.
struct ident_hash {
  std::size_t operator()(const Ident::t* id) const {
    return std::hash<std::string>{}(id->name) * 31 + static_cast<std::size_t>(id->stamp);
  }
};
struct ident_equal {
  bool operator()(const Ident::t* a, const Ident::t* b) const { return Ident::equal(a, b); }
};
template <class V>
using ident_table = std::unordered_map<Ident::t*, V, ident_hash, ident_equal>;

// A count table: a missing key counts 0.
template <class K, class Table>
int count_of(const Table& t, const K& k) {
  auto it = t.find(k);
  return it == t.end() ? 0 : it->second;
}

// The node t with each subterm replaced by f of it, every other component
// kept.
template <class F>
term rebuild(term t, F&& f) {
  auto list = [&](const std::vector<term>& l) {
    std::vector<term> r;
    r.reserve(l.size());
    for (term x : l) r.push_back(f(x));
    return r;
  };
  auto cases = [&](const std::vector<std::pair<int, term>>& l) {
    std::vector<std::pair<int, term>> r;
    r.reserve(l.size());
    for (const auto& [k, x] : l) r.emplace_back(k, f(x));
    return r;
  };
  switch (t->tag) {
    case term_tag::Lvar:
    case term_tag::Lconst:
      return t;
    case term_tag::Lapply: {
      term fn = f(t->e1);
      return Lapply(fn, list(t->args));
    }
    case term_tag::Lfunction: return Lfunction(t->fkind, t->params, f(t->e1));
    case term_tag::Llet: {
      term arg = f(t->e2);
      return Llet(t->lkind, t->id, arg, f(t->e1));
    }
    case term_tag::Lletrec: {
      std::vector<std::pair<Ident::t*, term>> b;
      b.reserve(t->bindings.size());
      for (const auto& [id, e] : t->bindings) b.emplace_back(id, f(e));
      return Lletrec(std::move(b), f(t->e1));
    }
    case term_tag::Lprim: return Lprim(t->p, list(t->args));
    case term_tag::Lswitch: {
      const lambda_switch& sw = *t->sw;
      term arg = f(t->e1);
      auto consts = cases(sw.sw_consts);
      auto blocks = cases(sw.sw_blocks);
      term fail = sw.sw_failaction ? f(sw.sw_failaction) : nullptr;
      return Lswitch(arg, lambda_switch{sw.sw_numconsts, std::move(consts), sw.sw_numblocks, std::move(blocks), fail});
    }
    case term_tag::Lstaticraise: return Lstaticraise(t->exit, list(t->args));
    case term_tag::Lstaticcatch: {
      term body = f(t->e1);
      return Lstaticcatch(body, t->exit, t->params, f(t->e2));
    }
    case term_tag::Ltrywith: {
      term body = f(t->e1);
      return Ltrywith(body, t->id, f(t->e2));
    }
    case term_tag::Lifthenelse: {
      term c = f(t->e1);
      term a = f(t->e2);
      return Lifthenelse(c, a, f(t->e3));
    }
    case term_tag::Lsequence: {
      term a = f(t->e1);
      return Lsequence(a, f(t->e2));
    }
    case term_tag::Lwhile: {
      term c = f(t->e1);
      return Lwhile(c, f(t->e2));
    }
    case term_tag::Lfor: {
      term lo = f(t->e1);
      term hi = f(t->e2);
      return Lfor(t->id, lo, hi, t->dir, f(t->e3));
    }
    case term_tag::Lassign: return Lassign(t->id, f(t->e1));
    case term_tag::Lsend: {
      term met = f(t->e1);
      term obj = f(t->e2);
      return Lsend(t->mkind, met, obj, list(t->args));
    }
    case term_tag::Levent: return Levent(f(t->e1), t->ev);
    case term_tag::Lifused: return Lifused(t->id, f(t->e1));
  }
  throw Assert_failure("bytecomp/simplif", 0, 0);
}

// How many times the default of a switch is counted: once per side (constant
// or block) with missing cases. A default with no missing case is an
// inconsistency of the translation.
int default_weight(const lambda_switch& sw, int line) {
  bool consts_missing = static_cast<int>(sw.sw_consts.size()) < sw.sw_numconsts;
  bool blocks_missing = static_cast<int>(sw.sw_blocks.size()) < sw.sw_numblocks;
  if (!consts_missing && !blocks_missing) throw Assert_failure("bytecomp/simplif", line, 8);
  return (consts_missing ? 1 : 0) + (blocks_missing ? 1 : 0);
}

// The counting walk's order over the subterms of t: the one both sub-passes
// share for the constructors they do not treat themselves. `count` is called
// on each subterm; a switch's default is counted as many times as it can be
// reached.
template <class F>
void count_subterms(term t, int switch_line, F&& count) {
  switch (t->tag) {
    case term_tag::Lvar:
    case term_tag::Lconst:
      return;
    case term_tag::Lapply:
      count(t->e1);
      for (term a : t->args) count(a);
      return;
    case term_tag::Lfunction: count(t->e1); return;
    case term_tag::Llet:
      count(t->e1);
      count(t->e2);
      return;
    case term_tag::Lletrec:
      for (const auto& b : t->bindings) count(b.second);
      count(t->e1);
      return;
    case term_tag::Lprim:
    case term_tag::Lstaticraise:
      for (term a : t->args) count(a);
      return;
    case term_tag::Lswitch: {
      const lambda_switch& sw = *t->sw;
      if (sw.sw_failaction)
        for (int n = default_weight(sw, switch_line); n > 0; n--) count(sw.sw_failaction);
      count(t->e1);
      for (const auto& c : sw.sw_consts) count(c.second);
      for (const auto& c : sw.sw_blocks) count(c.second);
      return;
    }
    case term_tag::Lstaticcatch:
    case term_tag::Ltrywith:
    case term_tag::Lsequence:
    case term_tag::Lwhile:
      count(t->e1);
      count(t->e2);
      return;
    case term_tag::Lifthenelse:
    case term_tag::Lfor:
      count(t->e1);
      count(t->e2);
      count(t->e3);
      return;
    case term_tag::Lassign:
    case term_tag::Levent:
    case term_tag::Lifused:
      count(t->e1);
      return;
    case term_tag::Lsend:
      count(t->e1);
      count(t->e2);
      for (term a : t->args) count(a);
      return;
  }
}

bool is_raise_without_args(term t) { return t->tag == term_tag::Lstaticraise && t->args.empty(); }

// ---------------------------------------------------------------------------
// Static exits.

struct exits {
  std::unordered_map<int, int> counts;
  struct handler {
    std::vector<Ident::t*> params;
    term body;
  };
  std::unordered_map<int, handler> inlined;

  exits() : counts(17), inlined(17) {}

  void count(term t) {
    switch (t->tag) {
      case term_tag::Lstaticraise:
        counts[t->exit]++;
        for (term a : t->args) count(a);
        return;
      case term_tag::Lstaticcatch:
        count(t->e1);
        if (t->params.empty() && is_raise_without_args(t->e2)) {
          // Every raise of this exit will become a raise of the other one.
          counts[t->e2->exit] += count_of(counts, t->exit);
        } else if (count_of(counts, t->exit) > 0) {
          count(t->e2);  // a handler never raised is dropped with its raises
        }
        return;
      default:
        count_subterms(t, 161, [this](term s) { count(s); });
    }
  }

  term rewrite(term t) {
    switch (t->tag) {
      case term_tag::Lstaticraise: {
        auto h = inlined.find(t->exit);
        if (t->args.empty()) return h == inlined.end() ? t : h->second.body;
        // The arguments are rewritten whether or not the handler is inlined:
        // a raise among them may target a catch that this walk removes.
        std::vector<term> args;
        args.reserve(t->args.size());
        for (term a : t->args) args.push_back(rewrite(a));
        if (h == inlined.end()) return Lstaticraise(t->exit, std::move(args));
        const auto& params = h->second.params;
        if (params.size() != args.size()) throw std::invalid_argument("List.iter2");
        std::vector<Ident::t*> fresh;
        fresh.reserve(params.size());
        Ident::tbl<term> s = Ident::empty_table<term>();
        for (Ident::t* x : params) {
          Ident::t* y = Ident::with_fresh_stamp(x);
          fresh.push_back(y);
          s = Ident::table_add(x, Lvar(y), s);
        }
        term r = substitute(s, h->second.body);
        for (size_t k = args.size(); k-- > 0;) r = Llet(let_kind::Alias, fresh[k], args[k], r);
        return r;
      }
      case term_tag::Lstaticcatch: {
        int i = t->exit;
        if (t->params.empty() && is_raise_without_args(t->e2)) {
          inlined[i] = {{}, rewrite(t->e2)};
          return rewrite(t->e1);
        }
        int n = count_of(counts, i);
        if (n == 0) return rewrite(t->e1);
        if (t->e2->tag == term_tag::Lvar) {
          inlined[i] = {t->params, t->e2};
          return rewrite(t->e1);
        }
        if (n == 1) {
          inlined[i] = {t->params, rewrite(t->e2)};
          return rewrite(t->e1);
        }
        term body = rewrite(t->e1);
        return Lstaticcatch(body, i, t->params, rewrite(t->e2));
      }
      default:
        return rebuild(t, [this](term s) { return rewrite(s); });
    }
  }
};

// ---------------------------------------------------------------------------
// Let-bindings and local references.

struct bindings {
  ident_table<int> occ;
  ident_table<term> subst;
  bool debug = Clflags::debug;

  bindings() : occ(83), subst(83) {}

  int occurrences(Ident::t* v) const { return count_of(occ, v); }

  static bool is_alias_of_variable(term t, bool debug) {
    return t->tag == term_tag::Llet && t->e2->tag == term_tag::Lvar && !debug;
  }

  void count(term t) {
    switch (t->tag) {
      case term_tag::Lvar: occ[t->id]++; return;
      case term_tag::Llet:
        count(t->e1);
        if (is_alias_of_variable(t, debug)) {
          // v will be replaced by w: its occurrences are w's.
          occ[t->e2->id] += occurrences(t->id);
        } else if (t->lkind == let_kind::Strict || t->lkind == let_kind::Variable || occurrences(t->id) > 0) {
          // Only the definition of an unused Alias or StrictOpt let is
          // dropped; Strict and Variable lets always keep theirs.
          count(t->e2);
        }
        return;
      case term_tag::Lifused:
        // Counted whatever the identifier's count is at this point: a use of
        // it that the walk meets later keeps the term, and the terms it uses
        // must then keep their bindings.
        count(t->e1);
        return;
      default:
        count_subterms(t, 331, [this](term s) { count(s); });
    }
  }

  term rewrite(term t) {
    switch (t->tag) {
      case term_tag::Lvar: {
        auto it = subst.find(t->id);
        return it == subst.end() ? t : it->second;
      }
      case term_tag::Llet: return rewrite_let(t);
      case term_tag::Lsequence:
        if (t->e1->tag == term_tag::Lifused) {
          term marker = t->e1;
          if (occurrences(marker->id) > 0) {
            term e = rewrite(marker->e1);
            return Lsequence(e, rewrite(t->e2));
          }
          return rewrite(t->e2);
        }
        return rebuild(t, [this](term s) { return rewrite(s); });
      case term_tag::Lifused:
        return occurrences(t->id) > 0 ? rewrite(t->e1) : unit_term();
      default:
        return rebuild(t, [this](term s) { return rewrite(s); });
    }
  }

  static bool is_local_reference(term t) {
    if (t->lkind != let_kind::Strict) return false;
    term d = t->e2;
    return d->tag == term_tag::Lprim && d->p->tag == prim_tag::Pmakeblock && d->p->n == 0 &&
           d->p->mut == Asttypes::mutable_flag::Mutable && d->args.size() == 1;
  }

  term rewrite_let(term t) {
    Ident::t* v = t->id;
    if (is_alias_of_variable(t, debug)) {
      subst[v] = rewrite(t->e2);
      return rewrite(t->e1);
    }
    if (!debug && is_local_reference(t)) {
      term init = rewrite(t->e2->args[0]);
      term body = rewrite(t->e1);
      try {
        return Llet(let_kind::Variable, v, init, ref_to_variable(v, body));
      } catch (const Real_reference&) {
        return Llet(let_kind::Strict, v, Lprim(t->e2->p, {init}), body);
      }
    }
    switch (t->lkind) {
      case let_kind::Alias: {
        int n = occurrences(v);
        if (n == 0) return rewrite(t->e1);
        if (n == 1 && !debug) {
          subst[v] = rewrite(t->e2);
          return rewrite(t->e1);
        }
        term def = rewrite(t->e2);
        return Llet(let_kind::Alias, v, def, rewrite(t->e1));
      }
      case let_kind::StrictOpt: {
        if (occurrences(v) == 0) return rewrite(t->e1);
        term def = rewrite(t->e2);
        return Llet(let_kind::Alias, v, def, rewrite(t->e1));
      }
      case let_kind::Strict:
      case let_kind::Variable: {
        term def = rewrite(t->e2);
        return Llet(t->lkind, v, def, rewrite(t->e1));
      }
    }
    throw Assert_failure("bytecomp/simplif", 0, 0);
  }
};

bool is_var(term t, Ident::t* id) { return t->tag == term_tag::Lvar && Ident::equal(t->id, id); }

}  // namespace

// ---------------------------------------------------------------------------
// Entry points.

term ref_to_variable(Ident::t* id, term t) {
  switch (t->tag) {
    case term_tag::Lvar:
      if (Ident::equal(t->id, id)) throw Real_reference();
      return t;
    case term_tag::Lconst: return t;
    case term_tag::Lfunction:
      if (free_variables(t).count(id)) throw Real_reference();
      return t;
    case term_tag::Lprim: {
      prim p = t->p;
      if (p->tag == prim_tag::Pfield && p->n == 0 && t->args.size() == 1 && is_var(t->args[0], id))
        return Lvar(id);
      if (p->tag == prim_tag::Psetfield && p->n == 0 && t->args.size() == 2 && is_var(t->args[0], id))
        return Lassign(id, ref_to_variable(id, t->args[1]));
      if (p->tag == prim_tag::Poffsetref && t->args.size() == 1 && is_var(t->args[0], id))
        return Lassign(id, Lprim(Poffsetint(p->n), {Lvar(id)}));
      break;
    }
    default: break;
  }
  return rebuild(t, [id](term s) { return ref_to_variable(id, s); });
}

term simplify_static_exits(term t) {
  exits x;
  x.count(t);
  return x.rewrite(t);
}

term simplify_bindings(term t) {
  bindings b;
  b.count(t);
  return b.rewrite(t);
}

term simplify(term t) { return simplify_bindings(simplify_static_exits(t)); }

}  // namespace Simplif
