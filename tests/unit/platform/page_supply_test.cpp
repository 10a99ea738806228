#include "platform/page_supply.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

using Page_supply::pages;
using Page_supply::supplier;

bool all_zero(const char* p, std::size_t n) {
  return std::all_of(p, p + n, [](char c) { return c == 0; });
}

// Whether every page of the mapping is resident.
bool all_present(void* p, std::size_t n) {
  std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> in((n + page - 1) / page);
  if (mincore(p, n, in.data()) != 0) return false;
  return std::all_of(in.begin(), in.end(), [](unsigned char c) { return (c & 1) != 0; });
}

// Takes mappings of the sizes in turn, each asking for one of the same size
// ahead, and checks each is zero-filled, writable to its last byte and apart
// from every other; then gives them back.
void take_and_check(supplier& s, const std::vector<std::size_t>& sizes, pages fill) {
  std::vector<std::pair<char*, std::size_t>> taken;
  for (std::size_t size : sizes) {
    s.prepare(size);
    char* p = static_cast<char*>(s.take(size, fill));
    ASSERT_NE(p, nullptr);
    std::size_t n = Page_supply::whole_pages(size);
    EXPECT_TRUE(all_zero(p, n)) << "a mapping of " << size << " bytes not zero-filled";
    for (auto [q, m] : taken) EXPECT_TRUE(p + n <= q || q + m <= p) << "two mappings overlap";
    p[0] = 1;
    p[n - 1] = 1;
    taken.emplace_back(p, n);
  }
  for (auto [p, n] : taken) munmap(p, n);
}

TEST(PageSupply, MappingsAreZeroFilledDistinctAndOfTheSizeAsked) {
  std::vector<std::size_t> sizes = {1 << 20, 1 << 20, 5000, 2 << 20, 1 << 20, 5000, 5000, 2 << 20, 2 << 20};
  for (bool background : {true, false}) {
    SCOPED_TRACE(background ? "with the thread" : "without it");
    supplier s(background ? supplier::ahead::on_thread : supplier::ahead::none);
    take_and_check(s, sizes, pages::lazy);
    take_and_check(s, sizes, pages::present);
    EXPECT_EQ(s.has_thread(), background);
  }
}

TEST(PageSupply, AMappingAskedForAheadComesWithItsPagesPresent) {
  supplier s(supplier::ahead::on_thread);
  EXPECT_FALSE(s.has_thread());
  s.prepare(3 << 20);
  // Only the size asked for ahead is ready; any other is mapped by the caller.
  EXPECT_EQ(s.take_ready(2 << 20), nullptr);
  // A take gives up a mapping still on its way (the caller then maps its
  // own) and asks again: give the thread longer each time to finish, as a
  // loaded machine may keep it waiting for a processor.
  void* ready = nullptr;
  for (int i = 0; i < 20 && ready == nullptr; ++i) {
    usleep(10000u << std::min(i, 6));
    ready = s.take_ready(3 << 20);
    if (ready == nullptr) s.prepare(3 << 20);
  }
  ASSERT_NE(ready, nullptr);
  EXPECT_TRUE(all_present(ready, 3 << 20));
  EXPECT_TRUE(all_zero(static_cast<char*>(ready), 3 << 20));
  munmap(ready, 3 << 20);
}

TEST(PageSupply, WithoutTheThreadNothingIsMadeAhead) {
  supplier s(supplier::ahead::none);
  s.prepare(1 << 20);
  void* p = s.take(1 << 20, pages::present);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(all_present(p, 1 << 20));
  s.prepare(1 << 20);
  EXPECT_EQ(s.take_ready(1 << 20), nullptr);
  EXPECT_FALSE(s.has_thread());
  munmap(p, 1 << 20);
}

// A mapping taken while the thread still prepares one of its size, and a
// supplier destroyed then: the caller gets a mapping of its own and the
// thread's is given back, at whatever point of its preparation the take
// comes (not begun, under way, done).
TEST(PageSupply, TakenOrDestroyedWhilePreparing) {
  for (int i = 0; i < 20; ++i) {
    supplier s(supplier::ahead::on_thread);
    s.prepare(8 << 20);
    usleep(i * 300);
    char* p = static_cast<char*>(s.take(8 << 20, pages::lazy));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(all_zero(p + (4 << 20), 4096));
    munmap(p, 8 << 20);
    s.prepare(8 << 20);
  }
}

}  // namespace
