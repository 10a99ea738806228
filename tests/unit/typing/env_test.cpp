// The environment: binding, lookups by path and long identifier, positions
// in a module's block, open, functor application caches.
#include <gtest/gtest.h>

#include "tests/unit/typing/support.h"

using namespace typing_test;

namespace {

struct EnvT : Typing_test {
  // gtest runs this before each test, so a hook that a test installs, such as one that throws or
  // one that counts into a local variable, never carries over into the next EnvT test. The empty
  // body accepts any functor argument.
  void SetUp() override {
    Env::modtype_inclusion_hook = [](Env::env, const module_type*, const Path::t*,
                                     const module_type*) {};
  }
};

const Longident::t* L(const char* s) { return Longident::parse(s); }

// The fourth field is the manifest: nullptr here leaves the type without an expansion, while a
// declaration with Predef::int_type in that place is an abbreviation. Each call makes a new node,
// so tests can compare declarations by address.
const type_declaration* abstract_type() {
  return Arena::make<type_declaration>(type_declaration{{}, 0, {}, nullptr, {}});
}

// Starts from the same empty declaration as abstract_type and then switches its kind. The
// declaration is filled in before it is handed out as const.
const type_declaration* variant_type(std::vector<constructor_decl> cs) {
  auto* d = Arena::make<type_declaration>(type_declaration{{}, 0, {}, nullptr, {}});
  d->type_kind.tag = type_kind_tag::Type_variant;
  d->type_kind.constructors = std::move(cs);
  return d;
}

// A value backed by a primitive takes no slot in its module's block, so tests put one ahead of
// ordinary values to check that positions do not advance over it.
value_description* prim_value() {
  return make_value(Predef::int_type, Val_prim(Primitive::parse_declaration(1, {"p"})));
}

TEST_F(EnvT, PositionsInModuleBlock) {
  // Traced in order: p is a primitive and leaves the count at 0, v takes slot 0, t takes slot 1,
  // and the module type S has no slot at all, which shows as -1.
  signature sg{Tsig_value(Ident::create_fresh("p"), prim_value()),
               Tsig_value(Ident::create_fresh("v"), make_value(Predef::int_type, Val_reg())),
               Tsig_type(Ident::create_fresh("t"), abstract_type(), rec_status::Trec_not),
               Tsig_modtype(Ident::create_fresh("S"),
                            Arena::make<modtype_declaration>(
                                modtype_declaration{modtype_declaration_tag::Tmodtype_abstract}))};
  Ident::t* m = Ident::create_fresh("M");
  Env::env e = Env::add_module_by_ident(m, Tmty_signature(sg), Env::initial_env);
  // Position 0 here is only the count reached so far, not a slot of its own, which is why M.v
  // below has the same number.
  EXPECT_EQ(Env::lookup_value_by_longident(L("M.p"), e).first->pos, 0);
  EXPECT_EQ(Env::lookup_value_by_longident(L("M.v"), e).first->pos, 0);
  // Types do occupy a slot in this layout; the exception that follows a type in the next test gets
  // position 1 for the same reason.
  EXPECT_EQ(Env::lookup_type_by_longident(L("M.t"), e).first->pos, 1);
  EXPECT_EQ(Env::lookup_modtype_by_longident(L("M.S"), e).first->pos, -1);
  // Found again by the path the lookup built.
  auto [p, vd] = Env::lookup_value_by_longident(L("M.v"), e);
  EXPECT_EQ(Env::find_value_by_path(p, e)->val_type, vd->val_type);
  // A missing component of a known module and an unknown root module both end in the same
  // exception, so callers cannot tell them apart by its type.
  EXPECT_THROW(Env::lookup_value_by_longident(L("M.nope"), e), Not_found);
  EXPECT_THROW(Env::lookup_value_by_longident(L("N.v"), e), Not_found);
}

TEST_F(EnvT, ConstructorsAndExceptionsInSubmodules) {
  Ident::t* sub = Ident::create_fresh("Sub");
  // A has no argument and B has one. Only B is looked up for its tag, and the argument is what
  // makes it a block constructor.
  signature inner{Tsig_type(Ident::create_fresh("t"), variant_type({{"A", {}}, {"B", {Predef::int_type}}}),
                            rec_status::Trec_not),
                  Tsig_exception(Ident::create_fresh("E"), Arena::make<exception_declaration>())};
  signature outer{Tsig_module(sub, Tmty_signature(inner), rec_status::Trec_not)};
  Ident::t* m = Ident::create_fresh("M");
  Env::env e = Env::add_module_by_ident(m, Tmty_signature(outer), Env::initial_env);
  // The lookup has to go through two levels of components, first those of M and then those of Sub.
  const constructor_description* b = Env::lookup_constructor_by_longident(L("M.Sub.B"), e);
  EXPECT_EQ(b->cstr_tag.kind, constructor_tag_kind::Cstr_block);
  // The result type refers to the type by its dotted path.
  EXPECT_EQ(Path::to_string(b->cstr_res->desc->path()), "M.Sub.t");
  const constructor_description* ex = Env::lookup_constructor_by_longident(L("M.Sub.E"), e);
  EXPECT_EQ(ex->cstr_tag.kind, constructor_tag_kind::Cstr_exception);
  // The type t takes slot 0 of Sub, so the exception declared after it lands in slot 1.
  EXPECT_EQ(ex->cstr_tag.path->pos, 1);
  auto comps = Env::lookup_components_by_longident(L("M.Sub"), e).second->force()->structure;
  // Ordinary constructors share the table with exceptions but have no run-time slot, hence -1; an
  // exception is a value in the block and keeps its real position.
  EXPECT_EQ(comps->comp_constrs.at("A").second, -1);
  EXPECT_EQ(comps->comp_constrs.at("E").second, 1);
}

// Forcing a module's components must not force those of its submodules. The steps depend on their
// order, since once A.Sub has been searched its components stay forced.
TEST_F(EnvT, SubmoduleComponentsAreLazy) {
  Ident::t* sub = Ident::create_fresh("Sub");
  signature inner{Tsig_value(Ident::create_fresh("y"), make_value(Predef::int_type, Val_reg()))};
  signature outer{Tsig_value(Ident::create_fresh("x"), make_value(Predef::int_type, Val_reg())),
                  Tsig_module(sub, Tmty_signature(inner), rec_status::Trec_not)};
  Env::env e = Env::add_module_by_ident(Ident::create_fresh("A"), Tmty_signature(outer), Env::initial_env);
  // This forces the components of A itself, so the check below shows that Sub stayed unforced even
  // though its parent was searched.
  Env::lookup_value_by_longident(L("A.x"), e);
  // Fetching the components of A.Sub returns the delayed cell without running it. The same cell is
  // observed again after the lookup of A.Sub.y, which has to look inside it.
  auto c = Env::lookup_components_by_longident(L("A.Sub"), e).second;
  EXPECT_FALSE(c->is_forced());
  EXPECT_EQ(Env::lookup_value_by_longident(L("A.Sub.y"), e).first->pos, 0);
  EXPECT_TRUE(c->is_forced());
}

TEST_F(EnvT, OpenBindsHiddenCopiesUnderPrefixedPaths) {
  Ident::t* x = Ident::create_fresh("x");
  // The primitive p takes no slot and q takes slot 0, so x is expected at position 1.
  signature sg{Tsig_value(Ident::create_fresh("p"), prim_value()),
               Tsig_value(Ident::create_fresh("q"), make_value(Predef::int_type, Val_reg())),
               Tsig_value(x, make_value(Predef::int_type, Val_reg()))};
  Ident::t* m = Ident::create_fresh("M");
  // Opening makes the components reachable by their bare names, but the paths they resolve to
  // still start with M, so M needs no binding of its own here.
  Env::env e = Env::open_signature_under_path(Path::Pident(m), sg, Env::initial_env);
  auto [p, vd] = Env::lookup_value_by_longident(L("x"), e);
  EXPECT_EQ(Path::to_string(p), "M.x");
  EXPECT_EQ(p->pos, 1);
  EXPECT_EQ(Env::environment_summary(e)->tag, Env::summary_tag::Env_open);
  // The binding that open adds is not stored under the signature's own identifier, so searching
  // for x itself fails although the name "x" is found.
  EXPECT_THROW(Env::find_value_by_path(Path::Pident(x), e), Not_found);
  // diff_identifiers sees only bindings with bare paths.
  Ident::t* y = Ident::create_fresh("y");
  Env::env e2 = Env::add_value_by_ident(y, make_value(Predef::int_type, Val_reg()), e);
  auto d = Env::diff_identifiers(Env::initial_env, e2);
  // The opened p, q and x have paths under M and are left out, which leaves y as the single
  // difference from the initial environment.
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0], y);
}

TEST_F(EnvT, ShadowingAndFindSame) {
  // Both calls bind the same name, and the stamps keep the two identifiers apart. A lookup by name
  // gives the newest binding, while a lookup by path still reaches the older, shadowed one.
  auto [id1, e1] = Env::enter_value_by_name("v", make_value(Predef::int_type, Val_reg()), Env::initial_env);
  auto [id2, e2] = Env::enter_value_by_name("v", make_value(Predef::string_type, Val_reg()), e1);
  EXPECT_EQ(Env::lookup_value_by_longident(L("v"), e2).second->val_type, Predef::string_type);
  EXPECT_EQ(Env::find_value_by_path(Path::Pident(id1), e2)->val_type, Predef::int_type);
  EXPECT_NE(id1->stamp, id2->stamp);
}

// Module types live in a record that the environments between two of their
// bindings share: a new binding, of any kind, leaves every older
// environment's answers as they were.
TEST_F(EnvT, BindingAModuleTypeLeavesOlderEnvironmentsAlone) {
  // Each call allocates a separate declaration. Their contents are equal, so only the addresses
  // compared below show which binding a lookup returned.
  auto abstract_modtype = [] {
    return Arena::make<modtype_declaration>(modtype_declaration{modtype_declaration_tag::Tmodtype_abstract});
  };
  const modtype_declaration* first = abstract_modtype();
  const modtype_declaration* second = abstract_modtype();
  Env::env e1 = Env::add_modtype_by_ident(Ident::create_fresh("S"), first, Env::initial_env);
  // The value is bound between the two module types, so with_value is an environment that shares
  // the module type record with e1 when the second S is added.
  Env::env with_value = Env::add_value_by_ident(Ident::create_fresh("v"), prim_value(), e1);
  Env::env e2 = Env::add_modtype_by_ident(Ident::create_fresh("S"), second, with_value);
  // These four lookups run after every binding has been made. A shared record updated in place
  // would show up here as S found too early or as second in place of first.
  EXPECT_THROW(Env::lookup_modtype_by_longident(L("S"), Env::initial_env), Not_found);
  EXPECT_EQ(Env::lookup_modtype_by_longident(L("S"), e1).second, first);
  EXPECT_EQ(Env::lookup_modtype_by_longident(L("S"), with_value).second, first);
  EXPECT_EQ(Env::lookup_modtype_by_longident(L("S"), e2).second, second);
  EXPECT_NE(Env::lookup_value_by_longident(L("v"), e2).second, nullptr);
}

TEST_F(EnvT, ModuleTypesScrapeThroughAbbreviations) {
  Ident::t* s = Ident::create_fresh("S");
  signature sg{Tsig_value(Ident::create_fresh("z"), make_value(Predef::int_type, Val_reg()))};
  // S must be bound before N is added, because the type of N is only a reference to S and has to
  // be expanded in an environment that knows it.
  Env::env e = Env::add_modtype_by_ident(
      s, Arena::make<modtype_declaration>(
             modtype_declaration{modtype_declaration_tag::Tmodtype_manifest, Tmty_signature(sg)}),
      Env::initial_env);
  e = Env::add_module_by_ident(Ident::create_fresh("N"), Tmty_ident(Path::Pident(s)), e);
  // The lookup has to see through the name S to the signature behind it, where z is the first
  // value and so has position 0.
  EXPECT_EQ(Env::lookup_value_by_longident(L("N.z"), e).first->pos, 0);
  EXPECT_EQ(Env::scrape_module_type(e, Tmty_ident(Path::Pident(s)))->tag,
            module_type_tag::Tmty_signature);
}

TEST_F(EnvT, FunctorApplicationsAreCachedPerArgument) {
  Ident::t* x = Ident::create_fresh("X");
  Ident::t* t = Ident::create_fresh("t");
  signature res{Tsig_type(t, abstract_type(), rec_status::Trec_not)};
  const module_type* f = Tmty_functor(x, Tmty_signature({}), Tmty_signature(res));
  Ident::t* F = Ident::create_fresh("F");
  Env::env e = Env::add_module_by_ident(F, f, Env::initial_env);
  e = Env::add_module_by_ident(Ident::create_fresh("A"), Tmty_signature({}), e);
  e = Env::add_module_by_ident(Ident::create_fresh("B"), Tmty_signature({}), e);
  int checks = 0;
  // The hook counts into a local variable by reference, so it must not be called after this test
  // returns; the throwing hook installed further down and the next SetUp both replace it.
  Env::modtype_inclusion_hook = [&](Env::env, const module_type*, const Path::t*,
                                    const module_type*) { ++checks; };
  const Longident::t* FA = Longident::Lapply(L("F"), L("A"));
  const Longident::t* FB = Longident::Lapply(L("F"), L("B"));
  auto [p1, d1] = Env::lookup_type_by_longident(Longident::Ldot(FA, "t"), e);
  EXPECT_EQ(Path::to_string(p1), "F(A).t");
  // Both lookups of F(A) must return the very same components, while F(B) must have its own, so
  // the cache has to distinguish arguments as well as functors.
  auto c1 = Env::lookup_components_by_longident(FA, e).second;
  auto c2 = Env::lookup_components_by_longident(FA, e).second;
  auto c3 = Env::lookup_components_by_longident(FB, e).second;
  EXPECT_EQ(c1, c2);
  EXPECT_NE(c1, c3);
  // One check for the lookup of F(A).t and one for each of the three component lookups: the
  // argument is checked every time, even when the components come from the cache. The count is
  // read before the further lookup of F(A) below.
  EXPECT_EQ(checks, 4);
  // The path F(A).t leads back to the same declaration, so the application is resolved again from
  // the path alone and not only from the source name.
  EXPECT_EQ(Env::find_type_by_path(p1, e), d1);
  auto [mp, mty] = Env::lookup_module_by_longident(FA, e);
  EXPECT_EQ(mty->tag, module_type_tag::Tmty_signature);
  // An argument that does not match.
  Env::modtype_inclusion_hook = [](Env::env, const module_type*, const Path::t*,
                                   const module_type*) { throw Not_found(); };
  // The components of F(B) were already cached above, yet the lookup still fails: a cached
  // application does not excuse its argument from the inclusion check.
  EXPECT_THROW(Env::lookup_type_by_longident(Longident::Ldot(FB, "t"), e), Not_found);
  // Here the order is reversed: A is a structure, so it cannot be applied to anything.
  EXPECT_THROW(Env::lookup_value_by_longident(Longident::Ldot(Longident::Lapply(L("A"), L("F")), "t"), e), Not_found);
}

// The lookups that answer nullptr agree with the ones that raise Not_found,
// on every kind of path: through submodules, under a functor (no structure),
// through a unit that is not on the load path, and through an application.
TEST_F(EnvT, LookupsWithoutExceptionsAgreeWithThrowingOnes) {
  Ident::t* t = Ident::create_fresh("t");
  Ident::t* u = Ident::create_fresh("u");
  // A manifest of int gives u an expansion, in contrast to the abstract t beside it.
  auto* manifest = Arena::make<type_declaration>(type_declaration{{}, 0, {}, Predef::int_type, {}});
  signature inner{Tsig_type(t, abstract_type(), rec_status::Trec_not),
                  Tsig_type(u, manifest, rec_status::Trec_not)};
  Ident::t* m = Ident::create_fresh("M");
  Ident::t* sub = Ident::create_fresh("Sub");
  signature outer{Tsig_module(sub, Tmty_signature(inner), rec_status::Trec_not)};
  Env::env e = Env::add_module_by_ident(m, Tmty_signature(outer), Env::initial_env);
  Ident::t* F = Ident::create_fresh("F");
  // The functor's result reuses the same inner signature, so t and u exist both under M.Sub and
  // under F(A).
  e = Env::add_module_by_ident(F, Tmty_functor(Ident::create_fresh("X"), Tmty_signature({}),
                                              Tmty_signature(inner)),
                               e);
  e = Env::add_module_by_ident(Ident::create_fresh("A"), Tmty_signature({}), e);
  const Path::t* msub = Env::lookup_module_by_longident(L("M.Sub"), e).first;
  const Path::t* fa = Env::lookup_module_by_longident(Longident::Lapply(L("F"), L("A")), e).first;
  // The first three resolve, as does F(A).t at the end. The others fail for different reasons: no
  // such component, a functor that was not applied, a unit that cannot be loaded, a missing module
  // in the middle, and an identifier that was never bound.
  const Path::t* cases[] = {
      Env::lookup_type_by_longident(L("M.Sub.t"), e).first,
      Env::lookup_type_by_longident(L("M.Sub.u"), e).first,
      Env::lookup_type_by_longident(Longident::Ldot(Longident::Lapply(L("F"), L("A")), "u"), e).first,
      Path::Pdot(msub, "nope", 0),
      Path::Pdot(Path::Pident(F), "t", 0),
      Path::Pdot(Path::Pident(Ident::create_persistent("Nowhere_on_the_path")), "t", 0),
      Path::Pdot(Path::Pdot(Path::Pident(m), "Missing", 0), "t", 0),
      Path::Pident(Ident::create_fresh("unbound")),
      Path::Pdot(fa, "t", 0),
  };
  for (const Path::t* p : cases) {
    SCOPED_TRACE(Path::to_string(p));
    // Stays null when the throwing lookup raises, so null stands for Not_found in the comparisons
    // that follow.
    const type_declaration* found = nullptr;
    try {
      found = Env::find_type_by_path(p, e);
    } catch (const Not_found&) {
    }
    EXPECT_EQ(Env::find_type_by_path_opt(p, e), found);
    const type_declaration* expansion = Env::find_type_expansion_opt(p, e);
    // The expansion lookup returns the declaration only if it has a manifest. For M.Sub.t a
    // declaration is found but the expansion is null; for M.Sub.u both are the same node.
    EXPECT_EQ(expansion, found && found->type_manifest ? found : nullptr);
    if (expansion) EXPECT_EQ(Env::find_type_expansion(p, e).second, expansion->type_manifest);
    else EXPECT_THROW(Env::find_type_expansion(p, e), Not_found);
  }
  // Guards against a vacuous pass: if every lookup failed, the loop would still find them all in
  // agreement.
  EXPECT_NE(Env::find_type_by_path_opt(cases[0], e), nullptr);
  EXPECT_NE(Env::find_type_expansion_opt(cases[2], e), nullptr);
}

// More names than the memo of name hashes has slots, so that names evict one
// another: every lookup still finds the name's own, newest binding.
TEST_F(EnvT, LookupsByNameSurviveEvictedHashes) {
  // Must stay above the number of slots in the memo, or no name is evicted and the test no longer
  // exercises what it is for.
  constexpr int names = 3000;
  std::vector<Ident::t*> ids;
  Env::env e = Env::initial_env;
  for (int i = 0; i < names; ++i) {
    ids.push_back(Ident::create_fresh("t" + std::to_string(i)));
    e = Env::add_type_by_ident(ids.back(), abstract_type(), e);
  }
  // Added after all the others, so t7 alone has two bindings and its lookup must return this one.
  Ident::t* shadow = Ident::create_fresh("t7");
  e = Env::add_type_by_ident(shadow, abstract_type(), e);
  // The second round asks again for names whose slots were taken over by other names during the
  // first.
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < names; ++i) {
      const Path::t* p = Env::lookup_type_by_longident(L(("t" + std::to_string(i)).c_str()), e).first;
      ASSERT_EQ(p->ident, i == 7 ? shadow : ids[i]) << "t" << i << ", round " << round;
    }
  EXPECT_EQ(Env::lookup_type_by_longident(L("int"), e).first->ident, Predef::ident_int);
  // The loop stops at t2999, so t3000 was never bound and must not be answered from another name's
  // slot.
  EXPECT_THROW(Env::lookup_type_by_longident(L("t3000"), e), Not_found);
}

}  // namespace
