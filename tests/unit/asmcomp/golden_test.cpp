// The "-dcmm" dumps of the hand-built units against their golden files
// (VIRLA_UPDATE_GOLDEN=1 rewrites the files from the actual dumps).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "cases.h"

namespace asmcomp_test {
namespace {

std::string golden_path(const std::string& name) { return std::string(VIRLA_GOLDEN_DIR) + "/" + name + ".cmm"; }

TEST(CmmGolden, EveryCaseMatchesItsDump) {
  const bool update = std::getenv("VIRLA_UPDATE_GOLDEN") != nullptr;
  for (const auto& [name, dump] : cases()) {
    SCOPED_TRACE(name);
    std::string actual = dump();
    if (update) {
      std::ofstream(golden_path(name), std::ios::binary) << actual;
      continue;
    }
    std::ifstream in(golden_path(name), std::ios::binary);
    ASSERT_TRUE(in) << "no golden file " << golden_path(name);
    std::stringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(actual, expected.str());
  }
}

// A dump depends on nothing but the case: running the cases twice, in
// another order, gives the same texts.
TEST(CmmGolden, DumpsAreDeterministic) {
  const auto& all = cases();
  std::vector<std::string> first;
  for (const auto& c : all) first.push_back(c.second());
  for (size_t i = all.size(); i-- > 0;) EXPECT_EQ(all[i].second(), first[i]) << all[i].first;
}

}  // namespace
}  // namespace asmcomp_test
