// Lexer buffers: construction, the refill policy, token accessors and the
// table-driven automata of generated lexers.
#include "utils/lexing.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <unordered_set>

#include "utils/filename.h"

namespace Lexing {

namespace {

// The interned names; a node-based set, so that the strings never move,
// looked up by string_view without making a string.
struct name_hash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using name_set = std::unordered_set<std::string, name_hash, std::equal_to<>>;

// Seeded with the empty string, so the lookup in empty_name() cannot miss. Being a function
// static, the set is built on first use, which lets position constants intern names during static
// initialization.
name_set& interned_names() {
  static name_set names{std::string()};
  return names;
}

}  // namespace

const std::string* file_name::empty_name() {
  static const std::string* empty = &*interned_names().find(std::string());
  return empty;
}

file_name::file_name(std::string_view name) {
  // A compilation converts the spans of one file over and over: the name
  // interned last is compared before the set is searched.
  static const std::string* last = nullptr;
  // The texts are compared, but the pointer kept is the interned one, so equal names share one
  // pointer, as operator== on two file_name values requires.
  if (last && *last == name) {
    s_ = last;
    return;
  }
  name_set& names = interned_names();
  auto it = names.find(name);
  if (it == names.end()) it = names.emplace(name).first;
  s_ = last = &*it;
}

const position dummy_pos{"", 0, 0, -1};
const position initial_pos{"", 1, 0, 0};

namespace {

// The largest string of the 32-bit runtime.
constexpr int max_string_length = 16777211;

// Appends n fresh bytes from scratch, moving or growing the buffer first
// when they do not fit behind the valid bytes.
void refill_from(lexbuf& lb, const char* scratch, int n) {
  int size = (int)lb.lex_buffer.size();
  if (lb.lex_buffer_len + n > size) {
    // Only the bytes from the token start onward are kept. With size and length 1024 and n = 512,
    // a token starting at 1000 keeps 24 bytes and is moved down; one starting at 300 keeps 724,
    // and 1236 bytes do not fit, so the buffer grows to 2048.
    int keep = lb.lex_buffer_len - lb.lex_start_pos;
    if (keep + n <= size) {
      // The two ranges can overlap, hence memmove.
      std::memmove(&lb.lex_buffer[0], lb.lex_buffer.data() + lb.lex_start_pos, (size_t)keep);
    } else {
      int newlen = 2 * size < max_string_length ? 2 * size : max_string_length;
      if (keep + n > newlen) throw Error("Lexing.lex_refill: cannot grow buffer");
      std::string fresh((size_t)newlen, '\0');
      std::memcpy(&fresh[0], lb.lex_buffer.data() + lb.lex_start_pos, (size_t)keep);
      lb.lex_buffer = std::move(fresh);
    }
    // Each index drops by s while lex_abs_pos rises by s, so their sum is unchanged: base 0 with
    // index 1024 becomes base 1000 with index 24 when s is 1000.
    int s = lb.lex_start_pos;
    lb.lex_abs_pos += s;
    lb.lex_curr_pos -= s;
    lb.lex_start_pos = 0;
    lb.lex_last_pos -= s;
    lb.lex_buffer_len -= s;
    // A negative cell means "not set" and must stay negative, so it is not shifted.
    for (int& cell : lb.lex_mem)
      if (cell >= 0) cell -= s;
  }
  if (n > 0) std::memcpy(&lb.lex_buffer[(size_t)lb.lex_buffer_len], scratch, (size_t)n);
  lb.lex_buffer_len += n;
}

void check_index(const lexbuf& lb, int i) {
  if (i < 0 || (size_t)i >= lb.lex_buffer.size()) throw std::invalid_argument("index out of bounds");
}

// Entry i of a table of signed 16-bit little-endian integers.
int16_t entry(const std::string& tbl, int i) {
  if (i < 0 || (size_t)(2 * i + 1) >= tbl.size()) throw Error("lexing: bad table index");
  // The unsigned casts stop a byte above 0x7F from spreading its sign into the high half; bytes FE
  // FF give 0xFFFE, which reads as -2.
  return (int16_t)((uint8_t)tbl[2 * (size_t)i] | ((uint8_t)tbl[2 * (size_t)i + 1] << 8));
}

int mem_cell(const lexbuf& lb, unsigned idx) {
  if (idx >= lb.lex_mem.size()) throw Error("lexing: bad memory cell");
  return lb.lex_mem[idx];
}

// Runs a move list of lex_code from offset off; curr is the value of src 0xFF.
void run_moves(const lex_tables& tbl, lexbuf& lb, int off, int curr) {
  // The code is a list of (dst, src) byte pairs ended by a dst of 0xFF. For 2, FF, 0, 2, FF, cell
  // 2 takes curr and then cell 0 takes the new cell 2, because moves run in order.
  const std::string& code = tbl.lex_code;
  for (;;) {
    if (off < 0 || (size_t)off >= code.size()) throw Error("lexing: bad code offset");
    unsigned dst = (uint8_t)code[(size_t)off];
    if (dst == 0xFF) return;
    if ((size_t)off + 1 >= code.size()) throw Error("lexing: bad code offset");
    unsigned src = (uint8_t)code[(size_t)off + 1];
    int v = src == 0xFF ? curr : mem_cell(lb, src);
    // Called only for its range check, before the write.
    mem_cell(lb, dst);
    lb.lex_mem[dst] = v;
    off += 2;
  }
}

int run_automaton(const lex_tables& tbl, int start_state, lexbuf& lb, bool with_memory) {
  int state = start_state;
  if (state >= 0) {
    lb.lex_last_pos = lb.lex_start_pos = lb.lex_curr_pos;
    lb.lex_last_action = -1;
  } else {
    // Undoes the encoding of a suspended state: state 5 is returned as -6, and -(-6) - 1 is 5. The
    // token start and last match are left as they were.
    state = -state - 1;
  }
  for (;;) {
    int base = entry(tbl.lex_base, state);
    // A negative base marks a state that accepts without reading further: -1 is action 0, -2 is
    // action 1.
    if (base < 0) {
      if (with_memory) run_moves(tbl, lb, entry(tbl.lex_base_code, state), -1);
      return -base - 1;
    }
    int backtrk = entry(tbl.lex_backtrk, state);
    // Remembers the longest match so far, to fall back on if a later character leads nowhere.
    if (backtrk >= 0) {
      if (with_memory) run_moves(tbl, lb, entry(tbl.lex_backtrk_code, state), -1);
      lb.lex_last_pos = lb.lex_curr_pos;
      lb.lex_last_action = backtrk;
    }
    int c;
    if (lb.lex_curr_pos >= lb.lex_buffer_len) {
      // Nothing has been consumed yet, so after a refill the caller can pass this result back and
      // continue from the same state.
      if (!lb.lex_eof_reached) return -state - 1;
      // End of input is a symbol of its own, just past the byte values 0 to 255, and does not
      // advance lex_curr_pos.
      c = 256;
    } else {
      c = (uint8_t)lb.lex_buffer[(size_t)lb.lex_curr_pos];
      lb.lex_curr_pos++;
    }
    int pstate = state;
    // States share one transition array. The slot base + c belongs to this state only if lex_check
    // names it; otherwise the state's default applies.
    if (entry(tbl.lex_check, base + c) == state) state = entry(tbl.lex_trans, base + c);
    else state = entry(tbl.lex_default, state);
    if (state < 0) {
      lb.lex_curr_pos = lb.lex_last_pos;
      if (lb.lex_last_action == -1) throw Error("lexing: empty token");
      return lb.lex_last_action;
    }
    // The memory tables are looked up the same way, but by the state before the transition. The
    // position was already advanced, so a cell records the offset after the character.
    if (with_memory) {
      int base_code = entry(tbl.lex_base_code, pstate);
      int off = entry(tbl.lex_check_code, base_code + c) == pstate ? entry(tbl.lex_trans_code, base_code + c)
                                                                  : entry(tbl.lex_default_code, pstate);
      if (off > 0) run_moves(tbl, lb, off, lb.lex_curr_pos);
    }
    // The end-of-input symbol is used once; reading at the end again asks for a refill, which sets
    // the flag anew.
    if (c == 256) lb.lex_eof_reached = false;
  }
}

int finish_token(lexbuf& lb, int result) {
  // A negative result is a request for more input, so the positions change only once a token is
  // complete. Copying lex_curr_p carries over the line fields set by the lexer's actions.
  if (result >= 0) {
    lb.lex_start_p = lb.lex_curr_p;
    lb.lex_curr_p.pos_cnum = lb.lex_abs_pos + lb.lex_curr_pos;
  }
  return result;
}

}  // namespace

lexbuf from_string(std::string_view s) {
  lexbuf lb;
  lb.lex_buffer = std::string(s);
  lb.lex_buffer_len = (int)s.size();
  lb.lex_eof_reached = true;
  lb.refill_buff = [](lexbuf& b) { b.lex_eof_reached = true; };
  return lb;
}

lexbuf from_function(read_function f) {
  lexbuf lb;
  lb.lex_buffer.assign(1024, '\0');
  // Held by shared_ptr because the closure must be copyable for std::function; copies of the
  // lexbuf share this scratch area.
  auto scratch = std::make_shared<std::string>(512, '\0');
  lb.refill_buff = [f = std::move(f), scratch](lexbuf& b) {
    int r = f(&(*scratch)[0], (int)scratch->size());
    int n = r > 0 ? r : 0;
    if (r <= 0) b.lex_eof_reached = true;
    refill_from(b, scratch->data(), n);
  };
  return lb;
}

lexbuf from_channel(std::FILE* ic) {
  return from_function([ic](char* buf, int n) { return (int)std::fread(buf, 1, (size_t)n, ic); });
}

lexbuf from_file(const std::string& name) {
  std::FILE* f = std::fopen(Filename::to_native(name).c_str(), "rb");
  if (f == nullptr) throw std::system_error(errno, std::generic_category(), name);
  std::string text;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  bool failed = std::ferror(f) != 0;
  // Saved before fclose, which may overwrite errno.
  int err = errno;
  std::fclose(f);
  if (failed) throw std::system_error(err, std::generic_category(), name);
  if (text.size() > (size_t)max_string_length) throw std::system_error(EFBIG, std::generic_category(), name);
  return from_string(text);
}

std::string lexeme(const lexbuf& lb) { return sub_lexeme(lb, lb.lex_start_pos, lb.lex_curr_pos); }

char lexeme_char(const lexbuf& lb, int i) { return sub_lexeme_char(lb, lb.lex_start_pos + i); }

void flush_input(lexbuf& lb) {
  // With both the position and the length at 0, the next read needs a refill unless
  // lex_eof_reached is set. The line number and line start are kept.
  lb.lex_curr_pos = 0;
  lb.lex_abs_pos = 0;
  lb.lex_curr_p.pos_cnum = 0;
  lb.lex_buffer_len = 0;
}

// Indices come from the automata and generated code; a span outside the
// buffer is refused rather than read.
std::string sub_lexeme(const lexbuf& lb, int i1, int i2) {
  if (i1 < 0 || i2 < i1 || (size_t)i2 > lb.lex_buffer.size()) throw std::invalid_argument("index out of bounds");
  return lb.lex_buffer.substr((size_t)i1, (size_t)(i2 - i1));
}

std::optional<std::string> sub_lexeme_opt(const lexbuf& lb, int i1, int i2) {
  // A negative start is an unset memory cell, meaning that the optional part matched nothing.
  if (i1 < 0) return std::nullopt;
  return sub_lexeme(lb, i1, i2);
}

char sub_lexeme_char(const lexbuf& lb, int i) {
  check_index(lb, i);
  return lb.lex_buffer[(size_t)i];
}

std::optional<char> sub_lexeme_char_opt(const lexbuf& lb, int i) {
  if (i < 0) return std::nullopt;
  return sub_lexeme_char(lb, i);
}

int engine(const lex_tables& tbl, int state, lexbuf& lb) {
  return finish_token(lb, run_automaton(tbl, state, lb, false));
}

// lex_mem must already have a cell for each index the move lists use, since run_moves throws
// rather than enlarging it.
int new_engine(const lex_tables& tbl, int state, lexbuf& lb) {
  return finish_token(lb, run_automaton(tbl, state, lb, true));
}

}  // namespace Lexing
