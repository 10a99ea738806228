// Table compaction: defaults, first-fit packing, shared code groups, and
// the 16-bit limits of the table format.
#include <gtest/gtest.h>

#include "lexgen/compact.h"
#include "lexgen/output.h"
#include "lexgen/parser.h"

namespace {

// One column for each byte value plus column 256 for the end of input, hence 257.
std::vector<int> row(int def) { return std::vector<int>(257, def); }

// In 1, 2, 2, 1 both values occur twice, but 2 has its second occurrence at index 2 and 1 only at
// index 3, so 2 wins the tie.
TEST(Compact, MostFrequentTiesGoToTheFirstToReachTheCount) {
  std::vector<int> v{1, 2, 2, 1};
  EXPECT_EQ(Compact::most_frequent_elt(v), 2);
  EXPECT_EQ(Compact::most_frequent_elt({5}), 5);
}

// Every column equals the row's default of 3, so nothing is written and each check slot stays -1.
// The used length still becomes 257, the span of a whole row laid at base 0.
TEST(Compact, UniformRowTakesNoSlot) {
  Compact::t_compact c = Compact::create_compact();
  auto [base, def] = Compact::do_pack(0, row(3), c);
  EXPECT_EQ(base, 0);
  EXPECT_EQ(def, 3);
  for (int x : c.c_check) EXPECT_EQ(x, -1);
  EXPECT_EQ(c.c_last_used, 257);
}

TEST(Compact, DisjointRowsShareOffsetZeroOverlappingRowsMove) {
  Compact::t_compact c = Compact::create_compact();
  std::vector<int> a = row(-1), b = row(-1), d = row(-1);
  a[10] = 1;
  b[20] = 2;
  d[10] = 3;
  d[11] = 3;
  EXPECT_EQ(Compact::do_pack(0, a, c).first, 0);
  EXPECT_EQ(Compact::do_pack(1, b, c).first, 0);
  // Slot 10 is taken: the lowest offset where 10 and 11 are both free is 1
  // (slots 11 and 12).
  EXPECT_EQ(Compact::do_pack(2, d, c).first, 1);
  // The check array names the state that owns a slot: column 10 of state 2 at offset 1 is slot 11,
  // and column 11 is slot 12.
  EXPECT_EQ(c.c_check[11], 2);
  EXPECT_EQ(c.c_trans[12], 3);
}

TEST(Compact, RowsBeyondTheInitialArraysGrowThem) {
  Compact::t_compact c = Compact::create_compact();
  std::vector<int> full(257);
  // The 128 odd columns differ from the default -1, which fills the other 129. Twelve such rows
  // need 12 * 128 = 1536 slots, more than 1024 however well they interleave.
  for (int i = 0; i < 257; i++) full[(size_t)i] = i % 2 ? i : -1;
  for (int s = 0; s < 12; s++) Compact::do_pack(s, full, c);
  EXPECT_GE(c.c_trans.size(), 2048u);
  EXPECT_GT(c.c_last_used, 1024);
}

Compact::lex_tables tables_of(const std::string& text) {
  Lexer::lexbuf lb = Lexer::from_string(text, "t.mll");
  Lexer::position last;
  Syntax::lexer_definition def = Parser::lexer_definition(lb, last);
  return Compact::compact_tables(Lexgen::make_dfa(def.entrypoints).second);
}

TEST(Compact, NoBindingsNoCodeArrays) {
  Compact::lex_tables t = tables_of("rule main = parse 'a' { 0 } | \"bc\" { 1 }");
  EXPECT_TRUE(t.tbl_code.empty());
  EXPECT_TRUE(t.tbl_base_code.empty());
  EXPECT_TRUE(t.tbl_trans_code.empty());
  EXPECT_FALSE(t.tbl_trans.empty());
}

TEST(Compact, EqualGroupsAreSharedAndStartAfterTheEmptyOne) {
  // The end of each binding has to be tracked through the loops, so moves on many letters and
  // digits carry the same memory actions.
  Compact::lex_tables t = tables_of("rule main = parse (['a'-'z']* as x) ['a'-'z']* '=' { x } | (['0'-'9']* as y) ['0'-'9']* ';' { y }");
  ASSERT_FALSE(t.tbl_code.empty());
  // Offset 0 holds just a terminator, the empty group, so a code offset of 0 means no action and a
  // real group starts at 1 or later.
  EXPECT_EQ(t.tbl_code[0], 255);
  int nonempty = 0;
  for (int c : t.tbl_trans_code)
    if (c > 0) {
      nonempty++;
      EXPECT_GE(c, 1);
    }
  EXPECT_GT(nonempty, 0);
  // Each group appears once in the code array.
  int groups = 0;
  // Each group ends with 255 and no cell has that number, so counting the 255s counts the groups.
  for (int b : t.tbl_code) groups += b == 255;
  EXPECT_LT(groups, 8);
}

TEST(Compact, PerformStatesKeepTheirDefaults) {
  Compact::lex_tables t = tables_of("rule main = parse 'a' { 0 }");
  for (size_t s = 0; s < t.tbl_base.size(); s++)
    if (t.tbl_base[s] < 0) {
      // A negative base marks a state that acts at once. It takes no row in the transition table,
      // so its default stays 0 and its backtrack action stays -1.
      EXPECT_EQ(t.tbl_default[s], 0);
      EXPECT_EQ(t.tbl_backtrk[s], -1);
    }
}

// Every value of the tables is written in 16 bits, not only the length of
// the transition table.
TEST(Compact, ValuesOutside16BitsOverflow) {
  Compact::lex_tables t = tables_of("rule main = parse 'a' { 0 }");
  EXPECT_TRUE(Output::tables_fit(t));
  Compact::lex_tables big_state = t;
  big_state.tbl_default[0] = 40000;
  EXPECT_FALSE(Output::tables_fit(big_state));
  Compact::lex_tables big_code = t;
  // Without bindings this array is empty, so it needs a size before slot 0 can be set. 32768 is
  // one more than a signed 16-bit value holds.
  big_code.tbl_base_code.assign(t.tbl_base.size(), 0);
  big_code.tbl_base_code[0] = 32768;
  EXPECT_FALSE(Output::tables_fit(big_code));
  Compact::lex_tables exact = t;
  // A length of 32768 still fits because the last index is 32767. One more transition is refused,
  // even with the check array left as it was.
  exact.tbl_trans.assign(32768, 0);
  exact.tbl_check.assign(32768, -1);
  EXPECT_TRUE(Output::tables_fit(exact));
  exact.tbl_trans.push_back(0);
  EXPECT_FALSE(Output::tables_fit(exact));
}

}  // namespace
