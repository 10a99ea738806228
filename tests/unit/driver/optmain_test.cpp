#include "driver/optmain.h"

#include <gtest/gtest.h>

#include "driver/optcompile.h"
#include "utils/clflags.h"
#include "utils/config.h"
#include "utils/misc.h"

namespace {

TEST(Optmain, OutputNameNamesTheFirstUnitCompiledUnderC) {
  Clflags::compile_only = true;
  Clflags::output_name = "out/x.zvx";
  EXPECT_EQ(Optmain::output_prefix("a.ml"), "out/x");
  EXPECT_EQ(Optmain::output_prefix("dir/b.ml"), "dir/b");
  Clflags::compile_only = false;
  Clflags::output_name = "prog.exe";
  EXPECT_EQ(Optmain::output_prefix("a.ml"), "a");
  EXPECT_EQ(Optmain::default_output(Clflags::output_name), "prog.exe");
  EXPECT_EQ(Optmain::default_output(std::nullopt), "dovoprog.exe");
  Clflags::output_name.reset();
}

TEST(Optcompile, UnitNamesAndLoadPath) {
  EXPECT_EQ(Optcompile::unit_name_of("foo/bar.ml"), "Bar");
  EXPECT_EQ(Optcompile::unit_name_of("9lives.ml"), "9lives");
  Clflags::include_dirs = {"a", "+b"};
  Clflags::use_threads = true;
  Optcompile::init_path();
  const std::string& lib = Config::standard_library;
  EXPECT_EQ(Config::load_path, (std::vector<std::string>{"", "a", lib + "\\b", lib + "\\threads", lib}));
  Clflags::no_std_include = true;
  Clflags::use_threads = false;
  Optcompile::init_path();
  EXPECT_EQ(Config::load_path, (std::vector<std::string>{"", "a", lib + "\\b"}));
  Clflags::include_dirs.clear();
  Clflags::no_std_include = false;
  Config::load_path.clear();
}

TEST(Optmain, ExceptionNames) {
  auto name = [](auto e) { return Optmain::exception_name(std::make_exception_ptr(e)); };
  EXPECT_EQ(name(Misc::Fatal_error()), "Misc.Fatal_error");
  EXPECT_EQ(name(std::invalid_argument("Filename.chop_extension")), "Invalid_argument(\"Filename.chop_extension\")");
  EXPECT_EQ(name(std::runtime_error("hd")), "Failure(\"hd\")");
}

}  // namespace
