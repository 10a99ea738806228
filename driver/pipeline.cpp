// The pass runner: each row's pass, then its dump when asked for, then, in a
// checked build, its verifier.
#include "driver/pipeline.h"

#include <utility>

#include "common/check.h"
#include "utils/format.h"

namespace Pipeline {

namespace {

void print_dump(const dump& d, const unit& u) {
  if (d.flag == nullptr || !*d.flag) return;
  Format::fprintf(u.ppf, "%a@.", d.print, u);
}

position running{};
bool is_running = false;

}  // namespace

void run(std::span<const pass> passes, unit& u) {
  // A pass may run a table of its own: the outer position comes back after it.
  position outer = running;
  bool outer_running = is_running;
  running = {"compiling", u.sourcefile, nullptr};
  is_running = true;
  for (const pass& p : passes) {
    running.pass = p.name;
    p.run(u);
    print_dump(p.dumps, u);
    if (Check::enabled && p.check != nullptr) p.check(u);
  }
  running = std::move(outer);
  is_running = outer_running;
}

const position* current() { return is_running ? &running : nullptr; }

void enter_step(const char* action, std::string file) {
  running = {action, std::move(file), nullptr};
  is_running = true;
}

}  // namespace Pipeline
