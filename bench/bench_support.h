// What several benchmarks share: the instruction count of one run of a
// program under callgrind, which repeats exactly whatever the machine's load;
// timing one run of a command; the directory of the running benchmark; and
// the generator of ordinary code that the typing benchmarks read.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace Bench {

// The instructions callgrind counts for the command `self args` (its output
// discarded); -1 when valgrind is missing or the run fails.
inline long long callgrind_count(const std::string& self, const std::string& args) {
  std::string out = "/tmp/virla_bench." + std::to_string(getpid()) + ".cg";
  std::string cmd =
      "valgrind --tool=callgrind --callgrind-out-file=" + out + " " + self + " " + args + " >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) return -1;
  std::ifstream in(out);
  std::string line;
  long long n = -1;
  while (std::getline(in, line))
    if (line.rfind("summary:", 0) == 0) n = std::atoll(line.c_str() + 8);
  std::remove(out.c_str());
  return n;
}

// The directory of the program named argv0 ("." when it has none).
inline std::string directory_of(const char* argv0) {
  std::string s = argv0;
  size_t slash = s.rfind('/');
  return slash == std::string::npos ? "." : s.substr(0, slash);
}

// The absolute path of the build's program NAME, for a benchmark whose own
// program is argv0 (benchmarks sit in build/bench, programs in build/bin).
inline std::string build_program(const char* argv0, const char* name) {
  char* real = realpath(directory_of(argv0).c_str(), nullptr);
  std::string path = std::string(real ? real : ".") + "/../bin/" + name;
  std::free(real);
  return path;
}

// The wall-clock seconds of one run of the shell command; a failing run ends
// the benchmark named who.
inline double run_once(const char* who, const std::string& command) {
  auto t0 = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "%s: %s failed\n", who, command.c_str());
    std::exit(1);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Twenty lines of ordinary code numbered n: functions, matches, records,
// variants, labels and optional arguments, exceptions, loops, mutual
// recursion, arrays, lazy values, polymorphic variants. They use the type
// declaration ordinary_types, which comes first.
constexpr int ordinary_block_lines = 20;
inline const char* ordinary_types =
    "type r = { a : int; b : string; c : int list } and 'a v = A | B of int * 'a | C of r\n";
inline void ordinary_block(std::string& out, int n) {
  std::string k = std::to_string(n);
  out += "let rec len" + k + " l = match l with [] -> 0 | _ :: t -> 1 + len" + k + " t\n";
  out += "let f" + k + " ?(opt = 1) ~lab x = match x with\n";
  out += "  | [] -> opt + lab\n";
  out += "  | (a, b) :: rest -> if a < b then a + len" + k + " rest else b\n";
  out += "let g" + k + " = f" + k + " ~lab:2 [(1, 2)]\n";
  out += "let r" + k + " = { a = 1; b = \"s\"; c = [1; 2] }\n";
  out += "let h" + k + " r = { r with a = r.a + 1 }\n";
  out += "let v" + k + " x = match x with A -> 0 | B (n, _) -> n | C r -> r.a\n";
  out += "let p" + k + " = fun x y -> (x, y, [x], Some y, `Tag (x, \"x\"))\n";
  out += "let q" + k + " x = try if x = 0 then raise Not_found else x with Not_found -> 0\n";
  out += "let s" + k + " () = for i = 1 to 10 do ignore (i + 1) done; while false do () done\n";
  out += "let t" + k + " = let x = 1 and y = 2 in let z = x + y in (z, z)\n";
  out += "let u" + k + " = fun (a, b) -> match a with Some x -> x + b | None -> b\n";
  out += "let rec ev" + k + " n = if n = 0 then true else od" + k + " (n - 1)\n";
  out += "and od" + k + " n = if n = 0 then false else ev" + k + " (n - 1)\n";
  out += "let x" + k + " = [| 1; 2; 3 |]\n";
  out += "let y" + k + " = lazy (g" + k + " + 1)\n";
  out += "let z" + k + " = h" + k + " r" + k + "\n";
  out += "let m" + k + " = function `A -> 1 | `B x -> x | _ -> 0\n";
  out += "let n" + k + " = m" + k + " (`B 3) + (v" + k + " (B (1, \"\")))\n";
}

}  // namespace Bench
