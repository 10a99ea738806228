// Speed of virlac on an ordinary program: generates a program of N lines
// (the ordinary blocks of the front end's benchmarks: recursive and
// labelled functions, matches, records, variants, exceptions, loops, local
// lets, arrays, lazy values, local modules) and runs the whole compile,
// `virlac -c`: start-up, reading, parsing, typing, writing the ".zvi",
// translation, simplification, bytecode generation and writing the ".zvo".
// It runs N lines and 2N lines alternately, best of five rounds each,
// prints lines per second and the ratio of the two times, then the
// instructions callgrind counts per line for a tenth of N (when valgrind is
// present), which repeat on any machine. With "varied", the program is the
// typing benchmark's varied code instead (bench/varied_code.h: type
// declarations of many shapes, classes, functors, long functions), whose
// run-time type declarations and matches weigh more in the translation.
//   translate_bench [lines] [varied]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "bench/bench_support.h"
#include "bench/varied_code.h"

namespace {

std::string generate(int lines, bool varied, int* count) {
  if (varied) {
    std::string out = Bench::Varied::program(lines);
    *count = (int)std::count(out.begin(), out.end(), '\n');
    return out;
  }
  std::string out = Bench::ordinary_types;
  out.reserve((size_t)lines * 48);
  for (int n = 0; n * Bench::ordinary_block_lines < lines; ++n) Bench::ordinary_block(out, n);
  *count = (int)std::count(out.begin(), out.end(), '\n');
  return out;
}

bool write_file(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  std::fwrite(text.data(), 1, text.size(), f);
  return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  int lines = argc > 1 ? std::atoi(argv[1]) : 100000;
  bool varied = argc > 2 && std::string(argv[2]) == "varied";
  const char* figure = varied ? "virlac_c_varied" : "virlac_c";
  std::string virlac = Bench::build_program(argv[0], "virlac");
  char dir[] = "/tmp/translate_bench.XXXXXX";
  if (!mkdtemp(dir)) return 1;
  const char* names[3] = {"one", "two", "tenth"};
  int sizes[3] = {lines, 2 * lines, std::max(lines / 10, Bench::ordinary_block_lines)};
  int counts[3];
  for (int i = 0; i < 3; i++)
    if (!write_file(std::string(dir) + "/" + names[i] + ".ml", generate(sizes[i], varied, &counts[i]))) return 1;
  double best[2] = {1e9, 1e9};
  for (int round = 0; round < 5; round++)
    for (int i = 0; i < 2; i++) {
      // The warnings that the varied code's object types draw go nowhere.
      std::string cmd = "cd " + std::string(dir) + " && " + virlac + " -c " + names[i] + ".ml 2>/dev/null";
      best[i] = std::min(best[i], Bench::run_once("translate_bench", cmd));
    }
  std::string tenth = std::string(dir) + "/" + names[2] + ".ml";
  long long instructions = Bench::callgrind_count(virlac, "-c -o " + std::string(dir) + "/tenth " + tenth);
  std::system(("rm -rf " + std::string(dir)).c_str());
  for (int i = 0; i < 2; i++)
    std::printf("%s_%d_lines: %.0f lines/s (%d lines, %.3f s)\n", figure, sizes[i], counts[i] / best[i], counts[i],
                best[i]);
  std::printf("%s_growth: %.2f time ratio for twice the lines\n", figure, best[1] / best[0]);
  if (instructions > 0)
    std::printf("%s_instructions: %.0f instructions/line (%d lines)\n", figure, (double)instructions / counts[2],
                counts[2]);
  return 0;
}
