// Lexgen: the tagged automaton construction.
//
// make_dfa turns the entry points of a definition into one array of
// automaton states (numbered across all entries) and one record per entry.
// Each clause's expression is first encoded (lexgen_encode.cpp): character
// sets become numbered positions, "as" bindings become tags, and tags whose
// place is known statically are replaced by fixed addresses. The subset
// construction (lexgen.cpp) then builds deterministic states over the
// positions; every state also says which position-memory cell holds the
// input position of each tag that may still matter, states are identified
// up to a renaming of cells, and each transition carries the memory moves
// that rename the cells of its source into those of its target.
#pragma once

#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "lexgen/syntax.h"

namespace Lexgen {

// An instruction on the position memory, run when a transition is taken:
// Copy (dst, src), or Set dst (src = -1): dst gets the current position.
enum class memory_action_kind { Copy, Set };
struct memory_action {
  memory_action_kind kind = memory_action_kind::Set;
  int dst = 0;
  int src = -1;
  bool operator==(const memory_action&) const = default;
};
using memory_actions = std::vector<memory_action>;

// An instruction run when an action is selected: SetTag (dst, src), or
// EraseTag dst (src = -1): dst gets -1.
enum class tag_action_kind { SetTag, EraseTag };
struct tag_action {
  tag_action_kind kind = tag_action_kind::SetTag;
  int dst = 0;
  int src = -1;
  bool operator==(const tag_action&) const = default;
};
using tag_actions = std::vector<tag_action>;

// Backtrack (a negative target), or Goto target.
struct automata_move {
  int target = -1;
  bool backtrack() const { return target < 0; }
  bool operator==(const automata_move&) const = default;
};
inline automata_move Backtrack() { return automata_move{-1}; }
inline automata_move Goto(int n) { return automata_move{n}; }

// One column of a state: its move and the memory actions run when it is
// taken, as an index into the state's lists of memory actions (0: none).
struct move_entry {
  automata_move move;
  int mems = 0;
};

// No_remember, or Remember (action, tags).
struct automata_trans {
  bool remember = false;
  int action = 0;
  tag_actions tags;
};

// Perform (action, tags), or Shift (trans, 257 moves: codes 0..255 and 256
// for the end of input). The moves name their memory actions in mem_lists,
// whose first element is the empty list.
struct automata {
  bool perform = true;
  int action = 0;
  tag_actions tags;
  automata_trans trans;
  std::vector<move_entry> moves;
  std::vector<memory_actions> mem_lists;
  const memory_actions& mems_of(const move_entry& m) const { return mem_lists[(size_t)m.mems]; }
};

enum class tag_base_kind { Start, End, Mem };
struct tag_base {
  tag_base_kind kind = tag_base_kind::Start;
  int cell = 0;  // Mem
  bool operator==(const tag_base&) const = default;
};
// Sum (base, offset).
struct tag_addr {
  tag_base base;
  int offset = 0;
  bool operator==(const tag_addr&) const = default;
};

// Ident_string (optional, start, end), or Ident_char (optional, start).
struct ident_info {
  bool is_char = false;
  bool optional = false;
  tag_addr start;
  tag_addr end;
};
using ident = std::pair<std::string, Syntax::location>;
using t_env = std::vector<std::pair<ident, ident_info>>;

struct action_info {
  int number;
  t_env env;
  Syntax::location action;
};

struct automata_entry {
  std::string auto_name;
  std::vector<std::string> auto_args;
  int auto_mem_size = 0;
  std::pair<int, memory_actions> auto_initial_state;
  std::vector<action_info> auto_actions;
};

// An entry needs a memory cell numbered 255 or more.
struct Memory_overflow : std::exception {
  const char* what() const noexcept override { return "Lexgen.Memory_overflow"; }
};

// The automaton would need more states than the limit given to make_dfa.
struct Too_many_states : std::exception {
  const char* what() const noexcept override { return "Lexgen.Too_many_states"; }
};

// A state_limit above 0 stops the construction with Too_many_states as soon
// as the count of states passes it, so that an automaton that its tables
// cannot hold is refused before it is built whole.
std::pair<std::vector<automata_entry>, std::vector<automata>> make_dfa(const std::vector<Syntax::entry>& entries,
                                                                       int state_limit = 0);

// The cell allocator of one entry, exposed for the tests: the next cell
// number starts at n; a temporary cell is the next number, not taken.
void reset_entry_allocation(int n);
int allocate_cell_for_test(int tag);
int allocate_temporary();

}  // namespace Lexgen
