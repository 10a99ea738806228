// Speed of expression typing: generates a program of 100,000 lines of
// ordinary code (recursive and labelled functions, matches, records with
// `with', variants, polymorphic variants, exceptions, loops, local lets,
// arrays, lazy values), parses it, types its items in order as the
// structure typer does, and prints every inferred signature to /dev/null.
// It reports the time of each phase and their sum. The types and operators
// the program uses are declared in its environment before it runs.
//   typecore_bench [lines]
//   typecore_bench --deep N   (a list literal and a sequence of N elements:
//                              the depth the compiler's stack must hold)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "parsing/parse.h"
#include "tests/unit/typing/type_reader.h"
#include "typing/types/init.h"
#include "typing/print/printtyp.h"
#include "bench/bench_support.h"
#include "typing/core/typecore.h"
#include "utils/format.h"
#include "utils/lexing.h"
#include "utils/warnings.h"

namespace {

using namespace Types;

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

void add_value(Type_reader::reader& r, const char* name, const char* type) {
  type_expr* t = r.scheme(type);
  r.vars.clear();
  r.env = Env::add_value_by_ident(Ident::create_fresh(name), make_value(t, Val_reg()), r.env);
}

}  // namespace

int main(int argc, char** argv) {
  bool deep = argc > 2 && std::string(argv[1]) == "--deep";
  int lines = deep ? 0 : argc > 1 ? std::atoi(argv[1]) : 100000;
  Typing::init_modules();
  Warnings::parse_options(false, "a");
  Type_reader::reader r;
  r.declare("type r = { a : int; b : string; c : int list } and 'a v = A | B of int * 'a | C of r");
  for (const char* op : {"+", "-"}) add_value(r, op, "int -> int -> int");
  for (const char* op : {"=", "<"}) add_value(r, op, "'a -> 'a -> bool");
  add_value(r, "raise", "exn -> 'a");
  add_value(r, "ignore", "'a -> unit");
  std::string src;
  for (int n = 0; n * Bench::ordinary_block_lines < lines; ++n) Bench::ordinary_block(src, n);
  if (deep) {
    int n = std::atoi(argv[2]);
    src += "let l = [";
    for (int i = 0; i < n; ++i) src += "1;";
    src += "]\nlet s () = ";
    for (int i = 0; i < n; ++i) src += "ignore 1; ";
    src += "()\n";
  }

  auto t0 = std::chrono::steady_clock::now();
  Lexing::lexbuf lb = Lexing::from_string(src);
  Parsetree::structure str = Parse::implementation(lb);
  double parse = seconds_since(t0);

  auto t1 = std::chrono::steady_clock::now();
  Env::env env = r.env;
  std::vector<std::pair<Ident::t*, Env::env>> bound;
  for (const Parsetree::structure_item* item : str) {
    Ctype::init_definition_level(Ident::stamp_counter() + 1);
    const auto& v = Parsetree::as<Parsetree::Pstr_value>(item->pstr_desc);
    auto [bindings, env2] = Typecore::type_let_bindings(env, nullptr, v.rec, v.bindings);
    env = env2;
    for (Ident::t* id : Typedtree::bound_idents_of_bindings(bindings)) bound.emplace_back(id, env);
  }
  Typecore::run_delayed_checks();
  double typing = seconds_since(t1);

  auto t2 = std::chrono::steady_clock::now();
  std::FILE* null = std::fopen("/dev/null", "w");
  {
    Format::formatter ppf(null);
    for (const auto& [id, e] : bound) {
      Format::fprintf(ppf, "val %s : %a@.", id->name, Printtyp::print_type_scheme,
                      Env::find_value_by_path(Path::Pident(id), e)->val_type);
    }
  }
  std::fclose(null);
  double printing = seconds_since(t2);

  std::printf("typecore_bench: %zu lines, %zu bindings\n", static_cast<size_t>(lines), bound.size());
  std::printf("  parse    %.3f s\n  typing   %.3f s\n  printing %.3f s\n  total    %.3f s\n", parse,
              typing, printing, parse + typing + printing);
  return 0;
}
