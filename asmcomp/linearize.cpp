/*
 * Flattens the instruction tree into a linked list in layout order, working from the end: each
 * construct is handed the code that follows it and returns the code that now starts there. Seeing
 * what follows lets it reuse labels, leave out jumps to the next instruction and drop unreachable
 * code. Exits are resolved through a file-level stack of catch labels, and label numbers come from
 * one counter that is not reset between functions. Register locations must be settled beforehand,
 * since moves within one location are dropped. Nodes come from a pool and stay valid until
 * release_instructions; the printer walks the same list.
 */
#include "asmcomp/linearize.h"

#include "asmcomp/pool.h"

#include "asmcomp/printmach.h"
#include "asmcomp/proc.h"
#include "utils/misc.h"

namespace Linearize {

namespace {

using Mach::op_tag;

// The counter is raised before use, so the first label handed out is 100.
int label_counter = 99;
// Handlers of the static catches being translated, innermost last.
std::vector<std::pair<int, label>> exit_label;

Asmpool::pool<instruction>& pool() {
  static Asmpool::pool<instruction> p;
  return p;
}

instruction* make_end() {
  // The end node points to itself, so walks have to stop on Lend, not on null. It is a static
  // outside the pool, which is why it outlives release_instructions.
  static instruction e;
  e.next = &e;
  return &e;
}

instruction* cons_instr(instruction_desc d, instruction* n) {
  instruction& i = pool().make();
  i.desc = std::move(d);
  i.next = n;
  return &i;
}

instruction* copy_instr(instruction_desc d, const Mach::instruction* m, instruction* n) {
  instruction& i = pool().make();
  i.desc = std::move(d);
  i.next = n;
  i.arg = m->arg;
  i.res = m->res;
  i.dbg = m->dbg;
  // The live set travels with the instruction; the printer shows it for calls and allocations.
  i.live = m->live;
  return &i;
}

instruction_desc lop(const Mach::operation& op) {
  instruction_desc d = simple(desc_tag::Lop);
  d.op = op;
  return d;
}

std::pair<label, instruction*> get_label(instruction* n) {
  // Code that starts with a branch yields the branch's target, so a jump to it goes straight to
  // the final place. The caller must go on with the returned instruction, not with N, because a
  // new label may have been put in front. At Lend the label is -1, which add_branch takes as no
  // branch.
  if (n->desc.tag == desc_tag::Lbranch || n->desc.tag == desc_tag::Llabel) return {n->desc.lbl, n};
  if (n->desc.tag == desc_tag::Lend) return {-1, n};
  label l = new_label();
  return {l, cons_instr(with_label(desc_tag::Llabel, l), n)};
}

label check_label(const instruction* n) {
  if (n->desc.tag == desc_tag::Lbranch || n->desc.tag == desc_tag::Llabel) return n->desc.lbl;
  return -1;
}

bool must_stay(const instruction* n) {
  // Lend stops every scan and a label may be the target of a jump. Lpoptrap and Istackoffset are
  // kept even where control cannot reach them.
  switch (n->desc.tag) {
    case desc_tag::Lend:
    case desc_tag::Llabel:
    case desc_tag::Lpoptrap:
      return true;
    case desc_tag::Lop:
      return n->desc.op.tag == op_tag::Istackoffset;
    default:
      return false;
  }
}

instruction* discard_dead_code(instruction* n) {
  while (!must_stay(n)) n = n->next;
  return n;
}

instruction* add_branch(label l, instruction* n) {
  // Nothing after an unconditional branch runs until the next label, so that code goes first. This
  // can bring label L to the front, and then falling through replaces the branch.
  instruction* d = discard_dead_code(n);
  if (l < 0) return d;
  if (d->desc.tag == desc_tag::Llabel && d->desc.lbl == l) return d;
  return cons_instr(with_label(desc_tag::Lbranch, l), d);
}

label find_exit_label(int k) {
  // The search runs from the innermost catch outwards, so an inner catch hides an outer one with
  // the same number.
  for (auto it = exit_label.rbegin(); it != exit_label.rend(); ++it)
    if (it->first == k) return it->second;
  Misc::fatal_error("Linearize.find_exit_label");
}

bool is_next_catch(int k) { return !exit_label.empty() && exit_label.back().first == k; }

bool is_mach_end(const Mach::instruction* i) { return i->desc.tag == Mach::desc_tag::Iend; }
bool is_exit(const Mach::instruction* i) { return i->desc.tag == Mach::desc_tag::Iexit; }

instruction* linear(const Mach::instruction* i, instruction* n);

instruction* condbranch(const Mach::instruction* i, const Mach::test& t, label l, instruction* n) {
  instruction_desc d = simple(desc_tag::Lcondbranch);
  d.cond = t;
  d.lbl = l;
  return copy_instr(std::move(d), i, n);
}

// The conditional I before C1, its linearised successor.
instruction* linear_if(const Mach::instruction* i, instruction* c1) {
  // The cases run from the cheapest layout to the general one, and their order matters: an arm
  // that is empty or a plain exit becomes the target of the conditional branch and needs no code
  // of its own. Where the branch has to be taken for `ifnot`, the test is inverted.
  const Mach::instruction_desc& d = i->desc;
  const Mach::instruction *ifso = d.ifso, *ifnot = d.ifnot;
  const Mach::test& t = d.cond;
  if (is_mach_end(ifso) && c1->desc.tag == desc_tag::Lbranch)
    return condbranch(i, t, c1->desc.lbl, linear(ifnot, c1));
  // Both arms exit. The one that leaves for the innermost catch is laid out in line, because that
  // handler may come right after the body and its branch then disappears.
  if (is_exit(ifso) && is_exit(ifnot) && is_next_catch(ifso->desc.nfail))
    return condbranch(i, invert_test(t), find_exit_label(ifnot->desc.nfail), linear(ifso, c1));
  if (is_mach_end(ifnot) && c1->desc.tag == desc_tag::Lbranch)
    return condbranch(i, invert_test(t), c1->desc.lbl, linear(ifso, c1));
  if (is_exit(ifso)) return condbranch(i, t, find_exit_label(ifso->desc.nfail), linear(ifnot, c1));
  if (is_exit(ifnot)) return condbranch(i, invert_test(t), find_exit_label(ifnot->desc.nfail), linear(ifso, c1));
  if (is_mach_end(ifso)) {
    auto [l, c2] = get_label(c1);
    return condbranch(i, t, l, linear(ifnot, c2));
  }
  if (is_mach_end(ifnot)) {
    auto [l, c2] = get_label(c1);
    return condbranch(i, invert_test(t), l, linear(ifso, c2));
  }
  // The general layout is: branch to lelse if the test fails, ifso, branch to lend, lelse, ifnot,
  // lend. The else arm is built first because its label must be known to the branch.
  auto [lend, c2] = get_label(c1);
  auto [lelse, c3] = get_label(linear(ifnot, c2));
  return condbranch(i, invert_test(t), lelse, linear(ifso, add_branch(lend, c3)));
}

// The switch I before C1, its linearised successor.
instruction* linear_switch(const Mach::instruction* i, instruction* c1) {
  const Mach::instruction_desc& d = i->desc;
  std::vector<label> labels(d.cases.size(), 0);
  auto [lend, c2] = get_label(c1);
  // Control does not run on from a switch into its successor, so the successor is kept only from
  // its first instruction that must stay. Cases are then put in front of it from last to first,
  // each ending in a branch to lend where one is needed.
  instruction* rest = discard_dead_code(c2);
  for (size_t j = d.cases.size(); j-- > 0;) {
    auto [l, nc] = get_label(linear(d.cases[j], add_branch(lend, rest)));
    labels[j] = l;
    // A case that is only a branch vanishes here: its label entry already names the branch's
    // target.
    rest = discard_dead_code(nc);
  }
  if (d.index.size() == 3) {
    // A target that starts right after the instruction is left unset and reached by falling
    // through. With index {0, 1, 0} and case 0 laid out next, only l3[1] gets a label.
    label f = check_label(rest);
    instruction_desc s = simple(desc_tag::Lcondbranch3);
    for (int m = 0; m < 3; m++) {
      label l = labels[d.index[m]];
      if (l != f) s.l3[m] = l;
    }
    return copy_instr(std::move(s), i, rest);
  }
  instruction_desc s = simple(desc_tag::Lswitch);
  // The table has one entry per index value, and values that select the same case repeat its
  // label.
  for (int k : d.index) s.table.push_back(labels[k]);
  return copy_instr(std::move(s), i, rest);
}

// Whether the code of I is laid out before that of its successor.
bool falls_through(const Mach::instruction* i) {
  // Iexit and Iloop count as falling through although control does not go on from them: their
  // successor is still laid out, and linear_step puts their code before it.
  switch (i->desc.tag) {
    case Mach::desc_tag::Iend:
    case Mach::desc_tag::Ireturn:
    case Mach::desc_tag::Iraise:
      return false;
    case Mach::desc_tag::Iop:
      return !Mach::is_tailcall(i->desc.op);
    default:
      return true;
  }
}

// The code of the instruction that ends a sequence, before N.
instruction* linear_end(const Mach::instruction* i, instruction* n) {
  switch (i->desc.tag) {
    case Mach::desc_tag::Iop:  // a tail call
      return copy_instr(lop(i->desc.op), i, discard_dead_code(n));
    case Mach::desc_tag::Ireturn: {
      instruction* r = copy_instr(simple(desc_tag::Lreturn), i, discard_dead_code(n));
      // The reload must come just before the return. Proc::has_calls has to describe the function
      // being linearized at this point.
      return Proc::has_calls ? cons_instr(simple(desc_tag::Lreloadretaddr), r) : r;
    }
    case Mach::desc_tag::Iraise:
      return copy_instr(simple(desc_tag::Lraise), i, discard_dead_code(n));
    default:  // Iend
      return n;
  }
}

// The code of I before C1, the code of its successor; a loop's header
// label H was drawn before the successor was laid out.
instruction* linear_step(const Mach::instruction* i, label h, instruction* c1) {
  const Mach::instruction_desc& d = i->desc;
  switch (d.tag) {
    case Mach::desc_tag::Iop: {
      const Mach::operation& op = d.op;
      // Once both sides share a location the move would do nothing, so it yields no code.
      if ((op.tag == op_tag::Imove || op.tag == op_tag::Ispill || op.tag == op_tag::Ireload) &&
          i->arg.at(0)->loc == i->res.at(0)->loc)
        return c1;
      return copy_instr(lop(op), i, c1);
    }
    case Mach::desc_tag::Iifthenelse:
      return linear_if(i, c1);
    case Mach::desc_tag::Iswitch:
      return linear_switch(i, c1);
    case Mach::desc_tag::Iloop: {
      // The end of the body runs into this branch back to the header. Since the code after the
      // body begins with a branch, constructs at its end reuse label H instead of drawing a new
      // one.
      instruction* tail = cons_instr(with_label(desc_tag::Lbranch, h), c1);
      return cons_instr(with_label(desc_tag::Llabel, h), linear(d.body, tail));
    }
    case Mach::desc_tag::Icatch: {
      // The handler is linearized before its label is pushed, so an exit with the same number
      // inside the handler finds an outer catch. The layout is body, branch to lend, handler,
      // successor.
      auto [lend, c2] = get_label(c1);
      auto [lh, c3] = get_label(linear(d.handler, c2));
      exit_label.emplace_back(d.nfail, lh);
      instruction* r;
      try {
        r = linear(d.body, add_branch(lend, c3));
      } catch (...) {
        // The stack outlives this call, so the entry is removed on failure too; otherwise a later
        // exit could find a stale label.
        exit_label.pop_back();
        throw;
      }
      exit_label.pop_back();
      return r;
    }
    case Mach::desc_tag::Iexit:
      return add_branch(find_exit_label(d.nfail), c1);
    case Mach::desc_tag::Itrywith: {
      // The layout is Lsetuptrap lbody, handler, branch to ljoin, lbody, Lpushtrap, body,
      // Lpoptrap, successor. The label of Lsetuptrap is thus that of the protected body, and the
      // handler is the code that follows it directly.
      auto [ljoin, c2] = get_label(c1);
      instruction* protected_body =
          cons_instr(simple(desc_tag::Lpushtrap), linear(d.body, cons_instr(simple(desc_tag::Lpoptrap), c2)));
      auto [lbody, c3] = get_label(protected_body);
      return cons_instr(with_label(desc_tag::Lsetuptrap, lbody), linear(d.handler, add_branch(ljoin, c3)));
    }
    default:
      Misc::fatal_error("Linearize.linear_step");
  }
}

// The code is built from the end: a sequence is walked once to its end
// (drawing the loops' header labels on the way, as they are numbered in
// the order of the source), then laid out last instruction first, so that
// the stack grows with the nesting of the code and not with the length of
// a sequence.
instruction* linear(const Mach::instruction* i, instruction* n) {
  std::vector<std::pair<const Mach::instruction*, label>> seq;
  // Only loops use the label; the others carry 0 as a filler.
  for (; falls_through(i); i = i->next) seq.emplace_back(i, i->desc.tag == Mach::desc_tag::Iloop ? new_label() : 0);
  instruction* c = linear_end(i, n);
  for (auto it = seq.rbegin(); it != seq.rend(); ++it) c = linear_step(it->first, it->second, c);
  return c;
}

}  // namespace

instruction* const end_instr = make_end();

instruction_desc simple(desc_tag t) {
  instruction_desc d;
  d.tag = t;
  return d;
}

instruction_desc with_label(desc_tag t, label l) {
  instruction_desc d = simple(t);
  d.lbl = l;
  return d;
}

void release_instructions() { pool().clear(); }

label new_label() {
  // The largest label handed out is 99999999, one below label_limit.
  if (label_counter + 1 >= label_limit) Misc::fatal_error("Linearize.new_label: too many labels in one run");
  return ++label_counter;
}

bool has_fallthrough(const instruction_desc& d) {
  switch (d.tag) {
    case desc_tag::Lreturn:
    case desc_tag::Lbranch:
    case desc_tag::Lswitch:
    case desc_tag::Lraise:
      return false;
    case desc_tag::Lop:
      return d.op.tag != op_tag::Itailcall_ind && d.op.tag != op_tag::Itailcall_imm;
    // Lcondbranch3 belongs here as well, since its unset targets continue with the next
    // instruction.
    default:
      return true;
  }
}

instruction* instr_cons(instruction_desc d, std::vector<Reg::t*> arg, std::vector<Reg::t*> res, instruction* next) {
  instruction* i = cons_instr(std::move(d), next);
  i->arg = std::move(arg);
  i->res = std::move(res);
  return i;
}

Mach::test invert_test(const Mach::test& t) {
  using Mach::test_tag;
  Mach::test r = t;
  switch (t.tag) {
    case test_tag::Itruetest: r.tag = test_tag::Ifalsetest; break;
    case test_tag::Ifalsetest: r.tag = test_tag::Itruetest; break;
    case test_tag::Ioddtest: r.tag = test_tag::Ieventest; break;
    case test_tag::Ieventest: r.tag = test_tag::Ioddtest; break;
    case test_tag::Iinttest:
    case test_tag::Iinttest_imm: r.icmp.cmp = Cmm::invert_comparison(t.icmp.cmp); break;
    // With a NaN operand both a < b and a >= b are false, so swapping the comparison would not
    // invert the test; the negation flag is flipped instead.
    case test_tag::Ifloattest: r.negated = !t.negated; break;
  }
  return r;
}

// The list ends in the shared end_instr, and the returned body is valid only until
// release_instructions.
fundecl linearize(const Mach::fundecl& f) { return {f.fun_name, linear(f.fun_body, end_instr), f.fun_fast}; }

}  // namespace Linearize

namespace Printlinear {

using Format::fprintf;
using Linearize::desc_tag;

void label(Format::formatter& ppf, const int& l) { fprintf(ppf, "L%i", l); }

void instr(Format::formatter& ppf, Linearize::instruction* const& i) {
  const Linearize::instruction_desc& d = i->desc;
  switch (d.tag) {
    case desc_tag::Lend:
      break;
    case desc_tag::Lop: {
      auto t = d.op.tag;
      using Mach::op_tag;
      if (t == op_tag::Icall_ind || t == op_tag::Icall_imm || t == op_tag::Iextcall || t == op_tag::Ialloc)
        fprintf(ppf, "@[<1>{%a}@]@,", Printmach::print_regsetaddr, i->live);
      Printmach::print_operation(d.op, i->arg, ppf, i->res);
      break;
    }
    case desc_tag::Lreloadretaddr: fprintf(ppf, "reload retaddr"); break;
    case desc_tag::Lreturn: fprintf(ppf, "return %a", Printmach::print_regs, i->arg); break;
    case desc_tag::Llabel: fprintf(ppf, "%a:", label, d.lbl); break;
    case desc_tag::Lbranch: fprintf(ppf, "goto %a", label, d.lbl); break;
    case desc_tag::Lcondbranch: {
      auto t = [&](Format::formatter& f) { Printmach::print_test(d.cond, f, i->arg); };
      fprintf(ppf, "if %t", t);
      fprintf(ppf, " goto %a", label, d.lbl);
      break;
    }
    case desc_tag::Lcondbranch3:
      fprintf(ppf, "switch3 %a", Printmach::print_reg, i->arg.at(0));
      // An unset target is not printed; that case falls through.
      for (int k = 0; k < 3; k++)
        if (d.l3[k]) fprintf(ppf, "@,case %i: goto %a", k, label, *d.l3[k]);
      fprintf(ppf, "@,endswitch");
      break;
    case desc_tag::Lswitch:
      fprintf(ppf, "switch %a", Printmach::print_reg, i->arg.at(0));
      for (size_t k = 0; k < d.table.size(); k++) fprintf(ppf, "@,case %i: goto %a", (int)k, label, d.table[k]);
      fprintf(ppf, "@,endswitch");
      break;
    case desc_tag::Lsetuptrap: fprintf(ppf, "setup trap %a", label, d.lbl); break;
    case desc_tag::Lpushtrap: fprintf(ppf, "push trap"); break;
    case desc_tag::Lpoptrap: fprintf(ppf, "pop trap"); break;
    case desc_tag::Lraise: fprintf(ppf, "raise %a", Printmach::print_reg, i->arg.at(0)); break;
  }
  if (i->dbg) fprintf(ppf, " %s", Debuginfo::to_string(*i->dbg));
}

void all_instr(Format::formatter& ppf, Linearize::instruction* const& first) {
  // The test on Lend is what ends the loop, because the end node's next is itself.
  for (Linearize::instruction* i = first; i->desc.tag != desc_tag::Lend; i = i->next) {
    instr(ppf, i);
    Format::pp_print_cut(ppf);
  }
}

void fundecl(Format::formatter& ppf, const Linearize::fundecl& f) {
  fprintf(ppf, "@[<v 2>%s:@,%a@]", f.fun_name, all_instr, f.fun_body);
}

}  // namespace Printlinear
