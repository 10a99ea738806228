// Speed of typing an interface: generates an interface of N items (types of
// every kind, values with large types, nested modules, module types and
// functors), compiles it with `virlaopt -c -nopervasives` into a ".zvi" and
// reports lines per second, the time of the whole command (start-up, reading
// the source and writing the compiled interface included). It runs N items
// and 2N items alternately, best of five rounds each, and prints the ratio of
// their times, so that a cost growing faster than the interface shows. Last
// it prints the instructions per line of one run on N items as callgrind
// counts them (the whole command, start-up included), which repeat exactly
// whatever the machine's load.
//   typemod_bench [items]
#include "bench/bench_support.h"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// One group of 10 items on 14 lines; n makes the names differ.
void group(std::string& out, int n) {
  std::string k = std::to_string(n);
  out += "type t" + k + " = A" + k + " | B" + k + " of int * string | C" + k + " of t" + k + " list\n";
  out += "type 'a r" + k + " = { mutable f" + k + " : 'a; g" + k + " : float array; h" + k + " : 'a option }\n";
  out += "type ('a, 'b) p" + k + " = 'a * 'b -> ('b * 'a) list\n";
  out += "type v" + k + " = [ `X of int | `Y of string * v" + k + " | `Z ]\n";
  out += "type o" + k + " = < get : int; set : int -> unit; map : 'a. ('a -> 'a) -> 'a list -> 'a list >\n";
  out += "exception E" + k + " of t" + k + " * string\n";
  out += "val f" + k + " : ?opt:int -> lab:string -> (int, float) p" + k + " -> t" + k + " r" + k +
         " -> (v" + k + " -> o" + k + " -> unit) -> int list array -> (string * int) option\n";
  out += "external e" + k + " : int -> int -> int = \"prim" + k + "\"\n";
  out += "module M" + k + " : sig\n";
  out += "  type u = t" + k + " r" + k + "\n  val x : u -> (u * u) list\n";
  out += "  module N : sig type w = int val y : w -> u end\nend\n";
  out += "module F" + k + " : functor (X : sig type t val v : t end) -> sig type s = X.t list val w : s end\n";
}

std::string generate(int items, int* lines) {
  std::string out;
  out.reserve((size_t)items * 80);
  for (int n = 0; n * 10 < items; ++n) group(out, n);
  *lines = (int)std::count(out.begin(), out.end(), '\n');
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  int items = argc > 1 ? std::atoi(argv[1]) : 20000;
  std::string virlaopt = Bench::build_program(argv[0], "virlaopt");
  char dir[] = "/tmp/typemod_bench.XXXXXX";
  if (!mkdtemp(dir)) return 1;
  int lines[2];
  const char* names[2] = {"one", "two"};
  for (int i = 0; i < 2; i++) {
    std::string text = generate(items << i, &lines[i]);
    std::string path = std::string(dir) + "/" + names[i] + ".mli";
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return 1;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  double best[2] = {1e9, 1e9};
  for (int round = 0; round < 5; round++)
    for (int i = 0; i < 2; i++) {
      std::string cmd = "cd " + std::string(dir) + " && " + virlaopt + " -c -nopervasives " + names[i] + ".mli";
      best[i] = std::min(best[i], Bench::run_once("typemod_bench", cmd));
    }
  bool have_valgrind = access("/usr/bin/valgrind", X_OK) == 0;
  long long count = have_valgrind ? Bench::callgrind_count(virlaopt, "-c -nopervasives " + std::string(dir) + "/one.mli") : -1;
  std::system(("rm -rf " + std::string(dir)).c_str());
  for (int i = 0; i < 2; i++)
    std::printf("typemod_c_%d_items: %.0f lines/s (%d lines, %.3f s)\n", items << i, lines[i] / best[i], lines[i],
                best[i]);
  std::printf("typemod_c_growth: %.2f time ratio for twice the items\n", best[1] / best[0]);
  if (count > 0)
    std::printf("typemod_c_%d_items_instructions_per_line: %lld instructions\n", items, count / lines[0]);
  else
    std::printf("typemod_c_instructions_per_line: not counted (valgrind is missing or its run failed)\n");
  return 0;
}
