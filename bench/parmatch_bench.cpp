// The match analyses on large matchings: a match of 2,000 constant
// constructors (exhaustive, no unused case), and matchings of 200 rows of
// 8-column tuples: one whose rows hold one integer each among wildcards
// (every earlier row is compatible with every later one: the worst case of
// the unused-case check), and one whose rows hold a constant in every
// column. Each is checked for exhaustiveness and unused cases; the warnings
// go nowhere. Then the small matchings of an ordinary program (a variant
// of three constructors, integers with a catch-all, a constructor and a
// catch-all), checked 1,000 and 2,000 times over, and the instructions
// callgrind counts per such matching (the difference of the two runs, so
// that start-up is left out).
#include <algorithm>
#include <chrono>
#include <iterator>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "typing/types/btype.h"
#include "typing/types/ctype.h"
#include "typing/types/datarepr.h"
#include "typing/types/init.h"
#include "typing/match/parmatch.h"
#include "typing/types/predef.h"
#include "utils/format.h"

using namespace Types;
using namespace Typedtree;
using clock_type = std::chrono::steady_clock;

namespace {

Env::env env;

const pattern* mk(pattern_desc d, type_expr* ty) {
  return Arena::make<pattern>(pattern{std::move(d), Location::none, ty, env});
}
const pattern* wild(type_expr* ty) { return mk(pattern_desc{}, ty); }
const pattern* cint(int n) {
  pattern_desc d;
  d.tag = pattern_tag::Tpat_constant;
  d.constant = Asttypes::constant::of_int(n);
  return mk(d, Predef::int_type);
}
const pattern* tuple(const Parmatch::pattern_list& ps) {
  pattern_desc d;
  d.tag = pattern_tag::Tpat_tuple;
  d.pats = ps;
  type_list tys(ps.size(), Predef::int_type);
  return mk(d, Ctype::new_type(Ttuple(tys)));
}

using matchings = std::vector<case_list>;

// Checks each matching ROUNDS times over.
double run(const matchings& ms, int rounds) {
  auto t0 = clock_type::now();
  for (int r = 0; r < rounds; ++r)
    for (const case_list& cases : ms) {
      Parmatch::check_partial(Location::none, cases);
      Parmatch::check_unused(env, cases);
    }
  return std::chrono::duration<double, std::milli>(clock_type::now() - t0).count();
}

// A variant type of the given constructors, added to the environment, and
// one pattern per constructor with wildcard arguments.
struct variant_type {
  type_expr* ty;
  std::vector<const pattern*> patterns;
};

variant_type declare_variant(const char* name, const std::vector<constructor_decl>& constructors) {
  Ident::t* id = Ident::create_fresh(name);
  auto* decl = Arena::make<type_declaration>();
  decl->type_arity = 0;
  decl->type_manifest = nullptr;
  decl->type_kind.tag = type_kind_tag::Type_variant;
  decl->type_kind.constructors = constructors;
  env = Env::add_type_by_ident(id, decl, env);
  variant_type v{Ctype::new_constructor_type(Path::Pident(id), {}), {}};
  for (const auto& [n, c] :
       Datarepr::constructor_descriptions(v.ty, decl->type_kind.constructors, Asttypes::private_flag::Public)) {
    pattern_desc d;
    d.tag = pattern_tag::Tpat_construct;
    d.cstr = c;
    for (std::size_t i = 0; i < c->cstr_args.size(); ++i) d.pats.push_back(wild(Predef::int_type));
    v.patterns.push_back(mk(d, v.ty));
  }
  return v;
}

matchings constructors(int n) {
  std::vector<constructor_decl> cs;
  for (int i = 0; i < n; ++i) cs.push_back({"K" + std::to_string(i), {}});
  case_list cases;
  for (const pattern* p : declare_variant("big", cs).patterns) cases.emplace_back(p, nullptr);
  return {cases};
}

// The shapes of small matching an ordinary program has most:
// "A | B (_, _) | C _", "0 | 1 | _" and "C _ | _".
matchings ordinary() {
  type_list pair{Predef::int_type, Predef::int_type};
  variant_type v = declare_variant("t", {{"A", {}}, {"B", pair}, {"C", {Predef::int_type}}});
  const pattern *a = v.patterns[0], *b = v.patterns[1], *c = v.patterns[2];
  return {
      {{a, nullptr}, {b, nullptr}, {c, nullptr}},
      {{cint(0), nullptr}, {cint(1), nullptr}, {wild(Predef::int_type), nullptr}},
      {{c, nullptr}, {wild(v.ty), nullptr}},
  };
}

matchings sparse_tuples(int rows, int cols) {
  case_list cases;
  for (int i = 0; i < rows; ++i) {
    Parmatch::pattern_list ps;
    for (int j = 0; j < cols; ++j) ps.push_back(j == i % cols ? cint(i) : wild(Predef::int_type));
    cases.emplace_back(tuple(ps), nullptr);
  }
  return {cases};
}

matchings dense_tuples(int rows, int cols) {
  case_list cases;
  for (int i = 0; i < rows; ++i) {
    Parmatch::pattern_list ps;
    for (int j = 0; j < cols; ++j) ps.push_back(cint((i >> j) % 3));
    cases.emplace_back(tuple(ps), nullptr);
  }
  return {cases};
}

// One case whose pattern is an or-pattern of n integers, nested to the
// right, then a catch-all.
matchings long_or(int n) {
  Location::t loc = Location::none;
  loc.loc_ghost = false;  // alternatives from the source: each one is checked
  auto located = [&loc](const pattern* q) { return Arena::make<pattern>(pattern{q->pat_desc, loc, q->pat_type, env}); };
  const pattern* p = located(cint(n - 1));
  for (int i = n - 2; i >= 0; --i) {
    pattern_desc d;
    d.tag = pattern_tag::Tpat_or;
    d.sub = located(cint(i));
    d.sub2 = p;
    p = Arena::make<pattern>(pattern{d, loc, Predef::int_type, env});
  }
  return {{{p, nullptr}, {wild(Predef::int_type), nullptr}}};
}

struct workload {
  const char* name;
  matchings (*make)();
  int rounds = 1;
};

constexpr int ordinary_rounds = 1000;

const workload workloads[] = {
    {"constructors_2000", [] { return constructors(2000); }},
    {"constructors_4000", [] { return constructors(4000); }},
    {"sparse_200x8", [] { return sparse_tuples(200, 8); }},
    {"sparse_400x8", [] { return sparse_tuples(400, 8); }},
    {"constants_200x8", [] { return dense_tuples(200, 8); }},
    {"constants_400x8", [] { return dense_tuples(400, 8); }},
    {"ordinary_1000", ordinary, ordinary_rounds},
    {"ordinary_2000", ordinary, 2 * ordinary_rounds},
    {"or_2000", [] { return long_or(2000); }},
};

}  // namespace

// With a workload's name, runs that one alone once (for instruction
// counts under callgrind); otherwise each one, best of three, then the
// ratio of each size to its double.
int main(int argc, char** argv) {
  Typing::init_modules();
  env = Env::initial_env;
  Format::pp_set_formatter_output_functions(Format::err_formatter(), [](const char*, size_t, size_t) {}, [] {});
  if (argc > 1) {
    for (const workload& w : workloads)
      if (std::string(argv[1]) == w.name) {
        std::printf("%s: %.2f ms\n", w.name, run(w.make(), w.rounds));
        return 0;
      }
    std::fprintf(stderr, "parmatch_bench: no workload %s\n", argv[1]);
    return 2;
  }
  double best[std::size(workloads)];
  for (std::size_t i = 0; i < std::size(workloads); ++i) {
    matchings ms = workloads[i].make();
    best[i] = run(ms, workloads[i].rounds);
    for (int k = 0; k < 2; ++k) best[i] = std::min(best[i], run(ms, workloads[i].rounds));
  }
  for (std::size_t i = 0; i < std::size(workloads); ++i) std::printf("%s: %.2f ms\n", workloads[i].name, best[i]);
  for (std::size_t i = 0; i + 1 < std::size(workloads); i += 2)
    std::printf("%s_double_ratio: %.2f\n", workloads[i].name, best[i + 1] / best[i]);
  long long one = Bench::callgrind_count(argv[0], "ordinary_1000");
  long long two = Bench::callgrind_count(argv[0], "ordinary_2000");
  if (one > 0 && two > 0)
    std::printf("ordinary_instructions: %.0f instructions/match\n",
                static_cast<double>(two - one) / (ordinary_rounds * ordinary().size()));
  return 0;
}
