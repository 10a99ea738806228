// Pretty-printing a long document into a string buffer: a million small
// boxes with break hints, printed once through the engine's operations and
// once through format strings, plus a million Printf conversions.
#include <chrono>
#include <cstdio>
#include <string>

#include "utils/format.h"

namespace {

constexpr int items = 1000000;

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void report(const char* what, double s, size_t bytes) {
  std::printf("%-34s %8.3f s  %8.1f MB/s  %10zu bytes  %6.0f ns/item\n", what, s, bytes / s / 1e6, bytes,
              s * 1e9 / items);
}

}  // namespace

int main() {
  {
    std::string out;
    Format::formatter f(out);
    auto t0 = std::chrono::steady_clock::now();
    Format::pp_open_hovbox(f, 0);
    for (int i = 0; i < items; ++i) {
      Format::pp_open_hovbox(f, 2);
      Format::pp_print_string(f, "item");
      Format::pp_print_space(f);
      Format::pp_print_int(f, i);
      Format::pp_close_box(f);
      Format::pp_print_string(f, ";");
      Format::pp_print_space(f);
    }
    Format::pp_close_box(f);
    Format::pp_print_flush(f);
    report("engine operations (hov boxes)", seconds_since(t0), out.size());
  }
  {
    std::string out;
    Format::formatter f(out);
    auto t0 = std::chrono::steady_clock::now();
    Format::fprintf(f, "@[<v 0>");
    for (int i = 0; i < items; ++i) Format::fprintf(f, "@[<hv 2>let x%d =@ %s@ in@]@ ", i, "value");
    Format::fprintf(f, "@]@?");
    report("Format.fprintf (hv boxes in a v box)", seconds_since(t0), out.size());
  }
  {
    size_t total = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < items; ++i) total += Format::sprintf("@[%s@ %d@]", "x", i).size();
    report("Format.sprintf (small box)", seconds_since(t0), total);
  }
  {
    size_t total = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < items; ++i) total += Printf::sprintf("%s:%d:%5.2f", "file.ml", i, i * 0.5).size();
    report("Printf.sprintf (%s %d %f)", seconds_since(t0), total);
  }
  return 0;
}
