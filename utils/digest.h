// MD5 digests: a digest is a string of the 16 raw bytes.
#pragma once

#include <string>
#include <string_view>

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

}  // namespace Digest
