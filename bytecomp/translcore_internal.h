// What the sources of Translcore share: the debugging events, and the
// entries of the matching compiler with their fast paths for patterns that
// test nothing.
#pragma once

#include <utility>
#include <vector>

#include "bytecomp/lambda.h"
#include "bytecomp/translcore.h"
#include "typing/core/typedtree.h"

namespace Translcore::detail {

using cases = std::vector<std::pair<const Typedtree::pattern*, Lambda::term>>;

// The events of "-g"; without it each returns the term.
Lambda::term event_before(const Typedtree::expression* e, Lambda::term t);
Lambda::term event_after(const Typedtree::expression* e, Lambda::term t);

// A case's body: the expression translated, behind its "before" event.
Lambda::term transl_body(const Typedtree::expression* e);

// Matching of one value against cases; the match raises Match_failure at
// loc when it is partial and no case applies.
Lambda::term match_function(const Location::t& loc, int* repr, Lambda::term arg, const cases& cs,
                            Typedtree::partial partial);
// Handlers of a try: the value is re-raised when no handler applies.
Lambda::term match_handlers(Lambda::term arg, const cases& cs);
// The pattern's variables bound to the parts of the value around body.
Lambda::term match_let(const Location::t& loc, Lambda::term arg, const Typedtree::pattern* pat, Lambda::term body);
// A tuple scrutinee given by its components, never built.
Lambda::term match_tuple(const Location::t& loc, std::vector<Lambda::term> args, const cases& cs,
                         Typedtree::partial partial);
// The cases of a tupled function, whose patterns are each split into as many
// patterns as there are parameters. Raises Cannot_flatten when a pattern
// cannot be split.
struct Cannot_flatten {};
std::vector<const Typedtree::pattern*> split_tuple_pattern(int size, const Typedtree::pattern* p);
Lambda::term match_tupled(const Location::t& loc, const std::vector<Ident::t*>& params,
                          const std::vector<std::pair<std::vector<const Typedtree::pattern*>, Lambda::term>>& cs,
                          Typedtree::partial partial);

// Function cases to ((kind, parameters), body).
struct function_result {
  Lambda::function_kind kind;
  std::vector<Ident::t*> params;
  Lambda::term body;
};
function_result transl_function(const Location::t& loc, bool untuplify, int* repr, Typedtree::partial partial,
                                const Typedtree::case_list& cases);
Typedtree::case_list push_defaults(const Location::t& loc, std::vector<Typedtree::case_list> bindings,
                                   const Typedtree::case_list& cases, Typedtree::partial partial);

}  // namespace Translcore::detail
