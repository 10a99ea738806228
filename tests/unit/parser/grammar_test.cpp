// The generated parser's report: rule numbering and conflict resolution.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace {

std::string report() {
  std::ifstream in(VIRLA_PARSER_REPORT);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

int count(const std::string& text, const std::string& needle) {
  int n = 0;
  for (size_t p = text.find(needle); p != std::string::npos; p = text.find(needle, p + 1)) n++;
  return n;
}

TEST(Grammar, ConflictsResolveAsSpecified) {
  std::string r = report();
  ASSERT_FALSE(r.empty()) << "no report at " << VIRLA_PARSER_REPORT;
  // 679 shift/reduce conflicts: 439 shifts (352 by precedence, 87 without
  // one) and 240 reductions; none is an error and none is reduce/reduce.
  EXPECT_EQ(count(r, "resolved as shift"), 352);
  EXPECT_EQ(count(r, "resolved as reduce"), 240);
  EXPECT_EQ(count(r, "resolved as an error"), 0);
  std::smatch m;
  int unresolved = 0;
  std::regex conflicts("State \\d+ conflicts: (\\d+) shift/reduce");
  for (auto it = std::sregex_iterator(r.begin(), r.end(), conflicts); it != std::sregex_iterator(); ++it)
    unresolved += std::stoi((*it)[1]);
  EXPECT_EQ(unresolved, 87);
  EXPECT_EQ(count(r, "reduce/reduce"), 0);
}

TEST(Grammar, RulesKeepTheirNumbers) {
  std::string r = report();
  // "  N lhs: rhs" for the first rule of a group, "  N    | rhs" after it.
  const char* rules[][2] = {
      {"1", "structure EOF"},
      {"35", "LET rec_flag let_bindings"},
      {"183", "expression_comma_list"},
      {"209", "minus_sign expression"},
      {"302", "constructor_path pattern"},
      {"386", "INFIXOP1 value_path"},
      {"523", "MINUSDOT"},
      {"527", "START_PHRASE_FILE phrase_file"},
  };
  for (auto& rule : rules) {
    std::regex re(std::string("\\n +") + rule[0] + " +(?:[a-z_]+:|\\|) " + rule[1] + "\\n");
    EXPECT_TRUE(std::regex_search(r, re)) << rule[0] << " " << rule[1];
  }
  EXPECT_FALSE(std::regex_search(r, std::regex("\\n +528 ")));
}

}  // namespace
