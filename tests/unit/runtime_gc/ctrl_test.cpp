// GC parameters, control primitives and statistics.
#include <gtest/gtest.h>

#include "tests/unit/runtime_gc/support.h"

using namespace GcTest;

namespace {

std::string ints(Value r, mlsize_t n);

// The parameters as start-up left them, read before the suite's first test
// (the tests run in a shuffled order).
std::string startup_params;

class Ctrl : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    init();
    if (startup_params.empty()) startup_params = ints(dovo_gc_get(Val_unit), 6);
  }
  void SetUp() override { init(); }
};

// Ends the major cycle in progress, if any, so that what follows starts from
// an idle collector whatever the tests before left.
void finish_major_cycle() {
  while (dovo_gc_phase != Phase_idle) dovo_gc_major_slice(Val_int(100000000));
}

Value control(intnat minor, intnat incr, intnat o, intnat v, intnat O, intnat l) {
  Value c = dovo_alloc_small(6, 0);
  Field(c, 0) = Val_long(minor);
  Field(c, 1) = Val_long(incr);
  Field(c, 2) = Val_long(o);
  Field(c, 3) = Val_long(v);
  Field(c, 4) = Val_long(O);
  Field(c, 5) = Val_long(l);
  return c;
}

std::string ints(Value r, mlsize_t n) {
  std::string s;
  for (mlsize_t i = 0; i < n; i++) s += std::to_string(Long_val(Field(r, i))) + " ";
  return s;
}

// The defaults of start-up.
TEST_F(Ctrl, DefaultsAfterStartUp) {
  if (stress()) GTEST_SKIP() << "the stress mode shrinks the minor heap";
  EXPECT_EQ(startup_params, "32768 61440 80 0 500 1048576 ");
}

TEST_F(Ctrl, SetNormalisesAndLogs) {
  DOVOparam0();
  DOVOlocal1(saved);
  saved = dovo_gc_get(Val_unit);
  std::string log = capture_stderr([] { dovo_gc_set(control(100, 3000, 0, 32, 700, 1048576)); });
  // The stress mode's minor heap has that size already.
  EXPECT_EQ(log, std::string("New space overhead: 1%\n"
                             "New max overhead: 700%\n"
                             "New heap increment size: 12k bytes\n") +
                     (stress() ? "" : "New minor heap size: 4k bytes\n"));
  EXPECT_EQ(ints(dovo_gc_get(Val_unit), 5), "1024 3072 1 32 700 ");
  log = capture_stderr([] { dovo_gc_set(control(1024, 100, 1, 32, 700, 1048576)); });
  EXPECT_EQ(log, "New heap increment size: 8k bytes\n") << "100 words give 2048";
  EXPECT_EQ(Long_val(Field(dovo_gc_get(Val_unit), 1)), 2048);
  dovo_gc_set(saved);
  EXPECT_EQ(ints(dovo_gc_get(Val_unit), 6), ints(saved, 6));
  DOVOdrop();
}

TEST_F(Ctrl, Normalisations) {
  EXPECT_EQ(dovo_norm_heapincr(3000), 3072u);
  EXPECT_EQ(dovo_norm_heapincr(100), 2048u);
  EXPECT_EQ(dovo_norm_heapincr(61440), 61440u);
  EXPECT_EQ(dovo_norm_pfree(0), 1u);
  EXPECT_EQ(dovo_norm_pfree(80), 80u);
  EXPECT_EQ(dovo_round_heap_chunk_size(100), 8192u);
  EXPECT_EQ(dovo_round_heap_chunk_size(8192), 8192u);
  EXPECT_EQ(dovo_round_heap_chunk_size(8193), 12288u);
  // The overhead estimate is capped, and a free list that covers the whole
  // heap gives the cap instead of dividing by zero.
  EXPECT_EQ(dovo_overhead_estimate(50, 100), 100u);
  EXPECT_EQ(dovo_overhead_estimate(0, 100), 0u);
  EXPECT_EQ(dovo_overhead_estimate(100, 100), 1000000u);
  EXPECT_EQ(dovo_overhead_estimate(99999, 100000), 1000000u);
}

TEST_F(Ctrl, RunParameterLetters) {
  uintnat s = dovo_init_minor_heap_wsz, h = dovo_init_heap_wsz, i = dovo_init_heap_chunk_sz,
          o = dovo_init_percent_free, O = dovo_init_max_percent_free, l = dovo_init_max_stack_wsz,
          v = dovo_verb_gc;
  dovo_parse_gc_params("s=4k,h=2M,i=0x100,o=120,O=1000000,l=5000x,v=0x20");
  EXPECT_EQ(dovo_init_minor_heap_wsz, 4096u);
  EXPECT_EQ(dovo_init_heap_wsz, 2u * 1048576);
  EXPECT_EQ(dovo_init_heap_chunk_sz, 256u);
  EXPECT_EQ(dovo_init_percent_free, 120u);
  EXPECT_EQ(dovo_init_max_percent_free, 1000000u);
  EXPECT_EQ(dovo_init_max_stack_wsz, 5000u);
  EXPECT_EQ(dovo_verb_gc, 32u);
  dovo_parse_gc_params("s=oops,o");
  EXPECT_EQ(dovo_init_minor_heap_wsz, 4096u) << "no number: unchanged";
  EXPECT_EQ(dovo_init_percent_free, 120u);
  setenv("DOVORUNPARAM", "o=33", 1);
  unsetenv("VIRLARUNPARAM");
  dovo_read_gc_params_env();
  EXPECT_EQ(dovo_init_percent_free, 33u);
  setenv("VIRLARUNPARAM", "o=44", 1);
  dovo_read_gc_params_env();
  EXPECT_EQ(dovo_init_percent_free, 44u) << "VIRLARUNPARAM comes first";
  unsetenv("VIRLARUNPARAM");
  unsetenv("DOVORUNPARAM");
  dovo_init_minor_heap_wsz = s;
  dovo_init_heap_wsz = h;
  dovo_init_heap_chunk_sz = i;
  dovo_init_percent_free = o;
  dovo_init_max_percent_free = O;
  dovo_init_max_stack_wsz = l;
  dovo_verb_gc = v;
}

TEST_F(Ctrl, StatisticsRecords) {
  DOVOparam0();
  DOVOlocal2(st, keep);
  keep = dovo_alloc(1000, 0);
  dovo_gc_major(Val_unit);
  st = dovo_gc_stat(Val_unit);
  ASSERT_EQ(Wosize_val(st), 15u);
  EXPECT_EQ(Tag_val(Field(st, 0)), (tag_t)Double_tag);
  intnat heap_words = Long_val(Field(st, 5));
  EXPECT_EQ(heap_words, (intnat)Wsize_bsize(dovo_stat_heap_size));
  EXPECT_EQ(Long_val(Field(st, 7)) + Long_val(Field(st, 9)) + Long_val(Field(st, 12)), heap_words)
      << "live + free + fragments = heap";
  EXPECT_GE(Long_val(Field(st, 7)), 1001);
  EXPECT_EQ(Long_val(Field(st, 6)), dovo_stat_heap_chunks);
  EXPECT_LE(Long_val(Field(st, 11)), Long_val(Field(st, 9)));
  EXPECT_GE(Long_val(Field(st, 14)), heap_words);
  st = dovo_gc_quick_stat(Val_unit);
  for (int i = 7; i <= 12; i++) EXPECT_EQ(Field(st, i), Val_int(0)) << i;
  EXPECT_EQ(Long_val(Field(st, 6)), dovo_stat_heap_chunks);
  double minor_before = Double_val(Field(dovo_gc_counters(Val_unit), 0));
  dovo_alloc(10, 0);
  st = dovo_gc_counters(Val_unit);
  EXPECT_EQ(Wosize_val(st), 3u);
  EXPECT_GE(Double_val(Field(st, 0)), minor_before + 11);
  intnat minors = dovo_stat_minor_collections;
  dovo_gc_minor(Val_unit);
  EXPECT_EQ(dovo_stat_minor_collections, minors + 1);
  intnat compactions = dovo_stat_compactions;
  dovo_gc_compaction(Val_unit);
  EXPECT_EQ(dovo_stat_compactions, compactions + 1);
  EXPECT_EQ(Long_val(Field(dovo_gc_stat(Val_unit), 13)), dovo_stat_compactions);
  expect_heap_ok("stat");
  DOVOdrop();
}

TEST_F(Ctrl, CollectionMessages) {
  finish_major_cycle();
  std::string log = capture_stderr([] {
    uintnat v = dovo_verb_gc;
    dovo_verb_gc = 0x01;
    dovo_gc_major(Val_unit);
    dovo_gc_full_major(Val_unit);
    dovo_verb_gc = v;
  });
  EXPECT_EQ(log,
            "Major GC cycle requested\nStarting new major GC cycle\n"
            "Full major GC cycle requested\nStarting new major GC cycle\nStarting new major GC cycle\n");
  log = capture_stderr([] {
    uintnat v = dovo_verb_gc;
    dovo_verb_gc = 0x10;
    dovo_gc_compaction(Val_unit);
    dovo_verb_gc = v;
  });
  EXPECT_EQ(log, "Compacting heap...\ndone.\n");
}

TEST_F(Ctrl, EndOfCycleCompactionTest) {
  if (stress()) GTEST_SKIP() << "the stress mode compacts after every cycle";
  DOVOparam0();
  DOVOlocal1(keep);
  // No compaction until the test asks for one: the cycles below must not
  // compact the heap back to one chunk, whatever ran before.
  uintnat saved = dovo_percent_max;
  dovo_percent_max = 1000000;
  // Grow the heap to several chunks, then drop most of it.
  keep = dovo_alloc(300000, 0);
  for (int i = 0; i < 300000; i++) Field(keep, i) = Val_int(0);
  ASSERT_GE(dovo_stat_heap_chunks, 2);
  keep = Val_unit;
  // Whole cycles through slices, which honour the switch (Gc.major's own
  // test does not): two free the block even when it was allocated black in
  // a running cycle, and compaction waits for five cycles since start-up.
  finish_major_cycle();
  for (int i = 0; i < 2 || dovo_stat_major_collections < 6; i++) {
    dovo_gc_major_slice(Val_int(100000000));
    finish_major_cycle();
  }
  intnat before = dovo_stat_compactions;
  dovo_gc_major_slice(Val_int(100000000));  // a whole cycle; the test runs at its end
  while (dovo_gc_phase != Phase_idle) dovo_gc_major_slice(Val_int(100000000));
  EXPECT_EQ(dovo_stat_compactions, before) << "1000000 switches the test off";
  dovo_percent_max = 0;
  dovo_gc_major_slice(Val_int(100000000));
  while (dovo_gc_phase != Phase_idle) dovo_gc_major_slice(Val_int(100000000));
  EXPECT_GT(dovo_stat_compactions, before);
  dovo_percent_max = saved;
  expect_heap_ok("end-of-cycle compaction");
  DOVOdrop();
}

}  // namespace
