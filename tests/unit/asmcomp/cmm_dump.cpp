// cmm_dump NAME: prints the "-dcmm" dump of one of the hand-built units of
// the native back end's tests (all of them, headed by name, without NAME).
#include <cstdio>
#include <cstring>

#include "cases.h"

int main(int argc, char** argv) {
  bool found = false;
  for (const auto& [name, dump] : asmcomp_test::cases()) {
    if (argc > 1 && name != argv[1]) continue;
    if (argc <= 1) std::printf("== %s\n", name.c_str());
    std::fputs(dump().c_str(), stdout);
    found = true;
  }
  if (!found) {
    std::fprintf(stderr, "cmm_dump: no case %s\n", argv[1]);
    return 2;
  }
  return 0;
}
