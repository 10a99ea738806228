/*
 * Checks path handling under Windows conventions: backslash is the separator that gets added,
 * slash is accepted as well, and a drive letter with a colon forms a prefix. Most tests are tables
 * of pure string results, with failures reported as std::invalid_argument carrying the function's
 * name. The last test creates real files, and passes their names through to_native before the
 * POSIX calls stat and unlink.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <string>

#include "utils/filename.h"

namespace {

const std::string bs = "\\";

// A separator is added only when the directory is not empty and does not already end in a
// backslash, slash or colon.
TEST(Filename, Concat) {
  EXPECT_EQ(Filename::concat("", "f"), "f");
  EXPECT_EQ(Filename::concat("d", "f"), "d\\f");
  EXPECT_EQ(Filename::concat("d\\", "f"), "d\\f");
  EXPECT_EQ(Filename::concat("d/", "f"), "d/f");
  EXPECT_EQ(Filename::concat("c:", "f"), "c:f");
}

// Implicit is narrower than relative: a name starting with ./ or ../ (or the backslash forms) is
// relative but explicit, while .a and ..a are plain names that happen to begin with dots.
TEST(Filename, RelativeAndImplicit) {
  struct {
    std::string name;
    bool relative, implicit;
  } cases[] = {
      {"", true, true},          {"a", true, true},         {"a/b", true, true},      {"/a", false, false},
      {"\\a", false, false},     {"C:x", false, false},     {"c:\\", false, false},   {"x:", false, false},
      {"./a", true, false},      {"../a", true, false},     {".\\a", true, false},    {"..\\a", true, false},
      {".a", true, true},        {"..a", true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Filename::is_relative(c.name), c.relative) << c.name;
    EXPECT_EQ(Filename::is_implicit(c.name), c.implicit) << c.name;
  }
}

TEST(Filename, Suffixes) {
  EXPECT_TRUE(Filename::check_suffix("A.ML", ".ml"));
  EXPECT_TRUE(Filename::check_suffix("a.mli", ".MLI"));
  EXPECT_TRUE(Filename::check_suffix("\xC0.ML", "\xE0.ml"));  // Latin-1 upper case folds too
  EXPECT_FALSE(Filename::check_suffix("a.ml", ".mli"));
  EXPECT_FALSE(Filename::check_suffix("ml", ".ml"));
  EXPECT_TRUE(Filename::check_suffix("x", ""));
  // The suffix is used for its length alone: two characters go from "abc" although it does not end
  // in "xy". A name shorter than the suffix throws.
  EXPECT_EQ(Filename::chop_suffix("abc", "xy"), "a");
  EXPECT_EQ(Filename::chop_suffix("foo.ml", ".ml"), "foo");
  try {
    Filename::chop_suffix("a", "xy");
    ADD_FAILURE();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Filename.chop_suffix");
  }
}

TEST(Filename, ChopExtension) {
  EXPECT_EQ(Filename::chop_extension("a.tar.gz"), "a.tar");
  EXPECT_EQ(Filename::chop_extension("a/.b"), "a/");
  EXPECT_EQ(Filename::chop_extension("dir\\foo.ml"), "dir\\foo");
  // A dot counts only after the last separator or colon, so "c:.x:y" has no extension.
  for (const char* bad : {"a.b\\c", "a.b/c", "c:.x:y", "abc", ""}) {
    try {
      Filename::chop_extension(bad);
      ADD_FAILURE() << bad;
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "Filename.chop_extension");
    }
  }
}

// "C:a" keeps its drive in the dirname as "C:.", whereas the digit in "1:a" is no drive letter and
// the colon there acts as a plain separator.
TEST(Filename, BasenameAndDirname) {
  struct {
    std::string name, base, dir;
  } cases[] = {
      {"a", "a", "."},
      {"a/", ".", "a"},
      {"/", ".", bs},
      {"/a", "a", bs},
      {"a/b/", ".", "a/b"},
      {"a\\b\\c.ml", "c.ml", "a\\b"},
      {"C:\\a\\b", "b", "C:\\a"},
      {"C:\\", ".", "C:\\"},
      {"C:a", "a", "C:."},
      {"C:", ".", "C:."},
      {"1:a", "a", "1"},
      {"x/y:z", "z", "x/y"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Filename::basename(c.name), c.base) << c.name;
    EXPECT_EQ(Filename::dirname(c.name), c.dir) << c.name;
  }
}

// Backslashes are doubled only when their run meets a quote, embedded or closing. One backslash
// before an embedded quote becomes three: two for itself and one to escape the quote.
TEST(Filename, Quote) {
  struct {
    std::string name, quoted;
  } cases[] = {
      {"", "\"\""},
      {"a b", "\"a b\""},
      {"a\\", "\"a\\\\\""},
      {"a\\\\", "\"a\\\\\\\\\""},
      {"a\\\"b", "\"a\\\\\\\"b\""},
      {"a\"b", "\"a\\\"b\""},
      {"c:\\dir\\x y\\f.ml", "\"c:\\dir\\x y\\f.ml\""},
      {"a\\\\b", "\"a\\\\b\""},
  };
  for (const auto& c : cases) EXPECT_EQ(Filename::quote(c.name), c.quoted) << c.name;
}

TEST(Filename, TempFiles) {
  // TEMP is read once, so the test runs in whatever it names (else ".").
  const std::string& dir = Filename::temp_dir_name();
  const char* env = std::getenv("TEMP");
  EXPECT_EQ(dir, env ? env : ".");
  std::set<std::string> names;
  for (int i = 0; i < 20; i++) {
    std::string n = Filename::temp_file("vtest", ".tmp");
    // The last ten characters are six hex digits and the four of ".tmp".
    EXPECT_EQ(n.substr(0, n.size() - 10), Filename::concat(dir, "vtest"));
    std::string digits = n.substr(n.size() - 10, 6);
    EXPECT_EQ(digits.find_first_not_of("0123456789abcdef"), std::string::npos) << n;
    EXPECT_EQ(n.substr(n.size() - 4), ".tmp");
    struct stat st;
    ASSERT_EQ(::stat(Filename::to_native(n).c_str(), &st), 0) << n;
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 0);
    names.insert(n);
    ::unlink(Filename::to_native(n).c_str());
  }
  // Names may repeat, since each file is deleted before the next is made, so the test asks for
  // more than 15 distinct names out of 20.
  EXPECT_GT(names.size(), 15u);
  auto [name, f] = Filename::open_temp_file("vtest", ".txt");
  ASSERT_NE(f, nullptr);
  std::fputs("hello", f);
  std::fclose(f);
  struct stat st;
  ASSERT_EQ(::stat(Filename::to_native(name).c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 5);
  ::unlink(Filename::to_native(name).c_str());
}

}  // namespace
