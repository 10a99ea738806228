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

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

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
// are the token's positions afterwards.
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

}  // namespace Lexer
