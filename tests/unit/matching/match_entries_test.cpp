// The entries that the table of sources does not reach through its small
// translation: tupled parameters and the splitting of tuple patterns.
#include <gtest/gtest.h>

#include "tests/unit/matching/match_support.h"

namespace {

using namespace matching_test;

struct Entries : Match_test {
  // The cases of the first binding's function, with their translated
  // actions.
  Matching::clause_list cases(const std::string& text) {
    Typedtree::structure str;
    typing_test::stderr_of([&] { str = type(text); });
    for (const Typedtree::structure_item* it : str)
      if (it->tag == Typedtree::structure_item_tag::Tstr_value)
        return translator().cases(it->bindings[0].second->exp_desc.cases);
    return {};
  }
};

// Each parameter is a column of its own: the tuple is never built, and the
// failure of a partial function is the Match_failure of its location.
TEST_F(Entries, TupledParametersAreColumns) {
  Matching::clause_list cs = cases("let f = function (0, _) -> 0 | (_, 1) -> 1\n");
  Matching::row_clause_list rows;
  for (const auto& [p, a] : cs) rows.emplace_back(Matching::split_tuple_pattern(2, p), a);
  std::vector<Ident::t*> params{Ident::create_with_stamp("param", 900), Ident::create_with_stamp("param", 901)};
  Location::input_name = "t.ml";
  Lambda::exit_counter = 0;
  term t = Matching::for_tupled_function(Location::none, params, rows, Typedtree::partial::Partial);
  EXPECT_EQ(dump(t),
            "(catch\n"
            "  (catch (if (!= param/900 0) (exit 2) 0) with (2)\n"
            "    (if (!= param/901 1) (exit 1) 1))\n"
            " with (1) (raise (makeblock 0 (global Match_failure/16g) [0: \"t.ml\" 0 -1])))");
}

// A wildcard splits into wildcards; anything else but a tuple cannot be
// split.
TEST_F(Entries, SplittingTuplePatterns) {
  Matching::clause_list cs = cases("let f = function (a, b) -> 0 | _ -> 1 | p -> 2\n");
  ASSERT_EQ(cs.size(), 3u);
  EXPECT_EQ(Matching::split_tuple_pattern(2, cs[0].first).size(), 2u);
  std::vector<const Typedtree::pattern*> ws = Matching::split_tuple_pattern(2, cs[1].first);
  ASSERT_EQ(ws.size(), 2u);
  EXPECT_EQ(ws[0]->pat_desc.tag, Typedtree::pattern_tag::Tpat_any);
  EXPECT_THROW(Matching::split_tuple_pattern(2, cs[2].first), Matching::Cannot_flatten);
}

}  // namespace
