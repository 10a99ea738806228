// What several benchmarks share: the instruction count of one run of a
// program under callgrind, which repeats exactly whatever the machine's load.
#pragma once

#include <unistd.h>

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

}  // namespace Bench
