// The automata run on inputs, the way the lexing engine with memory runs
// them: the matched action, the lexeme's end and the text of every bound
// name must be those of the longest (or shortest) match with the earliest
// clause, and bindings that take the leftmost way through the expression.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "lexgen/lexgen.h"
#include "lexgen/parser.h"

namespace {

// An action of -1 means that no clause matched. In vars, an absent value is a name whose part of
// the expression was not taken, which differs from a name bound to the empty string.
struct result {
  int action = -1;
  int end = 0;
  std::map<std::string, std::optional<std::string>> vars;
};

struct machine {
  Syntax::lexer_definition def;
  std::vector<Lexgen::automata_entry> entries;
  std::vector<Lexgen::automata> states;
};

machine build(const std::string& text) {
  Lexer::lexbuf lb = Lexer::from_string(text, "t.mll");
  Lexer::position last;
  machine m;
  m.def = Parser::lexer_definition(lb, last);
  std::tie(m.entries, m.states) = Lexgen::make_dfa(m.def.entrypoints);
  return m;
}

// The actions run in list order and each copy sees what the earlier ones wrote, so exchanging two
// cells takes a third. The checked access makes a cell outside the entry's declared memory size
// fail the test.
void run_memory(std::vector<int>& mem, const Lexgen::memory_actions& mvs, int pos) {
  for (const auto& a : mvs) mem.at((size_t)a.dst) = a.kind == Lexgen::memory_action_kind::Set ? pos : mem.at((size_t)a.src);
}

// Tags run when a state accepts. They copy a working cell to the cell the bindings read, or store
// -1 to mark a binding as absent.
void run_tags(std::vector<int>& mem, const Lexgen::tag_actions& tags) {
  for (const auto& t : tags) mem.at((size_t)t.dst) = t.kind == Lexgen::tag_action_kind::SetTag ? mem.at((size_t)t.src) : -1;
}

// Turns a symbolic address into an index of the input; the lexeme starts at 0 as run begins there.
// A negative cell is returned without its offset, since -1 plus an offset of 2 would look like the
// valid position 1.
int address(const Lexgen::tag_addr& a, const std::vector<int>& mem, int end) {
  int base = a.base.kind == Lexgen::tag_base_kind::Start ? 0 : a.base.kind == Lexgen::tag_base_kind::End ? end
                                                                                                      : mem.at((size_t)a.base.cell);
  return base < 0 ? base : base + a.offset;
}

// Runs entry e of m from the start of s.
result run(const machine& m, size_t e, const std::string& s) {
  const Lexgen::automata_entry& en = m.entries[e];
  std::vector<int> mem((size_t)en.auto_mem_size, -1);
  run_memory(mem, en.auto_initial_state.second, 0);
  int state = en.auto_initial_state.first, pos = 0, last_pos = 0, last_action = -1;
  result r;
  for (;;) {
    const Lexgen::automata& a = m.states[(size_t)state];
    // A performing state has no moves to follow, so the run ends here without looking at the next
    // character.
    if (a.perform) {
      run_tags(mem, a.tags);
      r.action = a.action;
      r.end = pos;
      break;
    }
    // Saves this match before trying a longer one. On "12.5x" the state after "12" is remembered,
    // then replaced as the longer matches "12." and "12.5" are found.
    if (a.trans.remember) {
      run_tags(mem, a.trans.tags);
      last_pos = pos;
      last_action = a.trans.action;
    }
    // Column 256 stands for the end of input. The cast keeps bytes above 127 from becoming
    // negative indexes.
    int c = pos < (int)s.size() ? (unsigned char)s[(size_t)pos] : 256;
    const Lexgen::move_entry& mv = a.moves[(size_t)c];
    // With no further move the run falls back to the last remembered match, or to -1 if there was
    // none.
    if (mv.move.backtrack()) {
      r.action = last_action;
      r.end = last_pos;
      break;
    }
    // The end of input consumes nothing. The position advances before the memory actions, so a Set
    // records the place just after the character read.
    if (c != 256) pos++;
    run_memory(mem, a.mems_of(mv), pos);
    state = mv.move.target;
  }
  if (r.action < 0) return r;
  for (const auto& [id, info] : en.auto_actions[(size_t)r.action].env) {
    int st = address(info.start, mem, r.end);
    // Only an optional binding may have a negative start. For another one the conversion to size_t
    // gives a huge index, and the access below throws.
    if (info.optional && st < 0) {
      r.vars[id.first] = std::nullopt;
      continue;
    }
    // A one-character binding needs only its start; its end address is not read.
    if (info.is_char) {
      r.vars[id.first] = std::string(1, s.at((size_t)st));
      continue;
    }
    int ed = address(info.end, mem, r.end);
    r.vars[id.first] = s.substr((size_t)st, (size_t)(ed - st));
  }
  return r;
}

using vars = std::map<std::string, std::optional<std::string>>;

TEST(Matching, LongestMatchAndEarliestClause) {
  machine m = build("rule main = parse \"if\" { 0 } | ['a'-'z']+ { 1 } | ['0'-'9']+ '.' ['0'-'9']* { 2 } | ['0'-'9']+ { 3 }");
  EXPECT_EQ(run(m, 0, "if").action, 0);
  EXPECT_EQ(run(m, 0, "iff").action, 1);
  EXPECT_EQ(run(m, 0, "iff").end, 3);
  EXPECT_EQ(run(m, 0, "12.5x").action, 2);
  // The final 'x' has no move, so the end returns to 4, after the 5.
  EXPECT_EQ(run(m, 0, "12.5x").end, 4);
  EXPECT_EQ(run(m, 0, "12x").action, 3);
  EXPECT_EQ(run(m, 0, "12x").end, 2);
  EXPECT_EQ(run(m, 0, "#").action, -1);
}

TEST(Matching, BindingsAtFixedAndTrackedPlaces) {
  machine m = build("rule main = parse ('a'* as x) ('a' as y) 'b' { 0 } | (['a'-'z']+ as w) ' '* ('=' as e)? ';' { 1 }");
  EXPECT_EQ(run(m, 0, "aaab").vars, (vars{{"x", "aa"}, {"y", "a"}}));
  // With one 'a' the second binding needs it, so x is present but empty.
  EXPECT_EQ(run(m, 0, "ab").vars, (vars{{"x", ""}, {"y", "a"}}));
  EXPECT_EQ(run(m, 0, "abc  =;").vars, (vars{{"w", "abc"}, {"e", "="}}));
  EXPECT_EQ(run(m, 0, "abc;").vars, (vars{{"w", "abc"}, {"e", std::nullopt}}));
}

TEST(Matching, RepeatedBindingsKeepTheLastOccurrence) {
  machine m = build("rule main = parse ((['a'-'c'] as c) ',')* ('d' as d) { 0 } | ('x' as x) ('y' as x) { 1 }");
  EXPECT_EQ(run(m, 0, "a,b,c,d").vars, (vars{{"c", "c"}, {"d", "d"}}));
  // No turn of the loop ran, so c is absent although d matched.
  EXPECT_EQ(run(m, 0, "d").vars, (vars{{"c", std::nullopt}, {"d", "d"}}));
  EXPECT_EQ(run(m, 0, "xy").vars, (vars{{"x", "y"}}));
}

TEST(Matching, AlternativesAndOptionalStrings) {
  machine m = build(
      "rule main = parse ((\"ab\" as p) | \"cd\") (['0'-'9']+ as n) { 0 }"
      " | (\"k\" (['a'-'z']* as s) | ['0'-'9']+ (['a'-'z']* as s)) '!' { 1 }");
  // p is bound in one alternative only and so may be absent. s is bound in both, starting at 1
  // after "k" and at 2 after "42".
  EXPECT_EQ(run(m, 0, "ab12").vars, (vars{{"n", "12"}, {"p", "ab"}}));
  EXPECT_EQ(run(m, 0, "cd7").vars, (vars{{"n", "7"}, {"p", std::nullopt}}));
  EXPECT_EQ(run(m, 0, "kxyz!").vars, (vars{{"s", "xyz"}}));
  EXPECT_EQ(run(m, 0, "42ab!").vars, (vars{{"s", "ab"}}));
}

// Bindings whose cells trade places along a loop need the scratch cell.
TEST(Matching, CellsExchangedAlongALoop) {
  machine m = build("rule main = parse ((_ as a) (_ as b))* ';' { 0 } | ((['a'-'z']* as u) ',' (['a'-'z']* as v) ',')+ '.' { 1 }");
  // The pairs are w, x and then y, z; each turn overwrites the last, leaving y and z.
  EXPECT_EQ(run(m, 0, "wxyz;").vars, (vars{{"a", "y"}, {"b", "z"}}));
  EXPECT_EQ(run(m, 0, "ab,c,de,fg,.").vars, (vars{{"u", "de"}, {"v", "fg"}}));
  EXPECT_EQ(run(m, 0, "ab,c,de,fg,.").action, 1);
}

TEST(Matching, ShortestMatch) {
  machine m = build("rule main = shortest ['a'-'z']+ { 0 } | \"ab\" { 1 }");
  // The single letter "a" already accepts clause 0, so "ab" is never reached.
  EXPECT_EQ(run(m, 0, "abc").end, 1);
  EXPECT_EQ(run(m, 0, "abc").action, 0);
}

TEST(Matching, EndOfInput) {
  machine m = build("rule main = parse 'a' eof { 0 } | 'a' { 1 } | eof { 2 }");
  // Both clauses end at position 1, but the move on the end of input leads on to clause 0 after
  // clause 1 was remembered.
  EXPECT_EQ(run(m, 0, "a").action, 0);
  EXPECT_EQ(run(m, 0, "ab").action, 1);
  EXPECT_EQ(run(m, 0, "").action, 2);
}

}  // namespace
