// The linker's tables and sections: primitive and global numbering, the
// global data, the section table written and read back.
#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "bytecomp/bytelibrarian.h"
#include "bytecomp/bytelink.h"
#include "bytecomp/bytesections.h"
#include "bytecomp/dll.h"
#include "bytecomp/symtable.h"
#include "common/primitives.h"
#include "tests/unit/bytecomp/test_units.h"
#include "typing/types/arena.h"
#include "typing/types/init.h"
#include "utils/clflags.h"
#include "utils/misc.h"

namespace {

using Zvo_format::reloc_info;
using Zvo_format::reloc_tag;

// Symbol tables and flags are shared by the whole process, so a test that needs numbering calls
// Symtable::init() itself, and TearDown clears the two flags these tests use to change numbering.
// The librarian test also changes debug and link_everything and sets both back itself.
class Tables : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Typing::init_modules(); }
  void TearDown() override {
    Clflags::use_prims.clear();
    Clflags::custom_runtime = false;
  }
  std::string tmp(const char* name) { return ::testing::TempDir() + name; }
};

// Reads four bytes with the lowest first, so 0D 00 00 00 gives 13. The uint8_t casts keep a byte
// above 7F from sign-extending over the others, and the top byte is widened to uint32_t so that
// its shift cannot reach the sign bit of an int. Needs pos + 4 <= code.size().
int32_t word_at(const std::string& code, size_t pos) {
  return (int32_t)((uint8_t)code[pos] | (uint8_t)code[pos + 1] << 8 | (uint8_t)code[pos + 2] << 16 |
                   (uint32_t)(uint8_t)code[pos + 3] << 24);
}

reloc_info prim(const char* name) {
  return {reloc_tag::Reloc_primitive, nullptr, nullptr, Arena::make<std::string>(name)};
}

// A name listed twice keeps its first number, so that each name's position
// in the PRIM section is its number.
TEST_F(Tables, RepeatedPrimitiveNameKeepsItsFirstNumber) {
  std::string list = tmp("prims.txt");
  std::FILE* f = std::fopen(list.c_str(), "w");
  std::fputs("alpha\nbeta\nalpha\ngamma\n", f);
  std::fclose(f);
  Clflags::use_prims = list;
  Symtable::init();
  // The length is given because the literal contains NULs: 6 + 5 + 6 = 17 bytes with the
  // terminators. Built from the pointer alone, the string would stop after alpha.
  EXPECT_EQ(Symtable::primitive_names_block(), std::string("alpha\0beta\0gamma\0", 17));
  std::string code(12, '\0');
  // Patched in another order than listed, so the numbers must come from the list and not from
  // first use; gamma, on the fourth line, is 2 because the second alpha takes no number.
  Symtable::patch_code(code, {{prim("alpha"), 0}, {prim("gamma"), 4}, {prim("beta"), 8}});
  EXPECT_EQ(word_at(code, 0), 0);
  EXPECT_EQ(word_at(code, 4), 2);
  EXPECT_EQ(word_at(code, 8), 1);
}

TEST_F(Tables, BuiltinPrimitivesAndCustomNumbering) {
  Symtable::init();
  std::string code(8, '\0');
  Symtable::patch_code(code, {{prim(Primitives::builtin_names[5]), 0}});
  EXPECT_EQ(word_at(code, 0), 5);
  try {
    Symtable::patch_code(code, {{prim("nowhere"), 4}});
    ADD_FAILURE() << "an unknown primitive was numbered";
  } catch (const Symtable::Error& e) {
    EXPECT_EQ(e.err.tag, Symtable::error_tag::Unavailable_primitive);
  }
  Clflags::custom_runtime = true;
  // The same name and slot as in the refused call: only the flag differs, and now the name is
  // given a number.
  Symtable::patch_code(code, {{prim("nowhere"), 4}});
  EXPECT_EQ(word_at(code, 4), 249);
}

TEST_F(Tables, GlobalsAreNumberedAfterThePredefinedExceptions) {
  Symtable::init();
  Ident::t* m = Ident::create_persistent("M");
  std::string code(8, '\0');
  try {
    Symtable::patch_code(code, {{{reloc_tag::Reloc_getglobal, nullptr, m, nullptr}, 0}});
    ADD_FAILURE() << "a global read before its definition was numbered";
  } catch (const Symtable::Error& e) {
    EXPECT_EQ(e.err.tag, Symtable::error_tag::Undefined_global);
    EXPECT_EQ(e.err.name, "M");
  }
  // The defining relocation stands first, so the read after it finds M. Both slots get 13 because
  // the predefined exceptions hold 0 to 12, which also shows that the refused read above used up
  // no number.
  Symtable::patch_code(code, {{{reloc_tag::Reloc_setglobal, nullptr, m, nullptr}, 0},
                              {{reloc_tag::Reloc_getglobal, nullptr, m, nullptr}, 4}});
  EXPECT_EQ(word_at(code, 0), 13);
  EXPECT_EQ(word_at(code, 4), 13);
  EXPECT_EQ(Symtable::global_count(), 14);
  Marshal::heap h;
  Marshal::value data = Marshal::from_string(h, Symtable::global_data_bytes());
  ASSERT_EQ(Marshal::block_size(data), 14u);
  EXPECT_EQ(Marshal::as_string(Marshal::field(Marshal::field(data, 0), 0)), "Out_of_memory");
  EXPECT_EQ(Marshal::as_string(Marshal::field(Marshal::field(data, 12), 0)), "Assert_exception");
}

TEST_F(Tables, SectionTableReadsBackWhatWasWritten) {
  std::string file = tmp("sections.exe");
  std::FILE* oc = std::fopen(file.c_str(), "wb");
  // Six bytes ahead of init_record(), which is why the first section is expected at position 6.
  std::fputs("HEADER", oc);
  Bytesections::init_record(oc);
  std::fputs("code", oc);
  Bytesections::record(oc, "CODE");
  // Nothing is written since CODE was recorded, so DLPT has length 0 but still counts among the
  // four entries.
  Bytesections::record(oc, "DLPT");
  std::fputs("prims", oc);
  Bytesections::record(oc, "PRIM");
  std::string data = Marshal::to_string(Marshal::of_int(7));
  std::fwrite(data.data(), 1, data.size(), oc);
  Bytesections::record(oc, "DATA");
  Bytesections::write_toc_and_trailer(oc);
  std::fclose(oc);
  std::FILE* ic = std::fopen(file.c_str(), "rb");
  Bytesections::read_toc(ic);
  EXPECT_EQ(Bytesections::toc().size(), 4u);
  Marshal::heap h;
  // The sections are read in the reverse of the order written, so each call must find its own
  // through the table.
  EXPECT_EQ(Marshal::as_int(Bytesections::read_section_value(ic, "DATA", h)), 7);
  EXPECT_EQ(Bytesections::read_section_string(ic, "PRIM"), "prims");
  EXPECT_EQ(Bytesections::read_section_string(ic, "CODE"), "code");
  EXPECT_EQ(Bytesections::seek_section(ic, "DLPT"), 0u);
  EXPECT_EQ(Bytesections::pos_first_section(ic), 6);
  EXPECT_THROW(Bytesections::seek_section(ic, "DBUG"), Not_found);
  std::fclose(ic);
}

Zvo_format::compilation_unit read_object(const std::string& file) {
  std::FILE* ic = std::fopen(file.c_str(), "rb");
  // EXPECT and not ASSERT: the ASSERT macros return without a value, which a function returning a
  // unit cannot do.
  EXPECT_EQ(Zvo_format::read_kind(ic), Zvo_format::file_kind::Object);
  Zvo_format::compilation_unit cu = Zvo_format::read_unit(ic);
  std::fclose(ic);
  return cu;
}

// A library holds its units' code and events copied back to back: offsets
// move to the copies, relocations (relative to the code) stay, and
// "-linkall" marks every unit.
TEST_F(Tables, LibrarianCopiesUnitsAndRewritesTheirOffsets) {
  std::string io = tmp("lib_io.zvo"), funs = tmp("lib_funs.zvo"), lib = tmp("lib.zva");
  Test_units::write(Test_units::make("io"), io);
  // Only funs, whose code carries an event, is written with debug on, so the library holds one
  // unit written each way.
  Clflags::debug = true;
  Test_units::write(Test_units::make("funs"), funs);
  Clflags::debug = false;
  Zvo_format::compilation_unit u1 = read_object(io), u2 = read_object(funs);
  for (bool linkall : {false, true}) {
    Clflags::link_everything = linkall;
    Bytelink::reset();
    Bytelibrarian::create_archive({io, funs}, lib);
    std::FILE* ic = std::fopen(lib.c_str(), "rb");
    ASSERT_EQ(Zvo_format::read_kind(ic), Zvo_format::file_kind::Library);
    Zvo_format::library l = Zvo_format::read_library(ic);
    std::fclose(ic);
    ASSERT_EQ(l.lib_units.size(), 2u);
    const Zvo_format::compilation_unit &c1 = l.lib_units[0], &c2 = l.lib_units[1];
    EXPECT_EQ(c1.cu_pos, 16);
    // With no debug data after io's code, funs starts right behind it: a code size of 200 would
    // put it at 216.
    EXPECT_EQ(c2.cu_pos, 16 + c1.cu_codesize);
    EXPECT_EQ(c2.cu_debug, c2.cu_pos + c2.cu_codesize);
    EXPECT_EQ(c2.cu_debugsize, u2.cu_debugsize);
    EXPECT_EQ(c1.cu_reloc.size(), u1.cu_reloc.size());
    for (size_t i = 0; i < c2.cu_reloc.size(); i++) EXPECT_EQ(c2.cu_reloc[i].second, u2.cu_reloc[i].second);
    EXPECT_EQ(c1.cu_force_link, linkall);
    EXPECT_EQ(c2.cu_force_link, linkall);
  }
  Clflags::link_everything = false;
}

std::string file_bytes(const std::string& name) {
  std::string s;
  std::FILE* f = std::fopen(name.c_str(), "rb");
  char buf[4096];
  // A file that cannot be opened gives an empty string, since the null test comes before fread.
  // Appending by count keeps NUL bytes.
  for (size_t n; f != nullptr && (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
  if (f != nullptr) std::fclose(f);
  return s;
}

// A DLL opened for checking is read, not loaded: its primitives are found
// although it refers to runtime data this process lacks; a damaged copy is
// either read or refused with the loader's message, never a crash.
TEST_F(Tables, DllsOpenedForCheckingAreReadNotLoaded) {
  std::string dir = ::testing::TempDir();
  std::string bytes = file_bytes(VIRLA_TEST_DLL);
  // An empty read would make the cutting loop below run zero times and pass without testing
  // anything.
  ASSERT_FALSE(bytes.empty());
  std::FILE* f = std::fopen((dir + "dllcheck.dll").c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  Dll::init_search_path(true);
  Dll::add_path({dir});
  Dll::open_dll(Dll::dll_mode::For_checking, "dllcheck");
  EXPECT_NE(Dll::find_primitive("virlactest_twice"), nullptr);
  EXPECT_NE(Dll::find_primitive("virlactest_atom0"), nullptr);
  EXPECT_EQ(Dll::find_primitive("dovo_atom_table"), nullptr);  // an import, not an export
  Dll::close_all_dlls();
  // Cuts at 0, 97, 194 and so on, stopping below the full length. Only runtime_error is accepted;
  // another type of exception fails the test.
  for (size_t n = 0; n < bytes.size(); n += 97) {
    std::FILE* g = std::fopen((dir + "dllcut.dll").c_str(), "wb");
    std::fwrite(bytes.data(), 1, n, g);
    std::fclose(g);
    try {
      Dll::open_dll(Dll::dll_mode::For_checking, "dllcut");
    } catch (const std::runtime_error&) {
    }
    Dll::close_all_dlls();
  }
}

}  // namespace
