// Inclusion of a large signature, as the check of a unit against its
// interface runs it: a generated implementation signature of N items (values,
// abstract types, variants, exceptions and small sub-modules, in a cycle)
// against an interface that declares every type and module again under its
// own identifiers and every other value, so that every substitution, type
// test and sub-module check runs and the coercion is a real selection. Timed
// at N and 2N (alternating rounds, best of each) with the growth ratio.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "typing/types/btype.h"
#include "typing/modules/includemod.h"
#include "typing/types/init.h"
#include "typing/types/predef.h"

using namespace Types;
using clock_type = std::chrono::steady_clock;

namespace {

double seconds_since(clock_type::time_point t0) {
  return std::chrono::duration<double>(clock_type::now() - t0).count();
}

type_expr* gen(const type_desc* d) { return Btype::new_generic_type(d); }
type_expr* arrow(type_expr* a, type_expr* b) { return gen(Tarrow("", a, b, Cok())); }

type_declaration* decl(int arity) {
  auto* d = Arena::make<type_declaration>();
  for (int i = 0; i < arity; ++i) d->type_params.push_back(Btype::new_generic_var());
  d->type_arity = arity;
  d->type_variance.assign(arity, {true, true, true});
  return d;
}

// Item k of a signature; INTERFACE keeps every other value.
void add_item(signature& sg, int k, bool interface) {
  std::string s = std::to_string(k);
  switch (k % 5) {
    case 0: {
      type_expr* a = Btype::new_generic_var();
      if (interface && k % 10 == 0) return;
      sg.push_back(Tsig_value(Ident::create_fresh("value_" + s),
                              make_value(arrow(a, arrow(Predef::int_type, a)), Val_reg())));
      return;
    }
    case 1: sg.push_back(Tsig_type(Ident::create_fresh("t_" + s), decl(1), rec_status::Trec_not)); return;
    case 2: {
      type_declaration* d = decl(0);
      d->type_kind.tag = type_kind_tag::Type_variant;
      d->type_kind.constructors = {{"A", {}}, {"B", {Predef::int_type, Predef::string_type}}};
      sg.push_back(Tsig_type(Ident::create_fresh("v_" + s), d, rec_status::Trec_not));
      return;
    }
    case 3:
      sg.push_back(Tsig_exception(Ident::create_fresh("E_" + s),
                                  Arena::make<exception_declaration>(type_list{Predef::int_type})));
      return;
    default: {
      signature inner{Tsig_type(Ident::create_fresh("t"), decl(0), rec_status::Trec_not),
                      Tsig_value(Ident::create_fresh("x"), make_value(Predef::int_type, Val_reg()))};
      sg.push_back(Tsig_module(Ident::create_fresh("M_" + s), Tmty_signature(inner),
                               rec_status::Trec_not));
    }
  }
}

signature make(int n, bool interface) {
  signature sg;
  for (int k = 0; k < n; ++k) add_item(sg, k, interface);
  return sg;
}

double measure(const signature& impl, const signature& intf, double best) {
  auto t0 = clock_type::now();
  const Typedtree::module_coercion* c =
      Includemod::check_unit_against_interface("m.ml", impl, "m.mli", intf);
  double t = seconds_since(t0);
  if (c->tag != Typedtree::module_coercion_tag::Tcoerce_structure) std::printf("unexpected\n");
  return std::min(best, t);
}

}  // namespace

int main(int argc, char** argv) {
  Typing::init_modules();
  int n = argc > 1 ? std::atoi(argv[1]) : 10000;
  int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
  signature impl1 = make(n, false), intf1 = make(n, true);
  signature impl2 = make(2 * n, false), intf2 = make(2 * n, true);
  double a = 1e9, b = 1e9;
  for (int r = 0; r < rounds; ++r) {
    a = measure(impl1, intf1, a);
    b = measure(impl2, intf2, b);
  }
  std::printf("items %d: %.4f s\n", n, a);
  std::printf("items %d: %.4f s\n", 2 * n, b);
  std::printf("includemod_unit_10k: %.4f s\n", a);
  std::printf("includemod_us_per_item: %.2f us\n", 1e6 * a / n);
  std::printf("includemod_growth_2x: %.2f ratio\n", b / a);
  return 0;
}
