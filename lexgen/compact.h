// Compact: the automaton's states as the eleven arrays of the table-driven
// lexing engines.
//
// Each state's row of 257 moves becomes a default (its most frequent value)
// and the entries that differ from it; rows are packed into one shared pair
// of arrays (values, owner states) at the lowest offset where all their
// entries fall on free slots, so rows interleave. The memory moves of the
// transitions are packed the same way into a second pair, as indexes of
// code groups; every distinct list of memory or tag actions is encoded once
// as bytes (destination, source) ending with 255 in the code array, whose
// index 0 is the empty group.
#pragma once

#include <vector>

#include "lexgen/lexgen.h"

namespace Compact {

struct lex_tables {
  std::vector<int> tbl_base, tbl_backtrk, tbl_default, tbl_trans, tbl_check;
  std::vector<int> tbl_base_code, tbl_backtrk_code, tbl_default_code, tbl_trans_code, tbl_check_code;
  std::vector<int> tbl_code;
};

lex_tables compact_tables(const std::vector<Lexgen::automata>& states);

// The pieces of the packing, exposed for the tests.
int most_frequent_elt(const std::vector<int>& v);

struct t_compact {
  std::vector<int> c_trans;
  std::vector<int> c_check;
  int c_last_used = 0;
  // The search's skip links: following next_free from a slot reaches the
  // lowest free slot at or after it (slots are never freed).
  std::vector<int> next_free;
};
t_compact create_compact();
// (base, default) of row v of state s in c.
std::pair<int, int> do_pack(int s, const std::vector<int>& v, t_compact& c);

}  // namespace Compact
