// The typers of type expressions, declarations and signatures, driven by
// small interfaces parsed from text: the run-time positions of signature
// items, the policies of type variables, variances, and the handling of an
// absent field inherited into a variant type with a present list.
#include <gtest/gtest.h>

#include "parsing/parse.h"
#include "tests/unit/typing/support.h"
#include "typing/print/printtyp.h"
#include "typing/core/typedecl.h"
#include "typing/modules/typemod.h"
#include "typing/core/typetexp.h"
#include "utils/clflags.h"
#include "utils/config.h"
#include "utils/lexing.h"

namespace {

using namespace typing_test;

// Construction copies the type-expression state and destruction puts it back, so type variables a
// test leaves in Typetexp::cells don't reach the next test. The restore sits in the destructor,
// which runs even when an ASSERT ends the test body early.
struct Typemod_test : Typing_test {
  Typetexp::state texp = Typetexp::cells;
  ~Typemod_test() override { Typetexp::cells = texp; }

  // Parses the text as an interface and types it. A null env stands for the initial environment,
  // so a caller passes one only to make extra names visible, as the inherited-row test does with
  // s.
  static Types::signature translate(const std::string& text, Env::env env = nullptr) {
    Lexing::lexbuf lb = Lexing::from_string(text);
    Parsetree::signature ast = Parse::interface(lb);
    return Typemod::translate_signature(env ? env : Env::initial_env, ast);
  }
};

// Keeps order and duplicates, so one comparison checks which identifiers are present and in what
// sequence.
std::vector<std::string> names(const std::vector<Ident::t*>& ids) {
  std::vector<std::string> r;
  for (Ident::t* id : ids) r.push_back(Ident::get_name(id));
  return r;
}

// Values, types, exceptions, modules and classes have a run-time position;
// externals, module types and class types have none.
TEST_F(Typemod_test, SignaturePositionsCountRuntimeComponents) {
  // Seven items go in and five come out: b and S drop out, so c, seventh in the text, stands at
  // index 4 of the result.
  Types::signature sg = translate(
      "val a : int\nexternal b : int -> int = \"b\"\ntype t\nexception E\n"
      "module M : sig end\nmodule type S = sig end\nval c : t\n");
  EXPECT_EQ(names(Typemod::bound_value_identifiers(sg)),
            (std::vector<std::string>{"a", "t", "E", "M", "c"}));
}

// A private row type is preceded by its hidden row type in the group.
TEST_F(Typemod_test, PrivateRowTypeComesAfterItsRow) {
  // One declaration in the text gives two items. The size is asserted first because the checks
  // below index both; the row stands outside the recursive group, which t itself opens.
  Types::signature sg = translate("type t = private [> `A ]\n");
  ASSERT_EQ(sg.size(), 2u);
  EXPECT_EQ(Ident::get_name(sg[0].id), "t#row");
  EXPECT_EQ(sg[0].rs, Types::rec_status::Trec_not);
  EXPECT_EQ(Ident::get_name(sg[1].id), "t");
  EXPECT_EQ(sg[1].rs, Types::rec_status::Trec_first);
}

// One pass over the group is not enough. A gives 'a a positive use in t; u has t left of an arrow,
// so it turns positive into negative; B brings that negative use back into t; and u, turning t
// over once more, becomes positive too. Both parameters end with both flags set.
TEST_F(Typemod_test, VariancesOfAGroupReachTheirFixpoint) {
  Types::signature sg = translate("type 'a t = A of 'a | B of 'a u and 'b u = 'b t -> int\n");
  ASSERT_EQ(sg.size(), 2u);
  const auto& vt = sg[0].type->type_variance;
  const auto& vu = sg[1].type->type_variance;
  ASSERT_EQ(vt.size(), 1u);
  ASSERT_EQ(vu.size(), 1u);
  // 'a occurs positively in t and, through u, negatively.
  EXPECT_TRUE(vt[0].co && vt[0].contra);
  // Turning over a variance that already has both flags changes nothing, so this is where the
  // iteration settles.
  EXPECT_TRUE(vu[0].co && vu[0].contra);
}

// An abstract type has no body to compute variances from, so the annotations decide. A parameter
// without one, like 'c, must be taken as used both ways.
TEST_F(Typemod_test, AnnotatedAbstractParametersKeepTheirVariance) {
  Types::signature sg = translate("type (+'a, -'b, 'c) t\n");
  const auto& v = sg[0].type->type_variance;
  // In these three results the third flag goes with the second: off for +'a, on for -'b and for
  // the bare 'c.
  EXPECT_EQ(v[0], (Types::variance{true, false, false}));
  EXPECT_EQ(v[1], (Types::variance{false, true, true}));
  EXPECT_EQ(v[2], (Types::variance{true, true, true}));
}

// The float representation needs every field to be a float: { float; float } gets it, while a
// single int field makes b a regular record.
TEST_F(Typemod_test, RecordOfFloatsIsFlat) {
  Types::signature sg = translate("type a = { x : float; y : float }\ntype b = { p : float; q : int }\n");
  EXPECT_EQ(sg[0].type->type_kind.repres, Types::record_representation::Record_float);
  EXPECT_EQ(sg[1].type->type_kind.repres, Types::record_representation::Record_regular);
}

// The same parsed type is translated twice and only the boolean differs: false lets the wildcard
// become a variable, true refuses it with an error that names it "_".
TEST_F(Typemod_test, WildcardIsFreshUnderExtensibleAndRefusedUnderFixed) {
  Lexing::lexbuf lb = Lexing::from_string("val x : _ -> int\n");
  Parsetree::signature ast = Parse::interface(lb);
  const auto& v = Parsetree::as<Parsetree::Psig_value>(ast[0]->psig_desc);
  // Translation keeps named type variables between calls, so they are cleared before the direct
  // calls below; translate is not used here.
  Typetexp::reset_type_variables();
  type_expr* t = Typetexp::translate_simple_type(Env::initial_env, false, v.val->pval_type);
  EXPECT_EQ(Btype::representative(t)->desc->tag(), desc_tag::Tarrow);
  try {
    Typetexp::translate_simple_type(Env::initial_env, true, v.val->pval_type);
    // FAIL records the failure and returns from the test; it is reached only if the call above did
    // not throw.
    FAIL() << "a wildcard under Fixed";
  } catch (const Typetexp::Error& e) {
    EXPECT_EQ(e.err.tag, Typetexp::error::Tag::Unbound_type_variable);
    EXPECT_EQ(e.err.name, "_");
  }
}

// A static row may hold an absent field (here `B, removed by unification);
// inherited into a variant type with a present list it contributes nothing.
TEST_F(Typemod_test, AbsentInheritedFieldIsSkipped) {
  Ctype::init_definition_level(1);
  row_field_list fields{{"A", Rpresent(nullptr)}, {"B", Rabsent()}};
  type_expr* row = Btype::new_generic_type(Tvariant(make_row(fields, Btype::new_generic_var(), true, false, nullptr)));
  auto* decl = new type_declaration{{}, 0, {}, row, {}};
  // The hand-built row gets a name in an environment of its own, so the text parsed below can
  // inherit from it by writing s.
  Ident::t* s = Ident::create_fresh("s");
  Env::env env = Env::add_type_by_ident(s, decl, Env::initial_env);
  Types::signature sg = translate("type t = [< s > `A ]\n", env);
  type_expr* m = Btype::representative(sg[0].type->type_manifest);
  ASSERT_EQ(m->desc->tag(), desc_tag::Tvariant);
  const row_desc* r = Btype::row_representative(m->desc->row());
  // s offers A and B and the present list asks for A. B is absent in s, so one field remains, not
  // two.
  ASSERT_EQ(r->row_fields.size(), 1u);
  EXPECT_EQ(r->row_fields[0].first, "A");
}

TEST_F(Typemod_test, StampsAndNamesAreReproducible) {
  // Returns the printed text with the number of stamps used. The counter runs on between calls, so
  // absolute stamps differ; the difference does not: going from 100 to 110 and then from 110 to
  // 120 gives 10 both times.
  auto print = [](const std::string& text) {
    int stamp = Ident::stamp_counter();
    Types::signature sg = translate(text);
    std::string out = Format::sprintf("%a", Printtyp::print_signature, sg);
    return std::make_pair(out, Ident::stamp_counter() - stamp);
  };
  const char* text = "type 'a t = 'a list\nmodule M : sig type u val f : 'a -> 'b -> u end\n";
  EXPECT_EQ(print(text), print(text));
}

// The printer is a template argument, so one helper serves the error types of different modules.
// Calls inside EXPECT_EQ need an extra pair of parentheses, because the macro would split its
// arguments at the comma between the template arguments.
template <class E, void (*P)(Format::formatter&, const E&)>
std::string message(const E& e) {
  return Format::sprintf("%a", P, e);
}

// Messages no declaration-level program raises, and the ordinal suffixes.
TEST_F(Typemod_test, MessagesOfUnitsAndVariances) {
  using ME = Typemod::error;
  ME nc(ME::Tag::Interface_not_compiled);
  nc.name = "a.mli";
  EXPECT_EQ((message<ME, Typemod::print_error>(nc)), "Could not find the .zvi file for interface a.mli.");
  ME ir(ME::Tag::Implementation_is_required);
  ir.name = "b.zvi";
  EXPECT_EQ((message<ME, Typemod::print_error>(ir)),
            "The interface b.zvi declares values, not just types.\nAn implementation must be provided.");
  using DE = Typedecl::error;
  for (auto [pos, text] : std::vector<std::pair<int, const char*>>{{2, "2nd"}, {3, "3rd"}, {11, "11th"}, {21, "21th"}}) {
    DE bv(DE::Tag::Bad_variance);
    bv.position = pos;
    // Both flags set print as "invariant" and the first alone as "covariant", the two words
    // searched for below.
    bv.found = {true, true};
    bv.expected = {true, false};
    std::string m = message<DE, Typedecl::print_error>(bv);
    EXPECT_NE(m.find(std::string("The ") + text + " type parameter was expected to be covariant"), std::string::npos) << m;
    EXPECT_NE(m.find("but it is invariant"), std::string::npos) << m;
  }
}

// In a pack the second member sees the first as a component of the pack,
// not as a separate unit.
TEST_F(Typemod_test, PackMembersReferToEachOtherThroughThePack) {
  // The load path is global, so the old one is kept here and put back before the assertions on the
  // result, which could leave the test early.
  std::vector<std::string> saved_path = Config::load_path;
  char dir[] = "/tmp/typemod_pack.XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string d = dir;
  Config::load_path = {d};
  Env::reset_persistent_cache();
  Env::set_current_unit_name("A");
  Env::write_interface_file(translate("type t = int\n"), "A", d + "/a.zvi", {});
  // With the cache cleared, A.t in the next text has to be found through the load path in the
  // a.zvi just written, as it would be in a separate compilation.
  Env::reset_persistent_cache();
  Env::set_current_unit_name("B");
  Env::write_interface_file(translate("type u = A.t\n"), "B", d + "/b.zvi", Env::imported_unit_crcs());
  Env::reset_persistent_cache();
  Env::set_current_unit_name("P");
  // Both members were written as separate units, so b.zvi still refers to A as a persistent unit.
  // Packing has to redirect that reference to the first component of P.
  Typemod::pack_units({d + "/a.zvi", d + "/b.zvi"}, d + "/p.zvi", "P");
  Types::signature sg = Env::read_unit_signature("P", d + "/p.zvi");
  Config::load_path = saved_path;
  Env::reset_persistent_cache();
  std::system(("rm -rf " + d).c_str());
  ASSERT_EQ(sg.size(), 2u);
  ASSERT_EQ(sg[1].mty->tag, Types::module_type_tag::Tmty_signature);
  // The manifest of u is the path A.t. Its head must be the very identifier of the pack's first
  // item; a persistent A would print the same name but send readers looking for a separate unit.
  type_expr* m = Btype::representative(sg[1].mty->sig[0].type->type_manifest);
  ASSERT_EQ(m->desc->tag(), desc_tag::Tconstr);
  Ident::t* head = Path::head_ident(m->desc->path());
  EXPECT_EQ(Ident::get_name(head), "A");
  EXPECT_FALSE(Ident::is_persistent(head));
  EXPECT_TRUE(Ident::equal(head, sg[0].id));
}

}  // namespace
