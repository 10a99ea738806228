// The mixing steps of the structural hash and the hash of variant labels,
// shared by the runtime (which walks heap values) and the compilers (whose
// hash-table twin walks compiler values), so both give the same numbers.
//
// The structural hash keeps a 32-bit accumulator with wrapping arithmetic.
// Integers, addresses, object identities and custom hashes are mixed by
// multiplying by 65599; bytes (of strings, doubles, float arrays) and block
// tags are mixed by multiplying by 19. The walk is bounded by a count of
// meaningful values and a limit of visited values (10 and 100 by default);
// the result keeps the low 30 bits. Only the mixing lives here: the walk
// over values belongs to whoever owns the values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Hash {

inline constexpr uint32_t alpha = 65599;  // multiplier for word-sized items
inline constexpr uint32_t beta = 19;      // multiplier for bytes and tags

// Default bounds of the generic hash: meaningful values, visited values.
inline constexpr int32_t default_count = 10;
inline constexpr int32_t default_limit = 100;

// Mixes a word-sized item: an (untagged) integer, an address outside the
// value area, an object identity or the result of a custom hash.
inline uint32_t mix_word(uint32_t h, uint32_t w) { return h * alpha + w; }

// Mixes one byte or one block tag.
inline uint32_t mix_byte(uint32_t h, uint32_t b) { return h * beta + b; }

// Mixes the bytes of a string or of a float array, in order.
inline uint32_t mix_bytes(uint32_t h, const unsigned char* p, size_t n) {
  for (size_t i = 0; i < n; i++) h = h * beta + p[i];
  return h;
}

// Mixes the 8 bytes of a double in little-endian order (the host order of
// the target, whatever the order of the machine running this code).
inline uint32_t mix_double(uint32_t h, double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  for (int i = 0; i < 8; i++) h = h * beta + (uint32_t)((bits >> (8 * i)) & 0xFF);
  return h;
}

// The final result of the structural hash: the low 30 bits.
inline int32_t finish(uint32_t h) { return (int32_t)(h & 0x3FFFFFFFu); }

// Convenience forms of the structural hash for the two kinds of keys the
// compilers hash without a value walk: an integer and a string (each one
// meaningful value, so the bounds never cut them short).
inline int32_t hash_int(int32_t n) { return finish(mix_word(0, (uint32_t)n)); }
inline int32_t hash_string(const char* s, size_t n) {
  return finish(mix_bytes(0, (const unsigned char*)s, n));
}

// The hash of a variant constructor or method label: a = 223 * a + byte over
// the name, wrapping modulo 2^31; the result is the signed 31-bit integer
// (untagged). It is the number that identifies the label at run time.
int32_t hash_variant(const char* name, size_t len);
int32_t hash_variant(const char* name);  // NUL-terminated

}  // namespace Hash
