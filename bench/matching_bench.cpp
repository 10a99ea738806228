// The pattern-matching compiler on large matchings, each at a size and its
// double: a match of 1,000 and of 10,000 constructor cases (200 of them
// with an argument, the others constant), matchings of 200 and of 2,000
// rows of 8-column tuples (each row an integer in one column among
// wildcards), and a match of 50 clauses with deep or-patterns. The sources
// are typed once, outside the clock; what is timed is the compilation of
// the clauses into Lambda (best of several runs). Each prints its time, the
// size of the Lambda made (its nodes) and the ratio of the double's time to
// the size's; and, for all but the largest constructor match, under
// callgrind, the instructions per clause of the compilation alone (a run
// that types and compiles less one that only types, over the clauses) at
// the size and its double, with the ratio of the two counts.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bytecomp/lambda.h"
#include "bytecomp/matching.h"
#include "parsing/parse.h"
#include "typing/types/init.h"
#include "typing/modules/typemod.h"
#include "utils/format.h"
#include "utils/lexing.h"

namespace {

using clock_type = std::chrono::steady_clock;

// A type has at most 246 constructors with arguments (their block tags):
// the first 200 odd-numbered constructors take one, the others none.
bool with_arg(int i) { return i % 2 == 1 && i < 400; }
std::string constructors(int n) {
  std::string s = "type t =";
  for (int i = 0; i < n; i++) s += (i ? " | C" : " C") + std::to_string(i) + (with_arg(i) ? " of int" : "");
  s += "\nlet f = function\n";
  for (int i = 0; i < n; i++)
    s += "  | C" + std::to_string(i) + (with_arg(i) ? " x" : "") + " -> " + std::to_string(i) + "\n";
  return s;
}

std::string tuples(int n) {
  std::string s = "let f = function\n";
  for (int i = 0; i < n; i++) {
    s += "  | (";
    for (int c = 0; c < 8; c++) s += (c ? ", " : "") + (c == i % 8 ? std::to_string(i) : std::string("_"));
    s += ") -> " + std::to_string(i) + "\n";
  }
  s += "  | _ -> -1\n";
  return s;
}

// Clause i: a pair of a variant value and an integer, each an or-pattern
// nested three deep.
std::string deep_ors(int n) {
  std::string s = "type u = A of v | B of v | C of int\nand v = D of int | E of int | F\n";
  s += "let f = function\n";
  for (int i = 0; i < n; i++) {
    std::string k = std::to_string(i), k1 = std::to_string(i + 1000), k2 = std::to_string(i + 2000);
    s += "  | ((A (D " + k + " | E " + k1 + ") | B (D (" + k1 + " | " + k2 + ") | F) | C (" + k + " | " + k2 +
         ")), (" + k + " | " + k1 + " | " + k2 + ")) -> " + k + "\n";
  }
  s += "  | _ -> -1\n";
  return s;
}

struct typed {
  Matching::clause_list cases;
  Typedtree::partial part;
  Location::t loc;
};

typed type_source(const std::string& text) {
  Lexing::lexbuf lb = Lexing::from_string(text);
  Parsetree::structure ast = Parse::implementation(lb);
  // The warnings of the large sources go nowhere.
  std::fflush(stderr);
  int saved = dup(2);
  int null = open("/dev/null", O_WRONLY);
  dup2(null, 2);
  Typedtree::structure str = std::get<0>(Typemod::type_toplevel_structure(Env::initial_env, ast));
  Format::err_formatter().print_flush();
  std::fflush(stderr);
  dup2(saved, 2);
  close(null);
  close(saved);
  typed r{};
  for (const Typedtree::structure_item* it : str) {
    if (it->tag != Typedtree::structure_item_tag::Tstr_value) continue;
    const Typedtree::expression* e = it->bindings[0].second;
    r.part = e->exp_desc.part;
    r.loc = e->exp_loc;
    int k = 0;
    for (const auto& c : e->exp_desc.cases) r.cases.emplace_back(c.first, Lambda::Lconst(Lambda::Const_int(k++)));
  }
  return r;
}

long nodes(Lambda::term t) {
  long n = 1;
  for (Lambda::term s : Lambda::subterms(t)) n += nodes(s);
  return n;
}

struct measure {
  double seconds;
  long size;
};

// The Lambda's size is counted outside the clock, and not at all for the
// callgrind runs (count_nodes false), whose counts are the compilation's.
measure compile(const typed& m, int runs, bool count_nodes = true) {
  Ident::t* param = Ident::create_fresh("param");
  double best = 1e30;
  long size = 0;
  for (int r = 0; r < runs; r++) {
    auto t0 = clock_type::now();
    Lambda::term t = Matching::for_function(m.loc, nullptr, Lambda::Lvar(param), m.cases, m.part);
    double s = std::chrono::duration<double>(clock_type::now() - t0).count();
    if (s < best) best = s;
    if (r == 0 && count_nodes) size = nodes(t);
  }
  return {best, size};
}

struct workload {
  const char* name;
  std::string (*source)(int);
  int size;
  int runs;
};
const workload workloads[] = {
    {"constructors_1000", constructors, 1000, 5},
    {"constructors_10000", constructors, 10000, 3},
    {"tuples_200", tuples, 200, 5},
    {"tuples_2000", tuples, 2000, 3},
    {"deep_ors_50", deep_ors, 50, 5},
};

const workload* find(const char* name) {
  for (const workload& w : workloads)
    if (std::strcmp(w.name, name) == 0) return &w;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  Typing::init_modules();
  // `--one NAME N K`: type that workload at N clauses and compile it K
  // times (the callgrind runs).
  if (argc == 5 && std::strcmp(argv[1], "--one") == 0) {
    const workload* w = find(argv[2]);
    if (!w) return 1;
    typed m = type_source(w->source(std::atoi(argv[3])));
    if (std::atoi(argv[4]) > 0) compile(m, std::atoi(argv[4]), false);
    return 0;
  }
  // Names on the command line choose the workloads (all by default).
  auto chosen = [&](const char* name) {
    if (argc < 2) return true;
    for (int i = 1; i < argc; i++)
      if (std::strcmp(argv[i], name) == 0) return true;
    return false;
  };
  for (const workload& w : workloads) {
    if (!chosen(w.name)) continue;
    typed m1 = type_source(w.source(w.size));
    typed m2 = type_source(w.source(2 * w.size));
    measure a = compile(m1, w.runs), b = compile(m2, w.runs);
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "%s: %.3f ms\n%s_lambda_nodes: %ld nodes\n%s_double: %.3f ms\n%s_double_lambda_nodes: %ld nodes\n"
                  "%s_doubling_ratio: %.2f x",
                  w.name, a.seconds * 1e3, w.name, a.size, w.name, b.seconds * 1e3, w.name, b.size, w.name,
                  b.seconds / a.seconds);
    std::printf("%s\n", buf);
    std::fflush(stdout);
  }
  // Instructions per clause of the compilation, when valgrind is there, and
  // the ratio of the double's instructions to the size's.
  for (const workload& w : {workloads[0], workloads[2], workloads[3], workloads[4]}) {
    if (!chosen(w.name)) continue;
    long long counts[2] = {-1, -1};
    for (int k = 0; k < 2; k++) {
      int n = (k + 1) * w.size;
      std::string base = std::string("--one ") + w.name + " " + std::to_string(n);
      long long typed_only = Bench::callgrind_count(argv[0], base + " 0");
      long long compiled = Bench::callgrind_count(argv[0], base + " 1");
      if (typed_only < 0 || compiled < 0) continue;
      counts[k] = compiled - typed_only;
      std::printf("%s_at_%d_instructions_per_clause: %lld instructions\n", w.name, n, counts[k] / n);
      std::fflush(stdout);
    }
    if (counts[0] > 0 && counts[1] > 0)
      std::printf("%s_instructions_doubling_ratio: %.2f x\n", w.name, static_cast<double>(counts[1]) / counts[0]);
  }
  return 0;
}
