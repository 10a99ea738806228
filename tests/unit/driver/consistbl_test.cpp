/*
 * Exercises a table that binds a name to a digest and to the source that first gave it: a
 * conflicting check throws, set overrides, and extract lists the bindings.
 */
#include "utils/consistbl.h"

#include <gtest/gtest.h>

namespace {

const std::string d1(16, 'a'), d2(16, 'b');

TEST(Consistbl, FirstSourceStaysRecorded) {
  Consistbl::t t;
  t.check("A", d1, "x/a.zvi");
  t.check("A", d1, "y/a.zvi");
  try {
    t.check("A", d2, "z/a.zvi");
    FAIL() << "no inconsistency";
  } catch (const Consistbl::Inconsistency& e) {
    EXPECT_EQ(e.name, "A");
    EXPECT_EQ(e.source, "z/a.zvi");
    // The second check found an equal digest and left the recorded source alone, so the conflict
    // names x/a.zvi and not y/a.zvi.
    EXPECT_EQ(e.original_source, "x/a.zvi");
  }
  auto l = t.extract();
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(l[0], std::make_pair(std::string("A"), d1));
  // set replaces the digest without comparing: A then agrees with d2, and extract still lists one
  // entry.
  t.set("A", d2, "z/a.zvi");
  EXPECT_NO_THROW(t.check("A", d2, "w/a.zvi"));
  EXPECT_EQ(t.extract().size(), 1u);
}

TEST(Consistbl, ExtractListsTheLastVisitedFirstAndClearEmpties) {
  Consistbl::t t;
  EXPECT_TRUE(t.extract().empty());
  t.check("A", d1, "a");
  t.check("B", d2, "b");
  auto l = t.extract();
  ASSERT_EQ(l.size(), 2u);
  // The reverse of the table's iteration order.
  std::vector<std::string> visited;
  Hashtbl::t<std::string, int> h(13);
  h.add("A", 0);
  h.add("B", 0);
  h.iter([&](const std::string& k, int) { visited.push_back(k); });
  EXPECT_EQ(l[0].first, visited[1]);
  EXPECT_EQ(l[1].first, visited[0]);
  t.clear();
  EXPECT_TRUE(t.extract().empty());
}

}  // namespace
