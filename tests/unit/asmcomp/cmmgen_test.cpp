// The C-- helpers and printer on the shapes they must build and recognise.
#include "asmcomp/cmmgen.h"
#include "asmcomp/compilenv.h"

#include "support.h"
#include "tests/unit/support/state_guard.h"
#include "utils/clflags.h"
#include "utils/misc.h"

namespace asmcomp_test {
namespace {

using namespace Cmm;
using namespace Cmmgen;
using OT = operation_tag;

// Each call makes a new identifier and node with the same stamp. Such terms are compared through
// their printed text; a check that the same node comes back has to hold on to one, as v does
// below.
expr x() { return Cvar(Ident::create_with_stamp("x", 1)); }
expr y() { return Cvar(Ident::create_with_stamp("y", 2)); }
expr op2(OT t, expr a, expr b) { return Cop(op(t), {a, b}); }

TEST(Cmm, MachtypesAndComparisons) {
  // An address takes 4 bytes on the 32-bit target and a float 8.
  EXPECT_EQ(machtype_size({machtype_component::Addr, machtype_component::Float}), 12);
  EXPECT_EQ(machtype_size(machtype_void), 0);
  // Negating a comparison twice, or swapping its operands twice, must give it back. The loop
  // relies on the enumeration having the values 0 to 5.
  for (int i = 0; i < 6; i++) {
    auto c = (comparison)i;
    EXPECT_EQ(invert_comparison(invert_comparison(c)), c);
    EXPECT_EQ(mirror_comparison(mirror_comparison(c)), c);
  }
  EXPECT_EQ(mirror_comparison(comparison::Cne), comparison::Cne);
  EXPECT_EQ(invert_comparison(comparison::Clt), comparison::Cge);
}

TEST(Printcmm, Texts) {
  std::string s;
  {
    // "@?" flushes without ending the line, and the block closes before s is read.
    Format::formatter ppf(s);
    Format::fprintf(ppf, "%a %a@?", Printcmm::print_machtype, machtype_void, Printcmm::print_machtype,
                    machtype{machtype_component::Float, machtype_component::Float});
  }
  EXPECT_EQ(s, "unit float*float");
  EXPECT_EQ(Printcmm::operation_text(Cload(memory_chunk::Word)), "load");
  EXPECT_EQ(Printcmm::operation_text(Cload(memory_chunk::Byte_unsigned)), "load unsigned int8");
  EXPECT_EQ(Printcmm::operation_text(Ccmpa(comparison::Cle)), "<=a");
  // Nested sequences print as one flat list.
  EXPECT_EQ(show(Csequence(Csequence(x(), y()), Csequence(x(), y()))), "(seq x/1 y/2 x/1 y/2)");
  // Constants 0 and 2 share action 0, so their labels are printed together before it.
  EXPECT_EQ(show(Cswitch(x(), {0, 1, 0}, {Cconst_int(5), Cconst_int(6)})),
            "(switch x/1 \ncase 0:case 2: 5\ncase 1: 6)");
  std::string d;
  {
    Format::formatter ppf(d);
    Printcmm::print_data(ppf, {Cstring("a\"b"), Cint(-5), Clabel_address(7)});
    Format::fprintf(ppf, "@?");
  }
  // The string is printed as it is, with its inner quote unescaped.
  EXPECT_EQ(d, "(data string \"a\"b\" int -5 addr L7)");
}

TEST(Cmmgen, TaggedConstants) {
  // Tagging makes n into 2n + 1. For 536870911 that is 1073741823, the largest value a Cconst_int
  // holds; one more gives 1073741825, which needs a Cconst_natint. The negative end is tested the
  // same way.
  EXPECT_EQ(show(tagged_const(536870911)), "1073741823");
  EXPECT_EQ(tagged_const(536870912)->tag, expr_tag::Cconst_natint);
  EXPECT_EQ(show(tagged_const(536870912)), "1073741825");
  EXPECT_EQ(show(tagged_const(-536870912)), "-1073741823");
  EXPECT_EQ(tagged_const(-536870913)->tag, expr_tag::Cconst_natint);
  EXPECT_EQ(show(tagged_const(-536870913)), "-1073741825");
  EXPECT_EQ(show(untag_integer(Cconst_int(7))), "3");
  // Untagging is an arithmetic shift, so -3 becomes -2, rounded down.
  EXPECT_EQ(show(untag_integer(Cconst_int(-3))), "-2");
  expr v = x();
  // Untagging what was just tagged must return the same node, not a copy of it.
  EXPECT_EQ(untag_integer(tag_integer(v)), v);
  // The two shifts merge while their sum stays below the word size: 30 + 1 = 31. In the next check
  // 31 + 1 = 32 is no valid count, so both shifts stay.
  EXPECT_EQ(show(untag_integer(op2(OT::Cor, op2(OT::Casr, x(), Cconst_int(30)), Cconst_int(1)))), "(>>s x/1 31)");
  EXPECT_EQ(show(untag_integer(op2(OT::Cor, op2(OT::Casr, x(), Cconst_int(31)), Cconst_int(1)))),
            "(>>s (>>s x/1 31) 1)");
  expr f = Cconst_float("1.5");
  EXPECT_EQ(unbox_float(box_float(f)), f);
  // The size in words sits above the low 10 bits. A string keeps at least one byte of padding, so
  // 3 characters fit one word and 4 need two.
  EXPECT_EQ(string_header_word(0) >> 10, 1);
  EXPECT_EQ(string_header_word(3) >> 10, 1);
  EXPECT_EQ(string_header_word(4) >> 10, 2);
  EXPECT_EQ(float_array_header_word(0), 254);
  // Sizes whose header passes 31 bits are full words, wrapped as the
  // target's 32-bit word holds them.
  EXPECT_EQ(header_word(0, 1 << 21), (int32_t)0x80000000u);
}

TEST(Cmmgen, Arithmetic) {
  expr v = x();
  EXPECT_EQ(add_constant(v, 0), v);
  // The sum would be 2^30, too large for a Cconst_int, so the addition is left in the code.
  EXPECT_EQ(show(add_one(Cconst_int(1073741823))), "(+ 1073741823 1)");
  EXPECT_EQ(show(add_exprs(op2(OT::Caddi, x(), Cconst_int(3)), op2(OT::Caddi, y(), Cconst_int(4)))),
            "(+ (+ x/1 y/2) 7)");
  // 1073741823 + 5 is out of range too, so the constants are not joined as 3 and 4 are above.
  EXPECT_EQ(show(add_exprs(op2(OT::Caddi, x(), Cconst_int(1073741823)), op2(OT::Caddi, y(), Cconst_int(5)))),
            "(+ (+ x/1 (+ y/2 5)) 1073741823)");
  EXPECT_EQ(show(add_exprs(Cconst_int(2), Cconst_int(3))), "(+ 3 2)");
  EXPECT_EQ(show(subtract_exprs(op2(OT::Caddi, x(), Cconst_int(3)), Cconst_int(5))), "(+ (- x/1 5) 3)");
  EXPECT_EQ(show(subtract_exprs(x(), Cconst_int(5))), "(+ x/1 -5)");
  // Subtracting a constant normally adds its negation, but the negation of -2^30 is out of range,
  // so the subtraction stays.
  EXPECT_EQ(show(subtract_exprs(x(), Cconst_int(-1073741824))), "(- x/1 -1073741824)");
  // 20 + 12 = 32 is not a valid shift count, while 20 + 11 = 31 in the next check is.
  EXPECT_EQ(show(shift_left_exprs(op2(OT::Clsl, x(), Cconst_int(20)), Cconst_int(12))), "(<< (<< x/1 20) 12)");
  EXPECT_EQ(show(shift_left_exprs(op2(OT::Clsl, x(), Cconst_int(20)), Cconst_int(11))), "(<< x/1 31)");
  EXPECT_EQ(show(checked_div_mod(OT::Cdivi, x(), Cconst_int(7), Debuginfo::none)), "(/ x/1 7)");
  {
    counters_scope counters;
    EXPECT_EQ(show(checked_div_mod(OT::Cdivi, x(), Cconst_int(0), Debuginfo::none)),
              "(if 0 (/ x/1 0) (raise \"dovo_bucket_Division_by_zero\"))");
    // The divisor is used twice, in the test and in the division, so it is bound first and the
    // load happens once. Its stamp 1001 is the first one drawn under counters_scope.
    EXPECT_EQ(show(checked_div_mod(OT::Cdivi, x(), Cop(Cload(memory_chunk::Word), {y()}), Debuginfo::none)),
              "(let divisor/1001 (load y/2) (if divisor/1001 (/ x/1 divisor/1001) (raise \"dovo_bucket_Division_by_zero\")))");
  }
  test_support::Settings_guard settings;
  // In fast mode the zero test is left out. The guard must be in place before the flag changes.
  Clflags::fast = true;
  EXPECT_EQ(show(checked_div_mod(OT::Cdivi, x(), y(), Debuginfo::none)), "(/ x/1 y/2)");
}

TEST(Cmmgen, LetBinding) {
  counters_scope counters;
  int calls = 0;
  auto body = [&](expr e) {
    calls++;
    return e;
  };
  expr v = x();
  EXPECT_EQ(let_bind("a", v, body), v);
  // A variable can be repeated freely and is passed through, but a float constant is bound to a
  // name.
  EXPECT_EQ(let_bind("a", Cconst_float("2.0"), body)->tag, expr_tag::Clet);
  EXPECT_EQ(let_bind_nonvar("a", v, body)->tag, expr_tag::Clet);
  // The body has to run exactly once for each binding, or the terms it builds would appear twice.
  EXPECT_EQ(calls, 3);
}

TEST(Cmmgen, ElementAddresses) {
  expr b = Cvar(Ident::create_with_stamp("b", 3));
  // Indexes are tagged, so the constant 1 is element 0, and 7 is element 3, at 3 * 4 = 12 or 3 * 8
  // = 24 bytes.
  EXPECT_EQ(element_address(2, b, Cconst_int(1)), b);
  EXPECT_EQ(show(element_address(2, b, Cconst_int(7))), "(+a b/3 12)");
  EXPECT_EQ(show(element_address(3, b, Cconst_int(7))), "(+a b/3 24)");
  // The tag is removed through the offset: (x + 5 - 1) * 4 is (x << 2) + 16, with no separate
  // untagging.
  EXPECT_EQ(show(element_address(3, b, op2(OT::Caddi, x(), Cconst_int(5)))), "(+a (+a b/3 (<< x/1 2)) 16)");
  EXPECT_EQ(show(element_address(2, b, x())), "(+a (+a b/3 (<< x/1 1)) -2)");
  EXPECT_EQ(show(field_addr(b, 3)), "(+a b/3 12)");
  // The index of the largest constant: i * 8 does not fit 32 bits; the
  // offset wraps as the target's address arithmetic does, as a full word.
  expr far = element_address(3, b, Cconst_int(1073741823));
  ASSERT_EQ(far->args[1]->tag, expr_tag::Cconst_natint);
  // Element 536870911 times 8 is 2^32 - 8, which wraps to -8.
  EXPECT_EQ(far->args[1]->n, -8);
}

TEST(Cmmgen, UnitResults) {
  expr e = Cop(Capply(machtype_addr, Debuginfo::none), {x()});
  EXPECT_EQ(show(drop_unit_result(Csequence(e, Cconst_pointer(1)))), show(e));
  // The pointer 3 is not the unit value, so it is kept and followed by an empty result.
  EXPECT_EQ(show(drop_unit_result(Cconst_pointer(3))), "(seq 3a [])");
  expr ex = Cexit(3, {});
  // An exit never returns, so it has no result to drop.
  EXPECT_EQ(drop_unit_result(ex), ex);
  EXPECT_EQ(show(drop_unit_result(Cloop(x()))), "(seq (loop x/1) [])");
  // The application needs no wrapper; its result type is changed to unit instead.
  EXPECT_EQ(show(drop_unit_result(e)), "(app x/1 unit)");
}

// A function met twice under one label (a closure copied by inlining) is
// translated once; the constant closures are emitted before the constants.
TEST(Cmmgen, FunctionsAreTranslatedOncePerLabel) {
  counters_scope counters;
  Compilenv::reset(std::nullopt, "T");
  Ident::t* p = Ident::create_with_stamp("p", 1);
  Clambda::ufunction f{"dovoT__f_1", 1, {p}, Clambda::Uvar(p)};
  // Two copies of one closure in nested sequences, with a string after them, so that both sharing
  // and order can be checked.
  Clambda::uterm u = Clambda::Usequence(Clambda::Uclosure({f}, {}),
                                        Clambda::Usequence(Clambda::Uclosure({f}, {}),
                                                           Clambda::Uconst(Lambda::Const_immstring("s"))));
  std::vector<phrase> ps = unit_phrases(0, u);
  int functions = 0;
  for (const phrase& ph : ps) functions += ph.tag == phrase_tag::Cfunction && ph.fun.fun_name == "dovoT__f_1";
  EXPECT_EQ(functions, 1);
  ASSERT_EQ(ps.size(), 6u);  // global block, two closures, the string, f, entry
  // A sequence translates its second member first: the string takes the
  // first symbol, the inner closure the second, the outer one the third.
  EXPECT_EQ(ps[1].data[1].s, "dovoT__2");
  EXPECT_EQ(ps[2].data[1].s, "dovoT__3");
  EXPECT_EQ(ps[3].data[1].s, "dovoT__1");
  EXPECT_EQ(ps[5].fun.fun_name, "dovoT__entry");
  // Nothing may be left over here, or it would leak into the next unit translated.
  EXPECT_TRUE(cells.immstring_labels.empty());
  EXPECT_TRUE(cells.pending_constants.empty());
}

TEST(Cmmgen, NoCurryingFunctionBelowArityTwo) {
  EXPECT_THROW(curry_function(0), Misc::Fatal_error);
  EXPECT_THROW(curry_function(1), Misc::Fatal_error);
  // Arity 2 gives two phrases, while the tupled form needs just one.
  EXPECT_EQ(curry_function(2).size(), 2u);
  EXPECT_EQ(curry_function(-2).size(), 1u);
}

TEST(Cmmgen, LargeBlocksGoThroughTheRuntime) {
  counters_scope counters;
  // Keeps the index as args[1], which the loop below reads back.
  auto set = [](expr blk, expr i, expr v) { return Cop(Cstore(memory_chunk::Word), {blk, i, v}); };
  std::vector<expr> fields(256, Cconst_int(1));
  // 256 fields is the largest block allocated inline; the one added below takes it past that
  // limit.
  EXPECT_EQ(alloc_block(set, 0, 256, fields)->tag, expr_tag::Cop);
  fields.push_back(Cconst_int(1));
  expr big = alloc_block(set, 0, 257, fields);
  ASSERT_EQ(big->tag, expr_tag::Clet);
  EXPECT_EQ(big->e1->op.name, "dovo_alloc");
  expr s = big->e2;
  int count = 0;
  for (; s->tag == expr_tag::Csequence; s = s->e2) {
    // Indexes passed to the setter are tagged, so field 0 is 1, field 1 is 3 and field n is 2n +
    // 1.
    EXPECT_EQ(s->e1->args[1]->n, 2 * count + 1);
    count++;
  }
  EXPECT_EQ(count, 257);
  // After the 257 stores the chain ends in the variable bound to the new block, which is the value
  // of the whole expression.
  EXPECT_EQ(s->tag, expr_tag::Cvar);
  EXPECT_EQ(show(alloc_block(set, 0, 0, {})), "(alloc 0)");
}

}  // namespace
}  // namespace asmcomp_test
