/*
 * Covers the warning switches, the printed messages and the count of warnings turned into errors.
 * Option strings change global tables, print writes a message and adds to the error count, and
 * check_fatal throws if that count is not zero. The tests therefore reset the state before they
 * parse options or print.
 */
#include "utils/warnings.h"

#include <gtest/gtest.h>

#include "tests/unit/support/state_guard.h"
#include "utils/format.h"

namespace {

using K = Warnings::t::kind;

struct option_case {
  const char* options;
  K kind;
  bool active;
};

TEST(Warnings, OptionStrings) {
  test_support::Settings_guard settings;
  // Letters are applied from left to right, a capital switching on and a small letter off: Ae ends
  // with Fragile_match off, eE with it on. The empty string shows the defaults, and a sign such as
  // + changes nothing.
  const option_case cases[] = {
      {"", K::Fragile_match, false},         {"", K::Partial_match, true},
      {"", K::Labels_omitted, false},        {"", K::Unused_var_strict, false},
      {"A", K::Fragile_match, true},         {"a", K::Partial_match, false},
      {"Ae", K::Fragile_match, false},       {"Ae", K::Unused_var_strict, true},
      {"eE", K::Fragile_match, true},        {"+e", K::Fragile_match, false},
      {"bhijknoqrtw", K::Partial_match, true}, {"P", K::Partial_match, true},
      {"X", K::Tarsk, true},                 {"x", K::Unused_argument, false},
  };
  for (const option_case& c : cases) {
    // Without this reset a row would start from the switches left by the row before it.
    Warnings::reset_for_tests();
    Warnings::parse_options(false, c.options);
    EXPECT_EQ(Warnings::is_active(Warnings::t(c.kind)), c.active) << "\"" << c.options << "\"";
    EXPECT_FALSE(Warnings::is_error(Warnings::t(c.kind)));
  }
}

TEST(Warnings, PrintCountsErrorsAndLines) {
  test_support::Settings_guard settings;
  Warnings::reset_for_tests();
  // The flag true selects the table of warnings that count as errors, not the one that makes them
  // active.
  Warnings::parse_options(true, "A");
  std::string out;
  Format::formatter f(out);
  EXPECT_EQ(Warnings::print(f, Warnings::t(K::Unused_match)), 0);
  // The result is the number of line breaks printed: one before "Here is" and one before the
  // example C.
  EXPECT_EQ(Warnings::print(f, Warnings::t(K::Partial_match, "C")), 2);
  EXPECT_EQ(out,
            "U: this match case is unused."
            "P: this pattern-matching is not exhaustive.\n"
            "Here is an example of a value that is not matched:\nC");
  try {
    Warnings::check_fatal();
    FAIL() << "no Errors";
  } catch (const Warnings::Errors& e) {
    // Both warnings printed so far are errors, so the count is 2; it counts warnings and not
    // lines.
    EXPECT_EQ(e.count, 2);
  }
  EXPECT_NO_THROW(Warnings::check_fatal());  // the count starts again from 0

  // A break the formatter takes while printing counts too, and the
  // formatter's own output functions are back afterwards.
  Warnings::reset_for_tests();
  std::string narrow;
  Format::formatter g(narrow);
  Format::pp_set_margin(g, 20);
  Format::pp_open_hovbox(g, 0);
  Format::pp_print_string(g, "Warning");
  Format::pp_print_space(g);
  // The space queued before the call becomes a line break, since the message does not fit in 20
  // columns. That makes 3 with the two inside the message.
  EXPECT_EQ(Warnings::print(g, Warnings::t(K::Partial_match, "C")), 3);
  EXPECT_EQ(narrow,
            "Warning\nP: this pattern-matching is not exhaustive.\n"
            "Here is an example of a value that is not matched:\nC");
  auto four = g.get_all_output_functions();
  // This must reach the string again and not a counter left installed by print.
  four.newline();
  EXPECT_EQ(narrow.back(), '\n');
  Warnings::reset_for_tests();
}

TEST(Warnings, Messages) {
  test_support::Settings_guard settings;
  EXPECT_EQ(Warnings::message(Warnings::t(K::Method_override, std::vector<std::string>{"m"})),
            "the method m is overriden in the same class.");
  // With several names the first is the class and the others are its methods; a single name is the
  // method itself.
  EXPECT_EQ(Warnings::message(Warnings::t(K::Method_override, std::vector<std::string>{"c", "a", "b"})),
            "the following methods are overriden by the class c:\n a b");
  EXPECT_EQ(Warnings::message(Warnings::t(K::Implicit_public_methods, std::vector<std::string>{"a", "b"})),
            "the following private methods were made public implicitly:\n a b.");
  EXPECT_EQ(Warnings::message(Warnings::t(K::Fragile_match, "t")),
            "this pattern-matching is fragile.\nIt will remain exhaustive when constructors are added to type t.");
  EXPECT_EQ(Warnings::letter(Warnings::t(K::Nonreturning_statement)), 'x');
  // letter gives the small letter, while print shows a capital.
  EXPECT_EQ(Warnings::letter(Warnings::t(K::Unused_pat)), 'u');
}

}  // namespace
