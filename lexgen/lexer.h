// The lexer of lexer definitions, written by hand over the whole file held
// in memory.
//
// main() returns the next token; it follows the longest-match rules of the
// definition language: blanks and line feeds are skipped (line feeds
// counted), a line directive ("#", a number, an optional quoted file name,
// the rest of the line) renumbers the next line, comments nest, strings and
// character literals are decoded, and an action in braces becomes the
// location of the text between its braces (braces, strings, character
// literals and comments inside it are skipped with their own rules). A
// sub-lexer (string, comment, action) that reaches the end of input raises
// an error without a position; the wrapper around the construct gives it
// the position of the construct's opening mark.
#pragma once

#include <exception>
#include <string>

#include "lexgen/syntax.h"

namespace Lexer {

enum class token_kind {
  Tident, Tchar, Tstring, Taction, Trule, Tparse, Tparse_shortest, Tand, Tequal, Tend, Tor,
  Tunderscore, Teof, Tlbracket, Trbracket, Tstar, Tmaybe, Tplus, Tlparen, Trparen, Tcaret,
  Tdash, Tlet, Tas, Tsharp
};

struct token {
  token_kind kind = token_kind::Tend;
  int code = 0;           // Tchar
  std::string text;       // Tident, Tstring
  Syntax::location loc;   // Taction
};

// A position of the lexing buffer: file name, line, offset of the line's
// first character, character offset.
struct position {
  std::string fname;
  int lnum = 1;
  int bol = 0;
  int cnum = 0;
};

// message, file, line, column (from 1).
struct Lexical_error : std::exception {
  std::string msg, file;
  int line, col;
  Lexical_error(std::string m, std::string f, int l, int c)
      : msg(std::move(m)), file(std::move(f)), line(l), col(c) {}
  const char* what() const noexcept override { return "Lexer.Lexical_error"; }
};

// A line directive whose number does not fit in an integer: the library's
// decimal conversion fails with Failure "int_of_string".
struct Failure : std::exception {
  std::string msg;
  explicit Failure(std::string m) : msg(std::move(m)) {}
  const char* what() const noexcept override { return msg.c_str(); }
};

// The lexing state of one definition: the text, the current position and
// the start of the current token, the depth counters and the string buffer.
struct lexbuf {
  std::string text;
  position curr;     // curr.cnum is the read position in text
  position start;    // start of the current token
  int brace_depth = 0;
  int comment_depth = 0;
  std::string strbuf;
  // Prints the warnings (on the standard error by default).
  bool quiet_warnings = false;
};

// A buffer over the text, positioned at line 1 of the named file.
lexbuf from_string(std::string text, const std::string& fname);

token main(lexbuf& lb);

}  // namespace Lexer
