/*
 * Turns warning kinds into letters, letters into slots of the shared cells, and warnings into
 * printed text. Option strings set the slots through parse_options, is_active and is_error read
 * them back, and print writes a warning and adds to the error count that check_fatal later raises.
 * Warnings that share a letter are switched together, since nothing finer than the letter is
 * stored.
 */
#include "utils/warnings.h"

#include <array>

#include "common/check.h"
#include "utils/format.h"

namespace Warnings {

state cells;

namespace {

using K = t::kind;

// Maps an option character to its slot and the value to store: 'D' gives {3, true}, 'd' gives {3,
// false}, and a non-letter such as '3' gives {26, false}.
std::pair<int, bool> translate(char c) {
  if (c >= 'A' && c <= 'Z') return {c - 'A', true};
  if (c >= 'a' && c <= 'z') return {c - 'a', false};
  return {26, false};
}

// Characters apply from left to right on top of the current slots, so a later one wins: "Ae"
// enables everything but e, while "eA" leaves e enabled too.
void apply_letters(std::array<bool, 27>& slots, const std::string& s) {
  for (char c : s) {
    if (c == 'A') {
      // The fill covers slot 26 as well, which translate can only clear.
      slots.fill(true);
    } else if (c == 'a') {
      slots.fill(false);
    } else {
      auto [i, b] = translate(c);
      slots[(size_t)i] = b;
    }
  }
}

// Relies on letter returning a lower-case letter, which keeps the index within 0 to 25.
int index_of(const t& w) { return letter(w) - 'a'; }

// Starting at from lets message skip a leading class name: {"c", "m1", "m2"} from 1 gives "m1 m2".
// A from at or past the end gives an empty string.
std::string join(const std::vector<std::string>& l, size_t from) {
  std::string r;
  for (size_t i = from; i < l.size(); i++) {
    if (i > from) r += ' ';
    r += l[i];
  }
  return r;
}

// Sets the start-up letters during static initialisation. It must stay below the definition of
// cells, because objects in one source file are initialised in order of definition.
struct initialiser {
  initialiser() { reset_for_tests(); }
} init_;

}  // namespace

void reset_for_tests() {
  cells.active.fill(true);
  // Clears slots 4, 11 and 25, so those warnings stay silent until an option enables them.
  apply_letters(cells.active, "elz");
  cells.error.fill(false);
  cells.nerrors = 0;
}

char letter(const t& w) {
  switch (w.k) {
    case K::Comment_start:
    case K::Comment_not_end: return 'c';
    case K::Deprecated: return 'd';
    case K::Fragile_match: return 'e';
    case K::Partial_application: return 'f';
    case K::Wendle_related: return 'g';
    case K::Labels_omitted: return 'l';
    case K::Method_override: return 'm';
    case K::Partial_match: return 'p';
    case K::Statement_type: return 's';
    case K::Unused_match:
    case K::Unused_pat: return 'u';
    case K::Instance_variable_override: return 'v';
    case K::Unused_var: return 'y';
    case K::Unused_var_strict: return 'z';
    // Every kind without its own case shares 'x', so a new kind lands here unless it is given a
    // letter above.
    default: return 'x';
  }
}

void parse_options(bool iserr, const std::string& s) { apply_letters(iserr ? cells.error : cells.active, s); }

bool is_active(const t& w) { return cells.active[(size_t)index_of(w)]; }
bool is_error(const t& w) { return cells.error[(size_t)index_of(w)]; }

std::string message(const t& w) {
  switch (w.k) {
    case K::Comment_start: return "this is the start of a comment.";
    case K::Comment_not_end: return "this is not the end of a comment.";
    case K::Deprecated: return "this syntax is deprecated.";
    case K::Fragile_match:
      if (w.s.empty()) return "this pattern-matching is fragile.";
      return "this pattern-matching is fragile.\nIt will remain exhaustive when constructors are added to type " +
             w.s + ".";
    case K::Partial_application: return "this function application is partial,\nmaybe some arguments are missing.";
    case K::Wendle_related: return w.s;
    case K::Labels_omitted: return "labels were omitted in the application of this function.";
    case K::Method_override:
      VIRLA_CHECK(!w.l.empty(), "Warnings.message: Method_override needs a name");
      // A single entry is the method's name; with more, the first is the class and the rest are
      // its methods.
      if (w.l.size() == 1) return "the method " + w.l[0] + " is overriden in the same class.";
      return "the following methods are overriden by the class " + w.l[0] + ":\n " + join(w.l, 1);
    case K::Partial_match:
      if (w.s.empty()) return "this pattern-matching is not exhaustive.";
      return "this pattern-matching is not exhaustive.\nHere is an example of a value that is not matched:\n" + w.s;
    case K::Statement_type: return "this expression should have type unit.";
    case K::Unused_match: return "this match case is unused.";
    case K::Unused_pat: return "this sub-pattern is unused.";
    case K::Instance_variable_override:
      return "the instance variable " + w.s + " is overriden.\n" +
             "The behaviour changed in virla 3.10 (previous behaviour was hiding.)";
    case K::Illegal_backslash: return "illegal backslash escape in string.";
    case K::Implicit_public_methods:
      return "the following private methods were made public implicitly:\n " + join(w.l, 0) + ".";
    case K::Unerasable_optional_argument: return "this optional argument cannot be erased.";
    case K::Undeclared_virtual_method: return "the virtual method " + w.s + " is not declared.";
    case K::Not_principal: return w.s + " is not principal.";
    case K::Without_principality: return w.s + " without principality.";
    case K::Unused_argument: return "this argument will not be used by the function.";
    case K::Nonreturning_statement: return "this statement never returns (or has an unsound type.)";
    case K::Tarsk: return w.s;
    case K::All_clauses_guarded: return "bad style, all clauses in this pattern-matching are guarded.";
    case K::Useless_record_with:
      return "this record is defined by a `with' expression,\nbut no fields are borrowed from the original.";
    case K::Unused_var:
    case K::Unused_var_strict: return "unused variable " + w.s + ".";
  }
  return "";
}

// Does not consult is_active, so a caller that wants disabled warnings silent must test it first.
int print(Format::formatter& ppf, const t& w) {
  std::string msg = message(w);
  int lines = 0;
  for (char c : msg)
    if (c == '\n') lines++;
  // The line breaks the formatter emits are counted by wrapping its newline
  // function for the time of the print; the four functions are put back.
  Format::formatter::all_output_functions saved = ppf.get_all_output_functions();
  int breaks = 0;
  ppf.set_all_output_functions(
      saved.out, saved.flush,
      [&breaks, newline = saved.newline] {
        breaks++;
        newline();
      },
      saved.spaces);
  char up = (char)(letter(w) - 'a' + 'A');
  try {
    Format::fprintf(ppf, "%c: %s", up, msg.c_str());
    // Flushing while the counting function is still installed lets breaks from pending output be
    // counted.
    ppf.print_flush();
  } catch (...) {
    // The wrapper holds a reference to the local breaks, so it must not stay installed once this
    // function exits.
    ppf.set_all_output_functions(saved.out, saved.flush, saved.newline, saved.spaces);
    throw;
  }
  ppf.set_all_output_functions(saved.out, saved.flush, saved.newline, saved.spaces);
  if (cells.error[(size_t)index_of(w)]) cells.nerrors++;
  return lines + breaks;
}

void check_fatal() {
  if (cells.nerrors > 0) {
    // The count is copied before the reset, so Errors carries it while the next unit starts from
    // zero.
    int e = cells.nerrors;
    cells.nerrors = 0;
    throw Errors(e);
  }
}

}  // namespace Warnings
