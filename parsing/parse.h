// The parser entry points: a lexer buffer to a syntax tree.
//
// Lexical errors (Lexer::Error) and Syntaxerr::Error pass through unchanged;
// every other failure of the parser becomes Syntaxerr::Error(Other) at the
// last token the lexer delivered.
#pragma once

#include <exception>
#include <vector>

#include "parsing/parsetree.h"
#include "utils/lexing.h"

namespace Parsing {
// The parser's own failure: raised by the engine when no error rule takes a
// syntax error over, and by two grammar actions.
struct Parse_error : std::exception {
  const char* what() const noexcept override { return "Parsing.Parse_error"; }
};
}  // namespace Parsing

namespace Parse {

// Raised by toplevel_phrase at the end of the input.
struct End_of_file : std::exception {
  const char* what() const noexcept override { return "End_of_file"; }
};

Parsetree::structure implementation(Lexing::lexbuf& lexbuf);
Parsetree::signature interface(Lexing::lexbuf& lexbuf);
// One phrase ending with ";;"; the tokens after it stay unread.
Parsetree::toplevel_phrase* toplevel_phrase(Lexing::lexbuf& lexbuf);
std::vector<Parsetree::toplevel_phrase*> use_file(Lexing::lexbuf& lexbuf);

}  // namespace Parse
