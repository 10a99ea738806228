// Regular-expression literals: the tokens of the lexer, the numbering of the
// analysis, the pattern text, and every error with its range.
#include <gtest/gtest.h>

#include <string>

#include "typing/core/regexp.h"

namespace {

using Regexp::charclass;
using Regexp::error;
using Regexp::token;
using K = token::kind;
using CK = charclass::kind;

std::string round_trip(const std::string& s) {
  auto ts = Regexp::tokens_of_string(s);
  return Regexp::pattern_of_tokens(Regexp::typ_of_tokens(ts), ts);
}

// The error that lexing and analysing S raises.
error failure_of(const std::string& s) {
  try {
    auto ts = Regexp::tokens_of_string(s);
    Regexp::typ_of_tokens(ts);
  } catch (const error& e) {
    return e;
  }
  ADD_FAILURE() << "no error for " << s;
  return error(error::kind::Error, 0, 0, "");
}

TEST(RegexpLexer, Quantifiers) {
  auto ts = Regexp::tokens_of_string("a*b");
  ASSERT_EQ(ts.size(), 2u);
  EXPECT_EQ(ts[0].k, K::Quantifier);
  EXPECT_TRUE(ts[0].flag);
  EXPECT_EQ(ts[0].min, 0);
  EXPECT_EQ(ts[0].max, -1);
  EXPECT_EQ(ts[0].body[0].k, K::Char);
  EXPECT_EQ(ts[0].body[0].c, 'a');
  EXPECT_EQ(ts[1].c, 'b');
  ts = Regexp::tokens_of_string("a{2,3}?");
  ASSERT_EQ(ts.size(), 1u);
  EXPECT_FALSE(ts[0].flag);
  EXPECT_EQ(ts[0].min, 2);
  EXPECT_EQ(ts[0].max, 3);
  // {,3} is no quantifier: four characters follow the a.
  EXPECT_EQ(Regexp::tokens_of_string("a{,3}").size(), 5u);
}

TEST(RegexpLexer, Classes) {
  auto ts = Regexp::tokens_of_string("[a-z\\d]");
  ASSERT_EQ(ts.size(), 1u);
  ASSERT_EQ(ts[0].members.size(), 2u);
  EXPECT_EQ(ts[0].members[0].k, CK::ClassRange);
  EXPECT_EQ(ts[0].members[0].ends[1].c, 'z');
  EXPECT_EQ(ts[0].members[1].k, CK::ClassChar);
  EXPECT_EQ(ts[0].members[1].ends[0].k, K::Escaped);
  EXPECT_EQ(ts[0].members[1].ends[0].text, "d");
  // A class escape ends no range: a, - and \d.
  ts = Regexp::tokens_of_string("[a-\\d]");
  ASSERT_EQ(ts[0].members.size(), 3u);
  EXPECT_EQ(ts[0].members[1].ends[0].c, '-');
  ts = Regexp::tokens_of_string("[[:^digit:]]");
  ASSERT_EQ(ts[0].members.size(), 1u);
  EXPECT_EQ(ts[0].members[0].k, CK::ClassPOSIX);
  EXPECT_FALSE(ts[0].members[0].positive);
  EXPECT_EQ(ts[0].members[0].text, "digit");
  EXPECT_TRUE(Regexp::tokens_of_string("[]")[0].members.empty());
}

TEST(RegexpAnalysis, GroupsAreNumberedByOpeningParenthesis) {
  auto t = Regexp::typ_of_tokens(Regexp::tokens_of_string("(a)(?P<x>b)"));
  EXPECT_EQ(t.num_of_groups, 2);
  ASSERT_EQ(t.named_groups.size(), 1u);
  EXPECT_EQ(t.named_groups[0], (std::pair<std::string, int>{"x", 2}));
  t = Regexp::typ_of_tokens(Regexp::tokens_of_string("((?P<outer>a)b)(?:c(?P<inner>d))"));
  EXPECT_EQ(t.num_of_groups, 3);
  // Latest first.
  EXPECT_EQ(t.named_groups[0], (std::pair<std::string, int>{"inner", 3}));
  EXPECT_EQ(t.named_groups[1], (std::pair<std::string, int>{"outer", 2}));
}

TEST(RegexpAnalysis, NamedCalloutsTakeTheFreeNumbers) {
  auto t = Regexp::typ_of_tokens(Regexp::tokens_of_string("(?C1)(?Cname)"));
  EXPECT_EQ(t.callouts, std::vector<int>{1});
  ASSERT_EQ(t.named_callouts.size(), 1u);
  EXPECT_EQ(t.named_callouts[0].second, 2);
  t = Regexp::typ_of_tokens(Regexp::tokens_of_string("(?Ca)(?Cb)(?C2)"));
  ASSERT_EQ(t.named_callouts.size(), 2u);
  EXPECT_EQ(t.named_callouts[0], (std::pair<std::string, int>{"b", 3}));
  EXPECT_EQ(t.named_callouts[1], (std::pair<std::string, int>{"a", 1}));
  EXPECT_EQ(round_trip("(?Ca)(?Cb)(?C2)"), "(?C1)(?C3)(?C2)");
}

TEST(RegexpPattern, TextComesBack) {
  for (const char* s : {"(?P<n>a+?)|[^0-9]", "a{2}b{3,}c{4,5}?", "\\Qa.b\\E(?#note)(?i-m)(?s:x)",
                        "(?=a)(?!b)(?<=c)(?<!d)(?>e)", "(?P<w>x)(?P=w)(?R)(?P1)(?P>w)", "[[:alpha:]\\Q]\\E\\x{41}-\\x42]",
                        "\\p{Lu}\\cA\\N{x}\\123", "^.$"})
    EXPECT_EQ(round_trip(s), s);
}

TEST(RegexpErrors, EachWithItsRange) {
  struct row {
    const char* text;
    error::kind k;
    int start, end;
    const char* arg;
  };
  const row rows[] = {
      {"a)", error::kind::Error, 1, 2, "Unmatched )"},
      {"*a", error::kind::Error, 0, 1, "Quantifier follows nothing in regex"},
      {"(?:a)*", error::kind::Error, 5, 6, "Quantifier follows nothing in regex"},
      {"a**", error::kind::Error, 2, 3, "Quantifier follows nothing in regex"},
      {"[ab", error::kind::Error, 0, 1, "Unmatched [ in regex"},
      {"x[a\\", error::kind::Error, 1, 2, "Unmatched [ in regex"},
      {"[a[b]", error::kind::Error, 2, 3, "Unmatched [ in regex"},
      {"[[:foo:]]", error::kind::Error, 1, 8, "unknown POSIX class"},
      // No name follows "[:^": the name of "[:" name ":]" is "^".
      {"[[:^:]]", error::kind::Error, 1, 6, "unknown POSIX class"},
      {"ab\\", error::kind::Error, 2, 3, "Search pattern not terminated"},
      {"x(a", error::kind::Error, 1, 2, "Unmatched ( in regex"},
      {"[a-\\Qz\\E]", error::kind::Error, 2, 5, "Invalid range end in character class"},
      {"(?P<x>a)(?P<x>b)", error::kind::Double_defined_group, -1, -1, "x"},
      {"a{99999999999}", error::kind::Failure, 2, 13, "int_of_string"},
      {"(?C2147483648)", error::kind::Failure, 3, 13, "int_of_string"},
      // One past the largest integer, which int_of_string reads as the
      // smallest.
      {"a{1073741824}", error::kind::Failure, 2, 12, "int_of_string"},
  };
  for (const row& r : rows) {
    error e = failure_of(r.text);
    EXPECT_EQ(e.k, r.k) << r.text;
    EXPECT_EQ(e.start, r.start) << r.text;
    EXPECT_EQ(e.end, r.end) << r.text;
    EXPECT_EQ(e.arg, r.arg) << r.text;
  }
}

TEST(RegexpErrors, NestingIsBounded) {
  EXPECT_EQ(round_trip(std::string(1000, '(') + std::string(1000, ')')).size(), 2000u);
  error e = failure_of(std::string(100000, '('));
  EXPECT_EQ(e.start, 1000);
  EXPECT_EQ(e.arg, "Too many nested groups in regex");
}

TEST(RegexpErrors, TooManyCallouts) {
  std::string s;
  for (int i = 0; i < 254; ++i) s += "(?Cc" + std::to_string(i) + ")";
  EXPECT_EQ(Regexp::typ_of_tokens(Regexp::tokens_of_string(s)).named_callouts.front().second, 254);
  s += "(?Clast)";
  EXPECT_EQ(failure_of(s).k, error::kind::Too_many_callouts);
}

}  // namespace
