/*
 * Checks how file names, link options and library names are turned into command-line text for the
 * C tools. Quoted names stay inline up to 255 characters and go to a response file from 256, which
 * lasts until the at-exit actions run.
 */
#include "utils/ccomp.h"

#include <gtest/gtest.h>

#include "test_files.h"
#include "tests/unit/support/state_guard.h"
#include "utils/config.h"
#include "utils/filename.h"
#include "utils/misc.h"

namespace {

TEST(Ccomp, QuoteFilesSwitchesToAResponseFileAt256) {
  // Each name quotes to 30 characters; 8 of them and 7 blanks make 247.
  std::vector<std::string> names(8, std::string(28, 'n'));
  names[0] += "12345678";  // 255 in all
  std::string inline_text = Ccomp::quote_files(names);
  EXPECT_EQ(inline_text.size(), 255u);
  EXPECT_EQ(inline_text[0], '"');
  names[0] += "9";
  std::string diverted = Ccomp::quote_files(names);
  ASSERT_EQ(diverted[0], '@');
  std::string file = Filename::to_native(diverted.substr(1));
  EXPECT_NE(file.find("dovoresp"), std::string::npos);
  std::string contents = scratch_dir::read(file);
  EXPECT_EQ(contents.substr(0, names[0].size() + 3), "\"" + names[0] + "\"\n");
  size_t lines = 0;
  for (char c : contents) lines += c == '\n';
  EXPECT_EQ(lines, 8u);
  Misc::run_at_exit();  // the response file goes at exit
  EXPECT_EQ(scratch_dir::read(file), "<missing>");
  // The empty name adds no quotes, but its separator stays, hence two blanks.
  EXPECT_EQ(Ccomp::quote_files({"a", "", "b"}), "\"a\"  \"b\"");
}

TEST(Ccomp, LinkOptions) {
  // Options starting with /link lose that prefix and move behind the single /link; the others come
  // out in reverse order.
  EXPECT_EQ(Ccomp::make_link_options({"a", "/linkX", "b"}), "b a /link /subsystem:console X");
  EXPECT_EQ(Ccomp::make_link_options({}), " /link /subsystem:console ");
}

TEST(Ccomp, LibraryNames) {
  test_support::Settings_guard settings;
  scratch_dir dir;
  dir.file("libfoo.lib", "");
  Config::load_path = {dir.path};
  // A library found on the load path gives its full path, otherwise the bare file name.
  EXPECT_EQ(Ccomp::expand_libname("-lfoo"), dir.path + "\\libfoo.lib");
  EXPECT_EQ(Ccomp::expand_libname("-lbar"), "libbar.lib");
  EXPECT_EQ(Ccomp::expand_libname("-l"), "lib.lib");
  EXPECT_EQ(Ccomp::expand_libname("x"), "x");
  EXPECT_EQ(Ccomp::expand_libname("foo.lib"), "foo.lib");
}

TEST(Ccomp, MissingManifestRunsNothing) { EXPECT_EQ(Ccomp::merge_manifest("/nonexistent/prog.exe"), 0); }

}  // namespace
