// The table of names in scope against a map kept beside it: names bound and
// shadowed in nested scopes, and left in an order that empties slots in the
// middle of runs of colliding names, across the table's growth. A name that
// leaves must take no other name's way: every name still in scope is found
// with its newest entry, and a name that left is not found.
#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "parsing/unused_var.h"

namespace {

using Unused_var::name_table;

// The table and the model: each name's chain of entries, newest last.
struct checked_table {
  name_table table;
  std::unordered_map<name_table::key, std::vector<int>> chains;
  std::vector<int> shadowed;  // per entry, as the pass keeps it
  int next_entry = 0;

  void bind(name_table::key k) {
    int& top = table[k];
    shadowed.push_back(top);
    top = next_entry++;
    chains[k].push_back(top);
  }
  void leave(name_table::key k) {
    table.pop(k, [this](int e) { return shadowed[static_cast<std::size_t>(e)]; });
    std::vector<int>& c = chains[k];
    if (!c.empty()) c.pop_back();
  }
  void expect_agrees(const std::deque<std::string>& names) const {
    for (const std::string& n : names) {
      auto it = chains.find(&n);
      int want = it == chains.end() || it->second.empty() ? name_table::no_entry : it->second.back();
      ASSERT_EQ(table.top(&n), want) << "name " << n;
    }
  }
};

std::deque<std::string> make_names(int n) {
  std::deque<std::string> names;
  for (int i = 0; i < n; ++i) names.push_back("v" + std::to_string(i));
  return names;
}

// Nested scopes of random width over a few thousand names (so that many
// share their first slot), each scope leaving its names in the order they
// were bound, like the groups of a let with several bindings.
TEST(NameTable, NestedScopesAgreeWithTheModel) {
  std::deque<std::string> names = make_names(3000);
  std::mt19937 rng(12345);
  checked_table t;
  std::vector<std::vector<name_table::key>> scopes;
  for (int step = 0; step < 4000; ++step) {
    bool open = scopes.size() < 3 || (scopes.size() < 40 && rng() % 3 != 0);
    if (open) {
      std::vector<name_table::key> scope;
      std::size_t width = 1 + rng() % (rng() % 10 == 0 ? 400 : 8);
      for (std::size_t i = 0; i < width; ++i) {
        name_table::key k = &names[rng() % names.size()];
        t.bind(k);
        scope.push_back(k);
      }
      scopes.push_back(std::move(scope));
    } else {
      for (name_table::key k : scopes.back()) t.leave(k);
      scopes.pop_back();
    }
    if (step % 97 == 0) t.expect_agrees(names);
  }
  while (!scopes.empty()) {
    for (name_table::key k : scopes.back()) t.leave(k);
    scopes.pop_back();
    t.expect_agrees(names);
  }
}

// A name that was never bound, or has left, is not found; one bound twice
// leaves once per binding.
TEST(NameTable, ShadowedNameLeavesOncePerBinding) {
  std::deque<std::string> names = make_names(2);
  checked_table t;
  EXPECT_EQ(t.table.top(&names[0]), name_table::no_entry);
  t.bind(&names[0]);
  t.bind(&names[0]);
  t.bind(&names[1]);
  t.leave(&names[0]);
  t.expect_agrees(names);
  EXPECT_EQ(t.table.top(&names[0]), 0);
  t.leave(&names[0]);
  t.leave(&names[0]);  // nothing left to leave
  t.expect_agrees(names);
  EXPECT_EQ(t.table.top(&names[0]), name_table::no_entry);
  EXPECT_EQ(t.table.top(&names[1]), 2);
}

}  // namespace
