/*
 * Checks how the driver derives names and prepares a compilation unit: output prefixes, unit
 * names, the load path, the per-unit reset and the printed names of exceptions. Options and
 * results live in global variables, so a test sets the flags first, calls the driver function and
 * then reads the global state. A guard held for the length of the test undoes these changes.
 */
#include "driver/optmain.h"

#include <gtest/gtest.h>

#include "driver/optcompile.h"
#include "tests/unit/support/typing_state_guard.h"
#include "utils/clflags.h"
#include "utils/config.h"
#include "utils/misc.h"

namespace {

TEST(Optmain, OutputNameNamesTheFirstUnitCompiledUnderC) {
  test_support::Settings_guard settings;
  Clflags::compile_only = true;
  Clflags::output_name = "out/x.zvx";
  // The first call uses up the output name, so the second unit falls back to its own path, dir/b.
  EXPECT_EQ(Optmain::output_prefix("a.ml"), "out/x");
  EXPECT_EQ(Optmain::output_prefix("dir/b.ml"), "dir/b");
  Clflags::compile_only = false;
  Clflags::output_name = "prog.exe";
  // Without compile_only the output name belongs to the program, and the prefix comes from the
  // source name.
  EXPECT_EQ(Optmain::output_prefix("a.ml"), "a");
  EXPECT_EQ(Optmain::default_output(Clflags::output_name), "prog.exe");
  EXPECT_EQ(Optmain::default_output(std::nullopt), "dovoprog.exe");
}

TEST(Optcompile, UnitNamesAndLoadPath) {
  test_support::Settings_guard settings;
  EXPECT_EQ(Optcompile::unit_name_of("foo/bar.ml"), "Bar");
  // A digit has no upper case, so the name stays as it is.
  EXPECT_EQ(Optcompile::unit_name_of("9lives.ml"), "9lives");
  Clflags::include_dirs = {"a", "+b"};
  Clflags::use_threads = true;
  Optcompile::init_path();
  const std::string& lib = Config::standard_library;
  // The order decides which file is found first: the empty entry, the include directories as
  // given, threads, and the standard library last.
  EXPECT_EQ(Config::load_path, (std::vector<std::string>{"", "a", lib + "\\b", lib + "\\threads", lib}));
  Clflags::no_std_include = true;
  Clflags::use_threads = false;
  Optcompile::init_path();
  // no_std_include drops the library's own entry only; +b is still resolved against it.
  EXPECT_EQ(Config::load_path, (std::vector<std::string>{"", "a", lib + "\\b"}));
}

// The one per-unit reset: load path, interface cache and digest table,
// current unit name, identifier stamps (back to where the first unit began).
TEST(Optcompile, StartUnitResetsEveryPerUnitCell) {
  test_support::Typing_state_guard state;
  Clflags::include_dirs = {"a"};
  Clflags::no_std_include = true;
  Optcompile::start_unit("First");
  EXPECT_EQ(Config::load_path, (std::vector<std::string>{"", "a"}));
  EXPECT_EQ(Env::current_unit_name, "First");
  int first = Ident::create_fresh("x")->stamp;
  // These entries are planted as leftovers of the first unit, which the next start_unit must
  // clear.
  Env::cells.interface_cache["Other"] = nullptr;
  Env::cells.imported_crc_table.check("Other", std::string(16, 'd'), "other.zvi");
  Clflags::include_dirs.push_back("b");
  Optcompile::start_unit("Second");
  EXPECT_EQ(Config::load_path, (std::vector<std::string>{"", "a", "b"}));
  EXPECT_EQ(Env::current_unit_name, "Second");
  EXPECT_TRUE(Env::cells.interface_cache.empty());
  EXPECT_TRUE(Env::imported_unit_crcs().empty());
  EXPECT_EQ(Ident::create_fresh("y")->stamp, first);
}

TEST(Optmain, ExceptionNames) {
  auto name = [](auto e) { return Optmain::exception_name(std::make_exception_ptr(e)); };
  EXPECT_EQ(name(Misc::Fatal_error()), "Misc.Fatal_error");
  EXPECT_EQ(name(std::invalid_argument("Filename.chop_extension")), "Invalid_argument(\"Filename.chop_extension\")");
  EXPECT_EQ(name(std::runtime_error("hd")), "Failure(\"hd\")");
}

}  // namespace
