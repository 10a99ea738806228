// The C++ side of the differential test of tests/libdiff.py: reads the
// generated table (one case a line, tab-separated: kind, number, fields)
// and prints, for each case, its number and the hexadecimal bytes of what
// the compilers' twins of the library give for it. The Virla program the
// same script generates prints the same lines through the library.
//
//   libdiff_twins TABLE
//
// Kinds: P Printf.sprintf, G Format.fprintf on a buffer formatter, S
// Format.sprintf, F the pretty-printer's operations, A Arg.parse_argv, L
// Arg.align, N Filename, R Random. The library's Random has no twin in
// utils/; its generator is transcribed here from the algorithm the module
// documents (the 55-word lagged Fibonacci generator, MD5 seeding).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#if defined(__i386__)
#include <fpu_control.h>
#endif

#include "utils/arg.h"
#include "utils/digest.h"
#include "utils/filename.h"
#include "utils/format.h"
#include "utils/printf.h"

namespace {

using Printf::detail::arg;
using Printf::detail::arg_kind;
using Printf::detail::arg_list;

// Empty fields are kept, and the result has at least one element: splitting an empty string gives
// one empty string, so a caller that wants an empty list must test for that first.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> r;
  size_t start = 0;
  for (;;) {
    size_t p = s.find(sep, start);
    r.push_back(s.substr(start, p == std::string::npos ? std::string::npos : p - start));
    if (p == std::string::npos) return r;
    start = p + 1;
  }
}

// The generator writes "-" for the empty string.
std::string unhex(const std::string& h) {
  std::string r;
  if (h == "-") return r;
  // Two digits make one byte, so "6162" gives "ab" and zero bytes pass through as well.
  for (size_t i = 0; i + 1 < h.size(); i += 2) r += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
  return r;
}

// Floats travel as their 64 bits in hexadecimal, so that negative zero and the last bit of a
// fraction reach both sides unchanged. The copy reinterprets the bytes without converting the
// number.
double float_of_bits(const std::string& h) {
  uint64_t u = std::stoull(h, nullptr, 16);
  double x;
  std::memcpy(&x, &u, sizeof x);
  return x;
}

// The reverse of float_of_bits, signed because the result is printed in decimal: 1.0 gives
// 4607182418800017408.
int64_t bits_of_float(double x) {
  int64_t u;
  std::memcpy(&u, &x, sizeof u);
  return u;
}

std::string b2s(bool b) { return b ? "true" : "false"; }

// The library's exceptions as the Virla side's guard prints them.
template <class F>
std::string guard(F f) {
  // A plain logic_error, such as the one for an unknown argument tag, is caught by neither clause
  // and ends the program instead of being printed as a result.
  try {
    return f();
  } catch (const std::invalid_argument& e) {
    return std::string("Invalid_argument ") + e.what();
  } catch (const std::runtime_error& e) {
    return std::string("Failure ") + e.what();
  }
}

// ---------------------------------------------------------------------------
// Printf and Format arguments: "i:N" an integer of any size, "f:BITS" a
// float, "s:HEX" a string (or a format), "c:N" a character, "b:0|1" a
// boolean, "t:" the printer of "%t", "a:" the printer of "%a" (its value is
// the next argument), "n:" a "%t" printer on a formatter that asks for
// print_if_newline.

std::string t_printer() { return "<t>"; }
void if_newline_printer(Format::formatter& f) { f.print_if_newline(); }
std::string a_printer(const int64_t& n) { return "<" + std::to_string(n) + ">"; }

// Owns the values that the items point to, so it must outlive every use of list(). The deques
// matter: adding at the end of a deque leaves references to earlier elements valid, while a vector
// could move them and break the pointers already stored.
struct args {
  std::deque<std::string> strings;
  std::deque<int64_t> ints;
  std::vector<arg> items;

  explicit args(const std::vector<std::string>& fields) {
    for (size_t i = 0; i < fields.size(); ++i) {
      const std::string& f = fields[i];
      char k = f[0];
      // The value starts after the letter and the colon; for "t:" and "n:" it is empty.
      std::string v = f.substr(2);
      arg a;
      switch (k) {
        case 'i':
          a.kind = arg_kind::Int;
          a.i = std::stoll(v);
          ints.push_back(a.i);
          break;
        case 'f':
          a.kind = arg_kind::Float;
          a.f = float_of_bits(v);
          break;
        case 's':
          strings.push_back(unhex(v));
          a.kind = arg_kind::Str;
          // A pointer and a length are passed, so a string with zero bytes inside is not cut
          // short.
          a.s.p = strings.back().data();
          a.s.n = strings.back().size();
          break;
        case 'c':
          a.kind = arg_kind::Char;
          a.c = static_cast<char>(std::stoi(v));
          a.i = a.c;
          break;
        case 'b':
          a.kind = arg_kind::Bool;
          a.b = v == "1";
          break;
        case 't':
          // This printer takes no value of its own, hence the no_next type and the null pointer.
          a = Printf::detail::erase_arg<decltype(t_printer), Printf::detail::no_next>(t_printer, nullptr);
          break;
        case 'n':
          a = Printf::detail::erase_arg<decltype(if_newline_printer), Printf::detail::no_next>(if_newline_printer,
                                                                                               nullptr);
          break;
        case 'a': {
          // Reads the number of the following field ahead of its turn and keeps it where its
          // address stays valid. The loop does not skip that field, so "a:" followed by "i:5"
          // yields two items, the printer and the integer 5.
          ints.push_back(std::stoll(fields.at(i + 1).substr(2)));
          a = Printf::detail::erase_arg<decltype(a_printer), int64_t>(a_printer, &ints.back());
          break;
        }
        default:
          throw std::logic_error("bad argument field " + f);
      }
      items.push_back(a);
    }
  }
  arg_list list() const { return arg_list{items.data(), items.size()}; }
};

// The index may equal the size, which gives an empty list, but must not exceed it.
std::vector<std::string> tail(const std::vector<std::string>& f, size_t from) {
  return std::vector<std::string>(f.begin() + static_cast<std::ptrdiff_t>(from), f.end());
}

// Runs print on a fresh formatter that writes to a string. A max_indent of 0 or less keeps the
// formatter's own limit, as the G cases do. The final flush brings text still held by the
// formatter into buf before it is returned.
std::string on_margin(int margin, int max_indent, bool tags, const std::function<void(Format::formatter&)>& print) {
  std::string buf;
  Format::formatter f(buf);
  f.set_margin(margin);
  if (max_indent > 0) f.set_max_indent(max_indent);
  if (tags) Format::pp_set_tags(f, true);
  print(f);
  f.print_flush();
  return buf;
}

// Pretty-printer operations, as the generator encodes them.
void run_op(Format::formatter& f, const std::string& op) {
  // The first character selects the operation and the rest is its operand, as hexadecimal text or
  // numbers separated by colons.
  char k = op[0];
  std::string rest = op.substr(1);
  auto nums = [&] {
    std::vector<int> r;
    for (const std::string& s : split(rest, ':')) r.push_back(std::stoi(s));
    return r;
  };
  switch (k) {
    case 'c': f.close_box(); break;
    case '_': Format::pp_print_space(f); break;
    case ',': Format::pp_print_cut(f); break;
    case 'n': f.force_newline(); break;
    case '?': f.print_if_newline(); break;
    case 'T': f.open_tbox(); break;
    case 't': f.close_tbox(); break;
    case 'x': f.set_tab(); break;
    case 'X': Format::pp_print_tab(f); break;
    case 'G': f.close_tag(); break;
    case 'f': f.print_flush(); break;
    case 'l': f.print_newline(); break;
    case 's': f.print_string(unhex(rest)); break;
    case 'g': f.open_tag(unhex(rest)); break;
    // A width and a text: "a5:616263" prints "abc" but counts it as 5 columns. Hexadecimal text
    // has no colon, so the first one is the separator.
    case 'a': {
      size_t colon = rest.find(':');
      f.print_as(std::stoi(rest.substr(0, colon)), unhex(rest.substr(colon + 1)));
      break;
    }
    case 'i': Format::pp_print_int(f, std::stoll(rest)); break;
    case 'd': Format::pp_print_float(f, float_of_bits(rest)); break;
    case 'k': { auto n = nums(); f.print_break(n[0], n[1]); break; }
    case 'b': { auto n = nums(); f.print_tbreak(n[0], n[1]); break; }
    case 'o': {
      auto n = nums();
      // The order of this array is the table's numbering of box kinds, so it must not change
      // alone: "o3:2" opens a Pp_hovbox with indentation 2.
      static const Format::block_type kinds[] = {Format::block_type::Pp_hbox, Format::block_type::Pp_vbox,
                                                 Format::block_type::Pp_hvbox, Format::block_type::Pp_hovbox,
                                                 Format::block_type::Pp_box};
      // A horizontal box always gets indentation 0, and its second number is not read.
      f.open_box_of_kind(n[0] == 0 ? 0 : n[1], kinds[n[0]]);
      break;
    }
    default:
      throw std::logic_error("bad operation " + op);
  }
}

// ---------------------------------------------------------------------------
// Arg: the table of every kind of option of the Virla side.

struct arg_state {
  // The log keeps the order in which actions ran, which the final values of the variables below
  // cannot show.
  std::string log;
  // The two flags start opposite to what their options store, so that either option leaves a
  // visible change.
  bool set_r = false, clear_r = true;
  std::string string_r;
  int int_r = 0;
  double float_r = 0.0;
  void note(const std::string& s) { log += s + ";"; }
};

std::string arg_run(int start, const std::vector<std::string>& argv) {
  // The option actions hold references to this object, so it must be declared before them and live
  // until parsing ends.
  arg_state st;
  Arg::options specs = {
      {"-u", Arg::Unit([&] { st.note("unit"); }), " a unit"},
      {"-b", Arg::Bool([&](bool b) { st.note("bool " + b2s(b)); }), "B a boolean"},
      {"-set", Arg::Set(st.set_r), " set"},
      {"-clear", Arg::Clear(st.clear_r), " clear"},
      {"-s", Arg::String([&](const std::string& s) { st.note("string " + s); }), "S a string"},
      {"-ss", Arg::Set_string(st.string_r), "S set a string"},
      {"-i", Arg::Int([&](int n) { st.note("int " + std::to_string(n)); }), "N an integer"},
      {"-si", Arg::Set_int(st.int_r), "N set an integer"},
      {"-f", Arg::Float([&](double x) { st.note("float " + Printf::detail::string_of_float(x)); }), "X a float"},
      {"-sf", Arg::Set_float(st.float_r), "X set a float"},
      {"-t",
       Arg::Tuple({Arg::Int([&](int n) { st.note("tuple int " + std::to_string(n)); }),
                   Arg::String([&](const std::string& s) { st.note("tuple string " + s); }),
                   Arg::Bool([&](bool b) { st.note("tuple bool " + b2s(b)); })}),
       "N S B a tuple"},
      {"-k", Arg::Symbol({"fast", "slow", "x y"}, [&](const std::string& s) { st.note("symbol " + s); }),
       " a kind"},
      {"-fail", Arg::Unit([] { throw Arg::Bad("the action failed"); }), " fails"},
      {"-", Arg::Unit([&] { st.note("dash"); }), " a dash"},
      {"--", Arg::Rest([&](const std::string& s) { st.note("rest " + s); }), " the rest"},
  };
  auto anon = [&](const std::string& s) {
    if (s == "!bad") throw Arg::Bad("rejected");
    st.note("anon " + s);
  };
  // The parser moves this index as it goes. It is printed at the end for failures as well, so both
  // sides must also agree on where parsing stopped.
  int current = start;
  std::string r;
  try {
    Arg::parse_argv(current, argv, specs, anon, "usage: prog [options]");
    r = "ok " + st.log + " set=" + b2s(st.set_r) + " clear=" + b2s(st.clear_r) + " s=" + st.string_r +
        " i=" + std::to_string(st.int_r) + " f=" + Printf::detail::string_of_float(st.float_r);
  } catch (const Arg::Bad& e) {
    // The log is included so that actions completed before the error are compared too: "-i 3"
    // followed by "!bad" shows "int 3;" before the message.
    r = "Bad " + st.log + " " + e.msg;
  } catch (const Arg::Help& e) {
    r = "Help " + st.log + " " + e.msg;
  }
  return r + " current=" + std::to_string(current);
}

std::string align_run(const std::vector<std::string>& entries) {
  Arg::options l;
  for (const std::string& e : entries) {
    std::vector<std::string> p = split(e, ',');
    // An entry is a key, a flag and a description, with the first and last in hexadecimal. The
    // flag chooses a Symbol or a Unit option; the actions are empty as only the resulting keys and
    // descriptions are printed.
    Arg::spec s = p[1] == "1" ? Arg::Symbol({"a", "b"}, [](const std::string&) {}) : Arg::Unit([] {});
    l.push_back({unhex(p[0]), s, unhex(p[2])});
  }
  std::string r;
  bool first = true;
  for (const Arg::option& o : Arg::align(l)) {
    if (!first) r += "\n";
    first = false;
    // The brackets make padding at either end of the description visible.
    r += o.key + "[" + o.doc + "]";
  }
  return r;
}

// ---------------------------------------------------------------------------
// Filename.

std::string filename_run(const std::string& op, const std::string& a, const std::string& b) {
  if (op == "concat") return Filename::concat(a, b);
  if (op == "is_relative") return b2s(Filename::is_relative(a));
  if (op == "is_implicit") return b2s(Filename::is_implicit(a));
  if (op == "check_suffix") return b2s(Filename::check_suffix(a, b));
  if (op == "chop_suffix") return Filename::chop_suffix(a, b);
  if (op == "chop_extension") return Filename::chop_extension(a);
  if (op == "basename") return Filename::basename(a);
  if (op == "dirname") return Filename::dirname(a);
  if (op == "quote") return Filename::quote(a);
  throw std::logic_error("bad Filename operation " + op);
}

// ---------------------------------------------------------------------------
// Random: the generator, on 31-bit integers held sign-extended in int32_t.

struct division_by_zero {};

// A ring of 55 words and the index of the word last replaced. Copying the struct copies the whole
// generator, which is what save and restore rely on.
struct rstate {
  int32_t st[55];
  int idx = 0;
};

// The state of a generator that was never seeded. Changing one word changes every unseeded
// sequence that depends on it.
const int32_t default_words[55] = {
    0x1E62522B, 0x17CD4634, 0x05F4FAD0, 0x06B14ACE, 0x2478A3C4, 0x1EC86C47, 0x255467D6, 0x141D91C7,
    0x2C9DF177, 0x3036C193, 0x27372BF1, 0x17089109, 0x02864B18, 0x3A46B97C, 0x1291DA48, 0x00D37463,
    0x125AC5A1, 0x05961F2F, 0x3E0ED359, 0x1A81C132, 0x3E06766E, 0x0DED8C86, 0x279B6222, 0x3FE1B59F,
    0x0B3F78E1, 0x190D1B86, 0x39CF3DC3, 0x1E9A8194, 0x1064C44C, 0x36C43F7D, 0x23AE534F, 0x07FDF359,
    0x311D0B7E, 0x24E84E7E, 0x04E198E4, 0x33F722CB, 0x17BEDE28, 0x1C51B964, 0x1F00E92A, 0x1359933D,
    0x024CD0B7, 0x19EFFF1C, 0x0A03FDAA, 0x22EBC72E, 0x13922E32, 0x11798EDC, 0x2804A04C, 0x326F3CBD,
    0x10ED4719, 0x1DF93CD6, 0x2AD59D4F, 0x37EFD768, 0x39627F36, 0x066F18C3, 0x0B7F967A};

rstate default_state() {
  rstate s;
  std::memcpy(s.st, default_words, sizeof s.st);
  return s;
}

// Copies bit 30 into the sign, as a 31-bit integer needs: 0x3FFFFFFF stays as it is, while
// 0x40000000 becomes -1073741824.
int32_t sign31(uint32_t v) { return static_cast<int32_t>(v << 1) >> 1; }

void full_init(rstate& s, const std::vector<int32_t>& seed) {
  for (int i = 0; i < 55; ++i) s.st[i] = i;
  size_t l = seed.size();
  // An empty seed would make i % l divide by zero. The words are already reset to 0 to 54 at this
  // point, while the index keeps its old value.
  if (l == 0) throw division_by_zero();
  std::string accu = "x";
  // At least 110 rounds, so each word is mixed twice or more and every seed element is used: one
  // element gives 110 rounds, and 100 elements give 155.
  size_t rounds = 55 + (l > 55 ? l : 55);
  for (size_t i = 0; i < rounds; ++i) {
    size_t j = i % 55, k = i % l;
    // Each digest covers the previous one and the seed element in decimal, so every round depends
    // on all the elements before it and on their order.
    accu = Digest::string(accu + std::to_string(seed[k]));
    auto d = [&](int n) { return static_cast<uint32_t>(static_cast<unsigned char>(accu[n])); };
    // Three bytes fill bits 0 to 23 and the fourth bits 22 to 29, so two bits overlap and are
    // combined by exclusive or. The result stays below 2^30.
    int32_t x = sign31((d(0) + (d(1) << 8) + (d(2) << 16)) ^ (d(3) << 22));
    s.st[j] ^= x;
  }
  s.idx = 0;
}

int32_t bits(rstate& s) {
  s.idx = (s.idx + 1) % 55;
  // Adds the word 24 places ahead in the ring and keeps 30 bits. Right after seeding, the first
  // draw uses words 1 and 25. The sum is unsigned because negative words would otherwise bring in
  // signed arithmetic, which may overflow.
  uint32_t v = (static_cast<uint32_t>(s.st[s.idx]) + static_cast<uint32_t>(s.st[(s.idx + 24) % 55])) & 0x3FFFFFFF;
  s.st[s.idx] = static_cast<int32_t>(v);
  return static_cast<int32_t>(v);
}

int32_t rint(rstate& s, int32_t n) {
  if (n > 0x3FFFFFFF || n <= 0) throw std::invalid_argument("Random.int");
  for (;;) {
    int32_t r = bits(s), v = r % n;
    // r - v is the start of the block of n values that holds r. A last block cut off at 2^30 would
    // favour small results, so it is drawn again: with n = 0x30000000, r = 0x35000000 has block
    // start 0x30000000, above the limit 0x10000000, and is refused.
    if (!(r - v > 0x3FFFFFFF - n + 1)) return v;
  }
}

int32_t rint32(rstate& s, int32_t n) {
  if (n <= 0) throw std::invalid_argument("Random.int32");
  for (;;) {
    int32_t b1 = bits(s);
    // A draw has only 30 bits, so a second one supplies bit 30. Separate statements fix the order
    // of the draws, on which the sequence depends.
    int32_t b2 = (bits(s) & 1) << 30;
    int32_t r = b1 | b2, v = r % n;
    if (!(r - v > INT32_MAX - n + 1)) return v;
  }
}

int64_t rint64(rstate& s, int64_t n) {
  if (n <= 0) throw std::invalid_argument("Random.int64");
  for (;;) {
    int64_t b1 = bits(s);
    int64_t b2 = static_cast<int64_t>(bits(s)) << 30;
    // 30 + 30 + 3 bits make 63, so the value is never negative. Three draws are spent on each
    // attempt, including refused ones.
    int64_t b3 = static_cast<int64_t>(bits(s) & 7) << 60;
    int64_t r = b1 | b2 | b3, v = r % n;
    if (!(r - v > INT64_MAX - n + 1)) return v;
  }
}

// Each operation rounds once to a double, as the language's float
// operations do (main sets the x87 unit of this 32-bit target to round to
// doubles rather than to its extended format first).
double rfloat(rstate& s, double bound) {
  const double scale = 1073741824.0;
  // The three draws happen in this order. The first is divided by 2^30 three times and so gives
  // the lowest bits, the last gives the highest: r2 = 536870912 with the others 0 returns half of
  // bound.
  double r0 = bits(s), r1 = bits(s), r2 = bits(s);
  return ((r0 / scale + r1) / scale + r2) / scale * bound;
}

std::vector<int32_t> int_list(const std::string& s) {
  std::vector<int32_t> r;
  // Without this test an empty text would be split into one empty field, which is not a number. An
  // empty list is a case of its own, as full_init refuses it.
  if (s.empty()) return r;
  for (const std::string& x : split(s, ',')) r.push_back(static_cast<int32_t>(std::stol(x)));
  return r;
}

// Holds a default generator, one made explicitly and one saved copy. main keeps a single object
// for the whole table, so an R case continues from the state left by the previous one and their
// order matters.
struct random_world {
  rstate dflt = default_state();
  rstate saved = default_state();
  rstate explicit_state;
  bool use_explicit = false;

  std::string run(const std::vector<std::string>& ops) {
    std::string out;
    for (const std::string& op : ops) {
      char k = op[0];
      std::string v = op.substr(1);
      // Chosen anew for each operation, so a switch made by 'M' or 'D' takes effect from the next
      // one.
      rstate& s = use_explicit ? explicit_state : dflt;
      std::string r;
      try {
        switch (k) {
          // Returns to the default generator and goes straight to the next operation, so it adds
          // nothing to the output.
          case 'D': use_explicit = false; continue;
          case 'I': full_init(dflt, {static_cast<int32_t>(std::stol(v))}); r = "seeded"; break;
          case 'J': full_init(dflt, int_list(v)); r = "seeded"; break;
          case 'M': {
            // Seeded in a local first: if the list is empty, full_init throws and the previous
            // generator and the choice of generator stay as they were.
            rstate n;
            std::memset(n.st, 0, sizeof n.st);
            full_init(n, int_list(v));
            explicit_state = n;
            use_explicit = true;
            r = "made";
            break;
          }
          case 'b': r = std::to_string(bits(s)); break;
          case 'i': r = std::to_string(rint(s, static_cast<int32_t>(std::stol(v)))); break;
          case 'l': case 'n': r = std::to_string(rint32(s, static_cast<int32_t>(std::stoll(v)))); break;
          case 'L': r = std::to_string(rint64(s, std::stoll(v))); break;
          // The bits are printed instead of a decimal form, so a difference in the last place
          // shows.
          case 'f': r = std::to_string(bits_of_float(rfloat(s, float_of_bits(v)))); break;
          case 'o': r = b2s((bits(s) & 1) == 0); break;
          case 's': saved = s; r = "save"; break;
          case 'r':
            // The copy goes to whichever generator is active now, which need not be the one it was
            // saved from.
            if (use_explicit) explicit_state = saved; else dflt = saved;
            r = "restore";
            break;
          default: throw std::logic_error("bad Random operation " + op);
        }
      } catch (const std::invalid_argument& e) {
        // A refused argument becomes the result of that operation alone, and the following ones
        // still run.
        r = std::string("Invalid_argument ") + e.what();
      } catch (const division_by_zero&) {
        r = "Division_by_zero";
      }
      out += r + " ";
    }
    return out;
  }
};

// Results may hold newlines or any other byte; in hexadecimal each case stays on one output line.
// The unsigned loop variable keeps both digit indexes between 0 and 15.
std::string hex(const std::string& s) {
  static const char digits[] = "0123456789abcdef";
  std::string r;
  for (unsigned char c : s) {
    r += digits[c >> 4];
    r += digits[c & 15];
  }
  return r;
}

}  // namespace

int main(int argc, char** argv) {
#if defined(__i386__)
  fpu_control_t cw;
  _FPU_GETCW(cw);
  // The extended setting has both precision bits on, so they are cleared before the double setting
  // is put in; adding it alone would change nothing. This must precede any float arithmetic, or
  // rfloat could differ in the last bit.
  cw = (cw & ~_FPU_EXTENDED) | _FPU_DOUBLE;
  _FPU_SETCW(cw);
#endif
  if (argc != 2) {
    std::fprintf(stderr, "usage: libdiff_twins TABLE\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "libdiff_twins: cannot open %s\n", argv[1]);
    return 2;
  }
  // Declared outside the loop so that the generators persist from line to line.
  random_world rw;
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f = split(line, '\t');
    char kind = f[0][0];
    const std::string& id = f[1];
    std::string r;
    switch (kind) {
      case 'P':
        // The temporary argument list lives until the whole call has returned, so the pointers
        // inside it stay valid while the text is formatted.
        r = guard([&] { return Printf::detail::vsprintf(unhex(f[2]), args(tail(f, 3)).list()); });
        break;
      case 'G':
        r = guard([&] {
          // The fields are the margin, the tag flag and the format, with the arguments from field
          // 5 on. The list is named here because the lambda below uses it.
          args a(tail(f, 5));
          std::string fmt = unhex(f[4]);
          return on_margin(std::stoi(f[2]), 0, f[3] == "1", [&](Format::formatter& ppf) {
            Format::detail::vfprintf(ppf, fmt, a.list(), false);
          });
        });
        break;
      case 'S':
        r = guard([&] { return Format::detail::vsprintf(unhex(f[2]), args(tail(f, 3)).list()); });
        break;
      case 'F':
        r = guard([&] {
          return on_margin(std::stoi(f[2]), std::stoi(f[3]), f[4] == "1", [&](Format::formatter& ppf) {
            // Fields 2 to 4 set up the formatter and each later field is one operation, all
            // applied to the same formatter in order.
            for (size_t i = 5; i < f.size(); ++i) run_op(ppf, f[i]);
          });
        });
        break;
      case 'A': {
        std::vector<std::string> av;
        for (size_t i = 3; i < f.size(); ++i) av.push_back(unhex(f[i]));
        // No guard is needed for the parser's own exceptions, since arg_run turns Bad and Help
        // into text itself.
        r = arg_run(std::stoi(f[2]), av);
        break;
      }
      case 'L':
        r = guard([&] { return align_run(tail(f, 2)); });
        break;
      case 'N':
        r = guard([&] { return filename_run(f[2], unhex(f[3]), unhex(f[4])); });
        break;
      case 'R':
        r = rw.run(tail(f, 2));
        break;
      default:
        // An unknown kind stops the run with status 2 instead of being skipped, since a skipped
        // case would leave a gap in the output.
        std::fprintf(stderr, "libdiff_twins: bad case kind %c\n", kind);
        return 2;
    }
    std::printf("%s %s\n", id.c_str(), hex(r).c_str());
  }
  return 0;
}
