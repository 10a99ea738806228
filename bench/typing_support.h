// What the typing benchmarks share: the tokens and lines of a source, the
// files of the library's own sources (real code, beside the generated
// code), and writing a generated source to a file.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/bench_support.h"
#include "parsing/lexer.h"
#include "utils/lexing.h"

namespace Bench {

// The tokens of the source as the parser reads them, the end of input
// excluded.
inline long count_tokens(const std::string& src) {
  Lexer::reset();
  Lexing::lexbuf lb = Lexing::from_string(src);
  Lexer::lexeme tok;
  long n = 0;
  for (Lexer::next(lb, tok); tok.k != Token::kind::EOF_; Lexer::next(lb, tok)) ++n;
  return n;
}

inline long count_lines(const std::string& src) { return (long)std::count(src.begin(), src.end(), '\n'); }

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline bool write_file(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  std::fwrite(text.data(), 1, text.size(), f);
  return std::fclose(f) == 0;
}

// A unit of the library: its source file and the flags the build compiles
// it with (against the compiled interfaces of the library directory only).
struct library_unit {
  std::string file;
  std::string flags;
};

// The library's sources named in stdlib/ORDER ("implementations.order" or
// "interfaces.order"), in that order, with the extension given ("ml" or
// "mli"), under the source directory.
inline std::vector<library_unit> library_units(const std::string& source_dir, const char* order,
                                               const char* extension) {
  std::vector<library_unit> units;
  std::ifstream in(source_dir + "/stdlib/" + order);
  std::string line;
  while (std::getline(in, line)) {
    line.erase(0, line.find_first_not_of(" \t"));
    line.erase(line.find_last_not_of(" \t\r") + 1);
    if (line.empty() || line[0] == '#') continue;
    std::string base = line.substr(0, line.rfind('.'));
    std::string flags = base == "builtintypes" ? "-nopervasives -nobuiltintypes"
                        : base == "pervasives" ? "-nopervasives"
                        : base == "rtype"      ? "-nobuiltintypes"
                                               : "";
    units.push_back({source_dir + "/stdlib/" + base + "." + extension, flags});
  }
  return units;
}

// The instructions callgrind counts for the command `self args` (its output
// discarded), in all, and inclusive of each function named in `functions`
// (a qualified name such as "Parse::implementation", matched against
// callgrind_annotate's inclusive listing; 0 for a function that does not
// run); total -1 when valgrind is missing or the run fails.
struct profile {
  long long total = -1;
  std::vector<long long> inclusive;
};
inline profile callgrind_profile(const std::string& self, const std::string& args,
                                 const std::vector<std::string>& functions) {
  profile p;
  p.inclusive.assign(functions.size(), 0);
  if (access("/usr/bin/valgrind", X_OK) != 0) return p;
  std::string out = "/tmp/virla_bench_profile." + std::to_string(getpid()) + ".cg";
  std::string cmd =
      "valgrind --tool=callgrind --callgrind-out-file=" + out + " " + self + " " + args + " >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) return p;
  {
    std::ifstream in(out);
    std::string line;
    while (std::getline(in, line))
      if (line.rfind("summary:", 0) == 0) p.total = std::atoll(line.c_str() + 8);
  }
  if (!functions.empty())
    if (FILE* a = popen(("callgrind_annotate --inclusive=yes --threshold=100 " + out + " 2>/dev/null").c_str(), "r")) {
      char buf[4096];
      while (std::fgets(buf, sizeof buf, a)) {
        std::string line = buf;
        // "  1,234,567 (12.34%)  file:Name(args) [binary]"
        size_t digits = line.find_first_not_of(' ');
        if (digits == std::string::npos || !std::isdigit((unsigned char)line[digits])) continue;
        long long n = 0;
        size_t i = digits;
        for (; i < line.size() && (std::isdigit((unsigned char)line[i]) || line[i] == ','); ++i)
          if (line[i] != ',') n = n * 10 + (line[i] - '0');
        for (size_t f = 0; f < functions.size(); ++f)
          if (line.find(":" + functions[f] + "(", i) != std::string::npos)
            p.inclusive[f] = std::max(p.inclusive[f], n);
      }
      pclose(a);
    }
  std::remove(out.c_str());
  return p;
}

// The instructions of one command per library unit (ARGS_OF gives its
// arguments), summed with the units' lines and tokens; instructions is -1
// when a count failed.
struct library_total {
  long long instructions = 0;
  long lines = 0, tokens = 0, units = 0;
};
template <class Args_of>
library_total count_library(const std::string& source_dir, const char* order, const char* ext,
                            const std::string& program, Args_of args_of) {
  library_total t;
  for (const library_unit& u : library_units(source_dir, order, ext)) {
    std::string src = read_file(u.file);
    long long n = callgrind_count(program, args_of(u));
    if (n < 0) return {-1, 0, 0, 0};
    t.instructions += n;
    t.lines += count_lines(src);
    t.tokens += count_tokens(src);
    ++t.units;
  }
  return t;
}

}  // namespace Bench
