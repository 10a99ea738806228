// The out-tree printer on trees built by hand: precedence and parentheses
// of types, the marks of the extended edition, signature items, values and
// the hooks.
#include <gtest/gtest.h>

#include "tests/unit/typing/support.h"
#include "typing/print/oprint.h"
#include "utils/format.h"

namespace {

using namespace Outcometree;
// Builds out-trees by hand and compares the exact text printed for them. Small constructors keep
// the trees short, and type_text, item_text and value_text each pass one Oprint entry point to
// laid_out, which collects the output in a string. Oprint::out_type is an assignable hook shared
// by the whole process, so a test that replaces it has to put it back.
std::string laid_out(const std::function<void(Format::formatter&)>& print) {
  std::string buf;
  {
    Format::formatter ppf(buf);
    print(ppf);
    // Output may still be pending while line breaks are undecided, so the buffer is complete only
    // after the flush.
    ppf.print_flush();
  }
  return buf;
}

const out_ident* id(const std::string& n) { return make<Oid_name>(n); }
const out_type* con(const std::string& n, type_list args = {}) {
  return make<Oty_constr>(id(n), std::move(args));
}
// The weak flag adds an underscore after the quote: a prints as 'a, or as '_a when weak.
const out_type* var(const std::string& n, bool weak = false) { return make<Oty_var>(weak, n); }
// An empty label means a plain arrow. Otherwise the label is printed as given and followed by one
// colon, so "lab:" shows as lab:: and "?x" as ?x:.
const out_type* arrow(const out_type* a, const out_type* r, std::string l = "") {
  return make<Oty_arrow>(std::move(l), a, r);
}
const out_type* tuple(type_list l) { return make<Oty_tuple>(std::move(l)); }

// The hook is looked up when the lambda runs, so a replacement installed by a test takes effect
// here too.
std::string type_text(const out_type* t) {
  return laid_out([&](Format::formatter& f) { Oprint::out_type(f, t); });
}
std::string item_text(const out_sig_item* i) {
  return laid_out([&](Format::formatter& f) { Oprint::out_sig_item(f, i); });
}
std::string value_text(const out_value* v) {
  return laid_out([&](Format::formatter& f) { Oprint::out_value(f, v); });
}

struct Oprint_test : typing_test::Typing_test {};

// Arrows bind loosest and group to the right, so only an arrow on the left of another is
// parenthesised. A tuple needs no parentheses beside an arrow but does as a constructor's
// argument.
TEST_F(Oprint_test, TypesTakeParenthesesByPrecedence) {
  const out_type *a = con("a"), *b = con("b"), *c = con("c");
  // In the object rows the optional flag decides the ending: no value prints a closed object,
  // false prints .. and true prints _.. instead.
  struct {
    const out_type* tree;
    const char* text;
  } cases[] = {
      {arrow(a, arrow(b, c)), "a -> b -> c"},
      {arrow(arrow(a, b), c), "(a -> b) -> c"},
      {arrow(tuple({a, b}), c), "a * b -> c"},
      {con("list", {tuple({a, b})}), "(a * b) list"},
      {con("t", {a, b}), "(a, b) t"},
      {arrow(con("int"), con("int"), "lab:"), "lab::int -> int"},
      {arrow(con("int"), con("int"), "?x"), "?x:int -> int"},
      {make<Oty_alias>(make<Oty_object>(std::vector<std::pair<std::string, const out_type*>>{
                                            {"m", var("a")}},
                                        std::nullopt),
                       "a"),
       "< m : 'a > as 'a"},
      {make<Oty_poly>(std::vector<std::string>{"a", "b"}, arrow(var("a"), var("b"))),
       "'a 'b. 'a -> 'b"},
      {var("a", true), "'_a"},
      {make<Oty_class>(true, id("c"), type_list{}), "_#c"},
      {make<Oty_class>(false, id("c"), type_list{a}), "a #c"},
      {make<Oty_path>(id("t")), ",t"},
      {make<Oty_object>(std::vector<std::pair<std::string, const out_type*>>{{"m", con("int")}},
                        std::optional<bool>(false)),
       "< m : int; .. >"},
      {make<Oty_object>(std::vector<std::pair<std::string, const out_type*>>{}, std::nullopt),
       "<  >"},
      {make<Oty_object>(std::vector<std::pair<std::string, const out_type*>>{},
                        std::optional<bool>(true)),
       "< _.. >"},
      {make<Oty_stuff>("<hidden>"), "<hidden>"},
  };
  for (const auto& c : cases) EXPECT_EQ(type_text(c.tree), c.text);
}

TEST_F(Oprint_test, VariantsShowTheirOpeningMarkAndPresentTags) {
  // conj affects only the B tag, whose argument then prints as "of & int" rather than "of int".
  auto fields = [](bool conj) {
    return make<Ovr_fields>(std::vector<out_variant_field>{
        {"A", false, {}}, {"B", conj, {con("int")}}});
  };
  using tags = std::optional<std::vector<std::string>>;
  // The third argument says whether the row is closed. Without a tag list, closed gives a bare
  // bracket and open gives [> instead.
  EXPECT_EQ(type_text(make<Oty_variant>(false, fields(false), true, tags())),
            "[ `A | `B of int ]");
  EXPECT_EQ(type_text(make<Oty_variant>(false, fields(false), false, tags())),
            "[> `A | `B of int ]");
  // A tag list on a closed row changes the opening to [< and puts the listed tags after a > at the
  // end.
  EXPECT_EQ(type_text(make<Oty_variant>(false, fields(true), true, tags({"A"}))),
            "[< `A | `B of & int > `A ]");
  // An empty list is not the same as no list: on an open row it gives [? with nothing after the
  // fields. The vector is spelled out because tags({}) could make an optional without a value. The
  // leading true adds the underscore.
  EXPECT_EQ(type_text(make<Oty_variant>(true, fields(false), false, tags(std::vector<std::string>{}))),
            "_[? `A | `B of int ]");
  // A named row prints as a type application, still preceded by its opening mark.
  EXPECT_EQ(type_text(make<Oty_variant>(false, make<Ovr_name>(id("t"), type_list{con("a")}),
                                        false, tags())),
            "[> a t ]");
}

TEST_F(Oprint_test, ConstraintSetsAndOverloads) {
  const out_type* body = arrow(var("a"), var("a"));
  // A null second component means the variable has no bound; with a bound it prints as 'a < t.
  std::vector<out_konst_elem> alone{{var("a"), nullptr}};
  std::vector<out_konst_elem> bounded{{var("a"), con("t")}};
  EXPECT_EQ(type_text(make<Oty_konst>(true, alone, body)), "{ 'a } => 'a -> 'a");
  // A false first flag wraps the whole type, constraint set included, in _( and ).
  EXPECT_EQ(type_text(make<Oty_konst>(false, alone, body)), "_({ 'a } => 'a -> 'a)");
  EXPECT_EQ(type_text(make<Oty_konst>(true, bounded, body)), "{ 'a < t } => 'a -> 'a");
  const out_type* ov = make<Oty_overload>(
      true, 7, type_list{arrow(con("int"), con("int")), arrow(con("float"), con("float"))});
  EXPECT_EQ(type_text(ov), "[| int -> int | float -> float |]");
}

// A constrained or overloaded type below the top level is printed in place,
// between parentheses, rather than stopping the compiler.
TEST_F(Oprint_test, ConstraintBelowTheTopLevelPrintsInPlace) {
  std::vector<out_konst_elem> alone{{var("a"), nullptr}};
  const out_type* k = make<Oty_konst>(true, alone, var("a"));
  EXPECT_EQ(type_text(con("list", {k})), "({ 'a } => 'a) list");
  const out_type* ov = make<Oty_overload>(true, 1, type_list{con("int"), con("float")});
  // The overload gets parentheses here although it has its own brackets; at the top level it
  // prints without them.
  EXPECT_EQ(type_text(arrow(ov, con("unit"))), "([| int | float |]) -> unit");
}

TEST_F(Oprint_test, ValueItemsNameOperatorsAndPrimitives) {
  // Symbols and word operators such as mod are put in spaced parentheses, while names starting
  // with a letter or underscore, a trailing prime included, print bare.
  EXPECT_EQ(item_text(make<Osi_value>("+", con("int"), std::vector<std::string>{})),
            "val ( + ) : int");
  EXPECT_EQ(item_text(make<Osi_value>("mod", con("int"), std::vector<std::string>{})),
            "val ( mod ) : int");
  EXPECT_EQ(item_text(make<Osi_value>("x'", con("int"), std::vector<std::string>{})),
            "val x' : int");
  EXPECT_EQ(item_text(make<Osi_value>("_x", con("int"), std::vector<std::string>{})),
            "val _x : int");
  // A non-empty primitive list turns val into external and adds the quoted names after the type.
  EXPECT_EQ(item_text(make<Osi_value>("f", con("int"), std::vector<std::string>{"a", "b"})),
            "external f : int = \"a\" \"b\"");
}

TEST_F(Oprint_test, TypeDeclarationHeadsAndKinds) {
  // Wraps a declaration of t as a signature item; only the parameters, body and privacy vary
  // between cases.
  auto decl = [](std::vector<out_type_param> ps, const out_type* body,
                 Asttypes::private_flag p = Asttypes::private_flag::Public) {
    out_type_decl d{"t", std::move(ps), body, p, {}};
    return make<Osi_type>(std::move(d), out_rec_status::Ors_first);
  };
  // The two flags give the variance sign: both true prints none, only the first true prints +,
  // only the second true prints -.
  out_type_param a{"a", {true, true}}, b{"b", {true, true}};
  out_type_param co{"a", {true, false}}, contra{"a", {false, true}};
  EXPECT_EQ(item_text(decl({a, b}, make<Oty_abstract>())), "type ('a, 'b) t");
  EXPECT_EQ(item_text(decl({co}, make<Oty_abstract>())), "type +'a t");
  EXPECT_EQ(item_text(decl({contra}, make<Oty_abstract>())), "type -'a t");
  EXPECT_EQ(item_text(decl({}, con("int"), Asttypes::private_flag::Private)),
            "type t = private int");
  // B has one argument that is itself a tuple, so parentheses appear around it in the output.
  const out_type* sum = make<Oty_sum>(std::vector<out_constructor>{
      {"A", {}}, {"B", {tuple({con("int"), con("int")})}}});
  EXPECT_EQ(item_text(decl({}, make<Oty_manifest>(con("u"), sum))),
            "type t = u = A | B of (int * int)");
}

TEST_F(Oprint_test, ValuesCutAndSigned) {
  const out_value* minus3 = make<Ova_int>(-3);
  // A negative number needs parentheses as a constructor's argument, where Some -3 would read as a
  // subtraction.
  EXPECT_EQ(value_text(make<Ova_constr>(id("Some"), value_list{minus3})), "Some (-3)");
  // The trailing point keeps a whole float distinct from an integer.
  EXPECT_EQ(value_text(make<Ova_float>(2.0)), "2.");
  EXPECT_EQ(value_text(make<Ova_float>(0.1)), "0.1");
  EXPECT_EQ(value_text(make<Ova_float>(-1.0 / 0.0)), "neg_infinity");
  // The ellipsis ends the printed list, so the 4 after it must not appear.
  value_list cut{make<Ova_int>(1), make<Ova_int>(2), make<Ova_ellipsis>(), make<Ova_int>(4)};
  EXPECT_EQ(value_text(make<Ova_list>(cut)), "[1; 2; ...]");
  EXPECT_EQ(value_text(make<Ova_tuple>(value_list{make<Ova_string>("a\"b"), make<Ova_char>('c')})),
            "(\"a\\\"b\", 'c')");
  EXPECT_EQ(value_text(make<Ova_variant>("A", make<Ova_int32>(-1))), "`A (-1l)");
}

// Replacing the type hook changes the types printed inside other kinds.
TEST_F(Oprint_test, AReplacedHookChangesNestedPrinting) {
  auto saved = Oprint::out_type;
  Oprint::out_type = [](Format::formatter& f, const out_type*) { f.print_string("T"); };
  std::string text = item_text(make<Osi_value>("x", con("int"), std::vector<std::string>{}));
  // Restored before the check, because other tests print through the same hook.
  Oprint::out_type = saved;
  EXPECT_EQ(text, "val x : T");
}

// Trees made in a scratch scope keep copies of names given as temporaries,
// and trees larger than one carving chunk, or made again once the first
// scope has closed and its memory is reused, print whole.
TEST_F(Oprint_test, ScratchTreesKeepTheirNamesAcrossChunksAndScopes) {
  // Long types are broken over lines, so blanks and newlines are removed and only the tokens are
  // compared.
  auto without_breaks = [](std::string s) {
    std::erase_if(s, [](char c) { return c == ' ' || c == '\n'; });
    return s;
  };
  for (int round = 0; round < 2; ++round) {
    Outcometree::scratch_scope scope;
    type_list elems;
    std::string expected = "lbl:";
    for (int i = 0; i < 400; ++i) {
      // param and name die at the end of each iteration, so the nodes are readable later only if
      // they hold their own copies. For i = 27 the pieces are 'b and t27, giving *'bt27 in the
      // expected text.
      std::string param(1, static_cast<char>('a' + i % 26));
      std::string name = "t" + std::to_string(i);
      elems.push_back(con(name, {var(param)}));
      expected += (i ? "*'" : "'") + param + name;
    }
    expected += "->'result";
    // The tree is printed while scope is still open, since its nodes do not outlast it.
    const out_type* t = arrow(tuple(elems), var(std::string("result")), std::string("lbl"));
    EXPECT_EQ(without_breaks(type_text(t)), expected) << "round " << round;
  }
}

}  // namespace
