// The object forms of expression typing as they are met inside a class
// body. The fixture binds what the class typer binds while it types the
// methods of class "1": the hidden self values "self-1" / "self-*" and the
// self pattern's values "selfpat-1" / "selfpat-*" and "self" (kind
// Val_self, sharing one method map and one variable map), instance
// variables (Val_ivar) and an ancestor name (Val_anc). Programs are then
// typed in that environment and their typed trees, types, errors and
// warnings checked.
#include <gtest/gtest.h>

#include "tests/unit/typing/typecore_support.h"
#include "typing/types/btype.h"
#include "utils/clflags.h"
#include "utils/warnings.h"

namespace {

using namespace typing_test;
using Typedtree::expression;
using Typedtree::expression_tag;

value_kind* kind_of(value_kind_tag tag) {
  auto* k = Arena::make<value_kind>();
  k->tag = tag;
  return k;
}

struct Objects : Typecore_test {
  type_expr* self_type = nullptr;  // the private self type, open
  self_meths* meths = nullptr;
  self_vars* vars = nullptr;
  const Path::t* self_path = nullptr;  // "self-1"

  void SetUp() override {
    Typecore_test::SetUp();
    external("+", "int -> int -> int", "%addint");
    self_type = Ctype::new_object_type(Ctype::new_variable());
    meths = Arena::make<self_meths>();
    vars = Arena::make<self_vars>();
    auto* kind = kind_of(value_kind_tag::Val_self);
    kind->meths = meths;
    kind->vars = vars;
    kind->name = "1";
    kind->self_type = self_type;
    for (const char* n : {"selfpat-1", "selfpat-*", "self"}) bind(n, self_type, kind);
    for (const char* n : {"self-*", "self-1"}) bind(n, self_type, Val_reg());
    self_path = Env::lookup_value_by_longident(Longident::Lident("self-1"), r.env).first;
  }

  Ident::t* bind(const std::string& name, type_expr* t, const value_kind* k) {
    Ident::t* id = Ident::create_fresh(name);
    r.env = Env::add_value_by_ident(id, make_value(t, k), r.env);
    return id;
  }
  void instance_variable(const std::string& name, const std::string& type, bool is_mutable) {
    type_expr* t = r.read(type);
    r.vars.clear();
    auto* kind = kind_of(value_kind_tag::Val_ivar);
    kind->mut = is_mutable ? Asttypes::mutable_flag::Mutable : Asttypes::mutable_flag::Immutable;
    kind->name = "1";
    Ident::t* id = bind(name, t, kind);
    vars->emplace(name, std::make_tuple(id, kind->mut, Asttypes::virtual_flag::Concrete, t));
  }
  // A method of self declared with TYPE (the class typer's Tpoly wrapper).
  void method(const std::string& name, const std::string& type) {
    type_expr* t = r.read(type);
    r.vars.clear();
    auto [id, mt] = Ctype::find_or_add_self_method(r.env, name, Asttypes::private_flag::Private,
                                                   meths, self_type);
    (void)id;
    Ctype::unify_types(r.env, mt, Ctype::new_type(Tpoly(t, {})));
  }

  const expression* typed(const std::string& text) {
    Type_reader::start_phrase();
    const Parsetree::structure str = parse(text + ";;");
    const auto* d = str.front()->pstr_desc;
    return Typecore::infer_expression(r.env, nullptr, Parsetree::as<Parsetree::Pstr_eval>(d).exp);
  }
  std::string fails(const std::string& text) {
    try {
      typed(text);
    } catch (const Typecore::Error& e) {
      return error_text(e);
    }
    return "no error";
  }
};

TEST_F(Objects, SendToSelfFindsOrAddsTheMethod) {
  method("get", "int");
  Warnings::parse_options(false, "A");
  testing::internal::CaptureStderr();
  const expression* send = typed("self#get");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_EQ(send->exp_desc.tag, expression_tag::Texp_send);
  EXPECT_EQ(scheme_text(send->exp_type), "int");
  EXPECT_EQ(send->exp_desc.rare->method.tag, Typedtree::meth_tag::Tmeth_val);
  EXPECT_EQ(send->exp_desc.rare->method.id, meths->at("get").first);
  // The self identifier is typed through the hidden self value's path.
  EXPECT_TRUE(Path::equal(send->exp_desc.e1->exp_desc.path, self_path));

  // A method not declared yet: warned, added to the map and to self's type
  // with a monomorphic type, and the same identifier on the next use.
  testing::internal::CaptureStderr();
  const expression* u = typed("self#later 1");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Warning X: the virtual method later is not declared."), std::string::npos)
      << err;
  EXPECT_EQ(err.find("characters 0-10"), err.find("characters")) << err;
  ASSERT_EQ(meths->count("later"), 1u);
  EXPECT_EQ(u->exp_desc.e1->exp_desc.rare->method.id, meths->at("later").first);
  EXPECT_EQ(typed("self#later")->exp_desc.rare->method.id, meths->at("later").first);
  EXPECT_EQ(scheme_text(meths->at("later").second), "int -> '_a");
}

TEST_F(Objects, InstanceVariablesReadAssignedAndOverridden) {
  instance_variable("x", "int", true);
  instance_variable("k", "string", false);
  const expression* x = typed("x");
  ASSERT_EQ(x->exp_desc.tag, expression_tag::Texp_instvar);
  EXPECT_TRUE(Path::equal(x->exp_desc.path, self_path));
  EXPECT_EQ(x->exp_desc.rare->path2->ident, std::get<0>(vars->at("x")));
  EXPECT_EQ(scheme_text(x->exp_type), "int");

  const expression* set = typed("x <- x + 1");
  ASSERT_EQ(set->exp_desc.tag, expression_tag::Texp_setinstvar);
  EXPECT_TRUE(Path::equal(set->exp_desc.path, self_path));
  EXPECT_EQ(scheme_text(set->exp_type), "unit");

  const expression* o = typed("{< x = 2; k = \"s\" >}");
  ASSERT_EQ(o->exp_desc.tag, expression_tag::Texp_override);
  ASSERT_EQ(o->exp_desc.rare->overrides.size(), 2u);
  EXPECT_EQ(o->exp_desc.rare->overrides[1].first->ident, std::get<0>(vars->at("k")));
  EXPECT_EQ(o->exp_type, self_type);

  // An instance variable seen from another one's initialiser.
  bind("early", r.read("int"), Val_unbound());
  r.vars.clear();
  EXPECT_EQ(fails("early"), "0-5: The instance variable early\ncannot be accessed from the "
                            "definition of another instance variable");
  EXPECT_EQ(fails("k <- \"t\""), "0-8: The instance variable k is not mutable");
  EXPECT_EQ(fails("self <- 1"), "0-9: Unbound instance variable self");
  EXPECT_EQ(fails("x <- \"s\""), "5-8: This expression has type string\nbut is here used with type int");
  EXPECT_EQ(fails("{< x = 1; y = 2 >}"), "0-18: Unbound instance variable y");
  EXPECT_EQ(fails("{< x = 1; x = 2 >}"), "0-18: The instance variable x is overridden several times");
  EXPECT_EQ(fails("{< k = 1 >}"),
            "7-8: This expression has type int\nbut is here used with type string");
}

TEST_F(Objects, CallThroughAnAncestorAppliesItsMethodToSelf) {
  method("m", "int -> int");
  Ident::t* m = Ident::create_fresh("m");
  auto* kind = kind_of(value_kind_tag::Val_anc);
  kind->anc = {{"m", m}};
  kind->name = "1";
  bind("super", Ctype::new_variable(), kind);
  const expression* e = typed("super#m 3");
  const expression* call = e->exp_desc.e1;
  ASSERT_EQ(call->exp_desc.tag, expression_tag::Texp_apply);
  EXPECT_EQ(call->exp_desc.e1->exp_desc.path->ident, m);
  ASSERT_EQ(call->exp_desc.args.size(), 1u);
  EXPECT_TRUE(Path::equal(call->exp_desc.args.front().first->exp_desc.path, self_path));
  EXPECT_EQ(scheme_text(call->exp_type), "int -> int");
  EXPECT_EQ(scheme_text(e->exp_type), "int");
  EXPECT_EQ(fails("super#n"), "0-5: This expression has no method n");
}

TEST_F(Objects, CoercionOfSelfToItsClassIsOnlyRecorded) {
  declare("type c = < m : int >");
  std::vector<Location::t> locs;
  Typecore::cells.self_coercions.emplace_back(r.path("c"), &locs);
  const expression* e = typed("(self :> c)");
  ASSERT_EQ(locs.size(), 1u);
  EXPECT_EQ(locs.front().loc_start.pos_cnum, 0);
  EXPECT_EQ(locs.front().loc_end.pos_cnum, 11);
  EXPECT_EQ(scheme_text(e->exp_type), "c");
  // Self's type is left alone: no method was added to it.
  EXPECT_EQ(scheme_text(self_type), "< _.. >");
  // Any other coercion of self is checked at once.
  EXPECT_EQ(scheme_text(typed("(self :> < >)")->exp_type), "<  >");
  EXPECT_EQ(locs.size(), 1u);
}

TEST_F(Objects, ImmediateObjectsGoThroughTheClassTyper) {
  type_expr* obj = r.read("< m : int >");
  r.vars.clear();
  auto* sign = Arena::make<class_signature>(class_signature{obj, {}, {"m"}, {}});
  const Location::t* seen = nullptr;
  Location::t where;
  Typecore::hooks.type_object = [&](Env::env, const Location::t& loc,
                                    const Parsetree::class_structure*) {
    where = loc;
    seen = &where;
    return Typecore::object_structure{Arena::make<Typedtree::class_structure>(), sign, {"m"}};
  };
  const expression* e = typed("  object method m = 1 end");
  ASSERT_EQ(e->exp_desc.tag, expression_tag::Texp_object);
  ASSERT_TRUE(seen);
  EXPECT_EQ(where.loc_start.pos_cnum, 2);
  EXPECT_EQ(e->exp_type, obj);
  EXPECT_EQ(e->exp_desc.rare->obj_sig, sign);
  EXPECT_EQ(e->exp_desc.rare->names, std::vector<std::string>{"m"});
}

}  // namespace
