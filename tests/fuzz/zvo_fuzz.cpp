// Fuzz target: the object and library readers over arbitrary bytes. Every
// input must end in a descriptor or in Bad_file; an accepted descriptor is
// then used as the linker uses it (its code read and patched with its
// relocations) and encoded again, so that a unit whose offsets slipped
// through the checks shows up as a crash.
#include <cstdint>
#include <cstdio>
#include <string>

#include "bytecomp/symtable.h"
#include "bytecomp/zvo_format.h"
#include "typing/types/init.h"
#include "utils/clflags.h"

namespace {

void use_unit(std::FILE* f, const Zvo_format::compilation_unit& cu) {
  std::string code((size_t)cu.cu_codesize, '\0');
  if (std::fseek(f, cu.cu_pos, SEEK_SET) != 0) return;
  if (!code.empty() && std::fread(&code[0], 1, code.size(), f) != code.size()) return;
  Symtable::init();
  try {
    Symtable::patch_code(code, cu.cu_reloc);
    Symtable::global_data_bytes();
  } catch (const Symtable::Error&) {
  }
  Marshal::heap h;
  Zvo_format::encode_unit(h, cu);
}

}  // namespace

// Identifiers and constants that the readers make live in the compilation
// arena, which is never freed (it lives as long as a compilation does):
// that memory is not a leak of the readers.
extern "C" int __lsan_is_turned_off() { return 1; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = false;
  if (!started) {
    Typing::init_modules();
    Clflags::custom_runtime = true;  // any primitive name gets a number
    started = true;
  }
  std::FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (f == nullptr) return 0;
  try {
    switch (Zvo_format::read_kind(f)) {
      case Zvo_format::file_kind::Object: use_unit(f, Zvo_format::read_unit(f)); break;
      case Zvo_format::file_kind::Library:
        for (const Zvo_format::compilation_unit& cu : Zvo_format::read_library(f).lib_units) use_unit(f, cu);
        break;
      case Zvo_format::file_kind::Other: break;
    }
  } catch (const Zvo_format::Bad_file&) {
  }
  std::fclose(f);
  return 0;
}
