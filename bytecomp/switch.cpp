// The planner of the switch compiler and the clustering of dense cases.
//
// Every recursive planning of a part of a case array goes through
// Planner::plan_tests, whose memo table is keyed by the part's shape, so a
// shape is planned once per instance; parts are fresh arrays made from valid
// index ranges and never empty. The comparisons of the cost model and of the
// density test are written exactly as the rules give them (the decimal
// 0.33333, strict improvement only), since they decide the emitted code.
#include "bytecomp/switch.h"

#include <algorithm>
#include <optional>

#include "common/check.h"

namespace Switch {

bool tests_less(const ctests& a, const ctests& b) { return a.n < b.n || (a.n == b.n && a.ni < b.ni); }

bool cost_less(const cost& a, const cost& b) {
  if (a.worst == b.worst) return tests_less(a.total, b.total);
  return tests_less(a.worst, b.worst);
}

cost add_test(bool interval, const cost& a, const cost& b) {
  ctests node{1, interval ? 1 : 0};
  ctests total{node.n + a.total.n + b.total.n, node.ni + a.total.ni + b.total.ni};
  const ctests& w = tests_less(a.worst, b.worst) ? b.worst : a.worst;
  return cost{ctests{node.n + w.n, node.ni + w.ni}, total};
}

namespace {

// Action numbers renumbered by first occurrence: a linear search among the
// first actions met (kept on the stack), a hash table once there are many.
class renumbering {
 public:
  int operator()(int a) {
    if (!many_) {
      for (int i = 0; i < count_; i++)
        if (seen_[i] == a) return i;
      if (count_ < linear_limit) {
        seen_[count_] = a;
        return count_++;
      }
      many_.emplace();
      for (int i = 0; i < count_; i++) many_->emplace(seen_[i], i);
    }
    return many_->emplace(a, static_cast<int>(many_->size())).first->second;
  }

 private:
  static constexpr int linear_limit = 16;
  int seen_[linear_limit];
  int count_ = 0;
  std::optional<std::unordered_map<int, int>> many_;  // past linear_limit actions
};

}  // namespace

void shape_key_into(const case_t* c, size_t n, std::vector<int>& key) {
  // Built from case 0 up (each kind, then Kempty when a gap follows), then
  // reversed into the key's order: the last case's kind first.
  renumbering renum;
  key.clear();
  key.reserve(2 * n);
  for (size_t i = 0; i < n; i++) {
    key.push_back(2 * renum(c[i].act) + (c[i].low == c[i].high ? 0 : 1));
    if (i + 1 < n && c[i].high + 1 != c[i + 1].low) key.push_back(-1);
  }
  std::reverse(key.begin(), key.end());
}

std::vector<int> shape_key(const cases& c) {
  std::vector<int> key;
  shape_key_into(c.data(), c.size(), key);
  return key;
}

split split_at(const cases& c, int i) {
  VIRLA_CHECK(i >= 1 && i < (int)c.size(), "Switch.split_at: split point out of range");
  return split{c[i].low, cases(c.begin(), c.begin() + i), cases(c.begin() + i, c.end())};
}

namespace {

// join_cases of the m cases at c1 and the k cases at c2.
cases join_ranges(const case_t* c1, size_t m, const case_t* c2, size_t k) {
  if (m == 0) return cases(c2, c2 + k);
  if (k == 0) return cases(c1, c1 + m);
  case_t last = c1[m - 1], first = c2[0];
  cases r;
  r.reserve(m + k);
  if (last.act == first.act) {
    int l = last.low, h = first.high;
    if (m >= 2 && c1[m - 2].high + 1 < last.low) l = c1[m - 2].high + 1;
    if (k >= 3 && first.high + 1 < c2[1].low) h = c2[1].low - 1;
    r.insert(r.end(), c1, c1 + m - 1);
    r.push_back({l, h, last.act});
    r.insert(r.end(), c2 + 1, c2 + k);
    return r;
  }
  r.insert(r.end(), c1, c1 + m);
  if (last.low < last.high) {
    r.back().high = first.low - 1;
    r.insert(r.end(), c2, c2 + k);
    return r;
  }
  r.insert(r.end(), c2, c2 + k);
  if (first.low < first.high) r[m].low = last.high + 1;
  return r;
}

}  // namespace

cut cut_interval(const cases& c, int i, int j) {
  VIRLA_CHECK(i <= j && j < (int)c.size(), "Switch.cut_interval: interval out of range");
  size_t after = static_cast<size_t>(j) + 1;
  return cut{c[i].low, c[j].high, cases(c.begin() + i, c.begin() + j + 1),
             join_ranges(c.data(), static_cast<size_t>(i), c.data() + after, c.size() - after)};
}

cases join_cases(const cases& c1, const cases& c2) { return join_ranges(c1.data(), c1.size(), c2.data(), c2.size()); }

bool single_action(const case_t* c, size_t n) {
  int a = c[n - 1].act;
  for (size_t i = 0; i < n; i++)
    if (c[i].act != a) return false;
  return true;
}

bool single_action(const cases& c) { return single_action(c.data(), c.size()); }

// ---------------------------------------------------------------------------
// Planning.

size_t Planner::key_hash::operator()(const std::vector<int>& k) const {
  uint32_t h = 2166136261u;
  for (int x : k) h = (h ^ static_cast<uint32_t>(x)) * 16777619u;
  return h;
}

plan Planner::plan_tests(const case_t* c, size_t n) {
  auto& memo = memo_[intervals_];
  shape_key_into(c, n, key_);
  auto it = memo.find(key_);
  if (it != memo.end()) {
    hits_++;
    return it->second;
  }
  // Planning the parts looks their keys up in key_: this one is kept apart.
  std::vector<int> key = key_;
  plan p;
  if (single_action(c, n))
    p = plan{t_ret{ret_kind::No}, cost{zero_tests, zero_tests}};
  else if (n < small_limit)
    p = plan_small(cases(c, c + n));
  else if (n < medium_limit)
    p = plan_medium(cases(c, c + n));
  else
    p = plan_large(cases(c, c + n));
  memo.emplace(std::move(key), p);
  return p;
}

cost Planner::cut_cost(const cut& k) {
  cost in = planned_cost(k.inside), out = planned_cost(k.outside);
  return add_test(k.low != k.high, in, out);
}

plan Planner::plan_small(const cases& c) {
  int n = static_cast<int>(c.size());
  int best_i = -1;
  cost best = too_much;
  for (int i = 1; i < n; i++) {
    split s = split_at(c, i);
    cost l = planned_cost(s.left), r = planned_cost(s.right);
    cost k = add_test(false, l, r);
    if (cost_less(k, best)) best_i = i, best = k;
  }
  int best2_i = -1, best2_j = -1;
  cost best2 = too_much;
  if (intervals_) {
    for (int i = 1; i <= n - 2; i++)
      for (int j = i; j <= n - 2; j++) {
        cost k = cut_cost(cut_interval(c, i, j));
        if (cost_less(k, best2)) best2_i = i, best2_j = j, best2 = k;
      }
  } else {
    for (int i = 1; i <= n - 2; i++) {
      cut k = cut_interval(c, i, i);
      if (k.low != k.high) continue;
      cost kc = cut_cost(k);
      if (cost_less(kc, best2)) best2_i = i, best2_j = i, best2 = kc;
    }
  }
  if (cost_less(best, best2)) return plan{t_ret{ret_kind::Sep, best_i}, best};
  return plan{t_ret{ret_kind::Inter, best2_i, best2_j}, best2};
}

plan Planner::plan_medium(const cases& c) {
  int n = static_cast<int>(c.size());
  plan large = plan_large(c);
  plan candidate{t_ret{ret_kind::Inter, -1, -1}, too_much};
  if (intervals_ && c[0].act == c[n - 1].act)
    candidate = plan{t_ret{ret_kind::Inter, 1, n - 2}, cut_cost(cut_interval(c, 1, n - 2))};
  if (cost_less(large.c, candidate.c)) return large;
  return candidate;
}

plan Planner::plan_large(const cases& c) {
  int i = static_cast<int>(c.size()) / 2;
  split s = split_at(c, i);
  cost l = planned_cost(s.left), r = planned_cost(s.right);
  return plan{t_ret{ret_kind::Sep, i}, add_test(false, l, r)};
}

// ---------------------------------------------------------------------------
// Clusters.

bool three_points(const cases& c, int i, int j) {
  if (j - i != 2) return false;
  return c[i].low + 1 == c[i + 1].low && c[i + 1].low + 1 == c[i + 2].low && c[i + 2].low == c[i + 2].high &&
         c[i].act != c[i + 2].act;
}

bool dense_enough(Planner& p, const cases& c, int i, int j) {
  if (i == j) return true;
  int est;
  if (j - i + 1 < Planner::small_limit)
    est = p.plan_tests(c.data() + i, static_cast<size_t>(j - i + 1)).c.total.n;
  else
    est = j - i;
  if (three_points(c, i, j)) return true;
  if (est < Planner::min_tests) return false;
  double span = static_cast<double>(c[j].high) - static_cast<double>(c[i].low) + 1.0;
  return static_cast<double>(est) + 1.0 >= span * Planner::density;
}

clusters compute_clusters_reference(Planner& p, const cases& c) {
  int n = static_cast<int>(c.size());
  std::vector<int> mc(static_cast<size_t>(n), std::numeric_limits<int>::max()), k(static_cast<size_t>(n), 0);
  auto get = [&](int i) { return i < 0 ? 0 : mc[static_cast<size_t>(i)]; };
  for (int i = 0; i < n; i++)
    for (int j = 0; j <= i; j++)
      if (dense_enough(p, c, j, i) && get(j - 1) + 1 < mc[i]) {
        k[i] = j;
        mc[i] = get(j - 1) + 1;
      }
  return clusters{mc[static_cast<size_t>(n) - 1], std::move(k)};
}

namespace {

// Bounds on the starts j of dense clusters j..i of 8 cases or more.
//
// A cluster of s cases spanning s + E values is dense only when
// s >= (s + E) d, that is s >= r E with r = d / (1 - d). Here s = i - j + 1
// and E = (high_i - i) - (low_j - j), so the cluster can be dense only when
// h(j) = r (low_j - j) - j reaches K_i = r (high_i - i) - i - 1. Below that
// by more than 1 the density test fails by more than a value, far beyond
// its rounding. The prefix maxima H of h never decrease, so the first start
// worth trying is found by a binary search on H.
struct start_bound {
  std::vector<double> prefix_max;  // H(j) = max of h(0..j)

  explicit start_bound(const cases& c) : prefix_max(c.size()) {
    double best = -1e300;
    for (size_t j = 0; j < c.size(); j++) {
      best = std::max(best, h(c, static_cast<int>(j)));
      prefix_max[j] = best;
    }
  }

  static constexpr double r = Planner::density / (1.0 - Planner::density);

  static double h(const cases& c, int j) { return r * (static_cast<double>(c[j].low) - j) - j; }

  // The least j whose h may reach K_i - 1 (every start below cannot).
  int first(const cases& c, int i) const {
    double k = r * (static_cast<double>(c[i].high) - i) - i - 1.0 - 1.0;
    auto it = std::lower_bound(prefix_max.begin(), prefix_max.begin() + i + 1, k);
    return static_cast<int>(it - prefix_max.begin());
  }
};

}  // namespace

// The same partition as the reference loop (least count, then the earliest
// start of the last cluster), with two shortcuts that only skip candidates
// that cannot win: starts whose cluster of 8 or more cases is provably not
// dense (start_bound), and, once the best count is 2 or less, every later
// start (any start j >= 1 costs at least 2). The density tests left out
// would only have filled the memo table.
clusters compute_clusters(Planner& p, const cases& c) {
  int n = static_cast<int>(c.size());
  std::vector<int> mc(static_cast<size_t>(n), std::numeric_limits<int>::max()), k(static_cast<size_t>(n), 0);
  auto get = [&](int i) { return i < 0 ? 0 : mc[static_cast<size_t>(i)]; };
  start_bound bound(c);
  for (int i = 0; i < n; i++) {
    int j0 = std::max(0, std::min(bound.first(c, i), i - Planner::small_limit + 2));
    for (int j = j0; j <= i; j++) {
      if (j >= 1 && mc[i] <= 2) break;
      if (get(j - 1) + 1 < mc[i] && dense_enough(p, c, j, i)) {
        k[i] = j;
        mc[i] = get(j - 1) + 1;
      }
    }
  }
  return clusters{mc[static_cast<size_t>(n) - 1], std::move(k)};
}

}  // namespace Switch
