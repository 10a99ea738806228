// The lexing and parsing automata, run on small tables built by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/runtime_prims/support.h"

using namespace PrimsTest;

extern "C" {
Value dovo_lex_engine(Value, Value, Value);
Value dovo_new_lex_engine(Value, Value, Value);
Value dovo_parse_engine(Value, Value, Value, Value);
}

namespace {

class Engines : public ::testing::Test {
 protected:
  void SetUp() override { init(); }
};

// A table string of 16-bit little-endian entries.
Value shorts(const std::vector<int>& v) {
  std::string s;
  for (int x : v) {
    s += (char)(x & 0xFF);
    s += (char)((x >> 8) & 0xFF);
  }
  return str(s);
}

// A lexer for a+ (action 0) and b (action 1). State 0's row is at 0,
// state 1's at 300; state 2 is final. On 'a' from state 0 the memory cell 0
// takes the position after the character.
struct Lexer {
  Root tables;
  Root lexbuf;
  Lexer(const std::string& input, bool eof) {
    std::vector<int> trans(558, 0), check(558, -1), trans_code(558, 0), check_code(558, -1);
    trans[97] = 1, check[97] = 0;
    trans[98] = 2, check[98] = 0;
    trans[397] = 1, check[397] = 1;
    trans_code[97] = 1, check_code[97] = 0;
    Root parts(dovo_alloc(11, 0));
    for (int i = 0; i < 11; i++) {
      // Each part is stored as soon as it is made: allocations may move it.
      Value v;
      switch (i) {
        case 0: v = shorts({0, 300, -2}); break;
        case 1: v = shorts({-1, 0, -1}); break;
        case 2: v = shorts({-1, -1, -1}); break;
        case 3: v = shorts(trans); break;
        case 4: v = shorts(check); break;
        case 5: v = shorts({0, 300, 0}); break;
        case 6: v = shorts({0, 0, 0}); break;
        case 7: v = shorts({0, 0, 0}); break;
        case 8: v = shorts(trans_code); break;
        case 9: v = shorts(check_code); break;
        default: v = str(std::string("\xFF\x00\xFF\xFF", 4)); break;
      }
      dovo_modify(&Field(parts.v, i), v);
    }
    tables = parts.v;
    Root lb(dovo_alloc(12, 0));
    Value buf = str(input);
    dovo_modify(&Field(lb.v, 1), buf);
    Field(lb.v, 0) = Val_unit;
    for (int i = 2; i < 12; i++) dovo_modify(&Field(lb.v, i), Val_int(0));
    Field(lb.v, 2) = Val_int((int)input.size());
    Field(lb.v, 8) = Val_bool(eof);
    Value mem = dovo_alloc(2, 0);
    Field(mem, 0) = Val_int(-1);
    Field(mem, 1) = Val_int(-1);
    dovo_modify(&Field(lb.v, 9), mem);
    lexbuf = lb.v;
  }
  intnat field(int i) { return Long_val(Field(lexbuf.v, i)); }
};

TEST_F(Engines, LexerMatchesLongestPrefixAndAsksForRefill) {
  Lexer l("aab", false);
  EXPECT_EQ(Long_val(dovo_lex_engine(l.tables, Val_int(0), l.lexbuf)), 0);
  EXPECT_EQ(l.field(5), 2);  // lex_curr_pos back at the end of "aa"
  EXPECT_EQ(Long_val(dovo_lex_engine(l.tables, Val_int(0), l.lexbuf)), 1);
  EXPECT_EQ(l.field(4), 2);
  EXPECT_EQ(Long_val(dovo_lex_engine(l.tables, Val_int(0), l.lexbuf)), -1);  // refill state 0
  Field(l.lexbuf.v, 8) = Val_true;
  EXPECT_RAISES(dovo_lex_engine(l.tables, Val_int(-1), l.lexbuf), "Failure", "lexing: empty token");
}

TEST_F(Engines, NewLexerRunsMemoryActions) {
  Lexer l("ab", true);
  EXPECT_EQ(Long_val(dovo_new_lex_engine(l.tables, Val_int(0), l.lexbuf)), 0);
  EXPECT_EQ(Field(Field(l.lexbuf.v, 9), 0), Val_int(1));
}

TEST_F(Engines, LexerChecksItsTables) {
  Lexer l("a", true);
  Value short_base = shorts({0});
  dovo_modify(&Field(l.tables.v, 0), short_base);  // state 1 has no base entry
  EXPECT_RAISES(dovo_lex_engine(l.tables, Val_int(0), l.lexbuf), "Invalid_argument", "index out of bounds");
  Lexer m("a", true);
  Field(m.lexbuf.v, 2) = Val_int(50);  // a buffer length beyond the string
  Field(m.lexbuf.v, 5) = Val_int(10);
  EXPECT_RAISES(dovo_lex_engine(m.tables, Val_int(0), m.lexbuf), "Invalid_argument", "index out of bounds");
}

// Grammar S -> X with terminals 0 (end of input) and 1 (X).
struct Parser {
  Root tables;
  Root env;
  Parser() {
    Root t(dovo_alloc(16, 0));
    for (int i = 0; i < 16; i++) dovo_modify(&Field(t.v, i), Val_int(0));
    Value tc = dovo_alloc(2, 0);
    Field(tc, 0) = Val_int(0);
    Field(tc, 1) = Val_int(1);
    dovo_modify(&Field(t.v, 1), tc);
    dovo_modify(&Field(t.v, 2), Atom(0));
    dovo_modify(&Field(t.v, 3), shorts({0, 0}));     // lhs
    dovo_modify(&Field(t.v, 4), shorts({0, 1}));     // len
    dovo_modify(&Field(t.v, 5), shorts({0, 1, 0}));  // defred
    dovo_modify(&Field(t.v, 6), shorts({2}));        // dgoto
    dovo_modify(&Field(t.v, 7), shorts({1, 0, 0}));  // sindex
    dovo_modify(&Field(t.v, 8), shorts({0, 0, 0}));  // rindex
    dovo_modify(&Field(t.v, 9), shorts({0}));        // gindex
    Field(t.v, 10) = Val_int(2);                     // tablesize
    dovo_modify(&Field(t.v, 11), shorts({0, 0, 1}));
    dovo_modify(&Field(t.v, 12), shorts({-1, -1, 1}));
    dovo_modify(&Field(t.v, 14), str(std::string("EOF\0X\0", 6)));
    dovo_modify(&Field(t.v, 15), str(""));
    tables = t.v;
    Root e(dovo_alloc(16, 0));
    for (int i = 0; i < 16; i++) dovo_modify(&Field(e.v, i), Val_int(0));
    for (int i = 0; i < 4; i++) {
      Value st = dovo_alloc(100, 0);
      for (int j = 0; j < 100; j++) Field(st, j) = Val_int(0);
      dovo_modify(&Field(e.v, i), st);
    }
    Field(e.v, 4) = Val_int(100);
    Field(e.v, 6) = Val_int(-1);
    env = e.v;
  }
  int run(int cmd, Value arg) { return Int_val(dovo_parse_engine(tables, env, Val_int(cmd), arg)); }
  intnat field(int i) { return Long_val(Field(env.v, i)); }
};

TEST_F(Engines, ParserShiftsReducesAndRecovers) {
  Parser p;
  EXPECT_EQ(p.run(0, Val_unit), 0);       // Start -> Read_token
  EXPECT_EQ(p.run(1, Val_int(1)), 4);     // X: shift, reduce S -> X
  EXPECT_EQ(p.field(12), 1);              // rule_number
  EXPECT_EQ(p.field(11), 1);              // rule_len
  EXPECT_EQ(p.run(4, Val_int(42)), 0);    // value stored, state 2 wants a token
  EXPECT_EQ(Field(Field(p.env.v, 1), 1), Val_int(42));
  EXPECT_EQ(p.run(1, Val_int(1)), 5);     // no action for X in state 2
  EXPECT_EQ(p.run(5, Val_unit), 1);       // recovery finds no state: give up
  EXPECT_EQ(p.run(9, Val_unit), 1);       // an unknown command
}

TEST_F(Engines, ParserChecksItsTables) {
  Parser p;
  dovo_modify(&Field(p.tables.v, 5), shorts({0}));  // defred too short for state 1
  p.run(0, Val_unit);
  EXPECT_RAISES(dovo_parse_engine(p.tables, p.env, Val_int(1), Val_int(1)), "Invalid_argument",
                "index out of bounds");
  Parser q;
  q.run(0, Val_unit);
  EXPECT_RAISES(dovo_parse_engine(q.tables, q.env, Val_int(1), Val_int(7)), "Invalid_argument",
                "index out of bounds");  // a token beyond transl_const
}

}  // namespace
