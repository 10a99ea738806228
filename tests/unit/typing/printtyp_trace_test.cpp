// Messages of failed unifications and subtypings: the first clash with its
// expansions, the nested clashes in which something was expanded, and the
// explanations of escaping constructors, objects and variant rows.
#include "tests/unit/typing/ctype_support.h"
#include "tests/unit/typing/print_support.h"
#include "typing/print/printtyp.h"

using namespace ctype_test;

namespace {

struct Trace : Algebra {
  Ctype::trace failure(type_expr* a, type_expr* b) {
    try {
      Ctype::unify_types_fresh(r.env, a, b);
    } catch (const Ctype::Unify& u) {
      return u.tr;
    }
    ADD_FAILURE() << "unification succeeded";
    return {};
  }
  std::string message(const Ctype::trace& tr, bool unif = true) {
    return typing_test::laid_out([&](Format::formatter& f) {
      Printtyp::print_unification_error(
          unif, tr, [](Format::formatter& g) { Format::fprintf(g, "This expression has type"); },
          f, [](Format::formatter& g) { Format::fprintf(g, "but is here used with type"); });
    });
  }
  std::string unify_message(const std::string& a, const std::string& b) {
    return message(failure(r.read(a), r.read(b)));
  }
};

TEST_F(Trace, FirstClashAndExpansions) {
  r.declare("type t = int and 'a pair = 'a * 'a");
  struct row {
    const char *a, *b, *text;
  } rows[] = {
      {"int", "string", "This expression has type int but is here used with type string"},
      {"t", "string", "This expression has type t = int but is here used with type string"},
      // Nothing expanded below the first clash: only the first clash shows.
      {"(int * (string list -> bool)) list", "(int * (string list -> int)) list",
       "This expression has type (int * (string list -> bool)) list\n"
       "but is here used with type (int * (string list -> int)) list"},
      // A nested clash through an abbreviation adds its own line.
      {"(int -> t) list", "(int -> string) list",
       "This expression has type (int -> t) list but is here used with type\n"
       "  (int -> string) list\n"
       "Type t = int is not compatible with type string "},
      // A clash deep inside: only the groups with an expansion show.
      {"(int * (t list -> bool)) list", "(int * (string list -> bool)) list",
       "This expression has type (int * (t list -> bool)) list\n"
       "but is here used with type (int * (string list -> bool)) list\n"
       "Type t = int is not compatible with type string "},
      {"int pair -> unit", "(int * bool) -> unit",
       "This expression has type int pair -> unit but is here used with type\n"
       "  int * bool -> unit\n"
       "Type int pair = int * int is not compatible with type int * bool "},
  };
  for (const row& c : rows) EXPECT_EQ(unify_message(c.a, c.b), c.text) << c.a;
}

TEST_F(Trace, ObjectAndRowExplanations) {
  struct row {
    const char *a, *b, *text;
  } rows[] = {
      {"< m : int >", "< n : int >",
       "This expression has type < m : int > but is here used with type < n : int >\n"
       "The second object type has no method m"},
      {"< m : int; n : int >", "< m : int >",
       "This expression has type < m : int; n : int > but is here used with type\n"
       "  < m : int >\n"
       "The second object type has no method n"},
      {"< m : int; .. >", "< m : bool; .. >",
       "This expression has type < m : int; .. > but is here used with type\n"
       "  < m : bool; .. >\n"
       "Types for method m are incompatible"},
      {"[ `A ]", "[ `B ]",
       "This expression has type [ `A ] but is here used with type [ `B ]\n"
       "These two variant types have no intersection"},
      {"[ `A of int ]", "[ `A of bool ]",
       "This expression has type [ `A of int ] but is here used with type\n"
       "  [ `A of bool ]\n"
       "Types for tag `A are incompatible"},
      {"[< `A | `B ]", "[> `C ]",
       "This expression has type [< `A | `B ] but is here used with type [> `C ]\n"
       "The first variant type does not allow tag(s) `C"},
  };
  for (const row& c : rows) EXPECT_EQ(unify_message(c.a, c.b), c.text) << c.a;
}

TEST_F(Trace, EscapingConstructorOnlyForUnification) {
  type_expr* v = r.var("v");  // made before the type below exists
  r.declare("type late");
  Ctype::trace tr{{v, v}, {r.read("late"), r.read("late")}};
  tr[1].second = tr[1].first;
  EXPECT_EQ(message(tr, true),
            "This expression has type 'a but is here used with type late\n"
            "The type constructor late would escape its scope");
  EXPECT_EQ(message(tr, false), "This expression has type 'a but is here used with type late");
}

TEST_F(Trace, DirectExplanationsAndFiltering) {
  auto explain = [&](type_expr* a, type_expr* b) {
    return typing_test::laid_out(
        [&](Format::formatter& f) { Printtyp::print_explanation(true, a, b, f); });
  };
  type_expr* closed_a = r.read("[ `A ]");
  type_expr* empty = Ctype::new_type(
      Tvariant(make_row({}, Ctype::new_variable(), true, false, nullptr)));
  EXPECT_EQ(explain(closed_a, empty), "\nThe second variant type does not allow tag(s) `A");
  EXPECT_EQ(explain(empty, empty), "\nThese two variant types have no intersection");
  type_expr* i = r.read("int");
  type_expr* t = r.read("string");
  // The self type's placeholder method is never named, whichever side has it.
  type_expr* rest = Ctype::new_variable();
  type_expr* m = Ctype::new_type(Tfield("m", Fpresent(), i, rest));
  type_expr* dummy = Ctype::new_type(Tfield(Ctype::dummy_method, Fpresent(), i, rest));
  EXPECT_EQ(explain(m, dummy), "\nSelf type cannot be unified with a closed object type");
  EXPECT_EQ(explain(dummy, m), "\nSelf type cannot be unified with a closed object type");
  EXPECT_EQ(explain(Ctype::new_type(Tnil()), dummy),
            "\nSelf type cannot be unified with a closed object type");
  // Groups without expansion are dropped; an odd last pair goes too.
  EXPECT_TRUE(Printtyp::drop_unexpanded_pairs({{i, i}, {t, t}, {i, i}}).empty());
  // A trace of odd length has no explained pair: an internal error.
  EXPECT_THROW(Printtyp::find_explained_pair(true, {{i, i}}), Assert_failure);
  EXPECT_TRUE(Printtyp::print_labels);
}

TEST_F(Trace, SubtypingAndClassicLabels) {
  type_expr* a = r.read("x:int -> int");
  type_expr* b = r.read("x:int -> bool");
  std::string text = typing_test::laid_out([&](Format::formatter& f) {
    Printtyp::print_subtyping_error(f, {{a, a}, {b, b}}, "is not a subtype of type", {});
  });
  EXPECT_EQ(text, "Type x:int -> int is not a subtype of type x:int -> bool ");
  Clflags::classic = true;
  text = typing_test::laid_out([&](Format::formatter& f) {
    Printtyp::print_trace(true, "is not a subtype of type", f, {{a, a}, {b, b}});
  });
  EXPECT_EQ(text, "Type int -> int is not a subtype of type int -> bool ");
  EXPECT_TRUE(Printtyp::print_labels);  // printed again in later messages
}

}  // namespace
