// Feeds arbitrary bytes to the marshal reader. Every input must either be
// read or rejected with Marshal::Error; a value that is read must write back
// to bytes that read again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "utils/marshal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input((const char*)data, size);
  Marshal::heap h;
  Marshal::value v;
  try {
    v = Marshal::from_string(h, input, 0);
  } catch (const Marshal::Error&) {
    return 0;
  }
  std::string again = Marshal::to_string(v);
  Marshal::heap h2;
  Marshal::value w = Marshal::from_string(h2, again, 0);
  if (Marshal::to_string(w) != again) std::abort();
  return 0;
}
