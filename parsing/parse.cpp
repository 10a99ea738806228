// The parser entry points: run the generated parser on a lexer buffer and
// turn its own failures into syntax errors at the last token read.
#include "parsing/parse.h"

#include <new>

#include "parser.hpp"
#include "parsing/location.h"
#include "parsing/parser_support.h"

namespace Parse {

namespace {

using ParserImpl::Context;

[[noreturn]] void syntax_error_here(const Lexing::lexbuf& lb) {
  throw Syntaxerr::Error(Syntaxerr::error::other(Location::curr(lb)));
}

// Runs the parser from the given start marker. Lexer::Error and
// Syntaxerr::Error propagate unchanged; the engine's failure (a syntax error
// that no error production takes over, or a Parse_error thrown by an action)
// and Escape_error become a syntax error at the current token.
void run(Context& ctx, Lexing::lexbuf& lb) {
  try {
    switch (yyparse(ctx)) {
      case 0: return;
      case 2: throw std::bad_alloc();  // the parser's stacks could not grow
      default: syntax_error_here(lb);
    }
  } catch (const Parsing::Parse_error&) {
    syntax_error_here(lb);
  } catch (const Syntaxerr::Escape_error&) {
    syntax_error_here(lb);
  }
}

}  // namespace

Parsetree::structure implementation(Lexing::lexbuf& lexbuf) {
  Context ctx(lexbuf, Context::kImplementation);
  run(ctx, lexbuf);
  return std::move(ctx.structure);
}

Parsetree::signature interface(Lexing::lexbuf& lexbuf) {
  Context ctx(lexbuf, Context::kInterface);
  run(ctx, lexbuf);
  return std::move(ctx.signature);
}

Parsetree::toplevel_phrase* toplevel_phrase(Lexing::lexbuf& lexbuf) {
  Context ctx(lexbuf, Context::kToplevelPhrase);
  run(ctx, lexbuf);
  return ctx.phrase;
}

std::vector<Parsetree::toplevel_phrase*> use_file(Lexing::lexbuf& lexbuf) {
  Context ctx(lexbuf, Context::kPhraseFile);
  run(ctx, lexbuf);
  return {ctx.phrases.begin(), ctx.phrases.end()};
}

}  // namespace Parse
