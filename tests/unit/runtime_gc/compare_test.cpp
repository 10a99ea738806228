// Polymorphic comparison and hashing: a table of value pairs with the
// result of every comparison primitive, then the edge cases of depth.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "common/hash.h"
#include "runtime/dovo/compare.h"
#include "runtime/dovo/hash.h"
#include "tests/unit/runtime_gc/support.h"

using namespace GcTest;

namespace {

// These tests build pairs of values by hand, run the comparison primitives on them, and check
// results, raised errors and depth limits; hashes are checked against hand-computed sums and the
// shared Hash functions. The small builders below allocate straight in the major heap and return
// unrooted values, so a test must not let a collection run while it still needs them. Ordinary
// results go through a table that sets the total order of dovo_compare against the six partial
// predicates, which differ on unordered values such as nan. Raising calls are wrapped in lambdas
// that read static variables, and the hashing test goes through a wrapper supplying default
// limits.
class Compare : public ::testing::Test {
 protected:
  void SetUp() override { init(); }
};

// Values are built in the major heap without collections in between, so the
// builders need no roots.
Value block(tag_t tag, std::initializer_list<Value> fields) {
  Value b = dovo_alloc_shr(fields.size(), tag);
  mlsize_t i = 0;
  // These plain stores create no major-to-minor pointer that would need recording, because the
  // builders' blocks all live in the major heap.
  for (Value f : fields) Field(b, i++) = f;
  return b;
}
Value str(const char* s) {
  mlsize_t n = strlen(s);
  // There is always room for at least one padding byte: lengths 0 to 3 take one word, length 4
  // takes two.
  Value v = dovo_alloc_shr((n + 4) / 4, String_tag);
  // The last word is cleared before the final byte is set, so the padding between text and final
  // byte is zero. The final byte holds the padding count less one: "ab" is stored as 'a', 'b', 0,
  // 1, and "abc" ends in 0.
  Field(v, (n + 4) / 4 - 1) = 0;
  Byte(v, Bosize_val(v) - 1) = (char)(Bosize_val(v) - 1 - n);
  memcpy(String_val(v), s, n);
  return v;
}
Value dbl(double d) {
  Value v = dovo_alloc_shr(2, Double_tag);
  Store_double_val(v, d);
  return v;
}
Value farray(std::initializer_list<double> ds) {
  // A double fills two words here, so the block size is twice the element count; an empty list
  // gives a block of size zero.
  Value v = dovo_alloc_shr(2 * ds.size(), Double_array_tag);
  mlsize_t i = 0;
  for (double d : ds) Store_double_field(v, i++, d);
  return v;
}
Value list(std::initializer_list<intnat> xs) {
  Value l = Val_emptylist;
  std::vector<intnat> v(xs);
  // Cells are made from the last element backwards, since each one needs its tail to exist
  // already.
  for (auto it = v.rbegin(); it != v.rend(); ++it) l = block(0, {Val_int(*it), l});
  return l;
}

// The value -1 marks an operand as unordered through the global flag, yet an order is still
// returned. So -1 against 5 gives -1 in the total order, while only notequal holds among the
// partial predicates.
int cmp_counter(Value a, Value b) {
  int32_t x = *(int32_t*)Data_custom_val(a), y = *(int32_t*)Data_custom_val(b);
  if (x == -1 || y == -1) dovo_compare_unordered = 1;
  return x < y ? -1 : x > y ? 1 : 0;
}
int calls_of_other = 0;
// It answers "equal" and counts its calls, so using it on blocks of two different kinds would
// spoil both the expected order and the final count.
int cmp_other(Value a, Value b) {
  ++calls_of_other;
  return 0;
}
CustomOperations ops_a = {"_test_a", nullptr, cmp_counter, nullptr, nullptr, nullptr};
CustomOperations ops_b = {"_test_b", nullptr, cmp_other, nullptr, nullptr, nullptr};
// With no compare function, two distinct blocks of this kind make the comparison raise.
CustomOperations ops_none = {"_test_none", nullptr, nullptr, nullptr, nullptr, nullptr};
Value custom(CustomOperations* ops, int32_t x) {
  // One word holds the operations pointer and the other the 32-bit payload.
  Value v = dovo_alloc_shr(2, Custom_tag);
  Custom_ops_val(v) = ops;
  *(int32_t*)Data_custom_val(v) = x;
  return v;
}

struct Case {
  const char* name;
  // The operands are functions, so each value is built just before its own comparison.
  std::function<Value()> a, b;
  int compare;          // the total order: -1, 0, 1
  const char* partial;  // equal, notequal, lessthan, lessequal, greaterthan, greaterequal as 0/1
};

// The digits follow the order of the list: "011100" reads as notequal, lessthan and lessequal
// true, which is "less"; "010000" is the unordered result.
std::string partial_results(Value a, Value b) {
  std::string s;
  for (auto f : {dovo_equal, dovo_notequal, dovo_lessthan, dovo_lessequal, dovo_greaterthan, dovo_greaterequal})
    s += f(a, b) == Val_true ? '1' : '0';
  return s;
}

const double nan_ = std::nan("");
// Both operands of the "x = x" case are this one block, which shows that the partial predicates do
// not take identical pointers as proof of equality.
Value shared_nan = 0;

TEST_F(Compare, TableOfCases) {
  shared_nan = dbl(nan_);
  // Neighbouring elements of one array have known address order, so the expected -1 is certain.
  static Value outside[2];
  const Case cases[] = {
      {"1 vs 2", [] { return Val_int(1); }, [] { return Val_int(2); }, -1, "011100"},
      {"min vs max int", [] { return Val_long(Min_long); }, [] { return Val_long(Max_long); }, -1, "011100"},
      {"[] vs [1]", [] { return Val_emptylist; }, [] { return list({1}); }, -1, "011100"},
      {"ab vs abc", [] { return str("ab"); }, [] { return str("abc"); }, -1, "011100"},
      {"b vs abc", [] { return str("b"); }, [] { return str("abc"); }, 1, "010011"},
      {"empty strings", [] { return str(""); }, [] { return str(""); }, 0, "100101"},
      {"bytes are unsigned", [] { return str("\xff"); }, [] { return str("a"); }, 1, "010011"},
      {"nan vs nan", [] { return dbl(nan_); }, [] { return dbl(nan_); }, 0, "010000"},
      {"nan vs 1.0", [] { return dbl(nan_); }, [] { return dbl(1.0); }, -1, "010000"},
      {"1.0 vs nan", [] { return dbl(1.0); }, [] { return dbl(nan_); }, 1, "010000"},
      {"x = x for x = nan", [] { return shared_nan; }, [] { return shared_nan; }, 0, "010000"},
      {"[|nan|] vs [|nan|]", [] { return farray({nan_}); }, [] { return farray({nan_}); }, 0, "010000"},
      {"float arrays by length", [] { return farray({9.0}); }, [] { return farray({1.0, 2.0}); }, -1, "011100"},
      {"-0.0 vs 0.0", [] { return dbl(-0.0); }, [] { return dbl(0.0); }, 0, "100101"},
      {"constant below non-constant", [] { return Val_int(5); }, [] { return block(0, {Val_int(0)}); }, -1, "011100"},
      {"tags order constructors", [] { return block(1, {Val_int(0)}); }, [] { return block(0, {Val_int(9)}); }, 1, "010011"},
      {"sizes order same tags", [] { return block(0, {Val_int(9)}); }, [] { return block(0, {Val_int(0), Val_int(0)}); }, -1, "011100"},
      {"atoms are equal", [] { return Atom(0); }, [] { return Atom(0); }, 0, "100101"},
      {"lists", [] { return list({1, 2, 3}); }, [] { return list({1, 2, 4}); }, -1, "011100"},
      {"forced lazy vs content", [] { return block(Forward_tag, {str("v")}); }, [] { return str("v"); }, 0, "100101"},
      {"int vs forward of int", [] { return Val_int(3); }, [] { return block(Forward_tag, {Val_int(3)}); }, 0, "100101"},
      {"objects by identity", [] { return block(Object_tag, {Val_int(0), Val_int(7)}); },
       [] { return block(Object_tag, {Val_int(0), Val_int(5)}); }, 1, "010011"},
      {"custom compare", [] { return custom(&ops_a, 1); }, [] { return custom(&ops_a, 2); }, -1, "011100"},
      {"custom unordered", [] { return custom(&ops_a, -1); }, [] { return custom(&ops_a, 5); }, -1, "010000"},
      {"custom kinds differ", [] { return custom(&ops_b, 1); }, [] { return custom(&ops_a, 1); }, 1, "010011"},
      {"outside pointers by address", [] { return (Value)&outside[0]; }, [] { return (Value)&outside[1]; }, -1, "011100"},
  };
  for (const Case& c : cases) {
    Value a = c.a(), b = c.b();
    EXPECT_EQ(Long_val(dovo_compare(a, b)), c.compare) << c.name;
    EXPECT_EQ(partial_results(a, b), c.partial) << c.name;
  }
  EXPECT_EQ(calls_of_other, 0) << "a compare function never sees a block of another kind";
}

TEST_F(Compare, Failures) {
  static Value clos, clos2, abs_, pair1, pair2, none1, none2;
  clos = block(Closure_tag, {Val_int(0)});
  clos2 = block(Closure_tag, {Val_int(0)});
  abs_ = block(Abstract_tag, {Val_int(0)});
  // The second fields differ as well (1 and 2), so the expected exception also shows that the
  // first fields are compared first.
  pair1 = block(0, {clos, Val_int(1)});
  pair2 = block(0, {clos2, Val_int(2)});
  none1 = custom(&ops_none, 1);
  none2 = custom(&ops_none, 2);
  EXPECT_EQ(catch_raise([] { dovo_compare(clos, clos); }), "") << "same word, total mode";
  // Equality must look inside even when both operands are the same word, so the closure is found
  // and raises.
  EXPECT_EQ(catch_raise([] { dovo_equal(clos, clos); }), "Invalid_argument(equal: functional value)");
  EXPECT_EQ(catch_raise([] { dovo_compare(pair1, pair2); }), "Invalid_argument(equal: functional value)");
  EXPECT_EQ(catch_raise([] { dovo_lessthan(abs_, abs_); }), "Invalid_argument(equal: abstract value)");
  EXPECT_EQ(catch_raise([] { dovo_compare(none1, none2); }), "Invalid_argument(equal: abstract value)");
}

// Pairs nested through their first fields: every level pushes one entry.
Value nested(intnat depth) {
  Value v = Val_int(0);
  for (intnat i = 0; i < depth; i++) v = block(0, {v, Val_int(1)});
  return v;
}

TEST_F(Compare, DepthLimits) {
  static Value a, b;
  // This is longer than the 524288 levels that overflow below, so success means the tails used no
  // stack entries.
  const intnat n = 600000;
  a = Val_emptylist;
  b = Val_emptylist;
  for (intnat i = 0; i < n; i++) {
    a = block(0, {Val_int(i), a});
    b = block(0, {Val_int(i), b});
  }
  EXPECT_EQ(dovo_compare(a, b), Val_int(0)) << "tails continue without a push";
  // 524287 levels is the deepest nesting accepted; one more level must fail.
  a = nested(524287);
  b = nested(524287);
  EXPECT_EQ(catch_raise([] { EXPECT_EQ(dovo_compare(a, b), Val_int(0)); }), "");
  a = nested(524288);
  b = nested(524288);
  std::string log = capture_stderr([] {
    uintnat v = dovo_verb_gc;
    // This verbosity bit enables the overflow message. The old value is restored after catch_raise
    // returns, so the raise does not skip it.
    dovo_verb_gc = 4;
    EXPECT_EQ(catch_raise([] { dovo_equal(a, b); }), "Out_of_memory");
    dovo_verb_gc = v;
  });
  EXPECT_EQ(log, "Stack overflow in structural comparison\n");
  EXPECT_EQ(dovo_compare(list({1, 2}), list({1, 2})), Val_int(0)) << "the stack was released";
  // Cycles through last fields are followed without pushes: two cyclic
  // lists that differ somewhere compare without exhausting the stack.
  a = list({1, 1, 1, 1});
  b = list({1, 1, 1, 2});
  // Three steps through field 1 reach the fourth cell, whose tail is then pointed back at the
  // first. The comparison meets 1 against 2 in that cell before it would go round.
  Field(Field(Field(Field(a, 1), 1), 1), 1) = a;
  Field(Field(Field(Field(b, 1), 1), 1), 1) = b;
  EXPECT_EQ(dovo_compare(a, b), Val_int(-1));
  EXPECT_EQ(dovo_equal(a, b), Val_false);
  // Neither variable is registered as a root, so both are cleared before a collection that may
  // free their blocks.
  a = b = Val_unit;
  dovo_gc_full_major(Val_unit);
}

// The count bounds the meaningful values mixed in, and the limit bounds the traversal as a whole.
intnat hash(Value v, intnat count = 10, intnat limit = 100) {
  return Long_val(dovo_hash_univ_param(Val_int(count), Val_int(limit), v));
}

TEST_F(Compare, Hashing) {
  EXPECT_EQ(hash(Val_int(12345)), 12345);
  // The result keeps 30 bits, so it is never negative here even for -1.
  EXPECT_EQ(hash(Val_int(-1)), 0x3FFFFFFF);
  EXPECT_EQ(hash(str("ab")), ('a' * 19 + 'b'));
  EXPECT_EQ(hash(str("ab")), Hash::hash_string("ab", 2)) << "strings hash their bytes only";
  // Tag 0 leaves the hash at 0, field 2 makes it 2, and field 1 gives 2 * 65599 + 1 = 131199.
  EXPECT_EQ(hash(block(0, {Val_int(1), Val_int(2)})), 2 * 65599 + 1) << "tag, then the last field first";
  EXPECT_EQ(hash(block(Forward_tag, {Val_int(9)})), 9);
  EXPECT_EQ(hash(dbl(1.0)), Hash::finish(Hash::mix_double(0, 1.0)));
  EXPECT_EQ(hash(farray({})), 0);
  EXPECT_EQ(hash(block(Abstract_tag, {Val_int(3)})), 0);
  // An object contributes its second field, the identity that comparison also uses.
  EXPECT_EQ(hash(block(Object_tag, {Val_int(0), Val_int(77)})), 77);
  // Only the first 10 meaningful values count: list cells are visited tail
  // first, so the heads of long lists beyond the count do not matter.
  Value l1 = list({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  Value l2 = list({100, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  EXPECT_EQ(hash(l1), hash(l2));
  // With the larger bounds the traversal reaches the differing heads, 1 and 100.
  EXPECT_NE(hash(l1, 100, 1000), hash(l2, 100, 1000));
  // A cyclic value terminates through the limit.
  Value cyc = block(0, {Val_int(1), Val_int(0)});
  Field(cyc, 1) = cyc;
  // The count is far above the limit, so the limit is what ends the walk; no exact hash is
  // expected.
  EXPECT_GE(hash(cyc, 1000000, 1000), 0);
  // The label hash of polymorphic variants, shared with the compilers.
  EXPECT_EQ(Long_val(dovo_hash_variant("")), 0);
  EXPECT_EQ(Long_val(dovo_hash_variant("A")), 'A');
  // Each step multiplies by 223 and adds the next byte: 223 * 97 + 98 = 21729.
  EXPECT_EQ(Long_val(dovo_hash_variant("ab")), 223 * 'a' + 'b');
  EXPECT_EQ(Long_val(dovo_hash_variant("a_long_constructor_name")), Hash::hash_variant("a_long_constructor_name"));
}

}  // namespace
