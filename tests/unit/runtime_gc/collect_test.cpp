// Minor and major collections and compaction over random value graphs:
// after every step the heap verifier must find nothing and the graph seen
// from the roots must be the same as before the step.
#include <gtest/gtest.h>

#include <random>

#include "tests/unit/runtime_gc/support.h"

using namespace GcTest;

namespace {

class Collect : public ::testing::Test {
 protected:
  void SetUp() override { init(); }
};

int never_equal(Value, Value) { return 1; }
CustomOperations test_ops = {"_test_blob", nullptr, never_equal, nullptr, nullptr, nullptr};

Value graph_root = Val_unit;  // a registered global root
Value young_global = Val_unit;  // a second global root, often young

// A new node of a random kind; everything it needs is allocated here.
Value random_node(std::mt19937& rng, Value* near) {
  DOVOparam0();
  DOVOlocal3(v, t, u);
  switch (rng() % 11) {
    case 0: {
      mlsize_t sz = 1 + rng() % 6;
      v = dovo_alloc(sz, rng() % 6);
      for (mlsize_t i = 0; i < sz; i++) Field(v, i) = Val_int((intnat)(rng() % 1000));
      break;
    }
    case 1: {
      mlsize_t len = rng() % 50;
      v = dovo_alloc_string(len);
      for (mlsize_t i = 0; i < len; i++) Byte(v, i) = (char)('a' + rng() % 26);
      break;
    }
    case 2:
      v = dovo_copy_double((double)(rng() % 100000) / 7.0);
      break;
    case 3: {
      mlsize_t n = 1 + rng() % 4;
      v = dovo_alloc(n * Double_wosize, Double_array_tag);
      for (mlsize_t i = 0; i < n; i++) Store_double_field(v, i, (double)i * 0.25);
      break;
    }
    case 4: {
      v = dovo_alloc(300 + rng() % 100, 0);
      for (mlsize_t i = 0; i < Wosize_val(v); i++) Field(v, i) = Val_int((intnat)i);
      break;
    }
    case 5:
      v = dovo_alloc_custom(&test_ops, 8, 0, 1);
      ((uint32_t*)Data_custom_val(v))[0] = rng();
      ((uint32_t*)Data_custom_val(v))[1] = 0xC0FFEE;
      break;
    case 6: {
      // Two mutually recursive closures in one block; the node is the
      // infix pointer to the second one half of the time.
      v = dovo_alloc(5, Closure_tag);
      Field(v, 0) = Val_int(11);
      Field(v, 1) = (Value)Make_header(2, Infix_tag, Dovo_white);
      Field(v, 2) = Val_int(12);
      Field(v, 3) = *near;
      Field(v, 4) = Val_int(3);
      if (rng() % 2) v = v + 2 * sizeof(Value);
      break;
    }
    case 7: {
      // A forced lazy value whose content is an integer, a float or a block.
      int k = rng() % 3;
      if (k == 0) t = Val_int(42);
      if (k == 1) t = dovo_copy_double(0.5);
      if (k == 2) t = *near;
      v = dovo_alloc_small(1, Forward_tag);
      Field(v, 0) = t;
      break;
    }
    case 8:
      v = dovo_alloc_small(1, Lazy_tag);
      Field(v, 0) = *near;
      break;
    case 9: {
      v = Val_emptylist;
      int n = 1 + rng() % 60;
      for (int i = 0; i < n; i++) {
        u = dovo_alloc_small(2, 0);
        Field(u, 0) = Val_int(i);
        Field(u, 1) = v;
        v = u;
      }
      break;
    }
    default:
      v = Val_int((intnat)(rng() % 100));
      break;
  }
  DOVOreturn(v);
}

// Whether the node's fields may be overwritten with arbitrary values.
bool mutable_block(Value v) {
  if (Is_long(v) || !Is_in_value_area(v) || Wosize_val(v) == 0) return false;
  tag_t t = Tag_val(v);
  return t < Lazy_tag;
}

// Stores a node into a field, or moves the content of one field to
// another (the case the deletion barrier protects while marking runs).
void random_store(std::mt19937& rng, mlsize_t n) {
  Value a = Field(graph_root, rng() % n);
  Value b = Field(graph_root, rng() % n);
  if (!mutable_block(a)) return;
  mlsize_t i = rng() % Wosize_val(a);
  if (rng() % 2 == 0 || !mutable_block(b)) {
    dovo_modify(&Field(a, i), b);
    return;
  }
  mlsize_t j = rng() % Wosize_val(b);
  dovo_modify(&Field(b, j), Field(a, i));
  dovo_modify(&Field(a, i), Val_int(0));
}

// A weak array whose slots point to nodes of the graph root: slot i was set
// from root slot weak_src[i], so while that root slot still holds the same
// node the weak slot must keep it.
constexpr int Weak_slots = 40;
Value weak_ar = Val_unit;
mlsize_t weak_src[Weak_slots];

void set_weak_slots(std::mt19937& rng, mlsize_t n) {
  for (int k = 0; k < 5; k++) {
    int i = rng() % Weak_slots;
    weak_src[i] = rng() % n;
    Value opt = dovo_alloc_small(1, 0);
    Field(opt, 0) = Field(graph_root, weak_src[i]);
    dovo_weak_set(weak_ar, Val_int(i), opt);
  }
}

// Finalisation functions attached to dropped strings check that the value
// they receive is intact.
int finalised = 0, finalised_bad = 0;
Value check_final(Value closure, Value v) {
  ++finalised;
  if (dovo_string_length(v) != 12 || memcmp(String_val(v), "finalise me!", 12) != 0) ++finalised_bad;
  return Val_unit;
}
Value final_fn = Val_unit;

void drop_finalised_string() {
  Value s = dovo_copy_string("finalise me!");
  dovo_final_register(final_fn, s);
}

void check_step(const char* what, void (*step)()) {
  std::string before = snapshot(graph_root) + "|" + snapshot(young_global);
  bool held[Weak_slots];
  for (int i = 0; i < Weak_slots; i++) {
    Value w = Field(weak_ar, i + 1);
    held[i] = w != dovo_weak_none && w == Field(graph_root, weak_src[i]);
  }
  step();
  std::string after = snapshot(graph_root) + "|" + snapshot(young_global);
  ASSERT_EQ(before, after) << what;
  for (int i = 0; i < Weak_slots; i++)
    if (held[i]) ASSERT_EQ(Field(weak_ar, i + 1), Field(graph_root, weak_src[i])) << what << ": weak slot " << i;
  ASSERT_EQ(dovo_verify_heap_count(what), 0) << what;
}

intnat slice_words = 0;
void minor() { dovo_gc_minor(Val_unit); }
void slice() { dovo_gc_major_slice(Val_int(slice_words)); }
void major() { dovo_gc_major(Val_unit); }
void full() { dovo_gc_full_major(Val_unit); }
void compaction() { dovo_gc_compaction(Val_unit); }
void nothing() {}

TEST_F(Collect, RandomGraphsSurviveEveryKindOfCollection) {
  std::mt19937 rng(12345);
  const mlsize_t n = stress() ? 200 : 600;
  dovo_register_global_root(&graph_root);
  dovo_register_global_root(&young_global);
  dovo_register_global_root(&weak_ar);
  dovo_register_global_root(&final_fn);
  weak_ar = dovo_weak_create(Val_int(Weak_slots));
  final_fn = make_closure(check_final, Val_unit);
  graph_root = dovo_alloc(n, 0);
  for (mlsize_t i = 0; i < n; i++) Field(graph_root, i) = Val_int(0);
  for (mlsize_t i = 0; i < n; i++) {
    Value near = Field(graph_root, rng() % n);
    DOVOparam0();
    DOVOxparam1(near);
    Value v = random_node(rng, &near);
    DOVOdrop();
    dovo_modify(&Field(graph_root, i), v);
  }
  const int steps = stress() ? 60 : 300;
  for (int step = 0; step < steps; step++) {
    for (int k = 0; k < 20; k++) random_store(rng, n);
    for (int k = 0; k < 5; k++) {
      Value near = Field(graph_root, rng() % n);
      DOVOparam0();
      DOVOxparam1(near);
      Value v = random_node(rng, &near);
      DOVOdrop();
      dovo_modify(&Field(graph_root, rng() % n), v);
    }
    young_global = random_node(rng, &graph_root);
    set_weak_slots(rng, n);
    drop_finalised_string();
    for (int k = 0; k < 50; k++) dovo_alloc(1 + rng() % 20, 0);  // garbage
    switch (rng() % 6) {
      case 0: check_step("minor collection", minor); break;
      case 1: slice_words = (intnat)(rng() % 20000); check_step("major slice", slice); break;
      case 2: check_step("major cycle", major); break;
      case 3: check_step("full major", full); break;
      case 4: check_step("compaction", compaction); break;
      default: check_step("allocation only", nothing); break;
    }
    if (HasFatalFailure()) break;
  }
  dovo_gc_full_major(Val_unit);
  EXPECT_GT(finalised, steps / 2);
  EXPECT_EQ(finalised_bad, 0);
  dovo_remove_global_root(&graph_root);
  dovo_remove_global_root(&young_global);
  dovo_remove_global_root(&weak_ar);
  dovo_remove_global_root(&final_fn);
  graph_root = young_global = weak_ar = final_fn = Val_unit;
}

TEST_F(Collect, LocalRootsStackAndHookAreUpdated) {
  DOVOparam0();
  DOVOlocalN(arr, 4);
  DOVOlocal1(single);
  single = dovo_copy_string("single");
  for (int i = 0; i < 4; i++) {
    Value s = dovo_copy_string("in array");
    arr[i] = s;
  }
  // A fake interpreter stack and a roots hook.
  static Value stack[3];
  static Value hooked;
  stack[0] = dovo_copy_string("stack 0");
  stack[1] = Val_int(5);
  stack[2] = dovo_copy_string("stack 2");
  hooked = dovo_copy_string("hooked");
  dovo_extern_sp = stack;
  dovo_stack_high = stack + 3;
  dovo_scan_roots_hook = [](scanning_action f) { f(hooked, &hooked); };
  std::string before = snapshot(single) + snapshot(arr[3]) + snapshot(stack[0]) + snapshot(stack[2]) +
                       snapshot(hooked);
  dovo_gc_minor(Val_unit);
  EXPECT_FALSE(Is_young(single));
  EXPECT_FALSE(Is_young(stack[2]));
  EXPECT_FALSE(Is_young(hooked));
  dovo_gc_compaction(Val_unit);
  std::string after = snapshot(single) + snapshot(arr[3]) + snapshot(stack[0]) + snapshot(stack[2]) +
                      snapshot(hooked);
  EXPECT_EQ(before, after);
  expect_heap_ok("local roots");
  dovo_extern_sp = dovo_stack_high = nullptr;
  dovo_scan_roots_hook = nullptr;
  DOVOdrop();
}

TEST_F(Collect, PromotionRules) {
  DOVOparam0();
  DOVOlocal5(pair, fwd_int, fwd_dbl, clos, infix);
  DOVOlocal2(tmp, fwd_blk);
  // Two young references to one block promote to one copy.
  tmp = dovo_copy_string("shared");
  pair = dovo_alloc_small(2, 0);
  Field(pair, 0) = tmp;
  Field(pair, 1) = tmp;
  // Forward blocks: an integer content replaces the block, a float keeps it.
  fwd_int = dovo_alloc_small(1, Forward_tag);
  Field(fwd_int, 0) = Val_int(17);
  tmp = dovo_copy_double(1.25);
  fwd_dbl = dovo_alloc_small(1, Forward_tag);
  Field(fwd_dbl, 0) = tmp;
  tmp = dovo_copy_string("content");
  fwd_blk = dovo_alloc_small(1, Forward_tag);
  Field(fwd_blk, 0) = tmp;
  // A closure block reached only through its infix pointer.
  clos = dovo_alloc_small(4, Closure_tag);
  Field(clos, 0) = Val_int(1);
  Field(clos, 1) = (Value)Make_header(2, Infix_tag, Dovo_white);
  Field(clos, 2) = Val_int(2);
  Field(clos, 3) = Val_int(99);
  infix = clos + 2 * sizeof(Value);
  clos = Val_unit;
  dovo_gc_minor(Val_unit);

  EXPECT_FALSE(Is_young(pair));
  EXPECT_EQ(Field(pair, 0), Field(pair, 1));
  EXPECT_EQ(fwd_int, Val_int(17));
  EXPECT_EQ(Tag_val(fwd_dbl), (tag_t)Forward_tag);
  EXPECT_EQ(Double_val(Field(fwd_dbl, 0)), 1.25);
  EXPECT_EQ(Tag_val(fwd_blk), (tag_t)String_tag) << "short-circuited";
  EXPECT_TRUE(Is_in_heap((void*)infix));
  EXPECT_EQ(Tag_val(infix), (tag_t)Infix_tag);
  Value whole = infix - Infix_offset_val(infix);
  EXPECT_EQ(Tag_val(whole), (tag_t)Closure_tag);
  EXPECT_EQ(Wosize_val(whole), 4u);
  EXPECT_EQ(Field(whole, 3), Val_int(99));
  dovo_gc_compaction(Val_unit);
  whole = infix - Infix_offset_val(infix);
  EXPECT_EQ(Tag_val(whole), (tag_t)Closure_tag);
  EXPECT_EQ(Field(infix, 1), Val_int(99)) << "the infix pointer survives compaction";
  expect_heap_ok("promotion");
  DOVOdrop();
}

TEST_F(Collect, StoreBarrierAndReferenceTable) {
  DOVOparam0();
  DOVOlocal3(major, young, young2);
  dovo_set_minor_heap_size(Bsize_wsize(32768));
  major = dovo_alloc(4400, 0);
  for (int i = 0; i < 4400; i++) Field(major, i) = Val_int(0);
  dovo_gc_minor(Val_unit);
  young = dovo_copy_string("young");
  young2 = dovo_copy_string("young2");
  Value** start = dovo_ref_table_ptr;
  dovo_modify(&Field(young, 0), Val_int(1));
  EXPECT_EQ(dovo_ref_table_ptr, start) << "stores into the minor heap record nothing";
  dovo_modify(&Field(major, 0), young);
  EXPECT_EQ(dovo_ref_table_ptr, start + 1);
  dovo_modify(&Field(major, 0), young2);
  EXPECT_EQ(dovo_ref_table_ptr, start + 1) << "the field already held a young value";

  dovo_force_major_slice = 0;
  uintnat saved = dovo_verb_gc;
  dovo_verb_gc = 0x08;
  std::string log = capture_stderr([&] {
    for (int i = 1; i < 4095; i++) dovo_modify(&Field(major, i), young);
  });
  EXPECT_EQ(log, "");
  EXPECT_EQ(dovo_force_major_slice, 0);
  log = capture_stderr([&] { dovo_modify(&Field(major, 4095), young); });
  EXPECT_EQ(log, "ref_table threshold crossed\n") << "the 4096th store fills the last regular slot";
  EXPECT_EQ(dovo_force_major_slice, 1);
  log = capture_stderr([&] {
    for (int i = 4096; i < 4096 + 255; i++) dovo_modify(&Field(major, i), young);
  });
  EXPECT_EQ(log, "") << "the reserve holds 256 entries";
  log = capture_stderr([&] { dovo_modify(&Field(major, 4096 + 255), young); });
  EXPECT_EQ(log, "Growing ref_table to 33k bytes\n");
  dovo_verb_gc = saved;
  expect_heap_ok("reference table");
  dovo_gc_minor(Val_unit);
  EXPECT_EQ(Field(major, 0), young2);
  for (int i = 1; i < 4352; i++) ASSERT_EQ(Field(major, i), young) << i;
  if (stress()) dovo_set_minor_heap_size(Minor_heap_min);
  DOVOdrop();
}

TEST_F(Collect, AllocationColourAndSliceWork) {
  dovo_gc_major(Val_unit);
  ASSERT_EQ(dovo_gc_phase, Phase_idle);
  Value w = dovo_alloc_shr(300, 0);
  EXPECT_EQ(Color_val(w), Dovo_white);
  for (int i = 0; i < 300; i++) Field(w, i) = Val_int(0);
  // The slice amount: p = aw * 3 * (100 + o) / hw / o / 2.
  uintnat saved_pf = dovo_percent_free;
  dovo_percent_free = 100;
  dovo_empty_minor_heap();
  uintnat hw = Wsize_bsize(dovo_stat_heap_size);
  dovo_allocated_words = hw / 4;
  dovo_dependent_size = 0;
  dovo_extra_heap_resources = 0;
  intnat computed = dovo_major_slice(1);
  EXPECT_EQ(computed, 2 * (intnat)(0.75 * (double)hw * 100.0 / 200.0)) << "computed while marking";
  dovo_complete_major_cycle();
  dovo_start_major_cycle();
  Value b = dovo_alloc_shr(300, 0);
  EXPECT_EQ(Color_val(b), Dovo_black) << "blocks allocated while marking are black";
  for (int i = 0; i < 300; i++) Field(b, i) = Val_int(0);
  dovo_percent_free = saved_pf;
  dovo_complete_major_cycle();
  expect_heap_ok("slice");
}

TEST_F(Collect, FreeListFits) {
  dovo_gc_compaction(Val_unit);
  Value first = dovo_freelist_first();
  ASSERT_NE(first, 0);
  mlsize_t S = Wosize_val(first);
  ASSERT_GT(S, 100u);
  asize_t size0 = dovo_fl_cur_size;
  // A larger block is split from its end and stays in the list.
  Value a = dovo_alloc_shr(10, 0);
  EXPECT_EQ(dovo_freelist_first(), first);
  EXPECT_EQ(Wosize_val(first), S - 11);
  EXPECT_EQ((Value*)a, (Value*)first + (S - 11) + 1);
  EXPECT_EQ(dovo_fl_cur_size, size0 - 11);
  for (int i = 0; i < 10; i++) Field(a, i) = Val_int(i);
  // One word more than asked leaves a zero-size white fragment.
  S = Wosize_val(first);
  Value next = Field(first, 0);
  Value b = dovo_alloc_shr(S - 1, 0);
  EXPECT_EQ(Hd_val(first), 0u) << "the fragment's header";
  EXPECT_EQ((Value*)b, (Value*)first + 1);
  EXPECT_EQ(dovo_freelist_first(), next);
  for (mlsize_t i = 0; i < S - 1; i++) Field(b, i) = Val_int(0);
  expect_heap_ok("fragment");
  dovo_gc_full_major(Val_unit);
  expect_heap_ok("merge");
}

TEST_F(Collect, GrayStackOverflowFallsBackToRescans) {
  // One block with more white children than the gray stack may ever hold
  // (its bound is a heap's bytes / 128 entries): the marking drops part of
  // the stack and finds the gray blocks again by rescanning the heap. The
  // children are taken from the major heap directly, so that no slice runs
  // before the cycle below starts.
  DOVOparam0();
  DOVOlocal1(wide);
  const mlsize_t n = 200000;
  wide = dovo_alloc(n, 0);
  for (mlsize_t i = 0; i < n; i++) Field(wide, i) = Val_int(0);
  dovo_gc_major(Val_unit);
  ASSERT_EQ(dovo_gc_phase, Phase_idle);
  for (mlsize_t i = 0; i < n; i++) {
    // Each child holds a string that only its scanning can keep alive.
    Value s = dovo_alloc_shr(1, String_tag);
    memcpy(String_val(s), "abc", 4);
    Value c = dovo_alloc_shr(1, 0);
    Field(c, 0) = s;
    dovo_modify(&Field(wide, i), c);
  }
  ASSERT_LT((double)dovo_stat_heap_size / 128, (double)n) << "the children overflow the gray stack";
  dovo_gc_full_major(Val_unit);
  expect_heap_ok("gray stack overflow");
  for (mlsize_t i = 0; i < n; i++) ASSERT_STREQ(String_val(Field(Field(wide, i), 0)), "abc") << i;
  expect_heap_ok("gray stack overflow");
  DOVOdrop();
}

TEST_F(Collect, EmptyMinorHeapStillRunsASlice) {
  dovo_gc_major(Val_unit);
  dovo_empty_minor_heap();
  ASSERT_EQ(dovo_gc_phase, Phase_idle);
  intnat before = dovo_stat_minor_collections;
  dovo_minor_collection();
  EXPECT_EQ(dovo_stat_minor_collections, before + 1);
  EXPECT_NE(dovo_gc_phase, Phase_idle) << "a major cycle started";
  dovo_complete_major_cycle();
}

}  // namespace

namespace {

intnat finalised_sum = 0;
intnat finalised_calls = 0;
void add_to_finalised_sum(Value v) {
  finalised_sum += Long_val(Field(v, 1));
  finalised_calls++;
}
Value kept_customs = Val_unit;

}  // namespace

// Sweeping hands runs of neighbouring dead blocks to the free list at once:
// every dead custom block of a run is still finalised, once, and the live
// blocks between runs are neither finalised nor freed. In the stress mode,
// compaction after every cycle also frees dead blocks (those nothing points
// to) and must finalise them too.
TEST_F(Collect, SweepFinalisesEveryDeadBlockOfARun) {
  dovo_register_global_root(&kept_customs);
  dovo_gc_compaction(Val_unit);  // the blocks below then lie side by side
  finalised_sum = 0;
  kept_customs = dovo_alloc(300, 0);
  for (mlsize_t i = 0; i < 300; i++) Field(kept_customs, i) = Val_unit;
  intnat dead_sum = 0, kept_sum = 0;
  for (intnat i = 1; i <= 3000; i++) {
    Value c = dovo_alloc_final(1, add_to_finalised_sum, 0, 1);
    Field(c, 1) = Val_long(i);
    if (i % 10 == 0) {
      dovo_modify(&Field(kept_customs, i / 10 - 1), c);
      kept_sum += i;
    } else {
      dead_sum += i;
    }
    Value plain = dovo_alloc_shr(1 + i % 5, 0);
    for (intnat k = 0; k <= i % 5; k++) Field(plain, k) = Val_int(k);
  }
  dovo_gc_full_major(Val_unit);
  EXPECT_EQ(finalised_sum, dead_sum);
  expect_heap_ok("sweep of runs");
  for (mlsize_t i = 0; i < 300; i++) EXPECT_EQ(Long_val(Field(Field(kept_customs, i), 1)), (intnat)(10 * (i + 1)));
  dovo_gc_full_major(Val_unit);
  EXPECT_EQ(finalised_sum, dead_sum) << "each block is finalised once";
  EXPECT_EQ(finalised_calls, 2700);
  kept_customs = Val_unit;
  dovo_gc_full_major(Val_unit);
  dovo_gc_full_major(Val_unit);
  EXPECT_EQ(finalised_sum, dead_sum + kept_sum);
  expect_heap_ok("sweep of runs, all dead");
  dovo_remove_global_root(&kept_customs);
}
