// The table back end; see output.h.
#include "lexgen/output.h"

#include <cstdio>

#include "utils/printf.h"

namespace Output {

namespace {

using Common::out;

// The escape has a fixed width of three decimal digits, so a digit that follows it cannot be read
// as part of it. b must lie in 0..255, which both callers ensure by masking: 7 gives \007, and 200
// gives the digits 2, 0 and 0.
void output_byte(std::string& s, int b) {
  char buf[4] = {'\\', (char)('0' + b / 100), (char)('0' + (b / 10) % 10), (char)('0' + b % 10)};
  s.append(buf, 4);
}

// Each value takes two bytes, low byte first, and only its low 16 bits survive. So 300 is written
// \044\001 and -1 is written \255\255. A backslash ends the line after each eighth value to
// continue the literal.
void output_array(std::string& s, const std::vector<int>& v) {
  s += "   \"";
  for (size_t i = 0; i < v.size(); i++) {
    output_byte(s, v[i] & 255);
    output_byte(s, (v[i] >> 8) & 255);
    if (i % 8 == 7) s += "\\\n    ";
  }
  s += "\"";
}

void output_byte_array(std::string& s, const std::vector<int>& v) {
  s += "   \"";
  for (size_t i = 0; i < v.size(); i++) {
    output_byte(s, v[i] & 255);
    if (i % 16 == 15) s += "\\\n    ";
  }
  s += "\"";
}

// The first ten arrays are written as 16-bit values and lex_code as single bytes, which is why it
// stands outside the loop.
void output_tables(Common::line_tracker& tr, const Compact::lex_tables& t) {
  out(tr, "let __virla_lex_tables = {\n");
  const struct {
    const char* name;
    const std::vector<int>* v;
  } fields[] = {{"lex_base", &t.tbl_base},           {"lex_backtrk", &t.tbl_backtrk},
                {"lex_default", &t.tbl_default},     {"lex_trans", &t.tbl_trans},
                {"lex_check", &t.tbl_check},         {"lex_base_code", &t.tbl_base_code},
                {"lex_backtrk_code", &t.tbl_backtrk_code}, {"lex_default_code", &t.tbl_default_code},
                {"lex_trans_code", &t.tbl_trans_code}, {"lex_check_code", &t.tbl_check_code}};
  for (const auto& f : fields) {
    Printf::bprintf(tr.text, "  Lexing.%s = \n", f.name);
    output_array(tr.text, *f.v);
    out(tr, ";\n");
  }
  out(tr, "  Lexing.lex_code = \n");
  output_byte_array(tr.text, t.tbl_code);
  out(tr, ";\n");
  out(tr, "}\n\n");
}

// Two functions are written for an entry. The first prepares the memory cells and starts at the
// initial state; the second runs the engine and matches its result against the action numbers. A
// result that no action matches is taken as a state: the last arm refills the buffer and resumes
// from it.
void output_entry(const Common::source& src, Common::line_tracker& tr, const Lexgen::automata_entry& e) {
  const auto& [init, moves] = e.auto_initial_state;
  Printf::bprintf(tr.text, "%s ", e.auto_name);
  Common::output_args(tr, e.auto_args);
  out(tr, "lexbuf =\n  ");
  // The same test on auto_mem_size selects "new_engine" below, so the two must change together.
  // The cells are created before the initial memory actions write to them.
  if (e.auto_mem_size > 0) Printf::bprintf(tr.text, "lexbuf.Lexing.lex_mem <- Array.create %d (-1) ; ", e.auto_mem_size);
  Common::output_memory_actions(tr, "  ", moves);
  Printf::bprintf(tr.text, "  __virla_lex_%s_rec ", e.auto_name);
  Common::output_args(tr, e.auto_args);
  Printf::bprintf(tr.text, "lexbuf %d\n", init);
  Printf::bprintf(tr.text, "and __virla_lex_%s_rec ", e.auto_name);
  Common::output_args(tr, e.auto_args);
  out(tr, "lexbuf __virla_lex_state =\n");
  Printf::bprintf(tr.text, "  match Lexing.%sengine", e.auto_mem_size > 0 ? "new_" : "");
  out(tr, " __virla_lex_tables __virla_lex_state lexbuf with\n    ");
  for (const auto& act : e.auto_actions) Common::output_action(src, tr, act);
  Printf::bprintf(tr.text, "  | __virla_lex_state -> lexbuf.Lexing.refill_buff lexbuf; __virla_lex_%s_rec ", e.auto_name);
  Common::output_args(tr, e.auto_args);
  out(tr, "lexbuf __virla_lex_state\n\n");
}

// Output_array drops the higher bits, so 32768 would come out with the same bytes as -32768.
bool fits16(const std::vector<int>& v) {
  for (int x : v)
    if (x < -32768 || x > 32767) return false;
  return true;
}

}  // namespace

// The array tbl_code is left out because it is written as bytes. An array of exactly 32768 entries
// passes, its last index being 32767.
bool tables_fit(const Compact::lex_tables& t) {
  const std::vector<int>* words[] = {&t.tbl_base,      &t.tbl_backtrk,      &t.tbl_default,      &t.tbl_trans,
                                     &t.tbl_check,     &t.tbl_base_code,    &t.tbl_backtrk_code, &t.tbl_default_code,
                                     &t.tbl_trans_code, &t.tbl_check_code};
  for (const auto* v : words)
    if (v->size() > (size_t)max_table_entries || !fits16(*v)) return false;
  return true;
}

void output_lexdef(const Common::source& src, Common::line_tracker& tr, const Syntax::location& header,
                   const Compact::lex_tables& t, const std::vector<Lexgen::automata_entry>& entries,
                   const Syntax::location& trailer) {
  if (!Common::quiet_mode)
    Printf::printf("%d states, %d transitions, table size %d bytes\n", (int)t.tbl_base.size(), (int)t.tbl_trans.size(),
                   2 * (int)(t.tbl_base.size() + t.tbl_backtrk.size() + t.tbl_default.size() + t.tbl_trans.size() +
                             t.tbl_check.size()));
  // Two bytes for each 16-bit entry plus one for each byte of tbl_code; the sum is zero when these
  // arrays are all empty.
  int b = 2 * (int)(t.tbl_base_code.size() + t.tbl_backtrk_code.size() + t.tbl_default_code.size() +
                    t.tbl_trans_code.size() + t.tbl_check_code.size()) +
          (int)t.tbl_code.size();
  if (b > 0 && !Common::quiet_mode) Printf::printf("%d additional bytes used for bindings\n", b);
  std::fflush(stdout);
  // The statistics are already printed at this point, but tr has received nothing yet.
  if (!tables_fit(t)) throw Table_overflow();
  Common::copy_chunk(src, tr, header, false);
  output_tables(tr, t);
  for (size_t i = 0; i < entries.size(); i++) {
    out(tr, i == 0 ? "let rec " : "and ");
    output_entry(src, tr, entries[i]);
  }
  if (!entries.empty()) out(tr, ";;\n\n");
  Common::copy_chunk(src, tr, trailer, false);
}

}  // namespace Output
