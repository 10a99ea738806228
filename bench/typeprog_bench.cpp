// Speed of the front end on an ordinary program: generates a program of N
// lines (recursive and labelled functions, matches, records with `with',
// variants, polymorphic variants, exceptions, loops, local lets, arrays,
// lazy values, local modules), and runs `virlaopt -i` on it with its output
// sent to /dev/null: start-up, reading, parsing, typing and printing the
// inferred signature, as a user waits for them. It runs N lines and 2N lines
// alternately, best of five rounds each, prints lines per second and the
// ratio of the two times, then the instructions callgrind counts per line
// for a tenth of N (when valgrind is present), which repeat on any machine,
// under -i and under -c (which types the unit and writes its ".zvi"), and the
// peak resident memory of the -i run on N lines, per line.
// The share of each phase is what typecore_bench prints.
//   typeprog_bench [lines]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/bench_support.h"

namespace {

const int block_lines = Bench::ordinary_block_lines + 4;

void block(std::string& out, int n) {
  Bench::ordinary_block(out, n);
  std::string k = std::to_string(n);
  out += "module M" + k + " = struct\n";
  out += "  type t = { name : string; mutable count : int }\n";
  out += "  let make ~name = { name = name; count = 0 } let bump t = t.count <- t.count + 1; t.count\n";
  out += "end\n";
}

std::string generate(int lines, int* count) {
  std::string out = Bench::ordinary_types;
  out.reserve((size_t)lines * 48);
  for (int n = 0; n * block_lines < lines; ++n) block(out, n);
  *count = (int)std::count(out.begin(), out.end(), '\n');
  return out;
}

bool write_file(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  std::fwrite(text.data(), 1, text.size(), f);
  return std::fclose(f) == 0;
}

// The peak resident kilobytes of one run of the shell command, which must
// end by exec'ing the program measured (the shell's own peak is smaller);
// -1 when the run fails.
long peak_kilobytes(const std::string& command) {
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  int lines = argc > 1 ? std::atoi(argv[1]) : 100000;
  std::string virlaopt = Bench::build_program(argv[0], "virlaopt");
  char dir[] = "/tmp/typeprog_bench.XXXXXX";
  if (!mkdtemp(dir)) return 1;
  const char* names[3] = {"one", "two", "tenth"};
  int sizes[3] = {lines, 2 * lines, std::max(lines / 10, block_lines)};
  int counts[3];
  for (int i = 0; i < 3; i++)
    if (!write_file(std::string(dir) + "/" + names[i] + ".ml", generate(sizes[i], &counts[i]))) return 1;
  double best[2] = {1e9, 1e9};
  for (int round = 0; round < 5; round++)
    for (int i = 0; i < 2; i++) {
      std::string cmd = "cd " + std::string(dir) + " && " + virlaopt + " -i " + names[i] + ".ml >/dev/null";
      best[i] = std::min(best[i], Bench::run_once("typeprog_bench", cmd));
    }
  long peak = peak_kilobytes("cd " + std::string(dir) + " && exec " + virlaopt + " -i one.ml >/dev/null");
  std::string tenth = std::string(dir) + "/" + names[2] + ".ml";
  long long instructions = Bench::callgrind_count(virlaopt, "-i " + tenth);
  long long c_instructions = Bench::callgrind_count(virlaopt, "-c " + tenth);
  std::system(("rm -rf " + std::string(dir)).c_str());
  for (int i = 0; i < 2; i++)
    std::printf("typeprog_i_%d_lines: %.0f lines/s (%d lines, %.3f s)\n", sizes[i], counts[i] / best[i],
                counts[i], best[i]);
  std::printf("typeprog_i_growth: %.2f time ratio for twice the lines\n", best[1] / best[0]);
  if (instructions > 0)
    std::printf("typeprog_i_instructions: %.0f instructions/line (%d lines)\n",
                (double)instructions / counts[2], counts[2]);
  if (c_instructions > 0)
    std::printf("typeprog_c_instructions: %.0f instructions/line (%d lines)\n",
                (double)c_instructions / counts[2], counts[2]);
  if (peak > 0)
    std::printf("typeprog_i_peak_memory: %.0f bytes/line (%d lines, %ld KB)\n", peak * 1024.0 / counts[0],
                counts[0], peak);
  return 0;
}
