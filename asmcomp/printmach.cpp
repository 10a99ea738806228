/*
 * Prints Mach functions as indented text, along with the interference and preference lists of the
 * registers. print_phase and print_fundecl lead to print_instr, which walks a sequence through
 * `next` and hands each instruction to print_one; that one calls print_instr again for the
 * branches of a control construct. The nested calls share the formatter's open boxes: every line
 * break inside a body relies on the vertical box that its caller opened. Registers all go through
 * print_reg, so they look the same in each dump. The output also depends on print_live, read for
 * each instruction.
 */
#include "asmcomp/printmach.h"

#include "asmcomp/printcmm.h"
#include "asmcomp/proc.h"

namespace Printmach {

// When set, print_one puts the live set and the arguments in front of each instruction. The sets
// are those stored in the instructions, so they mean something only once Liveness has filled them.
bool print_live = false;

using Format::fprintf;
using Format::formatter;
using Mach::op_tag;

// Prints the name, or a letter for the type when there is no name, then the stamp, then the
// location if one is assigned. A register named x with stamp 12 gives "x/12" while its location is
// Unknown, and "x/12[s3]" in slot 3 of the first stack kind. Both tables are indexed by enumerator
// value, so they must follow the order of the enums.
void print_reg(formatter& ppf, Reg::t* const& r) {
  if (!r->name.empty()) {
    Format::pp_print_string(ppf, r->name);
  } else {
    static const char* const letters[] = {"A", "I", "F"};
    Format::pp_print_string(ppf, letters[(int)r->typ]);
  }
  fprintf(ppf, "/%i", r->stamp);
  switch (r->loc.tag) {
    case Reg::location_tag::Unknown:
      break;
    case Reg::location_tag::Reg:
      fprintf(ppf, "[%s]", Proc::register_name(r->loc.reg));
      break;
    case Reg::location_tag::Stack: {
      static const char* const forms[] = {"[s%i]", "[si%i]", "[so%i]"};
      fprintf(ppf, forms[(int)r->loc.slot.kind], r->loc.slot.n);
      break;
    }
  }
}

// Separates with plain spaces, which offer no place to break the line, unlike the break hints of
// print_set.
void print_regs(formatter& ppf, const std::vector<Reg::t*>& v) {
  for (size_t i = 0; i < v.size(); i++) {
    if (i) Format::pp_print_string(ppf, " ");
    print_reg(ppf, v[i]);
  }
}

namespace {

// With ADDR set, registers of type Addr get a star. Registers come in the iteration order of the
// set.
void print_set(formatter& ppf, const Reg::Set& s, bool addr) {
  bool first = true;
  for (Reg::t* r : s) {
    if (!first) Format::pp_print_space(ppf);
    first = false;
    print_reg(ppf, r);
    if (addr && r->typ == Cmm::machtype_component::Addr) Format::pp_print_string(ppf, "*");
  }
}

}  // namespace

void print_regset(formatter& ppf, const Reg::Set& s) { print_set(ppf, s, false); }
void print_regsetaddr(formatter& ppf, const Reg::Set& s) { print_set(ppf, s, true); }

// The text carries its own blanks, since callers put it straight between two operands: "<" gives "
// <s " when signed and " <u " when unsigned.
std::string intcomp(const Mach::integer_comparison& c) {
  return " " + Printcmm::comparison_text(c.cmp) + (c.is_signed ? "s " : "u ");
}

std::string floatcomp(Cmm::comparison c) { return " " + Printcmm::comparison_text(c) + "f "; }

// As with intcomp, the result includes the blanks around the operator. The comparison field is
// read for Icomp alone.
std::string intop(const Mach::integer_operation& op) {
  using Mach::intop_tag;
  switch (op.tag) {
    case intop_tag::Iadd: return " + ";
    case intop_tag::Isub: return " - ";
    case intop_tag::Imul: return " * ";
    case intop_tag::Idiv: return " div ";
    case intop_tag::Imod: return " mod ";
    case intop_tag::Iand: return " & ";
    case intop_tag::Ior: return " | ";
    case intop_tag::Ixor: return " ^ ";
    case intop_tag::Ilsl: return " << ";
    case intop_tag::Ilsr: return " >>u ";
    case intop_tag::Iasr: return " >>s ";
    case intop_tag::Icomp: return intcomp(op.cmp);
    case intop_tag::Icheckbound: return " check > ";
  }
  return "";
}

// The formatter is the second parameter, so this cannot be passed to %a directly; print_one wraps
// it in a lambda for %t. Operands are read with at(), so an instruction with too few arguments
// throws std::out_of_range rather than reading past the vector.
void print_test(const Mach::test& t, formatter& ppf, const std::vector<Reg::t*>& arg) {
  using Mach::test_tag;
  switch (t.tag) {
    case test_tag::Itruetest:
      print_reg(ppf, arg.at(0));
      return;
    case test_tag::Ifalsetest:
      fprintf(ppf, "not %a", print_reg, arg.at(0));
      return;
    case test_tag::Ioddtest:
      fprintf(ppf, "%a & 1 == 1", print_reg, arg.at(0));
      return;
    case test_tag::Ieventest:
      fprintf(ppf, "%a & 1 == 0", print_reg, arg.at(0));
      return;
    case test_tag::Iinttest:
      fprintf(ppf, "%a%s%a", print_reg, arg.at(0), intcomp(t.icmp), print_reg, arg.at(1));
      return;
    case test_tag::Iinttest_imm:
      fprintf(ppf, "%a%s%i", print_reg, arg.at(0), intcomp(t.icmp), t.imm);
      return;
    case test_tag::Ifloattest:
      // The negation covers the whole comparison, though no parentheses are printed: "not x/1 <f
      // y/2" is the negation of x < y, which differs from x >= y when an operand is a NaN.
      fprintf(ppf, "%s%a%s%a", t.negated ? "not " : "", print_reg, arg.at(0), floatcomp(t.fcmp), print_reg,
              arg.at(1));
      return;
  }
}

namespace {

// FROM is clamped to the size, so a vector that is too short gives an empty result instead of an
// invalid iterator range.
std::vector<Reg::t*> tail(const std::vector<Reg::t*>& v, size_t from) {
  return std::vector<Reg::t*>(v.begin() + (long)std::min(from, v.size()), v.end());
}

}  // namespace

// Results come first, as in "x/3 := x/1 + x/2"; an operation without results, such as a store, has
// no such prefix.
void print_operation(const Mach::operation& op, const std::vector<Reg::t*>& arg, formatter& ppf,
                     const std::vector<Reg::t*>& res) {
  if (!res.empty()) fprintf(ppf, "%a := ", print_regs, res);
  auto addr = [&](const std::vector<Reg::t*>& regs) {
    Format::pp_print_string(ppf, "[");
    Arch::print_addressing(print_reg, op.addr, ppf, regs, 0);
    Format::pp_print_string(ppf, "]");
  };
  switch (op.tag) {
    case op_tag::Imove: print_regs(ppf, arg); return;
    case op_tag::Ispill: fprintf(ppf, "%a (spill)", print_regs, arg); return;
    case op_tag::Ireload: fprintf(ppf, "%a (reload)", print_regs, arg); return;
    case op_tag::Iconst_int: fprintf(ppf, "%s", std::to_string(op.n)); return;
    case op_tag::Iconst_float: fprintf(ppf, "%s", op.s); return;
    case op_tag::Iconst_symbol: fprintf(ppf, "\"%s\"", op.s); return;
    case op_tag::Icall_ind: fprintf(ppf, "call %a", print_regs, arg); return;
    case op_tag::Icall_imm: fprintf(ppf, "call \"%s\" %a", op.s, print_regs, arg); return;
    case op_tag::Itailcall_ind: fprintf(ppf, "tailcall %a", print_regs, arg); return;
    case op_tag::Itailcall_imm: fprintf(ppf, "tailcall \"%s\" %a", op.s, print_regs, arg); return;
    case op_tag::Iextcall:
      fprintf(ppf, "extcall \"%s\" %a%s", op.s, print_regs, arg, op.alloc ? "" : " (noalloc)");
      return;
    case op_tag::Istackoffset: fprintf(ppf, "offset stack %i", op.n); return;
    case op_tag::Iload:
      Format::pp_print_string(ppf, Printcmm::chunk_text(op.chunk));
      addr(arg);
      return;
    case op_tag::Istore:
      Format::pp_print_string(ppf, Printcmm::chunk_text(op.chunk));
      // The first argument of a store is the value stored and the others form the address, hence
      // the tail from 1 inside the brackets and arg 0 after ":=".
      addr(tail(arg, 1));
      fprintf(ppf, " := %a", print_reg, arg.at(0));
      return;
    case op_tag::Ialloc: fprintf(ppf, "alloc %i", op.n); return;
    case op_tag::Iintop: fprintf(ppf, "%a%s%a", print_reg, arg.at(0), intop(op.intop), print_reg, arg.at(1)); return;
    case op_tag::Iintop_imm: fprintf(ppf, "%a%s%i", print_reg, arg.at(0), intop(op.intop), op.n); return;
    case op_tag::Inegf: fprintf(ppf, "-f %a", print_reg, arg.at(0)); return;
    case op_tag::Iabsf: fprintf(ppf, "absf %a", print_reg, arg.at(0)); return;
    case op_tag::Iaddf: fprintf(ppf, "%a +f %a", print_reg, arg.at(0), print_reg, arg.at(1)); return;
    case op_tag::Isubf: fprintf(ppf, "%a -f %a", print_reg, arg.at(0), print_reg, arg.at(1)); return;
    case op_tag::Imulf: fprintf(ppf, "%a *f %a", print_reg, arg.at(0), print_reg, arg.at(1)); return;
    case op_tag::Idivf: fprintf(ppf, "%a /f %a", print_reg, arg.at(0), print_reg, arg.at(1)); return;
    case op_tag::Ifloatofint: fprintf(ppf, "floatofint %a", print_reg, arg.at(0)); return;
    case op_tag::Iintoffloat: fprintf(ppf, "intoffloat %a", print_reg, arg.at(0)); return;
    case op_tag::Ispecific: Arch::print_specific_operation(print_reg, op.spec, ppf, arg); return;
  }
}

namespace {

bool is_end(const Mach::instruction* i) { return i->desc.tag == Mach::desc_tag::Iend; }

void print_one(formatter& ppf, Mach::instruction* i) {
  using Mach::desc_tag;
  // The cut after the closing brace puts the instruction itself on the next line when the
  // enclosing box is vertical.
  if (print_live) {
    fprintf(ppf, "@[<1>{%a", print_regsetaddr, i->live);
    if (!i->arg.empty()) fprintf(ppf, "@ +@ %a", print_regs, i->arg);
    fprintf(ppf, "}@]@,");
  }
  const Mach::instruction_desc& d = i->desc;
  switch (d.tag) {
    case desc_tag::Iend:
      break;
    case desc_tag::Iop:
      print_operation(d.op, i->arg, ppf, i->res);
      break;
    case desc_tag::Ireturn:
      fprintf(ppf, "return %a", print_regs, i->arg);
      break;
    case desc_tag::Iifthenelse: {
      auto t = [&](formatter& f) { print_test(d.cond, f, i->arg); };
      // The vertical box opened here is closed only with "endif". Its contents are indented by 2,
      // and the breaks "@;<0 -2>" bring "else" and "endif" back to the column of "if".
      fprintf(ppf, "@[<v 2>if %t", t);
      fprintf(ppf, " then@,%a", print_instr, d.ifso);
      // An else branch made of a lone Iend is left out.
      if (!is_end(d.ifnot)) fprintf(ppf, "@;<0 -2>else@,%a", print_instr, d.ifnot);
      fprintf(ppf, "@;<0 -2>endif@]");
      break;
    }
    case desc_tag::Iswitch:
      fprintf(ppf, "switch %a", print_reg, i->arg.at(0));
      // Finds the labels of each case by searching the index: with index {0, 1, 1}, cases[1] is
      // headed by "case 1:" and "case 2:".
      for (size_t c = 0; c < d.cases.size(); c++) {
        fprintf(ppf, "@,@[<v 2>@[");
        for (size_t j = 0; j < d.index.size(); j++)
          if (d.index[j] == (int)c) fprintf(ppf, "case %i:@,", (int)j);
        fprintf(ppf, "@]@,%a@]", print_instr, d.cases[c]);
      }
      fprintf(ppf, "@,endswitch");
      break;
    case desc_tag::Iloop:
      fprintf(ppf, "@[<v 2>loop@,%a@;<0 -2>endloop@]", print_instr, d.body);
      break;
    case desc_tag::Icatch:
      fprintf(ppf, "@[<v 2>catch@,%a@;<0 -2>with(%d)@,%a@;<0 -2>endcatch@]", print_instr, d.body, d.nfail,
              print_instr, d.handler);
      break;
    case desc_tag::Iexit:
      fprintf(ppf, "exit(%d)", d.nfail);
      break;
    case desc_tag::Itrywith:
      fprintf(ppf, "@[<v 2>try@,%a@;<0 -2>with@,%a@;<0 -2>endtry@]", print_instr, d.body, print_instr, d.handler);
      break;
    case desc_tag::Iraise:
      fprintf(ppf, "raise %a", print_reg, i->arg.at(0));
      break;
  }
  // A null pointer means no information. For a control construct this text follows the closing
  // keyword, after all the branches.
  if (i->dbg) fprintf(ppf, " %s", Debuginfo::to_string(*i->dbg));
}

}  // namespace

void print_instr(formatter& ppf, Mach::instruction* const& first) {
  // The chain through `next` is printed iteratively: sequences are long.
  for (Mach::instruction* i = first;; i = i->next) {
    print_one(ppf, i);
    // Looking at the next instruction first avoids a blank line for the final Iend, which is not
    // printed unless it is the whole sequence. The second test stops after such a lone Iend.
    // `next` must not be null: sequences finish on dummy_instr, an Iend that is its own successor.
    if (is_end(i->next) || is_end(i)) break;
    Format::pp_print_cut(ppf);
  }
}

// The vertical box makes each cut issued by print_instr a new line, indented by 2 under the
// function's name.
void print_fundecl(formatter& ppf, const Mach::fundecl& f) {
  fprintf(ppf, "@[<v 2>%s(%a)@,%a@]", f.fun_name, print_regs, f.fun_args, print_instr, f.fun_body);
}

// The title and the function each end with "@.", so the dump of one pass is flushed before the
// next pass runs.
void print_phase(const std::string& msg, formatter& ppf, const Mach::fundecl& f) {
  auto fd = [&](formatter& p) { print_fundecl(p, f); };
  fprintf(ppf, "*** %s@.%t@.", msg, fd);
}

// Goes through all registers, so one without interferences still gets a line, with nothing after
// the colon. The lambda prints a break before each neighbour, which also separates the first from
// the colon.
void print_interferences(formatter& ppf) {
  fprintf(ppf, "*** Interferences@.");
  for (Reg::t* r : Reg::all_registers()) {
    auto l = [r](formatter& f) {
      for (Reg::t* x : r->interf) fprintf(f, "@ %a", print_reg, x);
    };
    fprintf(ppf, "@[<2>%a:%t@]@.", print_reg, r, l);
  }
}

// Laid out like print_interferences, but each entry of `prefer` is a pair, printed as the other
// register and its weight.
void print_preferences(formatter& ppf) {
  fprintf(ppf, "*** Preferences@.");
  for (Reg::t* r : Reg::all_registers()) {
    auto l = [r](formatter& f) {
      for (auto& [x, w] : r->prefer) fprintf(f, "@ %a weight %i", print_reg, x, w);
    };
    fprintf(ppf, "@[<2>%a: %t@]@.", print_reg, r, l);
  }
}

}  // namespace Printmach
