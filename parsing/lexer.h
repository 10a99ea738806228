// The lexer: source characters to parser tokens.
//
// A hand-written scanner over a Lexing::lexbuf. Each call of `next` (or of
// `token`, which copies the text) reads one token by longest match (among matches of equal length the rule listed
// first in lexer.cpp wins), keeps the buffer's positions up to date (line
// number and start of line after every newline, line directives, string and
// comment bodies), prints the comment and escape warnings, and throws
// Lexer::Error for every lexical error. Strings, comments and regexp
// literals are read as a series of small matches, so the buffer never has to
// hold a whole comment and every position stays exact.
//
// Module state (the string buffer, the start of the string being read and
// the stack of open comments) lives across calls and files; every string and
// comment resets what it uses, and an error raised inside a comment leaves
// the stack empty.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "parsing/intern_table.h"
#include "parsing/location.h"
#include "parsing/token.h"
#include "utils/lexing.h"

namespace Format {
class formatter;
}

namespace Lexer {

struct error {
  enum class kind {
    Illegal_character,               // c
    Illegal_escape,                  // s: the escape as written
    Unterminated_comment,
    Unterminated_string,
    Unterminated_string_in_comment,
    Keyword_as_label,                // s: the keyword
    Literal_overflow,                // s: the type name
    Unterminated_regexp,
    Token_too_long,                  // a token larger than the lexer's buffer can grow
  };
  kind k;
  std::string s;
  unsigned char c = 0;
};

struct Error : std::exception {
  error err;
  Location::t loc;
  Error(error e, Location::t l) : err(std::move(e)), loc(std::move(l)) {}
  const char* what() const noexcept override { return "Lexer.Error"; }
};

// A token as the parser reads it: its kind and the payload of the kinds
// that carry one (the fields as in Token::t), its text a view of the
// buffer's bytes or of the lexer's own string buffer. The view is valid
// until the next call of the lexer (which may refill the buffer); the
// token's positions are the buffer's lex_start_p and lex_curr_p. The parser
// makes its copy of a text straight from the view.
struct lexeme {
  Token::kind k = Token::kind::EOF_;
  std::string_view text;
  std::int32_t i31 = 0;
  std::int32_t i32 = 0;
  std::int64_t i64 = 0;
  unsigned char chr = 0;
};

// Reads the next token into tok; the buffer's lex_start_p and lex_curr_p
// are the token's positions afterwards. Defined inline below.
void next(Lexing::lexbuf& lexbuf, lexeme& tok);

// Reads the next token into tok (its kind, payload and positions), like
// `next` with the text copied; the buffer's lex_start_p and lex_curr_p are
// the token's positions afterwards.
void token(Lexing::lexbuf& lexbuf, Token::t& tok);
inline Token::t token(Lexing::lexbuf& lexbuf) {
  Token::t tok;
  token(lexbuf, tok);
  return tok;
}

// Whether a comment is open.
bool in_comment();

// The token of a reserved word (keywords and the operator words such as
// "mod"); false when the word is not reserved.
bool keyword(std::string_view word, Token::kind& k);

// Prints the message of an error (without location).
void print_error(Format::formatter& ppf, const error& err);

// Clears the module state (the comment stack and the string buffer).
void reset();

// ---------------------------------------------------------------------------
// The scanner's fast path, inline so that the parser's token function reads
// most tokens without a call. Everything below is the lexer's own; other
// modules use `next`.
namespace scan {

// ---- Character classes

// C_STRING_TEXT: the characters a run of string text takes as they are
// (all but the quote, the backslash and line ends); C_COMMENT_TEXT: those a
// run of comment text takes (all but line ends and the characters that may
// start a nested comment, its end, a string or a character literal).
enum : uint8_t {
  C_LOWER = 1, C_UPPER = 2, C_IDENT = 4, C_SYMBOL = 8, C_DIGIT = 16, C_BLANK = 32,
  C_STRING_TEXT = 64, C_COMMENT_TEXT = 128
};

constexpr std::array<uint8_t, 256> make_classes() {
  std::array<uint8_t, 256> t{};
  for (int c = 'a'; c <= 'z'; ++c) t[c] |= C_LOWER | C_IDENT;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] |= C_UPPER | C_IDENT;
  for (int c = '0'; c <= '9'; ++c) t[c] |= C_IDENT | C_DIGIT;
  t['_'] |= C_LOWER | C_IDENT;
  t['\''] |= C_IDENT;
  for (int c = 223; c <= 246; ++c) t[c] |= C_LOWER | C_IDENT;
  for (int c = 248; c <= 255; ++c) t[c] |= C_LOWER | C_IDENT;
  for (int c = 192; c <= 214; ++c) t[c] |= C_UPPER | C_IDENT;
  for (int c = 216; c <= 222; ++c) t[c] |= C_UPPER | C_IDENT;
  for (char c : std::string_view("!$%&*+-./:<=>?@^|~")) t[(unsigned char)c] |= C_SYMBOL;
  t[' '] |= C_BLANK;
  t['\t'] |= C_BLANK;
  t[12] |= C_BLANK;
  for (int c = 0; c < 256; ++c) t[c] |= C_STRING_TEXT | C_COMMENT_TEXT;
  for (char c : std::string_view("\"\\\n\r")) t[(unsigned char)c] &= (uint8_t)~C_STRING_TEXT;
  for (char c : std::string_view("\n\r(*\"'")) t[(unsigned char)c] &= (uint8_t)~C_COMMENT_TEXT;
  return t;
}
inline constexpr std::array<uint8_t, 256> classes = make_classes();


// ---- Reserved words

struct keyword_entry {
  std::string_view word;
  Token::kind k;
};

constexpr keyword_entry keywords[] = {
    {"and", Token::kind::AND},
    {"as", Token::kind::AS},
    {"asr", Token::kind::INFIXOP4},
    {"assert", Token::kind::ASSERT},
    {"begin", Token::kind::BEGIN},
    {"class", Token::kind::CLASS},
    {"constraint", Token::kind::CONSTRAINT},
    {"do", Token::kind::DO},
    {"done", Token::kind::DONE},
    {"downto", Token::kind::DOWNTO},
    {"else", Token::kind::ELSE},
    {"end", Token::kind::END},
    {"exception", Token::kind::EXCEPTION},
    {"external", Token::kind::EXTERNAL},
    {"false", Token::kind::FALSE},
    {"for", Token::kind::FOR},
    {"fun", Token::kind::FUN},
    {"function", Token::kind::FUNCTION},
    {"functor", Token::kind::FUNCTOR},
    {"generic", Token::kind::GENERIC},
    {"if", Token::kind::IF},
    {"in", Token::kind::IN},
    {"include", Token::kind::INCLUDE},
    {"inherit", Token::kind::INHERIT},
    {"initializer", Token::kind::INITIALIZER},
    {"land", Token::kind::INFIXOP3},
    {"lazy", Token::kind::LAZY},
    {"let", Token::kind::LET},
    {"lor", Token::kind::INFIXOP3},
    {"lsl", Token::kind::INFIXOP4},
    {"lsr", Token::kind::INFIXOP4},
    {"lxor", Token::kind::INFIXOP3},
    {"match", Token::kind::MATCH},
    {"method", Token::kind::METHOD},
    {"mod", Token::kind::INFIXOP3},
    {"module", Token::kind::MODULE},
    {"mutable", Token::kind::MUTABLE},
    {"new", Token::kind::NEW},
    {"object", Token::kind::OBJECT},
    {"of", Token::kind::OF},
    {"open", Token::kind::OPEN},
    {"or", Token::kind::OR},
    {"private", Token::kind::PRIVATE},
    {"rec", Token::kind::REC},
    {"sig", Token::kind::SIG},
    {"struct", Token::kind::STRUCT},
    {"then", Token::kind::THEN},
    {"to", Token::kind::TO},
    {"true", Token::kind::TRUE},
    {"try", Token::kind::TRY},
    {"type", Token::kind::TYPE},
    {"typedecl", Token::kind::TYPEDECL},
    {"val", Token::kind::VAL},
    {"virtual", Token::kind::VIRTUAL},
    {"when", Token::kind::WHEN},
    {"while", Token::kind::WHILE},
    {"with", Token::kind::WITH},
};
static_assert(sizeof(keywords) / sizeof(keywords[0]) == 57, "57 reserved words");


// The reserved words by a perfect hash: the first, second and last letters
// and the length of a word, packed in 32 bits (the word's key) and
// multiplied by a constant whose top byte then differs for every reserved
// word (the constant was found by search; the table's construction checks
// that no two words share a slot). A word is reserved exactly when the word
// of its slot has the same key and the same letters between its second and
// last: most identifiers cost one multiplication and one comparison of keys,
// and words of up to three letters are told by their keys alone.
constexpr uint32_t keyword_key(const char* w, size_t n) {
  return (uint32_t)(unsigned char)w[0] | (uint32_t)(unsigned char)w[1] << 8 |
         (uint32_t)(unsigned char)w[n - 1] << 16 | (uint32_t)n << 24;
}
constexpr unsigned keyword_slot(uint32_t key) { return (key * 0x59b89a03u) >> 24; }

struct alignas(16) keyword_slot_entry {  // 16 bytes: a slot is found by a shift
  uint32_t key = 0;  // 0 where no reserved word hashes: a word's key holds its length
  const char* word = "";
  Token::kind k = Token::kind::EOF_;
};
struct keyword_table {
  keyword_slot_entry slot[256] = {};
  bool perfect = true;
};

constexpr keyword_table make_keyword_table() {
  keyword_table t;
  for (const keyword_entry& e : keywords) {
    const uint32_t key = keyword_key(e.word.data(), e.word.size());
    keyword_slot_entry& s = t.slot[keyword_slot(key)];
    if (s.key != 0) t.perfect = false;
    s = keyword_slot_entry{key, e.word.data(), e.k};
  }
  return t;
}
inline constexpr keyword_table keyword_slots = make_keyword_table();
static_assert(keyword_slots.perfect, "two reserved words share a slot of the keyword hash");

// Whether the letters between the second and the last of two words of n
// letters (more than three) are the same: the other letters are in the key.
// They are compared four at a time, the last four letters being the final
// word (which overlaps the one before it); out of line, so that the scanner
// that calls keyword_of keeps its own values in registers (the words of
// more than six letters need more than one comparison).
[[gnu::noinline]] bool same_middle(const char* a, const char* b, size_t n);

// Whether the n letters at w are a reserved word, and its token.
[[gnu::always_inline]] inline bool keyword_of(const char* w, size_t n, Token::kind& k) {
  if (n - 2 > 9) return false;  // 2 to 11 letters
  const uint32_t key = keyword_key(w, n);
  const keyword_slot_entry& e = keyword_slots.slot[keyword_slot(key)];
  if (e.key != key) return false;
  // The middle letters of a word of four to six letters are among its last
  // four: one comparison of words, inline.
  if (n > 6 ? !same_middle(e.word, w, n)
            : n > 3 && Parsetree::word_at(e.word + n - 4) != Parsetree::word_at(w + n - 4))
    return false;
  k = e.k;
  return true;
}

// ---- Punctuation of one character

// The punctuation tokens of one character that the fast path reads: the
// token is that character alone unless the next one continues it, as a
// symbol character continues an operator ("=" and "==", "|" and "||") or as
// a character of its breakers makes a longer token ("|" and "|]", "(" and
// "(*", ":" and "::"). Those cases are left to the general rules.
//
// Each such character has an index from 1 (0 for every other character)
// and a bit of its own, and continued_by[d] is the set of the characters
// that d continues.
//
// A character the next one continues may make a token of two with it: a
// pair of punctuation characters ("::", "[|", "|]"), or a run of exactly
// two symbol characters, which is punctuation ("->", "||") or an operator
// of the first character's class ("<=", "+.", "**"). pair[index][d] is the
// token of such a character and d, EOF_ for none.
struct single_char {  // 8 bytes: an entry is found by a shift
  uint32_t bit = 0;
  Token::kind k = Token::kind::EOF_;
  uint8_t index = 0;  // also its row of pairs
};
struct char_pair {
  Token::kind k = Token::kind::EOF_;
  bool run = false;  // two symbol characters: a third one would continue them
};
inline constexpr int single_char_count = 19;
struct single_chars_table {
  std::array<single_char, 256> of{};
  std::array<uint32_t, 256> continued_by{};
  std::array<std::array<char_pair, 256>, single_char_count + 1> pair{};
};

// The token of a run of exactly two symbol characters.
constexpr Token::kind symbol_pair(char c, char d) {
  using K = Token::kind;
  if (c == '-' && d == '>') return K::MINUSGREATER;
  if (c == '-' && d == '.') return K::MINUSDOT;
  if (c == '=' && d == '>') return K::EQUALGREATER;
  if (c == '<' && d == '-') return K::LESSMINUS;
  if (c == '|' && d == '|') return K::BARBAR;
  if (c == '&' && d == '&') return K::AMPERAMPER;
  if (c == '*' && d == '*') return K::INFIXOP4;
  if (c == '+' || c == '-') return K::INFIXOP2;
  if (c == '*') return K::INFIXOP3;
  return K::INFIXOP0;  // = < > | &
}

constexpr single_chars_table make_single_chars() {
  using K = Token::kind;
  single_chars_table t;
  t.of.fill(single_char{});
  t.continued_by.fill(0);
  for (auto& row : t.pair) row.fill(char_pair{});
  int next_index = 1;
  auto set = [&t, &next_index](char c, K k, bool symbol_continues, std::string_view breakers) {
    const uint8_t index = (uint8_t)next_index++;
    const uint32_t bit = 1u << index;
    t.of[(unsigned char)c] = single_char{bit, k, index};
    for (int d = 0; d < 256; ++d) {
      if (!symbol_continues || (classes[d] & C_SYMBOL) == 0) continue;
      t.continued_by[d] |= bit;
      t.pair[index][d] = char_pair{symbol_pair(c, (char)d), true};
    }
    for (char d : breakers) t.continued_by[(unsigned char)d] |= bit;
  };
  auto pair = [&t](char c, char d, K k) { t.pair[t.of[(unsigned char)c].index][(unsigned char)d] = char_pair{k, false}; };
  set('=', K::EQUAL, true, "");
  set('|', K::BAR, true, "]");
  set('+', K::PLUS, true, "");
  set('-', K::MINUS, true, "");
  set('*', K::STAR, true, ")");
  set('<', K::LESS, true, "");
  set('>', K::GREATER, true, "]}");
  set('&', K::AMPERSAND, true, "");
  set('(', K::LPAREN, false, "*");
  set(')', K::RPAREN, false, "");
  set(',', K::COMMA, false, "");
  set('`', K::BACKQUOTE, false, "");
  set(']', K::RBRACKET, false, "");
  set('}', K::RBRACE, false, "");
  set('.', K::DOT, false, ".");
  set(';', K::SEMI, false, ";");
  set(':', K::COLON, false, ":=>]");
  set('[', K::LBRACKET, false, "|<>:/");
  set('{', K::LBRACE, false, "<");
  pair('|', ']', K::BARRBRACKET);
  pair('>', ']', K::GREATERRBRACKET);
  pair('>', '}', K::GREATERRBRACE);
  pair('.', '.', K::DOTDOT);
  pair(';', ';', K::SEMISEMI);
  pair(':', ':', K::COLONCOLON);
  pair(':', '=', K::COLONEQUAL);
  pair(':', '>', K::COLONGREATER);
  pair(':', ']', K::COLONRBRACKET);
  pair('[', '|', K::LBRACKETBAR);
  pair('[', '<', K::LBRACKETLESS);
  pair('[', '>', K::LBRACKETGREATER);
  pair('[', ':', K::LBRACKETCOLON);
  pair('{', '<', K::LBRACELESS);
  return t;
}
inline constexpr single_chars_table single_chars = make_single_chars();

// ---- The fast path

// The tokens of the fast path that start with a character of no table
// (quotes, character literals and plain strings, labels, operators of one
// character). Each reader returns the end of its token, or p when the token
// is not one it reads or the buffered text may end before the token does
// (the general rules then refill and decide, as for every other token).

// Whether the character at q is buffered text or the end of input: the
// zero byte behind the text is then the end.
[[gnu::always_inline]] inline bool known_at(const Lexing::lexbuf& lb, int q) {
  return q < lb.lex_buffer_len || lb.lex_eof_reached;
}

// A character literal of a plain character ("'a'", not an escape or a line
// end), or the quote before the name of a type variable ("'a", where the
// character after the letter is no quote).
[[gnu::always_inline]] inline int fast_quote(const Lexing::lexbuf& lb, const unsigned char* b, int p, lexeme& tok) {
  const int q = p + 1;
  if (q >= lb.lex_buffer_len) return p;
  const unsigned d = b[q];
  if (b[q + 1] == '\'' && d != '\\' && d != '\'' && d != '\n' && d != '\r') {
    tok.k = Token::kind::CHAR;
    tok.chr = static_cast<unsigned char>(d);
    return q + 2;
  }
  if ((classes[d] & (C_LOWER | C_UPPER)) == 0 || b[q + 1] == '\'' || !known_at(lb, q + 1)) return p;
  tok.k = Token::kind::QUOTE;
  return q;
}

// A string of plain text (no escape, no line end).
[[gnu::always_inline]] inline int fast_string(const Lexing::lexbuf& lb, const unsigned char* b, int p, lexeme& tok) {
  // The zero byte behind the text is string text: the run is bounded.
  const int q = p + 1;
  int r = q;
  while (r < lb.lex_buffer_len && (classes[b[r]] & C_STRING_TEXT) != 0) ++r;
  if (r == lb.lex_buffer_len || b[r] != '"') return p;
  tok.k = Token::kind::STRING;
  tok.text = std::string_view(reinterpret_cast<const char*>(b) + q, static_cast<size_t>(r - q));
  return r + 1;
}

// A label ("~name:", "?name:") whose name is no reserved word, or the sign
// alone when no symbol character continues it into an operator.
[[gnu::always_inline]] inline int fast_label_or_sign(const Lexing::lexbuf& lb, const unsigned char* b, int p,
                                                     unsigned c, lexeme& tok) {
  const int q = p + 1;
  const uint8_t next = classes[b[q]];
  if ((next & C_LOWER) != 0) {
    int r = q + 1;
    while ((classes[b[r]] & C_IDENT) != 0) ++r;
    if (b[r] == ':') {
      const char* name = reinterpret_cast<const char*>(b) + q;
      Token::kind k;
      if (keyword_of(name, static_cast<size_t>(r - q), k)) return p;  // an error, which the general rules raise
      tok.k = c == '~' ? Token::kind::LABEL : Token::kind::OPTLABEL;
      tok.text = std::string_view(name, static_cast<size_t>(r - q));
      return r + 1;
    }
    if (!known_at(lb, r)) return p;
  } else if ((next & C_SYMBOL) != 0 || !known_at(lb, q)) {
    return p;
  }
  tok.k = c == '~' ? Token::kind::TILDE : Token::kind::QUESTION;
  return q;
}

// The operator characters that make an operator of their own class alone
// ("!", "^", "/", ...), EOF_ for the others.
constexpr std::array<Token::kind, 256> make_solo_operators() {
  std::array<Token::kind, 256> t{};
  t.fill(Token::kind::EOF_);
  t['!'] = Token::kind::PREFIXOP;
  t['$'] = Token::kind::INFIXOP0;
  t['@'] = t['^'] = Token::kind::INFIXOP1;
  t['/'] = t['%'] = Token::kind::INFIXOP3;
  return t;
}
inline constexpr std::array<Token::kind, 256> solo_operators = make_solo_operators();

// An operator of one character that no symbol character continues, or "#"
// before a name, which starts no line directive. The character after c is
// read only once c is one of them: c may be the zero byte behind the text.
[[gnu::always_inline]] inline int fast_operator(const Lexing::lexbuf& lb, const unsigned char* b, int p, unsigned c,
                                                lexeme& tok) {
  const int q = p + 1;
  if (c == '#') {
    if ((classes[b[q]] & (C_LOWER | C_UPPER)) == 0) return p;
    tok.k = Token::kind::SHARP;
    return q;
  }
  const Token::kind k = solo_operators[c];
  if (k == Token::kind::EOF_ || (classes[b[q]] & C_SYMBOL) != 0 || !known_at(lb, q)) return p;
  tok.k = k;
  tok.text = std::string_view(reinterpret_cast<const char*>(b) + p, 1);
  return q;
}

// The first character is read again here rather than kept in a register
// by the scanner, which the x86-32 target has too few of.
[[gnu::always_inline]] inline int fast_other(const Lexing::lexbuf& lb, const unsigned char* b, int p, lexeme& tok) {
  const unsigned c = b[p];
  if (c == '\'') return fast_quote(lb, b, p, tok);
  if (c == '"') return fast_string(lb, b, p, tok);
  if (c == '~' || c == '?') return fast_label_or_sign(lb, b, p, c, tok);
  return fast_operator(lb, b, p, c, tok);
}

// Skips the layout before the next token and starts its match, straight
// from the buffered text, then reads the token if it is an identifier, a
// reserved word, a decimal integer of at most nine digits not followed by
// a character that could continue another literal ("_", ".", "e", "E", or
// a suffix), punctuation of one character that the next character does
// not continue, a pair of characters that the table of pairs gives and a
// third character does not continue, or one of the tokens of fast_other.
// Anything else, and whatever reaches the end of the buffered text before
// the end of input, is left to the general rules (false): the match is then
// started at the token's first character, and the general rules refill and
// decide, so both paths give the same tokens at any refill boundary.
//
// A zero byte is written behind the buffered text (the buffer always has
// room for it: the string's own terminator when the text fills it). It ends
// every run of the loops below, which need no bound check; the end of the
// text is told from a zero byte of the source by its offset.
[[gnu::always_inline]] inline bool fast_next(Lexing::lexbuf& lb, lexeme& tok) {
  unsigned char* b = reinterpret_cast<unsigned char*>(lb.lex_buffer.data());
  b[lb.lex_buffer_len] = 0;
  Lexing::position& curr = lb.lex_curr_p;
  int p = lb.lex_curr_pos;
  unsigned c = b[p];
  // Most tokens follow one space: it is taken before the general loop. Every
  // layout character is at most a space, so any other character ends the
  // layout with one comparison.
  if (c == ' ') c = b[++p];
  while (c <= ' ') {
    if ((classes[c] & C_BLANK) != 0) {
      c = b[++p];
      continue;
    }
    if (c == '\r') {
      if (p + 1 >= lb.lex_buffer_len) break;  // a CR LF may straddle a refill
      if (b[p + 1] == '\n') ++p;
    } else if (c != '\n') {
      break;
    }
    c = b[++p];
    curr.pos_lnum += 1;
    curr.pos_bol = lb.lex_abs_pos + p;
  }
  lb.lex_start_pos = p;
  lb.lex_start_p = curr;
  lb.lex_start_p.pos_cnum = lb.lex_abs_pos + p;
  int q = p + 1;
  const uint8_t cl = classes[c];
  if ((cl & (C_LOWER | C_UPPER)) != 0) {
    while ((classes[b[q]] & C_IDENT) != 0) ++q;
    if (q == lb.lex_buffer_len && !lb.lex_eof_reached) q = p;
    else if (q == p + 1 && b[p] == '_') tok.k = Token::kind::UNDERSCORE;
    else {
      const char* w = reinterpret_cast<const char*>(b) + p;
      const size_t len = (size_t)(q - p);
      tok.text = std::string_view(w, len);
      Token::kind k = Token::kind::UIDENT;
      if ((cl & C_UPPER) == 0 && !keyword_of(w, len, k)) k = Token::kind::LIDENT;
      tok.k = k;
    }
  } else if ((cl & C_DIGIT) != 0) {
    uint32_t v = c - '0';  // nine digits stay below 2^30; more wrap, and are left to the general rules
    while ((classes[b[q]] & C_DIGIT) != 0) v = v * 10 + (b[q++] - '0');
    const unsigned d = b[q];
    if (q - p > 9 || (q == lb.lex_buffer_len && !lb.lex_eof_reached) || d == '_' || d == '.' || d == 'e' || d == 'E' ||
        d == 'l' || d == 'L' || d == 'n' ||
        (q == p + 1 && b[p] == '0' && (d == 'x' || d == 'X' || d == 'o' || d == 'O' || d == 'b' || d == 'B'))) {
      q = p;
    } else {
      tok.k = Token::kind::INT;
      tok.i31 = (int32_t)v;
    }
  } else if (const single_char& e = single_chars.of[c]; e.index == 0) {
    q = fast_other(lb, b, p, tok);  // p for the zero byte behind the text
  } else {
    const unsigned d = b[q];
    if ((single_chars.continued_by[d] & e.bit) == 0 && (q < lb.lex_buffer_len || lb.lex_eof_reached)) {
      tok.k = e.k;
    } else if (const char_pair& two = single_chars.pair[e.index][d];
               two.k != Token::kind::EOF_ && (q + 1 < lb.lex_buffer_len || lb.lex_eof_reached) &&
               !(two.run && (classes[b[q + 1]] & C_SYMBOL) != 0)) {
      tok.k = two.k;
      tok.text = std::string_view(reinterpret_cast<const char*>(b) + p, 2);
      ++q;
    } else {
      q = p;
    }
  }
  lb.lex_curr_pos = q;
  curr.pos_cnum = lb.lex_abs_pos + q;
  return q != p;
}

// The general rules, for a match started by fast_next: reads tokens until
// one is delivered (the layout, comments and line directives deliver none).
void next_general(Lexing::lexbuf& lexbuf, lexeme& tok);

}  // namespace scan

[[gnu::always_inline]] inline void next(Lexing::lexbuf& lexbuf, lexeme& tok) {
  if (!scan::fast_next(lexbuf, tok)) scan::next_general(lexbuf, tok);
}

}  // namespace Lexer
