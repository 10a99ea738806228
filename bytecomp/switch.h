// Switch: the compiler of multi-way branches on an integer, generic over the
// language it produces code in.
//
// How it works. A client describes a branch as a case array, sorted
// non-overlapping (low, high, action) triples over the scrutinee's range,
// whose action numbers index an array of the client's code; numbers come
// from an action store, which hands out one number per distinct action.
// The planner (the class Planner, independent of the client) decides the
// first test of a case array: a split before a case, a test of one value or
// of an interval of cases, or none when every case has the same action. It
// plans small arrays exhaustively (every split, every interval), medium ones
// against two candidates and large ones by halving, and memoises every plan
// under the array's shape (the pattern of single values, intervals, gaps and
// equal actions), so equal shapes are planned once per instance. The cost of
// a plan is (tests on the worst path, tests in all), each counting interval
// tests apart; the worst path decides, the total breaks ties, and only a
// strictly cheaper candidate replaces the best one.
//
// Compiler<Arg> turns plans into client code through the client's operations
// (comparisons, a two-way branch, range tests, an offset, a let and a jump
// table); compile_switch first groups dense runs of cases into jump tables.
// Inside the generator an action is an action_fn: either the client's action
// (ignoring the context) or a jump table over the current form of the
// scrutinee, which is code `arg` denoting the scrutinee plus `off`.
//
// The client is a class with the types `primitive` and `act` and the members
//   primitive cmp_eq, cmp_ne, cmp_le, cmp_lt, cmp_ge, cmp_gt;
//   act let_bind(act v, F body);                 // body: act -> act
//   act add_offset(act v, int n);
//   act apply_primitive(primitive p, act scrutinee, act constant);
//   act test_out_of_range(act bound, act v);     // v < 0 or v > bound
//   act test_in_range(act bound, act v);         // 0 <= v <= bound
//   act branch(act cond, act ifso, act ifnot);
//   act jump_table(act v, const std::vector<int>& table, const std::vector<act>& acts);
// Code constructors may have effects (fresh labels, shared exits): the
// generator calls them in the order its rules give, never through the
// unspecified order of C++ argument evaluation.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

#include "typing/types/btype.h"

namespace Switch {

// ---------------------------------------------------------------------------
// The action store.

template <class A>
class t_store {
 public:
  explicit t_store(std::function<bool(const A&, const A&)> eq) : eq_(std::move(eq)) {}

  // The stored actions, action i at index i (a fresh copy).
  std::vector<A> act_get() const { return acts_; }

  // The number of the first stored action equal to a (eq is applied with the
  // stored action first), or a's number after appending it. When eq throws,
  // the store is left as it was.
  int act_store(const A& a) {
    for (size_t i = 0; i < acts_.size(); i++)
      if (eq_(acts_[i], a)) return static_cast<int>(i);
    acts_.push_back(a);
    return static_cast<int>(acts_.size()) - 1;
  }

 private:
  std::function<bool(const A&, const A&)> eq_;
  std::vector<A> acts_;
};

template <class A, class Eq>
t_store<A> make_store(Eq eq) {
  return t_store<A>(std::function<bool(const A&, const A&)>(std::move(eq)));
}

// ---------------------------------------------------------------------------
// Case arrays, costs and plans.

struct case_t {
  int low, high, act;
  bool operator==(const case_t&) const = default;
};
using cases = std::vector<case_t>;

struct ctests {
  int n, ni;
  bool operator==(const ctests&) const = default;
};
struct cost {
  ctests worst, total;
  bool operator==(const cost&) const = default;
};

enum class ret_kind { Inter, Sep, No };
struct t_ret {
  ret_kind kind;
  int i = 0, j = 0;  // Inter (i, j); Sep i
  bool operator==(const t_ret&) const = default;
};
struct plan {
  t_ret ret;
  cost c;
};

inline constexpr ctests zero_tests{0, 0};
inline constexpr ctests too_much_tests{std::numeric_limits<int>::max(), std::numeric_limits<int>::max()};
inline constexpr cost too_much{too_much_tests, too_much_tests};

bool tests_less(const ctests& a, const ctests& b);
bool cost_less(const cost& a, const cost& b);
// The cost of a test node over two subtrees (an interval test when
// interval, else a split or a single-value test).
cost add_test(bool interval, const cost& a, const cost& b);

// The shape key: the kind of the last case, then the entries of cases n-2
// down to 0 (Kempty before a case followed by a gap). Kinds are encoded as
// integers: Kvalue a = 2a, Kinter a = 2a+1, Kempty = -1.
std::vector<int> shape_key(const cases& c);
// The same key written into key (which is cleared first), for n cases at c.
void shape_key_into(const case_t* c, size_t n, std::vector<int>& key);

struct split {
  int lim;
  cases left, right;
};
split split_at(const cases& c, int i);
struct cut {
  int low, high;
  cases inside, outside;
};
cut cut_interval(const cases& c, int i, int j);
cases join_cases(const cases& c1, const cases& c2);
bool single_action(const cases& c);
bool single_action(const case_t* c, size_t n);

// The memoised planner of one instance.
class Planner {
 public:
  static constexpr int small_limit = 8;
  static constexpr int medium_limit = 16;
  static constexpr double density = 0.33333;
  static constexpr int min_tests = 3;
  static constexpr int bound_limit = 65536;

  plan plan_tests(const cases& c) { return plan_tests(c.data(), c.size()); }
  // The plan of the n cases at c, which a memoised shape answers without
  // copying them.
  plan plan_tests(const case_t* c, size_t n);
  plan plan_small(const cases& c);
  plan plan_medium(const cases& c);
  plan plan_large(const cases& c);

  bool intervals() const { return intervals_; }
  // Sets the interval-test flag. Plans hold for one setting only, so each
  // setting has a memo table of its own, kept across changes.
  void set_intervals(bool b) { intervals_ = b; }
  // The size of the current setting's memo table.
  size_t memo_size() const { return memo_[intervals_].size(); }
  size_t memo_hits() const { return hits_; }

 private:
  struct key_hash {
    size_t operator()(const std::vector<int>& k) const;
  };
  std::unordered_map<std::vector<int>, plan, key_hash> memo_[2];  // by intervals_
  bool intervals_ = false;
  size_t hits_ = 0;
  std::vector<int> key_;  // the key being looked up, kept to reuse its storage
  cost planned_cost(const cases& c) { return plan_tests(c).c; }
  cost cut_cost(const cut& k);
};

// Clusters of a case array: the count m and, for each case i ending a
// cluster, k[i] the first case of that cluster.
struct clusters {
  int m;
  std::vector<int> k;
};
bool three_points(const cases& c, int i, int j);
bool dense_enough(Planner& p, const cases& c, int i, int j);
clusters compute_clusters(Planner& p, const cases& c);
// The partition computed by the plain quadratic loop over every start: the
// baseline that compute_clusters must agree with.
clusters compute_clusters_reference(Planner& p, const cases& c);

// ---------------------------------------------------------------------------
// Code generation.

template <class Arg>
class Compiler {
 public:
  using act = typename Arg::act;

  explicit Compiler(Arg& arg) : arg_(arg) {}

  struct t_ctx {
    int off;
    act arg;
  };

  // An action of the generator: the client's action, or a jump table.
  struct action_fn {
    bool is_table = false;
    act client{};               // !is_table
    int ll = 0;                 // is_table: the lowest value of the table
    std::vector<int> table;     // is_table: local action per value
    std::vector<act> acts;      // is_table: client actions, local numbering
  };
  struct inter {
    cases cs;
    const std::vector<action_fn>* actions;
  };

  Planner& planner() { return planner_; }

  // The branch with jump tables for dense runs of cases.
  template <class Mk>
  act compile_switch(std::pair<int, int> range, Mk&& mk, act scrutinee, const cases& cs,
                     const std::vector<act>& actions) {
    int64_t lo = range.first, hi = range.second;
    planner_.set_intervals((lo < 0 ? -lo : lo) <= Planner::bound_limit && (hi < 0 ? -hi : hi) <= Planner::bound_limit);
    check_input(cs, actions);
    clusters cl = compute_clusters(planner_, cs);
    std::vector<action_fn> fns;
    cases ncs = cluster_tables(cs, actions, cl, fns);
    return compile_tests(mk, t_ctx{0, scrutinee}, inter{std::move(ncs), &fns});
  }

  // The branch as a tree of comparisons only.
  template <class Mk>
  act compile_test_sequence(Mk&& mk, act scrutinee, const cases& cs, const std::vector<act>& actions) {
    planner_.set_intervals(false);
    check_actions(cs, actions);
    std::vector<action_fn> fns;
    fns.reserve(actions.size());
    for (const act& a : actions) fns.push_back(single(a));
    return compile_tests(mk, t_ctx{0, scrutinee}, inter{cs, &fns});
  }

 private:
  Arg& arg_;
  Planner planner_;

  static action_fn single(const act& a) {
    action_fn f;
    f.client = a;
    return f;
  }

  // An empty case array or an action number outside the action array is a
  // caller error, reported before anything is read out of bounds.
  static void check_actions(const cases& cs, const std::vector<act>& actions) {
    for (const case_t& c : cs)
      if (c.act < 0 || static_cast<size_t>(c.act) >= actions.size()) throw std::invalid_argument("index out of bounds");
  }
  static void check_input(const cases& cs, const std::vector<act>& actions) {
    if (cs.empty()) throw std::invalid_argument("index out of bounds");
    check_actions(cs, actions);
  }

  act call(const action_fn& f, const t_ctx& ctx) {
    if (!f.is_table) return f.client;
    int shift = f.ll + ctx.off;
    if (shift == 0) return arg_.jump_table(ctx.arg, f.table, f.acts);
    act shifted = arg_.add_offset(ctx.arg, -shift);
    return arg_.let_bind(shifted, [&](act v) { return arg_.jump_table(v, f.table, f.acts); });
  }

  template <class Mk>
  act emit_compare(Mk& mk, typename Arg::primitive cmp, const act& a, int i, act ifso, act ifnot) {
    act k = mk(i);
    act cond = arg_.apply_primitive(cmp, a, k);
    return arg_.branch(cond, ifso, ifnot);
  }
  template <class Mk>
  act emit_if_lt(Mk& mk, const act& a, int i, act ifso, act ifnot) {
    if (i == 1) return emit_compare(mk, arg_.cmp_le, a, 0, ifso, ifnot);
    return emit_compare(mk, arg_.cmp_lt, a, i, ifso, ifnot);
  }
  template <class Mk>
  act emit_if_ge(Mk& mk, const act& a, int i, act ifso, act ifnot) {
    if (i == 1) return emit_compare(mk, arg_.cmp_gt, a, 0, ifso, ifnot);
    return emit_compare(mk, arg_.cmp_ge, a, i, ifso, ifnot);
  }

  // Range tests: the else-branch is generated before the then-branch, both
  // in the shifted context when the range does not start at 0.
  template <class Mk, class Then, class Else>
  act emit_range(bool in, Mk& mk, const t_ctx& ctx, int low, int width, Then&& ifso, Else&& ifnot) {
    auto body = [&](const t_ctx& c) {
      act no = ifnot(c);
      act so = ifso(c);
      act bound = mk(width);
      act test = in ? arg_.test_in_range(bound, c.arg) : arg_.test_out_of_range(bound, c.arg);
      return arg_.branch(test, so, no);
    };
    if (low == 0) return body(ctx);
    act shifted = arg_.add_offset(ctx.arg, -low);
    return arg_.let_bind(shifted, [&](act v) { return body(t_ctx{ctx.off - low, v}); });
  }

  template <class Mk>
  act compile_tests(Mk& mk, const t_ctx& ctx, const inter& s) {
    const cases& cs = s.cs;
    if (cs.empty()) throw Assert_failure("bytecomp/switch", 560, 6);
    const std::vector<action_fn>& acts = *s.actions;
    if (cs.size() == 1) return call(acts[cs[0].act], ctx);
    t_ret d = planner_.plan_tests(cs).ret;
    if (d.kind == ret_kind::No) return call(acts[cs[0].act], ctx);
    if (d.kind == ret_kind::Sep) return compile_sep(mk, ctx, s, d.i);
    return compile_inter(mk, ctx, s, d.i, d.j);
  }

  template <class Mk>
  act compile_sep(Mk& mk, const t_ctx& ctx, const inter& s, int i) {
    split sp = split_at(s.cs, i);
    ctests wl = planner_.plan_tests(sp.left).c.worst, wr = planner_.plan_tests(sp.right).c.worst;
    inter left{std::move(sp.left), s.actions}, right{std::move(sp.right), s.actions};
    int lim = sp.lim + ctx.off;
    if (i == 1 && lim == 1 && left.cs[0].low + ctx.off == 0) {
      act l = compile_tests(mk, ctx, left);
      act r = compile_tests(mk, ctx, right);
      return emit_compare(mk, arg_.cmp_ne, ctx.arg, 0, r, l);
    }
    if (tests_less(wr, wl)) {
      act r = compile_tests(mk, ctx, right);
      act l = compile_tests(mk, ctx, left);
      return emit_if_lt(mk, ctx.arg, lim, l, r);
    }
    act l = compile_tests(mk, ctx, left);
    act r = compile_tests(mk, ctx, right);
    return emit_if_ge(mk, ctx.arg, lim, r, l);
  }

  template <class Mk>
  act compile_inter(Mk& mk, const t_ctx& ctx, const inter& s, int i, int j) {
    cut k = cut_interval(s.cs, i, j);
    ctests wi = planner_.plan_tests(k.inside).c.worst, wo = planner_.plan_tests(k.outside).c.worst;
    inter in{std::move(k.inside), s.actions}, out{std::move(k.outside), s.actions};
    int l = k.low + ctx.off;
    if (k.low == k.high) {
      if (tests_less(wo, wi)) {
        act o = compile_tests(mk, ctx, out);
        act n = compile_tests(mk, ctx, in);
        return emit_compare(mk, arg_.cmp_eq, ctx.arg, l, n, o);
      }
      act n = compile_tests(mk, ctx, in);
      act o = compile_tests(mk, ctx, out);
      return emit_compare(mk, arg_.cmp_ne, ctx.arg, l, o, n);
    }
    auto inside = [&](const t_ctx& c) { return compile_tests(mk, c, in); };
    auto outside = [&](const t_ctx& c) { return compile_tests(mk, c, out); };
    if (tests_less(wo, wi)) return emit_range(true, mk, ctx, l, k.high - k.low, inside, outside);
    return emit_range(false, mk, ctx, l, k.high - k.low, outside, inside);
  }

  // A jump table over cases i..j.
  static action_fn make_jump_table(const cases& cs, const std::vector<act>& actions, int i, int j) {
    action_fn f;
    f.is_table = true;
    f.ll = cs[i].low;
    f.table.assign(static_cast<size_t>(cs[j].high - f.ll + 1), 0);
    std::vector<int> local(actions.size(), -1);  // by client action number
    for (int c = i; c <= j; c++) {
      int& number = local[cs[c].act];
      if (number < 0) {
        number = static_cast<int>(f.acts.size());
        f.acts.push_back(actions[cs[c].act]);
      }
      for (int v = cs[c].low - f.ll; v <= cs[c].high - f.ll; v++) f.table[v] = number;
    }
    return f;
  }

  // The case array over the clusters, numbered from the last cluster.
  static cases cluster_tables(const cases& cs, const std::vector<act>& actions, const clusters& cl,
                              std::vector<action_fn>& fns) {
    cases out(static_cast<size_t>(cl.m));
    std::vector<int> single_numbers(actions.size(), -1);  // by client action number
    int i = static_cast<int>(cs.size()) - 1, c = cl.m - 1;
    for (;;) {
      int j = cl.k[i];
      if (j == i) {
        int& number = single_numbers[cs[j].act];
        if (number < 0) {
          number = static_cast<int>(fns.size());
          fns.push_back(single(actions[cs[j].act]));
        }
        out[c] = {cs[j].low, cs[j].high, number};
      } else {
        out[c] = {cs[j].low, cs[i].high, static_cast<int>(fns.size())};
        fns.push_back(make_jump_table(cs, actions, j, i));
      }
      if (j <= 0) break;
      i = j - 1;
      c--;
    }
    return out;
  }
};

}  // namespace Switch
