// MD5 digests: a digest is a string of the 16 raw bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace Digest {

using t = std::string;

t string(std::string_view s);
// len bytes from ofs; std::invalid_argument "Digest.substring" for a bad range.
t substring(std::string_view s, int ofs, int len);
// The digest of the file's whole contents; std::system_error ("name: reason")
// when it cannot be read.
t file(const std::string& name);
// 32 lower-case hexadecimal digits of the first 16 bytes;
// std::invalid_argument "index out of bounds" for a shorter string.
std::string to_hex(std::string_view d);

// The digest of a byte range, computed on a thread of its own while the
// caller goes on with other work (a compiler writing a file whose last part
// holds the digest of its first); where no thread can start, or when asked
// to, the digest is computed at once by the constructor. The bytes must stay
// in place and unchanged until wait() has returned; reading them meanwhile
// is safe. The destructor waits for a thread still running.
class background {
 public:
  enum class mode { thread, inline_ };
  // Below this many bytes starting a thread costs more than the digest.
  static constexpr std::size_t worth_a_thread = std::size_t{1} << 18;
  explicit background(std::string_view bytes, mode m = mode::thread);
  // The digest of the pieces' bytes in order, as of their concatenation.
  explicit background(std::vector<std::string_view> pieces, mode m = mode::thread);
  ~background();
  background(const background&) = delete;
  background& operator=(const background&) = delete;

  // The digest; the first call waits for the thread.
  const t& wait();
  // Whether the digest is being computed on a thread of its own.
  bool on_thread() const { return thread_.joinable(); }

 private:
  void start(mode m);
  void compute();

  std::vector<std::string_view> pieces_;
  t digest_;
  std::thread thread_;
};

}  // namespace Digest
