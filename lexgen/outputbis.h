// Outputbis: the code back end ("-ml"). Every automaton state becomes a
// function that reads the next character code and tail-calls the function
// of the next state; each entry function runs its initial state and
// dispatches on the action number. Within a state the codes are grouped by
// move in a hash table of the library's kind, and its iteration order gives
// the order of the clauses and the choice of the default clause.
#pragma once

#include <vector>

#include "lexgen/common.h"

namespace Outputbis {

void output_lexdef(const Common::source& src, Common::line_tracker& tr, const Syntax::location& header,
                   const std::vector<Lexgen::automata_entry>& entries, const std::vector<Lexgen::automata>& states,
                   const Syntax::location& trailer);

}  // namespace Outputbis
