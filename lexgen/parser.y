/* The grammar of lexer definitions.
 *
 * The semantic values are pointers into the Context of the parse (its
 * arena of expressions and its stores of strings, lists and entries), so
 * that an exception leaving an action or the lexer frees everything with the
 * Context. Lists that the grammar builds backwards are kept in source order
 * directly (push_back) or reversed once where they are complete. Named
 * expressions are substituted when a reference is reduced; an unbound name
 * throws Parser::Unbound_name with its report.
 */

%require "3.8"
%define api.pure full
%define api.value.type union
%define api.token.prefix {TOK_}
%define api.token.raw
%define api.location.type {LexParse::span}
%define lr.type lalr
%define lr.default-reduction consistent
%locations
%param {LexParse::Context& ctx}
%expect 0

%code top {
#define YYSTACK_ALLOC(n) ctx.stack_alloc(n)
#define YYMAXDEPTH 100000000
#define YYINITDEPTH 200
#define YYLTYPE_IS_TRIVIAL 1
#define YYSTYPE_IS_TRIVIAL 1
}

%code requires {
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "lexgen/lexer.h"
#include "lexgen/syntax.h"

namespace LexParse {

// The span of a symbol: where it starts (file, line, line start, offset)
// and the offset just past it.
struct span {
  const std::string* fname = nullptr;
  int lnum = 0, bol = 0, b = 0, e = 0;
  span() = default;
  // The parser's initial location of its stack bottom, which no rule reads.
  constexpr span(int, int, int, int) {}
};

using clause = std::pair<Syntax::regexp, Syntax::location>;
class Context;

}  // namespace LexParse
}

%code {
#include "lexgen/parser_context.h"

namespace LexParse {
inline int yylex(YYSTYPE* lval, YYLTYPE* lloc, Context& ctx) { return ctx.next_token(lval, lloc); }
}
using LexParse::yylex;
static void yyerror(LexParse::span*, LexParse::Context&, const char*) {}

using namespace LexParse;

#define YYLLOC_DEFAULT(Cur, Rhs, N)                          \
  do {                                                       \
    if (N) {                                                 \
      (Cur) = YYRHSLOC(Rhs, 1);                              \
      (Cur).e = YYRHSLOC(Rhs, N).e;                          \
    } else {                                                 \
      (Cur) = YYRHSLOC(Rhs, 0);                              \
      (Cur).b = (Cur).e;                                     \
    }                                                        \
  } while (0)
}

%token Tend 0
%token <const std::string*> Tident Tstring
%token <int> Tchar
%token <const Syntax::location*> Taction
%token Trule Tparse Tparse_shortest Tand Tequal Tor Tunderscore Teof Tlbracket Trbracket
%token Tstar Tmaybe Tplus Tlparen Trparen Tcaret Tdash Tlet Tas Tsharp

%right Tas
%left Tsharp
%left Tor
%nonassoc CONCAT
%nonassoc Tmaybe Tstar Tplus
%nonassoc Tident Tchar Tstring Tunderscore Teof Tlbracket Tlparen

%type <const Syntax::location*> header_text
%type <std::vector<Syntax::entry*>*> more_rules
%type <Syntax::entry*> rule_definition
%type <std::vector<std::string>*> rule_arguments
%type <std::vector<LexParse::clause>*> rule_clauses more_clauses
%type <LexParse::clause*> clause
%type <Syntax::regexp> re_expr
%type <const std::string*> bound_name
%type <const Cset::t*> char_class char_class_items

%start definition_file

%%

definition_file:
    header_text let_definitions Trule rule_definition more_rules header_text Tend
      { ctx.finish(*$1, $4, *$5, *$6); }
;
header_text:
    Taction   { $$ = $1; }
  | %empty    { $$ = ctx.no_location(); }
;
let_definitions:
    let_definitions Tlet Tident Tequal re_expr   { ctx.define(*$3, $5); }
  | %empty
;
more_rules:
    more_rules Tand rule_definition   { $$ = $1; $$->push_back($3); }
  | %empty                            { $$ = ctx.new_entry_list(); }
;
rule_definition:
    Tident rule_arguments Tequal Tparse rule_clauses            { $$ = ctx.entry(*$1, false, $2, $5); }
  | Tident rule_arguments Tequal Tparse_shortest rule_clauses   { $$ = ctx.entry(*$1, true, $2, $5); }
;
rule_arguments:
    Tident rule_arguments   { $$ = $2; $$->push_back(*$1); }
  | %empty                  { $$ = ctx.new_string_list(); }
;
rule_clauses:
    clause more_clauses       { $$ = $2; $$->insert($$->begin(), *$1); }
  | Tor clause more_clauses   { $$ = $3; $$->insert($$->begin(), *$2); }
;
more_clauses:
    more_clauses Tor clause   { $$ = $1; $$->push_back(*$3); }
  | %empty                    { $$ = ctx.new_clause_list(); }
;
clause:
    re_expr Taction   { $$ = ctx.new_clause($1, *$2); }
;
re_expr:
    Tunderscore                        { $$ = ctx.a().characters(Cset::all_chars); }
  | Teof                               { $$ = ctx.a().eof(); }
  | Tchar                              { $$ = ctx.a().characters(Cset::singleton($1)); }
  | Tstring                            { $$ = Parser::regexp_for_string(ctx.a(), *$1); }
  | Tlbracket char_class Trbracket     { $$ = ctx.a().characters(*$2); }
  | re_expr Tstar                      { $$ = ctx.a().repetition($1); }
  | re_expr Tmaybe                     { $$ = ctx.a().alternative(ctx.a().epsilon(), $1); }
  | re_expr Tplus                      { $$ = ctx.a().sequence(ctx.a().repetition(Parser::remove_as(ctx.a(), $1)), $1); }
  | re_expr Tsharp re_expr
      { const Cset::t& s1 = Parser::as_cset($1);
        const Cset::t& s2 = Parser::as_cset($3);
        $$ = ctx.a().characters(Cset::diff(s1, s2)); }
  | re_expr Tor re_expr                { $$ = ctx.a().alternative($1, $3); }
  | re_expr re_expr %prec CONCAT       { $$ = ctx.a().sequence($1, $2); }
  | Tlparen re_expr Trparen            { $$ = $2; }
  | Tident                             { $$ = ctx.lookup(*$1, @1); }
  | re_expr Tas bound_name             { $$ = ctx.a().bind($1, *$3, ctx.location_of(@3)); }
;
bound_name:
    Tident   { $$ = $1; }
;
char_class:
    Tcaret char_class_items   { $$ = ctx.new_cset(Cset::complement(*$2)); }
  | char_class_items          { $$ = $1; }
;
char_class_items:
    Tchar Tdash Tchar                           { $$ = ctx.new_cset(Cset::interval($1, $3)); }
  | Tchar                                       { $$ = ctx.new_cset(Cset::singleton($1)); }
  | char_class_items char_class_items %prec CONCAT { $$ = ctx.new_cset(Cset::union_(*$1, *$2)); }
;

%%

namespace Parser {

Syntax::lexer_definition lexer_definition(Lexer::lexbuf& lb, Lexer::position& last_token) {
  LexParse::Context ctx(lb, last_token);
  if (yyparse(ctx) != 0) throw Parse_error();
  return ctx.take_result();
}

}  // namespace Parser
