// Single passes of the allocator on small machine-level functions.
#include <gtest/gtest.h>

#include "asmcomp/asmgen.h"
#include "asmcomp/comballoc.h"
#include "asmcomp/coloring.h"
#include "asmcomp/interf.h"
#include "asmcomp/liveness.h"
#include "asmcomp/proc.h"
#include "asmcomp/reload.h"
#include "utils/misc.h"

namespace {

using namespace Mach;
using mc = Cmm::machtype_component;

Reg::t* at(mc ty, Reg::location l) {
  Reg::t* r = Reg::create(ty);
  r->loc = l;
  return r;
}

// The value of a comparison is written by a byte set and a widening move,
// which take no memory destination: reloading gives a result in a stack
// slot a temporary register and asks for another round.
TEST(Reload, ComparisonResultInASlotGetsARegister) {
  Reg::reset();
  Reg::t* a = at(mc::Int, Reg::location::hard(1));
  Reg::t* c = at(mc::Int, Reg::location::stack(Reg::stack_kind::Local, 0));
  for (auto op : {Iintop_imm(Icomp(Isigned(Cmm::comparison::Clt)), 5), Iintop(Icomp(Isigned(Cmm::comparison::Clt)))}) {
    std::vector<Reg::t*> args = {a};
    if (op.tag == op_tag::Iintop) args.push_back(a);
    instruction* body = instr_cons(Iop(op), args, {c}, instr_cons(simple(desc_tag::Ireturn), {}, {}, end_instr()));
    auto [f, redo] = Reload::fundecl({"f", {}, body, true});
    EXPECT_TRUE(redo);
    Reg::t* t = f.fun_body->res.at(0);
    EXPECT_NE(t, c);
    EXPECT_EQ(t->spill_cost, 100000);
    // The temporary is moved into the slot after the comparison.
    const instruction* mv = f.fun_body->next;
    EXPECT_EQ(mv->desc.op.tag, op_tag::Imove);
    EXPECT_EQ(mv->arg.at(0), t);
    EXPECT_EQ(mv->res.at(0), c);
  }
}

TEST(Reload, FloatArithmeticFromSlotsNeedsNothing) {
  Reg::reset();
  Reg::t* x = at(mc::Float, Reg::location::stack(Reg::stack_kind::Local, 0));
  Reg::t* tos = Proc::hard_register(Proc::tos);
  instruction* body = instr_cons(Iop(op(op_tag::Iaddf)), {x, x}, {tos}, end_instr());
  EXPECT_FALSE(Reload::fundecl({"f", {}, body, true}).second);
}

TEST(Comballoc, ThreeAllocationsBecomeOne) {
  Reg::reset();
  Reg::t* a = Reg::create(mc::Addr);
  Reg::t* b = Reg::create(mc::Addr);
  Reg::t* c = Reg::create(mc::Addr);
  instruction* body = instr_cons(
      Iop(Ialloc(12)), {}, {a},
      instr_cons(Iop(Ialloc(12)), {}, {b}, instr_cons(Iop(Ialloc(8)), {}, {c}, end_instr())));
  Mach::fundecl f = Comballoc::combine_function({"f", {}, body, true});
  EXPECT_EQ(f.fun_body->desc.op.tag, op_tag::Ialloc);
  EXPECT_EQ(f.fun_body->desc.op.n, 32);
  EXPECT_EQ(f.fun_body->next->desc.op.n, 12);
  EXPECT_EQ(f.fun_body->next->next->desc.op.n, 24);
}

TEST(Liveness, ReadBeforeDefinitionIsFatal) {
  Reg::reset();
  Reg::t* x = Reg::create(mc::Int);
  instruction* body = instr_cons(simple(desc_tag::Ireturn), {x}, {}, end_instr());
  std::string out;
  auto ppf = Format::formatter_of_buffer(out);
  EXPECT_THROW(Liveness::fundecl(*ppf, {"f", {}, body, true}), Misc::Fatal_error);
  EXPECT_NO_THROW(Liveness::fundecl(*ppf, {"f", {x}, body, true}));
}

TEST(Coloring, NeighboursTakeRegistersInOrderAndFloatsGoToSlots) {
  Reg::reset();
  Reg::t* x = Reg::create(mc::Int);
  Reg::t* y = Reg::create(mc::Int);
  Reg::t* f = Reg::create(mc::Float);
  Reg::t* one = Reg::create(mc::Int);
  // y := 1; x := 1; use both.
  instruction* body = instr_cons(
      Iop(Iconst_int(1)), {}, {y},
      instr_cons(Iop(Iconst_int(1)), {}, {x},
                 instr_cons(Iop(Iconst_float("1.5")), {}, {f},
                            instr_cons(Iop(Iintop(intop(intop_tag::Iadd))), {x, y}, {one},
                                       instr_cons(simple(desc_tag::Ireturn), {one, f}, {}, end_instr())))));
  Mach::fundecl fd{"f", {}, body, true};
  std::string out;
  auto ppf = Format::formatter_of_buffer(out);
  Liveness::fundecl(*ppf, fd);
  Interf::build_graph(fd);
  Coloring::allocate_registers();
  ASSERT_EQ(x->loc.tag, Reg::location_tag::Reg);
  ASSERT_EQ(y->loc.tag, Reg::location_tag::Reg);
  EXPECT_NE(x->loc.reg, y->loc.reg);
  EXPECT_EQ(f->loc.tag, Reg::location_tag::Stack);
  EXPECT_EQ(Proc::stack_slot_counts[1], 1);
}

}  // namespace

namespace {

TEST(Verifiers, UndefinedRegisterAndSlotsOutOfTheFrame) {
  Reg::reset();
  Reg::t* x = Reg::create(mc::Int);
  Reg::t* y = Reg::create(mc::Int);
  instruction* body = instr_cons(Iop(op(op_tag::Imove)), {x}, {y}, instr_cons(simple(desc_tag::Ireturn), {y}, {}, end_instr()));
  EXPECT_NE(Asmgen::check_defined({"f", {}, body, true}).find("never defined"), std::string::npos);
  EXPECT_EQ(Asmgen::check_defined({"f", {x}, body, true}), "");
  x->loc = Reg::location::hard(0);
  y->loc = Reg::location::stack(Reg::stack_kind::Local, 3);
  Proc::stack_slot_counts = {2, 0};
  EXPECT_NE(Asmgen::check_allocated({"f", {x}, body, true}).find("out of the frame"), std::string::npos);
  Proc::stack_slot_counts = {4, 0};
  EXPECT_EQ(Asmgen::check_allocated({"f", {x}, body, true}), "");
  Reg::t* f = Reg::create(mc::Float);
  f->loc = Reg::location::stack(Reg::stack_kind::Outgoing, -4);
  instruction* b2 = instr_cons(Iop(op(op_tag::Imove)), {f}, {f}, end_instr());
  EXPECT_NE(Asmgen::check_allocated({"f", {}, b2, true}).find("extra-parameter area"), std::string::npos);
}

// The handler of a body that cannot raise is never entered: a reload there
// from a slot that the spill pass left unwritten is no use of an undefined
// register. Once the body can raise, it is.
TEST(Verifiers, HandlerOfABodyThatCannotRaise) {
  Reg::reset();
  Reg::t* x = Reg::create(mc::Int);
  Reg::t* spilled = Reg::create(mc::Int);
  auto with_body = [&](instruction* try_body) {
    instruction* handler = instr_cons(Iop(op(op_tag::Ireload)), {spilled}, {x}, end_instr());
    return instr_cons(Itrywith(try_body, handler), {}, {},
                      instr_cons(simple(desc_tag::Ireturn), {x}, {}, end_instr()));
  };
  instruction* quiet = instr_cons(Iop(op(op_tag::Imove)), {x}, {x}, end_instr());
  EXPECT_EQ(Asmgen::check_defined({"f", {x}, with_body(quiet), true}), "");
  instruction* raising = instr_cons(simple(desc_tag::Iraise), {x}, {}, end_instr());
  EXPECT_NE(Asmgen::check_defined({"f", {x}, with_body(raising), true}).find("never defined"), std::string::npos);
  // A raise in the handler of an inner try whose body cannot raise is never
  // reached either, so the outer body cannot raise: `try (try x with _ ->
  // reraise) with _ -> reload`.
  auto inner_try = [&](instruction* inner_body) {
    return instr_cons(Itrywith(inner_body, instr_cons(simple(desc_tag::Iraise), {x}, {}, end_instr())), {}, {},
                      end_instr());
  };
  instruction* quiet_inner = instr_cons(Iop(op(op_tag::Imove)), {x}, {x}, end_instr());
  EXPECT_EQ(Asmgen::check_defined({"f", {x}, with_body(inner_try(quiet_inner)), true}), "");
  instruction* raising_inner = instr_cons(simple(desc_tag::Iraise), {x}, {}, end_instr());
  EXPECT_NE(Asmgen::check_defined({"f", {x}, with_body(inner_try(raising_inner)), true}).find("never defined"),
            std::string::npos);
}

}  // namespace
