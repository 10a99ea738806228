// MD5 as RFC 1321 defines it: 64-byte blocks, four rounds of sixteen steps,
// length in bits appended little-endian after the 0x80 padding byte.
#include "common/md5.h"

#include <bit>
#include <cstring>

namespace Md5 {

namespace {

// c must lie in 1 to 31, since a shift by 32 is undefined; the steps below pass 4 to 23.
inline uint32_t rotl(uint32_t x, int c) { return (x << c) | (x >> (32 - c)); }

// The block's words as the additions read them: on a little-endian host
// straight from the block (as memory operands), without a copy.
inline uint32_t load_le(const unsigned char* p) {
  if constexpr (std::endian::native == std::endian::little) {
    uint32_t v;
    // memcpy accepts any alignment, which matters because update passes the caller's own pointer
    // down to here.
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

inline void store_le(unsigned char* p, uint32_t v) {
  p[0] = (unsigned char)v;
  p[1] = (unsigned char)(v >> 8);
  p[2] = (unsigned char)(v >> 16);
  p[3] = (unsigned char)(v >> 24);
}

// Bitwise choice without a NOT: where x has a 1 the result takes y's bit, elsewhere z's, because z
// ^ (y ^ z) is y.
#define MD5_F(x, y, z) (z ^ (x & (y ^ z)))
#define MD5_G(x, y, z) (y ^ (z & (x ^ y)))
// Two steps of the third round in a row share y ^ z of the first with the
// second's x ^ y: the two forms let the compiler compute it once.
#define MD5_H(x, y, z) ((x ^ y) ^ z)
// Equal in value to MD5_H. A step on (a, b, c, d) computes b ^ c as its x ^ y; the next, on (d, a,
// b, c), meets it again as its y ^ z.
#define MD5_H2(x, y, z) (x ^ (y ^ z))
#define MD5_I(x, y, z) (y ^ (x | ~z))
// Assigns only to a; the unsigned sums must wrap modulo 2^32. Arguments are pasted in without
// parentheses, so pass simple operands.
#define MD5_STEP(f, a, b, c, d, x, t, s) a = b + rotl(a + f(b, c, d) + x + t, s)

// Processes one 64-byte block.
void transform(uint32_t st[4], const unsigned char* block) {
  auto x = [block](int i) { return load_le(block + 4 * i); };
  uint32_t a = st[0], b = st[1], c = st[2], d = st[3];

  // The names rotate one place per step, so the variable just written is the next step's first
  // input to f, and four steps restore the order.
  MD5_STEP(MD5_F, a, b, c, d, x(0), 0xd76aa478, 7);
  MD5_STEP(MD5_F, d, a, b, c, x(1), 0xe8c7b756, 12);
  MD5_STEP(MD5_F, c, d, a, b, x(2), 0x242070db, 17);
  MD5_STEP(MD5_F, b, c, d, a, x(3), 0xc1bdceee, 22);
  MD5_STEP(MD5_F, a, b, c, d, x(4), 0xf57c0faf, 7);
  MD5_STEP(MD5_F, d, a, b, c, x(5), 0x4787c62a, 12);
  MD5_STEP(MD5_F, c, d, a, b, x(6), 0xa8304613, 17);
  MD5_STEP(MD5_F, b, c, d, a, x(7), 0xfd469501, 22);
  MD5_STEP(MD5_F, a, b, c, d, x(8), 0x698098d8, 7);
  MD5_STEP(MD5_F, d, a, b, c, x(9), 0x8b44f7af, 12);
  MD5_STEP(MD5_F, c, d, a, b, x(10), 0xffff5bb1, 17);
  MD5_STEP(MD5_F, b, c, d, a, x(11), 0x895cd7be, 22);
  MD5_STEP(MD5_F, a, b, c, d, x(12), 0x6b901122, 7);
  MD5_STEP(MD5_F, d, a, b, c, x(13), 0xfd987193, 12);
  MD5_STEP(MD5_F, c, d, a, b, x(14), 0xa679438e, 17);
  MD5_STEP(MD5_F, b, c, d, a, x(15), 0x49b40821, 22);

  // The word index now advances by 5 modulo 16 from 1; the next two rounds advance by 3 from 5 and
  // by 7 from 0.
  MD5_STEP(MD5_G, a, b, c, d, x(1), 0xf61e2562, 5);
  MD5_STEP(MD5_G, d, a, b, c, x(6), 0xc040b340, 9);
  MD5_STEP(MD5_G, c, d, a, b, x(11), 0x265e5a51, 14);
  MD5_STEP(MD5_G, b, c, d, a, x(0), 0xe9b6c7aa, 20);
  MD5_STEP(MD5_G, a, b, c, d, x(5), 0xd62f105d, 5);
  MD5_STEP(MD5_G, d, a, b, c, x(10), 0x02441453, 9);
  MD5_STEP(MD5_G, c, d, a, b, x(15), 0xd8a1e681, 14);
  MD5_STEP(MD5_G, b, c, d, a, x(4), 0xe7d3fbc8, 20);
  MD5_STEP(MD5_G, a, b, c, d, x(9), 0x21e1cde6, 5);
  MD5_STEP(MD5_G, d, a, b, c, x(14), 0xc33707d6, 9);
  MD5_STEP(MD5_G, c, d, a, b, x(3), 0xf4d50d87, 14);
  MD5_STEP(MD5_G, b, c, d, a, x(8), 0x455a14ed, 20);
  MD5_STEP(MD5_G, a, b, c, d, x(13), 0xa9e3e905, 5);
  MD5_STEP(MD5_G, d, a, b, c, x(2), 0xfcefa3f8, 9);
  MD5_STEP(MD5_G, c, d, a, b, x(7), 0x676f02d9, 14);
  MD5_STEP(MD5_G, b, c, d, a, x(12), 0x8d2a4c8a, 20);

  MD5_STEP(MD5_H, a, b, c, d, x(5), 0xfffa3942, 4);
  MD5_STEP(MD5_H2, d, a, b, c, x(8), 0x8771f681, 11);
  MD5_STEP(MD5_H, c, d, a, b, x(11), 0x6d9d6122, 16);
  MD5_STEP(MD5_H2, b, c, d, a, x(14), 0xfde5380c, 23);
  MD5_STEP(MD5_H, a, b, c, d, x(1), 0xa4beea44, 4);
  MD5_STEP(MD5_H2, d, a, b, c, x(4), 0x4bdecfa9, 11);
  MD5_STEP(MD5_H, c, d, a, b, x(7), 0xf6bb4b60, 16);
  MD5_STEP(MD5_H2, b, c, d, a, x(10), 0xbebfbc70, 23);
  MD5_STEP(MD5_H, a, b, c, d, x(13), 0x289b7ec6, 4);
  MD5_STEP(MD5_H2, d, a, b, c, x(0), 0xeaa127fa, 11);
  MD5_STEP(MD5_H, c, d, a, b, x(3), 0xd4ef3085, 16);
  MD5_STEP(MD5_H2, b, c, d, a, x(6), 0x04881d05, 23);
  MD5_STEP(MD5_H, a, b, c, d, x(9), 0xd9d4d039, 4);
  MD5_STEP(MD5_H2, d, a, b, c, x(12), 0xe6db99e5, 11);
  MD5_STEP(MD5_H, c, d, a, b, x(15), 0x1fa27cf8, 16);
  MD5_STEP(MD5_H2, b, c, d, a, x(2), 0xc4ac5665, 23);

  MD5_STEP(MD5_I, a, b, c, d, x(0), 0xf4292244, 6);
  MD5_STEP(MD5_I, d, a, b, c, x(7), 0x432aff97, 10);
  MD5_STEP(MD5_I, c, d, a, b, x(14), 0xab9423a7, 15);
  MD5_STEP(MD5_I, b, c, d, a, x(5), 0xfc93a039, 21);
  MD5_STEP(MD5_I, a, b, c, d, x(12), 0x655b59c3, 6);
  MD5_STEP(MD5_I, d, a, b, c, x(3), 0x8f0ccc92, 10);
  MD5_STEP(MD5_I, c, d, a, b, x(10), 0xffeff47d, 15);
  MD5_STEP(MD5_I, b, c, d, a, x(1), 0x85845dd1, 21);
  MD5_STEP(MD5_I, a, b, c, d, x(8), 0x6fa87e4f, 6);
  MD5_STEP(MD5_I, d, a, b, c, x(15), 0xfe2ce6e0, 10);
  MD5_STEP(MD5_I, c, d, a, b, x(6), 0xa3014314, 15);
  MD5_STEP(MD5_I, b, c, d, a, x(13), 0x4e0811a1, 21);
  MD5_STEP(MD5_I, a, b, c, d, x(4), 0xf7537e82, 6);
  MD5_STEP(MD5_I, d, a, b, c, x(11), 0xbd3af235, 10);
  MD5_STEP(MD5_I, c, d, a, b, x(2), 0x2ad7d2bb, 15);
  MD5_STEP(MD5_I, b, c, d, a, x(9), 0xeb86d391, 21);

  // Adding to the old state chains each block to the ones before it, so blocks must arrive in
  // message order.
  st[0] += a;
  st[1] += b;
  st[2] += c;
  st[3] += d;
}

#undef MD5_F
#undef MD5_G
#undef MD5_H
#undef MD5_H2
#undef MD5_I
#undef MD5_STEP

}  // namespace

// Must run before the first update. A zero bit count also marks the buffer as empty, so its bytes
// need no clearing.
void init(Context* ctx) {
  ctx->state[0] = 0x67452301;
  ctx->state[1] = 0xefcdab89;
  ctx->state[2] = 0x98badcfe;
  ctx->state[3] = 0x10325476;
  ctx->bits[0] = 0;
  ctx->bits[1] = 0;
}

void update(Context* ctx, const unsigned char* data, size_t len) {
  uint32_t used = (ctx->bits[0] >> 3) & 0x3F;
  uint32_t lo = ctx->bits[0] + ((uint32_t)len << 3);
  if (lo < ctx->bits[0]) ctx->bits[1]++;
  ctx->bits[0] = lo;
  // The shift by 3 above loses the top three bits of a 32-bit length; they are added here. 2^29
  // bytes add 0 to the low word and 1 to this one.
  ctx->bits[1] += (uint32_t)((uint64_t)len >> 29);

  if (used != 0) {
    size_t room = 64 - used;
    // With 60 bytes waiting and 10 new, room is 4: four bytes complete the block and six carry on.
    // Input that exactly fills the block is processed at once, so fewer than 64 bytes ever wait.
    if (len < room) {
      std::memcpy(ctx->in + used, data, len);
      return;
    }
    std::memcpy(ctx->in + used, data, room);
    transform(ctx->state, ctx->in);
    data += room;
    len -= room;
  }
  while (len >= 64) {
    transform(ctx->state, data);
    data += 64;
    len -= 64;
  }
  std::memcpy(ctx->in, data, len);
}

void final(unsigned char digest[digest_size], Context* ctx) {
  uint32_t used = (ctx->bits[0] >> 3) & 0x3F;
  unsigned char* p = ctx->in + used;
  *p++ = 0x80;
  uint32_t room = 64 - 1 - used;
  // The length needs the last 8 bytes. With 55 bytes waiting, room is 8 and it fits; with 56, room
  // is 7, so this block is zero-filled and processed, and the length goes into another.
  if (room < 8) {
    std::memset(p, 0, room);
    transform(ctx->state, ctx->in);
    std::memset(ctx->in, 0, 56);
  } else {
    std::memset(p, 0, room - 8);
  }
  // The count still covers the message alone, because the padding was written without going
  // through update.
  store_le(ctx->in + 56, ctx->bits[0]);
  store_le(ctx->in + 60, ctx->bits[1]);
  transform(ctx->state, ctx->in);
  for (int i = 0; i < 4; i++) store_le(digest + 4 * i, ctx->state[i]);
  // The state is now all zero, so the context needs init before it can be used again.
  std::memset(ctx, 0, sizeof *ctx);
}

// out must hold the 16 bytes that final stores. An empty input still processes one block, made of
// padding and length.
void digest(const void* data, size_t len, unsigned char out[digest_size]) {
  Context ctx;
  init(&ctx);
  update(&ctx, (const unsigned char*)data, len);
  final(out, &ctx);
}

}  // namespace Md5
