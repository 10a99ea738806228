// Instantiation and unification of large types, each at a size and at its
// double, so that a cost growing faster than the work shows in the ratio:
//
// - chain: a generic chain of N arrows 'a1 -> 'a2 -> ... -> int is
//   instantiated twice; a fresh variable is unified with the first instance
//   and the first instance with the second (structure against structure);
// - object: a generic object type with N methods (the structural record),
//   instantiated twice, the two instances unified;
// - variant: a generic polymorphic-variant row of N tags with arguments,
//   instantiated twice, the two instances unified.
//
// Each measurement is the best of several rounds. Times depend on the
// machine; beside them, when valgrind is installed, the instructions per
// node of each workload come from callgrind (the count at 2N minus the count
// at N, divided by N, so start-up cancels out), which repeat exactly.
//
// The work recurses along the types, so it runs on a thread with the
// compiler's 256 MB stack, as the driver does.
#include <pthread.h>
#include <unistd.h>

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

type_expr* generic_chain(int n) {
  type_expr* t = Btype::new_generic_type(Tconstr(Predef::int_path, {}, new_memo_cell()));
  for (int i = 0; i < n; ++i)
    t = Btype::new_generic_type(Tarrow("", Btype::new_generic_var(), t, Cok()));
  return t;
}

type_expr* generic_object(int n) {
  type_expr* chain = Btype::new_generic_type(Tnil());
  for (int i = n; i-- > 0;)
    chain = Btype::new_generic_type(
        Tfield("m" + std::to_string(i), Fpresent(), Btype::new_generic_var(), chain));
  return Btype::new_generic_type(Tobject(chain, new_name_cell(nullptr)));
}

type_expr* generic_variant(int n) {
  row_field_list fields;
  for (int i = 0; i < n; ++i)
    fields.emplace_back("T" + std::to_string(i), Rpresent(Btype::new_generic_var()));
  return Btype::new_generic_type(
      Tvariant(make_row(std::move(fields), Btype::new_generic_var(), true, false, nullptr)));
}

// One workload at one size: builds its scheme, then does the measured work.
struct workload {
  const char* name;
  int size;
  type_expr* (*scheme)(int);
  bool chain;
};

void run(const workload& w, type_expr* scheme) {
  Env::env env = Env::initial_env;
  type_expr* a = Ctype::instantiate(scheme);
  type_expr* b = Ctype::instantiate(scheme);
  if (w.chain) Ctype::unify_types_fresh(env, Ctype::new_variable(), a);
  Ctype::unify_types_fresh(env, a, b);
}

double measure(const workload& w) {
  double best = 1e30;
  for (int round = 0; round < 5; ++round) {
    type_expr* s = w.scheme(w.size);
    auto t0 = clock_type::now();
    run(w, s);
    best = std::min(best, std::chrono::duration<double>(clock_type::now() - t0).count());
  }
  return best;
}

// Instructions of a whole run of this program on one workload and size.
long long callgrind_count(const char* self, const char* name, int size) {
  return Bench::callgrind_count(self, std::string("--once ") + name + " " + std::to_string(size));
}

const workload workloads[] = {
    {"chain", 100000, generic_chain, true},
    {"object", 10000, generic_object, false},
    {"variant", 2000, generic_variant, false},
};

struct job {
  int argc;
  char** argv;
};

void* main_on_big_stack(void* p) {
  job* j = static_cast<job*>(p);
  Typing::init_modules();
  Ctype::init_definition_level(1);
  if (j->argc == 4 && std::strcmp(j->argv[1], "--once") == 0) {
    for (const workload& w : workloads)
      if (std::strcmp(w.name, j->argv[2]) == 0) {
        workload one = w;
        one.size = std::atoi(j->argv[3]);
        run(one, one.scheme(one.size));
      }
    return nullptr;
  }
  bool have_valgrind = access("/usr/bin/valgrind", X_OK) == 0;
  for (const workload& w : workloads) {
    workload twice = w;
    twice.size = 2 * w.size;
    double t1 = measure(w);
    double t2 = measure(twice);
    std::printf("%s_%d: %.6f s\n", w.name, w.size, t1);
    std::printf("%s_%d: %.6f s\n", w.name, twice.size, t2);
    std::printf("%s_ratio: %.2f\n", w.name, t2 / t1);
    if (!have_valgrind) continue;
    long long c1 = callgrind_count(j->argv[0], w.name, w.size);
    long long c2 = callgrind_count(j->argv[0], w.name, twice.size);
    if (c1 > 0 && c2 > 0)
      std::printf("%s_instructions_per_node: %.1f instructions\n", w.name,
                  double(c2 - c1) / w.size);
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
