// Integer primitives: parsing and printf-style formatting of integers, and
// the boxed 32-bit, 64-bit and native integers.
//
// Arithmetic on the boxed kinds wraps in two's complement: it is done on
// unsigned types, so no C++ overflow is ever undefined. Shift counts are
// masked to the kind's width. The most negative value divided by -1 gives
// itself with remainder 0 instead of trapping.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <type_traits>

#include "runtime/dovo/alloc.h"
#include "runtime/dovo/custom.h"
#include "runtime/dovo/fail.h"
#include "runtime/dovo/intext.h"
#include "runtime/dovo/ints.h"

namespace {

const char int_of_string_msg[] = "int_of_string";

// ---- Parsing ----------------------------------------------------------------

const char* parse_sign_and_base(const char* p, int* base, int* sign) {
  *sign = 1;
  if (*p == '-') {
    *sign = -1;
    p++;
  }
  *base = 10;
  if (*p == '0') {
    switch (p[1]) {
      case 'x':
      case 'X':
        *base = 16;
        p += 2;
        break;
      case 'o':
      case 'O':
        *base = 8;
        p += 2;
        break;
      case 'b':
      case 'B':
        *base = 2;
        p += 2;
        break;
    }
  }
  return p;
}

int parse_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The magnitude of the digits from p to end in base, or failure when it
// does not fit 64 bits (w = 64) or 32 bits (w = 32).
uint64_t parse_magnitude(const char* p, const char* end, int base, int w) {
  uint64_t limit = w == 64 ? ~(uint64_t)0 : 0xFFFFFFFFu;
  int d = p < end ? parse_digit(*p) : -1;
  if (d < 0 || d >= base) dovo_failwith(int_of_string_msg);
  uint64_t res = (uint64_t)d;
  for (p++; p < end; p++) {
    char c = *p;
    if (c == '_') continue;
    d = parse_digit(c);
    if (d < 0 || d >= base) break;
    if (res > limit / (uint64_t)base) dovo_failwith(int_of_string_msg);
    uint64_t next = (res * (uint64_t)base + (uint64_t)d) & limit;
    if (next < (uint64_t)d) dovo_failwith(int_of_string_msg);
    res = next;
  }
  if (p != end) dovo_failwith(int_of_string_msg);
  return res;
}

// Parses a heap string as an integer of nbits bits (31 or 32).
intnat parse_intnat(Value s, int nbits) {
  const char* p = String_val(s);
  const char* end = p + dovo_string_length(s);
  int base, sign;
  p = parse_sign_and_base(p, &base, &sign);
  uint32_t res = (uint32_t)parse_magnitude(p, end, base, 32);
  if (base == 10) {
    if (res > (uint32_t)1 << (nbits - 1)) dovo_failwith(int_of_string_msg);
  } else if (nbits < 32 && res >= (uint32_t)1 << nbits) {
    dovo_failwith(int_of_string_msg);
  }
  if (sign < 0) res = 0u - res;
  if (nbits < 32) {
    // Sign-extend from nbits bits.
    uint32_t m = (uint32_t)1 << (nbits - 1);
    res &= ((uint32_t)1 << nbits) - 1;
    return (intnat)(int32_t)((res ^ m) - m);
  }
  return (intnat)(int32_t)res;
}

// ---- Formatting -------------------------------------------------------------

constexpr int format_buffer_size = 32;

// A program may hand any string to the formatting primitives, and the
// string becomes a C format: only what the library's formats make is let
// through: "%", flags, width and precision (" #+-." and digits), an optional
// length letter ("l", "n" or "L", replaced before formatting) and one
// conversion of the primitive's own.
bool is_format_flag(char c) { return (c >= '0' && c <= '9') || c == ' ' || c == '#' || c == '+' || c == '-' || c == '.'; }
bool is_int_conversion(char c) { return c == 'd' || c == 'i' || c == 'o' || c == 'u' || c == 'x' || c == 'X'; }

bool valid_int_format(const char* f, mlsize_t len) {
  if (len < 2 || f[0] != '%' || !is_int_conversion(f[len - 1])) return false;
  mlsize_t end = len - 1;
  if (f[end - 1] == 'l' || f[end - 1] == 'n' || f[end - 1] == 'L') end--;
  for (mlsize_t i = 1; i < end; i++)
    if (!is_format_flag(f[i])) return false;
  return true;
}

// Rebuilds format with the length modifier `suffix` before its conversion;
// `checked` is the modifier whose length the size limit counts.
void parse_format(Value fmt, const char* suffix, const char* checked, char* buf, char* conv) {
  mlsize_t len = dovo_string_length(fmt);
  size_t slen = strlen(suffix);
  if (len + strlen(checked) + 1 >= format_buffer_size || len + slen + 1 > 64 || len == 0)
    dovo_invalid_argument("format_int: format too long");
  if (!valid_int_format(String_val(fmt), len)) dovo_invalid_argument("format_int: bad format");
  memcpy(buf, String_val(fmt), len);
  char c = buf[len - 1];
  size_t at = len - 1;
  if (at > 0 && (buf[at - 1] == 'l' || buf[at - 1] == 'n' || buf[at - 1] == 'L')) at--;
  memcpy(buf + at, suffix, slen);
  buf[at + slen] = c;
  buf[at + slen + 1] = 0;
  *conv = c;
}

// Formats with snprintf into a buffer large enough for every width and
// precision the format holds: the first attempt uses a stack buffer, and a
// longer result is formatted again into one of its exact size.
template <typename T>
Value format_with(const char* format, T arg) {
  char stack_buf[128];
  int n = snprintf(stack_buf, sizeof stack_buf, format, arg);
  if (n < 0) dovo_invalid_argument("format_int: bad format");
  if ((size_t)n < sizeof stack_buf) return dovo_copy_string(stack_buf);
  char* big = (char*)malloc((size_t)n + 1);
  if (big == nullptr) dovo_raise_out_of_memory();
  snprintf(big, (size_t)n + 1, format, arg);
  Value res = dovo_alloc_string((mlsize_t)n);
  memcpy(String_val(res), big, (size_t)n);
  free(big);
  return res;
}

bool unsigned_conversion(char c) { return c == 'X' || c == 'o' || c == 'u' || c == 'x'; }

// -1, 0 or 1 as a is below, equal to or above b.
template <typename T>
int three_way(T a, T b) {
  return (a > b) - (a < b);
}

// ---- Boxed integers ---------------------------------------------------------

int int32_cmp(Value v1, Value v2) { return three_way(Int32_val(v1), Int32_val(v2)); }
intnat int32_hash(Value v) { return Int32_val(v); }
void int32_serialize(Value v, uintnat* b32, uintnat* b64) {
  dovo_serialize_int_4(Int32_val(v));
  *b32 = *b64 = 4;
}
uintnat int32_deserialize(void* dst) {
  int32_t n = dovo_deserialize_sint_4();
  memcpy(dst, &n, 4);
  return 4;
}

int int64_cmp(Value v1, Value v2) { return three_way(Int64_val(v1), Int64_val(v2)); }
intnat int64_hash(Value v) { return (intnat)(uint32_t)Int64_val(v); }
void int64_serialize(Value v, uintnat* b32, uintnat* b64) {
  dovo_serialize_int_8(Int64_val(v));
  *b32 = *b64 = 8;
}
uintnat int64_deserialize(void* dst) {
  int64_t n = dovo_deserialize_sint_8();
  memcpy(dst, &n, 8);
  return 8;
}

void nativeint_serialize(Value v, uintnat* b32, uintnat* b64) {
  dovo_serialize_int_1(1);
  dovo_serialize_int_4(Int32_val(v));
  *b32 = 4;
  *b64 = 8;
}
uintnat nativeint_deserialize(void* dst) {
  switch (dovo_deserialize_uint_1()) {
    case 1: {
      int32_t n = dovo_deserialize_sint_4();
      memcpy(dst, &n, 4);
      return 4;
    }
    case 2:
      dovo_deserialize_error("input_value: native integer value too large");
    default:
      dovo_deserialize_error("input_value: ill-formed native integer");
  }
}

template <typename T>
T div_wrap(T a, T b) {
  if (b == 0) dovo_raise_zero_divide();
  if (b == -1) return (T)(0 - (typename std::make_unsigned<T>::type)a);
  return a / b;
}
template <typename T>
T mod_wrap(T a, T b) {
  if (b == 0) dovo_raise_zero_divide();
  if (b == -1) return 0;
  return a % b;
}

}  // namespace

extern "C" {

CustomOperations dovo_int32_ops = {"_i", nullptr, int32_cmp, int32_hash, int32_serialize, int32_deserialize};
CustomOperations dovo_int64_ops = {"_j", nullptr, int64_cmp, int64_hash, int64_serialize, int64_deserialize};
CustomOperations dovo_nativeint_ops = {"_n", nullptr, int32_cmp, int32_hash, nativeint_serialize,
                                       nativeint_deserialize};

Value dovo_copy_int32(int32_t n) {
  Value res = dovo_alloc_custom(&dovo_int32_ops, 4, 0, 1);
  memcpy(Data_custom_val(res), &n, 4);
  return res;
}
Value dovo_copy_int64(int64_t n) {
  Value res = dovo_alloc_custom(&dovo_int64_ops, 8, 0, 1);
  memcpy(Data_custom_val(res), &n, 8);
  return res;
}
Value dovo_copy_nativeint(intnat n) {
  int32_t m = (int32_t)n;
  Value res = dovo_alloc_custom(&dovo_nativeint_ops, 4, 0, 1);
  memcpy(Data_custom_val(res), &m, 4);
  return res;
}

// ---- Tagged integers ---------------------------------------------------------

Value dovo_int_compare(Value a, Value b) { return Val_int(three_way(a, b)); }

Value dovo_int_of_string(Value s) { return Val_long(parse_intnat(s, 31)); }

Value dovo_format_int(Value fmt, Value arg) {
  char format[64];
  char conv;
  parse_format(fmt, "l", "l", format, &conv);
  if (unsigned_conversion(conv)) return format_with(format, (unsigned long)((uintnat)arg >> 1));
  return format_with(format, (long)Long_val(arg));
}

// ---- The three boxed kinds ----------------------------------------------------
// Each operation is written once per kind by a macro over the kind's C type,
// its unsigned twin, its copy function and its unboxing.

#define DOVO_BOXED_KIND(K, T, U, COPY, VAL, BITS)                                             \
  Value dovo_##K##_neg(Value v) { return COPY((T)(0 - (U)VAL(v))); }                          \
  Value dovo_##K##_add(Value a, Value b) { return COPY((T)((U)VAL(a) + (U)VAL(b))); }         \
  Value dovo_##K##_sub(Value a, Value b) { return COPY((T)((U)VAL(a) - (U)VAL(b))); }         \
  Value dovo_##K##_mul(Value a, Value b) { return COPY((T)((U)VAL(a) * (U)VAL(b))); }         \
  Value dovo_##K##_div(Value a, Value b) { return COPY(div_wrap<T>(VAL(a), VAL(b))); }        \
  Value dovo_##K##_mod(Value a, Value b) { return COPY(mod_wrap<T>(VAL(a), VAL(b))); }        \
  Value dovo_##K##_and(Value a, Value b) { return COPY(VAL(a) & VAL(b)); }                    \
  Value dovo_##K##_or(Value a, Value b) { return COPY(VAL(a) | VAL(b)); }                     \
  Value dovo_##K##_xor(Value a, Value b) { return COPY(VAL(a) ^ VAL(b)); }                    \
  Value dovo_##K##_shift_left(Value a, Value n) {                                             \
    return COPY((T)((U)VAL(a) << (Long_val(n) & (BITS - 1))));                                \
  }                                                                                           \
  Value dovo_##K##_shift_right(Value a, Value n) {                                            \
    return COPY((T)(VAL(a) >> (Long_val(n) & (BITS - 1))));                                   \
  }                                                                                           \
  Value dovo_##K##_shift_right_unsigned(Value a, Value n) {                                   \
    return COPY((T)((U)VAL(a) >> (Long_val(n) & (BITS - 1))));                                \
  }                                                                                           \
  Value dovo_##K##_of_int(Value v) { return COPY((T)Long_val(v)); }                           \
  Value dovo_##K##_to_int(Value v) { return Val_long((intnat)(uint32_t)(U)VAL(v)); }          \
  Value dovo_##K##_of_float(Value v) { return COPY(float_to<T>(Double_val(v))); }             \
  Value dovo_##K##_to_float(Value v) { return dovo_copy_double((double)VAL(v)); }             \
  Value dovo_##K##_compare(Value a, Value b) { return Val_int(three_way<T>(VAL(a), VAL(b))); }

}  // extern "C"

namespace {

// Truncation toward zero; values outside the kind's range (and NaN) give the
// most negative value, as the hardware conversion does.
template <typename T>
T float_to(double d) {
  constexpr double lim = (double)((uint64_t)1 << (sizeof(T) * 8 - 1));
  if (!(d > -lim - 1.0 && d < lim)) return (T)((uint64_t)1 << (sizeof(T) * 8 - 1));
  return (T)d;
}

}  // namespace

extern "C" {

DOVO_BOXED_KIND(int32, int32_t, uint32_t, dovo_copy_int32, Int32_val, 32)
DOVO_BOXED_KIND(int64, int64_t, uint64_t, dovo_copy_int64, Int64_val, 64)
DOVO_BOXED_KIND(nativeint, int32_t, uint32_t, dovo_copy_nativeint, Int32_val, 32)

Value dovo_int32_format(Value fmt, Value arg) {
  char format[64];
  char conv;
  parse_format(fmt, "", "", format, &conv);
  return format_with(format, Int32_val(arg));
}

Value dovo_int64_format(Value fmt, Value arg) {
  char format[64];
  char conv;
  parse_format(fmt, "ll", "I64", format, &conv);
  return format_with(format, (long long)Int64_val(arg));
}

Value dovo_nativeint_format(Value fmt, Value arg) {
  char format[64];
  char conv;
  parse_format(fmt, "l", "l", format, &conv);
  return format_with(format, (long)Int32_val(arg));
}

Value dovo_int32_of_string(Value s) { return dovo_copy_int32((int32_t)parse_intnat(s, 32)); }
Value dovo_nativeint_of_string(Value s) { return dovo_copy_nativeint(parse_intnat(s, 32)); }

Value dovo_int64_of_string(Value s) {
  const char* p = String_val(s);
  const char* end = p + dovo_string_length(s);
  int base, sign;
  p = parse_sign_and_base(p, &base, &sign);
  uint64_t res = parse_magnitude(p, end, base, 64);
  if (base == 10 && res > (uint64_t)1 << 63) dovo_failwith(int_of_string_msg);
  if (sign < 0) res = 0 - res;
  return dovo_copy_int64((int64_t)res);
}

Value dovo_int64_of_int32(Value v) { return dovo_copy_int64(Int32_val(v)); }
Value dovo_int64_to_int32(Value v) { return dovo_copy_int32((int32_t)Int64_val(v)); }
Value dovo_int64_of_nativeint(Value v) { return dovo_copy_int64(Int32_val(v)); }
Value dovo_int64_to_nativeint(Value v) { return dovo_copy_nativeint((int32_t)Int64_val(v)); }
Value dovo_nativeint_of_int32(Value v) { return dovo_copy_nativeint(Int32_val(v)); }
Value dovo_nativeint_to_int32(Value v) { return dovo_copy_int32(Int32_val(v)); }

Value dovo_int32_bits_of_float(Value v) {
  float f = (float)Double_val(v);
  int32_t n;
  memcpy(&n, &f, 4);
  return dovo_copy_int32(n);
}
Value dovo_int32_float_of_bits(Value v) {
  int32_t n = Int32_val(v);
  float f;
  memcpy(&f, &n, 4);
  return dovo_copy_double((double)f);
}
Value dovo_int64_bits_of_float(Value v) {
  double d = Double_val(v);
  int64_t n;
  memcpy(&n, &d, 8);
  return dovo_copy_int64(n);
}
Value dovo_int64_float_of_bits(Value v) {
  int64_t n = Int64_val(v);
  double d;
  memcpy(&d, &n, 8);
  return dovo_copy_double(d);
}

}  // extern "C"
