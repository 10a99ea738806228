// Small types shared by the syntax tree and the later trees: constants,
// flags and labels. The enumerators are in their marshalled order.
#pragma once

#include <compare>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>

namespace Asttypes {

// A name or literal text of the syntax tree, held as one pointer to the
// process's only copy of it: a source names the same few identifiers,
// labels and types over and over, and a tree of millions of nodes would
// otherwise carry a 24-byte string for each. Texts are interned on
// construction and never released (trees keep them until the process ends);
// an interned text converts to the string it stands for, so that code
// written for strings reads it unchanged. Equal texts are one pointer, so
// equality is a comparison of pointers.
class interned {
 public:
  interned() = default;  // the empty text
  interned(std::string_view s) : text_(intern(s)) {}  // NOLINT: converts implicitly, like a string
  interned(const std::string& s) : interned(std::string_view(s)) {}  // NOLINT
  interned(const char* s) : interned(std::string_view(s)) {}  // NOLINT

  // The interned text whose kept copy is kept, a string that str() of an
  // interned text returned: no lookup.
  static interned of_kept(const std::string& kept) {
    interned n;
    n.text_ = kept.empty() ? nullptr : &kept;
    return n;
  }

  // The kept copy: one string per text, valid until the process ends.
  const std::string& str() const { return text_ != nullptr ? *text_ : empty_text(); }
  operator const std::string&() const { return str(); }  // NOLINT
  operator std::string_view() const { return str(); }  // NOLINT
  const char* c_str() const { return str().c_str(); }
  const char* data() const { return str().data(); }
  size_t size() const { return str().size(); }
  size_t length() const { return size(); }
  bool empty() const { return text_ == nullptr; }
  char operator[](size_t i) const { return str()[i]; }
  std::string::const_iterator begin() const { return str().begin(); }
  std::string::const_iterator end() const { return str().end(); }
  char front() const { return str().front(); }
  char back() const { return str().back(); }
  std::string substr(size_t pos, size_t n = std::string::npos) const { return str().substr(pos, n); }
  size_t find(char c, size_t pos = 0) const { return str().find(c, pos); }
  int compare(std::string_view s) const { return std::string_view(str()).compare(s); }
  // A name is immutable; this makes the handle itself empty.
  void clear() { text_ = nullptr; }
  // A hash of the text, by its one copy: equal texts hash alike.
  size_t hash() const { return reinterpret_cast<uintptr_t>(text_) * 0x9E3779B1u; }

  friend bool operator==(interned a, interned b) { return a.text_ == b.text_; }
  friend bool operator==(interned a, std::string_view b) { return std::string_view(a.str()) == b; }
  friend bool operator==(interned a, const std::string& b) { return a.str() == b; }
  friend bool operator==(interned a, const char* b) { return std::string_view(a.str()) == b; }
  friend std::strong_ordering operator<=>(interned a, interned b) { return a.str() <=> b.str(); }
  friend std::strong_ordering operator<=>(interned a, std::string_view b) { return std::string_view(a.str()) <=> b; }
  friend std::string operator+(interned a, std::string_view b) { return std::string(a.str()).append(b); }
  friend std::string operator+(const std::string& a, interned b) { return a + b.str(); }
  friend std::string operator+(std::string&& a, interned b) { return std::move(a.append(b.str())); }
  friend std::string operator+(const char* a, interned b) { return a + b.str(); }
  friend std::string operator+(char a, interned b) { return a + b.str(); }
  friend std::string operator+(interned a, char b) { return a.str() + b; }

 private:
  // The table's copy of s (nullptr for the empty text).
  static const std::string* intern(std::string_view s);
  static const std::string& empty_text();
  const std::string* text_ = nullptr;
};
static_assert(sizeof(interned) == sizeof(void*));

// A literal. Integer kinds keep their value in the width of their kind
// (Const_int is a 31-bit value, Const_nativeint 32 bits); a float keeps its
// source text, with "-" in front for a folded negative literal. 12 bytes: a
// literal is a number or a text, never both, so the two share their room
// (the number's low word is the text), and the texts are interned. Read the
// field of the literal's tag only; setting the number sets the whole room.
struct constant {
  enum class Tag : uint8_t {
    Const_int,
    Const_char,
    Const_string,
    Const_float,
    Const_int32,
    Const_int64,
    Const_nativeint,
  };
  Tag tag = Tag::Const_int;
  char char_val = 0;       // Const_char
  union {
    int64_t int_val;       // Const_int, Const_int32, Const_int64, Const_nativeint
    interned str_val;      // Const_string, Const_float
  };

  constant() : int_val(0) {}

  static constant of_int(int32_t n) { return of_number(Tag::Const_int, n); }
  static constant of_char(char ch) { constant c; c.tag = Tag::Const_char; c.char_val = ch; return c; }
  static constant of_string(interned s) { return of_text(Tag::Const_string, s); }
  static constant of_float(interned s) { return of_text(Tag::Const_float, s); }
  static constant of_int32(int32_t n) { return of_number(Tag::Const_int32, n); }
  static constant of_int64(int64_t n) { return of_number(Tag::Const_int64, n); }
  static constant of_nativeint(int32_t n) { return of_number(Tag::Const_nativeint, n); }

 private:
  static constant of_number(Tag tag, int64_t n) { constant c; c.tag = tag; c.int_val = n; return c; }
  static constant of_text(Tag tag, interned s) {
    constant c;
    c.tag = tag;
    ::new (&c.str_val) interned(s);
    return c;
  }
};
static_assert(sizeof(void*) != 4 || sizeof(constant) == 12);

// The parser produces Nonrecursive and Recursive only.
enum class rec_flag : uint8_t { Nonrecursive, Recursive, Default };
enum class direction_flag : uint8_t { Upto, Downto };
enum class private_flag : uint8_t { Private, Public };
enum class mutable_flag : uint8_t { Immutable, Mutable };
enum class virtual_flag : uint8_t { Virtual, Concrete };

// "" for an unlabelled argument, the name for a labelled one, "?" followed
// by the name for an optional one.
using label = interned;

}  // namespace Asttypes
