// Generalisation levels, lowering with escapes, expansive generalisation,
// generalisation from roots, and the closedness and free-variable tests.
#include "tests/unit/typing/ctype_support.h"
#include "typing/types/predef.h"

using namespace ctype_test;

namespace {

// Tests how types gain and lose generality through the integer level on each node. The level tests
// read or build a type inside a deeper definition level, so that its new nodes sit above the
// surrounding one, then run a pass and compare levels with generic, a saved level or the current
// one. Variables are looked up by name through the fixture's reader, which hands back the node
// already used in the type, so pointer comparisons are meaningful. The later tests cover
// closedness, free variables and copying, and also check that temporary marks on nodes are gone
// afterwards.
constexpr int generic = Btype::generalised_level;

struct Generalize : Algebra {};

// 'old is made at the outer level and the arrow one level deeper, so after leaving, only the
// arrow's own nodes are above the current level and become generic.
TEST_F(Generalize, FullGeneralisationStopsAtOlderNodes) {
  type_expr* old = r.var("old");
  Ctype::enter_definition_level();
  type_expr* t = r.read("'a -> 'a * 'old");
  Ctype::leave_definition_level();
  type_list frontier;
  Ctype::generalize_type(frontier, t);
  EXPECT_EQ(t->level, generic);
  EXPECT_EQ(r.var("a")->level, generic);
  EXPECT_EQ(old->level, Ctype::current_level);
  // 'a is met a second time once generic: the frontier records it again.
  EXPECT_EQ(frontier, (type_list{r.var("a"), old}));
  // Only frontier nodes above the minimum level are returned.
  Ctype::enter_definition_level();
  // 'old sits exactly at the current level, which is not above the minimum passed, so the result
  // is empty although u itself becomes generic.
  type_expr* u = r.read("'old -> 'b");
  Ctype::leave_definition_level();
  EXPECT_TRUE(Ctype::generalize_iteratively(Ctype::current_level, {u}).empty());
  // u is generic now and stops the walk; the frontier comes most recent first.
  Ctype::enter_definition_level();
  type_expr* u2 = r.read("'old -> 'c");
  Ctype::leave_definition_level();
  // With the minimum one lower, 'old now counts: walking u2 records it first, then the already
  // generic u is recorded, which gives u before old.
  EXPECT_EQ(Ctype::generalize_iteratively(Ctype::current_level - 1, {u2, u}),
            (type_list{u, old}));
}

TEST_F(Generalize, StructureArrowSpineAndLevels) {
  int base = Ctype::current_level;
  Ctype::enter_definition_level();
  Ctype::enter_definition_level();
  type_expr* t = r.read("'a -> int");
  Ctype::leave_definition_level();
  // The nodes were read at base + 2. The arrow and int become generic, while the variable is
  // brought down to base instead.
  Ctype::generalize_structure(base, t);
  EXPECT_EQ(t->level, generic);
  EXPECT_EQ(t->desc->t2()->level, generic);
  EXPECT_EQ(r.var("a")->level, base);

  // Only one of the two levels entered above has been left, so this enter reads s at base + 2, the
  // level x and z must still have at the end.
  Ctype::enter_definition_level();
  type_expr* s = r.read("'x -> 'y -> 'z");
  Ctype::leave_definition_level();
  Ctype::generalize_arrow_spine(s);
  EXPECT_EQ(s->level, generic);
  EXPECT_EQ(s->desc->t2()->level, generic);
  EXPECT_EQ(r.var("x")->level, base + 2);
  EXPECT_EQ(r.var("z")->level, base + 2);
}

TEST_F(Generalize, LoweringExpandsOrReportsEscapingConstructors) {
  // Read before the declarations, so that abs and ab are newer than the level the types are
  // lowered to.
  int before = Ctype::current_level;
  r.declare("type abs and ab = int list");
  Ctype::enter_definition_level();
  type_expr* a = r.read("abs * ab");
  // The failing call may already have lowered some nodes, so the snapshot lets the test undo that
  // before the successful case.
  Btype::snapshot snap = Btype::take_snapshot();
  type_expr* ab = a->desc->args()[1];
  try {
    Ctype::lower_level(r.env, before, a);
    FAIL() << "the abstract type escapes";
  } catch (const Ctype::Unify& u) {
    ASSERT_EQ(u.tr.size(), 1u);
    // The reported pair is the abs node and a variable at the target level.
    EXPECT_EQ(u.tr[0].first, a->desc->args()[0]);
    EXPECT_EQ(u.tr[0].second->desc->tag(), desc_tag::Tvar);
    EXPECT_EQ(u.tr[0].second->level, before);
  }
  Btype::backtrack(snap);
  type_expr* b = r.read("ab -> 'v");
  Ctype::lower_level(r.env, before, b);
  EXPECT_EQ(b->level, before);
  EXPECT_EQ(r.var("v")->level, before);
  // ab cannot live at the older level, but its expansion can because list is predefined. Following
  // repr reaches the list node that now stands in for the abbreviation.
  type_expr* e = repr(b->desc->t1());
  EXPECT_NE(e, ab);
  ASSERT_EQ(e->desc->tag(), desc_tag::Tconstr);
  EXPECT_TRUE(Path::equal(e->desc->path(), Predef::list_path));
  EXPECT_LE(e->level, before);
  Ctype::leave_definition_level();
}

TEST_F(Generalize, ExpansiveGeneralisationKeepsNonGeneralisableParts) {
  r.declare("type 'a inv and +'a cov");
  int nongen = Ctype::nongen_level;
  Ctype::enter_class_definition_level();  // above the non-generalisable level
  type_expr* f = r.read("'a -> 'b");
  Ctype::leave_definition_level();
  Ctype::lower_nongeneralizable_levels(r.env, f);
  EXPECT_EQ(f->level, generic);
  EXPECT_EQ(r.var("b")->level, generic);
  // 'a is left of the arrow, a contravariant position, so it stays non-generalisable, while the
  // arrow and its result become generic.
  EXPECT_EQ(r.var("a")->level, nongen);
}

TEST_F(Generalize, ExpansiveGeneralisationReadsVariances) {
  r.declare("type 'a inv and +'a cov");
  // This identifier is never added to the environment, so no variance can be looked up for it. Its
  // argument is still expected to be generalised, unlike that of the invariant inv.
  Ident::t* other = Ident::create_fresh("undeclared");
  Type_reader::start_phrase();
  int nongen = Ctype::nongen_level;
  Ctype::enter_class_definition_level();
  type_expr* c = r.var("c");
  type_expr* d = r.var("d");
  type_expr* e = r.var("e");
  type_expr* t = Ctype::new_type(Ttuple({Ctype::new_constructor_type(r.path("inv"), {c}),
                                         Ctype::new_constructor_type(r.path("cov"), {d}),
                                         Ctype::new_constructor_type(Path::Pident(other), {e})}));
  Ctype::leave_definition_level();
  Ctype::lower_nongeneralizable_levels(r.env, t);
  EXPECT_EQ(t->level, generic);
  EXPECT_EQ(c->level, nongen);
  EXPECT_EQ(d->level, generic);
  EXPECT_EQ(e->level, generic);
}

TEST_F(Generalize, ReachableFromRoots) {
  Ctype::enter_definition_level();
  type_expr* root = r.var("root");
  type_expr* t = r.read("('root -> int) * ('x -> 'y) * 'g");
  Ctype::leave_definition_level();
  type_expr* g = r.var("g");
  // Set by hand, so that the walk meets a generic node besides the root.
  g->level = generic;
  Ctype::generalize_reachable_from_roots(root, t);
  EXPECT_EQ(t->level, generic);                 // reaches the root and g
  EXPECT_EQ(t->desc->args()[0]->level, generic);  // on the path to the root
  EXPECT_EQ(root->level, generic);
  EXPECT_EQ(t->desc->args()[1]->level, Ctype::current_level);  // reaches neither
  EXPECT_EQ(r.var("x")->level, Ctype::current_level);
  EXPECT_EQ(repr(t->desc->args()[0]->desc->t2())->level, Ctype::current_level);
}

TEST_F(Generalize, ClosednessAndFreeVariables) {
  EXPECT_TRUE(Ctype::scheme_is_closed(r.scheme("'a -> 'a")));
  type_expr* nongen = r.var("n");
  EXPECT_FALSE(Ctype::scheme_is_closed(r.read("'n list")));
  // A variable in an undecided method only is not looked at.
  type_expr* o = r.read("< m : 'n >");
  auto* chain = o->desc->t1();
  // An empty cell stands for a method whose presence is not yet decided. The field is rebuilt with
  // the same name, type and rest, so only its kind changes.
  field_kind_cell* cell = new_field_kind_cell();
  chain->desc = Tfield("m", Fvar(cell), chain->desc->t1(), chain->desc->t2());
  Type_reader::make_generic(o);
  // make_generic also raised 'n, so it is put back to make it the only variable that could leave
  // the scheme open.
  nongen->level = Ctype::current_level;
  EXPECT_TRUE(Ctype::scheme_is_closed(o));
  EXPECT_EQ(nongen->level, Ctype::current_level);  // marks cleared
  EXPECT_FALSE(Ctype::scheme_is_closed(r.read("< m : 'n >")));

  type_expr* ab = r.read("'p * 'q");
  EXPECT_EQ(Ctype::free_type_variables(ab), (type_list{r.var("q"), r.var("p")}));
  type_expr* obj = r.read("< m : 'p; .. >");
  auto fv = Ctype::collect_free_variables(obj);
  // Collecting leaves the visited nodes marked, so they must be cleared before the type is
  // inspected or walked again.
  Btype::clear_visited(obj);
  ASSERT_EQ(fv.size(), 2u);
  EXPECT_EQ(fv[0].first->desc->tag(), desc_tag::Tvar);
  EXPECT_FALSE(fv[0].second);  // the row variable, found last
  EXPECT_EQ(fv[1].first, r.var("p"));
  EXPECT_TRUE(fv[1].second);
  try {
    Ctype::check_type_closed(obj);
    FAIL();
  } catch (const Ctype::Non_closed& e) {
    // The first entry of the list is the one reported, here the row variable, hence real is false.
    EXPECT_FALSE(e.real);
  }
  Btype::clear_visited(obj);
  EXPECT_TRUE(Ctype::parameterized_type_is_closed({r.var("p"), r.var("q")}, ab));
  EXPECT_FALSE(Ctype::parameterized_type_is_closed({r.var("p")}, ab));
  EXPECT_EQ(r.var("q")->level, Ctype::current_level);
}

TEST_F(Generalize, UnboundVariablesOfDeclarations) {
  r.declare("type 'a t = A of 'b and 'a l = 'a list");
  const type_declaration* t = r.decl("t");
  // 'b is not among the parameters, and the node returned is the constructor argument itself, not
  // a copy.
  EXPECT_EQ(Ctype::unbound_variable_of_type_declaration(t), t->type_kind.constructors[0].second[0]);
  EXPECT_EQ(Ctype::unbound_variable_of_type_declaration(r.decl("l")), nullptr);
  EXPECT_GE(t->type_params[0]->level, 0);
}

TEST_F(Generalize, DuplicateSharesVariablesOnly) {
  type_expr* t = r.read("'a -> 'a list");
  type_expr* c = Ctype::duplicate_type_with_levels(t);
  EXPECT_NE(c, t);
  EXPECT_EQ(c->level, generic);
  // Both occurrences of 'a in the copy are the original node, so later unification of the variable
  // affects the two types alike.
  EXPECT_EQ(c->desc->t1(), r.var("a"));
  EXPECT_EQ(c->desc->t2()->desc->args()[0], r.var("a"));
  EXPECT_EQ(t->desc->tag(), desc_tag::Tarrow);  // no mark left behind
}

}  // namespace
