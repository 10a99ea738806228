// Float primitives: boxed double arithmetic, the C library's elementary
// functions, comparison and classification, and text conversion.
#include <float.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/rt_signal.h"
#include "runtime/dovo/alloc.h"
#include "runtime/dovo/fail.h"
#include "runtime/dovo/memory.h"

namespace {

// The pair (a, b) with b a boxed float, or (a, n) with n a tagged integer.
Value make_pair(double a, bool second_is_boxed, double b, intnat n) {
  DOVOparam0();
  DOVOlocal3(fst, snd, res);
  fst = dovo_copy_double(a);
  snd = second_is_boxed ? dovo_copy_double(b) : Val_long(n);
  res = dovo_alloc_small(2, 0);
  Field(res, 0) = fst;
  Field(res, 1) = snd;
  DOVOreturn(res);
}

// The program's format string becomes a C format: only "%", flags, width
// and precision (" #+-." and digits) and one float conversion are let
// through, as the library's formats make them.
bool valid_float_format(const char* f, mlsize_t len) {
  if (len < 2 || f[0] != '%') return false;
  char conv = f[len - 1];
  if (conv != 'f' && conv != 'e' && conv != 'E' && conv != 'g' && conv != 'G') return false;
  for (mlsize_t i = 1; i + 1 < len; i++) {
    char c = f[i];
    if (!((c >= '0' && c <= '9') || c == ' ' || c == '#' || c == '+' || c == '-' || c == '.')) return false;
  }
  return true;
}

}  // namespace

extern "C" {

void dovo_init_ieee_floats(void) { Rt_signal::set_double_precision(); }

Value dovo_format_float(Value fmt, Value arg) {
  if (!valid_float_format(String_val(fmt), dovo_string_length(fmt))) dovo_invalid_argument("format_float: bad format");
  double d = Double_val(arg);
  char stack_buf[370];
  int n = snprintf(stack_buf, sizeof stack_buf, String_val(fmt), d);
  if (n < 0) dovo_invalid_argument("format_float: bad format");
  if ((size_t)n < sizeof stack_buf) return dovo_copy_string(stack_buf);
  char* big = (char*)malloc((size_t)n + 1);
  if (big == nullptr) dovo_raise_out_of_memory();
  snprintf(big, (size_t)n + 1, String_val(fmt), d);
  Value res = dovo_alloc_string((mlsize_t)n);
  memcpy(String_val(res), big, (size_t)n);
  free(big);
  return res;
}

Value dovo_float_of_string(Value vs) {
  mlsize_t len = dovo_string_length(vs);
  char stack_buf[64];
  char* buf = len < sizeof stack_buf ? stack_buf : (char*)malloc(len + 1);
  if (buf == nullptr) dovo_raise_out_of_memory();
  const char* src = String_val(vs);
  char* dst = buf;
  for (mlsize_t i = 0; i < len; i++)
    if (src[i] != '_') *dst++ = src[i];
  *dst = 0;
  char* end;
  double d = strtod(buf, &end);
  bool ok = dst != buf && end == dst;
  if (buf != stack_buf) free(buf);
  if (!ok) dovo_failwith("float_of_string");
  return dovo_copy_double(d);
}

Value dovo_int_of_float(Value f) {
  double d = Double_val(f);
  // Truncate toward zero in 64 bits, then keep the low 31 bits.
  int64_t n = (d > -9.2e18 && d < 9.2e18) ? (int64_t)d : INT64_MIN;
  return Val_long((intnat)(int32_t)(uint32_t)(uint64_t)n);
}

Value dovo_float_of_int(Value n) { return dovo_copy_double((double)Long_val(n)); }

#define DOVO_FLOAT_UNARY(name, expr) \
  Value name(Value f) {              \
    double x = Double_val(f);        \
    return dovo_copy_double(expr);   \
  }
#define DOVO_FLOAT_BINARY(name, expr)            \
  Value name(Value f, Value g) {                 \
    double x = Double_val(f), y = Double_val(g); \
    return dovo_copy_double(expr);               \
  }
#define DOVO_FLOAT_COMPARE(name, op) \
  Value name(Value f, Value g) { return Val_bool(Double_val(f) op Double_val(g)); }

DOVO_FLOAT_UNARY(dovo_neg_float, -x)
DOVO_FLOAT_UNARY(dovo_abs_float, fabs(x))
DOVO_FLOAT_BINARY(dovo_add_float, x + y)
DOVO_FLOAT_BINARY(dovo_sub_float, x - y)
DOVO_FLOAT_BINARY(dovo_mul_float, x* y)
DOVO_FLOAT_BINARY(dovo_div_float, x / y)

// The C library's elementary functions, each twice: on doubles (dovo_sqrt),
// the form native code calls for the library's externals with the "float"
// flag, without boxing; and on boxed floats (dovo_sqrt_float), the
// primitive.
#define DOVO_FLOAT_FUNCTION1(name, expr)         \
  double dovo_##name(double x) { return expr; } \
  DOVO_FLOAT_UNARY(dovo_##name##_float, dovo_##name(x))
#define DOVO_FLOAT_FUNCTION2(name, expr)                   \
  double dovo_##name(double x, double y) { return expr; } \
  DOVO_FLOAT_BINARY(dovo_##name##_float, dovo_##name(x, y))

DOVO_FLOAT_FUNCTION1(exp, exp(x))
DOVO_FLOAT_FUNCTION1(log, log(x))
DOVO_FLOAT_FUNCTION1(log10, log10(x))
DOVO_FLOAT_FUNCTION1(sqrt, sqrt(x))
DOVO_FLOAT_FUNCTION2(power, pow(x, y))
DOVO_FLOAT_FUNCTION2(fmod, fmod(x, y))
DOVO_FLOAT_FUNCTION1(sin, sin(x))
DOVO_FLOAT_FUNCTION1(cos, cos(x))
DOVO_FLOAT_FUNCTION1(tan, tan(x))
DOVO_FLOAT_FUNCTION1(asin, asin(x))
DOVO_FLOAT_FUNCTION1(acos, acos(x))
DOVO_FLOAT_FUNCTION1(atan, atan(x))
DOVO_FLOAT_FUNCTION2(atan2, atan2(x, y))
DOVO_FLOAT_FUNCTION1(sinh, sinh(x))
DOVO_FLOAT_FUNCTION1(cosh, cosh(x))
DOVO_FLOAT_FUNCTION1(tanh, tanh(x))
DOVO_FLOAT_FUNCTION1(floor, floor(x))
DOVO_FLOAT_FUNCTION1(ceil, ceil(x))

DOVO_FLOAT_COMPARE(dovo_eq_float, ==)
DOVO_FLOAT_COMPARE(dovo_neq_float, !=)
DOVO_FLOAT_COMPARE(dovo_lt_float, <)
DOVO_FLOAT_COMPARE(dovo_le_float, <=)
DOVO_FLOAT_COMPARE(dovo_gt_float, >)
DOVO_FLOAT_COMPARE(dovo_ge_float, >=)

Value dovo_ldexp_float(Value f, Value n) { return dovo_copy_double(ldexp(Double_val(f), Int_val(n))); }

Value dovo_frexp_float(Value f) {
  int exponent;
  double m = frexp(Double_val(f), &exponent);
  return make_pair(m, false, 0.0, exponent);
}

Value dovo_modf_float(Value f) {
  double integral;
  double frac = modf(Double_val(f), &integral);
  return make_pair(frac, true, integral, 0);
}

Value dovo_float_compare(Value f, Value g) {
  double x = Double_val(f), y = Double_val(g);
  if (x == y) return Val_int(0);
  if (x < y) return Val_int(-1);
  if (x > y) return Val_int(1);
  // At least one NaN: a NaN equals a NaN and is below every other float.
  bool xn = x != x, yn = y != y;
  return Val_int(xn && yn ? 0 : xn ? -1 : 1);
}

Value dovo_classify_float(Value f) {
  switch (fpclassify(Double_val(f))) {
    case FP_NORMAL:
      return Val_int(0);
    case FP_SUBNORMAL:
      return Val_int(1);
    case FP_ZERO:
      return Val_int(2);
    case FP_INFINITE:
      return Val_int(3);
    default:
      return Val_int(4);
  }
}

}  // extern "C"
