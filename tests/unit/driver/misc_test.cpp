/*
 * Pins down the small helpers that the rest of the program leans on: clean-up after work, file
 * names, integer limits, strings, lists, hash tables and file copying. The tests are independent
 * of one another, and those that need real files make them in a scratch directory. Paths that the
 * helpers build are joined with a backslash, even where the input used a slash.
 */
#include "utils/misc.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "test_files.h"

namespace {

TEST(Misc, TryFinallyRunsItsCleanupOnce) {
  int cleanups = 0;
  EXPECT_EQ(Misc::try_finally([] { return 7; }, [&] { cleanups++; }), 7);
  EXPECT_EQ(cleanups, 1);

  cleanups = 0;
  // The exception of the work must come out unchanged, after the clean-up has run.
  EXPECT_THROW(Misc::try_finally([]() -> int { throw std::runtime_error("work"); }, [&] { cleanups++; }),
               std::runtime_error);
  EXPECT_EQ(cleanups, 1);

  // A clean-up that fails on the normal path is not run a second time.
  cleanups = 0;
  EXPECT_THROW(Misc::try_finally([] {}, [&] {
                 cleanups++;
                 throw std::logic_error("cleanup");
               }),
               std::logic_error);
  EXPECT_EQ(cleanups, 1);
}

TEST(Misc, FileNames) {
  // The name is cut at the first dot of its last part and joined again with a backslash. Without a
  // dot, as in dir/abc below, the input comes back untouched, slash included.
  EXPECT_EQ(Misc::chop_extensions("dir/a.b.c"), "dir\\a");
  EXPECT_EQ(Misc::chop_extensions("a.b.c"), "a");
  EXPECT_EQ(Misc::chop_extensions("dir/abc"), "dir/abc");
  EXPECT_EQ(Misc::chop_extension_if_any("a.b.c"), "a.b");
  EXPECT_EQ(Misc::chop_extension_if_any("abc"), "abc");
  EXPECT_EQ(Misc::expand_directory("/lib", "+threads"), "/lib\\threads");
  EXPECT_EQ(Misc::expand_directory("/lib", "+"), "/lib\\");
  EXPECT_EQ(Misc::expand_directory("/lib", "x+"), "x+");
}

TEST(Misc, Integers) {
  // Rounding goes up to a multiple of 4, also below zero: -5 gives -8 here, whereas 5 gives 8.
  EXPECT_EQ(Misc::align(-5, 4), -8);
  EXPECT_EQ(Misc::align(5, 4), 8);
  EXPECT_EQ(Misc::align(8, 4), 8);
  EXPECT_EQ(Misc::log2(1), 0);
  EXPECT_EQ(Misc::log2(8), 3);
  EXPECT_EQ(Misc::log2(9), 3);
  // The limits are those of a 31-bit signed integer, so a sum can overflow here although it still
  // fits an int32_t.
  const int32_t max_int = 1073741823, min_int = -1073741824;
  EXPECT_TRUE(Misc::no_overflow_add(max_int - 1, 1));
  EXPECT_FALSE(Misc::no_overflow_add(max_int, 1));
  EXPECT_FALSE(Misc::no_overflow_add(min_int, -1));
  EXPECT_TRUE(Misc::no_overflow_sub(min_int + 1, 1));
  EXPECT_FALSE(Misc::no_overflow_sub(min_int, 1));
  // Doubling 536870911 gives 1073741822, which fits; doubling 536870912 gives 1073741824, one
  // above the maximum.
  EXPECT_TRUE(Misc::no_overflow_lsl(536870911));
  EXPECT_FALSE(Misc::no_overflow_lsl(536870912));
}

TEST(Misc, Strings) {
  EXPECT_EQ(Misc::rev_split_words(" a\tb  c "), (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_TRUE(Misc::rev_split_words(" \t\r\n").empty());
  EXPECT_EQ(Misc::search_substring("ab", "xaab", 0), 2);
  EXPECT_EQ(Misc::search_substring("", "xyz", 1), 1);
  EXPECT_ANY_THROW(Misc::search_substring("ab", "xaab", 3));
}

TEST(Misc, Lists) {
  std::vector<int> l{1, 2, 3};
  std::vector<int> order;
  auto r = Misc::map_end([&](int x) { order.push_back(x); return x * 10; }, l, std::vector<int>{9});
  EXPECT_EQ(r, (std::vector<int>{10, 20, 30, 9}));
  // The function is applied from the last element to the first, though the result keeps the list's
  // order. A callback with side effects sees 3, 2, 1.
  EXPECT_EQ(order, (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(Misc::list_remove(2, std::vector<int>{1, 2, 3, 2}), (std::vector<int>{1, 3, 2}));
  EXPECT_EQ(Misc::replicate_list(5, -1).size(), 0u);
  EXPECT_FALSE(Misc::for_all2([](int, int) { return true; }, l, std::vector<int>{1}));
  auto [init, last] = Misc::split_last(l);
  EXPECT_EQ(init, (std::vector<int>{1, 2}));
  EXPECT_EQ(last, 3);
}

TEST(Misc, CreateHashtableAddsInListOrder) {
  auto t = Misc::create_hashtable<std::string, int>(149, {{"a", 1}, {"b", 2}, {"a", 3}});
  // A later binding hides an earlier one of the same key without removing it, so find_all lists 3
  // before 1.
  EXPECT_EQ(t.find_opt("a") ? *t.find_opt("a") : 0, 3);
  EXPECT_EQ(t.find_all("a"), (std::vector<int>{3, 1}));
  EXPECT_EQ(t.bucket_count(), 149);
}

TEST(Misc, FindInPathUncapPrefersTheLowerCaseName) {
  scratch_dir dir;
  dir.file("foo.zvi", "");
  dir.file("Foo.zvi", "");
  // Both spellings exist in the directory, so the result shows which one is tried first.
  EXPECT_EQ(Misc::find_in_path_uncap({dir.path}, "Foo.zvi"), dir.path + "\\foo.zvi");
  EXPECT_EQ(Misc::find_in_path({"/nonexistent", dir.path}, "Foo.zvi"), dir.path + "\\Foo.zvi");
  EXPECT_ANY_THROW(Misc::find_in_path({dir.path}, "bar.zvi"));
}

TEST(Misc, CopyFileChunkStopsAtTheEndOfInput) {
  scratch_dir dir;
  std::string in = dir.file("in", std::string(4000, 'x'));
  std::FILE* ic = std::fopen(in.c_str(), "rb");
  std::string out = dir.path + "/out";
  std::FILE* oc = std::fopen(out.c_str(), "wb");
  EXPECT_THROW(Misc::copy_file_chunk(ic, oc, 5000), Misc::End_of_file);
  std::fclose(ic);
  std::fclose(oc);
  // The 4000 bytes that could be read are written out before End_of_file is thrown.
  EXPECT_EQ(scratch_dir::read(out).size(), 4000u);
}

}  // namespace
