// Class type matching: the list of every discrepancy, in its order, from the
// instance version (class types) and the equality version (declarations).
#include <gtest/gtest.h>

#include "tests/unit/typing/support.h"
#include "tests/unit/typing/type_reader.h"

using namespace typing_test;
using Type_reader::reader;
using Ctype::class_match_failure_tag;
using K = Ctype::class_match_failure_tag;

namespace {

struct Class_matching : Typing_test {};

// A method of a self type: name, kind ('p' present, 'u' undecided), type.
struct method {
  std::string name;
  // self_type tests only for 'p', so any other letter gives an undecided kind.
  char kind;
  type_expr* type;
};

// The chain ends in a fresh gvar(), so the row is open and matching can add the other side's
// methods to it. Each undecided method gets a kind cell of its own, so deciding one leaves the
// others undecided.
type_expr* self_type(const std::vector<method>& ms) {
  Ctype::field_list fields;
  for (const method& m : ms)
    fields.push_back({m.name, m.kind == 'p' ? Fpresent() : Fvar(new_field_kind_cell()), m.type});
  type_expr* chain = Ctype::build_field_chain(Btype::generalised_level, fields, gvar());
  return Btype::new_generic_type(Tobject(chain, new_name_cell(nullptr)));
}

using var_spec = std::tuple<std::string, Asttypes::mutable_flag, Asttypes::virtual_flag>;

// A method named in ms but not in concr counts as virtual. The default for concr is empty, so a
// class built from ms alone has only virtual methods, and a test that wants no virtuality
// discrepancy must list its methods twice.
const class_type* signature_class(const std::vector<method>& ms,
                                  const std::vector<var_spec>& vars = {},
                                  const std::vector<std::string>& concr = {}) {
  auto* s = Arena::make<class_signature>();
  s->cty_self = self_type(ms);
  // The variables all have type int, so a discrepancy on one can come from its flags or its
  // absence but not from its type.
  for (const auto& [n, mut, virt] : vars)
    s->cty_vars.emplace(n, std::make_tuple(mut, virt, Btype::new_generic_type(
                                                          Tconstr(Predef::int_path, {},
                                                                  new_memo_cell()))));
  s->cty_concr.insert(concr.begin(), concr.end());
  auto* c = Arena::make<class_type>();
  c->tag = class_type_tag::Tcty_signature;
  c->sign = s;
  return c;
}

// Takes one parameter; a class with more is built by nesting, the inner call being the body of the
// outer one.
const class_type* function_class(type_expr* arg, const class_type* body) {
  auto* c = Arena::make<class_type>();
  c->tag = class_type_tag::Tcty_fun;
  c->arg = arg;
  c->body = body;
  return c;
}

type_expr* gint() { return Btype::new_generic_type(Tconstr(Predef::int_path, {}, new_memo_cell())); }
type_expr* gbool() {
  return Btype::new_generic_type(Tconstr(Predef::bool_path, {}, new_memo_cell()));
}

// Turns each failure into one string so that a test can compare a whole list, order included. The
// parts are the tag's name, then the kind and the name where they are not empty: "Hide_virtual"
// with kind "method" and name "a" gives "Hide_virtual method a".
std::vector<std::string> describe(const Ctype::class_match_failures& l) {
  static const char* names[] = {
      "Virtual_class",   "Parameter_arity_mismatch", "Type_parameter_mismatch",
      "Class_type_mismatch", "Parameter_mismatch",   "Val_type_mismatch",
      "Meth_type_mismatch",  "Non_mutable_value",    "Non_concrete_value",
      "Missing_value",       "Missing_method",       "Hide_public",
      "Hide_virtual",        "Public_method",        "Private_method",
      "Virtual_method"};
  std::vector<std::string> r;
  for (const auto& f : l) {
    // The tag's integer value is the index, so the table must keep the order of the enumeration. A
    // tag added in the middle of one and not the other would shift every later name.
    std::string s = names[static_cast<int>(f.tag)];
    if (!f.kind.empty()) s += " " + f.kind;
    if (!f.name.empty()) s += " " + f.name;
    if (f.tag == K::CM_Parameter_arity_mismatch)
      s += " " + std::to_string(f.n1) + " " + std::to_string(f.n2);
    r.push_back(s);
  }
  return r;
}

using names = std::vector<std::string>;

TEST_F(Class_matching, IdenticalClassesMatch) {
  reader r;
  const class_type* c = signature_class({{"m", 'p', gint()}}, {}, {"m"});
  EXPECT_TRUE(Ctype::class_type_mismatches(r.env, c, c).empty());
  EXPECT_TRUE(Ctype::class_declaration_mismatches(r.env, {}, c, {}, c).empty());
}

TEST_F(Class_matching, InstanceVersionListsEveryDiscrepancyInOrder) {
  reader r;
  using M = Asttypes::mutable_flag;
  using V = Asttypes::virtual_flag;
  // Methods a and e are virtual here because only b is concrete. Against the subject, a and b
  // exist on this side alone, v is a virtual variable the subject lacks, x asks for less than the
  // subject gives, and y is virtual where the subject's is concrete.
  const class_type* pattern = signature_class(
      {{"a", 'p', gint()}, {"b", 'p', gint()}, {"e", 'p', gint()}},
      {{"v", M::Immutable, V::Virtual}, {"x", M::Immutable, V::Concrete},
       {"y", M::Immutable, V::Virtual}},
      {"b"});
  // Here c, d and w exist on this side alone. Method e yields two entries: it is concrete where
  // the pattern's is virtual (Virtual_method) and undecided where the pattern's is present
  // (Public_method).
  const class_type* subject = signature_class(
      {{"c", 'p', gint()}, {"d", 'p', gint()}, {"e", 'u', gint()}},
      {{"w", M::Immutable, V::Concrete}, {"x", M::Mutable, V::Concrete},
       {"y", M::Immutable, V::Concrete}},
      {"c", "d", "e"});
  auto l = Ctype::class_type_mismatches(r.env, pattern, subject);
  // The order is part of the contract: the entry for the whole class types, the virtuality of
  // shared methods, the variables, and then the methods by visibility and by absence. Method a
  // appears twice near the end, as a hidden virtual method and as a hidden public one, while the
  // concrete b appears once.
  EXPECT_EQ(describe(l), (names{"Class_type_mismatch", "Virtual_method e",
                                "Hide_virtual instance variable v", "Non_concrete_value y",
                                "Non_mutable_value x", "Missing_value w", "Public_method e",
                                "Missing_method c", "Missing_method d", "Hide_virtual method a",
                                "Hide_public a", "Hide_public b"}));
}

TEST_F(Class_matching, UndecidedHiddenMethodsBecomeAbsent) {
  reader r;
  const class_type* pattern = signature_class({{"m", 'u', gint()}, {"n", 'p', gint()}}, {}, {"n"});
  const class_type* subject = signature_class({{"n", 'p', gint()}}, {}, {"n"});
  // m is undecided and virtual: only the virtuality counts.
  EXPECT_EQ(describe(Ctype::class_type_mismatches(r.env, pattern, subject)),
            (names{"Class_type_mismatch", "Hide_virtual method m"}));
  // The declaration version leaves it undecided and adds nothing for it.
  const class_type* pattern2 = signature_class({{"m", 'u', gint()}, {"n", 'p', gint()}}, {},
                                               {"m", "n"});
  EXPECT_TRUE(Ctype::class_declaration_mismatches(r.env, {}, pattern2, {}, subject).empty());
}

TEST_F(Class_matching, DeclarationVersionPrivacyAndParameters) {
  reader r;
  // No method is concrete on either side, so virtuality agrees and only the kinds differ. Method m
  // is undecided against present and n present against undecided, which gives one entry in each
  // direction.
  const class_type* pattern = signature_class({{"m", 'u', gint()}, {"n", 'p', gint()}});
  const class_type* subject = signature_class({{"m", 'p', gint()}, {"n", 'u', gint()}});
  EXPECT_EQ(describe(Ctype::class_declaration_mismatches(r.env, {}, pattern, {}, subject)),
            (names{"Private_method m", "Public_method n"}));

  const class_type* c = signature_class({{"m", 'p', gint()}});
  // The class is the same on both sides, so the arity entry can come only from the parameter
  // lists, of one and two elements.
  EXPECT_EQ(describe(Ctype::class_declaration_mismatches(r.env, {gvar()}, c, {gvar(), gvar()}, c)),
            (names{"Parameter_arity_mismatch 1 2"}));
  auto l = Ctype::class_declaration_mismatches(r.env, {gint()}, c, {gbool()}, c);
  ASSERT_EQ(describe(l), (names{"Type_parameter_mismatch"}));
  EXPECT_FALSE(l[0].tr.empty());
}

TEST_F(Class_matching, ShapesAndFunctions) {
  reader r;
  const class_type* sig = signature_class({{"m", 'p', gint()}}, {}, {"m"});
  const class_type* fun = function_class(gint(), sig);
  // A class function against a plain signature: the two whole class types.
  auto l1 = Ctype::class_type_mismatches(r.env, fun, sig);
  ASSERT_EQ(describe(l1), (names{"Class_type_mismatch"}));
  auto l2 = Ctype::class_declaration_mismatches(r.env, {}, fun, {}, sig);
  ASSERT_EQ(describe(l2), (names{"Class_type_mismatch"}));
  // These compare pointers: the failure must hold the very class types passed in, not copies.
  EXPECT_EQ(l2[0].c1, fun);
  EXPECT_EQ(l2[0].c2, sig);

  // Results of different shapes below a function step: the instance version
  // names the whole class types, the equality version the inner pair.
  const class_type* f1 = function_class(gint(), sig);
  // f1 takes one int and f2 takes two. The first arguments agree, so the equality version steps
  // into the results and meets a signature against a function.
  const class_type* f2 = function_class(gint(), function_class(gint(), sig));
  ASSERT_EQ(describe(Ctype::class_type_mismatches(r.env, f1, f2)),
            (names{"Class_type_mismatch"}));
  auto l3 = Ctype::class_declaration_mismatches(r.env, {}, f1, {}, f2);
  ASSERT_EQ(describe(l3), (names{"Class_type_mismatch"}));
  EXPECT_EQ(l3[0].c1, sig);
  EXPECT_EQ(l3[0].c2, f2->body);

  // Argument types that differ.
  auto l4 = Ctype::class_type_mismatches(r.env, function_class(gint(), sig),
                                         function_class(gbool(), sig));
  EXPECT_EQ(describe(l4), (names{"Class_type_mismatch", "Parameter_mismatch"}));
}

TEST_F(Class_matching, MethodTypesThatDiffer) {
  reader r;
  const class_type* p = signature_class({{"m", 'p', gint()}}, {}, {"m"});
  const class_type* s = signature_class({{"m", 'p', gbool()}}, {}, {"m"});
  auto l = Ctype::class_type_mismatches(r.env, p, s);
  ASSERT_EQ(describe(l), (names{"Class_type_mismatch", "Meth_type_mismatch m"}));
  // Index 0 is the entry for the whole class types, which the instance version puts first; the
  // method's entry follows it. The declaration version below has no such first entry.
  EXPECT_FALSE(l[1].tr.empty());
  auto l2 = Ctype::class_declaration_mismatches(r.env, {}, p, {}, s);
  EXPECT_EQ(describe(l2), (names{"Meth_type_mismatch m"}));
}

TEST_F(Class_matching, EachAbbreviationLevelAddsItsPair) {
  reader r;
  const class_type* body = signature_class({{"m", 'p', gint()}}, {}, {"m"});
  auto* named = Arena::make<class_type>();
  named->tag = class_type_tag::Tcty_constr;
  named->path = Path::Pident(Ident::create_fresh("c"));
  named->body = body;
  const class_type* s = signature_class({{"m", 'p', gbool()}}, {}, {"m"});
  // One Class_type_mismatch stands for the named class and one for the signature it abbreviates;
  // the method's entry comes last.
  EXPECT_EQ(describe(Ctype::class_type_mismatches(r.env, named, s)),
            (names{"Class_type_mismatch", "Class_type_mismatch", "Meth_type_mismatch m"}));
}

TEST_F(Class_matching, RowsThatFailLeaveAsUnifyAndRestoreTheLevel) {
  reader r;
  // A pattern whose self row is closed cannot take the subject's extra method.
  auto* sp = Arena::make<class_signature>();
  // Built by hand because self_type always leaves the row open; here the chain ends in Tnil.
  sp->cty_self = Btype::new_generic_type(Tobject(
      Ctype::build_field_chain(Btype::generalised_level, {{"m", Fpresent(), gint()}},
                               Btype::new_generic_type(Tnil())),
      new_name_cell(nullptr)));
  auto* p = Arena::make<class_type>();
  p->tag = class_type_tag::Tcty_signature;
  p->sign = sp;
  const class_type* s = signature_class({{"m", 'p', gint()}, {"n", 'p', gint()}}, {}, {"m", "n"});
  int level = Ctype::current_level;
  // Failing to join the two rows is not a listed discrepancy: it leaves as an exception, so the
  // level has to be restored on that path as well.
  EXPECT_THROW(Ctype::class_type_mismatches(r.env, p, s), Ctype::Unify);
  EXPECT_EQ(Ctype::current_level, level);
}

TEST_F(Class_matching, PatternMoreGeneralThanSubject) {
  reader r;
  const class_type* p = signature_class({{"m", 'p', gvar()}}, {}, {"m"});
  const class_type* s = signature_class({{"m", 'p', gint()}}, {}, {"m"});
  int level = Ctype::current_level;
  EXPECT_TRUE(Ctype::class_type_mismatches(r.env, p, s).empty());
  // With the sides swapped, int is asked of a method whose type is a variable in the subject. The
  // subject's variable must not be instantiated to fit, so the match fails in this direction only.
  EXPECT_EQ(describe(Ctype::class_type_mismatches(r.env, s, p)),
            (names{"Class_type_mismatch", "Meth_type_mismatch m"}));
  EXPECT_EQ(Ctype::current_level, level);
}

}  // namespace
