// Speed of typing by phase, in the compiler's own process: generates a
// program of varied code of N lines (bench/varied_code.h: variants and
// their evaluators, records, signatures and functors, classes, long
// functions, exceptions, polymorphic variants, local modules), parses it,
// opens the library's Pervasives as the compiler does, types the structure
// with the unit typer (its delayed checks included) and prints the inferred
// signature to /dev/null. It reports the time of each phase and their sum,
// and the lines and tokens typed per second; the instruction counts of the
// whole command are typeprog_bench's.
//   typecore_bench [lines]
//   typecore_bench --deep N   (a list literal and a sequence of N elements:
//                              the depth the compiler's stack must hold)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/typing_support.h"
#include "bench/varied_code.h"
#include "parsing/parse.h"
#include "typing/core/typecore.h"
#include "typing/env/env.h"
#include "typing/modules/typemod.h"
#include "typing/print/printtyp.h"
#include "typing/types/ident.h"
#include "typing/types/init.h"
#include "utils/config.h"
#include "utils/format.h"
#include "utils/lexing.h"
#include "utils/warnings.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

int main(int argc, char** argv) {
  bool deep = argc > 2 && std::string(argv[1]) == "--deep";
  int lines = deep ? 0 : argc > 1 ? std::atoi(argv[1]) : 100000;
  std::string src;
  if (deep) {
    int n = std::atoi(argv[2]);
    src += "let l = [";
    for (int i = 0; i < n; ++i) src += "1;";
    src += "]\nlet s () = ";
    for (int i = 0; i < n; ++i) src += "ignore 1; ";
    src += "()\n";
  } else {
    src = Bench::Varied::program(lines);
  }
  long nlines = Bench::count_lines(src), ntokens = Bench::count_tokens(src);

  Typing::init_modules();
  Warnings::parse_options(false, "a");
  Config::load_path = {"", VIRLA_LIBDIR};
  Env::reset_persistent_cache();
  Env::set_current_unit_name("Typecore_bench");

  auto t0 = std::chrono::steady_clock::now();
  Lexing::lexbuf lb = Lexing::from_string(src);
  Parsetree::structure str = Parse::implementation(lb);
  double parse = seconds_since(t0);

  auto t1 = std::chrono::steady_clock::now();
  Ident::reset_stamp_counter();
  Env::env env = Env::open_unit_signature("Pervasives", Env::initial_env);
  double opening = seconds_since(t1);

  auto t2 = std::chrono::steady_clock::now();
  Typecore::reset_delayed_checks();
  auto [items, sg, final_env] = Typemod::type_toplevel_structure(env, str);
  Types::signature simple = Typemod::remove_shadowed_items(sg);
  Typecore::run_delayed_checks();
  double typing = seconds_since(t2);

  auto t3 = std::chrono::steady_clock::now();
  std::FILE* null = std::fopen("/dev/null", "w");
  {
    Format::formatter ppf(null);
    Format::fprintf(ppf, "%a@.", Printtyp::print_signature, simple);
  }
  std::fclose(null);
  double printing = seconds_since(t3);

  std::printf("typecore_bench: %ld lines, %ld tokens, %zu items\n", nlines, ntokens, simple.size());
  std::printf("  parse     %.3f s\n  opening   %.3f s\n  typing    %.3f s\n  printing  %.3f s\n  total     %.3f s\n",
              parse, opening, typing, printing, parse + opening + typing + printing);
  if (!deep)
    std::printf("typecore_typing: %.0f lines/s, %.0f tokens/s (%ld lines, %.3f s)\n", nlines / typing,
                ntokens / typing, nlines, typing);
  return 0;
}
