                                                            -*- C++ -*-
# The parser's own LALR(1) loop: a Bison skeleton that reads Bison's tables
# and the grammar's actions and drives them with a loop made to keep its few
# live values in registers.
#
# How the loop works. The parser keeps one stack of slots, each holding a
# state and the value of the symbol that entered it; the loop's only live
# values are the top state and the pointer to its slot. A reduction computes
# the state it goes to before the rule's action runs, from the slot under the
# rule's symbols, and stores it at once in the slot that the rule's value
# takes, which is the slot of its first symbol: the action writes $$ in
# place, a rule without action leaves its first symbol's value as its own
# ($$ = $1 costs nothing), and after the action the loop reloads the state
# from that slot, so nothing but the stack pointer lives across the action.
# A state whose only action is a rule of one symbol without action (a state
# Bison reduces without a lookahead) is never entered: the goto that would
# enter it goes on at once with that rule's left-hand side, since the value
# stays as it is. The parse behaves as Bison's own yacc skeleton does, in
# what it reads and when, where it detects an error and how it recovers
# (the error token, three tokens to shift before errors are reported again).
#
# What the grammar may use: an impure interface (the lookahead yychar, its
# value yylval and yynerrs are globals), %param or %parse-param, %code
# blocks, %initial-action, YYACCEPT, YYABORT, YYERROR, YYNOMEM, yyerrok,
# yyclearin; no locations, no %destructor, no push parser, no LAC. The
# grammar's %code top may define YYINITDEPTH (the slots of the stack in the
# parser's frame) and yyoverflow(Stack, Used_bytes, Depth), which grows the
# stack in place of the parser: Stack is the address of the pointer to the
# slots, Used_bytes what they hold, Depth the address of the number of
# slots, doubled by a growth; it runs YYNOMEM when the stack may not grow.

m4_include(b4_skeletonsdir/[c.m4])

# The interface is the impure one, without locations.
m4_define([b4_pure_flag], [[0]])
m4_define([b4_pure_if], [$2])
b4_locations_if([b4_complain([[the parser's skeleton does not keep locations]])])
# A token's number is its symbol's, which the loop looks up in the tables.
b4_api_token_raw_if([], [b4_complain([[the parser's skeleton needs %define api.token.raw]])])

m4_define([b4_yyerror_args],
[m4_ifset([b4_parse_param], [b4_args(b4_parse_param), ])])

# $$ is written in place, in the slot of the rule's first symbol; $N is read
# from the N-th slot of the rule, yysp[N - 1] once yysp points at $$'s slot.
m4_define([b4_lhs_value],
[b4_symbol_value([yyval], [$1], [$2])])
m4_define([b4_rhs_value],
[b4_symbol_value([yysp@{b4_subtract([$2], [1])@}.yyv], [$3], [$4])])

# The table of the rules that have an action: the case labels of the
# actions' switch, and nothing else.
m4_define([b4_case_label], [[case $1:]])
m4_define([b4_action_case_labels],
[m4_pushdef([b4_case], m4_defn([b4_case_label]))b4_user_actions[]m4_popdef([b4_case])])

# A table of Bison's, as a constant expression.
m4_define([b4_table_define],
[static constexpr b4_int_type_for([$2]) yy$1[[]] = {
  $2
};])

b4_header_if([[
]b4_output_begin([b4_spec_header_file])[
// The parser's interface, written by Bison from the grammar.
]b4_cpp_guard_open([b4_spec_mapped_header_file])[
]b4_percent_code_get([[requires]])[
]b4_token_enums[
]b4_declare_yylstype[
int yyparse (]b4_formals(b4_parse_param)[);
]b4_percent_code_get([[provides]])[
]b4_cpp_guard_close([b4_spec_mapped_header_file])[
]b4_output_end[
]])

b4_output_begin([b4_parser_file_name])[
// The parser, written by Bison from the grammar.
]b4_percent_code_get([[top]])[
#include <cstddef>
#include <cstdint>
]b4_user_pre_prologue[
]b4_header_if([[#include "@basename(]b4_spec_header_file[@)"]],
[b4_percent_code_get([[requires]])
b4_token_enums
b4_declare_yylstype
int yyparse (b4_formals(b4_parse_param));
b4_percent_code_get([[provides]])])[
]b4_user_post_prologue[
]b4_percent_code_get[

#define YY_(Msgid) Msgid

#ifndef YYINITDEPTH
# define YYINITDEPTH 200
#endif

namespace {

// Bison's tables (see Bison's manual on the parser's tables): per state, the
// offset of its actions in yytable (yypact) and its default rule (yydefact);
// per nonterminal, the offset of its gotos (yypgoto) and its default goto
// (yydefgoto); per rule, its left-hand side (yyr1) and its length (yyr2).
]b4_table_define([pact], [b4_pact])[
]b4_table_define([defact], [b4_defact])[
]b4_table_define([pgoto], [b4_pgoto])[
]b4_table_define([defgoto], [b4_defgoto])[
]b4_table_define([table], [b4_table])[
]b4_table_define([check], [b4_check])[
]b4_table_define([r1], [b4_r1])[
]b4_table_define([r2], [b4_r2])[

constexpr int YYFINAL = ]b4_final_state_number[;
constexpr int YYLAST = ]b4_last[;
constexpr int YYNTOKENS = ]b4_tokens_number[;
constexpr int YYNSTATES = ]b4_states_number[;
constexpr int YYNRULES = ]b4_rules_number[;
constexpr int YYPACT_NINF = ]b4_pact_ninf[;
constexpr int YYTABLE_NINF = ]b4_table_ninf[;
constexpr int YYSYMBOL_YYerror = ]b4_symbol(error, number)[;

// The state entered from `state` by the nonterminal `lhs` (a symbol number).
inline int yygoto(int state, int lhs) {
  const int i = yypgoto[lhs - YYNTOKENS] + state;
  if (static_cast<unsigned>(i) <= static_cast<unsigned>(YYLAST) && yycheck[i] == state) return yytable[i];
  return yydefgoto[lhs - YYNTOKENS];
}

constexpr bool yyrule_has_action(int yyrule) {
  switch (yyrule) {
    ]b4_action_case_labels[
      return true;
    default:
      return false;
  }
}

// What a goto that enters a state does next: kYYEnter the state (it reads a
// lookahead or reduces a rule of its own), kYYAccept the parse (the final
// state), or, as a nonterminal's number, go on from the state below with that
// nonterminal, which the state's only rule reduces to without an action.
constexpr int kYYEnter = -1;
constexpr int kYYAccept = -2;
struct yyentry_table {
  short next[YYNSTATES];
};
constexpr yyentry_table yymake_entries() {
  yyentry_table t{};
  for (int s = 0; s < YYNSTATES; ++s) {
    const int r = yydefact[s];
    const bool unit = yypact[s] == YYPACT_NINF && r != 0 && yyr2[r] == 1 && !yyrule_has_action(r);
    t.next[s] = static_cast<short>(s == YYFINAL ? kYYAccept : unit ? yyr1[r] : kYYEnter);
  }
  return t;
}
constexpr yyentry_table yyentries = yymake_entries();

// A slot of the parser's stack.
struct yyslot {
  YYSTYPE yyv;
  int yystate;
};

}  // namespace

int yychar;
YYSTYPE yylval;
int yynerrs;

// Makes the token just read the lookahead: any number up to the end of
// input's is the end of input. False for the error token, which the lexer
// returns when it has reported an error itself: the parser recovers at once
// and keeps the error token out of the lookahead.
static inline bool yytake_lookahead() {
  if (yychar <= ]b4_symbol(eof, id)[) {
    yychar = ]b4_symbol(eof, id)[;
    return true;
  }
  if (yychar != ]b4_symbol(error, id)[) [[likely]] return true;
  yychar = ]b4_symbol(undef, id)[;
  return false;
}

#define yyerrok (yyerrstatus = 0)
#define yyclearin (yychar = ]b4_symbol(empty, id)[)
#define YYACCEPT goto yyacceptlab
#define YYABORT goto yyabortlab
#define YYERROR goto yyerrorlab
#define YYNOMEM goto yyexhaustedlab
#define YYRECOVERING() (!!yyerrstatus)

int yyparse (]b4_formals(b4_parse_param)[) {
  yyslot yystacka[YYINITDEPTH];
  yyslot* yystack = yystacka;
  std::ptrdiff_t yystacksize = YYINITDEPTH;
  // The stack grows when its top reaches its last slot, which keeps a slot
  // free above the top for the value of an empty rule.
  yyslot* yylimit = yystack + yystacksize - 1;
  yyslot* yysp = yystack;
  int yystate = 0;
  int yyn;
  int yyresult;
  // Tokens to shift before errors are reported again.
  int yyerrstatus = 0;
  // Whether the stack grows for the value of an empty rule, whose action
  // runs once it has.
  bool yygrow_in_reduction = false;

  yynerrs = 0;
  yychar = ]b4_symbol(empty, id)[;
  yysp->yystate = 0;
]m4_ifdef([b4_initial_action], [
b4_dollar_pushdef([yylval], [], [], [])dnl
b4_user_initial_action
b4_dollar_popdef])[
  // A lookahead set by the initial action is taken as if read.
  if (yychar != ]b4_symbol(empty, id)[ && !yytake_lookahead()) goto yyerrlab1;

  for (;;) {
    yyn = yypact[yystate];
    if (yyn == YYPACT_NINF) goto yydefault;
    if (yychar == ]b4_symbol(empty, id)[) {
      yychar = ]b4_yylex[;
      if (!yytake_lookahead()) [[unlikely]] goto yyerrlab1;
      yyn = yypact[yystate];
    }
    // With raw token numbers, a token's symbol number is its own.
    yyn += yychar;
    if (static_cast<unsigned>(yyn) > static_cast<unsigned>(YYLAST) || yycheck[yyn] != yychar) goto yydefault;
    yyn = yytable[yyn];
    if (yyn <= 0) {
      if (yyn == YYTABLE_NINF) goto yyerrlab;
      yyn = -yyn;
      goto yyreduce;
    }
    if (yyerrstatus != 0) [[unlikely]]
      --yyerrstatus;
    ++yysp;
    yysp->yyv = yylval;
    yysp->yystate = yystate = yyn;
    yychar = ]b4_symbol(empty, id)[;
    if (yysp >= yylimit) [[unlikely]] goto yygrowlab;
    continue;

  yydefault:
    yyn = yydefact[yystate];
    if (yyn == 0) goto yyerrlab;
  yyreduce:
    // yyn is the rule; yysp becomes the slot of its first symbol, where its
    // value is made, over the slot under it, and that slot takes the state
    // the rule goes to.
    yysp -= yyr2[yyn] - 1;
    {
      const int yybelow = yysp[-1].yystate;
      int yynext = yyr1[yyn];
      do {
        yystate = yygoto(yybelow, yynext);
        yynext = yyentries.next[yystate];
      } while (yynext >= 0);
      yysp->yystate = yystate;
      if (yynext == kYYAccept) [[unlikely]] YYACCEPT;
    }
    if (yysp >= yylimit) [[unlikely]] {
      yygrow_in_reduction = true;
      goto yygrowlab;
    }
  yyactionlab: {
    YYSTYPE& yyval = yysp->yyv;
    (void)yyval;
    switch (yyn) {
]b4_user_actions[
      default:
        break;
    }
    yystate = yysp->yystate;
    continue;
  }

  yygrowlab: {
    // The stack is full to its last slot: grow it (the slot free above the
    // top is where a reduction that pops nothing puts its value).
    const std::ptrdiff_t yyused = yysp - yystack + 1;
#ifdef yyoverflow
    yyoverflow(&yystack, static_cast<std::size_t>(yyused) * sizeof(yyslot), &yystacksize);
#else
    YYNOMEM;
#endif
    yysp = yystack + yyused - 1;
    yylimit = yystack + yystacksize - 1;
    if (yysp >= yylimit) YYABORT;
    yystate = yysp->yystate;
    if (yygrow_in_reduction) {
      yygrow_in_reduction = false;
      goto yyactionlab;
    }
    continue;
  }

  yyerrlab:
    // A syntax error: report it unless recovering from one, and after a
    // failed recovery drop the lookahead, at the end of input give up.
    if (yyerrstatus == 0) {
      ++yynerrs;
      yyerror (]b4_yyerror_args[YY_("syntax error"));
    }
    if (yyerrstatus == 3) {
      if (yychar <= ]b4_symbol(eof, id)[) {
        if (yychar == ]b4_symbol(eof, id)[) YYABORT;
      } else {
        yychar = ]b4_symbol(empty, id)[;
      }
    }
    goto yyerrlab1;

  yyerrorlab: __attribute__((unused));
    // YYERROR in an action: the rule's symbols are popped, the state under
    // them takes the error.
    ++yynerrs;
    --yysp;
    yystate = yysp->yystate;

  yyerrlab1:
    // Pop states until one shifts the error token, and shift it.
    yyerrstatus = 3;
    for (;;) {
      yyn = yypact[yystate];
      if (yyn != YYPACT_NINF) {
        yyn += YYSYMBOL_YYerror;
        if (0 <= yyn && yyn <= YYLAST && yycheck[yyn] == YYSYMBOL_YYerror) {
          yyn = yytable[yyn];
          if (0 < yyn) break;
        }
      }
      if (yysp == yystack) YYABORT;
      --yysp;
      yystate = yysp->yystate;
    }
    ++yysp;
    yysp->yyv = yylval;
    yysp->yystate = yystate = yyn;
    if (yysp >= yylimit) goto yygrowlab;
  }

yyacceptlab:
  yyresult = 0;
  goto yyreturnlab;
yyabortlab:
  yyresult = 1;
  goto yyreturnlab;
yyexhaustedlab:
  yyerror (]b4_yyerror_args[YY_("memory exhausted"));
  yyresult = 2;
yyreturnlab:
  return yyresult;
}
]b4_percent_code_get([[epilogue]])[]dnl
b4_epilogue[]dnl
b4_output_end
