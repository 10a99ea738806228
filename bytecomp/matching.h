// Matching: the pattern-matching compiler. Every `match`, `function`, `try`
// and destructuring `let` of a program goes through it: it turns clauses
// (typed patterns, each with its action already translated to Lambda) into
// Lambda made of tests, switches and static exits.
//
// How it works. The clauses become a clause matrix: one row of patterns per
// clause, one column per value being matched, and a default environment
// that says, for each static exit the code may jump to, which rows its
// handler still tries. The compiler splits the matrix into pieces that one
// division each can handle (a run of rows with heads of one kind, rows
// headed by or-patterns, a first column of wildcards), chained by static
// exits: when a piece fails it jumps to the exit whose handler compiles the
// remaining rows. A piece is divided on the heads of its first column, one
// cell per constructor, constant, tag or length, and each cell is compiled
// in turn; the test that sends the value to its cell is a switch (through
// the switch compiler), a comparison chain (strings, floats, boxed integers)
// or a test of the tag. Or-patterns that several rows share become one
// handler of a static exit that each alternative jumps to with the
// variables it binds. Each compiled piece returns a jump summary: for each
// exit, the contexts (what is known of the matched values) in which the
// code may jump there. A summary with no entry for an exit proves the exit
// never taken, so its handler, and the failure code of a partial match, is
// left out.
//
// Determinism: exit numbers come from Lambda::next_exit_number in the order
// the splitting and the or-pattern precompilation reach them, fresh
// identifiers from Ident::create_fresh in the order the compiler makes
// them, so the same clauses always give the same term.
//
// The sources: matching_matrix.cpp (matrices, default environments,
// contexts, jump summaries), matching_split.cpp (simplification of the
// first column, splitting, or-pattern and variable precompilation),
// matching_divide.cpp (the dividers and their matchers), matching_tests.cpp
// (test sequences, switches and fail actions), matching_compile.cpp (the
// clause compiler and the entry points), matching_pool.cpp (the storage of
// the compiler's working data).
//
// Other spellings. The compiler's operations are known under two sets of
// names; the code uses the first of each pair:
//   wildcard (Parmatch::wildcard)             omega
//   for_function                              match_function_clauses
//   for_trywith                               match_handlers
//   for_let                                   match_let
//   for_multiple_match                        match_tuple_scrutinee
//   for_tupled_function                       match_tupled_params
//   split_tuple_pattern                       flatten_pattern
//   matrix_of_clauses                         matrix_of_cases, as_matrix
//   prepend_wildcard_column                   add_wildcard_column
//   specialise_defaults                       specialise_default, make_default
//   jumps_single                              jumps_singleton
//   jumps_merge, jumps_merge_all              jumps_union, jumps_unions
//   jumps_take                                jumps_extract
//   jumps_drop                                jumps_remove
//   jumps_map_contexts                        jumps_map
//   ctx_push_column                           ctx_lshift
//   ctx_pop_column, ctx_pop_columns           ctx_rshift, ctx_rshift_num
//   ctx_rebuild_head                          ctx_combine
//   filter_ctx                                ctx_specialise
//   ctx_restrict                              select_columns
//   ctx_compatible                            ctx_match
//   split_matching                            precompile_split
//   split_by_head                             split_rows_by_group
//   precompile_variable_column                split_variable_column
//   keep_as_matching                          no_precompile
//   precompile_or_patterns                    or_precompiled
//   can_move_up                               may_move_above
//   matrix_of_half_compiled                   half_compiled_matrix
//   divide_rows                               divide_by_key
//   divide_one_row                            divide_line_rows, divide_line_cell
//   constructor_matcher                       constructor_matchers
//   field_access_args                         field_accesses, constructor_field_accesses
//   record_line                               record_row
//   compare_constants                         compare_constant_cases
//   shared_action_of                          shared_action, same_actions
//   actions_equal                             action_equality
//   failaction_positive                       default_scan, scan_defaults
//   compile_or_handlers                       compile_or_loop, compile_or_handlers_loop
//   compile_next_pieces                       compile_next_handlers
//   compile_rows                              compile_match
//   switch_with_default_exit                  the fail action of a switch without one
//   may_occur                                 may_use_variable_in
//   scrutinee_variable                        arg_to_var
//   bind_scrutinee                            bind_check
//   sink_alias_binding                        lower_bind
#pragma once

#include <exception>
#include <functional>
#include <utility>
#include <vector>

#include "bytecomp/lambda.h"
#include "parsing/location.h"
#include "typing/core/typedtree.h"

namespace Matching {

using Typedtree::pattern;
using Typedtree::partial;

// A clause of a one-column matching: a pattern and its action.
using clause = std::pair<const pattern*, Lambda::term>;
using clause_list = std::vector<clause>;
// A clause of a matching of several values: one pattern per value.
using row_clause = std::pair<std::vector<const pattern*>, Lambda::term>;
using row_clause_list = std::vector<row_clause>;

// A pattern that cannot be split into the components of a tuple (neither a
// tuple nor a wildcard).
struct Cannot_flatten : std::exception {
  const char* what() const noexcept override { return "Matching.Cannot_flatten"; }
};

// ---------------------------------------------------------------------------
// Entry points.
//
// `loc` is the span of the construct that matches: its start is the
// position a Match_failure reports. `partial` is what the exhaustiveness
// check found; a clause whose action ends in a guard failure makes any
// matching partial. An action that must be able to fail to the next clause
// (a guard) ends in Lambda::guard_failure().

// The clauses of a function or of a `match` on one value: tried in order on
// arg; when none matches, the Match_failure of loc is raised. repr, when
// given, is the counter of the debugger's events: every action that starts
// with an event (after its leading lets) gets it as that event's
// representative.
Lambda::term for_function(const Location::t& loc, int* repr, Lambda::term arg, const clause_list& cases,
                          partial part);

// The handlers of a `try`: arg is the exception caught (a variable); when no
// handler matches, it is raised again.
Lambda::term for_trywith(Lambda::term arg, const clause_list& cases);

// A destructuring `let pat = arg in body`: the pattern's variables bound
// around body; the Match_failure of loc when the value does not match.
Lambda::term for_let(const Location::t& loc, Lambda::term arg, const pattern* pat, Lambda::term body);

// A `match` on a tuple written in place, `match (e1, ..., en) with ...`:
// args are the translated components. When every clause's pattern splits
// into the components the tuple is never built.
Lambda::term for_multiple_match(const Location::t& loc, const std::vector<Lambda::term>& args,
                                const clause_list& cases, partial part);

// A function whose parameter is a tuple compiled as several parameters:
// params are their identifiers, each row has one pattern per parameter.
Lambda::term for_tupled_function(const Location::t& loc, const std::vector<Ident::t*>& params,
                                 const row_clause_list& rows, partial part);

// The components of a tuple pattern of n components (n wildcards for a
// wildcard); raises Cannot_flatten for any other pattern.
std::vector<const pattern*> split_tuple_pattern(int n, const pattern* p);

// ---------------------------------------------------------------------------
// Failure actions.

// Raises Match_failure ("file", line, column) for the start of loc: the
// file is the current input file when the position carries none, the
// column counts from 0 at the start of the line.
Lambda::term match_failure_raise(const Location::t& loc);
// Raises the value of arg again (the failure of a `try`'s handlers).
Lambda::term reraise(Lambda::term arg);

// ---------------------------------------------------------------------------
// The common entry of the above, for the translators that choose their own
// failure: failer builds the term run when no clause matches (called at most
// once, and only when some path can fail).
Lambda::term compile_clauses(const Location::t& loc, int* repr, const std::function<Lambda::term()>& failer,
                             Lambda::term arg, const clause_list& cases, partial part);

// The comparison chain that selects among constants: cases are sorted by
// constant; with a less-than primitive (lt, any primitive but Praise) four
// cases or more are first split in halves on it; each case is then tested
// with the inequality primitive tst (the string inequality, Pfloatcomp Cneq,
// Pbintcomp Cneq); fail (nullptr: none, the last case is then the final
// else) runs when no constant is equal.
Lambda::term constant_test_sequence(Lambda::term fail, Lambda::prim tst, Lambda::prim lt, Lambda::term arg,
                                    const std::vector<std::pair<Asttypes::constant, Lambda::term>>& cases);

}  // namespace Matching
