// The table of tests/cases/stdlib-programs/twins.ml run through the C++
// twins of the library that the compilers use (Hashtbl, Marshal, Digest,
// the escaping of strings and characters, Stack) and through the standard
// sorts where the compilers keep no twin. It prints the same lines as the
// Virla program; both are checked against twins.ml.stdout, so a difference
// between a twin and the library shows as a failure of one of the two.
// Keep the two tables in step.
#include <algorithm>
#include <exception>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "utils/digest.h"
#include "utils/hashtbl.h"
#include "utils/marshal.h"
#include "utils/stack.h"
#include "utils/stdstring.h"

namespace {

// Feeds fixed inputs to one library area after another and prints a labelled line for each result.
// Small helpers make the text: hex for raw bytes, ints and join for lists, int_bindings for a
// table in its iteration order. That order reaches the output, so the sequence of adds and removes
// matters as much as the values. Failed calls become text in error_line and stack instead of
// ending the run. These two bounds, those of a 31-bit signed integer, serve as edge inputs.
constexpr int32_t max_int = (1 << 30) - 1;
constexpr int32_t min_int = -(1 << 30);

// Printing stops at a zero byte, so binary data must pass through hex or an escaping function
// first.
void line(const std::string& s) { std::printf("%s\n", s.c_str()); }

std::string hex(const std::string& s) {
  static const char digits[] = "0123456789abcdef";
  std::string r;
  // unsigned char keeps bytes from 0x80 up from becoming negative indices into digits.
  for (unsigned char c : s) {
    r += digits[c >> 4];
    r += digits[c & 15];
  }
  return r;
}

std::string join(const std::vector<std::string>& l, const char* sep = " ") {
  std::string r;
  for (size_t i = 0; i < l.size(); ++i) {
    if (i > 0) r += sep;
    r += l[i];
  }
  return r;
}

std::string ints(const std::vector<int32_t>& l) {
  std::vector<std::string> s;
  for (int32_t n : l) s.push_back(std::to_string(n));
  return join(s);
}

// (key, index) pairs from the generator of twins.ml.
std::vector<std::pair<int32_t, int32_t>> random_data(int32_t n) {
  std::vector<std::pair<int32_t, int32_t>> r;
  int32_t seed = 12345;
  for (int32_t i = 0; i < n; ++i) {
    // seed stays below 65536, so the product and sum reach at most 72297452 and cannot overflow.
    // The first step turns 12345 into 62930, giving the pair (0, 0).
    seed = (seed * 1103 + 12347) % 65536;
    r.emplace_back(seed % 10, i);
  }
  return r;
}

void escaping() {
  for (int row = 0; row < 16; ++row) {
    std::vector<std::string> cells;
    for (int c = 0; c < 16; ++c) cells.push_back(Char::escaped((char)(row * 16 + c)));
    line("Char.escaped " + std::to_string(row * 16) + ": " + join(cells));
  }
  std::string all;
  // Appending single characters keeps the zero byte at index 0, which a C string would take as its
  // end.
  for (int i = 0; i < 256; ++i) all += (char)i;
  line("String.escaped all: " + String::escaped(all));
  for (const char* s : {"", "plain", "a\"b", "it's", "tab\there"})
    line(std::string("String.escaped: ") + String::escaped(s));
}

template <class Table>
std::string int_bindings(const Table& h) {
  std::vector<std::string> l;
  h.iter([&](int32_t k, int32_t d) { l.push_back(std::to_string(k) + "=" + std::to_string(d)); });
  return join(l);
}

struct length_hash {
  // Strings of equal length collide and short ones hash below zero: "a" gives -69, "ccc" -7 and
  // "dddd" 24.
  int32_t operator()(const std::string& s) const { return (int32_t)s.size() * 31 - 100; }
};

void hashing() {
  {
    Hashtbl::t<int32_t, int32_t> h(1);
    // 7 and 50 have no common factor, so each key from 0 to 49 is added exactly once.
    for (int32_t k = 0; k <= 49; ++k) h.add(k * 7 % 50, k);
    h.remove(3);
    h.remove(10);
    // Keys 20 and 5 already hold 10 and 15, so replace and add both meet an existing binding.
    h.replace(20, 100);
    h.add(5, 200);
    line("ints from 1: " + int_bindings(h));
  }
  {
    Hashtbl::t<int32_t, int32_t> h(16);
    // The value is 3k wrapped to 31 bits: the unsigned product cannot overflow, the left shift
    // drops the top bit and the right shift extends the sign. For 1 << 29 that gives -536870912.
    for (int32_t k : {-1, -1000, max_int, min_int, 0, 1, 1 << 29, 77})
      h.add(k, (int32_t)((uint32_t)k * 3u << 1) >> 1);
    line("ints from 16: " + int_bindings(h));
  }
  {
    Hashtbl::t<std::string, int32_t> h(16);
    for (int32_t k = 0; k <= 40; ++k) h.add("k" + std::to_string(k), k);
    h.add("", -1);
    std::vector<std::string> l;
    h.iter([&](const std::string& k, int32_t) { l.push_back(k); });
    line("strings from 16: " + join(l));
  }
  {
    Hashtbl::t<std::pair<int32_t, std::string>, int32_t> h(4);
    for (int32_t k = 0; k <= 20; ++k) h.add({k, std::to_string(k * k)}, k);
    std::vector<std::string> l;
    h.iter([&](const std::pair<int32_t, std::string>& k, int32_t) {
      l.push_back(std::to_string(k.first) + "," + k.second);
    });
    line("pairs from 4: " + join(l));
  }
  {
    Hashtbl::t<std::string, int32_t, length_hash> h(2);
    for (const char* k : {"a", "bb", "ccc", "dddd", "e", "ff", "long key"})
      h.add(k, (int32_t)std::string(k).size());
    // "a" has the same hash as "e", so the removal has to tell them apart by comparing the keys.
    h.remove("e");
    std::vector<std::string> l;
    h.iter([&](const std::string& k, int32_t) { l.push_back(k); });
    line("functor from 2: " + join(l));
  }
  line("hash: " + ints({Hashtbl::hash(0), Hashtbl::hash(1), Hashtbl::hash(-1),
                        Hashtbl::hash(std::string_view("")), Hashtbl::hash(std::string_view("abc")),
                        Hashtbl::generic_hash<std::pair<int32_t, std::string>>()({1, "x"})}));
}

void sorting() {
  std::vector<std::pair<int32_t, int32_t>> data = random_data(200);
  // Only keys are compared. With ten possible keys for 200 pairs there are many ties, and the
  // printed indices show whether these kept their order.
  auto by_key = [](const auto& a, const auto& b) { return a.first < b.first; };
  std::vector<std::pair<int32_t, int32_t>> stable = data;
  std::stable_sort(stable.begin(), stable.end(), by_key);
  std::vector<int32_t> indices, keys;
  for (const auto& p : stable) indices.push_back(p.second);
  for (const auto& p : stable) keys.push_back(p.first);
  line("List.stable_sort: " + ints(indices));
  line("List.sort: " + ints(indices));
  line("Array.stable_sort: " + ints(indices));
  // Keys alone are printed here, and they read the same whatever order equal elements end up in.
  line("Array.sort keys: " + ints(keys));
  line("Sort.list: " + ints(indices));
}

void digests() {
  for (const std::string& s : {std::string(""), std::string("a"), std::string("abc"),
                               std::string("message digest"), std::string(1000, 'x')})
    line("Digest " + std::to_string(s.size()) + ": " + Digest::to_hex(Digest::string(s)));
}

void marshalling() {
  Marshal::heap h;
  auto show = [](const std::string& name, Marshal::value v, uint32_t flags = 0) {
    line("Marshal " + name + ": " + hex(Marshal::to_string(v, flags)));
  };
  auto i = [](int32_t n) { return Marshal::of_int(n); };
  // The values lie on both sides of the 6-bit, signed 8-bit and signed 16-bit limits, where the
  // width of an encoded integer can change.
  for (int32_t n : {0, 1, -1, 63, 64, 127, 128, 32767, 32768, -32769, max_int, min_int})
    show(std::to_string(n), i(n));
  // Likewise for lengths: 31 and 32 straddle the 5-bit limit, and 300 does not fit in one byte.
  for (const std::string& s : {std::string(""), std::string("abc"), std::string(31, 'x'),
                               std::string(32, 'y'), std::string(300, 'z')})
    show("string " + std::to_string(s.size()), h.string(s));
  show("float", h.double_(1.5));
  show("float array", h.double_array(std::vector<double>{1.0, 2.0}));
  // The list 1, 2, 3 as nested pairs of head and tail, with the integer 0 as the empty list.
  show("list", h.block(0, {i(1), h.block(0, {i(2), h.block(0, {i(3), i(0)})})}));
  show("tuple", h.block(0, {i(1), h.string("s"), h.block(0, {i(2), i(3)})}));
  Marshal::value s = h.string("shared");
  // Both fields hold the very same value, so this line shows how a repeat is written; the next one
  // writes the same shape with No_sharing.
  show("shared", h.block(0, {s, s}));
  line("Marshal unshared: " + hex(Marshal::to_string(h.block(0, {s, s}), Marshal::No_sharing)));
  show("option", h.block(0, {h.block(0, {i(5)}), i(0)}));
  show("int32", h.int32(5));
  show("int64", h.int64(-5));
  show("nativeint", h.nativeint(5));
  Marshal::value c = h.block(1, {i(2), i(3)});
  Marshal::value b = h.block(0, {i(1)});
  // A list of three: a constant constructor as the integer 0, then b with tag 0 and one field,
  // then c with tag 1 and two. The last 0 ends the list.
  show("variant", h.block(0, {i(0), h.block(0, {b, h.block(0, {c, i(0)})})}));
}

// The messages of failed calls.
template <class F>
void error_line(const std::string& name, F f) {
  // Stays "none" when f returns normally, so a call that wrongly succeeds shows in the output.
  std::string m = "none";
  try {
    f();
  } catch (const std::exception& e) {
    m = e.what();
  }
  line("error " + name + ": " + m);
}

void errors() {
  Marshal::heap h;
  std::string v = Marshal::to_string(Marshal::of_int(42));
  std::string w = Marshal::to_string(h.string("a longer string value"));
  // Asks for two characters from index 2 of a string of three, one past its end.
  error_line("Digest.substring", [] { Digest::substring("abc", 2, 2); });
  error_line("Digest.to_hex", [] { Digest::to_hex("short"); });
  error_line("Marshal.data_size short", [] { Marshal::data_size("short", 0); });
  error_line("Marshal.data_size magic", [] { Marshal::data_size(std::string(20, 'x'), 0); });
  // This offset leaves 19 bytes, one fewer than the string in the magic test above; the next call
  // keeps the start whole and loses the last two bytes.
  error_line("Marshal.from_string offset", [&] { Marshal::from_string(h, v, v.size() - 19); });
  error_line("Marshal.from_string cut", [&] { Marshal::from_string(h, w.substr(0, w.size() - 2), 0); });
}

void stack() {
  Stack::t<int32_t> s;
  for (int32_t x : {1, 2, 3}) s.push(x);
  // Declarators are evaluated in order, so a, b and c are 3, 2 and 1, and the pop below meets an
  // empty stack.
  int32_t a = s.pop(), b = s.pop(), c = s.pop();
  std::string e = "none";
  try {
    s.pop();
  } catch (const Stack::Empty& ex) {
    e = ex.what();
  }
  line("Stack: " + ints({a, b, c}) + " " + e);
}

}  // namespace

int main() {
  escaping();
  hashing();
  sorting();
  digests();
  marshalling();
  errors();
  stack();
  return 0;
}
