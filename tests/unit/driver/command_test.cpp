/*
 * Exercises command handling that works without a shell: a line is split into words, redirections
 * are taken out of them, the program is looked up and run, and its status is returned. Splitting
 * is also checked against Filename::quote, its inverse, and response files are expanded into the
 * argument list. The tests that run programs write to a scratch directory and read the files back.
 */
#include "platform/command.h"

#include <gtest/gtest.h>

#include "test_files.h"
#include "utils/filename.h"

namespace {

struct split_case {
  const char* line;
  std::vector<std::string> words;
};

TEST(Command, SplitsByTheWindowsArgumentRules) {
  // Backslashes are literal unless a run of them meets a quote. There each pair gives one
  // backslash and an odd one left over makes the quote literal: three backslashes and a quote give
  // one backslash and a quote.
  const split_case cases[] = {
      {"", {}},
      {"  a  b\tc ", {"a", "b", "c"}},
      {"\"a b\" c", {"a b", "c"}},
      {"a\"b c\"d", {"ab cd"}},
      {"\"\"", {""}},
      {"a\\b c\\\\d", {"a\\b", "c\\\\d"}},
      {"\"a\\\"b\"", {"a\"b"}},
      {"\"a\\\\\" b", {"a\\", "b"}},
      {"a\\\\\\\"b", {"a\\\"b"}},
      {"\"C:\\dir\\\\\"", {"C:\\dir\\"}},
      {"\"unterminated arg", {"unterminated arg"}},
  };
  for (const split_case& c : cases) EXPECT_EQ(Platform::split_words(c.line), c.words) << c.line;
}

TEST(Command, SplittingInvertsTheQuoting) {
  const char* names[] = {"plain", "with space", "a\"b", "trail\\", "trail\\\\", "\\\"", "mid\\dle", "", "@x"};
  for (const char* n : names) {
    // The second word exposes a name whose final backslash escapes the closing quote, since the
    // two words would then merge.
    std::string line = Filename::quote(n) + " " + Filename::quote("next");
    EXPECT_EQ(Platform::split_words(line), (std::vector<std::string>{n, "next"})) << line;
  }
}

TEST(Command, Redirections) {
  Platform::parsed_command c;
  std::string err;
  ASSERT_TRUE(Platform::parse_command("pp \"a b.ml\" > \"out file\" 2>>log <in", c, err));
  EXPECT_EQ(c.argv, (std::vector<std::string>{"pp", "a b.ml"}));
  EXPECT_EQ(c.out.file, "out file");
  EXPECT_FALSE(c.out.append);
  EXPECT_EQ(c.err.file, "log");
  EXPECT_TRUE(c.err.append);
  EXPECT_EQ(c.in.file, "in");
  ASSERT_TRUE(Platform::parse_command("ml /c x.asm >NUL 2>&1", c, err));
  EXPECT_EQ(c.argv, (std::vector<std::string>{"ml", "/c", "x.asm"}));
  EXPECT_EQ(c.out.file, "NUL");
  EXPECT_TRUE(c.err_to_out);
  // A quoted ">" is an argument.
  ASSERT_TRUE(Platform::parse_command("echo \">\" x", c, err));
  EXPECT_EQ(c.argv, (std::vector<std::string>{"echo", ">", "x"}));
  // A redirection without a file name is an error.
  EXPECT_FALSE(Platform::parse_command("echo >", c, err));
}

TEST(Command, RunsProgramsAndReportsTheirStatus) {
  scratch_dir dir;
  std::string out = dir.path + "/o u t";
  EXPECT_EQ(Platform::system_command("echo hello \"big world\" > " + Filename::quote(out)), 0);
  EXPECT_EQ(scratch_dir::read(out), "hello big world\n");
  EXPECT_EQ(Platform::system_command("echo more >> " + Filename::quote(out)), 0);
  EXPECT_EQ(scratch_dir::read(out), "hello big world\nmore\n");
  std::string in = dir.file("in", "from a file\n");
  std::string copy = dir.path + "/copy";
  EXPECT_EQ(Platform::system_command("cat <" + Filename::quote(in) + " >" + Filename::quote(copy)), 0);
  EXPECT_EQ(scratch_dir::read(copy), "from a file\n");
  EXPECT_EQ(Platform::system_command("false"), 1);
  EXPECT_EQ(Platform::system_command(""), 0);
  EXPECT_EQ(Platform::system_command("echo quiet > NUL"), 0);
  EXPECT_EQ(Platform::system_command("no-such-program-here 2> NUL"), 127);
  // No shell: metacharacters are plain arguments.
  EXPECT_EQ(Platform::system_command("echo a;touch " + Filename::quote(dir.path + "/x") + " > " +
                                     Filename::quote(out)),
            0);
  EXPECT_EQ(scratch_dir::read(dir.path + "/x"), "<missing>");
  // A child killed by a signal is a failure.
  EXPECT_EQ(Platform::system_command("sh -c \"kill -9 $$\""), 128 + 9);
}

TEST(Command, ToolDirectoryComesFirst) {
  EXPECT_EQ(Platform::find_program("cl"), Platform::tool_directory() + "/cl");
  EXPECT_EQ(Platform::find_program("link"), Platform::tool_directory() + "/link");
  EXPECT_EQ(Platform::find_program("definitely-not-a-program"), "");
}

TEST(Command, ResponseFiles) {
  scratch_dir dir;
  // Words in the file follow the same quoting rules, so the doubled backslash before the closing
  // quote becomes one. They replace the @ argument in place, between x and y.
  std::string rsp = dir.file("r", "\"a b\"\n\"c\\\\\"\nd\n");
  std::vector<std::string> args{"x", "@" + rsp, "y"};
  std::string err;
  ASSERT_TRUE(Platform::expand_response_files(args, err));
  EXPECT_EQ(args, (std::vector<std::string>{"x", "a b", "c\\", "d", "y"}));
  std::vector<std::string> bad{"@" + dir.path + "/missing"};
  EXPECT_FALSE(Platform::expand_response_files(bad, err));
}

}  // namespace
