// Small types shared by the syntax tree and the later trees: constants,
// flags and labels. The enumerators are in their marshalled order.
#pragma once

#include <cstdint>
#include <string>

namespace Asttypes {

// A literal. Integer kinds keep their value in the width of their kind
// (Const_int is a 31-bit value, Const_nativeint 32 bits); a float keeps its
// source text, with "-" in front for a folded negative literal.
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
  int64_t int_val = 0;   // Const_int, Const_int32, Const_int64, Const_nativeint
  char char_val = 0;     // Const_char
  std::string str_val;   // Const_string, Const_float

  static constant of_int(int32_t n) { constant c; c.tag = Tag::Const_int; c.int_val = n; return c; }
  static constant of_char(char ch) { constant c; c.tag = Tag::Const_char; c.char_val = ch; return c; }
  static constant of_string(std::string s) { constant c; c.tag = Tag::Const_string; c.str_val = std::move(s); return c; }
  static constant of_float(std::string s) { constant c; c.tag = Tag::Const_float; c.str_val = std::move(s); return c; }
  static constant of_int32(int32_t n) { constant c; c.tag = Tag::Const_int32; c.int_val = n; return c; }
  static constant of_int64(int64_t n) { constant c; c.tag = Tag::Const_int64; c.int_val = n; return c; }
  static constant of_nativeint(int32_t n) { constant c; c.tag = Tag::Const_nativeint; c.int_val = n; return c; }
};

// The parser produces Nonrecursive and Recursive only.
enum class rec_flag : uint8_t { Nonrecursive, Recursive, Default };
enum class direction_flag : uint8_t { Upto, Downto };
enum class private_flag : uint8_t { Private, Public };
enum class mutable_flag : uint8_t { Immutable, Mutable };
enum class virtual_flag : uint8_t { Virtual, Concrete };

// "" for an unlabelled argument, the name for a labelled one, "?" followed
// by the name for an optional one.
using label = std::string;

}  // namespace Asttypes
