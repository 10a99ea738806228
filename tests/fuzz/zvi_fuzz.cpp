// Fuzz target: the compiled-interface reader over arbitrary bytes. Every
// input must end in a loaded unit or in one of the reader's errors; the unit
// read is then looked into, so that ill-formed graphs that slip through the
// checks show up as crashes or hangs.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "typing/env/env.h"
#include "typing/types/init.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = false;
  static std::string path;
  if (!started) {
    Typing::init_modules();
    path = "/tmp/zvi_fuzz_" + std::to_string(getpid()) + ".zvi";
    started = true;
  }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  Env::reset_persistent_cache();
  Env::modtype_inclusion_hook = [](Env::env, const Types::module_type*, const Path::t*,
                                   const Types::module_type*) {};
  try {
    Env::pers_struct* ps = Env::read_interface_file("Fuzz", path);
    // Force the unit's components and every submodule's.
    const Env::module_components_repr* c = ps->ps_comps->force();
    if (c->structure)
      for (auto& [name, sub] : c->structure->comp_components) sub.first->force();
  } catch (const Env::Error&) {
  } catch (const Not_found&) {
  } catch (const Assert_failure&) {
    // The substitution's assertion on a row the reader accepted: an
    // exception, never a crash. A failed internal check (VIRLA_CHECK) aborts
    // and is a finding.
  }
  std::remove(path.c_str());
  return 0;
}
