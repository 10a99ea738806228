#include "parsing/linenum.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "test_files.h"
#include "utils/misc.h"

namespace {

struct lookup_case {
  const char* name;
  const char* contents;
  int offset;
  const char* file;  // "" for the scanned file itself
  int line, bol;
};

const lookup_case cases[] = {
    {"first line", "let x = 1\nlet y = 2\n", 3, "", 1, 0},
    {"second line", "let x = 1\nlet y = 2\n", 12, "", 2, 10},
    {"directive", "# 10 \"orig.ml\"\nlet y = 2\n", 18, "orig.ml", 10, 15},
    {"number followed by quote", "#7\"a.ml\"\nab\n", 10, "a.ml", 7, 9},
    {"indented directive is ordinary", " # 10 \"orig.ml\"\nab\n", 17, "", 2, 16},
    {"CR LF is one line end", "a\r\nb\r\nc\r\n", 6, "", 3, 6},
    {"lone CR ends a line", "a\rb\rc", 4, "", 3, 4},
    {"beyond the end", "a\nb\n", 10, "", 3, 4},
    {"last line without end", "a\nbcd", 3, "", 2, 2},
    // A number that does not fit an integer makes an ordinary line.
    {"number too large", "# 99999999999 \"x.ml\"\nab\n", 22, "", 2, 21},
    {"number just too large", "# 1073741824 \"x.ml\"\nab\n", 21, "", 2, 20},
    {"largest number", "# 1073741823 \"x.ml\"\nab\n", 21, "x.ml", 1073741823, 20},
};

TEST(Linenum, ForPosition) {
  scratch_dir dir;
  for (const lookup_case& c : cases) {
    std::string f = dir.file("src.ml", c.contents);
    auto [file, line, bol] = Linenum::for_position(f, c.offset);
    EXPECT_EQ(file, *c.file ? std::string(c.file) : f) << c.name;
    EXPECT_EQ(line, c.line) << c.name;
    EXPECT_EQ(bol, c.bol) << c.name;
  }
}

TEST(Linenum, DirectiveTextWithoutAFittingNumberIsAFatalError) {
  EXPECT_THROW(Linenum::parse_sharp_line("# 99999999999999999999 \"x.ml\"\n"), Misc::Fatal_error);
  EXPECT_THROW(Linenum::parse_sharp_line("# \"x.ml\"\n"), Misc::Fatal_error);
}

TEST(Linenum, UnreadableFileRaisesTheSystemError) {
  EXPECT_THROW(Linenum::for_position("/nonexistent/file.ml", 0), std::system_error);
}

// A location may name anything: a device that never ends, a FIFO that would
// block the open, a directory. None of them is read.
TEST(Linenum, OnlyRegularFilesAreRead) {
  scratch_dir dir;
  std::string fifo = dir.path + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& f : {std::string("/dev/zero"), fifo, dir.path}) {
    SCOPED_TRACE(f);
    EXPECT_THROW(Linenum::for_position(f, 5), std::system_error);
  }
}

// The scan stops at the offset on a long line that is no directive, and the
// result is that of a scan to the line's end.
TEST(Linenum, OffsetInsideALongLine) {
  scratch_dir dir;
  std::string f = dir.file("long.ml", "a\n" + std::string(100000, 'x') + "\nb\n");
  auto [file, line, bol] = Linenum::for_position(f, 50000);
  EXPECT_EQ(line, 2);
  EXPECT_EQ(bol, 2);
  std::tie(file, line, bol) = Linenum::for_position(f, 100003);
  EXPECT_EQ(line, 3);
  EXPECT_EQ(bol, 100003);
}

}  // namespace
