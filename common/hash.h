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

// The bounds of the walk, step by step, for whoever walks values (the
// runtime over heap values, the compilers over their own): each visit first
// takes one from the limit and stops (returns false) when the count or the
// limit is then negative; a value that contributes takes one from the count.
// A structured value is visited as visit_block(tag), then its fields from
// the last to the first. Integers, strings, doubles and blocks are here;
// others mix with mix_word or mix_bytes after a successful enter().
class accumulator {
 public:
  explicit accumulator(int32_t count = default_count, int32_t limit = default_limit)
      : count_(count), limit_(limit) {}
  bool enter() {
    limit_--;
    return count_ >= 0 && limit_ >= 0;
  }
  void contribute_word(uint32_t w) {
    count_--;
    h_ = mix_word(h_, w);
  }
  void contribute_bytes(const unsigned char* p, size_t n) {
    count_--;
    h_ = mix_bytes(h_, p, n);
  }
  bool visit_int(int32_t n) {
    if (!enter()) return false;
    contribute_word((uint32_t)n);
    return true;
  }
  bool visit_string(const char* s, size_t n) {
    if (!enter()) return false;
    contribute_bytes((const unsigned char*)s, n);
    return true;
  }
  bool visit_double(double d) {
    if (!enter()) return false;
    count_--;
    h_ = mix_double(h_, d);
    return true;
  }
  bool visit_block(uint32_t tag) {
    if (!enter()) return false;
    count_--;
    h_ = mix_byte(h_, tag);
    return true;
  }
  int32_t result() const { return finish(h_); }

 private:
  uint32_t h_ = 0;
  int32_t count_, limit_;
};

// The hash of a variant constructor or method label: a = 223 * a + byte over
// the name, wrapping modulo 2^31; the result is the signed 31-bit integer
// (untagged). It is the number that identifies the label at run time.
int32_t hash_variant(const char* name, size_t len);
int32_t hash_variant(const char* name);  // NUL-terminated

}  // namespace Hash
