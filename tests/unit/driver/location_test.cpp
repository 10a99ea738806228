/*
 * Turns source locations into the header text that precedes a message and compares it literally. A
 * position that carries a file name is printed from its own fields, while one without a name is
 * resolved through the global Location::input_name. Since that name and the warning settings are
 * shared by the whole process, the tests restore them, by a guard or by hand.
 */
#include "parsing/location.h"

#include <gtest/gtest.h>

#include "test_files.h"
#include "tests/unit/support/state_guard.h"
#include "utils/format.h"

namespace {

std::string header(const Location::t& loc) {
  std::string out;
  Format::formatter f(out);
  Location::print_location(f, loc);
  return out;
}

Lexing::position pos(const std::string& f, int l, int b, int c) { return Lexing::position{f, l, b, c}; }

TEST(Location, Headers) {
  test_support::Settings_guard settings;
  Location::input_name = "";
  EXPECT_EQ(header(Location::in_file("a.ml")), "File \"a.ml\", line 1, characters 0-1:\n");
  EXPECT_EQ(header({pos("a.ml", 3, 20, 24), pos("a.ml", 3, 20, 29), false}),
            "File \"a.ml\", line 3, characters 4-9:\n");
  // Over two lines: relative to the first line's start.
  EXPECT_EQ(header({pos("a.ml", 3, 20, 24), pos("a.ml", 4, 40, 45), false}),
            "File \"a.ml\", line 3, characters 4-25:\n");
  EXPECT_EQ(header({pos("", 0, 0, 5), pos("", 0, 0, 9), false}), "Characters 5-9:\n");
}

TEST(Location, PositionsWithoutNameRereadTheInput) {
  test_support::Settings_guard settings;
  scratch_dir dir;
  std::string src = dir.file("a.ml", "let x = 1\n# 42 \"orig.ml\"\nlet y = z\n");
  Location::input_name = src;
  // The text after the directive begins at offset 25 (10 + 15), so offsets 33 and 34 become
  // characters 8-9.
  EXPECT_EQ(header({pos("", 0, 0, 33), pos("", 0, 0, 34), false}),
            "File \"orig.ml\", line 42, characters 8-9:\n");
}

// When the input named for the line cannot be read (gone, or not a regular
// file), the header names the file with the raw character offsets.
TEST(Location, UnreadableInputPrintsTheHeaderWithoutTheLine) {
  for (const char* name : {"/nonexistent/a.ml", "/dev/zero"}) {
    Location::input_name = name;
    EXPECT_EQ(header({pos("", 0, 0, 33), pos("", 0, 0, 34), false}),
              std::string("File \"") + name + "\", characters 33-34:\n");
  }
  // No guard is held in this test, so the shared name is cleared by hand for the tests that
  // follow.
  Location::input_name = "";
}

TEST(Location, InactiveWarningPrintsNothing) {
  test_support::Settings_guard settings;
  Warnings::reset_for_tests();
  std::string out;
  Format::formatter f(out);
  Location::t loc{pos("a.ml", 1, 0, 0), pos("a.ml", 1, 0, 3), false};
  Location::print_warning(loc, f, Warnings::t(Warnings::t::kind::Unused_var_strict, "x"));
  EXPECT_EQ(out, "");
  Location::print_warning(loc, f, Warnings::t(Warnings::t::kind::Unused_var, "x"));
  EXPECT_EQ(out, "File \"a.ml\", line 1, characters 0-3:\nWarning Y: unused variable x.\n");
}

}  // namespace
