// Reading and looking up a large compiled interface: a unit with thousands
// of values, types with constructors and labels, exceptions and submodules
// is written once, then read back (file, decoding, components) and queried
// by long identifier. Reading counts from the file to the built components,
// which is what a compilation that opens the unit waits for.
//
// Then the environment of a long unit: values bound one after the other at
// top level (each binding, its time and the arena bytes it takes), a few
// locals bound on top of the big environment and dropped, as a function body
// does, and unqualified lookups of recent and old names, at N and 2N values.
// Then making identifiers, and last the identifier tables alone against the
// name-ordered tree they replaced (Ident::baseline), on the same bindings and
// lookups, alternating.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "typing/types/btype.h"
#include "typing/env/env.h"
#include "typing/types/init.h"
#include "typing/types/predef.h"
#include "tests/unit/typing/ident_tree_model.h"
#include "utils/config.h"

using namespace Types;
using clock_type = std::chrono::steady_clock;

namespace {

double seconds_since(clock_type::time_point t0) {
  return std::chrono::duration<double>(clock_type::now() - t0).count();
}

signature big_signature(int n) {
  signature sg;
  type_expr* fn = Btype::new_generic_type(
      Tarrow("", Predef::int_type, Btype::new_generic_type(Tarrow("", Predef::string_type, Predef::int_type, Cok())),
             Cok()));
  for (int i = 0; i < n; ++i) {
    std::string k = std::to_string(i);
    sg.push_back(Tsig_value(Ident::create_fresh("v" + k), make_value(fn, Val_reg())));
    if (i % 4 == 0) {
      auto* d = Arena::make<type_declaration>(type_declaration{{}, 0, {}, nullptr, {}});
      d->type_kind.tag = type_kind_tag::Type_variant;
      d->type_kind.constructors = {{"A" + k, {}}, {"B" + k, {Predef::int_type}}};
      sg.push_back(Tsig_type(Ident::create_fresh("t" + k), d, rec_status::Trec_not));
    }
    if (i % 8 == 0) {
      auto* d = Arena::make<type_declaration>(type_declaration{{}, 0, {}, nullptr, {}});
      d->type_kind.tag = type_kind_tag::Type_record;
      d->type_kind.labels = {{"fa" + k, Asttypes::mutable_flag::Immutable, Predef::int_type},
                             {"fb" + k, Asttypes::mutable_flag::Mutable, Predef::float_type}};
      sg.push_back(Tsig_type(Ident::create_fresh("r" + k), d, rec_status::Trec_not));
    }
    if (i % 16 == 0)
      sg.push_back(Tsig_exception(Ident::create_fresh("E" + k),
                                  Arena::make<exception_declaration>(type_list{Predef::string_type})));
    if (i % 64 == 0) {
      signature inner{Tsig_value(Ident::create_fresh("w"), make_value(fn, Val_reg()))};
      sg.push_back(Tsig_module(Ident::create_fresh("M" + k), Tmty_signature(inner), rec_status::Trec_not));
    }
  }
  return sg;
}

value_description* some_value() {
  static value_description* v = make_value(Predef::int_type, Val_reg());
  return v;
}

// A top level of N values, with locals bound and looked up on top of it.
void big_scope(int n) {
  std::vector<Ident::t*> ids;
  for (int i = 0; i < n; ++i) ids.push_back(Ident::create_fresh("x" + std::to_string(i)));
  Env::env e = Env::initial_env;
  std::size_t bytes0 = Arena::bytes_used();
  auto t0 = clock_type::now();
  for (Ident::t* id : ids) e = Env::add_value_by_ident(id, some_value(), e);
  // The first lookup past the newest values folds them into the table's
  // index: part of what the bindings cost.
  Env::lookup_value_by_longident(Longident::Lident("x0"), e);
  double bind_ns = seconds_since(t0) * 1e9 / n;
  double bind_bytes = double(Arena::bytes_used() - bytes0) / n;

  Ident::t* locals[3] = {Ident::create_fresh("a"), Ident::create_fresh("b"), Ident::create_fresh("x1")};
  const int bodies = 100000;
  long found = 0;
  bytes0 = Arena::bytes_used();
  t0 = clock_type::now();
  for (int r = 0; r < bodies; ++r) {
    Env::env body = e;
    for (Ident::t* id : locals) body = Env::add_value_by_ident(id, some_value(), body);
    found += Env::find_value_by_path(Path::Pident(locals[0]), body) != nullptr;
  }
  double local_ns = seconds_since(t0) * 1e9 / (3.0 * bodies);
  double local_bytes = double(Arena::bytes_used() - bytes0) / (3.0 * bodies);

  std::vector<const Longident::t*> names;
  for (int i = 0; i < 1000; ++i) names.push_back(Longident::Lident("x" + std::to_string((i * 7919) % n)));
  t0 = clock_type::now();
  const int reps = 100;
  for (int r = 0; r < reps; ++r)
    for (const auto* l : names) found += Env::lookup_value_by_longident(l, e).second != nullptr;
  double lookup_ns = seconds_since(t0) * 1e9 / (double(reps) * names.size());
  std::printf("scope of %d values: bind %.1f ns and %.0f bytes each; locals %.1f ns and %.0f bytes each; "
              "lookup %.1f ns each%s\n",
              n, bind_ns, bind_bytes, local_ns, local_bytes, lookup_ns, found > 0 ? "" : " (nothing found)");
  std::printf("env_bind_%d_values: %.1f ns/binding\n", n, bind_ns);
  std::printf("env_bind_%d_values_memory: %.0f bytes/binding\n", n, bind_bytes);
  std::printf("env_lookup_%d_values: %.1f ns/lookup\n", n, lookup_ns);
}

struct table_cost {
  double bind_ns, bind_bytes, lookup_ns;
};

// N bindings (with the hashed table's index), then lookups of 1000 names,
// in the hashed table or the tree.
template <bool hashed>
table_cost table_run(const std::vector<Ident::t*>& ids) {
  Ident::tbl<int> t = nullptr;
  Ident::baseline::tbl<int> tree = nullptr;
  std::size_t bytes0 = Arena::bytes_used();
  auto t0 = clock_type::now();
  for (Ident::t* id : ids) {
    if constexpr (hashed) t = Ident::table_add(id, 0, t);
    else tree = Ident::baseline::add<int>(id, 0, tree);
  }
  // The hashed table folds its bindings into its index when a lookup first
  // reaches past the newest ones: that lookup is part of the binding's cost.
  if constexpr (hashed) Ident::table_find_name_opt<int>(ids.front()->name, t);
  table_cost c{seconds_since(t0) * 1e9 / ids.size(), double(Arena::bytes_used() - bytes0) / ids.size(), 0};
  long found = 0;
  const int lookups = 200000;
  t0 = clock_type::now();
  for (int i = 0; i < lookups; ++i) {
    const std::string& name = ids[(i * 7919u) % ids.size()]->name;
    if constexpr (hashed) found += Ident::table_find_name_opt<int>(name, t) != nullptr;
    else found += Ident::baseline::find<int>(name, tree) != nullptr;
  }
  c.lookup_ns = seconds_since(t0) * 1e9 / lookups;
  if (found != lookups) std::printf("table_run: %ld of %d found\n", found, lookups);
  return c;
}

void tables_against_tree(int n) {
  std::vector<Ident::t*> ids;
  for (int i = 0; i < n; ++i) ids.push_back(Ident::create_fresh("x" + std::to_string(i)));
  table_cost best[2] = {{1e9, 0, 1e9}, {1e9, 0, 1e9}};
  for (int round = 0; round < 5; ++round) {
    table_cost c[2] = {table_run<true>(ids), table_run<false>(ids)};
    for (int k = 0; k < 2; ++k) {
      best[k].bind_ns = std::min(best[k].bind_ns, c[k].bind_ns);
      best[k].lookup_ns = std::min(best[k].lookup_ns, c[k].lookup_ns);
      best[k].bind_bytes = c[k].bind_bytes;
    }
  }
  std::printf("ident tables of %d names: bind %.1f ns and %.0f bytes (tree %.1f ns and %.0f bytes), "
              "lookup %.1f ns (tree %.1f ns)\n",
              n, best[0].bind_ns, best[0].bind_bytes, best[1].bind_ns, best[1].bind_bytes, best[0].lookup_ns,
              best[1].lookup_ns);
  std::printf("ident_table_%d_bind_ratio: %.2f of the tree's time\n", n, best[0].bind_ns / best[1].bind_ns);
  std::printf("ident_table_%d_lookup_ratio: %.2f of the tree's time\n", n, best[0].lookup_ns / best[1].lookup_ns);
}

// Making N identifiers of short names (fresh ones, then copies of them
// under fresh stamps, as opening a signature or renaming a functor's
// parameters does), best of five rounds.
void identifier_creation(int n) {
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) names.push_back((i % 3 == 0 ? "x" : i % 3 == 1 ? "len" : "make_") + std::to_string(i % 1000));
  std::vector<Ident::t*> ids(n);
  double best_create = 1e9, best_copy = 1e9;
  for (int round = 0; round < 5; ++round) {
    auto t0 = clock_type::now();
    for (int i = 0; i < n; ++i) ids[i] = Ident::create_fresh(names[i]);
    best_create = std::min(best_create, seconds_since(t0) * 1e9 / n);
    t0 = clock_type::now();
    for (int i = 0; i < n; ++i) ids[i] = Ident::with_fresh_stamp(ids[i]);
    best_copy = std::min(best_copy, seconds_since(t0) * 1e9 / n);
  }
  std::printf("identifiers: create_fresh %.1f ns, with_fresh_stamp %.1f ns each (%d names, best of 5)\n", best_create,
              best_copy, n);
  std::printf("ident_create_fresh: %.1f ns/identifier\n", best_create);
  std::printf("ident_with_fresh_stamp: %.1f ns/identifier\n", best_copy);
}

}  // namespace

int main() {
  Typing::init_modules();
  const int n = 5000;
  char dir[] = "/tmp/env_bench_XXXXXX";
  if (!mkdtemp(dir) || chdir(dir) != 0) return 1;
  Config::load_path = {""};
  Env::modtype_inclusion_hook = [](Env::env, const module_type*, const Path::t*, const module_type*) {};

  signature sg = big_signature(n);
  auto t0 = clock_type::now();
  Env::write_interface_file(sg, "Big", "big.zvi", {});
  double write_s = seconds_since(t0);
  std::FILE* f = std::fopen("big.zvi", "rb");
  std::fseek(f, 0, SEEK_END);
  long bytes = std::ftell(f);
  std::fclose(f);

  const int rounds = 20;
  // A unit is usable once it is read and its components are built: both are
  // inside the clock, and the best round is reported beside the mean.
  double read_s = 0, force_s = 0, best_s = 1e9;
  for (int r = 0; r < rounds; ++r) {
    Env::reset_persistent_cache();
    t0 = clock_type::now();
    Env::pers_struct* ps = Env::read_interface_file("Big", "big.zvi");
    double read = seconds_since(t0);
    t0 = clock_type::now();
    ps->ps_comps->force();
    double force = seconds_since(t0);
    read_s += read;
    force_s += force;
    if (read + force < best_s) best_s = read + force;
  }

  std::vector<const Longident::t*> values, types, constrs, labels, nested;
  for (int i = 0; i < n; ++i) {
    std::string k = std::to_string((i * 7919) % n);
    values.push_back(Longident::Ldot(Longident::Lident("Big"), "v" + k));
  }
  for (int i = 0; i < n; i += 4) {
    types.push_back(Longident::Ldot(Longident::Lident("Big"), "t" + std::to_string(i)));
    constrs.push_back(Longident::Ldot(Longident::Lident("Big"), "B" + std::to_string(i)));
  }
  for (int i = 0; i < n; i += 8)
    labels.push_back(Longident::Ldot(Longident::Lident("Big"), "fb" + std::to_string(i)));
  for (int i = 0; i < n; i += 64)
    nested.push_back(Longident::Ldot(Longident::Ldot(Longident::Lident("Big"), "M" + std::to_string(i)), "w"));

  Env::env e = Env::initial_env;
  long found = 0;
  auto measure = [&](const char* what, const std::vector<const Longident::t*>& ls, auto lookup) {
    for (const auto* l : ls) found += lookup(l) != nullptr;  // warm up
    const int reps = 200;
    auto s = clock_type::now();
    for (int r = 0; r < reps; ++r)
      for (const auto* l : ls) found += lookup(l) != nullptr;
    double ns = seconds_since(s) * 1e9 / (double(reps) * ls.size());
    std::printf("lookup %-12s %8.1f ns each\n", what, ns);
  };
  std::printf("interface: %d values, %ld bytes; write %.2f ms\n", n, bytes, write_s * 1e3);
  std::printf("read and build components: best %.2f ms, mean %.2f ms over %d rounds "
              "(mean read %.2f ms, mean components %.2f ms)\n",
              best_s * 1e3, (read_s + force_s) * 1e3 / rounds, rounds, read_s * 1e3 / rounds, force_s * 1e3 / rounds);
  measure("value", values, [&](const Longident::t* l) { return Env::lookup_value_by_longident(l, e).second; });
  measure("type", types, [&](const Longident::t* l) { return Env::lookup_type_by_longident(l, e).second; });
  measure("constructor", constrs, [&](const Longident::t* l) { return Env::lookup_constructor_by_longident(l, e); });
  measure("label", labels, [&](const Longident::t* l) { return Env::lookup_label_by_longident(l, e); });
  measure("nested value", nested, [&](const Longident::t* l) { return Env::lookup_value_by_longident(l, e).second; });
  big_scope(100000);
  big_scope(200000);
  identifier_creation(200000);
  tables_against_tree(100000);
  tables_against_tree(200000);
  std::remove("big.zvi");
  chdir("/");
  rmdir(dir);
  return found > 0 ? 0 : 1;
}
