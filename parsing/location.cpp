/*
 * Turns lexer positions into the header lines of messages. Printing resolves only the start of a
 * span to file, line and column through get_pos_info; the end column follows from the span's
 * length. The shared input_name stands in for positions that carry no file name, so it must be set
 * before such spans are printed.
 */
#include "parsing/location.h"

#include <system_error>

#include "parsing/linenum.h"
#include "utils/format.h"
#include "utils/terminfo.h"

namespace Location {

namespace {
// Lexing::dummy_pos, spelt out so that none does not depend on the start-up
// order of another file.
const Lexing::position dummy{"", 0, 0, -1};
Terminfo::status status;
}  // namespace

const t none{dummy, dummy, true};
std::string input_name;

t in_file(std::string_view name) {
  Lexing::position p{std::string(name), 1, 0, -1};
  return {p, p, true};
}

void init(Lexing::lexbuf& lexbuf, std::string_view name) {
  lexbuf.lex_curr_p = Lexing::position{std::string(name), 1, 0, 0};
}

t curr(const Lexing::lexbuf& lexbuf) { return {lexbuf.lex_start_p, lexbuf.lex_curr_p, false}; }

std::tuple<std::string, int, int> get_pos_info(const Lexing::position& pos) {
  std::string file;
  int line, bol;
  // With no name from either source, file stays empty, which print_location takes as the sign to
  // print bare offsets.
  if (pos.pos_fname.empty() && input_name.empty()) {
    line = -1;
    bol = 0;
  } else if (pos.pos_fname.empty()) {
    std::tie(file, line, bol) = Linenum::for_position(input_name, pos.pos_cnum);
  } else {
    file = pos.pos_fname;
    line = pos.pos_lnum;
    bol = pos.pos_bol;
  }
  return {file, line, pos.pos_cnum - bol};
}

namespace {

// The header when the file a span names cannot be read for its line (gone,
// or not a regular file): the file and the raw character offsets.
void print_location_without_line(Format::formatter& ppf, const t& loc) {
  int startchar = loc.loc_start.pos_cnum, endchar = loc.loc_end.pos_cnum;
  if (startchar < 0) {
    startchar = 0;
    endchar = 1;
  }
  // Only the rescan of input_name throws here, so that is the name to print.
  Format::fprintf(ppf, "%s%s%s", "File \"", input_name.c_str(), "\"");
  Format::fprintf(ppf, "%s%i", ", characters ", startchar);
  Format::fprintf(ppf, "%s%i%s@.%s", "-", endchar, ":", "");
}

}  // namespace

void print_location(Format::formatter& ppf, const t& loc) {
  std::tuple<std::string, int, int> info;
  // Resolved before any output, so a failed scan leaves no half-written header.
  try {
    info = get_pos_info(loc.loc_start);
  } catch (const std::system_error&) {
    print_location_without_line(ppf, loc);
    return;
  }
  auto [file, line, startchar] = info;
  // Offsets 120-125 on a line starting at 100 give characters 20-25; a span over several lines
  // runs past the first line's end.
  int endchar = loc.loc_end.pos_cnum - loc.loc_start.pos_cnum + startchar;
  if (startchar < 0) {
    startchar = 0;
    endchar = 1;
  }
  if (file.empty()) {
    if (status.k == Terminfo::status::kind::Uninitialised) status = Terminfo::setup();
    Format::fprintf(ppf, "Characters %i-%i:@.", loc.loc_start.pos_cnum, loc.loc_end.pos_cnum);
    return;
  }
  Format::fprintf(ppf, "%s%s%s%i", "File \"", file.c_str(), "\", line ", line);
  Format::fprintf(ppf, "%s%i", ", characters ", startchar);
  Format::fprintf(ppf, "%s%i%s@.%s", "-", endchar, ":", "");
}

void print_warning(const t& loc, Format::formatter& ppf, const Warnings::t& w) {
  // Tested first, so a disabled warning costs no rescan.
  if (!Warnings::is_active(w)) return;
  print_location(ppf, loc);
  auto printer = [](Format::formatter& f, const Warnings::t& x) { Warnings::print(f, x); };
  Format::fprintf(ppf, "Warning %a@.", printer, w);
  ppf.print_flush();
}

void prerr_warning(const t& loc, const Warnings::t& w) { print_warning(loc, Format::err_formatter(), w); }

}  // namespace Location
