// String, array and block primitives with their bounds errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/dovo/memory.h"
#include "runtime/dovo/minor_gc.h"
#include "tests/unit/runtime_prims/support.h"

using namespace PrimsTest;

extern "C" {
// These primitives are declared by hand with C linkage. The linker matches names only, so a change
// in a primitive's parameters must be repeated here.
Value dovo_ml_string_length(Value);
Value dovo_create_string(Value);
Value dovo_string_get(Value, Value);
Value dovo_string_set(Value, Value, Value);
Value dovo_string_equal(Value, Value);
Value dovo_string_compare(Value, Value);
Value dovo_string_lessthan(Value, Value);
Value dovo_blit_string(Value, Value, Value, Value, Value);
Value dovo_fill_string(Value, Value, Value, Value);
Value dovo_bitvect_test(Value, Value);
Value dovo_is_printable(Value);
Value dovo_array_get(Value, Value);
Value dovo_array_set(Value, Value, Value);
Value dovo_array_get_float(Value, Value);
Value dovo_array_unsafe_get(Value, Value);
Value dovo_make_vect(Value, Value);
Value dovo_make_array(Value);
Value dovo_obj_tag(Value);
Value dovo_obj_block(Value, Value);
Value dovo_obj_dup(Value);
Value dovo_obj_truncate(Value, Value);
Value dovo_obj_set_tag(Value, Value);
Value dovo_lazy_follow_forward(Value);
Value dovo_lazy_make_forward(Value);
Value dovo_get_public_method(Value, Value);
}

namespace {

class Strings : public ::testing::Test {
 protected:
  void SetUp() override { init(); }
};

TEST_F(Strings, CreationAccessAndBounds) {
  EXPECT_RAISES(dovo_create_string(Val_int(-1)), "Invalid_argument", "String.create");
  // The longest string is 16777211 bytes: the largest block has 4194303 words, or 16777212 bytes,
  // and one byte is kept for the padding.
  EXPECT_RAISES(dovo_create_string(Val_int(16777212)), "Invalid_argument", "String.create");
  Root big(dovo_create_string(Val_int(16777211)));
  EXPECT_EQ(Long_val(dovo_ml_string_length(big)), 16777211);
  // Drops the only reference to the 16 MB string, so that a collection can reclaim it.
  big = Val_unit;
  Root s(str("abc"));
  EXPECT_EQ(Int_val(dovo_string_get(s, Val_int(2))), 'c');
  EXPECT_RAISES(dovo_string_get(s, Val_int(3)), "Invalid_argument", "index out of bounds");
  EXPECT_RAISES(dovo_string_get(s, Val_int(-1)), "Invalid_argument", "index out of bounds");
  EXPECT_RAISES(dovo_string_set(s, Val_int(3), Val_int('x')), "Invalid_argument", "index out of bounds");
  // Only the low byte is stored: 0x141 becomes 0x41, 'A'.
  dovo_string_set(s, Val_int(0), Val_int(0x141));
  EXPECT_EQ(of_str(s), "Abc");
}

// The comparison must return exactly -1, 0 or 1, not just a sign. "\xff" sorts after "a" because
// bytes compare as unsigned, and "abcd" against "abcde" differs only after one full word.
TEST_F(Strings, ComparisonTable) {
  struct {
    const char* a;
    const char* b;
    int cmp;
  } const cases[] = {{"ab", "abc", -1}, {"abc", "abd", -1}, {"abd", "abc", 1}, {"", "", 0},
                     {"\xff", "a", 1},  {"abcd", "abcde", -1}, {"xyz", "xyz", 0}};
  for (auto& c : cases) {
    Root a(str(c.a));
    Root b(str(c.b));
    EXPECT_EQ(Int_val(dovo_string_compare(a, b)), c.cmp) << c.a << " " << c.b;
    EXPECT_EQ(dovo_string_equal(a, b), Val_bool(c.cmp == 0)) << c.a << " " << c.b;
    EXPECT_EQ(dovo_string_lessthan(a, b), Val_bool(c.cmp < 0));
  }
  // Here both arguments are the same block, unlike the equal strings in the table, which are
  // separate copies.
  Root s(str("same"));
  EXPECT_EQ(Int_val(dovo_string_compare(s, s)), 0);
}

// Every pair of strings of up to 6 bytes over NUL, 'a' and 0xff: the
// difference falls in the first word, the second or the length alone, and
// a NUL or a 0xff byte sits where the padding of the shorter string lies.
TEST_F(Strings, OrderOfEveryShortPair) {
  std::vector<std::string> texts{""};
  // The list grows while from walks along it, each text giving three longer ones. Lengths 0 to 6
  // make 1 + 3 + 9 + 27 + 81 + 243 + 729 = 1093 texts.
  for (size_t from = 0; texts.size() < 1093; from++)
    for (char c : {'\0', 'a', '\xff'}) texts.push_back(texts[from] + c);
  Root all(dovo_make_vect(Val_int((intnat)texts.size()), Val_unit));
  for (size_t i = 0; i < texts.size(); i++) {
    // The string is allocated in its own statement, because the address of the array's field must
    // be taken only after any collection this causes. dovo_modify is needed since an array of this
    // size lies outside the young heap while the string is young.
    Value s = str(texts[i]);
    dovo_modify(&Field(all.v, i), s);
  }
  for (size_t i = 0; i < texts.size(); i++)
    for (size_t j = 0; j < texts.size(); j++) {
      int expected = texts[i].compare(texts[j]);
      // std::string also orders chars as unsigned bytes, but promises only the sign of the result,
      // so it is reduced to -1, 0 or 1.
      expected = (expected > 0) - (expected < 0);
      Value a = Field(all.v, i), b = Field(all.v, j);
      ASSERT_EQ(Int_val(dovo_string_compare(a, b)), expected) << i << " " << j;
      ASSERT_EQ(dovo_string_lessthan(a, b), Val_bool(expected < 0)) << i << " " << j;
    }
}

TEST_F(Strings, BlitFillAndBits) {
  Root s(str("abcdef"));
  // Source and destination overlap: bytes 0..3 go to 2..5. A plain forward copy would read bytes
  // it had already overwritten and give "ababab".
  dovo_blit_string(s, Val_int(0), s, Val_int(2), Val_int(4));
  EXPECT_EQ(of_str(s), "ababcd");
  dovo_fill_string(s, Val_int(1), Val_int(2), Val_int('z'));
  EXPECT_EQ(of_str(s), "azzbcd");
  // Bit 10 is bit 2 of byte 1 (10 = 8 + 2), which is 0x04. The length is explicit because the text
  // begins with a zero byte.
  Root bits(str(std::string("\x00\x04", 2)));
  EXPECT_NE(dovo_bitvect_test(bits, Val_int(10)), Val_int(0));
  EXPECT_EQ(dovo_bitvect_test(bits, Val_int(9)), Val_int(0));
  EXPECT_EQ(dovo_is_printable(Val_int('a')), Val_true);
  EXPECT_EQ(dovo_is_printable(Val_int(7)), Val_false);
}

TEST_F(Strings, ArraysOfEachKind) {
  Root f(dovo_copy_double(1.5));
  // A boxed float as the initial value makes a flat array of doubles: three elements, two words
  // each, so the size is 6.
  Root fa(dovo_make_vect(Val_int(3), f));
  EXPECT_EQ(Tag_val(fa.v), (tag_t)Double_array_tag);
  EXPECT_EQ(Wosize_val(fa.v), 6u);
  EXPECT_EQ(Double_val(dovo_array_get(fa, Val_int(2))), 1.5);
  // The bound is counted in doubles, so index 3 is refused although the block has six words.
  EXPECT_RAISES(dovo_array_get_float(fa, Val_int(3)), "Invalid_argument", "index out of bounds");
  Root two(dovo_copy_double(2.0));
  dovo_array_set(fa, Val_int(0), two);
  EXPECT_EQ(Double_field(fa.v, 0), 2.0);
  // 255 words is the largest array made in the young heap; the one of 256 below goes outside it.
  Root small(dovo_make_vect(Val_int(255), Val_int(7)));
  EXPECT_TRUE(Is_young(small.v));
  Root young(str("young"));
  Root large(dovo_make_vect(Val_int(256), young));
  EXPECT_FALSE(Is_young(large.v));
  // The array is filled without recording each field, which is correct only if the initial value
  // is no longer young.
  EXPECT_FALSE(Is_young(Field(large.v, 255))) << "the young initial value was promoted";
  EXPECT_EQ(of_str(Field(large.v, 0)), "young");
  EXPECT_EQ(dovo_make_vect(Val_int(0), Val_int(1)), Atom(0));
  EXPECT_RAISES(dovo_make_vect(Val_int(-1), Val_int(0)), "Invalid_argument", "Array.make");
  EXPECT_RAISES(dovo_make_vect(Val_long(Max_wosize + 1), Val_int(0)), "Invalid_argument", "Array.make");
  EXPECT_RAISES(dovo_array_get(small, Val_int(255)), "Invalid_argument", "index out of bounds");
  EXPECT_RAISES(dovo_array_set(small, Val_int(-1), Val_int(0)), "Invalid_argument", "index out of bounds");
  EXPECT_EQ(dovo_array_unsafe_get(small, Val_int(254)), Val_int(7));
  Root lit(dovo_alloc_small(2, 0));
  Field(lit.v, 0) = Val_unit;
  Field(lit.v, 1) = Val_unit;
  Field(lit.v, 0) = f;
  Field(lit.v, 1) = two;
  // A literal arrives as an ordinary block of boxed floats, and this call has to turn it into a
  // flat array.
  Root arr(dovo_make_array(lit));
  EXPECT_EQ(Tag_val(arr.v), (tag_t)Double_array_tag);
  EXPECT_EQ(Double_field(arr.v, 1), 2.0);
}

TEST_F(Strings, BlocksAndLazyValues) {
  // 1000 stands for an immediate and 1001 for a pointer outside the heap; neither can be a real
  // tag, which fits in one byte.
  EXPECT_EQ(Int_val(dovo_obj_tag(Val_int(5))), 1000);
  static Value outside[2] = {(Value)Make_header(1, 0, Dovo_white), Val_int(0)};
  EXPECT_EQ(Int_val(dovo_obj_tag((Value)&outside[1])), 1001);
  EXPECT_EQ(Int_val(dovo_obj_tag(Atom(3))), 3);
  Root s(str("x"));
  EXPECT_EQ(Int_val(dovo_obj_tag(s)), 252);
  EXPECT_EQ(dovo_obj_block(Val_int(0), Val_int(0)), Atom(0));
  Root b(dovo_obj_block(Val_int(7), Val_int(2)));
  EXPECT_EQ(Tag_val(b.v), 7u);
  EXPECT_EQ(Field(b.v, 1), Val_int(0));
  Root five(dovo_obj_block(Val_int(0), Val_int(5)));
  EXPECT_RAISES(dovo_obj_truncate(five, Val_int(0)), "Invalid_argument", "Obj.truncate");
  EXPECT_RAISES(dovo_obj_truncate(five, Val_int(6)), "Invalid_argument", "Obj.truncate");
  dovo_obj_truncate(five, Val_int(2));
  EXPECT_EQ(Wosize_val(five.v), 2u);
  // Cutting five fields to two leaves three words. The first becomes the header of a leftover
  // block of two fields (2 + 1 + 2 = 5), so a walk over the heap still finds a header after the
  // shortened block.
  BlockHeader rest = (BlockHeader)Field(five.v, 2);
  EXPECT_EQ(Wosize_hd(rest), 2u);
  EXPECT_EQ(Tag_hd(rest), 1u);
  EXPECT_EQ(Color_hd(rest), Dovo_white);
  Root dup(dovo_obj_dup(b));
  EXPECT_NE(dup.v, b.v);
  EXPECT_EQ(Tag_val(dup.v), 7u);
  dovo_obj_set_tag(dup, Val_int(9));
  EXPECT_EQ(Tag_val(dup.v), 9u);
  // A forward block is followed to its target, while an immediate and a block still tagged
  // Lazy_tag come back as they are.
  Root fwd(dovo_lazy_make_forward(s));
  EXPECT_EQ(dovo_lazy_follow_forward(fwd), s.v);
  EXPECT_EQ(dovo_lazy_follow_forward(Val_int(3)), Val_int(3));
  Root lz(dovo_alloc_small(1, Lazy_tag));
  Field(lz.v, 0) = Val_unit;
  EXPECT_EQ(dovo_lazy_follow_forward(lz), lz.v);
}

TEST_F(Strings, PublicMethodLookup) {
  // Table: [m; _; c0; 10; c1; 20; c2; 30] with labels tagged.
  Root meths(dovo_alloc_small(8, 0));
  // The first field is the method count. Method i is at 2 + 2 * i and its label at 3 + 2 * i, with
  // the labels in ascending order.
  Field(meths.v, 0) = Val_int(3);
  Field(meths.v, 1) = Val_int(0);
  for (int i = 0; i < 3; i++) {
    Field(meths.v, 2 + 2 * i) = Val_int(100 + i);
    Field(meths.v, 3 + 2 * i) = Val_int(10 * (i + 1));
  }
  Root obj(dovo_alloc_small(2, Object_tag));
  Field(obj.v, 0) = meths;
  Field(obj.v, 1) = Val_int(1);
  // The first, middle and last labels are each looked up, so both ends of the table are covered.
  EXPECT_EQ(dovo_get_public_method(obj, Val_int(10)), Val_int(100));
  EXPECT_EQ(dovo_get_public_method(obj, Val_int(20)), Val_int(101));
  EXPECT_EQ(dovo_get_public_method(obj, Val_int(30)), Val_int(102));
}

}  // namespace
