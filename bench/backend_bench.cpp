// The native back end from C-- to an object file.
//
// A generated unit of N functions of two integer parameters, each with
// integer arithmetic, a comparison, a conditional, a call of the function
// before it, a block allocation, a float computation and enough values live
// across the call to spill, goes through selection, allocation, linear code
// and emission into an assembly file, then through the platform's "ml" into
// an ELF object. For N and 2N the best of several rounds gives the time of
// the back end alone (to the assembly file), the time of the assembler
// step, the functions per second and the growth at double size (2 means
// linear). Under callgrind ("--count") the instructions per C-- function of
// the back end alone at N = 500.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "asmcomp/asmgen.h"
#include "asmcomp/emit.h"
#include "asmcomp/emitaux.h"
#include "asmcomp/proc.h"
#include "bench/bench_support.h"
#include "utils/clflags.h"

namespace {

using namespace Cmm;
using O = operation_tag;

expr op2(O t, expr a, expr b) { return Cop(op(t), {a, b}); }

phrase function(int k) {
  Ident::t* a = Ident::create_fresh("a");
  Ident::t* b = Ident::create_fresh("b");
  std::vector<Ident::t*> v;
  for (int j = 0; j < 6; j++) v.push_back(Ident::create_fresh("v"));
  expr callee = Cconst_symbol(k == 0 ? "dovoB__leaf" : "dovoB__f_" + std::to_string(k - 1));
  expr call = Cop(Capply(machtype_int, Debuginfo::none), {callee, Cvar(a), Cvar(b)});
  expr sum = Cvar(v[0]);
  for (int j = 1; j < 6; j++) sum = op2(O::Caddi, sum, Cvar(v[j]));
  expr flt = Cop(op(O::Cintoffloat), {op2(O::Cmulf, Cop(op(O::Cfloatofint), {Cvar(a)}), Cconst_float("1.5"))});
  expr block = Cop(op(O::Calloc), {Cconst_natint(2048), sum, flt});
  expr cond = Cifthenelse(Cop(Ccmpi(comparison::Clt), {Cvar(a), Cvar(b)}), block, Cop(op(O::Calloc), {Cconst_natint(1024), Cvar(b)}));
  expr body = Csequence(call, cond);
  for (int j = 5; j >= 0; j--)
    body = Clet(v[j], op2(O::Caddi, op2(O::Cmuli, Cvar(a), Cconst_int(j + 3)), Cvar(b)), body);
  return Cfunction({"dovoB__f_" + std::to_string(k), {{a, machtype_int}, {b, machtype_int}}, body, true});
}

std::vector<phrase> unit(int n) {
  std::vector<phrase> p;
  for (int k = 0; k < n; k++) p.push_back(function(k));
  p.push_back(Cdata({Cglobal_symbol("dovoB"), Cdefine_symbol("dovoB"), Cint(0)}));
  return p;
}

// Seconds of the back end to the assembly file, and of the assembler.
std::pair<double, double> compile(int n, const std::string& dir) {
  std::vector<phrase> phrases = unit(n);
  std::string null_dump;
  auto ppf = Format::formatter_of_buffer(null_dump);
  std::string asm_file = dir + "/b.asm";
  auto t0 = std::chrono::steady_clock::now();
  std::FILE* f = std::fopen(asm_file.c_str(), "wb");
  Emitaux::output_channel = f;
  Emit::begin_assembly("dovoB");
  for (const phrase& p : phrases) Asmgen::compile_phrase(*ppf, p);
  Emit::end_assembly();
  Emitaux::output_channel = nullptr;
  std::fclose(f);
  auto t1 = std::chrono::steady_clock::now();
  if (Proc::assemble(asm_file, dir + "/b.obj") != 0) {
    std::fprintf(stderr, "backend_bench: the assembler failed\n");
    std::exit(1);
  }
  auto t2 = std::chrono::steady_clock::now();
  return {std::chrono::duration<double>(t1 - t0).count(), std::chrono::duration<double>(t2 - t1).count()};
}

}  // namespace

int main(int argc, char** argv) {
  char tmpl[] = "/tmp/backend_benchXXXXXX";
  std::string dir = ::mkdtemp(tmpl);
  if (argc > 1 && std::strcmp(argv[1], "--once") == 0) {
    compile(std::atoi(argv[2]), dir);
    std::system(("rm -rf " + dir).c_str());
    return 0;
  }
  const int n = 1000, rounds = 5;
  double be[2] = {1e9, 1e9}, as[2] = {1e9, 1e9};
  for (int r = 0; r < rounds; r++)
    for (int s = 0; s < 2; s++) {
      auto [b, a] = compile(n << s, dir);
      be[s] = std::min(be[s], b);
      as[s] = std::min(as[s], a);
    }
  std::system(("rm -rf " + dir).c_str());
  std::printf("backend_functions_%d: %.3f s\n", n, be[0]);
  std::printf("backend_functions_%d: %.3f s\n", 2 * n, be[1]);
  std::printf("backend_functions_per_second: %.0f functions/s\n", 2 * n / be[1]);
  std::printf("backend_growth_at_double_size: %.2f\n", be[1] / be[0]);
  std::printf("assembler_%d: %.3f s\n", 2 * n, as[1]);
  std::printf("assembler_share_of_object_time: %.2f\n", as[1] / (as[1] + be[1]));
  if (argc > 1 && std::strcmp(argv[1], "--count") == 0) {
    long long c500 = Bench::callgrind_count(argv[0], "--once 500");
    long long c1000 = Bench::callgrind_count(argv[0], "--once 1000");
    if (c500 > 0 && c1000 > 0)
      std::printf("backend_instructions_per_function: %lld instructions\n", (c1000 - c500) / 500);
  }
  return 0;
}
