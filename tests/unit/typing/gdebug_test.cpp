// The debug printers' lists and constraint elements, and the switches read
// once per name.
#include "typing/types/gdebug.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "tests/unit/typing/print_support.h"

namespace {

using namespace typing_test;

struct Gdebug_test : Typing_test {};

std::string list_text(const std::vector<int>& l) {
  return laid_out([&](Format::formatter& f) {
    f.open_box_of_kind(0, Format::block_type::Pp_box);
    // The separator contains a break hint, which prints as a space while the list fits on its
    // line.
    Gdebug::print_list([](Format::formatter& p, int x) { Format::fprintf(p, "%d", x); },
                       [](Format::formatter& p) { Format::fprintf(p, ",@ "); }, f, l);
    f.close_box();
  });
}

// One and zero elements are the edge cases: neither may print a separator.
TEST_F(Gdebug_test, ListsPutTheSeparatorBetweenElementsOnly) {
  EXPECT_EQ(list_text({1, 2, 3}), "1, 2, 3");
  EXPECT_EQ(list_text({1}), "1");
  EXPECT_EQ(list_text({}), "");
}

TEST_F(Gdebug_test, ConstraintElements) {
  // A null dependency leaves out the "<" part entirely.
  konst_elem alone{Predef::int_type, nullptr};
  EXPECT_EQ(laid_out([&](Format::formatter& f) { Gdebug::print_konst_elem(f, alone); }), "(int)");
  konst_elem bounded{gvar(), gvar()};
  EXPECT_EQ(laid_out([&](Format::formatter& f) { Gdebug::print_konst_elem(f, bounded); }),
            "('a < 'a)");
}

TEST_F(Gdebug_test, ASwitchIsReadOnceAndOnlyItsPresenceCounts) {
  ::setenv("WENDLE_TEST_SWITCH", "", 1);
  // The variable is set to an empty string, so it is presence and not content that yields true.
  EXPECT_TRUE(Gdebug::debug_flag("WENDLE_TEST_SWITCH"));
  ::unsetenv("WENDLE_TEST_SWITCH");
  // The first answer is remembered per name, so unsetting the variable changes nothing here,
  // whereas env_var_exists below looks again. A switch must therefore be set before its first
  // query.
  EXPECT_TRUE(Gdebug::debug_flag("WENDLE_TEST_SWITCH"));
  EXPECT_FALSE(Gdebug::env_var_exists("WENDLE_TEST_SWITCH"));
  EXPECT_FALSE(Gdebug::debug_flag("WENDLE_TEST_UNSET_SWITCH"));
}

}  // namespace
