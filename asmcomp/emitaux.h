// What the assembly emitter needs apart from the target syntax: the output
// channel, writers for strings, numbers, escaped symbols and byte data, the
// frame descriptors recorded while a unit's functions are emitted, and the
// writer of the unit's frame table, whose entry syntax the emitter supplies.
//
// A frame descriptor stores the frame size, the number of live entries and
// each entry as 16-bit words, and the runtime reads a frame size of 0xFFFF
// as the mark of a callback frame: a descriptor that does not fit is
// refused when it is recorded (Error), never written truncated.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "asmcomp/debuginfo.h"

namespace Emitaux {

// The assembly text is written here; the driver points it at the ".asm"
// file before emission. Null means the standard output.
extern std::FILE* output_channel;

void emit_string(std::string_view s);
void emit_int(int64_t n);
void emit_nativeint(int32_t n);
void emit_int32(int32_t n);  // "0x%lx"
void emit_symbol(char esc, std::string_view s);
void emit_char(char c);
void emit_string_literal(std::string_view s);
void emit_string_directive(std::string_view directive, std::string_view s);
void emit_bytes_directive(std::string_view directive, std::string_view s);
// Writes everything buffered to the channel; throws std::system_error when
// the channel fails.
void flush();
// Drops the text not yet written and the recorded frame descriptors (after
// a failed unit).
void discard();

struct frame_descr {
  int fd_lbl;
  int fd_frame_size;
  std::vector<int> fd_live_offset;
  Debuginfo::t fd_debuginfo;
};

extern std::vector<frame_descr> frame_descriptors;  // newest last

// A function whose frame cannot be described in the 16-bit fields.
struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Largest value a 16-bit field of a descriptor may hold: 0xFFFF is the
// runtime's callback marker.
inline constexpr int max_frame_field = 0xFFFE;
// Throws Error naming the function when the descriptor does not fit.
void check_frame_descr(const frame_descr& d, std::string_view function_name);

// The first label of the frame table's file names.
inline constexpr int frame_label_base = 200000000;

struct emit_frame_actions {
  std::function<void(int)> efa_label;
  std::function<void(int)> efa_16;
  std::function<void(int32_t)> efa_32;
  std::function<void(int)> efa_word;
  std::function<void(int)> efa_align;
  std::function<void(int, int32_t)> efa_label_rel;
  std::function<void(int)> efa_def_label;
  std::function<void(const std::string&)> efa_string;
};

void emit_frames(const emit_frame_actions& a);

}  // namespace Emitaux
