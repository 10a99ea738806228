// The pretty-printer on one long document, rendered two ways in one run: by
// the engine's operations called directly, and by Format.fprintf with format
// strings that open the same boxes and print the same items. Both sides must
// produce the same bytes (checked); their runs alternate and the best of each
// is compared. Then Format.sprintf against the C library's snprintf on the
// same small conversions (our sprintf also pretty-prints, snprintf does not:
// the figure is the cost of that on text that needs no break).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "utils/format.h"

namespace {

constexpr int items = 1000000;
constexpr int rounds = 5;

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point t0) {
  return std::chrono::duration<double>(clock_type::now() - t0).count();
}

// A vertical box of items "let xN =" "value" "in", each in an hv box of
// indentation 2, as a compiler's dump of a long term prints.
double render_with_operations(std::string& out) {
  out.clear();
  Format::formatter f(out);
  auto t0 = clock_type::now();
  Format::pp_open_vbox(f, 0);
  for (int i = 0; i < items; ++i) {
    Format::pp_open_hvbox(f, 2);
    Format::pp_print_string(f, "let x");
    Format::pp_print_int(f, i);
    Format::pp_print_string(f, " =");
    Format::pp_print_space(f);
    Format::pp_print_string(f, "value");
    Format::pp_print_space(f);
    Format::pp_print_string(f, "in");
    Format::pp_close_box(f);
    Format::pp_print_space(f);
  }
  Format::pp_close_box(f);
  Format::pp_print_flush(f);
  return seconds_since(t0);
}

double render_with_fprintf(std::string& out) {
  out.clear();
  Format::formatter f(out);
  auto t0 = clock_type::now();
  Format::fprintf(f, "@[<v 0>");
  for (int i = 0; i < items; ++i) Format::fprintf(f, "@[<hv 2>let x%d =@ %s@ in@]@ ", i, "value");
  Format::fprintf(f, "@]@?");
  return seconds_since(t0);
}

double small_format_sprintf(size_t& total) {
  total = 0;
  auto t0 = clock_type::now();
  for (int i = 0; i < items; ++i) total += Format::sprintf("%s:%d:%5.2f", "file.ml", i, i * 0.5).size();
  return seconds_since(t0);
}

double small_c_snprintf(size_t& total) {
  total = 0;
  char buf[64];
  auto t0 = clock_type::now();
  for (int i = 0; i < items; ++i) {
    int n = std::snprintf(buf, sizeof buf, "%s:%d:%5.2f", "file.ml", i, i * 0.5);
    total += std::string(buf, n).size();
  }
  return seconds_since(t0);
}

struct pair_result {
  double best_a = 1e9, best_b = 1e9, min_ratio = 1e9, max_ratio = 0;
  void add(double a, double b) {
    best_a = std::min(best_a, a);
    best_b = std::min(best_b, b);
    min_ratio = std::min(min_ratio, a / b);
    max_ratio = std::max(max_ratio, a / b);
  }
};

}  // namespace

int main() {
  std::string doc_a, doc_b;
  pair_result doc;
  for (int r = 0; r < rounds; ++r) {
    double a = render_with_fprintf(doc_a);
    double b = render_with_operations(doc_b);
    doc.add(a, b);
  }
  if (doc_a != doc_b) {
    std::printf("the two renderings differ (%zu and %zu bytes)\n", doc_a.size(), doc_b.size());
    return 1;
  }
  std::printf("one document of %d items, %zu bytes, best of %d alternating rounds\n", items, doc_a.size(), rounds);
  std::printf("  engine operations: %.3f s (%.0f ns/item)\n", doc.best_b, doc.best_b * 1e9 / items);
  std::printf("  Format.fprintf:    %.3f s (%.0f ns/item)\n", doc.best_a, doc.best_a * 1e9 / items);

  pair_result small;
  size_t bytes_a = 0, bytes_b = 0;
  for (int r = 0; r < rounds; ++r) {
    double a = small_format_sprintf(bytes_a);
    double b = small_c_snprintf(bytes_b);
    small.add(a, b);
  }
  std::printf("%d small conversions (%zu bytes), best of %d alternating rounds\n", items, bytes_a, rounds);
  std::printf("  snprintf:       %.3f s\n", small.best_b);
  std::printf("  Format.sprintf: %.3f s\n", small.best_a);
  std::printf("format_fprintf_over_operations: %.2f ratio (range %.2f-%.2f)\n", doc.best_a / doc.best_b,
              doc.min_ratio, doc.max_ratio);
  std::printf("format_sprintf_over_snprintf: %.2f ratio (range %.2f-%.2f)%s\n", small.best_a / small.best_b,
              small.min_ratio, small.max_ratio, bytes_a == bytes_b ? "" : " (outputs differ in size)");
  return 0;
}
