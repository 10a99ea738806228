#include "asmcomp/asmgen.h"

#include <pthread.h>

#include <cstdio>
#include <exception>
#include <functional>
#include <set>
#include <sstream>

#include "asmcomp/closure.h"
#include "asmcomp/cmmgen.h"
#include "asmcomp/coloring.h"
#include "asmcomp/compilenv.h"
#include "asmcomp/comballoc.h"
#include "asmcomp/emit.h"
#include "asmcomp/emitaux.h"
#include "asmcomp/interf.h"
#include "asmcomp/linearize.h"
#include "asmcomp/liveness.h"
#include "asmcomp/printcmm.h"
#include "asmcomp/printmach.h"
#include "asmcomp/proc.h"
#include "asmcomp/reload.h"
#include "asmcomp/scheduling.h"
#include "asmcomp/selection.h"
#include "asmcomp/spill.h"
#include "asmcomp/split.h"
#include "common/check.h"
#include "utils/clflags.h"
#include "utils/filename.h"
#include "utils/misc.h"

namespace Asmgen {

namespace {

std::string reg_text(Reg::t* r) {
  std::string buf;
  auto f = Format::formatter_of_buffer(buf);
  Printmach::print_reg(*f, r);
  Format::pp_print_flush(*f);
  return buf;
}

void verify(const std::string& pass, const std::string& message) {
  if (message.empty()) return;
  std::string m = pass + ": " + message;
  Check::failed(m.c_str(), "verifier", __FILE__, __LINE__);
}

// A pass over machine-level code: its run, the dump that follows it and
// what a checked build verifies after it.
struct mach_pass {
  const char* name;
  Mach::fundecl (*run)(Format::formatter&, const Mach::fundecl&);
  bool* dump;
  const char* heading;
  std::string (*check)(const Mach::fundecl&);
};

Mach::fundecl run_comballoc(Format::formatter&, const Mach::fundecl& f) { return Comballoc::combine_function(f); }
Mach::fundecl run_liveness(Format::formatter& ppf, const Mach::fundecl& f) {
  Liveness::fundecl(ppf, f);
  return f;
}
Mach::fundecl run_spill(Format::formatter& ppf, const Mach::fundecl& f) {
  Mach::fundecl s = Spill::fundecl(f);
  Liveness::fundecl(ppf, s);
  return s;
}
Mach::fundecl run_split(Format::formatter&, const Mach::fundecl& f) { return Split::fundecl(f); }
Mach::fundecl run_regalloc(Format::formatter& ppf, const Mach::fundecl& f) { return regalloc(ppf, 1, f); }

// In the order the Parts of the back end lay down: each pass reads what the
// one before it leaves (liveness before spilling, liveness again after
// spilling and after splitting, for the allocator).
const mach_pass pipeline[] = {
    {"comballoc", run_comballoc, &Clflags::cells.dump_combine, "After allocation combining", check_defined},
    {"liveness", run_liveness, &Clflags::cells.dump_live, "Liveness analysis", nullptr},
    {"spill", run_spill, &Clflags::cells.dump_spill, "After spilling", check_defined},
    {"split", run_split, &Clflags::cells.dump_split, "After live range splitting", check_defined},
    {"liveness", run_liveness, nullptr, nullptr, nullptr},
    {"regalloc", run_regalloc, nullptr, nullptr, check_allocated},
};

void dump(Format::formatter& ppf, bool on, const char* heading, const Mach::fundecl& f) {
  if (on) Printmach::print_phase(heading, ppf, f);
}

void dump_linear(Format::formatter& ppf, bool on, const char* heading, const Linearize::fundecl& f) {
  if (on) Format::fprintf(ppf, "*** %s@.%a@.", heading, Printlinear::fundecl, f);
}

bool is_hard(const Reg::t* r) { return r->loc.tag == Reg::location_tag::Reg; }

std::string slot_problem(const Reg::t* r) {
  const Reg::location& l = r->loc;
  int cls = Proc::register_class(r);
  switch (l.tag) {
    case Reg::location_tag::Unknown:
      return "has no location";
    case Reg::location_tag::Reg:
      if (cls == 0 ? (l.reg < 0 || l.reg > 6) : l.reg != Proc::tos) return "is in a register of another class";
      return "";
    case Reg::location_tag::Stack: {
      int size = cls == 1 ? 8 : 4;
      const Reg::stack_location& s = l.slot;
      if (s.kind == Reg::stack_kind::Local)
        return s.n >= 0 && s.n < Proc::stack_slot_counts[cls] ? "" : "is in a slot out of the frame";
      if (s.n < 0 && (s.n < -Proc::extra_params_size || s.n + size > 0))
        return "is in an argument slot out of the extra-parameter area";
      return "";
    }
  }
  return "";
}

// The passes walk instruction sequences and C-- terms recursively, one
// frame per instruction of a sequence: a unit's initialisation code can be
// tens of thousands of instructions long. The back end of a unit therefore
// runs on a thread of its own whose stack is large enough for any unit that
// fits in memory; the calling thread waits for it, so no state is shared
// between two running threads.
constexpr size_t back_end_stack_size = size_t(512) << 20;

void run_with_large_stack(const std::function<void()>& work) {
  struct job {
    const std::function<void()>* work;
    std::exception_ptr failure;
  } j{&work, nullptr};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, back_end_stack_size);
  pthread_t t;
  auto body = [](void* p) -> void* {
    job* jp = static_cast<job*>(p);
    try {
      (*jp->work)();
    } catch (...) {
      jp->failure = std::current_exception();
    }
    return nullptr;
  };
  int rc = pthread_create(&t, &attr, body, &j);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    // No thread to be had: run on this one.
    work();
    return;
  }
  pthread_join(t, nullptr);
  if (j.failure) std::rethrow_exception(j.failure);
}

}  // namespace

std::string check_defined(const Mach::fundecl& f) {
  Reg::Set defined = Reg::set_of_array(f.fun_args);
  std::vector<Reg::t*> used;
  Mach::instr_iter(
      [&](Mach::instruction* i) {
        defined.insert(i->res.begin(), i->res.end());
        used.insert(used.end(), i->arg.begin(), i->arg.end());
        if (i->desc.tag == Mach::desc_tag::Itrywith) {
          const auto& b = Proc::loc_exn_bucket();
          defined.insert(b.begin(), b.end());
        }
      },
      f.fun_body);
  for (Reg::t* r : used)
    if (!defined.count(r) && r->loc.tag == Reg::location_tag::Unknown)
      return "register " + reg_text(r) + " is used in " + f.fun_name + " but never defined";
  return "";
}

std::string check_allocated(const Mach::fundecl& f) {
  std::string problem;
  auto look = [&](Reg::t* r) {
    if (!problem.empty() || is_hard(r)) return;
    std::string p = slot_problem(r);
    if (!p.empty()) problem = "register " + reg_text(r) + " of " + f.fun_name + " " + p;
  };
  for (Reg::t* r : f.fun_args) look(r);
  Mach::instr_iter(
      [&](Mach::instruction* i) {
        for (Reg::t* r : i->arg) look(r);
        for (Reg::t* r : i->res) look(r);
      },
      f.fun_body);
  return problem;
}

void print_error(Format::formatter& ppf, const error& e) {
  Format::fprintf(ppf, "Assembler error, input left in file %s", e.assembler_error);
}

Mach::fundecl regalloc(Format::formatter& ppf, int round, const Mach::fundecl& start) {
  Mach::fundecl f = start;
  for (;; round++) {
    if (round > max_regalloc_rounds)
      Misc::fatal_error(f.fun_name + ": function too complex, cannot complete register allocation");
    dump(ppf, Clflags::dump_live, "Liveness analysis", f);
    Interf::build_graph(f);
    if (Clflags::dump_interf) Printmach::print_interferences(ppf);
    if (Clflags::dump_prefer) Printmach::print_preferences(ppf);
    Coloring::allocate_registers();
    dump(ppf, Clflags::dump_regalloc, "After register allocation", f);
    auto [next, redo] = Reload::fundecl(f);
    dump(ppf, Clflags::dump_reload, "After insertion of reloading code", next);
    if (!redo) return next;
    Reg::reinit();
    Liveness::fundecl(ppf, next);
    f = next;
  }
}

void compile_fundecl(Format::formatter& ppf, const Cmm::fundecl& cf) {
  Reg::reset();
  Mach::fundecl f = Selection::select_function(cf);
  dump(ppf, Clflags::dump_selection, "After instruction selection", f);
  if (Check::enabled) verify("selection", check_defined(f));
  for (const mach_pass& p : pipeline) {
    f = p.run(ppf, f);
    if (p.dump) dump(ppf, *p.dump, p.heading, f);
    if (Check::enabled && p.check) verify(p.name, p.check(f));
  }
  Linearize::fundecl lf = Linearize::linearize(f);
  dump_linear(ppf, Clflags::dump_linear, "Linearized code", lf);
  lf = Scheduling::fundecl(lf);
  dump_linear(ppf, Clflags::dump_scheduling, "After instruction scheduling", lf);
  Emit::fundecl(lf);
  Linearize::release_instructions();
  Mach::release_instructions();
}

void compile_phrase(Format::formatter& ppf, const Cmm::phrase& p) {
  if (Clflags::dump_cmm) Format::fprintf(ppf, "%a@.", Printcmm::print_phrase, p);
  if (p.tag == Cmm::phrase_tag::Cfunction) compile_fundecl(ppf, p.fun);
  else Emit::data(p.data);
}

namespace {

void compile_phrases_here(const std::string& prefix, Format::formatter& ppf, const std::string& unit_symbol,
                          const std::vector<Cmm::phrase>& phrases) {
  std::string asm_file;
  std::FILE* out;
  if (Clflags::keep_asm_file) {
    asm_file = prefix + ".asm";
    out = std::fopen(asm_file.c_str(), "wb");
    if (!out) throw std::system_error(errno, std::generic_category(), asm_file);
  } else {
    auto [name, f] = Filename::open_temp_file("dovoasm", ".asm");
    asm_file = name;
    out = f;
  }
  Emitaux::output_channel = out;
  try {
    Emit::begin_assembly(unit_symbol);
    for (const Cmm::phrase& p : phrases) compile_phrase(ppf, p);
    Emit::end_assembly();
  } catch (...) {
    Emitaux::output_channel = nullptr;
    std::fclose(out);
    if (!Clflags::keep_asm_file) Misc::remove_file(asm_file);
    throw;
  }
  Emitaux::output_channel = nullptr;
  if (std::fclose(out) != 0) {
    if (!Clflags::keep_asm_file) Misc::remove_file(asm_file);
    throw std::system_error(errno, std::generic_category(), asm_file);
  }
  if (Proc::assemble(asm_file, prefix + ".obj") != 0) throw Error({asm_file});
  if (!Clflags::keep_asm_file) Misc::remove_file(asm_file);
}

}  // namespace

void compile_phrases(const std::string& prefix, Format::formatter& ppf, const std::string& unit_symbol,
                     const std::vector<Cmm::phrase>& phrases) {
  run_with_large_stack([&] { compile_phrases_here(prefix, ppf, unit_symbol, phrases); });
}

void compile_implementation(const std::string& prefix, Format::formatter& ppf, int size, Lambda::term lam) {
  run_with_large_stack([&] {
    Clambda::uterm u = Closure::intro(size, lam);
    compile_phrases_here(prefix, ppf, Compilenv::unit_symbol(), Cmmgen::unit_phrases(size, u));
  });
}

}  // namespace Asmgen
