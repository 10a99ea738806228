// Linearisation and the x86 emitter on hand-allocated machine code: the
// linear dump and the assembly text are golden, and the text must assemble
// with the platform's "ml" into an ELF object.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "asmcomp/emit.h"
#include "asmcomp/emitaux.h"
#include "asmcomp/linearize.h"
#include "asmcomp/printmach.h"
#include "asmcomp/proc.h"
#include "utils/clflags.h"
#include "utils/misc.h"

namespace {

using namespace Mach;
using Cmm::comparison;
using mc = Cmm::machtype_component;

// Gives a fresh register a fixed machine location, standing in for the allocator. Two calls with
// the same number give distinct registers in the same place. The numbers used here are 0 for eax,
// 1 for ebx, 2 for ecx, 3 for edx and 100 for the top of the floating-point stack.
Reg::t* hard(mc ty, int r) {
  Reg::t* x = Reg::create(ty);
  x->loc = Reg::location::hard(r);
  return x;
}

Reg::t* slot(mc ty, Reg::stack_kind k, int n) {
  Reg::t* x = Reg::create(ty);
  x->loc = Reg::location::stack(k, n);
  return x;
}

// The formatter may hold text back, so it is flushed before the buffer is returned.
std::string show(const std::function<void(Format::formatter&)>& p) {
  std::string buf;
  auto f = Format::formatter_of_buffer(buf);
  p(*f);
  Format::pp_print_flush(*f);
  return buf;
}

// Runs the emitter's output for one unit into a file; returns its text.
std::string emit_unit(const std::string& path, const std::function<void()>& body) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  // The emitter writes to this global channel, so it is set before begin_assembly and cleared
  // again before the file is closed; no later output can reach a closed file.
  Emitaux::output_channel = f;
  Emit::begin_assembly("dovoT");
  body();
  Emit::end_assembly();
  Emitaux::output_channel = nullptr;
  // Closing pushes out what stdio still buffers; the text read back below would otherwise be
  // incomplete.
  std::fclose(f);
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Returns the status from the shell, 0 on success. Only standard output is discarded, so error
// output still shows. The paths are not quoted and must hold no spaces, which is true of the
// scratch directories.
int assemble(const std::string& asm_file, const std::string& obj) {
  std::string cmd = std::string(VIRLA_TOOLDIR) + "/ml /nologo /coff /Cp /c /Fo" + obj + " " + asm_file + " >/dev/null";
  return std::system(cmd.c_str());
}

// Code labels depend on the run's counter: they are renamed in the order in
// which the text first names them (data and frame-table labels are kept).
std::string normalize_labels(const std::string& s) {
  // Maps each label number to its rank of first appearance: L105, L103, L105 becomes L@0, L@1,
  // L@0.
  std::map<long, int> names;
  std::string out;
  for (size_t i = 0; i < s.size();) {
    // A label is an L followed by a digit and not preceded by a letter or digit, so the L12 inside
    // XL12 is left alone. An underscore before the L does not prevent the renaming.
    if (s[i] == 'L' && i + 1 < s.size() && std::isdigit((unsigned char)s[i + 1]) &&
        (i == 0 || !std::isalnum((unsigned char)s[i - 1]))) {
      size_t j = i + 1;
      while (j < s.size() && std::isdigit((unsigned char)s[j])) j++;
      long n = std::stol(s.substr(i + 1, j - i - 1));
      // Numbers from label_limit up belong to the data and frame-table labels, which do not move
      // with the counter and are copied as they are.
      if (n < Linearize::label_limit) {
        // The size is taken before the insertion, so the first label gets 0. For a number already
        // present, emplace changes nothing and returns the old entry.
        auto it = names.emplace(n, (int)names.size()).first;
        out += "L@" + std::to_string(it->second);
      } else {
        out += s.substr(i, j - i);
      }
      i = j;
    } else {
      out += s[i++];
    }
  }
  return out;
}

// A temporary directory that lives as long as the object. Tests declare it first, so it is removed
// after everything that uses it.
struct scratch {
  std::string dir;
  scratch() {
    // An array, not a pointer to a literal, because mkdtemp writes the final name into it.
    char t[] = "/tmp/emit_testXXXXXX";
    dir = ::mkdtemp(t);
  }
  ~scratch() { std::system(("rm -rf " + dir).c_str()); }
};

// Compares with a file of tests/unit/asmcomp/golden; VIRLA_UPDATE_GOLDEN=1
// rewrites the file instead.
void expect_golden(const std::string& name, const std::string& actual) {
  std::string path = std::string(GOLDEN_DIR) + "/" + name;
  // Only the presence of the variable counts, so setting it to 0 also rewrites the files. Nothing
  // is compared in that mode, and the test passes whatever the text is.
  if (std::getenv("VIRLA_UPDATE_GOLDEN")) {
    std::ofstream(path, std::ios::binary) << actual;
    return;
  }
  // A golden file that does not exist reads as empty, so the comparison fails for any text that is
  // not empty itself.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_EQ(s.str(), actual) << "golden file " << path;
}

// A function with an integer comparison whose result is spilled, a call
// and an allocation with live pointers, a float constant of each kind,
// a loop, a static exit and a trap.
Mach::fundecl sample_function() {
  Reg::reset();
  Reg::t* x = hard(mc::Int, 0);        // eax
  Reg::t* y = hard(mc::Addr, 1);       // ebx
  // c and f both have number 0: integer and float slots are numbered separately.
  Reg::t* c = slot(mc::Int, Reg::stack_kind::Local, 0);
  Reg::t* p = slot(mc::Addr, Reg::stack_kind::Local, 1);
  Reg::t* f = slot(mc::Float, Reg::stack_kind::Local, 0);
  Reg::t* g = slot(mc::Float, Reg::stack_kind::Incoming, -64);
  Reg::t* tos = hard(mc::Float, 100);
  Reg::t* e = hard(mc::Int, 2);        // ecx
  // The test is x < 10, signed. The branch taken adds 1 to x; the other stores the truth value of
  // x > 5 straight into the stack slot c.
  test lt;
  lt.tag = test_tag::Iinttest_imm;
  lt.icmp = Isigned(comparison::Clt);
  lt.imm = 10;
  auto then_branch = instr_cons(Iop(Iintop_imm(intop(intop_tag::Iadd), 1)), {x}, {x}, end_instr());
  auto else_branch = instr_cons(Iop(Iintop_imm(Icomp(Isigned(comparison::Cgt)), 5)), {x}, {c}, end_instr());
  // The call and the allocation are made without a successor so that their live sets can be filled
  // in; they are linked further down. Across the call both a slot (p) and a register (y) are live,
  // across the allocation just the slot.
  instruction* call = instr_cons(Iop(Icall_imm("dovoT__g_101")), {x}, {x}, nullptr);
  call->live = {p, y};
  instruction* alloc = instr_cons(Iop(Ialloc(12)), {}, {e}, nullptr);
  alloc->live = {p};
  test odd;
  odd.tag = test_tag::Ioddtest;
  // Leaves through exit 7 when e is odd, otherwise halves e and goes round again: 6 becomes 3,
  // which exits. The number must match the Icatch(7) around the loop in the tail below.
  instruction* loop_body = instr_cons(Iifthenelse(odd, instr_cons(Iexit(7), {}, {}, end_instr()), end_instr()),
                                      {e}, {},
                                      instr_cons(Iop(Iintop_imm(intop(intop_tag::Iasr), 1)), {e}, {e}, end_instr()));
  // In order: the constants 2.5, -0. and inf with a float addition and moves to the stack between
  // them, the loop inside its catch, a bound check of x against e whose handler raises x again,
  // and the return. The code is printed and assembled but never run, so the values need not make
  // sense together.
  instruction* tail = instr_cons(
      Iop(Iconst_float("2.5")), {}, {tos},
      instr_cons(
          Iop(op(op_tag::Iaddf)), {tos, g}, {tos},
          instr_cons(
              Iop(op(op_tag::Ispill)), {tos}, {f},
              instr_cons(
                  Iop(Iconst_float("-0.")), {}, {tos},
                  instr_cons(
                      Iop(op(op_tag::Ispill)), {tos}, {f},
                      instr_cons(
                          Iop(Iconst_float("inf")), {}, {tos},
                          instr_cons(
                              Iop(op(op_tag::Imove)), {tos}, {g},
                              instr_cons(Icatch(7, instr_cons(Iloop(loop_body), {}, {}, end_instr()),
                                                instr_cons(Iop(op(op_tag::Imove)), {e}, {x}, end_instr())),
                                         {}, {},
                                         instr_cons(Itrywith(instr_cons(Iop(Iintop(intop(intop_tag::Icheckbound))),
                                                                        {x, e}, {}, end_instr()),
                                                             instr_cons(simple(desc_tag::Iraise), {x}, {},
                                                                        end_instr())),
                                                    {}, {},
                                                    instr_cons(simple(desc_tag::Ireturn), {x}, {},
                                                               end_instr()))))))))));
  // The chain is closed from the back: the allocation leads to the tail, the call to the
  // allocation, and the body below ends in the call.
  alloc->next = tail;
  call->next = alloc;
  instruction* body = instr_cons(
      Iop(Iintop(intop(intop_tag::Iadd))), {x, y}, {x},
      instr_cons(Iifthenelse(lt, then_branch, else_branch), {x}, {}, call));
  // Two integer slots, c and p, and one float slot, f. The incoming slot g belongs to the caller's
  // side and is not counted. These are globals, so they must describe this function when it is
  // linearized and emitted.
  Proc::stack_slot_counts = {2, 1};
  Proc::has_calls = true;
  return {"dovoT__f_100", {x, y}, body, true};
}

TEST(Linearize, Sample) {
  Mach::fundecl f = sample_function();
  Linearize::fundecl lf = Linearize::linearize(f);
  std::string out = show([&](Format::formatter& p) { Format::fprintf(p, "*** Linearized code@.%a@.", Printlinear::fundecl, lf); });
  // The labels are renamed first, because their numbers depend on what ran earlier in the same
  // process.
  expect_golden("sample.linear", normalize_labels(out));
}

TEST(Linearize, ReturnOnlyAndExitWithoutCatch) {
  Reg::reset();
  Reg::t* x = hard(mc::Int, 0);
  // Set explicitly because it is a global that the sample function sets to true, and the order of
  // the tests should not matter.
  Proc::has_calls = false;
  Linearize::fundecl lf = Linearize::linearize({"f", {}, instr_cons(simple(desc_tag::Ireturn), {x}, {}, end_instr()), true});
  EXPECT_EQ(lf.fun_body->desc.tag, Linearize::desc_tag::Lreturn);
  EXPECT_EQ(lf.fun_body->next->desc.tag, Linearize::desc_tag::Lend);
  // No catch numbered 3 surrounds the exit, so there is no place to jump to, and that is a fatal
  // error.
  EXPECT_THROW(Linearize::linearize({"f", {}, instr_cons(Iexit(3), {}, {}, end_instr()), true}), Misc::Fatal_error);
  // A move between equal locations disappears.
  Reg::t* y = hard(mc::Int, 0);
  // x and y are different registers that both live in eax. Only the end marker is left, so the
  // comparison goes by location, not by identity.
  lf = Linearize::linearize({"f", {}, instr_cons(Iop(op(op_tag::Imove)), {x}, {y}, end_instr()), true});
  EXPECT_EQ(lf.fun_body->desc.tag, Linearize::desc_tag::Lend);
}

}  // namespace

namespace {

// Besides plain items the list has edge cases: a skip of 0 bytes, an empty string, doubles that
// are not finite, and 1e40, which is beyond the range of a single. The strings and small integers
// before Calign(8) take 3, 0, 1 and 2 bytes, so the alignment has padding to add.
std::vector<Cmm::data_item> sample_data() {
  using namespace Cmm;
  return {Cglobal_symbol("dovoT"), Cdefine_symbol("dovoT"), Cint(2048), Cdefine_label(3), Cskip(0),
          Cint(1024), Cdefine_label(4), Cdouble("1e10"), Cdouble("inf"), Cdouble("-nan"), Csingle("2."),
          Csingle("1e40"), Csymbol_address("dovoT__f_100"), Clabel_address(3), Cstring("hi\n"), Cstring(""),
          Cint8(-1), Cint16(300), Calign(8), Cdefine_label(5)};
}

TEST(Emit, SampleUnitAssembles) {
  scratch tmp;
  Mach::fundecl f = sample_function();
  Linearize::fundecl lf = Linearize::linearize(f);
  // The function and the data go into one unit, since the data takes the address of dovoT__f_100,
  // which the function defines.
  std::string text = emit_unit(tmp.dir + "/t.asm", [&] {
    Emit::fundecl(lf);
    Emit::data(sample_data());
  });
  expect_golden("sample.asm", normalize_labels(text));
  EXPECT_EQ(assemble(tmp.dir + "/t.asm", tmp.dir + "/t.obj"), 0);
  std::ifstream obj(tmp.dir + "/t.obj", std::ios::binary);
  // Zeroed, so an object file that is absent or too short fails the comparison below.
  char magic[4] = {};
  obj.read(magic, 4);
  // The literal is split in two because E is a hexadecimal digit and would otherwise be read as
  // part of the \x7f escape.
  EXPECT_EQ(std::string(magic, 4), "\x7f" "ELF");
}

}  // namespace

namespace {

// A frame descriptor holds the frame size in 16 bits, and 0xFFFF marks a
// callback frame: a larger frame is refused, naming the function.
TEST(Emit, FunctionTooLargeForItsFrameDescriptor) {
  scratch tmp;
  Reg::reset();
  Reg::t* x = hard(mc::Int, 0);
  // The frame size is recorded for a call site, so the function has to contain a call.
  instruction* call = instr_cons(Iop(Icall_imm("g")), {x}, {x}, instr_cons(simple(desc_tag::Ireturn), {x}, {}, end_instr()));
  // Each slot takes 4 bytes and the frame 4 more: 16383 * 4 + 4 = 65536, just past what 16 bits
  // can hold.
  Proc::stack_slot_counts = {16383, 0};  // a frame of 65536 bytes
  Proc::has_calls = true;
  Linearize::fundecl lf = Linearize::linearize({"big", {x}, call, true});
  std::FILE* f = std::fopen((tmp.dir + "/big.asm").c_str(), "wb");
  Emitaux::output_channel = f;
  try {
    Emit::fundecl(lf);
    ADD_FAILURE() << "no error";
  } catch (const Emitaux::Error& e) {
    EXPECT_EQ(std::string(e.what()), "function big too large: its frame of 65536 bytes does not fit in a frame descriptor");
  }
  // Flushed while the channel is still set and the file open, since the emitter may hold text of
  // its own even after the error.
  Emitaux::flush();
  Emitaux::output_channel = nullptr;
  std::fclose(f);
  // The descriptors are kept in a global list. It is emptied so that the last entry checked below
  // can only come from the function ok, and again at the end so that nothing is passed on to other
  // tests.
  Emitaux::frame_descriptors.clear();
  // The largest frame that fits is accepted.
  Proc::stack_slot_counts = {16382, 0};
  f = std::fopen((tmp.dir + "/ok.asm").c_str(), "wb");
  Emitaux::output_channel = f;
  EXPECT_NO_THROW(Emit::fundecl(Linearize::linearize({"ok", {x}, call, true})));
  Emitaux::flush();
  Emitaux::output_channel = nullptr;
  std::fclose(f);
  // 16382 * 4 + 4 = 65532. The sizes grow by 4, so this is the last one below the reserved 0xFFFF.
  EXPECT_EQ(Emitaux::frame_descriptors.back().fd_frame_size, 65532);
  Emitaux::frame_descriptors.clear();
}

TEST(Emit, FloatLiterals) {
  EXPECT_EQ(Emit::float_literal("2.", false), "2.");
  // A literal without a decimal point is given one, ahead of the exponent.
  EXPECT_EQ(Emit::float_literal("3E5", false), "3.0E5");
  // What cannot be written as a decimal becomes the bit pattern in hexadecimal with the suffix r.
  // The leading 0 is there because the assembler wants a number to start with a digit. 1000.5 is
  // 408f440000000000 as a double.
  EXPECT_EQ(Emit::float_literal("1_000.5", false), "0408f440000000000r");
  EXPECT_EQ(Emit::float_literal("infinity", false), "07ff0000000000000r");
  // With true the pattern is that of a single: 8 digits after the leading 0 instead of 16.
  EXPECT_EQ(Emit::float_literal("-inf", true), "0ff800000r");
  // Too large for a double, so it gives the same pattern as infinity.
  EXPECT_EQ(Emit::float_literal("1e400", false), "07ff0000000000000r");
  // 0x1p3 is 8, whose double has the exponent field 402.
  EXPECT_EQ(Emit::float_literal("0x1p3", false), "04020000000000000r");
}

}  // namespace

namespace {

// Sets just the tag. Operations that need an address, a number or a symbol have those fields
// filled in by the caller before use.
Arch::specific_operation spec(Arch::specific_tag t) {
  Arch::specific_operation s;
  s.tag = t;
  return s;
}

// Every template of the emitter at least once, on hand-allocated
// registers: the text is golden and must assemble.
Mach::fundecl all_templates(const Debuginfo::t* dbg) {
  Reg::reset();
  Reg::t* eax = hard(mc::Int, 0);
  Reg::t* ebx = hard(mc::Addr, 1);
  Reg::t* ecx = hard(mc::Int, 2);
  Reg::t* edx = hard(mc::Int, 3);
  Reg::t* s0 = slot(mc::Int, Reg::stack_kind::Local, 0);
  Reg::t* f0 = slot(mc::Float, Reg::stack_kind::Local, 0);
  Reg::t* f1 = slot(mc::Float, Reg::stack_kind::Local, 1);
  Reg::t* tos = hard(mc::Float, 100);
  Reg::t* out8 = slot(mc::Int, Reg::stack_kind::Outgoing, 8);
  std::vector<instruction*> seq;
  // Collects the instructions without successors; they are chained after the last one is added.
  // Each carries DBG, which may be null, unlike the tail built at the end with instr_cons.
  auto add = [&](instruction_desc d, std::vector<Reg::t*> a, std::vector<Reg::t*> r) {
    seq.push_back(instr_cons_debug(std::move(d), std::move(a), std::move(r), dbg, nullptr));
  };
  auto imm = [&](intop_tag t, int n, Reg::t* x, Reg::t* d) { add(Iop(Iintop_imm(intop(t), n)), {x}, {d}); };
  add(Iop(Iintop(intop(intop_tag::Imul))), {eax, s0}, {eax});
  add(Iop(Iintop(intop(intop_tag::Idiv))), {eax, ecx}, {eax});
  add(Iop(Iintop(intop(intop_tag::Ilsl))), {eax, ecx}, {eax});
  add(Iop(Iintop(intop(intop_tag::Icheckbound))), {eax, ecx}, {});
  add(Iop(Iintop_imm(intop(intop_tag::Icheckbound), 12)), {eax}, {});
  // Division and remainder by powers of two, then steps of one: cases that x86 can do with shifts,
  // masks and increments. The golden text pins the form chosen.
  imm(intop_tag::Idiv, 8, eax, eax);
  imm(intop_tag::Imod, 4, edx, edx);
  imm(intop_tag::Iadd, -1, eax, eax);
  imm(intop_tag::Isub, 1, eax, eax);
  imm(intop_tag::Ilsr, 3, ecx, ecx);
  add(Iop(Iload(Cmm::memory_chunk::Sixteen_signed, Arch::Iindexed2scaled(4, 8))), {ebx, ecx}, {eax});
  // A symbol plus an offset needs no register, hence the empty argument list.
  add(Iop(Iload(Cmm::memory_chunk::Single, Arch::Ibased("dovoT", -4))), {}, {tos});
  add(Iop(op(op_tag::Ispill)), {tos}, {f0});
  // In a store the value comes first and the address registers follow: here edx is stored and ecx
  // is the scaled index. The two-register address further down makes three arguments.
  add(Iop(Istore(Cmm::memory_chunk::Byte_unsigned, Arch::Iscaled(2, 0))), {edx, ecx}, {});
  add(Iop(Istore(Cmm::memory_chunk::Double, Arch::Iindexed(8))), {f0, ebx}, {});
  add(Iop(Istore(Cmm::memory_chunk::Sixteen_unsigned, Arch::Iindexed2(2))), {ecx, ebx, eax}, {});
  // Twice, as the result may go to a stack slot or to a register.
  add(Iop(op(op_tag::Iintoffloat)), {f0}, {s0});
  add(Iop(op(op_tag::Iintoffloat)), {f0}, {eax});
  add(Iop(op(op_tag::Ifloatofint)), {eax}, {tos});
  add(Iop(op(op_tag::Inegf)), {tos}, {tos});
  add(Iop(op(op_tag::Iabsf)), {f1}, {tos});
  add(Iop(op(op_tag::Isubf)), {f0, tos}, {tos});
  // The operands come in the opposite order to the subtraction above, with the stack top first,
  // which is why the reversed division is used.
  add(Iop(Ispecific(spec(Arch::specific_tag::Idivfrev))), {tos, f1}, {tos});
  add(Iop(op(op_tag::Imove)), {tos}, {f1});
  auto lea = spec(Arch::specific_tag::Ilea);
  lea.addr = Arch::Iindexed2(4);
  add(Iop(Ispecific(lea)), {ebx, ecx}, {eax});
  auto si = spec(Arch::specific_tag::Istore_int);
  si.n = 7;
  si.addr = Arch::Iindexed(4);
  add(Iop(Ispecific(si)), {ebx}, {});
  auto ss = spec(Arch::specific_tag::Istore_symbol);
  ss.s = "dovoT";
  ss.addr = Arch::Iindexed(8);
  add(Iop(Ispecific(ss)), {ebx}, {});
  auto ol = spec(Arch::specific_tag::Ioffset_loc);
  ol.n = 2;
  ol.addr = Arch::Ibased("dovoT", 4);
  add(Iop(Ispecific(ol)), {}, {});
  // The pushes from here to the external call are 4 bytes for the integer, 4 for the symbol, 8 for
  // the loaded float, and 4 + 8 + 8 for eax, f0 and the stack top: 36 in all, which the stack
  // offset of -36 after the call gives back.
  auto pi = spec(Arch::specific_tag::Ipush_int);
  pi.n = 5;
  add(Iop(Ispecific(pi)), {}, {});
  auto ps = spec(Arch::specific_tag::Ipush_symbol);
  ps.s = "dovoT";
  add(Iop(Ispecific(ps)), {}, {});
  auto pl = spec(Arch::specific_tag::Ipush_load_float);
  pl.addr = Arch::Iindexed(0);
  add(Iop(Ispecific(pl)), {ebx}, {});
  add(Iop(Ispecific(spec(Arch::specific_tag::Ipush))), {eax, f0, tos}, {});
  // The flag is false here and true for the second external call below, so both forms are emitted.
  add(Iop(Iextcall("memcpy", false)), {}, {eax});
  add(Iop(Istackoffset(-36)), {}, {});
  auto fam = spec(Arch::specific_tag::Ifloatarithmem);
  fam.dbl = false;
  fam.fop = Arch::float_operation::Ifloatsubrev;
  fam.addr = Arch::Iindexed(4);
  add(Iop(Ispecific(fam)), {f0, ebx}, {tos});
  auto sq = spec(Arch::specific_tag::Ifloatspecial);
  sq.s = "atan2";
  add(Iop(Ispecific(sq)), {f0, tos}, {tos});
  add(Iop(op(op_tag::Imove)), {tos}, {f0});
  add(Iop(Iextcall("dovo_alloc_thing", true)), {}, {eax});
  add(Iop(op(op_tag::Icall_ind)), {ecx, out8}, {eax});
  add(Iop(Ialloc(20)), {}, {ebx});
  // The negated form of f0 <= f1. It is not the same as f0 > f1, because with a NaN the negated
  // test holds and the other does not.
  test ft;
  ft.tag = test_tag::Ifloattest;
  ft.fcmp = Cmm::comparison::Cle;
  ft.negated = true;
  test ev;
  ev.tag = test_tag::Ieventest;
  test it;
  it.tag = test_tag::Iinttest;
  it.icmp = Iunsigned(Cmm::comparison::Cge);
  // Three tests with an empty else branch, then two switches and a tail call. The first switch has
  // one action for each of its three indices. The second maps four indices to two actions, 0 and 3
  // to the first, 1 and 2 to the second, which raises and so does not go on to the tail call.
  instruction* rest = instr_cons(
      Iifthenelse(ft, instr_cons(Iop(Iconst_int(0)), {}, {s0}, end_instr()), end_instr()), {f0, f1}, {},
      instr_cons(
          Iifthenelse(ev, instr_cons(Iop(Iconst_symbol("dovoT")), {}, {eax}, end_instr()), end_instr()), {ecx}, {},
          instr_cons(
              Iifthenelse(it, instr_cons(Iop(Iconst_float("0.25")), {}, {tos}, end_instr()), end_instr()), {eax, s0},
              {},
              instr_cons(
                  Iswitch({0, 1, 2}, {instr_cons(Iop(Iconst_int(1)), {}, {eax}, end_instr()),
                                      instr_cons(Iop(Iconst_int(2)), {}, {eax}, end_instr()),
                                      instr_cons(Iop(Iconst_int(3)), {}, {eax}, end_instr())}),
                  {eax}, {},
                  instr_cons(
                      Iswitch({0, 1, 1, 0}, {instr_cons(Iop(Iconst_int(5)), {}, {eax}, end_instr()),
                                             instr_cons(simple(desc_tag::Iraise), {eax}, {}, end_instr())}),
                      {ecx}, {},
                      instr_cons(Iop(op(op_tag::Itailcall_ind)), {ecx}, {}, end_instr()))))));
  seq.push_back(rest);
  // Runs from the last but one down to the first, linking each to its successor: with three
  // entries k is 1, then 0. The last entry is the tail, which already has its own chain.
  for (size_t k = seq.size() - 1; k-- > 0;) seq[k]->next = seq[k + 1];
  // One integer slot, s0, and two float slots, f0 and f1; the outgoing slot is not counted.
  Proc::stack_slot_counts = {1, 2};
  Proc::has_calls = true;
  return {"dovoT__templates_100", {eax}, seq[0], false};
}

TEST(Emit, EveryTemplateAssembles) {
  // Declared outside the loop because the instructions keep a pointer to it.
  Debuginfo::t d{Debuginfo::kind::Dinfo_call, "t.ml", 3, 4, 9};
  // Once without and once with debugging information. The flag and the records on the instructions
  // change together, and each case has its own golden file.
  for (bool g : {false, true}) {
    scratch tmp;
    bool saved = Clflags::debug;
    Clflags::debug = g;
    Mach::fundecl f = all_templates(g ? &d : nullptr);
    std::string text = emit_unit(tmp.dir + "/t.asm", [&] { Emit::fundecl(Linearize::linearize(f)); });
    // Restored before the checks, as the flag is global and the assembler run does not depend on
    // it.
    Clflags::debug = saved;
    expect_golden(g ? "templates-g.asm" : "templates.asm", normalize_labels(text));
    EXPECT_EQ(assemble(tmp.dir + "/t.asm", tmp.dir + "/t.obj"), 0) << text;
  }
}

}  // namespace
