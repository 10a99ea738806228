// Identifiers, paths, the type graph's basic operations and undo log,
// primitives, predefined types, descriptions, levels and object helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>

#include "tests/unit/typing/support.h"
#include "typing/types/datarepr.h"
#include "typing/types/primitive.h"
#include "utils/format.h"

using namespace typing_test;

namespace {

struct Core : Typing_test {};

// The counters after start-up are part of what makes stamps and ids (and so
// printed names and ".zvi" bytes) reproducible: pin them.
TEST_F(Core, StartupCountersArePinned) {
  EXPECT_EQ(init().stamp_after_init, 37);  // the last one: Typeclass's unbound class
  EXPECT_EQ(init().node_after_init, 33);  // the last two: Typeclass's option type
  // The identifiers of the predefined types take the stamps from 1 to 15 and those of the
  // exceptions follow from 16, so adding a predefined type shifts every exception's stamp.
  EXPECT_EQ(Predef::ident_int->stamp, 1);
  EXPECT_EQ(Predef::ident_lazy_t->stamp, 15);
  EXPECT_EQ(Predef::ident_match_failure->stamp, 16);
  EXPECT_EQ(Predef::ident_assert_exception->stamp, 28);
  EXPECT_EQ(Predef::int_type->id, 0);
  EXPECT_EQ(Predef::int64_type->id, 9);
  EXPECT_EQ(Ctype::dummy_type->level, 0);
}

TEST_F(Core, IdentCreationAndEquality) {
  int before = Ident::stamp_counter();
  Ident::t* a = Ident::create_fresh("x");
  Ident::t* b = Ident::create_fresh("x");
  // The counter is raised first and then used, so a fresh identifier's stamp equals the counter's
  // new value.
  EXPECT_EQ(a->stamp, before + 1);
  EXPECT_FALSE(Ident::equal(a, b));
  EXPECT_TRUE(Ident::equal_name(a, b));
  Ident::create_persistent("P");
  Ident::create_with_stamp("y", 500);
  // Only the two fresh identifiers moved the counter. A persistent identifier and one with a given
  // stamp, even one as high as 500, leave it alone.
  EXPECT_EQ(Ident::stamp_counter(), before + 2);
  // Same name and same stamp as a, but another object: equality looks at the contents and not at
  // the address.
  Ident::t* c = Ident::create_with_stamp("x", a->stamp);
  EXPECT_TRUE(Ident::equal(a, c));
  Ident::set_global(c);
  EXPECT_FALSE(Ident::equal(a, c));  // flags take part
  EXPECT_EQ(Ident::name_with_stamp(a), "x_" + std::to_string(a->stamp));
  EXPECT_EQ(Ident::toplevel_name_with_stamp(a), "x/" + std::to_string(a->stamp));
}

TEST_F(Core, IdentPrinting) {
  // The suffix tells the sort of identifier: "!" for a persistent one, "#" for a hidden copy,
  // "/stamp" for an ordinary one, with a "g" after the stamp when it is global.
  EXPECT_EQ(Ident::to_string(Ident::create_persistent("Pervasives")), "Pervasives!");
  EXPECT_EQ(Ident::to_string(Ident::hidden_copy(Ident::create_fresh("x"))), "x#");
  Ident::t* f = Ident::create_with_stamp("f", 12);
  Ident::set_global(f);
  EXPECT_EQ(Ident::to_string(f), "f/12g");
  EXPECT_EQ(Ident::to_string(Ident::create_with_stamp("g", 3)), "g/3");
  std::string buf;
  auto ppf = Format::formatter_of_buffer(buf);
  Ident::print(*ppf, f);
  // Text can still be pending in the formatter, so it is flushed before buf is read.
  Format::pp_print_flush(*ppf);
  EXPECT_EQ(buf, "f/12g");
}

TEST_F(Core, IdentTables) {
  Ident::t* x1 = Ident::create_fresh("x");
  Ident::t* x2 = Ident::create_fresh("x");
  Ident::tbl<int> t = Ident::empty_table<int>();
  // Six other names surround the two bindings of "x", so the lookups have to search a table with
  // several entries.
  for (const char* n : {"m", "c", "q", "a", "z", "e"}) t = Ident::table_add(Ident::create_fresh(n), 0, t);
  t = Ident::table_add(x1, 1, t);
  t = Ident::table_add(x2, 2, t);
  EXPECT_EQ(Ident::table_find_name("x", t), 2);
  EXPECT_EQ(Ident::table_find_same(x1, t), 1);
  // Lookup by name gives the newest binding, while lookup by identifier still reaches the older
  // one behind it.
  EXPECT_EQ(Ident::table_find_same(x2, t), 2);
  EXPECT_THROW(Ident::table_find_name("nope", t), Not_found);
  EXPECT_THROW(Ident::table_find_same(Ident::create_fresh("x"), t), Not_found);
  auto keys = Ident::table_keys(t);
  // Eight bindings but seven keys, because the two identifiers named "x" share one entry.
  EXPECT_EQ(keys.size(), 7u);
  int xs = 0;
  // x2 scores 1 and x1 scores 100, so a total of 1 proves that x2 is listed exactly once and x1
  // not at all.
  for (Ident::t* k : keys) xs += k == x2 ? 1 : (k == x1 ? 100 : 0);
  EXPECT_EQ(xs, 1);
  // The keys come in ascending order of names, whatever the order of the
  // bindings, the newest identifier of a name standing for it.
  Ident::tbl<int> s = nullptr;
  // Made before the loop's own "B" but bound after it. The newest identifier of a name is
  // therefore the one bound last, not the one with the highest stamp.
  Ident::t* b2 = Ident::create_fresh("B");
  for (const char* n : {"B", "ab", "C", "a", "", "Ba"}) s = Ident::table_add(Ident::create_fresh(n), 0, s);
  s = Ident::table_add(b2, 0, s);
  std::string order;
  for (Ident::t* k : Ident::table_keys(s)) order += "[" + k->name + "]";
  // Names compare by bytes: the empty name first, upper case before lower case, and a prefix
  // before the longer name.
  EXPECT_EQ(order, "[][B][Ba][C][a][ab]");
  EXPECT_EQ(Ident::table_keys(s)[1], b2);
  // A thousand sorted insertions: every name is found.
  Ident::tbl<int> big = nullptr;
  for (int i = 0; i < 1000; ++i) {
    char buf[16];
    // The zero padding makes the order of the names the order of the numbers, so each insertion
    // goes to the far end, the worst case for a tree that does not rebalance.
    std::snprintf(buf, sizeof buf, "n%04d", i);
    big = Ident::table_add(Ident::create_fresh(buf), i, big);
  }
  EXPECT_EQ(Ident::table_keys(big).size(), 1000u);
  EXPECT_EQ(Ident::table_find_name("n0500", big), 500);
  EXPECT_EQ(Ident::table_find_name("n0999", big), 999);
}

TEST_F(Core, ResetStampCounterRecordsOnceThenRestores) {
  // A fresh copy of the protocol: record, then restore on every later call.
  int base = Ident::stamp_counter();
  for (int i = 0; i < 5; ++i) Ident::create_fresh("a");
  Ident::reset_stamp_counter();  // records base + 5 (the first call: the guard restored "none")
  for (int i = 0; i < 10; ++i) Ident::create_fresh("b");
  Ident::reset_stamp_counter();
  // The ten "b" identifiers took the counter to base + 15. The second reset puts it back to the
  // recorded base + 5, so the next stamp is base + 6.
  EXPECT_EQ(Ident::create_fresh("c")->stamp, base + 6);
}

TEST_F(Core, Paths) {
  Ident::t* F = Ident::create_fresh("F");
  Ident::t* X = Ident::create_fresh("X");
  const Path::t* p = Path::Papply(Path::Pdot(Path::Pident(F), "G", 0), Path::Pident(X));
  EXPECT_EQ(Path::to_string(p), "F.G(X)");
  // The position in a dotted path takes no part in equality; the prefix and the name decide.
  EXPECT_TRUE(Path::equal(Path::Pdot(Path::Pident(F), "x", 3), Path::Pdot(Path::Pident(F), "x", -1)));
  EXPECT_FALSE(Path::equal(Path::Pdot(Path::Pident(F), "x", 3), Path::Pdot(Path::Pident(F), "y", 3)));
  EXPECT_TRUE(Path::contains_ident(X, p));
  // X was created after F, so it has the higher stamp although it stands in the argument of the
  // application.
  EXPECT_EQ(Path::max_stamp(p), X->stamp);
  EXPECT_EQ(Path::head_ident(Path::Pdot(Path::Pident(F), "G", 0)), F);
}

TEST_F(Core, NodeIdsAreConsecutive) {
  type_expr* a = Btype::new_type_at_level(0, Tvar());
  type_expr* b = Btype::new_type_at_level(0, Tvar());
  EXPECT_EQ(b->id, a->id + 1);
  type_expr* l1 = Predef::list_type(a);
  type_expr* l2 = Predef::list_type(a);
  // list_type makes a node at each call, even for the same element. Sharing them would change the
  // ids of all later nodes.
  EXPECT_NE(l1, l2);
  EXPECT_EQ(l2->id, l1->id + 1);
}

TEST_F(Core, VariantTagHash) {
  EXPECT_EQ(Btype::variant_tag_hash(""), 0);
  // Worked by hand: 97 * 223 + 98 = 21729, and 21729 * 223 + 99 = 4845666. This is below 2^30, so
  // no reduction applies.
  EXPECT_EQ(Btype::variant_tag_hash("abc"), 4845666);
  // Exact reduction of the sum modulo 2^31, read in two's complement.
  std::string s = "a_rather_long_method_label";
  // An independent calculation that reduces at each step, so h stays far below the limit of long
  // long. A result from 2^30 up stands for a negative number and loses 2^31.
  long long h = 0;
  for (unsigned char c : s) h = (223 * h + c) % (1LL << 31);
  if (h >= (1LL << 30)) h -= 1LL << 31;
  EXPECT_EQ(Btype::variant_tag_hash(s), h);
  // Makes sure that the labels tried reach the negative half; without one, the sign rule would go
  // untested here.
  bool some_negative = false;
  for (const char* l : {"zzzzzz", "method", "abcdefgh", "Qwerty"})
    some_negative |= Btype::variant_tag_hash(l) < 0;
  EXPECT_TRUE(some_negative);
}

TEST_F(Core, Representatives) {
  type_expr* t = var();
  type_expr* u = var();
  Btype::link_type(t, u);
  EXPECT_EQ(Btype::representative(t), u);
  // An absent field is skipped like a link.
  type_expr* rest = var();
  type_expr* f = Ctype::new_type(Tfield("m", Fabsent(), var(), rest));
  EXPECT_EQ(Btype::representative(f), rest);
  // Row fields: an Reither linked to Rpresent takes its first argument.
  type_expr* a = var();
  // The cell holds an Rpresent with a variable of its own, so the check on a below shows that the
  // field's own argument wins over the one in the cell.
  row_field_cell* cell = new_row_field_cell();
  cell->contents = Rpresent(var());
  const row_field* r = Btype::row_field_representative(Reither(false, {a}, false, cell));
  ASSERT_EQ(r->tag, row_field_tag::Rpresent);
  EXPECT_EQ(r->arg, a);
  // Commutation links.
  commutable_cell* cc = new_commutable_cell(Cunknown());
  // While the cell holds Cunknown, the link itself is the representative. Once the cell holds Cok,
  // the same link resolves to it.
  const commutable* l = Clink(cc);
  EXPECT_EQ(Btype::commutable_representative(l), l);
  cc->contents = Cok();
  EXPECT_EQ(Btype::commutable_representative(l), Cok());
}

TEST_F(Core, RowRepresentativeMergesChainedRows) {
  type_expr* tail = var();
  // The third argument says whether the row is closed: true here, false for the outer row that
  // leads to this one.
  const row_desc* inner =
      make_row({{"B", Rpresent(nullptr)}}, tail, true, false, nullptr);
  type_expr* inner_node = Ctype::new_type(Tvariant(inner));
  const row_desc* outer = make_row({{"A", Rpresent(nullptr)}}, inner_node, false, false, nullptr);
  const row_desc* r = Btype::row_representative(outer);
  ASSERT_EQ(r->row_fields.size(), 2u);
  EXPECT_EQ(r->row_fields[0].first, "A");
  EXPECT_EQ(r->row_fields[1].first, "B");
  EXPECT_TRUE(r->row_closed);
  // Starting from the outer row, the search passes through the inner one and gives the variable at
  // the end of the chain.
  EXPECT_EQ(Btype::row_more_var(outer), tail);
  EXPECT_EQ(Btype::row_field_of_label("B", outer)->tag, row_field_tag::Rpresent);
  // A label found in none of the chained rows is answered with Rabsent rather than with an error.
  EXPECT_EQ(Btype::row_field_of_label("C", outer)->tag, row_field_tag::Rabsent);
  // Closedness is the innermost row's; an undecided tag makes a row dynamic.
  EXPECT_TRUE(Btype::row_is_static(outer));
  // The chain ends in the same closed row as before, so the undecided "C" alone makes the
  // difference.
  const row_desc* open =
      make_row({{"C", Reither(true, {}, false, new_row_field_cell())}}, inner_node, false, false, nullptr);
  EXPECT_FALSE(Btype::row_is_static(open));
}

// Rows of three: the fields come first row first, a row without fields in
// the middle adds none, and a chain whose earlier rows have no fields is
// answered by its last row itself.
TEST_F(Core, RowRepresentativeOfLongerChains) {
  type_expr* tail = var();
  const row_desc* last =
      make_row({{"C", Rpresent(nullptr)}, {"D", Rpresent(nullptr)}}, tail, true, false, nullptr);
  type_expr* last_node = Ctype::new_type(Tvariant(last));
  const row_desc* empty_middle = make_row({}, last_node, false, false, nullptr);
  type_expr* middle_node = Ctype::new_type(Tvariant(empty_middle));
  const row_desc* first = make_row({{"A", Rpresent(nullptr)}, {"B", Rpresent(nullptr)}}, middle_node,
                                   false, false, nullptr);
  const row_desc* r = Btype::row_representative(first);
  std::vector<std::string> labels;
  for (const auto& f : r->row_fields) labels.push_back(f.first);
  EXPECT_EQ(labels, (std::vector<std::string>{"A", "B", "C", "D"}));
  EXPECT_EQ(r->row_more, tail);
  EXPECT_TRUE(r->row_closed);
  const row_desc* empty_first = make_row({}, middle_node, false, false, nullptr);
  // A pointer comparison: with no fields to add in front, the last row itself is returned and no
  // merged row is made.
  EXPECT_EQ(Btype::row_representative(empty_first), last);
}

// Field lists share their elements: a copy that grows leaves the original
// as it was, two copies that grow differently each keep their own fields,
// and an element referred to stays in place while other lists grow.
TEST_F(Core, RowFieldListsShareTheirElements) {
  const row_field* a = Rpresent(nullptr);
  const row_field* b = Rpresent(var());
  row_field_list base{{"A", a}};
  // A reference held while copies of base grow; an append that moved the shared elements would
  // leave it dangling.
  const auto& first = base[0];
  row_field_list longer = base;
  for (int i = 0; i < 100; ++i) longer.push_back({"B" + std::to_string(i), b});
  row_field_list other = base;
  // Position 1 of the storage shared with longer already holds "B0". This append must therefore go
  // elsewhere, or longer would lose its own element.
  other.push_back({"C", a});
  ASSERT_EQ(base.size(), 1u);
  ASSERT_EQ(longer.size(), 101u);
  ASSERT_EQ(other.size(), 2u);
  EXPECT_EQ(&first, &base[0]);
  EXPECT_EQ(first.first, "A");
  EXPECT_EQ(longer[100].first, "B99");
  EXPECT_EQ(other[1].first, "C");
  EXPECT_EQ(other[1].second, a);
  // Growing a copy by the element its storage holds next rejoins the list
  // that put it there.
  row_field_list again = base;
  again.push_back({"B0", b});
  EXPECT_EQ(again, (row_field_list{{"A", a}, {"B0", b}}));
  // Both lists have two elements and the same first one; they differ only in the second, so
  // equality must look past the shared part.
  EXPECT_NE(again, other);
}

// Random copies, moves, clears and appends over a few lists (self-copies
// and elements the shared storage already holds included) leave each list
// with the elements a plain vector given the same operations holds.
TEST_F(Core, RowFieldListsAgreeWithVectors) {
  // The fixed seed makes each run repeat the same operations, so the round and step printed by a
  // failure lead back to it.
  std::mt19937 rng(7);
  const row_field* fields[2] = {Rpresent(nullptr), Rpresent(var())};
  for (int round = 0; round < 200; ++round) {
    std::vector<row_field_list> lists(5);
    std::vector<std::vector<row_field_list::value_type>> models(5);
    for (int step = 0; step < 200; ++step) {
      std::size_t i = rng() % 5, j = rng() % 5;
      // Two of the five values reach the default case, so appends come twice as often as each
      // other operation and the lists get a chance to grow.
      switch (rng() % 5) {
        case 0:
          lists[i] = lists[j];
          models[i] = models[j];
          break;
        case 1: {
          // Moving through a temporary gives i == j a clear meaning: the list ends as it began. In
          // the other cases the source must be left empty, which std::exchange does for the model.
          row_field_list moved = std::move(lists[j]);
          lists[i] = std::move(moved);
          models[i] = std::exchange(models[j], {});
          break;
        }
        case 2:
          lists[i].clear();
          models[i].clear();
          break;
        default: {
          // Three labels and two fields make just six different elements, so an append often meets
          // the very element that the shared storage holds next.
          row_field_list::value_type e{"T" + std::to_string(rng() % 3), fields[rng() % 2]};
          lists[i].push_back(e);
          models[i].push_back(e);
        }
      }
      // All five lists are compared after each step, because a fault in the sharing would show up
      // in a list that the step did not touch.
      for (std::size_t k = 0; k < lists.size(); ++k)
        ASSERT_TRUE(std::equal(lists[k].begin(), lists[k].end(), models[k].begin(), models[k].end()))
            << "round " << round << ", step " << step << ", list " << k;
    }
  }
}

// A chain that grows by a row between two listings is listed with the new
// row's fields after the old ones, and the first listing does not change.
TEST_F(Core, RowRepresentativeOfAGrowingChain) {
  type_expr* tail = var();
  const row_desc* first = make_row({{"A", Rpresent(nullptr)}}, tail, false, false, nullptr);
  type_expr* mid = var();
  // Linking the variable at the end of the chain to a new row is how a row grows; first itself is
  // not touched.
  Btype::link_type(tail, Ctype::new_type(Tvariant(make_row({{"B", Rpresent(nullptr)}}, mid, false,
                                                           false, nullptr))));
  const row_desc* r1 = Btype::row_representative(first);
  type_expr* end = var();
  Btype::link_type(mid, Ctype::new_type(Tvariant(make_row({{"C", Rpresent(nullptr)}}, end, true,
                                                          false, nullptr))));
  const row_desc* r2 = Btype::row_representative(first);
  auto labels = [](const row_desc* r) {
    std::vector<std::string> l;
    for (const auto& f : r->row_fields) l.push_back(f.first);
    return l;
  };
  EXPECT_EQ(labels(r1), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(labels(r2), (std::vector<std::string>{"A", "B", "C"}));
  // Listing the chain again without a change in between gives the same labels, so no field is
  // added twice.
  EXPECT_EQ(labels(Btype::row_representative(first)), labels(r2));
  EXPECT_EQ(r2->row_more, end);
  EXPECT_TRUE(r2->row_closed);
  // When r1 was listed the chain still ended in the open row with "B". The closed row came later
  // and must not show in it.
  EXPECT_FALSE(r1->row_closed);
}

TEST_F(Core, LabelsAndNames) {
  EXPECT_TRUE(Btype::is_row_name("t#row"));
  EXPECT_FALSE(Btype::is_row_name("row"));
  EXPECT_TRUE(Btype::label_is_optional("?x"));
  EXPECT_EQ(Btype::label_without_mark("?x"), "x");
  std::vector<std::pair<std::string, int>> l{{"a", 1}, {"?x", 2}, {"b", 3}};
  // The label is asked for without its mark and matches "?x". The result gives the label as
  // written, with the elements on both sides kept in their order.
  auto r = Btype::extract_labelled_argument<int>("x", l);
  EXPECT_EQ(r.label, "?x");
  EXPECT_EQ(r.value, 2);
  ASSERT_EQ(r.before.size(), 1u);
  EXPECT_EQ(r.before[0].first, "a");
  ASSERT_EQ(r.after.size(), 1u);
  EXPECT_EQ(r.after[0].second, 3);
  EXPECT_THROW(Btype::extract_labelled_argument<int>("y", l), Not_found);
}

TEST_F(Core, MarksOnCyclicGraphs) {
  type_expr* a = var();
  type_expr* b = var();
  type_expr* t = tuple({a, b});
  // Marking works through the level itself, so the levels are noted here to prove that clearing
  // brings back the exact values.
  int la = a->level, lt = t->level;
  Btype::link_type(b, t);  // t = a * t: cyclic
  // The tuple now contains itself, so the walk ends only because a node already marked is not
  // entered again.
  Btype::mark_visited(t);
  EXPECT_LT(t->level, 0);
  EXPECT_LT(a->level, 0);
  Btype::clear_visited(t);
  EXPECT_EQ(t->level, lt);
  EXPECT_EQ(a->level, la);
}

TEST_F(Core, MemoExpansions) {
  memo_cell* m = new_memo_cell();
  const Path::t* p = Path::Pident(Ident::create_fresh("t"));
  const Path::t* q = Path::Pident(Ident::create_fresh("u"));
  type_expr* e1 = var();
  type_expr* e2 = var();
  Btype::add_memo_expansion(m, p, var(), e1);
  Btype::add_memo_expansion(m, q, var(), e2);
  EXPECT_EQ(Btype::find_memo_expansion(p, m->contents), e1);
  // Removes the entry of p only; the one of q was added later and has to survive.
  Btype::forget_memo_expansion(m, p);
  EXPECT_EQ(Btype::find_memo_expansion(p, m->contents), nullptr);
  EXPECT_EQ(Btype::find_memo_expansion(q, m->contents), e2);
  // Through a link: the removal happens in the linked cell.
  memo_cell* outer = new_memo_cell();
  outer->contents = Mlink(m);
  Btype::forget_memo_expansion(outer, q);
  // The entry of p is already gone, so removing q empties the list. The outer cell must stay a
  // link and not take over the shortened list.
  EXPECT_EQ(m->contents->tag, memo_tag::Mnil);
  EXPECT_EQ(outer->contents->tag, memo_tag::Mlink);
  Btype::add_memo_expansion(m, p, var(), e1);
  // Takes no cell as argument, yet m is emptied: the cells that received an expansion are
  // remembered elsewhere than in the types that hold them.
  Btype::forget_all_abbrev_memos();
  EXPECT_EQ(m->contents->tag, memo_tag::Mnil);
}

TEST_F(Core, SnapshotBacktrackRestores) {
  // Made before the snapshot, as is the cell below, so changes to both are logged and can be
  // undone.
  type_expr* old = var();
  row_field_cell* cell = new_row_field_cell();
  Btype::snapshot s = Btype::take_snapshot();
  type_expr* target = var();
  Btype::link_type(old, target);
  Btype::set_row_field_link(cell, Rabsent());
  // A node newer than the snapshot: its link is not logged.
  Btype::link_type(target, Predef::int_type);
  Btype::backtrack(s);
  EXPECT_EQ(old->desc->tag(), desc_tag::Tvar);
  EXPECT_EQ(cell->contents, nullptr);
  // The backtrack leaves this link in place. The node is newer than the snapshot, so the restored
  // state has no use for it.
  EXPECT_EQ(target->desc->tag(), desc_tag::Tlink);
  Btype::backtrack(s);  // nothing logged since: a no-op
  EXPECT_EQ(old->desc->tag(), desc_tag::Tvar);
}

TEST_F(Core, StaleSnapshotFails) {
  type_expr* a = var();
  type_expr* b = var();
  Btype::snapshot s1 = Btype::take_snapshot();
  Btype::snapshot s0 = Btype::take_snapshot();  // before any change: shares s1's cell
  Btype::link_type(a, var());
  Btype::snapshot s2 = Btype::take_snapshot();  // after a logged change
  Btype::link_type(b, var());
  // Goes back past both links, which also cuts off the part of the log where s2 was taken.
  Btype::backtrack(s1);
  EXPECT_EQ(a->desc->tag(), desc_tag::Tvar);
  EXPECT_EQ(b->desc->tag(), desc_tag::Tvar);
  // A try block rather than EXPECT_THROW, so that the message can be checked as well as the type.
  try {
    Btype::backtrack(s2);
    FAIL() << "stale snapshot accepted";
  } catch (const Failure& f) {
    EXPECT_STREQ(f.what(), "Btype.backtrack");
  }
  // s0 marks the same point as s1, and going back to a point does not use it up.
  Btype::backtrack(s0);  // still valid
}

TEST_F(Core, LevelChangesAndCellSettersAreUndone) {
  type_expr* t = var();
  int lv = t->level;
  field_kind_cell* k = new_field_kind_cell();
  commutable_cell* c = new_commutable_cell(Cunknown());
  // On the stack, but declared before the snapshot, so it still exists when the backtrack writes
  // the null back.
  Btype::univar_cell u{nullptr};
  name_cell* n = new_name_cell(nullptr);
  Btype::snapshot s = Btype::take_snapshot();
  // One change through each setter that the log has to cover here: level, field kind, commutation,
  // univar and name. A setter that wrote without logging would fail its check below.
  Btype::set_type_level(t, 0);
  Btype::set_field_kind(k, Fpresent());
  Btype::set_commutable_link(c, Cok());
  Btype::set_univar_link(&u, t);
  Btype::set_type_name(n, make_type_name(Predef::int_path, {}));
  Btype::backtrack(s);
  EXPECT_EQ(t->level, lv);
  EXPECT_EQ(k->contents, nullptr);
  EXPECT_EQ(c->contents, Cunknown());
  EXPECT_EQ(u.contents, nullptr);
  EXPECT_EQ(n->contents, nullptr);
}

TEST_F(Core, CutPositionsStayStaleWhenTheLogGrowsPastThemAgain) {
  type_expr* a = var();
  // After a backtrack the changes of nodes older than the snapshot before it
  // are logged; BASE makes A such a node.
  Btype::snapshot base = Btype::take_snapshot();
  Btype::snapshot outer = Btype::take_snapshot();
  Btype::link_type(a, var());
  // One change is in the log at this point, the link made just before.
  Btype::snapshot inner = Btype::take_snapshot();
  Btype::set_type_level(a, 3);
  Btype::backtrack(inner);  // undoes the level only
  EXPECT_EQ(a->desc->tag(), desc_tag::Tlink);
  Btype::backtrack(outer);
  EXPECT_EQ(a->desc->tag(), desc_tag::Tvar);
  // Two changes bring the log back past the inner snapshot's position.
  Btype::link_type(a, var());
  // The log again holds two changes, more than the one it held when inner was taken. Length alone
  // would accept inner, but those entries belong to another history, so it must be refused.
  Btype::set_type_level(a, 4);
  EXPECT_THROW(Btype::backtrack(inner), Failure);
  Btype::backtrack(outer);
  EXPECT_EQ(a->desc->tag(), desc_tag::Tvar);
  // A copy keeps the log recording after the original is gone.
  Btype::snapshot copy = outer;
  // An empty snapshot marks no point to go back to, so it is refused even while the log is alive.
  EXPECT_THROW(Btype::backtrack(Btype::snapshot()), Failure);
}

TEST_F(Core, LogIsDroppedWithItsSnapshots) {
  {
    Btype::snapshot s = Btype::take_snapshot();
    // The log lives as long as a snapshot holds it, so leaving the scope is enough to drop it.
    EXPECT_TRUE(Btype::log_is_alive());
  }
  EXPECT_FALSE(Btype::log_is_alive());
  // A long log is released without exhausting the stack.
  type_expr* t = var();
  {
    Btype::snapshot s = Btype::take_snapshot();
    // t is older than the snapshot, so its changes are logged, and i % 7 differs from one step to
    // the next, so each call is a real change. Releasing the entries by recursion, one call for
    // each, could overflow the stack.
    for (int i = 0; i < 200000; ++i) Btype::set_type_level(t, i % 7);
  }
  EXPECT_FALSE(Btype::log_is_alive());
}

TEST_F(Core, CopyDescriptionOrderFixesIds) {
  type_expr* a = var();
  type_expr* r = var();
  type_expr* ar = arrow(a, r);
  std::vector<type_expr*> visited;
  // Gives back the node unchanged and notes the order of the calls. In a real copy each call can
  // create a node, so this order decides which one gets the lower id.
  auto copy = [&](type_expr* x) {
    visited.push_back(x);
    return x;
  };
  Btype::copy_description(copy, ar->desc);
  ASSERT_EQ(visited.size(), 2u);
  EXPECT_EQ(visited[0], r);  // result before argument
  EXPECT_EQ(visited[1], a);
}

TEST_F(Core, Primitives) {
  // With one string the primitive may allocate and has no native name; an empty string stands for
  // the missing name.
  auto p = Primitive::parse_declaration(1, {"f"});
  EXPECT_TRUE(p.prim_alloc);
  EXPECT_EQ(p.prim_native_name, "");
  // "noalloc" in second place is read as a flag and not as the native name.
  p = Primitive::parse_declaration(1, {"f", "noalloc"});
  EXPECT_FALSE(p.prim_alloc);
  EXPECT_EQ(p.prim_native_name, "");
  p = Primitive::parse_declaration(1, {"f", "f_nat", "float"});
  EXPECT_TRUE(p.prim_alloc && p.prim_native_float);
  EXPECT_EQ(p.prim_native_name, "f_nat");
  // The string after the native name counts only if it is "float"; "other" is accepted and leaves
  // the flag off.
  p = Primitive::parse_declaration(1, {"f", "noalloc", "f_nat", "other"});
  EXPECT_FALSE(p.prim_alloc || p.prim_native_float);
  // "float" is a flag only after a native name. Directly behind the first string it is the native
  // name itself.
  p = Primitive::parse_declaration(2, {"f", "float"});
  EXPECT_EQ(p.prim_native_name, "float");
  p = Primitive::parse_declaration(1, {"f", "noalloc", "f_nat", "float"});
  // Writing the description back gives the strings it was read from, in the same order.
  EXPECT_EQ(Primitive::description_strings(p),
            (std::vector<std::string>{"f", "noalloc", "f_nat", "float"}));
  // The first string is required, so an empty list is a fatal error rather than an empty
  // description.
  EXPECT_THROW(Primitive::parse_declaration(1, {}), Misc::Fatal_error);
}

TEST_F(Core, PredefinedEnvironment) {
  const type_declaration* f6 = Env::find_type_by_path(Predef::format6_path, Env::initial_env);
  EXPECT_EQ(f6->type_arity, 6);
  const type_declaration* exn = Env::find_type_by_path(Predef::exn_path, Env::initial_env);
  EXPECT_EQ(exn->type_kind.tag, type_kind_tag::Type_variant);
  // exn is a variant, yet it lists no constructors; the exceptions are found through the
  // environment as constructors instead, as Not_found is below.
  EXPECT_TRUE(exn->type_kind.constructors.empty());
  EXPECT_EQ(Env::find_type_by_path(Predef::lazy_t_path, Env::initial_env)->type_kind.tag,
            type_kind_tag::Type_abstract);
  // format6 is predefined but format4 is not, and looking up an unknown name throws instead of
  // giving null.
  EXPECT_THROW(Env::lookup_type_by_longident(Longident::Lident("format4"), Env::initial_env),
               Not_found);
  for (auto& [name, id] : Predef::builtin_exception_bindings) {
    EXPECT_TRUE(Ident::is_predef_exn(id)) << name;
    EXPECT_TRUE(Ident::is_global(id)) << name;
  }
  const constructor_description* cons =
      Env::lookup_constructor_by_longident(Longident::Lident("::"), Env::initial_env);
  EXPECT_EQ(cons->cstr_tag.kind, constructor_tag_kind::Cstr_block);
  EXPECT_EQ(cons->cstr_arity, 2);
  const constructor_description* nf =
      Env::lookup_constructor_by_longident(Longident::Lident("Not_found"), Env::initial_env);
  // An exception is found by the same lookup as an ordinary constructor; only the kind of its tag
  // tells them apart.
  EXPECT_EQ(nf->cstr_tag.kind, constructor_tag_kind::Cstr_exception);
  EXPECT_EQ(Predef::builtin_type_paths.size(), 15u);
}

TEST_F(Core, Datarepr) {
  std::vector<constructor_decl> cs{{"A", {}},
                                   {"B", {Predef::int_type}},
                                   {"C", {}},
                                   {"D", {Predef::string_type, Predef::int_type}}};
  auto d = Datarepr::constructor_descriptions(Predef::int_type, cs, Asttypes::private_flag::Public);
  EXPECT_EQ(d[0].second->cstr_tag.kind, constructor_tag_kind::Cstr_constant);
  EXPECT_EQ(d[1].second->cstr_tag.kind, constructor_tag_kind::Cstr_block);
  // Constant and block constructors are numbered apart, each from 0: A and C are constants 0 and
  // 1, B and D are blocks 0 and 1.
  EXPECT_EQ(d[2].second->cstr_tag.n, 1);
  EXPECT_EQ(d[3].second->cstr_tag.n, 1);
  EXPECT_EQ(d[3].second->cstr_arity, 2);
  // Each description carries the totals of the whole type, 2 constants and 2 blocks: 2 + 10 * 2 =
  // 22.
  for (auto& [n, c] : d) EXPECT_EQ(c->cstr_consts + 10 * c->cstr_nonconsts, 22);
  constructor_tag b1{constructor_tag_kind::Cstr_block, 1};
  EXPECT_EQ(Datarepr::constructor_of_tag(b1, cs).first, "D");
  // The constants are numbered 0 and 1, so constant 2 names no constructor.
  constructor_tag c2{constructor_tag_kind::Cstr_constant, 2};
  EXPECT_THROW(Datarepr::constructor_of_tag(c2, cs), Datarepr::Constr_not_found);
  std::vector<label_decl> ls{{"x", Asttypes::mutable_flag::Immutable, Predef::int_type},
                             {"y", Asttypes::mutable_flag::Mutable, Predef::int_type},
                             {"z", Asttypes::mutable_flag::Immutable, Predef::int_type}};
  auto l = Datarepr::label_descriptions(Predef::int_type, ls, record_representation::Record_regular,
                                        Asttypes::private_flag::Public);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(l[i].second->lbl_pos, i);
    ASSERT_EQ(l[i].second->lbl_all->size(), 3u);
    // The list of all labels holds the descriptions themselves, so from one label the others are
    // reached by position, and its own place gives back the same object.
    EXPECT_EQ((*l[i].second->lbl_all)[i], l[i].second);
  }
  auto e = Datarepr::exception_description(Predef::match_failure_path, {});
  // An exception belongs to no counted set of constructors, so both totals are -1 where an
  // ordinary type has them at 0 or more.
  EXPECT_EQ(e->cstr_consts, -1);
  EXPECT_EQ(e->cstr_nonconsts, -1);
}

TEST_F(Core, Levels) {
  Ctype::init_definition_level(0);
  Ctype::enter_definition_level();
  Ctype::enter_definition_level();
  EXPECT_EQ(Ctype::current_level, 2);
  // An ordinary definition level raises both counters together; leaving it brings both back.
  EXPECT_EQ(Ctype::nongen_level, 2);
  Ctype::leave_definition_level();
  EXPECT_EQ(Ctype::current_level, 1);
  EXPECT_EQ(Ctype::nongen_level, 1);
  Ctype::enter_class_definition_level();
  EXPECT_EQ(Ctype::current_level, 2);
  // Entering a class definition raises the current level only. The non-generic level stays at 1,
  // one below it.
  EXPECT_EQ(Ctype::nongen_level, 1);
  Ctype::leave_definition_level();
  Ctype::leave_definition_level();
  // The three levels entered have all been left, so there is no saved level to return to.
  EXPECT_THROW(Ctype::leave_definition_level(), Failure);
  Ctype::init_definition_level(3);
  Ctype::set_global_binding_level(1);
  // Returns the old value, 1, so that the caller can give it back to set_global_binding_level
  // later, and raises the global level to 3, the level set by init_definition_level.
  EXPECT_EQ(Ctype::raise_global_binding_level(), 1);
  EXPECT_EQ(Ctype::global_level, 3);
  Ctype::set_global_binding_level(1);
  EXPECT_EQ(Ctype::global_level, 1);
}

// Builds an object type whose methods are all undecided, each with its own kind cell and type
// variable, in the order given. The end of the row is the caller's: a variable leaves the object
// open.
type_expr* object(std::initializer_list<const char*> labels, type_expr* end) {
  Ctype::field_list fl;
  for (const char* l : labels) fl.push_back({l, Fvar(new_field_kind_cell()), var()});
  return Ctype::new_object_type(Ctype::build_field_chain(0, fl, end));
}

TEST_F(Core, ObjectHelpers) {
  type_expr* v = var();
  // The labels are given out of order on purpose, so that "abc" below can only come from sorting.
  type_expr* o = object({"b", "a", "c"}, v);
  auto [fs, end] = Ctype::sorted_object_fields(Ctype::fields_of_object(o));
  ASSERT_EQ(fs.size(), 3u);
  EXPECT_EQ(fs[0].label + fs[1].label + fs[2].label, "abc");
  EXPECT_EQ(end, v);
  EXPECT_TRUE(Ctype::object_row_is_open(o));
  // A row that ends in a type constructor counts as open too, not just one that ends in a
  // variable.
  EXPECT_TRUE(Ctype::object_row_is_open(object({"m"}, constr(Predef::int_path))));
  EXPECT_EQ(Ctype::object_row_variable(o), v);
  Btype::snapshot s = Btype::take_snapshot();
  Ctype::close_object_type(o);
  EXPECT_FALSE(Ctype::object_row_is_open(o));
  // Closing the object replaces the row variable, and what takes its place must keep the
  // variable's level.
  EXPECT_EQ(Btype::representative(v)->level, v->level);
  Btype::backtrack(s);
  EXPECT_TRUE(Ctype::object_row_is_open(o));
  EXPECT_NO_THROW(Ctype::remove_object_name(constr(Predef::int_path)));
  // A constructor type is accepted and left without complaint, but a function type in this place
  // is a fatal error.
  EXPECT_THROW(Ctype::remove_object_name(arrow(var(), var())), Misc::Fatal_error);
}

TEST_F(Core, HidePrivateMethods) {
  type_expr* o = object({"p", "q"}, var());
  name_cell* n = o->desc->oname();
  n->contents = make_type_name(Predef::int_path, {});
  Btype::snapshot s = Btype::take_snapshot();
  Ctype::hide_private_object_methods(o);
  // Hiding does two things: it clears the name, and it makes the undecided methods absent, so the
  // list of fields is empty.
  EXPECT_EQ(n->contents, nullptr);
  EXPECT_EQ(Ctype::sorted_object_fields(Ctype::fields_of_object(o)).first.size(), 0u);
  Btype::backtrack(s);
  EXPECT_EQ(n->contents, nullptr);  // the name stays cleared
  // The two methods are back because their kinds were changed through the log; the clearing of the
  // name was not logged.
  EXPECT_EQ(Ctype::sorted_object_fields(Ctype::fields_of_object(o)).first.size(), 2u);
}

// Internal checks: a broken invariant stops the program with its message.
struct CoreDeathTest : Typing_test {
  // The "threadsafe" style runs the test program again for the dying child instead of going on
  // from a bare fork. GoogleTest restores its flags after each test, so the choice holds for this
  // fixture only.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(CoreDeathTest, ClosingAClosedObjectFailsItsCheck) {
  // Without the checks the second close would not stop the program, so there would be no death to
  // observe.
  if (!Check::enabled) GTEST_SKIP() << "internal checks are off in this build (configure with -DVIRLA_CHECKS=ON)";
  type_expr* o = object({"m"}, var());
  Ctype::close_object_type(o);
  // The first close replaced the row variable, so the check that the row ends in a Tvar fails. The
  // pattern escapes the parentheses and accepts any directory and line number.
  EXPECT_DEATH(Ctype::close_object_type(o),
               "Internal check failed: Ctype.close_object_type: the object is closed "
               "\\(t->desc->tag\\(\\) == desc_tag::Tvar\\) at .*typing/types/ctype.cpp:[0-9]+");
}

TEST_F(CoreDeathTest, CopyingAnAbsentFieldKindIsUnreachableInEveryBuild) {
  // Unlike the test above this one is never skipped: the stop does not depend on the checks being
  // enabled.
  EXPECT_DEATH(Btype::copy_field_kind(Fabsent()),
               "Internal check failed: Btype.copy_field_kind: an absent field kind \\(unreachable\\)");
}

TEST_F(Core, FieldAndRowLists) {
  auto f = [](const char* l) { return Ctype::field{l, Fpresent(), Predef::int_type}; };
  // Both lists are given in label order. Fields on one side only keep that order in their own
  // list, and "c", found on both sides, becomes a pair.
  auto [pairs, only1, only2] = Ctype::associate_fields({f("a"), f("c")}, {f("b"), f("c"), f("d")});
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0].label, "c");
  ASSERT_EQ(only1.size(), 1u);
  EXPECT_EQ(only1[0].label, "a");
  ASSERT_EQ(only2.size(), 2u);
  EXPECT_EQ(only2[0].label + only2[1].label, "bd");

  const row_field* p = Rpresent(nullptr);
  row_field_list A{{"A", p}}, BC{{"B", p}, {"C", p}};
  auto [r1, r2, rp] = Ctype::merge_row_fields(A, BC);
  // Packs three sizes into one number: 1 + 10 * 2 + 100 * 0 = 21, so one field on the left, two on
  // the right and no pair.
  EXPECT_EQ(r1.size() + 10 * r2.size() + 100 * rp.size(), 21u);
  const row_field* f1 = Rpresent(nullptr);
  const row_field* g2 = Rpresent(Predef::int_type);
  auto [s1, s2, sp] = Ctype::merge_row_fields({{"A", p}, {"B", f1}}, {{"B", g2}, {"C", p}});
  ASSERT_EQ(s1.size(), 1u);
  EXPECT_EQ(s1[0].first, "A");
  ASSERT_EQ(s2.size(), 1u);
  EXPECT_EQ(s2[0].first, "C");
  ASSERT_EQ(sp.size(), 1u);
  // f1 and g2 are different objects, so the two checks would notice a pair with its sides
  // exchanged.
  EXPECT_EQ(sp[0].f1, f1);
  EXPECT_EQ(sp[0].f2, g2);
  auto [t1, t2, tp] =
      Ctype::merge_row_fields({{"C", p}, {"A", p}, {"B", p}}, {{"B", p}, {"A", p}, {"C", p}});
  ASSERT_EQ(tp.size(), 3u);
  // The common labels were given as C, A, B and as B, A, C; the pairs come out in descending
  // order, which is neither of these.
  EXPECT_EQ(tp[0].label + tp[1].label + tp[2].label, "CBA");

  auto kept = Ctype::filter_row_fields(false, {{"A", Rabsent()}, {"B", p}});
  // The absent field is dropped and the present one is kept, even without erasing.
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].first, "B");
  row_field_cell* c = new_row_field_cell();
  auto erased = Ctype::filter_row_fields(true, {{"X", Reither(true, {}, false, c)}, {"B", p}});
  EXPECT_EQ(erased.size(), 1u);
  // With true the undecided "X" is dropped too, and the call also decides it: its cell now says
  // Rabsent for every other row that shares the cell.
  EXPECT_EQ(c->contents, Rabsent());
}

TEST_F(Core, NodeTablesKeyByIdentity) {
  type_expr* a = var();
  type_expr* b = var();
  Ctype::node_table<int> t(17);
  t.add(a, 1);
  EXPECT_EQ(t.find(a), 1);
  // find_opt answers null for a missing key. The two variables look alike, so only their identity
  // keeps them apart.
  EXPECT_EQ(t.find_opt(b), nullptr);  // equal contents, another key
  Ctype::type_pair_table<int> p(17);
  p.add({a, b}, 2);
  EXPECT_EQ(p.find({a, b}), 2);
  // A pair is ordered: a entry for a and b is not found under b and a.
  EXPECT_EQ(p.find_opt({b, a}), nullptr);
  Ctype::node_set s{b, a, a};
  EXPECT_EQ(s.size(), 2u);
  // a was made first and has the lower id, so it comes first although b was inserted before it.
  // Ordering by id keeps iteration the same from run to run, which addresses would not.
  EXPECT_EQ(*s.begin(), a);  // ordered by id
}

TEST_F(Core, LibrarySortMergesRuns) {
  // Equal keys come out in the order fixed by the run-merging procedure.
  std::vector<std::pair<int, char>> l{{2, 'a'}, {1, 'b'}, {2, 'c'}, {1, 'd'}, {0, 'e'}};
  auto r = Ctype::sort_list(l, [](auto& x, auto& y) { return x.first < y.first; });
  std::string s;
  for (auto& e : r) s += e.second;
  // Equal keys do not keep their order here: 'd' comes before 'b' and 'c' before 'a'. A stable
  // sort would give "ebdac", so it cannot replace this one without changing results.
  EXPECT_EQ(s, "edbca");
}

}  // namespace
