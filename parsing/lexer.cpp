// The lexer.
//
// How it works: `one_token` looks at the first character of the input and
// decides, by hand, which of the rules below matches longest; when two rules
// match the same length the one listed first wins. The rules, in priority
// order:
//   newline; blanks; "_"; "~"; "~name:"; "?"; "??"; "?name:"; lower-case
//   identifiers and keywords; capitalised identifiers; integer literals;
//   float literals; integer literals with the suffixes l, L, n; strings;
//   character literals; "(*"; "(*)"; "*)"; "[/" regexps; line directives;
//   "#"; punctuation; "!="; "!" operators; "~"/"?" operators; infix
//   operators by their first character; end of input; anything else.
//
// Every match starts at lex_start_pos; characters are read through `at`,
// which refills the buffer on demand (a refill keeps the bytes from
// lex_start_pos on, so offsets relative to it stay valid), and `commit`
// ends the match. Strings, comments and regexps are read as runs of small
// matches, each one starting where the previous ended; a run of blanks, of
// string or regexp text or of comment text ends after max_run characters
// and the next match goes on with it, so that the buffer never has to hold
// more than a token however long a line is.
//
// The fast path (scan::fast_next in lexer.h, inline so that the parser's
// token function reads most tokens without a call): `next` skips the layout
// before a token straight from the buffered text, and reads identifiers,
// reserved words, short decimal integers, the punctuation of one character
// and the short tokens of two, the quotes of type variables, plain
// character literals and strings, labels and the operators of one
// character there too, without `at`. Whatever reaches the end of the
// buffered text before the end of input, and every other token, goes to the
// rules above (one_token, through scan::next_general), so both paths give
// the same tokens at any refill boundary. The character classes, the
// reserved words and the table of punctuation live in lexer.h with the fast
// path.
#include "parsing/lexer.h"

#include <algorithm>
#include <climits>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "parsing/intern_table.h"
#include "utils/format.h"
#include "utils/warnings.h"

namespace Lexer {

namespace {

using Token::kind;
using namespace scan;

// ---- Module state ---------------------------------------------------------

// The characters of the string or regexp being read. The initial capacity
// is kept across strings; clear() never shrinks it.
std::string string_buff;
Location::t string_start_loc = Location::none;
std::vector<Location::t> comment_start_loc;  // innermost last

inline bool is_class(int c, uint8_t cl) { return c >= 0 && (classes[(unsigned)c] & cl) != 0; }
inline bool is_digit(int c) { return c >= '0' && c <= '9'; }
inline bool is_hex(int c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
inline int hex_value(int c) {
  if (c >= 'a') return c - 'a' + 10;
  if (c >= 'A') return c - 'A' + 10;
  return c - '0';
}

// ---- Buffer access --------------------------------------------------------

// The longest run of blanks or of string, regexp or comment text read as one
// match.
constexpr int max_run = 4096;

[[noreturn]] void fail_too_long(Lexing::lexbuf& lb);

// Reads more input behind the buffered text. The buffer holds the match in
// progress whole and cannot grow past the largest string: a match that does
// not fit is a lexical error at its location, not a failure of the buffer.
[[gnu::noinline]] inline void refill(Lexing::lexbuf& lb) {
  try {
    lb.refill_buff(lb);
  } catch (const Lexing::Error&) {
    fail_too_long(lb);
  }
}

// The character at offset i from the start of the current match, or -1 at
// the end of input.
inline int at(Lexing::lexbuf& lb, int i) {
  for (;;) {
    int p = lb.lex_start_pos + i;
    if (p < lb.lex_buffer_len) return (unsigned char)lb.lex_buffer[(size_t)p];
    if (lb.lex_eof_reached) return -1;
    int before = lb.lex_buffer_len - lb.lex_start_pos;
    refill(lb);
    if (lb.lex_buffer_len - lb.lex_start_pos <= before && lb.lex_eof_reached) return -1;
  }
}

// The end of the run of characters of class cl from offset i of the match,
// at most `limit` characters from its start. The buffered text is scanned
// directly; only a run that reaches its end goes on through `at`, which
// refills.
inline int class_run_end(Lexing::lexbuf& lb, int i, uint8_t cl, int limit = INT_MAX) {
  const unsigned char* b = reinterpret_cast<const unsigned char*>(lb.lex_buffer.data());
  int p = lb.lex_start_pos + i;
  const int n = limit < lb.lex_buffer_len - lb.lex_start_pos ? lb.lex_start_pos + limit : lb.lex_buffer_len;
  while (p < n && (classes[b[p]] & cl) != 0) ++p;
  i = p - lb.lex_start_pos;
  if (p < lb.lex_buffer_len || i >= limit) return i;
  while (i < limit && is_class(at(lb, i), cl)) ++i;
  return i;
}

// Starts a match at the current offset.
inline void start(Lexing::lexbuf& lb) {
  lb.lex_start_pos = lb.lex_curr_pos;
  lb.lex_start_p = lb.lex_curr_p;
}

// Ends the current match after n characters.
inline void commit(Lexing::lexbuf& lb, int n) {
  lb.lex_curr_pos = lb.lex_start_pos + n;
  lb.lex_curr_p.pos_cnum = lb.lex_abs_pos + lb.lex_curr_pos;
}

inline Location::t curr_loc(const Lexing::lexbuf& lb) { return {lb.lex_start_p, lb.lex_curr_p, false}; }

inline std::string_view match_text(const Lexing::lexbuf& lb, int from, int to) {
  return std::string_view(lb.lex_buffer.data() + lb.lex_start_pos + from, (size_t)(to - from));
}

// The position moves to a new line that starts `back` characters before the
// current offset.
inline void new_line(Lexing::lexbuf& lb, int back = 0) {
  lb.lex_curr_p.pos_lnum += 1;
  lb.lex_curr_p.pos_bol = lb.lex_curr_p.pos_cnum - back;
}

// The length of the newline at offset i (LF, CR, CR LF), 0 when none.
inline int newline_at(Lexing::lexbuf& lb, int i) {
  int c = at(lb, i);
  if (c == '\n') return 1;
  if (c != '\r') return 0;
  return at(lb, i + 1) == '\n' ? 2 : 1;
}

[[noreturn]] void fail(error::kind k, const Location::t& loc, std::string s = {}, unsigned char c = 0) {
  error e{k, std::move(s), c};
  throw Error(std::move(e), loc);
}

// The match in progress spans from its start to the end of the buffered
// text, on the line where it started (the matches that reach this far are
// single tokens: strings and comments are read in short runs). An open
// comment is abandoned like at every lexical error.
void fail_too_long(Lexing::lexbuf& lb) {
  Lexing::position end = lb.lex_start_p;
  end.pos_cnum = lb.lex_abs_pos + lb.lex_buffer_len;
  comment_start_loc.clear();
  fail(error::kind::Token_too_long, Location::t{lb.lex_start_p, end, false});
}

// ---- Integer literals -----------------------------------------------------

// Converts the text of an integer literal (optional base prefix, digits and
// underscores) of a `bits`-wide integer type: decimal magnitudes up to
// 2^(bits-1), other bases up to 2^bits - 1, the value taken modulo 2^bits.
// False when the magnitude is out of range.
// The magnitude of the digits and underscores `s` in the given base, at most
// `limit`, in out; false when it exceeds the limit or there is no digit.
// v * base + d > limit is tested without a division per digit: v beyond
// limit / base overflows whatever d is; otherwise v * base is exact and d is
// compared with what is left below the limit.
template <class U>
bool magnitude_of(std::string_view s, unsigned base, U limit, uint64_t& out) {
  const U max_v = limit / base;
  U v = 0;
  bool any = false;
  for (char c : s) {
    if (c == '_') continue;
    const unsigned d = (unsigned)hex_value((unsigned char)c);
    if (v > max_v) return false;
    const U vb = v * base;
    if (d > limit - vb) return false;
    v = vb + d;
    any = true;
  }
  out = v;
  return any;
}

// The magnitude of the digits and underscores `s` in the given base when
// it has at most nine decimal digits or thirty bits of digits in another
// base: below 2^30, such a magnitude is the value in every integer type,
// with no overflow to check and no sign to extend. False otherwise.
bool small_magnitude(std::string_view s, unsigned base, int32_t& out) {
  const size_t max_digits = base == 10 ? 9 : base == 16 ? 7 : base == 8 ? 10 : 30;
  if (s.size() > 2 * max_digits) return false;  // too many, underscores or not
  uint32_t v = 0;
  size_t digits = 0;
  for (char c : s) {
    if (c == '_') continue;
    v = v * base + (unsigned)hex_value((unsigned char)c);
    ++digits;
  }
  if (digits == 0 || digits > max_digits) return false;
  out = (int32_t)v;
  return true;
}

bool int_of_literal(std::string_view s, int bits, int64_t& out) {
  size_t i = 0;
  unsigned base = 10;
  if (s.size() >= 2 && s[0] == '0') {
    char p = s[1];
    if (p == 'x' || p == 'X') base = 16;
    else if (p == 'o' || p == 'O') base = 8;
    else if (p == 'b' || p == 'B') base = 2;
    if (base != 10) i = 2;
  }
  if (int32_t v; small_magnitude(s.substr(i), base, v)) {
    out = v;
    return true;
  }
  const uint64_t limit = base == 10 ? (uint64_t)1 << (bits - 1)
                                    : (bits == 64 ? UINT64_MAX : ((uint64_t)1 << bits) - 1);
  uint64_t v = 0;
  // The limits of 32 bits and less fit a 32-bit word, in which the digits
  // are accumulated without 64-bit arithmetic (a library call per division
  // on this target).
  const bool fits = limit <= UINT32_MAX ? magnitude_of<uint32_t>(s.substr(i), base, (uint32_t)limit, v)
                                        : magnitude_of<uint64_t>(s.substr(i), base, limit, v);
  if (!fits) return false;
  if (bits < 64) {
    uint64_t mask = ((uint64_t)1 << bits) - 1;
    v &= mask;
    if (v >> (bits - 1)) v |= ~mask;  // sign-extend
  }
  out = (int64_t)v;
  return true;
}

// The end of the integer literal starting at offset 0 (the first character
// is a digit), given the end of its leading digits and underscores: the
// end of a decimal literal.
int int_literal_end(Lexing::lexbuf& lb, int dec_end) {
  int c1 = at(lb, 1);
  int base = 10;
  if (at(lb, 0) == '0') {
    if (c1 == 'x' || c1 == 'X') base = 16;
    else if (c1 == 'o' || c1 == 'O') base = 8;
    else if (c1 == 'b' || c1 == 'B') base = 2;
  }
  auto digit_of = [base](int c) {
    if (base == 16) return is_hex(c);
    if (base == 8) return c >= '0' && c <= '7';
    if (base == 2) return c == '0' || c == '1';
    return is_digit(c);
  };
  if (base != 10 && digit_of(at(lb, 2))) {
    int i = 3;
    for (int c = at(lb, i); c == '_' || digit_of(c); c = at(lb, ++i)) {
    }
    return i;
  }
  return dec_end;
}

// The end of a float literal starting at offset 0, or 0 when none starts
// there. `dec_end` is the end of the leading digits and underscores.
int float_literal_end(Lexing::lexbuf& lb, int dec_end) {
  int i = dec_end;
  int c = at(lb, i);
  bool frac = false;
  if (c == '.') {
    frac = true;
    ++i;
    for (c = at(lb, i); c == '_' || is_digit(c); c = at(lb, ++i)) {
    }
  }
  if (c == 'e' || c == 'E') {
    int j = i + 1;
    int s = at(lb, j);
    if (s == '+' || s == '-') s = at(lb, ++j);
    if (is_digit(s)) {
      ++j;
      for (s = at(lb, j); s == '_' || is_digit(s); s = at(lb, ++j)) {
      }
      return j;
    }
  }
  return frac ? i : 0;
}

void number(Lexing::lexbuf& lb, lexeme& tok) {
  int dec_end = 1;
  for (int c = at(lb, dec_end); c == '_' || is_digit(c); c = at(lb, ++dec_end)) {
  }
  int int_end = int_literal_end(lb, dec_end);
  int float_end = int_end == dec_end ? float_literal_end(lb, dec_end) : 0;
  int suffix = at(lb, int_end);
  bool has_suffix = suffix == 'l' || suffix == 'L' || suffix == 'n';
  int int_len = int_end + (has_suffix ? 1 : 0);
  if (float_end > int_len) {
    commit(lb, float_end);
    tok.k = kind::FLOAT;
    tok.text = match_text(lb, 0, float_end);
    if (tok.text.find('_') == std::string_view::npos) return;
    string_buff.clear();
    for (char c : tok.text)
      if (c != '_') string_buff.push_back(c);
    tok.text = string_buff;
    return;
  }
  commit(lb, int_len);
  std::string_view text = match_text(lb, 0, int_end);
  int64_t v = 0;
  if (!has_suffix) {
    if (!int_of_literal(text, 31, v)) fail(error::kind::Literal_overflow, curr_loc(lb), "int");
    tok.k = kind::INT;
    tok.i31 = (int32_t)v;
    return;
  }
  if (suffix == 'l') {
    if (!int_of_literal(text, 32, v)) fail(error::kind::Literal_overflow, curr_loc(lb), "int32");
    tok.k = kind::INT32;
    tok.i32 = (int32_t)v;
  } else if (suffix == 'L') {
    if (!int_of_literal(text, 64, v)) fail(error::kind::Literal_overflow, curr_loc(lb), "int64");
    tok.k = kind::INT64;
    tok.i64 = v;
  } else {
    if (!int_of_literal(text, 32, v)) fail(error::kind::Literal_overflow, curr_loc(lb), "nativeint");
    tok.k = kind::NATIVEINT;
    tok.i32 = (int32_t)v;
  }
}

// ---- Escapes --------------------------------------------------------------

// The character of a simple escape letter, or -1.
inline int simple_escape(int c) {
  switch (c) {
    case '\\': case '"': case '\'': case ' ': return c;
    case 'n': return '\n';
    case 't': return '\t';
    case 'b': return '\b';
    case 'r': return '\r';
    default: return -1;
  }
}

// The length of a character literal starting with an apostrophe at offset
// 0 (a plain character, a simple escape, a decimal or a hexadecimal code),
// 0 when none; its character (a decimal code may exceed 255) in *c.
int char_literal(Lexing::lexbuf& lb, int* c) {
  int c1 = at(lb, 1);
  if (c1 < 0) return 0;
  if (c1 != '\\') {
    if (c1 == '\'' || c1 == '\n' || c1 == '\r' || at(lb, 2) != '\'') return 0;
    *c = c1;
    return 3;
  }
  int c2 = at(lb, 2);
  int e = simple_escape(c2);
  if (e >= 0 && at(lb, 3) == '\'') {
    *c = e;
    return 4;
  }
  if (is_digit(c2) && is_digit(at(lb, 3)) && is_digit(at(lb, 4)) && at(lb, 5) == '\'') {
    *c = 100 * (c2 - '0') + 10 * (at(lb, 3) - '0') + (at(lb, 4) - '0');
    return 6;
  }
  if (c2 == 'x' && is_hex(at(lb, 3)) && is_hex(at(lb, 4)) && at(lb, 5) == '\'') {
    *c = 16 * hex_value(at(lb, 3)) + hex_value(at(lb, 4));
    return 6;
  }
  return 0;
}

// ---- Strings --------------------------------------------------------------

// The length of a string of plain text (no escape, no line end) from its
// opening quote at offset 0 to its closing quote, when the buffered text
// holds all of it; 0 otherwise. Such a string's text is the buffer's own,
// read without the runs of read_string.
int plain_string_length(const Lexing::lexbuf& lb) {
  const unsigned char* text = reinterpret_cast<const unsigned char*>(lb.lex_buffer.data()) + lb.lex_start_pos;
  const int avail = lb.lex_buffer_len - lb.lex_start_pos;
  int i = 1;
  while (i < avail && (classes[text[i]] & C_STRING_TEXT) != 0) ++i;
  return i < avail && text[i] == '"' ? i + 1 : 0;
}

// Reads a string body after its opening quote, up to and including the
// closing quote, storing its characters in string_buff.
void read_string(Lexing::lexbuf& lb) {
  for (;;) {
    start(lb);
    int c = at(lb, 0);
    if (c == '"') {
      commit(lb, 1);
      return;
    }
    if (c < 0) fail(error::kind::Unterminated_string, string_start_loc);
    if (c == '\n' || c == '\r') {
      int n = newline_at(lb, 0);
      commit(lb, n);
      string_buff.append(match_text(lb, 0, n));
      new_line(lb);
      continue;
    }
    if (c != '\\') {
      int i = class_run_end(lb, 1, C_STRING_TEXT, max_run);
      commit(lb, i);
      string_buff.append(match_text(lb, 0, i));
      continue;
    }
    int c1 = at(lb, 1);
    if (int n = newline_at(lb, 1)) {
      int i = 1 + n;
      while (at(lb, i) == ' ' || at(lb, i) == '\t') ++i;
      commit(lb, i);
      new_line(lb, i - 1 - n);
      continue;
    }
    if (int e = simple_escape(c1); e >= 0) {
      commit(lb, 2);
      string_buff.push_back((char)e);
      continue;
    }
    if (is_digit(c1) && is_digit(at(lb, 2)) && is_digit(at(lb, 3))) {
      commit(lb, 4);
      int code = 100 * (c1 - '0') + 10 * (at(lb, 2) - '0') + (at(lb, 3) - '0');
      if (code > 255) {
        if (!in_comment()) fail(error::kind::Illegal_escape, curr_loc(lb), std::string(match_text(lb, 0, 4)));
        code = 'x';
      }
      string_buff.push_back((char)code);
      continue;
    }
    if (c1 == 'x' && is_hex(at(lb, 2)) && is_hex(at(lb, 3))) {
      commit(lb, 4);
      string_buff.push_back((char)(16 * hex_value(at(lb, 2)) + hex_value(at(lb, 3))));
      continue;
    }
    if (c1 < 0) {  // a backslash at the end of input is an ordinary character
      commit(lb, 1);
      string_buff.push_back('\\');
      continue;
    }
    commit(lb, 2);
    if (in_comment()) continue;
    Location::prerr_warning(curr_loc(lb), Warnings::t(Warnings::t::kind::Illegal_backslash));
    string_buff.append(match_text(lb, 0, 2));
  }
}

// ---- Comments -------------------------------------------------------------

// Reads a comment body after its opening delimiter (whose location is on
// the stack) up to the matching "*)".
void read_comment(Lexing::lexbuf& lb) {
  while (!comment_start_loc.empty()) {
    start(lb);
    int c = at(lb, 0);
    switch (c) {
      case -1: {
        Location::t loc = comment_start_loc.back();
        comment_start_loc.clear();
        fail(error::kind::Unterminated_comment, loc);
      }
      case '\n':
      case '\r':
        commit(lb, newline_at(lb, 0));
        new_line(lb);
        continue;
      case '(':
        if (at(lb, 1) == '*') {
          commit(lb, 2);
          comment_start_loc.push_back(curr_loc(lb));
          continue;
        }
        commit(lb, 1);
        continue;
      case '*':
        if (at(lb, 1) == ')') {
          commit(lb, 2);
          comment_start_loc.pop_back();
          continue;
        }
        commit(lb, 1);
        continue;
      case '"': {
        if (int n = plain_string_length(lb)) {
          commit(lb, n);
          continue;
        }
        commit(lb, 1);
        string_buff.clear();
        string_start_loc = curr_loc(lb);
        try {
          read_string(lb);
        } catch (const Error& e) {
          if (e.err.k != error::kind::Unterminated_string) throw;
          Location::t loc = comment_start_loc.back();
          comment_start_loc.clear();
          fail(error::kind::Unterminated_string_in_comment, loc);
        }
        string_buff.clear();
        continue;
      }
      case '\'': {
        if (at(lb, 1) == '\'') {
          commit(lb, 2);
          continue;
        }
        if (int n = newline_at(lb, 1); n && at(lb, 1 + n) == '\'') {
          commit(lb, n + 2);
          new_line(lb, 1);
          continue;
        }
        int ch = 0;
        int n = char_literal(lb, &ch);
        commit(lb, n ? n : 1);
        continue;
      }
      default: {
        commit(lb, class_run_end(lb, 1, C_COMMENT_TEXT, max_run));
        continue;
      }
    }
  }
}

// ---- Regexps --------------------------------------------------------------

// Reads a regexp body after "[/" up to its closing "/" flags "]"; the body
// is stored unchanged. Newlines in the body advance the line count.
void read_regexp(Lexing::lexbuf& lb, const Location::t& open_loc) {
  for (;;) {
    start(lb);
    int c = at(lb, 0);
    if (c < 0) fail(error::kind::Unterminated_regexp, open_loc);
    if (c == '/') {
      int i = 1;
      for (int d = at(lb, i); d == 'i' || d == 'm' || d == 's'; d = at(lb, ++i)) {
      }
      if (at(lb, i) == ']') {
        commit(lb, i + 1);
        return;
      }
      commit(lb, 1);
      string_buff.push_back('/');
      continue;
    }
    // A run of characters other than "/" and backslash, a backslash taking
    // the next character along.
    int i = 0;
    for (;;) {
      int d = at(lb, i);
      if (d < 0 || d == '/') break;
      if (i >= max_run && lb.lex_buffer[(size_t)(lb.lex_start_pos + i - 1)] != '\r') break;  // CR LF stays whole
      if (d == '\\') {
        if (at(lb, i + 1) < 0) fail(error::kind::Unterminated_regexp, open_loc);
        i += 2;
        continue;
      }
      ++i;
    }
    commit(lb, i);
    std::string_view body = match_text(lb, 0, i);
    string_buff.append(body);
    int line_start = -1;
    for (int j = 0; j < i; ++j) {
      if (body[(size_t)j] == '\r' && j + 1 < i && body[(size_t)j + 1] == '\n') ++j;
      if (body[(size_t)j] == '\n' || body[(size_t)j] == '\r') {
        lb.lex_curr_p.pos_lnum += 1;
        line_start = j + 1;
      }
    }
    if (line_start >= 0) lb.lex_curr_p.pos_bol = lb.lex_start_p.pos_cnum + line_start;
  }
}

// ---- Line directives ------------------------------------------------------

// Recognises a line directive at offset 0 ("#" already seen): applies it
// and returns true, or returns false (then "#" is an ordinary token).
bool line_directive(Lexing::lexbuf& lb) {
  int i = 1;
  while (at(lb, i) == ' ' || at(lb, i) == '\t') ++i;
  int num_start = i;
  while (is_digit(at(lb, i))) ++i;
  int num_end = i;
  if (num_end == num_start) return false;
  while (at(lb, i) == ' ' || at(lb, i) == '\t') ++i;
  int name_start = -1, name_end = -1;
  if (at(lb, i) == '"') {
    int j = i + 1;
    for (int d = at(lb, j); d >= 0 && d != '"' && d != '\n' && d != '\r'; d = at(lb, ++j)) {
    }
    if (at(lb, j) == '"') {
      name_start = i + 1;
      name_end = j;
    }
  }
  for (int d = at(lb, i); d >= 0 && d != '\n' && d != '\r'; d = at(lb, ++i)) {
  }
  int n = newline_at(lb, i);
  if (n == 0) return false;  // at the end of input: not a directive
  // A line number that does not fit an int makes the line no directive,
  // like any other malformed one.
  int64_t line = 0;
  for (int j = num_start; j < num_end; ++j) {
    line = line * 10 + (at(lb, j) - '0');
    if (line > 1073741823) return false;
  }
  commit(lb, i + n);
  if (name_start >= 0) lb.lex_curr_p.pos_fname = Lexing::file_name(match_text(lb, name_start, name_end));
  lb.lex_curr_p.pos_lnum = (int)line;
  lb.lex_curr_p.pos_bol = lb.lex_curr_p.pos_cnum;
  return true;
}

// ---- Operators and punctuation --------------------------------------------

// The length of the run of symbol characters from offset i.
inline int symbol_run(Lexing::lexbuf& lb, int i) {
  i = class_run_end(lb, i, C_SYMBOL);
  return i;
}

// Ends a match of n characters as a token without payload.
inline void simple(Lexing::lexbuf& lb, lexeme& tok, kind k, int n) {
  commit(lb, n);
  tok.k = k;
}

// Ends a match of n characters as a token carrying its text.
inline void with_text(Lexing::lexbuf& lb, lexeme& tok, kind k, int n) {
  commit(lb, n);
  tok.k = k;
  tok.text = match_text(lb, 0, n);
}

// A punctuation token of length plen competing with an operator of class k
// whose text is the whole symbol run from offset 0: the punctuation wins
// ties.
inline void punct_or_op(Lexing::lexbuf& lb, lexeme& tok, kind punct, int plen, kind op) {
  int run = symbol_run(lb, 1);
  if (run > plen) return with_text(lb, tok, op, run);
  simple(lb, tok, punct, plen);
}

// The kind of an identifier whose text is `text`: a capitalised one, a
// reserved word, or a lower-case one. Every identifier's token carries its
// text, which the tokens of reserved words other than the operator words
// ignore.
[[gnu::always_inline]] inline void ident_kind(lexeme& tok, std::string_view text, bool upper) {
  tok.text = text;
  if (upper) {
    tok.k = kind::UIDENT;
    return;
  }
  kind k;
  tok.k = keyword_of(text.data(), text.size(), k) ? k : kind::LIDENT;
}

// An identifier from offset 0, through `at`, which refills: the path of an
// identifier that reaches the end of the buffered text.
void ident(Lexing::lexbuf& lb, lexeme& tok, bool upper) {
  int i = class_run_end(lb, 1, C_IDENT);
  commit(lb, i);
  ident_kind(tok, match_text(lb, 0, i), upper);
}

// "~" or "?" at offset 0: a label, an operator, or the bare sign.
void label_or_sign(Lexing::lexbuf& lb, lexeme& tok, bool optional) {
  if (is_class(at(lb, 1), C_LOWER)) {
    int i = class_run_end(lb, 2, C_IDENT);
    if (at(lb, i) == ':') {
      commit(lb, i + 1);
      std::string_view name = match_text(lb, 1, i);
      kind k;
      if (keyword_of(name.data(), name.size(), k)) fail(error::kind::Keyword_as_label, curr_loc(lb), std::string(name));
      tok.k = optional ? kind::OPTLABEL : kind::LABEL;
      tok.text = name;
      return;
    }
  }
  int run = symbol_run(lb, 1);
  if (optional && run == 2 && at(lb, 1) == '?') return simple(lb, tok, kind::QUESTIONQUESTION, 2);
  if (run > 1) return with_text(lb, tok, kind::PREFIXOP, run);
  simple(lb, tok, optional ? kind::QUESTION : kind::TILDE, 1);
}

// "'" at offset 0: a character literal, an illegal escape, or QUOTE.
void quote(Lexing::lexbuf& lb, lexeme& tok) {
  if (int n = newline_at(lb, 1); n && at(lb, 1 + n) == '\'') {
    int first = at(lb, 1);
    commit(lb, n + 2);
    new_line(lb, 1);
    tok.k = kind::CHAR;
    tok.chr = (unsigned char)first;
    return;
  }
  int c = 0;
  if (int n = char_literal(lb, &c)) {
    commit(lb, n);
    if (c > 255) fail(error::kind::Illegal_escape, curr_loc(lb), std::string(match_text(lb, 0, n)));
    tok.k = kind::CHAR;
    tok.chr = (unsigned char)c;
    return;
  }
  if (at(lb, 1) == '\\' && at(lb, 2) >= 0) {
    commit(lb, 3);
    fail(error::kind::Illegal_escape, curr_loc(lb), std::string(match_text(lb, 1, 3)));
  }
  simple(lb, tok, kind::QUOTE, 1);
}

// The general rules, for a match started at the current offset: reads one
// token, or returns false when the match was skipped (blanks, newlines,
// comments, line directives) and the caller must read again.
[[gnu::always_inline]] inline bool one_token(Lexing::lexbuf& lb, lexeme& tok) {
  int c = at(lb, 0);
  switch (c) {
    case -1:
      tok.k = kind::EOF_;
      commit(lb, 0);
      return true;
    case '\n':
    case '\r':
      commit(lb, newline_at(lb, 0));
      new_line(lb);
      return false;
    case ' ':
    case '\t':
    case 12: {
      commit(lb, class_run_end(lb, 1, C_BLANK, max_run));
      return false;
    }
    case '_':
      if (!is_class(at(lb, 1), C_IDENT)) {
        simple(lb, tok, kind::UNDERSCORE, 1);
        return true;
      }
      ident(lb, tok, false);
      return true;
    case '~':
      label_or_sign(lb, tok, false);
      return true;
    case '?':
      label_or_sign(lb, tok, true);
      return true;
    case '"': {
      if (int n = plain_string_length(lb)) {
        with_text(lb, tok, kind::STRING, n);
        tok.text = tok.text.substr(1, (size_t)n - 2);
        return true;
      }
      commit(lb, 1);
      Lexing::position string_start = lb.lex_start_p;
      string_buff.clear();
      string_start_loc = curr_loc(lb);
      read_string(lb);
      lb.lex_start_p = std::move(string_start);
      tok.k = kind::STRING;
      tok.text = string_buff;
      return true;
    }
    case '\'':
      quote(lb, tok);
      return true;
    case '(':
      if (at(lb, 1) != '*') {
        simple(lb, tok, kind::LPAREN, 1);
        return true;
      }
      if (at(lb, 2) == ')') {
        commit(lb, 3);
        Location::prerr_warning(curr_loc(lb), Warnings::t(Warnings::t::kind::Comment_start));
      } else {
        commit(lb, 2);
      }
      comment_start_loc.assign(1, curr_loc(lb));
      read_comment(lb);
      return false;
    case ')': simple(lb, tok, kind::RPAREN, 1); return true;
    case '*':
      if (at(lb, 1) == ')') {
        commit(lb, 2);
        Location::prerr_warning(curr_loc(lb), Warnings::t(Warnings::t::kind::Comment_not_end));
        commit(lb, 1);
        tok.k = kind::STAR;
        return true;
      }
      if (at(lb, 1) == '*') {
        with_text(lb, tok, kind::INFIXOP4, symbol_run(lb, 2));
        return true;
      }
      punct_or_op(lb, tok, kind::STAR, 1, kind::INFIXOP3);
      return true;
    case '[': {
      int c1 = at(lb, 1);
      switch (c1) {
        case '|': simple(lb, tok, kind::LBRACKETBAR, 2); return true;
        case '<': simple(lb, tok, kind::LBRACKETLESS, 2); return true;
        case '>': simple(lb, tok, kind::LBRACKETGREATER, 2); return true;
        case ':': simple(lb, tok, kind::LBRACKETCOLON, 2); return true;
        case '/': {
          commit(lb, 2);
          Lexing::position re_start = lb.lex_start_p;
          Location::t open_loc = curr_loc(lb);
          string_buff.clear();
          read_regexp(lb, open_loc);
          lb.lex_start_p = std::move(re_start);
          tok.k = kind::REGEXP;
          tok.text = string_buff;
          return true;
        }
        default: simple(lb, tok, kind::LBRACKET, 1); return true;
      }
    }
    case '#':
      if (line_directive(lb)) return false;
      simple(lb, tok, kind::SHARP, 1);
      return true;
    case '&':
      if (at(lb, 1) == '&') punct_or_op(lb, tok, kind::AMPERAMPER, 2, kind::INFIXOP0);
      else punct_or_op(lb, tok, kind::AMPERSAND, 1, kind::INFIXOP0);
      return true;
    case '`': simple(lb, tok, kind::BACKQUOTE, 1); return true;
    case ',': simple(lb, tok, kind::COMMA, 1); return true;
    case '-': {
      int c1 = at(lb, 1);
      if (c1 == '>') punct_or_op(lb, tok, kind::MINUSGREATER, 2, kind::INFIXOP2);
      else if (c1 == '.') punct_or_op(lb, tok, kind::MINUSDOT, 2, kind::INFIXOP2);
      else punct_or_op(lb, tok, kind::MINUS, 1, kind::INFIXOP2);
      return true;
    }
    case '=':
      if (at(lb, 1) == '>') punct_or_op(lb, tok, kind::EQUALGREATER, 2, kind::INFIXOP0);
      else punct_or_op(lb, tok, kind::EQUAL, 1, kind::INFIXOP0);
      return true;
    case '.':
      if (at(lb, 1) == '.') simple(lb, tok, kind::DOTDOT, 2);
      else simple(lb, tok, kind::DOT, 1);
      return true;
    case ':':
      switch (at(lb, 1)) {
        case ':': simple(lb, tok, kind::COLONCOLON, 2); return true;
        case '=': simple(lb, tok, kind::COLONEQUAL, 2); return true;
        case '>': simple(lb, tok, kind::COLONGREATER, 2); return true;
        case ']': simple(lb, tok, kind::COLONRBRACKET, 2); return true;
        default: simple(lb, tok, kind::COLON, 1); return true;
      }
    case ';':
      if (at(lb, 1) == ';') simple(lb, tok, kind::SEMISEMI, 2);
      else simple(lb, tok, kind::SEMI, 1);
      return true;
    case '<':
      if (at(lb, 1) == '-') punct_or_op(lb, tok, kind::LESSMINUS, 2, kind::INFIXOP0);
      else punct_or_op(lb, tok, kind::LESS, 1, kind::INFIXOP0);
      return true;
    case ']': simple(lb, tok, kind::RBRACKET, 1); return true;
    case '{':
      if (at(lb, 1) == '<') simple(lb, tok, kind::LBRACELESS, 2);
      else simple(lb, tok, kind::LBRACE, 1);
      return true;
    case '|': {
      int c1 = at(lb, 1);
      if (c1 == '|') punct_or_op(lb, tok, kind::BARBAR, 2, kind::INFIXOP0);
      else if (c1 == ']') simple(lb, tok, kind::BARRBRACKET, 2);
      else punct_or_op(lb, tok, kind::BAR, 1, kind::INFIXOP0);
      return true;
    }
    case '>': {
      int c1 = at(lb, 1);
      if (c1 == ']') simple(lb, tok, kind::GREATERRBRACKET, 2);
      else if (c1 == '}') simple(lb, tok, kind::GREATERRBRACE, 2);
      else punct_or_op(lb, tok, kind::GREATER, 1, kind::INFIXOP0);
      return true;
    }
    case '}': simple(lb, tok, kind::RBRACE, 1); return true;
    case '+': punct_or_op(lb, tok, kind::PLUS, 1, kind::INFIXOP2); return true;
    case '!': {
      int run = symbol_run(lb, 1);
      if (run == 2 && at(lb, 1) == '=') with_text(lb, tok, kind::INFIXOP0, 2);
      else with_text(lb, tok, kind::PREFIXOP, run);
      return true;
    }
    case '$': with_text(lb, tok, kind::INFIXOP0, symbol_run(lb, 1)); return true;
    case '@':
    case '^': with_text(lb, tok, kind::INFIXOP1, symbol_run(lb, 1)); return true;
    case '/':
    case '%': with_text(lb, tok, kind::INFIXOP3, symbol_run(lb, 1)); return true;
    default:
      break;
  }
  if (is_digit(c)) {
    number(lb, tok);
    return true;
  }
  if (is_class(c, C_LOWER)) {
    ident(lb, tok, false);
    return true;
  }
  if (is_class(c, C_UPPER)) {
    ident(lb, tok, true);
    return true;
  }
  commit(lb, 1);
  fail(error::kind::Illegal_character, curr_loc(lb), {}, (unsigned char)c);
}

// The source notation of a character, without quotes.
std::string char_escaped(unsigned char c) {
  switch (c) {
    case '\'': return "\\'";
    case '\\': return "\\\\";
    case '\n': return "\\n";
    case '\t': return "\\t";
    default: break;
  }
  if (c >= 32 && c <= 126) return std::string(1, (char)c);
  char buf[5] = {'\\', (char)('0' + c / 100), (char)('0' + c / 10 % 10), (char)('0' + c % 10), 0};
  return buf;
}

}  // namespace

bool keyword(std::string_view word, Token::kind& k) { return keyword_of(word.data(), word.size(), k); }

bool in_comment() { return !comment_start_loc.empty(); }

void reset() {
  comment_start_loc.clear();
  string_buff.clear();
  string_start_loc = Location::none;
}

namespace scan {

bool same_middle(const char* a, const char* b, size_t n) { return Parsetree::same_words(a, b, 2, n); }

// The general rules take over the match fast_next started; after a match
// that delivers no token, fast_next skips the layout and tries again.
void next_general(Lexing::lexbuf& lb, lexeme& tok) {
  while (!one_token(lb, tok) && !fast_next(lb, tok)) {
  }
}

}  // namespace scan

void token(Lexing::lexbuf& lb, Token::t& tok) {
  lexeme l;
  next(lb, l);
  tok.k = l.k;
  switch (l.k) {
    case kind::CHAR: tok.chr = l.chr; break;
    case kind::INT: tok.i31 = l.i31; break;
    case kind::INT32:
    case kind::NATIVEINT: tok.i32 = l.i32; break;
    case kind::INT64: tok.i64 = l.i64; break;
    default:
      if (Token::has_payload(l.k)) tok.text.assign(l.text);
      break;
  }
  tok.start_p = lb.lex_start_p;
  tok.end_p = lb.lex_curr_p;
}

void print_error(Format::formatter& ppf, const error& err) {
  using k = error::kind;
  switch (err.k) {
    case k::Illegal_character:
      Format::fprintf(ppf, "Illegal character (%s)", char_escaped(err.c));
      return;
    case k::Illegal_escape:
      Format::fprintf(ppf, "Illegal backslash escape in string or character (%s)", err.s);
      return;
    case k::Unterminated_comment: Format::fprintf(ppf, "Comment not terminated"); return;
    case k::Unterminated_string: Format::fprintf(ppf, "String literal not terminated"); return;
    case k::Unterminated_string_in_comment:
      Format::fprintf(ppf, "This comment contains an unterminated string literal");
      return;
    case k::Keyword_as_label:
      Format::fprintf(ppf, "`%s' is a keyword, it cannot be used as label name", err.s);
      return;
    case k::Literal_overflow:
      Format::fprintf(ppf, "Integer literal exceeds the range of representable integers of type %s", err.s);
      return;
    case k::Unterminated_regexp: Format::fprintf(ppf, "Regular expression not terminated"); return;
    case k::Token_too_long: Format::fprintf(ppf, "Lexing.lex_refill: cannot grow buffer"); return;
  }
}

}  // namespace Lexer
