// Measures bytecode generation on a generated unit of about a million
// Lambda nodes (and of two million): a module body that is a long chain of
// top-level functions, each a let chain over arithmetic, comparisons,
// conditionals, calls of the previous function, a switch, a handler and a
// loop. The clock covers generation and the writing of the ".zvo". Prints
// the best of three runs per size, in nodes per second, and the ratio of
// the double size's time to the single one's (2.0 is linear growth).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bytecomp/bytegen.h"
#include "bytecomp/emitcode.h"
#include "typing/types/init.h"

namespace {

using namespace Lambda;
using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point t) { return std::chrono::duration<double>(clock_type::now() - t).count(); }

long nodes = 0;
term count(term t) {
  nodes++;
  return t;
}
term var(Ident::t* id) { return count(Lvar(id)); }
term num(int n) { return count(Lconst(Const_int(n))); }
term op(prim_tag t, term a, term b) { return count(Lprim(P(t), {a, b})); }
term cmp(comparison c, term a, term b) { return count(Lprim(Pintcomp(c), {a, b})); }

// One function of about 90 nodes: fun a b -> ... calling prev (or itself).
term function_body(Ident::t* prev, Ident::t* a, Ident::t* b, int k) {
  Ident::t *t = Ident::create_fresh("t"), *u = Ident::create_fresh("u"), *e = Ident::create_fresh("e");
  Ident::t *i = Ident::create_fresh("i"), *acc = Ident::create_fresh("acc");
  lambda_switch sw{4, {{0, var(t)}, {1, op(prim_tag::Paddint, var(u), num(1))},
                       {2, count(Lapply(var(prev), {var(u), num(k % 17)}))}, {3, num(k)}},
                   0, {}, nullptr};
  term sw_term = count(Lswitch(op(prim_tag::Pandint, var(u), num(3)), sw));
  term loop = count(Lfor(i, num(0), op(prim_tag::Pandint, var(b), num(7)), Asttypes::direction_flag::Upto,
                         count(Lassign(acc, op(prim_tag::Paddint, var(acc), var(i))))));
  term handler = count(Ltrywith(count(Lapply(var(prev), {var(acc), var(t)})), e, num(0)));
  term tail = count(Lifthenelse(cmp(comparison::Clt, var(t), num(10)),
                                count(Lapply(var(prev), {var(u), var(b)})),
                                op(prim_tag::Paddint, sw_term, handler)));
  term body = count(Lsequence(loop, tail));
  body = count(Llet(let_kind::Variable, acc, num(0), body));
  body = count(Llet(let_kind::Strict, u,
                    op(prim_tag::Psubint, op(prim_tag::Pmulint, var(t), num(3)), var(a)), body));
  body = count(Llet(let_kind::Strict, t, op(prim_tag::Paddint, var(a), var(b)), body));
  return body;
}

// A module of functions f1 .. fn (f1 calls itself), ending in a call of the
// last.
term program(long target) {
  nodes = 0;
  std::vector<std::pair<Ident::t*, term>> defs;
  Ident::t* first = Ident::create_fresh("f");
  Ident::t *a = Ident::create_fresh("a"), *b = Ident::create_fresh("b");
  defs.push_back({first, count(Lfunction(function_kind::Curried, {a, b}, function_body(first, a, b, 0)))});
  for (int k = 1; nodes < target; k++) {
    Ident::t* f = Ident::create_fresh("f");
    a = Ident::create_fresh("a");
    b = Ident::create_fresh("b");
    defs.push_back({f, count(Lfunction(function_kind::Curried, {a, b}, function_body(defs.back().first, a, b, k)))});
  }
  term r = count(Lapply(var(defs.back().first), {num(1), num(2)}));
  for (size_t k = defs.size(); k-- > 1;) r = count(Llet(let_kind::Strict, defs[k].first, defs[k].second, r));
  return count(Lletrec({defs[0]}, r));
}

double best_compile(term t) {
  double best = 1e9;
  for (int round = 0; round < 3; round++) {
    auto start = clock_type::now();
    Instruct::instruction_list code = Bytegen::compile_implementation("Big", t);
    std::FILE* oc = std::fopen("bytegen_bench.zvo", "wb");
    Emitcode::to_file(oc, "Big", code, {});
    std::fclose(oc);
    best = std::min(best, seconds_since(start));
  }
  std::remove("bytegen_bench.zvo");
  return best;
}

}  // namespace

int main() {
  Typing::init_modules();
  double times[2];
  for (int i = 0; i < 2; i++) {
    term t = program(1000000L << i);
    long n = nodes;
    times[i] = best_compile(t);
    std::printf("bytegen: %ld nodes to a .zvo in %.3f s: %.2f million nodes per second\n", n, times[i],
                n / times[i] / 1e6);
  }
  std::printf("bytegen: double size / single size time ratio %.2f\n", times[1] / times[0]);
  return 0;
}
