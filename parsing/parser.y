/* The grammar of the source language.
 *
 * The rules are written in their reference numbering: Bison numbers rules in
 * the order they appear, so rule N of this file is rule N of the grammar and
 * the nonterminals' alternatives are spread over the file accordingly.
 * Rule 0 is Bison's accepting rule; rules 524 to 527 are the four entries.
 *
 * Conventions of the actions:
 * - each action is one call of a node or list builder of parser_support.h
 *   (one, two, push, push_front, reversed, member_val, add_inherit, ...),
 *   the directives with an argument apart, which fill theirs in place; a
 *   rule whose value is its first symbol's, of the same type, has no
 *   action: Bison's default value ($$ = $1) is that symbol's, start included;
 * - lists that grow on the left are kept in source order directly (push),
 *   so no action needs to reverse them;
 * - the right-recursive structure and phrase lists accumulate newest first
 *   and are reversed once where the list is complete;
 * - RULE_SPAN is the rule's span and $<b>N where the N-th symbol starts
 *   (the parser keeps no locations: see ParserImpl::value); a token's span
 *   is its start and the length of its text, which is its spelling; the
 *   error token's span is that of the offending token, kept by the lexer
 *   adapter (ctx.error_loc()).
 */

%require "3.8"
%skeleton "./lalr_loop.m4"
/* Not reentrant: the lookahead, its value and the error count are globals
   (Bison's impure interface), which the loop reaches at fixed addresses
   rather than in slots of its frame that compete with its registers. No
   parse starts while another runs: neither an action nor the lexer parses. */
%define api.value.type {ParserImpl::value}
%define api.token.prefix {TOK_}
%define api.token.raw
%define lr.type lalr
%define lr.default-reduction consistent
%param {ParserImpl::Context& ctx}
/* 679 shift/reduce conflicts: 352 resolved as shift and 240 as reduce by
   the precedences below, 87 without a precedence, resolved as shift. */
%expect 87
/* The start marker is the first lookahead, so that reading a token need not
   ask whether it is the first. */
%initial-action { yychar = ctx.start_token(); }

%code top {
// The parser's stack grows in memory owned by the Context, so that an
// exception thrown by an action or by the lexer releases it too; it grows in
// place (see Context::stack_region).
#define yyoverflow(Stack, Used, Depth)                   \
  do {                                                   \
    if (!ctx.grow_stack(Stack, Used, Depth)) YYNOMEM;    \
  } while (0)
#define YYINITDEPTH 1000
}

%code requires {
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "parsing/parsetree.h"

namespace ParserImpl {

// A position as the parser keeps it: its character offset alone. Its line
// (number, start and interned file name) is found by the offset in the
// adapter's table of lines (see to_pos).
using pos = int;
struct span {
  pos b, e;
};

// The text of a token: the token's value points to the interned copy of the
// lexer's view of it, so that a token costs no memory of its own and a node
// that keeps the text holds that copy without another lookup. Only the
// pointers are handed on; the object they point to is the kept string.
class token_text {
 public:
  static token_text* make(std::string_view s) { return of_kept(Asttypes::interned(s).str()); }
  // The text whose interned copy is `kept`.
  static token_text* of_kept(const std::string& kept) {
    return reinterpret_cast<token_text*>(const_cast<std::string*>(&kept));
  }
  token_text() = delete;
  token_text(const token_text&) = delete;
  token_text& operator=(const token_text&) = delete;
  std::string_view view() const { return kept(); }
  operator std::string() const { return kept(); }  // NOLINT: converts implicitly, like a string
  operator Asttypes::interned() const { return Asttypes::interned::of_kept(kept()); }  // NOLINT: the same for a name
  friend std::string operator+(const char* a, const token_text& b) { return std::string(a).append(b.view()); }
  friend bool operator==(const token_text& a, std::string_view b) { return a.view() == b; }
  // The interned copy.
  const std::string& kept() const { return *reinterpret_cast<const std::string*>(this); }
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
  Asttypes::interned name;
  Parsetree::pattern* pat;
};
struct tparam {
  Asttypes::interned name;
  Parsetree::variance var;
};
struct class_params {
  static constexpr bool kArenaOnly = true;  // it holds only pointers, spans and arena-only lists
  Parsetree::list<tparam> params;
  Parsetree::src_loc loc;
};
struct kind_manifest {
  static constexpr bool kArenaOnly = true;  // it holds only pointers, spans and arena-only lists
  Parsetree::type_kind kind;
  Parsetree::core_type* manifest;
};
struct record_body {
  static constexpr bool kArenaOnly = true;  // it holds only pointers, spans and arena-only lists
  Parsetree::expression* base;
  Parsetree::list<Parsetree::exp_field> fields;
};
// The tuples of instance variables and methods, shared by class bodies and
// class signatures.
struct member {
  Asttypes::interned name;
  Asttypes::mutable_flag mut = Asttypes::mutable_flag::Immutable;
  Asttypes::virtual_flag virt = Asttypes::virtual_flag::Concrete;
  Asttypes::private_flag priv = Asttypes::private_flag::Public;
  Parsetree::core_type* ty = nullptr;
  Parsetree::expression* exp = nullptr;
  Parsetree::src_loc loc;
};

// A name that a value is bound to: an identifier, or an operator in
// parentheses. The span of an identifier is that of its text; an operator's
// ends at the closing parenthesis, which its record keeps.
class value_name {
 public:
  static value_name of_ident(token_text* t) { return value_name{reinterpret_cast<uintptr_t>(t)}; }
  static value_name of_operator(token_text* t, pos end);
  token_text& operator*() const { return is_operator() ? *as_operator()->text : *reinterpret_cast<token_text*>(bits_); }
  span at(pos start) const;

  struct op_record {
    static constexpr bool kArenaOnly = true;  // it holds only a pointer and an offset
    token_text* text;
    pos end;
  };
  uintptr_t bits_;  // public, so that the class stays an aggregate of the parser's union

 private:
  bool is_operator() const { return (bits_ & 1) != 0; }
  const op_record* as_operator() const { return reinterpret_cast<const op_record*>(bits_ & ~uintptr_t{1}); }
};

// The parser's value of a symbol: its payload, one word of the type its
// symbol declares (<field> in the declarations below), and where the symbol
// starts. A rule's default value is its first symbol's, start included, so
// every rule of at least one symbol starts where its first symbol does; an
// empty rule sets its start (EMPTY_RULE). Where a rule ends is the end of
// the last token shifted, which the adapter knows (RULE_SPAN): the parser
// stacks no end, nor any location of its own.
struct value {
  union {
    ParserImpl::token_text* text;
    Parsetree::expression* exp;
    Parsetree::core_type* typ;
    Parsetree::pattern* pat;
    Parsetree::list<Parsetree::core_type*>* typs;
    Parsetree::list<Asttypes::interned>* names;
    int32_t i32;
    Parsetree::structure* str;
    Parsetree::list<Parsetree::class_type_declaration*>* class_type_decls;
    Parsetree::class_type_declaration* class_type_decl;
    Parsetree::Lid lid;
    ParserImpl::member* member;
    int64_t* i64;
    char chr;
    bool flag;
    Parsetree::with_item* with_item;
    Parsetree::variance variance;
    Parsetree::type_kind::Tag kind_tag;
    Parsetree::type_constraint* type_constraint;
    Parsetree::type_binding* type_binding;
    Parsetree::toplevel_phrase* phrase;
    Parsetree::structure_item* str_item;
    Parsetree::signature_item* sig_item;
    Parsetree::signature* sig;
    Parsetree::row_field* row_field;
    Parsetree::rec_module_binding* rec_module_binding;
    Parsetree::module_type* mty;
    Parsetree::module_expr* mod;
    Parsetree::module_decl* module_decl;
    Parsetree::list<Parsetree::with_item>* with_items;
    Parsetree::list<Parsetree::type_constraint>* type_constraints;
    Parsetree::list<Parsetree::type_binding>* type_bindings;
    Parsetree::list<Parsetree::toplevel_phrase*>* phrases;
    Parsetree::list<Parsetree::row_field>* row_fields;
    Parsetree::list<Parsetree::rec_module_binding>* rec_module_bindings;
    Parsetree::list<Parsetree::pattern*>* pats;
    Parsetree::list<Parsetree::pat_field>* pat_fields;
    Parsetree::list<Parsetree::override_field>* override_fields;
    Parsetree::list<Parsetree::module_decl>* module_decls;
    Parsetree::list<Parsetree::label_decl>* label_decls;
    Parsetree::list<Parsetree::label_arg>* args;
    Parsetree::list<Parsetree::generic_case>* generic_cases;
    Parsetree::list<Parsetree::expression*>* exps;
    Parsetree::list<Parsetree::exp_field>* exp_fields;
    Parsetree::list<Parsetree::core_field_type*>* fields;
    Parsetree::list<Parsetree::constructor_decl>* constructor_decls;
    Parsetree::list<Parsetree::class_type_field*>* class_type_fields;
    Parsetree::list<Parsetree::class_field*>* class_fields;
    Parsetree::list<Parsetree::class_declaration*>* class_decls;
    Parsetree::list<Parsetree::binding>* bindings;
    Parsetree::list<ParserImpl::tparam>* tparams;
    Parsetree::label_decl* label_decl;
    Parsetree::label_arg* arg;
    Parsetree::konstraint* konstraint;
    Parsetree::konst_elem* konst_elem;
    Parsetree::core_field_type* field;
    Parsetree::constructor_decl* constructor_decl;
    Parsetree::class_type* cty;
    Parsetree::class_structure* class_str;
    Parsetree::class_signature* class_sig;
    Parsetree::class_expr* cl;
    Parsetree::class_declaration* class_decl;
    Parsetree::binding* binding;
    ParserImpl::tparam* tparam;
    ParserImpl::record_body* record_body;
    ParserImpl::param* param;
    ParserImpl::labelled_var* labelled_var;
    ParserImpl::kind_manifest* kind_manifest;
    ParserImpl::coercion* coercion;
    ParserImpl::class_params* class_params;
    Asttypes::virtual_flag virt;
    Asttypes::rec_flag rec;
    Asttypes::private_flag priv;
    Asttypes::mutable_flag mut;
    Asttypes::direction_flag dir;
    Asttypes::constant* cst;
    ParserImpl::value_name vname;
  };
  pos b;
};

class Context;

}  // namespace ParserImpl
}

%code {
#include "parsing/parser_support.h"

namespace ParserImpl {
inline int yylex(Context& ctx) { return ctx.next_token(); }
}
using ParserImpl::yylex;
static void yyerror(ParserImpl::Context&, const char*) {}

using namespace Parsetree;
using namespace ParserImpl;
using Asttypes::constant;
namespace AT = Asttypes;

// The span of the rule being reduced: from the start of its first symbol,
// which its default value carries, to the end of the last token shifted,
// where the symbol on top of the stack ends (its last symbol, or for an
// empty rule the symbol before it).
#define RULE_SPAN (ParserImpl::span{yyval.b, ctx.shifted_end(yychar)})
// An empty rule starts where it ends; every empty rule's action says so
// first, since a rule that starts with it starts there too.
#define EMPTY_RULE (yyval.b = ctx.shifted_end(yychar))
}

%token EOF 0
%token AMPERAMPER AMPERSAND AND AS ASSERT BACKQUOTE BAR BARBAR BARRBRACKET BEGIN
%token <chr> CHAR
%token CLASS COLON COLONCOLON COLONEQUAL COLONGREATER COLONRBRACKET COMMA CONSTRAINT
%token DO DONE DOT DOTDOT DOWNTO ELSE END EQUAL EQUALGREATER EXCEPTION EXTERNAL FALSE
%token <text> FLOAT
%token FOR FUN FUNCTION FUNCTOR GENERIC GREATER GREATERRBRACE GREATERRBRACKET IF IN INCLUDE
%token <text> INFIXOP0 INFIXOP1 INFIXOP2 INFIXOP3 INFIXOP4
%token INHERIT INITIALIZER
%token <i32> INT INT32
%token <i64> INT64
%token <text> LABEL
%token LAZY LBRACE LBRACELESS LBRACKET LBRACKETBAR LBRACKETLESS LBRACKETGREATER
%token LBRACKETCOLON LESS LESSMINUS LET
%token <text> LIDENT
%token LPAREN MATCH METHOD MINUS MINUSDOT MINUSGREATER MODULE MUTABLE
%token <i32> NATIVEINT
%token NEW OBJECT OF OPEN
%token <text> OPTLABEL
%token OR PLUS
%token <text> PREFIXOP
%token PRIVATE QUESTION QUESTIONQUESTION QUOTE RBRACE RBRACKET REC
%token <text> REGEXP
%token RPAREN SEMI SEMISEMI SHARP SIG STAR
%token <text> STRING
%token STRUCT THEN TILDE TO TRUE TRY TYPE TYPEDECL
%token <text> UIDENT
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

%type <str> implementation structure structure_tail
%type <sig> interface signature
%type <phrase> toplevel_phrase toplevel_directive
%type <str> toplevel_items
%type <phrases> phrase_file phrase_file_tail
%type <mod> module_expr module_binding_body
%type <str_item> structure_item
%type <rec_module_bindings> recursive_module_bindings
%type <rec_module_binding> recursive_module_binding
%type <mty> module_type module_declaration_body
%type <sig_item> signature_item
%type <module_decls> recursive_module_declarations
%type <module_decl> recursive_module_declaration
%type <class_decls> class_declarations
%type <class_decl> class_declaration
%type <cl> class_binding_body class_function_body class_expr simple_class_expr
%type <class_params> class_type_parameters
%type <class_str> class_structure
%type <pat> self_pattern
%type <class_fields> class_fields
%type <text> inherit_alias
%type <member> virtual_value concrete_value virtual_method concrete_method
%type <member> value_specification method_specification
%type <cty> class_type class_signature
%type <class_sig> class_signature_body
%type <typ> self_type
%type <class_type_fields> class_signature_fields
%type <type_constraint> type_equation
%type <class_type_decls> class_descriptions
%type <class_type_decl> class_description
%type <class_type_decls> class_type_declarations
%type <class_type_decl> class_type_declaration
%type <exp> sequence_expression expression simple_expression
%type <param> parameter
%type <exp> default_value
%type <labelled_var> label_pattern label_variable
%type <pat> optional_pattern optional_variable
%type <args> argument_list
%type <arg> argument labelled_argument punned_label
%type <bindings> let_bindings match_cases
%type <binding> let_binding
%type <exp> value_binding_tail function_binding_tail function_tail case_body
%type <exps> expression_comma_list expression_semi_list
%type <record_body> record_body
%type <exp_fields> record_fields
%type <override_fields> override_fields
%type <coercion> type_coercion
%type <generic_cases> generic_cases
%type <typ> generic_case_type
%type <exp> generic_case_body
%type <pat> pattern simple_pattern
%type <pats> pattern_comma_list pattern_semi_list
%type <pat_fields> record_pattern_fields
%type <names> primitive_names
%type <type_bindings> type_declarations
%type <type_binding> type_declaration
%type <type_constraints> type_constraints
%type <kind_manifest> type_kind
%type <tparams> type_parameters type_parameter_list
%type <tparam> type_parameter
%type <variance> variance
%type <constructor_decls> constructor_declarations
%type <constructor_decl> constructor_declaration
%type <typs> constructor_arguments
%type <label_decls> label_declarations
%type <label_decl> label_declaration
%type <with_items> with_constraints
%type <with_item> with_constraint
%type <kind_tag> with_type_binder
%type <names> type_variable_list
%type <typ> method_type core_type arrow_core_type simple_core_type atomic_core_type tuple_core_type
%type <row_fields> row_field_list
%type <row_field> row_field tag_field
%type <flag> optional_ampersand
%type <typs> ampersand_type_list core_type_comma_list core_type_star_list
%type <names> present_tags tag_list
%type <fields> method_list
%type <field> method_field
%type <text> field_name
%type <typ> generic_value_type konstraint_type
%type <konstraint> konstraint_elems
%type <konst_elem> konstraint_elem
%type <typs> overload_list
%type <cst> constant signed_constant
%type <text> any_ident operator_name constructor_name
%type <vname> value_name
%type <lid> value_path constructor_path field_path type_path module_path
%type <lid> extended_module_path module_type_path class_type_path class_path
%type <text> variant_tag minus_sign
%type <rec> rec_flag
%type <dir> direction_flag
%type <priv> private_flag
%type <mut> mutable_flag
%type <virt> virtual_flag

%%

implementation:
    structure EOF { $$ = $1; }
  ;

interface:
    signature EOF { $$ = $1; }
  ;

toplevel_phrase:
    toplevel_items SEMISEMI { $$ = top_def(std::move(*$1)); }
  | sequence_expression SEMISEMI { $$ = top_def(structure{expr_item($1)}); }
  | toplevel_directive SEMISEMI { $$ = $1; }
  | EOF { throw End_of_file(); }
  ;

toplevel_items:
    structure_item { $$ = make<structure>($1); }
  | structure_item toplevel_items { $$ = push_front($2, $1); }
  ;

phrase_file:
    phrase_file_tail { $$ = reversed($1); }
  | sequence_expression phrase_file_tail { $$ = reversed(push($2, top_def(structure{expr_item($1)}))); }
  ;

phrase_file_tail:
    EOF { $$ = empty_list<toplevel_phrase*>(); }
  | SEMISEMI EOF { $$ = empty_list<toplevel_phrase*>(); }
  | SEMISEMI sequence_expression phrase_file_tail { $$ = push($3, top_def(structure{expr_item($2)})); }
  | SEMISEMI structure_item phrase_file_tail { $$ = push($3, top_def(structure{$2})); }
  | SEMISEMI toplevel_directive phrase_file_tail { $$ = push($3, $2); }
  | structure_item phrase_file_tail { $$ = push($2, top_def(structure{$1})); }
  | toplevel_directive phrase_file_tail { $$ = push($2, $1); }
  ;

module_expr:
    module_path { $$ = mkmod(desc<Pmod_ident>($1), RULE_SPAN); }
  | STRUCT structure END { $$ = mkmod(desc<Pmod_structure>(std::move(*$2)), RULE_SPAN); }
  | STRUCT structure error { raise_unclosed("struct", $<b>1, "end", ctx.error_loc()); }
  | FUNCTOR LPAREN UIDENT COLON module_type RPAREN MINUSGREATER module_expr
      { $$ = mkmod(desc<Pmod_functor>(std::move(*$3), $5, $8), RULE_SPAN); }
  | module_expr LPAREN module_expr RPAREN { $$ = mkmod(desc<Pmod_apply>($1, $3), RULE_SPAN); }
  | module_expr LPAREN module_expr error { raise_unclosed("(", $<b>2, ")", ctx.error_loc()); }
  | LPAREN module_expr COLON module_type RPAREN { $$ = mkmod(desc<Pmod_constraint>($2, $4), RULE_SPAN); }
  | LPAREN module_expr COLON module_type error { raise_unclosed("(", $<b>1, ")", ctx.error_loc()); }
  | LPAREN module_expr RPAREN { $$ = $2; }
  | LPAREN module_expr error { raise_unclosed("(", $<b>1, ")", ctx.error_loc()); }
  ;

structure:
    structure_tail { $$ = reversed($1); }
  | sequence_expression structure_tail { $$ = reversed(push($2, expr_item($1))); }
  ;

structure_tail:
    %empty { EMPTY_RULE; $$ = Parsetree::make<Parsetree::structure>(); }
  | SEMISEMI { $$ = Parsetree::make<Parsetree::structure>(); }
  | SEMISEMI sequence_expression structure_tail { $$ = push($3, expr_item($2)); }
  | SEMISEMI structure_item structure_tail { $$ = push($3, $2); }
  | structure_item structure_tail { $$ = push($2, $1); }
  ;

structure_item:
    LET rec_flag let_bindings { $$ = let_item($2, taken($3), RULE_SPAN); }
  | EXTERNAL value_name COLON core_type EQUAL primitive_names
      { $$ = mkstr(desc<Pstr_primitive>(std::move(*$2), make<value_description>($4, std::move(*$6))), RULE_SPAN); }
  | GENERIC VAL value_name COLON generic_value_type EQUAL expression
      { $$ = mkstr(desc<Pstr_genprimitive>(std::move(*$3), $5, $7), RULE_SPAN); }
  | TYPE type_declarations { $$ = mkstr(desc<Pstr_type>(std::move(*$2)), RULE_SPAN); }
  | EXCEPTION UIDENT constructor_arguments { $$ = mkstr(desc<Pstr_exception>(std::move(*$2), std::move(*$3)), RULE_SPAN); }
  | EXCEPTION UIDENT EQUAL constructor_path { $$ = mkstr(desc<Pstr_exn_rebind>(std::move(*$2), $4), RULE_SPAN); }
  | MODULE UIDENT module_binding_body { $$ = mkstr(desc<Pstr_module>(std::move(*$2), $3), RULE_SPAN); }
  | MODULE REC recursive_module_bindings { $$ = mkstr(desc<Pstr_recmodule>(std::move(*$3)), RULE_SPAN); }
  | MODULE TYPE any_ident EQUAL module_type { $$ = mkstr(desc<Pstr_modtype>(std::move(*$3), $5), RULE_SPAN); }
  | OPEN module_path { $$ = mkstr(desc<Pstr_open>($2), RULE_SPAN); }
  | CLASS class_declarations { $$ = mkstr(desc<Pstr_class>(std::move(*$2)), RULE_SPAN); }
  | CLASS TYPE class_type_declarations { $$ = mkstr(desc<Pstr_class_type>(std::move(*$3)), RULE_SPAN); }
  | INCLUDE module_expr { $$ = mkstr(desc<Pstr_include>($2), RULE_SPAN); }
  ;

module_binding_body:
    EQUAL module_expr { $$ = $2; }
  | COLON module_type EQUAL module_expr { $$ = mkmod(desc<Pmod_constraint>($4, $2), RULE_SPAN); }
  | LPAREN UIDENT COLON module_type RPAREN module_binding_body
      { $$ = mkmod(desc<Pmod_functor>(std::move(*$2), $4, $6), RULE_SPAN); }
  ;

recursive_module_bindings:
    recursive_module_binding { $$ = one(std::move(*$1)); }
  | recursive_module_bindings AND recursive_module_binding { $$ = push($1, std::move(*$3)); }
  ;

recursive_module_binding:
    UIDENT COLON module_type EQUAL module_expr { $$ = make<rec_module_binding>(std::move(*$1), $3, $5); }
  ;

module_type:
    module_type_path { $$ = mkmty(desc<Pmty_ident>($1), RULE_SPAN); }
  | SIG signature END { $$ = mkmty(desc<Pmty_signature>(std::move(*$2)), RULE_SPAN); }
  | SIG signature error { raise_unclosed("sig", $<b>1, "end", ctx.error_loc()); }
  | FUNCTOR LPAREN UIDENT COLON module_type RPAREN MINUSGREATER module_type
      { $$ = mkmty(desc<Pmty_functor>(std::move(*$3), $5, $8), RULE_SPAN); }
  | module_type WITH with_constraints { $$ = mkmty(desc<Pmty_with>($1, std::move(*$3)), RULE_SPAN); }
  | LPAREN module_type RPAREN { $$ = $2; }
  | LPAREN module_type error { raise_unclosed("(", $<b>1, ")", ctx.error_loc()); }
  ;

signature:
    %empty { EMPTY_RULE; $$ = Parsetree::make<Parsetree::signature>(); }
  | signature signature_item { $$ = push($1, $2); }
  | signature signature_item SEMISEMI { $$ = push($1, $2); }
  ;

signature_item:
    VAL value_name COLON generic_value_type
      { $$ = mksig(desc<Psig_value>(std::move(*$2), make<value_description>($4, Parsetree::list<Asttypes::interned>{})), RULE_SPAN); }
  | EXTERNAL value_name COLON generic_value_type EQUAL primitive_names
      { $$ = mksig(desc<Psig_value>(std::move(*$2), make<value_description>($4, std::move(*$6))), RULE_SPAN); }
  | TYPE type_declarations { $$ = mksig(desc<Psig_type>(std::move(*$2)), RULE_SPAN); }
  | EXCEPTION UIDENT constructor_arguments { $$ = mksig(desc<Psig_exception>(std::move(*$2), std::move(*$3)), RULE_SPAN); }
  | MODULE UIDENT module_declaration_body { $$ = mksig(desc<Psig_module>(std::move(*$2), $3), RULE_SPAN); }
  | MODULE REC recursive_module_declarations { $$ = mksig(desc<Psig_recmodule>(std::move(*$3)), RULE_SPAN); }
  | MODULE TYPE any_ident { $$ = mksig(desc<Psig_modtype>(std::move(*$3), abstract_modtype()), RULE_SPAN); }
  | MODULE TYPE any_ident EQUAL module_type
      { $$ = mksig(desc<Psig_modtype>(std::move(*$3), manifest_modtype($5)), RULE_SPAN); }
  | OPEN module_path { $$ = mksig(desc<Psig_open>($2), RULE_SPAN); }
  | INCLUDE module_type { $$ = mksig(desc<Psig_include>($2), RULE_SPAN); }
  | CLASS class_descriptions { $$ = mksig(desc<Psig_class>(std::move(*$2)), RULE_SPAN); }
  | CLASS TYPE class_type_declarations { $$ = mksig(desc<Psig_class_type>(std::move(*$3)), RULE_SPAN); }
  ;

module_declaration_body:
    COLON module_type { $$ = $2; }
  | LPAREN UIDENT COLON module_type RPAREN module_declaration_body
      { $$ = mkmty(desc<Pmty_functor>(std::move(*$2), $4, $6), RULE_SPAN); }
  ;

recursive_module_declarations:
    recursive_module_declaration { $$ = one(std::move(*$1)); }
  | recursive_module_declarations AND recursive_module_declaration { $$ = push($1, std::move(*$3)); }
  ;

recursive_module_declaration:
    UIDENT COLON module_type { $$ = make<module_decl>(std::move(*$1), $3); }
  ;

class_declarations:
    class_declarations AND class_declaration { $$ = push($1, $3); }
  | class_declaration { $$ = one($1); }
  ;

class_declaration:
    virtual_flag class_type_parameters LIDENT class_binding_body
      { $$ = class_info<class_expr>($1, std::move(*$2), std::move(*$3), $4, RULE_SPAN); }
  ;

class_binding_body:
    EQUAL class_expr { $$ = $2; }
  | COLON class_type EQUAL class_expr { $$ = mkclass(desc<Pcl_constraint>($4, $2), RULE_SPAN); }
  | parameter class_binding_body { $$ = mkclass(param_class_fun($1, $2), RULE_SPAN); }
  ;

class_type_parameters:
    %empty { EMPTY_RULE; $$ = make<class_params>(class_params{{}, gloc(RULE_SPAN)}); }
  | LBRACKET type_parameter_list RBRACKET { $$ = make<class_params>(std::move(*$2), rloc(RULE_SPAN)); }
  ;

class_function_body:
    parameter MINUSGREATER class_expr { $$ = mkclass(param_class_fun($1, $3), RULE_SPAN); }
  | parameter class_function_body { $$ = mkclass(param_class_fun($1, $2), RULE_SPAN); }
  ;

class_expr:
    simple_class_expr
  | FUN class_function_body { $$ = $2; }
  | simple_class_expr argument_list { $$ = mkclass(desc<Pcl_apply>($1, taken($2)), RULE_SPAN); }
  | LET rec_flag let_bindings IN class_expr { $$ = mkclass(desc<Pcl_let>($2, taken($3), $5), RULE_SPAN); }
  ;

simple_class_expr:
    LBRACKET core_type_comma_list RBRACKET class_path { $$ = mkclass(desc<Pcl_constr>($4, std::move(*$2)), RULE_SPAN); }
  | class_path { $$ = mkclass(desc<Pcl_constr>($1, Parsetree::list<core_type*>{}), RULE_SPAN); }
  | OBJECT class_structure END { $$ = mkclass(desc<Pcl_structure>(std::move(*$2)), RULE_SPAN); }
  | OBJECT class_structure error { raise_unclosed("object", $<b>1, "end", ctx.error_loc()); }
  | LPAREN class_expr COLON class_type RPAREN { $$ = mkclass(desc<Pcl_constraint>($2, $4), RULE_SPAN); }
  | LPAREN class_expr COLON class_type error { raise_unclosed("(", $<b>1, ")", ctx.error_loc()); }
  | LPAREN class_expr RPAREN { $$ = $2; }
  | LPAREN class_expr error { raise_unclosed("(", $<b>1, ")", ctx.error_loc()); }
  ;

class_structure:
    self_pattern class_fields { $$ = make<class_structure>($1, std::move(*$2)); }
  ;

self_pattern:
    LPAREN pattern RPAREN { $$ = relocate_pat($2, RULE_SPAN); }
  | LPAREN pattern COLON core_type RPAREN { $$ = mkpat(desc<Ppat_constraint>($2, $4), RULE_SPAN); }
  | %empty { EMPTY_RULE; $$ = ghost_pat(desc<Ppat_any>(), RULE_SPAN); }
  ;

class_fields:
    %empty { EMPTY_RULE; $$ = empty_list<class_field*>(); }
  | class_fields INHERIT class_expr inherit_alias { $$ = add_inherit($1, $3, $4); }
  | class_fields VAL virtual_value { $$ = push($1, class_member(class_field::Tag::Pcf_valvirt, std::move(*$3))); }
  | class_fields VAL concrete_value { $$ = push($1, class_member(class_field::Tag::Pcf_val, std::move(*$3))); }
  | class_fields virtual_method { $$ = push($1, class_member(class_field::Tag::Pcf_virt, std::move(*$2))); }
  | class_fields concrete_method { $$ = push($1, class_member(class_field::Tag::Pcf_meth, std::move(*$2))); }
  | class_fields CONSTRAINT type_equation { $$ = add_constraint($1, *$3); }
  | class_fields INITIALIZER sequence_expression { $$ = add_initializer($1, $3); }
  ;

inherit_alias:
    AS LIDENT { $$ = $2; }
  | %empty { EMPTY_RULE; $$ = nullptr; }
  ;

virtual_value:
    MUTABLE VIRTUAL field_name COLON core_type
      { $$ = member_val(std::move(*$3), AT::mutable_flag::Mutable, $5, nullptr, RULE_SPAN); }
  | VIRTUAL mutable_flag field_name COLON core_type { $$ = member_val(std::move(*$3), $2, $5, nullptr, RULE_SPAN); }
  ;

concrete_value:
    mutable_flag field_name EQUAL sequence_expression { $$ = member_val(std::move(*$2), $1, nullptr, $4, RULE_SPAN); }
  | mutable_flag field_name type_coercion EQUAL sequence_expression
      { $$ = member_val(std::move(*$2), $1, nullptr, ghost_exp(desc<Pexp_constraint>($5, $3->ty, $3->co), RULE_SPAN), RULE_SPAN); }
  ;

virtual_method:
    METHOD PRIVATE VIRTUAL field_name COLON method_type
      { $$ = member_meth(std::move(*$4), AT::private_flag::Private, $6, nullptr, RULE_SPAN); }
  | METHOD VIRTUAL private_flag field_name COLON method_type { $$ = member_meth(std::move(*$4), $3, $6, nullptr, RULE_SPAN); }
  ;

concrete_method:
    METHOD private_flag field_name function_binding_tail
      { $$ = member_meth(std::move(*$3), $2, nullptr, ghost_exp(desc<Pexp_poly>($4, nullptr), RULE_SPAN), RULE_SPAN); }
  | METHOD private_flag field_name COLON method_type EQUAL sequence_expression
      { $$ = member_meth(std::move(*$3), $2, nullptr, ghost_exp(desc<Pexp_poly>($7, $5), RULE_SPAN), RULE_SPAN); }
  ;

class_type:
    class_signature
  | QUESTION LIDENT COLON tuple_core_type MINUSGREATER class_type
      { $$ = mkcty(desc<Pcty_fun>("?" + *$2, option_type($4), $6), RULE_SPAN); }
  | OPTLABEL tuple_core_type MINUSGREATER class_type { $$ = mkcty(desc<Pcty_fun>("?" + *$1, option_type($2), $4), RULE_SPAN); }
  | LIDENT COLON tuple_core_type MINUSGREATER class_type { $$ = mkcty(desc<Pcty_fun>(std::move(*$1), $3, $5), RULE_SPAN); }
  | tuple_core_type MINUSGREATER class_type { $$ = mkcty(desc<Pcty_fun>(std::string(), $1, $3), RULE_SPAN); }
  ;

class_signature:
    LBRACKET core_type_comma_list RBRACKET class_type_path { $$ = mkcty(desc<Pcty_constr>($4, std::move(*$2)), RULE_SPAN); }
  | class_type_path { $$ = mkcty(desc<Pcty_constr>($1, Parsetree::list<core_type*>{}), RULE_SPAN); }
  | OBJECT class_signature_body END { $$ = mkcty(desc<Pcty_signature>(std::move(*$2)), RULE_SPAN); }
  | OBJECT class_signature_body error { raise_unclosed("object", $<b>1, "end", ctx.error_loc()); }
  ;

class_signature_body:
    self_type class_signature_fields { $$ = make<class_signature>($1, std::move(*$2)); }
  ;

self_type:
    LPAREN core_type RPAREN { $$ = $2; }
  | %empty { EMPTY_RULE; $$ = mktyp(desc<Ptyp_any>(), RULE_SPAN); }
  ;

class_signature_fields:
    %empty { EMPTY_RULE; $$ = empty_list<class_type_field*>(); }
  | class_signature_fields INHERIT class_signature { $$ = add_inherit($1, $3); }
  | class_signature_fields VAL value_specification
      { $$ = push($1, sig_member(class_type_field::Tag::Pctf_val, std::move(*$3))); }
  | class_signature_fields virtual_method
      { $$ = push($1, sig_member(class_type_field::Tag::Pctf_virt, std::move(*$2))); }
  | class_signature_fields method_specification
      { $$ = push($1, sig_member(class_type_field::Tag::Pctf_meth, std::move(*$2))); }
  | class_signature_fields CONSTRAINT type_equation { $$ = add_constraint($1, *$3); }
  ;

value_specification:
    VIRTUAL mutable_flag field_name COLON core_type
      { $$ = member_val(std::move(*$3), $2, $5, nullptr, RULE_SPAN, AT::virtual_flag::Virtual); }
  | MUTABLE virtual_flag field_name COLON core_type
      { $$ = member_val(std::move(*$3), AT::mutable_flag::Mutable, $5, nullptr, RULE_SPAN, $2); }
  | field_name COLON core_type { $$ = member_val(std::move(*$1), AT::mutable_flag::Immutable, $3, nullptr, RULE_SPAN); }
  ;

method_specification:
    METHOD private_flag field_name COLON method_type { $$ = member_meth(std::move(*$3), $2, $5, nullptr, RULE_SPAN); }
  ;

type_equation:
    core_type EQUAL core_type { $$ = make<type_constraint>($1, $3, rloc(RULE_SPAN)); }
  ;

class_descriptions:
    class_descriptions AND class_description { $$ = push($1, $3); }
  | class_description { $$ = one($1); }
  ;

class_description:
    virtual_flag class_type_parameters LIDENT COLON class_type
      { $$ = class_info<class_type>($1, std::move(*$2), std::move(*$3), $5, RULE_SPAN); }
  ;

class_type_declarations:
    class_type_declarations AND class_type_declaration { $$ = push($1, $3); }
  | class_type_declaration { $$ = one($1); }
  ;

class_type_declaration:
    virtual_flag class_type_parameters LIDENT EQUAL class_signature
      { $$ = class_info<class_type>($1, std::move(*$2), std::move(*$3), $5, RULE_SPAN); }
  ;

sequence_expression:
    expression
  | expression SEMI { $$ = relocate_exp($1, RULE_SPAN); }
  | expression SEMI sequence_expression { $$ = mkexp(desc<Pexp_sequence>($1, $3), RULE_SPAN); }
  ;

parameter:
    QUESTION LPAREN label_pattern default_value RPAREN { $$ = scratch<param>("?" + $3->name, $4, $3->pat); }
  | QUESTION label_variable { $$ = scratch<param>("?" + $2->name, nullptr, $2->pat); }
  | OPTLABEL LPAREN optional_pattern default_value RPAREN { $$ = scratch<param>("?" + *$1, $4, $3); }
  | OPTLABEL optional_variable { $$ = scratch<param>("?" + *$1, nullptr, $2); }
  | TILDE LPAREN label_pattern RPAREN { $$ = scratch<param>(std::move($3->name), nullptr, $3->pat); }
  | TILDE label_variable { $$ = scratch<param>(std::move($2->name), nullptr, $2->pat); }
  | LABEL simple_pattern { $$ = scratch<param>(std::move(*$1), nullptr, $2); }
  | simple_pattern { $$ = unlabelled_param($1); }
  ;

optional_variable:
    LIDENT { $$ = mkpat(desc<Ppat_var>(std::move(*$1)), RULE_SPAN); }
  | UNDERSCORE { $$ = mkpat(desc<Ppat_any>(), RULE_SPAN); }
  ;

default_value:
    %empty { EMPTY_RULE; $$ = nullptr; }
  | EQUAL sequence_expression { $$ = $2; }
  ;

label_pattern:
    label_variable
  | label_variable COLON core_type
      { $$ = make<labelled_var>(std::move($1->name), mkpat(desc<Ppat_constraint>($1->pat, $3), RULE_SPAN)); }
  ;

label_variable:
    LIDENT { $$ = make<labelled_var>(*$1, mkpat(desc<Ppat_var>(*$1), RULE_SPAN)); }
  ;

optional_pattern:
    pattern
  | pattern COLON core_type { $$ = mkpat(desc<Ppat_constraint>($1, $3), RULE_SPAN); }
  ;

expression:
    simple_expression
  | simple_expression argument_list { $$ = mkexp(desc<Pexp_apply>($1, taken($2)), RULE_SPAN); }
  | LET rec_flag let_bindings IN sequence_expression { $$ = mkexp(desc<Pexp_let>($2, taken($3), $5), RULE_SPAN); }
  | LET MODULE UIDENT module_binding_body IN sequence_expression
      { $$ = mkexp(desc<Pexp_letmodule>(std::move(*$3), $4, $6), RULE_SPAN); }
  | FUNCTION optional_bar match_cases { $$ = mkexp(desc<Pexp_function>(std::string(), nullptr, taken($3)), RULE_SPAN); }
  | FUN parameter function_tail { $$ = mkexp(param_fun($2, $3), RULE_SPAN); }
  | MATCH sequence_expression WITH optional_bar match_cases { $$ = mkexp(desc<Pexp_match>($2, taken($5)), RULE_SPAN); }
  | TRY sequence_expression WITH optional_bar match_cases { $$ = mkexp(desc<Pexp_try>($2, taken($5)), RULE_SPAN); }
  | TRY sequence_expression WITH error { throw Syntaxerr::Escape_error(); }
  | expression_comma_list %prec below_COMMA { $$ = mkexp(desc<Pexp_tuple>(taken($1)), RULE_SPAN); }
  | constructor_path simple_expression { $$ = mkexp(desc<Pexp_construct>($1, $2, false), RULE_SPAN); }
  | variant_tag simple_expression { $$ = mkexp(desc<Pexp_variant>(std::move(*$1), $2), RULE_SPAN); }
  | IF sequence_expression THEN expression ELSE expression { $$ = mkexp(desc<Pexp_ifthenelse>($2, $4, $6), RULE_SPAN); }
  | IF sequence_expression THEN expression { $$ = mkexp(desc<Pexp_ifthenelse>($2, $4, nullptr), RULE_SPAN); }
  | WHILE sequence_expression DO sequence_expression DONE { $$ = mkexp(desc<Pexp_while>($2, $4), RULE_SPAN); }
  | FOR value_name EQUAL sequence_expression direction_flag sequence_expression DO sequence_expression DONE
      { $$ = mkexp(desc<Pexp_for>(std::move(*$2), $4, $6, $5, $8), RULE_SPAN); }
  | expression COLONCOLON expression { $$ = mkexp(cons_exp($1, $3, RULE_SPAN), RULE_SPAN); }
  | LPAREN COLONCOLON RPAREN LPAREN expression COMMA expression RPAREN { $$ = mkexp(cons_exp($5, $7, RULE_SPAN), RULE_SPAN); }
  | expression INFIXOP0 expression { $$ = infix_apply($1, std::move(*$2), $3, RULE_SPAN, $<b>2); }
  | expression INFIXOP1 expression { $$ = infix_apply($1, std::move(*$2), $3, RULE_SPAN, $<b>2); }
  | expression INFIXOP2 expression { $$ = infix_apply($1, std::move(*$2), $3, RULE_SPAN, $<b>2); }
  | expression INFIXOP3 expression { $$ = infix_apply($1, std::move(*$2), $3, RULE_SPAN, $<b>2); }
  | expression INFIXOP4 expression { $$ = infix_apply($1, std::move(*$2), $3, RULE_SPAN, $<b>2); }
  | expression PLUS expression { $$ = infix_apply($1, spelled::plus, $3, RULE_SPAN, $<b>2); }
  | expression MINUS expression { $$ = infix_apply($1, spelled::minus, $3, RULE_SPAN, $<b>2); }
  | expression MINUSDOT expression { $$ = infix_apply($1, spelled::minus_dot, $3, RULE_SPAN, $<b>2); }
  | expression STAR expression { $$ = infix_apply($1, spelled::star, $3, RULE_SPAN, $<b>2); }
  | expression EQUAL expression { $$ = infix_apply($1, spelled::equal, $3, RULE_SPAN, $<b>2); }
  | expression LESS expression { $$ = infix_apply($1, spelled::less, $3, RULE_SPAN, $<b>2); }
  | expression GREATER expression { $$ = infix_apply($1, spelled::greater, $3, RULE_SPAN, $<b>2); }
  | expression OR expression { $$ = infix_apply($1, spelled::or_word, $3, RULE_SPAN, $<b>2); }
  | expression BARBAR expression { $$ = infix_apply($1, spelled::bar_bar, $3, RULE_SPAN, $<b>2); }
  | expression AMPERSAND expression { $$ = infix_apply($1, spelled::amper, $3, RULE_SPAN, $<b>2); }
  | expression AMPERAMPER expression { $$ = infix_apply($1, spelled::amper_amper, $3, RULE_SPAN, $<b>2); }
  | expression COLONEQUAL expression { $$ = infix_apply($1, spelled::colon_equal, $3, RULE_SPAN, $<b>2); }
  | minus_sign expression %prec prec_unary_minus { $$ = unary_minus(*$1, $2, RULE_SPAN, $<b>1); }
  | simple_expression DOT field_path LESSMINUS expression { $$ = mkexp(desc<Pexp_setfield>($1, $3, $5), RULE_SPAN); }
  | simple_expression DOT LPAREN sequence_expression RPAREN LESSMINUS expression
      { $$ = access_apply(spelled::array_module, access::set, {$1, $4, $7}, RULE_SPAN); }
  | simple_expression DOT LBRACKET sequence_expression RBRACKET LESSMINUS expression
      { $$ = access_apply(spelled::string_module, access::set, {$1, $4, $7}, RULE_SPAN); }
  | simple_expression DOT LBRACE expression RBRACE LESSMINUS expression { $$ = bigarray_set_expr($1, $4, $7, RULE_SPAN); }
  | field_name LESSMINUS expression { $$ = mkexp(desc<Pexp_setinstvar>(std::move(*$1), $3), RULE_SPAN); }
  | ASSERT simple_expression { $$ = assert_expr($2, RULE_SPAN); }
  | ASSERT EXCEPTION simple_expression { $$ = mkexp(desc<Pexp_assertexception>($3), RULE_SPAN); }
  | LAZY simple_expression { $$ = mkexp(desc<Pexp_lazy>($2), RULE_SPAN); }
  | OBJECT class_structure END { $$ = mkexp(desc<Pexp_object>(std::move(*$2)), RULE_SPAN); }
  | OBJECT class_structure error { raise_unclosed("object", $<b>1, "end", ctx.error_loc()); }
  | TYPEDECL value_path { $$ = mkexp(desc<Pexp_typedecl>($2), RULE_SPAN); }
  ;

simple_expression:
    value_path { $$ = mkexp(desc<Pexp_ident>($1), RULE_SPAN); }
  | constant { $$ = mkexp(ctx.literal_exp(), RULE_SPAN); }
  | constructor_path { $$ = mkexp(desc<Pexp_construct>($1, nullptr, false), RULE_SPAN); }
  | variant_tag { $$ = mkexp(desc<Pexp_variant>(std::move(*$1), nullptr), RULE_SPAN); }
  | LPAREN sequence_expression RPAREN { $$ = relocate_exp($2, RULE_SPAN); }
  | LPAREN sequence_expression error { raise_unclosed("(", $<b>1, ")", ctx.error_loc()); }
  | BEGIN sequence_expression END { $$ = relocate_exp($2, RULE_SPAN); }
  | BEGIN END { $$ = mkexp(desc<Pexp_construct>(lident(spelled::unit), nullptr, false), RULE_SPAN); }
  | BEGIN sequence_expression error { raise_unclosed("begin", $<b>1, "end", ctx.error_loc()); }
  | LPAREN sequence_expression type_coercion RPAREN { $$ = mkexp(desc<Pexp_constraint>($2, $3->ty, $3->co), RULE_SPAN); }
  | REGEXP { $$ = mkexp(desc<Pexp_regexp>(std::move(*$1)), RULE_SPAN); }
  | simple_expression DOT field_path { $$ = mkexp(desc<Pexp_field>($1, $3), RULE_SPAN); }
  | simple_expression DOT LPAREN sequence_expression RPAREN { $$ = access_apply(spelled::array_module, access::get, {$1, $4}, RULE_SPAN); }
  | simple_expression DOT LPAREN sequence_expression error { raise_unclosed("(", $<b>3, ")", ctx.error_loc()); }
  | simple_expression DOT LBRACKET sequence_expression RBRACKET { $$ = access_apply(spelled::string_module, access::get, {$1, $4}, RULE_SPAN); }
  | simple_expression DOT LBRACKET sequence_expression error { raise_unclosed("[", $<b>3, "]", ctx.error_loc()); }
  | simple_expression DOT LBRACE expression RBRACE { $$ = bigarray_get_expr($1, $4, RULE_SPAN); }
  | simple_expression DOT LBRACE expression_comma_list error { raise_unclosed("{", $<b>3, "}", ctx.error_loc()); }
  | LBRACE record_body RBRACE { $$ = mkexp(desc<Pexp_record>(std::move($2->fields), $2->base), RULE_SPAN); }
  | LBRACE record_body error { raise_unclosed("{", $<b>1, "}", ctx.error_loc()); }
  | LBRACKETBAR expression_semi_list optional_semi BARRBRACKET { $$ = mkexp(desc<Pexp_array>(taken($2)), RULE_SPAN); }
  | LBRACKETBAR expression_semi_list optional_semi error { raise_unclosed("[|", $<b>1, "|]", ctx.error_loc()); }
  | LBRACKETBAR BARRBRACKET { $$ = mkexp(desc<Pexp_array>(Parsetree::list<expression*>{}), RULE_SPAN); }
  | LBRACKET expression_semi_list optional_semi RBRACKET { $$ = relocate_exp(list_expr(*$2, RULE_SPAN), RULE_SPAN); }
  | LBRACKET expression_semi_list optional_semi error { raise_unclosed("[", $<b>1, "]", ctx.error_loc()); }
  | PREFIXOP simple_expression { $$ = mkexp(desc<Pexp_apply>(operator_ident(*$1, $<b>1), args_of({$2})), RULE_SPAN); }
  | NEW class_path { $$ = mkexp(desc<Pexp_new>($2), RULE_SPAN); }
  | LBRACELESS override_fields optional_semi GREATERRBRACE { $$ = mkexp(desc<Pexp_override>(std::move(*$2)), RULE_SPAN); }
  | LBRACELESS override_fields optional_semi error { raise_unclosed("{<", $<b>1, ">}", ctx.error_loc()); }
  | LBRACELESS GREATERRBRACE { $$ = mkexp(desc<Pexp_override>(Parsetree::list<override_field>{}), RULE_SPAN); }
  | simple_expression SHARP field_name { $$ = mkexp(desc<Pexp_send>($1, std::move(*$3)), RULE_SPAN); }
  | LBRACKETCOLON arrow_core_type COLONRBRACKET { $$ = mkexp(desc<Pexp_rtype>($2), RULE_SPAN); }
  | LBRACKETCOLON arrow_core_type error { raise_unclosed("[:", $<b>1, ":]", ctx.error_loc()); }
  ;

argument_list:
    argument { $$ = one(taken($1)); }
  | argument_list argument { $$ = push($1, taken($2)); }
  ;

argument:
    simple_expression { $$ = unlabelled_arg($1); }
  | labelled_argument
  ;

labelled_argument:
    LABEL simple_expression { $$ = scratch<label_arg>(std::move(*$1), $2); }
  | TILDE punned_label { $$ = $2; }
  | QUESTION punned_label { $$ = scratch<label_arg>("?" + $2->lbl, $2->exp); }
  | OPTLABEL simple_expression { $$ = scratch<label_arg>("?" + *$1, $2); }
  ;

punned_label:
    LIDENT { $$ = scratch<label_arg>(*$1, mkexp(desc<Pexp_ident>(Longident::Lident(*$1)), RULE_SPAN)); }
  ;

let_bindings:
    let_binding { $$ = one(taken($1)); }
  | let_bindings AND let_binding { $$ = push($1, taken($3)); }
  ;

let_binding:
    value_name value_binding_tail { $$ = scratch<binding>(mkpat(desc<Ppat_var>(std::move(*$1)), $1.at($<b>1)), $2); }
  | pattern EQUAL sequence_expression { $$ = scratch<binding>($1, $3); }
  | value_name EQUAL GENERIC optional_bar generic_cases
      { $$ = scratch<binding>(mkpat(desc<Ppat_var>(std::move(*$1)), $1.at($<b>1)), mkexp(desc<Pexp_generic>(std::move(*$5)), RULE_SPAN)); }
  ;

value_binding_tail:
    function_binding_tail
  | type_coercion EQUAL sequence_expression { $$ = ghost_exp(desc<Pexp_constraint>($3, $1->ty, $1->co), RULE_SPAN); }
  ;

function_binding_tail:
    EQUAL sequence_expression { $$ = $2; }
  | parameter value_binding_tail { $$ = ghost_exp(param_fun($1, $2), RULE_SPAN); }
  ;

match_cases:
    pattern case_body { $$ = one(binding{$1, $2}); }
  | match_cases BAR pattern case_body { $$ = push($1, binding{$3, $4}); }
  ;

function_tail:
    case_body
  | parameter function_tail { $$ = ghost_exp(param_fun($1, $2), RULE_SPAN); }
  ;

case_body:
    MINUSGREATER sequence_expression { $$ = $2; }
  | WHEN sequence_expression MINUSGREATER sequence_expression { $$ = mkexp(desc<Pexp_when>($2, $4), RULE_SPAN); }
  ;

expression_comma_list:
    expression_comma_list COMMA expression { $$ = push($1, $3); }
  | expression COMMA expression { $$ = two($1, $3); }
  ;

record_body:
    simple_expression WITH record_fields optional_semi { $$ = make<record_body>($1, std::move(*$3)); }
  | record_fields optional_semi { $$ = make<record_body>(nullptr, std::move(*$1)); }
  ;

record_fields:
    field_path EQUAL expression { $$ = one(exp_field{$1, $3}); }
  | record_fields SEMI field_path EQUAL expression { $$ = push($1, exp_field{$3, $5}); }
  ;

override_fields:
    field_name EQUAL expression { $$ = one(override_field{std::move(*$1), $3}); }
  | override_fields SEMI field_name EQUAL expression { $$ = push($1, override_field{std::move(*$3), $5}); }
  ;

expression_semi_list:
    expression { $$ = one($1); }
  | expression_semi_list SEMI expression { $$ = push($1, $3); }
  ;

type_coercion:
    COLON core_type { $$ = make<coercion>($2, nullptr); }
  | COLON core_type COLONGREATER core_type { $$ = make<coercion>($2, $4); }
  | COLONGREATER core_type { $$ = make<coercion>(nullptr, $2); }
  | COLON error { throw Syntaxerr::Escape_error(); }
  | COLONGREATER error { throw Syntaxerr::Escape_error(); }
  ;

generic_cases:
    sequence_expression { $$ = one(generic_case{nullptr, $1}); }
  | generic_cases BAR sequence_expression { $$ = push($1, generic_case{nullptr, $3}); }
  | generic_case_type generic_case_body { $$ = one(generic_case{$1, $2}); }
  | generic_cases BAR generic_case_type generic_case_body { $$ = push($1, generic_case{$3, $4}); }
  ;

generic_case_type:
    COLON core_type { $$ = $2; }
  ;

generic_case_body:
    EQUALGREATER sequence_expression { $$ = $2; }
  ;

pattern:
    simple_pattern
  | pattern AS value_name { $$ = mkpat(desc<Ppat_alias>($1, std::move(*$3)), RULE_SPAN); }
  | pattern_comma_list %prec below_COMMA { $$ = mkpat(desc<Ppat_tuple>(taken($1)), RULE_SPAN); }
  | constructor_path pattern %prec prec_constr_appl { $$ = mkpat(desc<Ppat_construct>($1, $2, false), RULE_SPAN); }
  | variant_tag pattern %prec prec_constr_appl { $$ = mkpat(desc<Ppat_variant>(std::move(*$1), $2), RULE_SPAN); }
  | pattern COLONCOLON pattern { $$ = mkpat(cons_pat($1, $3, RULE_SPAN), RULE_SPAN); }
  | LPAREN COLONCOLON RPAREN LPAREN pattern COMMA pattern RPAREN { $$ = mkpat(cons_pat($5, $7, RULE_SPAN), RULE_SPAN); }
  | pattern BAR pattern { $$ = mkpat(desc<Ppat_or>($1, $3), RULE_SPAN); }
  ;

simple_pattern:
    value_name { $$ = mkpat(desc<Ppat_var>(std::move(*$1)), RULE_SPAN); }
  | UNDERSCORE { $$ = mkpat(desc<Ppat_any>(), RULE_SPAN); }
  | signed_constant { $$ = mkpat(ctx.literal_pat(), RULE_SPAN); }
  | CHAR DOTDOT CHAR { $$ = char_range_pat($1, $3, RULE_SPAN); }
  | constructor_path { $$ = mkpat(desc<Ppat_construct>($1, nullptr, false), RULE_SPAN); }
  | variant_tag { $$ = mkpat(desc<Ppat_variant>(std::move(*$1), nullptr), RULE_SPAN); }
  | SHARP type_path { $$ = mkpat(desc<Ppat_type>($2), RULE_SPAN); }
  | LBRACE record_pattern_fields optional_semi RBRACE { $$ = mkpat(desc<Ppat_record>(std::move(*$2)), RULE_SPAN); }
  | LBRACE record_pattern_fields optional_semi error { raise_unclosed("{", $<b>1, "}", ctx.error_loc()); }
  | LBRACKET pattern_semi_list optional_semi RBRACKET { $$ = relocate_pat(list_pat(*$2, RULE_SPAN), RULE_SPAN); }
  | LBRACKET pattern_semi_list optional_semi error { raise_unclosed("[", $<b>1, "]", ctx.error_loc()); }
  | LBRACKETBAR pattern_semi_list optional_semi BARRBRACKET { $$ = mkpat(desc<Ppat_array>(taken($2)), RULE_SPAN); }
  | LBRACKETBAR BARRBRACKET { $$ = mkpat(desc<Ppat_array>(Parsetree::list<pattern*>{}), RULE_SPAN); }
  | LBRACKETBAR pattern_semi_list optional_semi error { raise_unclosed("[|", $<b>1, "|]", ctx.error_loc()); }
  | LBRACKETCOLON arrow_core_type COLONRBRACKET { $$ = mkpat(desc<Ppat_rtype>($2), RULE_SPAN); }
  | LBRACKETCOLON arrow_core_type error { raise_unclosed("[:", $<b>1, ":]", ctx.error_loc()); }
  | LPAREN pattern RPAREN { $$ = relocate_pat($2, RULE_SPAN); }
  | LPAREN pattern error { raise_unclosed("(", $<b>1, ")", ctx.error_loc()); }
  | LPAREN pattern COLON core_type RPAREN { $$ = mkpat(desc<Ppat_constraint>($2, $4), RULE_SPAN); }
  | LPAREN pattern COLON core_type error { raise_unclosed("(", $<b>1, ")", ctx.error_loc()); }
  ;

pattern_comma_list:
    pattern_comma_list COMMA pattern { $$ = push($1, $3); }
  | pattern COMMA pattern { $$ = two($1, $3); }
  ;

pattern_semi_list:
    pattern { $$ = one($1); }
  | pattern_semi_list SEMI pattern { $$ = push($1, $3); }
  ;

record_pattern_fields:
    field_path EQUAL pattern { $$ = one(pat_field{$1, $3}); }
  | record_pattern_fields SEMI field_path EQUAL pattern { $$ = push($1, pat_field{$3, $5}); }
  ;

primitive_names:
    STRING { $$ = one(Asttypes::interned(*$1)); }
  | STRING primitive_names { $$ = push_front($2, std::move(*$1)); }
  ;

type_declarations:
    type_declaration { $$ = one(std::move(*$1)); }
  | type_declarations AND type_declaration { $$ = push($1, std::move(*$3)); }
  ;

type_declaration:
    type_parameters LIDENT type_kind type_constraints { $$ = type_def(std::move(*$2), *$1, *$3, std::move(*$4), RULE_SPAN); }
  ;

type_constraints:
    type_constraints CONSTRAINT type_equation { $$ = push($1, *$3); }
  | %empty { EMPTY_RULE; $$ = empty_list<type_constraint>(); }
  ;

type_kind:
    %empty { EMPTY_RULE; $$ = make<kind_manifest>(type_kind{}, nullptr); }
  | EQUAL core_type { $$ = make<kind_manifest>(type_kind{}, $2); }
  | EQUAL constructor_declarations
      { $$ = make<kind_manifest>(variant_kind(std::move(*$2), AT::private_flag::Public), nullptr); }
  | EQUAL PRIVATE constructor_declarations
      { $$ = make<kind_manifest>(variant_kind(std::move(*$3), AT::private_flag::Private), nullptr); }
  | EQUAL private_flag BAR constructor_declarations
      { $$ = make<kind_manifest>(variant_kind(std::move(*$4), $2), nullptr); }
  | EQUAL private_flag LBRACE label_declarations optional_semi RBRACE
      { $$ = make<kind_manifest>(record_kind(std::move(*$4), $2), nullptr); }
  | EQUAL core_type EQUAL private_flag optional_bar constructor_declarations
      { $$ = make<kind_manifest>(variant_kind(std::move(*$6), $4), $2); }
  | EQUAL core_type EQUAL private_flag LBRACE label_declarations optional_semi RBRACE
      { $$ = make<kind_manifest>(record_kind(std::move(*$6), $4), $2); }
  | EQUAL PRIVATE core_type { $$ = make<kind_manifest>(kind_of(type_kind::Tag::Ptype_private), $3); }
  ;

type_parameters:
    %empty { EMPTY_RULE; $$ = empty_list<tparam>(); }
  | type_parameter { $$ = one(std::move(*$1)); }
  | LPAREN type_parameter_list RPAREN { $$ = $2; }
  ;

type_parameter:
    variance QUOTE any_ident { $$ = make<tparam>(std::move(*$3), $1); }
  ;

variance:
    %empty { EMPTY_RULE; $$ = variance{false, false}; }
  | PLUS { $$ = variance{true, false}; }
  | MINUS { $$ = variance{false, true}; }
  ;

type_parameter_list:
    type_parameter { $$ = one(std::move(*$1)); }
  | type_parameter_list COMMA type_parameter { $$ = push($1, std::move(*$3)); }
  ;

constructor_declarations:
    constructor_declaration { $$ = one(std::move(*$1)); }
  | constructor_declarations BAR constructor_declaration { $$ = push($1, std::move(*$3)); }
  ;

constructor_declaration:
    constructor_name constructor_arguments { $$ = make<constructor_decl>(std::move(*$1), std::move(*$2), rloc(RULE_SPAN)); }
  ;

constructor_arguments:
    %empty { EMPTY_RULE; $$ = empty_list<core_type*>(); }
  | OF core_type_star_list { $$ = $2; }
  ;

label_declarations:
    label_declaration { $$ = one(std::move(*$1)); }
  | label_declarations SEMI label_declaration { $$ = push($1, std::move(*$3)); }
  ;

label_declaration:
    mutable_flag field_name COLON method_type { $$ = make<label_decl>(std::move(*$2), $1, $4, rloc(RULE_SPAN)); }
  ;

with_constraints:
    with_constraint { $$ = one(*$1); }
  | with_constraints AND with_constraint { $$ = push($1, *$3); }
  ;

with_constraint:
    TYPE type_parameters field_path with_type_binder core_type type_constraints
      { $$ = with_type($3, *$2, std::move(*$6), $4, $5, RULE_SPAN); }
  | MODULE module_path EQUAL extended_module_path { $$ = with_module($2, $4); }
  ;

with_type_binder:
    EQUAL { $$ = type_kind::Tag::Ptype_abstract; }
  | EQUAL PRIVATE { $$ = type_kind::Tag::Ptype_private; }
  ;

type_variable_list:
    QUOTE any_ident { $$ = one(Asttypes::interned(*$2)); }
  | type_variable_list QUOTE any_ident { $$ = push($1, std::move(*$3)); }
  ;

method_type:
    core_type { $$ = mktyp(desc<Ptyp_poly>(Parsetree::list<Asttypes::interned>{}, $1), RULE_SPAN); }
  | type_variable_list DOT core_type { $$ = mktyp(desc<Ptyp_poly>(std::move(*$1), $3), RULE_SPAN); }
  ;

core_type:
    arrow_core_type
  | arrow_core_type AS QUOTE any_ident { $$ = mktyp(desc<Ptyp_alias>($1, std::move(*$4)), RULE_SPAN); }
  ;

arrow_core_type:
    tuple_core_type
  | QUESTION LIDENT COLON arrow_core_type MINUSGREATER arrow_core_type
      { $$ = mktyp(desc<Ptyp_arrow>("?" + *$2, option_type($4), $6), RULE_SPAN); }
  | OPTLABEL arrow_core_type MINUSGREATER arrow_core_type
      { $$ = mktyp(desc<Ptyp_arrow>("?" + *$1, option_type($2), $4), RULE_SPAN); }
  | LIDENT COLON arrow_core_type MINUSGREATER arrow_core_type
      { $$ = mktyp(desc<Ptyp_arrow>(std::move(*$1), $3, $5), RULE_SPAN); }
  | arrow_core_type MINUSGREATER arrow_core_type { $$ = mktyp(desc<Ptyp_arrow>(std::string(), $1, $3), RULE_SPAN); }
  ;

simple_core_type:
    atomic_core_type
  | LPAREN core_type_comma_list RPAREN { if ($2->size() != 1) throw Parse_error(); $$ = (*$2)[0]; }
  ;

atomic_core_type:
    QUOTE any_ident { $$ = mktyp(desc<Ptyp_var>(std::move(*$2)), RULE_SPAN); }
  | INFIXOP1 value_path { if (*$1 != "^") throw Parse_error(); $$ = mktyp(desc<Ptyp_lident>($2), RULE_SPAN); }
  | UNDERSCORE { $$ = mktyp(desc<Ptyp_any>(), RULE_SPAN); }
  | type_path { $$ = mktyp(desc<Ptyp_constr>($1, Parsetree::list<core_type*>{}), RULE_SPAN); }
  | atomic_core_type type_path { $$ = mktyp(desc<Ptyp_constr>($2, Parsetree::list<core_type*>::of_one($1)), RULE_SPAN); }
  | LPAREN core_type_comma_list RPAREN type_path { $$ = mktyp(desc<Ptyp_constr>($4, std::move(*$2)), RULE_SPAN); }
  | LESS method_list GREATER { $$ = mktyp(desc<Ptyp_object>(std::move(*$2)), RULE_SPAN); }
  | LESS GREATER { $$ = mktyp(desc<Ptyp_object>(Parsetree::list<core_field_type*>{}), RULE_SPAN); }
  | SHARP class_path present_tags
      { $$ = mktyp(desc<Ptyp_class>($2, Parsetree::list<core_type*>{}, std::move(*$3)), RULE_SPAN); }
  | atomic_core_type SHARP class_path present_tags
      { $$ = mktyp(desc<Ptyp_class>($3, Parsetree::list<core_type*>::of_one($1), std::move(*$4)), RULE_SPAN); }
  | LPAREN core_type_comma_list RPAREN SHARP class_path present_tags
      { $$ = mktyp(desc<Ptyp_class>($5, std::move(*$2), std::move(*$6)), RULE_SPAN); }
  | LBRACKET tag_field RBRACKET
      { $$ = mktyp(desc<Ptyp_variant>(Parsetree::list<row_field>{std::move(*$2)}, true, std::nullopt), RULE_SPAN); }
  | LBRACKET BAR row_field_list RBRACKET { $$ = mktyp(desc<Ptyp_variant>(std::move(*$3), true, std::nullopt), RULE_SPAN); }
  | LBRACKET row_field BAR row_field_list RBRACKET
      { $$ = mktyp(desc<Ptyp_variant>(std::move(*push_front($4, std::move(*$2))), true, std::nullopt), RULE_SPAN); }
  | LBRACKETGREATER optional_bar row_field_list RBRACKET
      { $$ = mktyp(desc<Ptyp_variant>(std::move(*$3), false, std::nullopt), RULE_SPAN); }
  | LBRACKETGREATER RBRACKET { $$ = mktyp(desc<Ptyp_variant>(Parsetree::list<row_field>{}, false, std::nullopt), RULE_SPAN); }
  | LBRACKETLESS optional_bar row_field_list RBRACKET
      { $$ = mktyp(desc<Ptyp_variant>(std::move(*$3), true, present({})), RULE_SPAN); }
  | LBRACKETLESS optional_bar row_field_list GREATER tag_list RBRACKET
      { $$ = mktyp(desc<Ptyp_variant>(std::move(*$3), true, present(std::move(*$5))), RULE_SPAN); }
  ;

row_field_list:
    row_field { $$ = one(std::move(*$1)); }
  | row_field_list BAR row_field { $$ = push($1, std::move(*$3)); }
  ;

row_field:
    tag_field
  | atomic_core_type { $$ = make<row_field>(row_field{row_field::Tag::Rinherit, std::string(), false, {}, $1}); }
  ;

tag_field:
    variant_tag OF optional_ampersand ampersand_type_list
      { $$ = make<row_field>(row_field::Tag::Rtag, std::move(*$1), $3, std::move(*$4), nullptr); }
  | variant_tag { $$ = make<row_field>(row_field{row_field::Tag::Rtag, std::move(*$1), true, {}, nullptr}); }
  ;

optional_ampersand:
    AMPERSAND { $$ = true; }
  | %empty { EMPTY_RULE; $$ = false; }
  ;

ampersand_type_list:
    core_type { $$ = one($1); }
  | ampersand_type_list AMPERSAND core_type { $$ = push($1, $3); }
  ;

present_tags:
    LBRACKETGREATER tag_list RBRACKET { $$ = $2; }
  | %empty { EMPTY_RULE; $$ = empty_list<Asttypes::interned>(); }
  ;

tag_list:
    variant_tag { $$ = one(Asttypes::interned(*$1)); }
  | tag_list variant_tag { $$ = push($1, std::move(*$2)); }
  ;

tuple_core_type:
    simple_core_type
  | simple_core_type STAR core_type_star_list { $$ = mktyp(desc<Ptyp_tuple>(std::move(*push_front($3, $1))), RULE_SPAN); }
  ;

core_type_comma_list:
    core_type { $$ = one($1); }
  | core_type_comma_list COMMA core_type { $$ = push($1, $3); }
  ;

core_type_star_list:
    simple_core_type { $$ = one($1); }
  | core_type_star_list STAR simple_core_type { $$ = push($1, $3); }
  ;

method_list:
    method_field SEMI method_list { $$ = push_front($3, $1); }
  | method_field optional_semi { $$ = one($1); }
  | DOTDOT { $$ = one(mkfield(core_field_desc{core_field_desc::Tag::Pfield_var, std::string(), nullptr}, RULE_SPAN)); }
  ;

method_field:
    field_name COLON method_type
      { $$ = mkfield(core_field_desc{core_field_desc::Tag::Pfield, std::move(*$1), $3}, RULE_SPAN); }
  ;

field_name:
    LIDENT
  ;

generic_value_type:
    konstraint_type
  | LBRACKETBAR overload_list BARRBRACKET { $$ = mktyp(desc<Ptyp_overload>(std::move(*$2)), RULE_SPAN); }
  | generic_value_type AS QUOTE any_ident { $$ = mktyp(desc<Ptyp_alias>($1, std::move(*$4)), RULE_SPAN); }
  ;

konstraint_type:
    arrow_core_type
  | LBRACE konstraint_elems RBRACE EQUALGREATER arrow_core_type
      { $$ = mktyp(desc<Ptyp_konst>(std::move(*$2), $5), RULE_SPAN); }
  ;

konstraint_elems:
    konstraint_elem { $$ = one(*$1); }
  | konstraint_elems COMMA konstraint_elem { $$ = push($1, *$3); }
  ;

konstraint_elem:
    QUOTE any_ident { $$ = make<konst_elem>(mktyp(desc<Ptyp_var>(std::move(*$2)), RULE_SPAN), nullptr); }
  | core_type LESS generic_value_type { $$ = make<konst_elem>($1, $3); }
  ;

overload_list:
    konstraint_type { $$ = one($1); }
  | overload_list BAR konstraint_type { $$ = push($1, $3); }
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
    constant
  | MINUS INT { $$ = ctx.literal(constant::Tag::Const_int, neg_int31($2)); }
  | MINUS FLOAT { $$ = ctx.literal(constant::Tag::Const_float, "-" + *$2); }
  | MINUS INT32 { $$ = ctx.literal(constant::Tag::Const_int32, neg_int32($2)); }
  | MINUS INT64 { $$ = ctx.literal(constant::Tag::Const_int64, neg_int64(*$2)); }
  | MINUS NATIVEINT { $$ = ctx.literal(constant::Tag::Const_nativeint, neg_int32($2)); }
  ;

any_ident:
    UIDENT
  | LIDENT
  ;

value_name:
    LIDENT { $$ = value_name::of_ident($1); }
  | LPAREN operator_name RPAREN { $$ = value_name::of_operator($2, RULE_SPAN.e); }
  ;

operator_name:
    PREFIXOP
  | INFIXOP0
  | INFIXOP1
  | INFIXOP2
  | INFIXOP3
  | INFIXOP4
  | PLUS { $$ = text("+"); }
  | MINUS { $$ = text("-"); }
  | MINUSDOT { $$ = text("-."); }
  | STAR { $$ = text("*"); }
  | EQUAL { $$ = text("="); }
  | LESS { $$ = text("<"); }
  | GREATER { $$ = text(">"); }
  | OR { $$ = text("or"); }
  | BARBAR { $$ = text("||"); }
  | AMPERSAND { $$ = text("&"); }
  | AMPERAMPER { $$ = text("&&"); }
  | COLONEQUAL { $$ = text(":="); }
  ;

constructor_name:
    UIDENT
  | LPAREN RPAREN { $$ = text("()"); }
  | COLONCOLON { $$ = text("::"); }
  | FALSE { $$ = text("false"); }
  | TRUE { $$ = text("true"); }
  ;

value_path:
    value_name { $$ = lident(std::move(*$1)); }
  | module_path DOT value_name { $$ = ldot($1, std::move(*$3)); }
  ;

constructor_path:
    module_path
  | LBRACKET RBRACKET { $$ = lident(spelled::nil); }
  | LPAREN RPAREN { $$ = lident(spelled::unit); }
  | FALSE { $$ = lident(spelled::false_word); }
  | TRUE { $$ = lident(spelled::true_word); }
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
    SHARP any_ident { $$ = top_dir(std::move(*$2), directive_argument{}); }
  | SHARP any_ident STRING
      { directive_argument a; a.tag = directive_argument::Tag::Pdir_string; a.str = std::move(*$3);
        $$ = top_dir(std::move(*$2), std::move(a)); }
  | SHARP any_ident INT
      { directive_argument a; a.tag = directive_argument::Tag::Pdir_int; a.num = $3;
        $$ = top_dir(std::move(*$2), std::move(a)); }
  | SHARP any_ident value_path
      { directive_argument a; a.tag = directive_argument::Tag::Pdir_ident; a.lid = $3;
        $$ = top_dir(std::move(*$2), std::move(a)); }
  | SHARP any_ident FALSE { $$ = top_dir(std::move(*$2), bool_arg(false)); }
  | SHARP any_ident TRUE { $$ = top_dir(std::move(*$2), bool_arg(true)); }
  ;

variant_tag:
    BACKQUOTE any_ident { $$ = $2; }
  ;

rec_flag:
    %empty { EMPTY_RULE; $$ = AT::rec_flag::Nonrecursive; }
  | REC { $$ = AT::rec_flag::Recursive; }
  ;

direction_flag:
    TO { $$ = AT::direction_flag::Upto; }
  | DOWNTO { $$ = AT::direction_flag::Downto; }
  ;

private_flag:
    %empty { EMPTY_RULE; $$ = AT::private_flag::Public; }
  | PRIVATE { $$ = AT::private_flag::Private; }
  ;

mutable_flag:
    %empty { EMPTY_RULE; $$ = AT::mutable_flag::Immutable; }
  | MUTABLE { $$ = AT::mutable_flag::Mutable; }
  ;

virtual_flag:
    %empty { EMPTY_RULE; $$ = AT::virtual_flag::Concrete; }
  | VIRTUAL { $$ = AT::virtual_flag::Virtual; }
  ;

optional_bar:
    %empty { EMPTY_RULE; }
  | BAR
  ;

optional_semi:
    %empty { EMPTY_RULE; }
  | SEMI
  ;

minus_sign:
    MINUS { $$ = text("-"); }
  | MINUSDOT { $$ = text("-."); }
  ;

entry_point:
    START_IMPLEMENTATION implementation { ctx.set_result(std::move(*$2)); YYACCEPT; }
  | START_INTERFACE interface { ctx.set_result(std::move(*$2)); YYACCEPT; }
  | START_TOPLEVEL_PHRASE toplevel_phrase { ctx.set_result($2); YYACCEPT; }
  | START_PHRASE_FILE phrase_file { ctx.set_result(std::move(*$2)); YYACCEPT; }
  ;

%%
