// The process tables shared by a parsing thread (the owner) and the
// compiler's thread (the reader): both make names, lines, spans and nodes at
// once while the reader reads what the owner has published to it.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "parsing/location.h"
#include "parsing/longident.h"
#include "parsing/parsetree.h"
#include "parsing/sharing.h"

using namespace Parsetree;

namespace {

constexpr int kItems = 6000;
constexpr int kLinesPerItem = 3;  // enough lines for the table to grow many times

std::string owner_name(int i) { return "owner_" + std::to_string(i); }
std::string common_name(int i) { return "common_" + std::to_string(i % 500); }

// What the owner makes for item i and publishes: a name, a span within one
// line, a span whose end is far (many lines and columns away), a node.
struct item {
  Asttypes::interned name;
  Asttypes::interned common;
  const Longident::t* lid;
  src_loc near;
  src_loc far;
  core_type* node;
};

// The positions the owner made item i's spans from, for checking them.
Lexing::position owner_pos(const std::string& file, int i, int line, int col) {
  const int bol = 1000 * (kLinesPerItem * i + line);
  return Lexing::position{file, kLinesPerItem * i + line + 1, bol, bol + col};
}

// A reader's handoff of items, as the driver's queue gives it: an item is
// written before the count that publishes it is released.
struct handoff {
  std::vector<item> items = std::vector<item>(kItems);
  std::atomic<int> published{0};
};

void run_owner(handoff& h) {
  const uint32_t file = intern_file_name("owner.ml");
  for (int i = 0; i < kItems; ++i) {
    item& it = h.items[i];
    // The reader adds lines too: the owner's lines of an item need not be
    // consecutive in the table.
    uint32_t lines[kLinesPerItem];
    for (int l = 0; l < kLinesPerItem; ++l)
      lines[l] = line_table::add(kLinesPerItem * i + l + 1, 1000 * (kLinesPerItem * i + l), file);
    it.name = owner_name(i);
    it.common = common_name(i);
    it.lid = Longident::Lident(it.common);
    const int bol = 1000 * kLinesPerItem * i;
    it.near = src_loc(src_pos(bol + 2, lines[0]), src_pos(bol + 9, lines[0]), false);
    it.far = src_loc(src_pos(bol + 5, lines[0]), src_pos(bol + 2000 + 300, lines[2]), true);
    it.node = make<core_type>(desc<Ptyp_var>(it.name), it.near);
    h.published.store(i + 1, std::memory_order_release);
  }
}

// The reader's own work on item i, done while the owner goes on.
struct reader_made {
  Asttypes::interned mine;
  Asttypes::interned common;
  const Longident::t* lid;
  Location::t from_owner;  // the owner's far span, converted on this thread
  src_loc round_trip;      // and back into a span
  src_loc own_span;        // a span of a line the reader found or added
  core_type* node;
};

reader_made reader_work(const item& it, int i) {
  reader_made r;
  r.mine = "reader_" + std::to_string(i);
  r.common = common_name(i);
  r.lid = Longident::Lident(common_name(i + 1));
  r.from_owner = it.far;
  r.round_trip = src_loc(r.from_owner);
  const Lexing::position s{"reader.ml", i + 1, 10 * i, 10 * i + 1};
  const Lexing::position e{"reader.ml", i + 1, 10 * i, 10 * i + 400};  // too far for the word: a far span
  r.own_span = src_loc(Location::t{s, e, false});
  r.node = make<core_type>(desc<Ptyp_var>(r.mine), r.own_span);
  return r;
}

void expect_owner_item(const item& it, int i) {
  ASSERT_EQ(it.name.str(), owner_name(i));
  EXPECT_EQ(&it.name.str(), &Asttypes::interned(owner_name(i)).str());
  EXPECT_EQ(it.lid, Longident::Lident(common_name(i)));
  const Location::t near = it.near;
  EXPECT_EQ(near.loc_start, owner_pos("owner.ml", i, 0, 2)) << i;
  EXPECT_EQ(near.loc_end, owner_pos("owner.ml", i, 0, 9)) << i;
  EXPECT_FALSE(near.loc_ghost);
  const Location::t far = it.far;
  EXPECT_EQ(far.loc_start, owner_pos("owner.ml", i, 0, 5)) << i;
  EXPECT_EQ(far.loc_end, owner_pos("owner.ml", i, 2, 300)) << i;
  EXPECT_TRUE(far.loc_ghost);
  ASSERT_EQ(it.node->ptyp_desc->tag, core_type_desc::Tag::Ptyp_var);
  EXPECT_EQ(as<Ptyp_var>(it.node->ptyp_desc).name, it.name);
}

void expect_reader_item(const item& it, const reader_made& r, int i) {
  EXPECT_EQ(r.mine.str(), "reader_" + std::to_string(i));
  EXPECT_EQ(r.common, it.common) << i;  // one copy, whichever thread made it first
  EXPECT_EQ(&r.common.str(), &it.common.str());
  EXPECT_EQ(r.lid, Longident::Lident(common_name(i + 1)));
  const Location::t far = it.far;
  EXPECT_EQ(r.from_owner.loc_start, far.loc_start);
  EXPECT_EQ(r.from_owner.loc_end, far.loc_end);
  const Location::t back = r.round_trip;
  EXPECT_EQ(back.loc_start, far.loc_start);
  EXPECT_EQ(back.loc_end, far.loc_end);
  EXPECT_TRUE(back.loc_ghost);
  const Location::t own = r.own_span;
  EXPECT_EQ(own.loc_start, (Lexing::position{"reader.ml", i + 1, 10 * i, 10 * i + 1}));
  EXPECT_EQ(own.loc_end, (Lexing::position{"reader.ml", i + 1, 10 * i, 10 * i + 400}));
  EXPECT_EQ(as<Ptyp_var>(r.node->ptyp_desc).name, r.mine);
  EXPECT_EQ(r.node->ptyp_loc.loc_start.pos_fname(), "reader.ml");
}

TEST(Sharing, OwnerAndReaderMakeNamesLinesSpansAndNodesAtOnce) {
  handoff h;
  std::vector<reader_made> made;
  made.reserve(kItems);
  begin_sharing();
  EXPECT_NE(&arena(), &the_arena.arena);
  std::thread owner(run_owner, std::ref(h));
  for (int i = 0; i < kItems; ++i) {
    while (h.published.load(std::memory_order_acquire) <= i) std::this_thread::yield();
    // What was published is read back while the owner goes on growing the
    // tables, the earlier items most often.
    for (int k = i; k > 0; k /= 2) expect_owner_item(h.items[k], k);
    made.push_back(reader_work(h.items[i], i));
  }
  owner.join();
  end_sharing();
  EXPECT_EQ(&arena(), &the_arena.arena);
  for (int i = 0; i < kItems; ++i) {
    expect_owner_item(h.items[i], i);
    expect_reader_item(h.items[i], made[i], i);
  }
}

// Lists made on the owner's side and grown on the reader's keep their
// elements; the buffer a list grown on the reader leaves behind may be in
// a block of the process's arena, which the reader's arena must not hand
// out again.
TEST(Sharing, ListsGrowOnTheReaderWhicheverArenaTheyCameFrom) {
  list<int> handed;
  for (int i = 0; i < 4; ++i) handed.push_back(i);
  const int* left = handed.data();
  begin_sharing();
  list<int> from_owner;
  std::thread([&] {
    for (int i = 0; i < 5000; ++i) from_owner.push_back(i);
  }).join();
  handed.push_back(4);
  const list<int> fresh{10, 11, 12, 13};  // a buffer of the size handed left
  EXPECT_NE(fresh.data(), left);
  for (int i = 5000; i < 5100; ++i) from_owner.push_back(i);
  end_sharing();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(handed[i], i);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(fresh[i], 10 + i);
  for (int i = 0; i < 5100; ++i) ASSERT_EQ(from_owner[i], i);
}

// Only the process's arena owns the lines: another arena cleared or
// destroyed leaves the spans of the process's trees whole.
TEST(Sharing, AnotherArenaLeavesTheLinesAlone) {
  const uint32_t line = line_table::add(7, 70, intern_file_name("kept.ml"));
  const src_loc span(src_pos(71, line), src_pos(75, line), false);
  { Arena other; (void)other.allocate(16, 8); }
  EXPECT_NE(line_table::add(9, 90, intern_file_name("next.ml")), line);
  const Location::t l = span;
  EXPECT_EQ(l.loc_start, (Lexing::position{"kept.ml", 7, 70, 71}));
  EXPECT_EQ(l.loc_end, (Lexing::position{"kept.ml", 7, 70, 75}));
}

}  // namespace
