#                                                           -*- C++ -*-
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
# stays as it is. The loop reads Bison's tables through copies laid out for
# it at compile time (padded lookahead actions that need no bounds test, one
# dense row of gotos per state, the rules negated as yytable holds them), and
# only a shift checks the stack's room: the stack keeps a slot per state free
# above its top, more than any run of reductions takes. The parse behaves as
# Bison's own yacc skeleton does, in what it reads and when, where it
# detects an error and how it recovers (the error token, three tokens to
# shift before errors are reported again), and what yyparse returns.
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

# The actions, under the case of minus their rule's number: the loop holds
# a rule as it finds it in yytable, negated.
m4_define([b4_negated_case],
[  case -$1:m4_ifval([$3], [ b4_comment([$3])])
$2
b4_syncline([@oline@], [@ofile@])dnl
    break;])
m4_define([b4_negated_actions],
[m4_pushdef([b4_case], m4_defn([b4_negated_case]))b4_user_actions[]m4_popdef([b4_case])])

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

constexpr int YYNNTS = ]b4_nterms_number[;

// The state entered from `state` by the nonterminal `lhs` (a symbol number).
constexpr int yygoto(int state, int lhs) {
  const int i = yypgoto[lhs - YYNTOKENS] + state;
  if (0 <= i && i <= YYLAST && yycheck[i] == state) return yytable[i];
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

// The loop's own arrangement of the tables. Their content is Bison's; it is
// laid out so that each step of the loop is a few loads.

// The actions on lookaheads: yytable and yycheck from the lowest offset that
// a state's yypact and a token reach to the highest, the entries outside
// Bison's tables checking no symbol, so that an offset needs no bounds test.
constexpr int yyactions_low() {
  int low = 0;
  for (int s = 0; s < YYNSTATES; ++s)
    if (yypact[s] != YYPACT_NINF && yypact[s] < low) low = yypact[s];
  return low;
}
constexpr int yyactions_high() {
  int high = YYLAST;
  for (int s = 0; s < YYNSTATES; ++s)
    if (yypact[s] != YYPACT_NINF && yypact[s] + YYNTOKENS - 1 > high) high = yypact[s] + YYNTOKENS - 1;
  return high;
}
constexpr int YYACTIONS_LOW = yyactions_low();
constexpr int YYACTIONS_SIZE = yyactions_high() - YYACTIONS_LOW + 1;
struct yyaction {
  short check;  // the token the entry is for; -1 for none
  short act;    // the state shifted to, or minus the rule reduced, as in yytable; 0 for an error
};
struct yyaction_table {
  yyaction at[YYACTIONS_SIZE];
};
constexpr yyaction_table yymake_actions() {
  yyaction_table t{};
  for (int i = 0; i < YYACTIONS_SIZE; ++i) {
    const int j = i + YYACTIONS_LOW;
    const bool in = 0 <= j && j <= YYLAST;
    const int act = in && yytable[j] != YYTABLE_NINF ? yytable[j] : 0;
    t.at[i] = yyaction{static_cast<short>(in ? yycheck[j] : -1), static_cast<short>(act)};
  }
  return t;
}
constexpr yyaction_table yyactions = yymake_actions();

// Per state, where its actions start in yyactions and minus its default
// rule, as yypact and yydefact, but for the final state: it has neither, so
// that entering it leads to the error path, which accepts there.
struct yystate_info {
  short pact;
  short defact;  // minus the rule, as in yytable; 0 for an error
};
struct yystate_table {
  yystate_info of[YYNSTATES];
};
constexpr yystate_table yymake_states() {
  yystate_table t{};
  for (int s = 0; s < YYNSTATES; ++s)
    t.of[s] = s == YYFINAL ? yystate_info{YYPACT_NINF, 0}
                           : yystate_info{yypact[s], static_cast<short>(-yydefact[s])};
  return t;
}
constexpr yystate_table yystates = yymake_states();

// The one rule a state reduces without a lookahead if it is a rule of one
// symbol without action, whose value is that symbol's: 0 otherwise.
constexpr int yyunit_rule(int state) {
  const int r = yydefact[state];
  return yypact[state] == YYPACT_NINF && r != 0 && yyr2[r] == 1 && !yyrule_has_action(r) ? r : 0;
}

// The gotos, one row per state and one column per nonterminal. The goto into
// a state whose only action is such a unit rule goes on at once with the
// rule's left-hand side: the parser never enters that state. (A chain is as
// long as the grammar's chains of unit rules at most; the bound only keeps
// the entries that no parse reaches finite.)
struct yygoto_table {
  short to[YYNSTATES * YYNNTS];
};
constexpr yygoto_table yymake_gotos() {
  yygoto_table t{};
  for (int s = 0; s < YYNSTATES; ++s)
    for (int n = 0; n < YYNNTS; ++n) {
      int to = yygoto(s, n + YYNTOKENS);
      for (int k = 0; k < YYNNTS && yyunit_rule(to) != 0; ++k) to = yygoto(s, yyr1[yyunit_rule(to)]);
      t.to[s * YYNNTS + n] = static_cast<short>(to);
    }
  return t;
}
constexpr yygoto_table yygotos = yymake_gotos();

// A slot of the parser's stack.
struct yyslot {
  YYSTYPE yyv;
  int yystate;
};

// Per rule, how far its reduction moves the stack's top (to the slot of its
// first symbol, where its value is made: one slot up for an empty rule) and
// its left-hand side, as the column of the gotos; by minus the rule's
// number, from the last rule down (see yyrule).
struct yyrule_info {
  short pop;  // in bytes
  short lhs;
};
struct yyrule_table {
  yyrule_info of[YYNRULES + 1];
};
constexpr yyrule_table yymake_rules() {
  yyrule_table t{};
  for (int r = 1; r <= YYNRULES; ++r)
    t.of[YYNRULES - r] = yyrule_info{static_cast<short>((yyr2[r] - 1) * static_cast<int>(sizeof(yyslot))),
                          static_cast<short>(yyr1[r] - YYNTOKENS)};
  return t;
}
constexpr yyrule_table yyrules = yymake_rules();
// The rule whose number is minus yyneg.
constexpr const yyrule_info& yyrule(int yyneg) { return yyrules.of[YYNRULES + yyneg]; }

}  // namespace

int yychar;
YYSTYPE yylval;
int yynerrs;

// The end of input and the error token, as the lexer may return them: any
// number up to the end of input's is the end of input; the error token says
// that the lexer has reported an error itself.
constexpr bool yyspecial_token(int yytoken) { return yytoken <= ]b4_symbol(error, id)[; }

#define yyerrok (yyerrstatus = 0)
#define yyclearin (yychar = ]b4_symbol(empty, id)[)
#define YYACCEPT goto yyacceptlab
#define YYABORT goto yyabortlab
#define YYERROR goto yyerrorlab
#define YYNOMEM goto yyexhaustedlab
#define YYRECOVERING() (!!yyerrstatus)

int yyparse (]b4_formals(b4_parse_param)[) {
  // The top is checked against yylimit after every shift, which keeps
  // YYNSTATES slots free above it: between two shifts, the reductions put at
  // most that many slots more on the stack (a parser that put more would
  // have entered a state twice with the same lookahead, each time on top of
  // the other, and would loop), so that a reduction needs no check. While an
  // error is recovered from, yylimit is the stack's base instead, so that
  // every shift goes by yyshiftedlab, which counts them.
  yyslot yystacka[YYINITDEPTH + YYNSTATES];
  yyslot* yystack = yystacka;
  std::ptrdiff_t yystacksize = YYINITDEPTH + YYNSTATES;
  yyslot* yysp = yystack;
  yyslot* yylimit = yystack + yystacksize - 1 - YYNSTATES;
#define YYSTACK_FULL (yysp >= yystack + yystacksize - 1 - YYNSTATES)
  int yystate = 0;
  int yyn;
  int yyresult;
  // Tokens to shift before errors are reported again.
  int yyerrstatus = 0;

  yynerrs = 0;
  yychar = ]b4_symbol(empty, id)[;
  yysp->yystate = 0;
]m4_ifdef([b4_initial_action], [
b4_dollar_pushdef([yylval], [], [], [])dnl
b4_user_initial_action
b4_dollar_popdef])[
  // A lookahead set by the initial action is taken as if read.
  if (yychar != ]b4_symbol(empty, id)[) {
    yystate = 0;
    yyn = yystates.of[0].pact;
    goto yytakelab;
  }

  for (;;) {
    // Act on the lookahead if the top's state needs one.
    yystate = yysp->yystate;
    yyn = yystates.of[yystate].pact;
    if (yyn == YYPACT_NINF) goto yydefault;
    if (yychar == ]b4_symbol(empty, id)[) {
    yyreadlab:
      yychar = ]b4_yylex[;
    yytakelab:
      if (yyspecial_token(yychar)) [[unlikely]] {
        if (yychar != ]b4_symbol(error, id)[) {
          yychar = ]b4_symbol(eof, id)[;
        } else {
          // Recover at once, and keep the error token out of the lookahead.
          yychar = ]b4_symbol(undef, id)[;
          goto yyerrlab1;
        }
      }
      yystate = yysp->yystate;
      yyn = yystates.of[yystate].pact;
    }
    {
      // With raw token numbers, a token's symbol number is its own.
      const yyaction& yya = yyactions.at[yyn + yychar - YYACTIONS_LOW];
      if (yya.check != yychar) goto yydefault;
      yyn = yya.act;
    }
    if (yyn <= 0) {
      if (yyn == 0) goto yyerrlab;
      goto yyreduce;
    }
    ++yysp;
    yysp->yyv = yylval;
    yysp->yystate = yyn;
    if (yysp >= yylimit) [[unlikely]] {
      yychar = ]b4_symbol(empty, id)[;
      goto yyshiftedlab;
    }
    // The lookahead was shifted: the next one is read if the new state
    // needs one. Only the actions read yychar, so that it is emptied only on
    // the way to them; the lexer overwrites it otherwise.
    yystate = yyn;
    yyn = yystates.of[yystate].pact;
    if (yyn != YYPACT_NINF) goto yyreadlab;
    yychar = ]b4_symbol(empty, id)[;

  yydefault:
    yyn = yystates.of[yystate].defact;
    if (yyn == 0) goto yyerrlab;
  yyreduce:
    // yyn is minus the rule; yysp becomes the slot of its first symbol,
    // where its value is made, over the slot under it, and that slot takes
    // the state the rule goes to.
    {
      yysp = reinterpret_cast<yyslot*>(reinterpret_cast<char*>(yysp) - yyrule(yyn).pop);
      yysp->yystate = yygotos.to[yysp[-1].yystate * YYNNTS + yyrule(yyn).lhs];
    }
  {
    YYSTYPE& yyval = yysp->yyv;
    (void)yyval;
    switch (yyn) {
]b4_negated_actions[
      default:
        break;
    }
    continue;
  }

  yyshiftedlab:
    // A token was shifted while an error is recovered from, or the stack is
    // full.
    if (yyerrstatus != 0) --yyerrstatus;
    if (yyerrstatus == 0) yylimit = yystack + yystacksize - 1 - YYNSTATES;
    if (!YYSTACK_FULL) continue;

  yygrowlab: {
    // The stack is full: grow it.
    const std::ptrdiff_t yyused = yysp - yystack + 1;
#ifdef yyoverflow
    yyoverflow(&yystack, static_cast<std::size_t>(yyused) * sizeof(yyslot), &yystacksize);
#else
    YYNOMEM;
#endif
    yysp = yystack + yyused - 1;
    if (YYSTACK_FULL) YYABORT;
    yylimit = yyerrstatus != 0 ? yystack : yystack + yystacksize - 1 - YYNSTATES;
    continue;
  }

  yyerrlab:
    // The final state has no action of its own in the loop's tables: the
    // parse is accepted when a goto enters it.
    if (yystate == YYFINAL) YYACCEPT;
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
    // Pop states until one shifts the error token, and shift it. Until
    // three tokens have been shifted, every shift is counted (yylimit).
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
    yyerrstatus = 3;
    yylimit = yystack;
    ++yysp;
    yysp->yyv = yylval;
    yysp->yystate = yyn;
    if (YYSTACK_FULL) goto yygrowlab;
  }
#undef YYSTACK_FULL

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
