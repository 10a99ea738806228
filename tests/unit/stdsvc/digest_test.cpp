/*
 * Pins the MD5 results of Digest::string to known hex strings, then uses that one-shot digest as
 * the reference for the other routes: an Md5 context fed in steps, Digest::background over one
 * view or over pieces, Digest::substring and Digest::file. A digest travels as a raw 16-byte
 * string, and to_hex turns it into text for the known vectors. The background tests derive their
 * lengths from worth_a_thread, so they follow that constant when it changes.
 */
#include <gtest/gtest.h>
#include <algorithm>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/md5.h"
#include "utils/digest.h"

namespace {

TEST(Digest, Rfc1321Vectors) {
  struct {
    const char* input;
    const char* hex;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) EXPECT_EQ(Digest::to_hex(Digest::string(c.input)), c.hex) << c.input;
}

TEST(Digest, IncrementalUpdatesAcrossBlockBoundaries) {
  std::string data;
  for (int i = 0; i < 1000; i++) data += (char)(i * 7);
  std::string whole = Digest::string(data);
  // A 64-byte block has room for a 55-byte tail beside the 0x80 marker and the 8-byte length, so
  // 55 and 56 lie on either side of the padding spill, and 63, 64 and 65 around a full block. With
  // step 65 the first update leaves one byte waiting in the context.
  for (size_t step : {1u, 3u, 55u, 56u, 63u, 64u, 65u, 200u}) {
    Md5::Context ctx;
    Md5::init(&ctx);
    for (size_t i = 0; i < data.size(); i += step)
      Md5::update(&ctx, (const unsigned char*)data.data() + i, std::min(step, data.size() - i));
    unsigned char d[16];
    Md5::final(d, &ctx);
    // A raw digest may contain a zero byte, so the length is passed explicitly.
    EXPECT_EQ(std::string((const char*)d, 16), whole) << step;
  }
}

// The digest computed on a thread, or at once where asked, is the digest of
// the bytes whatever their length: around the 64-byte blocks, the padding
// that spills into a second block, and the size from which a thread is
// worth starting.
TEST(Digest, InTheBackgroundEqualsTheDigestOfTheBytes) {
  std::string data;
  // Adding i >> 8 breaks the 256-byte period that i * 31 alone would have, so blocks 256 bytes
  // apart differ.
  for (std::size_t i = 0; i < Digest::background::worth_a_thread + 200; i++)
    data += (char)(i * 31 + (i >> 8));
  std::vector<std::size_t> sizes{0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 4095, 4096, 65537};
  // Adds the six lengths from around - 3 to around + 2. The second centre lies 64 below the end of
  // the data, so its largest length, size - 62, still fits.
  for (std::size_t around : {Digest::background::worth_a_thread, data.size() - 64})
    for (std::size_t d = 0; d < 3; d++) sizes.insert(sizes.end(), {around - d - 1, around + d});
  for (std::size_t n : sizes) {
    std::string_view bytes(data.data(), n);
    std::string expected = Digest::string(bytes);
    for (auto m : {Digest::background::mode::thread, Digest::background::mode::inline_}) {
      Digest::background b(bytes, m);
      // This must be asked before wait, after which on_thread is false in both modes.
      EXPECT_EQ(b.on_thread(), m == Digest::background::mode::thread) << n;
      EXPECT_EQ(b.wait(), expected) << n;
      EXPECT_EQ(b.wait(), expected) << n << " (asked again)";
      EXPECT_FALSE(b.on_thread());
    }
  }
  // Destroyed without waiting: the thread is joined.
  { Digest::background unwaited(data); }
}

// The digest of pieces is that of their bytes end to end, however they are
// cut: empty pieces, cuts inside and on the 64-byte blocks, and enough bytes
// for a thread.
TEST(Digest, OfPiecesEqualsTheDigestOfTheirBytes) {
  std::string data;
  for (std::size_t i = 0; i < Digest::background::worth_a_thread + 100; i++) data += (char)(i * 7 + (i >> 9));
  std::string_view all(data);
  const std::vector<std::vector<std::size_t>> cuts = {{}, {0}, {1}, {63, 64}, {64, 64, 200}, {5000, 70001}};
  for (std::size_t n : {std::size_t{0}, std::size_t{130}, data.size()})
    for (const std::vector<std::size_t>& at : cuts) {
      std::vector<std::string_view> pieces;
      std::size_t from = 0;
      // For n = 130 and cuts {64, 64, 200} the pieces are 0..64, an empty one, 64..130 with 200
      // clamped to n, and a last empty one.
      for (std::size_t c : at) {
        std::size_t to = std::min(c, n);
        pieces.push_back(all.substr(from, to - from));
        from = to;
      }
      pieces.push_back(all.substr(from, n - from));
      for (auto m : {Digest::background::mode::thread, Digest::background::mode::inline_})
        EXPECT_EQ(Digest::background(pieces, m).wait(), Digest::string(all.substr(0, n))) << n << " " << at.size();
    }
}

TEST(Digest, Substring) {
  EXPECT_EQ(Digest::substring("xxabcxx", 2, 3), Digest::string("abc"));
  EXPECT_EQ(Digest::substring("abc", 3, 0), Digest::string(""));
  // Offset 3 with length 0 is accepted above, but 2 + 2 passes the end of the three bytes, and
  // offset 4 is refused even with length 0.
  for (auto [ofs, len] : {std::pair{-1, 1}, {0, -1}, {2, 2}, {4, 0}}) {
    try {
      Digest::substring("abc", ofs, len);
      ADD_FAILURE() << ofs << " " << len;
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "Digest.substring");
    }
  }
}

TEST(Digest, ToHexNeedsSixteenBytes) {
  EXPECT_THROW(Digest::to_hex("short"), std::invalid_argument);
  // Bytes after the sixteenth are ignored.
  EXPECT_EQ(Digest::to_hex(std::string(16, '\xff') + "extra"), std::string(32, 'f'));
}

TEST(Digest, File) {
  std::string name = testing::TempDir() + "digest_test.bin";
  std::FILE* f = std::fopen(name.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::string data(200000, 'q');
  std::fwrite(data.data(), 1, data.size(), f);
  std::fclose(f);
  EXPECT_EQ(Digest::file(name), Digest::string(data));
  // Once removed, the same name serves for the failure case, whose message is the path followed by
  // the system's text.
  std::remove(name.c_str());
  try {
    Digest::file(name);
    ADD_FAILURE();
  } catch (const std::system_error& e) {
    EXPECT_EQ(std::string(e.what()), name + ": No such file or directory");
  }
}

}  // namespace
