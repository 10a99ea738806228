// Chunks, heap growth and shrinking, the largest blocks.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <vector>

#include "tests/unit/runtime_gc/support.h"

using namespace GcTest;

namespace {

// The heap as start-up left it, read before the suite's first test (the
// tests run in a shuffled order).
intnat startup_chunks = -1;
asize_t startup_size = 0;

class Heap : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    init();
    if (startup_chunks >= 0) return;
    startup_chunks = dovo_stat_heap_chunks;
    startup_size = dovo_stat_heap_size;
  }
  void SetUp() override { init(); }
};

bool chunk_pages_marked() {
  for (char* ch = dovo_heap_start; ch != nullptr; ch = Chunk_next(ch)) {
    if (!Is_in_heap(ch) || !Is_in_heap(ch + Chunk_size(ch) - 1)) return false;
    if (((uintptr_t)ch & 4095) != 0) return false;
  }
  return true;
}

TEST_F(Heap, InitialChunk) {
  EXPECT_EQ(startup_chunks, 1);
  EXPECT_EQ(startup_size, Bsize_wsize(Init_heap_def));
  EXPECT_TRUE(chunk_pages_marked());
  EXPECT_FALSE(Is_in_heap(dovo_heap_start - 1));
  intnat chunks = dovo_stat_heap_chunks;
  dovo_shrink_heap(dovo_heap_start);
  EXPECT_EQ(dovo_stat_heap_chunks, chunks) << "the first chunk stays";
  expect_heap_ok("initial heap");
}

TEST_F(Heap, ChunksLargerThanTheLargestBlock) {
  asize_t saved = dovo_major_heap_increment;
  dovo_major_heap_increment = 20 << 20;  // 20 MB: more than one block can hold
  DOVOparam0();
  DOVOlocal2(big, other);
  big = dovo_alloc_string(16777211);  // the longest string: 4194303 words
  EXPECT_EQ(Wosize_val(big), Max_wosize);
  EXPECT_EQ(dovo_string_length(big), 16777211u);
  EXPECT_EQ(dovo_stat_heap_chunks, 2);
  expect_heap_ok("after growing by 20 MB");
  other = dovo_alloc(Max_wosize, 0);
  EXPECT_EQ(Wosize_val(other), Max_wosize);
  EXPECT_EQ(catch_raise([] { dovo_alloc_string(16777212); }), "Out_of_memory");
  EXPECT_TRUE(chunk_pages_marked());
  expect_heap_ok("two largest blocks");
  intnat chunks = dovo_stat_heap_chunks;
  big = other = Val_unit;
  dovo_major_heap_increment = saved;
  dovo_gc_compaction(Val_unit);
  EXPECT_LT(dovo_stat_heap_chunks, chunks) << "compaction releases empty chunks";
  EXPECT_TRUE(chunk_pages_marked());
  expect_heap_ok("after compaction");
  DOVOdrop();
}

TEST_F(Heap, GrowthKeepsEveryChunkInThePageTable) {
  DOVOparam0();
  DOVOlocalN(keep, 64);
  intnat start = dovo_stat_heap_chunks;
  int n = 0;
  while (n < 64 && dovo_stat_heap_chunks < start + 2) {
    Value b = dovo_alloc(100000, 0);
    keep[n] = b;
    for (int j = 0; j < 100000; j++) Field(keep[n], j) = Val_int(j);
    n++;
  }
  EXPECT_GE(dovo_stat_heap_chunks, start + 2);
  EXPECT_TRUE(chunk_pages_marked());
  for (char* ch = dovo_heap_start; Chunk_next(ch) != nullptr; ch = Chunk_next(ch))
    EXPECT_LT(ch, Chunk_next(ch)) << "chunks in address order";
  EXPECT_GE(dovo_stat_top_heap_size, dovo_stat_heap_size);
  dovo_gc_compaction(Val_unit);
  for (int i = 0; i < n; i++) ASSERT_EQ(Field(keep[i], 99999), Val_int(99999));
  expect_heap_ok("growth");
  for (int i = 0; i < n; i++) keep[i] = Val_unit;
  dovo_gc_compaction(Val_unit);
  // Percent free 80 of little live data: the empty chunks are released.
  EXPECT_LE(dovo_stat_heap_chunks, 2);
  DOVOdrop();
}

// A heap that grows by many small chunks extends the page table each time a
// chunk lies outside it; the table grows geometrically, so it is reallocated
// a few times, not once a chunk, and still covers every chunk.
TEST_F(Heap, PageTableGrowsGeometrically) {
  DOVOparam0();
  DOVOlocalN(keep, 400);
  int extensions = 0;
  uintnat low = dovo_page_low, high = dovo_page_high;
  for (int i = 0; i < 400; i++) {
    keep[i] = dovo_alloc(60000, 0);  // about one default increment each
    for (int j = 0; j < 60000; j += 1000) Field(keep[i], j) = Val_int(j);
    if (dovo_page_low != low || dovo_page_high != high) extensions++;
    low = dovo_page_low;
    high = dovo_page_high;
  }
  EXPECT_GE(dovo_stat_heap_chunks, 300);
  EXPECT_LE(extensions, 40) << "the table was reallocated for most chunks";
  EXPECT_TRUE(chunk_pages_marked());
  expect_heap_ok("page table growth");
  for (int i = 0; i < 400; i++) keep[i] = Val_unit;
  dovo_gc_compaction(Val_unit);
  DOVOdrop();
}

long page_faults() {
  rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_minflt;
}

// Fills the minor heap with the cells of a list that starts at *list and
// then collects it as dovo_minor_collection does, a major slice after
// emptying the minor heap. Returns whether the heap grew; *faults gets the
// page faults taken while the minor heap was emptied.
bool promote_full_minor_heap(Value* list, long* faults) {
  while (dovo_young_ptr - dovo_young_start > (intptr_t)Bsize_wsize(4)) {
    Value cell = dovo_alloc_small(2, 0);
    Field(cell, 0) = Val_int(1);
    Field(cell, 1) = *list;
    *list = cell;
  }
  asize_t size = dovo_stat_heap_size;
  long before = page_faults();
  dovo_empty_minor_heap();
  *faults = page_faults() - before;
  bool grew = dovo_stat_heap_size != size;
  dovo_major_slice(0);
  dovo_force_major_slice = 0;
  return grew;
}

// Once the heap has grown, the major slices keep a chunk ready, its pages
// already mapped, so that a minor collection that must grow the heap takes
// no page fault (a first touch can cost most of a millisecond). The first
// growth fills the initial chunk's pages, which are mapped as promotion
// reaches them. The stress mode compacts after every cycle, which gives
// the chunk back, and the heap verifier's own memory counts in the
// collection, so the test is left out of both.
TEST_F(Heap, MinorCollectionsGrowTheHeapWithoutPageFaults) {
  if (stress()) GTEST_SKIP() << "compaction after every cycle releases the reserve";
  if (dovo_gc_check) GTEST_SKIP() << "the heap verifier runs inside the collection";
  DOVOparam0();
  DOVOlocal1(list);
  list = Val_emptylist;
  int growths = 0;
  for (int i = 0; i < 200 && growths < 9; i++) {
    long faults = 0;
    if (!promote_full_minor_heap(&list, &faults)) continue;
    if (growths++ > 0) EXPECT_EQ(faults, 0) << "growth " << growths;
  }
  EXPECT_EQ(growths, 9);
  expect_heap_ok("growth by the reserve");
  list = Val_unit;
  dovo_gc_compaction(Val_unit);
  DOVOdrop();
}

// A chunk kept for the next growth has the increment's size of the moment
// it was made; once the increment changes, growth takes the new size even
// when no slice has run since the change.
TEST_F(Heap, GrowthFollowsAChangedIncrement) {
  asize_t saved = dovo_major_heap_increment;
  DOVOparam0();
  DOVOlocal1(list);
  list = Val_emptylist;
  long faults = 0;
  for (int i = 0; i < 200 && !promote_full_minor_heap(&list, &faults); i++) {
  }
  dovo_major_heap_increment = 512 * 1024;
  asize_t size = dovo_stat_heap_size;
  // Raw blocks, never read by the collectors, until the free list runs out.
  for (int i = 0; i < 100000 && dovo_stat_heap_size == size; i++) dovo_alloc_shr(100, Abstract_tag);
  EXPECT_EQ(dovo_stat_heap_size - size, 512u * 1024u);
  dovo_major_heap_increment = saved;
  expect_heap_ok("growth by a changed increment");
  list = Val_unit;
  dovo_gc_compaction(Val_unit);
  DOVOdrop();
}

// A chunk added while the sweep is under way may lie between the last free
// block and the sweep pointer (the reserve chunk, made before chunks that
// were allocated later at lower addresses, can); it joins the end of the
// free list, and the blocks that sweeping frees afterwards must follow it.
// Blocks of a static area stand for the three places; the heap's own free
// list is set aside meanwhile and rebuilt by a compaction afterwards.
TEST_F(Heap, FreeListStaysInOrderWhenAChunkJoinsDuringTheSweep) {
  dovo_empty_minor_heap();
  dovo_complete_major_cycle();
  static Value area[24];
  Value* last = &area[0];    // the last free block, below the sweep pointer
  Value* added = &area[8];   // the added chunk's block
  Value* freed = &area[16];  // a dead block that the sweep reaches next
  auto make = [](Value* hp, color_t colour) {
    *(BlockHeader*)hp = Make_header(3, 0, colour);
    Field(Val_hp(hp), 0) = 0;
  };
  int check = dovo_gc_check;
  dovo_gc_check = 0;  // the heap's free blocks are off the list meanwhile
  char* sweep_hp = dovo_gc_sweep_hp;
  dovo_freelist_reset();
  make(last, Dovo_blue);
  dovo_freelist_add((BlockHeader*)last);
  dovo_gc_phase = Phase_sweep;
  dovo_gc_sweep_hp = (char*)freed;
  dovo_freelist_set_merge(Val_hp(last));
  make(added, Dovo_blue);
  dovo_freelist_add((BlockHeader*)added);
  make(freed, Dovo_white);
  dovo_freelist_merge((BlockHeader*)freed);
  std::vector<Value> order;
  for (Value b = dovo_freelist_first(); b != 0; b = Field(b, 0)) order.push_back(b);
  dovo_gc_phase = Phase_idle;
  dovo_gc_sweep_hp = sweep_hp;
  dovo_compact();
  dovo_gc_check = check;
  EXPECT_EQ(order, (std::vector<Value>{Val_hp(last), Val_hp(added), Val_hp(freed)}));
  expect_heap_ok("free list rebuilt");
}

}  // namespace
