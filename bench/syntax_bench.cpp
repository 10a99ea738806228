// Speed of the syntax phases: generates a source of 100,000 lines that mixes
// the constructs of the language (declarations, expressions, patterns,
// modules, functors, classes, literals of every kind, comments, labels,
// polymorphic variants, regexps), then reports lines per second for lexing
// alone and for lexing plus parsing, and the cost of parsing as a multiple of
// that of lexing. Lexing and parsing runs alternate, so that a slow spell of
// the machine hits both alike; each figure is the best of its runs.
//   syntax_bench [lines [--print | --once]]
// --once runs one lexing and one parsing pass untimed, for instruction
// counts (bench/syntax_counts.sh runs it under callgrind).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "parsing/lexer.h"
#include "parsing/parse.h"
#include "parsing/syntaxerr.h"
#include "utils/format.h"
#include "utils/lexing.h"
#include "utils/warnings.h"

namespace {

// One block of 25 lines; n makes the names differ between blocks.
void block(std::string& out, int n) {
  std::string k = std::to_string(n);
  out += "(* block " + k + ": a comment with a \"string\" and (* a nested one *) *)\n";
  out += "type t" + k + " = { mutable f" + k + " : int; g" + k + " : string list }\n";
  out += "type 'a u" + k + " = A" + k + " | B" + k + " of 'a * float | C" + k + " of t" + k + "\n";
  out += "exception E" + k + " of string\n";
  out += "let rec fact" + k + " n = if n <= 1 then 1 else n * fact" + k + " (n - 1)\n";
  out += "let f" + k + " ?(opt = 0x1F) ~lab x = match x with\n";
  out += "  | [] -> opt + lab\n";
  out += "  | (a, b) :: rest when a > b -> a - b + List.length rest\n";
  out += "  | _ :: _ -> 1_000 land 0o17 lor 0b101 lsl 2\n";
  out += "let g" + k + " = fun x y -> (x +. 1.5e3) *. y /. 2. ** 0.5\n";
  out += "let s" + k + " = \"text with \\n escapes \\065\\x42\" ^ String.make 3 'c' ^ \"\\t\"\n";
  out += "let r" + k + " = { f" + k + " = 42; g" + k + " = [\"a\"; \"b\"; \"c\"] }\n";
  out += "let () = r" + k + ".f" + k + " <- r" + k + ".f" + k + " + 1; ignore (Array.make 10 0).(3)\n";
  out += "let v" + k + " = `Tag (1, 2l, 3L, 4n) :: [`Other]\n";
  out += "let h" + k + " arr = for i = 0 to Array.length arr - 1 do arr.(i) <- arr.(i) * 2 done\n";
  out += "let w" + k + " = try let x = ref 0 in while !x < 10 do incr x done; !x with Not_found -> -1\n";
  out += "module M" + k + " = struct\n";
  out += "  let x = [| 1; 2; 3 |] and y = lazy (print_string \"y\")\n";
  out += "  let z = fun (a : int) -> (a :> int) || a = 0 && true\n";
  out += "end\n";
  out += "module F" + k + " (X : sig type t val v : t end) = struct include X let w = X.v end\n";
  out += "class c" + k + " (init : int) = object (self)\n";
  out += "  val mutable count = init method incr = count <- count + 1; self#get\n";
  out += "  method get = count end\n";
  out += "let re" + k + " = [/a\\/b[0-9]+/im] and ch" + k + " = '\\n' and q" + k + " = assert (1 <> 2)\n";
}

std::string generate(int lines) {
  std::string out;
  out.reserve((size_t)lines * 48);
  for (int n = 0; n * 25 < lines; ++n) block(out, n);
  return out;
}

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point t0) {
  return std::chrono::duration<double>(clock_type::now() - t0).count();
}

// The copy of the source into the lexer's buffer is made before the clock
// starts: its cost depends on what the allocator has at hand, not on the
// syntax phases. Tokens are read as the parser reads them (Lexer::next),
// their texts as views; the parser's copy of a text is part of parsing.
[[gnu::noinline]] double lex_once(const std::string& src, long* ntokens) {
  Lexer::reset();
  Lexing::lexbuf lb = Lexing::from_string(src);
  auto t0 = clock_type::now();
  Lexer::lexeme tok;
  long n = 0;
  do {
    Lexer::next(lb, tok);
    ++n;
  } while (tok.k != Token::kind::EOF_);
  *ntokens = n;
  return seconds_since(t0);
}

[[gnu::noinline]] double parse_once(const std::string& src, size_t* items) {
  Lexer::reset();
  Lexing::lexbuf lb = Lexing::from_string(src);
  auto t0 = clock_type::now();
  Parsetree::structure str = Parse::implementation(lb);
  double t = seconds_since(t0);
  *items = str.size();
  Parsetree::arena().clear();
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  int lines = argc > 1 ? std::atoi(argv[1]) : 100000;
  Warnings::parse_options(false, "a");
  std::string src = generate(lines);
  if (argc > 2 && std::string(argv[2]) == "--print") {  // the generated source, to inspect it
    std::fwrite(src.data(), 1, src.size(), stdout);
    return 0;
  }
  int actual = (int)std::count(src.begin(), src.end(), '\n');

  const int kRounds = argc > 2 && std::string(argv[2]) == "--once" ? 1 : 10;
  long ntokens = 0;
  size_t items = 0;
  double lex = 1e9, parse = 1e9;
  try {
    for (int i = 0; i < kRounds; ++i) {
      lex = std::min(lex, lex_once(src, &ntokens));
      parse = std::min(parse, parse_once(src, &items));
    }
  } catch (const Lexer::Error& e) {
    std::printf("lexing+parsing:  lexical error at offset %d\n", e.loc.loc_start.pos_cnum);
    return 1;
  } catch (const Syntaxerr::Error& e) {
    std::string msg;
    auto f = Format::formatter_of_buffer(msg);
    Syntaxerr::print_error(*f, e.err);
    f->print_flush();
    std::printf("lexing+parsing:  syntax error: %s\n", msg.c_str());
    return 1;
  }
  std::printf("source: %d lines, %zu bytes, %ld tokens, %zu items\n", actual, src.size(), ntokens, items);
  std::printf("lexing:          %7.1f ms  %9.0f lines/s\n", lex * 1e3, actual / lex);
  std::printf("lexing+parsing:  %7.1f ms  %9.0f lines/s\n", parse * 1e3, actual / parse);
  std::printf("parsing alone:   %.2f x lexing;  lexing+parsing: %.2f x lexing\n", (parse - lex) / lex, parse / lex);
  return 0;
}
