// Source spans and the header line of every error and warning message.
//
// A span is two lexer positions (the first character and the position just
// after the last) and a ghost flag for spans the parser or the compiler made
// up. A position whose file name is empty belongs to the file being compiled
// (input_name); printing such a span rescans that file for its line, so that
// line directives written by a preprocessor are honoured.
#pragma once

#include <string>
#include <string_view>
#include <tuple>

#include "utils/lexing.h"
#include "utils/warnings.h"

namespace Format {
class formatter;
}

namespace Location {

struct t {
  Lexing::position loc_start;
  Lexing::position loc_end;
  bool loc_ghost = false;
};

// The span of no text: both ends Lexing::dummy_pos, ghost.
extern const t none;

// The name of the source file being compiled; set by the reader of sources.
extern std::string input_name;

// A ghost span at the start of the named file (line 1, offset -1).
t in_file(std::string_view name);

// Sets the buffer's current position to (name, line 1, offset 0).
void init(Lexing::lexbuf& lexbuf, std::string_view name);

// The span of the last token read from the buffer.
t curr(const Lexing::lexbuf& lexbuf);

// Spans of a grammar rule being reduced, from the start and end positions the
// parser hands over: real (rloc) or made up by the parser (gloc).
inline t symbol_rloc(const Lexing::position& s, const Lexing::position& e) { return {s, e, false}; }
inline t symbol_gloc(const Lexing::position& s, const Lexing::position& e) { return {s, e, true}; }
inline t rhs_loc(const Lexing::position& s, const Lexing::position& e) { return {s, e, false}; }

// (file, line, column) of a position; rescans input_name when the position
// carries no file name. Lets the system error of an unreadable file through.
std::tuple<std::string, int, int> get_pos_info(const Lexing::position& pos);

// The header: File "a.ml", line 3, characters 4-9: and a line break, or
// Characters 4-9: for a span of no file.
void print_location(Format::formatter& ppf, const t& loc);
inline void print(Format::formatter& ppf, const t& loc) { print_location(ppf, loc); }

// The header and "Warning X: text" when the warning is enabled; nothing at
// all otherwise.
void print_warning(const t& loc, Format::formatter& ppf, const Warnings::t& w);
// print_warning on the error formatter.
void prerr_warning(const t& loc, const Warnings::t& w);

}  // namespace Location
