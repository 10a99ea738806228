/*
 * Drives the table-based lexer engine with a small hand-built automaton and checks tokens,
 * positions and buffer management. The engine returns an action number when a token ends, or a
 * negative state when it runs out of bytes; the caller then refills the lexbuf and calls the
 * engine again with that state. Input comes from a string, which is at its end from the start, or
 * from a function that fills a buffer and returns 0 at the end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "utils/lexing.h"

namespace {

// Builds table strings of signed 16-bit little-endian entries.
std::string shorts(const std::vector<int>& v) {
  std::string s;
  for (int x : v) {
    s += (char)(x & 0xFF);
    s += (char)((x >> 8) & 0xFF);
  }
  return s;
}

// A lexer with three rules: 'a'+ (action 0), any other byte (action 1),
// end of input (action 2). State 0 starts, 1 loops on 'a', 2 and 3 are final.
Lexing::lex_tables tiny_lexer() {
  // Two rows of 257 entries, one for each byte value plus 256 for end of input. An entry is valid
  // only if check holds the number of the state asking.
  std::vector<int> trans(514, -1), check(514, -1);
  trans['a'] = 1;
  check['a'] = 0;
  trans[256] = 3;
  check[256] = 0;
  trans[257 + 'a'] = 1;
  check[257 + 'a'] = 1;
  Lexing::lex_tables t;
  // A negative base marks a final state with action -base - 1: -2 gives action 1 and -3 gives
  // action 2. State 1 has its row at 257, so 'a' is looked up at 257 + 97 = 354.
  t.lex_base = shorts({0, 257, -2, -3});
  // State 1 records action 0 as it goes, to fall back on when the run of 'a' ends.
  t.lex_backtrk = shorts({-1, 0, -1, -1});
  // State 0 goes to state 2 on a byte without a valid entry; -1 in state 1 means no move, which
  // ends the token.
  t.lex_default = shorts({2, -1, 0, 0});
  t.lex_trans = shorts(trans);
  t.lex_check = shorts(check);
  return t;
}

struct token {
  int action;
  std::string text;
  int start, end;
  bool operator==(const token&) const = default;
};

std::vector<token> lex_all(Lexing::lexbuf& lb) {
  Lexing::lex_tables t = tiny_lexer();
  std::vector<token> out;
  for (;;) {
    int state = 0, r;
    while ((r = Lexing::engine(t, state, lb)) < 0) {
      lb.refill_buff(lb);
      // The negative result carries the state reached, so the scan resumes in mid-token instead of
      // starting over.
      state = r;
    }
    out.push_back({r, Lexing::lexeme(lb), Lexing::lexeme_start(lb), Lexing::lexeme_end(lb)});
    if (r == 2) return out;
  }
}

TEST(Lexing, Positions) {
  EXPECT_EQ(Lexing::dummy_pos.pos_fname, "");
  EXPECT_EQ(Lexing::dummy_pos.pos_lnum, 0);
  EXPECT_EQ(Lexing::dummy_pos.pos_cnum, -1);
  Lexing::lexbuf lb = Lexing::from_string("x");
  EXPECT_EQ(lb.lex_curr_p.pos_lnum, 1);
  EXPECT_EQ(lb.lex_curr_p.pos_cnum, 0);
  EXPECT_TRUE(lb.lex_eof_reached);
}

TEST(Lexing, EngineOverAString) {
  Lexing::lexbuf lb = Lexing::from_string("aab");
  lb.lex_curr_p.pos_fname = "f.ml";
  std::vector<token> expect = {{0, "aa", 0, 2}, {1, "b", 2, 3}, {2, "", 3, 3}};
  EXPECT_EQ(lex_all(lb), expect);
  // The file name set on the current position is carried over to the token's start position.
  EXPECT_EQ(lb.lex_start_p.pos_fname, "f.ml");
  Lexing::lexbuf empty = Lexing::from_string("");
  EXPECT_EQ(lex_all(empty), (std::vector<token>{{2, "", 0, 0}}));
}

TEST(Lexing, EmptyTokenFails) {
  // Without the catch-all rule, "b" matches nothing in the start state.
  Lexing::lex_tables t = tiny_lexer();
  // State 0 now has neither a default move nor a recorded action to fall back on.
  t.lex_default = shorts({-1, -1, 0, 0});
  Lexing::lexbuf lb = Lexing::from_string("b");
  try {
    Lexing::engine(t, 0, lb);
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {  // a Failure, as the reporter names it
    EXPECT_STREQ(e.what(), "lexing: empty token");
  }
}

TEST(Lexing, LongTokenGrowsTheBuffer) {
  std::string input(3000, 'a');
  input += "b";
  size_t at = 0;
  std::vector<size_t> sizes;
  // At most 100 bytes arrive per call, so the token spans many refills.
  Lexing::lexbuf lb = Lexing::from_function([&](char* buf, int n) {
    int k = 0;
    while (k < n && k < 100 && at < input.size()) buf[k++] = input[at++];
    return k;
  });
  Lexing::lex_tables t = tiny_lexer();
  int state = 0, r;
  while ((r = Lexing::engine(t, state, lb)) < 0) {
    lb.refill_buff(lb);
    EXPECT_EQ(lb.lex_abs_pos + lb.lex_start_pos, 0);
    sizes.push_back(lb.lex_buffer.size());
    state = r;
  }
  EXPECT_EQ(r, 0);
  EXPECT_EQ(Lexing::lexeme(lb), std::string(3000, 'a'));
  // The token stays whole in the buffer, which doubles from 1024 through 2048 to 4096 to hold 3000
  // bytes.
  EXPECT_EQ(lb.lex_buffer.size(), 4096u);
  EXPECT_EQ(sizes.front(), 1024u);
  EXPECT_EQ(Lexing::lexeme_end(lb), 3000);
  std::vector<token> rest = lex_all(lb);
  EXPECT_EQ(rest, (std::vector<token>{{1, "b", 3000, 3001}, {2, "", 3001, 3001}}));
}

TEST(Lexing, TokenBeyondTheLargestStringIsAFailure) {
  Lexing::lexbuf lb = Lexing::from_function([](char* buf, int n) {
    std::memset(buf, 'a', (size_t)n);
    return n;
  });
  Lexing::lex_tables t = tiny_lexer();
  int state = 0;
  try {
    for (;;) {
      state = Lexing::engine(t, state, lb);
      ASSERT_LT(state, 0) << "a token ended in an endless run of 'a'";
      lb.refill_buff(lb);
    }
  } catch (const std::runtime_error& e) {  // a Failure, as the reporter names it
    EXPECT_STREQ(e.what(), "Lexing.lex_refill: cannot grow buffer");
  }
  // The buffer stops growing at this size, and the failed refill leaves the token's start where it
  // was.
  EXPECT_EQ(lb.lex_buffer.size(), 16777211u);
  EXPECT_EQ(lb.lex_abs_pos + lb.lex_start_pos, 0);
}

TEST(Lexing, RefillMovesTheTokenDown) {
  // 1000 bytes of 'b' then 'a's: tokens of one byte each move the start far
  // into the buffer; the next refill that does not fit moves the bytes to 0.
  std::string input(1020, 'b');
  size_t at = 0;
  Lexing::lexbuf lb = Lexing::from_function([&](char* buf, int n) {
    int k = 0;
    while (k < n && at < input.size()) buf[k++] = input[at++];
    return k;
  });
  lb.lex_mem = {5, -1};
  lb.refill_buff(lb);  // 512 bytes
  lb.refill_buff(lb);  // 1024
  // The second refill has room for 512 bytes but the input has only 508 left.
  EXPECT_EQ(lb.lex_buffer_len, 1020);
  lb.lex_start_pos = lb.lex_curr_pos = lb.lex_last_pos = 1000;
  lb.lex_mem = {1010, -1};
  input += std::string(100, 'c');
  // Another 512 bytes do not fit after 1020, so the 20 unread bytes move to the front and 100 new
  // ones follow, 120 in all. The saved position 1010 becomes 10, and the unset -1 must not be
  // shifted.
  lb.refill_buff(lb);
  EXPECT_EQ(lb.lex_buffer.size(), 1024u);
  EXPECT_EQ(lb.lex_start_pos, 0);
  EXPECT_EQ(lb.lex_abs_pos, 1000);
  EXPECT_EQ(lb.lex_buffer_len, 120);
  EXPECT_EQ(lb.lex_mem, (std::vector<int>{10, -1}));
  EXPECT_EQ(lb.lex_buffer.substr(0, 21), std::string(20, 'b') + "c");
}

TEST(Lexing, EndOfInputFromAFunction) {
  Lexing::lexbuf lb = Lexing::from_function([](char*, int) { return 0; });
  lb.refill_buff(lb);
  EXPECT_TRUE(lb.lex_eof_reached);
  EXPECT_EQ(lb.lex_buffer_len, 0);
}

TEST(Lexing, SubLexemesAndFlush) {
  Lexing::lexbuf lb = Lexing::from_string("hello");
  EXPECT_EQ(Lexing::sub_lexeme(lb, 1, 4), "ell");
  // The _opt forms treat a start of -1 as a group that did not match, whatever the end.
  EXPECT_EQ(Lexing::sub_lexeme_opt(lb, -1, 99), std::nullopt);
  EXPECT_EQ(Lexing::sub_lexeme_char_opt(lb, -1), std::nullopt);
  EXPECT_EQ(Lexing::sub_lexeme_char(lb, 4), 'o');
  EXPECT_THROW(Lexing::sub_lexeme_char(lb, 5), std::invalid_argument);
  EXPECT_THROW(Lexing::sub_lexeme(lb, 3, 2), std::invalid_argument);
  EXPECT_THROW(Lexing::sub_lexeme(lb, 0, 6), std::invalid_argument);
  lb.lex_curr_pos = 3;
  lb.lex_curr_p.pos_cnum = 3;
  Lexing::flush_input(lb);
  EXPECT_EQ(Lexing::lexeme_end(lb), 0);
  EXPECT_EQ(lb.lex_buffer_len, 0);
}

}  // namespace
