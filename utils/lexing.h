// Lexer buffers and source positions.
//
// A position is a plain record (file name, line number, offset of the line
// start, character offset); the file name is an interned reference, so that
// positions copy and compare without touching text. Offsets are absolute, counted from the first byte
// the buffer ever held. A lexbuf holds the bytes of the token in progress and
// what follows; refilling either appends behind the valid bytes, moves the
// token in progress to index 0, or doubles the buffer, and rebases every
// buffer index (memory cells included) so that absolute offsets never change.
// The engines run the table-driven automata of generated lexers and update
// lex_start_p and lex_curr_p after each token; line counting is left to the
// lexers' actions.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Lexing {

// The file name of a position: a reference to the one interned copy of the
// name, so that copying and comparing names are pointer operations. Names
// are never released (positions of trees and messages refer to them).
class file_name {
 public:
  file_name() : s_(empty_name()) {}
  file_name(std::string_view name);  // NOLINT: converts implicitly, like the string it stands for
  file_name(const std::string& name) : file_name(std::string_view(name)) {}  // NOLINT
  file_name(const char* name) : file_name(std::string_view(name)) {}         // NOLINT

  const std::string& str() const { return *s_; }
  operator const std::string&() const { return *s_; }  // NOLINT
  const char* c_str() const { return s_->c_str(); }
  std::size_t size() const { return s_->size(); }
  bool empty() const { return s_->empty(); }

  friend bool operator==(const file_name& a, const file_name& b) { return a.s_ == b.s_; }
  friend bool operator==(const file_name& a, const std::string& b) { return *a.s_ == b; }
  friend bool operator==(const file_name& a, const char* b) { return *a.s_ == b; }
  friend std::string operator+(const file_name& a, const char* b) { return *a.s_ + b; }
  friend std::string operator+(const file_name& a, const std::string& b) { return *a.s_ + b; }
  friend std::string operator+(const std::string& a, const file_name& b) { return a + *b.s_; }
  friend std::string operator+(const char* a, const file_name& b) { return a + *b.s_; }

 private:
  static const std::string* empty_name();
  const std::string* s_;
};

struct position {
  file_name pos_fname;
  int pos_lnum = 0;
  int pos_bol = 0;
  int pos_cnum = 0;
};

// The position of locations that stand for no text: "" line 0, offset -1.
extern const position dummy_pos;
// The position every new buffer starts at: "" line 1, offset 0.
extern const position initial_pos;

inline bool operator==(const position& a, const position& b) {
  return a.pos_cnum == b.pos_cnum && a.pos_lnum == b.pos_lnum && a.pos_bol == b.pos_bol &&
         a.pos_fname == b.pos_fname;
}
inline bool operator!=(const position& a, const position& b) { return !(a == b); }

struct lexbuf;

// Reads at most n bytes into buf; returns the count, 0 (or less) at the end.
using read_function = std::function<int(char* buf, int n)>;

struct lexbuf {
  std::function<void(lexbuf&)> refill_buff;
  std::string lex_buffer;  // its size() is the allocated length
  int lex_buffer_len = 0;
  int lex_abs_pos = 0;
  int lex_start_pos = 0;
  int lex_curr_pos = 0;
  int lex_last_pos = 0;
  int lex_last_action = 0;
  bool lex_eof_reached = false;
  std::vector<int> lex_mem;
  position lex_start_p = initial_pos;
  position lex_curr_p = initial_pos;
};

// The tables of a generated lexer: signed 16-bit little-endian entries.
struct lex_tables {
  std::string lex_base, lex_backtrk, lex_default, lex_trans, lex_check;
  std::string lex_base_code, lex_backtrk_code, lex_default_code, lex_trans_code, lex_check_code;
  std::string lex_code;
};

// The Failure of "Lexing.lex_refill: cannot grow buffer", "lexing: empty
// token" and of malformed tables. An out-of-range lexeme access is an
// Invalid_argument "index out of bounds" (std::invalid_argument).
struct Error : std::runtime_error {
  explicit Error(const std::string& m) : std::runtime_error(m) {}
};

// A buffer over a private copy of the string, already at end of input.
lexbuf from_string(std::string_view s);
// A buffer fed by a reading function, in reads of at most 512 bytes.
lexbuf from_function(read_function f);
// A buffer that reads the stream on demand (the caller keeps it open).
lexbuf from_channel(std::FILE* ic);
// A buffer over the whole contents of a file, read at once; throws
// std::system_error ("name: reason") when the file cannot be read.
lexbuf from_file(const std::string& name);

// The text of the last token.
std::string lexeme(const lexbuf& lb);
char lexeme_char(const lexbuf& lb, int i);
inline int lexeme_start(const lexbuf& lb) { return lb.lex_start_p.pos_cnum; }
inline int lexeme_end(const lexbuf& lb) { return lb.lex_curr_p.pos_cnum; }
inline const position& lexeme_start_p(const lexbuf& lb) { return lb.lex_start_p; }
inline const position& lexeme_end_p(const lexbuf& lb) { return lb.lex_curr_p; }

// Discards the buffered input; offsets count from 0 again.
void flush_input(lexbuf& lb);

// Buffer bytes i1 to i2-1 (buffer indices, as memory cells hold them).
std::string sub_lexeme(const lexbuf& lb, int i1, int i2);
std::optional<std::string> sub_lexeme_opt(const lexbuf& lb, int i1, int i2);
char sub_lexeme_char(const lexbuf& lb, int i);
std::optional<char> sub_lexeme_char_opt(const lexbuf& lb, int i);

// Run the automaton from a state (>= 0 to start a token, a negative result of
// an earlier call to resume after a refill); a result >= 0 is the action
// number of the longest match, with the positions updated.
int engine(const lex_tables& tbl, int state, lexbuf& lb);
int new_engine(const lex_tables& tbl, int state, lexbuf& lb);

}  // namespace Lexing
