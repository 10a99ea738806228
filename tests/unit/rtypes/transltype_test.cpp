// Run-time declarations of type declarations typed from text: the terms that
// build them (every kind of declaration, parameters, constraints, groups),
// the group sets, the look-up of the predefined declarations, and the
// abstract declaration that replaces one with no run-time form. The layout
// table of Typertype is checked against the compiled interface of Rtype.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "bytecomp/lambda_check.h"
#include "bytecomp/printlambda.h"
#include "bytecomp/transltype.h"
#include "parsing/parse.h"
#include "tests/unit/typing/stderr_capture.h"
#include "tests/unit/typing/support.h"
#include "typing/core/kset.h"
#include "typing/modules/typemod.h"
#include "typing/core/typertype.h"
#include "typing/core/typetexp.h"
#include "utils/clflags.h"
#include "utils/config.h"
#include "utils/format.h"
#include "utils/lexing.h"

namespace {

using namespace typing_test;

struct Transltype_test : Typing_test {
  Typetexp::state texp = Typetexp::cells;
  Transltype_test() { Config::load_path = {VIRLA_TEST_LIBDIR}; }
  ~Transltype_test() override { Typetexp::cells = texp; }

  static Types::signature translate(const std::string& text) {
    Lexing::lexbuf lb = Lexing::from_string(text);
    return Typemod::translate_signature(Env::initial_env, Parse::interface(lb));
  }

  // The type items of a signature, grouped as the structure's type items.
  static std::vector<Transltype::declarations> groups(const Types::signature& sg) {
    std::vector<Transltype::declarations> r;
    for (const Types::signature_item& it : sg) {
      if (it.tag != Types::signature_item_tag::Tsig_type) continue;
      if (it.rs != Types::rec_status::Trec_next) r.emplace_back();
      r.back().emplace_back(it.id, it.type);
    }
    return r;
  }

  // Each binding of each group as "name = term", one a line.
  static std::string bindings_of(const std::string& text) {
    std::string out;
    for (const auto& g : groups(translate(text))) {
      auto bs = Transltype::transl_type_bindings(Env::initial_env, g);
      std::vector<Ident::t*> ids;
      for (const auto& b : bs) ids.push_back(b.first);
      for (const auto& [id, t] : bs) {
        Lambda_check::options o;
        o.free = ids;  // the group is bound together
        auto m = Lambda_check::check(t, o);
        EXPECT_FALSE(m.has_value()) << *m;
        Format::formatter ppf(out);
        ppf.set_margin(1000);
        Format::fprintf(ppf, "%s = %a@.", id->name.c_str(), Printlambda::print_lambda, t);
      }
    }
    return out;
  }
};

// Builtintypes is a persistent unit: the terms reach it through its global.
TEST_F(Transltype_test, EveryKindOfDeclaration) {
  EXPECT_EQ(bindings_of("type a"), "a = [0: \"a\" 0 0 0 0 0 0]\n");
  EXPECT_EQ(bindings_of("type b = int list"),
            "b = (makeblock 0 \"b\" 0 0 0 (makeblock 0 (makeblock 0 (makeblock 2 (makeblock 0 [0: [0: \"list\" 9]] "
            "(makeblock 0 (field 9 (global Builtintypes!)))) (makeblock 0 (makeblock 0 (makeblock 2 (makeblock 0 "
            "[0: [0: \"int\" 1]] (makeblock 0 (field 1 (global Builtintypes!)))) 0)) 0)))) 0 0)\n");
  // A parameter is one node: shared by the parameter list and its uses.
  std::string c = bindings_of("type 'a c = A | B of 'a * int | C of 'a c");
  EXPECT_NE(c.find("(letrec (share/"), std::string::npos) << c;
  EXPECT_EQ(c,
            "c = (letrec (share/50 [0: 0]) (makeblock 0 \"c\" (makeblock 0 share/50 0) 1 (makeblock 0 "
            "(makeblock 0 [0: \"A\" 0] (makeblock 0 (makeblock 0 \"B\" (makeblock 0 share/50 (makeblock 0 "
            "(makeblock 0 (makeblock 2 (makeblock 0 [0: [0: \"int\" 1]] (makeblock 0 (field 1 (global "
            "Builtintypes!)))) 0)) 0))) (makeblock 0 (makeblock 0 \"C\" (makeblock 0 (makeblock 0 (makeblock "
            "2 (makeblock 0 [0: [0: \"c\" 40]] (makeblock 0 c/40)) (makeblock 0 share/50 0))) 0)) 0))) 1) 0 "
            "[0: [0: 1 0 0] 0] 0))\n");
  EXPECT_EQ(bindings_of("type d = { x : int; mutable y : string }"),
            "d = (makeblock 0 \"d\" 0 0 (makeblock 1 (makeblock 0 (makeblock 0 \"x\" 0 (makeblock 0 "
            "(makeblock 2 (makeblock 0 [0: [0: \"int\" 1]] (makeblock 0 (field 1 (global Builtintypes!)))) "
            "0))) (makeblock 0 (makeblock 0 \"y\" 1 (makeblock 0 (makeblock 2 (makeblock 0 [0: [0: \"string\" "
            "3]] (makeblock 0 (field 3 (global Builtintypes!)))) 0))) 0)) 0 1) 0 0 0)\n");
  EXPECT_EQ(bindings_of("type fl = { f1 : float; f2 : float }"),
            "fl = (makeblock 0 \"fl\" 0 0 (makeblock 1 (makeblock 0 (makeblock 0 \"f1\" 0 (makeblock 0 "
            "(makeblock 2 (makeblock 0 [0: [0: \"float\" 4]] (makeblock 0 (field 4 (global Builtintypes!)))) "
            "0))) (makeblock 0 (makeblock 0 \"f2\" 0 (makeblock 0 (makeblock 2 (makeblock 0 [0: [0: \"float\" "
            "4]] (makeblock 0 (field 4 (global Builtintypes!)))) 0))) 0)) 1 1) 0 0 0)\n");
  EXPECT_EQ(bindings_of("type p = private P | Q"),
            "p = [0: \"p\" 0 0 [0: [0: [0: \"P\" 0] [0: [0: \"Q\" 0] 0]] 0] 0 0 0]\n");
  EXPECT_EQ(bindings_of("type ('a, 'b) e = x:'a -> 'b * 'a"),
            "e = (letrec (share/67 [0: 0] share/68 [0: 0]) (makeblock 0 \"e\" (makeblock 0 share/68 "
            "(makeblock 0 share/67 0)) 2 0 (makeblock 0 (makeblock 0 (makeblock 0 \"x\" share/68 (makeblock 0 "
            "(makeblock 1 (makeblock 0 share/67 (makeblock 0 share/68 0))))))) [0: [0: 1 1 1] [0: [0: 1 0 0] "
            "0]] 0))\n");
  EXPECT_EQ(bindings_of("type 'a k = 'a list constraint 'a = int"),
            "k = (letrec (share/70 (makeblock 0 (makeblock 2 (makeblock 0 [0: [0: \"int\" 1]] (makeblock 0 "
            "(field 1 (global Builtintypes!)))) 0))) (makeblock 0 \"k\" (makeblock 0 share/70 0) 1 0 "
            "(makeblock 0 (makeblock 0 (makeblock 2 (makeblock 0 [0: [0: \"list\" 9]] (makeblock 0 (field 9 "
            "(global Builtintypes!)))) (makeblock 0 share/70 0)))) [0: [0: 1 1 1] 0] 0))\n");
  EXPECT_EQ(bindings_of("type (+'a, -'b) v"),
            "v = [0: \"v\" [0: [0: 0] [0: [0: 0] 0]] 2 0 0 [0: [0: 1 0 0] [0: [0: 0 1 1] 0]] 0]\n");
}

TEST_F(Transltype_test, RecursiveGroupsReferToEachOther) {
  EXPECT_EQ(bindings_of("type t = A | B of u and u = C of t"),
            "t = (makeblock 0 \"t\" 0 0 (makeblock 0 (makeblock 0 [0: \"A\" 0] (makeblock 0 (makeblock 0 "
            "\"B\" (makeblock 0 (makeblock 0 (makeblock 2 (makeblock 0 [0: [0: \"u\" 39]] (makeblock 0 u/39)) "
            "0)) 0)) 0)) 1) 0 0 (makeblock 0 (makeblock 0 [0: [0: \"u\" 39]] (makeblock 0 u/39)) 0))\nu = "
            "(makeblock 0 \"u\" 0 0 (makeblock 0 (makeblock 0 (makeblock 0 \"C\" (makeblock 0 (makeblock 0 "
            "(makeblock 2 (makeblock 0 [0: [0: \"t\" 38]] (makeblock 0 t/38)) 0)) 0)) 0) 1) 0 0 (makeblock 0 "
            "(makeblock 0 [0: [0: \"t\" 38]] (makeblock 0 t/38)) 0))\n");
}

TEST_F(Transltype_test, GroupSetsAreClosedAndListedCyclically) {
  Types::signature sg = translate("type a = A of b and b = B of c and c = C of a | D of d and d = int");
  auto g = groups(sg);
  ASSERT_EQ(g.size(), 1u);
  auto sets = Transltype::transl_type_group(g[0]);
  std::string out;
  for (const auto& [id, set] : sets) {
    out += id->name + ":";
    for (Ident::t* m : set) out += " " + m->name;
    out += "\n";
  }
  EXPECT_EQ(out, "a: b c d a\nb: c d a b\nc: d a b c\nd:\n");
}

TEST_F(Transltype_test, UnrepresentableDeclarationBecomesAbstract) {
  std::string out;
  std::string err = stderr_of([&] { out = bindings_of("type 'a o = A of < m : 'a > | B"); });
  EXPECT_EQ(out, "o = [0: \"o\" [0: [0: 0] 0] 1 0 0 [0: [0: 1 0 0] 0] 0]\n");
  EXPECT_EQ(err, "Characters -1--1:\nWarning G: unsupported data type for runtime_type_declaration\n< m : 'a >\n");
}

// Each node on the way out of the failing one warns with its type, innermost
// first; the conversion stops at the first failure, so the second object
// type of the tuple draws no warning of its own.
TEST_F(Transltype_test, NestedUnrepresentableTypeWarnsOncePerEnclosingNode) {
  std::string out;
  std::string err = stderr_of([&] { out = bindings_of("type o = A of (< m : int > * < n : int >) list | B"); });
  EXPECT_EQ(out, "o = [0: \"o\" 0 0 0 0 0 0]\n");
  const std::string warning = "Characters -1--1:\nWarning G: unsupported data type for runtime_type_declaration\n";
  EXPECT_EQ(err, warning + "< m : int >\n" + warning + "< m : int > * < n : int >\n" + warning +
                     "(< m : int > * < n : int >) list\n");
}

TEST_F(Transltype_test, MissingBuiltintypesIsAnErrorNamingTheValue) {
  Config::load_path = {};
  auto g = groups(translate("type b = int list"));
  try {
    Transltype::transl_type_bindings(Env::initial_env, g[0]);
    FAIL() << "no error";
  } catch (const Typertype::Error& e) {
    EXPECT_EQ(e.err.tag, Typertype::error_tag::Missing_runtime_declaration);
    std::string msg;
    {
      Format::formatter ppf(msg);
      Typertype::print_error(ppf, e.err);
      ppf.print_flush();
    }
    EXPECT_EQ(msg, "The run-time type declaration Builtintypes.list is not found\n(the library's run-time types are "
            "not in the load path)");
  }
}

// Under -nobuiltintypes the unit defines the predefined declarations itself:
// they are found unqualified, in the environment of the type item.
TEST_F(Transltype_test, NobuiltintypesLooksInTheItemsEnvironment) {
  Clflags::nobuiltintypes = true;
  Ident::t* int_decl = Ident::create_fresh("int");
  Env::env env = Env::add_value_by_ident(int_decl, Types::make_value(gvar(), Types::Val_reg()), Env::initial_env);
  const Path::t* p = Transltype::rtype_value_path(env, Predef::int_path);
  EXPECT_EQ(p->kind, Path::Kind::Pident);
  EXPECT_EQ(p->ident, int_decl);
  EXPECT_THROW(Transltype::rtype_value_path(Env::initial_env, Predef::int_path), Typertype::Error);
  // Other types' declarations are at their own paths.
  const Path::t* own = Path::Pident(Ident::create_fresh("t"));
  EXPECT_EQ(Transltype::rtype_value_path(env, own), own);
}

// A run-time declaration expression finds its type in its own environment:
// a declared type, which the initial environment does not hold.
TEST_F(Transltype_test, TypedeclExpressionUsesItsEnvironment) {
  Types::signature sg = translate("type t = A | B");
  Env::env env = Env::add_type_by_ident(sg[0].id, sg[0].type, Env::initial_env);
  const Path::t* p = Path::Pident(sg[0].id);
  Lambda::term t = Transltype::rtype_term_of_typedecl(env, p);
  std::string out;
  {
    Format::formatter ppf(out);
    Format::fprintf(ppf, "%a@?", Printlambda::print_lambda, t);
  }
  EXPECT_EQ(out, "[0: \"t\" 0 0 [0: [0: [0: \"A\" 0] [0: [0: \"B\" 0] 0]] 1] 0 0 0]");
  EXPECT_EQ(Env::find_type_by_path_opt(p, Env::initial_env), nullptr);
  // A predefined type is found there too, and named by its path.
  std::string l;
  {
    Format::formatter ppf(l);
    Format::fprintf(ppf, "%a@?", Printlambda::print_lambda, Transltype::rtype_term_of_typedecl(env, Predef::int_path));
  }
  EXPECT_EQ(l, "[0: \"int\" 0 0 0 0 0 0]");
}

// The run-time values of types: shared nodes give one value, and each
// constructor gets its own placeholder, listed with its path.
TEST_F(Transltype_test, SharedNodesGiveOneValue) {
  Marshal::heap heap;
  type_expr* i = Predef::int_type;
  type_expr* t = arrow(i, constr(Predef::list_path, {i}));
  Typertype::types_conversion c = Typertype::runtime_type_declarations(heap, {t});
  ASSERT_EQ(c.types.size(), 1u);
  Marshal::value arr = Marshal::field(c.types[0], 0);
  ASSERT_TRUE(Marshal::is_block(arr, Typertype::layout::Tarrow, 3));
  Marshal::value arg = Marshal::field(arr, 1);
  Marshal::value res = Marshal::field(Marshal::field(arr, 2), 0);
  ASSERT_TRUE(Marshal::is_block(res, Typertype::layout::Tconstr, 2));
  Marshal::value list_args = Marshal::field(res, 1);
  EXPECT_EQ(Marshal::field(list_args, 0).ptr(), arg.ptr());  // the int node, once
  ASSERT_EQ(c.placeholders.size(), 2u);
  EXPECT_EQ(c.placeholders[0].second, Predef::int_path);
  EXPECT_EQ(c.placeholders[1].second, Predef::list_path);
  EXPECT_EQ(c.nodes.size(), 3u);  // the arrow, int and int list: int once
}

// Layout checks: a constructor's number is its rank among the constructors
// with (or without) arguments, checked with its arity; a record's fields
// are checked by position.
const Types::type_declaration* find_type(const Types::signature& items, const std::string& name) {
  for (const auto& it : items)
    if (it.tag == Types::signature_item_tag::Tsig_type && it.id->name == name) return it.type;
  ADD_FAILURE() << "no type " << name;
  return nullptr;
}

void check_variant(const Types::type_declaration* d, const std::vector<std::tuple<std::string, int, int>>& expected) {
  ASSERT_NE(d, nullptr);
  const auto& cs = d->type_kind.constructors;
  ASSERT_EQ(cs.size(), expected.size());
  int consts = 0, blocks = 0;
  for (size_t i = 0; i < cs.size(); i++) {
    const auto& [name, number, arity] = expected[i];
    EXPECT_EQ(cs[i].first, name);
    EXPECT_EQ(static_cast<int>(cs[i].second.size()), arity) << name;
    EXPECT_EQ(cs[i].second.empty() ? consts++ : blocks++, number) << name;
  }
}

void check_record(const Types::type_declaration* d, const std::vector<std::pair<std::string, int>>& expected) {
  ASSERT_NE(d, nullptr);
  const auto& ls = d->type_kind.labels;
  ASSERT_EQ(ls.size(), expected.size());
  for (const auto& [name, field] : expected) EXPECT_EQ(ls[static_cast<size_t>(field)].name, name);
}

namespace L = Typertype::layout;

const std::vector<std::pair<std::string, int>> declaration_fields = {
    {"type_name", L::type_name},         {"type_params", L::type_params},     {"type_arity", L::type_arity},
    {"type_kind", L::type_kind},         {"type_manifest", L::type_manifest}, {"type_variance", L::type_variance},
    {"type_defined_with", L::type_defined_with}};

// The constructor numbers and record fields of Typertype's layout are those
// of the library's Rtype, read from its compiled interface.
TEST_F(Transltype_test, LayoutMatchesTheLibrarysRtype) {
  Types::signature sg = Env::read_unit_signature("Rtype", std::string(VIRLA_TEST_LIBDIR) + "/rtype.zvi");
  const Types::signature* path_sig = nullptr;
  for (const auto& it : sg)
    if (it.tag == Types::signature_item_tag::Tsig_module && it.id->name == "Path") path_sig = &it.mty->sig;
  ASSERT_NE(path_sig, nullptr);
  check_variant(find_type(sg, "raw_type_desc"), {{"Tvar", L::Tvar, 0}, {"Tarrow", L::Tarrow, 3},
                                                 {"Ttuple", L::Ttuple, 1}, {"Tconstr", L::Tconstr, 2}});
  check_variant(find_type(*path_sig, "t"), {{"Pident", L::Pident, 1}, {"Pdot", L::Pdot, 3}, {"Papply", L::Papply, 2}});
  check_variant(find_type(sg, "type_declaration_box"), {{"Box", L::Box, 1}});
  check_variant(find_type(sg, "raw_type_kind"), {{"Type_abstract", L::Type_abstract, 0},
                                                 {"Type_variant", L::Type_variant, 2},
                                                 {"Type_record", L::Type_record, 3}});
  check_variant(find_type(sg, "mutable_flag"), {{"Immutable", L::Immutable, 0}, {"Mutable", L::Mutable, 0}});
  check_variant(find_type(sg, "private_flag"), {{"Private", L::Private, 0}, {"Public", L::Public, 0}});
  check_variant(find_type(sg, "record_representation"),
                {{"Record_regular", L::Record_regular, 0}, {"Record_float", L::Record_float, 0}});
  check_record(find_type(sg, "raw_type_expr"), {{"desc", 0}});
  EXPECT_EQ(L::type_expr_size, 1);
  check_record(find_type(sg, "raw_type_declaration"), declaration_fields);
  EXPECT_EQ(L::declaration_size, 7);
}

// Builtintypes builds its declarations through local types of its own (it
// cannot name Rtype's): they must have the same layout.
TEST_F(Transltype_test, BuiltintypesMirrorsTheLayout) {
  std::ifstream in(std::string(VIRLA_TEST_SRCDIR) + "/stdlib/builtintypes.ml");
  ASSERT_TRUE(in) << "stdlib/builtintypes.ml";
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Lexing::lexbuf lb = Lexing::from_string(text);
  Parsetree::structure ast = Parse::implementation(lb);
  Kset::t set;
  Types::signature sg = std::get<1>(Typemod::type_structure_items(nullptr, Env::initial_env, &set, ast));
  check_variant(find_type(sg, "desc"), {{"Tvar", L::Tvar, 0}, {"Tarrow", L::Tarrow, 3},
                                        {"Ttuple", L::Ttuple, 1}, {"Tconstr", L::Tconstr, 2}});
  check_variant(find_type(sg, "path"), {{"Pident", L::Pident, 1}});
  check_variant(find_type(sg, "kind"), {{"Type_abstract", L::Type_abstract, 0}, {"Type_variant", L::Type_variant, 2}});
  check_variant(find_type(sg, "private_flag"), {{"Private", L::Private, 0}, {"Public", L::Public, 0}});
  check_record(find_type(sg, "box"), {{"contents", 0}});  // the Box's one field
  check_record(find_type(sg, "expr"), {{"desc", 0}});
  check_record(find_type(sg, "declaration"), declaration_fields);
}

}  // namespace
