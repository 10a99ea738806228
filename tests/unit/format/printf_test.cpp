// Printf: every conversion with its flags, widths and precisions, the
// escapes of "%S" and "%C", printers, and the errors.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>

#include "utils/printf.h"

namespace {

// Compares complete output strings with the expected text, and complete error messages where a
// call must fail. Tables of format, value and expected text drive the plain conversions, while
// single calls cover star widths, mixed arguments and printers. Failing calls go through the
// helper below, which turns a thrown std::invalid_argument into its message, so that it can be
// compared like a normal result. The later tests reach under the formatter, to the functions that
// summarize a format, count its arguments and find the end of a sub-format, and to the integer
// parser.
std::string error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::invalid_argument& e) {
    return e.what();
  }
  // A call that wrongly succeeds yields this text, so the comparison with the expected message
  // fails instead of passing unnoticed. Exceptions of another type are not caught here and fail
  // the test by themselves.
  return "(no error)";
}

TEST(Printf, IntegerConversions) {
  struct int_case {
    const char* fmt;
    // Each value is passed as an int64_t, so the conversion and not the argument type picks the
    // width: -1 gives 7fffffff (31 bits) with %x, ffffffff (32 bits) with %lx and sixteen f's with
    // %Lx. A bare %l, %n or %N prints unsigned in 32 bits, and in "%nz" the z is plain text after
    // the conversion.
    int64_t value;
    const char* expected;
  };
  const int_case cases[] = {
      {"%d", -5, "-5"},          {"%i", 42, "42"},         {"%5d", 42, "   42"},     {"%-5d|", 42, "42   |"},
      {"%05d", -42, "-0042"},    {"%+d", 5, "+5"},         {"% d", 5, " 5"},         {"%x", 255, "ff"},
      {"%X", 255, "FF"},         {"%#x", 255, "0xff"},     {"%o", 8, "10"},          {"%x", -1, "7fffffff"},
      {"%u", -1, "2147483647"},  {"%N", -1, "4294967295"}, {"%l", -1, "4294967295"}, {"%nz", -1, "4294967295z"},
      {"%ld", -2147483647 - 1, "-2147483648"},             {"%lx", -1, "ffffffff"},  {"%lu", -1, "4294967295"},
      {"%nd", 7, "7"},           {"%nx", -1, "ffffffff"},  {"%08lx", 48879, "0000beef"},
      {"%Ld", std::numeric_limits<int64_t>::min(), "-9223372036854775808"},
      {"%Lx", -1, "ffffffffffffffff"},                     {"%Li", 1LL << 40, "1099511627776"},
      {"%d%%", 5, "5%"},         {"%.3d", 7, "007"},
  };
  for (const int_case& c : cases) EXPECT_EQ(Printf::sprintf(c.fmt, c.value), c.expected) << c.fmt;
  // Unsigned arguments keep their value under %d: 4000000000 is neither cut to 31 bits nor printed
  // as negative.
  EXPECT_EQ(Printf::sprintf("%d %d %d", static_cast<uint8_t>(200), static_cast<unsigned>(4000000000u), -1),
            "200 4000000000 -1");
  // A uint32_t above the signed 32-bit maximum is still accepted by %lx; the range check seen in
  // the Errors test refuses 2 to the 40th.
  EXPECT_EQ(Printf::sprintf("%lx", static_cast<uint32_t>(0xdeadbeef)), "deadbeef");
  EXPECT_EQ(Printf::sprintf("%*d|", 6, 42), "    42|");
  // A negative star width means left-justify in its absolute value, so -6 pads 42 on the right to
  // six columns. A negative star precision, two lines down, counts as none and gives the default
  // six decimals.
  EXPECT_EQ(Printf::sprintf("%*d|", -6, 42), "42    |");
  EXPECT_EQ(Printf::sprintf("%.*f", 2, 3.14159), "3.14");
  EXPECT_EQ(Printf::sprintf("%.*f", -1, 0.5), "0.500000");
  // The integer formatting primitive rejects specifications of 30 characters.
  std::string long29 = "%" + std::string(26, '0') + "1d";
  // The lengths are 1 + 26 + 2 = 29 and 1 + 27 + 2 = 30, one on each side of the limit. The digits
  // are zero flags followed by a width of 1, so the accepted format prints a bare 5.
  std::string long30 = "%" + std::string(27, '0') + "1d";
  EXPECT_EQ(Printf::sprintf(long29, 5), "5");
  EXPECT_EQ(error_of([&] { (void)Printf::sprintf(long30, 5); }), "format_int: format too long");
}

TEST(Printf, FloatConversions) {
  struct float_case {
    const char* fmt;
    double value;
    const char* expected;
  };
  // The %F rows show its own rules: up to twelve significant digits, a dot added when the result
  // would read as an integer (1.0 gives "1."), and no padding even with a width of 10. The sum 0.1
  // + 0.2 is slightly above 0.3, which %.15g rounds away.
  const float_case cases[] = {
      {"%f", 1.5, "1.500000"},        {"%.3f", 2.0 / 3, "0.667"},
      {"%8.3f", 3.14159, "   3.142"}, {"%-8.2f|", 3.14159, "3.14    |"},
      {"%e", 12345.678, "1.234568e+04"}, {"%E", 0.5, "5.000000E-01"},
      {"%g", 1e20, "1e+20"},          {"%G", 1e-10, "1E-10"},
      {"%.12g", 0.1 + 0.2, "0.3"},    {"%.15g", 0.1 + 0.2, "0.3"},
      {"%.18g", 0.1, "0.100000000000000006"}, {"%F", 1.0, "1."},
      {"%10F", 1.0, "1."},            {"%F", -3.0, "-3."},
      {"%F", 0.1, "0.1"},             {"%F", 1e20, "1e+20"},
      {"%F", 0.1234567890123, "0.123456789012"},
  };
  for (const float_case& c : cases) EXPECT_EQ(Printf::sprintf(c.fmt, c.value), c.expected) << c.fmt;
  // Infinity gets no trailing dot, unlike whole numbers.
  EXPECT_EQ(Printf::sprintf("%F", std::numeric_limits<double>::infinity()), "inf");
  EXPECT_EQ(Printf::sprintf("%g", 2.5f), "2.5");
}

TEST(Printf, StringsCharsAndBools) {
  std::string s = "ab";
  std::string_view sv = "ab";
  const char* cs = "ab";
  EXPECT_EQ(Printf::sprintf("%s|%s|%s", s, sv, cs), "ab|ab|ab");
  EXPECT_EQ(Printf::sprintf("%5s", "ab"), "   ab");
  EXPECT_EQ(Printf::sprintf("%-5s|", "ab"), "ab   |");
  // The zero flag pads strings with spaces, and the precision in the next line does not cut the
  // text.
  EXPECT_EQ(Printf::sprintf("%05s", "ab"), "   ab");
  EXPECT_EQ(Printf::sprintf("%.1s", "abc"), "abc");
  EXPECT_EQ(Printf::sprintf("%1s", "abc"), "abc");
  EXPECT_EQ(Printf::sprintf("%-10s|", "abc"), "abc       |");
  EXPECT_EQ(Printf::sprintf("%S", "a\"b"), "\"a\\\"b\"");
  EXPECT_EQ(Printf::sprintf("%S", "it's"), "\"it's\"");
  // The length of 6 is explicit, and the escapes are decimal, not octal: a carriage return gives
  // \013 and byte 0xff gives \255.
  EXPECT_EQ(Printf::sprintf("%S", std::string("\x01\n\t\\\r\xff", 6)), "\"\\001\\n\\t\\\\\\013\\255\"");
  // The width counts the quotes: "ab" quoted takes four columns, so four spaces come first.
  EXPECT_EQ(Printf::sprintf("%8S|", "ab"), "    \"ab\"|");
  // A field no wider than the quoted text gives the quoted text itself
  // (it was once a view of a destroyed copy).
  EXPECT_EQ(Printf::sprintf("%1S|%+S|", "a string longer than a small one", "back\\slash"),
            "\"a string longer than a small one\"|\"back\\\\slash\"|");
  EXPECT_EQ(Printf::sprintf("%c%c", 'x', static_cast<unsigned char>('y')), "xy");
  // The width is accepted but ignored for %c.
  EXPECT_EQ(Printf::sprintf("%5c", 'x'), "x");
  EXPECT_EQ(Printf::sprintf("%C", 'x'), "'x'");
  // Each quoting form escapes only its own delimiter: %C escapes the single quote and leaves the
  // double one, and %S does the reverse.
  EXPECT_EQ(Printf::sprintf("%C", '\''), "'\\''");
  EXPECT_EQ(Printf::sprintf("%C", '"'), "'\"'");
  EXPECT_EQ(Printf::sprintf("%C", '\r'), "'\\013'");
  EXPECT_EQ(Printf::sprintf("%C", '\\'), "'\\\\'");
  EXPECT_EQ(Printf::sprintf("%b %B", true, false), "true false");
  // Neither %! nor a stray %) prints anything or takes an argument, so only the %% shows.
  EXPECT_EQ(Printf::sprintf("%!%%%)"), "%");
  // Both strings are built with a length of 3, because a plain literal would stop at the zero byte
  // and hide a truncation.
  EXPECT_EQ(Printf::sprintf("%s", std::string("a\0b", 3)), std::string("a\0b", 3));
}

TEST(Printf, Printers) {
  auto hex = [](const int& n) { return Printf::sprintf("0x%x", n); };
  auto now = [] { return std::string("now"); };
  // %a takes two arguments, the printer and its value, while %t takes the printer alone.
  EXPECT_EQ(Printf::sprintf("[%a|%t]", hex, 255, now), "[0xff|now]");
  std::string buf = ">";
  // Appends to the buffer, keeping what it already held.
  Printf::bprintf(buf, "%d-%s", 1, "a");
  EXPECT_EQ(buf, ">1-a");
  // The finished text goes to the function given first, whose result becomes the result of the
  // call.
  EXPECT_EQ(Printf::ksprintf([](std::string s) { return s + "!"; }, "%d", 3), "3!");

  // fprintf: file printers write at their place; everything reaches the file.
  FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  auto to_file = [](FILE* out, const int& n) { std::fprintf(out, "<%d>", n); };
  Printf::fprintf(f, "a%ab%t%!c", to_file, 7, [](FILE* out) { std::fputs("T", out); });
  // The stream was just written, so it must be repositioned before it can be read.
  std::rewind(f);
  char got[64] = {};
  size_t n = std::fread(got, 1, sizeof got - 1, f);
  std::fclose(f);
  EXPECT_EQ(std::string(got, n), "a<7>bTc");
}

TEST(Printf, Errors) {
  // A bad letter is reported at its own zero-based index, here 1, whereas a bad width and
  // precision pair such as %5.3s is reported at the index of its percent sign.
  EXPECT_EQ(error_of([] { (void)Printf::sprintf("%y"); }),
            "printf: bad conversion %y, at char number 1 in format string ``%y''");
  EXPECT_EQ(error_of([] { (void)Printf::sprintf("ab%-3}", 1); }),
            "printf: bad conversion %}, at char number 5 in format string ``ab%-3}''");
  EXPECT_EQ(error_of([] { (void)Printf::sprintf("%5.3s", "x"); }),
            "printf: bad conversion %s, at char number 0 in format string ``%5.3s''");
  EXPECT_EQ(error_of([] { (void)Printf::sprintf("abc%"); }), "printf: premature end of format string ``abc%''");
  EXPECT_EQ(error_of([] { (void)Printf::sprintf("%5"); }), "printf: premature end of format string ``%5''");
  EXPECT_EQ(error_of([] { (void)Printf::sprintf("%d", "x"); }),
            "printf: argument 1 for the conversion %d at char number 0 in format string ``%d'' is a string, an "
            "integer expected");
  // Arguments count from 1 but characters from 0: the second %s is argument 2 at character 3.
  EXPECT_EQ(error_of([] { (void)Printf::sprintf("%s %s", "x"); }),
            "printf: argument 2 for the conversion %s at char number 3 in format string ``%s %s'' is missing (a "
            "string expected)");
  EXPECT_EQ(error_of([] { (void)Printf::sprintf("%d", 1, 2); }),
            "printf: 2 arguments given but the format string ``%d'' uses 1");
  EXPECT_THROW((void)Printf::sprintf("%ld", int64_t{1} << 40), std::invalid_argument);
  // Arguments are not converted between kinds: an int is refused by %c, %f and %b alike.
  EXPECT_THROW((void)Printf::sprintf("%c", 65), std::invalid_argument);
  EXPECT_THROW((void)Printf::sprintf("%f", 1), std::invalid_argument);
  EXPECT_THROW((void)Printf::sprintf("%b", 1), std::invalid_argument);
  EXPECT_THROW((void)Printf::sprintf("%s", static_cast<const char*>(nullptr)), std::invalid_argument);
  EXPECT_THROW((void)Printf::sprintf("%5-d", 1), std::invalid_argument);
  EXPECT_EQ(error_of([] { (void)Printf::sprintf("%1169803690d", 1); }),
            "printf: field width or precision too large in format string ``%1169803690d''");
  EXPECT_THROW((void)Printf::sprintf("%.*f", 100000000, 1.0), std::invalid_argument);
  EXPECT_EQ(Printf::sprintf("%.*f", 3, 1.0), "1.000");
}

TEST(Printf, FormatWalker) {
  struct summary_case {
    const char* fmt;
    const char* summary;
    int count;
  };
  // The summary drops flags, widths and precisions and maps each integer letter to i, but a star
  // stays visible as an extra %i. In the long row %a counts for two and the other five for one
  // each, giving 7. A lone percent sign gives an empty summary, while "%5" below is an error.
  const summary_case cases[] = {
      {"text%d", "%i", 1},         {"%5.2f text %-8s", "%f%s", 2}, {"%ld", "%li", 1},
      {"%_d", "%_i", 1},           {"%*d", "%i%i", 2},             {"%(%d%)", "%(%i%)", 2},
      {"%{%d%}", "%{%d%}", 1},     {"%%", "", 0},                  {"%", "", 0},
      {"%a%t%C%B%Lx%n", "%a%t%c%B%Li%i", 7},                        {"%r%_s", "%r%_s", 3},
  };
  for (const summary_case& c : cases) {
    EXPECT_EQ(Printf::summarize_format_type(c.fmt), c.summary) << c.fmt;
    EXPECT_EQ(Printf::total_argument_count(c.fmt), c.count) << c.fmt;
  }
  Printf::ac ac = Printf::count_arguments_of_format("%a%d%_s%r");
  // The 4 is two for %a and one each for %d and %r. The skipped %_s goes to ac_skip only, and %r
  // is counted again in ac_rdrs.
  EXPECT_EQ(ac.ac_rglr, 4);
  EXPECT_EQ(ac.ac_skip, 1);
  EXPECT_EQ(ac.ac_rdrs, 1);
  EXPECT_EQ(error_of([] { (void)Printf::summarize_format_type("%5"); }),
            "printf: premature end of format string ``%5''");
  EXPECT_EQ(error_of([] { (void)Printf::summarize_format_type("%y "); }),
            "printf: bad conversion %y, at char number 1 in format string ``%y ''");

  // Both handlers record their call before they throw, so the final log shows which one ran, in
  // what order and with which index.
  std::string log;
  auto incomplete = [&](std::string_view f) { log += "incomplete " + std::string(f); throw std::out_of_range(""); };
  auto bad = [&](std::string_view, size_t i, char c) {
    log += "bad " + std::to_string(i) + c;
    throw std::out_of_range("");
  };
  // The result is the index just past the matching close: in "%(a%)b" the closing parenthesis is
  // at 4, so 5. A nested %{ %} pair is skipped whole.
  EXPECT_EQ(Printf::scan_sub_format(incomplete, bad, '(', "%(a%)b", 2), 5u);
  EXPECT_EQ(Printf::scan_sub_format(incomplete, bad, '(', "%(%{x%}%)", 2), 9u);
  EXPECT_THROW(Printf::scan_sub_format(incomplete, bad, '(', "%(x%}", 2), std::out_of_range);
  EXPECT_THROW(Printf::scan_sub_format(incomplete, bad, '(', "%(x", 2), std::out_of_range);
  EXPECT_EQ(log, "bad 2}incomplete %(x");
}

TEST(Printf, SubFormats) {
  // The argument is itself a format and replaces the one between the parentheses; the remaining
  // arguments are then printed through it.
  EXPECT_EQ(Printf::sprintf("<%(%d-%s%)>", "%d+%s", 5, "x"), "<5+x>");
  EXPECT_EQ(Printf::sprintf("<%{%d%}>", "%i"), "<%i>");
  EXPECT_EQ(error_of([] { (void)Printf::sprintf("%(%d", "%d", 1); }),
            "printf: premature end of format string ``%(%d''");
}

TEST(Printf, IntOfString) {
  struct conv_case {
    const char* text;
    bool ok;
    int64_t value;
  };
  // The bounds are those of a 31-bit integer. Decimal text may reach 1073741824, which wraps to
  // the minimum, but not one more, while hexadecimal may fill the 31 bits, so 0x7FFFFFFF reads as
  // -1. Underscores may follow a digit but not lead, and a plus sign is refused.
  const conv_case cases[] = {
      {"0x1F", true, 31},           {"-0b101", true, -5},         {"1_000", true, 1000},
      {"_1", false, 0},             {"0x", false, 0},             {"12a", false, 0},
      {"+1", false, 0},             {"1073741823", true, 1073741823},
      {"1073741824", true, -1073741824},                          {"1073741825", false, 0},
      {"-1073741824", true, -1073741824},                         {"0x7FFFFFFF", true, -1},
      {"0o17", true, 15},           {"", false, 0},               {"-", false, 0},
  };
  for (const conv_case& c : cases) {
    int64_t v = 0;
    EXPECT_EQ(Printf::detail::int_of_string(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

}  // namespace
