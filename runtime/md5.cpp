// MD5 primitives over strings and channels, and the MD5 steps for C code,
// all on the digest code shared with the compilers.
#include <string.h>

#include "common/md5.h"
#include "runtime/dovo/alloc.h"
#include "runtime/dovo/fail.h"
#include "runtime/dovo/io.h"
#include "runtime/dovo/sys.h"

// Computes 16-byte MD5 digests through Md5, in three steps for C code, in one call over part of a
// string, or block by block from a channel. The C steps run in the order init, update as often as
// needed, final, on a context the caller owns. They only cast its pointer, so the size asserted
// here keeps Md5 from writing past it.
static_assert(sizeof(DovoMD5Context) == sizeof(Md5::Context), "one context layout");

void dovo_MD5Init(DovoMD5Context* ctx) { Md5::init((Md5::Context*)ctx); }

void dovo_MD5Update(DovoMD5Context* ctx, const unsigned char* buf, uintnat len) {
  Md5::update((Md5::Context*)ctx, buf, len);
}

void dovo_MD5Final(unsigned char* digest, DovoMD5Context* ctx) { Md5::final(digest, (Md5::Context*)ctx); }

Value dovo_md5_string(Value str, Value ofs, Value len) {
  unsigned char digest[16];
  Md5::digest(String_val(str) + Long_val(ofs), (size_t)Long_val(len), digest);
  // Allocation may move str, so the digest is complete before it starts.
  Value res = dovo_alloc_string(16);
  memcpy(String_val(res), digest, 16);
  return res;
}

Value dovo_md5_chan(Value vchan, Value len) {
  DOVOparam2(vchan, len);
  Channel* ch = Channel_val(vchan);
  Md5::Context ctx;
  char buffer[4096];
  if (dovo_channel_mutex_lock != nullptr) dovo_channel_mutex_lock(ch);
  Md5::init(&ctx);
  intnat toread = Long_val(len);
  // A negative length reads until the channel ends. Otherwise exactly that many bytes must arrive:
  // 10000 asks for 4096, 4096 and 1808 when the blocks come back full.
  if (toread < 0) {
    for (;;) {
      int read = dovo_getblock(ch, buffer, sizeof buffer);
      if (read == 0) break;
      Md5::update(&ctx, (unsigned char*)buffer, (size_t)read);
    }
  } else {
    while (toread > 0) {
      int read = dovo_getblock(ch, buffer, toread > 4096 ? 4096 : toread);
      if (read == 0) dovo_raise_end_of_file();
      Md5::update(&ctx, (unsigned char*)buffer, (size_t)read);
      toread -= read;
    }
  }
  unsigned char digest[16];
  Md5::final(digest, &ctx);
  if (dovo_channel_mutex_unlock != nullptr) dovo_channel_mutex_unlock(ch);
  Value res = dovo_alloc_string(16);
  memcpy(String_val(res), digest, 16);
  DOVOreturn(res);
}
