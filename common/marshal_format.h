// The marshalled-data format shared by the compilers' writer and reader and
// by the runtime's.
//
// Marshalled data is a 20-byte header of five big-endian 32-bit words (magic,
// data length, object count, size in words on 32-bit and on 64-bit hosts)
// followed by one item per value, depth-first in field order. Every item
// starts with a code byte; multi-byte operands are big-endian. Objects (every
// block written in full with at least one word: structured blocks, strings,
// doubles, float arrays, custom blocks) are numbered from 0 in the order they
// are written, and a shared reference gives the distance back from the
// number the next object would get.
#pragma once

#include <cstdint>

namespace Marshal_format {

inline constexpr uint32_t magic = 0x8495A6BEu;
inline constexpr uint32_t header_size = 20;

// Offsets of the header fields.
inline constexpr uint32_t header_magic = 0;
inline constexpr uint32_t header_data_length = 4;
inline constexpr uint32_t header_object_count = 8;
inline constexpr uint32_t header_size_32 = 12;
inline constexpr uint32_t header_size_64 = 16;

// Code bytes.
enum code : uint8_t {
  CODE_INT8 = 0x00,
  CODE_INT16 = 0x01,
  CODE_INT32 = 0x02,
  CODE_INT64 = 0x03,  // never written; rejected on a 32-bit reader
  CODE_SHARED8 = 0x04,
  CODE_SHARED16 = 0x05,
  CODE_SHARED32 = 0x06,
  CODE_DOUBLE_ARRAY32_LITTLE = 0x07,
  CODE_BLOCK32 = 0x08,
  CODE_STRING8 = 0x09,
  CODE_STRING32 = 0x0A,
  CODE_DOUBLE_BIG = 0x0B,
  CODE_DOUBLE_LITTLE = 0x0C,
  CODE_DOUBLE_ARRAY8_BIG = 0x0D,
  CODE_DOUBLE_ARRAY8_LITTLE = 0x0E,
  CODE_DOUBLE_ARRAY32_BIG = 0x0F,
  CODE_CODEPOINTER = 0x10,
  CODE_INFIXPOINTER = 0x11,
  CODE_CUSTOM = 0x12,
  CODE_BLOCK64 = 0x13,  // never written; rejected on a 32-bit reader
  // 0x14 to 0x1F: ill-formed.
};

// Ranges of the compact codes.
inline constexpr uint8_t PREFIX_SMALL_STRING = 0x20;  // 0x20-0x3F: length 0-31
inline constexpr uint8_t PREFIX_SMALL_INT = 0x40;     // 0x40-0x7F: 0-63
inline constexpr uint8_t PREFIX_SMALL_BLOCK = 0x80;   // 0x80-0xFF: tag 0-15, size 0-7

inline constexpr bool is_small_string(uint8_t c) { return c >= 0x20 && c < 0x40; }
inline constexpr bool is_small_int(uint8_t c) { return c >= 0x40 && c < 0x80; }
inline constexpr bool is_small_block(uint8_t c) { return c >= 0x80; }
inline constexpr uint32_t small_block_tag(uint8_t c) { return c & 0x0F; }
inline constexpr uint32_t small_block_size(uint8_t c) { return (c >> 4) & 0x07; }

// A block header word: size in bits 10-31, colour in bits 8-9, tag in 0-7.
inline constexpr uint32_t make_header(uint32_t size, uint32_t tag) { return (size << 10) | (tag & 0xFF); }
inline constexpr uint32_t header_wosize(uint32_t hd) { return hd >> 10; }
inline constexpr uint32_t header_tag(uint32_t hd) { return hd & 0xFF; }
inline constexpr uint32_t max_wosize = (1u << 22) - 1;  // 4194303

// Block tags the format distinguishes.
inline constexpr uint32_t Lazy_tag = 246;
inline constexpr uint32_t Closure_tag = 247;
inline constexpr uint32_t Object_tag = 248;
inline constexpr uint32_t Infix_tag = 249;
inline constexpr uint32_t Forward_tag = 250;
inline constexpr uint32_t Abstract_tag = 251;
inline constexpr uint32_t String_tag = 252;
inline constexpr uint32_t Double_tag = 253;
inline constexpr uint32_t Double_array_tag = 254;
inline constexpr uint32_t Custom_tag = 255;

// Identifiers of the runtime's own custom blocks, and their payload bytes.
inline constexpr const char custom_int32[] = "_i";      // 4 bytes big-endian
inline constexpr const char custom_int64[] = "_j";      // 8 bytes big-endian
inline constexpr const char custom_nativeint[] = "_n";  // byte 1, then 4 bytes big-endian

// Flags of the writer (bits of the converted flag list).
inline constexpr uint32_t flag_no_sharing = 1;
inline constexpr uint32_t flag_closures = 2;

// Sizes the output buffer grows by.
inline constexpr uint32_t output_block_size = 8100;

// Words (headers included) an object occupies on a 32-bit and a 64-bit host.
inline constexpr uint32_t string_words_32(uint32_t n) { return 1 + (n + 4) / 4; }
inline constexpr uint32_t string_words_64(uint32_t n) { return 1 + (n + 8) / 8; }

}  // namespace Marshal_format
