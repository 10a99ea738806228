// The switch compiler: the action store, the planner's costs and shapes, the
// joining of cases, clusters, and the exact branches it generates, printed as
// Lambda through a client of the test's own; and, on random case arrays,
// that every generated branch reaches the right action for every value.
#include <random>

#include "switch_client.h"

namespace lambda_test {
namespace {

using Switch::case_t;
using Switch::cases;
using Switch::cost;
using Switch::ctests;
using Switch::ret_kind;

TEST(SwitchStore, NumbersAreDenseAndReused) {
  std::vector<std::pair<int, int>> calls;
  auto store = Switch::make_store<int>([&](const int& stored, const int& fresh) {
    calls.emplace_back(stored, fresh);
    return stored % 10 == fresh % 10;
  });
  EXPECT_TRUE(store.act_get().empty());
  EXPECT_EQ(store.act_store(1), 0);
  EXPECT_EQ(store.act_store(2), 1);
  EXPECT_EQ(store.act_store(3), 2);
  calls.clear();
  EXPECT_EQ(store.act_store(13), 2);  // equal to the action numbered 2
  EXPECT_EQ(store.act_get().size(), 3u);
  // The stored action comes first, the new one second, stored ones are never
  // compared with each other.
  std::vector<std::pair<int, int>> expected{{1, 13}, {2, 13}, {3, 13}};
  EXPECT_EQ(calls, expected);
  EXPECT_EQ(store.act_get(), store.act_get());
  auto all_equal = Switch::make_store<int>([](const int&, const int&) { return true; });
  all_equal.act_store(5);
  EXPECT_EQ(all_equal.act_store(6), 0);  // the lowest equal number
  auto never = Switch::make_store<int>([](const int&, const int&) { return false; });
  for (int i = 0; i < 4; i++) EXPECT_EQ(never.act_store(7), i);
  auto throwing = Switch::make_store<int>([](const int& a, const int&) -> bool {
    if (a == 1) throw std::runtime_error("eq");
    return false;
  });
  throwing.act_store(1);
  EXPECT_THROW(throwing.act_store(2), std::runtime_error);
  EXPECT_EQ(throwing.act_get(), std::vector<int>{1});
}

TEST(SwitchPlan, CostsAndShapes) {
  Switch::Planner p;
  auto same = Switch::plan{{ret_kind::No}, {{0, 0}, {0, 0}}};
  auto one = p.plan_tests({{0, 5, 3}});
  EXPECT_EQ(one.ret, same.ret);
  EXPECT_EQ(one.c, same.c);
  EXPECT_EQ(p.plan_tests({{0, 0, 1}, {1, 1, 1}, {2, 9, 1}}).ret.kind, ret_kind::No);

  auto two = p.plan_tests({{0, 0, 0}, {1, 1, 1}});
  EXPECT_EQ(two.ret, (Switch::t_ret{ret_kind::Sep, 1}));
  EXPECT_EQ(two.c, (cost{{1, 0}, {1, 0}}));

  // A, B, A with the flag clear: the single-value test of case 1 beats the
  // splits, its outside joining into one case of action A.
  auto aba = p.plan_tests({{0, 0, 0}, {1, 1, 1}, {2, 2, 0}});
  EXPECT_EQ(aba.ret, (Switch::t_ret{ret_kind::Inter, 1, 1}));
  EXPECT_EQ(aba.c, (cost{{1, 0}, {1, 0}}));

  // Arrays of 16 cases and more are halved; so are medium arrays while the
  // flag is clear, or whose first and last actions differ.
  cases sixteen, medium;
  for (int i = 0; i < 16; i++) sixteen.push_back({i, i, i % 3});
  for (int i = 0; i < 10; i++) medium.push_back({i, i, i == 0 || i == 9 ? 0 : 1});
  EXPECT_EQ(p.plan_tests(sixteen).ret, (Switch::t_ret{ret_kind::Sep, 8}));
  EXPECT_EQ(p.plan_tests(medium).ret, (Switch::t_ret{ret_kind::Sep, 5}));
  p.set_intervals(true);
  EXPECT_EQ(p.plan_tests(medium).ret.kind, ret_kind::Inter);
  EXPECT_EQ(p.plan_tests(medium).ret, (Switch::t_ret{ret_kind::Inter, 1, 8}));

  // Equal shapes share one plan.
  EXPECT_EQ(Switch::shape_key({{0, 0, 4}, {1, 5, 7}}), Switch::shape_key({{10, 10, 2}, {11, 20, 9}}));
  EXPECT_NE(Switch::shape_key({{0, 0, 4}, {1, 5, 7}}), Switch::shape_key({{0, 0, 4}, {2, 5, 7}}));
  p.plan_tests({{0, 0, 4}, {1, 5, 7}});
  size_t hits = p.memo_hits();
  p.plan_tests({{10, 10, 2}, {11, 20, 9}});
  EXPECT_EQ(p.memo_hits(), hits + 1);
}

TEST(SwitchPlan, CostOrder) {
  EXPECT_TRUE(Switch::tests_less({1, 5}, {2, 0}));
  EXPECT_TRUE(Switch::tests_less({2, 0}, {2, 1}));
  EXPECT_FALSE(Switch::tests_less({2, 1}, {2, 1}));
  // The worst path decides, the total breaks ties.
  EXPECT_TRUE(Switch::cost_less({{1, 0}, {9, 0}}, {{2, 0}, {2, 0}}));
  EXPECT_TRUE(Switch::cost_less({{2, 0}, {3, 0}}, {{2, 0}, {4, 0}}));
  EXPECT_FALSE(Switch::cost_less({{2, 0}, {3, 0}}, {{2, 0}, {3, 0}}));
  EXPECT_EQ(Switch::add_test(true, {{1, 0}, {1, 0}}, {{2, 1}, {3, 1}}), (cost{{3, 2}, {5, 2}}));
}

TEST(SwitchPlan, JoinCases) {
  const int A = 0, B = 1, C = 2;
  struct row {
    cases c1, c2, joined;
  } rows[] = {
      {{{0, 0, A}}, {{2, 2, B}}, {{0, 0, A}, {2, 2, B}}},
      {{{0, 1, A}}, {{3, 3, B}}, {{0, 2, A}, {3, 3, B}}},
      {{{0, 0, A}}, {{2, 3, B}}, {{0, 0, A}, {1, 3, B}}},
      {{{0, 0, A}}, {{2, 2, A}}, {{0, 2, A}}},
      {{{0, 0, A}}, {{2, 2, A}, {5, 5, B}}, {{0, 2, A}, {5, 5, B}}},
      {{{0, 0, A}}, {{2, 2, A}, {5, 5, B}, {6, 6, C}}, {{0, 4, A}, {5, 5, B}, {6, 6, C}}},
      {{{0, 0, B}, {3, 3, A}}, {{5, 5, A}}, {{0, 0, B}, {1, 5, A}}},
      {{}, {{1, 1, A}}, {{1, 1, A}}},
  };
  for (const row& r : rows) EXPECT_EQ(Switch::join_cases(r.c1, r.c2), r.joined);
}

TEST(SwitchPlan, Density) {
  Switch::Planner p;
  // Ten cases (est = 9) spanning 30 values are dense, spanning 31 not.
  cases c30, c31;
  for (int i = 0; i < 10; i++) {
    c30.push_back({3 * i, 3 * i + 2, i});
    c31.push_back({3 * i, i == 9 ? 30 : 3 * i + 2, i});
  }
  EXPECT_TRUE(Switch::dense_enough(p, c30, 0, 9));
  EXPECT_FALSE(Switch::dense_enough(p, c31, 0, 9));
  cases abc{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, aba{{0, 0, 0}, {1, 1, 1}, {2, 2, 0}};
  EXPECT_TRUE(Switch::three_points(abc, 0, 2));
  EXPECT_TRUE(Switch::dense_enough(p, abc, 0, 2));
  EXPECT_FALSE(Switch::dense_enough(p, aba, 0, 2));
  EXPECT_FALSE(Switch::dense_enough(p, {{0, 0, 0}, {1, 1, 1}}, 0, 1));  // 2 cases, 1 test
}

// The clustering agrees with the plain quadratic loop on arrays of every
// density, from runs of single values to values far apart.
TEST(SwitchPlan, ClustersAgreeWithTheReferenceLoop) {
  std::mt19937 rng(777);
  for (int round = 0; round < 80; round++) {
    int n = 1 + static_cast<int>(rng() % 60), spread = 1 + static_cast<int>(rng() % 8);
    int nacts = 1 + static_cast<int>(rng() % 5);
    cases cs;
    int low = static_cast<int>(rng() % 50) - 25;
    for (int i = 0; i < n; i++) {
      int width = rng() % 4 == 0 ? static_cast<int>(rng() % (2 * spread)) : 0;
      cs.push_back({low, low + width, static_cast<int>(rng() % nacts)});
      low += width + 1 + static_cast<int>(rng() % spread);
    }
    for (bool flag : {false, true}) {
      Switch::Planner p1, p2;
      p1.set_intervals(flag);
      p2.set_intervals(flag);
      Switch::clusters fast = Switch::compute_clusters(p1, cs), slow = Switch::compute_clusters_reference(p2, cs);
      ASSERT_EQ(fast.m, slow.m) << "round " << round;
      // k is meaningful at the last case of each cluster: walk the partition.
      for (int i = n - 1; i >= 0; i = slow.k[i] - 1) ASSERT_EQ(fast.k[i], slow.k[i]) << "round " << round << " i " << i;
    }
  }
  // Dense runs of every length between gaps of every size.
  cases mixed;
  int low = 0;
  for (int run = 0; run < 40; run++) {
    int len = 1 + static_cast<int>(rng() % 20);
    for (int i = 0; i < len; i++) mixed.push_back({low + i, low + i, static_cast<int>(rng() % 4)});
    low += len + static_cast<int>(rng() % 60);
  }
  Switch::Planner p1, p2;
  Switch::clusters fast = Switch::compute_clusters(p1, mixed), slow = Switch::compute_clusters_reference(p2, mixed);
  ASSERT_EQ(fast.m, slow.m);
  for (int i = static_cast<int>(mixed.size()) - 1; i >= 0; i = slow.k[i] - 1) ASSERT_EQ(fast.k[i], slow.k[i]);
}

// The generated branch on scrutinee x/1, printed, and checked by the
// verifier; range is given to compile_switch (nullopt: compile_test_sequence).
struct gen {
  Lambda_client client;
  Switch::Compiler<Lambda_client> compiler{client};
  Ident::t* x = id("x", 1);

  term make(std::optional<std::pair<int, int>> range, const cases& cs, int nacts) {
    auto mk = [](int n) { return int_(n); };
    auto acts = named_actions(nacts);
    term t = range ? compiler.compile_switch(*range, mk, var(x), cs, acts)
                   : compiler.compile_test_sequence(mk, var(x), cs, acts);
    expect_valid(t, {x});
    return t;
  }
};

TEST(SwitchGenerate, Table) {
  using R = std::optional<std::pair<int, int>>;
  R none, small = std::pair{0, 100}, wide = std::pair{0, 100000};
  struct row {
    R range;
    cases cs;
    int nacts;
    const char* text;
  } rows[] = {
      // One case: the action, no test.
      {small, {{-5, 70, 0}}, 1, "#\"A\""},
      // 0 and 1: a test against 0, the action of 1 in the then-branch.
      {small, {{0, 0, 0}, {1, 1, 1}}, 2, "(if (!= x/1 0) #\"B\" #\"A\")"},
      {none, {{0, 0, 0}, {1, 1, 1}}, 2, "(if (!= x/1 0) #\"B\" #\"A\")"},
      // Four values, four actions: one jump table and no test.
      {small, {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}}, 4,
       "(switch* x/1\n"
       " case int 0: #\"A\"\n"
       " case int 1: #\"B\"\n"
       " case int 2: #\"C\"\n"
       " case int 3: #\"D\")"},
      // Three points A, B, C make a table; A, B, A a test of the middle value.
      {small, {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, 3,
       "(switch* x/1 case int 0: #\"A\"\n"
       "             case int 1: #\"B\"\n"
       "             case int 2: #\"C\")"},
      {small, {{0, 0, 0}, {1, 1, 1}, {2, 2, 0}}, 2, "(if (!= x/1 1) #\"A\" #\"B\")"},
      // A table not starting at 0 shifts the scrutinee first.
      {small, {{5, 5, 0}, {6, 6, 1}, {7, 7, 2}, {8, 8, 3}}, 4,
       "(let (offset/100 (-5+ x/1))\n"
       "  (switch* offset/100\n"
       "   case int 0: #\"A\"\n"
       "   case int 1: #\"B\"\n"
       "   case int 2: #\"C\"\n"
       "   case int 3: #\"D\"))"},
      // Splits on 1 compare with 0.
      {none, {{-3, 0, 0}, {1, 5, 1}}, 2, "(if (> x/1 0) #\"B\" #\"A\")"},
      {none, {{-9, -1, 0}, {0, 0, 1}, {1, 9, 2}}, 3, "(if (!= x/1 0) (if (> x/1 0) #\"C\" #\"A\") #\"B\")"},
      // A default on both sides of a sparse set of constants.
      {none, {{0, 9, 0}, {10, 10, 1}, {11, 19, 0}, {20, 20, 2}, {21, 99, 0}}, 3,
       "(if (!= x/1 10) (if (!= x/1 20) #\"A\" #\"C\") #\"B\")"},
      // An interval of several values: with the flag set a range test on
      // the shifted scrutinee; with a wide range only comparisons.
      {small, {{0, 9, 0}, {10, 19, 1}, {20, 29, 0}}, 2,
       "(let (offset/100 (-10+ x/1)) (if (isout 9 offset/100) #\"A\" #\"B\"))"},
      {wide, {{0, 9, 0}, {10, 19, 1}, {20, 29, 0}}, 2, "(if (>= x/1 10) (if (>= x/1 20) #\"A\" #\"B\") #\"A\")"},
      // Four intervals: two splits beat any range test.
      {small, {{0, 9, 0}, {10, 19, 1}, {20, 29, 2}, {30, 39, 0}}, 3,
       "(if (>= x/1 20) (if (>= x/1 30) #\"A\" #\"C\") (if (>= x/1 10) #\"B\" #\"A\"))"},
      // A table inside a range test is indexed by the already shifted
      // scrutinee: the context carries the offset, so no second shift.
      {small, {{0, 29, 0}, {30, 30, 1}, {31, 31, 2}, {32, 32, 3}, {33, 33, 4}, {34, 60, 0}}, 5,
       "(let (offset/100 (-30+ x/1))\n"
       "  (if (isout 3 offset/100) #\"A\"\n"
       "    (switch* offset/100\n"
       "     case int 0: #\"B\"\n"
       "     case int 1: #\"C\"\n"
       "     case int 2: #\"D\"\n"
       "     case int 3: #\"E\")))"},
      // Jump tables are made with a wide range too; a gap keeps entry 0.
      {wide, {{0, 0, 0}, {1, 1, 1}, {3, 3, 2}, {4, 4, 3}}, 4,
       "(switch* x/1\n"
       " case int 0: #\"A\"\n"
       " case int 1: #\"B\"\n"
       " case int 2: #\"A\"\n"
       " case int 3: #\"C\"\n"
       " case int 4: #\"D\")"},
  };
  for (const row& r : rows) {
    gen g;
    EXPECT_EQ(dump(g.make(r.range, r.cs, r.nacts)), r.text);
  }
}

// Clusters: two dense runs far apart become two tables under a split.
TEST(SwitchGenerate, Clusters) {
  gen g;
  cases cs;
  for (int i = 0; i < 4; i++) cs.push_back({i, i, i});
  cs.push_back({4, 99, 4});
  for (int i = 0; i < 4; i++) cs.push_back({100 + i, 100 + i, i});
  cs.push_back({104, 200, 4});
  Switch::clusters cl = Switch::compute_clusters(g.compiler.planner(), cs);
  EXPECT_EQ(cl.m, 4);
  EXPECT_EQ(dump(g.make(std::pair{0, 200}, cs, 5)),
            "(if (>= x/1 100)\n"
            "  (if (>= x/1 104) #\"E\"\n"
            "    (let (offset/100 (-100+ x/1))\n"
            "      (switch* offset/100\n"
            "       case int 0: #\"A\"\n"
            "       case int 1: #\"B\"\n"
            "       case int 2: #\"C\"\n"
            "       case int 3: #\"D\")))\n"
            "  (if (>= x/1 4) #\"E\"\n"
            "    (switch* x/1\n"
            "     case int 0: #\"A\"\n"
            "     case int 1: #\"B\"\n"
            "     case int 2: #\"C\"\n"
            "     case int 3: #\"D\")))");
}

TEST(SwitchGenerate, EachFlagKeepsItsMemoTable) {
  gen g;
  cases cs{{0, 0, 0}, {1, 1, 1}, {2, 2, 0}};
  std::string sequence = dump(g.make(std::nullopt, cs, 2));
  size_t without = g.compiler.planner().memo_size();
  EXPECT_GT(without, 0u);
  EXPECT_FALSE(g.compiler.planner().intervals());
  std::string table = dump(g.make(std::pair{0, 10}, cs, 2));
  EXPECT_TRUE(g.compiler.planner().intervals());
  size_t with = g.compiler.planner().memo_size();
  EXPECT_GT(with, 0u);
  // Going back to either setting finds its table as it was, and the same code.
  EXPECT_EQ(dump(g.make(std::nullopt, cs, 2)), sequence);
  EXPECT_EQ(g.compiler.planner().memo_size(), without);
  EXPECT_EQ(dump(g.make(std::pair{0, 10}, cs, 2)), table);
  EXPECT_EQ(g.compiler.planner().memo_size(), with);
}

TEST(SwitchGenerate, CallerErrors) {
  gen g;
  auto mk = [](int n) { return int_(n); };
  EXPECT_THROW(g.compiler.compile_switch({0, 1}, mk, var(g.x), {}, named_actions(1)), std::invalid_argument);
  EXPECT_THROW(g.compiler.compile_test_sequence(mk, var(g.x), {}, named_actions(1)), Assert_failure);
  EXPECT_THROW(g.compiler.compile_switch({0, 1}, mk, var(g.x), {{0, 1, 3}}, named_actions(1)), std::invalid_argument);
}

// Every generated branch reaches the right action for every value of its
// cases, whatever the mix of single values, intervals, gaps and actions.
TEST(SwitchGenerate, RandomBranchesReachTheirActions) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 400; round++) {
    int n = 1 + static_cast<int>(rng() % 40), nacts = 1 + static_cast<int>(rng() % 6);
    int low = static_cast<int>(rng() % 21) - 10;
    cases cs;
    for (int i = 0; i < n; i++) {
      int width = rng() % 3 == 0 ? static_cast<int>(rng() % 6) : 0;
      cs.push_back({low, low + width, static_cast<int>(rng() % nacts)});
      low += width + 1 + (rng() % 5 == 0 ? static_cast<int>(rng() % 3) : 0);
    }
    std::optional<std::pair<int, int>> range;
    if (rng() % 3) range = std::pair{cs.front().low, rng() % 2 ? cs.back().high : 200000};
    gen g;
    term t = g.make(range, cs, nacts);
    for (const case_t& c : cs)
      for (int v = c.low; v <= c.high; v++)
        ASSERT_EQ(run(t, g.x, v), std::string(1, static_cast<char>('A' + c.act))) << "round " << round << " v " << v
                                                                                  << "\n" << dump(t);
  }
}

}  // namespace
}  // namespace lambda_test
