// Matching: the tests that send a value to the cell of its head: integer
// switches through the switch compiler, comparison chains for strings,
// floats and boxed integers, tag tests for exceptions and polymorphic
// variants, and the fail actions that fill the holes of a test.
//
// The fail action of a test is negative (the first default exit, for every
// value the cells do not take) or positive (each missing constructor jumps
// to the first default exit whose rows can match it); the jump summary of
// the test records, for each exit it uses, the contexts under which it may
// jump there.
#include <algorithm>
#include <climits>
#include <map>
#include <unordered_map>

#include "bytecomp/matching_internal.h"
#include "bytecomp/switch.h"
#include "typing/types/btype.h"
#include "utils/hashtbl.h"
#include "utils/misc.h"

namespace Matching {

using Lambda::comparison;
using Lambda::prim_tag;
using Lambda::term_tag;

namespace {

// The two bounds are those of a 31-bit signed integer, -1073741824 to 1073741823. as_intervals
// fills the gaps up to these bounds, so a key outside them would give an interval whose ends are
// reversed.
constexpr int min_int = -(1 << 30);
constexpr int max_int = (1 << 30) - 1;

// The operations the switch compiler builds Lambda with.
struct switch_arg {
  using primitive = Lambda::prim;
  using act = term;
  primitive cmp_eq = Lambda::Pintcomp(comparison::Ceq), cmp_ne = Lambda::Pintcomp(comparison::Cneq),
            cmp_le = Lambda::Pintcomp(comparison::Cle), cmp_lt = Lambda::Pintcomp(comparison::Clt),
            cmp_ge = Lambda::Pintcomp(comparison::Cge), cmp_gt = Lambda::Pintcomp(comparison::Cgt);

  // The switch compiler may use the value in several tests, so anything but a variable is bound to
  // a fresh one before body builds its term. A variable is passed on as it is, without another
  // let.
  template <class F>
  act let_bind(act v, F&& body) {
    if (v->tag == term_tag::Lvar) return body(v);
    Ident::t* x = Ident::create_fresh("switcher");
    return Lambda::bind_unless_same(Lambda::let_kind::Alias, x, v, body(Lambda::Lvar(x)));
  }
  act add_offset(act v, int n) { return n == 0 ? v : Lambda::Lprim(Lambda::Poffsetint(n), {v}); }
  act apply_primitive(primitive p, act a, act b) { return Lambda::Lprim(p, {a, b}); }
  act test_out_of_range(act bound, act v) { return Lambda::Lprim(Lambda::P(prim_tag::Pisout), {bound, v}); }
  act test_in_range(act bound, act v) {
    return Lambda::Lprim(Lambda::P(prim_tag::Pnot), {test_out_of_range(bound, v)});
  }
  act branch(act c, act a, act b) { return Lambda::Lifthenelse(c, a, b); }
  // Entry i of table is the index in acts of the action for value i, so several values can share
  // one action. The switch gets no fail action: v must already be shifted and tested to lie in 0
  // .. table.size() - 1.
  act jump_table(act v, const std::vector<int>& table, const std::vector<act>& acts) {
    Lambda::lambda_switch sw{static_cast<int>(table.size()), {}, 0, {}, nullptr};
    for (size_t i = 0; i < table.size(); i++) sw.sw_consts.emplace_back(static_cast<int>(i), acts[table[i]]);
    return Lambda::Lswitch(v, std::move(sw));
  }
};

// One instance for the whole run: its planner keeps the plans it made.
Switch::Compiler<switch_arg>& switcher() {
  static switch_arg arg;
  static Switch::Compiler<switch_arg> c(arg);
  return c;
}

using int_cases = vec<std::pair<int, term>>;

// By key, cases of one key in their order. Most lists are short: they are
// sorted by insertion, where a stable sort would take a buffer.
void sort_int_cases(int_cases& l) {
  constexpr size_t short_list = 16;
  auto by_key = [](const auto& a, const auto& b) { return a.first < b.first; };
  if (l.size() > short_list) {
    std::stable_sort(l.begin(), l.end(), by_key);
    return;
  }
  for (size_t i = 1; i < l.size(); i++) {
    std::pair<int, term> x = l[i];
    size_t j = i;
    // The comparison is strict, so the shift stops at an equal key and cases of one key keep their
    // order, as they do with the stable sort above.
    for (; j > 0 && by_key(x, l[j - 1]); j--) l[j] = l[j - 1];
    l[j] = x;
  }
}

// Each element of cs is {first value, last value, index in acts}, with the intervals in increasing
// order. The two vectors belong together: an index means nothing with another store's actions.
struct intervals_t {
  Switch::cases cs;
  std::vector<term> acts;
};

}  // namespace

// ---------------------------------------------------------------------------
// The action store.

int action_store::store(term a) {
  // A term without a key is never shared: it gets a new index each time. A term with a key gets
  // the index of an equal term stored before, so storing A, B, A yields 0, 1, 0 when both have
  // keys.
  term k = key_of(a);
  if (!k) return append(a, nullptr);
  if (acts_.size() < few) {
    for (size_t i = 0; i < keys_.size(); i++)
      if (keys_[i] && Lambda::same_term(keys_[i], k)) return static_cast<int>(i);
    return append(a, k);
  }
  // The hash index is built only once the store has reached the size few, from the keys gathered
  // so far. From then on each new keyed action must also be entered in it, as the end of this
  // method does, or later lookups would miss it.
  if (index_.empty())
    for (size_t i = 0; i < keys_.size(); i++)
      if (keys_[i]) index_.emplace(hash(keys_[i]), static_cast<int>(i));
  size_t h = hash(k);
  // Equal hashes prove nothing by themselves, so each candidate is still compared with same_term.
  auto [lo, hi] = index_.equal_range(h);
  for (auto it = lo; it != hi; ++it)
    if (Lambda::same_term(keys_[it->second], k)) return it->second;
  int n = append(a, k);
  index_.emplace(h, n);
  return n;
}

// acts_ and keys_ grow together, so one index serves both; a null key marks an action that cannot
// be shared.
int action_store::append(term a, term k) {
  acts_.push_back(a);
  keys_.push_back(k);
  return static_cast<int>(acts_.size()) - 1;
}

namespace {

size_t mix(size_t h, size_t x) { return (h ^ x) * 0x9E3779B1u + (h >> 7); }

// The hash must give equal values for constants that same_term takes as equal. The reverse is not
// needed: a collision costs one more comparison.
size_t hash_constant(Lambda::constant c) {
  size_t h = static_cast<size_t>(c->tag);
  switch (c->tag) {
    case Lambda::const_tag::Const_base:
      h = mix(h, static_cast<size_t>(c->base.tag));
      if (c->base.tag == Asttypes::constant::Tag::Const_string || c->base.tag == Asttypes::constant::Tag::Const_float)
        return mix(h, std::hash<std::string>()(c->base.str_val.str()));
      return mix(h, c->base.tag == Asttypes::constant::Tag::Const_char ? static_cast<size_t>(c->base.char_val)
                                                                       : static_cast<size_t>(c->base.int_val));
    case Lambda::const_tag::Const_pointer: return mix(h, static_cast<size_t>(c->n));
    case Lambda::const_tag::Const_block:
      h = mix(h, static_cast<size_t>(c->n));
      for (Lambda::constant f : c->fields) h = mix(h, hash_constant(f));
      return h;
    case Lambda::const_tag::Const_immstring: return mix(h, std::hash<std::string>()(c->str));
    // Only the length enters the hash, so all float arrays of one length collide and are told
    // apart by same_term.
    case Lambda::const_tag::Const_float_array: return mix(h, c->floats.size());
  }
  return h;
}

}  // namespace

// Keys are variables, constants, field reads and static raises.
size_t action_store::hash(term k) {
  size_t h = static_cast<size_t>(k->tag);
  switch (k->tag) {
    case term_tag::Lvar: return mix(h, static_cast<size_t>(k->id->stamp));
    case term_tag::Lconst: return mix(h, hash_constant(k->cst));
    // Of the primitive only its number n is hashed, not which primitive it is; the arguments are
    // added after the switch. Two different reads of the same argument with equal n therefore
    // share a hash, which the comparison in store sorts out.
    case term_tag::Lprim: h = mix(h, static_cast<size_t>(k->p->n)); break;
    case term_tag::Lstaticraise: h = mix(h, static_cast<size_t>(k->exit)); break;
    default: return h;
  }
  for (term a : k->args) h = mix(h, hash(a));
  return h;
}

namespace {

// The intervals of a switch that can fail (fail is action 0, covering the
// gaps of low .. high), or cannot (from the first key to the last).
intervals_t as_intervals(term fail, int low, int high, const int_cases& l) {
  // The keys of l must be strictly increasing: a repeated key would be taken for the end of a gap
  // and yield a reversed interval. Actions are numbered by the store, so neighbouring cases with
  // one shared action merge into one interval.
  action_store store;
  store.reserve(l.size() + 1);
  intervals_t r;
  Switch::cases& out = r.cs;
  // There are at most n intervals for the cases and n + 1 for the gaps around them.
  out.reserve(2 * l.size() + 1);
  // Without a fail action, values that are not keys cannot occur, so a gap between two cases of
  // one action is swallowed and other gaps are left uncovered. Keys 1 and 3 with A and 7 with B
  // give {1, 3, 0} and {7, 7, 1}.
  if (!fail) {
    if (l.empty()) throw Assert_failure("bytecomp/matching", 1640, 4);
    int cl = l[0].first, ch = cl, cx = store.store(l[0].second);
    for (size_t i = 1; i < l.size(); i++) {
      int x = store.store(l[i].second);
      if (x == cx) {
        ch = l[i].first;
        continue;
      }
      out.push_back({cl, ch, cx});
      cl = ch = l[i].first;
      cx = x;
    }
    out.push_back({cl, ch, cx});
    r.acts = std::move(store).take_actions();
    return r;
  }
  // fail must be stored before any case: the walk takes index 0 to mean the fail action, and a
  // case whose action is the same shareable term then gets 0 too and merges with the gaps.
  store.store(fail);
  if (l.empty()) {
    r.acts = std::move(store).take_actions();
    return r;
  }
  // The walk: in_fail says whether the open interval (cl, ch) is the fail
  // action's, else its action is cx.
  size_t i = 0;
  // For example, with low 0, high 9 and keys 2 and 3 with A and 5 with B, the walk gives {0, 1,
  // 0}, {2, 3, 1}, {4, 4, 0}, {5, 5, 2} and {6, 9, 0}.
  int cl, ch, cx = 0;
  bool in_fail;
  {
    int k = l[0].first, x = store.store(l[0].second);
    i = 1;
    // When the first case is itself the fail action, its interval starts at low and takes in the
    // values below the key.
    if (x == 0) {
      cl = low, ch = k, in_fail = true;
    } else {
      if (low < k) out.push_back({low, k - 1, 0});
      cl = ch = k, cx = x, in_fail = false;
    }
  }
  while (i < l.size()) {
    int k = l[i].first, x = store.store(l[i].second);
    if (in_fail) {
      i++;
      if (x == 0) {
        ch = k;
        continue;
      }
      out.push_back({cl, k - 1, 0});
      cl = ch = k, cx = x, in_fail = false;
      continue;
    }
    if (k != ch + 1) {
      out.push_back({cl, ch, cx});
      // The gap starts just after the last value covered. i is not advanced, so the next turn sees
      // the same case with in_fail set and closes the gap at k - 1.
      cl = ch = ch + 1, in_fail = true;
      continue;  // the same case again
    }
    i++;
    if (x == cx) {
      ch = k;
    } else if (x == 0) {
      out.push_back({cl, k - 1, cx});
      cl = ch = k, in_fail = true;
    } else {
      out.push_back({cl, k - 1, cx});
      cl = ch = k, cx = x;
    }
  }
  // The table covers low .. high: when the last cases jump to the fail
  // action, so do all the values above them (a table that stopped at the
  // last case would send them past the end of a jump table).
  if (in_fail) {
    out.push_back({cl, high, 0});
  } else if (ch == high) {
    out.push_back({cl, ch, cx});
  } else {
    out.push_back({cl, ch, cx});
    out.push_back({ch + 1, high, 0});
  }
  r.acts = std::move(store).take_actions();
  return r;
}

// The switch compiler is given the first and last key as edges, although the intervals with a fail
// action span low .. high. The list must be sorted by now; low and high serve only when it is
// empty.
std::pair<int, int> edges(int low, int high, const int_cases& l) {
  if (l.empty()) return {low, high};
  return {l.front().first, l.back().first};
}

// l is taken by value and sorted here, before as_intervals and edges, which both rely on the
// order. A null fail with an empty list throws in as_intervals.
term call_switcher(term fail, term arg, int low, int high, int_cases l) {
  sort_int_cases(l);
  intervals_t iv = as_intervals(fail, low, high, l);
  return switcher().compile_switch(edges(low, high, l), int_constant_term, arg, iv.cs, iv.acts);
}

// ---------------------------------------------------------------------------
// Comparison chains.

term tests_with_fail(term fail, Lambda::prim tst, term arg,
                     const std::vector<std::pair<Asttypes::constant, term>>& cases, size_t from, size_t to) {
  // tst is a test for difference, so its true branch goes on to the next case and its false branch
  // is the action. Building from the last case makes the first the outermost: cases a and b give
  // "if arg <> a then (if arg <> b then fail else B) else A".
  term r = fail;
  for (size_t i = to; i-- > from;)
    r = Lambda::Lifthenelse(Lambda::Lprim(tst, {arg, Lambda::Lconst(Lambda::Const_base(cases[i].first))}), r,
                            cases[i].second);
  return r;
}

term tests_nofail(Lambda::prim tst, term arg, const std::vector<std::pair<Asttypes::constant, term>>& cases,
                  size_t from, size_t to) {
  // With no fail action the last case needs no test: its action takes the place of fail, and one
  // case alone gives its bare action.
  if (from == to) Misc::fatal_error("Matching.do_tests_nofail");
  return tests_with_fail(cases[to - 1].second, tst, arg, cases, from, to - 1);
}

term test_sequence(term fail, Lambda::prim tst, Lambda::prim lt, term arg,
                   const std::vector<std::pair<Asttypes::constant, term>>& cases, size_t from, size_t to) {
  size_t n = to - from;
  // Four or more cases are halved by a lt test against the middle one, so the cases must be sorted
  // in the order lt tests. Six cases become two chains of three, with the middle constant first in
  // the right one. Praise as lt means that there is no such test, and the chain stays linear.
  if (n >= 4 && lt->tag != prim_tag::Praise) {
    size_t mid = from + n / 2;
    term c = Lambda::Lconst(Lambda::Const_base(cases[mid].first));
    return Lambda::Lifthenelse(Lambda::Lprim(lt, {arg, c}), test_sequence(fail, tst, lt, arg, cases, from, mid),
                               test_sequence(fail, tst, lt, arg, cases, mid, to));
  }
  if (!fail) return tests_nofail(tst, arg, cases, from, to);
  return tests_with_fail(fail, tst, arg, cases, from, to);
}

// ---------------------------------------------------------------------------
// Fail actions.

struct pos_failaction {
  // The constructors missing from the test, each with a static raise, to be added to the test's
  // own cases.
  vec<std::pair<Types::constructor_tag, term>> extra;
  jumps js;
};

const pattern* list_as_pat(const pattern_list& ps) {
  if (ps.empty()) Misc::fatal_error("Matching.list_as_pat");
  // The list is folded from the right: p1, p2, p3 become p1 | (p2 | p3), and a single pattern is
  // returned as it is.
  const pattern* r = ps.back();
  for (size_t i = ps.size() - 1; i-- > 0;) {
    r = make_or(ps[i], ps[i], r, false);
  }
  // Every or-pattern takes the first pattern's location, type and
  // environment.
  return r;
}

pos_failaction failaction_positive(const pattern_list& seen, const context& c, const defaults& dflt) {
  // seen must hold at least one constructor pattern, since its first element gives the type whose
  // missing constructors are looked up.
  std::vector<Types::constructor_tag> tags;
  for (const pattern* p : seen) tags.push_back(p->pat_desc.cstr->cstr_tag);
  std::vector<std::pair<const pattern*, context>> to_test;
  for (const Types::constructor_description* d : Parmatch::complete_constr(seen.front(), tags)) {
    const pattern* p = Parmatch::constructor_pattern(seen.front(), d);
    // Each missing constructor is tried with the context narrowed to the values it heads, so an
    // exit is chosen for those values and not for the whole of c.
    to_test.emplace_back(p, ctx_lub(p, c));
  }
  // Each constructor goes to the first entry whose rows the values of its
  // context may match; the entries that no row of which starts with a head
  // that can take it are jumped over.
  struct taken {
    size_t at;  // the entry's position in the list
    int exit;
    const pattern* p;
  };
  std::vector<taken> takes;
  for (const auto& [p, ctx] : to_test) {
    defaults rest = dflt;
    // rest shrinks during the search, so at keeps the position in the full list, which lets the
    // entries of different constructors be compared. If two entries are skipped and the third is
    // incompatible, at becomes 3 for the entry after it.
    size_t at = 0;
    for (;;) {
      auto [from, skipped] = rest.first_taking(p->pat_desc.cstr->cstr_tag);
      // No exit can take this constructor, so it gets no case and no jump.
      if (from.empty()) break;
      at += skipped;
      const default_entry& entry = from.front();
      if (ctx_compatible(ctx, entry)) {
        takes.push_back({at, entry.exit, p});
        break;
      }
      rest = from.tail();
      at++;
    }
  }
  // By entry, each entry's constructors in their order; the most recent
  // entry first.
  std::stable_sort(takes.begin(), takes.end(), [](const taken& a, const taken& b) { return a.at > b.at; });
  std::vector<std::pair<pattern_list, int>> env;
  // After the sort, constructors of one entry are adjacent, and each run becomes one group with
  // one exit.
  for (size_t i = 0; i < takes.size();) {
    pattern_list now;
    size_t j = i;
    for (; j < takes.size() && takes[j].at == takes[i].at; j++) now.push_back(takes[j].p);
    env.emplace_back(std::move(now), takes[i].exit);
    i = j;
  }
  pos_failaction r;
  for (const auto& [pats, i] : env) {
    term action = Lambda::Lstaticraise(i, {});
    vec<std::pair<Types::constructor_tag, term>> keys;
    for (const pattern* p : pats) keys.emplace_back(p->pat_desc.cstr->cstr_tag, action);
    // Each group goes before those already gathered. As the groups run from the farthest entry to
    // the nearest, extra ends with the nearest entry's constructors first.
    keys.insert(keys.end(), r.extra.begin(), r.extra.end());
    r.extra = std::move(keys);
    // The jump is recorded once per exit, under the context of all the constructors sent there,
    // joined into one or-pattern.
    r.js = jumps_insert(i, ctx_lub(list_as_pat(pats), c), r.js);
  }
  return r;
}

// A switch without fail action takes as one the static exit that most
// cases jump to (ties: the exit met first in the count table's order), and
// loses those cases.
term switch_with_default_exit(term arg, Lambda::lambda_switch sw) {
  if (sw.sw_failaction) return Lambda::Lswitch(arg, std::move(sw));
  Hashtbl::t<int32_t, int> counts(17);
  auto count = [&](const std::vector<std::pair<int, term>>& l) {
    for (const auto& [k, t] : l) {
      // Only a raise without arguments counts, since that is the form of the fail action built
      // below. With cases raising 7, 7 and 3, exit 7 becomes the fail action and the case for 3
      // stays.
      if (t->tag != term_tag::Lstaticraise || !t->args.empty()) continue;
      const int* c = counts.find_opt(t->exit);
      counts.replace(t->exit, c ? *c + 1 : 1);
    }
  };
  count(sw.sw_consts);
  count(sw.sw_blocks);
  int best = -1, best_count = -1;
  counts.iter([&](int32_t e, int c) {
    if (c > best_count) best = e, best_count = c;
  });
  // No case is a bare static raise, so the switch stays without a fail action.
  if (best == -1) return Lambda::Lswitch(arg, std::move(sw));
  auto drop = [&](std::vector<std::pair<int, term>>& l) {
    std::erase_if(l, [&](const auto& c) {
      return c.second->tag == term_tag::Lstaticraise && c.second->args.empty() && c.second->exit == best;
    });
  };
  drop(sw.sw_consts);
  drop(sw.sw_blocks);
  sw.sw_failaction = Lambda::Lstaticraise(best, {});
  return Lambda::Lswitch(arg, std::move(sw));
}

vec<term> terms_of(const compiled_division& d) {
  vec<term> r;
  for (const auto& c : d.cases) r.push_back(c.second);
  return r;
}

}  // namespace

term int_constant_term(int n) { return Lambda::Lconst(Lambda::Const_int(n)); }

// When the match is total or there is no exit to jump to, the result is a null fail and no jumps.
// The callers read the null as leave to drop the last test and to leave gaps uncovered.
neg_failaction failaction_negative(partial part, const context& c, const defaults& dflt) {
  if (part == partial::Total || dflt.empty()) return {};
  return {Lambda::Lstaticraise(dflt.front().exit, {}), jumps_single(dflt.front().exit, c)};
}

std::pair<term, jumps> combine_constant(term arg, const Asttypes::constant& cst, partial part, const context& c,
                                        const defaults& dflt, compiled_division&& d) {
  using K = Asttypes::constant::Tag;
  neg_failaction f = failaction_negative(part, c, dflt);
  term t;
  switch (cst.tag) {
    case K::Const_int: {
      int_cases l;
      for (const auto& [kc, a] : d.cases) l.emplace_back(static_cast<int>(kc->cst.int_val), a);
      t = call_switcher(f.fail, arg, min_int, max_int, std::move(l));
      break;
    }
    case K::Const_char: {
      int_cases l;
      // The cast keeps the keys within 0 .. 255 where char is signed: the byte 0xFF becomes 255,
      // not -1, which would lie below low.
      for (const auto& [kc, a] : d.cases) l.emplace_back(static_cast<unsigned char>(kc->cst.char_val), a);
      t = call_switcher(f.fail, arg, 0, 255, std::move(l));
      break;
    }
    default: {
      std::vector<std::pair<Asttypes::constant, term>> l;
      for (const auto& [kc, a] : d.cases) l.emplace_back(kc->cst, a);
      Lambda::prim tst, lt;
      static const Primitive::description string_notequal{"dovo_string_notequal", 2, false, "", false};
      switch (cst.tag) {
        case K::Const_string:
          tst = Lambda::Pccall(string_notequal);
          // Praise is never run: it tells test_sequence that strings have no ordering test here,
          // so they are compared one by one.
          lt = Lambda::P(prim_tag::Praise);
          break;
        case K::Const_float:
          tst = Lambda::Pfloatcomp(comparison::Cneq);
          lt = Lambda::Pfloatcomp(comparison::Clt);
          break;
        default: {
          Lambda::boxed_integer bi = cst.tag == K::Const_int32   ? Lambda::boxed_integer::Pint32
                                     : cst.tag == K::Const_int64 ? Lambda::boxed_integer::Pint64
                                                                 : Lambda::boxed_integer::Pnativeint;
          tst = Lambda::Pbintcomp(bi, comparison::Cneq);
          lt = Lambda::Pbintcomp(bi, comparison::Clt);
        }
      }
      t = constant_test_sequence(f.fail, tst, lt, arg, l);
    }
  }
  // The summary joins the jumps of the fail action with those the cases make themselves; leaving
  // out either would hide contexts that can reach an exit.
  return {t, jumps_merge(std::move(f.js), std::move(d.total))};
}

std::pair<term, jumps> combine_constructor(term arg, const pattern* pat, const Types::constructor_description* cstr,
                                           partial part, const context& c, const defaults& dflt,
                                           compiled_division&& d) {
  (void)pat;
  // A negative count of constants marks the exceptions, whose number is not known: they cannot be
  // counted for completeness or put in a switch, so they get a chain of tests and the negative
  // fail action.
  if (cstr->cstr_consts < 0) {
    neg_failaction f = failaction_negative(part, c, dflt);
    vec<std::pair<Types::constructor_tag, term>> l;
    for (const auto& [kc, a] : d.cases) l.emplace_back(kc->tag, a);
    term r = f.fail;
    size_t first = 0;
    if (!r) {
      if (l.empty()) throw Assert_failure("bytecomp/matching", 1890, 12);
      // With no exit to fall back on, the first case's action becomes the default, and first = 1
      // keeps that case out of the tests.
      r = l.front().second;
      first = 1;
    }
    for (size_t i = l.size(); i-- > first;) {
      if (l[i].first.kind != Types::constructor_tag_kind::Cstr_exception)
        throw Assert_failure("bytecomp/matching", 1896, 10);
      // An exception is recognised by comparing field 0 of the value with the constructor its path
      // leads to, not by a number.
      term test = Lambda::Lprim(Lambda::Pintcomp(comparison::Ceq),
                                {Lambda::Lprim(Lambda::Pfield(0), {arg}), Lambda::transl_path(l[i].first.path)});
      r = Lambda::Lifthenelse(test, l[i].second, r);
    }
    return {r, jumps_merge(std::move(f.js), std::move(d.total))};
  }
  vec<std::pair<Types::constructor_tag, term>> l;
  jumps fjs;
  int nconstrs = cstr->cstr_consts + cstr->cstr_nonconsts;
  // With fewer cases than constructors, the missing ones become explicit cases that raise. The
  // switches below can therefore be built with a null fail action.
  if (static_cast<int>(d.cases.size()) != nconstrs) {
    pos_failaction f = failaction_positive(d.heads, c, dflt);
    l = std::move(f.extra);
    fjs = std::move(f.js);
  }
  l.reserve(l.size() + d.cases.size());
  for (const auto& [kc, a] : d.cases) l.emplace_back(kc->tag, a);
  int_cases consts, blocks;
  consts.reserve(l.size());
  blocks.reserve(l.size());
  // Constant and block constructors are numbered apart, so 0 may occur in both lists and they must
  // not be mixed in one switch.
  for (const auto& [tag, a] : l) {
    if (tag.kind == Types::constructor_tag_kind::Cstr_constant)
      consts.emplace_back(tag.n, a);
    else if (tag.kind == Types::constructor_tag_kind::Cstr_block)
      blocks.emplace_back(tag.n, a);
    else
      throw Assert_failure("bytecomp/matching", 1918, 10);
  }
  sort_int_cases(consts);
  sort_int_cases(blocks);
  vec<term> all;
  all.reserve(l.size());
  for (const auto& x : l) all.push_back(x.second);
  term r;
  if (auto a = shared_action_of(all)) {
    r = *a;
  } else if (cstr->cstr_consts == 1 && cstr->cstr_nonconsts == 1 && consts.size() == 1 && blocks.size() == 1 &&
             consts[0].first == 0 && blocks[0].first == 0) {
    // The constant is 0, which counts as false, and a block counts as true, so arg is itself the
    // condition and needs no tag test.
    r = Lambda::Lifthenelse(arg, blocks[0].second, consts[0].second);
  } else if (blocks.empty()) {
    r = call_switcher(nullptr, arg, 0, cstr->cstr_consts - 1, consts);
  } else {
    vec<term> bterms;
    for (const auto& b : blocks) bterms.push_back(b.second);
    if (auto b = shared_action_of(bterms)) {
      // All blocks do the same, so only the constants need a switch, and only after Pisint has
      // held. consts is not empty here: with blocks alone, the check on all the actions would
      // already have seen the same ones.
      r = Lambda::Lifthenelse(Lambda::Lprim(Lambda::P(prim_tag::Pisint), {arg}),
                              call_switcher(nullptr, arg, 0, cstr->cstr_consts - 1, consts), *b);
    } else {
      r = switch_with_default_exit(arg, {cstr->cstr_consts,
                                         {consts.begin(), consts.end()},
                                         cstr->cstr_nonconsts,
                                         {blocks.begin(), blocks.end()},
                                         nullptr});
    }
  }
  return {r, jumps_merge(std::move(fjs), std::move(d.total))};
}

std::pair<term, jumps> combine_variant(const Types::row_desc* row0, term arg, partial part, const context& c,
                                       const defaults& dflt, compiled_division&& d) {
  const Types::row_desc* row = Btype::row_representative(row0);
  int64_t num_constr = 0;
  if (row->row_closed) {
    for (const auto& [l, f0] : row->row_fields) {
      const Types::row_field* f = Btype::row_field_representative(f0);
      if (f->tag == Types::row_field_tag::Rabsent) continue;
      // A constant tag that also has argument types has no value, so it is not counted and need
      // not be matched for the cases to be complete.
      if (f->tag == Types::row_field_tag::Reither && f->constant && !f->args.empty()) continue;
      num_constr++;
    }
  } else {
    // The tags of an open row are not all known, so the count is set out of reach and the cases
    // are never taken as complete.
    num_constr = INT32_MAX;
  }
  bool complete = static_cast<int64_t>(d.cases.size()) == num_constr;
  std::optional<term> one_action = shared_action_of(terms_of(d));
  neg_failaction f;
  if (!complete && part != partial::Total) f = failaction_negative(part, c, dflt);
  int_cases consts, blocks;
  for (const auto& [kc, a] : d.cases) {
    if (kc->tag.kind == Types::constructor_tag_kind::Cstr_constant)
      consts.emplace_back(kc->tag.n, a);
    else
      blocks.emplace_back(kc->tag.n, a);
  }
  sort_int_cases(consts);
  sort_int_cases(blocks);
  auto int_or_block = [&](term a, term b) { return Lambda::Lifthenelse(Lambda::Lprim(Lambda::P(prim_tag::Pisint), {arg}), a, b); };
  // A variant block holds its tag in field 0, so the switch is on that field, bound to a variable.
  // The term may run only where arg is a block.
  auto block_switch = [&]() {
    Ident::t* v = Ident::create_fresh("variant");
    return Lambda::Llet(Lambda::let_kind::Alias, v, Lambda::Lprim(Lambda::Pfield(0), {arg}),
                        call_switcher(f.fail, Lambda::Lvar(v), min_int, max_int, blocks));
  };
  term r;
  if (!f.fail && one_action) {
    r = *one_action;
  } else if (consts.size() == 1 && blocks.size() == 1 && !f.fail) {
    r = int_or_block(consts[0].second, blocks[0].second);
  } else if (blocks.empty()) {
    std::sort(consts.begin(), consts.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    intervals_t iv = as_intervals(f.fail, min_int, max_int, consts);
    r = switcher().compile_test_sequence(int_constant_term, arg, iv.cs, iv.acts);
  } else if (consts.empty()) {
    term lam = block_switch();
    // With a fail action arg may be an immediate value, which must go to fail before field 0 is
    // read. Without one only blocks can arrive, and the test is left out.
    r = f.fail ? int_or_block(f.fail, lam) : lam;
  } else {
    // Both switches get the same fail action, as an unknown tag can turn up on either side of the
    // Pisint test.
    term lc = call_switcher(f.fail, arg, min_int, max_int, consts);
    term lb = block_switch();
    r = int_or_block(lc, lb);
  }
  return {r, jumps_merge(std::move(f.js), std::move(d.total))};
}

std::pair<term, jumps> combine_array(term arg, Lambda::array_kind k, partial part, const context& c,
                                     const defaults& dflt, compiled_division&& d) {
  neg_failaction f = failaction_negative(part, c, dflt);
  // Arrays are told apart by length alone. With a fail action, lengths 0 and 3 give the intervals
  // {0, 0}, {1, 2} for fail, {3, 3}, and {4, max_int} for fail.
  int_cases l;
  for (const auto& [kc, a] : d.cases) l.emplace_back(kc->length, a);
  Ident::t* len = Ident::create_fresh("len");
  term sw = call_switcher(f.fail, Lambda::Lvar(len), 0, max_int, std::move(l));
  term r = Lambda::Llet(Lambda::let_kind::Alias, len, Lambda::Lprim(Lambda::Parray(prim_tag::Parraylength, k), {arg}), sw);
  return {r, jumps_merge(std::move(f.js), std::move(d.total))};
}

term constant_test_sequence(term fail, Lambda::prim tst, Lambda::prim lt, term arg,
                            const std::vector<std::pair<Asttypes::constant, term>>& cases0) {
  // A copy is sorted, since the halving in test_sequence needs the cases in order. The sort is
  // stable, so of two equal constants the earlier is still tested first.
  std::vector<std::pair<Asttypes::constant, term>> cases = cases0;
  std::stable_sort(cases.begin(), cases.end(),
                   [](const auto& a, const auto& b) { return compare_constants(a.first, b.first) < 0; });
  return test_sequence(fail, tst, lt, arg, cases, 0, cases.size());
}

}  // namespace Matching
