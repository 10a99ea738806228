// Substitutions: paths, type copies with sharing and cycles, signatures,
// functor module types and the copy for saving.
#include <gtest/gtest.h>

#include <set>

#include "tests/unit/typing/support.h"

using namespace typing_test;

namespace {

struct SubstT : Typing_test {};

// Counts the distinct nodes reachable through representatives.
int count_nodes(type_expr* t, std::set<type_expr*>& seen) {
  t = Btype::representative(t);
  if (!seen.insert(t).second) return 0;
  int n = 1;
  Btype::iter_subtypes([&](type_expr* s) { n += count_nodes(s, seen); }, t);
  return n;
}

bool no_marks_left(type_expr* t, std::set<type_expr*>& seen) {
  if (!seen.insert(t).second) return true;
  if (t->desc->tag() == desc_tag::Tsubst) return false;
  bool ok = true;
  Btype::iter_subtypes([&](type_expr* s) { ok = ok && no_marks_left(s, seen); }, t);
  return ok;
}

TEST_F(SubstT, Paths) {
  Ident::t* m = Ident::create_fresh("M");
  Ident::t* n = Ident::create_fresh("N");
  Ident::t* t = Ident::create_fresh("t");
  Subst::t s = Subst::add_module_path(m, Path::Pident(n), Subst::identity);
  s = Subst::add_type_path(t, Path::Pdot(Path::Pident(n), "u", 2), s);
  EXPECT_EQ(Path::to_string(Subst::module_path(s, Path::Pdot(Path::Pident(m), "x", 0))), "N.x");
  EXPECT_EQ(Path::to_string(Subst::type_path(s, Path::Pident(t))), "N.u");
  EXPECT_THROW(Subst::type_path(s, Path::Papply(Path::Pident(m), Path::Pident(n))),
               Misc::Fatal_error);
  // Rebinding an identifier replaces its binding.
  Subst::t s2 = Subst::add_module_path(m, Path::Pident(t), s);
  EXPECT_EQ(Path::to_string(Subst::module_path(s2, Path::Pident(m))), "t");
}

// Whether a substitution renames nothing: renamings of identifiers to
// themselves keep it so, any other renaming, a signature copy (fresh
// identifiers) or the copy for saving do not.
TEST_F(SubstT, IdentityRenamings) {
  Ident::t* m = Ident::create_fresh("M");
  Ident::t* t = Ident::create_fresh("t");
  Ident::t* s_ = Ident::create_fresh("S");
  EXPECT_TRUE(Subst::is_identity(Subst::identity));
  Subst::t same = Subst::add_type_path(t, Path::Pident(t), Subst::identity);
  same = Subst::add_module_path(m, Path::Pident(m), same);
  same = Subst::add_modtype_ident(s_, Tmty_ident(Path::Pident(s_)), same);
  EXPECT_TRUE(Subst::is_identity(same));
  EXPECT_FALSE(Subst::is_identity(Subst::for_saving_copy(same)));
  EXPECT_FALSE(Subst::is_identity(Subst::add_type_path(t, Path::Pident(Ident::create_fresh("t")), same)));
  EXPECT_FALSE(Subst::is_identity(Subst::add_module_path(m, Path::Pdot(Path::Pident(m), "N", 0), same)));
  EXPECT_FALSE(Subst::is_identity(Subst::add_modtype_ident(s_, Tmty_signature({}), same)));
}

// The layers of renamings a signature copy makes: within a layer the later
// of two renamings of one identifier wins, an addition after a layer wins
// over it, and a lookup falls through to the layers below, also for an
// identifier whose stamp lies outside the newest layer's range or which
// shares a stamp with another identifier of another name.
TEST_F(SubstT, RenamingLayers) {
  using entry = Subst::renaming<const Path::t*>::entry;
  Ident::t* a = Ident::create_fresh("a");
  Ident::t* b = Ident::create_fresh("b");
  Ident::t* c = Ident::create_fresh("c");
  Ident::t* d = Ident::create_with_stamp("d", Ident::get_stamp(c));
  Ident::t* e = Ident::create_fresh("e");
  const Path::t* p1 = Path::Pident(Ident::create_fresh("p1"));
  const Path::t* p2 = Path::Pident(Ident::create_fresh("p2"));
  const Path::t* p3 = Path::Pident(Ident::create_fresh("p3"));
  const Path::t* p4 = Path::Pident(Ident::create_fresh("p4"));
  Subst::renaming<const Path::t*> r = Subst::renaming<const Path::t*>{}.add(a, p1);
  r = r.with_layer(std::vector<entry>{{c, p2}, {d, p3}, {c, p4}, {e, p1}});
  EXPECT_EQ(*r.find(a), p1);  // below the layer's stamps: the lower layer
  EXPECT_EQ(*r.find(c), p4);  // the later renaming of the layer
  EXPECT_EQ(*r.find(d), p3);  // same stamp, another name
  EXPECT_EQ(r.find(b), nullptr);
  Subst::renaming<const Path::t*> r2 = r.add(e, p2).add(a, p3);
  EXPECT_EQ(*r2.find(e), p2);
  EXPECT_EQ(*r2.find(a), p3);
  EXPECT_EQ(*r.find(e), p1);  // the earlier map is unchanged
  EXPECT_EQ(*r.find(a), p1);
  EXPECT_EQ(r.with_layer({}).find(c), r.find(c));
}

TEST_F(SubstT, IdentityCopySharesLiveVariables) {
  type_expr* a = var();
  type_expr* t = arrow(a, tuple({a, constr(Predef::int_path)}));
  type_expr* c = Subst::apply_to_type(Subst::identity, t);
  EXPECT_NE(c, t);
  EXPECT_EQ(c->level, Btype::generalised_level);
  ASSERT_EQ(c->desc->tag(), desc_tag::Tarrow);
  EXPECT_EQ(c->desc->t1(), a);  // a live variable is shared
  EXPECT_EQ(c->desc->t2()->desc->args()[0], a);
  EXPECT_NE(c->desc->t2()->desc->args()[1], t->desc->t2()->desc->args()[1]);
  std::set<type_expr*> seen;
  EXPECT_TRUE(no_marks_left(t, seen));
}

TEST_F(SubstT, CyclesAndSharing) {
  // A recursive object type: < m : 'self > as 'self.
  type_expr* self = var();
  type_expr* o = Ctype::new_object_type(
      Ctype::new_type(Tfield("m", Fpresent(), self, Ctype::new_type(Tnil()))));
  Btype::link_type(self, o);
  std::set<type_expr*> s1, s2;
  int before = count_nodes(o, s1);
  type_expr* c = Subst::apply_to_type(Subst::identity, o);
  EXPECT_EQ(count_nodes(c, s2), before);
  type_expr* inner = Btype::representative(Btype::representative(c)->desc->t1());
  EXPECT_EQ(Btype::representative(inner->desc->t1()), Btype::representative(c));
  // One node twice in one declaration gives one copy; two calls, two copies.
  type_expr* shared = tuple({constr(Predef::int_path)});
  type_declaration d{{}, 0, {}, tuple({shared, shared}), {}};
  const type_declaration* dc = Subst::apply_to_type_declaration(Subst::identity, &d);
  EXPECT_EQ(dc->type_manifest->desc->args()[0], dc->type_manifest->desc->args()[1]);
  EXPECT_NE(Subst::apply_to_type(Subst::identity, shared),
            Subst::apply_to_type(Subst::identity, shared));
}

TEST_F(SubstT, AbsentFieldDisappears) {
  type_expr* o = Ctype::new_object_type(Ctype::new_type(
      Tfield("gone", Fabsent(), var(),
             Ctype::new_type(Tfield("kept", Fpresent(), var(), Ctype::new_type(Tnil()))))));
  type_expr* c = Subst::apply_to_type(Subst::identity, o);
  auto fields = Ctype::sorted_object_fields(Ctype::fields_of_object(c)).first;
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(fields[0].label, "kept");
}

TEST_F(SubstT, VariantRowsCopy) {
  type_expr* more = var();
  const row_desc* row = make_row({{"A", Rpresent(Predef::int_type)},
                                  {"B", Reither(true, {}, false, new_row_field_cell())}},
                                 more, false, false, nullptr);
  type_expr* v = Ctype::new_type(Tvariant(row));
  type_expr* t = tuple({v, v});
  type_expr* c = Subst::apply_to_type(Subst::identity, t);
  ASSERT_EQ(c->desc->args()[0], c->desc->args()[1]);
  const type_desc* cd = c->desc->args()[0]->desc;
  ASSERT_EQ(cd->tag(), desc_tag::Tvariant);
  EXPECT_EQ(cd->row()->row_fields.size(), 2u);
  EXPECT_EQ(Btype::representative(cd->row()->row_more), more);  // not duplicated: shared
  EXPECT_EQ(more->desc->tag(), desc_tag::Tvar);
  // A row whose variable is neither a variable nor a constructor.
  const row_desc* bad = make_row({}, Ctype::new_type(Tnil()), false, false, nullptr);
  EXPECT_THROW(Subst::apply_to_type(Subst::identity, Ctype::new_type(Tvariant(bad))),
               std::logic_error);
}

TEST_F(SubstT, SignatureRenamesBoundIdentifiers) {
  Ident::t* t = Ident::create_fresh("t");
  Ident::t* x = Ident::create_fresh("x");
  auto* decl = Arena::make<type_declaration>(type_declaration{{}, 0, {}, nullptr, {}});
  signature sg{Tsig_type(t, decl, rec_status::Trec_not),
               Tsig_value(x, make_value(constr(Path::Pident(t)), Val_reg()))};
  signature r = Subst::apply_to_signature(Subst::identity, sg);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_NE(r[0].id->stamp, t->stamp);
  EXPECT_EQ(r[0].id->name, "t");
  EXPECT_NE(r[1].id->stamp, x->stamp);
  const Path::t* p = r[1].val->val_type->desc->path();
  ASSERT_EQ(p->kind, Path::Kind::Pident);
  EXPECT_TRUE(Ident::equal(p->ident, r[0].id));
}

TEST_F(SubstT, FunctorParameterRenamedInResultOnly) {
  Ident::t* X = Ident::create_fresh("X");
  Ident::t* S = Ident::create_fresh("S");
  const module_type* arg = Tmty_ident(Path::Pident(S));
  const module_type* res = Tmty_ident(Path::Pdot(Path::Pident(X), "T", -1));
  const module_type* f = Tmty_functor(X, Tmty_ident(Path::Pdot(Path::Pident(X), "U", -1)), res);
  const module_type* c = Subst::modtype(Subst::identity, f);
  EXPECT_NE(c->param->stamp, X->stamp);
  EXPECT_TRUE(Ident::equal(c->res->path->prefix->ident, c->param));
  EXPECT_TRUE(Ident::equal(c->arg->path->prefix->ident, X));
  (void)arg;
}

class_declaration* make_class(type_expr* self, const Path::t* p) {
  auto* sig = Arena::make<class_signature>();
  sig->cty_self = self;
  auto* ct = Arena::make<class_type>();
  ct->tag = class_type_tag::Tcty_signature;
  ct->sign = sig;
  return Arena::make<class_declaration>(class_declaration{{}, ct, p, nullptr, {}});
}

TEST_F(SubstT, SavingCopyUsesNegativeIdsAndLeavesNoMarks) {
  type_expr* a = var();
  Ident::t* t = Ident::create_fresh("t");
  auto* decl = Arena::make<type_declaration>(type_declaration{{a}, 1, {}, arrow(a, a), {{true, false, false}}});
  Ident::t* c = Ident::create_fresh("c");
  type_expr* self = Ctype::new_object_type(Ctype::new_type(Tnil()));
  // A class with no class type declaration after it: its marks used to
  // survive the copy.
  Ident::t* m = Ident::create_fresh("M");
  Ident::t* inner = Ident::create_fresh("inner");
  signature nested{Tsig_value(inner, make_value(Predef::int_type, Val_reg()))};
  signature sg{Tsig_type(t, decl, rec_status::Trec_not),
               Tsig_class(c, make_class(self, Path::Pident(c)), rec_status::Trec_not),
               Tsig_module(m, Tmty_signature(nested), rec_status::Trec_not)};
  Subst::reset_saving_ids();
  int stamp = Ident::stamp_counter();
  signature r = Subst::apply_to_signature(Subst::for_saving_copy(Subst::identity), sg);
  // Every bound identifier, at every depth, gets a fresh stamp.
  EXPECT_EQ(r[0].id->stamp, stamp + 1);
  EXPECT_EQ(r[2].id->stamp, stamp + 3);
  EXPECT_EQ(r[2].mty->sig[0].id->stamp, stamp + 4);
  EXPECT_EQ(r[2].mty->sig[0].id->name, "inner");
  const type_declaration* d = r[0].type;
  // Manifest first: the arrow, then its result before its argument (one node).
  EXPECT_EQ(d->type_manifest->id, -2);
  EXPECT_EQ(d->type_manifest->desc->t2()->id, -3);
  EXPECT_EQ(d->type_params[0], d->type_manifest->desc->t1());
  EXPECT_EQ(d->type_manifest->level, Btype::generalised_level);
  EXPECT_EQ(a->desc->tag(), desc_tag::Tvar);
  EXPECT_EQ(self->desc->tag(), desc_tag::Tobject);
  std::set<type_expr*> seen;
  EXPECT_TRUE(no_marks_left(self, seen));
  EXPECT_NE(Ctype::class_self_type(r[1].cls->cty_type), self);
  EXPECT_LT(Ctype::class_self_type(r[1].cls->cty_type)->id, 0);
  Subst::reset_saving_ids();
  signature r2 = Subst::apply_to_signature(Subst::for_saving_copy(Subst::identity), sg);
  EXPECT_EQ(r2[0].type->type_manifest->id, -2);
}

TEST_F(SubstT, ClassAndClassTypeShareNodesWhenSaving) {
  type_expr* self = Ctype::new_object_type(Ctype::new_type(Tnil()));
  Ident::t* c = Ident::create_fresh("c");
  Ident::t* ct = Ident::create_fresh("c");
  class_declaration* cd = make_class(self, Path::Pident(c));
  auto* cltd = Arena::make<cltype_declaration>(
      cltype_declaration{{}, cd->cty_type, Path::Pident(ct), {}});
  signature sg{Tsig_class(c, cd, rec_status::Trec_not), Tsig_cltype(ct, cltd, rec_status::Trec_not)};
  Subst::reset_saving_ids();
  signature r = Subst::apply_to_signature(Subst::for_saving_copy(Subst::identity), sg);
  EXPECT_EQ(Ctype::class_self_type(r[0].cls->cty_type), Ctype::class_self_type(r[1].clty->clty_type));
  std::set<type_expr*> seen;
  EXPECT_TRUE(no_marks_left(self, seen));
}

}  // namespace
