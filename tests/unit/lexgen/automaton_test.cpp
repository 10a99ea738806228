// The automaton construction on small definitions: longest and shortest
// match, state numbering across entries, position memory and its limits.
#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>

#include "lexgen/lexgen.h"
#include "lexgen/parser.h"

namespace {

using Lexgen::automata;

struct built {
  Syntax::lexer_definition def;
  std::vector<Lexgen::automata_entry> entries;
  std::vector<automata> states;
};

built build(const std::string& text) {
  Lexer::lexbuf lb = Lexer::from_string(text, "t.mll");
  Lexer::position last;
  built b;
  b.def = Parser::lexer_definition(lb, last);
  std::tie(b.entries, b.states) = Lexgen::make_dfa(b.def.entrypoints);
  return b;
}

const automata& target(const built& b, int state, char c) {
  const auto& mv = b.states[(size_t)state].moves[(unsigned char)c].move;
  EXPECT_FALSE(mv.backtrack());
  return b.states[(size_t)mv.target];
}

TEST(Automaton, LongestMatchRemembersAndContinues) {
  built b = build("rule main = parse 'a' { 0 } | 'a' 'b' { 1 }");
  const automata& after_a = target(b, b.entries[0].auto_initial_state.first, 'a');
  ASSERT_FALSE(after_a.perform);
  EXPECT_TRUE(after_a.trans.remember);
  EXPECT_EQ(after_a.trans.action, 0);
  EXPECT_FALSE(after_a.moves['b'].move.backtrack());
  EXPECT_TRUE(after_a.moves['c'].move.backtrack());
}

TEST(Automaton, ShortestMatchStopsAtTheFirstAcceptingState) {
  built b = build("rule main = shortest 'a' { 0 } | 'a' 'b' { 1 }");
  const automata& after_a = target(b, b.entries[0].auto_initial_state.first, 'a');
  EXPECT_TRUE(after_a.perform);
  EXPECT_EQ(after_a.action, 0);
}

TEST(Automaton, SameTextSelectsTheEarlierClause) {
  built b = build("rule main = parse \"ab\" { 0 } | ['a'-'z']+ { 1 }");
  int s1 = b.states[(size_t)b.entries[0].auto_initial_state.first].moves['a'].move.target;
  const automata& s2 = target(b, s1, 'b');
  ASSERT_FALSE(s2.perform);
  EXPECT_TRUE(s2.trans.remember);
  EXPECT_EQ(s2.trans.action, 0);
}

TEST(Automaton, EveryStateSlotIsFilledAndEntriesNumberAfterEachOther) {
  built b = build("rule a = parse \"xy\" { 0 } and b = parse \"xy\" { 0 }");
  ASSERT_EQ(b.entries.size(), 2u);
  int second = b.entries[1].auto_initial_state.first;
  // Every state reachable from the second entry was built for it.
  std::vector<int> todo{second}, seen;
  while (!todo.empty()) {
    int s = todo.back();
    todo.pop_back();
    if (std::find(seen.begin(), seen.end(), s) != seen.end()) continue;
    seen.push_back(s);
    EXPECT_GE(s, second) << "state " << s << " of the first entry reused by the second";
    for (const auto& m : b.states[(size_t)s].moves)
      if (!m.move.backtrack()) todo.push_back(m.move.target);
  }
  EXPECT_EQ((int)b.states.size(), 6);
}

// A state without positions is not shared with an earlier entry, even when
// its key (an action number and no tags) equals one built for it: its tag
// actions and cells must be the later entry's own.
TEST(Automaton, StatesAreNotSharedBetweenEntries) {
  built b = build(
      "rule a = parse ('x'* as v) 'y' { v }\n"
      "and b = parse 'y' { 0 }");
  int first_b = b.entries[1].auto_initial_state.first;
  int ya = b.states[(size_t)b.entries[0].auto_initial_state.first].moves['y'].move.target;
  int yb = b.states[(size_t)first_b].moves['y'].move.target;
  EXPECT_LT(ya, first_b);
  EXPECT_GE(yb, first_b);
  EXPECT_TRUE(b.states[(size_t)yb].perform);
  EXPECT_TRUE(b.states[(size_t)yb].tags.empty());
  EXPECT_EQ(b.entries[1].auto_mem_size, 0);
}

TEST(Automaton, NoBindingsNoMemory) {
  built b = build("rule main = parse ['a'-'z']+ { 0 } | eof { 1 }");
  EXPECT_EQ(b.entries[0].auto_mem_size, 0);
  EXPECT_TRUE(b.entries[0].auto_initial_state.second.empty());
  for (const auto& s : b.states) {
    EXPECT_TRUE(s.tags.empty());
    EXPECT_TRUE(s.trans.tags.empty());
    for (const auto& m : s.moves) EXPECT_TRUE(s.mems_of(m).empty());
  }
}

TEST(Automaton, AbsentOptionalBindingErasesItsStartCellOnly) {
  built b = build("rule main = parse ('a'* as x) 'b' | 'c' { 0 }");
  bool erased = false;
  for (const auto& s : b.states) {
    const auto& tags = s.perform ? s.tags : s.trans.tags;
    for (const auto& t : tags)
      if (t.kind == Lexgen::tag_action_kind::EraseTag) erased = true;
  }
  EXPECT_TRUE(erased);
  const auto& env = b.entries[0].auto_actions[0].env;
  ASSERT_EQ(env.size(), 1u);
  EXPECT_TRUE(env[0].second.optional);
  // The start cell is the one erased; the end cell never is.
  const auto& info = env[0].second;
  for (const auto& s : b.states)
    for (const auto& t : s.perform ? s.tags : s.trans.tags)
      if (t.kind == Lexgen::tag_action_kind::EraseTag) {
        EXPECT_EQ(info.start.base.kind, Lexgen::tag_base_kind::Mem);
        EXPECT_EQ(t.dst, info.start.base.cell);
      }
}

TEST(Automaton, StaticallyPlacedBindingsNeedNoMemory) {
  built b = build("rule main = parse (\"ab\" as x) 'c' { x }");
  const auto& info = b.entries[0].auto_actions[0].env[0].second;
  EXPECT_EQ(info.start, (Lexgen::tag_addr{{Lexgen::tag_base_kind::Start, 0}, 0}));
  EXPECT_EQ(info.end, (Lexgen::tag_addr{{Lexgen::tag_base_kind::Start, 0}, 2}));
  EXPECT_EQ(b.entries[0].auto_mem_size, 0);
}

TEST(Automaton, CellAllocationStopsBelow255) {
  Lexgen::reset_entry_allocation(254);
  EXPECT_EQ(Lexgen::allocate_cell_for_test(0), 254);
  EXPECT_THROW(Lexgen::allocate_cell_for_test(1), Lexgen::Memory_overflow);
  Lexgen::reset_entry_allocation(0);
}

// Cell 255 is the terminator of the tables' memory groups: a scratch cell
// may not take it either.
TEST(Automaton, TemporaryCellNeverTakes255) {
  Lexgen::reset_entry_allocation(254);
  EXPECT_EQ(Lexgen::allocate_temporary(), 254);
  Lexgen::reset_entry_allocation(255);
  EXPECT_THROW(Lexgen::allocate_temporary(), Lexgen::Memory_overflow);
  Lexgen::reset_entry_allocation(0);
}

TEST(Automaton, TooManyBindingsOverflowTheMemory) {
  std::string text = "rule main = parse ";
  for (int i = 0; i < 260; i++) text += "('a'* as x" + std::to_string(i) + ") ";
  text += "{ () }";
  EXPECT_THROW(build(text), Lexgen::Memory_overflow);
  // The construction state is clean for the next definition.
  built b = build("rule main = parse 'a' { 0 }");
  EXPECT_EQ(b.entries[0].auto_initial_state.first, 0);
}

// The program runs the reader and the construction on a large stack of
// their own; so does this test (a long string is one deep sequence).
void* build_long_string(void* states) {
  std::string text = "rule main = parse \"" + std::string(20000, 'a') + "\" { 0 }";
  *static_cast<int*>(states) = (int)build(text).states.size();
  return nullptr;
}

TEST(Automaton, LongSequencesOnTheProgramsStack) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, (size_t)256 << 20);
  pthread_t th;
  int states = 0;
  ASSERT_EQ(pthread_create(&th, &attr, build_long_string, &states), 0);
  pthread_join(th, nullptr);
  pthread_attr_destroy(&attr);
  EXPECT_EQ(states, 20001);
}

}  // namespace
