// The hashed identifier tables against the plain name-ordered tree: random
// runs of bindings on old and new tables (shadowing, hidden and persistent
// stamps, tables big enough for a deep index), and names whose hashes agree
// on every bit the index reads.
#include <gtest/gtest.h>

#include <random>
#include <unordered_map>

#include "tests/unit/typing/ident_table_model.h"

namespace {

using ident_table_model::model;

// An identifier named from a pool of POOL names, mostly fresh, sometimes
// a hidden or persistent one or a new binding of an identifier already bound.
Ident::t* some_ident(std::mt19937& rng, const model& m, int pool) {
  std::string name = "n" + std::to_string(rng() % pool);
  switch (rng() % 8) {
    case 0: return Ident::create_with_stamp(name, -1);
    case 1: return Ident::create_persistent(name);
    case 2:
      if (!m.idents.empty()) return m.idents[rng() % m.idents.size()];
      break;
    default: break;
  }
  return Ident::create_with_stamp(name, 1 + static_cast<int>(rng() % 100000));
}

void random_run(unsigned seed, int steps, int pool) {
  std::mt19937 rng(seed);
  model m;
  for (int i = 0; i < steps; ++i) {
    // Mostly on the newest table, as a scope grows; sometimes on an old one,
    // as a local scope does.
    std::size_t v = rng() % 4 == 0 ? rng() : m.versions.size() - 1;
    m.add(v, some_ident(rng, m, pool));
    for (int probe = 0; probe < 4; ++probe) {
      std::size_t at = probe == 0 ? m.versions.size() - 1 : rng();
      std::string name = "n" + std::to_string(rng() % (pool + 2));
      const Ident::t* id = m.idents[rng() % m.idents.size()];
      std::string d = m.differs(at, name, id);
      ASSERT_EQ(d, "") << "seed " << seed << " step " << i;
    }
    if (i % 97 == 0) ASSERT_EQ(m.keys_differ(rng()), "") << "seed " << seed << " step " << i;
  }
  // Every table ever made still answers as when it was made.
  for (std::size_t v = 0; v < m.versions.size(); v += 7)
    for (int k = 0; k < pool; k += 5)
      ASSERT_EQ(m.differs(v, "n" + std::to_string(k), m.idents[(v * 31 + k) % m.idents.size()]), "");
  ASSERT_EQ(m.keys_differ(m.versions.size() - 1), "");
}

TEST(IdentTable, AgreesWithTheTreeOnSmallTablesWithMuchShadowing) {
  for (unsigned seed = 1; seed <= 4; ++seed) random_run(seed, 600, 12);
}

TEST(IdentTable, AgreesWithTheTreeOnTablesWithADeepIndex) {
  for (unsigned seed = 10; seed <= 11; ++seed) random_run(seed, 6000, 5000);
}

// Tables long enough for the index's small trie to join the large one
// many times, with names bound again on both sides of each merge and old
// tables extended after it.
TEST(IdentTable, AgreesWithTheTreeAcrossMergesOfTheIndex) { random_run(20, 20000, 4000); }

// One table that binds the same names again round after round, with a
// lookup after every binding so that every window is folded: each merge of
// the index's tries then meets, under every prefix, names that both tries
// bind, one trie alone, or neither.
TEST(IdentTable, NamesBoundAgainAfterTheIndexMerged) {
  model m;
  constexpr int names = 1500;
  for (int i = 0; i < 5 * names; ++i) {
    m.add(m.versions.size() - 1, Ident::create_with_stamp("n" + std::to_string(i % names), i + 1));
    ASSERT_EQ(m.differs(m.versions.size() - 1, "n" + std::to_string(i * 7 % names), m.idents[i / 2]), "") << i;
  }
  for (std::size_t v = 0; v < m.versions.size(); v += 499)
    for (int k = 0; k < names; ++k)
      ASSERT_EQ(m.differs(v, "n" + std::to_string(k), m.idents[(v + k) % m.idents.size()]), "") << v;
}

// Local scopes opened on one table whose recent bindings are due to be
// folded: the fold made for the first scope serves the next, and a scope
// opened after the memo lost it, or after the cells were put back, folds
// again. Every scope and the table below answer as the tree does.
TEST(IdentTable, ScopesOnOneFullTableShareItsFold) {
  model m;
  // 3008 bindings leave sixteen recent ones on top of a deep index.
  for (int i = 0; i < 3008; ++i)
    m.add(m.versions.size() - 1, Ident::create_with_stamp("g" + std::to_string(i % 2500), i + 1));
  std::size_t base = m.versions.size() - 1;
  auto scope = [&](int k) {
    std::size_t v = base;
    for (int j = 0; j < 20; ++j) {
      std::string name = j % 3 ? "l" + std::to_string(j) : "g" + std::to_string(k * 7 + j);
      m.add(v, Ident::create_with_stamp(name, 5000 + k * 20 + j));
      v = m.versions.size() - 1;
    }
    return v;
  };
  std::vector<std::size_t> tops;
  for (int k = 0; k < 3; ++k) tops.push_back(scope(k));
  Ident::state saved = Ident::cells;
  // Folds of other tables, enough to take every slot of the memo: a table
  // folds only once lookups reach past its newest bindings.
  for (int i = 0; i < 17 * 600; ++i) {
    m.add(m.versions.size() - 1, Ident::create_with_stamp("o" + std::to_string(i), 9000 + i));
    Ident::table_find_name_opt<int>("absent", m.versions.back().table);
  }
  tops.push_back(scope(3));
  Ident::cells = saved;
  tops.push_back(scope(4));
  tops.push_back(base);
  for (std::size_t v : tops)
    for (std::size_t i = 0; i < m.idents.size(); i += 3) {
      const Ident::t* id = m.idents[i];
      ASSERT_EQ(m.differs(v, id->name, id), "") << v << " " << Ident::to_string(id);
    }
}

// A table that nothing looks into while it grows folds nothing until asked;
// it then answers, from its newest version and from old ones, from scopes
// opened on it before and after the first question, and after the memo of
// folds lost its folds or the cells were put back, as the tree does.
TEST(IdentTable, TablesLookedIntoLateAnswerAsTheTreeDoes) {
  std::mt19937 rng(7);
  model m;
  for (int i = 0; i < 2000; ++i)
    m.add(m.versions.size() - 1, Ident::create_with_stamp("u" + std::to_string(rng() % 700), i + 1));
  auto scopes = [&](int n) {
    for (int k = 0; k < n; ++k) {
      std::size_t v = 1 + rng() % 2000;
      for (int j = 0; j < 40; ++j) {
        m.add(v, Ident::create_with_stamp("u" + std::to_string(rng() % 800), 3000 + k * 40 + j));
        v = m.versions.size() - 1;
      }
    }
  };
  auto check = [&](int probes) {
    for (int i = 0; i < probes; ++i) {
      std::size_t v = rng() % m.versions.size();
      const Ident::t* id = m.idents[rng() % m.idents.size()];
      ASSERT_EQ(m.differs(v, "u" + std::to_string(rng() % 820), id), "") << "version " << v;
    }
  };
  scopes(10);
  Ident::state saved = Ident::cells;
  check(3000);
  scopes(10);
  Ident::cells = saved;
  check(3000);
  for (int i = 0; i < 17 * 600; ++i) {
    m.add(m.versions.size() - 1, Ident::create_with_stamp("o" + std::to_string(i), 9000 + i));
    Ident::table_find_name_opt<int>("absent", m.versions.back().table);
  }
  check(3000);
  ASSERT_EQ(m.keys_differ(2000), "");
}

// Two names whose hashes agree on the 30 bits the index reads, so they share
// a bucket; found by trying names until two agree.
std::pair<std::string, std::string> colliding_names() {
  std::unordered_map<std::uint32_t, std::string> seen;
  for (int i = 0;; ++i) {
    std::string name = "c" + std::to_string(i);
    auto [it, fresh] = seen.emplace(Ident::hash_name(name) >> 2, name);
    if (!fresh) return {it->second, name};
  }
}

TEST(IdentTable, NamesSharingABucket) {
  auto [a, b] = colliding_names();
  ASSERT_NE(a, b);
  model m;
  std::vector<Ident::t*> ids;
  // Enough other names around them for folds into every level; the two
  // names are bound in one fold and in separate ones, then again once the
  // index has merged its small trie into its large one several times, with
  // a lookup after every binding so that every window is folded.
  auto name_at = [&](int i) {
    int k = i < 300 ? i % 50 : i % 1000;
    return k == 0 ? a : k == 1 || k == 25 || k == 600 ? b : "m" + std::to_string(i);
  };
  for (int i = 0; i < 4000; ++i) {
    ids.push_back(Ident::create_with_stamp(name_at(i), i + 1));
    m.add(m.versions.size() - 1, ids.back());
    ASSERT_EQ(m.differs(m.versions.size() - 1, a, ids[0]), "") << i;
    ASSERT_EQ(m.differs(m.versions.size() - 1, b, ids.back()), "") << i;
  }
  for (std::size_t v = 0; v < m.versions.size(); v += v < 300 ? 1 : 13)
    for (std::size_t k = 0; k < ids.size(); k += ids[k]->name[0] == 'c' ? 1 : 17)
      ASSERT_EQ(m.differs(v, ids[k]->name, ids[k]), "") << v;
  ASSERT_EQ(m.differs(m.versions.size() - 1, "c", ids[0]), "");
  ASSERT_EQ(m.keys_differ(m.versions.size() - 1), "");
}

// An identifier remembers its last answer of find_same: asking it of one
// table must never answer for another, whether the other shadows its name,
// lies below it, or was made at the address of a released table.
TEST(IdentTable, RepeatedQuestionsAnswerForTheTableAsked) {
  Ident::t* x = Ident::create_with_stamp("x", 1);
  Ident::t* x2 = Ident::create_with_stamp("x", 2);
  Ident::tbl<int> a = Ident::table_add(x, 1, Ident::empty_table<int>());
  Ident::tbl<int> b = Ident::table_add(x2, 2, a);
  for (int round = 0; round < 2; ++round) {
    ASSERT_NE(Ident::table_find_same_opt(x, b), nullptr);
    EXPECT_EQ(*Ident::table_find_same_opt(x, b), 1);
    EXPECT_EQ(*Ident::table_find_same_opt(x, a), 1);
    EXPECT_EQ(Ident::table_find_same_opt(x2, a), nullptr);
    EXPECT_EQ(*Ident::table_find_same_opt(x2, b), 2);
  }
  Arena::mark mark = Arena::position();
  Ident::tbl<int> c = Ident::table_add(x, 3, Ident::empty_table<int>());
  EXPECT_EQ(*Ident::table_find_same_opt(x, c), 3);
  Arena::release_to(mark);
  // Most likely at c's address: the arena carves the released bytes again.
  Ident::tbl<int> d = Ident::table_add(x2, 4, Ident::empty_table<int>());
  EXPECT_EQ(Ident::table_find_same_opt(x, d), nullptr);
  EXPECT_EQ(*Ident::table_find_same_opt(x2, d), 4);
}

}  // namespace

namespace {

// Lookups of names that only a table's index holds are remembered by index;
// a table remade at a released table's addresses, after the cells were put
// back as a fuzz target puts them, answers with its own bindings, though
// the older binding of its name sits where the remembered one was.
TEST(IdentTable, RememberedLookupsAnswerForTheIndexAsked) {
  // Forty bindings, the first thirty-two of them in the index; "k12" is
  // bound at 12, and again at 20 when REBIND.
  auto build = [](int stamps, bool rebind) {
    Ident::tbl<int> t = Ident::empty_table<int>();
    for (int i = 0; i < 40; ++i) {
      std::string name = rebind && i == 20 ? "k12" : "k" + std::to_string(i % 30);
      t = Ident::table_add(Ident::create_with_stamp(name, stamps + i), stamps + i, t);
    }
    return t;
  };
  Ident::state saved = Ident::cells;
  Arena::mark mark = Arena::position();
  Ident::tbl<int> a = build(100, false);
  for (int round = 0; round < 2; ++round) EXPECT_EQ(Ident::table_find_name<int>("k12", a), 112);
  Ident::cells = saved;
  Arena::release_to(mark);
  Ident::tbl<int> b = build(500, true);
  for (int round = 0; round < 2; ++round) EXPECT_EQ(Ident::table_find_name<int>("k12", b), 520);
  // Shadowed among the recent bindings of a table on top.
  Ident::tbl<int> c = Ident::table_add(Ident::create_with_stamp("k12", 900), 900, b);
  EXPECT_EQ(Ident::table_find_name<int>("k12", c), 900);
  EXPECT_EQ(Ident::table_find_name<int>("k12", b), 520);
}

}  // namespace
