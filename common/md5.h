// MD5 message digests (RFC 1321), shared by the compilers and the runtime.
//
// Plain code with no exceptions and no allocation, so that the runtime's
// primitives and the compilers' Digest module compute the same 16 bytes.
// Feed a Context any number of byte ranges with update, then final writes the
// digest and leaves the context to be initialised again.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Md5 {

inline constexpr size_t digest_size = 16;

struct Context {
  uint32_t state[4];     // the four chaining words A, B, C, D
  uint32_t bits[2];      // message length in bits, low word first
  unsigned char in[64];  // the partial 64-byte input block
};

void init(Context* ctx);
void update(Context* ctx, const unsigned char* data, size_t len);
void final(unsigned char digest[digest_size], Context* ctx);

// The digest of one byte range.
void digest(const void* data, size_t len, unsigned char out[digest_size]);

}  // namespace Md5
