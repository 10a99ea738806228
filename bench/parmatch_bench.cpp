// The match analyses on large matchings: a match of 2,000 constant
// constructors (exhaustive, no unused case), and matchings of 200 rows of
// 8-column tuples: one whose rows hold one integer each among wildcards
// (every earlier row is compatible with every later one: the worst case of
// the unused-case check), and one whose rows hold a constant in every
// column. Each is checked for exhaustiveness and unused cases; the warnings
// go nowhere.
#include <algorithm>
#include <chrono>
#include <iterator>
#include <cstdio>
#include <string>

#include "typing/btype.h"
#include "typing/ctype.h"
#include "typing/datarepr.h"
#include "typing/init.h"
#include "typing/parmatch.h"
#include "typing/predef.h"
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

double run(const case_list& cases) {
  auto t0 = clock_type::now();
  Parmatch::check_partial(Location::none, cases);
  Parmatch::check_unused(env, cases);
  return std::chrono::duration<double, std::milli>(clock_type::now() - t0).count();
}

case_list constructors(int n) {
  Ident::t* id = Ident::create_fresh("big");
  auto* decl = Arena::make<type_declaration>();
  decl->type_arity = 0;
  decl->type_manifest = nullptr;
  decl->type_kind.tag = type_kind_tag::Type_variant;
  for (int i = 0; i < n; ++i) decl->type_kind.constructors.push_back({"K" + std::to_string(i), {}});
  env = Env::add_type_by_ident(id, decl, env);
  type_expr* ty = Ctype::new_constructor_type(Path::Pident(id), {});
  case_list cases;
  for (const auto& [name, c] : Datarepr::constructor_descriptions(ty, decl->type_kind.constructors,
                                                                   Asttypes::private_flag::Public)) {
    pattern_desc d;
    d.tag = pattern_tag::Tpat_construct;
    d.cstr = c;
    cases.emplace_back(mk(d, ty), nullptr);
  }
  return cases;
}

case_list sparse_tuples(int rows, int cols) {
  case_list cases;
  for (int i = 0; i < rows; ++i) {
    Parmatch::pattern_list ps;
    for (int j = 0; j < cols; ++j) ps.push_back(j == i % cols ? cint(i) : wild(Predef::int_type));
    cases.emplace_back(tuple(ps), nullptr);
  }
  return cases;
}

case_list dense_tuples(int rows, int cols) {
  case_list cases;
  for (int i = 0; i < rows; ++i) {
    Parmatch::pattern_list ps;
    for (int j = 0; j < cols; ++j) ps.push_back(cint((i >> j) % 3));
    cases.emplace_back(tuple(ps), nullptr);
  }
  return cases;
}

// One case whose pattern is an or-pattern of n integers, nested to the
// right, then a catch-all.
case_list long_or(int n) {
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
  return {{p, nullptr}, {wild(Predef::int_type), nullptr}};
}

struct workload {
  const char* name;
  case_list (*make)();
};

const workload workloads[] = {
    {"constructors_2000", [] { return constructors(2000); }},
    {"constructors_4000", [] { return constructors(4000); }},
    {"sparse_200x8", [] { return sparse_tuples(200, 8); }},
    {"sparse_400x8", [] { return sparse_tuples(400, 8); }},
    {"constants_200x8", [] { return dense_tuples(200, 8); }},
    {"constants_400x8", [] { return dense_tuples(400, 8); }},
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
        std::printf("%s: %.2f ms\n", w.name, run(w.make()));
        return 0;
      }
    std::fprintf(stderr, "parmatch_bench: no workload %s\n", argv[1]);
    return 2;
  }
  double best[std::size(workloads)];
  for (std::size_t i = 0; i < std::size(workloads); ++i) {
    case_list cases = workloads[i].make();
    best[i] = run(cases);
    for (int k = 0; k < 2; ++k) best[i] = std::min(best[i], run(cases));
  }
  for (std::size_t i = 0; i < std::size(workloads); ++i) std::printf("%s: %.2f ms\n", workloads[i].name, best[i]);
  for (std::size_t i = 0; i + 1 < std::size(workloads); i += 2)
    std::printf("%s_double_ratio: %.2f\n", workloads[i].name, best[i + 1] / best[i]);
  return 0;
}
