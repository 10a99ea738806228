// Value representation and the allocation interface.
#include <gtest/gtest.h>

#include "tests/unit/runtime_gc/support.h"

using namespace GcTest;

namespace {

class Values : public ::testing::Test {
 protected:
  void SetUp() override { init(); }
};

TEST_F(Values, StressModeFollowsTheEnvironment) {
  const char* e = getenv("VIRLA_GC_STRESS");
  bool want = e != nullptr && e[0] == '1';
  EXPECT_EQ(stress(), want);
  if (want) {
    EXPECT_EQ(dovo_minor_heap_size, (asize_t)Minor_heap_min);
  }
}

TEST_F(Values, IntegersAndHeaders) {
  EXPECT_EQ(Val_int(0), 1);
  EXPECT_EQ(Val_true, 3);
  // Integers have 31 bits, and this is the smallest, -2^30. One past the largest, 2^30, is tagged
  // as 2^31 + 1; as a signed 32-bit word that is -2^31 + 1, which untags to -2^30.
  EXPECT_EQ(Long_val(Val_long(-1073741824)), -1073741824);
  EXPECT_EQ(Long_val(Val_long(1073741823 + 1)), -1073741824);  // wraps modulo 2^31
  BlockHeader h = Make_header(4194303, Double_tag, Dovo_black);
  // The size starts at bit 10, the colour takes bits 8 and 9, the tag the low byte. The size 2^22
  // - 1 fills its field, so an overlap would show.
  EXPECT_EQ(h, 4194303u * 1024 + 3 * 256 + 253);
  EXPECT_EQ(Wosize_hd(h), 4194303u);
  EXPECT_EQ(Tag_hd(h), (tag_t)Double_tag);
  EXPECT_EQ(Color_hd(h), Dovo_black);
}

TEST_F(Values, AtomsAreFixedAndOutsideTheHeap) {
  for (tag_t t : {0u, 7u, 254u, 255u}) {
    Value a = dovo_alloc(0, t);
    EXPECT_EQ(a, dovo_alloc(0, t));
    // An atom has no fields: its header is entry t and the value points just past it.
    EXPECT_EQ(a, (Value)&dovo_atom_table[t + 1]);
    EXPECT_EQ(Tag_val(a), t);
    EXPECT_EQ(Wosize_val(a), 0u);
    EXPECT_FALSE(Is_in_heap_or_young(a));
    EXPECT_TRUE(Is_in_value_area(a));
  }
  EXPECT_EQ(dovo_alloc_dummy(Val_int(0)), Atom(0));
  EXPECT_EQ(dovo_alloc_dummy_float(Val_int(0)), Atom(0));
}

TEST_F(Values, StringLayout) {
  // A string takes len / 4 + 1 words, since at least one byte follows the text: 1023 bytes need
  // 256 words, the largest young block, and 1024 need 257.
  struct Case {
    mlsize_t len, words;
    bool young;
  } cases[] = {{0, 1, true},    {3, 1, true},     {4, 2, true},    {7, 2, true},
               {1020, 256, true}, {1021, 256, true}, {1023, 256, true}, {1024, 257, false}};
  for (const Case& c : cases) {
    Value s = dovo_alloc_string(c.len);
    memset(String_val(s), 'a', c.len);
    EXPECT_EQ(Wosize_val(s), c.words) << c.len;
    EXPECT_EQ(Tag_val(s), (tag_t)String_tag);
    EXPECT_EQ((bool)Is_young(s), c.young) << c.len;
    EXPECT_EQ(dovo_string_length(s), c.len);
    EXPECT_EQ(Byte(s, c.len), 0) << "NUL after the bytes";
    // The last byte lets the length be recovered from the block size: 4 bytes in 2 words give 8 -
    // 1 - 4 = 3. For 3 bytes it is 0 and doubles as the NUL.
    EXPECT_EQ(Byte_u(s, Bosize_val(s) - 1), Bosize_val(s) - 1 - c.len);
  }
  Value e = dovo_alloc_string(0);
  EXPECT_EQ(Byte_u(e, 0), 0);
  EXPECT_EQ(Byte_u(e, 3), 3);
  Value c = dovo_copy_string("hello");
  EXPECT_EQ(dovo_string_length(c), 5u);
  EXPECT_STREQ(String_val(c), "hello");
}

// A string too long for the minor heap whose allocation runs a collection
// (a slice was urged) is already complete when the verifier looks at it.
TEST_F(Values, LongStringIsCompleteWhenItsAllocationCollects) {
  int saved_check = dovo_gc_check;
  dovo_gc_check = 1;
  // The padding bytes expected are 3, 1, 2 and 3, and each length exceeds the 256-word young
  // limit.
  for (mlsize_t len : {1024u, 1026u, 20001u, 70000u}) {
    // Free memory holds stale bytes: a missing padding would read as one.
    for (Value b = dovo_freelist_first(); b != 0; b = Field(b, 0))
      if (Wosize_val(b) > 1) memset(&Field(b, 1), 0xff, Bsize_wsize(Wosize_val(b) - 1));
    // The count proves that a collection ran inside the allocation; otherwise the test would show
    // nothing about the string's state at that moment.
    intnat minors = dovo_stat_minor_collections;
    dovo_urge_major_slice();
    Value s = dovo_alloc_string(len);
    EXPECT_GT(dovo_stat_minor_collections, minors) << len;
    EXPECT_TRUE(Is_in_heap((void*)s)) << len;
    EXPECT_EQ(dovo_string_length(s), len);
  }
  dovo_gc_check = saved_check;
}

TEST_F(Values, BlocksFloatsAndTheYoungLimit) {
  Value b = dovo_alloc(256, 3);
  EXPECT_TRUE(Is_young(b));
  EXPECT_EQ(Color_val(b), Dovo_black);
  Value big = dovo_alloc(257, 0);
  EXPECT_TRUE(Is_in_heap((void*)big));
  // Raw zero words, not Val_int(0), which is 1.
  for (mlsize_t i = 0; i < 257; i++) EXPECT_EQ(Field(big, i), 0);
  Value d = dovo_copy_double(2.5);
  EXPECT_EQ(Wosize_val(d), 2u);
  EXPECT_EQ(Tag_val(d), (tag_t)Double_tag);
  EXPECT_EQ(Color_val(d), Dovo_black);
  EXPECT_EQ(Double_val(d), 2.5);
  // One word more than the 22 size bits of a header can hold.
  EXPECT_EQ(catch_raise([] { dovo_alloc_shr(Max_wosize + 1, 0); }), "Out_of_memory");
}

TEST_F(Values, DummiesForRecursiveDefinitions) {
  DOVOparam0();
  DOVOlocal3(dummy, fl, src);
  // Three doubles of two words each. The tag stays 0 until dovo_update_dummy fills the block in
  // place with the tag and contents of the finished value.
  dummy = dovo_alloc_dummy_float(Val_int(3));
  EXPECT_EQ(Wosize_val(dummy), 6u);
  EXPECT_EQ(Tag_val(dummy), 0u);
  fl = dovo_alloc(6, Double_array_tag);
  for (int i = 0; i < 3; i++) Store_double_field(fl, i, 1.5 * i);
  dovo_update_dummy(dummy, fl);
  EXPECT_EQ(Tag_val(dummy), (tag_t)Double_array_tag);
  EXPECT_EQ(Double_field(dummy, 2), 3.0);

  dummy = dovo_alloc_dummy(Val_int(2));
  src = dovo_alloc_small(2, 5);
  Field(src, 0) = Val_int(7);
  Field(src, 1) = dovo_copy_string("x");
  dovo_update_dummy(dummy, src);
  EXPECT_EQ(Tag_val(dummy), 5u);
  EXPECT_EQ(snapshot(dummy), snapshot(src).replace(0, 0, ""));
  DOVOdrop();
}

int finalised_count = 0;
void count_final(Value v) { ++finalised_count; }
int never_called_compare(Value, Value) { return 0; }

TEST_F(Values, CustomBlocks) {
  static CustomOperations plain = {"_test_plain", nullptr, never_called_compare, nullptr, nullptr, nullptr};
  // Five data bytes round up to two words, plus one for the operations pointer.
  Value c = dovo_alloc_custom(&plain, 5, 0, 1);
  EXPECT_EQ(Wosize_val(c), 3u);
  EXPECT_TRUE(Is_young(c));
  EXPECT_EQ(Custom_ops_val(c), &plain);
  Value f = dovo_alloc_final(1, count_final, 0, 1);
  EXPECT_TRUE(Is_in_heap((void*)f)) << "a block with a finaliser lives in the major heap";
  EXPECT_EQ(Wosize_val(f), 2u);
  CustomOperations* ops = dovo_final_custom_operations(count_final);
  EXPECT_EQ(Custom_ops_val(f), ops);
  EXPECT_EQ(dovo_final_custom_operations(count_final), ops) << "one record per function";
  EXPECT_STREQ(ops->identifier, "_final");
  EXPECT_EQ(dovo_find_custom_operations("_final"), nullptr);

  EXPECT_STREQ(dovo_find_custom_operations("_i")->identifier, "_i");
  // Static because the registry keeps the pointer after the test ends. The newest record for a
  // name is the one found.
  static CustomOperations again = {"_i", nullptr, nullptr, nullptr, nullptr, nullptr};
  dovo_register_custom_operations(&again);
  EXPECT_EQ(dovo_find_custom_operations("_i"), &again);
  EXPECT_EQ(dovo_find_custom_operations("_nope"), nullptr);

  // The variable f is no root, so its block is dead here. Comparing with the earlier count keeps
  // the test valid when it is repeated in one process.
  int before = finalised_count;
  dovo_gc_full_major(Val_unit);
  EXPECT_EQ(finalised_count, before + 1) << "the sweep calls the finaliser of the dead block";
}

Value convert_len(const char* s) { return Val_int((intnat)strlen(s)); }

TEST_F(Values, ArraysAndFlagLists) {
  const char* none[] = {nullptr};
  EXPECT_EQ(dovo_copy_string_array(none), Atom(0));
  const char* words[] = {"a", "bcd", "", nullptr};
  // The array is not a root, so its fields are read before the next allocation, which could move
  // it.
  Value a = dovo_copy_string_array(words);
  ASSERT_EQ(Wosize_val(a), 3u);
  EXPECT_STREQ(String_val(Field(a, 1)), "bcd");
  Value n = dovo_alloc_array(convert_len, words);
  EXPECT_EQ(Field(n, 1), Val_int(3));

  DOVOparam0();
  DOVOlocal2(list, cell);
  list = Val_emptylist;
  // Cells are added at the front, so the list reads 2, 0 and the flags are table[2] | table[0] = 4
  // | 1 = 5. The list is a root because each allocation may collect.
  for (int k : {0, 2}) {
    cell = dovo_alloc_small(2, 0);
    Field(cell, 0) = Val_int(k);
    Field(cell, 1) = list;
    list = cell;
  }
  const int table[] = {1, 2, 4, 8};
  EXPECT_EQ(dovo_convert_flag_list(list, table), 5);
  DOVOdrop();
}

}  // namespace
