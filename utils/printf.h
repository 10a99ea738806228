// Printf: printf-style formatting interpreted at run time.
//
// A format is an ordinary string walked character by character: literal
// bytes are copied, a "%" starts a conversion made of flags (" ", "#", "+",
// "-", ".", digits, "*") and one conversion character. The arguments are
// type-erased into a small array when the call is made (no allocation), and
// each conversion takes the next one and checks that its kind fits: a
// mismatch, a missing or an extra argument throws std::invalid_argument.
// A malformed conversion throws std::invalid_argument with the library's own
// message ("printf: bad conversion %y, at char number 1 in format string
// ``%y''").
//
// Argument kinds: "%s"/"%S" take std::string, std::string_view or a C string;
// the integer conversions any integral type ("%ld"/"%nd" a value that fits in
// 32 bits, "%Ld" 64 bits); "%c"/"%C" a char; "%b"/"%B" a bool; "%f", "%e",
// "%g", "%F" a double; "*" an integer; "%a" two arguments, a printer and its
// value; "%t" one printer; "%(...%)" a format string, printed in place with
// the arguments that follow it; "%{...%}" a format string, whose type summary
// is printed. A plain integer conversion ("%d", "%x", ...) reads its value as
// a 31-bit Virla integer: "%x" of -1 is "7fffffff"; "%N", and "%l", "%n",
// "%L" without an integer conversion letter, print the 32-bit word as
// unsigned. "%s" with a width pads but never truncates.
//
// Printers: for Printf::sprintf a callable f(const T&) -> std::string (or
// f() -> std::string for "%t"); for Printf::fprintf also f(FILE*, const T&)
// (or f(FILE*)), called at its place in the output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace Format {
class formatter;
}

namespace Printf {
namespace detail {

// The operations a printer argument supports, made once per pair of
// (printer type, value type). A null entry is a form the printer lacks.
struct printer_ops {
  void (*pp_a)(void* fn, void* val, Format::formatter& ppf);
  std::string (*str_a)(void* fn, void* val);
  void (*file_a)(void* fn, void* val, FILE* out);
  void (*pp_t)(void* fn, Format::formatter& ppf);
  std::string (*str_t)(void* fn);
  void (*file_t)(void* fn, FILE* out);
};

enum class arg_kind : uint8_t { Int, UInt, Float, Str, NullStr, Char, Bool, Printer, Other };

// One erased argument. Strings and printers are referenced, not copied: the
// array lives for one call only.
struct arg {
  arg_kind kind = arg_kind::Other;
  char c = 0;  // a Char argument (whose integer value is also in i)
  union {
    int64_t i;
    uint64_t u;
    double f;
    bool b;
    struct {
      const char* p;
      size_t n;
    } s;
    struct {
      void* fn;
      void* val;
      const printer_ops* ops;
    } pr;
  };
  arg() : i(0) {}
};

template <class T>
using bare = std::remove_cv_t<std::remove_reference_t<T>>;

template <class T>
constexpr bool is_char_v = std::is_same_v<bare<T>, char> || std::is_same_v<bare<T>, signed char> ||
                           std::is_same_v<bare<T>, unsigned char>;

template <class T>
constexpr bool is_string_v = std::is_convertible_v<const bare<T>&, std::string_view> ||
                             std::is_same_v<std::decay_t<T>, const char*> ||
                             std::is_same_v<std::decay_t<T>, char*>;

template <class T>
constexpr bool is_plain_value_v = std::is_arithmetic_v<bare<T>> || std::is_enum_v<bare<T>> || is_string_v<T>;

template <class F>
void* fn_address(F& f) {
  if constexpr (std::is_function_v<F>)
    return reinterpret_cast<void*>(&f);
  else
    return const_cast<void*>(static_cast<const void*>(std::addressof(f)));
}

template <class F>
F& fn_from(void* p) {
  if constexpr (std::is_function_v<F>)
    return *reinterpret_cast<F*>(p);
  else
    return *static_cast<F*>(p);
}

struct no_next {};

// F: the printer type as referenced (const kept), V: the value type
// (no_next when the printer is the last argument).
template <class F, class V>
struct ops_of {
  using Fn = std::remove_reference_t<F>;
  using Val = std::remove_reference_t<V>;
  static constexpr bool last = std::is_same_v<V, no_next>;
  static constexpr bool pp_a_ok = !last && std::is_invocable_v<Fn&, Format::formatter&, Val&>;
  static constexpr bool str_a_ok = !last && std::is_invocable_r_v<std::string, Fn&, Val&>;
  static constexpr bool file_a_ok = !last && std::is_invocable_v<Fn&, FILE*, Val&>;
  static constexpr bool pp_t_ok = std::is_invocable_v<Fn&, Format::formatter&>;
  static constexpr bool str_t_ok = std::is_invocable_r_v<std::string, Fn&>;
  static constexpr bool file_t_ok = std::is_invocable_v<Fn&, FILE*>;
  static void pp_a(void* fn, void* val, Format::formatter& ppf) {
    if constexpr (pp_a_ok)
      fn_from<Fn>(fn)(ppf, *static_cast<Val*>(val));
  }
  static std::string str_a(void* fn, void* val) {
    if constexpr (str_a_ok)
      return fn_from<Fn>(fn)(*static_cast<Val*>(val));
    else
      return std::string();
  }
  static void file_a(void* fn, void* val, FILE* out) {
    if constexpr (file_a_ok)
      fn_from<Fn>(fn)(out, *static_cast<Val*>(val));
  }
  static void pp_t(void* fn, Format::formatter& ppf) {
    if constexpr (pp_t_ok)
      fn_from<Fn>(fn)(ppf);
  }
  static std::string str_t(void* fn) {
    if constexpr (str_t_ok)
      return fn_from<Fn>(fn)();
    else
      return std::string();
  }
  static void file_t(void* fn, FILE* out) {
    if constexpr (file_t_ok)
      fn_from<Fn>(fn)(out);
  }
  static constexpr bool has_a = pp_a_ok || str_a_ok || file_a_ok;
  static constexpr bool has_t = pp_t_ok || str_t_ok || file_t_ok;
  static constexpr printer_ops ops = {
      pp_a_ok ? &pp_a : nullptr,     str_a_ok ? &str_a : nullptr, file_a_ok ? &file_a : nullptr,
      pp_t_ok ? &pp_t : nullptr,     str_t_ok ? &str_t : nullptr, file_t_ok ? &file_t : nullptr,
  };
};

// Erases one argument; N is the type of the argument after it (no_next for
// the last one), which a printer used by "%a" takes as its value.
template <class T, class N>
arg erase_arg(T& v, N* next) {
  arg a;
  using B = bare<T>;
  if constexpr (std::is_same_v<B, bool>) {
    a.kind = arg_kind::Bool;
    a.b = v;
  } else if constexpr (is_char_v<T>) {
    a.kind = arg_kind::Char;
    a.c = static_cast<char>(v);
    a.i = static_cast<int64_t>(v);
  } else if constexpr (std::is_integral_v<B> || std::is_enum_v<B>) {
    using I = std::conditional_t<std::is_enum_v<B>, std::underlying_type<B>, std::enable_if<true, B>>;
    using U = typename I::type;
    if constexpr (std::is_unsigned_v<U>) {
      a.kind = arg_kind::UInt;
      a.u = static_cast<uint64_t>(v);
    } else {
      a.kind = arg_kind::Int;
      a.i = static_cast<int64_t>(v);
    }
  } else if constexpr (std::is_floating_point_v<B>) {
    a.kind = arg_kind::Float;
    a.f = static_cast<double>(v);
  } else if constexpr (std::is_same_v<std::decay_t<T>, const char*> || std::is_same_v<std::decay_t<T>, char*>) {
    const char* p = v;
    if (p == nullptr) {
      a.kind = arg_kind::NullStr;
    } else {
      a.kind = arg_kind::Str;
      a.s.p = p;
      a.s.n = std::char_traits<char>::length(p);
    }
  } else if constexpr (std::is_convertible_v<const B&, std::string_view>) {
    std::string_view sv = v;
    a.kind = arg_kind::Str;
    a.s.p = sv.data();
    a.s.n = sv.size();
  } else {
    // Anything else is a printer when it can be called as one, and otherwise
    // only the value of a "%a" printer.
    using Ops = ops_of<T, N>;
    if constexpr (Ops::has_a || Ops::has_t) {
      a.kind = arg_kind::Printer;
      a.pr.fn = fn_address(v);
      a.pr.val = const_cast<void*>(static_cast<const void*>(next));
      a.pr.ops = &Ops::ops;
    }
  }
  return a;
}

inline void fill_args(arg*) {}

template <class T>
void fill_args(arg* out, T& last) {
  *out = erase_arg<T, no_next>(last, nullptr);
}

template <class T, class N, class... Rest>
void fill_args(arg* out, T& v, N& next, Rest&... rest) {
  *out = erase_arg<T, N>(v, std::addressof(next));
  fill_args(out + 1, next, rest...);
}

// The erased arguments of one call.
struct arg_list {
  const arg* args;
  size_t count;
};

template <size_t N>
struct arg_array {
  arg items[N == 0 ? 1 : N];
  template <class... A>
  explicit arg_array(A&... a) {
    fill_args(items, a...);
  }
  arg_list list() const { return arg_list{items, N}; }
};

// What one conversion gives: a text, a printer ("%a" with its value in the
// next slot, "%t"), a flush ("%!"), or a format to print in place ("%(").
enum class conv_kind : uint8_t { Text, Printer_a, Printer_t, Flush, Subformat };

// Scratch space for converted texts; small texts stay in the inline array.
struct conv_buffer {
  char small[128];
  std::string big;
};

struct conv_result {
  conv_kind kind;
  std::string_view text;    // Text: valid until the next use of the buffer; Subformat: the format
  const arg* printer;       // Printer_a, Printer_t
  size_t next_pos;          // the position just after the conversion
  size_t next_index;        // the next argument index
};

// Decodes the conversion whose "%" is at fmt[pos], taking arguments from
// args from index on. Throws std::invalid_argument for a bad conversion, a
// premature end of the format, or an argument of the wrong kind.
conv_result decode_conversion(std::string_view fmt, size_t pos, arg_list args, size_t index, conv_buffer& buf);

// The error for arguments left over at the end of a format.
[[noreturn]] void unused_arguments(std::string_view fmt, size_t used, size_t given);

// The source-language decimal reading of an integer (base prefixes and "_"
// allowed, 31 bits); false when the text does not convert.
bool int_of_string(std::string_view s, int64_t& out);

// Writes the decimal text of v just before end; returns where it starts.
inline char* decimal_text(char* end, int64_t v) {
  uint64_t u = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  // Divide in 32 bits where possible: 64-bit division is slow on this target.
  while (u > 0xffffffffu) {
    *--end = static_cast<char>('0' + u % 10);
    u /= 10;
  }
  uint32_t w = static_cast<uint32_t>(u);
  do {
    *--end = static_cast<char>('0' + w % 10);
    w /= 10;
  } while (w != 0);
  if (v < 0) *--end = '-';
  return end;
}

// The interpreters (printf.cpp).
std::string vsprintf(std::string_view fmt, arg_list args);
void vbprintf(std::string& buf, std::string_view fmt, arg_list args);
void vfprintf(FILE* out, std::string_view fmt, arg_list args);

// Texts shared with the pretty-printer.
std::string string_escaped(std::string_view s);  // the source notation of a string, without quotes
std::string char_escaped(char c);                // the source notation of a character, without quotes
std::string string_of_float(double x);           // "%.12g", with a "." when it reads as an integer

}  // namespace detail

// The format services shared with the type checker and the pretty-printer.

// The count of a format's arguments: regular conversions, conversions with
// the skip flag "_", reader conversions "%r".
struct ac {
  int ac_rglr = 0;
  int ac_skip = 0;
  int ac_rdrs = 0;
};
ac count_arguments_of_format(std::string_view fmt);
int total_argument_count(std::string_view fmt);

// The type summary of a format: "%i" for an integer conversion, "%s", "%f",
// "%c", "%B", "%a", "%t", "%li" and kin, "%(" ... "%)" and "%{...%}".
std::string summarize_format_type(std::string_view fmt);

// The position just after the "%)" or "%}" (conv "(" or "{") that closes the
// sub-format starting at i, just after its opening "%(" or "%{". The error
// functions are expected to throw; on_bad_conversion gets i and the closing
// character of the wrong kind.
size_t scan_sub_format(const std::function<void(std::string_view fmt)>& on_incomplete,
                       const std::function<void(std::string_view fmt, size_t i, char c)>& on_bad_conversion,
                       char conv, std::string_view fmt, size_t i);

// Printf::sprintf(fmt, args...): the text as a new string.
template <class... A>
std::string sprintf(std::string_view fmt, A&&... args) {
  detail::arg_array<sizeof...(A)> a(args...);
  return detail::vsprintf(fmt, a.list());
}

// Printf::bprintf(buf, fmt, args...): appends the text to buf.
template <class... A>
void bprintf(std::string& buf, std::string_view fmt, A&&... args) {
  detail::arg_array<sizeof...(A)> a(args...);
  detail::vbprintf(buf, fmt, a.list());
}

// Printf::fprintf(out, fmt, args...): writes the text to out; "%!" flushes it.
template <class... A>
void fprintf(FILE* out, std::string_view fmt, A&&... args) {
  detail::arg_array<sizeof...(A)> a(args...);
  detail::vfprintf(out, fmt, a.list());
}

template <class... A>
void printf(std::string_view fmt, A&&... args) {
  fprintf(stdout, fmt, std::forward<A>(args)...);
}

template <class... A>
void eprintf(std::string_view fmt, A&&... args) {
  fprintf(stderr, fmt, std::forward<A>(args)...);
}

// Printf::ksprintf(k, fmt, args...): k applied to the text.
template <class K, class... A>
decltype(auto) ksprintf(K&& k, std::string_view fmt, A&&... args) {
  return std::forward<K>(k)(sprintf(fmt, std::forward<A>(args)...));
}

// Printf::kfprintf(k, out, fmt, args...): fprintf, then k(out).
template <class K, class... A>
decltype(auto) kfprintf(K&& k, FILE* out, std::string_view fmt, A&&... args) {
  fprintf(out, fmt, std::forward<A>(args)...);
  return std::forward<K>(k)(out);
}

// Printf::ifprintf: consumes its arguments and prints nothing.
template <class D, class... A>
void ifprintf(D&&, std::string_view, A&&...) {}

}  // namespace Printf
