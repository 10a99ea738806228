// The undo log of Btype: a snapshot, many logged changes, a backtrack that
// undoes them all. A round links N old nodes and lowers their levels (2N
// logged changes, as unification does: a link and a level per node), then
// backtracks; the cost reported is per change, recording and undoing
// included. No peer program does this work, so besides the time the
// benchmark counts instructions under callgrind: it runs itself under
// valgrind with instrumentation switched on for the measured rounds only
// (warm-up rounds first, so that the log's segments exist), for N and 2N.
//
//   undo_log_bench                 times and instruction counts
//   undo_log_bench --rounds N R    R measured rounds of N nodes (used under callgrind)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define HAVE_CALLGRIND 1
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#define HAVE_CALLGRIND 0
#endif

#include "typing/types/btype.h"
#include "typing/types/ctype.h"
#include "typing/types/init.h"

using namespace Types;
using clock_type = std::chrono::steady_clock;

namespace {

struct workload {
  std::vector<type_expr*> nodes;
  type_expr* target;
};

workload make_workload(int n) {
  workload w;
  w.nodes.reserve(n);
  for (int i = 0; i < n; ++i) w.nodes.push_back(Btype::new_type_at_level(5, Tvar()));
  w.target = Btype::new_type_at_level(1, Tvar());
  return w;
}

// One round: 2n logged changes and their undoing.
void round_trip(const workload& w) {
  Btype::snapshot s = Btype::take_snapshot();
  for (type_expr* t : w.nodes) {
    Btype::link_type(t, w.target);
    Btype::set_type_level(t, 1);
  }
  Btype::backtrack(s);
}

void measured_rounds(int n, int rounds) {
  workload w = make_workload(n);
  round_trip(w);  // warm-up: the log's segments are carved here
  round_trip(w);
  CALLGRIND_START_INSTRUMENTATION;
  for (int r = 0; r < rounds; ++r) round_trip(w);
  CALLGRIND_STOP_INSTRUMENTATION;
  if (w.nodes[0]->desc->tag() != desc_tag::Tvar) std::abort();  // the backtrack undid the link
}

double best_ns_per_change(int n, int rounds) {
  workload w = make_workload(n);
  round_trip(w);
  double best = 1e30;
  for (int r = 0; r < rounds; ++r) {
    auto t0 = clock_type::now();
    round_trip(w);
    double ns = std::chrono::duration<double, std::nano>(clock_type::now() - t0).count();
    if (ns < best) best = ns;
  }
  return best / (2.0 * n);
}

// Instructions of R measured rounds of N nodes, from callgrind's summary
// line; -1 when valgrind cannot be run.
long long callgrind_instructions(const char* self, int n, int rounds) {
  if (!HAVE_CALLGRIND) return -1;
  std::string cmd = "valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file=/dev/null '" +
                    std::string(self) + "' --rounds " + std::to_string(n) + " " + std::to_string(rounds) +
                    " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  char line[512];
  long long collected = -1;
  while (std::fgets(line, sizeof line, p)) {
    const char* c = std::strstr(line, "Collected : ");
    if (c) collected = std::atoll(c + std::strlen("Collected : "));
  }
  if (pclose(p) != 0) return -1;
  return collected;
}

}  // namespace

int main(int argc, char** argv) {
  Typing::init_modules();
  if (argc == 4 && std::strcmp(argv[1], "--rounds") == 0) {
    measured_rounds(std::atoi(argv[2]), std::atoi(argv[3]));
    return 0;
  }
  const int n = 100000, rounds = 20, cg_rounds = 4;
  double t1 = best_ns_per_change(n, rounds), t2 = best_ns_per_change(2 * n, rounds);
  std::printf("undo log, %d and %d nodes (2 logged changes each), best of %d rounds\n", n, 2 * n, rounds);
  std::printf("time per change: %.2f ns and %.2f ns (ratio %.2f)\n", t1, t2, t2 / t1);
  long long i1 = callgrind_instructions(argv[0], n, cg_rounds);
  long long i2 = callgrind_instructions(argv[0], 2 * n, cg_rounds);
  std::printf("undo_log_ns_per_change: %.2f ns\n", t1);
  if (i1 < 0 || i2 < 0) {
    std::printf("undo_log_instructions_per_change: unavailable (valgrind not found)\n");
    return 0;
  }
  double c1 = (double)i1 / (2.0 * n * cg_rounds), c2 = (double)i2 / (4.0 * n * cg_rounds);
  std::printf("instructions per change: %.2f and %.2f (ratio %.3f)\n", c1, c2, c2 / c1);
  std::printf("undo_log_instructions_per_change: %.2f instructions\n", c1);
  return 0;
}
