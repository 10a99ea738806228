// The match analyses on hand-built matchings: the non-exhaustive warning
// with its exact counter-example, all-guarded and fragile matchings, unused
// cases and unused or-pattern alternatives, and variant pressure.
#include <chrono>

#include <gtest/gtest.h>

#include "tests/unit/typing/parmatch_support.h"
#include "typing/types/btype.h"

using namespace parmatch_test;
namespace P = Parmatch;

namespace {

// Feeds hand-built matchings to the match checks and compares the exact warnings written to
// standard error, along with the Total or Partial answer. partial_text runs check_partial at the
// fixed location from here(), and the function partial builds the text expected for that location.
// Tests of check_unused instead give patterns their own positions, so the printed characters show
// which one was reported. Warning letters are switched through Warnings::parse_options, upper case
// on and lower case off. The last tests cover row closing, large inputs and the agreement of two
// ways of finding minimal rows.
struct ParmatchCheck : Parmatch_test {
  // l is a copy, so Location::none stays untouched. Positions 10 and 20 are the ones in
  // "Characters 10-20".
  Location::t here() {
    Location::t l = Location::none;
    l.loc_start.pos_cnum = 10;
    l.loc_end.pos_cnum = 20;
    l.loc_ghost = false;
    return l;
  }
  // The text check_partial prints and its answer.
  std::string partial_text(const case_list& cs, partial* answer = nullptr) {
    // Callers that need only the text leave answer null.
    partial a = partial::Total;
    std::string err = stderr_of([&] { a = P::check_partial(here(), cs); });
    if (answer) *answer = a;
    return err;
  }
  std::string example(const pattern_list& ps) { return partial_text(cases(ps)); }
  // Stands for a when clause. Its condition and body are left unset; it serves only to make a case
  // count as guarded, where a null expression means no guard.
  const expression* guard() {
    auto* e = Arena::make<expression>();
    e->exp_desc.tag = expression_tag::Texp_when;
    e->exp_loc = Location::none;
    e->exp_type = Predef::unit_type;
    e->exp_env = env;
    return e;
  }
};

// This function hides the type of the same name in the code below, which is why the tests there
// write enum partial for the type.
std::string partial(const std::string& example) {
  return "Characters 10-20:\nWarning P: this pattern-matching is not exhaustive.\n"
         "Here is an example of a value that is not matched:\n" + example + "\n";
}

TEST_F(ParmatchCheck, CounterExamples) {
  const pattern* wi = any(Predef::int_type);
  const pattern* wl = any(lst.type);
  // The last list names the tags that carry an argument, so the example shows b with a wildcard
  // and c bare.
  type_expr* closed = variant_type_of({"a", "b", "c"}, true, {"b"});
  type_expr* open = variant_type_of({"a"}, false);
  // Each example must be a value that no row matches. Integers 0 and 1 lead to 2, but 1 and 2 lead
  // to 0. Strings or arrays of lengths 0 and 1 lead to length 2. For the tuples, 1 is covered for
  // every first component and 0 only with A, so the missing value pairs another constructor with
  // 0.
  struct row {
    const char* what;
    pattern_list ps;
    const char* text;
  } table[] = {
      {"constructors", {c("A")}, "(D _|B _|C)"},
      {"one missing", {c("A"), c("B", {wi}), c("C")}, "D _"},
      {"constructor argument", {c("A"), c("B", {cint(0)}), c("C"), c("D", {wi})}, "B 1"},
      {"integers", {cint(0), cint(1)}, "2"},
      {"integers from zero", {cint(1), cint(2)}, "0"},
      {"strings", {cstring(""), cstring("x")}, "\"**\""},
      {"floats", {cfloat("0.0")}, "1."},
      {"arrays", {array({}), array({wi})}, "[| _ ; _ |]"},
      {"lists", {nil(), cons(wi, nil())}, "_::_::_"},
      {"list elements", {nil(), cons(cint(1), wl)}, "0::_"},
      {"tuples", {tuple({c("A"), cint(0)}), tuple({any(t.type), cint(1)})}, "((D _|B _|C), 0)"},
      {"records", {record({{"a", cint(0)}})}, "{a=1}"},
      {"or-patterns", {or_(c("A"), c("C")), c("B", {wi})}, "D _"},
      {"nested", {construct(opt, "Some", {c("A")}), construct(opt, "None")}, "Some (D _|B _|C)"},
      {"closed variants", {variant("a", closed)}, "(`b _|`c)"},
      {"open variants", {variant("a", open)}, "`AnyExtraTag"},
      {"aliases", {alias(c("A"), "x"), c("B", {wi}), c("C")}, "D _"},
  };
  for (const auto& r : table) EXPECT_EQ(example(r.ps), partial(r.text)) << r.what;
}

TEST_F(ParmatchCheck, CharactersAndExhaustiveMatchings) {
  pattern_list ps;
  // The loop stops at y, leaving z as the one missing lower-case letter. Once z is added, the
  // example moves on to A.
  for (char ch = 'a'; ch < 'z'; ++ch) ps.push_back(cchar(ch));
  EXPECT_EQ(example(ps), partial("'z'"));
  ps.push_back(cchar('z'));
  EXPECT_EQ(example(ps), partial("'A'"));
  enum partial a;
  EXPECT_EQ(partial_text(cases({c("A"), c("B", {any(Predef::int_type)}), c("C"), c("D", {any(Predef::int_type)})}), &a), "");
  EXPECT_EQ(a, partial::Total);
  // A matching without cases is answered Partial but prints nothing.
  EXPECT_EQ(partial_text(cases({}), &a), "");
  EXPECT_EQ(a, partial::Partial);
  // Exceptions never form a complete signature.
  Ident::t* e = Ident::create_fresh("E");
  const constructor_description* ed = Datarepr::exception_description(Path::Pident(e), {});
  pattern_desc d;
  d.tag = pattern_tag::Tpat_construct;
  d.cstr = ed;
  EXPECT_EQ(example({mk(d, Predef::exn_type)}), partial("*exception*"));
}

TEST_F(ParmatchCheck, GuardsAndDisabledWarning) {
  enum partial a;
  // The guarded wildcard does not make the matching total, since its guard may fail. Warning X is
  // printed in place of the counter-example.
  case_list guarded{{c("A"), guard()}, {any(t.type), guard()}};
  EXPECT_EQ(partial_text(guarded, &a),
            "Characters 10-20:\nWarning X: bad style, all clauses in this pattern-matching are guarded.\n");
  EXPECT_EQ(a, partial::Partial);
  // The guarded B is left out of the analysis, so B appears as missing next to D, and the note
  // says a guarded clause may still match.
  case_list some{{c("A"), nullptr}, {c("B", {any(Predef::int_type)}), guard()}, {c("C"), nullptr}};
  EXPECT_EQ(partial_text(some), partial("(D _|B _)\n(However, some guarded clause may match this value.)"));
  // Every constructor is named, but one only under a guard, another only
  // with a refutable argument: neither completes the signature.
  case_list under_guard{{c("A"), nullptr}, {c("B", {any(Predef::int_type)}), guard()},
                        {c("C"), nullptr}, {c("D", {any(Predef::int_type)}), nullptr}};
  EXPECT_EQ(partial_text(under_guard), partial("B _\n(However, some guarded clause may match this value.)"));
  EXPECT_EQ(example({c("A"), c("B", {cint(1)}), c("C"), c("D", {any(Predef::int_type)})}), partial("B 0"));
  // An error-enabled letter counts the warning for the end of the unit.
  Warnings::parse_options(true, "P");
  partial_text(cases({c("A")}));
  EXPECT_EQ(Warnings::cells.nerrors, 1);
  Warnings::parse_options(false, "p");
  // With P off, even a lone wildcard is answered Partial, so Partial does not prove here that a
  // value is missed.
  EXPECT_EQ(partial_text(cases({any(t.type)}), &a), "");
  EXPECT_EQ(a, partial::Partial);
}

TEST_F(ParmatchCheck, FragileMatchings) {
  Warnings::parse_options(false, "E");
  std::string fragile = "Characters 10-20:\nWarning E: this pattern-matching is fragile.\n"
                        "It will remain exhaustive when constructors are added to type t.\n";
  // The wildcard stands for D, B and C and would silently take in a constructor added later.
  // Naming all four constructors, as below, brings no warning.
  EXPECT_EQ(example({c("A"), any(t.type)}), fragile);
  EXPECT_EQ(example({construct(opt, "None"), any(opt.type)}), "");  // option is not extendable
  EXPECT_EQ(example({c("A"), c("B", {any(Predef::int_type)}), c("C"), c("D", {any(Predef::int_type)})}), "");
  Warnings::parse_options(false, "e");
  EXPECT_EQ(example({c("A"), any(t.type)}), "");
}

TEST_F(ParmatchCheck, UnusedCasesAndAlternatives) {
  auto unused = [this](const pattern_list& ps) { return stderr_of([&] { P::check_unused(env, cases(ps)); }); };
  // A pattern given position 5 is reported as characters 5-6, so the other patterns get different
  // numbers to be told apart.
  const std::string match5 = "Characters 5-6:\nWarning U: this match case is unused.\n";
  EXPECT_EQ(unused({any(t.type, 1), c("A", {}, 5)}), match5);
  EXPECT_EQ(unused({c("A", {}, 1), c("C", {}, 2), c("A", {}, 5)}), match5);
  // The second alternative of A | A.
  EXPECT_EQ(unused({or_(c("A", {}, 3), c("A", {}, 5), 1)}), "Characters 5-6:\nWarning U: this sub-pattern is unused.\n");
  // (A | B, C | D) after (A, _): only the alternative A is unused.
  const pattern* wt = any(t.type);
  const pattern* wi = any(Predef::int_type);
  // After (A, _), nothing starting with A is left for the second row, while B still reaches both C
  // and D. Only the alternative at 5 is therefore unused.
  const pattern* ab = or_(c("A", {}, 5), c("B", {wi}, 6), 4);
  const pattern* cd = or_(c("C", {}, 7), c("D", {wi}, 8), 9);
  EXPECT_EQ(unused({tuple({c("A"), wt}, 1), tuple({ab, cd}, 3)}),
            "Characters 5-6:\nWarning U: this sub-pattern is unused.\n");
  // A case after a guarded catch-all is not reported.
  EXPECT_EQ(stderr_of([&] { P::check_unused(env, {{any(t.type), guard()}, {c("A", {}, 5), nullptr}}); }), "");
  // Ghost alternatives are never reported.
  pattern_desc o;
  // The same A | A shape as the one reported above, but its alternatives are given no position.
  o.tag = pattern_tag::Tpat_or;
  o.sub = c("A");
  o.sub2 = c("A");
  EXPECT_EQ(unused({mk(o, t.type, 1)}), "");
  Warnings::parse_options(false, "u");
  EXPECT_EQ(unused({any(t.type), c("A", {}, 5)}), "");
}

TEST_F(ParmatchCheck, VariantPressureClosesRowsUndoably) {
  // [`a | `b] matched by `a and `b in a row still open: closing the row
  // makes the matching exhaustive.
  // A tag no pattern matched (`c) becomes absent.
  row_field_list fs{{"a", Reither(true, {}, true, new_row_field_cell())},
                    {"b", Reither(true, {}, true, new_row_field_cell())},
                    {"c", Reither(true, {}, false, new_row_field_cell())}};
  type_expr* ty = Ctype::new_type(Tvariant(make_row(fs, typing_test::var(), false, false, nullptr)));
  // Taken after the type is built and before the pressure, so that backtrack undoes the closing
  // alone.
  Btype::snapshot snap = Btype::take_snapshot();
  P::variant_pressure(env, {variant("a", ty), variant("b", ty)});
  const row_desc* row = Btype::row_representative(Btype::representative(ty)->desc->row());
  EXPECT_TRUE(row->row_closed);
  EXPECT_EQ(Btype::row_field_of_label("c", row)->tag, row_field_tag::Rabsent);
  EXPECT_EQ(Btype::row_field_of_label("a", row)->tag, row_field_tag::Reither);
  Btype::backtrack(snap);
  // The row is fetched again through the representatives, because the pointer obtained before the
  // backtrack may belong to the undone state.
  row = Btype::row_representative(Btype::representative(ty)->desc->row());
  EXPECT_FALSE(row->row_closed);
  EXPECT_EQ(Btype::row_field_of_label("c", row)->tag, row_field_tag::Reither);
}

TEST_F(ParmatchCheck, LargeMatchingsStayFast) {
  // 2,000 constant constructors, and 200 rows of 8-column tuples.
  Ident::t* id = Ident::create_fresh("big");
  auto* decl = Arena::make<type_declaration>();
  decl->type_arity = 0;
  decl->type_manifest = nullptr;
  decl->type_kind.tag = type_kind_tag::Type_variant;
  for (int i = 0; i < 2000; ++i) decl->type_kind.constructors.push_back({"K" + std::to_string(i), {}});
  // Registers the declaration in the fixture's environment, the one check_unused receives below.
  env = Env::add_type_by_ident(id, decl, env);
  // The constructors are filled in afterwards because their descriptions need the type itself.
  variant_type big{typing_test::constr(Path::Pident(id)), {}};
  big.cstrs = Datarepr::constructor_descriptions(big.type, decl->type_kind.constructors, Asttypes::private_flag::Public);
  pattern_list ps;
  for (const auto& [n, d] : big.cstrs) ps.push_back(construct(big, n));
  // The timings are only printed. The test fails on a wrong answer or unexpected text, not on a
  // slow run.
  auto t0 = std::chrono::steady_clock::now();
  enum partial a;
  EXPECT_EQ(partial_text(cases(ps), &a), "");
  EXPECT_EQ(a, partial::Total);
  EXPECT_EQ(stderr_of([&] { P::check_unused(env, cases(ps)); }), "");
  auto t1 = std::chrono::steady_clock::now();
  pattern_list rows;
  for (int i = 0; i < 200; ++i) {
    pattern_list cols;
    // Row i has the constant i in column i % 8 and wildcards elsewhere, so row 9 has 9 in column
    // 1. The constants all differ, so no row covers another.
    for (int j = 0; j < 8; ++j) cols.push_back(j == i % 8 ? cint(i) : any(Predef::int_type));
    rows.push_back(tuple(cols));
  }
  partial_text(cases(rows), &a);
  stderr_of([&] { P::check_unused(env, cases(rows)); });
  auto t2 = std::chrono::steady_clock::now();
  auto ms = [](auto d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); };
  std::printf("2000 constructors: %lld ms; 200 rows of 8 columns: %lld ms\n", static_cast<long long>(ms(t1 - t0)),
              static_cast<long long>(ms(t2 - t1)));
  // 200 constants cannot exhaust the integers: a tuple holding 200 in every column matches no row.
  EXPECT_EQ(a, partial::Partial);
}

}  // namespace

namespace {

// The head index of the minimal rows leaves out only comparisons that are
// false: its result is minimal_elements' on every table, on the tables of a
// few rows (every pair compared) and the longer ones (the index used).
TEST_F(ParmatchCheck, MinimalRowsAsMinimalElements) {
  const pattern* w = any(t.type);
  const pattern* wi = any(Predef::int_type);
  // The tables mix repeated rows, wildcards, variables, aliases, or-patterns and two-column rows,
  // and include one without rows.
  std::vector<P::matrix> tables = {
      {{c("A")}, {c("C")}, {c("A")}, {c("B", {wi})}, {c("B", {cint(1)})}, {c("B", {wi})}},
      {{c("A")}, {w}, {c("C")}, {var("x", t.type)}, {c("A")}},
      {{alias(c("A"), "x")}, {c("A")}, {or_(c("A"), c("C"))}, {c("C")}, {alias(w, "y")}, {c("D", {wi})}},
      {{cint(1)}, {cint(2)}, {cint(1)}, {or_(cint(2), cint(3))}, {cint(3)}, {wi}, {cint(4)}},
      {{c("A"), cint(0)}, {c("A"), wi}, {w, cint(0)}, {c("C"), cint(1)}, {c("C"), cint(1)}},
      {},
  };
  // Tables 0, 2 and 3 are repeated three times, giving 18, 18 and 21 rows. Each long table is
  // built apart and then appended, so the indices of the earlier ones stay valid.
  for (std::size_t k : {0, 2, 3}) {
    P::matrix longer;
    for (int copies = 0; copies < 3; ++copies) longer.insert(longer.end(), tables[k].begin(), tables[k].end());
    tables.push_back(longer);
  }
  // Rows compare by pattern pointer and position, so both functions must keep the same one of
  // several equivalent rows, in the same order.
  for (std::size_t i = 0; i < tables.size(); ++i)
    EXPECT_EQ(P::minimal_rows(tables[i]), P::minimal_elements(P::less_general_rows, tables[i])) << "table " << i;
}

}  // namespace
