// The lexer of lexer definitions; see lexer.h. Each entry point of the
// definition language (main, string, comment, action, skip_char) is a loop
// over the text that tries its clauses longest first. Positions follow the
// lexing engine's conventions: start is the position where the current
// token began, curr the position after it; only line numbers and line
// starts are changed here.
#include "lexgen/lexer.h"

#include <cstdio>

#include "utils/printf.h"
#include "utils/stdstring.h"

namespace Lexer {

namespace {

bool is_blank(int c) { return c == ' ' || c == '\t'; }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_hex(int c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Letters include the Latin-1 accented ones; the gaps at 215 and 247 are the multiplication and
// division signs. The -1 that at() gives past the end fails these tests, so scans over letters,
// digits and blanks stop at the end of the text by themselves.
bool is_letter(int c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 192 && c <= 214) ||
         (c >= 216 && c <= 246) || (c >= 248 && c <= 255);
}
bool is_ident_char(int c) { return is_letter(c) || c == '_' || is_digit(c) || c == '\''; }
// Expects a digit that is_hex has accepted: any other code falls through to the last line and
// gives a meaningless number.
int hex_value(int c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// The byte at offset i, or -1 past the end.
int at(const lexbuf& lb, int i) {
  if (i < 0 || i >= (int)lb.text.size()) return -1;
  // The cast keeps bytes from 128 up positive, so that none is mistaken for the -1 of the end and
  // the upper letter ranges can match.
  return (unsigned char)lb.text[(size_t)i];
}

void begin_token(lexbuf& lb) { lb.start = lb.curr; }

// Call it once curr.cnum is past the line feed; delta is how many characters of the new line have
// been consumed already. With cnum at 20 and delta 1, the line starts at 19 and the next character
// is in column 2.
void incr_loc(lexbuf& lb, int delta) {
  lb.curr.lnum++;
  lb.curr.bol = lb.curr.cnum - delta;
}

int char_for_backslash(int c) {
  switch (c) {
    case 'n': return 10;
    case 't': return 9;
    case 'b': return 8;
    case 'r': return 13;
    default: return c;
  }
}

bool is_backslash_escape(int c) {
  return c == '\\' || c == '\'' || c == '"' || c == 'n' || c == 't' || c == 'b' || c == 'r';
}

// Needs three_digits to have held at i. The result runs from 0 to 999, so callers deal with values
// above 255 themselves.
int decimal_code(const lexbuf& lb, int i) {
  return 100 * (at(lb, i) - '0') + 10 * (at(lb, i + 1) - '0') + (at(lb, i + 2) - '0');
}

bool three_digits(const lexbuf& lb, int i) { return is_digit(at(lb, i)) && is_digit(at(lb, i + 1)) && is_digit(at(lb, i + 2)); }

[[noreturn]] void raise_lexical_error(const lexbuf& lb, const std::string& msg) {
  throw Lexical_error(msg, lb.start.fname, lb.start.lnum, lb.start.cnum - lb.start.bol + 1);
}

[[noreturn]] void raise_unpositioned(const char* msg) { throw Lexical_error(msg, "", 0, 0); }

void warning(const lexbuf& lb, const std::string& msg) {
  if (lb.quiet_warnings) return;
  Printf::eprintf("virlalex warning:\nFile \"%s\", line %d, character %d: %s.\n", lb.start.fname, lb.start.lnum,
                  lb.start.cnum - lb.start.bol + 1, msg);
  std::fflush(stderr);
}

// Runs a sub-lexer; an error it raises without a position gets the position
// of the construct's opening mark (the start of the current token now).
template <class F>
void handle_lexical_error(lexbuf& lb, F&& sub) {
  // Copied before the sub-lexer runs, because its loop moves lb.start at each step.
  position p = lb.start;
  try {
    sub();
  } catch (Lexical_error& e) {
    if (e.file.empty() && e.line == 0 && e.col == 0) throw Lexical_error(e.msg, p.fname, p.lnum, p.cnum - p.bol + 1);
    throw;
  }
}

// Tells a string of the definition itself from one inside an action or a comment, where string()
// skips its escape warnings. It relies on both depths being back at 0 once a construct closes.
bool in_pattern(const lexbuf& lb) { return lb.brace_depth == 0 && lb.comment_depth == 0; }

void string(lexbuf& lb);
void comment(lexbuf& lb);

// After an apostrophe in action text or a comment: skips a character
// literal, or nothing when the apostrophe opens none.
void skip_char(lexbuf& lb) {
  begin_token(lb);
  int i = lb.curr.cnum;
  int c = at(lb, i);
  // An escaped line feed as the whole literal. The closing apostrophe is already the first
  // character of the new line, hence the delta of 1.
  if (c == '\\' && at(lb, i + 1) == '\n' && at(lb, i + 2) == '\'') {
    lb.curr.cnum += 3;
    incr_loc(lb, 1);
    return;
  }
  if (c == '\n' && at(lb, i + 1) == '\'') {
    lb.curr.cnum += 2;
    incr_loc(lb, 1);
    return;
  }
  if (c == '\\') {
    // Both numeric forms take four characters after the opening apostrophe, as in \065 or \x41, so
    // the closing one is at i + 4 for either.
    if ((three_digits(lb, i + 1) || (at(lb, i + 1) == 'x' && is_hex(at(lb, i + 2)) && is_hex(at(lb, i + 3)))) &&
        at(lb, i + 4) == '\'') {
      lb.curr.cnum += 5;
      return;
    }
    // When no literal closes here, curr stays on the backslash and the caller's loop reads on from
    // there as ordinary text.
    if (at(lb, i + 1) >= 0 && at(lb, i + 2) == '\'') lb.curr.cnum += 3;
    return;
  }
  // An apostrophe in prose, as in "don't", has no second one two places on, so nothing is skipped.
  // Skipping '"' whole is what keeps the quote from opening a string in the caller.
  if (c >= 0 && c != '\'' && c != '\n' && at(lb, i + 1) == '\'') lb.curr.cnum += 2;
}

// The body of a string literal; the opening double quote has been read.
void string(lexbuf& lb) {
  for (;;) {
    begin_token(lb);
    int i = lb.curr.cnum;
    int c = at(lb, i);
    if (c < 0) raise_unpositioned("unterminated string");
    if (c == '"') {
      lb.curr.cnum++;
      return;
    }
    if (c == '\n') {
      lb.strbuf += '\n';
      lb.curr.cnum++;
      incr_loc(lb, 0);
      continue;
    }
    // A backslash that is the last byte of the text is kept as plain text; the next round then
    // reports the unterminated string.
    if (c != '\\' || at(lb, i + 1) < 0) {
      lb.strbuf += (char)c;
      lb.curr.cnum++;
      continue;
    }
    int d = at(lb, i + 1);
    // A backslash at the end of a line joins the lines: the line end and the leading blanks of the
    // next line add nothing to the string. The blanks are passed to incr_loc so that columns still
    // count them: after two blanks the next character is in column 3.
    if (d == '\n' || d == '\r') {
      int j = i + 2;
      if (d == '\r' && at(lb, j) == '\n') j++;
      int blanks = 0;
      while (is_blank(at(lb, j))) j++, blanks++;
      lb.curr.cnum = j;
      incr_loc(lb, blanks);
      continue;
    }
    if (is_backslash_escape(d)) {
      lb.strbuf += (char)char_for_backslash(d);
      lb.curr.cnum += 2;
      continue;
    }
    if (three_digits(lb, i + 1)) {
      int v = decimal_code(lb, i + 1);
      if (in_pattern(lb) && v > 255)
        warning(lb, Printf::sprintf("illegal backslash escape in string: `\\%c%c%c'", (char)at(lb, i + 1),
                                    (char)at(lb, i + 2), (char)at(lb, i + 3)));
      // Values above 255 wrap to their low eight bits: \300 gives the byte 44.
      lb.strbuf += (char)(v & 255);
      lb.curr.cnum += 4;
      continue;
    }
    if (d == 'x' && is_hex(at(lb, i + 2)) && is_hex(at(lb, i + 3))) {
      lb.strbuf += (char)(16 * hex_value(at(lb, i + 2)) + hex_value(at(lb, i + 3)));
      lb.curr.cnum += 4;
      continue;
    }
    if (in_pattern(lb)) warning(lb, Printf::sprintf("illegal backslash escape in string: `\\%c'", (char)d));
    // An unknown escape is kept as written, backslash included.
    lb.strbuf += '\\';
    lb.strbuf += (char)d;
    lb.curr.cnum += 2;
  }
}

// Entered with the opening mark read and comment_depth at 1 or more; returns when the depth falls
// to 0.
void comment(lexbuf& lb) {
  for (;;) {
    begin_token(lb);
    int i = lb.curr.cnum;
    int c = at(lb, i);
    if (c < 0) raise_unpositioned("unterminated comment");
    lb.curr.cnum++;
    // Both characters of a mark are consumed together, so the star in "(*)" cannot also serve to
    // close the comment.
    if (c == '(' && at(lb, i + 1) == '*') {
      lb.curr.cnum++;
      lb.comment_depth++;
    } else if (c == '*' && at(lb, i + 1) == ')') {
      lb.curr.cnum++;
      if (--lb.comment_depth == 0) return;
    } else if (c == '"') {
      lb.strbuf.clear();
      // Strings are read whole so that a comment mark inside one does not count. The call has no
      // wrapper of its own: an unterminated string here is reported at the position of the
      // construct around the comment.
      string(lb);
      lb.strbuf.clear();
    } else if (c == '\'') {
      skip_char(lb);
    } else if (c == '\n') {
      incr_loc(lb, 0);
    }
  }
}

// Action text: returns the offset of the closing brace.
int action(lexbuf& lb) {
  for (;;) {
    begin_token(lb);
    int i = lb.curr.cnum;
    int c = at(lb, i);
    if (c < 0) raise_unpositioned("unterminated action");
    lb.curr.cnum++;
    if (c == '{') {
      lb.brace_depth++;
    } else if (c == '}') {
      if (--lb.brace_depth == 0) return i;
    } else if (c == '"') {
      lb.strbuf.clear();
      // Wrapped here, so an unterminated string in an action is reported at its own quote, while
      // an unterminated comment in an action is reported at the action's brace.
      handle_lexical_error(lb, [&] { string(lb); });
      lb.strbuf.clear();
    } else if (c == '\'') {
      skip_char(lb);
    } else if (c == '(' && at(lb, i + 1) == '*') {
      lb.curr.cnum++;
      lb.comment_depth = 1;
      comment(lb);
    } else if (c == '\n') {
      incr_loc(lb, 0);
    }
  }
}

// A line directive at the current position: "#", blanks, digits, blanks, an
// optional quoted name, the rest of the line and its line feed. False (and
// nothing consumed) when the text does not make one.
bool line_directive(lexbuf& lb) {
  int i = lb.curr.cnum + 1;
  while (is_blank(at(lb, i))) i++;
  int d0 = i;
  while (is_digit(at(lb, i))) i++;
  if (i == d0) return false;
  std::string num = lb.text.substr((size_t)d0, (size_t)(i - d0));
  while (is_blank(at(lb, i))) i++;
  bool named = false;
  std::string name;
  if (at(lb, i) == '"') {
    int j = i + 1;
    while (at(lb, j) >= 0 && at(lb, j) != '\n' && at(lb, j) != '\r' && at(lb, j) != '"') j++;
    // Without a closing quote on the same line the name is ignored and the text counts as the rest
    // of the line.
    if (at(lb, j) == '"') {
      named = true;
      name = lb.text.substr((size_t)i + 1, (size_t)(j - i - 1));
      i = j + 1;
    }
  }
  while (at(lb, i) >= 0 && at(lb, i) != '\n' && at(lb, i) != '\r') i++;
  if (at(lb, i) != '\n') return false;
  // The library's decimal conversion: at most max_int (2^30 - 1).
  int64_t line = 0;
  for (char ch : num) {
    line = line * 10 + (ch - '0');
    // Checked after each digit, so the 64-bit value cannot overflow however many digits there are.
    if (line > 1073741823) throw Failure("int_of_string");
  }
  lb.curr.cnum = i + 1;
  if (named) lb.curr.fname = name;
  lb.curr.lnum = (int)line;
  lb.curr.bol = lb.curr.cnum;
  return true;
}

token simple(token_kind k) {
  token t;
  t.kind = k;
  return t;
}

// The whole word has been scanned before this lookup, so "lettre" is an identifier and not the
// keyword "let" with a remainder.
token keyword_or_ident(std::string s) {
  static const struct {
    const char* w;
    token_kind k;
  } keywords[] = {{"and", token_kind::Tand},     {"as", token_kind::Tas},       {"eof", token_kind::Teof},
                  {"let", token_kind::Tlet},     {"parse", token_kind::Tparse}, {"rule", token_kind::Trule},
                  {"shortest", token_kind::Tparse_shortest}};
  for (const auto& kw : keywords)
    if (s == kw.w) return simple(kw.k);
  token t;
  t.kind = token_kind::Tident;
  t.text = std::move(s);
  return t;
}

token char_token(lexbuf& lb, int code, int length) {
  lb.curr.cnum += length;
  token t;
  t.kind = token_kind::Tchar;
  t.code = code;
  return t;
}

// A character literal at the current position (an apostrophe).
token char_literal(lexbuf& lb) {
  int i = lb.curr.cnum;
  int c = at(lb, i + 1);
  // Any single byte but a backslash is accepted, even an apostrophe: three apostrophes in a row
  // give code 39.
  if (c >= 0 && c != '\\' && at(lb, i + 2) == '\'') {
    token t = char_token(lb, c, 3);
    if (c == '\n') incr_loc(lb, 1);  // the raw line feed ends a line too
    return t;
  }
  if (c != '\\' || at(lb, i + 2) < 0)
    raise_lexical_error(lb, "illegal character " + String::escaped(std::string(1, '\'')));
  int d = at(lb, i + 2);
  if (is_backslash_escape(d) && at(lb, i + 3) == '\'') return char_token(lb, char_for_backslash(d), 4);
  if (three_digits(lb, i + 2) && at(lb, i + 5) == '\'') {
    int v = decimal_code(lb, i + 2);
    // An error here, whereas string() wraps the value and at most warns.
    if (v > 255) {
      lb.curr.cnum += 6;
      raise_lexical_error(lb, Printf::sprintf("illegal escape sequence \\%c%c%c", (char)d, (char)at(lb, i + 3),
                                              (char)at(lb, i + 4)));
    }
    return char_token(lb, v, 6);
  }
  if (d == 'x' && is_hex(at(lb, i + 3)) && is_hex(at(lb, i + 4)) && at(lb, i + 5) == '\'')
    return char_token(lb, 16 * hex_value(at(lb, i + 3)) + hex_value(at(lb, i + 4)), 6);
  lb.curr.cnum += 3;
  raise_lexical_error(lb, Printf::sprintf("illegal escape sequence \\%c", (char)d));
}

token action_token(lexbuf& lb) {
  // The action's location runs from just after the opening brace to the offset of the closing one,
  // which is excluded. For "{ab}" at offset 10 it is 11 to 14. Line and column are those of the
  // first character inside.
  position p = lb.curr;
  lb.brace_depth = 1;
  int e = 0;
  handle_lexical_error(lb, [&] { e = action(lb); });
  token t;
  t.kind = token_kind::Taction;
  t.loc = Syntax::location{p.cnum, e, p.lnum, p.cnum - p.bol};
  return t;
}

// Call it only for characters is_single_char accepts, and keep the two lists in step: a character
// missing here would come out as Tend, the end of the input.
token single_char(int c) {
  switch (c) {
    case '=': return simple(token_kind::Tequal);
    case '|': return simple(token_kind::Tor);
    case '[': return simple(token_kind::Tlbracket);
    case ']': return simple(token_kind::Trbracket);
    case '*': return simple(token_kind::Tstar);
    case '?': return simple(token_kind::Tmaybe);
    case '+': return simple(token_kind::Tplus);
    case '(': return simple(token_kind::Tlparen);
    case ')': return simple(token_kind::Trparen);
    case '^': return simple(token_kind::Tcaret);
    case '-': return simple(token_kind::Tdash);
    case '#': return simple(token_kind::Tsharp);
    default: return simple(token_kind::Tend);
  }
}

bool is_single_char(int c) {
  switch (c) {
    case '=': case '|': case '[': case ']': case '*': case '?': case '+':
    case '(': case ')': case '^': case '-': case '#': return true;
    default: return false;
  }
}

}  // namespace

lexbuf from_string(std::string text, const std::string& fname) {
  lexbuf lb;
  lb.text = std::move(text);
  lb.curr.fname = fname;
  lb.start = lb.curr;
  return lb;
}

token main(lexbuf& lb) {
  for (;;) {
    begin_token(lb);
    int i = lb.curr.cnum;
    int c = at(lb, i);
    // Nothing is consumed at the end, so further calls return Tend again.
    if (c < 0) return simple(token_kind::Tend);
    if (c == ' ' || c == '\t' || c == '\f' || c == '\r') {
      while (at(lb, lb.curr.cnum) == ' ' || at(lb, lb.curr.cnum) == '\t' || at(lb, lb.curr.cnum) == '\f' ||
             at(lb, lb.curr.cnum) == '\r')
        lb.curr.cnum++;
      continue;
    }
    if (c == '\n') {
      lb.curr.cnum++;
      incr_loc(lb, 0);
      continue;
    }
    // Tried at any column, before the single characters; a "#" that starts no directive goes on to
    // become Tsharp.
    if (c == '#' && line_directive(lb)) continue;
    // Must come before the single-character test, which would take the parenthesis as Tlparen.
    if (c == '(' && at(lb, i + 1) == '*') {
      lb.curr.cnum += 2;
      lb.comment_depth = 1;
      handle_lexical_error(lb, [&] { comment(lb); });
      continue;
    }
    if (is_letter(c) || c == '_') {
      int j = i + 1;
      while (is_ident_char(at(lb, j))) j++;
      lb.curr.cnum = j;
      // A lone underscore is a token of its own, while "_a" is an identifier.
      if (j == i + 1 && c == '_') return simple(token_kind::Tunderscore);
      return keyword_or_ident(lb.text.substr((size_t)i, (size_t)(j - i)));
    }
    if (c == '"') {
      lb.curr.cnum++;
      lb.strbuf.clear();
      handle_lexical_error(lb, [&] { string(lb); });
      token t;
      t.kind = token_kind::Tstring;
      t.text = lb.strbuf;
      return t;
    }
    if (c == '\'') return char_literal(lb);
    if (c == '{') {
      lb.curr.cnum++;
      return action_token(lb);
    }
    if (is_single_char(c)) {
      lb.curr.cnum++;
      return single_char(c);
    }
    lb.curr.cnum++;
    raise_lexical_error(lb, "illegal character " + String::escaped(std::string(1, (char)c)));
  }
}

}  // namespace Lexer
