// The instance test, equality up to renaming, non-dependent copies, the
// largest supertype and subtyping on a chain of N arrows, each at a size and
// at its double, so that a cost growing faster than the work shows in the
// ratio:
//
// - moregen: a generic chain 'a1 -> ... -> 'aN -> int is more general than
//   a second one (both instantiated by the test itself);
// - equal: the two chains are equal up to renaming;
// - nondep: a chain copied without an identifier it does not mention;
// - supertype: the largest supertype of a chain ending in a closed object;
// - subtype: a chain ending in an object with two methods against one with
//   one method, constraints collected and enforced.
//
// Each measurement is the best of several rounds. Beside the times, when
// valgrind is installed, the instructions per node of each workload come
// from callgrind (the count at 2N minus the count at N, divided by N, so that
// start-up cancels out), which repeat exactly.
//
// The work recurses along the types, so it runs on a thread with the
// compiler's 256 MB stack, as the driver does.
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "bench/bench_support.h"
#include "typing/types/ctype.h"
#include "typing/env/env.h"
#include "typing/types/init.h"
#include "typing/types/predef.h"

using namespace Types;

namespace {

using clock_type = std::chrono::steady_clock;

type_expr* int_type(int level) {
  return Btype::new_type_at_level(level, Tconstr(Predef::int_path, {}, new_memo_cell()));
}

// < m0 : int; ...; m(k-1) : int > at LEVEL.
type_expr* object(int level, int k) {
  type_expr* chain = Btype::new_type_at_level(level, Tnil());
  for (int i = k; i-- > 0;)
    chain = Btype::new_type_at_level(
        level, Tfield("m" + std::to_string(i), Fpresent(), int_type(level), chain));
  return Btype::new_type_at_level(level, Tobject(chain, new_name_cell(nullptr)));
}

type_expr* chain(int level, int n, type_expr* leaf) {
  type_expr* t = leaf;
  for (int i = 0; i < n; ++i)
    t = Btype::new_type_at_level(
        level, Tarrow("", Btype::new_type_at_level(level, Tvar()), t, Cok()));
  return t;
}

struct inputs {
  type_expr* a;
  type_expr* b;
};

inputs make_inputs(const char* name, int n) {
  const int g = Btype::generalised_level, l = Ctype::current_level;
  if (std::strcmp(name, "supertype") == 0) return {chain(l, n, object(l, 1)), nullptr};
  if (std::strcmp(name, "subtype") == 0)
    return {chain(l, n, object(l, 2)), chain(l, n, object(l, 1))};
  if (std::strcmp(name, "equal") == 0 || std::strcmp(name, "nondep") == 0)
    return {chain(l, n, int_type(l)), chain(l, n, int_type(l))};
  return {chain(g, n, int_type(g)), chain(g, n, int_type(g))};
}

Ident::t* absent_ident = nullptr;

void run(const char* name, const inputs& in) {
  Env::env env = Env::initial_env;
  if (std::strcmp(name, "moregen") == 0) {
    if (!Ctype::scheme_is_more_general(env, false, in.a, in.b)) std::abort();
  } else if (std::strcmp(name, "equal") == 0) {
    if (!Ctype::types_equal(env, true, {in.a}, {in.b})) std::abort();
  } else if (std::strcmp(name, "nondep") == 0) {
    Ctype::type_without_ident(env, absent_ident, in.a);
  } else if (std::strcmp(name, "supertype") == 0) {
    Ctype::largest_supertype(env, in.a);
  } else if (std::strcmp(name, "subtype") == 0) {
    Ctype::subtype_constraints(env, in.a, in.b)();
  }
}

double measure(const char* name, int n) {
  double best = 1e30;
  for (int round = 0; round < 5; ++round) {
    inputs in = make_inputs(name, n);
    auto t0 = clock_type::now();
    run(name, in);
    best = std::min(best, std::chrono::duration<double>(clock_type::now() - t0).count());
  }
  return best;
}

// Instructions of a whole run of this program on one workload and size.
long long callgrind_count(const char* self, const char* name, int size) {
  return Bench::callgrind_count(self, std::string("--once ") + name + " " + std::to_string(size));
}

const char* const workloads[] = {"moregen", "equal", "nondep", "supertype", "subtype"};
constexpr int size = 100000;

struct job {
  int argc;
  char** argv;
};

void* main_on_big_stack(void* p) {
  job* j = static_cast<job*>(p);
  Typing::init_modules();
  Ctype::init_definition_level(1000);  // above the predefined identifiers' stamps
  absent_ident = Ident::create_fresh("Absent");
  if (j->argc == 4 && std::strcmp(j->argv[1], "--once") == 0) {
    run(j->argv[2], make_inputs(j->argv[2], std::atoi(j->argv[3])));
    return nullptr;
  }
  bool have_valgrind = access("/usr/bin/valgrind", X_OK) == 0;
  for (const char* w : workloads) {
    double t1 = measure(w, size);
    double t2 = measure(w, 2 * size);
    std::printf("%s_%d: %.6f s\n", w, size, t1);
    std::printf("%s_%d: %.6f s\n", w, 2 * size, t2);
    std::printf("%s_ratio: %.2f\n", w, t2 / t1);
    if (!have_valgrind) continue;
    long long c1 = callgrind_count(j->argv[0], w, size / 10);
    long long c2 = callgrind_count(j->argv[0], w, size / 5);
    if (c1 > 0 && c2 > 0)
      std::printf("%s_instructions_per_node: %.1f instructions\n", w,
                  double(c2 - c1) / (size / 10));
  }
  std::fflush(stdout);
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256u << 20);
  pthread_t t;
  job j{argc, argv};
  if (pthread_create(&t, &attr, main_on_big_stack, &j) != 0) return 1;
  pthread_join(t, nullptr);
  return 0;
}
