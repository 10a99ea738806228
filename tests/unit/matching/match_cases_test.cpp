// The table of matchings: each source of tests/unit/matching/cases is typed
// and its bindings compiled; the printed Lambda must be the text of the
// source's ".lambda" file. MATCHING_UPDATE=1 writes the actual text as the
// expectation instead (read it before committing).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/unit/matching/match_support.h"

namespace {

using namespace matching_test;
namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<fs::path> case_files() {
  std::vector<fs::path> r;
  for (const auto& e : fs::directory_iterator(MATCHING_CASES_DIR))
    if (e.path().extension() == ".ml") r.push_back(e.path());
  std::sort(r.begin(), r.end());
  return r;
}

struct Cases : Match_test, ::testing::WithParamInterface<fs::path> {};

TEST_P(Cases, PrintsItsLambda) {
  const fs::path& src = GetParam();
  std::string actual = compile(read_file(src), src.filename().string());
  fs::path expected = src;
  expected.replace_extension(".lambda");
  if (std::getenv("MATCHING_UPDATE")) {
    std::ofstream(expected, std::ios::binary) << actual;
    return;
  }
  ASSERT_TRUE(fs::exists(expected)) << "no expectation " << expected;
  EXPECT_EQ(read_file(expected), actual) << "case " << src.filename();
}

INSTANTIATE_TEST_SUITE_P(Matching, Cases, ::testing::ValuesIn(case_files()),
                         [](const ::testing::TestParamInfo<fs::path>& i) { return i.param.stem().string(); });

}  // namespace
