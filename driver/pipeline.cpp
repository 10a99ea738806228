// The pass runner: each row's pass, then its dump when asked for, then, in a
// checked build, its verifier.
#include "driver/pipeline.h"

#include "common/check.h"
#include "utils/format.h"

namespace Pipeline {

namespace {

void print_dump(const dump& d, const unit& u) {
  if (d.flag == nullptr || !*d.flag) return;
  Format::fprintf(u.ppf, "%a@.", d.print, u);
}

}  // namespace

void run(std::span<const pass> passes, unit& u) {
  for (const pass& p : passes) {
    p.run(u);
    print_dump(p.dumps, u);
    if (Check::enabled && p.check != nullptr) p.check(u);
  }
}

}  // namespace Pipeline
