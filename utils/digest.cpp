// Digests over the shared MD5 code.
#include "utils/digest.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "common/md5.h"
#include "utils/filename.h"

namespace Digest {

t string(std::string_view s) {
  unsigned char d[Md5::digest_size];
  Md5::digest(s.data(), s.size(), d);
  return t((const char*)d, sizeof d);
}

t substring(std::string_view s, int ofs, int len) {
  // The last test is needed because size() - len wraps when len exceeds the size: for 5 bytes and
  // len 6 the difference is huge and any ofs passes the third test. With len 3, ofs may be 0 to 2.
  if (ofs < 0 || len < 0 || (size_t)ofs > s.size() - (size_t)len || (size_t)len > s.size())
    throw std::invalid_argument("Digest.substring");
  return string(s.substr((size_t)ofs, (size_t)len));
}

t file(const std::string& name) {
  std::FILE* f = std::fopen(Filename::to_native(name).c_str(), "rb");
  if (f == nullptr) throw std::system_error(errno, std::generic_category(), name);
  Md5::Context ctx;
  Md5::init(&ctx);
  unsigned char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) Md5::update(&ctx, buf, n);
  // fread returns 0 both at the end of the file and on an error; only ferror tells them apart.
  bool failed = std::ferror(f) != 0;
  // Saved before fclose, which may change errno.
  int err = errno;
  std::fclose(f);
  if (failed) throw std::system_error(err, std::generic_category(), name);
  unsigned char d[Md5::digest_size];
  Md5::final(d, &ctx);
  return t((const char*)d, sizeof d);
}

std::string to_hex(std::string_view d) {
  if (d.size() < 16) throw std::invalid_argument("index out of bounds");
  static const char hex[] = "0123456789abcdef";
  std::string out(32, '0');
  for (int i = 0; i < 16; i++) {
    // Where char is signed, a byte such as 0xAF would be negative and index before hex; unsigned,
    // it gives 'a' then 'f'.
    unsigned char b = (unsigned char)d[i];
    out[2 * i] = hex[b >> 4];
    out[2 * i + 1] = hex[b & 15];
  }
  return out;
}

background::background(std::string_view bytes, mode m) : pieces_{bytes} { start(m); }

background::background(std::vector<std::string_view> pieces, mode m) : pieces_(std::move(pieces)) { start(m); }

void background::start(mode m) {
  if (m == mode::thread) {
    try {
      // The thread writes through this, so the object must stay in place; pieces_ and digest_ are
      // declared before thread_ and so already constructed.
      thread_ = std::thread([this] { compute(); });
      return;
    } catch (const std::system_error&) {
      // No thread could start: the digest is computed here instead.
    }
  }
  compute();
}

background::~background() {
  // Destroying a joinable std::thread calls std::terminate.
  if (thread_.joinable()) thread_.join();
}

void background::compute() {
  Md5::Context ctx;
  Md5::init(&ctx);
  for (std::string_view p : pieces_) Md5::update(&ctx, (const unsigned char*)p.data(), p.size());
  unsigned char d[Md5::digest_size];
  Md5::final(d, &ctx);
  digest_ = t((const char*)d, sizeof d);
}

const t& background::wait() {
  // The join makes digest_ visible to the caller; later calls, or a digest computed inline, skip
  // it.
  if (thread_.joinable()) thread_.join();
  return digest_;
}

}  // namespace Digest
