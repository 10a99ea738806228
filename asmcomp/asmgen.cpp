#include "asmcomp/asmgen.h"

#include <cstdio>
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
#include "typing/types/arena.h"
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

// What the passes of one function hand on: its C--, then its machine-level
// code, then its linear code.
struct function_state {
  Format::formatter& ppf;
  const Cmm::fundecl& cmm;
  // Where the arena stood before the unit's C-- was made, when this function
  // is the last one of the unit: the C-- (cmm included) is given back once
  // nothing reads it, after selection unless the machine-level code points
  // at the debugging information of its operations, else after emission.
  const Arena::mark* cmm_start = nullptr;
  bool cmm_given_back = false;
  Mach::fundecl mach{};
  Linearize::fundecl linear{};
};

// A pass: its run, the dump that follows it (a settings cell, a heading and
// the printer of the representation it leaves) and what a checked build
// verifies after it.
struct pass {
  const char* name;
  void (*run)(function_state&);
  bool* dump = nullptr;
  const char* heading = nullptr;
  void (*print)(function_state&, const char* heading) = nullptr;
  std::string (*check)(const function_state&) = nullptr;
};

void print_mach(function_state& s, const char* heading) { Printmach::print_phase(heading, s.ppf, s.mach); }
void print_linear(function_state& s, const char* heading) {
  Format::fprintf(s.ppf, "*** %s@.%a@.", heading, Printlinear::fundecl, s.linear);
}
std::string defined(const function_state& s) { return check_defined(s.mach); }
std::string allocated(const function_state& s) { return check_allocated(s.mach); }
std::string linear_frame(const function_state& s);

// A pass that rebuilds the function leaves its input, and what it made on
// the way, in the pool of instructions: only the new function is kept, so
// that a long function (a unit's entry, as long as the unit) is not held in
// as many copies as there are passes until it is emitted.
void rebuilt(function_state& s, Mach::fundecl f) {
  s.mach = std::move(f);
  Mach::keep_only(s.mach);
}

// Whether an instruction of F points at debugging information, which lies
// in the C-- operation it was selected from.
// Every instruction counts, those after a tail included.
bool has_debuginfo(const Mach::instruction* i) {
  using Mach::desc_tag;
  for (; i->desc.tag != desc_tag::Iend; i = i->next) {
    if (i->dbg) return true;
    const Mach::instruction_desc& d = i->desc;
    switch (d.tag) {
      case desc_tag::Iifthenelse:
        if (has_debuginfo(d.ifso) || has_debuginfo(d.ifnot)) return true;
        break;
      case desc_tag::Iswitch:
        for (const Mach::instruction* c : d.cases)
          if (has_debuginfo(c)) return true;
        break;
      case desc_tag::Iloop:
        if (has_debuginfo(d.body)) return true;
        break;
      case desc_tag::Icatch:
      case desc_tag::Itrywith:
        if (has_debuginfo(d.body) || has_debuginfo(d.handler)) return true;
        break;
      default: break;
    }
  }
  return false;
}

// The C-- goes back before the selected code is moved into storage of its
// own, so that the moved copy is not made while the C-- is still held.
void run_selection(function_state& s) {
  Mach::fundecl f = Selection::select_function(s.cmm);
  if (s.cmm_start && !has_debuginfo(f.fun_body)) {
    Arena::give_back_to(*s.cmm_start);
    s.cmm_given_back = true;
  }
  rebuilt(s, std::move(f));
}
void run_comballoc(function_state& s) { rebuilt(s, Comballoc::combine_function(s.mach)); }
void run_liveness(function_state& s) { Liveness::fundecl(s.ppf, s.mach); }
void run_spill(function_state& s) {
  rebuilt(s, Spill::fundecl(s.mach));
  Liveness::fundecl(s.ppf, s.mach);
}
void run_split(function_state& s) { rebuilt(s, Split::fundecl(s.mach)); }
void run_regalloc(function_state& s) { rebuilt(s, regalloc(s.ppf, 1, s.mach)); }
// The linear code is a copy: the machine-level instructions are freed.
void run_linearize(function_state& s) {
  s.linear = Linearize::linearize(s.mach);
  s.mach.fun_body = nullptr;
  Mach::release_instructions();
}
void run_scheduling(function_state& s) { s.linear = Scheduling::fundecl(s.linear); }
void run_emission(function_state& s) { Emit::fundecl(s.linear); }

// In the order the back end lays down: each pass reads what the one before
// it leaves (liveness before spilling, again after spilling and after
// splitting, for the allocator); the allocation rounds print their own
// dumps (-dlive, -dinterf, -dprefer, -dalloc, -dreload).
const pass pipeline[] = {
    {"selection", run_selection, &Clflags::cells.dump_selection, "After instruction selection", print_mach, defined},
    {"comballoc", run_comballoc, &Clflags::cells.dump_combine, "After allocation combining", print_mach, defined},
    {"liveness", run_liveness, &Clflags::cells.dump_live, "Liveness analysis", print_mach},
    {"spill", run_spill, &Clflags::cells.dump_spill, "After spilling", print_mach, defined},
    {"split", run_split, &Clflags::cells.dump_split, "After live range splitting", print_mach, defined},
    {"liveness", run_liveness},
    {"regalloc", run_regalloc, nullptr, nullptr, nullptr, allocated},
    {"linearize", run_linearize, &Clflags::cells.dump_linear, "Linearized code", print_linear, linear_frame},
    {"scheduling", run_scheduling, &Clflags::cells.dump_scheduling, "After instruction scheduling", print_linear},
    {"emission", run_emission},
};

void dump(Format::formatter& ppf, bool on, const char* heading, const Mach::fundecl& f) {
  if (on) Printmach::print_phase(heading, ppf, f);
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

// Whether the instructions from i on can raise out of them, as the spill
// pass sees it: a raise, a call or a bound check, not caught by a try of
// their own. The handler of a body that cannot raise is never entered (and
// the spill pass places no spill for it), so what it raises does not count.
bool can_raise(Mach::instruction* i) {
  using Mach::desc_tag;
  for (; i->desc.tag != desc_tag::Iend; i = i->next) {
    const Mach::instruction_desc& d = i->desc;
    switch (d.tag) {
      case desc_tag::Iraise: return true;
      case desc_tag::Iop: {
        using Mach::op_tag;
        const Mach::operation& op = d.op;
        if (op.tag == op_tag::Icall_ind || op.tag == op_tag::Icall_imm || op.tag == op_tag::Iextcall) return true;
        if ((op.tag == op_tag::Iintop || op.tag == op_tag::Iintop_imm) && op.intop.tag == Mach::intop_tag::Icheckbound)
          return true;
        break;
      }
      case desc_tag::Iifthenelse:
        if (can_raise(d.ifso) || can_raise(d.ifnot)) return true;
        break;
      case desc_tag::Iswitch:
        for (Mach::instruction* c : d.cases)
          if (can_raise(c)) return true;
        break;
      case desc_tag::Iloop:
        if (can_raise(d.body)) return true;
        break;
      case desc_tag::Icatch:
        if (can_raise(d.body) || can_raise(d.handler)) return true;
        break;
      case desc_tag::Itrywith:
        if (can_raise(d.body) && can_raise(d.handler)) return true;
        break;
      default: break;
    }
    if (Mach::is_tail(i)) return false;
  }
  return false;
}

// Every register defined and every one used, in code that can run.
void collect_defined(Mach::instruction* i, Reg::Set& defined, std::vector<Reg::t*>& used) {
  for (; i->desc.tag != Mach::desc_tag::Iend; i = i->next) {
    defined.insert(i->res.begin(), i->res.end());
    used.insert(used.end(), i->arg.begin(), i->arg.end());
    if (Mach::is_tail(i)) return;
    const Mach::instruction_desc& d = i->desc;
    switch (d.tag) {
      case Mach::desc_tag::Iifthenelse:
        collect_defined(d.ifso, defined, used);
        collect_defined(d.ifnot, defined, used);
        break;
      case Mach::desc_tag::Iswitch:
        for (Mach::instruction* c : d.cases) collect_defined(c, defined, used);
        break;
      case Mach::desc_tag::Iloop: collect_defined(d.body, defined, used); break;
      case Mach::desc_tag::Icatch:
        collect_defined(d.body, defined, used);
        collect_defined(d.handler, defined, used);
        break;
      case Mach::desc_tag::Itrywith: {
        collect_defined(d.body, defined, used);
        if (!can_raise(d.body)) break;
        const auto& b = Proc::loc_exn_bucket();
        defined.insert(b.begin(), b.end());
        collect_defined(d.handler, defined, used);
        break;
      }
      default: break;
    }
  }
}

}  // namespace

std::string check_defined(const Mach::fundecl& f) {
  Reg::Set defined = Reg::set_of_array(f.fun_args);
  std::vector<Reg::t*> used;
  collect_defined(f.fun_body, defined, used);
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

std::string check_linear_frame(const Linearize::fundecl& f) {
  std::string problem;
  for (const Linearize::instruction* i = f.fun_body; problem.empty() && i->desc.tag != Linearize::desc_tag::Lend;
       i = i->next)
    for (const std::vector<Reg::t*>* v : {&i->arg, &i->res})
      for (Reg::t* r : *v)
        if (problem.empty() && !is_hard(r)) {
          std::string p = slot_problem(r);
          if (!p.empty()) problem = "register " + reg_text(r) + " of " + f.fun_name + " " + p;
        }
  return problem;
}

namespace {
std::string linear_frame(const function_state& s) { return check_linear_frame(s.linear); }
}  // namespace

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

namespace {

void compile_function(Format::formatter& ppf, const Cmm::fundecl& cf, const Arena::mark* cmm_start) {
  Reg::reset();
  function_state s{ppf, cf, cmm_start};
  for (const pass& p : pipeline) {
    p.run(s);
    if (p.dump && *p.dump) p.print(s, p.heading);
    if (Check::enabled && p.check) verify(p.name, p.check(s));
  }
  Linearize::release_instructions();
  Mach::release_instructions();
  if (cmm_start && !s.cmm_given_back) Arena::give_back_to(*cmm_start);
}

// CMM_START as in function_state, for the last phrase of a unit.
void compile_phrase_of_unit(Format::formatter& ppf, const Cmm::phrase& p, const Arena::mark* cmm_start) {
  if (Clflags::dump_cmm) Format::fprintf(ppf, "%a@.", Printcmm::print_phrase, p);
  if (p.tag == Cmm::phrase_tag::Cfunction) {
    compile_function(ppf, p.fun, cmm_start);
    return;
  }
  Emit::data(p.data);
  if (cmm_start) Arena::give_back_to(*cmm_start);
}

}  // namespace

void compile_fundecl(Format::formatter& ppf, const Cmm::fundecl& cf) { compile_function(ppf, cf, nullptr); }

void compile_phrase(Format::formatter& ppf, const Cmm::phrase& p) { compile_phrase_of_unit(ppf, p, nullptr); }

namespace {

// The phrases' C-- is given back after the last pass that reads it when
// CMM_START, where the arena stood before it was made, is given: nothing made
// since then may be used after the phrases are compiled.
void compile_phrases_here(const std::string& prefix, Format::formatter& ppf, const std::string& unit_symbol,
                          const std::vector<Cmm::phrase>& phrases, const Arena::mark* cmm_start) {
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
    for (std::size_t i = 0; i < phrases.size(); i++)
      compile_phrase_of_unit(ppf, phrases[i], i + 1 == phrases.size() ? cmm_start : nullptr);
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

// The passes walk instruction sequences and C-- terms recursively, one
// frame per instruction of a sequence: they rely on the compiler's thread
// having a large stack (Process_entry).
void compile_phrases(const std::string& prefix, Format::formatter& ppf, const std::string& unit_symbol,
                     const std::vector<Cmm::phrase>& phrases) {
  compile_phrases_here(prefix, ppf, unit_symbol, phrases, nullptr);
}

void compile_implementation(const std::string& prefix, Format::formatter& ppf, int size, Lambda::term lam) {
  Clambda::uterm u = Closure::intro(size, lam);
  // The unit's C-- is as large as the unit, and the last function, its
  // entry, as long as it is: the C-- goes back once that function is
  // selected, before its machine-level code grows through the passes.
  const Arena::mark cmm_start = Arena::position();
  compile_phrases_here(prefix, ppf, Compilenv::unit_symbol(), Cmmgen::unit_phrases(size, u), &cmm_start);
}

}  // namespace Asmgen
