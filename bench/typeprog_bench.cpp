// Speed of typing a program as a user waits for it: `virlac -i`, which reads
// the source, parses it, types it and prints its inferred signature, and
// stops there (start-up and the reading of the library's interfaces
// included), on two kinds of code:
//   - a generated program of varied items (expression languages with their
//     evaluators, records with labelled makers, signatures, functors and
//     their applications, classes and subclasses, long functions over the
//     library's buffers, tables, lists and arrays, exceptions, polymorphic
//     variants, mutually recursive types, local modules; see
//     bench/varied_code.h), of N lines and of 2N lines, timed alternately,
//     best of five rounds each, with the ratio of the two times;
//   - the library's own implementations (stdlib/*.ml), each compiled as the
//     build compiles it, one process a unit.
// Callgrind counts the instructions of the whole command on N lines (the
// goal: at most 30,000 a line, start-up included), printed per line and per
// token, with the share of each phase; the same on a tenth of N, under -i
// and under -c (typing, translation, bytecode generation and writing the
// object), so that a cost growing faster than the code shows in the counts
// too; the start-up alone (an empty unit); and the library's units, with and
// without their start-up (small units, where start-up weighs most).
// Last the peak resident memory of the -i run on N lines, per line.
//   typeprog_bench [lines]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/bench_support.h"
#include "bench/typing_support.h"
#include "bench/varied_code.h"

namespace {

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

void print_counts(const char* name, long long instructions, long lines, long tokens) {
  if (instructions < 0) {
    std::printf("%s: not counted (valgrind is missing or its run failed)\n", name);
    return;
  }
  std::printf("%s: %.0f instructions/line, %.0f instructions/token (%ld lines, %ld tokens, %lld instructions)\n", name,
              (double)instructions / lines, (double)instructions / tokens, lines, tokens, instructions);
}

}  // namespace

int main(int argc, char** argv) {
  int lines = argc > 1 ? std::atoi(argv[1]) : 100000;
  std::string virlac = Bench::build_program(argv[0], "virlac");
  std::string libdir = Bench::directory_of(virlac.c_str()) + "/../lib/virla";
  char dir[] = "/tmp/typeprog_bench.XXXXXX";
  if (!mkdtemp(dir)) return 1;
  const std::string d = dir;
  const char* names[4] = {"one", "two", "tenth", "empty"};
  long sizes[4] = {lines, 2L * lines, std::max(lines / 10, 100), 0};
  long counts[4], tokens[4];
  for (int i = 0; i < 4; i++) {
    std::string src = sizes[i] > 0 ? Bench::Varied::program((int)sizes[i]) : "";
    counts[i] = Bench::count_lines(src);
    tokens[i] = Bench::count_tokens(src);
    if (!Bench::write_file(d + "/" + names[i] + ".ml", src)) return 1;
  }

  double best[2] = {1e9, 1e9};
  for (int round = 0; round < 5; round++)
    for (int i = 0; i < 2; i++)
      best[i] = std::min(best[i], Bench::run_once("typeprog_bench", "cd " + d + " && " + virlac + " -i " +
                                                                        names[i] + ".ml >/dev/null"));
  long peak = peak_kilobytes("cd " + d + " && exec " + virlac + " -i one.ml >/dev/null");

  const std::vector<std::string> phases = {"Parse::implementation", "Optcompile::(anonymous namespace)::unused_variables",
                                           "Typemod::type_unit_implementation", "Printtyp::print_signature"};
  Bench::profile one = Bench::callgrind_profile(virlac, "-i " + d + "/one.ml", phases);
  long long tenth_i = Bench::callgrind_count(virlac, "-i " + d + "/tenth.ml");
  long long tenth_c = Bench::callgrind_count(virlac, "-c -o " + d + "/tenth.zvo " + d + "/tenth.ml");
  long long startup = Bench::callgrind_count(virlac, "-i " + d + "/empty.ml");

  // The library's implementations, each typed against the library's
  // compiled interfaces with the flags the build gives it.
  Bench::library_total lib =
      Bench::count_library(VIRLA_SOURCE_DIR, "implementations.order", "ml", virlac, [&](const Bench::library_unit& u) {
        return "-nostdlib -I " + libdir + " " + u.flags + " -i " + u.file;
      });
  std::system(("rm -rf " + d).c_str());

  for (int i = 0; i < 2; i++)
    std::printf("typeprog_i_%ld_lines: %.0f lines/s (%ld lines, %ld tokens, %.3f s)\n", sizes[i],
                counts[i] / best[i], counts[i], tokens[i], best[i]);
  std::printf("typeprog_i_growth: %.2f time ratio for twice the lines\n", best[1] / best[0]);
  if (one.total > 0) {
    long long known = 0;
    const char* phase_names[4] = {"parsing", "unused variables", "typing", "printing the signature"};
    // Printing the signature runs inside the typing of the unit.
    long long own[4] = {one.inclusive[0], one.inclusive[1], one.inclusive[2] - one.inclusive[3], one.inclusive[3]};
    for (int i = 0; i < 4; i++) {
      std::printf("  %-24s %6.0f instructions/line (%4.1f%%)\n", phase_names[i], (double)own[i] / counts[0],
                  100.0 * own[i] / one.total);
      known += own[i];
    }
    std::printf("  %-24s %6.0f instructions/line (%4.1f%%)\n", "start-up and the rest",
                (double)(one.total - known) / counts[0], 100.0 * (one.total - known) / one.total);
  }
  print_counts("typeprog_i_instructions", one.total, counts[0], tokens[0]);
  print_counts("typeprog_i_tenth_instructions", tenth_i, counts[2], tokens[2]);
  print_counts("typeprog_c_tenth_instructions", tenth_c, counts[2], tokens[2]);
  if (startup > 0) std::printf("typeprog_i_startup: %lld instructions (an empty unit)\n", startup);
  if (lib.instructions > 0) {
    std::printf("typeprog_library_units: %ld units, %lld instructions of start-up among them (an empty unit's, once a unit)\n", lib.units,
                startup * lib.units);
    print_counts("typeprog_library_i_instructions", lib.instructions, lib.lines, lib.tokens);
    if (startup > 0)
      print_counts("typeprog_library_i_instructions_past_startup", lib.instructions - startup * lib.units, lib.lines,
                   lib.tokens);
  }
  if (peak > 0)
    std::printf("typeprog_i_peak_memory: %.0f bytes/line (%ld lines, %ld KB)\n", peak * 1024.0 / counts[0],
                counts[0], peak);
  return 0;
}
