// Common: what the two back ends share. The generated text is built in
// memory (the driver writes it out once it is complete); a line tracker
// counts the line ends of the text written so far, so that a directive after
// copied text can give the generated file's own line number. Spans of the
// definition are copied with a directive pointing into the definition, in
// the column where they stood, without their carriage returns.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lexgen/lexgen.h"
#include "lexgen/syntax.h"

namespace Common {

extern bool quiet_mode;

// The generated text and its line tracker: the output file's name (used in
// directives), the text, how much of it has been counted and the count.
struct line_tracker {
  std::string file;
  std::string text;
  size_t scanned = 0;
  int cur_line = 1;
  bool last_cr = false;
};

// The definition being translated: its name as given and its bytes.
struct source {
  std::string name;
  const std::string* text;
};

inline void out(line_tracker& tr, std::string_view s) { tr.text.append(s); }
void update_tracker(line_tracker& tr);
void copy_chars(const source& src, line_tracker& tr, int start, int end);
void copy_chunk(const source& src, line_tracker& tr, const Syntax::location& loc, bool add_parens);
void output_mem_access(line_tracker& tr, int i);
void output_memory_actions(line_tracker& tr, std::string_view prefix, const Lexgen::memory_actions& mvs);
void output_tag_access(line_tracker& tr, const Lexgen::tag_addr& a);
void output_env(const source& src, line_tracker& tr, const Lexgen::t_env& env);
void output_args(line_tracker& tr, const std::vector<std::string>& args);
void output_action(const source& src, line_tracker& tr, const Lexgen::action_info& act);

}  // namespace Common
