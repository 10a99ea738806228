// The compilation arena (chunks, release and reuse, alignment, poisoning)
// and the descriptions carved to their constructor's size.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cerrno>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "common/sanitizer.h"
#include "tests/unit/typing/support.h"

using namespace typing_test;

namespace {

std::uintptr_t address(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

// COUNT blocks of SIZE bytes, each filled, so that every byte handed out is
// known to be writable.
std::vector<char*> carve_blocks(int count, std::size_t size) {
  std::vector<char*> blocks;
  for (int i = 0; i < count; ++i) {
    char* p = static_cast<char*>(Arena::allocate(size, 8));
    std::memset(p, i, size);
    blocks.push_back(p);
  }
  return blocks;
}

TEST(Arena, ReleaseGivesBackEverythingSinceTheMarkAndCarvesTheSameChunksAgain) {
  Arena::mark m = Arena::position();
  std::size_t used = Arena::bytes_used();
  // More than the largest chunk, so that the release empties several.
  std::vector<char*> first = carve_blocks(400, 1 << 16);
  EXPECT_EQ(Arena::bytes_used(), used + 400 * (1 << 16));
  Arena::release_to(m);
  EXPECT_EQ(Arena::bytes_used(), used);
  EXPECT_EQ(carve_blocks(400, 1 << 16), first);
  Arena::release_to(m);
}

// give_back_to unmaps the chunks it empties, and carving goes on from the
// mark as after release_to.
TEST(Arena, GivingBackUnmapsTheChunksEmptiedSinceTheMark) {
#if defined(VIRLA_ADDRESS_SANITIZER)
  GTEST_SKIP() << "under AddressSanitizer the chunks given back stay mapped";
#endif
  Arena::mark m = Arena::position();
  std::size_t used = Arena::bytes_used();
  std::vector<char*> blocks = carve_blocks(400, 1 << 16);
  auto page_of = [](char* p) { return reinterpret_cast<void*>(address(p) & ~std::uintptr_t(4095)); };
  void* last = page_of(blocks.back());
  ASSERT_EQ(msync(last, 4096, MS_ASYNC), 0);
  Arena::give_back_to(m);
  EXPECT_EQ(Arena::bytes_used(), used);
  errno = 0;
  EXPECT_EQ(msync(last, 4096, MS_ASYNC), -1);
  EXPECT_EQ(errno, ENOMEM);
  carve_blocks(400, 1 << 16);
  EXPECT_EQ(Arena::bytes_used(), used + 400 * (1 << 16));
  Arena::release_to(m);
}

TEST(Arena, AnObjectLargerThanAnyChunkGetsOneOfItsOwn) {
  Arena::mark m = Arena::position();
  constexpr std::size_t big = 12u << 20;
  char* p = static_cast<char*>(Arena::allocate(big, 16));
  EXPECT_EQ(address(p) % 16, 0u);
  p[0] = 1;
  p[big - 1] = 2;
  // A spare too small for the next large object is passed over.
  Arena::release_to(m);
  char* q = static_cast<char*>(Arena::allocate(2 * big, 16));
  q[2 * big - 1] = 3;
  char* r = static_cast<char*>(Arena::allocate(16, 4));
  std::memset(r, 0, 16);
  Arena::release_to(m);
}

TEST(Arena, AllocationsAreAlignedAndDisjoint) {
  Arena::mark m = Arena::position();
  const std::pair<std::size_t, std::size_t> requests[] = {
      {1, 1}, {3, 2}, {12, 4}, {7, 8}, {1, 16}, {40, 16}, {5, 1}, {(1 << 20) - 8, 4}, {9, 8}, {2, 2}};
  std::vector<std::pair<std::uintptr_t, std::uintptr_t>> spans;
  for (int round = 0; round < 3; ++round)
    for (auto [size, align] : requests) {
      void* p = Arena::allocate(size, align);
      EXPECT_EQ(address(p) % align, 0u) << size << " bytes aligned to " << align;
      std::memset(p, 0xAB, size);
      spans.emplace_back(address(p), address(p) + size);
    }
  std::sort(spans.begin(), spans.end());
  for (std::size_t i = 1; i < spans.size(); ++i) EXPECT_LE(spans[i - 1].second, spans[i].first);
  Arena::release_to(m);
}

// An argument list takes its storage from the arena: a list made at its size
// is one block of exactly its elements, copies take blocks of their own, and
// a release gives all of them back.
TEST(Arena, ArgumentListsAreCarvedFromTheArena) {
  Arena::mark m = Arena::position();
  std::size_t used = Arena::bytes_used();
  std::vector<Types::type_expr*> nodes(5);
  for (auto& n : nodes) n = static_cast<Types::type_expr*>(Arena::allocate(8, 8));
  used = Arena::bytes_used();
  Types::type_list l(nodes.begin(), nodes.end());
  EXPECT_EQ(Arena::bytes_used(), used + 5 * sizeof(Types::type_expr*));
  Types::type_list copy = l;
  EXPECT_EQ(Arena::bytes_used(), used + 10 * sizeof(Types::type_expr*));
  EXPECT_NE(copy.data(), l.data());
  EXPECT_TRUE(std::equal(copy.begin(), copy.end(), nodes.begin(), nodes.end()));
  Arena::release_to(m);
  EXPECT_LT(Arena::bytes_used(), used);
}

struct Descriptions : Typing_test {};

// What each constructor stores reads back through the description, whatever
// the size of the layer it is carved as.
TEST_F(Descriptions, KeepTheirFields) {
  type_expr* a = var();
  type_expr* b = var();
  memo_cell* memo = new_memo_cell();
  const type_desc* c = Tconstr(Predef::list_path, {a, b}, memo);
  EXPECT_EQ(c->tag(), desc_tag::Tconstr);
  EXPECT_EQ(c->path(), Predef::list_path);
  EXPECT_EQ(c->args(), (type_list{a, b}));
  EXPECT_EQ(c->memo(), memo);
  const type_desc* f = Tarrow("?x", a, b, Cok());
  EXPECT_EQ(f->name(), "?x");
  EXPECT_EQ(f->t1(), a);
  EXPECT_EQ(f->t2(), b);
  EXPECT_EQ(f->commu(), Cok());
  const type_desc* l = Tlink(a);
  EXPECT_EQ(l->tag(), desc_tag::Tlink);
  EXPECT_EQ(l->t1(), a);
  EXPECT_EQ(Tsubst(b)->t1(), b);
  name_cell* n = new_name_cell(nullptr);
  const type_desc* o = Tobject(a, n);
  EXPECT_EQ(o->t1(), a);
  EXPECT_EQ(o->oname(), n);
  const type_desc* p = Tpoly(a, {b});
  EXPECT_EQ(p->t1(), a);
  EXPECT_EQ(p->args(), type_list{b});
  EXPECT_EQ(Tpath(Predef::int_path)->path(), Predef::int_path);
  EXPECT_EQ(Ttuple({a, b, a})->args().size(), 3u);
}

// A link takes the arena bytes of its target alone, a constructed type those
// of its path, arguments and memo, an arrow a full description.
TEST_F(Descriptions, AreCarvedToTheirConstructorsSize) {
  type_expr* a = var();
  memo_cell* memo = new_memo_cell();
  auto bytes_of = [](auto make) {
    std::size_t before = Arena::bytes_used();
    make();
    return Arena::bytes_used() - before;
  };
  EXPECT_EQ(bytes_of([&] { Tlink(a); }), 2 * sizeof(void*));
  EXPECT_EQ(bytes_of([&] { Tconstr(Predef::int_path, {}, memo); }), sizeof(list_desc));
  EXPECT_EQ(bytes_of([&] { Tarrow("", a, a, Cok()); }), sizeof(full_desc));
}

// A checked build stops a reader that asks a description for a field its
// constructor does not set.
TEST_F(Descriptions, ReadingAFieldUnderAnotherTagIsAFault) {
  if (!Check::enabled) GTEST_SKIP() << "the descriptions' tags are checked in a checked build";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const type_desc* l = Tlink(var());
  EXPECT_DEATH({ volatile std::size_t n = l->name().size(); (void)n; }, "name read under a tag without it");
  const type_desc* c = Tconstr(Predef::int_path, {}, new_memo_cell());
  EXPECT_DEATH({ type_expr* volatile t = c->t2(); (void)t; }, "t2 read under a tag without it");
  EXPECT_DEATH({ volatile auto n = Tvar()->args().size(); (void)n; }, "args read under a tag without it");
}

// The undo log puts back the very description a link replaced.
TEST_F(Descriptions, BacktrackingALinkRestoresTheOldDescription) {
  type_expr* t = constr(Predef::list_path, {var()});
  type_expr* v = var();
  const type_desc* before_t = t->desc;
  const type_desc* before_v = v->desc;
  Btype::snapshot s = Btype::take_snapshot();
  Btype::link_type(t, var());
  Btype::link_type(v, t);
  EXPECT_EQ(Btype::representative(v)->desc->tag(), desc_tag::Tvar);
  Btype::backtrack(s);
  EXPECT_EQ(t->desc, before_t);
  EXPECT_EQ(v->desc, before_v);
}

#if defined(VIRLA_ADDRESS_SANITIZER)
struct ArenaDeathTest : Typing_test {
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Memory given back by release_to stays poisoned until it is carved again.
TEST_F(ArenaDeathTest, ReadingReleasedMemoryIsReported) {
  Arena::mark m = Arena::position();
  std::vector<char*> blocks = carve_blocks(40, 1 << 16);
  Arena::release_to(m);
  EXPECT_DEATH({ volatile char c = blocks.back()[0]; (void)c; }, "use-after-poison");
  EXPECT_DEATH({ volatile char c = blocks.front()[0]; (void)c; }, "use-after-poison");
}
#endif

}  // namespace
