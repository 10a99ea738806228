// The shared printers of the back ends; see common.h.
#include "lexgen/common.h"

#include <algorithm>
#include <cstring>

#include "utils/printf.h"

namespace Common {

bool quiet_mode = false;

// Ends the current line, counts the line ends added since the last call and writes a directive
// naming the line after itself. With a fresh tracker and the text "a\nb", the added line feed
// brings cur_line to 3, where the directive stands, so it says 4. The directive's own line feed is
// counted by the next call.
void update_tracker(line_tracker& tr) {
  out(tr, "\n");
  const char* p = tr.text.data() + tr.scanned;
  size_t len = tr.text.size() - tr.scanned;
  if (std::memchr(p, '\r', len) == nullptr) {
    // No carriage return: every line feed ends a line.
    tr.cur_line += (int)std::count(p, p + len, '\n') - (tr.last_cr && len > 0 && p[0] == '\n' ? 1 : 0);
    tr.last_cr = false;
    tr.scanned = tr.text.size();
  }
  // Has text left to scan only when a carriage return was found. \r, \n and \r\n each count once:
  // "a\r\nb\n" adds 2.
  for (; tr.scanned < tr.text.size(); tr.scanned++) {
    char c = tr.text[tr.scanned];
    if (c == '\r' || (c == '\n' && !tr.last_cr)) tr.cur_line++;
    tr.last_cr = c == '\r';
  }
  Printf::bprintf(tr.text, "# %d \"%s\"\n", tr.cur_line + 1, tr.file);
}

// Copies from start up to but not including end, stopping early where the text ends; start must
// not be negative.
void copy_chars(const source& src, line_tracker& tr, int start, int end) {
  const std::string& s = *src.text;
  for (int i = start; i < end && i < (int)s.size(); i++)
    if (s[(size_t)i] != '\r') tr.text += s[(size_t)i];
}

// An empty span writes nothing, but with add_parens it still gives "()". The directive must begin
// a line, so callers end theirs first.
void copy_chunk(const source& src, line_tracker& tr, const Syntax::location& loc, bool add_parens) {
  if (!(loc.start_pos < loc.end_pos || add_parens)) return;
  Printf::bprintf(tr.text, "# %d \"%s\"\n", loc.start_line, src.name);
  if (add_parens) {
    // The parenthesis takes one column: start_col 5 gives 4 spaces and "(", so the code still
    // begins in column 5.
    tr.text.append(loc.start_col > 1 ? (size_t)(loc.start_col - 1) : 0, ' ');
    out(tr, "(");
  } else {
    tr.text.append(loc.start_col > 0 ? (size_t)loc.start_col : 0, ' ');
  }
  copy_chars(src, tr, loc.start_pos, loc.end_pos);
  if (add_parens) out(tr, ")");
  update_tracker(tr);
}

void output_mem_access(line_tracker& tr, int i) { Printf::bprintf(tr.text, "lexbuf.Lexing.lex_mem.(%d)", i); }

void output_memory_actions(line_tracker& tr, std::string_view prefix, const Lexgen::memory_actions& mvs) {
  if (mvs.empty()) return;
  out(tr, "(* ");
  Printf::bprintf(tr.text, "L=%d ", (int)mvs.size());
  for (const auto& m : mvs) {
    if (m.kind == Lexgen::memory_action_kind::Copy)
      Printf::bprintf(tr.text, "[%d] <- [%d] ;", m.dst, m.src);
    else
      Printf::bprintf(tr.text, "[%d] <- p ; ", m.dst);
  }
  out(tr, " *)\n");
  // The generated assignments run in list order, so a copy has to precede any move that overwrites
  // its source cell.
  for (const auto& m : mvs) {
    out(tr, prefix);
    output_mem_access(tr, m.dst);
    out(tr, " <- ");
    if (m.kind == Lexgen::memory_action_kind::Copy)
      output_mem_access(tr, m.src);
    else
      out(tr, "lexbuf.Lexing.lex_curr_pos");
    out(tr, " ;\n");
  }
}

static void output_base_mem(line_tracker& tr, const Lexgen::tag_base& b) {
  switch (b.kind) {
    case Lexgen::tag_base_kind::Start: out(tr, "lexbuf.Lexing.lex_start_pos"); return;
    case Lexgen::tag_base_kind::End: out(tr, "lexbuf.Lexing.lex_curr_pos"); return;
    case Lexgen::tag_base_kind::Mem: output_mem_access(tr, b.cell); return;
  }
}

// The parentheses keep a sum as one argument of the call in output_env: cell 3 with offset -1
// gives (lexbuf.Lexing.lex_mem.(3) + -1).
void output_tag_access(line_tracker& tr, const Lexgen::tag_addr& a) {
  if (a.offset == 0) {
    output_base_mem(tr, a.base);
    return;
  }
  out(tr, "(");
  output_base_mem(tr, a.base);
  Printf::bprintf(tr.text, " + %d)", a.offset);
}

void output_env(const source& src, line_tracker& tr, const Lexgen::t_env& env) {
  if (env.empty()) return;
  Lexgen::t_env sorted = env;
  // Bindings follow the order of their names in the definition; the caller's env is left as it
  // was.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return a.first.second.start_pos < b.first.second.start_pos; });
  const char* prefix = "let";
  for (const auto& [id, info] : sorted) {
    Printf::bprintf(tr.text, "%s\n", prefix);
    copy_chunk(src, tr, id.second, false);
    const char* opt = info.optional ? "_opt" : "";
    if (info.is_char) {
      Printf::bprintf(tr.text, "= Lexing.sub_lexeme_char%s lexbuf ", opt);
      output_tag_access(tr, info.start);
    } else {
      Printf::bprintf(tr.text, "= Lexing.sub_lexeme%s lexbuf ", opt);
      output_tag_access(tr, info.start);
      out(tr, " ");
      output_tag_access(tr, info.end);
    }
    prefix = "\nand";
  }
  out(tr, " in\n");
}

void output_args(line_tracker& tr, const std::vector<std::string>& args) {
  for (const auto& a : args) {
    out(tr, a);
    out(tr, " ");
  }
}

// The bindings come first so that the action is in their scope.
void output_action(const source& src, line_tracker& tr, const Lexgen::action_info& act) {
  out(tr, "  | ");
  Printf::bprintf(tr.text, "%d ->\n", act.number);
  output_env(src, tr, act.env);
  copy_chunk(src, tr, act.action, true);
  out(tr, "\n");
}

}  // namespace Common
