// Properties that hold for every type, checked on random small types (fixed
// seed): two instances of one scheme are equal up to renaming, match each
// other and are ordered as equal; a scheme is more general than itself; the
// match test leaves both sides exactly as they were; a type is a subtype of
// its largest supertype.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/unit/typing/ctype_support.h"
#include "typing/types/etype.h"

namespace {

using namespace Types;
using Type_reader::reader;

struct generator {
  std::mt19937 rng;
  bool rows;  // objects and variants allowed
  std::vector<std::string> vars{"'a", "'b", "'c"};

  int pick(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }

  std::string type(int depth) {
    int k = depth <= 0 ? pick(2) : pick(rows ? 8 : 6);
    switch (k) {
      case 0: return vars[pick(3)];
      case 1: return pick(2) ? "int" : "bool";
      case 2: return "(" + type(depth - 1) + " -> " + type(depth - 1) + ")";
      case 3: return "(" + type(depth - 1) + " * " + type(depth - 1) + ")";
      case 4: return "(" + type(depth - 1) + " list)";
      case 5: return "((" + type(depth - 1) + ", " + type(depth - 1) + ") Hashtbl_t)";
      case 6: return "< m : " + type(depth - 1) + (pick(2) ? "; .. >" : " >");
      default: return "[ `A of " + type(depth - 1) + " | `B ]";
    }
  }
};

// A structural picture of a graph (variables numbered by first meeting),
// enough to see any link or rewrite the match test might leave behind.
struct picture {
  std::vector<type_expr*> seen;
  std::string out;
  void draw(type_expr* t) {
    out += "(" + std::to_string(static_cast<int>(t->desc->tag())) + ":" + std::to_string(t->level);
    auto it = std::find(seen.begin(), seen.end(), t);
    if (it != seen.end()) {
      out += "#" + std::to_string(it - seen.begin()) + ")";
      return;
    }
    seen.push_back(t);
    if (t->desc->tag() == desc_tag::Tvariant) {
      for (const auto& [l, f] : t->desc->row()->row_fields)
        out += l + std::to_string(static_cast<int>(f->tag)) + (f->cell && f->cell->contents ? "!" : "");
    }
    if (t->desc->tag() == desc_tag::Tfield) {
      const field_kind* k = Btype::field_kind_representative(t->desc->kind());
      out += std::to_string(static_cast<int>(k->tag));
    }
    Btype::iter_subtypes([this](type_expr* c) { draw(c); }, t);
    out += ")";
  }
};

std::string draw(type_expr* t) {
  picture p;
  p.draw(t);
  return p.out;
}

struct Algebra_properties : typing_test::Typing_test {};

void check(bool rows, int seed) {
  generator g{std::mt19937(static_cast<unsigned>(seed)), rows};
  for (int i = 0; i < 200; ++i) {
    Type_reader::start_phrase();
    reader r;
    r.declare("type ('a, 'b) hashtbl_t = ('a * 'b) list");
    std::string text = g.type(4);
    for (std::size_t at; (at = text.find("Hashtbl_t")) != std::string::npos;)
      text.replace(at, 9, "hashtbl_t");
    SCOPED_TRACE(text);
    type_expr* s = r.scheme(text);
    EXPECT_TRUE(Ctype::scheme_is_more_general(r.env, false, s, s));
    type_expr* i1 = Ctype::instantiate(s);
    type_expr* i2 = Ctype::instantiate(s);
    EXPECT_TRUE(Ctype::types_equal(r.env, true, {i1}, {i2}));
    std::string before1 = draw(i1), before2 = draw(i2);
    EXPECT_TRUE(Ctype::matches_by_unification(r.env, i1, i2));
    EXPECT_EQ(draw(i1), before1);
    EXPECT_EQ(draw(i2), before2);
    // Every type is a subtype of its largest supertype.
    type_expr* i3 = Ctype::instantiate(s);
    type_expr* sup = Ctype::largest_supertype(r.env, i3).first;
    EXPECT_NO_THROW(Ctype::subtype_constraints(r.env, i3, sup)());
    if (!rows) {
      type_expr* s2 = r.scheme(text);  // the same text, a second scheme
      EXPECT_EQ(Etype::compare_types(s, s2), 0);
    }
  }
}

TEST_F(Algebra_properties, WithoutRows) { check(false, 11); }
TEST_F(Algebra_properties, WithObjectsAndVariants) { check(true, 12); }

}  // namespace
