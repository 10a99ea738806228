// Planning and compiling switches of 10, 100, 1,000 and 10,000 cases.
//
// Two shapes: sparse constants with a default between them (a match on
// scattered integers, 2n cases) and dense constants with distinct actions
// (n cases, one jump table). For each size the best of several rounds is
// taken, each round on a fresh instance (an empty memo table):
//   plan  - Planner::plan_tests on the whole array (the test tree's plan);
//   tests - compile_test_sequence (a tree of comparisons);
//   switch - compile_switch (clusters and jump tables, then the tree).
// The client only counts the nodes it is asked to build, so the figures are
// the switch compiler's own. Each line gives the time per case and the ratio
// to the size ten times smaller: 10 means linear growth, 100 quadratic.
#include <chrono>
#include <cstdio>
#include <vector>

#include "bytecomp/switch.h"

namespace {

struct Count_client {
  using primitive = int;
  using act = long;
  int cmp_eq = 0, cmp_ne = 1, cmp_le = 2, cmp_lt = 3, cmp_ge = 4, cmp_gt = 5;
  template <class F>
  act let_bind(act v, F&& body) { return v + body(1) + 1; }
  act add_offset(act v, int) { return v + 1; }
  act apply_primitive(primitive, act a, act b) { return a + b + 1; }
  act test_out_of_range(act b, act v) { return b + v + 1; }
  act test_in_range(act b, act v) { return b + v + 1; }
  act branch(act c, act a, act b) { return c + a + b + 1; }
  act jump_table(act v, const std::vector<int>& t, const std::vector<act>& acts) {
    act n = v + static_cast<act>(t.size());
    for (act a : acts) n += a;
    return n;
  }
};

Switch::cases sparse(int n) {
  Switch::cases c;
  for (int i = 0; i < n; i++) {
    c.push_back({100 * i, 100 * i + 98, 0});
    c.push_back({100 * i + 99, 100 * i + 99, 1 + i % 7});
  }
  return c;
}

Switch::cases dense(int n) {
  Switch::cases c;
  for (int i = 0; i < n; i++) c.push_back({i, i, i % 13});
  return c;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

template <class F>
double best_of(int rounds, F&& f) {
  double best = 1e30;
  for (int r = 0; r < rounds; r++) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    double s = seconds_since(t0);
    if (s < best) best = s;
  }
  return best;
}

long sink = 0;

void measure(const char* shape, Switch::cases (*make)(int)) {
  const int sizes[] = {10, 100, 1000, 10000};
  const char* what[] = {"plan", "tests", "switch"};
  double prev[3] = {0, 0, 0};
  for (int n : sizes) {
    Switch::cases cs = make(n);
    std::vector<long> acts(14, 1);
    auto mk = [](int) { return 1L; };
    int rounds = n >= 10000 ? 3 : 20;
    double t[3];
    t[0] = best_of(rounds, [&] {
      Switch::Planner p;
      sink += p.plan_tests(cs).c.total.n;
    });
    t[1] = best_of(rounds, [&] {
      Count_client client;
      Switch::Compiler<Count_client> sc(client);
      sink += sc.compile_test_sequence(mk, 1L, cs, acts);
    });
    t[2] = best_of(rounds, [&] {
      Count_client client;
      Switch::Compiler<Count_client> sc(client);
      sink += sc.compile_switch({0, 65536}, mk, 1L, cs, acts);
    });
    for (int k = 0; k < 3; k++) {
      std::printf("switch_%s_%s_%d: %.6f s  (%zu cases, %.0f ns/case", shape, what[k], n, t[k], cs.size(),
                  t[k] * 1e9 / static_cast<double>(cs.size()));
      if (prev[k] > 0) std::printf(", x%.1f for 10x the cases", t[k] / prev[k]);
      std::printf(")\n");
      prev[k] = t[k];
    }
  }
}

}  // namespace

int main() {
  measure("sparse", sparse);
  measure("dense", dense);
  std::printf("switch_bench_checksum: %ld\n", sink);
  return 0;
}
