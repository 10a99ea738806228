// Type printing: type schemes read from text, declarations and signatures
// built by hand, checked against their exact printed text.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/unit/typing/print_support.h"
#include "typing/types/btype.h"
#include "typing/types/ctype.h"
#include "typing/types/gdebug.h"
#include "typing/print/oprint.h"
#include "typing/types/predef.h"

namespace {

using namespace typing_test;
using print_reader::reader;

struct Printtyp_test : Typing_test {};

type_expr* gen(const type_desc* d) { return Btype::new_generic_type(d); }
type_expr* gconstr(const Path::t* p, type_list args = {}) {
  return gen(Tconstr(p, std::move(args), new_memo_cell()));
}
type_expr* garrow(type_expr* a, type_expr* b, std::string l = "") {
  return gen(Tarrow(std::move(l), a, b, Cok()));
}
const Path::t* pident(const std::string& n) { return Path::Pident(Ident::create_fresh(n)); }

TEST_F(Printtyp_test, SchemesFromText) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"'a -> 'b -> 'a", "'a -> 'b -> 'a"},
      {"'b -> 'a -> 'b", "'a -> 'b -> 'a"},
      {"('a -> 'b) -> 'a list -> 'b list", "('a -> 'b) -> 'a list -> 'b list"},
      {"int * string -> bool", "int * string -> bool"},
      {"(int * string) list", "(int * string) list"},
      {"(int, 'a) M.t -> F(X).u", "(int, 'a) M.t -> F(X).u"},
      {"lab:int -> ?opt:string -> unit", "lab:int -> ?opt:string -> unit"},
      {"< m : 'a > as 'a", "< m : 'a > as 'a"},
      {"(< m : 'a > as 'a) list", "(< m : 'a > as 'a) list"},
      {"< m : int; n : 'a; .. > -> 'a", "< m : int; n : 'a; .. > -> 'a"},
      {"< n : int; m : bool >", "< m : bool; n : int >"},
      {"[ `A | `B of int ]", "[ `A | `B of int ]"},
      {"[> `A | `B of int ] -> unit", "[> `A | `B of int ] -> unit"},
      {"[< `A | `B of int > `A ]", "[< `A | `B of int > `A ]"},
      {"< m : 'a. 'a -> 'a >", "< m : 'a. 'a -> 'a >"},
      {"{ 'a } => 'a -> 'a", "{ 'a } => 'a -> 'a"},
      {"{ 'a < int } => 'a", "{ 'a < int } => 'a"},
      {"[| int -> int | float -> float |]", "[| int -> int | float -> float |]"},
  };
  for (const auto& c : cases) {
    reader r;
    EXPECT_EQ(scheme_text(r.read(c.in)), c.out) << c.in;
  }
}

// Names go on past 'z (a1, b1, ...) and stay attached to their nodes, in
// types wide enough for the printer to index its lists.
TEST_F(Printtyp_test, TheTwentySeventhVariableIsA1) {
  type_list vars;
  for (int i = 0; i < 60; ++i) vars.push_back(gvar());
  type_list elems = vars;
  elems.push_back(vars[0]);
  elems.push_back(vars[49]);
  std::string text = scheme_text(gen(Ttuple(elems)));
  EXPECT_EQ(text.rfind("'a * 'b * 'c", 0), 0u);
  EXPECT_NE(text.find("'y * 'z * 'a1 * 'b1 * 'c1"), std::string::npos);
  std::string tail = "'g2 * 'h2 * 'a * 'x1";
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST_F(Printtyp_test, ManySharedObjectsEachGetTheirAlias) {
  reader r;
  type_list elems;
  for (int i = 0; i < 40; ++i) {
    type_expr* o = r.read("< m : int; .. >");
    elems.push_back(o);
    elems.push_back(o);
  }
  std::string text = scheme_text(gen(Ttuple(elems)));
  EXPECT_EQ(text.rfind("(< m : int; .. > as 'a) * 'a * (< m : int; .. > as 'b) * 'b", 0), 0u);
  std::string tail = "(< m : int; .. > as 'n1) * 'n1";
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST_F(Printtyp_test, WeakVariablesAreMarkedInSchemesOnly) {
  reader r(1);
  type_expr* t = r.read("'a -> 'a list");
  EXPECT_EQ(scheme_text(t), "'_a -> '_a list");
  std::string plain = laid_out([&](Format::formatter& f) {
    Printtyp::reset_and_mark(t);
    Printtyp::print_type(f, t);
  });
  EXPECT_EQ(plain, "'a -> 'a list");
  // An open object row and a variant row that are not generalised.
  EXPECT_EQ(scheme_text(r.read("< m : int; .. >")), "< m : int; _.. >");
  EXPECT_EQ(scheme_text(r.read("[> `A ]")), "_[> `A ]");
}

// A closed object used twice is printed twice; an open one is named.
TEST_F(Printtyp_test, SharedObjectsAreNamedOnlyWhenOpen) {
  reader r;
  type_expr* closed = r.read("< m : int >");
  EXPECT_EQ(scheme_text(gen(Ttuple({closed, closed}))), "< m : int > * < m : int >");
  type_expr* open = r.read("< m : int; .. >");
  EXPECT_EQ(scheme_text(gen(Ttuple({open, open}))), "(< m : int; .. > as 'a) * 'a");
}

TEST_F(Printtyp_test, OptionalArgumentsShowTheirOptionParameter) {
  reader r;
  EXPECT_EQ(scheme_text(r.read("?x:int -> int")), "?x:int -> int");
  type_expr* bare = garrow(Predef::int_type, Predef::int_type, "?x");
  EXPECT_EQ(scheme_text(bare), "?x:<hidden> -> int");
  Printtyp::print_labels = false;
  std::string unlabelled = scheme_text(r.read("lab:int -> ?o:int -> int"));
  Printtyp::print_labels = true;
  EXPECT_EQ(unlabelled, "int -> ?o:int -> int");
}

// A scheme is converted while it is proven free of objects, rows and
// cycles. Where that proof fails part-way, after some variables were named,
// marking and normalisation still happen, and the names stay in order of
// first appearance; a hidden optional argument is proven too, never shown.
TEST_F(Printtyp_test, SchemesThatStopBeingPlainPartWay) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"'b -> 'a -> [> `A of 'a ]", "'a -> 'b -> [> `A of 'b ]"},
      {"'b -> 'a -> < m : 'a; .. >", "'a -> 'b -> < m : 'b; .. >"},
      {"'b * ('a list as 'a) * 'b", "'a * ('b list as 'b) * 'a"},
  };
  for (const auto& c : cases) {
    reader r;
    EXPECT_EQ(scheme_text(r.read(c.in)), c.out) << c.in;
  }
  // An optional argument that is not an option is hidden, whatever it holds.
  reader r;
  type_expr* rest = r.read("'b -> 'a -> 'b");
  EXPECT_EQ(scheme_text(garrow(r.read("[> `A ]"), rest, "?x")), "?x:<hidden> -> 'a -> 'b -> 'a");
  EXPECT_EQ(scheme_text(garrow(r.read("'c list as 'c"), rest, "?x")),
            "?x:<hidden> -> 'a -> 'b -> 'a");
}

// An object type abbreviated by a class name prints as #c, with the weak
// mark when its row is not generalised.
TEST_F(Printtyp_test, ObjectsNamedByAClass) {
  for (int level : {Btype::generalised_level, 1}) {
    type_expr* row = Btype::new_type_at_level(level, Tvar());
    type_expr* fields = Btype::new_type_at_level(level, Tfield("m", Fpresent(), Predef::int_type, row));
    const Path::t* c = pident("c");
    type_expr* obj = Btype::new_type_at_level(
        level, Tobject(fields, new_name_cell(make_type_name(c, {row, Predef::int_type}))));
    EXPECT_EQ(scheme_text(obj), level == 1 ? "int _#c" : "int #c");
  }
}

TEST_F(Printtyp_test, PathsOfPervasivesAndFunctorApplications) {
  Ident::t* perv = Ident::create_persistent("Pervasives");
  type_expr* chan = gconstr(Path::Pdot(Path::Pident(perv), "in_channel", 3));
  const Path::t* app = Path::Papply(pident("F"), pident("X"));
  type_expr* t = gconstr(Path::Pdot(app, "t", -1));
  EXPECT_EQ(scheme_text(garrow(chan, t)), "in_channel -> F(X).t");
  Ident::t* other = Ident::create_fresh("Pervasives");
  EXPECT_EQ(scheme_text(gconstr(Path::Pdot(Path::Pident(other), "t", 0))), "Pervasives.t");
}

// A constraint set at the generic level prints plainly; below it, wrapped.
TEST_F(Printtyp_test, ConstraintSetsShowWhetherTheyAreGeneralised) {
  reader g;
  EXPECT_EQ(scheme_text(g.read("{ 'a } => 'a -> 'a")), "{ 'a } => 'a -> 'a");
  reader low(1);
  type_expr* t = low.read("{ 'a } => 'a -> 'a");
  std::string plain = laid_out([&](Format::formatter& f) {
    Printtyp::reset_and_mark(t);
    Printtyp::print_type(f, t);
  });
  EXPECT_EQ(plain, "_({ 'a } => 'a -> 'a)");
}

TEST_F(Printtyp_test, NamesAreKeptUntilAReset) {
  reader r;
  type_expr* a = r.read("'x -> 'y");
  type_expr* b = r.read("'y -> 'x");
  std::string text = laid_out([&](Format::formatter& f) {
    Printtyp::reset_and_mark_list({a, b});
    Printtyp::print_type(f, a);
    Format::fprintf(f, " / ");
    Printtyp::print_type(f, b);
    Format::fprintf(f, " / ");
    Printtyp::print_type_scheme(f, b);
  });
  EXPECT_EQ(text, "'a -> 'b / 'b -> 'a / 'a -> 'b");
}

TEST_F(Printtyp_test, DebugSwitchesDecorateNewNames) {
  ::setenv("WENDLE_VAR_ID", "", 1);
  ::setenv("WENDLE_VAR_LEVEL", "1", 1);
  Printtyp::init();
  type_expr* v = gvar();
  std::string text = scheme_text(v);
  ::unsetenv("WENDLE_VAR_ID");
  ::unsetenv("WENDLE_VAR_LEVEL");
  Printtyp::init();
  EXPECT_EQ(text, "'a" + std::to_string(v->id) + "@100000000");
  EXPECT_EQ(scheme_text(v), "'a");
}

TEST_F(Printtyp_test, LongTypesBreakAtTheMargin) {
  reader r;
  type_expr* t = r.read(
      "(int -> string -> bool) -> 'a list -> ('a, 'b) Hashtbl.t -> 'b option -> "
      "'c * 'd * 'e -> int");
  EXPECT_EQ(scheme_text(t),
            "(int -> string -> bool) ->\n"
            "'a list -> ('a, 'b) Hashtbl.t -> 'b option -> 'c * 'd * 'e -> int");
}

// Cycles through arrows, tuples and constructors, with no object or row
// on them, are named where they start, at any depth.
TEST_F(Printtyp_test, CyclesWithoutObjectsGetTheirAlias) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"('a -> 'b as 'a) -> 'b", "('a -> 'b as 'a) -> 'b"},
      {"'a list as 'a", "'a list as 'a"},
      {"('a * int as 'a) -> unit", "('a * int as 'a) -> unit"},
      {"'b -> ('a list as 'a) -> 'b", "'a -> ('b list as 'b) -> 'a"},
      {"?x:('a option as 'a) -> unit", "?x:('a option as 'a) -> unit"},
  };
  for (const auto& c : cases) {
    reader r;
    EXPECT_EQ(scheme_text(r.read(c.in)), c.out) << c.in;
  }
  // A cycle that closes below forty tuples.
  reader r;
  type_expr* inner = r.read("'v");
  type_expr* t = inner;
  for (int i = 0; i < 40; ++i) t = gen(Ttuple({Predef::int_type, t}));
  Btype::link_type(inner, gconstr(pident("box"), {t}));
  std::string text = scheme_text(t);
  EXPECT_NE(text.find("as 'a"), std::string::npos) << text;
  EXPECT_EQ(text.find("as 'b"), std::string::npos) << text;
}

TEST_F(Printtyp_test, DebugPrintersGoThroughTheConnectedCells) {
  reader r;
  type_expr* t = r.read("'a -> int");
  EXPECT_EQ(laid_out([&](Format::formatter& f) { Gdebug::print_type(f, t); }), "'a -> int");
  konst_elem e{r.var("a"), r.read("'b")};
  EXPECT_EQ(laid_out([&](Format::formatter& f) { Gdebug::print_konst_elem(f, e); }),
            "('a < 'a)");
  std::string raw = laid_out([&](Format::formatter& f) { Printtyp::print_raw_type(f, r.var("a")); });
  EXPECT_EQ(raw, "{id=" + std::to_string(r.var("a")->id) + ";level=100000000;desc=Tvar}");
}

TEST_F(Printtyp_test, RawPrinterShowsACycleOnce) {
  reader r;
  type_expr* t = r.read("< m : 'a > as 'a");
  std::string raw = laid_out([&](Format::formatter& f) { Printtyp::print_raw_type(f, t); });
  EXPECT_NE(raw.find("Tobject("), std::string::npos);
  EXPECT_NE(raw.find("{id=" + std::to_string(t->id) + "}"), std::string::npos);
}

}  // namespace
