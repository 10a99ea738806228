// Measures the bytecode back end on generated units: the emitter writing a
// unit of a million instructions (and of two million) to a ".zvo", and the
// linker linking a hundred units (and two hundred) of a few thousand
// instructions each into an executable, every unit reading the global of
// the one before it. Reading and writing the files is inside the clock.
// Prints the best of several runs, per size, and the ratio of the double
// size to the single one (2.0 is linear growth).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "bytecomp/bytelink.h"
#include "bytecomp/emitcode.h"
#include "typing/types/init.h"
#include "utils/clflags.h"
#include "utils/config.h"
#include "utils/misc.h"

namespace {

using namespace Instruct;
using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point t) { return std::chrono::duration<double>(clock_type::now() - t).count(); }

// About n instructions of the mix code generation produces: loads and
// pushes, arithmetic, constants, fused compares and branches (forward, so
// labels are patched), calls and field accesses, a literal now and then.
instruction_list body(int n, Ident::t* previous) {
  instruction_list c;
  c.reserve((size_t)n + 16);
  int lbl = 1;
  while ((int)c.size() < n) {
    c.insert(c.end(), {Kacc(lbl % 5), Kpush(), Kconst(Lambda::Const_int(lbl % 7)), simple(tag::Kaddint), Kpush(),
                       Kconst(Lambda::Const_int(10)), Kintcomp(Lambda::comparison::Clt), Kbranchifnot(lbl),
                       Kenvacc(2), Kpush(), Kgetfield(1), Koffsetint(3), Klabel(lbl)});
    if (previous != nullptr && lbl % 16 == 0) c.insert(c.end(), {Kpush(), Kgetglobal(previous), Kgetfield(0), Kpop(1)});
    if (lbl % 64 == 0) c.insert(c.end(), {Kconst(Lambda::Const_immstring("s")), Kccall("dovo_ml_string_length", 1)});
    lbl++;
  }
  return c;
}

void write_unit(const std::string& file, const std::string& name, const instruction_list& code) {
  std::FILE* oc = std::fopen(file.c_str(), "wb");
  Emitcode::to_file(oc, name, code, {});
  std::fclose(oc);
}

double best_emit(int n) {
  instruction_list code = body(n, nullptr);
  code.insert(code.end(), {Kmakeblock(0, 0), Ksetglobal(Ident::create_persistent("Big"))});
  double best = 1e9;
  for (int round = 0; round < 5; round++) {
    auto t = clock_type::now();
    write_unit("big.zvo", "Big", code);
    best = std::min(best, seconds_since(t));
  }
  return best;
}

std::vector<std::string> make_units(int count) {
  std::vector<std::string> files;
  Ident::t* previous = nullptr;
  for (int i = 0; i < count; i++) {
    std::string name = "Unit" + std::to_string(i);
    instruction_list code = body(3000, previous);
    Ident::t* self = Ident::create_persistent(name);
    code.insert(code.end(), {Kconst(Lambda::Const_int(i)), Kmakeblock(1, 0), Ksetglobal(self)});
    files.push_back("unit" + std::to_string(i) + ".zvo");
    write_unit(files.back(), name, code);
    previous = self;
  }
  return files;
}

double best_link(int count) {
  std::vector<std::string> files = make_units(count);
  double best = 1e9;
  for (int round = 0; round < 5; round++) {
    Bytelink::reset();
    auto t = clock_type::now();
    Bytelink::link(files, "prog.exe");
    best = std::min(best, seconds_since(t));
  }
  for (const std::string& f : files) Misc::remove_file(f);
  return best;
}

// One emission and one link, for instruction counts (bytelink_counts.sh
// collects inside these two functions only).
__attribute__((noinline)) void emit_once(const instruction_list& code) { write_unit("big.zvo", "Big", code); }
__attribute__((noinline)) void link_once(const std::vector<std::string>& files) { Bytelink::link(files, "prog.exe"); }

int count_mode(int instructions, int units) {
  instruction_list code = body(instructions, nullptr);
  emit_once(code);
  std::vector<std::string> files = make_units(units);
  link_once(files);
  for (const std::string& f : files) Misc::remove_file(f);
  return 0;
}

}  // namespace

// bytelink_bench [--once INSTRUCTIONS UNITS]
int main(int argc, char** argv) {
  char dir[] = "/tmp/bytelink_benchXXXXXX";
  if (mkdtemp(dir) == nullptr || chdir(dir) != 0) return 1;
  Typing::init_modules();
  Clflags::nopervasives = true;
  Clflags::no_std_include = true;  // no launcher header, no ld.conf
  Config::load_path = {""};
  if (argc == 4 && std::string(argv[1]) == "--once") {
    int r = count_mode(std::atoi(argv[2]), std::atoi(argv[3]));
    Misc::remove_file("big.zvo");
    Misc::remove_file("prog.exe");
    rmdir(dir);
    return r;
  }
  double e1 = best_emit(1000000), e2 = best_emit(2000000);
  std::printf("emit 1M instructions: %.1f ms (%.2f M instructions/s)\n", e1 * 1e3, 1.0 / e1);
  std::printf("emit 2M instructions: %.1f ms (%.2f M instructions/s), ratio %.2f\n", e2 * 1e3, 2.0 / e2, e2 / e1);
  double l1 = best_link(100), l2 = best_link(200);
  std::printf("link 100 units: %.1f ms\n", l1 * 1e3);
  std::printf("link 200 units: %.1f ms, ratio %.2f\n", l2 * 1e3, l2 / l1);
  std::printf("emit_instructions_per_second: %.0f instr/s\n", 1e6 / e1);
  std::printf("link_100_units: %.1f ms\n", l1 * 1e3);
  Misc::remove_file("big.zvo");
  Misc::remove_file("prog.exe");
  rmdir(dir);
  return 0;
}
