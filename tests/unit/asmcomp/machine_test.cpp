// Machine-level code, pseudo-registers, the x86 description and the
// machine-code printer.
#include <gtest/gtest.h>

#include "asmcomp/arch.h"
#include "asmcomp/mach.h"
#include "asmcomp/printmach.h"
#include "asmcomp/proc.h"
#include "asmcomp/reg.h"
#include "utils/misc.h"

namespace {

using Cmm::machtype_component;
using namespace Mach;
constexpr auto I = machtype_component::Int;
constexpr auto F = machtype_component::Float;
constexpr auto A = machtype_component::Addr;

// The printer writes into a formatter that may hold text back, so the flush has to come before buf
// is returned; without it the end of the text could be lost.
std::string show(const std::function<void(Format::formatter&)>& p) {
  std::string buf;
  auto f = Format::formatter_of_buffer(buf);
  p(*f);
  Format::pp_print_flush(*f);
  return buf;
}

std::string reg_text(Reg::t* r) {
  return show([&](Format::formatter& f) { Printmach::print_reg(f, r); });
}

// Creates one fresh register per type, in order. Tests call Reg::reset first, so that registers
// made by an earlier test are not in the way.
std::vector<Reg::t*> regs(std::vector<machtype_component> tys) {
  std::vector<Reg::t*> v;
  for (auto t : tys) v.push_back(Reg::create(t));
  return v;
}

// Keeps only the part of each text from the bracket on, dropping the type letter and the stamp.
// Each register must already have a location: one without prints no bracket, and substr would then
// throw.
std::string locs(const std::vector<Reg::t*>& v) {
  std::string s;
  for (Reg::t* r : v) s += (s.empty() ? "" : " ") + reg_text(r).substr(reg_text(r).find('['));
  return s;
}

// Two functions in a row number their registers alike, so the first stamp after each reset is the
// same, whatever the register's type. The final size of 1 shows that reset forgets the register
// made before it and that hard registers are not in the list.
TEST(Reg, StampsRestartPerFunctionAboveHardRegisters) {
  Proc::all_hard_registers();
  Reg::reset();
  int first = Reg::create(I)->stamp;
  Reg::reset();
  Reg::t* b = Reg::create(F);
  EXPECT_EQ(first, b->stamp);
  for (Reg::t* h : Proc::all_hard_registers()) EXPECT_LT(h->stamp, b->stamp);
  EXPECT_EQ(Reg::all_registers().size(), 1u);
}

// Between two allocation rounds the locations, interferences and ordinary costs are cleared, but a
// high cost survives as a flat 100000: here 100004 becomes 100000, while 7 becomes 0.
TEST(Reg, ReinitKeepsHardRegistersAndHighCosts) {
  Reg::reset();
  Reg::t* a = Reg::create(I);
  Reg::t* b = Reg::create(I);
  a->loc = Reg::location::hard(2);
  a->spill_cost = 100004;
  b->spill_cost = 7;
  b->interf.push_back(a);
  Reg::reinit();
  EXPECT_EQ(a->loc.tag, Reg::location_tag::Unknown);
  EXPECT_EQ(a->spill_cost, 100000);
  EXPECT_EQ(b->spill_cost, 0);
  EXPECT_TRUE(b->interf.empty());
  // Hard registers keep their own location, unlike a, which was placed in hard register 2 and is
  // Unknown again.
  EXPECT_EQ(Proc::hard_register(3)->loc.reg, 3);
  EXPECT_TRUE(Reg::inter_set_array(Reg::Set{a, b}, {}).empty());
  // The list has the newest register first, so b, created after a, is at the front.
  EXPECT_EQ(Reg::all_registers().front(), b);
}

// Six integers go to registers and the seventh to the extra-parameter area, whose 64 bytes are the
// offsets -64 to -1. The returned size counts only stack bytes from offset 0 up, so it is still 0
// here.
TEST(Proc, ArgumentLocations) {
  Reg::reset();
  auto [l7, s7] = Proc::loc_arguments(regs({I, I, I, I, I, I, I}));
  EXPECT_EQ(locs(l7), "[eax] [ebx] [ecx] [edx] [esi] [edi] [so-64]");
  EXPECT_EQ(s7, 0);
  // Caller and callee must agree on each place: the same offset is outgoing (so) for one and
  // incoming (si) for the other.
  EXPECT_EQ(locs(Proc::loc_parameters(regs({I, I, I, I, I, I, I}))),
            "[eax] [ebx] [ecx] [edx] [esi] [edi] [si-64]");
  // A float argument takes no integer register, so the integer after it still gets eax. Each float
  // fills 8 bytes of the area: -64, then -56.
  EXPECT_EQ(locs(Proc::loc_arguments(regs({F, I})).first), "[so-64] [eax]");
  EXPECT_EQ(locs(Proc::loc_arguments(regs({F, F})).first), "[so-64] [so-56]");
  // Seventeen words overflow the area by one. Its sixteen words end with argument 21 at -64 + 15 *
  // 4 = -4, and argument 22 is the first on the machine stack, at 0, which makes the size 4.
  std::vector<machtype_component> many(6 + 17, I);
  auto [lm, sm] = Proc::loc_arguments(regs(many));
  EXPECT_EQ(reg_text(lm[21]).substr(reg_text(lm[21]).find('[')), "[so-4]");
  EXPECT_EQ(reg_text(lm[22]).substr(reg_text(lm[22]).find('[')), "[so0]");
  EXPECT_EQ(sm, 4);
}

// A float that would begin at the last word of the extra-parameter area
// goes to the machine stack, for the caller and the callee alike.
TEST(Proc, FloatNeverStraddlesTheExtraParameterArea) {
  Reg::reset();
  // Fifteen words fill -64 to -5, so the next free offset is -4. An 8-byte float there would cross
  // 0, so it moves up to 0, the integer after it lands at 8, and the stack size is 8 + 4 = 12. The
  // word at -4 stays unused.
  std::vector<machtype_component> tys(6 + 15, I);
  tys.push_back(F);
  tys.push_back(I);
  auto [out, size] = Proc::loc_arguments(regs(tys));
  EXPECT_EQ(locs({out[21], out[22]}), "[so0] [so8]");
  EXPECT_EQ(size, 12);
  auto in = Proc::loc_parameters(regs(tys));
  EXPECT_EQ(locs({in[20], in[21], in[22]}), "[si-8] [si0] [si8]");
}

// There is a single float result register, the top of the x87 stack, so a second float result is a
// fatal error, as are two results of an external call. Locations for external arguments are
// refused even for an empty list.
TEST(Proc, Results) {
  Reg::reset();
  EXPECT_EQ(locs(Proc::loc_results(regs({F}))), "[tos]");
  EXPECT_THROW(Proc::loc_results(regs({F, F})), Misc::Fatal_error);
  EXPECT_THROW(Proc::loc_external_results(regs({I, I})), Misc::Fatal_error);
  EXPECT_THROW(Proc::loc_external_arguments({}), Misc::Fatal_error);
}

TEST(Proc, DestroyedRegisters) {
  // Joins the names in the order returned, so the expectations below fix the order of the
  // registers as well as the set.
  auto names = [](const instruction_desc& d) {
    std::string s;
    for (Reg::t* r : Proc::destroyed_by_instruction(d)) s += Proc::register_name(r->loc.reg) + " ";
    return s;
  };
  // The flag of Iextcall says whether the callee may allocate. Without it only eax, ecx and edx
  // are lost; with it nothing survives, not even the float stack top.
  EXPECT_EQ(names(Iop(Iextcall("f", false))), "eax ecx edx ");
  EXPECT_EQ(names(Iop(Iextcall("f", true))), "eax ebx ecx edx esi edi ebp tos ");
  // A general division uses both eax and edx. By the constant 8 no divide instruction is needed:
  // the remainder still costs eax, the quotient nothing.
  EXPECT_EQ(names(Iop(Iintop(intop(intop_tag::Idiv)))), "eax edx ");
  EXPECT_EQ(names(Iop(Iintop_imm(intop(intop_tag::Imod), 8))), "eax ");
  EXPECT_EQ(names(Iop(Iintop_imm(intop(intop_tag::Idiv), 8))), "");
  test ft;
  ft.tag = test_tag::Ifloattest;
  EXPECT_EQ(names(Iifthenelse(ft, end_instr(), end_instr())), "eax ");
  // Index 0 is the integer class, with seven registers. The limit is seven less those the
  // operation takes away: 7 - 3 = 4 for the call, 7 - 2 = 5 for the remainder, and all 7 for a
  // move.
  EXPECT_EQ(Proc::max_pressure(Iextcall("f", false))[0], 4);
  EXPECT_EQ(Proc::max_pressure(Iintop(intop(intop_tag::Imod)))[0], 5);
  EXPECT_EQ(Proc::max_pressure(Ialloc(8))[0], 6);
  EXPECT_EQ(Proc::max_pressure(op(op_tag::Imove))[0], 7);
}

TEST(Proc, AssemblerCommand) {
  // Both file names have a space in them and must be quoted to stay single arguments. The
  // assembler's output goes to NUL, the Windows null device.
  EXPECT_EQ(Proc::assemble_command("a b.asm", "a b.obj"), "ml /nologo /coff /Cp /c /Fo\"a b.obj\" \"a b.asm\">NUL");
}

// The tail call itself is visited but nothing behind it, so the count is two constants plus the
// call, and the move in after is left out.
TEST(Mach, IterStopsAtTailCalls) {
  int n = 0;
  instruction* after = instr_cons(Iop(op(op_tag::Imove)), {}, {}, end_instr());
  instruction* tc = instr_cons(Iop(Itailcall_imm("f")), {}, {}, after);
  instruction* seq = instr_cons(Iop(Iconst_int(1)), {}, {}, instr_cons(Iop(Iconst_int(2)), {}, {}, tc));
  instr_iter([&](instruction*) { n++; }, seq);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(dummy_instr->next, dummy_instr);
}

// N constants before NEXT; a function long enough for keep_only to move it,
// with a conditional whose two arms are one shared sequence.
instruction* long_sequence(int n, instruction* next) {
  // Each constant is put in front of the last, so the sequence reads n - 1 down to 0 and then goes
  // on with next.
  for (int k = 0; k < n; k++) next = instr_cons(Iop(Iconst_int(k)), {}, {}, next);
  return next;
}
fundecl long_function(Reg::t* x, instruction* tail) {
  instruction* shared = instr_cons(Iop(Iconst_int(-1)), {}, {x}, end_instr());
  test t;
  t.tag = test_tag::Itruetest;
  instruction* ite = instr_cons(Iifthenelse(t, shared, shared), {x}, {}, tail);
  return {"f", {x}, long_sequence(20000, ite), true};
}
std::string text(const fundecl& f) {
  return show([&](Format::formatter& p) { Printmach::print_fundecl(p, f); });
}
instruction* conditional_of(const fundecl& f) {
  // The walk has no end test, so the function must have a conditional in its main sequence, not
  // just inside an arm.
  instruction* i = f.fun_body;
  while (i->desc.tag != desc_tag::Iifthenelse) i = i->next;
  return i;
}

// A pass reads the kept function and makes another, sharing part of it and
// dropping what it made on the way: keep_only keeps the new function whole,
// its sharing included, and under in_place leaves where they are the
// instructions made since the last keep_only. Under AddressSanitizer a
// pointer kept into freed storage is reported where it is read.
TEST(Mach, KeepOnlyKeepsTheFunctionAndWhatItShares) {
  Reg::reset();
  release_instructions();
  Reg::t* x = Reg::create(I);
  fundecl f = long_function(x, instr_cons(simple(desc_tag::Ireturn), {x}, {}, end_instr()));
  // The expected text is taken before keep_only, since that call may move the instructions and
  // free the old ones.
  const std::string before = text(f);
  keep_only(f);
  EXPECT_EQ(text(f), before);
  // A new function whose tail is the kept one's conditional, and garbage.
  long_sequence(40000, end_instr());
  fundecl g{"g", {x}, long_sequence(20000, conditional_of(f)), true};
  const std::string g_text = text(g);
  keep_only(g, keeping::compact);
  EXPECT_EQ(text(g), g_text);
  // Looked up afresh in g, because compacting may have moved the conditional. Comparing the arms
  // as pointers is what proves the sharing; two equal copies would print the same text.
  instruction* c = conditional_of(g);
  EXPECT_EQ(c->desc.ifso, c->desc.ifnot);
  // Made since the last keep_only, with garbage: left in place.
  long_sequence(40000, end_instr());
  fundecl h{"h", {x}, long_sequence(20000, conditional_of(g)), true};
  instruction* head = h.fun_body;
  const std::string h_text = text(h);
  keep_only(h, keeping::in_place);
  EXPECT_EQ(h.fun_body, head);
  EXPECT_EQ(text(h), h_text);
  release_instructions();
}

TEST(Arch, Addressing) {
  // The displacement 8 and the offset -8 add up to 0, and a zero displacement is then left out of
  // the printed address.
  auto a = Arch::offset_addressing(Arch::Iindexed2scaled(4, 8), -8);
  EXPECT_EQ(a.disp, 0);
  Reg::reset();
  auto r = regs({I, I});
  r[0]->loc = Reg::location::hard(0);
  r[1]->loc = Reg::location::hard(1);
  auto text = [&](const Arch::addressing_mode& m) {
    return show([&](Format::formatter& f) { Arch::print_addressing(Printmach::print_reg, m, f, r); });
  };
  EXPECT_EQ(text(a), "I/" + std::to_string(r[0]->stamp) + "[eax] + I/" + std::to_string(r[1]->stamp) + "[ebx] * 4");
  EXPECT_EQ(text(Arch::offset_addressing(Arch::Ibased("tbl", 0), 12)), "\"tbl\" + 12");
  Arch::specific_operation push;
  EXPECT_EQ(show([&](Format::formatter& f) { Arch::print_specific_operation(Printmach::print_reg, push, f, {}); }),
            "push ");
}

// A name replaces the type letter, a register without a location prints no bracket, and the set
// printer marks the address register with a star.
TEST(Printmach, Registers) {
  Reg::reset();
  Reg::t* f = Reg::create(F);
  f->loc = Reg::location::stack(Reg::stack_kind::Outgoing, 8);
  EXPECT_EQ(reg_text(f), "F/" + std::to_string(f->stamp) + "[so8]");
  Reg::t* a = Reg::create(A);
  a->name = "x";
  Reg::Set s{f, a};
  EXPECT_EQ(show([&](Format::formatter& p) { Format::fprintf(p, "@[%a@]", Printmach::print_regsetaddr, s); }),
            reg_text(f) + " x/" + std::to_string(a->stamp) + "*");
}

TEST(Printmach, Function) {
  Reg::reset();
  Reg::t* x = Reg::create(I);
  Reg::t* y = Reg::create(I);
  Reg::t* z = Reg::create(F);
  test t;
  t.tag = test_tag::Iinttest_imm;
  t.icmp = Isigned(Cmm::comparison::Clt);
  t.imm = 5;
  // The switch maps values 0 and 2 to its first case and 1 to its second; the third case is mapped
  // by none. The store takes the value first and the address register after it, hence {y, x}.
  instruction* ite = instr_cons(
      Iifthenelse(t, instr_cons(Iop(Iconst_int(1)), {}, {y}, end_instr()), end_instr()), {x}, {},
      instr_cons(Iswitch({0, 1, 0}, {instr_cons(Iop(Iextcall("f", false)), {x}, {}, end_instr()),
                                     instr_cons(Iop(Iconst_float("2.5")), {}, {z}, end_instr()),
                                     instr_cons(Iexit(3), {}, {}, end_instr())}),
                 {y}, {},
                 instr_cons(Iop(Istore(Cmm::memory_chunk::Byte_unsigned, Arch::Iindexed(4))), {y, x}, {},
                            instr_cons(simple(desc_tag::Ireturn), {y}, {}, end_instr()))));
  fundecl fd{"f", {x}, ite, true};
  std::string out = show([&](Format::formatter& p) { Printmach::print_phase("Selection", p, fd); });
  // Stamps as letters, so that the text does not depend on the numbering.
  for (auto [r, l] : {std::pair{x, "X"}, {y, "Y"}, {z, "Z"}})
    for (size_t p; (p = out.find("/" + std::to_string(r->stamp))) != std::string::npos;) out.replace(p, std::to_string(r->stamp).size() + 1, std::string("/") + l);
  // The case labels share a structural box, which breaks only when they do
  // not fit; a case that no value reaches has no label.
  EXPECT_EQ(out,
            "*** Selection\n"
            "f(I/X)\n"
            "  if I/X <s 5 then\n"
            "    I/Y := 1\n"
            "  endif\n"
            "  switch I/Y\n"
            "  case 0:case 2:\n"
            "    extcall \"f\" I/X (noalloc)\n"
            "  case 1:\n"
            "    F/Z := 2.5\n"
            "  \n"
            "    exit(3)\n"
            "  endswitch\n"
            "  unsigned int8[I/X + 4] := I/Y\n"
            "  return I/Y\n");
}

}  // namespace
