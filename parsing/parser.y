/* The grammar of the source language.
 *
 * The rules are written in their reference numbering: Bison numbers rules in
 * the order they appear, so rule N of this file is rule N of the grammar and
 * the nonterminals' alternatives are spread over the file accordingly.
 * Rule 0 is Bison's accepting rule; rules 524 to 527 are the four entries.
 *
 * Conventions of the actions:
 * - lists that grow on the left are kept in source order directly (push_back),
 *   so no action needs to reverse them;
 * - the right-recursive structure and phrase lists accumulate newest first
 *   and are reversed once where the list is complete;
 * - @$ is the rule location, @N the location of the N-th symbol; the error
 *   token's location is that of the offending token, kept by the lexer
 *   adapter (ctx.error_loc()).
 */

%require "3.8"
%define api.pure full
%define api.value.type union
%define api.token.prefix {TOK_}
%define api.token.raw
%define api.location.type {ParserImpl::span}
%define lr.type lalr
%define lr.default-reduction consistent
%locations
%param {ParserImpl::Context& ctx}
/* 679 shift/reduce conflicts: 352 resolved as shift and 240 as reduce by
   the precedences below, 87 without a precedence, resolved as shift. */
%expect 87
/* The start marker is the first lookahead, so that reading a token need not
   ask whether it is the first. */
%initial-action { yychar = ctx.start_token(&@$); }

%code top {
// The parser's stacks grow in memory owned by the Context, so that an
// exception thrown by an action or by the lexer releases them too.
#define YYSTACK_ALLOC(n) ctx.stack_alloc(n)
#define YYMAXDEPTH 100000000
#define YYINITDEPTH 1000
#define YYLTYPE_IS_TRIVIAL 1
#define YYSTYPE_IS_TRIVIAL 1
}

%code requires {
#include <string>
#include <vector>

#include "parsing/parsetree.h"

namespace ParserImpl {

// A position as the parser stacks it: its character offset alone. Its line
// (number, start and interned file name) is found by the offset in the
// adapter's table of lines (see to_pos). Every shift and every reduction
// copies a span, so spans stay small and trivially copyable.
using pos = int;
struct span {
  pos b, e;
  span() = default;
  constexpr span(pos b_, pos e_) : b(b_), e(e_) {}
  // The parser's initial location of its stack bottom, which no rule reads.
  constexpr span(int, int, int, int) : b(0), e(0) {}
};

struct param {
  Asttypes::label lbl;
  Parsetree::expression* def;
  Parsetree::pattern* pat;
  bool owns_memory() const { return Parsetree::owns_memory(lbl); }
};
struct coercion {
  Parsetree::core_type* ty;
  Parsetree::core_type* co;
};
struct labelled_var {
  std::string name;
  Parsetree::pattern* pat;
};
struct tparam {
  std::string name;
  Parsetree::variance var;
};
struct class_params {
  Parsetree::list<tparam> params;
  Parsetree::src_loc loc;
};
struct kind_manifest {
  Parsetree::type_kind kind;
  Parsetree::core_type* manifest;
};
struct record_body {
  Parsetree::expression* base;
  Parsetree::list<Parsetree::exp_field> fields;
};
// The tuples of instance variables and methods, shared by class bodies and
// class signatures.
struct member {
  std::string name;
  Asttypes::mutable_flag mut = Asttypes::mutable_flag::Immutable;
  Asttypes::virtual_flag virt = Asttypes::virtual_flag::Concrete;
  Asttypes::private_flag priv = Asttypes::private_flag::Public;
  Parsetree::core_type* ty = nullptr;
  Parsetree::expression* exp = nullptr;
  Parsetree::src_loc loc;
};

class Context;

}  // namespace ParserImpl
}

%code {
#include "parsing/parser_support.h"

namespace ParserImpl {
inline int yylex(YYSTYPE* lval, YYLTYPE* lloc, Context& ctx) { return ctx.next_token(lval, lloc); }
}
using ParserImpl::yylex;
static void yyerror(ParserImpl::span*, ParserImpl::Context&, const char*) {}

using namespace Parsetree;
using namespace ParserImpl;
using Asttypes::constant;
namespace AT = Asttypes;

#define YYLLOC_DEFAULT(Cur, Rhs, N)                   \
  do {                                                \
    if (N) {                                          \
      (Cur).b = YYRHSLOC(Rhs, 1).b;                   \
      (Cur).e = YYRHSLOC(Rhs, N).e;                   \
    } else {                                          \
      (Cur).b = (Cur).e = YYRHSLOC(Rhs, 0).e;         \
    }                                                 \
  } while (0)
}

%token EOF 0
%token AMPERAMPER AMPERSAND AND AS ASSERT BACKQUOTE BAR BARBAR BARRBRACKET BEGIN
%token <char> CHAR
%token CLASS COLON COLONCOLON COLONEQUAL COLONGREATER COLONRBRACKET COMMA CONSTRAINT
%token DO DONE DOT DOTDOT DOWNTO ELSE END EQUAL EQUALGREATER EXCEPTION EXTERNAL FALSE
%token <std::string*> FLOAT
%token FOR FUN FUNCTION FUNCTOR GENERIC GREATER GREATERRBRACE GREATERRBRACKET IF IN INCLUDE
%token <std::string*> INFIXOP0 INFIXOP1 INFIXOP2 INFIXOP3 INFIXOP4
%token INHERIT INITIALIZER
%token <int32_t> INT INT32
%token <int64_t*> INT64
%token <std::string*> LABEL
%token LAZY LBRACE LBRACELESS LBRACKET LBRACKETBAR LBRACKETLESS LBRACKETGREATER
%token LBRACKETCOLON LESS LESSMINUS LET
%token <std::string*> LIDENT
%token LPAREN MATCH METHOD MINUS MINUSDOT MINUSGREATER MODULE MUTABLE
%token <int32_t> NATIVEINT
%token NEW OBJECT OF OPEN
%token <std::string*> OPTLABEL
%token OR PLUS
%token <std::string*> PREFIXOP
%token PRIVATE QUESTION QUESTIONQUESTION QUOTE RBRACE RBRACKET REC
%token <std::string*> REGEXP
%token RPAREN SEMI SEMISEMI SHARP SIG STAR
%token <std::string*> STRING
%token STRUCT THEN TILDE TO TRUE TRY TYPE TYPEDECL
%token <std::string*> UIDENT
%token UNDERSCORE VAL VIRTUAL WHEN WHILE WITH
/* The four start markers, delivered by the lexer adapter before the first
   token of the input. */
%token START_IMPLEMENTATION START_INTERFACE START_TOPLEVEL_PHRASE START_PHRASE_FILE

/* Precedences, lowest first. */
%right    THEN
%right    ELSE
%right    LESSMINUS
%right    COLONEQUAL
%left     AS
%left     BAR
%right    MINUSGREATER
%nonassoc below_COMMA
%left     COMMA
%right    OR BARBAR
%right    AMPERSAND AMPERAMPER
%left     EQUAL LESS GREATER INFIXOP0
%right    INFIXOP1
%right    COLONCOLON
%left     INFIXOP2 PLUS MINUS MINUSDOT
%left     INFIXOP3 STAR
%right    INFIXOP4
%nonassoc prec_unary_minus
%nonassoc prec_constr_appl
%nonassoc SHARP
%nonassoc DOT
%nonassoc PREFIXOP

%start entry_point

%type <Parsetree::structure*> implementation structure structure_tail
%type <Parsetree::signature*> interface signature
%type <Parsetree::toplevel_phrase*> toplevel_phrase toplevel_directive
%type <Parsetree::structure*> toplevel_items
%type <Parsetree::list<Parsetree::toplevel_phrase*>*> phrase_file phrase_file_tail
%type <Parsetree::module_expr*> module_expr module_binding_body
%type <Parsetree::structure_item*> structure_item
%type <Parsetree::list<Parsetree::rec_module_binding>*> recursive_module_bindings
%type <Parsetree::rec_module_binding*> recursive_module_binding
%type <Parsetree::module_type*> module_type module_declaration_body
%type <Parsetree::signature_item*> signature_item
%type <Parsetree::list<Parsetree::module_decl>*> recursive_module_declarations
%type <Parsetree::module_decl*> recursive_module_declaration
%type <Parsetree::list<Parsetree::class_declaration*>*> class_declarations
%type <Parsetree::class_declaration*> class_declaration
%type <Parsetree::class_expr*> class_binding_body class_function_body class_expr simple_class_expr
%type <ParserImpl::class_params*> class_type_parameters
%type <Parsetree::class_structure*> class_structure
%type <Parsetree::pattern*> self_pattern
%type <Parsetree::list<Parsetree::class_field*>*> class_fields
%type <std::string*> inherit_alias
%type <ParserImpl::member*> virtual_value concrete_value virtual_method concrete_method
%type <ParserImpl::member*> value_specification method_specification
%type <Parsetree::class_type*> class_type class_signature
%type <Parsetree::class_signature*> class_signature_body
%type <Parsetree::core_type*> self_type
%type <Parsetree::list<Parsetree::class_type_field*>*> class_signature_fields
%type <Parsetree::type_constraint*> type_equation
%type <Parsetree::list<Parsetree::class_type_declaration*>*> class_descriptions
%type <Parsetree::class_type_declaration*> class_description
%type <Parsetree::list<Parsetree::class_type_declaration*>*> class_type_declarations
%type <Parsetree::class_type_declaration*> class_type_declaration
%type <Parsetree::expression*> sequence_expression expression simple_expression
%type <ParserImpl::param*> parameter
%type <Parsetree::expression*> default_value
%type <ParserImpl::labelled_var*> label_pattern label_variable
%type <Parsetree::pattern*> optional_pattern optional_variable
%type <Parsetree::list<Parsetree::label_arg>*> argument_list
%type <Parsetree::label_arg*> argument labelled_argument punned_label
%type <Parsetree::list<Parsetree::binding>*> let_bindings match_cases
%type <Parsetree::binding*> let_binding
%type <Parsetree::expression*> value_binding_tail function_binding_tail function_tail case_body
%type <Parsetree::list<Parsetree::expression*>*> expression_comma_list expression_semi_list
%type <ParserImpl::record_body*> record_body
%type <Parsetree::list<Parsetree::exp_field>*> record_fields
%type <Parsetree::list<Parsetree::override_field>*> override_fields
%type <ParserImpl::coercion*> type_coercion
%type <Parsetree::list<Parsetree::generic_case>*> generic_cases
%type <Parsetree::core_type*> generic_case_type
%type <Parsetree::expression*> generic_case_body
%type <Parsetree::pattern*> pattern simple_pattern
%type <Parsetree::list<Parsetree::pattern*>*> pattern_comma_list pattern_semi_list
%type <Parsetree::list<Parsetree::pat_field>*> record_pattern_fields
%type <Parsetree::list<std::string>*> primitive_names
%type <Parsetree::list<Parsetree::type_binding>*> type_declarations
%type <Parsetree::type_binding*> type_declaration
%type <Parsetree::list<Parsetree::type_constraint>*> type_constraints
%type <ParserImpl::kind_manifest*> type_kind
%type <Parsetree::list<ParserImpl::tparam>*> type_parameters type_parameter_list
%type <ParserImpl::tparam*> type_parameter
%type <Parsetree::variance> variance
%type <Parsetree::list<Parsetree::constructor_decl>*> constructor_declarations
%type <Parsetree::constructor_decl*> constructor_declaration
%type <Parsetree::list<Parsetree::core_type*>*> constructor_arguments
%type <Parsetree::list<Parsetree::label_decl>*> label_declarations
%type <Parsetree::label_decl*> label_declaration
%type <Parsetree::list<Parsetree::with_item>*> with_constraints
%type <Parsetree::with_item*> with_constraint
%type <Parsetree::type_kind::Tag> with_type_binder
%type <Parsetree::list<std::string>*> type_variable_list
%type <Parsetree::core_type*> method_type core_type arrow_core_type simple_core_type atomic_core_type tuple_core_type
%type <Parsetree::list<Parsetree::row_field>*> row_field_list
%type <Parsetree::row_field*> row_field tag_field
%type <bool> optional_ampersand
%type <Parsetree::list<Parsetree::core_type*>*> ampersand_type_list core_type_comma_list core_type_star_list
%type <Parsetree::list<std::string>*> present_tags tag_list
%type <Parsetree::list<Parsetree::core_field_type*>*> method_list
%type <Parsetree::core_field_type*> method_field
%type <std::string*> field_name
%type <Parsetree::core_type*> generic_value_type konstraint_type
%type <Parsetree::konstraint*> konstraint_elems
%type <Parsetree::konst_elem*> konstraint_elem
%type <Parsetree::list<Parsetree::core_type*>*> overload_list
%type <Asttypes::constant*> constant signed_constant
%type <std::string*> any_ident value_name operator_name constructor_name
%type <Parsetree::Lid> value_path constructor_path field_path type_path module_path
%type <Parsetree::Lid> extended_module_path module_type_path class_type_path class_path
%type <std::string*> variant_tag minus_sign
%type <Asttypes::rec_flag> rec_flag
%type <Asttypes::direction_flag> direction_flag
%type <Asttypes::private_flag> private_flag
%type <Asttypes::mutable_flag> mutable_flag
%type <Asttypes::virtual_flag> virtual_flag

%%

implementation:
    structure EOF { $$ = $1; }
  ;

interface:
    signature EOF { $$ = $1; }
  ;

toplevel_phrase:
    toplevel_items SEMISEMI { $$ = top_def(std::move((*$1))); }
  | sequence_expression SEMISEMI { $$ = top_def(structure{expr_item($1)}); }
  | toplevel_directive SEMISEMI { $$ = $1; }
  | EOF { throw End_of_file(); }
  ;

toplevel_items:
    structure_item { $$ = Parsetree::make<Parsetree::structure>(Parsetree::structure(structure{$1})); }
  | structure_item toplevel_items { $$ = $2; $$->insert($$->begin(), $1); }
  ;

phrase_file:
    phrase_file_tail { $$ = $1; std::reverse($$->begin(), $$->end()); }
  | sequence_expression phrase_file_tail { $$ = $2; $$->push_back(top_def(structure{expr_item($1)})); std::reverse($$->begin(), $$->end()); }
  ;

phrase_file_tail:
    EOF { $$ = Parsetree::make<Parsetree::list<Parsetree::toplevel_phrase*>>(); }
  | SEMISEMI EOF { $$ = Parsetree::make<Parsetree::list<Parsetree::toplevel_phrase*>>(); }
  | SEMISEMI sequence_expression phrase_file_tail { $$ = $3; $$->push_back(top_def(structure{expr_item($2)})); }
  | SEMISEMI structure_item phrase_file_tail { $$ = $3; $$->push_back(top_def(structure{$2})); }
  | SEMISEMI toplevel_directive phrase_file_tail { $$ = $3; $$->push_back($2); }
  | structure_item phrase_file_tail { $$ = $2; $$->push_back(top_def(structure{$1})); }
  | toplevel_directive phrase_file_tail { $$ = $2; $$->push_back($1); }
  ;

module_expr:
    module_path { $$ = mkmod(desc<Pmod_ident>($1), @$); }
  | STRUCT structure END { $$ = mkmod(desc<Pmod_structure>(std::move((*$2))), @$); }
  | STRUCT structure error { raise_unclosed("struct", @1, "end", ctx.error_loc()); }
  | FUNCTOR LPAREN UIDENT COLON module_type RPAREN MINUSGREATER module_expr { $$ = mkmod(desc<Pmod_functor>(std::move((*$3)), $5, $8), @$); }
  | module_expr LPAREN module_expr RPAREN { $$ = mkmod(desc<Pmod_apply>($1, $3), @$); }
  | module_expr LPAREN module_expr error { raise_unclosed("(", @2, ")", ctx.error_loc()); }
  | LPAREN module_expr COLON module_type RPAREN { $$ = mkmod(desc<Pmod_constraint>($2, $4), @$); }
  | LPAREN module_expr COLON module_type error { raise_unclosed("(", @1, ")", ctx.error_loc()); }
  | LPAREN module_expr RPAREN { $$ = $2; }
  | LPAREN module_expr error { raise_unclosed("(", @1, ")", ctx.error_loc()); }
  ;

structure:
    structure_tail { $$ = $1; std::reverse($$->begin(), $$->end()); }
  | sequence_expression structure_tail { $$ = $2; $$->push_back(expr_item($1)); std::reverse($$->begin(), $$->end()); }
  ;

structure_tail:
    %empty { $$ = Parsetree::make<Parsetree::structure>(); }
  | SEMISEMI { $$ = Parsetree::make<Parsetree::structure>(); }
  | SEMISEMI sequence_expression structure_tail { $$ = $3; $$->push_back(expr_item($2)); }
  | SEMISEMI structure_item structure_tail { $$ = $3; $$->push_back($2); }
  | structure_item structure_tail { $$ = $2; $$->push_back($1); }
  ;

structure_item:
    LET rec_flag let_bindings { $$ = let_item($2, std::move((*$3)), @$); }
  | EXTERNAL value_name COLON core_type EQUAL primitive_names { $$ = mkstr(desc<Pstr_primitive>(std::move((*$2)), make<value_description>($4, std::move((*$6)))), @$); }
  | GENERIC VAL value_name COLON generic_value_type EQUAL expression { $$ = mkstr(desc<Pstr_genprimitive>(std::move((*$3)), $5, $7), @$); }
  | TYPE type_declarations { $$ = mkstr(desc<Pstr_type>(std::move((*$2))), @$); }
  | EXCEPTION UIDENT constructor_arguments { $$ = mkstr(desc<Pstr_exception>(std::move((*$2)), std::move((*$3))), @$); }
  | EXCEPTION UIDENT EQUAL constructor_path { $$ = mkstr(desc<Pstr_exn_rebind>(std::move((*$2)), $4), @$); }
  | MODULE UIDENT module_binding_body { $$ = mkstr(desc<Pstr_module>(std::move((*$2)), $3), @$); }
  | MODULE REC recursive_module_bindings { $$ = mkstr(desc<Pstr_recmodule>(std::move((*$3))), @$); }
  | MODULE TYPE any_ident EQUAL module_type { $$ = mkstr(desc<Pstr_modtype>(std::move((*$3)), $5), @$); }
  | OPEN module_path { $$ = mkstr(desc<Pstr_open>($2), @$); }
  | CLASS class_declarations { $$ = mkstr(desc<Pstr_class>(std::move((*$2))), @$); }
  | CLASS TYPE class_type_declarations { $$ = mkstr(desc<Pstr_class_type>(std::move((*$3))), @$); }
  | INCLUDE module_expr { $$ = mkstr(desc<Pstr_include>($2), @$); }
  ;

module_binding_body:
    EQUAL module_expr { $$ = $2; }
  | COLON module_type EQUAL module_expr { $$ = mkmod(desc<Pmod_constraint>($4, $2), @$); }
  | LPAREN UIDENT COLON module_type RPAREN module_binding_body { $$ = mkmod(desc<Pmod_functor>(std::move((*$2)), $4, $6), @$); }
  ;

recursive_module_bindings:
    recursive_module_binding { $$ = Parsetree::make<Parsetree::list<Parsetree::rec_module_binding>>(); $$->push_back(std::move((*$1))); }
  | recursive_module_bindings AND recursive_module_binding { $$ = $1; $$->push_back(std::move((*$3))); }
  ;

recursive_module_binding:
    UIDENT COLON module_type EQUAL module_expr { $$ = Parsetree::make<Parsetree::rec_module_binding>(Parsetree::rec_module_binding(rec_module_binding{std::move((*$1)), $3, $5})); }
  ;

module_type:
    module_type_path { $$ = mkmty(desc<Pmty_ident>($1), @$); }
  | SIG signature END { $$ = mkmty(desc<Pmty_signature>(std::move((*$2))), @$); }
  | SIG signature error { raise_unclosed("sig", @1, "end", ctx.error_loc()); }
  | FUNCTOR LPAREN UIDENT COLON module_type RPAREN MINUSGREATER module_type { $$ = mkmty(desc<Pmty_functor>(std::move((*$3)), $5, $8), @$); }
  | module_type WITH with_constraints { $$ = mkmty(desc<Pmty_with>($1, std::move((*$3))), @$); }
  | LPAREN module_type RPAREN { $$ = $2; }
  | LPAREN module_type error { raise_unclosed("(", @1, ")", ctx.error_loc()); }
  ;

signature:
    %empty { $$ = Parsetree::make<Parsetree::signature>(); }
  | signature signature_item { $$ = $1; $$->push_back($2); }
  | signature signature_item SEMISEMI { $$ = $1; $$->push_back($2); }
  ;

signature_item:
    VAL value_name COLON generic_value_type { $$ = mksig(desc<Psig_value>(std::move((*$2)), make<value_description>($4, Parsetree::list<std::string>{})), @$); }
  | EXTERNAL value_name COLON generic_value_type EQUAL primitive_names { $$ = mksig(desc<Psig_value>(std::move((*$2)), make<value_description>($4, std::move((*$6)))), @$); }
  | TYPE type_declarations { $$ = mksig(desc<Psig_type>(std::move((*$2))), @$); }
  | EXCEPTION UIDENT constructor_arguments { $$ = mksig(desc<Psig_exception>(std::move((*$2)), std::move((*$3))), @$); }
  | MODULE UIDENT module_declaration_body { $$ = mksig(desc<Psig_module>(std::move((*$2)), $3), @$); }
  | MODULE REC recursive_module_declarations { $$ = mksig(desc<Psig_recmodule>(std::move((*$3))), @$); }
  | MODULE TYPE any_ident { $$ = mksig(desc<Psig_modtype>(std::move((*$3)), modtype_declaration{modtype_declaration::Tag::Pmodtype_abstract, nullptr}), @$); }
  | MODULE TYPE any_ident EQUAL module_type { $$ = mksig(desc<Psig_modtype>(std::move((*$3)), modtype_declaration{modtype_declaration::Tag::Pmodtype_manifest, $5}), @$); }
  | OPEN module_path { $$ = mksig(desc<Psig_open>($2), @$); }
  | INCLUDE module_type { $$ = mksig(desc<Psig_include>($2), @$); }
  | CLASS class_descriptions { $$ = mksig(desc<Psig_class>(std::move((*$2))), @$); }
  | CLASS TYPE class_type_declarations { $$ = mksig(desc<Psig_class_type>(std::move((*$3))), @$); }
  ;

module_declaration_body:
    COLON module_type { $$ = $2; }
  | LPAREN UIDENT COLON module_type RPAREN module_declaration_body { $$ = mkmty(desc<Pmty_functor>(std::move((*$2)), $4, $6), @$); }
  ;

recursive_module_declarations:
    recursive_module_declaration { $$ = Parsetree::make<Parsetree::list<Parsetree::module_decl>>(); $$->push_back(std::move((*$1))); }
  | recursive_module_declarations AND recursive_module_declaration { $$ = $1; $$->push_back(std::move((*$3))); }
  ;

recursive_module_declaration:
    UIDENT COLON module_type { $$ = Parsetree::make<Parsetree::module_decl>(Parsetree::module_decl(module_decl{std::move((*$1)), $3})); }
  ;

class_declarations:
    class_declarations AND class_declaration { $$ = $1; $$->push_back($3); }
  | class_declaration { $$ = Parsetree::make<Parsetree::list<Parsetree::class_declaration*>>(); $$->push_back($1); }
  ;

class_declaration:
    virtual_flag class_type_parameters LIDENT class_binding_body { $$ = class_info<class_expr>($1, std::move(*$2), std::move((*$3)), $4, @$); }
  ;

class_binding_body:
    EQUAL class_expr { $$ = $2; }
  | COLON class_type EQUAL class_expr { $$ = mkclass(desc<Pcl_constraint>($4, $2), @$); }
  | parameter class_binding_body { $$ = mkclass(desc<Pcl_fun>(std::move($1->lbl), $1->def, $1->pat, $2), @$); }
  ;

class_type_parameters:
    %empty { $$ = Parsetree::make<ParserImpl::class_params>(ParserImpl::class_params(class_params{{}, gloc(@$)})); }
  | LBRACKET type_parameter_list RBRACKET { $$ = Parsetree::make<ParserImpl::class_params>(ParserImpl::class_params(class_params{std::move((*$2)), rloc(@$)})); }
  ;

class_function_body:
    parameter MINUSGREATER class_expr { $$ = mkclass(desc<Pcl_fun>(std::move($1->lbl), $1->def, $1->pat, $3), @$); }
  | parameter class_function_body { $$ = mkclass(desc<Pcl_fun>(std::move($1->lbl), $1->def, $1->pat, $2), @$); }
  ;

class_expr:
    simple_class_expr { $$ = $1; }
  | FUN class_function_body { $$ = $2; }
  | simple_class_expr argument_list { $$ = mkclass(desc<Pcl_apply>($1, std::move((*$2))), @$); }
  | LET rec_flag let_bindings IN class_expr { $$ = mkclass(desc<Pcl_let>($2, std::move((*$3)), $5), @$); }
  ;

simple_class_expr:
    LBRACKET core_type_comma_list RBRACKET class_path { $$ = mkclass(desc<Pcl_constr>($4, std::move((*$2))), @$); }
  | class_path { $$ = mkclass(desc<Pcl_constr>($1, Parsetree::list<core_type*>{}), @$); }
  | OBJECT class_structure END { $$ = mkclass(desc<Pcl_structure>(std::move((*$2))), @$); }
  | OBJECT class_structure error { raise_unclosed("object", @1, "end", ctx.error_loc()); }
  | LPAREN class_expr COLON class_type RPAREN { $$ = mkclass(desc<Pcl_constraint>($2, $4), @$); }
  | LPAREN class_expr COLON class_type error { raise_unclosed("(", @1, ")", ctx.error_loc()); }
  | LPAREN class_expr RPAREN { $$ = $2; }
  | LPAREN class_expr error { raise_unclosed("(", @1, ")", ctx.error_loc()); }
  ;

class_structure:
    self_pattern class_fields { $$ = Parsetree::make<Parsetree::class_structure>(Parsetree::class_structure(Parsetree::class_structure{$1, std::move((*$2))})); }
  ;

self_pattern:
    LPAREN pattern RPAREN { $$ = relocate_pat($2, @$); }
  | LPAREN pattern COLON core_type RPAREN { $$ = mkpat(desc<Ppat_constraint>($2, $4), @$); }
  | %empty { $$ = ghost_pat(desc<Ppat_any>(), @$); }
  ;

class_fields:
    %empty { $$ = Parsetree::make<Parsetree::list<Parsetree::class_field*>>(); }
  | class_fields INHERIT class_expr inherit_alias { $$ = $1; auto* f = make<class_field>(); f->tag = class_field::Tag::Pcf_inher; f->inher = $3; if ($4 != nullptr) f->as_name = std::move(*$4); $$->push_back(f); }
  | class_fields VAL virtual_value { $$ = $1; $$->push_back(class_member(class_field::Tag::Pcf_valvirt, std::move(*$3))); }
  | class_fields VAL concrete_value { $$ = $1; $$->push_back(class_member(class_field::Tag::Pcf_val, std::move(*$3))); }
  | class_fields virtual_method { $$ = $1; $$->push_back(class_member(class_field::Tag::Pcf_virt, std::move(*$2))); }
  | class_fields concrete_method { $$ = $1; $$->push_back(class_member(class_field::Tag::Pcf_meth, std::move(*$2))); }
  | class_fields CONSTRAINT type_equation { $$ = $1; auto* f = make<class_field>(); f->tag = class_field::Tag::Pcf_cstr; f->ty = $3->left; f->ty2 = $3->right; f->loc = $3->loc; $$->push_back(f); }
  | class_fields INITIALIZER sequence_expression { $$ = $1; auto* f = make<class_field>(); f->tag = class_field::Tag::Pcf_init; f->exp = $3; $$->push_back(f); }
  ;

inherit_alias:
    AS LIDENT { $$ = $2; }
  | %empty { $$ = nullptr; }
  ;

virtual_value:
    MUTABLE VIRTUAL field_name COLON core_type { $$ = Parsetree::make<ParserImpl::member>(ParserImpl::member(member_val(std::move((*$3)), AT::mutable_flag::Mutable, $5, nullptr, @$))); }
  | VIRTUAL mutable_flag field_name COLON core_type { $$ = Parsetree::make<ParserImpl::member>(ParserImpl::member(member_val(std::move((*$3)), $2, $5, nullptr, @$))); }
  ;

concrete_value:
    mutable_flag field_name EQUAL sequence_expression { $$ = Parsetree::make<ParserImpl::member>(ParserImpl::member(member_val(std::move((*$2)), $1, nullptr, $4, @$))); }
  | mutable_flag field_name type_coercion EQUAL sequence_expression { $$ = Parsetree::make<ParserImpl::member>(ParserImpl::member(member_val(std::move((*$2)), $1, nullptr, ghost_exp(desc<Pexp_constraint>($5, $3->ty, $3->co), @$), @$))); }
  ;

virtual_method:
    METHOD PRIVATE VIRTUAL field_name COLON method_type { $$ = Parsetree::make<ParserImpl::member>(ParserImpl::member(member_meth(std::move((*$4)), AT::private_flag::Private, $6, nullptr, @$))); }
  | METHOD VIRTUAL private_flag field_name COLON method_type { $$ = Parsetree::make<ParserImpl::member>(ParserImpl::member(member_meth(std::move((*$4)), $3, $6, nullptr, @$))); }
  ;

concrete_method:
    METHOD private_flag field_name function_binding_tail { $$ = Parsetree::make<ParserImpl::member>(ParserImpl::member(member_meth(std::move((*$3)), $2, nullptr, ghost_exp(desc<Pexp_poly>($4, nullptr), @$), @$))); }
  | METHOD private_flag field_name COLON method_type EQUAL sequence_expression { $$ = Parsetree::make<ParserImpl::member>(ParserImpl::member(member_meth(std::move((*$3)), $2, nullptr, ghost_exp(desc<Pexp_poly>($7, $5), @$), @$))); }
  ;

class_type:
    class_signature { $$ = $1; }
  | QUESTION LIDENT COLON tuple_core_type MINUSGREATER class_type { $$ = mkcty(desc<Pcty_fun>("?" + (*$2), option_type($4), $6), @$); }
  | OPTLABEL tuple_core_type MINUSGREATER class_type { $$ = mkcty(desc<Pcty_fun>("?" + (*$1), option_type($2), $4), @$); }
  | LIDENT COLON tuple_core_type MINUSGREATER class_type { $$ = mkcty(desc<Pcty_fun>(std::move((*$1)), $3, $5), @$); }
  | tuple_core_type MINUSGREATER class_type { $$ = mkcty(desc<Pcty_fun>(std::string(), $1, $3), @$); }
  ;

class_signature:
    LBRACKET core_type_comma_list RBRACKET class_type_path { $$ = mkcty(desc<Pcty_constr>($4, std::move((*$2))), @$); }
  | class_type_path { $$ = mkcty(desc<Pcty_constr>($1, Parsetree::list<core_type*>{}), @$); }
  | OBJECT class_signature_body END { $$ = mkcty(desc<Pcty_signature>(std::move((*$2))), @$); }
  | OBJECT class_signature_body error { raise_unclosed("object", @1, "end", ctx.error_loc()); }
  ;

class_signature_body:
    self_type class_signature_fields { $$ = Parsetree::make<Parsetree::class_signature>(Parsetree::class_signature(Parsetree::class_signature{$1, std::move((*$2))})); }
  ;

self_type:
    LPAREN core_type RPAREN { $$ = $2; }
  | %empty { $$ = mktyp(desc<Ptyp_any>(), @$); }
  ;

class_signature_fields:
    %empty { $$ = Parsetree::make<Parsetree::list<Parsetree::class_type_field*>>(); }
  | class_signature_fields INHERIT class_signature { $$ = $1; auto* f = make<class_type_field>(); f->tag = class_type_field::Tag::Pctf_inher; f->inher = $3; $$->push_back(f); }
  | class_signature_fields VAL value_specification { $$ = $1; $$->push_back(sig_member(class_type_field::Tag::Pctf_val, std::move(*$3))); }
  | class_signature_fields virtual_method { $$ = $1; $$->push_back(sig_member(class_type_field::Tag::Pctf_virt, std::move(*$2))); }
  | class_signature_fields method_specification { $$ = $1; $$->push_back(sig_member(class_type_field::Tag::Pctf_meth, std::move(*$2))); }
  | class_signature_fields CONSTRAINT type_equation { $$ = $1; auto* f = make<class_type_field>(); f->tag = class_type_field::Tag::Pctf_cstr; f->ty = $3->left; f->ty2 = $3->right; f->loc = $3->loc; $$->push_back(f); }
  ;

value_specification:
    VIRTUAL mutable_flag field_name COLON core_type { $$ = Parsetree::make<ParserImpl::member>(ParserImpl::member(member_val(std::move((*$3)), $2, $5, nullptr, @$))); $$->virt = AT::virtual_flag::Virtual; }
  | MUTABLE virtual_flag field_name COLON core_type { $$ = Parsetree::make<ParserImpl::member>(ParserImpl::member(member_val(std::move((*$3)), AT::mutable_flag::Mutable, $5, nullptr, @$))); $$->virt = $2; }
  | field_name COLON core_type { $$ = Parsetree::make<ParserImpl::member>(ParserImpl::member(member_val(std::move((*$1)), AT::mutable_flag::Immutable, $3, nullptr, @$))); }
  ;

method_specification:
    METHOD private_flag field_name COLON method_type { $$ = Parsetree::make<ParserImpl::member>(ParserImpl::member(member_meth(std::move((*$3)), $2, $5, nullptr, @$))); }
  ;

type_equation:
    core_type EQUAL core_type { $$ = Parsetree::make<Parsetree::type_constraint>(Parsetree::type_constraint(type_constraint{$1, $3, rloc(@$)})); }
  ;

class_descriptions:
    class_descriptions AND class_description { $$ = $1; $$->push_back($3); }
  | class_description { $$ = Parsetree::make<Parsetree::list<Parsetree::class_type_declaration*>>(); $$->push_back($1); }
  ;

class_description:
    virtual_flag class_type_parameters LIDENT COLON class_type { $$ = class_info<class_type>($1, std::move(*$2), std::move((*$3)), $5, @$); }
  ;

class_type_declarations:
    class_type_declarations AND class_type_declaration { $$ = $1; $$->push_back($3); }
  | class_type_declaration { $$ = Parsetree::make<Parsetree::list<Parsetree::class_type_declaration*>>(); $$->push_back($1); }
  ;

class_type_declaration:
    virtual_flag class_type_parameters LIDENT EQUAL class_signature { $$ = class_info<class_type>($1, std::move(*$2), std::move((*$3)), $5, @$); }
  ;

sequence_expression:
    expression { $$ = $1; }
  | expression SEMI { $$ = relocate_exp($1, @$); }
  | expression SEMI sequence_expression { $$ = mkexp(desc<Pexp_sequence>($1, $3), @$); }
  ;

parameter:
    QUESTION LPAREN label_pattern default_value RPAREN { $$ = Parsetree::make<ParserImpl::param>(ParserImpl::param(param{"?" + (*$3).name, $4, (*$3).pat})); }
  | QUESTION label_variable { $$ = Parsetree::make<ParserImpl::param>(ParserImpl::param(param{"?" + (*$2).name, nullptr, (*$2).pat})); }
  | OPTLABEL LPAREN optional_pattern default_value RPAREN { $$ = Parsetree::make<ParserImpl::param>(ParserImpl::param(param{"?" + (*$1), $4, $3})); }
  | OPTLABEL optional_variable { $$ = Parsetree::make<ParserImpl::param>(ParserImpl::param(param{"?" + (*$1), nullptr, $2})); }
  | TILDE LPAREN label_pattern RPAREN { $$ = Parsetree::make<ParserImpl::param>(ParserImpl::param(param{std::move((*$3).name), nullptr, (*$3).pat})); }
  | TILDE label_variable { $$ = Parsetree::make<ParserImpl::param>(ParserImpl::param(param{std::move((*$2).name), nullptr, (*$2).pat})); }
  | LABEL simple_pattern { $$ = Parsetree::make<ParserImpl::param>(ParserImpl::param(param{std::move((*$1)), nullptr, $2})); }
  | simple_pattern { $$ = unlabelled_param($1); }
  ;

optional_variable:
    LIDENT { $$ = mkpat(desc<Ppat_var>(std::move((*$1))), @$); }
  | UNDERSCORE { $$ = mkpat(desc<Ppat_any>(), @$); }
  ;

default_value:
    %empty { $$ = nullptr; }
  | EQUAL sequence_expression { $$ = $2; }
  ;

label_pattern:
    label_variable { $$ = $1; }
  | label_variable COLON core_type { $$ = Parsetree::make<ParserImpl::labelled_var>(ParserImpl::labelled_var(labelled_var{std::move((*$1).name), mkpat(desc<Ppat_constraint>((*$1).pat, $3), @$)})); }
  ;

label_variable:
    LIDENT { $$ = Parsetree::make<ParserImpl::labelled_var>(ParserImpl::labelled_var(labelled_var{(*$1), mkpat(desc<Ppat_var>((*$1)), @$)})); }
  ;

optional_pattern:
    pattern { $$ = $1; }
  | pattern COLON core_type { $$ = mkpat(desc<Ppat_constraint>($1, $3), @$); }
  ;

expression:
    simple_expression { $$ = $1; }
  | simple_expression argument_list { $$ = mkexp(desc<Pexp_apply>($1, std::move((*$2))), @$); }
  | LET rec_flag let_bindings IN sequence_expression { $$ = mkexp(desc<Pexp_let>($2, std::move((*$3)), $5), @$); }
  | LET MODULE UIDENT module_binding_body IN sequence_expression { $$ = mkexp(desc<Pexp_letmodule>(std::move((*$3)), $4, $6), @$); }
  | FUNCTION optional_bar match_cases { $$ = mkexp(desc<Pexp_function>(std::string(), nullptr, std::move((*$3))), @$); }
  | FUN parameter function_tail { $$ = mkexp(desc<Pexp_function>(std::move($2->lbl), $2->def, Parsetree::list<binding>{binding{$2->pat, $3}}), @$); }
  | MATCH sequence_expression WITH optional_bar match_cases { $$ = mkexp(desc<Pexp_match>($2, std::move((*$5))), @$); }
  | TRY sequence_expression WITH optional_bar match_cases { $$ = mkexp(desc<Pexp_try>($2, std::move((*$5))), @$); }
  | TRY sequence_expression WITH error { throw Syntaxerr::Escape_error(); }
  | expression_comma_list %prec below_COMMA { $$ = mkexp(desc<Pexp_tuple>(std::move((*$1))), @$); }
  | constructor_path simple_expression { $$ = mkexp(desc<Pexp_construct>($1, $2, false), @$); }
  | variant_tag simple_expression { $$ = mkexp(desc<Pexp_variant>(std::move((*$1)), $2), @$); }
  | IF sequence_expression THEN expression ELSE expression { $$ = mkexp(desc<Pexp_ifthenelse>($2, $4, $6), @$); }
  | IF sequence_expression THEN expression { $$ = mkexp(desc<Pexp_ifthenelse>($2, $4, nullptr), @$); }
  | WHILE sequence_expression DO sequence_expression DONE { $$ = mkexp(desc<Pexp_while>($2, $4), @$); }
  | FOR value_name EQUAL sequence_expression direction_flag sequence_expression DO sequence_expression DONE { $$ = mkexp(desc<Pexp_for>(std::move((*$2)), $4, $6, $5, $8), @$); }
  | expression COLONCOLON expression { $$ = mkexp(cons_exp($1, $3, @$), @$); }
  | LPAREN COLONCOLON RPAREN LPAREN expression COMMA expression RPAREN { $$ = mkexp(cons_exp($5, $7, @$), @$); }
  | expression INFIXOP0 expression { $$ = infix_apply($1, std::move(*$2), $3, @$, @2); }
  | expression INFIXOP1 expression { $$ = infix_apply($1, std::move(*$2), $3, @$, @2); }
  | expression INFIXOP2 expression { $$ = infix_apply($1, std::move(*$2), $3, @$, @2); }
  | expression INFIXOP3 expression { $$ = infix_apply($1, std::move(*$2), $3, @$, @2); }
  | expression INFIXOP4 expression { $$ = infix_apply($1, std::move(*$2), $3, @$, @2); }
  | expression PLUS expression { $$ = infix_apply($1, "+", $3, @$, @2); }
  | expression MINUS expression { $$ = infix_apply($1, "-", $3, @$, @2); }
  | expression MINUSDOT expression { $$ = infix_apply($1, "-.", $3, @$, @2); }
  | expression STAR expression { $$ = infix_apply($1, "*", $3, @$, @2); }
  | expression EQUAL expression { $$ = infix_apply($1, "=", $3, @$, @2); }
  | expression LESS expression { $$ = infix_apply($1, "<", $3, @$, @2); }
  | expression GREATER expression { $$ = infix_apply($1, ">", $3, @$, @2); }
  | expression OR expression { $$ = infix_apply($1, "or", $3, @$, @2); }
  | expression BARBAR expression { $$ = infix_apply($1, "||", $3, @$, @2); }
  | expression AMPERSAND expression { $$ = infix_apply($1, "&", $3, @$, @2); }
  | expression AMPERAMPER expression { $$ = infix_apply($1, "&&", $3, @$, @2); }
  | expression COLONEQUAL expression { $$ = infix_apply($1, ":=", $3, @$, @2); }
  | minus_sign expression %prec prec_unary_minus { $$ = unary_minus((*$1), $2, @$, @1); }
  | simple_expression DOT field_path LESSMINUS expression { $$ = mkexp(desc<Pexp_setfield>($1, $3, $5), @$); }
  | simple_expression DOT LPAREN sequence_expression RPAREN LESSMINUS expression { $$ = access_apply("Array", "set", {$1, $4, $7}, @$); }
  | simple_expression DOT LBRACKET sequence_expression RBRACKET LESSMINUS expression { $$ = access_apply("String", "set", {$1, $4, $7}, @$); }
  | simple_expression DOT LBRACE expression RBRACE LESSMINUS expression { $$ = bigarray_set_expr($1, $4, $7, @$); }
  | field_name LESSMINUS expression { $$ = mkexp(desc<Pexp_setinstvar>(std::move((*$1)), $3), @$); }
  | ASSERT simple_expression { $$ = assert_expr($2, @$); }
  | ASSERT EXCEPTION simple_expression { $$ = mkexp(desc<Pexp_assertexception>($3), @$); }
  | LAZY simple_expression { $$ = mkexp(desc<Pexp_lazy>($2), @$); }
  | OBJECT class_structure END { $$ = mkexp(desc<Pexp_object>(std::move((*$2))), @$); }
  | OBJECT class_structure error { raise_unclosed("object", @1, "end", ctx.error_loc()); }
  | TYPEDECL value_path { $$ = mkexp(desc<Pexp_typedecl>($2), @$); }
  ;

simple_expression:
    value_path { $$ = mkexp(desc<Pexp_ident>($1), @$); }
  | constant { $$ = mkexp(ctx.literal_exp(), @$); }
  | constructor_path { $$ = mkexp(desc<Pexp_construct>($1, nullptr, false), @$); }
  | variant_tag { $$ = mkexp(desc<Pexp_variant>(std::move((*$1)), nullptr), @$); }
  | LPAREN sequence_expression RPAREN { $$ = relocate_exp($2, @$); }
  | LPAREN sequence_expression error { raise_unclosed("(", @1, ")", ctx.error_loc()); }
  | BEGIN sequence_expression END { $$ = relocate_exp($2, @$); }
  | BEGIN END { $$ = mkexp(desc<Pexp_construct>(Longident::Lident("()"), nullptr, false), @$); }
  | BEGIN sequence_expression error { raise_unclosed("begin", @1, "end", ctx.error_loc()); }
  | LPAREN sequence_expression type_coercion RPAREN { $$ = mkexp(desc<Pexp_constraint>($2, $3->ty, $3->co), @$); }
  | REGEXP { $$ = mkexp(desc<Pexp_regexp>(std::move((*$1))), @$); }
  | simple_expression DOT field_path { $$ = mkexp(desc<Pexp_field>($1, $3), @$); }
  | simple_expression DOT LPAREN sequence_expression RPAREN { $$ = access_apply("Array", "get", {$1, $4}, @$); }
  | simple_expression DOT LPAREN sequence_expression error { raise_unclosed("(", @3, ")", ctx.error_loc()); }
  | simple_expression DOT LBRACKET sequence_expression RBRACKET { $$ = access_apply("String", "get", {$1, $4}, @$); }
  | simple_expression DOT LBRACKET sequence_expression error { raise_unclosed("[", @3, "]", ctx.error_loc()); }
  | simple_expression DOT LBRACE expression RBRACE { $$ = bigarray_get_expr($1, $4, @$); }
  | simple_expression DOT LBRACE expression_comma_list error { raise_unclosed("{", @3, "}", ctx.error_loc()); }
  | LBRACE record_body RBRACE { $$ = mkexp(desc<Pexp_record>(std::move((*$2).fields), (*$2).base), @$); }
  | LBRACE record_body error { raise_unclosed("{", @1, "}", ctx.error_loc()); }
  | LBRACKETBAR expression_semi_list optional_semi BARRBRACKET { $$ = mkexp(desc<Pexp_array>(std::move((*$2))), @$); }
  | LBRACKETBAR expression_semi_list optional_semi error { raise_unclosed("[|", @1, "|]", ctx.error_loc()); }
  | LBRACKETBAR BARRBRACKET { $$ = mkexp(desc<Pexp_array>(Parsetree::list<expression*>{}), @$); }
  | LBRACKET expression_semi_list optional_semi RBRACKET { $$ = relocate_exp(list_expr((*$2), @$), @$); }
  | LBRACKET expression_semi_list optional_semi error { raise_unclosed("[", @1, "]", ctx.error_loc()); }
  | PREFIXOP simple_expression { $$ = mkexp(desc<Pexp_apply>(operator_ident(std::move(*$1), @1), args_of({$2})), @$); }
  | NEW class_path { $$ = mkexp(desc<Pexp_new>($2), @$); }
  | LBRACELESS override_fields optional_semi GREATERRBRACE { $$ = mkexp(desc<Pexp_override>(std::move((*$2))), @$); }
  | LBRACELESS override_fields optional_semi error { raise_unclosed("{<", @1, ">}", ctx.error_loc()); }
  | LBRACELESS GREATERRBRACE { $$ = mkexp(desc<Pexp_override>(Parsetree::list<override_field>{}), @$); }
  | simple_expression SHARP field_name { $$ = mkexp(desc<Pexp_send>($1, std::move((*$3))), @$); }
  | LBRACKETCOLON arrow_core_type COLONRBRACKET { $$ = mkexp(desc<Pexp_rtype>($2), @$); }
  | LBRACKETCOLON arrow_core_type error { raise_unclosed("[:", @1, ":]", ctx.error_loc()); }
  ;

argument_list:
    argument { $$ = Parsetree::make<Parsetree::list<Parsetree::label_arg>>(); $$->push_back(std::move((*$1))); }
  | argument_list argument { $$ = $1; $$->push_back(std::move((*$2))); }
  ;

argument:
    simple_expression { $$ = unlabelled_arg($1); }
  | labelled_argument { $$ = $1; }
  ;

labelled_argument:
    LABEL simple_expression { $$ = Parsetree::make<Parsetree::label_arg>(Parsetree::label_arg(label_arg{std::move((*$1)), $2})); }
  | TILDE punned_label { $$ = $2; }
  | QUESTION punned_label { $$ = Parsetree::make<Parsetree::label_arg>(Parsetree::label_arg(label_arg{"?" + (*$2).lbl, (*$2).exp})); }
  | OPTLABEL simple_expression { $$ = Parsetree::make<Parsetree::label_arg>(Parsetree::label_arg(label_arg{"?" + (*$1), $2})); }
  ;

punned_label:
    LIDENT { $$ = Parsetree::make<Parsetree::label_arg>(Parsetree::label_arg(label_arg{(*$1), mkexp(desc<Pexp_ident>(Longident::Lident((*$1))), @$)})); }
  ;

let_bindings:
    let_binding { $$ = Parsetree::make<Parsetree::list<Parsetree::binding>>(); $$->push_back(*$1); }
  | let_bindings AND let_binding { $$ = $1; $$->push_back(*$3); }
  ;

let_binding:
    value_name value_binding_tail { $$ = make<binding>(mkpat(desc<Ppat_var>(std::move((*$1))), @1), $2); }
  | pattern EQUAL sequence_expression { $$ = make<binding>($1, $3); }
  | value_name EQUAL GENERIC optional_bar generic_cases { $$ = make<binding>(mkpat(desc<Ppat_var>(std::move((*$1))), @1), mkexp(desc<Pexp_generic>(std::move((*$5))), @$)); }
  ;

value_binding_tail:
    function_binding_tail { $$ = $1; }
  | type_coercion EQUAL sequence_expression { $$ = ghost_exp(desc<Pexp_constraint>($3, $1->ty, $1->co), @$); }
  ;

function_binding_tail:
    EQUAL sequence_expression { $$ = $2; }
  | parameter value_binding_tail { $$ = ghost_exp(desc<Pexp_function>(std::move($1->lbl), $1->def, Parsetree::list<binding>{binding{$1->pat, $2}}), @$); }
  ;

match_cases:
    pattern case_body { $$ = Parsetree::make<Parsetree::list<Parsetree::binding>>(); $$->push_back(binding{$1, $2}); }
  | match_cases BAR pattern case_body { $$ = $1; $$->push_back(binding{$3, $4}); }
  ;

function_tail:
    case_body { $$ = $1; }
  | parameter function_tail { $$ = ghost_exp(desc<Pexp_function>(std::move($1->lbl), $1->def, Parsetree::list<binding>{binding{$1->pat, $2}}), @$); }
  ;

case_body:
    MINUSGREATER sequence_expression { $$ = $2; }
  | WHEN sequence_expression MINUSGREATER sequence_expression { $$ = mkexp(desc<Pexp_when>($2, $4), @$); }
  ;

expression_comma_list:
    expression_comma_list COMMA expression { $$ = $1; $$->push_back($3); }
  | expression COMMA expression { $$ = Parsetree::make<Parsetree::list<Parsetree::expression*>>(Parsetree::list<Parsetree::expression*>({$1, $3})); }
  ;

record_body:
    simple_expression WITH record_fields optional_semi { $$ = Parsetree::make<ParserImpl::record_body>(ParserImpl::record_body(record_body{$1, std::move((*$3))})); }
  | record_fields optional_semi { $$ = Parsetree::make<ParserImpl::record_body>(ParserImpl::record_body(record_body{nullptr, std::move((*$1))})); }
  ;

record_fields:
    field_path EQUAL expression { $$ = Parsetree::make<Parsetree::list<Parsetree::exp_field>>(); $$->push_back(exp_field{$1, $3}); }
  | record_fields SEMI field_path EQUAL expression { $$ = $1; $$->push_back(exp_field{$3, $5}); }
  ;

override_fields:
    field_name EQUAL expression { $$ = Parsetree::make<Parsetree::list<Parsetree::override_field>>(); $$->push_back(override_field{std::move((*$1)), $3}); }
  | override_fields SEMI field_name EQUAL expression { $$ = $1; $$->push_back(override_field{std::move((*$3)), $5}); }
  ;

expression_semi_list:
    expression { $$ = Parsetree::make<Parsetree::list<Parsetree::expression*>>(); $$->push_back($1); }
  | expression_semi_list SEMI expression { $$ = $1; $$->push_back($3); }
  ;

type_coercion:
    COLON core_type { $$ = make<coercion>($2, nullptr); }
  | COLON core_type COLONGREATER core_type { $$ = make<coercion>($2, $4); }
  | COLONGREATER core_type { $$ = make<coercion>(nullptr, $2); }
  | COLON error { throw Syntaxerr::Escape_error(); }
  | COLONGREATER error { throw Syntaxerr::Escape_error(); }
  ;

generic_cases:
    sequence_expression { $$ = Parsetree::make<Parsetree::list<Parsetree::generic_case>>(); $$->push_back(generic_case{nullptr, $1}); }
  | generic_cases BAR sequence_expression { $$ = $1; $$->push_back(generic_case{nullptr, $3}); }
  | generic_case_type generic_case_body { $$ = Parsetree::make<Parsetree::list<Parsetree::generic_case>>(); $$->push_back(generic_case{$1, $2}); }
  | generic_cases BAR generic_case_type generic_case_body { $$ = $1; $$->push_back(generic_case{$3, $4}); }
  ;

generic_case_type:
    COLON core_type { $$ = $2; }
  ;

generic_case_body:
    EQUALGREATER sequence_expression { $$ = $2; }
  ;

pattern:
    simple_pattern { $$ = $1; }
  | pattern AS value_name { $$ = mkpat(desc<Ppat_alias>($1, std::move((*$3))), @$); }
  | pattern_comma_list %prec below_COMMA { $$ = mkpat(desc<Ppat_tuple>(std::move((*$1))), @$); }
  | constructor_path pattern %prec prec_constr_appl { $$ = mkpat(desc<Ppat_construct>($1, $2, false), @$); }
  | variant_tag pattern %prec prec_constr_appl { $$ = mkpat(desc<Ppat_variant>(std::move((*$1)), $2), @$); }
  | pattern COLONCOLON pattern { $$ = mkpat(cons_pat($1, $3, @$), @$); }
  | LPAREN COLONCOLON RPAREN LPAREN pattern COMMA pattern RPAREN { $$ = mkpat(cons_pat($5, $7, @$), @$); }
  | pattern BAR pattern { $$ = mkpat(desc<Ppat_or>($1, $3), @$); }
  ;

simple_pattern:
    value_name { $$ = mkpat(desc<Ppat_var>(std::move((*$1))), @$); }
  | UNDERSCORE { $$ = mkpat(desc<Ppat_any>(), @$); }
  | signed_constant { $$ = mkpat(ctx.literal_pat(), @$); }
  | CHAR DOTDOT CHAR { $$ = char_range_pat($1, $3, @$); }
  | constructor_path { $$ = mkpat(desc<Ppat_construct>($1, nullptr, false), @$); }
  | variant_tag { $$ = mkpat(desc<Ppat_variant>(std::move((*$1)), nullptr), @$); }
  | SHARP type_path { $$ = mkpat(desc<Ppat_type>($2), @$); }
  | LBRACE record_pattern_fields optional_semi RBRACE { $$ = mkpat(desc<Ppat_record>(std::move((*$2))), @$); }
  | LBRACE record_pattern_fields optional_semi error { raise_unclosed("{", @1, "}", ctx.error_loc()); }
  | LBRACKET pattern_semi_list optional_semi RBRACKET { $$ = relocate_pat(list_pat((*$2), @$), @$); }
  | LBRACKET pattern_semi_list optional_semi error { raise_unclosed("[", @1, "]", ctx.error_loc()); }
  | LBRACKETBAR pattern_semi_list optional_semi BARRBRACKET { $$ = mkpat(desc<Ppat_array>(std::move((*$2))), @$); }
  | LBRACKETBAR BARRBRACKET { $$ = mkpat(desc<Ppat_array>(Parsetree::list<pattern*>{}), @$); }
  | LBRACKETBAR pattern_semi_list optional_semi error { raise_unclosed("[|", @1, "|]", ctx.error_loc()); }
  | LBRACKETCOLON arrow_core_type COLONRBRACKET { $$ = mkpat(desc<Ppat_rtype>($2), @$); }
  | LBRACKETCOLON arrow_core_type error { raise_unclosed("[:", @1, ":]", ctx.error_loc()); }
  | LPAREN pattern RPAREN { $$ = relocate_pat($2, @$); }
  | LPAREN pattern error { raise_unclosed("(", @1, ")", ctx.error_loc()); }
  | LPAREN pattern COLON core_type RPAREN { $$ = mkpat(desc<Ppat_constraint>($2, $4), @$); }
  | LPAREN pattern COLON core_type error { raise_unclosed("(", @1, ")", ctx.error_loc()); }
  ;

pattern_comma_list:
    pattern_comma_list COMMA pattern { $$ = $1; $$->push_back($3); }
  | pattern COMMA pattern { $$ = Parsetree::make<Parsetree::list<Parsetree::pattern*>>(Parsetree::list<Parsetree::pattern*>({$1, $3})); }
  ;

pattern_semi_list:
    pattern { $$ = Parsetree::make<Parsetree::list<Parsetree::pattern*>>(); $$->push_back($1); }
  | pattern_semi_list SEMI pattern { $$ = $1; $$->push_back($3); }
  ;

record_pattern_fields:
    field_path EQUAL pattern { $$ = Parsetree::make<Parsetree::list<Parsetree::pat_field>>(); $$->push_back(pat_field{$1, $3}); }
  | record_pattern_fields SEMI field_path EQUAL pattern { $$ = $1; $$->push_back(pat_field{$3, $5}); }
  ;

primitive_names:
    STRING { $$ = Parsetree::make<Parsetree::list<std::string>>(); $$->push_back(std::move((*$1))); }
  | STRING primitive_names { $$ = $2; $$->insert($$->begin(), std::move((*$1))); }
  ;

type_declarations:
    type_declaration { $$ = Parsetree::make<Parsetree::list<Parsetree::type_binding>>(); $$->push_back(std::move((*$1))); }
  | type_declarations AND type_declaration { $$ = $1; $$->push_back(std::move((*$3))); }
  ;

type_declaration:
    type_parameters LIDENT type_kind type_constraints { $$ = Parsetree::make<Parsetree::type_binding>(Parsetree::type_binding(type_binding{std::move((*$2)), type_decl((*$1), std::move((*$4)), std::move($3->kind), $3->manifest, @$)})); }
  ;

type_constraints:
    type_constraints CONSTRAINT type_equation { $$ = $1; $$->push_back(*$3); }
  | %empty { $$ = Parsetree::make<Parsetree::list<Parsetree::type_constraint>>(); }
  ;

type_kind:
    %empty { $$ = Parsetree::make<ParserImpl::kind_manifest>(ParserImpl::kind_manifest(kind_manifest{type_kind{}, nullptr})); }
  | EQUAL core_type { $$ = Parsetree::make<ParserImpl::kind_manifest>(ParserImpl::kind_manifest(kind_manifest{type_kind{}, $2})); }
  | EQUAL constructor_declarations { $$ = Parsetree::make<ParserImpl::kind_manifest>(ParserImpl::kind_manifest(kind_manifest{variant_kind(std::move((*$2)), AT::private_flag::Public), nullptr})); }
  | EQUAL PRIVATE constructor_declarations { $$ = Parsetree::make<ParserImpl::kind_manifest>(ParserImpl::kind_manifest(kind_manifest{variant_kind(std::move((*$3)), AT::private_flag::Private), nullptr})); }
  | EQUAL private_flag BAR constructor_declarations { $$ = Parsetree::make<ParserImpl::kind_manifest>(ParserImpl::kind_manifest(kind_manifest{variant_kind(std::move((*$4)), $2), nullptr})); }
  | EQUAL private_flag LBRACE label_declarations optional_semi RBRACE { $$ = Parsetree::make<ParserImpl::kind_manifest>(ParserImpl::kind_manifest(kind_manifest{record_kind(std::move((*$4)), $2), nullptr})); }
  | EQUAL core_type EQUAL private_flag optional_bar constructor_declarations { $$ = Parsetree::make<ParserImpl::kind_manifest>(ParserImpl::kind_manifest(kind_manifest{variant_kind(std::move((*$6)), $4), $2})); }
  | EQUAL core_type EQUAL private_flag LBRACE label_declarations optional_semi RBRACE { $$ = Parsetree::make<ParserImpl::kind_manifest>(ParserImpl::kind_manifest(kind_manifest{record_kind(std::move((*$6)), $4), $2})); }
  | EQUAL PRIVATE core_type { type_kind k; k.tag = type_kind::Tag::Ptype_private; $$ = Parsetree::make<ParserImpl::kind_manifest>(ParserImpl::kind_manifest(kind_manifest{std::move(k), $3})); }
  ;

type_parameters:
    %empty { $$ = Parsetree::make<Parsetree::list<ParserImpl::tparam>>(); }
  | type_parameter { $$ = Parsetree::make<Parsetree::list<ParserImpl::tparam>>(); $$->push_back(std::move((*$1))); }
  | LPAREN type_parameter_list RPAREN { $$ = $2; }
  ;

type_parameter:
    variance QUOTE any_ident { $$ = Parsetree::make<ParserImpl::tparam>(ParserImpl::tparam(tparam{std::move((*$3)), $1})); }
  ;

variance:
    %empty { $$ = variance{false, false}; }
  | PLUS { $$ = variance{true, false}; }
  | MINUS { $$ = variance{false, true}; }
  ;

type_parameter_list:
    type_parameter { $$ = Parsetree::make<Parsetree::list<ParserImpl::tparam>>(); $$->push_back(std::move((*$1))); }
  | type_parameter_list COMMA type_parameter { $$ = $1; $$->push_back(std::move((*$3))); }
  ;

constructor_declarations:
    constructor_declaration { $$ = Parsetree::make<Parsetree::list<Parsetree::constructor_decl>>(); $$->push_back(std::move(*$1)); }
  | constructor_declarations BAR constructor_declaration { $$ = $1; $$->push_back(std::move(*$3)); }
  ;

constructor_declaration:
    constructor_name constructor_arguments { $$ = Parsetree::make<Parsetree::constructor_decl>(Parsetree::constructor_decl(constructor_decl{std::move((*$1)), std::move((*$2)), rloc(@$)})); }
  ;

constructor_arguments:
    %empty { $$ = Parsetree::make<Parsetree::list<Parsetree::core_type*>>(); }
  | OF core_type_star_list { $$ = $2; }
  ;

label_declarations:
    label_declaration { $$ = Parsetree::make<Parsetree::list<Parsetree::label_decl>>(); $$->push_back(std::move(*$1)); }
  | label_declarations SEMI label_declaration { $$ = $1; $$->push_back(std::move(*$3)); }
  ;

label_declaration:
    mutable_flag field_name COLON method_type { $$ = Parsetree::make<Parsetree::label_decl>(Parsetree::label_decl(label_decl{std::move((*$2)), $1, $4, rloc(@$)})); }
  ;

with_constraints:
    with_constraint { $$ = Parsetree::make<Parsetree::list<Parsetree::with_item>>(); $$->push_back(*$1); }
  | with_constraints AND with_constraint { $$ = $1; $$->push_back(*$3); }
  ;

with_constraint:
    TYPE type_parameters field_path with_type_binder core_type type_constraints { type_kind k; k.tag = $4;
        $$ = make<with_item>(with_item{$3, with_constraint{with_constraint::Tag::Pwith_type, type_decl((*$2), std::move((*$6)), std::move(k), $5, @$), nullptr}}); }
  | MODULE module_path EQUAL extended_module_path { $$ = make<with_item>(with_item{$2, with_constraint{with_constraint::Tag::Pwith_module, nullptr, $4}}); }
  ;

with_type_binder:
    EQUAL { $$ = type_kind::Tag::Ptype_abstract; }
  | EQUAL PRIVATE { $$ = type_kind::Tag::Ptype_private; }
  ;

type_variable_list:
    QUOTE any_ident { $$ = Parsetree::make<Parsetree::list<std::string>>(); $$->push_back(std::move((*$2))); }
  | type_variable_list QUOTE any_ident { $$ = $1; $$->push_back(std::move((*$3))); }
  ;

method_type:
    core_type { $$ = mktyp(desc<Ptyp_poly>(Parsetree::list<std::string>{}, $1), @$); }
  | type_variable_list DOT core_type { $$ = mktyp(desc<Ptyp_poly>(std::move((*$1)), $3), @$); }
  ;

core_type:
    arrow_core_type { $$ = $1; }
  | arrow_core_type AS QUOTE any_ident { $$ = mktyp(desc<Ptyp_alias>($1, std::move((*$4))), @$); }
  ;

arrow_core_type:
    tuple_core_type { $$ = $1; }
  | QUESTION LIDENT COLON arrow_core_type MINUSGREATER arrow_core_type { $$ = mktyp(desc<Ptyp_arrow>("?" + (*$2), option_type($4), $6), @$); }
  | OPTLABEL arrow_core_type MINUSGREATER arrow_core_type { $$ = mktyp(desc<Ptyp_arrow>("?" + (*$1), option_type($2), $4), @$); }
  | LIDENT COLON arrow_core_type MINUSGREATER arrow_core_type { $$ = mktyp(desc<Ptyp_arrow>(std::move((*$1)), $3, $5), @$); }
  | arrow_core_type MINUSGREATER arrow_core_type { $$ = mktyp(desc<Ptyp_arrow>(std::string(), $1, $3), @$); }
  ;

simple_core_type:
    atomic_core_type { $$ = $1; }
  | LPAREN core_type_comma_list RPAREN { if ((*$2).size() != 1) throw Parse_error(); $$ = (*$2)[0]; }
  ;

atomic_core_type:
    QUOTE any_ident { $$ = mktyp(desc<Ptyp_var>(std::move((*$2))), @$); }
  | INFIXOP1 value_path { if ((*$1) != "^") throw Parse_error(); $$ = mktyp(desc<Ptyp_lident>($2), @$); }
  | UNDERSCORE { $$ = mktyp(desc<Ptyp_any>(), @$); }
  | type_path { $$ = mktyp(desc<Ptyp_constr>($1, Parsetree::list<core_type*>{}), @$); }
  | atomic_core_type type_path { $$ = mktyp(desc<Ptyp_constr>($2, Parsetree::list<core_type*>{$1}), @$); }
  | LPAREN core_type_comma_list RPAREN type_path { $$ = mktyp(desc<Ptyp_constr>($4, std::move((*$2))), @$); }
  | LESS method_list GREATER { $$ = mktyp(desc<Ptyp_object>(std::move((*$2))), @$); }
  | LESS GREATER { $$ = mktyp(desc<Ptyp_object>(Parsetree::list<core_field_type*>{}), @$); }
  | SHARP class_path present_tags { $$ = mktyp(desc<Ptyp_class>($2, Parsetree::list<core_type*>{}, std::move((*$3))), @$); }
  | atomic_core_type SHARP class_path present_tags { $$ = mktyp(desc<Ptyp_class>($3, Parsetree::list<core_type*>{$1}, std::move((*$4))), @$); }
  | LPAREN core_type_comma_list RPAREN SHARP class_path present_tags { $$ = mktyp(desc<Ptyp_class>($5, std::move((*$2)), std::move((*$6))), @$); }
  | LBRACKET tag_field RBRACKET { $$ = mktyp(desc<Ptyp_variant>(Parsetree::list<row_field>{std::move(*$2)}, true, std::nullopt), @$); }
  | LBRACKET BAR row_field_list RBRACKET { $$ = mktyp(desc<Ptyp_variant>(std::move((*$3)), true, std::nullopt), @$); }
  | LBRACKET row_field BAR row_field_list RBRACKET { (*$4).insert((*$4).begin(), std::move(*$2)); $$ = mktyp(desc<Ptyp_variant>(std::move((*$4)), true, std::nullopt), @$); }
  | LBRACKETGREATER optional_bar row_field_list RBRACKET { $$ = mktyp(desc<Ptyp_variant>(std::move((*$3)), false, std::nullopt), @$); }
  | LBRACKETGREATER RBRACKET { $$ = mktyp(desc<Ptyp_variant>(Parsetree::list<row_field>{}, false, std::nullopt), @$); }
  | LBRACKETLESS optional_bar row_field_list RBRACKET { $$ = mktyp(desc<Ptyp_variant>(std::move((*$3)), true, std::optional<Parsetree::list<label>>(Parsetree::list<label>{})), @$); }
  | LBRACKETLESS optional_bar row_field_list GREATER tag_list RBRACKET { $$ = mktyp(desc<Ptyp_variant>(std::move((*$3)), true, std::optional<Parsetree::list<label>>(std::move((*$5)))), @$); }
  ;

row_field_list:
    row_field { $$ = Parsetree::make<Parsetree::list<Parsetree::row_field>>(); $$->push_back(std::move(*$1)); }
  | row_field_list BAR row_field { $$ = $1; $$->push_back(std::move(*$3)); }
  ;

row_field:
    tag_field { $$ = $1; }
  | atomic_core_type { $$ = Parsetree::make<Parsetree::row_field>(Parsetree::row_field(row_field{row_field::Tag::Rinherit, std::string(), false, {}, $1})); }
  ;

tag_field:
    variant_tag OF optional_ampersand ampersand_type_list { $$ = Parsetree::make<Parsetree::row_field>(Parsetree::row_field(row_field{row_field::Tag::Rtag, std::move((*$1)), $3, std::move((*$4)), nullptr})); }
  | variant_tag { $$ = Parsetree::make<Parsetree::row_field>(Parsetree::row_field(row_field{row_field::Tag::Rtag, std::move((*$1)), true, {}, nullptr})); }
  ;

optional_ampersand:
    AMPERSAND { $$ = true; }
  | %empty { $$ = false; }
  ;

ampersand_type_list:
    core_type { $$ = Parsetree::make<Parsetree::list<Parsetree::core_type*>>(); $$->push_back($1); }
  | ampersand_type_list AMPERSAND core_type { $$ = $1; $$->push_back($3); }
  ;

present_tags:
    LBRACKETGREATER tag_list RBRACKET { $$ = $2; }
  | %empty { $$ = Parsetree::make<Parsetree::list<std::string>>(); }
  ;

tag_list:
    variant_tag { $$ = Parsetree::make<Parsetree::list<std::string>>(); $$->push_back(std::move((*$1))); }
  | tag_list variant_tag { $$ = $1; $$->push_back(std::move((*$2))); }
  ;

tuple_core_type:
    simple_core_type { $$ = $1; }
  | simple_core_type STAR core_type_star_list { (*$3).insert((*$3).begin(), $1); $$ = mktyp(desc<Ptyp_tuple>(std::move((*$3))), @$); }
  ;

core_type_comma_list:
    core_type { $$ = Parsetree::make<Parsetree::list<Parsetree::core_type*>>(); $$->push_back($1); }
  | core_type_comma_list COMMA core_type { $$ = $1; $$->push_back($3); }
  ;

core_type_star_list:
    simple_core_type { $$ = Parsetree::make<Parsetree::list<Parsetree::core_type*>>(); $$->push_back($1); }
  | core_type_star_list STAR simple_core_type { $$ = $1; $$->push_back($3); }
  ;

method_list:
    method_field SEMI method_list { $$ = $3; $$->insert($$->begin(), $1); }
  | method_field optional_semi { $$ = Parsetree::make<Parsetree::list<Parsetree::core_field_type*>>(); $$->push_back($1); }
  | DOTDOT { $$ = Parsetree::make<Parsetree::list<Parsetree::core_field_type*>>(); $$->push_back(mkfield(core_field_desc{core_field_desc::Tag::Pfield_var, std::string(), nullptr}, @$)); }
  ;

method_field:
    field_name COLON method_type { $$ = mkfield(core_field_desc{core_field_desc::Tag::Pfield, std::move((*$1)), $3}, @$); }
  ;

field_name:
    LIDENT { $$ = $1; }
  ;

generic_value_type:
    konstraint_type { $$ = $1; }
  | LBRACKETBAR overload_list BARRBRACKET { $$ = mktyp(desc<Ptyp_overload>(std::move((*$2))), @$); }
  | generic_value_type AS QUOTE any_ident { $$ = mktyp(desc<Ptyp_alias>($1, std::move((*$4))), @$); }
  ;

konstraint_type:
    arrow_core_type { $$ = $1; }
  | LBRACE konstraint_elems RBRACE EQUALGREATER arrow_core_type { $$ = mktyp(desc<Ptyp_konst>(std::move((*$2)), $5), @$); }
  ;

konstraint_elems:
    konstraint_elem { $$ = Parsetree::make<Parsetree::konstraint>(); $$->push_back(*$1); }
  | konstraint_elems COMMA konstraint_elem { $$ = $1; $$->push_back(*$3); }
  ;

konstraint_elem:
    QUOTE any_ident { $$ = make<konst_elem>(mktyp(desc<Ptyp_var>(std::move((*$2))), @$), nullptr); }
  | core_type LESS generic_value_type { $$ = make<konst_elem>($1, $3); }
  ;

overload_list:
    konstraint_type { $$ = Parsetree::make<Parsetree::list<Parsetree::core_type*>>(); $$->push_back($1); }
  | overload_list BAR konstraint_type { $$ = $1; $$->push_back($3); }
  ;

constant:
    INT { $$ = ctx.literal(constant::Tag::Const_int, $1); }
  | CHAR { $$ = ctx.literal(constant::Tag::Const_char, 0, $1); }
  | STRING { $$ = ctx.literal(constant::Tag::Const_string, std::move(*$1)); }
  | FLOAT { $$ = ctx.literal(constant::Tag::Const_float, std::move(*$1)); }
  | INT32 { $$ = ctx.literal(constant::Tag::Const_int32, $1); }
  | INT64 { $$ = ctx.literal(constant::Tag::Const_int64, *$1); }
  | NATIVEINT { $$ = ctx.literal(constant::Tag::Const_nativeint, $1); }
  ;

signed_constant:
    constant { $$ = $1; }
  | MINUS INT { $$ = ctx.literal(constant::Tag::Const_int, neg_int31($2)); }
  | MINUS FLOAT { $$ = ctx.literal(constant::Tag::Const_float, "-" + (*$2)); }
  | MINUS INT32 { $$ = ctx.literal(constant::Tag::Const_int32, neg_int32($2)); }
  | MINUS INT64 { $$ = ctx.literal(constant::Tag::Const_int64, neg_int64(*$2)); }
  | MINUS NATIVEINT { $$ = ctx.literal(constant::Tag::Const_nativeint, neg_int32($2)); }
  ;

any_ident:
    UIDENT { $$ = $1; }
  | LIDENT { $$ = $1; }
  ;

value_name:
    LIDENT { $$ = $1; }
  | LPAREN operator_name RPAREN { $$ = $2; }
  ;

operator_name:
    PREFIXOP { $$ = $1; }
  | INFIXOP0 { $$ = $1; }
  | INFIXOP1 { $$ = $1; }
  | INFIXOP2 { $$ = $1; }
  | INFIXOP3 { $$ = $1; }
  | INFIXOP4 { $$ = $1; }
  | PLUS { $$ = Parsetree::make<std::string>(std::string("+")); }
  | MINUS { $$ = Parsetree::make<std::string>(std::string("-")); }
  | MINUSDOT { $$ = Parsetree::make<std::string>(std::string("-.")); }
  | STAR { $$ = Parsetree::make<std::string>(std::string("*")); }
  | EQUAL { $$ = Parsetree::make<std::string>(std::string("=")); }
  | LESS { $$ = Parsetree::make<std::string>(std::string("<")); }
  | GREATER { $$ = Parsetree::make<std::string>(std::string(">")); }
  | OR { $$ = Parsetree::make<std::string>(std::string("or")); }
  | BARBAR { $$ = Parsetree::make<std::string>(std::string("||")); }
  | AMPERSAND { $$ = Parsetree::make<std::string>(std::string("&")); }
  | AMPERAMPER { $$ = Parsetree::make<std::string>(std::string("&&")); }
  | COLONEQUAL { $$ = Parsetree::make<std::string>(std::string(":=")); }
  ;

constructor_name:
    UIDENT { $$ = $1; }
  | LPAREN RPAREN { $$ = Parsetree::make<std::string>(std::string("()")); }
  | COLONCOLON { $$ = Parsetree::make<std::string>(std::string("::")); }
  | FALSE { $$ = Parsetree::make<std::string>(std::string("false")); }
  | TRUE { $$ = Parsetree::make<std::string>(std::string("true")); }
  ;

value_path:
    value_name { $$ = lident(std::move(*$1)); }
  | module_path DOT value_name { $$ = ldot($1, std::move(*$3)); }
  ;

constructor_path:
    module_path { $$ = $1; }
  | LBRACKET RBRACKET { $$ = Longident::Lident("[]"); }
  | LPAREN RPAREN { $$ = Longident::Lident("()"); }
  | FALSE { $$ = Longident::Lident("false"); }
  | TRUE { $$ = Longident::Lident("true"); }
  ;

field_path:
    LIDENT { $$ = lident(std::move(*$1)); }
  | module_path DOT LIDENT { $$ = ldot($1, std::move(*$3)); }
  ;

type_path:
    LIDENT { $$ = lident(std::move(*$1)); }
  | extended_module_path DOT LIDENT { $$ = ldot($1, std::move(*$3)); }
  ;

module_path:
    UIDENT { $$ = lident(std::move(*$1)); }
  | module_path DOT UIDENT { $$ = ldot($1, std::move(*$3)); }
  ;

extended_module_path:
    UIDENT { $$ = lident(std::move(*$1)); }
  | extended_module_path DOT UIDENT { $$ = ldot($1, std::move(*$3)); }
  | extended_module_path LPAREN extended_module_path RPAREN { $$ = Longident::Lapply($1, $3); }
  ;

module_type_path:
    any_ident { $$ = lident(std::move(*$1)); }
  | extended_module_path DOT any_ident { $$ = ldot($1, std::move(*$3)); }
  ;

class_type_path:
    LIDENT { $$ = lident(std::move(*$1)); }
  | extended_module_path DOT LIDENT { $$ = ldot($1, std::move(*$3)); }
  ;

class_path:
    LIDENT { $$ = lident(std::move(*$1)); }
  | module_path DOT LIDENT { $$ = ldot($1, std::move(*$3)); }
  ;

toplevel_directive:
    SHARP any_ident { $$ = top_dir(std::move((*$2)), directive_argument{}); }
  | SHARP any_ident STRING { directive_argument a; a.tag = directive_argument::Tag::Pdir_string; a.str = std::move((*$3)); $$ = top_dir(std::move((*$2)), std::move(a)); }
  | SHARP any_ident INT { directive_argument a; a.tag = directive_argument::Tag::Pdir_int; a.num = $3; $$ = top_dir(std::move((*$2)), std::move(a)); }
  | SHARP any_ident value_path { directive_argument a; a.tag = directive_argument::Tag::Pdir_ident; a.lid = $3; $$ = top_dir(std::move((*$2)), std::move(a)); }
  | SHARP any_ident FALSE { directive_argument a; a.tag = directive_argument::Tag::Pdir_bool; a.flag = false; $$ = top_dir(std::move((*$2)), std::move(a)); }
  | SHARP any_ident TRUE { directive_argument a; a.tag = directive_argument::Tag::Pdir_bool; a.flag = true; $$ = top_dir(std::move((*$2)), std::move(a)); }
  ;

variant_tag:
    BACKQUOTE any_ident { $$ = $2; }
  ;

rec_flag:
    %empty { $$ = AT::rec_flag::Nonrecursive; }
  | REC { $$ = AT::rec_flag::Recursive; }
  ;

direction_flag:
    TO { $$ = AT::direction_flag::Upto; }
  | DOWNTO { $$ = AT::direction_flag::Downto; }
  ;

private_flag:
    %empty { $$ = AT::private_flag::Public; }
  | PRIVATE { $$ = AT::private_flag::Private; }
  ;

mutable_flag:
    %empty { $$ = AT::mutable_flag::Immutable; }
  | MUTABLE { $$ = AT::mutable_flag::Mutable; }
  ;

virtual_flag:
    %empty { $$ = AT::virtual_flag::Concrete; }
  | VIRTUAL { $$ = AT::virtual_flag::Virtual; }
  ;

optional_bar:
    %empty
  | BAR
  ;

optional_semi:
    %empty
  | SEMI
  ;

minus_sign:
    MINUS { $$ = Parsetree::make<std::string>(std::string("-")); }
  | MINUSDOT { $$ = Parsetree::make<std::string>(std::string("-.")); }
  ;

entry_point:
    START_IMPLEMENTATION implementation { ctx.set_result(std::move((*$2))); YYACCEPT; }
  | START_INTERFACE interface { ctx.set_result(std::move((*$2))); YYACCEPT; }
  | START_TOPLEVEL_PHRASE toplevel_phrase { ctx.set_result($2); YYACCEPT; }
  | START_PHRASE_FILE phrase_file { ctx.set_result(std::move((*$2))); YYACCEPT; }
  ;

%%
