// Writes the object file of a fixture unit: zvo_fixture [-g] NAME FILE.
// The end-to-end cases of virlac link such files until code generation
// makes them from sources.
#include <cstdio>
#include <cstring>
#include <exception>

#include "tests/unit/bytecomp/test_units.h"
#include "typing/types/init.h"
#include "utils/clflags.h"

int main(int argc, char** argv) {
  int i = 1;
  if (i < argc && std::strcmp(argv[i], "-g") == 0) {
    Clflags::debug = true;
    i++;
  }
  if (argc - i != 2) {
    std::fprintf(stderr, "usage: zvo_fixture [-g] NAME FILE\n");
    return 2;
  }
  Typing::init_modules();
  try {
    Test_units::write(Test_units::make(argv[i]), argv[i + 1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zvo_fixture: %s\n", e.what());
    return 2;
  }
  return 0;
}
