// Both sub-passes are a counting walk that fills a table, then a rewriting
// walk that reads it top-down (a binding or a handler is recorded before the
// terms in its scope are rewritten). Terms are immutable and shared, so the
// rewriting rebuilds a node only when one of its subterms changes (`rebuild`,
// one shallow map over the subterms), keeps it otherwise, and returns
// substituted or inlined terms as they are. The static-exit walks pass over
// the terms that hold no static raise or catch (most of a unit) at once.
#include "bytecomp/simplif.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "utils/clflags.h"
#include "typing/types/btype.h"
#include "utils/misc.h"

namespace Simplif {

using namespace Lambda;

namespace {

// A count table: a missing key counts 0.
template <class K, class Table>
int count_of(const Table& t, const K& k) {
  auto it = t.find(k);
  return it == t.end() ? 0 : it->second;
}

// The rewritten list where there is one, the old one otherwise.
template <class V>
V or_old(std::optional<V>& rewritten, const V& old) {
  if (rewritten) return std::move(*rewritten);
  return old;
}

// The node t with each subterm replaced by f of it, every other component
// kept; t itself when f changes none of them (terms are shared, so a walk
// that rewrites little allocates little).
template <class F>
term rebuild(term t, F&& f) {
  bool changed = false;
  auto sub = [&](term x) {
    if (x->tag == term_tag::Lconst) return x;  // no walk changes a constant
    term y = f(x);
    changed |= y != x;
    return y;
  };
  // A list with each element rewritten, in order: the list itself while no
  // element changes, and from the first one that does, a new list made in
  // place in the arena.
  auto list = [&](const term_list& l) {
    size_t i = 0;
    term changed_one = nullptr;
    for (; i < l.size() && !changed_one; i++) {
      term y = sub(l[i]);
      if (y != l[i]) changed_one = y;
    }
    if (!changed_one) return l;
    size_t k = i - 1;
    return term_list::generate(l.size(), [&](size_t j) { return j < k ? l[j] : j == k ? changed_one : sub(l[j]); });
  };
  auto cases = [&](const std::vector<std::pair<int, term>>& l) {
    std::optional<std::vector<std::pair<int, term>>> r;
    for (size_t i = 0; i < l.size(); i++) {
      term y = sub(l[i].second);
      if (!r && y != l[i].second) r.emplace(l.begin(), l.begin() + static_cast<std::ptrdiff_t>(i));
      if (r) r->emplace_back(l[i].first, y);
    }
    return r;
  };
  switch (t->tag) {
    case term_tag::Lvar:
    case term_tag::Lconst:
      return t;
    case term_tag::Lapply: {
      term fn = sub(t->e1);
      auto args = list(t->args);
      return changed ? Lapply(fn, args) : t;
    }
    case term_tag::Lfunction: {
      term body = sub(t->e1);
      return changed ? Lfunction(t->fkind, t->params, body) : t;
    }
    case term_tag::Llet: {
      term arg = sub(t->e2);
      term body = sub(t->e1);
      return changed ? Llet(t->lkind, t->id, arg, body) : t;
    }
    case term_tag::Lletrec: {
      std::vector<std::pair<Ident::t*, term>> b;
      b.reserve(t->bindings.size());
      for (const auto& [id, e] : t->bindings) b.emplace_back(id, sub(e));
      term body = sub(t->e1);
      return changed ? Lletrec(std::move(b), body) : t;
    }
    case term_tag::Lprim: {
      auto args = list(t->args);
      return changed ? Lprim(t->p, args) : t;
    }
    case term_tag::Lswitch: {
      const lambda_switch& sw = *t->sw;
      term arg = sub(t->e1);
      auto consts = cases(sw.sw_consts);
      auto blocks = cases(sw.sw_blocks);
      term fail = sw.sw_failaction ? sub(sw.sw_failaction) : nullptr;
      if (!changed) return t;
      return Lswitch(arg, lambda_switch{sw.sw_numconsts, or_old(consts, sw.sw_consts), sw.sw_numblocks,
                                        or_old(blocks, sw.sw_blocks), fail});
    }
    case term_tag::Lstaticraise: {
      auto args = list(t->args);
      return changed ? Lstaticraise(t->exit, args) : t;
    }
    case term_tag::Lstaticcatch: {
      term body = sub(t->e1);
      term handler = sub(t->e2);
      return changed ? Lstaticcatch(body, t->exit, t->params, handler) : t;
    }
    case term_tag::Ltrywith: {
      term body = sub(t->e1);
      term handler = sub(t->e2);
      return changed ? Ltrywith(body, t->id, handler) : t;
    }
    case term_tag::Lifthenelse: {
      term c = sub(t->e1);
      term a = sub(t->e2);
      term b = sub(t->e3);
      return changed ? Lifthenelse(c, a, b) : t;
    }
    case term_tag::Lsequence: {
      term a = sub(t->e1);
      term b = sub(t->e2);
      return changed ? Lsequence(a, b) : t;
    }
    case term_tag::Lwhile: {
      term c = sub(t->e1);
      term body = sub(t->e2);
      return changed ? Lwhile(c, body) : t;
    }
    case term_tag::Lfor: {
      term lo = sub(t->e1);
      term hi = sub(t->e2);
      term body = sub(t->e3);
      return changed ? Lfor(t->id, lo, hi, t->dir, body) : t;
    }
    case term_tag::Lassign: {
      term e = sub(t->e1);
      return changed ? Lassign(t->id, e) : t;
    }
    case term_tag::Lsend: {
      term met = sub(t->e1);
      term obj = sub(t->e2);
      auto args = list(t->args);
      return changed ? Lsend(t->mkind, met, obj, args) : t;
    }
    case term_tag::Levent: {
      term e = sub(t->e1);
      return changed ? Levent(e, t->ev) : t;
    }
    case term_tag::Lifused: {
      term e = sub(t->e1);
      return changed ? Lifused(t->id, e) : t;
    }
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

// The counting walks keep their own stack: a task is a term to count, or
// (after) the rule a let or a catch applies once its body is counted.
struct task {
  term t;
  bool after;
};
using task_stack = std::vector<task>;

// Pushes the subterms of t so that they are counted in the walk's order.
void push_subterms(task_stack& stack, term t, int switch_line) {
  size_t first = stack.size();
  count_subterms(t, switch_line, [&](term s) {
    if (s->tag != term_tag::Lconst) stack.push_back({s, false});  // a constant counts nothing
  });
  std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(first), stack.end());
}

// The right spine of a term (let bodies, letrec bodies, second parts of
// sequences) is as long as the unit's list of items: the rewriting walks
// follow it with a loop, leaving one frame per node they keep, and rebuild
// those nodes on the way back, so its length never deepens the C++ stack.
struct frame {
  enum class kind { let, letrec, sequence, reference };
  frame(kind k, term old = nullptr) : k(k), old(old) {}

  kind k;
  term old = nullptr;                               // the node rebuilt: kept if its parts come back
                                                    // unchanged (let, letrec, sequence)
  let_kind lkind = let_kind::Strict;                // let
  Ident::t* id = nullptr;                           // let, reference
  term first = nullptr;                             // let: definition; sequence: first part;
                                                    // reference: initial value
  prim p = nullptr;                                 // reference: its Pmakeblock
  std::vector<std::pair<Ident::t*, term>> bindings;  // letrec
};

term rewrite_reference(const frame& f, term body);

bool same_bindings(const std::vector<std::pair<Ident::t*, term>>& a, const std::vector<std::pair<Ident::t*, term>>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const auto& x, const auto& y) { return x.first == y.first && x.second == y.second; });
}

// Rebuilds the frames from `base` up, topmost first, around result, and
// drops them. The rewriting walks share one stack of frames across their
// recursive calls: each call leaves it as it found it.
term unwind(std::vector<frame>& frames, size_t base, term result) {
  if (frames.size() == base) return result;
  for (size_t i = frames.size(); i-- > base;) {
    const frame& f = frames[i];
    term old = f.old;
    switch (f.k) {
      case frame::kind::let:
        if (old->lkind != f.lkind || old->e2 != f.first || old->e1 != result)
          old = Llet(f.lkind, f.id, f.first, result);
        break;
      case frame::kind::letrec:
        if (!same_bindings(old->bindings, f.bindings) || old->e1 != result) old = Lletrec(f.bindings, result);
        break;
      case frame::kind::sequence:
        if (old->e1 != f.first || old->e2 != result) old = Lsequence(f.first, result);
        break;
      case frame::kind::reference: old = rewrite_reference(f, result); break;
    }
    result = old;
  }
  frames.erase(frames.begin() + static_cast<std::ptrdiff_t>(base), frames.end());
  return result;
}

// The frame of the let t, whose definition becomes def under the kind k.
frame let_frame(term t, let_kind k, term def) {
  frame f{frame::kind::let, t};
  f.lkind = k;
  f.id = t->id;
  f.first = def;
  return f;
}
// The frame of the sequence t, whose first part becomes first.
frame sequence_frame(term t, term first) {
  frame f{frame::kind::sequence, t};
  f.first = first;
  return f;
}
template <class F>
frame letrec_frame(term t, F&& rewrite) {
  frame f{frame::kind::letrec, t};
  f.bindings.reserve(t->bindings.size());
  for (const auto& [id, e] : t->bindings) f.bindings.emplace_back(id, rewrite(e));
  return f;
}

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

  void count(term root) {
    task_stack stack{{root, false}};
    while (!stack.empty()) {
      task k = stack.back();
      stack.pop_back();
      term t = k.t;
      if (!t->has_exits) continue;  // no raise to count
      if (k.after) {
        // A catch whose body is counted.
        if (t->params.empty() && is_raise_without_args(t->e2)) {
          // Every raise of this exit will become a raise of the other one.
          counts[t->e2->exit] += count_of(counts, t->exit);
        } else if (count_of(counts, t->exit) > 0) {
          stack.push_back({t->e2, false});  // a handler never raised is dropped with its raises
        }
        continue;
      }
      switch (t->tag) {
        case term_tag::Lstaticraise:
          counts[t->exit]++;
          push_subterms(stack, t, 161);
          break;
        case term_tag::Lstaticcatch:
          stack.push_back({t, true});
          stack.push_back({t->e1, false});
          break;
        default:
          push_subterms(stack, t, 161);
      }
    }
  }

  // The body of a catch that disappears (its handler recorded for inlining
  // when it is raised), or nullptr for a catch that stays.
  term dissolve(term t) {
    int i = t->exit;
    if (t->params.empty() && is_raise_without_args(t->e2)) {
      inlined[i] = {{}, rewrite(t->e2)};
      return t->e1;
    }
    int n = count_of(counts, i);
    if (n == 0) return t->e1;
    if (t->e2->tag == term_tag::Lvar) {
      inlined[i] = {t->params, t->e2};
      return t->e1;
    }
    if (n == 1) {
      inlined[i] = {t->params, rewrite(t->e2)};
      return t->e1;
    }
    return nullptr;
  }

  term raise(term t) {
    auto h = inlined.find(t->exit);
    if (t->args.empty()) return h == inlined.end() ? t : h->second.body;
    // The arguments are rewritten whether or not the handler is inlined: a
    // raise among them may target a catch that this walk removes.
    std::vector<term> args;
    args.reserve(t->args.size());
    for (term a : t->args) args.push_back(rewrite(a));
    if (h == inlined.end())
      return std::equal(args.begin(), args.end(), t->args.begin(), t->args.end()) ? t : Lstaticraise(t->exit, args);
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

  std::vector<frame> frames;

  term rewrite(term t) {
    size_t base = frames.size();
    for (;;) {
      if (!t->has_exits) return unwind(frames, base, t);
      switch (t->tag) {
        case term_tag::Llet:
          frames.push_back(let_frame(t, t->lkind, rewrite(t->e2)));
          t = t->e1;
          continue;
        case term_tag::Lletrec:
          frames.push_back(letrec_frame(t, [this](term e) { return rewrite(e); }));
          t = t->e1;
          continue;
        case term_tag::Lsequence:
          frames.push_back(sequence_frame(t, rewrite(t->e1)));
          t = t->e2;
          continue;
        case term_tag::Lstaticcatch:
          if (term body = dissolve(t)) {
            t = body;
            continue;
          }
          {
            term body = rewrite(t->e1);
            return unwind(frames, base, Lstaticcatch(body, t->exit, t->params, rewrite(t->e2)));
          }
        case term_tag::Lstaticraise: return unwind(frames, base, raise(t));
        default: return unwind(frames, base, rebuild(t, [this](term s) { return rewrite(s); }));
      }
    }
  }
};

// ---------------------------------------------------------------------------
// Let-bindings and local references.

struct bindings {
  ident_map<int> occ;
  ident_map<term> subst;  // nullptr: none
  bool debug = Clflags::debug;

  int occurrences(Ident::t* v) const {
    const int* n = occ.find(v);
    return n ? *n : 0;
  }

  // A let of a variable to a variable, which disappears. A Variable let is
  // not one: it is assigned, and its uses cannot become uses of another.
  bool is_alias_of_variable(term t) const {
    return t->tag == term_tag::Llet && t->e2->tag == term_tag::Lvar && t->lkind != let_kind::Variable && !debug;
  }

  // Whether the rewriting reads the occurrences of the identifier that the
  // let t binds: a let that may disappear or move.
  bool counts_its_uses(term t) const {
    return t->lkind == let_kind::Alias || t->lkind == let_kind::StrictOpt || is_alias_of_variable(t);
  }

  // Whether the term holds an Lifused, whose identifier's occurrences are
  // read wherever that identifier is bound. The terms that hold one are
  // those with has_lets, which the search alone enters.
  static bool holds_lifused(term root) {
    if (!root->has_lets) return false;
    std::vector<term> stack{root};
    while (!stack.empty()) {
      term t = stack.back();
      stack.pop_back();
      if (t->tag == term_tag::Lifused) return true;
      iter_subterms([&](term s) {
        if (s->has_lets) stack.push_back(s);
      }, t);
    }
    return false;
  }

  // Only the occurrences of identifiers bound by lets that counts_its_uses
  // are read (and those of Lifused identifiers), and they lie in the bodies
  // of those lets: outside every such body, a term without has_lets holds
  // nothing to count and is passed over.
  void count(term root) {
    int open_bodies = holds_lifused(root) ? 1 : 0;  // an Lifused: everything counts
    task_stack stack{{root, false}};
    while (!stack.empty()) {
      task k = stack.back();
      stack.pop_back();
      term t = k.t;
      if (k.after) {
        // A let whose body is counted.
        if (counts_its_uses(t)) open_bodies--;
        if (is_alias_of_variable(t)) {
          // v will be replaced by w: its occurrences are w's.
          occ[t->e2->id] += occurrences(t->id);
        } else if (t->lkind == let_kind::Strict || t->lkind == let_kind::Variable || occurrences(t->id) > 0) {
          // Only the definition of an unused Alias or StrictOpt let is
          // dropped; Strict and Variable lets always keep theirs.
          stack.push_back({t->e2, false});
        }
        continue;
      }
      if (open_bodies == 0 && !t->has_lets) continue;
      switch (t->tag) {
        case term_tag::Lvar: occ[t->id]++; break;
        case term_tag::Llet:
          if (counts_its_uses(t)) open_bodies++;
          stack.push_back({t, true});
          stack.push_back({t->e1, false});
          break;
        default:
          // An Lifused term is counted whatever its identifier's count is
          // at this point: a use of the identifier that the walk meets later
          // keeps the term, and what the term uses must keep its bindings.
          push_subterms(stack, t, 331);
      }
    }
  }

  static bool is_local_reference(term t) {
    if (t->lkind != let_kind::Strict) return false;
    term d = t->e2;
    return d->tag == term_tag::Lprim && d->p->tag == prim_tag::Pmakeblock && d->p->n == 0 &&
           d->p->mut == Asttypes::mutable_flag::Mutable && d->args.size() == 1;
  }

  // A substitution is in force in the body of the let it replaces, which
  // the call of rewrite that meets the let walks before it returns: while
  // none is in force, a term that holds no let to simplify stays as it is.
  int substitutions_in_force = 0;

  term rewrite(term t) {
    int made = 0;
    term r = rewrite_spine(t, made);
    substitutions_in_force -= made;
    return r;
  }

  void substitute(Ident::t* v, term by, int& made) {
    subst[v] = by;
    made++;
    substitutions_in_force++;
  }

  std::vector<frame> frames;

  term rewrite_spine(term t, int& made) {
    size_t base = frames.size();
    for (;;) {
      if (substitutions_in_force == 0 && !t->has_lets) return unwind(frames, base, t);
      switch (t->tag) {
        case term_tag::Llet: {
          Ident::t* v = t->id;
          if (is_alias_of_variable(t)) {
            // The let disappears; chains of such lets resolve to the first
            // variable.
            substitute(v, rewrite(t->e2), made);
          } else if (!debug && is_local_reference(t)) {
            frame f{frame::kind::reference};
            f.id = v;
            f.p = t->e2->p;
            f.first = rewrite(t->e2->args[0]);
            frames.push_back(std::move(f));
          } else {
            int n = occurrences(v);
            switch (t->lkind) {
              case let_kind::Alias:
                if (n == 1 && !debug)
                  substitute(v, rewrite(t->e2), made);  // the definition moves to its use
                else if (n > 0)
                  frames.push_back(let_frame(t, let_kind::Alias, rewrite(t->e2)));
                break;
              case let_kind::StrictOpt:
                if (n > 0) frames.push_back(let_frame(t, let_kind::Alias, rewrite(t->e2)));
                break;
              case let_kind::Strict:
              case let_kind::Variable:
                frames.push_back(let_frame(t, t->lkind, rewrite(t->e2)));
                break;
            }
          }
          t = t->e1;
          continue;
        }
        case term_tag::Lletrec:
          frames.push_back(letrec_frame(t, [this](term e) { return rewrite(e); }));
          t = t->e1;
          continue;
        case term_tag::Lsequence:
          if (t->e1->tag == term_tag::Lifused) {
            if (occurrences(t->e1->id) > 0) frames.push_back(sequence_frame(t, rewrite(t->e1->e1)));
          } else {
            frames.push_back(sequence_frame(t, rewrite(t->e1)));
          }
          t = t->e2;
          continue;
        case term_tag::Lvar: {
          const term* s = subst.find(t->id);
          return unwind(frames, base, s && *s ? *s : t);
        }
        case term_tag::Lifused:
          return unwind(frames, base, occurrences(t->id) > 0 ? rewrite(t->e1) : unit_term());
        default:
          return unwind(frames, base, rebuild(t, [this](term s) { return rewrite(s); }));
      }
    }
  }
};

// The let of a local reference, its body rewritten: a Variable let when the
// reference can become a variable, the reference's let otherwise.
term rewrite_reference(const frame& f, term body) {
  try {
    return Llet(let_kind::Variable, f.id, f.first, ref_to_variable(f.id, body));
  } catch (const Real_reference&) {
    return Llet(let_kind::Strict, f.id, Lprim(f.p, {f.first}), body);
  }
}

bool is_var(term t, Ident::t* id) { return t->tag == term_tag::Lvar && Ident::equal(t->id, id); }

term ref_to_variable_node(Ident::t* id, term t) {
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

}  // namespace

// ---------------------------------------------------------------------------
// Entry points.

term ref_to_variable(Ident::t* id, term t) {
  std::vector<frame> frames;
  for (;;) {
    switch (t->tag) {
      case term_tag::Llet:
        frames.push_back(let_frame(t, t->lkind, ref_to_variable(id, t->e2)));
        t = t->e1;
        continue;
      case term_tag::Lletrec:
        frames.push_back(letrec_frame(t, [id](term e) { return ref_to_variable(id, e); }));
        t = t->e1;
        continue;
      case term_tag::Lsequence:
        frames.push_back(sequence_frame(t, ref_to_variable(id, t->e1)));
        t = t->e2;
        continue;
      default:
        return unwind(frames, 0, ref_to_variable_node(id, t));
    }
  }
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
