// Printf: the conversion decoder shared with Format, and the interpreters
// that write to strings, buffers and files.
//
// A conversion is decoded into its text in a scratch buffer owned by the
// caller (an inline array for the usual short texts), so printing a format
// allocates nothing beyond the result. Integer and float texts come from the
// C library's snprintf on a specification rebuilt from the format: "%"
// followed by the flags, with each "*" replaced by its argument. The flags
// must read as a C specification (flags, width, precision) so that nothing
// undefined reaches the C library.
#include "utils/printf.h"

#include <clocale>
#include <cctype>
#include <cinttypes>
#include <cstring>
#include <limits>
#include <locale.h>
#include <stdexcept>

#include "utils/format.h"

namespace Printf {
namespace detail {
namespace {

// Callers choose what fmt and pos refer to: most pass the whole format, but string_field passes a
// rebuilt specification with position 0, so the quoted text need not be the caller's format.
[[noreturn]] void bad_conversion(std::string_view fmt, size_t pos, char c) {
  std::string m = "printf: bad conversion %";
  m += c;
  m += ", at char number ";
  m += std::to_string(pos);
  m += " in format string ``";
  m.append(fmt);
  m += "''";
  throw std::invalid_argument(m);
}

[[noreturn]] void premature_end(std::string_view fmt) {
  std::string m = "printf: premature end of format string ``";
  m.append(fmt);
  m += "''";
  throw std::invalid_argument(m);
}

const char* kind_name(arg_kind k) {
  switch (k) {
    case arg_kind::Int:
    case arg_kind::UInt: return "an integer";
    case arg_kind::Float: return "a float";
    case arg_kind::Str: return "a string";
    case arg_kind::NullStr: return "a null string pointer";
    case arg_kind::Char: return "a char";
    case arg_kind::Bool: return "a bool";
    case arg_kind::Printer: return "a printer";
    case arg_kind::Other: return "a value of another type";
  }
  return "a value";
}

// The conversion is quoted as fmt[pos, end), so the decoder must bring end up to date before it
// takes an argument. The index counts from zero and is printed from one; a null given selects the
// "is missing" wording.
[[noreturn]] void bad_argument(std::string_view fmt, size_t pos, size_t end, size_t index, const char* expected,
                               const arg* given) {
  std::string m = "printf: argument ";
  m += std::to_string(index + 1);
  m += " for the conversion ";
  m.append(fmt.substr(pos, end - pos));
  m += " at char number ";
  m += std::to_string(pos);
  m += " in format string ``";
  m.append(fmt);
  m += "'' ";
  if (given == nullptr) {
    m += "is missing (";
    m += expected;
    m += " expected)";
  } else {
    m += "is ";
    m += kind_name(given->kind);
    m += ", ";
    m += expected;
    m += " expected";
  }
  throw std::invalid_argument(m);
}

constexpr uint64_t max_string_length = 16777211;

bool is_printer_flag(char c) {
  return c == ' ' || c == '#' || c == '+' || c == '-' || c == '.' || c == '*' || (c >= '0' && c <= '9');
}

bool is_int_conv(char c) {
  return c == 'd' || c == 'i' || c == 'o' || c == 'u' || c == 'x' || c == 'X';
}

// Whether the flags (with the stars already replaced) read as a C
// specification: flag characters, a width, an optional precision.
bool is_c_spec(std::string_view flags) {
  // The three steps must use up the whole text in this order: "-08.3" passes as flags "-0", width
  // 8 and precision 3, while "5-" stops at the "-" and fails. The test against '\0' is needed
  // because strchr also finds the terminating null of its set.
  size_t i = 0;
  while (i < flags.size() && std::strchr("-+ #0", flags[i]) != nullptr && flags[i] != '\0') ++i;
  while (i < flags.size() && flags[i] >= '0' && flags[i] <= '9') ++i;
  if (i < flags.size() && flags[i] == '.') {
    ++i;
    while (i < flags.size() && flags[i] >= '0' && flags[i] <= '9') ++i;
  }
  return i == flags.size();
}

// The end of a static sub-format for the printer: errors are the printer's.
size_t printf_sub_format_end(std::string_view fmt, size_t i) {
  return scan_sub_format([](std::string_view f) { premature_end(f); },
                         [](std::string_view f, size_t at, char c) { bad_conversion(f, at, c); }, fmt[i - 1], fmt,
                         i);
}

// Walks a format for its summary and its count: add_conv (skip, position,
// letter) for every argument-taking item, add_char (character) for the extra
// characters of a summary.
template <class Conv, class Char>
void walk_format(std::string_view fmt, Conv add_conv, Char add_char) {
  // Without this return, size() - 1 would wrap round to a huge limit for an empty format.
  if (fmt.empty()) return;
  size_t lim = fmt.size() - 1;
  size_t i = 0;
  while (i < lim) {
    if (fmt[i] != '%') {
      ++i;
      continue;
    }
    // Flags, then the conversion; the position runs past the conversion.
    size_t j = i + 1;
    // The skip mark takes effect from the "_" on: in "%*_d" the star is reported as a regular
    // integer and the "d" as skipped. The decoder that prints does not accept "_" as a flag and
    // reports it as a bad conversion.
    bool skip = false;
    for (;;) {
      if (j > lim) premature_end(fmt);
      char c = fmt[j];
      if (c == '*') {
        add_conv(skip, 'i');
        ++j;
      } else if (c == ' ' || c == '#' || c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9')) {
        ++j;
      } else if (c == '_') {
        skip = true;
        ++j;
      } else {
        break;
      }
    }
    char c = fmt[j];
    switch (c) {
      // These take no argument, so they appear neither in the count nor in the summary.
      case '%': case '!':
        i = j + 1;
        break;
      case 's': case 'S': case '[':
        add_conv(skip, 's');
        i = j + 1;
        break;
      case 'c': case 'C':
        add_conv(skip, 'c');
        i = j + 1;
        break;
      case 'd': case 'i': case 'o': case 'u': case 'x': case 'X': case 'N':
        add_conv(skip, 'i');
        i = j + 1;
        break;
      case 'f': case 'e': case 'E': case 'g': case 'G': case 'F':
        add_conv(skip, 'f');
        i = j + 1;
        break;
      case 'B': case 'b':
        add_conv(skip, 'B');
        i = j + 1;
        break;
      case 'a': case 'r': case 't': case ')': case '}':
        add_conv(skip, c);
        i = j + 1;
        break;
      case 'l': case 'n': case 'L':
        // A size letter followed by an integer letter is one item written with two characters:
        // "%ld" is reported as "l" plus the extra "i", giving "%li" in a summary and one argument
        // in a count. Alone, "%l" is a plain integer, "%i".
        if (j + 1 <= lim && is_int_conv(fmt[j + 1])) {
          add_conv(skip, c);
          add_char('i');
          i = j + 2;
        } else {
          add_conv(skip, 'i');
          i = j + 1;
        }
        break;
      // Only the opening is passed over, so the walk goes on inside the sub-format and reports its
      // conversions too. "%(%d%)" therefore counts two arguments, the format and the integer that
      // it prints in place.
      case '(':
        add_conv(skip, '(');
        i = j + 1;
        break;
      case '{': {
        add_conv(skip, '{');
        // The text inside the braces is copied to the summary as it stands and its conversions are
        // not reported as arguments. As end lies after the closing "%}", the last character copied
        // is at end - 3: in "%{%d%}" end is 6 and positions 2 and 3 are copied.
        size_t end = printf_sub_format_end(fmt, j + 1);
        for (size_t k = j + 1; k + 3 <= end; ++k) add_char(fmt[k]);
        // The walk resumes at the closing brace, which gives "}".
        add_conv(skip, '}');
        i = end;
        break;
      }
      default:
        bad_conversion(fmt, j, c);
    }
  }
}

// The decoding state of one conversion.
struct decoder {
  std::string_view fmt;
  size_t pos;  // the "%"
  arg_list args;
  // The next argument to take. It moves forward as arguments are consumed and is handed back as
  // next_index.
  size_t index;
  conv_buffer& buf;
  char flags[96];  // the flags with the stars replaced
  size_t nflags = 0;
  // Error messages cut the conversion's text at this position, so run() sets it before each step
  // that may take an argument.
  size_t end = 0;  // the position just after the conversion

  // The index has already moved on when this returns, which is why callers that reject the kind
  // report index - 1.
  const arg& take(const char* expected) {
    if (index >= args.count) bad_argument(fmt, pos, end, index, expected, nullptr);
    return args.args[index++];
  }

  // A char is accepted as an integer because erase_arg also stores its value in i.
  int64_t take_int(const char* expected) {
    const arg& a = take(expected);
    if (a.kind == arg_kind::Int || a.kind == arg_kind::Char) return a.i;
    if (a.kind == arg_kind::UInt) return static_cast<int64_t>(a.u);
    bad_argument(fmt, pos, end, index - 1, expected, &a);
  }

  // At most 95 characters are stored, which bounds the specification that c_format builds; a
  // longer run of flags is reported as a bad conversion.
  void add_flag(char c) {
    if (nflags + 1 >= sizeof flags) bad_conversion(fmt, pos, c);
    flags[nflags++] = c;
  }

  std::string_view flag_text() const { return std::string_view(flags, nflags); }

  // No text longer than the longest string of the system: a larger width or
  // precision is an error, not an attempt to allocate it.
  void check_field_sizes() {
    // Each run of digits is measured by itself, since any other character resets the number.
    // Testing after every digit also keeps the sum small, so a very long run cannot overflow it.
    uint64_t number = 0;
    for (size_t k = 0; k < nflags; ++k) {
      char d = flags[k];
      if (d < '0' || d > '9') {
        number = 0;
        continue;
      }
      number = number * 10 + static_cast<unsigned>(d - '0');
      if (number > max_string_length) {
        throw std::invalid_argument("printf: field width or precision too large in format string ``" +
                                    std::string(fmt) + "''");
      }
    }
  }

  // snprintf with the C specification "%" flags modifier conv.
  template <class V>
  std::string_view c_format(const char* modifier, char conv, V value) {
    // Flags may come in any order up to here, so this test must precede snprintf. The reported
    // position, end - 1, is that of the conversion letter, also for two-letter forms such as
    // "%ld".
    if (!is_c_spec(flag_text())) bad_conversion(fmt, end - 1, conv);
    // The largest case fits: "%", 95 flags, "ll", the letter and the null make 100 characters.
    char spec[128];
    size_t k = 0;
    spec[k++] = '%';
    std::memcpy(spec + k, flags, nflags);
    k += nflags;
    for (const char* m = modifier; *m; ++m) spec[k++] = *m;
    spec[k++] = conv;
    spec[k] = '\0';
    // The type V must agree with modifier and conv, as snprintf cannot check it: callers pair "ll"
    // with long long or unsigned long long, and "" with int, unsigned or double.
    int n = std::snprintf(buf.small, sizeof buf.small, spec, value);
    if (n < 0) throw std::invalid_argument("printf: conversion failed");
    // The count n leaves out the null, so up to 127 characters fit in the inline array. A longer
    // text was cut short there and is formatted again into big, with one more byte for the null
    // that the returned view excludes.
    if (static_cast<size_t>(n) < sizeof buf.small) return std::string_view(buf.small, n);
    buf.big.resize(static_cast<size_t>(n) + 1);
    std::snprintf(buf.big.data(), buf.big.size(), spec, value);
    return std::string_view(buf.big.data(), n);
  }

  // The length check of the integer formatting primitive: the rebuilt
  // specification with its length suffix must stay below 32 characters.
  void check_int_format_length(size_t spec_len, size_t suffix_len) {
    // This limits the flags more tightly than add_flag does: 27 for a plain integer conversion (1
    // + 27 + 1 + 1 + 1 is 31), and 24 for the "%L" forms, whose suffix counts as 3.
    if (spec_len + suffix_len + 1 >= 32) throw std::invalid_argument("format_int: format too long");
  }

  std::string_view format_int(char conv) {
    int64_t v = take_int("an integer");
    check_int_format_length(1 + nflags + 1, 1);
    if (conv == 'd' || conv == 'i') {
      // With no flags the digits are written backwards from the end of the inline array, which
      // avoids snprintf; the text starts wherever decimal_text stops.
      if (nflags == 0) {
        char* end = buf.small + sizeof buf.small;
        char* start = decimal_text(end, v);
        return std::string_view(start, static_cast<size_t>(end - start));
      }
      return c_format("ll", conv, static_cast<long long>(v));
    }
    // The unsigned conversions see the 31-bit integer's bits.
    uint64_t bits = v < 0 ? (static_cast<uint64_t>(v) & 0x7fffffffu) : static_cast<uint64_t>(v);
    return c_format("ll", conv, static_cast<unsigned long long>(bits));
  }

  // The cast keeps the low 32 bits, so -1 prints as 4294967295. The letter "u" is used whichever
  // conversion led here.
  std::string_view format_unsigned_word(int64_t v) {
    check_int_format_length(1 + nflags + 1, 1);
    return c_format("ll", 'u', static_cast<unsigned long long>(static_cast<uint32_t>(v)));
  }

  std::string_view format_boxed_int(char size, char conv) {
    const char* expected = size == 'L' ? "a 64-bit integer" : "a 32-bit integer";
    const arg& a = take(expected);
    if (a.kind != arg_kind::Int && a.kind != arg_kind::UInt && a.kind != arg_kind::Char)
      bad_argument(fmt, pos, end, index - 1, expected, &a);
    bool is_signed = conv == 'd' || conv == 'i';
    // For 64 bits the argument's own member, u or i, is read and its bits are reinterpreted by the
    // conversion's signedness, so no range test is needed: "%Lx" of -1 gives sixteen "f" digits.
    if (size == 'L') {
      check_int_format_length(1 + nflags + 2, 3);
      uint64_t bits = a.kind == arg_kind::UInt ? a.u : static_cast<uint64_t>(a.i);
      if (is_signed) return c_format("ll", conv, static_cast<long long>(bits));
      return c_format("ll", conv, static_cast<unsigned long long>(bits));
    }
    // The range covers both readings of a 32-bit word, from -2147483648 to 4294967295. The
    // signedness of the conversion then decides the text: 4294967295 prints as -1 with "%ld" and
    // as itself with "%lu".
    bool fits = a.kind == arg_kind::UInt ? a.u <= 0xffffffffu
                                         : a.i >= std::numeric_limits<int32_t>::min() && a.i <= 0xffffffffLL;
    if (!fits) bad_argument(fmt, pos, end, index - 1, "a value that fits in 32 bits", &a);
    uint32_t word = static_cast<uint32_t>(a.kind == arg_kind::UInt ? a.u : static_cast<uint64_t>(a.i));
    check_int_format_length(1 + nflags + 2, size == 'l' ? 0 : 1);
    if (is_signed) return c_format("", conv, static_cast<int>(static_cast<int32_t>(word)));
    return c_format("", conv, static_cast<unsigned>(word));
  }

  // The kind must be Float exactly: an integer argument is refused rather than converted, since
  // snprintf is given the double stored in f.
  std::string_view format_float(char conv) {
    const arg& a = take("a float");
    if (a.kind != arg_kind::Float) bad_argument(fmt, pos, end, index - 1, "a float", &a);
    return c_format("", conv, a.f);
  }

  std::string_view text_of_string_arg(const char* expected) {
    const arg& a = take(expected);
    if (a.kind != arg_kind::Str) bad_argument(fmt, pos, end, index - 1, expected, &a);
    return std::string_view(a.s.p, a.s.n);
  }

  // The view points at the caller's string and not into buf, so it stays valid while the scratch
  // buffer is rewritten.
  std::string_view text_of_string(const arg*& a) {
    a = &take("a string");
    if (a->kind != arg_kind::Str) bad_argument(fmt, pos, end, index - 1, "a string", a);
    return std::string_view(a->s.p, a->s.n);
  }

  // Places s in the field given by the flags: the width is read from the
  // first digit 1-9 on; the text is never truncated.
  std::string_view string_field(std::string_view s) {
    // Only a "-" before the first digit 1-9 sets left alignment. Zeros and dots before it are
    // passed over, so "%05s" pads with spaces to 5 and "%.5s" also reads 5 as a width.
    bool left = false;
    size_t i = 0;
    while (i < nflags && !(flags[i] >= '1' && flags[i] <= '9')) {
      if (flags[i] == '-') left = true;
      ++i;
    }
    int64_t width = 0;
    if (i < nflags) {
      // What follows the first digit must be a number to its end, so "10-" or "5.3" is an error,
      // quoted with the stars replaced and at position 0. check_field_sizes has already bounded
      // the number, so it stays far below the point where int_of_string wraps to a negative value.
      if (!int_of_string(flag_text().substr(i), width)) {
        std::string spec = "%";
        spec.append(flag_text());
        spec += fmt[end - 1];
        bad_conversion(spec, 0, 's');
      }
    }
    if (width <= static_cast<int64_t>(s.size())) return s;
    // The field is built in a separate string because s may itself lie in buf.big, as it does for
    // "%S"; big is replaced once s has been copied.
    std::string out(static_cast<size_t>(width), ' ');
    if (left)
      out.replace(0, s.size(), s);
    else
      out.replace(out.size() - s.size(), s.size(), s);
    buf.big = std::move(out);
    return buf.big;
  }

  std::string_view quoted_string(std::string_view s) {
    std::string q;
    q.reserve(s.size() + 2);
    q += '"';
    q += string_escaped(s);
    q += '"';
    buf.big = std::move(q);
    return buf.big;
  }

  // The longest escape has four characters, so the quoted text takes at most six bytes of the
  // inline array.
  std::string_view quoted_char(char c) {
    std::string e = char_escaped(c);
    size_t k = 0;
    buf.small[k++] = '\'';
    std::memcpy(buf.small + k, e.data(), e.size());
    k += e.size();
    buf.small[k++] = '\'';
    return std::string_view(buf.small, k);
  }

  char take_char() {
    const arg& a = take("a char");
    if (a.kind != arg_kind::Char) bad_argument(fmt, pos, end, index - 1, "a char", &a);
    return a.c;
  }

  // The text argument is evaluated before the body reads end and index, so in text(format_int(c))
  // the result already carries the position and index left by the conversion.
  conv_result text(std::string_view t) { return conv_result{conv_kind::Text, t, nullptr, end, index}; }

  conv_result run();
};

// Works in two stages: the flags are gathered with stars replaced by their arguments, then the
// conversion letter picks how the value is taken and turned into a result. Star arguments are thus
// taken before the value, in the order in which they stand. Errors leave by exception.
conv_result decoder::run() {
  size_t n = fmt.size();
  size_t i = pos + 1;
  while (i < n && is_printer_flag(fmt[i])) {
    if (fmt[i] == '*') {
      // Set early so that an error about a star's argument quotes the conversion as far as that
      // star.
      end = i + 1;
      int64_t w = take_int("an integer for \"*\"");
      // With "%.*d" and -1, the stored "." is taken back and nothing is added, leaving a plain
      // "%d".
      if (w < 0 && nflags > 0 && flags[nflags - 1] == '.') {
        // A negative precision counts as none, as in C.
        --nflags;
        ++i;
        continue;
      }
      // A negative width goes in with its sign, so "%*d" with -5 becomes "%-5d", a left-aligned
      // field of 5.
      char digits[24];
      int k = std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(w));
      for (int j = 0; j < k; ++j) add_flag(digits[j]);
    } else {
      add_flag(fmt[i]);
    }
    ++i;
  }
  if (i >= n) premature_end(fmt);
  // This must come before the conversion, because both snprintf's output and string_field's
  // padding allocate as much as the width asks for.
  check_field_sizes();
  char c = fmt[i];
  end = i + 1;
  switch (c) {
    case 'd': case 'i': case 'o': case 'u': case 'x': case 'X':
      return text(format_int(c));
    case 'N':
      return text(format_unsigned_word(take_int("an integer")));
    case 'l': case 'n': case 'L':
      // The second letter belongs to the conversion only when it is an integer letter; in "%l
      // items" the space ends the conversion and "l" stands alone. Moving end to i + 2 keeps that
      // letter from being printed as literal text.
      if (i + 1 < n && is_int_conv(fmt[i + 1])) {
        end = i + 2;
        return text(format_boxed_int(c, fmt[i + 1]));
      }
      return text(format_unsigned_word(take_int("an integer")));
    case 'f': case 'e': case 'E': case 'g': case 'G':
      return text(format_float(c));
    case 'F': {
      const arg& a = take("a float");
      if (a.kind != arg_kind::Float) bad_argument(fmt, pos, end, index - 1, "a float", &a);
      buf.big = string_of_float(a.f);
      return text(buf.big);
    }
    case 's': {
      const arg* a;
      std::string_view s = text_of_string(a);
      if (i == pos + 1) return text(s);
      return text(string_field(s));
    }
    case 'S': {
      const arg* a;
      std::string_view s = text_of_string(a);
      std::string_view q = quoted_string(s);
      if (i == pos + 1) return text(q);
      // q lives in buf.big, which string_field replaces only after it has
      // read q; when the field is no wider than q, q itself is the result.
      return text(string_field(q));
    }
    case 'c': {
      buf.small[0] = take_char();
      return text(std::string_view(buf.small, 1));
    }
    case 'C':
      return text(quoted_char(take_char()));
    case 'B': case 'b': {
      const arg& a = take("a bool");
      if (a.kind != arg_kind::Bool) bad_argument(fmt, pos, end, index - 1, "a bool", &a);
      return text(a.b ? "true" : "false");
    }
    case 'a': {
      const arg& p = take("a printer");
      if (p.kind != arg_kind::Printer) bad_argument(fmt, pos, end, index - 1, "a printer", &p);
      // The value's slot is checked for presence but not for its kind, as a printer may take a
      // value of any type, including one erased as Other. The printer already holds the value's
      // address from erase_arg, so the slot is simply stepped over below.
      if (index >= args.count) bad_argument(fmt, pos, end, index, "the printer's value", nullptr);
      const printer_ops& ops = *p.pr.ops;
      if (!ops.pp_a && !ops.str_a && !ops.file_a)
        bad_argument(fmt, pos, end, index - 1, "a printer of the value that follows it", &p);
      ++index;
      return conv_result{conv_kind::Printer_a, {}, &p, end, index};
    }
    case 't': {
      const arg& p = take("a printer");
      // A callable that needs a value has none of these three entries, so using it with "%t" is
      // refused here and not when it is called.
      if (p.kind != arg_kind::Printer || (!p.pr.ops->pp_t && !p.pr.ops->str_t && !p.pr.ops->file_t))
        bad_argument(fmt, pos, end, index - 1, "a printer without a value", &p);
      return conv_result{conv_kind::Printer_t, {}, &p, end, index};
    }
    case '!':
      return conv_result{conv_kind::Flush, {}, nullptr, end, index};
    case '%':
      return text("%");
    // The "%)" that closes a "%(" is skipped by the sub-format scan; one met here prints nothing.
    case ')':
      return text("");
    // The format passed as argument is the one summarized. The text between the braces is scanned
    // only to find where the conversion ends.
    case '{': {
      std::string_view f = text_of_string_arg("a format");
      size_t close = printf_sub_format_end(fmt, i + 1);
      buf.big = summarize_format_type(f);
      return conv_result{conv_kind::Text, buf.big, nullptr, close, index};
    }
    case '(': {
      std::string_view f = text_of_string_arg("a format");
      // The text between the parentheses is not printed: next_pos jumps past it, and the caller
      // interprets the argument f in its place.
      size_t close = printf_sub_format_end(fmt, i + 1);
      return conv_result{conv_kind::Subformat, f, nullptr, close, index};
    }
    default:
      bad_conversion(fmt, i, c);
  }
}

// Whether the C library's isprint accepts c in the user's default
// character-type locale, read once without changing the process's locale.
bool is_printable(unsigned char c) {
  // A function-local static is initialized once even with several threads, and the locale object
  // is kept for the life of the process. If the user's locale cannot be made, "C" is tried, and if
  // that fails too the test falls back to codes 32 to 126.
  static locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (l == static_cast<locale_t>(0)) l = newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
    return l;
  }();
  if (loc == static_cast<locale_t>(0)) return c >= 32 && c < 127;
  return isprint_l(c, loc) != 0;
}

// The three digits are decimal, not octal as in C: code 10 gives "\010" and code 200 gives "\200".
void append_decimal_escape(std::string& out, unsigned char c) {
  out += '\\';
  out += static_cast<char>('0' + c / 100);
  out += static_cast<char>('0' + (c / 10) % 10);
  out += static_cast<char>('0' + c % 10);
}

// The texts of "%a" and "%t" printers in the string modes.
std::string printer_text(const conv_result& r) {
  // The form that returns a string is preferred; otherwise the printer writes through a formatter
  // into a local string. A printer with neither form can only write to a file and is refused.
  const printer_ops& ops = *r.printer->pr.ops;
  void* fn = r.printer->pr.fn;
  void* val = r.printer->pr.val;
  bool with_value = r.kind == conv_kind::Printer_a;
  if (with_value ? ops.str_a != nullptr : ops.str_t != nullptr)
    return with_value ? ops.str_a(fn, val) : ops.str_t(fn);
  if (with_value ? ops.pp_a != nullptr : ops.pp_t != nullptr) {
    std::string out;
    Format::formatter ppf(out);
    if (with_value)
      ops.pp_a(fn, val, ppf);
    else
      ops.pp_t(fn, ppf);
    ppf.flush_queue(false);
    return out;
  }
  throw std::invalid_argument("printf: this printer writes to a file and cannot make a string");
}

// Interprets fmt, appending to out; file, when given, receives the file
// printers' output and the flushes, with out written to it first.
// Returns the index of the first argument left.
size_t interpret_from(std::string_view fmt, arg_list args, size_t index, std::string& out, FILE* file) {
  // One buffer serves all conversions of this level, so each text must be appended to out before
  // the next decode. A nested format runs with a buffer of its own.
  conv_buffer buf;
  size_t n = fmt.size();
  size_t i = 0;
  while (i < n) {
    const void* pct = std::memchr(fmt.data() + i, '%', n - i);
    // When no "%" is left, j becomes n, and the rest of the format is copied before the loop ends.
    size_t j = pct ? static_cast<size_t>(static_cast<const char*>(pct) - fmt.data()) : n;
    out.append(fmt.data() + i, j - i);
    if (j >= n) break;
    conv_result r = decode_conversion(fmt, j, args, index, buf);
    switch (r.kind) {
      case conv_kind::Text:
        out.append(r.text);
        break;
      case conv_kind::Printer_a:
      case conv_kind::Printer_t: {
        const printer_ops& ops = *r.printer->pr.ops;
        bool with_value = r.kind == conv_kind::Printer_a;
        auto file_fn = with_value ? (ops.file_a != nullptr) : (ops.file_t != nullptr);
        // Given a file, its file form wins even if the printer could also make a string. The
        // pending text is written first to keep the output in order, and cleared so that it is not
        // written twice.
        if (file != nullptr && file_fn) {
          std::fwrite(out.data(), 1, out.size(), file);
          out.clear();
          if (with_value)
            ops.file_a(r.printer->pr.fn, r.printer->pr.val, file);
          else
            ops.file_t(r.printer->pr.fn, file);
        } else {
          out += printer_text(r);
        }
        break;
      }
      case conv_kind::Flush:
        // Without a file, "%!" has no effect and the text stays in out.
        if (file != nullptr) {
          std::fwrite(out.data(), 1, out.size(), file);
          out.clear();
          std::fflush(file);
        }
        break;
      // The nested call returns the first argument it did not use, and the outer format continues
      // from there.
      case conv_kind::Subformat:
        // The format argument is printed in place with the arguments that follow it.
        r.next_index = interpret_from(r.text, args, r.next_index, out, file);
        break;
    }
    i = r.next_pos;
    index = r.next_index;
  }
  return index;
}

// Leftover arguments are found only after the whole format has run, so text already appended to
// out, or sent to the file by a flush or a file printer, remains when this throws.
void interpret(std::string_view fmt, arg_list args, std::string& out, FILE* file) {
  size_t used = interpret_from(fmt, args, 0, out, file);
  if (used != args.count) unused_arguments(fmt, used, args.count);
}

}  // namespace

// The initializers follow the order of the decoder's members: empty flags, a count of 0, and end
// just after the "%".
conv_result decode_conversion(std::string_view fmt, size_t pos, arg_list args, size_t index, conv_buffer& buf) {
  decoder d{fmt, pos, args, index, buf, {}, 0, pos + 1};
  return d.run();
}

void unused_arguments(std::string_view fmt, size_t used, size_t given) {
  std::string m = "printf: ";
  m += std::to_string(given);
  m += " arguments given but the format string ``";
  m.append(fmt);
  m += "'' uses ";
  m += std::to_string(used);
  throw std::invalid_argument(m);
}

}  // namespace detail

ac count_arguments_of_format(std::string_view fmt) {
  ac r;
  detail::walk_format(
      fmt,
      [&r](bool skip, char letter) {
        // Closing brackets are reported for the summary's sake and take no argument.
        if (letter == ')' || letter == '}') return;
        int n = letter == 'a' ? 2 : 1;
        (skip ? r.ac_skip : r.ac_rglr) += n;
        // A reader is counted here in addition to its place among the regular or skipped items, so
        // "%r" adds 2 to the total of total_argument_count.
        if (letter == 'r') r.ac_rdrs += 1;
      },
      [](char) {});
  return r;
}

int total_argument_count(std::string_view fmt) {
  ac r = count_arguments_of_format(fmt);
  return r.ac_rglr + r.ac_skip + r.ac_rdrs;
}

// Literal text, flags and widths drop out and each star becomes an integer item: "x%5.2f" gives
// "%f", "%*d" gives "%i%i" and "%_d" gives "%_i".
std::string summarize_format_type(std::string_view fmt) {
  std::string out;
  out.reserve(fmt.size());
  detail::walk_format(
      fmt,
      [&out](bool skip, char letter) {
        out += skip ? "%_" : "%";
        out += letter;
      },
      [&out](char c) { out += c; });
  return out;
}

size_t scan_sub_format(const std::function<void(std::string_view)>& on_incomplete,
                       const std::function<void(std::string_view, size_t, char)>& on_bad_conversion, char conv,
                       std::string_view fmt, size_t i) {
  // The throw after the callback ensures that the scan stops even if the callback returns; going
  // on would read past the end of fmt.
  auto incomplete = [&]() {
    on_incomplete(fmt);
    throw std::invalid_argument("printf: premature end of format string ``" + std::string(fmt) + "''");
  };
  char close = conv == '(' ? ')' : '}';
  size_t j = i;
  for (;;) {
    if (j >= fmt.size()) incomplete();
    if (fmt[j] != '%') {
      ++j;
      continue;
    }
    ++j;
    if (j >= fmt.size()) incomplete();
    char c = fmt[j];
    // A nested opening is scanned by a recursive call with its own closing character, and j
    // resumes just after its end.
    if (c == '(' || c == '{') {
      j = scan_sub_format(on_incomplete, on_bad_conversion, c, fmt, j + 1);
    } else if (c == ')' || c == '}') {
      if (c == close) return j + 1;
      on_bad_conversion(fmt, i, c);
      throw std::invalid_argument("printf: bad conversion in format string ``" + std::string(fmt) + "''");
    } else {
      // The character after a "%" is consumed along with it, so in "%%)" the parenthesis is
      // literal and closes nothing.
      ++j;
    }
  }
}

namespace detail {

bool int_of_string(std::string_view s, int64_t& out) {
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && s[i] == '-') {
    negative = true;
    ++i;
  }
  unsigned base = 10;
  // A leading zero without a base letter stays decimal, so "010" reads as 10. A bare "0x" fails
  // below, as no digit follows the prefix.
  if (i + 1 < s.size() && s[i] == '0') {
    char p = s[i + 1];
    if (p == 'x' || p == 'X') base = 16;
    else if (p == 'o' || p == 'O') base = 8;
    else if (p == 'b' || p == 'B') base = 2;
    if (base != 10) i += 2;
  }
  auto digit = [base](char c) -> int {
    int d = 99;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    return d < static_cast<int>(base) ? d : -1;
  };
  // The first character must be a digit, so "_1" is refused while "1_000" reads as 1000. The value
  // of out is left alone on every failure.
  if (i >= s.size() || digit(s[i]) < 0) return false;
  const uint64_t word_max = 0xffffffffu;
  uint64_t acc = 0;
  for (; i < s.size(); ++i) {
    if (s[i] == '_') continue;
    int d = digit(s[i]);
    if (d < 0) break;
    // Testing before the multiplication keeps acc within 32 bits, however many digits follow.
    if (acc > word_max / base) return false;
    acc = acc * base + static_cast<unsigned>(d);
    if (acc > word_max) return false;
  }
  if (i != s.size()) return false;
  // A decimal magnitude may reach 2^30, another base stays below 2^31; the
  // result wraps to 31 bits (2^30 and 0x7fffffff read as negative numbers).
  const int64_t half = int64_t{1} << 30;
  if (base == 10 ? acc > static_cast<uint64_t>(half) : acc >= static_cast<uint64_t>(2 * half)) return false;
  int64_t v = negative ? -static_cast<int64_t>(acc) : static_cast<int64_t>(acc);
  // Adding half, keeping 31 bits and taking half away again wraps the value into -2^30 to 2^30 -
  // 1. For 2^30 the sum is 2^31, which masks to 0 and gives -2^30; 0x7fffffff gives -1.
  v = ((v + half) & (2 * half - 1)) - half;
  out = v;
  return true;
}

std::string string_escaped(std::string_view s) {
  // The first pass measures the result with the same cases as the switch below, and the two must
  // stay in step. An escape takes at least two characters, so an equal length means that nothing
  // needs escaping and s is copied as it is.
  size_t len = 0;
  for (unsigned char c : s) {
    if (c == '"' || c == '\\' || c == '\n' || c == '\t')
      len += 2;
    else
      len += is_printable(c) ? 1 : 4;
  }
  if (len == s.size()) return std::string(s);
  std::string out;
  out.reserve(len);
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default:
        if (is_printable(c))
          out += static_cast<char>(c);
        else
          append_decimal_escape(out, c);
    }
  }
  return out;
}

std::string char_escaped(char ch) {
  unsigned char c = static_cast<unsigned char>(ch);
  // Here the single quote is escaped and the double quote is not, the reverse of string_escaped.
  switch (c) {
    case '\'': return "\\'";
    case '\\': return "\\\\";
    case '\n': return "\\n";
    case '\t': return "\\t";
    default: break;
  }
  if (is_printable(c)) return std::string(1, ch);
  std::string out;
  append_decimal_escape(out, c);
  return out;
}

std::string string_of_float(double x) {
  char tmp[400];
  int n = std::snprintf(tmp, sizeof tmp, "%.12g", x);
  std::string s(tmp, static_cast<size_t>(n));
  // Any character other than a digit or "-" already marks the text as a float, so "1.5", "1e+20",
  // "inf" and "nan" are returned unchanged, while 3 becomes "3.".
  for (char c : s)
    if (!((c >= '0' && c <= '9') || c == '-')) return s;
  s += '.';
  return s;
}

std::string vsprintf(std::string_view fmt, arg_list args) {
  std::string out;
  out.reserve(fmt.size() * 2);
  interpret(fmt, args, out, nullptr);
  return out;
}

void vbprintf(std::string& buf, std::string_view fmt, arg_list args) { interpret(fmt, args, buf, nullptr); }

// The string text holds what has not yet reached the file. If the interpreter throws, that
// remainder is not written.
void vfprintf(FILE* out, std::string_view fmt, arg_list args) {
  std::string text;
  interpret(fmt, args, text, out);
  std::fwrite(text.data(), 1, text.size(), out);
}

}  // namespace detail
}  // namespace Printf
