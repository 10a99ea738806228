// cmm_dump NAME: prints the "-dcmm" dump of one of the hand-built units of
// the native back end's tests (all of them, headed by name, without NAME);
// cmm_dump --zvx DIR also writes each unit's description into DIR.
#include <cstdio>
#include <cstring>

#include "cases.h"

int main(int argc, char** argv) {
  if (argc > 2 && std::strcmp(argv[1], "--zvx") == 0) {
    asmcomp_test::write_descriptions_to(argv[2]);
    argc = 1;
  }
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
