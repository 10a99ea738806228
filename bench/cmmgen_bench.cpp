// Closure conversion and C-- generation of a generated unit.
//
// The unit defines N functions of two parameters, each calling the one
// before it (direct calls of known functions), with integer arithmetic,
// comparisons, conditionals, blocks, a switch every fourth function, a loop
// every fifth and a closure over a free variable every third, and stores
// them in its global block. For N and 2N the best of several rounds gives
// the time of closure conversion plus C-- generation (Closure::intro then
// Cmmgen::unit_phrases; building the Lambda term is outside the clock), the
// Lambda nodes per second and the growth at double size (2 means linear).
// Under callgrind, the instructions per Lambda node of the same work at
// N = 1000 and 2000 (a run that only builds the term is subtracted).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "asmcomp/closure.h"
#include "asmcomp/cmmgen.h"
#include "asmcomp/compilenv.h"
#include "bench/bench_support.h"

namespace {

using namespace Lambda;

term int_(int n) { return Lconst(Const_int(n)); }
term prim2(prim_tag t, term a, term b) { return Lprim(P(t), {a, b}); }

struct generated {
  term body;
  long nodes;
};

long count_nodes(term t) {
  long n = 1;
  for (term s : subterms(t)) n += count_nodes(s);
  return n;
}

generated make_unit(int n) {
  Ident::t* g = Ident::create_persistent("Bench");
  std::vector<Ident::t*> fs;
  for (int k = 0; k < n; k++) fs.push_back(Ident::create_fresh("f" + std::to_string(k)));
  // The stores into the global block, innermost.
  term rest = Lconst(Const_pointer(0));
  for (int k = n; k-- > 0;) rest = Lsequence(Lprim(Psetfield(k, false), {Lprim(Pgetglobal(g), {}), Lvar(fs[k])}), rest);
  for (int k = n; k-- > 0;) {
    Ident::t *a = Ident::create_fresh("a"), *b = Ident::create_fresh("b"), *x = Ident::create_fresh("x");
    term sum = prim2(prim_tag::Paddint, Lvar(a), prim2(prim_tag::Pmulint, Lvar(b), int_(3)));
    term call = k > 0 ? Lapply(Lvar(fs[k - 1]), {Lvar(x), prim2(prim_tag::Psubint, Lvar(a), int_(1))}) : Lvar(x);
    term blk = Lprim(Pmakeblock(0, Asttypes::mutable_flag::Immutable), {Lvar(x), Lvar(a), call});
    term body = Lifthenelse(Lprim(Pintcomp(comparison::Clt), {Lvar(x), int_(10)}), call, blk);
    if (k % 4 == 0) {
      lambda_switch sw{4, {{0, int_(1)}, {1, Lvar(b)}, {2, call}, {3, int_(1)}}, 0, {}, nullptr};
      body = Lsequence(Lswitch(Lvar(a), sw), body);
    }
    if (k % 5 == 0) {
      Ident::t* i = Ident::create_fresh("i");
      body = Lsequence(Lfor(i, int_(0), Lvar(b), Asttypes::direction_flag::Upto,
                            Lprim(Psetfield(0, true), {Lvar(a), prim2(prim_tag::Paddint, Lvar(i), Lvar(x))})),
                       body);
    }
    if (k % 3 == 0) {
      Ident::t *h = Ident::create_fresh("h"), *z = Ident::create_fresh("z");
      term clos = Lfunction(function_kind::Curried, {z}, prim2(prim_tag::Paddint, Lvar(z), Lvar(x)));
      body = Llet(let_kind::Strict, h, clos, Lsequence(Lapply(Lvar(h), {Lvar(b)}), body));
    }
    term fn = Lfunction(function_kind::Curried, {a, b}, Llet(let_kind::Strict, x, sum, body));
    rest = Llet(let_kind::Strict, fs[k], fn, rest);
  }
  return {rest, count_nodes(rest)};
}

size_t sink = 0;

void compile(const generated& g, int n) {
  Compilenv::reset(std::nullopt, "Bench");
  Clambda::uterm u = Closure::intro(n, g.body);
  sink += Cmmgen::unit_phrases(n, u).size();
}

double seconds_of(const generated& g, int n) {
  auto t0 = std::chrono::steady_clock::now();
  compile(g, n);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::strcmp(argv[1], "--once") == 0) {
    int n = std::atoi(argv[2]);
    generated g = make_unit(n);
    if (argc <= 3) compile(g, n);
    return 0;
  }
  const int base = 1000;
  double prev = 0;
  long prev_nodes = 0;
  for (int n = base; n <= 8 * base; n *= 2) {
    generated g = make_unit(n);
    double best = 1e30;
    for (int r = 0; r < (n > 4 * base ? 3 : 6); r++) best = std::min(best, seconds_of(g, n));
    double per_node = best / (double)g.nodes;
    std::printf("cmmgen %5d functions: %8ld nodes %8.2f ms %6.2f Mnodes/s", n, g.nodes, best * 1e3,
                (double)g.nodes / best / 1e6);
    if (prev > 0) std::printf("  x%.2f time for x%.2f nodes", best / prev, (double)g.nodes / (double)prev_nodes);
    std::printf("\n");
    (void)per_node;
    prev = best;
    prev_nodes = g.nodes;
  }
  // Instructions of the work alone: a run that only builds the term is
  // subtracted from one that also compiles it.
  std::string self = argv[0];
  double prev_per_node = 0;
  for (int n = base; n <= 2 * base; n *= 2) {
    std::string arg = "--once " + std::to_string(n);
    long long full = Bench::callgrind_count(self, arg);
    long long build = Bench::callgrind_count(self, arg + " build-only");
    if (full <= 0 || build <= 0) {
      std::printf("cmmgen_instructions_per_node: unavailable (no valgrind)\n");
      break;
    }
    double per_node = (double)(full - build) / (double)make_unit(n).nodes;
    std::printf("cmmgen_instructions_per_node_%d: %.0f instructions", n, per_node);
    if (prev_per_node > 0) std::printf("  (x%.3f per node at double size)", per_node / prev_per_node);
    std::printf("\n");
    prev_per_node = per_node;
  }
  return sink == 0;
}
