// Matching: the clause compiler and the entry points (see matching.h).
#include "bytecomp/matching.h"

#include <string>

#include "utils/misc.h"

namespace Matching {

namespace {
[[noreturn]] void not_yet(const char* what) {
  Misc::fatal_error(std::string("Matching.") + what + ": not implemented yet");
}
}  // namespace

Lambda::term for_function(const Location::t&, int*, Lambda::term, const clause_list&, partial) {
  not_yet("for_function");
}
Lambda::term for_trywith(Lambda::term, const clause_list&) { not_yet("for_trywith"); }
Lambda::term for_let(const Location::t&, Lambda::term, const pattern*, Lambda::term) { not_yet("for_let"); }
Lambda::term for_multiple_match(const Location::t&, const std::vector<Lambda::term>&, const clause_list&, partial) {
  not_yet("for_multiple_match");
}
Lambda::term for_tupled_function(const Location::t&, const std::vector<Ident::t*>&, const row_clause_list&,
                                 partial) {
  not_yet("for_tupled_function");
}
std::vector<const pattern*> split_tuple_pattern(int, const pattern*) { not_yet("split_tuple_pattern"); }
Lambda::term match_failure_raise(const Location::t&) { not_yet("match_failure_raise"); }
Lambda::term reraise(Lambda::term) { not_yet("reraise"); }
Lambda::term compile_clauses(const Location::t&, int*, const std::function<Lambda::term()>&, Lambda::term,
                             const clause_list&, partial) {
  not_yet("compile_clauses");
}
Lambda::term constant_test_sequence(Lambda::term, Lambda::prim, Lambda::prim, Lambda::term,
                                    const std::vector<std::pair<Asttypes::constant, Lambda::term>>&) {
  not_yet("constant_test_sequence");
}

}  // namespace Matching
