#include "platform/page_supply.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

using Page_supply::client;
using Page_supply::pages;
using Page_supply::supplier;

const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));

bool all_zero(const char* p, std::size_t n) {
  return std::all_of(p, p + n, [](char c) { return c == 0; });
}

// How many pages of [P, P + N) are resident.
std::size_t resident(const char* p, std::size_t n) {
  std::vector<unsigned char> in((n + page - 1) / page);
  if (mincore(const_cast<char*>(p), n, in.data()) != 0) return 0;
  return static_cast<std::size_t>(std::count_if(in.begin(), in.end(), [](unsigned char c) { return (c & 1) != 0; }));
}

// Waits, longer each time (a loaded machine may keep the thread waiting for
// a processor), until every page of [P, P + N) is resident.
bool becomes_resident(const char* p, std::size_t n) {
  for (int i = 0; i < 20; ++i) {
    if (resident(p, n) == n / page) return true;
    usleep(1000u << std::min(i, 8));
  }
  return resident(p, n) == n / page;
}

// Asks for [BEGIN, BEGIN + LENGTH) until [P, P + N) is resident: a request is
// dropped when the thread holds the lock at that moment, which a loaded
// machine makes likely.
bool filled_on_request(supplier& s, client who, char* begin, std::size_t length, const char* p,
                       std::size_t n) {
  for (int i = 0; i < 20; ++i) {
    s.populate(who, begin, length);
    if (becomes_resident(p, n)) return true;
  }
  return false;
}

TEST(PageSupply, MappingsAreZeroFilledWithTheirPagesAsAsked) {
  for (std::size_t size : {std::size_t(5000), std::size_t(1) << 20}) {
    char* lazy = static_cast<char*>(Page_supply::map(size, pages::lazy));
    char* present = static_cast<char*>(Page_supply::map(size, pages::present));
    ASSERT_NE(lazy, nullptr);
    ASSERT_NE(present, nullptr);
    std::size_t n = Page_supply::whole_pages(size);
    EXPECT_EQ(resident(lazy, n), 0u);
    EXPECT_EQ(resident(present, n), n / page);
    EXPECT_TRUE(all_zero(lazy, n) && all_zero(present, n));
    lazy[n - 1] = 1;
    munmap(lazy, n);
    munmap(present, n);
  }
}

// The thread fills exactly the range asked for (whole pages inside it) and
// keeps what the caller wrote there; a range unmapped before it was served
// does not stop the thread serving the next.
TEST(PageSupply, TheThreadFillsTheRangeAskedForAndKeepsItsContents) {
  supplier s(supplier::ahead::on_thread);
  EXPECT_FALSE(s.has_thread());
  // The mapping under test is made before the other is unmapped, so that it
  // cannot take the other's addresses and receive the fill meant for them.
  constexpr std::size_t size = 4 << 20;
  char* m = static_cast<char*>(Page_supply::map(size, pages::lazy));
  ASSERT_NE(m, nullptr);
  // Where the system backs every mapping with huge pages, writing m[0] would
  // make its whole huge page resident and hide what the thread filled.
  madvise(m, size, MADV_NOHUGEPAGE);
  char* gone = static_cast<char*>(Page_supply::map(1 << 20, pages::lazy));
  ASSERT_NE(gone, nullptr);
  s.populate(client::type_arena, gone, 1 << 20);
  munmap(gone, 1 << 20);

  m[0] = 7;
  m[page + 1] = 9;
  // A range that starts and ends inside pages: only the three whole pages
  // after the first are filled.
  bool filled = filled_on_request(s, client::syntax_tree, m + 10, 4 * page, m + page, 3 * page);
  if (!s.has_thread()) GTEST_SKIP() << "the kernel cannot fill pages ahead";
  ASSERT_TRUE(filled);
  EXPECT_EQ(m[0], 7);
  EXPECT_EQ(m[page + 1], 9);
  EXPECT_EQ(resident(m + 4 * page, size - 4 * page), 0u) << "pages past the range made resident";

  ASSERT_TRUE(filled_on_request(s, client::type_arena, m + (1 << 20), 1 << 20, m + (1 << 20), 1 << 20));
  EXPECT_TRUE(all_zero(m + (1 << 20), 1 << 20));
  EXPECT_EQ(resident(m + (2 << 20), 2 << 20), 0u);
  munmap(m, size);
}

TEST(PageSupply, WithoutTheThreadNothingIsFilled) {
  supplier s(supplier::ahead::none);
  char* m = static_cast<char*>(Page_supply::map(1 << 20, pages::lazy));
  ASSERT_NE(m, nullptr);
  s.populate(client::type_arena, m, 1 << 20);
  usleep(20000);
  EXPECT_EQ(resident(m, 1 << 20), 0u);
  EXPECT_FALSE(s.has_thread());
  munmap(m, 1 << 20);
}

// A range withdrawn before its memory is unmapped is left alone: one not yet
// served is dropped, and one being filled is waited for, so that the thread
// never touches the addresses once they may belong to another mapping.
// The thread is kept busy with a large range first, so that the next
// requests wait in their slots (the slots are served in the order of the
// clients: syntax_tree before output).
TEST(PageSupply, AWithdrawnRangeIsNotFilledAfterwards) {
  supplier s(supplier::ahead::on_thread);
  constexpr std::size_t big = 64 << 20, small = 1 << 20;
  char* busy = static_cast<char*>(Page_supply::map(big, pages::lazy));
  char* x = static_cast<char*>(Page_supply::map(small, pages::lazy));
  char* y = static_cast<char*>(Page_supply::map(small, pages::lazy));
  ASSERT_TRUE(busy && x && y);
  for (char* m : {busy, x, y}) madvise(m, m == busy ? big : small, MADV_NOHUGEPAGE);

  s.populate(client::type_arena, busy, big);
  usleep(2000);  // the thread is most likely filling BUSY now
  s.populate(client::syntax_tree, x, small);
  s.withdraw(client::syntax_tree, x, small);
  s.withdraw(client::type_arena, busy, big);
  // Nothing of BUSY is filled once its withdrawal returned.
  std::size_t busy_then = resident(busy, big);
  // Y is served after X would have been.
  bool served = false;
  for (int i = 0; i < 50 && !served; ++i) {
    s.populate(client::output, y, small);  // dropped when the thread held the lock
    served = becomes_resident(y, small);
  }
  if (!s.has_thread()) GTEST_SKIP() << "the kernel cannot fill pages ahead";
  ASSERT_TRUE(served);
  EXPECT_EQ(resident(x, small), 0u) << "a withdrawn range was filled";
  EXPECT_EQ(resident(busy, big), busy_then) << "a withdrawn range was filled after its withdrawal";
  for (char* m : {busy, x, y}) munmap(m, m == busy ? big : small);
}

// Destroyed while the thread may still be filling a range, at whatever point
// of it: the destructor stops and joins the thread.
TEST(PageSupply, DestroyedWhileFilling) {
  char* m = static_cast<char*>(Page_supply::map(8 << 20, pages::lazy));
  ASSERT_NE(m, nullptr);
  for (int i = 0; i < 20; ++i) {
    supplier s(supplier::ahead::on_thread);
    s.populate(client::type_arena, m, 8 << 20);
    usleep(i * 300);
  }
  EXPECT_TRUE(all_zero(m + (4 << 20), 4096));
  munmap(m, 8 << 20);
}

}  // namespace
