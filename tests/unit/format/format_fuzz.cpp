// Fuzz target: arbitrary format strings through Printf and Format with a
// fixed set of arguments. Every outcome must be text or
// std::invalid_argument, never a crash or undefined behaviour.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "utils/format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  std::string_view fmt(reinterpret_cast<const char*>(data), size);
  // Long runs of digits ask for widths and break sizes in the millions: a
  // question of time and memory, not of safety, so they are left out.
  size_t digits = 0;
  for (char c : fmt) {
    digits = c >= '0' && c <= '9' ? digits + 1 : 0;
    if (digits > 4) return 0;
  }
  auto pp = [](Format::formatter& f, const int& n) { Format::pp_print_int(f, n); };
  auto str = [](const int& n) { return std::to_string(n); };
  // A spread of argument kinds; a format picks what it can use and a
  // mismatch is a clean error.
  try {
    (void)Printf::sprintf(fmt, 7);
  } catch (const std::invalid_argument&) {
  }
  try {
    (void)Printf::sprintf(fmt, 3, "ab", 2.5, 'c', true, str, 4);
  } catch (const std::invalid_argument&) {
  }
  try {
    (void)Format::sprintf(fmt, 2, "x", pp, 5, -1, 1.5);
  } catch (const std::invalid_argument&) {
  }
  try {
    std::string out;
    Format::formatter f(out);
    Format::pp_set_margin(f, 1 + static_cast<int>(size % 80));
    Format::pp_set_tags(f, true);
    Format::fprintf(f, fmt, 1, 2, "s", pp, 3);
    Format::pp_print_flush(f);
  } catch (const std::invalid_argument&) {
  }
  try {
    (void)Printf::summarize_format_type(fmt);
  } catch (const std::invalid_argument&) {
  }
  return 0;
}
