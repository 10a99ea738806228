// The encoding of instructions (single and fused), label patching, the
// -dinstr text, and the object files the emitter writes and the readers
// accept or reject.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bytecomp/emitcode.h"
#include "bytecomp/printinstr.h"
#include "bytecomp/zvo_format.h"
#include "common/magic.h"
#include "common/opcodes.h"
#include "tests/unit/bytecomp/test_units.h"
#include "typing/types/init.h"
#include "utils/clflags.h"
#include "utils/format.h"
#include "utils/misc.h"

namespace {

using namespace Instruct;
using namespace Opcodes;
using Lambda::comparison;

// Reads little-endian 32-bit words. The bytes go through uint8_t to avoid sign extension, and the
// top one is widened to unsigned before its shift, so FE FF FF FF comes out as -2. Up to three
// bytes left over at the end are ignored.
std::vector<int32_t> words(const std::string& code) {
  std::vector<int32_t> w;
  for (size_t i = 0; i + 4 <= code.size(); i += 4)
    w.push_back((int32_t)((uint8_t)code[i] | (uint8_t)code[i + 1] << 8 | (uint8_t)code[i + 2] << 16 |
                          (uint32_t)(uint8_t)code[i + 3] << 24));
  return w;
}

// Keeps the code alone. Operands that wait for the linker show up as 0 here; their relocations
// have a test of their own below.
std::vector<int32_t> encode(const instruction_list& l) { return words(Emitcode::emit_to_bytes(l).code); }

Lambda::constant num(int64_t n) {
  Asttypes::constant c = Asttypes::constant::of_int(0);
  c.int_val = n;
  return Lambda::Const_base(c);
}

// One instruction list with the exact words it must give; what names the case in a failure
// message.
struct encoding_case {
  const char* what;
  instruction_list code;
  std::vector<int32_t> expected;
};

// A branch operand counts words from its own slot to the label. Forward, the operand at word 1 and
// the label at word 4 give 3; backward, the operand at word 2 and the label at word 0 give -2.
// Three references waiting for one label at word 6, from slots 1, 3 and 5, are patched to 5, 3 and
// 1.
TEST(Emitcode, EncodesSingleAndFusedInstructions) {
  // Too large to be an inline operand, so it is loaded through a global slot like other literals.
  // That also rules out the fused compare-and-branch, which needs its constant inline.
  const int32_t big = 1 << 30;
  // Fusion must keep the meaning. A push and acc 0 before a return leave the accumulator as it
  // was, so both vanish and the return pops 3 - 1 = 2. A branch-if-not on less-than becomes the
  // opposite test, BGEINT. The switch word 131075 is 2 * 65536 + 3: two block cases and three
  // constant ones. Table entries count from the start of the table, at word 2, so the label at
  // word 7 gives 5 and the one at word 8 gives 6. Closurerec offsets likewise all count from the
  // first one, at word 3.
  std::vector<encoding_case> cases = {
      {"acc 7", {Kacc(7)}, {ACC7}},
      {"acc 8", {Kacc(8)}, {ACC, 8}},
      {"push acc 0", {Kpush(), Kacc(0)}, {PUSHACC0}},
      {"push acc 0 return", {Kpush(), Kacc(0), Kreturn(3)}, {RETURN, 2}},
      {"push acc 9", {Kpush(), Kacc(9)}, {PUSHACC, 9}},
      {"envacc 0", {Kenvacc(0)}, {ENVACC, 0}},
      {"envacc 4", {Kenvacc(4)}, {ENVACC4}},
      {"push envacc 5", {Kpush(), Kenvacc(5)}, {PUSHENVACC, 5}},
      {"offsetclosure 4", {Koffsetclosure(4)}, {OFFSETCLOSURE, 4}},
      {"offsetclosure -2", {Koffsetclosure(-2)}, {OFFSETCLOSUREM2}},
      {"push offsetclosure 2", {Kpush(), Koffsetclosure(2)}, {PUSHOFFSETCLOSURE2}},
      {"const pointer 5", {Kconst(Lambda::Const_pointer(5))}, {CONSTINT, 5}},
      {"const 3", {Kconst(num(3))}, {CONST3}},
      {"const -1", {Kconst(num(-1))}, {CONSTINT, -1}},
      {"const 2^30 is a literal", {Kconst(num(big))}, {GETGLOBAL, 0}},
      {"const char", {Kconst(Lambda::Const_base(Asttypes::constant::of_char('a')))}, {CONSTINT, 97}},
      {"const empty block", {Kconst(Lambda::Const_block(4, {}))}, {ATOM, 4}},
      {"push const empty block 0", {Kpush(), Kconst(Lambda::Const_block(0, {}))}, {PUSHATOM0}},
      {"makeblock 0 3", {Kmakeblock(0, 3)}, {ATOM, 3}},
      {"makeblock 3 1", {Kmakeblock(3, 1)}, {MAKEBLOCK3, 1}},
      {"makeblock 5 0", {Kmakeblock(5, 0)}, {MAKEBLOCK, 5, 0}},
      {"makefloatblock 0", {Kmakefloatblock(0)}, {ATOM0}},
      {"getfield 4", {Kgetfield(4)}, {GETFIELD, 4}},
      {"setfield 3", {Ksetfield(3)}, {SETFIELD3}},
      {"ccall 5", {Kccall("p", 5)}, {C_CALL5, 0}},
      {"ccall 6", {Kccall("p", 6)}, {C_CALLN, 6, 0}},
      {"apply 3", {Kapply(3)}, {APPLY3}},
      {"apply 4", {Kapply(4)}, {APPLY, 4}},
      {"appterm 2 5", {Kappterm(2, 5)}, {APPTERM2, 5}},
      {"appterm 4 6", {Kappterm(4, 6)}, {APPTERM, 4, 6}},
      {"getglobal getfield", {Kgetglobal(Ident::create_persistent("M")), Kgetfield(2)}, {GETGLOBALFIELD, 0, 2}},
      {"push getglobal getfield",
       {Kpush(), Kgetglobal(Ident::create_persistent("M")), Kgetfield(2)},
       {PUSHGETGLOBALFIELD, 0, 2}},
      {"push getglobal", {Kpush(), Kgetglobal(Ident::create_persistent("M"))}, {PUSHGETGLOBAL, 0}},
      {"compare and branch if not",
       {Kpush(), Kconst(num(10)), Kintcomp(comparison::Clt), Kbranchifnot(1), Klabel(1)},
       {BGEINT, 10, 1}},
      {"compare and branch if",
       {Kpush(), Kconst(num(10)), Kintcomp(comparison::Cle), Kbranchif(1), Klabel(1)},
       {BLEINT, 10, 1}},
      {"no fusion for a literal",
       {Kpush(), Kconst(num(big)), Kintcomp(comparison::Clt), Kbranchifnot(1), Klabel(1)},
       {PUSHGETGLOBAL, 0, LTINT, BRANCHIFNOT, 1}},
      {"range test", {Kpush(), Kconst(num(4)), simple(tag::Kisout), Kbranchifnot(1), Klabel(1)}, {BUGEINT, 4, 1}},
      {"strict branch", {Kstrictbranchif(1), Klabel(1)}, {BRANCHIF, 1}},
      {"switch 3/2",
       {Kswitch({1, 1, 2}, {2, 1}), Klabel(1), Kacc(0), Klabel(2)},
       {SWITCH, 131075, 5, 5, 6, 6, 5, ACC0}},
      {"closurerec", {Kclosurerec({1, 2}, 1), Klabel(1), Kacc(0), Klabel(2)}, {CLOSUREREC, 2, 1, 2, 3, ACC0}},
      {"closure", {Kclosure(1, 0), Klabel(1)}, {CLOSURE, 0, 1}},
      {"getpubmet", {Kgetpubmet(7)}, {GETPUBMET, 7, 0}},
      {"forward branch over two words", {Kbranch(1), Kacc(0), Kacc(1), Klabel(1)}, {BRANCH, 3, ACC0, ACC1}},
      {"backward branch", {Klabel(1), Kacc(0), Kbranch(1)}, {ACC0, BRANCH, -2}},
      {"three waiting references",
       {Kbranch(9), Kbranchif(9), Kpushtrap(9), Klabel(9)},
       {BRANCH, 5, BRANCHIF, 3, PUSHTRAP, 1}},
      {"label 40", {Kbranch(40), Klabel(40)}, {BRANCH, 1}},
      {"arith and stop", {simple(tag::Kaddint), simple(tag::Kisout), simple(tag::Kstop)}, {ADDINT, ULTINT, STOP}},
      {"intcomp", {Kintcomp(comparison::Cgt)}, {GTINT}},
  };
  // Many cases use label 1 again, so each call of emit_to_bytes has to start with no labels
  // defined; otherwise the second such case would end in the fatal error tested next.
  for (const encoding_case& c : cases) EXPECT_EQ(encode(c.code), c.expected) << c.what;
}

TEST(Emitcode, LabelDefinedTwiceIsAnInternalError) {
  // The message goes to stderr before the exception arrives, so the capture has to start first.
  testing::internal::CaptureStderr();
  EXPECT_THROW(Emitcode::emit_to_bytes({Klabel(3), Kacc(0), Klabel(3)}), Misc::Fatal_error);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), ">> Fatal error: Emitcode.define_label\n");
}

// An event between a push and the load it would be fused with must not prevent the fusion, so it
// is moved behind the load. An after event marks an exact point in the code: it stays, and keeps
// the push and the load apart.
TEST(Emitcode, EventsMoveBehindTheLoadTheyPrecede) {
  debug_event ev1, ev2, ev3;
  ev3.ev_kind.tag = debug_event_kind_tag::Event_after;
  Ident::t* m = Ident::create_persistent("M");
  Emitcode::emitted e =
      Emitcode::emit_to_bytes({Kpush(), Kevent(&ev1), Kacc(1), Kpush(), Kevent(&ev2), Kgetglobal(m), Kgetfield(3),
                               Kpush(), Kevent(&ev3), Kacc(2)});
  EXPECT_EQ(words(e.code), (std::vector<int32_t>{PUSHACC1, PUSHGETGLOBALFIELD, 0, 3, PUSH, ACC2}));
  // Positions are byte offsets. PUSHACC1 is one word, so ev1 lands at 4; the fused global load
  // adds three words, which puts ev2 at 4 + 12 = 16; the lone PUSH ends at 20.
  EXPECT_EQ(ev1.ev_pos, 4);
  EXPECT_EQ(ev2.ev_pos, 16);
  EXPECT_EQ(ev3.ev_pos, 20);  // an after event stays where it is
  ASSERT_EQ(e.events.size(), 3u);
  EXPECT_EQ(e.events[0], &ev3);  // newest first
}

// A relocation points at the operand word, not the opcode, in bytes. The first global's slot is
// word 1, hence 4; ACC0 takes word 2 and needs none; SETGLOBAL is word 3, so its slot is at 16.
// The literal is loaded by the opcode in word 7, with its slot at 32.
TEST(Emitcode, RelocationsRecordSlotsInEmissionOrder) {
  Ident::t* m = Ident::create_persistent("M");
  Emitcode::emitted e = Emitcode::emit_to_bytes(
      {Kgetglobal(m), Kacc(0), Ksetglobal(m), Kccall("prim", 2), Kconst(Lambda::Const_immstring("s"))});
  ASSERT_EQ(e.relocs.size(), 4u);
  EXPECT_EQ(e.relocs[0].first.tag, Zvo_format::reloc_tag::Reloc_getglobal);
  EXPECT_EQ(e.relocs[0].second, 4);
  EXPECT_EQ(e.relocs[1].first.tag, Zvo_format::reloc_tag::Reloc_setglobal);
  EXPECT_EQ(e.relocs[1].second, 16);
  EXPECT_EQ(e.relocs[2].first.tag, Zvo_format::reloc_tag::Reloc_primitive);
  EXPECT_EQ(*e.relocs[2].first.prim, "prim");
  EXPECT_EQ(e.relocs[3].first.tag, Zvo_format::reloc_tag::Reloc_literal);
  EXPECT_EQ(e.relocs[3].second, 32);
}

// The closing "@." adds a newline and flushes, so out is complete on return. It is also the source
// of the extra empty line that ends the expected text.
std::string print(const instruction_list& l) {
  std::string out;
  Format::formatter f(out);
  Format::fprintf(f, "%a@.", Printinstr::print_instructions, l);
  return out;
}

// Labels print in front of the next instruction, and several in a row gather on one line, as in
// L2:L3:. The slash in the switch line separates constant cases from block cases. Printing does
// not check labels: 4 and 5 are never defined here.
TEST(Printinstr, PrintsOneInstructionPerLineWithLabelsInFront) {
  debug_event ev;
  ev.ev_loc.loc_start = Lexing::position{"a.ml", 1, 0, 4};
  ev.ev_loc.loc_end = Lexing::position{"a.ml", 1, 0, 9};
  instruction_list l = {Klabel(1),
                        Kacc(0),
                        Kconst(num(3)),
                        Kconst(Lambda::Const_base(Asttypes::constant::of_string("hi"))),
                        Kswitch({1, 2}, {3}),
                        Kclosurerec({4, 5}, 2),
                        Kccall("dovo_f", 2),
                        Kintcomp(comparison::Cneq),
                        Kgetglobal(Ident::create_persistent("Io")),
                        Kappterm(1, 2),
                        Kmakeblock(2, 0),
                        Kevent(&ev),
                        Klabel(2),
                        Klabel(3),
                        simple(tag::Kisout),
                        Kbranchifnot(1)};
  EXPECT_EQ(print(l),
            "L1:\tacc 0\n"
            "\tconst 3\n"
            "\tconst \"hi\"\n"
            "\tswitch 1 2/ 3\n"
            "\tclosurerec 4 5, 2\n"
            "\tccall dovo_f, 2\n"
            "\tneqint\n"
            "\tgetglobal Io!\n"
            "\tappterm 1, 2\n"
            "\tmakeblock 2, 0\n"
            "\tevent \"a.ml\" 4-9\n"
            "L2:L3:\tisout\n"
            "\tbranchifnot L1\n"
            "\n");
}

// A file that cannot be opened gives an empty string, not an error, so callers should check the
// size before they index. Binary mode keeps the bytes from newline translation.
std::string read_file(const std::string& name) {
  std::FILE* f = std::fopen(name.c_str(), "rb");
  std::string s;
  if (f == nullptr) return s;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
  std::fclose(f);
  return s;
}

void write_file(const std::string& name, const std::string& bytes) {
  // Opening with "wb" empties an existing file first, so a shorter content leaves no tail of the
  // one before. The damage test relies on this, as it writes the same file again and again.
  std::FILE* f = std::fopen(name.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

class ObjectFiles : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite, so the tests can build their units in any
  // order.
  static void SetUpTestSuite() { Typing::init_modules(); }
  std::string tmp(const char* name) { return ::testing::TempDir() + name; }
};

TEST_F(ObjectFiles, HelloUnitHasItsExactBytes) {
  Test_units::unit u = Test_units::make("hello");
  std::string file = tmp("hello.zvo");
  Test_units::write(u, file);
  std::string bytes = read_file(file);
  // Stops the test before the header bytes are indexed, should the file be missing or too short.
  ASSERT_GE(bytes.size(), 16u);
  EXPECT_EQ(bytes.substr(0, 12), VIRLA_ZVO_MAGIC);
  // const "Hello, world" (a literal), then the call of Io's field 0.
  std::vector<int32_t> code = {GETGLOBAL, 0, PUSHGETGLOBALFIELD, 0, 0, APPLY1, ATOM0, SETGLOBAL, 0};
  std::string code_bytes = bytes.substr(16, code.size() * 4);
  EXPECT_EQ(words(code_bytes), code);
  // The header is twelve bytes of magic and then the descriptor's offset, big-endian, unlike the
  // code words. The descriptor follows the code directly: 16 + 9 * 4 = 52.
  uint32_t ofs = (uint8_t)bytes[12] << 24 | (uint8_t)bytes[13] << 16 | (uint8_t)bytes[14] << 8 | (uint8_t)bytes[15];
  EXPECT_EQ(ofs, 16 + code.size() * 4);

  // The descriptor is built here a second time and marshalled, then compared byte for byte with
  // the end of the file. The relocations come from emitting the same code again, so this also
  // needs emission to give the same result twice.
  Zvo_format::compilation_unit cu;
  cu.cu_name = "Hello";
  cu.cu_pos = 16;
  cu.cu_codesize = (int32_t)(code.size() * 4);
  cu.cu_reloc = Emitcode::emit_to_bytes(u.code).relocs;
  cu.cu_imports = u.info.imports;
  Marshal::heap h;
  EXPECT_EQ(bytes.substr(ofs), Marshal::to_string(Zvo_format::encode_unit(h, cu)));

  std::FILE* ic = std::fopen(file.c_str(), "rb");
  // read_kind must come first: it consumes the start of the file, and read_unit goes on from
  // there.
  ASSERT_EQ(Zvo_format::read_kind(ic), Zvo_format::file_kind::Object);
  Zvo_format::compilation_unit back = Zvo_format::read_unit(ic);
  std::fclose(ic);
  EXPECT_EQ(back.cu_pos, 16);
  // Literal, Io and the final setglobal, in the order of the code. The slot for Io is word 3,
  // after the two words of the literal load and the opcode, hence byte 12.
  ASSERT_EQ(back.cu_reloc.size(), 3u);
  EXPECT_EQ(back.cu_reloc[0].first.tag, Zvo_format::reloc_tag::Reloc_literal);
  EXPECT_EQ(back.cu_reloc[0].first.cst->base.str_val, "Hello, world");
  EXPECT_EQ(back.cu_reloc[1].first.id->name, "Io");
  EXPECT_EQ(back.cu_reloc[1].second, 12);
  EXPECT_EQ(back.cu_debug, 0);
  EXPECT_EQ(back.cu_debugsize, 0);
  EXPECT_EQ(back.cu_imports, u.info.imports);
}

TEST_F(ObjectFiles, EventsFollowTheCodeUnderDebug) {
  // The flag is global, so it is on only while the unit is written and is cleared again for the
  // tests that follow.
  Clflags::debug = true;
  std::string file = tmp("funs.zvo");
  Test_units::write(Test_units::make("funs"), file);
  Clflags::debug = false;
  std::FILE* ic = std::fopen(file.c_str(), "rb");
  ASSERT_EQ(Zvo_format::read_kind(ic), Zvo_format::file_kind::Object);
  Zvo_format::compilation_unit cu = Zvo_format::read_unit(ic);
  std::fclose(ic);
  // cu_debug is an offset from the start of the file: the events begin where the code ends, after
  // the 16-byte header.
  EXPECT_EQ(cu.cu_debug, 16 + cu.cu_codesize);
  std::string bytes = read_file(file);
  Marshal::heap h;
  Marshal::value evs = Marshal::from_string(h, bytes.substr(cu.cu_debug, cu.cu_debugsize));
  // The events are a marshalled list, so field 0 of the value is its first event. In the event,
  // field 0 is the code position and field 1 the module name.
  Marshal::value ev = Marshal::field(evs, 0);
  EXPECT_EQ(Marshal::as_string(Marshal::field(ev, 1)), "Funs");
  EXPECT_GT(Marshal::as_int(Marshal::field(ev, 0)), 0);
}

// With no code the descriptor starts right behind the header, at 16, which is 0x10 in the last of
// the four offset bytes.
TEST_F(ObjectFiles, EmptyUnitHasHeaderAndDescriptorAt16) {
  std::string file = tmp("empty.zvo");
  Test_units::write({"Empty", {}, {}}, file);
  std::string bytes = read_file(file);
  // The length 4 has to be given: the literal starts with a zero byte, and without a length the
  // string would be empty.
  EXPECT_EQ(bytes.substr(12, 4), std::string("\0\0\0\x10", 4));
}

// Every truncation and every single-byte change of an object file is either
// read as a well-formed unit or rejected as a bad file; nothing else.
TEST_F(ObjectFiles, ReaderRejectsDamagedFiles) {
  std::string file = tmp("good.zvo");
  Test_units::write(Test_units::make("arith"), file);
  std::string good = read_file(file);
  std::string bad = tmp("bad.zvo");
  // Only Bad_file is caught, so another exception fails the test. Whether a damaged file was read
  // or rejected is not looked at; both outcomes are fine.
  auto try_read = [&](const std::string& bytes) {
    write_file(bad, bytes);
    std::FILE* ic = std::fopen(bad.c_str(), "rb");
    try {
      if (Zvo_format::read_kind(ic) == Zvo_format::file_kind::Object) Zvo_format::read_unit(ic);
    } catch (const Zvo_format::Bad_file&) {
    }
    std::fclose(ic);
  };
  // The lengths run from 0, an empty file, to one byte short of the whole.
  for (size_t n = 0; n < good.size(); n++) try_read(good.substr(0, n));
  // Changes start behind the magic, at the offset field, and cover the code and the descriptor.
  // XOR with a nonzero value never leaves a byte as it was, so each round tests a file that really
  // differs from the good one.
  for (size_t i = 12; i < good.size(); i++) {
    std::string b = good;
    b[i] = (char)(b[i] ^ 0x5a);
    try_read(b);
  }
}

}  // namespace
