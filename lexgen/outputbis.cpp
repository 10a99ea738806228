// The code back end; see outputbis.h.
#include "lexgen/outputbis.h"

#include "utils/hashtbl.h"
#include "utils/printf.h"
#include "utils/stdstring.h"

namespace Outputbis {

namespace {

using Common::out;
using Lexgen::automata_move;

// The structural hash of a move: Backtrack is the constant 0, Goto n a
// block of tag 0 holding n.
struct move_hash {
  // Equal moves must hash alike, and the sequence of visits matters beyond lookup: the hash
  // affects the table's iteration order and so the generated text. A Goto 0 stays distinct from
  // Backtrack through its block visit.
  int32_t operator()(const automata_move& m) const {
    Hashtbl::accumulator a;
    if (m.backtrack()) {
      a.visit_int(0);
    } else {
      a.visit_block(0);
      a.visit_int(m.target);
    }
    return a.result();
  }
};

// The character codes of one state that share a move. The memory actions are borrowed, not owned,
// so what mems points to must outlive the group.
struct group {
  const Lexgen::memory_actions* mems = nullptr;
  std::vector<int> codes;  // increasing
};

// Digits are produced from the last to the first and then appended backwards: 42 fills buf with
// '2', '4'. Negating in unsigned arithmetic keeps the smallest int correct, and the do loop gives
// zero its one digit.
void append_int(std::string& s, int n) {
  char buf[16];
  int k = 0;
  bool neg = n < 0;
  unsigned u = neg ? 0u - (unsigned)n : (unsigned)n;
  do buf[k++] = (char)('0' + u % 10); while ((u /= 10) != 0);
  if (neg) s += '-';
  while (k > 0) s += buf[--k];
}

// The generated __virla_lex_next_char returns 256 at the end of input, the code that output_moves
// uses for eof. The last action starts at -1, so backtracking before any state has remembered an
// action yields -1, which ends in the entry's failure arm.
void output_auto_defs(Common::line_tracker& tr) {
  out(tr,
      "let __virla_lex_init_lexbuf lexbuf mem_size =\n"
      "  let pos = lexbuf.Lexing.lex_curr_pos in\n"
      "  lexbuf.Lexing.lex_mem <- Array.create mem_size (-1) ;\n"
      "  lexbuf.Lexing.lex_start_pos <- pos ;\n"
      "  lexbuf.Lexing.lex_last_pos <- pos ;\n"
      "  lexbuf.Lexing.lex_last_action <- -1\n"
      "\n"
      "let rec __virla_lex_next_char lexbuf =\n"
      "  if lexbuf.Lexing.lex_curr_pos >= lexbuf.Lexing.lex_buffer_len then begin\n"
      "    if lexbuf.Lexing.lex_eof_reached then\n"
      "      256\n"
      "    else begin\n"
      "      lexbuf.Lexing.refill_buff lexbuf ;\n"
      "      __virla_lex_next_char lexbuf\n"
      "    end\n"
      "  end else begin\n"
      "    let i = lexbuf.Lexing.lex_curr_pos in\n"
      "    let c = lexbuf.Lexing.lex_buffer.[i] in\n"
      "    lexbuf.Lexing.lex_curr_pos <- i+1 ;\n"
      "    Char.code c\n"
      "  end\n"
      "\n");
}

// The comment is written even for an empty list, and its newline ends the function's heading line.
// The assignments keep the list's order, since one may read a cell that another writes.
void output_tag_actions(Common::line_tracker& tr, const char* prefix, const Lexgen::tag_actions& tags) {
  out(tr, "(*");
  for (const auto& t : tags) {
    if (t.kind == Lexgen::tag_action_kind::SetTag)
      Printf::bprintf(tr.text, " t%d <- [%d] ;", t.dst, t.src);
    else
      Printf::bprintf(tr.text, " t%d <- -1 ;", t.dst);
  }
  out(tr, " *)\n");
  for (const auto& t : tags) {
    out(tr, prefix);
    Common::output_mem_access(tr, t.dst);
    out(tr, " <- ");
    if (t.kind == Lexgen::tag_action_kind::SetTag)
      Common::output_mem_access(tr, t.src);
    else
      out(tr, "-1");
    out(tr, " ;\n");
  }
}

// The memory actions come first because the call or the returned action must be the last
// expression. Backtracking restores the last remembered position and returns the action remembered
// with it.
void output_move(Common::line_tracker& tr, const Lexgen::memory_actions& mems, const automata_move& m) {
  Common::output_memory_actions(tr, "    ", mems);
  if (!m.backtrack()) {
    Printf::bprintf(tr.text, "    __virla_lex_state%d lexbuf\n", m.target);
    return;
  }
  out(tr, "    lexbuf.Lexing.lex_curr_pos <- lexbuf.Lexing.lex_last_pos ;\n");
  out(tr, "    lexbuf.Lexing.lex_last_action\n");
}

// For codes 97 and 98 this writes the comment |'a'|'b', then the pattern |97|98, then the move.
void output_clause(Common::line_tracker& tr, const std::vector<int>& codes, const Lexgen::memory_actions& mems,
                   const automata_move& m) {
  out(tr, "(* ");
  for (int c : codes) {
    // Code 256 is no character: the cast to char below would turn it into 0.
    if (c == 256) {
      out(tr, "|eof");
      continue;
    }
    out(tr, "|'");
    out(tr, Char::escaped((char)c));
    out(tr, "'");
  }
  out(tr, " *)\n");
  out(tr, "  ");
  for (int c : codes) {
    out(tr, "|");
    append_int(tr.text, c);
  }
  out(tr, " ->\n");
  output_move(tr, mems, m);
}

// The codes grouped by move: the groups are made in the order of their
// first code and then entered in a table of the library's kind, whose
// iteration order (which depends only on the moves and on that order)
// chooses the default and orders the clauses.
void output_moves(Common::line_tracker& tr, const Lexgen::automata& a) {
  // Both vectors are kept between calls to reuse their storage. Only the first n elements belong
  // to the current state; those beyond are leftovers, so a reused group has its codes cleared.
  static std::vector<group> groups;
  static std::vector<automata_move> keys;
  size_t n = 0;
  // Codes 0..255 are characters and 256 is the end of input.
  for (int i = 0; i < 257; i++) {
    const Lexgen::move_entry& e = a.moves[(size_t)i];
    size_t g = 0;
    while (g < n && !(keys[g] == e.move)) g++;
    if (g == n) {
      if (n == groups.size()) {
        groups.emplace_back();
        keys.emplace_back();
      }
      keys[n] = e.move;
      // Groups are told apart by the move alone, so the memory actions of the first code stand for
      // the whole group.
      groups[n].mems = &a.mems_of(e);
      groups[n].codes.clear();
      n++;
    }
    groups[g].codes.push_back(i);
  }
  Hashtbl::t<automata_move, int, move_hash> t(17);
  for (size_t g = 0; g < n; g++) t.add(keys[g], (int)g);
  int best = -1;
  t.iter([&](const automata_move&, const int& g) {
    // The comparison is strict, so on a tie the group met first in the iteration wins: with sizes
    // 100, 100 and 57, the earlier of the two hundreds becomes the default.
    if (best < 0 || groups[(size_t)g].codes.size() > groups[(size_t)best].codes.size()) best = g;
  });
  t.iter([&](const automata_move& m, const int& g) {
    if (g == best) return;
    output_clause(tr, groups[(size_t)g].codes, *groups[(size_t)g].mems, m);
  });
  // The default clause must be last, as its pattern matches everything. There is always one, since
  // the 257 codes make at least one group. If 'a' goes to state 3 and all else backtracks, the
  // only clause before it is |97.
  out(tr, "  | _ ->\n");
  output_move(tr, *groups[(size_t)best].mems, keys[(size_t)best]);
}

void output_trans(Common::line_tracker& tr, const char* prefix, int i, const Lexgen::automata& a) {
  Printf::bprintf(tr.text, "%s __virla_lex_state%d lexbuf = ", prefix, i);
  // Such a state reads no character: it sets its tags and returns its action number.
  if (a.perform) {
    output_tag_actions(tr, "  ", a.tags);
    Printf::bprintf(tr.text, "  %d\n", a.action);
    return;
  }
  // The position must be saved before the next character is read, because reading advances
  // lex_curr_pos.
  if (a.trans.remember) {
    output_tag_actions(tr, "  ", a.trans.tags);
    out(tr, "  lexbuf.Lexing.lex_last_pos <- lexbuf.Lexing.lex_curr_pos ;\n");
    Printf::bprintf(tr.text, "  lexbuf.Lexing.lex_last_action <- %d ;\n", a.trans.action);
  }
  out(tr, "  match __virla_lex_next_char lexbuf with\n");
  output_moves(tr, a);
}

// The states form one recursive chain, so any can call any other. The function's number is the
// index in states, which move targets and initial states must refer to.
void output_automata(Common::line_tracker& tr, const std::vector<Lexgen::automata>& states) {
  output_auto_defs(tr);
  for (size_t i = 0; i < states.size(); i++) output_trans(tr, i == 0 ? "let rec" : "\nand", (int)i, states[i]);
  out(tr, "\n");
}

void output_entry(const Common::source& src, Common::line_tracker& tr, const Lexgen::automata_entry& e) {
  const auto& [init, moves] = e.auto_initial_state;
  Printf::bprintf(tr.text, "%s ", e.auto_name);
  Common::output_args(tr, e.auto_args);
  Printf::bprintf(tr.text, "lexbuf =\n  __virla_lex_init_lexbuf lexbuf %d; ", e.auto_mem_size);
  Common::output_memory_actions(tr, "  ", moves);
  // The order of the position updates matters: lex_start_p takes the old lex_curr_p before that is
  // moved to the end of the token. With lex_abs_pos 100 and lex_curr_pos 7, the new pos_cnum is
  // 107.
  Printf::bprintf(tr.text,
                  "\n  let __virla_lex_result = __virla_lex_state%d lexbuf in\n"
                  "  lexbuf.Lexing.lex_start_p <- lexbuf.Lexing.lex_curr_p;\n"
                  "  lexbuf.Lexing.lex_curr_p <- {lexbuf.Lexing.lex_curr_p with\n"
                  "    Lexing.pos_cnum = lexbuf.Lexing.lex_abs_pos + lexbuf.Lexing.lex_curr_pos};\n"
                  "  match __virla_lex_result with\n",
                  init);
  for (const auto& act : e.auto_actions) Common::output_action(src, tr, act);
  out(tr, "  | _ -> raise (Failure \"lexing: empty token\")\n\n\n");
}

}  // namespace

// The state functions are written before the entries because the entries call them.
void output_lexdef(const Common::source& src, Common::line_tracker& tr, const Syntax::location& header,
                   const std::vector<Lexgen::automata_entry>& entries, const std::vector<Lexgen::automata>& states,
                   const Syntax::location& trailer) {
  Common::copy_chunk(src, tr, header, false);
  output_automata(tr, states);
  for (size_t i = 0; i < entries.size(); i++) {
    out(tr, i == 0 ? "let rec " : "and ");
    output_entry(src, tr, entries[i]);
  }
  if (!entries.empty()) out(tr, ";;\n\n");
  Common::copy_chunk(src, tr, trailer, false);
}

}  // namespace Outputbis
