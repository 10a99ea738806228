// Typing of format strings.
//
// A string literal checked against the predefined format type is read as a
// format of the formatted-output library: one scan, left to right, collects
// the types of the arguments its conversions consume (as a curried arrow
// ending in the result type) and the readers of "%r". A scan owns four fresh
// variables (input, printer result, reader result, result) and a counter of
// open "%(" sub-formats; each nested sub-format is scanned recursively with
// its own. The scan is iterative over the conversions, collecting the
// argument types in a list and building the arrows once at the end, so a
// long format never deepens the stack.
#include "typing/types/btype.h"
#include "typing/types/predef.h"
#include "typing/core/typecore.h"
#include "utils/printf.h"

namespace Typecore {

namespace {

struct scanner {
  Location::t loc;
  const std::string& fmt;
  type_expr* input = fresh_variable();
  type_expr* printer_result = fresh_variable();
  type_expr* reader_result = fresh_variable();
  type_expr* result = fresh_variable();
  int open_subformats = 0;
  type_list args;     // consumed argument types, in order
  type_list readers;  // "%r" readers, in order

  [[noreturn]] void incomplete() const { incomplete_of(loc, fmt); }
  [[noreturn]] static void incomplete_of(const Location::t& loc, std::string_view s) {
    error e{error_tag::Incomplete_format};
    e.s = std::string(s);
    raise(loc, e);
  }
  [[noreturn]] static void bad_of(const Location::t& loc, std::string_view s, size_t i, char c) {
    error e{error_tag::Bad_conversion};
    e.s = std::string(s);
    e.n1 = static_cast<int>(i);
    e.c = c;
    raise(loc, e);
  }

  char at(size_t p) const {
    if (p >= fmt.size()) incomplete();
    return fmt[p];
  }

  static type_expr* arrow(type_expr* a, type_expr* r) {
    return Ctype::new_type(Tarrow("", Ctype::instantiate(a), r, Cok()));
  }

  void arg(bool skip, type_expr* t) {
    if (!skip) args.push_back(t);
  }

  // Skips a width or precision value; "*" consumes an int.
  size_t width(size_t p) {
    if (at(p) == '*') {
      args.push_back(Predef::int_type);
      return p + 1;
    }
    if (at(p) == '-' || at(p) == '+') ++p;
    while (at(p) >= '0' && at(p) <= '9') ++p;
    return p;
  }

  size_t closing_bracket(size_t j) {
    size_t p = j + 1;
    if (at(p) == '^') ++p;
    if (at(p) == ']') ++p;
    while (at(p) != ']') ++p;
    return p;
  }

  type_expr* sub_format(size_t j, size_t& end) {
    auto on_incomplete = [this](std::string_view s) { incomplete_of(loc, s); };
    auto on_bad = [this](std::string_view s, size_t i, char c) { bad_of(loc, s, i, c); };
    size_t sj = Printf::scan_sub_format(on_incomplete, on_bad, fmt[j], fmt, j + 1);
    end = sj;
    return type_format_string(loc, fmt.substr(j + 1, sj - 3 - j));
  }

  // The conversion at position i (the "%"); returns where the scan resumes.
  size_t conversion(size_t i) {
    size_t p = i + 1;
    bool skip = at(p) == '_';
    if (skip) ++p;
    while (at(p) == ' ' || at(p) == '#' || at(p) == '+' || at(p) == '-' || at(p) == '0') ++p;
    p = width(p);
    if (at(p) == '.') p = width(p + 1);
    size_t j = p;
    char c = at(j);
    if (static_cast<unsigned char>(c) >= 124) bad_of(loc, fmt, i, c);
    switch (c) {
      case '%': case '!':
        return j + 1;
      case 's': case 'S':
        arg(skip, Predef::string_type);
        return j + 1;
      case '[':
        j = closing_bracket(j);
        arg(skip, Predef::string_type);
        return j + 1;
      case 'c': case 'C':
        arg(skip, Predef::char_type);
        return j + 1;
      case 'd': case 'i': case 'o': case 'x': case 'X': case 'u': case 'N':
        arg(skip, Predef::int_type);
        return j + 1;
      case 'f': case 'e': case 'E': case 'g': case 'G': case 'F':
        arg(skip, Predef::float_type);
        return j + 1;
      case 'B': case 'b':
        arg(skip, Predef::bool_type);
        return j + 1;
      case 'l': case 'n': case 'L':
        return sized_integer(skip, j);
      case 'a': {
        type_expr* t = fresh_variable();
        args.push_back(arrow(input, arrow(t, printer_result)));
        arg(skip, t);
        return j + 1;
      }
      case 't':
        arg(skip, arrow(input, printer_result));
        return j + 1;
      case 'r': {
        type_expr* t = fresh_variable();
        arg(skip, t);
        readers.push_back(arrow(input, t));
        return j + 1;
      }
      case '{': {
        size_t end;
        type_expr* sub = sub_format(j, end);
        arg(skip, sub);
        return end;
      }
      case '(': {
        size_t end;
        type_expr* sub = sub_format(j, end);
        arg(skip, sub);
        ++open_subformats;
        return j + 1;
      }
      case ')':
        if (open_subformats == 0) bad_of(loc, fmt, i, c);
        --open_subformats;
        return j + 1;
      default:
        bad_of(loc, fmt, i, c);
    }
  }

  size_t sized_integer(bool skip, size_t j) {
    char c = fmt[j];
    char n = j + 1 < fmt.size() ? fmt[j + 1] : '\0';
    bool pair = n == 'd' || n == 'i' || n == 'o' || n == 'x' || n == 'X' || n == 'u';
    if (!pair) {
      arg(skip, Predef::int_type);
      return j + 1;
    }
    arg(skip, c == 'l' ? Predef::int32_type : c == 'n' ? Predef::nativeint_type : Predef::int64_type);
    return j + 2;
  }

  void scan() {
    size_t p = 0;
    for (;;) {
      while (p < fmt.size() && fmt[p] != '%') ++p;
      if (p >= fmt.size()) break;
      p = conversion(p);
    }
    if (open_subformats != 0) incomplete();
  }

  static type_expr* chain(const type_list& ts, type_expr* end) {
    type_expr* r = end;
    for (std::size_t i = ts.size(); i-- > 0;) r = arrow(ts[i], r);
    return r;
  }
};

}  // namespace

type_expr* type_format_string(const Location::t& loc, const std::string& fmt) {
  scanner s{loc, fmt, fresh_variable(), fresh_variable(), fresh_variable(), fresh_variable(), 0, {}, {}};
  s.scan();
  type_expr* reader = scanner::chain(s.readers, s.reader_result);
  type_expr* argument = scanner::chain(s.args, s.result);
  return Ctype::new_type(Tconstr(Predef::format6_path,
                                 {argument, s.input, s.printer_result, reader, s.reader_result, s.result},
                                 new_memo_cell()));
}

}  // namespace Typecore
