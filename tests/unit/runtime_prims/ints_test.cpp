// Integer and float primitives: parsing, formatting, boxed arithmetic.
#include <gtest/gtest.h>
#include <math.h>

#include "runtime/dovo/ints.h"
#include "tests/unit/runtime_prims/support.h"

extern "C" {
// Checks integer and float primitives at the edges of their ranges: parsing, formatting, boxed
// division and shifts, and conversions between types. The primitives are declared here by hand
// with C linkage. Parsing and formatting mostly run from tables of cases, where call turns a
// raised exception into an Outcome so that failures are checked like results. Boxed operands are
// kept in Root objects, because the primitives may allocate and so move them.
void dovo_init_ieee_floats(void);
Value dovo_int_of_string(Value);
Value dovo_format_int(Value, Value);
Value dovo_int32_of_string(Value);
Value dovo_int64_of_string(Value);
Value dovo_nativeint_of_string(Value);
Value dovo_int32_format(Value, Value);
Value dovo_int64_format(Value, Value);
Value dovo_nativeint_format(Value, Value);
Value dovo_int32_div(Value, Value);
Value dovo_int32_mod(Value, Value);
Value dovo_int64_div(Value, Value);
Value dovo_int64_mod(Value, Value);
Value dovo_nativeint_div(Value, Value);
Value dovo_int32_shift_left(Value, Value);
Value dovo_int64_shift_left(Value, Value);
Value dovo_int32_shift_right_unsigned(Value, Value);
Value dovo_int64_to_int(Value);
Value dovo_int32_of_float(Value);
Value dovo_format_float(Value, Value);
Value dovo_float_of_string(Value);
Value dovo_classify_float(Value);
Value dovo_modf_float(Value);
Value dovo_frexp_float(Value);
Value dovo_float_compare(Value, Value);
Value dovo_int_of_float(Value);
Value dovo_eq_float(Value, Value);
Value dovo_neq_float(Value, Value);
Value dovo_lt_float(Value, Value);
Value dovo_int32_bits_of_float(Value);
Value dovo_int32_float_of_bits(Value);
}

using namespace PrimsTest;

namespace {

class Ints : public ::testing::Test {
 protected:
  void SetUp() override { init(); }
};

// bits selects both the parser and the way its result is unboxed, 31 being the plain unboxed
// integer. value is ignored when ok is false.
struct ParseCase {
  const char* text;
  int bits;  // 31, 32 or 64
  bool ok;
  int64_t value;
};

// Decimal text may reach 2^(bits-1) even without a minus sign, and that one value wraps: at 31
// bits 1073741824 gives -1073741824, and 1073741825 fails. Hexadecimal text may use all the bits,
// so 0x7FFFFFFF is -1 and 0x80000000 fails. Underscores are allowed after the first digit but not
// before it, a leading plus is refused, and leading zeros do not mean octal.
const ParseCase parse_cases[] = {
    {"0x1F", 31, true, 31},
    {"-0b101", 31, true, -5},
    {"1_000", 31, true, 1000},
    {"0o17", 31, true, 15},
    {"0B11", 31, true, 3},
    {"007", 31, true, 7},
    {"_1", 31, false, 0},
    {"0x", 31, false, 0},
    {"12a", 31, false, 0},
    {"+1", 31, false, 0},
    {"", 31, false, 0},
    {"-", 31, false, 0},
    {"1073741823", 31, true, 1073741823},
    {"1073741824", 31, true, -1073741824},
    {"1073741825", 31, false, 0},
    {"-1073741824", 31, true, -1073741824},
    {"0x7FFFFFFF", 31, true, -1},
    {"0x80000000", 31, false, 0},
    {"2147483648", 32, true, -2147483648LL},
    {"-2147483648", 32, true, -2147483648LL},
    {"2147483649", 32, false, 0},
    {"0xFFFFFFFF", 32, true, -1},
    {"4294967296", 32, false, 0},
    {"0x1_0000_0000", 32, false, 0},
    {"9223372036854775807", 64, true, INT64_MAX},
    {"9223372036854775808", 64, true, INT64_MIN},
    {"-9223372036854775808", 64, true, INT64_MIN},
    {"9223372036854775809", 64, false, 0},
    {"0xFFFFFFFFFFFFFFFF", 64, true, -1},
    {"0x1FFFFFFFFFFFFFFFF", 64, false, 0},
    {"18446744073709551616", 64, false, 0},
};

TEST_F(Ints, ParsesEveryBaseSignAndWidth) {
  for (const ParseCase& c : parse_cases) {
    Root s(str(c.text));
    Outcome o = call([&]() -> Value {
      switch (c.bits) {
        case 31:
          return dovo_int_of_string(s);
        case 32:
          return dovo_int32_of_string(s);
        default:
          return dovo_int64_of_string(s);
      }
    });
    if (!c.ok) {
      // The three parsers share one failure message, whatever the width.
      EXPECT_EQ(o.exn, "Failure") << c.text;
      EXPECT_EQ(o.arg, "int_of_string") << c.text;
      continue;
    }
    ASSERT_FALSE(o.raised()) << c.text << ": " << o.arg;
    int64_t got = c.bits == 31 ? Long_val(o.result) : c.bits == 32 ? Int32_val(o.result) : Int64_val(o.result);
    EXPECT_EQ(got, c.value) << c.text;
  }
}

TEST_F(Ints, EmbeddedNulFailsAndNativeIntParsesAs32Bits) {
  // The explicit length 3 keeps the NUL in the string. Parsing that stopped at the NUL would
  // accept "12", so the full length must be checked.
  Root s(str(std::string("12\0", 3)));
  EXPECT_RAISES(dovo_int_of_string(s), "Failure", "int_of_string");
  Root n(str("-1"));
  // The result is read with Int32_val, since native integers have 32 bits here.
  EXPECT_EQ(Int32_val(dovo_nativeint_of_string(n)), -1);
}

struct FormatCase {
  const char* format;
  intnat value;
  const char* expected;
};

// Hexadecimal, octal and unsigned conversions see 31 bits, so -1 prints as 7fffffff or 2147483647.
// The modifiers l, n and L are accepted and do not change the result.
const FormatCase format_cases[] = {
    {"%d", -5, "-5"},
    {"%x", -1, "7fffffff"},
    {"%X", 255, "FF"},
    {"%o", 8, "10"},
    {"%u", -1, "2147483647"},
    {"%5d", 42, "   42"},
    {"%-5d", 42, "42   "},
    {"%+d", 3, "+3"},
    {"%05d", -42, "-0042"},
    {"%ld", 7, "7"},
    {"%nd", 7, "7"},
    {"%Ld", 7, "7"},
    {"%i", 12, "12"},
};

TEST_F(Ints, FormatsWithTheFormatsRules) {
  for (const FormatCase& c : format_cases) {
    Root f(str(c.format));
    Outcome o = call([&]() -> Value { return dovo_format_int(f, Val_long(c.value)); });
    ASSERT_FALSE(o.raised()) << c.format;
    EXPECT_EQ(of_str(o.result), c.expected) << c.format;
  }
}

TEST_F(Ints, FormatLengthLimitAndLongResults) {
  Root f29(str("%" + std::string(27, '0') + "d"));  // 29 characters
  Root f30(str("%" + std::string(28, '0') + "d"));  // 30 characters
  // Repeated zeros are one flag without a width, so the longest accepted format still prints a
  // single digit.
  EXPECT_EQ(of_str(dovo_format_int(f29, Val_int(1))).size(), 1u);
  EXPECT_RAISES(dovo_format_int(f30, Val_int(1)), "Invalid_argument", "format_int: format too long");
  // Precision beyond the first number of the format.
  Root wide(str("%5.40d"));
  // The precision asks for 40 digits, 39 zeros and the 7. Space sized from the width 5 alone would
  // be too small.
  EXPECT_EQ(of_str(dovo_format_int(wide, Val_int(7))), std::string(39, '0') + "7");
  Root huge(str("%200d"));
  EXPECT_EQ(of_str(dovo_format_int(huge, Val_int(7))).size(), 200u);
}

// A program's format string reaches the C library only when it is one the
// library's formats make; anything else (other conversions, text around the
// conversion, a second conversion, an embedded NUL) raises instead.
TEST_F(Ints, FormatsOtherThanTheLibrarysAreRefused) {
  // Several of these would make the C library misuse its single argument: %s would take the
  // integer as a pointer, and %*d would expect a second argument.
  const char* bad_int[] = {"%n", "%s", "%p", "%c", "%f", "d", "%", "%%", "x%d", "%d%n", "%*d", "%1$d", "%lld", "%hd", "%'d"};
  for (const char* f : bad_int) {
    SCOPED_TRACE(f);
    Root fmt(str(f));
    EXPECT_RAISES(dovo_format_int(fmt, Val_int(5)), "Invalid_argument", "format_int: bad format");
    EXPECT_RAISES(dovo_int32_format(fmt, Root(dovo_copy_int32(5))), "Invalid_argument", "format_int: bad format");
    EXPECT_RAISES(dovo_int64_format(fmt, Root(dovo_copy_int64(5))), "Invalid_argument", "format_int: bad format");
  }
  // The length 5 keeps the text after the NUL. A check that stopped at the NUL would see a valid
  // "%d".
  Root nul(str(std::string("%d\0%n", 5)));
  EXPECT_RAISES(dovo_format_int(nul, Val_int(5)), "Invalid_argument", "format_int: bad format");
  // %d is refused here because the argument is a double, and %Lf because it would expect a long
  // double.
  const char* bad_float[] = {"%n", "%s", "%d", "%a", "%Lf", "g", "%", "x%g", "%g%n", "%*g", "%.*f"};
  Root x(dovo_copy_double(1.5));
  for (const char* f : bad_float) {
    SCOPED_TRACE(f);
    Root fmt(str(f));
    EXPECT_RAISES(dovo_format_float(fmt, x), "Invalid_argument", "format_float: bad format");
  }
  Root fnul(str(std::string("%g\0%s", 5)));
  EXPECT_RAISES(dovo_format_float(fnul, x), "Invalid_argument", "format_float: bad format");
  // Every flag the library writes stays accepted.
  Root flags(str("%+- #08.3g"));
  // The minus flag overrides the zero flag, so padding goes on the right: "+1.50" and three spaces
  // fill the width of 8. The # flag keeps the trailing zero.
  EXPECT_EQ(of_str(dovo_format_float(flags, x)), "+1.50   ");
  Root iflags(str("%+- #08.3lx"));
  // Precision 3 gives 0ff and # adds 0x. The plus and space flags do nothing for an unsigned
  // conversion.
  EXPECT_EQ(of_str(dovo_format_int(iflags, Val_int(255))), "0x0ff   ");
}

TEST_F(Ints, BoxedFormatsUseTheirLengthModifiers) {
  Root d(str("%d"));
  Root x(str("%x"));
  Root v64(dovo_copy_int64(INT64_MIN));
  // The format names no length, so the primitive must supply the 64-bit one. Cut to 32 bits, this
  // value would print as 0.
  EXPECT_EQ(of_str(dovo_int64_format(d, v64)), "-9223372036854775808");
  Root m1(dovo_copy_int64(-1));
  EXPECT_EQ(of_str(dovo_int64_format(x, m1)), "ffffffffffffffff");
  Root i32(dovo_copy_int32(-1));
  // A boxed 32-bit -1 prints eight digits, where the unboxed 31-bit one prints 7fffffff.
  EXPECT_EQ(of_str(dovo_int32_format(x, i32)), "ffffffff");
  Root n(dovo_copy_nativeint(-7));
  EXPECT_EQ(of_str(dovo_nativeint_format(d, n)), "-7");
}

TEST_F(Ints, DivisionEdgesAndShifts) {
  Root min32(dovo_copy_int32(INT32_MIN));
  Root m1(dovo_copy_int32(-1));
  Root zero(dovo_copy_int32(0));
  // The true quotient, 2^31, does not fit, and the x86 division instruction traps on it. The
  // primitive must return the wrapped value, with remainder 0.
  EXPECT_EQ(Int32_val(dovo_int32_div(min32, m1)), INT32_MIN);
  EXPECT_EQ(Int32_val(dovo_int32_mod(min32, m1)), 0);
  EXPECT_RAISES(dovo_int32_div(min32, zero), "Division_by_zero", "");
  EXPECT_RAISES(dovo_int32_mod(min32, zero), "Division_by_zero", "");
  Root min64(dovo_copy_int64(INT64_MIN));
  Root m64(dovo_copy_int64(-1));
  EXPECT_EQ(Int64_val(dovo_int64_div(min64, m64)), INT64_MIN);
  EXPECT_EQ(Int64_val(dovo_int64_mod(min64, m64)), 0);
  Root minn(dovo_copy_nativeint(INT32_MIN));
  EXPECT_EQ(Int32_val(dovo_nativeint_div(minn, m1)), INT32_MIN);
  Root seven(dovo_copy_int32(-7));
  Root two(dovo_copy_int32(2));
  // Division truncates toward zero and the remainder takes the sign of the dividend: -3 * 2 - 1 =
  // -7.
  EXPECT_EQ(Int32_val(dovo_int32_div(seven, two)), -3);
  EXPECT_EQ(Int32_val(dovo_int32_mod(seven, two)), -1);
  Root one(dovo_copy_int32(1));
  // Shift counts are taken modulo the width, so 32 shifts by 0 and 33 by 1. The 64-bit shift by 64
  // below behaves the same way.
  EXPECT_EQ(Int32_val(dovo_int32_shift_left(one, Val_int(32))), 1);
  EXPECT_EQ(Int32_val(dovo_int32_shift_left(one, Val_int(33))), 2);
  // Zeros come in from the left, leaving the top four bits, 15. A signed shift would give -1.
  EXPECT_EQ((uint32_t)Int32_val(dovo_int32_shift_right_unsigned(m1, Val_int(28))), 15u);
  Root one64(dovo_copy_int64(1));
  EXPECT_EQ(Int64_val(dovo_int64_shift_left(one64, Val_int(63))), INT64_MIN);
  EXPECT_EQ(Int64_val(dovo_int64_shift_left(one64, Val_int(64))), 1);
  Root big(dovo_copy_int64(0x12345678C0000001LL));
  // Only the low 31 bits are kept, 0x40000001. The top one is the sign, so the result is
  // 0x40000001 - 2^31 = -1073741823.
  EXPECT_EQ(Long_val(dovo_int64_to_int(big)), -1073741823);
}

TEST_F(Ints, FloatConversionsAndClassification) {
  Root big(dovo_copy_double(1e20));
  // Values out of range and NaN both give INT32_MIN, the result of the x86 conversion instruction.
  EXPECT_EQ(Int32_val(dovo_int32_of_float(big)), INT32_MIN);
  Root nan_(dovo_copy_double(NAN));
  EXPECT_EQ(Int32_val(dovo_int32_of_float(nan_)), INT32_MIN);
  Root neg(dovo_copy_double(-3.9));
  EXPECT_EQ(Long_val(dovo_int_of_float(neg)), -3);
  // Ordered so that the index is the expected class: normal, subnormal, zero, infinite, NaN.
  // 1e-310 lies below the smallest normal double.
  const double classify[] = {1.0, 1e-310, 0.0, INFINITY, NAN};
  for (int i = 0; i < 5; i++) {
    Root f(dovo_copy_double(classify[i]));
    EXPECT_EQ(Int_val(dovo_classify_float(f)), i) << classify[i];
  }
  Root x(dovo_copy_double(3.5));
  Root p(dovo_modf_float(x));
  // The fraction comes first and the whole part second.
  EXPECT_EQ(Double_val(Field(p.v, 0)), 0.5);
  EXPECT_EQ(Double_val(Field(p.v, 1)), 3.0);
  Root eight(dovo_copy_double(8.0));
  Root q(dovo_frexp_float(eight));
  // The mantissa lies in [0.5, 1), so 8 is 0.5 * 2^4.
  EXPECT_EQ(Double_val(Field(q.v, 0)), 0.5);
  EXPECT_EQ(Long_val(Field(q.v, 1)), 4);
  Root one(dovo_copy_double(1.0));
  // The compare function needs a total order, so NaN equals itself and sorts below 1.0. The
  // operators below follow IEEE rules instead, where NaN is unequal even to itself.
  EXPECT_EQ(Int_val(dovo_float_compare(nan_, nan_)), 0);
  EXPECT_EQ(Int_val(dovo_float_compare(nan_, one)), -1);
  EXPECT_EQ(Int_val(dovo_float_compare(one, nan_)), 1);
  EXPECT_EQ(dovo_eq_float(nan_, nan_), Val_false);
  EXPECT_EQ(dovo_neq_float(nan_, nan_), Val_true);
  EXPECT_EQ(dovo_lt_float(nan_, one), Val_false);
  Root bits(dovo_int32_bits_of_float(one));
  // The bits are those of the single-precision form, and 1.0 survives the round trip exactly.
  EXPECT_EQ(Int32_val(bits), 0x3F800000);
  EXPECT_EQ(Double_val(dovo_int32_float_of_bits(bits)), 1.0);
}

TEST_F(Ints, FloatTextConversions) {
  struct {
    const char* fmt;
    double x;
    const char* out;
  } const fmt_cases[] = {{"%g", 1e20, "1e+20"}, {"%.3f", 3.14159, "3.142"}, {"%g", INFINITY, "inf"},
                         {"%g", -NAN, "-nan"}, {"%.12g", 0.1, "0.1"}};
  for (auto& c : fmt_cases) {
    Root f(str(c.fmt));
    Root x(dovo_copy_double(c.x));
    EXPECT_EQ(of_str(dovo_format_float(f, x)), c.out);
  }
  Root wide(str("%.400f"));
  Root x(dovo_copy_double(1.0));
  // One digit, the point and 400 decimals make 402 characters.
  EXPECT_EQ(of_str(dovo_format_float(wide, x)).size(), 402u);
  struct {
    const char* text;
    bool ok;
    double value;
  } const parse_cases[] = {{"1_000.5", true, 1000.5}, {"1e3", true, 1000.0}, {"-0x1p4", true, -16.0},
                           {"inf", true, INFINITY},    {"", false, 0},         {"_", false, 0},
                           {"1.5x", false, 0},         {" 1", true, 1.0}};
  // Underscores are skipped, but "_" alone leaves no number and fails. Leading space is accepted,
  // trailing text is not.
  for (auto& c : parse_cases) {
    Root s(str(c.text));
    Outcome o = call([&]() -> Value { return dovo_float_of_string(s); });
    if (!c.ok) {
      EXPECT_EQ(o.arg, "float_of_string") << c.text;
      continue;
    }
    ASSERT_FALSE(o.raised()) << c.text;
    EXPECT_EQ(Double_val(o.result), c.value) << c.text;
  }
  Root longtext(str(std::string(100, '1')));
  // All 100 digits count toward the exponent, so text cut short would give a smaller power of ten.
  EXPECT_EQ(Double_val(dovo_float_of_string(longtext)), 1.1111111111111111e99);
}

TEST_F(Ints, FloatSetUpGivesDoublePrecision) {
  dovo_init_ieee_floats();
  unsigned short cw;
  // Reads the x87 control word back. Bits 8 and 9 select the precision, and 0x0300 there would
  // mean 64-bit extended results, which round differently from doubles.
  __asm__ volatile("fnstcw %0" : "=m"(cw));
  EXPECT_EQ(cw & 0x0300, 0x0200) << "precision control: 53 bits";
}

}  // namespace
