// Output: the table back end. It writes the header, the tables record for
// the library's lexing engines, one function per entry that runs the engine
// and dispatches on the action number, and the trailer.
//
// Every table entry is a 16-bit little-endian value in the generated text;
// an automaton whose tables hold a value or an offset outside that range
// (or whose packed arrays exceed 32768 entries) raises Table_overflow before
// anything is written.
#pragma once

#include <exception>
#include <vector>

#include "lexgen/common.h"
#include "lexgen/compact.h"

namespace Output {

struct Table_overflow : std::exception {
  const char* what() const noexcept override { return "Output.Table_overflow"; }
};

void output_lexdef(const Common::source& src, Common::line_tracker& tr, const Syntax::location& header,
                   const Compact::lex_tables& tables, const std::vector<Lexgen::automata_entry>& entries,
                   const Syntax::location& trailer);

// The most entries a packed array can hold; the base array has one entry a
// state, so it also bounds the states of an automaton for this back end.
constexpr int max_table_entries = 32768;

// True when every value of the tables fits the 16-bit format.
bool tables_fit(const Compact::lex_tables& t);

}  // namespace Output
