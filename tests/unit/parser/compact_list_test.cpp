// The tree's list of two words: growth with its implied capacity, elements
// that own memory, insertion and removal anywhere, elements of the list
// itself handed back to it, and large lists of the arena grown in place;
// and the arena's blocks of any size and alignment.
// Most cases run on malloc, so that the address sanitizer sees every buffer
// on its own.
#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <new>
#include <numeric>
#include <string>
#include <vector>

#include "parsing/compact_list.h"
#include "parsing/parsetree.h"

namespace {

template <class T>
struct heap_allocator {
  using value_type = T;
  T* allocate(size_t n) {
    void* p = std::malloc(n * sizeof(T));
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t) { std::free(p); }
};
template <class T>
using compact_list = Parsetree::compact_list<T, heap_allocator<T>>;

// An element that counts its live copies, to find a lost or doubled one.
struct counted {
  static inline int live = 0;
  int v;
  counted(int x = 0) : v(x) { ++live; }  // NOLINT: converts for the test's brevity
  counted(const counted& o) : v(o.v) { ++live; }
  counted& operator=(const counted&) = default;
  ~counted() { --live; }
  explicit operator int() const { return v; }
  friend bool operator==(const counted& a, const counted& b) { return a.v == b.v; }
};

template <class L>
std::vector<int> values(const L& l) {
  std::vector<int> r;
  for (const auto& x : l) r.push_back(static_cast<int>(x));
  return r;
}
std::vector<int> iota(int n) {
  std::vector<int> r(static_cast<size_t>(n));
  std::iota(r.begin(), r.end(), 0);
  return r;
}

TEST(CompactList, TwoWordsWhoseCapacityFollowsTheCount) {
  static_assert(sizeof(compact_list<int>) == 2 * sizeof(void*));
  static_assert(sizeof(Parsetree::list<Parsetree::binding>) == 2 * sizeof(void*));
  compact_list<int> l;
  EXPECT_TRUE(l.empty());
  EXPECT_EQ(l.capacity(), 0u);
  for (int i = 0; i < 300; ++i) {
    l.push_back(i);
    ASSERT_EQ(l.capacity(), std::bit_ceil(l.size()));
  }
  EXPECT_EQ(values(l), iota(300));
  EXPECT_EQ(l.front(), 0);
  EXPECT_EQ(l.back(), 299);
  EXPECT_EQ(l[17], 17);
  EXPECT_THROW(l.at(300), std::out_of_range);
  std::vector<int> backwards(l.rbegin(), l.rend());
  EXPECT_EQ(backwards.front(), 299);
}

TEST(CompactList, ElementsThatOwnMemoryAreCopiedMovedAndDestroyedOnce) {
  {
    compact_list<std::string> s{"a", "b"};
    for (int i = 0; i < 40; ++i) s.push_back(std::string(30, static_cast<char>('c' + i % 20)));
    compact_list<std::string> copy = s;
    compact_list<std::string> moved = std::move(s);
    EXPECT_TRUE(s.empty());  // NOLINT: a moved-from list is empty, as a vector is
    EXPECT_EQ(copy, moved);
    s = copy;
    s.erase(s.begin(), s.begin() + 10);
    EXPECT_EQ(s.size(), 32u);
    EXPECT_EQ(s.front(), copy[10]);
  }
  {
    compact_list<counted> l(5);
    for (int i = 0; i < 20; ++i) l.emplace_back(i);
    l.resize(3);
    l.resize(9, counted(7));
    EXPECT_EQ(counted::live, 9);
    EXPECT_EQ(values(l), (std::vector<int>{0, 0, 0, 7, 7, 7, 7, 7, 7}));
    l.clear();
    EXPECT_EQ(counted::live, 0);
    EXPECT_EQ(l.capacity(), 0u);
  }
  EXPECT_EQ(counted::live, 0);
}

// Short ranges are copied element by element and longer ones in one go:
// every count on either side of that boundary keeps its elements in order.
TEST(CompactList, MadeFromRangesOfEveryShortCount) {
  for (int n = 0; n <= 5; ++n) {
    const std::vector<int> src = iota(n);
    compact_list<int> ints(src.begin(), src.end());
    EXPECT_EQ(values(ints), src) << n << " ints";
    EXPECT_EQ(ints.capacity(), n == 0 ? 0u : std::bit_ceil(static_cast<size_t>(n)));
    const std::vector<counted> owned(src.begin(), src.end());
    compact_list<counted> copies(owned.begin(), owned.end());
    EXPECT_EQ(values(copies), src) << n << " counted";
  }
  EXPECT_EQ(counted::live, 0);
  EXPECT_EQ(values(compact_list<int>{7}), (std::vector<int>{7}));
  EXPECT_EQ(values(compact_list<int>{7, 8}), (std::vector<int>{7, 8}));
  EXPECT_EQ(values(compact_list<int>{7, 8, 9}), (std::vector<int>{7, 8, 9}));
}

TEST(CompactList, InsertionAndRemovalAnywhere) {
  compact_list<counted> l;
  for (int i = 0; i < 8; ++i) l.insert(l.begin(), counted(i));  // full at 1, 2, 4, 8
  EXPECT_EQ(values(l), (std::vector<int>{7, 6, 5, 4, 3, 2, 1, 0}));
  l.insert(l.begin() + 3, counted(42));
  l.erase(l.begin());
  EXPECT_EQ(values(l), (std::vector<int>{6, 5, 42, 4, 3, 2, 1, 0}));
  int more[] = {10, 11, 12};
  l.insert(l.end(), std::begin(more), std::end(more));
  EXPECT_EQ(values(l), (std::vector<int>{6, 5, 42, 4, 3, 2, 1, 0, 10, 11, 12}));
  // Below a power of two and up again: the buffer is replaced, no element is lost.
  while (l.size() > 3) l.pop_back();
  l.push_back(counted(9));
  l.push_back(counted(8));
  EXPECT_EQ(values(l), (std::vector<int>{6, 5, 42, 9, 8}));
  l = {};
  EXPECT_EQ(counted::live, 0);
}

TEST(CompactList, AnElementOfTheListAddedToItWhileItGrows) {
  compact_list<std::string> l{std::string(40, 'x')};
  for (int i = 0; i < 6; ++i) l.push_back(l.front());  // every other push grows the list
  l.insert(l.begin(), l.back());
  l.emplace(l.begin() + 1, l[0]);
  ASSERT_EQ(l.size(), 9u);
  for (const std::string& s : l) EXPECT_EQ(s, std::string(40, 'x'));
}

TEST(CompactList, ArenaListsGrowPastTheLargeObjectSizeInPlace) {
  Parsetree::list<int> l;
  const int n = static_cast<int>(4 * Parsetree::Arena::kLargeObject / sizeof(int)) + 5;
  for (int i = 0; i < n; ++i) l.push_back(i);
  EXPECT_EQ(values(l), iota(n));
  Parsetree::list<int> small{1, 2, 3};
  EXPECT_EQ(Parsetree::arena().resize_large(small.data(), 64, alignof(int)), nullptr);
  EXPECT_EQ(values(small), (std::vector<int>{1, 2, 3}));
  Parsetree::list<std::string> texts;
  for (int i = 0; i < 100; ++i) texts.push_back(std::to_string(i) + std::string(20, '.'));
  EXPECT_EQ(texts[99], "99" + std::string(20, '.'));
}

// The arena places a block aligned to its word at most without rounding
// the free pointer, so blocks of odd sizes must keep it on a word boundary.
TEST(Arena, BlocksOfOddSizesLeaveTheNextOnesAlignedAndApart) {
  Parsetree::Arena arena;
  uintptr_t end = 0;
  for (size_t size : {1, 3, 4, 5, 7, 8, 2, 6})
    for (size_t align : {1, 2, 4, 8}) {
      const auto p = reinterpret_cast<uintptr_t>(arena.allocate(size, align));
      EXPECT_EQ(p % align, 0u) << size << " bytes aligned to " << align;
      EXPECT_GE(p, end) << size << " bytes aligned to " << align;  // one block holds them all, in order
      end = p + size;
    }
}

}  // namespace
