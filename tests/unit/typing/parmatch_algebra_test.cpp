// The pattern algebra and the matrix primitives on hand-built patterns:
// generality, compatibility, upper bounds and minimal elements on a table of
// pairs, head rebuilding, constructor completion, grouping, and the printer.
#include <gtest/gtest.h>

#include "tests/unit/typing/parmatch_support.h"

using namespace parmatch_test;
namespace P = Parmatch;

namespace {

struct ParmatchAlgebra : Parmatch_test {};

TEST_F(ParmatchAlgebra, RelationsOnPairs) {
  const pattern* w = any(t.type);
  const pattern* unit_like = tuple({});  // a type with a single value
  struct row {
    const pattern *p, *q;
    bool less_general, compatible;
  } table[] = {
      {w, c("A"), true, true},
      {w, c("B", {cint(1)}), true, true},
      {c("A"), w, false, true},                          // t has more than one value
      {unit_like, any(unit_like->pat_type), true, true},  // by the usefulness fallback
      {cint(1), cint(2), false, false},
      {c("B", {var("x", Predef::int_type)}), c("B", {any(Predef::int_type)}), true, true},
      {c("A"), c("C"), false, false},
      {array({any(Predef::int_type)}), array({}), false, false},
      {or_(c("A"), c("C")), c("C"), true, true},         // or-pattern on the left: fallback
      {c("C"), or_(c("A"), c("C")), false, true},
      {alias(c("A"), "x"), c("A"), true, true},
      {cons(w, w), cons(cint(1), nil()), true, true},
      {record({{"a", cint(1)}}), record({{"b", cint(2)}}), false, true},
      {record({{"a", cint(1)}}), record({{"a", cint(1)}, {"b", cint(2)}}), true, true},
      {cfloat("1.0"), cfloat("1."), false, false},       // structural on the text
  };
  for (const auto& r : table) {
    SCOPED_TRACE(show(r.p) + " / " + show(r.q));
    EXPECT_EQ(P::less_general(r.p, r.q), r.less_general);
    EXPECT_EQ(P::compatible(r.p, r.q), r.compatible);
  }
  EXPECT_TRUE(P::less_general_rows(P::pattern_list{w}, P::pattern_list{c("A"), c("C")}));  // extra elements ignored
  EXPECT_THROW(P::compatible_rows(P::pattern_list{w}, P::pattern_list{w, w}), Assert_failure);
}

TEST_F(ParmatchAlgebra, UpperBounds) {
  const pattern* w = any(t.type);
  EXPECT_EQ(show(P::upper_bound(c("B", {w}), c("B", {cint(3)}))), "B 3");
  EXPECT_THROW(P::upper_bound(c("A"), c("C")), P::Empty);
  EXPECT_EQ(show(P::upper_bound(or_(c("A"), c("C")), c("C"))), "C");
  const pattern* ac = or_(c("A"), c("C"));
  EXPECT_EQ(P::upper_bound(ac, w), ac);
  EXPECT_EQ(show(P::upper_bound(var("x", t.type), c("A"))), "A");
  EXPECT_EQ(show(P::upper_bound(record({{"a", cint(1)}}), record({{"b", cint(2)}}))), "{a=1; b=2}");
  EXPECT_THROW(P::upper_bound(array({w}), array({})), P::Empty);
  // A tuple of or-patterns against a tuple: the bound keeps both alternatives.
  const pattern* b = P::upper_bound(tuple({ac, w}), tuple({w, cint(1)}));
  EXPECT_EQ(show(b), "((A|C), 1)");
  EXPECT_EQ(P::upper_bound_rows(P::pattern_list{w, c("A")}, P::pattern_list{c("C")}).size(), 1u);
}

TEST_F(ParmatchAlgebra, MinimalElements) {
  const pattern* w = any(t.type);
  pattern_list a{c("A")}, wild{w}, b{c("C")}, wild2{any(t.type)};
  auto m = P::minimal_elements(P::less_general_rows, P::matrix{a, wild, b});
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0], wild);
  m = P::minimal_elements(P::less_general_rows, P::matrix{wild, wild2});
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0][0], wild2[0]);  // of mutually dominating rows the last stays
  m = P::minimal_elements(P::less_general_rows, P::matrix{a, b});
  EXPECT_EQ(m.size(), 2u);
}

TEST_F(ParmatchAlgebra, NormaliseAndRebuild) {
  const pattern* pair = P::normalize_pat(tuple({cint(1), cint(2)}));
  auto r = P::set_args(pair, {c("A"), c("C"), c("D", {cint(4)})});
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(show(r[0]), "(A, C)");
  EXPECT_EQ(show(r[1]), "D 4");
  EXPECT_EQ(show(P::normalize_pat(alias(c("B", {cint(1)}), "x"))), "B _");
  EXPECT_EQ(P::normalize_pat(var("x", t.type))->pat_desc.tag, pattern_tag::Tpat_any);
  EXPECT_THROW(P::normalize_pat(or_(c("A"), c("C"))), Misc::Fatal_error);
  EXPECT_THROW(P::set_args(pair, {c("A")}), Misc::Fatal_error);
  // Mutable fields of a rebuilt record become wildcards.
  const pattern* rec = P::normalize_pat(record({{"a", cint(1)}, {"b", cint(2)}}));
  EXPECT_EQ(show(P::set_args_mutable_wildcards(rec, {cint(5), cint(6)})[0]), "{a=5}");
  EXPECT_EQ(show(P::set_args(rec, {cint(5), cint(6)})[0]), "{a=5; b=6}");
  auto all = P::all_record_args({{labels[1].second, cint(7)}});
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].second, P::wildcard);
  EXPECT_EQ(P::wildcards(-1).size(), 0u);
}

TEST_F(ParmatchAlgebra, CompleteConstructorsAndMissingTags) {
  auto cs = P::complete_constr(c("A"), {t["A"]->cstr_tag});
  std::vector<std::string> names;
  for (const auto* d : cs) names.push_back(P::constructor_name(d->cstr_tag, t.type, env) + "/" + std::to_string(d->cstr_arity));
  EXPECT_EQ(names, (std::vector<std::string>{"D/1", "B/1", "C/0"}));
  auto tags = P::missing_tags(3, 2, {{constructor_tag_kind::Cstr_constant, 0, nullptr}, {constructor_tag_kind::Cstr_block, 1, nullptr}});
  ASSERT_EQ(tags.size(), 3u);
  EXPECT_TRUE(tags[0].kind == constructor_tag_kind::Cstr_block && tags[0].n == 0);
  EXPECT_TRUE(tags[1].kind == constructor_tag_kind::Cstr_constant && tags[1].n == 2);
  EXPECT_TRUE(tags[2].kind == constructor_tag_kind::Cstr_constant && tags[2].n == 1);
  EXPECT_THROW(P::complete_constr(cint(1), {}), Misc::Fatal_error);
}

TEST_F(ParmatchAlgebra, MatrixPrimitives) {
  const pattern* w = any(t.type);
  // Groups A and B of the column (A, _, B, A): the wildcard row's rest first.
  P::matrix pss{{c("A"), cint(1)}, {w, cint(2)}, {c("C"), cint(3)}, {c("A"), cint(4)}};
  auto groups = P::split_by_heads(P::column_head(P::wildcard, pss), pss);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(show(groups[0].first), "A");
  EXPECT_EQ(show(groups[1].first), "C");
  std::string rows;
  for (const auto& r : groups[0].second) rows += show(r[0]);
  EXPECT_EQ(rows, "241");
  // Specialisation stops at an empty row, the default matrix skips it.
  P::matrix with_empty{{c("A")}, {}, {w}};
  EXPECT_EQ(P::specialize_matrix(c("A"), with_empty).size(), 1u);
  EXPECT_EQ(P::default_matrix(with_empty).size(), 1u);
  // A record column is discriminated by every label met, in label order.
  P::matrix recs{{record({{"b", cint(1)}})}, {record({{"a", cint(2)}})}};
  const pattern* h = P::column_head(P::wildcard, recs);
  ASSERT_EQ(h->pat_desc.fields.size(), 2u);
  EXPECT_EQ(h->pat_desc.fields[0].first->lbl_pos, 0);
  // Floats equal as numbers share a head; a full column of characters is a
  // complete signature, a column of integers never.
  EXPECT_TRUE(P::same_head(cfloat("1.0"), cfloat("1.")));
  EXPECT_FALSE(P::same_head(cfloat("nan"), cfloat("nan")));
  P::matrix chars, ints;
  for (int i = 0; i < 256; ++i) chars.push_back({cchar(static_cast<char>(i))});
  for (int i = 0; i < 4; ++i) ints.push_back({cint(i)});
  EXPECT_TRUE(P::full_match(false, P::split_by_heads(P::wildcard, chars)));
  EXPECT_FALSE(P::full_match(false, P::split_by_heads(P::wildcard, ints)));
  EXPECT_THROW(P::full_match(false, {}), Misc::Fatal_error);
  // Weakening replaces the last pattern of rows not headed by a wildcard.
  auto weak = P::weaken_rows({{c("A"), c("C")}, {w, c("C")}});
  EXPECT_EQ(weak[0][1], P::zero_pattern);
  EXPECT_EQ(show(weak[1][1]), "C");
}

TEST_F(ParmatchAlgebra, Printer) {
  const pattern* w = any(t.type);
  struct row {
    const pattern* p;
    const char* text;
  } table[] = {
      {cons(cint(1), cons(cint(2), nil())), "1::2::[]"},
      {construct(opt, "Some", {cons(cint(1), any(lst.type))}), "Some (1::_)"},
      {cons(cons(cint(1), nil()), nil()), "(1::[])::[]"},
      {record({{"a", w}, {"b", w}}), "{}"},
      {record({{"a", cint(1)}, {"b", w}}), "{a=1}"},
      {or_(c("A"), or_(c("C"), c("B", {w}))), "(A|C|B _)"},
      {or_(or_(c("A"), c("C")), c("D", {w})), "(A|C|D _)"},
      {array({w, w}), "[| _ ; _ |]"},
      {cchar('\n'), "'\\n'"},
      {cstring("a\"b"), "\"a\\\"b\""},
      {constant(Asttypes::constant::of_int64(5), Predef::int64_type), "5L"},
      {constant(Asttypes::constant::of_int32(5), Predef::int32_type), "5l"},
      {constant(Asttypes::constant::of_nativeint(5), Predef::nativeint_type), "5n"},
      {c("D", {c("B", {cint(1)})}), "D (B 1)"},
      {variant("foo", variant_type_of({"foo"}, true, {"foo"}), cint(1)), "`foo 1"},
  };
  for (const auto& r : table) EXPECT_EQ(show(r.p), r.text);
  const pattern* x = alias(c("A"), "x");
  EXPECT_EQ(show(x), "(A as " + Ident::to_string(x->pat_desc.id) + ")");
}

TEST_F(ParmatchAlgebra, LongChainsCostNoStack) {
  // An or-pattern of 50,000 alternatives nested to the right.
  const pattern* p = cint(0);
  for (int i = 1; i < 50000; ++i) p = or_(cint(i), p);
  EXPECT_TRUE(P::compatible(p, cint(0)));
  EXPECT_EQ(P::specialize_matrix(cint(7), {{p}}).size(), 1u);
  EXPECT_EQ(P::split_by_heads(P::wildcard, {{p}}).size(), 50000u);
}

}  // namespace
