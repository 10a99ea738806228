// Weak arrays, finalisation functions and global roots.
#include <gtest/gtest.h>

#include <vector>

#include "tests/unit/runtime_gc/support.h"

using namespace GcTest;

namespace {

// Exercises the collector by building small heap graphs, dropping references to parts of them,
// forcing a minor, full major or compacting collection, and checking what is left. Locals that
// must outlive an allocation are registered with DOVOparam and DOVOlocal and released with
// DOVOreturn or DOVOdrop, because a collection may move the blocks they point to. Finalisers
// report through file-level variables, so a test that reads the call log clears it first. Lambdas
// passed to catch_raise and to the root scan capture nothing and reach test data through statics.
class WeakFinal : public ::testing::Test {
 protected:
  void SetUp() override { init(); }
};

// Wraps v in a one-field block, the form dovo_weak_set expects. v is registered because the
// allocation may run a collection that moves it. The plain store is enough since the new block is
// still young.
Value some(Value v) {
  DOVOparam1(v);
  DOVOlocal1(r);
  r = dovo_alloc_small(1, 0);
  Field(r, 0) = v;
  DOVOreturn(r);
}

TEST_F(WeakFinal, WeakArrayBounds) {
  // Field 0 links the array into the weak list, so n slots take n + 1 fields: 0 slots give size 1,
  // and 4194302 slots reach Max_wosize.
  Value w0 = dovo_weak_create(Val_int(0));
  EXPECT_EQ(Wosize_val(w0), 1u);
  EXPECT_EQ(Tag_val(w0), (tag_t)Abstract_tag);
  EXPECT_EQ(catch_raise([] { dovo_weak_create(Val_int(-1)); }), "Invalid_argument(Weak.create)");
  EXPECT_EQ(catch_raise([] { dovo_weak_create(Val_int(4194303)); }), "Invalid_argument(Weak.create)");
  Value big = dovo_weak_create(Val_int(4194302));
  EXPECT_EQ(Wosize_val(big), Max_wosize) << "the largest weak array";
  DOVOparam0();
  DOVOlocal1(w);
  w = dovo_weak_create(Val_int(2));
  static Value ws;
  ws = w;
  // With two slots the valid indexes are 0 and 1. The copying read and the check report the name
  // of the plain read, Weak.get.
  EXPECT_EQ(catch_raise([] { dovo_weak_set(ws, Val_int(2), Val_none); }), "Invalid_argument(Weak.set)");
  EXPECT_EQ(catch_raise([] { dovo_weak_get(ws, Val_int(-1)); }), "Invalid_argument(Weak.get)");
  EXPECT_EQ(catch_raise([] { dovo_weak_get_copy(ws, Val_int(2)); }), "Invalid_argument(Weak.get)");
  EXPECT_EQ(catch_raise([] { dovo_weak_check(ws, Val_int(5)); }), "Invalid_argument(Weak.get)");
  EXPECT_EQ(dovo_weak_get(w, Val_int(0)), Val_none);
  EXPECT_EQ(dovo_weak_check(w, Val_int(1)), Val_false);
  DOVOdrop();
  dovo_gc_full_major(Val_unit);  // the unreachable arrays leave the weak list
  expect_heap_ok("weak bounds");
}

TEST_F(WeakFinal, WeakSlotsKeepOnlyReachableValues) {
  DOVOparam0();
  DOVOlocal4(w, kept, opt, got);
  w = dovo_weak_create(Val_int(4));
  kept = dovo_copy_string("kept");
  opt = some(kept);
  dovo_weak_set(w, Val_int(0), opt);  // young value: recorded by the barrier
  // Only the option block refers to this string, and opt is overwritten below, so slot 1 ends up
  // as its last reference.
  opt = some(dovo_copy_string("dropped"));
  dovo_weak_set(w, Val_int(1), opt);
  // An integer is not a heap block, so there is nothing to reclaim and slot 2 must survive the
  // major collection.
  opt = some(Val_int(7));
  dovo_weak_set(w, Val_int(2), opt);
  opt = Val_unit;
  dovo_empty_minor_heap();
  EXPECT_EQ(dovo_weak_check(w, Val_int(1)), Val_true) << "minor collections treat weak slots as strong";
  dovo_gc_full_major(Val_unit);
  got = dovo_weak_get(w, Val_int(0));
  ASSERT_NE(got, Val_none);
  EXPECT_EQ(Field(got, 0), kept);
  EXPECT_EQ(dovo_weak_get(w, Val_int(1)), Val_none);
  EXPECT_EQ(dovo_weak_check(w, Val_int(1)), Val_false);
  got = dovo_weak_get(w, Val_int(2));
  EXPECT_EQ(Field(got, 0), Val_int(7));
  EXPECT_EQ(dovo_weak_get(w, Val_int(3)), Val_none);
  // The copy is a new block with the same bytes, so unlike the plain read it does not return the
  // string kept points to.
  got = dovo_weak_get_copy(w, Val_int(0));
  EXPECT_NE(Field(got, 0), kept) << "a copy";
  EXPECT_STREQ(String_val(Field(got, 0)), "kept");
  dovo_gc_compaction(Val_unit);
  got = dovo_weak_get(w, Val_int(0));
  EXPECT_EQ(Field(got, 0), kept) << "compaction updates the slot";
  EXPECT_STREQ(String_val(kept), "kept");
  expect_heap_ok("weak slots");
  DOVOdrop();
}

TEST_F(WeakFinal, UnreachableWeakArraysLeaveTheList) {
  // Clears out arrays that earlier tests left unreachable. Otherwise they could vanish between the
  // two counts and make the result too low.
  dovo_gc_full_major(Val_unit);
  int before = 0;
  for (Value a = dovo_weak_list_head; a != 0; a = Field(a, 0)) before++;
  // The results are dropped at once. If the major collection left them linked, the second count
  // would be five higher.
  for (int i = 0; i < 5; i++) dovo_weak_create(Val_int(3));
  dovo_gc_full_major(Val_unit);
  int after = 0;
  for (Value a = dovo_weak_list_head; a != 0; a = Field(a, 0)) after++;
  EXPECT_EQ(after, before);
  expect_heap_ok("weak list");
}

std::vector<std::string> calls;

// Logs the string in the value's field 0 and the number stored in the closure: closure 2 called on
// "twice" adds "twice/2".
Value record_call(Value closure, Value arg) {
  calls.push_back(std::string(String_val(Field(arg, 0))) + "/" + std::to_string(Long_val(Field(closure, 1))));
  return Val_unit;
}

// Logs before raising, so the log shows that the call began although it does not return normally.
Value raising_call(Value closure, Value arg) {
  calls.push_back("raise");
  dovo_invalid_argument("from a finaliser");
}

// Builds a heap block to finalise, named by the string in its field 0. The string is registered
// because allocating the block may move it.
Value make_watched(const char* name) {
  DOVOparam0();
  DOVOlocal2(s, b);
  s = dovo_copy_string(name);
  b = dovo_alloc_small(1, 0);
  Field(b, 0) = s;
  DOVOreturn(b);
}

TEST_F(WeakFinal, FinalisersRunOnceAfterTheCycleThatFindsTheValue) {
  calls.clear();
  DOVOparam0();
  DOVOlocal4(f1, f2, kept, v);
  f1 = make_closure(record_call, Val_int(1));
  f2 = make_closure(record_call, Val_int(2));
  kept = make_watched("kept");
  dovo_final_register(f1, kept);
  for (const char* name : {"a", "b", "c"}) {
    v = make_watched(name);
    dovo_final_register(f1, v);
  }
  v = make_watched("twice");
  // Two registrations of one value make two entries, and both functions run.
  dovo_final_register(f1, v);
  dovo_final_register(f2, v);
  v = Val_unit;
  // An integer has no lifetime to watch, so registering one is refused.
  EXPECT_EQ(catch_raise([] { dovo_final_register(Val_unit, Val_int(3)); }), "Invalid_argument(Gc.finalise)");
  dovo_empty_minor_heap();
  EXPECT_TRUE(calls.empty());
  dovo_gc_full_major(Val_unit);
  // One to-do block, run from its last entry to its first.
  std::vector<std::string> expected = {"twice/2", "twice/1", "c/1", "b/1", "a/1"};
  // Registration order was a, b, c, twice/1, twice/2, and the log is its reverse. "kept" is
  // missing because a local still refers to it.
  EXPECT_EQ(calls, expected);
  calls.clear();
  dovo_gc_full_major(Val_unit);
  dovo_gc_compaction(Val_unit);
  EXPECT_TRUE(calls.empty()) << "once per registration";
  // Dropping the last reference lets the one remaining entry run.
  kept = Val_unit;
  dovo_gc_full_major(Val_unit);
  EXPECT_EQ(calls, std::vector<std::string>{"kept/1"});
  expect_heap_ok("finalisers");
  DOVOdrop();
}

TEST_F(WeakFinal, FinalisedForwardBlockShortCircuitedByPromotion) {
  // The minor collection replaces a young forward block of an integer by
  // the integer, in the finalisation table too: that entry can never be
  // found unreachable and its function is never called.
  calls.clear();
  DOVOparam0();
  DOVOlocal2(f, fwd);
  f = make_closure(record_call, Val_int(4));
  fwd = dovo_alloc_small(1, Forward_tag);
  Field(fwd, 0) = Val_int(5);
  dovo_final_register(f, fwd);
  fwd = Val_unit;
  // The entry now holds an integer. It has to pass through two major collections and a compaction
  // without a call being logged.
  dovo_gc_full_major(Val_unit);
  dovo_gc_compaction(Val_unit);
  dovo_gc_full_major(Val_unit);
  EXPECT_TRUE(calls.empty());
  expect_heap_ok("finalised forward block");
  DOVOdrop();
}

TEST_F(WeakFinal, RaisingFinaliserBlocksOthersUntilReleased) {
  calls.clear();
  DOVOparam0();
  DOVOlocal3(fr, fn, v);
  fr = make_closure(raising_call, Val_int(0));
  fn = make_closure(record_call, Val_int(9));
  v = make_watched("later");
  dovo_final_register(fn, v);
  v = make_watched("first");
  dovo_final_register(fr, v);  // registered last: runs first
  v = Val_unit;
  // The exception passes out of the collection itself, leaving the entry for "later" pending.
  std::string e = catch_raise([] { dovo_gc_full_major(Val_unit); });
  EXPECT_EQ(e, "Invalid_argument(from a finaliser)");
  EXPECT_EQ(calls, std::vector<std::string>{"raise"});
  dovo_gc_minor(Val_unit);
  EXPECT_EQ(calls.size(), 1u) << "the running flag is still set";
  // Clears the running flag that the raise left set, so the next minor collection runs the pending
  // entry.
  dovo_final_release(Val_unit);
  dovo_gc_minor(Val_unit);
  EXPECT_EQ(calls, (std::vector<std::string>{"raise", "later/9"}));
  DOVOdrop();
}

Value resurrected = Val_unit;
// Storing the argument in a global root makes the value reachable again after the collector had
// found it dead.
Value resurrect(Value closure, Value arg) {
  resurrected = arg;
  return Val_unit;
}

TEST_F(WeakFinal, WeakArrayReachableOnlyFromAFinalisedValue) {
  dovo_register_global_root(&resurrected);
  DOVOparam0();
  DOVOlocal4(f, holder, w, opt);
  f = make_closure(resurrect, Val_int(0));
  w = dovo_weak_create(Val_int(1));
  opt = some(dovo_copy_string("weakly held"));
  dovo_weak_set(w, Val_int(0), opt);
  opt = Val_unit;
  holder = dovo_alloc_small(1, 0);
  Field(holder, 0) = w;
  dovo_final_register(f, holder);
  // From here the weak array is reachable only through holder, and holder only through its
  // finalisation entry.
  holder = w = Val_unit;
  dovo_gc_full_major(Val_unit);
  ASSERT_NE(resurrected, Val_unit) << "the finaliser ran";
  w = Field(resurrected, 0);
  // Saving the array does not save what it holds weakly: the string had no other reference, so its
  // slot is empty.
  EXPECT_EQ(dovo_weak_check(w, Val_int(0)), Val_false);
  // The array lives on: a value it holds weakly must still be let go, and
  // the slot must not keep a freed block.
  opt = some(dovo_copy_string("held later"));
  dovo_weak_set(w, Val_int(0), opt);
  opt = Val_unit;
  dovo_gc_full_major(Val_unit);
  dovo_gc_full_major(Val_unit);
  EXPECT_EQ(dovo_weak_check(w, Val_int(0)), Val_false);
  bool listed = false;
  for (Value a = dovo_weak_list_head; a != 0; a = Field(a, 0)) listed |= a == w;
  EXPECT_TRUE(listed) << "the surviving weak array stays in the weak list";
  resurrected = Val_unit;
  dovo_remove_global_root(&resurrected);
  expect_heap_ok("resurrected weak array");
  DOVOdrop();
}

TEST_F(WeakFinal, WeakSlotWithAnInfixPointer) {
  DOVOparam0();
  DOVOlocal3(w, clos, opt);
  clos = dovo_alloc_small(4, Closure_tag);
  Field(clos, 0) = Val_int(1);
  // The infix header sits in field 1 and gives the distance in words, 2, from the closure's start
  // to the inner pointer at field 2.
  Field(clos, 1) = (Value)Make_header(2, Infix_tag, Dovo_white);
  Field(clos, 2) = Val_int(2);
  Field(clos, 3) = Val_int(3);
  w = dovo_weak_create(Val_int(1));
  opt = some(clos + 2 * sizeof(Value));
  dovo_weak_set(w, Val_int(0), opt);
  opt = Val_unit;
  dovo_gc_full_major(Val_unit);
  EXPECT_EQ(dovo_weak_check(w, Val_int(0)), Val_true) << "the enclosing closure is alive";
  dovo_gc_compaction(Val_unit);
  opt = dovo_weak_get(w, Val_int(0));
  // Compaction may move the closure. The slot must follow it and still point two words past its
  // start.
  EXPECT_EQ(Field(opt, 0), clos + (Value)(2 * sizeof(Value)));
  clos = Val_unit;
  // opt holds the inner pointer strongly, which alone would keep the closure alive, so it is
  // cleared as well.
  opt = Val_unit;
  dovo_gc_full_major(Val_unit);
  EXPECT_EQ(dovo_weak_check(w, Val_int(0)), Val_false);
  DOVOdrop();
}

TEST_F(WeakFinal, GlobalRoots) {
  static Value roots[40];
  for (int i = 0; i < 40; i++) roots[i] = Val_unit;
  // Addresses go in from highest to lowest, so the scan below must find all of them whatever the
  // order of registration.
  for (int i = 39; i >= 0; i--) dovo_register_global_root(&roots[i]);
  dovo_register_global_root(&roots[5]);  // twice: one node
  for (int i = 0; i < 40; i++) {
    Value s = dovo_copy_string(("root " + std::to_string(i)).c_str());
    roots[i] = s;  // young values in global roots
  }
  int visits = 0;
  static int* counter;
  // The scan takes a plain function, which cannot capture visits, so it counts through this static
  // pointer.
  counter = &visits;
  dovo_scan_global_roots([](Value, Value*) { ++*counter; });
  EXPECT_EQ(visits, 40);
  dovo_gc_minor(Val_unit);
  dovo_gc_compaction(Val_unit);
  // The strings may have moved in both collections, so each root must have been updated to the new
  // address.
  for (int i = 0; i < 40; i++) EXPECT_EQ(std::string(String_val(roots[i])), "root " + std::to_string(i));
  static Value unregistered = Val_unit;
  dovo_remove_global_root(&unregistered);  // nothing happens
  for (int i = 0; i < 40; i += 2) dovo_remove_global_root(&roots[i]);
  visits = 0;
  dovo_scan_global_roots([](Value, Value*) { ++*counter; });
  EXPECT_EQ(visits, 20);
  for (int i = 1; i < 40; i += 2) dovo_remove_global_root(&roots[i]);
  for (int i = 0; i < 40; i++) roots[i] = Val_unit;
  expect_heap_ok("global roots");
}

}  // namespace
