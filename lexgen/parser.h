// The parser of lexer definitions: an LALR(1) grammar (parser.y, built by
// Bison) over the tokens of Lexer::main. It substitutes named expressions
// ("let" before the rules) where they are used, expands strings, "+", "?"
// and "#", and turns bracketed classes into character sets.
//
// Errors: Parse_error at a syntax error, Cset::Bad when "#" has an operand
// that is not a character set, Unbound_name for a reference to a name no
// "let" defined (the driver prints its text and exits with code 2),
// Lexer::Lexical_error from the lexer. last_token_start() is the start of
// the last token read, where the driver reports the first two.
#pragma once

#include <exception>
#include <string>

#include "lexgen/lexer.h"
#include "lexgen/syntax.h"

namespace Parser {

struct Parse_error : std::exception {
  const char* what() const noexcept override { return "Parsing.Parse_error"; }
};

// The complete report: "File ..., line ..., character ...:\nReference to
// unbound regexp name `x'.\n".
struct Unbound_name : std::exception {
  std::string msg;
  explicit Unbound_name(std::string m) : msg(std::move(m)) {}
  const char* what() const noexcept override { return msg.c_str(); }
};

// Parses a whole definition from the buffer. last_token receives the start
// of the last token read, also when an exception leaves.
Syntax::lexer_definition lexer_definition(Lexer::lexbuf& lb, Lexer::position& last_token);

// The pieces of the grammar's actions, exposed for the tests.
Syntax::regexp regexp_for_string(Syntax::arena& a, const std::string& s);
Syntax::regexp remove_as(Syntax::arena& a, Syntax::regexp r);
const Cset::t& as_cset(Syntax::regexp r);

}  // namespace Parser
