// Operations on module types (strengthening, non-dependent supertypes,
// enrichment, type value positions, purity) and the non-dependent copies of
// types and declarations they are built on.
#include <gtest/gtest.h>

#include "tests/unit/typing/support.h"
#include "tests/unit/typing/type_reader.h"
#include "typing/types/mtype.h"

using namespace typing_test;
using Type_reader::reader;

namespace {

struct Module_types : Typing_test {};

// Arity and variance are both sized from params, so one parameter gives arity 1 and one variance
// entry with all three flags set. Without a manifest the declaration is abstract, the case that
// strengthening and enrichment fill in.
type_declaration* decl(type_expr* manifest = nullptr, type_list params = {}) {
  auto* d = Arena::make<type_declaration>();
  d->type_params = params;
  d->type_arity = static_cast<int>(params.size());
  d->type_manifest = manifest;
  d->type_variance.assign(params.size(), variance{true, true, true});
  return d;
}

// An ordinary value. Tests that need a primitive call make_value with Val_prim instead, because
// positions and purity treat the two kinds differently.
value_description* value(type_expr* t) { return make_value(t, Val_reg()); }

// The environment with a module M : sig type u (= MANIFEST) end.
struct with_m {
  // Both identifiers are initialised before the constructor body runs, which builds the signature,
  // the environment and mu from them.
  Ident::t* m = Ident::create_fresh("M");
  Ident::t* u = Ident::create_fresh("u");
  Env::env env;
  // The path M.u, at position 0 because u is the signature's only item.
  const Path::t* mu;
  explicit with_m(type_expr* manifest = nullptr) {
    const module_type* sig = Tmty_signature({Tsig_type(u, decl(manifest), rec_status::Trec_not)});
    env = Env::add_module_by_ident(m, sig, Env::initial_env);
    mu = Path::Pdot(Path::Pident(m), "u", 0);
    Type_reader::start_phrase();
  }
  type_expr* mu_type() { return Ctype::new_constructor_type(mu, {}); }
};

// EXPECT is used because ASSERT needs a function returning void. A wrong tag is therefore recorded
// and the read still goes ahead, so i must be a valid index.
const type_declaration* type_item(const module_type* m, std::size_t i) {
  EXPECT_EQ(m->tag, module_type_tag::Tmty_signature);
  EXPECT_EQ(m->sig[i].tag, signature_item_tag::Tsig_type);
  return m->sig[i].type;
}

// Null stands both for an abstract type and for a manifest that is not a type constructor. Links
// are followed first, so a manifest reached through one still gives its path.
const Path::t* manifest_path(const type_declaration* d) {
  if (!d->type_manifest) return nullptr;
  type_expr* t = Btype::representative(d->type_manifest);
  return t->desc->tag() == desc_tag::Tconstr ? t->desc->path() : nullptr;
}

TEST_F(Module_types, StrengtheningMakesAbstractTypesEqualToTheModules) {
  Ident::t* t = Ident::create_fresh("t");
  Ident::t* u = Ident::create_fresh("u");
  const Path::t* p = Path::Pident(Ident::create_fresh("P"));
  const module_type* m = Tmty_signature({Tsig_type(t, decl(), rec_status::Trec_not),
                                         Tsig_type(u, decl(Predef::int_type), rec_status::Trec_not)});
  const module_type* s = Mtype::strengthen_module_type(Env::initial_env, m, p);
  EXPECT_TRUE(Path::equal(manifest_path(type_item(s, 0)), Path::Pdot(p, "t", -1)));
  // Checked by itself, so that the test does not depend on whether Path::equal compares positions.
  EXPECT_EQ(manifest_path(type_item(s, 0))->pos, -1);
  // The added manifest belongs to a declaration, so it must be generic rather than at the level of
  // the phrase being typed.
  EXPECT_EQ(type_item(s, 0)->type_manifest->level, Btype::generalised_level);
  EXPECT_EQ(type_item(s, 1)->type_manifest, Predef::int_type);  // a manifest is kept

  // A functor's result is strengthened at F(X); its argument is left alone.
  Ident::t* x = Ident::create_fresh("X");
  // The same signature serves as argument and result, so any difference between the two comes from
  // their place in the functor.
  const module_type* f = Tmty_functor(x, m, m);
  const module_type* fs = Mtype::strengthen_module_type(Env::initial_env, f, p);
  EXPECT_EQ(fs->arg, m);
  EXPECT_TRUE(Path::equal(manifest_path(type_item(fs->res, 0)),
                          Path::Pdot(Path::Papply(p, Path::Pident(x)), "t", -1)));

  // A name the environment cannot expand stays as it is.
  const module_type* abstract = Tmty_ident(Path::Pident(Ident::create_fresh("S")));
  // S was never added to the environment. Comparing pointers shows that the very same node comes
  // back, not a copy.
  EXPECT_EQ(Mtype::strengthen_module_type(Env::initial_env, abstract, p), abstract);
  EXPECT_EQ(Mtype::expand_module_type_path(Env::initial_env, abstract), abstract);
}

TEST_F(Module_types, NondependentSupertypes) {
  // M.u is abstract here, so expansion cannot remove the mention of M and only dropping the
  // manifest is left.
  with_m w;
  Ident::t* t = Ident::create_fresh("t");
  const module_type* m =
      Tmty_signature({Tsig_type(t, decl(w.mu_type()), rec_status::Trec_not)});
  // Covariant: the type loses its manifest.
  const module_type* s = Mtype::nondep_module_supertype(w.env, w.m, m);
  EXPECT_EQ(type_item(s, 0)->type_manifest, nullptr);
  // In a functor's argument (contravariant), or for a value, it cannot.
  Ident::t* x = Ident::create_fresh("X");
  // Forgetting the manifest in an argument would let the functor accept more modules, which gives
  // a subtype instead of a supertype. Not_found reports that no answer exists.
  EXPECT_THROW(Mtype::nondep_module_supertype(w.env, w.m, Tmty_functor(x, m, Tmty_signature({}))),
               Not_found);
  Ident::t* v = Ident::create_fresh("x");
  // A value has no manifest to drop: its type would still mention M.
  const module_type* mv = Tmty_signature({Tsig_value(v, value(w.mu_type()))});
  EXPECT_THROW(Mtype::nondep_module_supertype(w.env, w.m, mv), Not_found);
  // A module type declaration becomes abstract in covariant position.
  Ident::t* st = Ident::create_fresh("S");
  auto* mtd = Arena::make<modtype_declaration>(
      modtype_declaration{modtype_declaration_tag::Tmodtype_manifest, mv});
  // The manifest is mv, which has just been shown to throw by itself. Here the failure is absorbed
  // by dropping the manifest.
  const module_type* ms = Mtype::nondep_module_supertype(
      w.env, w.m, Tmty_signature({Tsig_modtype(st, mtd)}));
  EXPECT_EQ(ms->sig[0].mtd->tag, modtype_declaration_tag::Tmodtype_abstract);
}

TEST_F(Module_types, TypesWithoutAnIdentifier) {
  {
    with_m w;  // M.u abstract
    type_expr* t = arrow(w.mu_type(), Predef::int_type);
    EXPECT_THROW(Ctype::type_without_ident(w.env, w.m, t), Not_found);
    EXPECT_EQ(t->desc->tag(), desc_tag::Tarrow);  // the input is untouched
    Ident::t* u2 = Ident::create_fresh("u2");
    type_declaration* d = decl(w.mu_type());
    // The flag says whether the declaration is in covariant position: with true the manifest M.u
    // is dropped, with false the same declaration throws.
    EXPECT_EQ(Ctype::type_declaration_without_ident(w.env, w.m, u2, true, d)->type_manifest,
              nullptr);
    EXPECT_THROW(Ctype::type_declaration_without_ident(w.env, w.m, u2, false, d), Not_found);
  }
  {
    // Now M.u = int, so the copy can avoid M by expanding the path, and M.u -> int becomes int ->
    // int.
    with_m w(Btype::new_generic_type(Tconstr(Predef::int_path, {}, new_memo_cell())));
    type_expr* a = var();
    type_expr* t = tuple({arrow(w.mu_type(), Predef::int_type), a, a});
    type_expr* c = Ctype::type_without_ident(w.env, w.m, t);
    ASSERT_EQ(c->desc->tag(), desc_tag::Ttuple);
    type_expr* f = Btype::representative(c->desc->args()[0]);
    EXPECT_TRUE(Path::equal(Btype::representative(f->desc->t1())->desc->path(), Predef::int_path));
    // Variables are shared with the input, and so between the two places.
    EXPECT_EQ(c->desc->args()[1], a);
    EXPECT_EQ(c->desc->args()[2], a);
  }
}

TEST_F(Module_types, TypeValuePositions) {
  Ident::t* x = Ident::create_fresh("x");
  Ident::t* f = Ident::create_fresh("f");
  Ident::t* t = Ident::create_fresh("t");
  Ident::t* n = Ident::create_fresh("N");
  Ident::t* u = Ident::create_fresh("u");
  Primitive::description prim{};
  const module_type* inner = Tmty_signature({Tsig_type(u, decl(), rec_status::Trec_not)});
  // Positions count run-time slots: x takes 0, the primitive f takes none, t takes 1 and N takes
  // 2. Inside N the count restarts, so u is at 0. Only types are returned, so x uses a slot
  // without giving a path.
  const module_type* m = Tmty_signature({
      Tsig_value(x, value(Predef::int_type)),
      Tsig_value(f, make_value(Predef::int_type, Val_prim(prim))),
      Tsig_type(t, decl(), rec_status::Trec_not),
      Tsig_module(n, inner, rec_status::Trec_not),
  });
  const Path::t* p = Path::Pident(Ident::create_fresh("P"));
  auto paths = Mtype::type_value_positions(Env::initial_env, p, m);
  ASSERT_EQ(paths.size(), 2u);
  // The positions are the point of this test, hence the structural comparison.
  EXPECT_TRUE(Path::structural_equal(paths[0], Path::Pdot(p, "t", 1)));
  EXPECT_TRUE(Path::structural_equal(paths[1], Path::Pdot(Path::Pdot(p, "N", 2), "u", 0)));
}

TEST_F(Module_types, Purity) {
  Primitive::description prim{};
  Ident::t* t = Ident::create_fresh("t");
  Ident::t* f = Ident::create_fresh("f");
  Ident::t* e = Ident::create_fresh("E");
  Ident::t* n = Ident::create_fresh("N");
  // A type and a primitive leave a signature pure. Each impure variant below adds one item to a
  // copy, so the changed answer can only come from that item.
  signature pure = {Tsig_type(t, decl(), rec_status::Trec_not),
                    Tsig_value(f, make_value(Predef::int_type, Val_prim(prim)))};
  EXPECT_TRUE(Mtype::signature_is_pure(Env::initial_env, pure));
  signature with_exn = pure;
  with_exn.push_back(Tsig_exception(e, Arena::make<exception_declaration>()));
  EXPECT_FALSE(Mtype::signature_is_pure(Env::initial_env, with_exn));
  signature with_sub = pure;
  // The ordinary value sits one level down, so the result shows that submodules are searched too.
  with_sub.push_back(Tsig_module(
      n, Tmty_signature({Tsig_value(Ident::create_fresh("v"), value(Predef::int_type))}),
      rec_status::Trec_not));
  EXPECT_FALSE(Mtype::signature_is_pure(Env::initial_env, with_sub));
  // Even with an empty argument and an empty result, a functor does not count as pure.
  EXPECT_FALSE(Mtype::module_type_is_pure(
      Env::initial_env, Tmty_functor(n, Tmty_signature({}), Tmty_signature({}))));
}

TEST_F(Module_types, EnrichmentGivesAbstractTypesTheirOriginalsManifest) {
  with_m w;
  Ident::t* u = Ident::create_fresh("u");
  // This u is a different identifier from the one in M; the two agree only by name, which is
  // enough for the result to become type u = M.u.
  const module_type* m = Tmty_signature({Tsig_type(u, decl(), rec_status::Trec_not)});
  const module_type* e = Mtype::enrich_module_type(w.env, Path::Pident(w.m), m);
  EXPECT_TRUE(Path::equal(manifest_path(type_item(e, 0)), w.mu));
  // A type the environment does not know, or of another arity, stays abstract.
  const type_declaration* d1 = decl(nullptr, {gvar()});
  // M.u has arity 0 and d1 has arity 1, so equating them would be ill-formed and d1 itself is
  // returned.
  EXPECT_EQ(Mtype::enrich_type_declaration(w.env, w.mu, d1), d1);
  const type_declaration* d2 = decl();
  // The failed lookup does not escape as an exception; the declaration comes back unchanged.
  EXPECT_EQ(Mtype::enrich_type_declaration(
                w.env, Path::Pdot(Path::Pident(w.m), "absent", -1), d2),
            d2);
}

}  // namespace
