// Fuzz target: the reader of unit descriptions (".zvx") over arbitrary
// bytes. Every input must end in a description or in Compilenv::Error; an
// accepted description is encoded again and read back (it must give the
// same bytes), and the bodies it offers for inlining are translated to C--
// as a unit that inlines them would, so that a term the reader let through
// but the back end cannot take shows up as a crash.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_set>

#include "asmcomp/cmmgen.h"
#include "asmcomp/cmmgen_internal.h"
#include "asmcomp/compilenv.h"
#include "typing/types/init.h"
#include "utils/config.h"
#include "utils/misc.h"

namespace {

// Each approximation once: a description shares the parts that its
// approximations share, as a chain of pairs of the same value does.
void use(const Clambda::value_approximation* a, int depth, std::unordered_set<const void*>& seen) {
  if (!a || depth > 50 || !seen.insert(a).second) return;
  if (a->tag == Clambda::approx_tag::Value_closure) {
    if (a->fun->has_inline) {
      try {
        Cmmgen::transl(a->fun->inline_body);
      } catch (const Misc::Fatal_error&) {
      }
      Cmmgen::cells.function_queue.clear();
      Cmmgen::cells.pending_constants.clear();
      Cmmgen::cells.pending_closures.clear();
    }
    use(a->result, depth + 1, seen);
  } else if (a->tag == Clambda::approx_tag::Value_tuple) {
    for (auto f : *a->fields) use(f, depth + 1, seen);
  }
}

}  // namespace

// Identifiers, terms and approximations that the reader makes live in the
// compilation arena, which is never freed (it lives as long as a
// compilation does): that memory is not a leak of the reader.
extern "C" int __lsan_is_turned_off() { return 1; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = false;
  if (!started) {
    Typing::init_modules();
    Compilenv::reset(std::nullopt, "Fuzz");
    started = true;
  }
  std::string_view bytes((const char*)data, size);
  try {
    auto [ui, digest] = Compilenv::parse_unit_info(bytes, "fuzz.zvx");
    std::string again = Compilenv::marshal_unit_infos(*ui);
    auto [ui2, d2] = Compilenv::parse_unit_info(Config::zvx_magic_number + again + digest, "again.zvx");
    if (Compilenv::marshal_unit_infos(*ui2) != again) __builtin_trap();
    std::unordered_set<const void*> seen;
    use(ui->ui_approx, 0, seen);
  } catch (const Compilenv::Error&) {
  }
  return 0;
}
