// The warnings the compilers emit, their letters, and which letters are
// enabled and which are errors.
//
// Each kind has one letter; "-w" and "-warn-error" strings switch letters on
// (upper case) and off (lower case), "A"/"a" all of them. Slot 26 takes every
// character that is not a letter. Printing an enabled warning whose letter
// is also an error counts it; check_fatal turns the count into Errors at the
// end of a unit.
#pragma once

#include <array>
#include <exception>
#include <string>
#include <vector>

namespace Format {
class formatter;
}

namespace Warnings {

struct t {
  // The kinds in their numbering order.
  enum class kind {
    Comment_start,
    Comment_not_end,
    Deprecated,
    Fragile_match,          // s: a type name, possibly empty
    Partial_application,
    Wendle_related,         // s
    Labels_omitted,
    Method_override,        // l: non-empty
    Partial_match,          // s: an example value, possibly empty
    Statement_type,
    Unused_match,
    Unused_pat,
    Instance_variable_override,  // s
    Illegal_backslash,
    Implicit_public_methods,     // l
    Unerasable_optional_argument,
    Undeclared_virtual_method,   // s
    Not_principal,               // s
    Without_principality,        // s
    Unused_argument,
    Nonreturning_statement,
    Tarsk,                       // s
    All_clauses_guarded,
    Useless_record_with,
    Unused_var,                  // s
    Unused_var_strict,           // s
  };
  kind k;
  std::string s;
  std::vector<std::string> l;

  t(kind k_) : k(k_) {}
  t(kind k_, std::string s_) : k(k_), s(std::move(s_)) {}
  t(kind k_, std::vector<std::string> l_) : k(k_), l(std::move(l_)) {}
};

// The count of error-enabled warnings printed in a unit.
struct Errors : std::exception {
  int count;
  explicit Errors(int n) : count(n) {}
  const char* what() const noexcept override { return "Warnings.Errors"; }
};

// The lower-case letter of a warning.
char letter(const t& w);
// Applies a "-w" (iserr false) or "-warn-error" (iserr true) string.
void parse_options(bool iserr, const std::string& s);
bool is_active(const t& w);
bool is_error(const t& w);
std::string message(const t& w);
// Prints "X: text", flushes, and returns the number of line breaks written;
// counts the warning when its letter is an error.
int print(Format::formatter& ppf, const t& w);
// Throws Errors with the count (and resets it) when it is not zero.
void check_fatal();

// The module's cells, one instance (`cells`) for the process: one slot per
// letter (26 for every other character).
struct state {
  std::array<bool, 27> active;  // enabled letters
  std::array<bool, 27> error;   // error-enabled letters
  int nerrors = 0;              // error-enabled warnings printed in this unit
};
extern state cells;

// Restores the start-up state (letters, errors, count); for tests.
void reset_for_tests();

}  // namespace Warnings
