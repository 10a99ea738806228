// The index of long row field lists: its answers agree with the elements of
// each list sharing the storage, also once a storage has been written over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/typing/support.h"

namespace {

using namespace typing_test;

struct Row_fields : Typing_test {};

std::string tag(int i) { return "T" + std::to_string(i); }

// A list of N constant tags, with a typed field at every seventh place.
row_field_list tags(int n) {
  row_field_list l;
  for (int i = 0; i < n; ++i) l.emplace_back(tag(i), i % 7 == 3 ? Rpresent(var()) : Rpresent(nullptr));
  return l;
}

std::vector<std::string> maybe_typed(const row_field_list& l) {
  std::vector<std::string> r;
  l.for_each_maybe_typed([&](const row_field_list::value_type& e) { r.push_back(e.first); });
  return r;
}

std::vector<std::string> typed_by_scan(const row_field_list& l) {
  std::vector<std::string> r;
  for (const auto& [name, f] : l)
    if (f->arg || f->tag == row_field_tag::Reither) r.push_back(name);
  return r;
}

TEST_F(Row_fields, IndexAgreesWithEachSharingList) {
  row_field_list longer = tags(100);
  row_field_list prefix = longer;  // shares the storage
  longer.emplace_back("Extra", Rpresent(var()));
  for (const row_field_list* l : {&prefix, &longer}) {
    EXPECT_EQ(l->position_of(tag(0)), 0u);
    EXPECT_EQ(l->position_of(tag(99)), 99u);
    EXPECT_EQ(l->position_of("Missing"), l->size());
    EXPECT_TRUE(l->has_tag_hash(Btype::variant_tag_hash(tag(42))));
    EXPECT_FALSE(l->has_tag_hash(Btype::variant_tag_hash("Missing")));
    EXPECT_EQ(maybe_typed(*l), typed_by_scan(*l));
  }
  // The element past the prefix is the longer list's only.
  EXPECT_EQ(prefix.position_of("Extra"), prefix.size());
  EXPECT_EQ(longer.position_of("Extra"), 100u);
  EXPECT_FALSE(prefix.has_tag_hash(Btype::variant_tag_hash("Extra")));
  EXPECT_EQ(maybe_typed(longer).back(), "Extra");
}

TEST_F(Row_fields, IndexForgetsElementsWrittenOver) {
  row_field_list kept = tags(60);
  {
    row_field_list grown = kept;
    grown.emplace_back("Gone", Rpresent(var()));
    EXPECT_EQ(grown.position_of("Gone"), 60u);  // indexes the storage past kept
  }
  // kept alone holds the storage now: its next element takes the place of
  // the one the other list added.
  kept.emplace_back("Here", Rpresent(nullptr));
  EXPECT_EQ(kept.position_of("Gone"), kept.size());
  EXPECT_EQ(kept.position_of("Here"), 60u);
  EXPECT_FALSE(kept.has_tag_hash(Btype::variant_tag_hash("Gone")));
  EXPECT_EQ(maybe_typed(kept), typed_by_scan(kept));
}

}  // namespace
