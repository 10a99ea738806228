/*
 * Both overloads swap separators byte for byte, so a converted name keeps its length.
 */
#include "platform/path.h"

#include <cstring>

namespace Platform {

std::string native_path(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

bool native_path(const char* name, char* buf, std::size_t size) {
  std::size_t n = std::strlen(name);
  // A 4095-byte name just fills a 4096-byte buffer; a longer one returns before buf is touched.
  if (n + 1 > size) return false;
  for (std::size_t i = 0; i < n; i++) buf[i] = name[i] == '\\' ? '/' : name[i];
  buf[n] = '\0';
  return true;
}

}  // namespace Platform
