// Speed of typing an interface as a user waits for it: `virlac -c` on an
// ".mli" (with its ".ml" beside it, as in a user's tree), which reads the
// source, parses it, types it and writes the compiled interface, start-up
// and the reading of the library's interfaces included, on two kinds of code:
//   - a generated interface of varied items (variants, records, abbreviations,
//     polymorphic variant and object types, exceptions, values of drawn
//     function types with labelled and optional arguments, externals, module
//     types, modules with nested modules and includes, functors, class types
//     and class specifications; see bench/varied_code.h), of N lines and of
//     2N lines, timed alternately, best of five rounds each, with the ratio
//     of the two times;
//   - the library's own interfaces (stdlib/*.mli), each compiled as the
//     build compiles it, one process a unit.
// Callgrind counts the instructions of the whole command on N lines (the
// goal: at most 15,000 a line, start-up included), printed per line and per
// token, with the share of each phase; the same on a tenth of N, so that a
// cost growing faster than the interface shows in the counts too; the
// start-up alone (an empty interface); and the library's interfaces, with
// and without their start-up (small units, where start-up weighs most).
//   typemod_bench [lines]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "bench/bench_support.h"
#include "bench/typing_support.h"
#include "bench/varied_code.h"

namespace {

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
  char dir[] = "/tmp/typemod_bench.XXXXXX";
  if (!mkdtemp(dir)) return 1;
  const std::string d = dir;
  const char* names[4] = {"one", "two", "tenth", "empty"};
  long sizes[4] = {lines, 2L * lines, std::max(lines / 10, 100), 0};
  long counts[4], tokens[4];
  for (int i = 0; i < 4; i++) {
    std::string src = sizes[i] > 0 ? Bench::Varied::interface((int)sizes[i]) : "";
    counts[i] = Bench::count_lines(src);
    tokens[i] = Bench::count_tokens(src);
    if (!Bench::write_file(d + "/" + names[i] + ".mli", src) || !Bench::write_file(d + "/" + names[i] + ".ml", ""))
      return 1;
  }

  double best[2] = {1e9, 1e9};
  for (int round = 0; round < 5; round++)
    for (int i = 0; i < 2; i++)
      best[i] = std::min(best[i], Bench::run_once("typemod_bench", "cd " + d + " && " + virlac + " -c " +
                                                                       names[i] + ".mli"));

  const std::vector<std::string> phases = {"Parse::interface", "Typemod::translate_signature",
                                           "Env::write_interface_file", "Digest::background::compute"};
  Bench::profile one = Bench::callgrind_profile(virlac, "-c " + d + "/one.mli", phases);
  long long tenth = Bench::callgrind_count(virlac, "-c " + d + "/tenth.mli");
  long long startup = Bench::callgrind_count(virlac, "-c " + d + "/empty.mli");

  Bench::library_total lib =
      Bench::count_library(VIRLA_SOURCE_DIR, "interfaces.order", "mli", virlac, [&](const Bench::library_unit& u) {
        std::string base = u.file.substr(u.file.rfind('/') + 1);
        base = base.substr(0, base.rfind('.'));
        return "-nostdlib -I " + libdir + " " + u.flags + " -c -o " + d + "/" + base + ".zvi " + u.file;
      });
  std::system(("rm -rf " + d).c_str());

  for (int i = 0; i < 2; i++)
    std::printf("typemod_c_%ld_lines: %.0f lines/s (%ld lines, %ld tokens, %.3f s)\n", sizes[i], counts[i] / best[i],
                counts[i], tokens[i], best[i]);
  std::printf("typemod_c_growth: %.2f time ratio for twice the lines\n", best[1] / best[0]);
  if (one.total > 0) {
    // The digest of the compiled interface runs on a thread of its own
    // while the interface is written; callgrind counts both threads.
    const char* phase_names[4] = {"parsing", "typing", "writing the .zvi", "its digest (thread)"};
    long long known = 0;
    for (int i = 0; i < 4; i++) {
      std::printf("  %-24s %6.0f instructions/line (%4.1f%%)\n", phase_names[i],
                  (double)one.inclusive[i] / counts[0], 100.0 * one.inclusive[i] / one.total);
      known += one.inclusive[i];
    }
    std::printf("  %-24s %6.0f instructions/line (%4.1f%%)\n", "start-up and the rest",
                (double)(one.total - known) / counts[0], 100.0 * (one.total - known) / one.total);
  }
  print_counts("typemod_c_instructions", one.total, counts[0], tokens[0]);
  print_counts("typemod_c_tenth_instructions", tenth, counts[2], tokens[2]);
  if (startup > 0) std::printf("typemod_c_startup: %lld instructions (an empty interface)\n", startup);
  if (lib.instructions > 0) {
    std::printf("typemod_library_units: %ld units, %lld instructions of start-up among them (an empty interface's, "
                "once a unit)\n",
                lib.units, startup * lib.units);
    print_counts("typemod_library_c_instructions", lib.instructions, lib.lines, lib.tokens);
    if (startup > 0)
      print_counts("typemod_library_c_instructions_past_startup", lib.instructions - startup * lib.units, lib.lines,
                   lib.tokens);
  }
  return 0;
}
