// Format strings: the "@" directives, their errors, user printers and the
// entry points (fprintf, sprintf, bprintf).
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "utils/format.h"

using namespace Format;

namespace {

// Runs a callable and turns its outcome into text for exact comparison: the message of a
// std::invalid_argument, or "(no error)" on a normal return. Any other exception type passes
// through and fails the calling test. Callers hand it a lambda so that the throwing call happens
// inside this try block.
std::string error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::invalid_argument& e) {
    return e.what();
  }
  return "(no error)";
}

// Runs fprintf on a fresh buffer formatter with the given margin and tag
// marking, flushed without a final line break.
template <class... A>
std::string lay(int margin, bool tags, std::string_view fmt, A&&... args) {
  // Declared before the formatter that writes into it, so it is destroyed after it.
  std::string out;
  formatter f(out);
  pp_set_margin(f, margin);
  pp_set_tags(f, tags);
  fprintf(f, fmt, std::forward<A>(args)...);
  // Text can still be pending inside the formatter, so the flush has to come before out is read.
  pp_print_flush(f);
  return out;
}

struct directive_case {
  const char* fmt;
  int margin;
  const char* expected;
};

// At margin 10, "aaaa bbbb" takes 9 columns and " cccc" would make 14. A hov box therefore splits
// only at the second break, an hv box splits at both, and an h box runs past the margin. A size
// such as @<0> covers just the next literal character: "@<0>a@<0>b@ cccccccc" counts as 0+0+1+8 =
// 9 and stays on one line, while "@<10>abc" counts as 12, so the break after it splits.
TEST(FormatString, DirectivesWithoutArguments) {
  const std::vector<directive_case> cases = {
      {"@[a@ b@]@.", 78, "a b\n"},
      {"@[<v>a@ b@]", 78, "a\nb"},
      {"@[<v 2>a@ b@]", 78, "a\n  b"},
      {"@[<hov 2>aaaa@ bbbb@ cccc@]", 10, "aaaa bbbb\n  cccc"},
      {"@[<hov2>aaaa@ bbbb@ cccc@]", 10, "aaaa bbbb\n  cccc"},
      {"@[<hov>aaaa@ bbbb@ cccc@]", 10, "aaaa bbbb\ncccc"},
      {"@[<hv 1>aaaa@ bbbb@ cccc@]", 10, "aaaa\n bbbb\n cccc"},
      {"@[<h>aaaa@ bbbb@ cccc@]", 10, "aaaa bbbb cccc"},
      {"@[<b 2>aaaa@ bbbb@ cccc@]", 10, "aaaa bbbb\n  cccc"},
      {"@[<2>aaaa@ bbbb@ cccc@]", 10, "aaaa bbbb\n  cccc"},
      {"@[<v>a@;<1 2>b@]", 78, "a\n  b"},
      {"@[<v>a@;<>b@]", 78, "a\nb"},
      {"@[<hov>aaaaaa@;<1 0>bbbb@]", 10, "aaaaaa\nbbbb"},
      {"@[<h>a@;<3 0>b@]", 78, "a   b"},
      {"@[<v>a@;x@]", 78, "a\nx"},
      {"@[a@,b@]", 78, "ab"},
      {"a@\nb", 78, "a\nb"},
      {"a@.b", 78, "a\nb"},
      {"a@?b", 78, "ab"},
      {"a@@b", 78, "a@b"},
      {"a@ b", 78, "a\nb"},
      {"@[<hov>@<1>aaaaaaaaaaaa@ bbbb@]", 10, "aaaaaaaaaaaa\nbbbb"},
      {"@[<hov>@<10>abc@ d@]", 10, "abc\nd"},
      {"@[<hov>@<0>a@<0>b@ cccccccc@]", 10, "ab cccccccc"},
  };
  for (const directive_case& c : cases) EXPECT_EQ(lay(c.margin, false, c.fmt), c.expected) << c.fmt;
}

TEST(FormatString, DirectivesWithArguments) {
  // An integer inside a box or break specification can come from the argument list; here 3 becomes
  // the indentation of the box.
  EXPECT_EQ(lay(78, false, "@[<v %d>a@ b@]", 3), "a\n   b");
  EXPECT_EQ(lay(78, false, "@[<v>a@;<%d %d>b@]", 1, 4), "a\n    b");
  // Before a conversion, the size covers the whole converted text, unlike a literal run: the 20
  // characters count as 0, so the break and "x" still fit in 10 columns.
  EXPECT_EQ(lay(10, false, "@[<hov>@<0>%s@ x@]", std::string(20, 'y')), std::string(20, 'y') + " x");
  EXPECT_EQ(lay(78, true, "@{<t>x@}"), "<t>x</t>");
  EXPECT_EQ(lay(78, true, "@{<t-%d>x@}", 5), "<t-5>x</t-5>");
  // A tag without a name gets an empty one, and the flush adds no closing marker for a tag left
  // open.
  EXPECT_EQ(lay(78, true, "@{x"), "<>x");
  EXPECT_EQ(lay(78, false, "@{<t>x@}"), "x");
  auto name = [](formatter& f, const int& n) { fprintf(f, "n%d", n); };
  // The printer's output becomes part of the tag name, and the closing marker repeats the finished
  // name.
  EXPECT_EQ(lay(78, true, "@{<%a>x@}", name, 7), "<n7>x</n7>");
}

TEST(FormatString, Errors) {
  struct error_case {
    const char* fmt;
    const char* message;
  };
  // Positions count from 0. The offending character follows in parentheses, but when the format
  // simply ends, the position equals its length and no character is shown: "ab@" gives 3. In
  // "@[<1-2>" the whole "1-2" is read before it is rejected, so the position is that of the ">" at
  // 6.
  const std::vector<error_case> cases = {
      {"ab@", "fprintf: bad format ``ab@'', giving up at character number 3."},
      {"@%", "fprintf: bad format ``@%'', giving up at character number 1 (%)."},
      {"@x", "fprintf: bad format ``@x'', giving up at character number 1 (x)."},
      {"@[< hov>", "fprintf: bad format ``@[< hov>'', giving up at character number 4 (h)."},
      {"@[<hx>", "fprintf: bad format ``@[<hx>'', giving up at character number 4 (x)."},
      {"@[<hoz>", "fprintf: bad box name hoz ``@[<hoz>'', giving up at character number 5 (z)."},
      {"@[<ho", "fprintf: bad box format ``@[<ho'', giving up at character number 5."},
      {"@[<v", "fprintf: bad integer specification ``@[<v'', giving up at character number 4."},
      {"@[<v 2", "fprintf: bad integer specification ``@[<v 2'', giving up at character number 6."},
      {"@[<1-2>", "fprintf: bad integer specification ``@[<1-2>'', giving up at character number 6 (>)."},
      {"@[<2", "fprintf: bad integer specification ``@[<2'', giving up at character number 4."},
      {"@[<2 x>", "fprintf: bad format ``@[<2 x>'', giving up at character number 5 (x)."},
      {"@;<1 2", "fprintf: bad integer specification ``@;<1 2'', giving up at character number 6."},
      {"@<3", "fprintf: bad integer specification ``@<3'', giving up at character number 3."},
      {"@{<t", "fprintf: bad format ``@{<t'', giving up at character number 4."},
      {"@{<a%!>", "fprintf: bad tag name specification ``@{<a%!>'', giving up at character number 6 (>)."},
  };
  for (const error_case& c : cases) {
    // A fresh buffer and formatter per row keep text or open boxes of one failed format out of the
    // next.
    std::string out;
    formatter f(out);
    EXPECT_EQ(error_of([&] { fprintf(f, c.fmt); }), c.message) << c.fmt;
  }
  EXPECT_EQ(error_of([] { (void)Format::sprintf("@[<v %s>", "x"); }),
            "fprintf: bad integer specification ``@[<v %s>'', giving up at character number 7 (>).");
  // Errors in plain conversions carry the "printf" prefix and their own wording, even when raised
  // through Format::sprintf.
  EXPECT_EQ(error_of([] { (void)Format::sprintf("%y"); }),
            "printf: bad conversion %y, at char number 1 in format string ``%y''");
  // Output made before the error stays in the formatter.
  std::string out;
  formatter f(out);
  EXPECT_NE(error_of([&] { fprintf(f, "abc@x"); }), "(no error)");
  pp_print_flush(f);
  EXPECT_EQ(out, "abc");
}

TEST(FormatString, PrintersAndEntryPoints) {
  auto pp_pair = [](formatter& f, const std::pair<int, int>& p) { fprintf(f, "@[(%d,@ %d)@]", p.first, p.second); };
  auto str_int = [](const int& n) { return "#" + std::to_string(n); };
  auto thunk = [](formatter& f) { pp_print_string(f, "t"); };
  EXPECT_EQ(lay(78, false, "[%a]", pp_pair, std::make_pair(1, 2)), "[(1, 2)]");
  // %a takes both kinds of printer: one that returns a string and one that writes to the
  // formatter.
  EXPECT_EQ(lay(78, false, "%a %t", str_int, 5, thunk), "#5 t");
  // sprintf: no final line break; formatter printers run on a fresh formatter.
  EXPECT_EQ(Format::sprintf("@[a@ b@]"), "a b");
  EXPECT_EQ(Format::sprintf("[%a]%t", pp_pair, std::make_pair(3, 4), thunk), "[(3, 4)]t");
  EXPECT_EQ(Format::sprintf("%d-%s-%S-%C-%b", 12, "x", "a\"b", 'c', false), "12-x-\"a\\\"b\"-'c'-false");
  // The layout size applies to a string printer's text in the to-string mode.
  EXPECT_EQ(Format::sprintf("@[<hov>@<0>%a@ b@]", [](const int&) { return std::string(90, 'z'); }, 0),
            std::string(90, 'z') + " b");
  // The print-if-newline of a literal run drops one character only.
  std::string out;
  formatter f(out);
  fprintf(f, "ab%tcd", [](formatter& g) { pp_print_if_newline(g); });
  pp_print_flush(f);
  EXPECT_EQ(out, "abd");
  std::string buf = "<";
  // The text is appended after the existing "<", which does not count as a column: the second line
  // starts at 0, not under the "x".
  Format::bprintf(buf, "@[<v>%s@ %d@]", "x", 1);
  EXPECT_EQ(buf, "<x\n1");
  EXPECT_EQ(Format::ksprintf([](const std::string& s) { return s.size(); }, "%s", "abcd"), 4u);
  std::string buf2;
  formatter g(buf2);
  // The argument is accepted but nothing is printed, so even the flush leaves the buffer empty.
  Format::ifprintf(g, "%d", 1);
  pp_print_flush(g);
  EXPECT_EQ(buf2, "");
}

void print_point(formatter& f, const std::pair<int, int>& p) { fprintf(f, "<%d;%d>", p.first, p.second); }

TEST(FormatString, SubFormats) {
  // The sub-format is itself an argument, and the arguments after it feed its conversions first;
  // what remains goes to the rest of the outer format, as the 2 does below.
  EXPECT_EQ(Format::sprintf("@[<v>%(%d@ %s%)@]", "%d@ %s", 1, "b"), "1\nb");
  EXPECT_EQ(lay(78, false, "[%(%s%)]%d", "@[<h>%s@]", "a", 2), "[a]2");
}

TEST(FormatString, FunctionPrintersAndValueKinds) {
  std::pair<int, int> p{1, 2};
  const std::pair<int, int>* pp = &p;
  auto deref = [](formatter& f, const std::pair<int, int>* q) { print_point(f, *q); };
  enum class color { red = 3 };
  EXPECT_EQ(Format::sprintf("%a %a %a", print_point, p, &print_point, p, deref, pp), "<1;2> <1;2> <1;2>");
  // With %d, a scoped enumerator prints its underlying value and a character its code, so 'A'
  // gives 65.
  EXPECT_EQ(Format::sprintf("%d %d %s", color::red, 'A', std::string_view("sv")), "3 65 sv");
}

// The formatter is redirected to stderr because EXPECT_EXIT matches only the child's stderr. The
// pattern is anchored at both ends, so it would also fail if "lost" appeared.
TEST(FormatStringDeathTest, StandardFormatterIsFlushedAtExit) {
  // Text left in the standard formatter reaches its channel when the
  // program exits; the standard error formatter is never flushed implicitly.
  EXPECT_EXIT(
      {
        pp_set_formatter_out_channel(std_formatter(), stderr);
        Format::printf("@[kept@ at exit@]");
        Format::eprintf("lost");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "^kept at exit$");
}

TEST(FormatString, ArgumentMismatchesThrow) {
  EXPECT_THROW((void)Format::sprintf("%d", "x"), std::invalid_argument);
  EXPECT_THROW((void)Format::sprintf("%d %d", 1), std::invalid_argument);
  // A surplus argument is an error just like a missing one.
  EXPECT_THROW((void)Format::sprintf("%d", 1, 2), std::invalid_argument);
  EXPECT_THROW((void)Format::sprintf("%a", [](formatter&) {}), std::invalid_argument);
  EXPECT_THROW((void)Format::sprintf("%t", 3), std::invalid_argument);
  // A sprintf that failed leaves nothing behind for the next one.
  EXPECT_THROW((void)Format::sprintf("@[<v>abc%d", "x"), std::invalid_argument);
  EXPECT_EQ(Format::sprintf("@[x@ y@]"), "x y");
}

}  // namespace
