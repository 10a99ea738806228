// Compiled interfaces: writing a hand-built signature, reading it back in a
// fresh environment, stable bytes and digests, the persistent-unit cache and
// every reader error on a small fixture file.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>
#include <unistd.h>

#include "tests/unit/typing/support.h"
#include "parsing/parse.h"
#include "typing/env/env_codec.h"
#include "typing/modules/typemod.h"
#include "utils/clflags.h"
#include "utils/config.h"
#include "utils/digest.h"
#include "utils/filename.h"
#include "utils/format.h"
#include "utils/hashtbl.h"
#include "utils/lexing.h"
#include "utils/marshal.h"

using namespace typing_test;

namespace {

// The marshalled values of a ".zvi", as the writer makes them.
std::string unit_bytes(const std::string& name, const signature& sg) {
  // The writers append to the string they are given. Starting from an empty one yields just this
  // value, and a test can join the pieces behind a header to make a whole file.
  std::string b;
  Env_codec::write_unit(b, name, sg);
  return b;
}
// The digest list, second of the three values that follow the header.
std::string crcs_bytes(const Env_codec::crc_list& l) {
  std::string b;
  Env_codec::write_crcs(b, l);
  return b;
}
// The flags, last value of the file; the argument says whether the unit used recursive types.
std::string flags_bytes(bool rectypes) {
  std::string b;
  Env_codec::write_flags(b, rectypes);
  return b;
}

// Opened as binary so the bytes arrive unchanged. A file that can't be opened gives an empty
// string and no error, so a caller comparing two files should first assert that one is not empty.
std::string slurp(const std::string& f) {
  std::ifstream in(f, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The macro is a string literal that joins with "/" at compile time. An empty name gives the
// folder with its trailing slash, which the fixture writer uses as a prefix.
std::string fixture(const char* name) { return std::string(VIRLA_ZVI_FIXTURES "/") + name; }

// Prints an error to a string as a user would see it, so tests can compare whole messages.
std::string message(const Env::error& e) {
  std::string buf;
  auto ppf = Format::formatter_of_buffer(buf);
  // Framed as the top-level reporter frames it.
  Format::pp_set_margin(*ppf, 1000);
  // The wide margin set above keeps long file names from causing line breaks inside this box, so
  // expected texts can be written on one line.
  Format::pp_open_box(*ppf, 0);
  Env::print_error(*ppf, e);
  Format::pp_close_box(*ppf);
  // The formatter holds text back until it is flushed; without this, buf could be returned
  // incomplete.
  Format::pp_print_flush(*ppf);
  return buf;
}

// Each test runs inside a temporary folder of its own that is also the current directory, with an
// empty unit cache. Tests may therefore name files relatively or through file(), and units they
// write are found on the load path.
struct Zvi : Typing_test {
  std::string dir;
  // Where the process stood before SetUp; TearDown has to return there, as the current directory
  // belongs to the whole process.
  char cwd[4096];
  void SetUp() override {
    char tmpl[] = "/tmp/typing_zvi_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    // The load path is searched with the target's file-name convention;
    // the current directory ("") is the same on every host.
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    // Units loaded or registered by an earlier test would otherwise answer lookups in place of the
    // files this test writes.
    Env::reset_persistent_cache();
    Config::load_path = {""};
    // The hook does nothing, so module type inclusion is not checked in these tests.
    Env::modtype_inclusion_hook = [](Env::env, const module_type*, const Path::t*,
                                     const module_type*) {};
  }
  // The process leaves the folder before removing it, so the next test does not start in a
  // directory that is gone.
  void TearDown() override {
    ASSERT_EQ(chdir(cwd), 0);
    std::string cmd = "rm -rf '" + dir + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  std::string file(const std::string& n) { return dir + "/" + n; }

  // Returns the error that reading must raise. If none comes, the failure is recorded without
  // leaving, since a function that returns a value can't use FAIL, and a default error goes back.
  // Exceptions other than Env::Error pass through to the test framework.
  Env::error read_error(const std::string& unit, const std::string& f) {
    try {
      Env::read_interface_file(unit, f);
    } catch (const Env::Error& e) {
      return e.err;
    }
    ADD_FAILURE() << "no error reading " << f;
    return {};
  }
};

// Builds a declaration whose arity and variances follow from the parameter list: {a} gives arity 1
// and one covariant entry, {} gives 0 and none. A null manifest means there is no right-hand type.
const type_declaration* decl(type_list params, type_kind_desc kind, type_expr* manifest) {
  std::vector<variance> v(params.size(), variance{true, false, false});
  // The size is read before params is moved into the declaration, after which the list can no
  // longer be relied on.
  int n = static_cast<int>(params.size());
  return Arena::make<type_declaration>(type_declaration{std::move(params), n, std::move(kind), manifest, v});
}

// A class with one concrete method, get : int, and one mutable variable, v. The path is the
// class's own, so a caller creates the identifier first and passes it both here and to the item.
class_declaration* make_class(const Path::t* p) {
  type_expr* self = Ctype::new_object_type(Ctype::new_type(
      Tfield("get", Fpresent(), Predef::int_type, Ctype::new_type(Tnil()))));
  auto* sig = Arena::make<class_signature>();
  sig->cty_self = self;
  sig->cty_vars["v"] = {Asttypes::mutable_flag::Mutable, Asttypes::virtual_flag::Concrete,
                        Predef::int_type};
  // The method appears in the self type and again here among the concrete ones; the lookup answers
  // print this set's size, which is 1.
  sig->cty_concr = {"get"};
  auto* ct = Arena::make<class_type>();
  ct->tag = class_type_tag::Tcty_signature;
  ct->sign = sig;
  return Arena::make<class_declaration>(class_declaration{{}, ct, p, nullptr, {}});
}

// A signature with an item of every kind.
signature sample_signature() {
  // One variable serves as the parameter of t and as both arguments of Node, so the file must
  // preserve sharing between a declaration's head and its body.
  type_expr* a = gvar();
  type_kind_desc variant;
  variant.tag = type_kind_tag::Type_variant;
  variant.constructors = {{"Leaf", {}}, {"Node", {a, a}}};
  type_kind_desc record;
  record.tag = type_kind_tag::Type_record;
  record.labels = {{"x", Asttypes::mutable_flag::Immutable, Predef::int_type},
                   {"y", Asttypes::mutable_flag::Mutable, Predef::float_type}};
  // Identifiers that several items mention are created first. F's parameter refers to S, which
  // stands after F in the list, and class c mentions itself, so neither could be made in passing.
  Ident::t* t = Ident::create_fresh("t");
  Ident::t* r = Ident::create_fresh("r");
  Ident::t* c = Ident::create_fresh("c");
  Ident::t* sub = Ident::create_fresh("Sub");
  Ident::t* S = Ident::create_fresh("S");
  type_expr* b = gvar();
  // Two fields, one without an argument and one of type int; the lookup answers report this count
  // for Sub.inner.
  const row_desc* row = make_row({{"A", Rpresent(nullptr)}, {"B", Rpresent(Predef::int_type)}},
                                 gvar(), true, false, nullptr);
  signature inner{Tsig_value(Ident::create_fresh("inner"),
                             make_value(Btype::new_generic_type(Tvariant(row)), Val_reg()))};
  Ident::t* X = Ident::create_fresh("X");
  // The order matters to the numbering test, which picks items by index: 1 is the variant t, 4 the
  // external prim and 12 the class type ct. New items belong at the end, or those indices must
  // change too.
  return {
      Tsig_type(Ident::create_fresh("abs"), decl({}, {}, nullptr), rec_status::Trec_not),
      Tsig_type(t, decl({a}, variant, nullptr), rec_status::Trec_first),
      Tsig_type(r, decl({}, record, nullptr), rec_status::Trec_not),
      Tsig_type(Ident::create_fresh("alias"), decl({b}, {}, Predef::list_type(b)), rec_status::Trec_not),
      Tsig_value(Ident::create_fresh("prim"),
                 make_value(Btype::new_generic_type(Tarrow("", Predef::int_type, Predef::int_type, Cok())),
                            Val_prim(Primitive::parse_declaration(1, {"p", "noalloc"})))),
      Tsig_value(Ident::create_fresh("make"),
                 make_value(Btype::new_generic_type(Tconstr(Path::Pident(t), {Predef::int_type},
                                                            new_memo_cell())),
                            Val_reg())),
      Tsig_exception(Ident::create_fresh("Oops"), Arena::make<exception_declaration>(type_list{Predef::string_type})),
      Tsig_module(sub, Tmty_signature(inner), rec_status::Trec_not),
      Tsig_module(Ident::create_fresh("F"),
                  Tmty_functor(X, Tmty_ident(Path::Pident(S)), Tmty_signature({})), rec_status::Trec_not),
      Tsig_modtype(S, Arena::make<modtype_declaration>(
                          modtype_declaration{modtype_declaration_tag::Tmodtype_manifest, Tmty_signature({})})),
      Tsig_modtype(Ident::create_fresh("A"), Arena::make<modtype_declaration>(
                                                 modtype_declaration{modtype_declaration_tag::Tmodtype_abstract})),
      Tsig_class(c, make_class(Path::Pident(c)), rec_status::Trec_not),
      Tsig_cltype(Ident::create_fresh("ct"),
                  Arena::make<cltype_declaration>(cltype_declaration{{}, make_class(Path::Pident(c))->cty_type,
                                                                     Path::Pident(c), {}}),
                  rec_status::Trec_not),
  };
}

// Turns a dotted name such as "Sample.Sub.inner" into the form the lookups take.
const Longident::t* L(const char* s) { return Longident::parse(s); }

// Answers of the lookups that the round trip must preserve.
std::string answers(Env::env e) {
  // The answers become text because the live and the reloaded signature are different objects:
  // positions, counts and printed paths can be compared, pointers can't. A name that is not found
  // throws, which fails the calling test.
  std::ostringstream o;
  auto [pv, vd] = Env::lookup_value_by_longident(L("Sample.make"), e);
  // Prints the value's path and position together with the path of its type, so a reference from
  // one item to another, here from make to t, is covered too.
  o << Path::to_string(pv) << "@" << pv->pos << ":" << Path::to_string(vd->val_type->desc->path()) << ";";
  auto [pp, pd] = Env::lookup_value_by_longident(L("Sample.prim"), e);
  // The external was declared with "noalloc"; this shows whether that attribute survives the file.
  o << pp->pos << (pd->val_kind->prim->prim_alloc ? "alloc" : "noalloc") << ";";
  auto [pt, td] = Env::lookup_type_by_longident(L("Sample.t"), e);
  o << pt->pos << "/" << td->type_arity << "/" << td->type_kind.constructors.size() << ";";
  const constructor_description* node = Env::lookup_constructor_by_longident(L("Sample.Node"), e);
  o << node->cstr_arity << "," << node->cstr_tag.n << ";";
  const label_description* y = Env::lookup_label_by_longident(L("Sample.y"), e);
  o << y->lbl_pos << (y->lbl_mut == Asttypes::mutable_flag::Mutable ? "m" : "i") << ";";
  const constructor_description* oops = Env::lookup_constructor_by_longident(L("Sample.Oops"), e);
  // An exception constructor is identified by a path, not by a number as Node is, so its position
  // is read from that path.
  o << oops->cstr_tag.path->pos << ";";
  auto [pi, inner] = Env::lookup_value_by_longident(L("Sample.Sub.inner"), e);
  o << Path::to_string(pi) << ":" << Btype::representative(inner->val_type)->desc->row()->row_fields.size() << ";";
  o << Env::lookup_modtype_by_longident(L("Sample.S"), e).first->pos << ";";
  auto [pc, cd] = Env::lookup_class_by_longident(L("Sample.c"), e);
  o << pc->pos << ":" << Ctype::class_type_signature(cd->cty_type)->cty_concr.size() << ";";
  o << Env::lookup_cltype_by_longident(L("Sample.ct"), e).first->pos << ";";
  auto [pf, mf] = Env::lookup_module_by_longident(L("Sample.F"), e);
  o << pf->pos << (mf->tag == module_type_tag::Tmty_functor ? "functor" : "?");
  return o.str();
}

// The expected answers come from the signature in memory, bound under the persistent name Sample
// before any file exists. The later ones have to come from the file.
TEST_F(Zvi, RoundTripAnswersLookupsAlike) {
  signature sg = sample_signature();
  Env::env live = Env::add_module_by_ident(Ident::create_persistent("Sample"), Tmty_signature(sg),
                                           Env::initial_env);
  std::string expected = answers(live);
  Env::write_interface_file(sg, "Sample", file("sample.zvi"), {});
  // Writing registers the unit in memory; without the reset the next answers might never touch the
  // file.
  Env::reset_persistent_cache();
  EXPECT_EQ(answers(Env::initial_env), expected);
  // Loaded once, then served from the cache even if the file goes away.
  std::remove(file("sample.zvi").c_str());
  EXPECT_EQ(answers(Env::initial_env), expected);
  // Guards against two equal but meaningless strings: the nested value must be there with its two
  // row fields.
  EXPECT_NE(expected.find("Sample.Sub.inner:2"), std::string::npos);
}

// A large unit's digest is computed while its file is written: the file
// must hold the same bytes and digest as a small unit's, made at once.
signature large_signature() {
  // Six thousand declarations carry the unit past the size from which its digest is worth a
  // thread. The test that uses it checks that the threshold is really crossed.
  std::string text;
  for (int i = 0; i < 6000; i++)
    text += "val v" + std::to_string(i) + " : int -> string list * float array\n";
  Lexing::lexbuf lb = Lexing::from_string(text);
  return Typemod::translate_signature(Env::initial_env, Parse::interface(lb));
}

// Runs the same checks on both sides of the digest's size threshold, taking the file apart value
// by value after the header.
TEST_F(Zvi, BytesAreStableAndDigestListStartsWithOwnDigest) {
  for (bool large : {false, true}) {
    SCOPED_TRACE(large ? "large" : "small");
    signature sg = large ? large_signature() : sample_signature();
    // Writing draws fresh stamps, so both writes start from the same counter; otherwise equal
    // signatures could give different bytes.
    Ident::reset_stamp_counter();
    Env::write_interface_file(sg, "Sample", file("a.zvi"), {{"Other", std::string(16, 'x')}});
    Ident::reset_stamp_counter();
    Env::write_interface_file(sg, "Sample", file("b.zvi"), {{"Other", std::string(16, 'x')}});
    std::string a = slurp(file("a.zvi")), b = slurp(file("b.zvi"));
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.substr(0, 12), "Dovo1999I010");
    // The layout is a 12-byte header, the unit, the digest list and the flags. end1 is the first
    // byte after the unit: a unit of 100 bytes would end at 112.
    size_t end1 = 12 + Marshal::total_size(a, 12);
    // Makes sure the two rounds really take different roads; should the threshold change, this
    // fails before a case loses its purpose unnoticed.
    EXPECT_EQ(end1 >= Digest::background::worth_a_thread, large);
    // The digest covers the header and the unit but not the list that follows, which could not
    // contain a digest of itself.
    EXPECT_EQ(Env::crc_of_imported_unit("Sample"), Digest::string(std::string_view(a).substr(0, end1)));
    Marshal::heap h;
    // Each read moves pos past the value it decoded, so the list and the flags must be read in
    // this order. Reaching the end of the file at last shows that nothing trails them.
    size_t pos = end1;
    Env_codec::crc_list crcs = Env_codec::decode_crcs(Marshal::from_bytes(h, a.data(), a.size(), &pos));
    // One import was passed in and two are recorded: the writer puts the unit's own digest in
    // front of it.
    ASSERT_EQ(crcs.size(), 2u);
    EXPECT_EQ(crcs[0].first, "Sample");
    EXPECT_EQ(crcs[1].first, "Other");
    EXPECT_FALSE(Env_codec::decode_flags(Marshal::from_bytes(h, a.data(), a.size(), &pos)));
    EXPECT_EQ(pos, a.size());
    // The unit is registered with its own digest for the next imports list.
    auto imports = Env::imported_unit_crcs();
    ASSERT_FALSE(imports.empty());
    bool found = false;
    for (auto& [n, d] : imports) found |= n == "Sample" && d == crcs[0].second;
    EXPECT_TRUE(found);
    // The next round writes another Sample with another digest, and an earlier record would be
    // kept over it.
    Env::reset_persistent_cache();
  }
}

// Reads the raw blocks without the decoder. A writer and a reader that changed together would
// still agree with each other, but files already on disk would no longer be understood.
TEST_F(Zvi, ConstructorNumberingInTheFile) {
  signature sg = sample_signature();
  Env::write_interface_file(sg, "Sample", file("s.zvi"), {});
  std::string a = slurp(file("s.zvi"));
  Marshal::heap h;
  // Skips the header; the first marshalled value starts right behind it.
  size_t pos = 12;
  Marshal::value v = Marshal::from_bytes(h, a.data(), a.size(), &pos);
  std::vector<Marshal::value> items;
  // A list is a chain of two-field blocks, head in field 0 and tail in field 1, and an integer
  // ends it. The unit is a block too, with its name in field 0 and its items in field 1.
  for (Marshal::value l = Marshal::field(v, 1); !l.is_int(); l = Marshal::field(l, 1))
    items.push_back(Marshal::field(l, 0));
  ASSERT_EQ(items.size(), sg.size());
  EXPECT_EQ(Marshal::block_tag(items[4]), 0u);   // Tsig_value
  EXPECT_EQ(Marshal::block_tag(items[12]), 6u);  // Tsig_cltype
  // The type parameter of t is a variable: the integer 0.
  Marshal::value decl = Marshal::field(items[1], 1);
  // Field 0 of the declaration is its parameter list, and field 0 of that list is the first
  // parameter's type node.
  Marshal::value param = Marshal::field(Marshal::field(decl, 0), 0);
  EXPECT_EQ(Marshal::field(param, 0), Marshal::of_int(0));
  // A saved node has the generic level, written as its distance below it.
  EXPECT_EQ(Marshal::field(param, 1), Marshal::of_int(0));
  // A path type is block tag 11.
  Marshal::heap h2;
  signature one{Tsig_value(Ident::create_fresh("v"),
                           make_value(Btype::new_generic_type(Tpath(Predef::int_path)), Val_reg()))};
  std::string ub = unit_bytes("U", one);
  Marshal::value u = Marshal::from_string(h2, ub);
  // From the inside out: the unit's item list, its first item, then that item's value description.
  // The line below goes on to the type node and its description, whose block tag is the number
  // checked.
  Marshal::value vd = Marshal::field(Marshal::field(Marshal::field(u, 1), 0), 1);
  EXPECT_EQ(Marshal::block_tag(Marshal::field(Marshal::field(vd, 0), 0)), 11u);
}

// The writer numbers saved nodes by id and bound identifiers by stamp; two
// objects that share an id or a stamp are still two objects in the file,
// and each keeps its own sharing.
TEST_F(Zvi, ObjectsOfOneIdOrStampStayDistinct) {
  // The two names share stamp 7, so only object identity tells them apart.
  Ident::t* a = Ident::create_with_stamp("a", 7);
  Ident::t* b = Ident::create_with_stamp("b", 7);
  // Builds each node with the same id, -5, bypassing the counter that would number them apart.
  auto node = [](const type_desc* d) {
    return Arena::make<type_expr>(type_expr{d, Btype::generalised_level, -5});
  };
  type_expr* ta = node(Tconstr(Path::Pident(a), {}, new_memo_cell()));
  type_expr* tb = node(Tconstr(Path::Pident(b), {}, new_memo_cell()));
  type_expr* both = node(Ttuple({ta, tb}));
  // ta is reached twice, directly as the argument and again inside the tuple. Four distinct nodes
  // share one id, so a writer trusting the id alone would merge them, and one ignoring identity
  // would duplicate ta.
  type_expr* fn = node(Tarrow("", ta, both, Cok()));
  signature sg{Tsig_type(a, decl({}, {}, nullptr), rec_status::Trec_not),
               Tsig_type(b, decl({}, {}, nullptr), rec_status::Trec_not),
               Tsig_value(Ident::create_fresh("f"), make_value(fn, Val_reg()))};
  Marshal::heap h;
  std::string bytes = unit_bytes("U", sg);
  auto [name, back] = Env_codec::decode_unit(Marshal::from_string(h, bytes));
  ASSERT_EQ(back.size(), 3u);
  EXPECT_NE(back[0].id, back[1].id);
  const type_desc* arrow = back[2].val->val_type->desc;
  ASSERT_EQ(arrow->tag(), desc_tag::Tarrow);
  const type_list& tuple = arrow->t2()->desc->args();
  ASSERT_EQ(tuple.size(), 2u);
  // The argument and the first tuple member are one node again, while the two members stay apart.
  EXPECT_EQ(arrow->t1(), tuple[0]);
  EXPECT_NE(tuple[0], tuple[1]);
  // The path in each type must lead to the identifier object of the decoded declaration, not to a
  // copy with the same name and stamp.
  EXPECT_EQ(tuple[0]->desc->path()->ident, back[0].id);
  EXPECT_EQ(tuple[1]->desc->path()->ident, back[1].id);
}

TEST_F(Zvi, ChangingATypeChangesTheDigest) {
  // Writes a one-value unit and returns its registered digest. The file name is relative and lands
  // in the temporary folder, the current directory.
  auto write = [&](type_expr* ty, const char* f) {
    signature sg{Tsig_value(Ident::create_fresh("v"), make_value(ty, Val_reg()))};
    Env::write_interface_file(sg, "U", file(f), {});
    return Env::crc_of_imported_unit("U");
  };
  std::string d1 = write(Predef::int_type, "u1.zvi");
  // Both writes use the unit name U and the first record for a name is kept, so without the reset
  // the second digest would not be the one returned.
  Env::reset_persistent_cache();
  std::string d2 = write(Predef::string_type, "u2.zvi");
  EXPECT_NE(d1, d2);
}

// Follows one unit through a qualified lookup, a lookup after opening it, and a lookup made while
// it is itself the current unit.
TEST_F(Zvi, PersistentUnitLookupsAndCurrentUnit) {
  signature sg{Tsig_value(Ident::create_fresh("x"), make_value(Predef::int_type, Val_reg()))};
  Env::write_interface_file(sg, "Lib", file("lib.zvi"), {});
  Env::reset_persistent_cache();
  auto [p, vd] = Env::lookup_value_by_longident(L("Lib.x"), Env::initial_env);
  EXPECT_EQ(Path::to_string(p), "Lib.x");
  EXPECT_TRUE(Ident::is_persistent(Path::head_ident(p)));
  EXPECT_TRUE(Path::equal(Env::find_value_by_path(p, Env::initial_env)->val_type->desc->path(),
                          Predef::int_path));
  Env::env opened = Env::open_unit_signature("Lib", Env::initial_env);
  // Opening makes the bare name visible, but the path found still starts at the unit, so both
  // spellings mean the same value.
  EXPECT_EQ(Path::to_string(Env::lookup_value_by_longident(L("x"), opened).first), "Lib.x");
  Env::reset_persistent_cache();
  // lib.zvi is still on disk, yet Lib.x is no longer found: the unit being compiled is not looked
  // up through its own compiled interface. Missing.x fails for the plainer reason that no such
  // file exists.
  Env::set_current_unit_name("Lib");
  EXPECT_THROW(Env::lookup_value_by_longident(L("Lib.x"), Env::initial_env), Not_found);
  EXPECT_THROW(Env::lookup_value_by_longident(L("Missing.x"), Env::initial_env), Not_found);
}

TEST_F(Zvi, UnitsInALoadPathDirectory) {
  // Names built with the target's separator reach the host's files.
  ASSERT_EQ(mkdir(file("lib").c_str(), 0700), 0);
  // Replaces the current directory, so the unit can be found only by joining this folder's name
  // with a file name.
  Config::load_path = {file("lib")};
  signature sg{Tsig_value(Ident::create_fresh("x"), make_value(Predef::int_type, Val_reg()))};
  std::string zvi = Filename::concat(file("lib"), "lib.zvi");
  Env::write_interface_file(sg, "Lib", zvi, {});
  EXPECT_TRUE(Misc::file_exists(file("lib/lib.zvi")));
  std::string own = Env::crc_of_imported_unit("Lib");
  // Recomputes the digest from the file under its host name, over the header and the first value,
  // which shows that the bytes went where the target's name pointed.
  EXPECT_EQ(own, Digest::string(slurp(file("lib/lib.zvi")).substr(0, 12 + Marshal::total_size(
                                                                          slurp(file("lib/lib.zvi")), 12))));
  Env::reset_persistent_cache();
  auto [p, vd] = Env::lookup_value_by_longident(L("Lib.x"), Env::initial_env);
  EXPECT_EQ(Path::to_string(p), "Lib.x");
  // The unit remembers the name as built with the target's separator, not the host's spelling.
  EXPECT_EQ(Env::find_interface("Lib")->ps_filename, zvi);
}

// The digest table: first records win, the failing pair is reported with
// the file that recorded it first, pairs before it stay recorded, and the
// import list comes out in the library hash table's order.
TEST_F(Zvi, ConsistencyTableOfImportedDigests) {
  const std::string d1(16, '1'), d2(16, '2'), d3(16, '3');
  // The first file to record a digest for a name becomes its source. b.zvi then agrees on B and
  // changes nothing, so the message below still names a.zvi.
  Env::check_imported_crcs("a.zvi", {{"A", d1}, {"B", d2}});
  Env::check_imported_crcs("b.zvi", {{"B", d2}});
  try {
    // The pairs are taken in order: C is new and is recorded, B contradicts d2 and throws, D is
    // never reached. The table is left with A, B and C.
    Env::check_imported_crcs("c.zvi", {{"C", d3}, {"B", d1}, {"D", d3}});
    ADD_FAILURE() << "no inconsistency";
  } catch (const Env::Error& e) {
    EXPECT_EQ(e.err.tag, Env::error::Tag::Inconsistent_import);
    EXPECT_EQ(message(e.err), "The files a.zvi and c.zvi make inconsistent assumptions over interface B");
  }
  // A table of the same kind, filled with the same names in the same order, gives the expected
  // order without writing it out by hand.
  Hashtbl::t<std::string, std::string> order(13);
  for (const char* n : {"A", "B", "C"}) order.add(n, n);
  Env::crc_list_t expected;
  order.iter([&](const std::string& n, const std::string&) {
    // Inserting at the front reverses the iteration order: visiting A, B, C would give C, B, A.
    expected.insert(expected.begin(), {n, n == "A" ? d1 : n == "B" ? d2 : d3});
  });
  EXPECT_EQ(Env::imported_unit_crcs(), expected);
  // A unit written over an earlier record keeps that record; the file stays.
  signature one{Tsig_value(Ident::create_fresh("v"), make_value(Predef::int_type, Val_reg()))};
  // The digest of this file is not d1, the one recorded for A, and the import list below still
  // shows d1.
  Env::write_interface_file(one, "A", file("a.zvi"), {});
  EXPECT_TRUE(Misc::file_exists(file("a.zvi")));
  EXPECT_EQ(Env::imported_unit_crcs(), expected);
  Env::reset_persistent_cache();
  EXPECT_TRUE(Env::imported_unit_crcs().empty());
}

// A write that fails for real (the file-size limit makes write() fail with
// EFBIG) leaves no file and no registered unit, and reports the system's
// text as a Sys_error. Each limit stops the writer at another step.
TEST_F(Zvi, FailedWriteLeavesNoFile) {
  signature sg = sample_signature();
  // A full write without a limit supplies the sizes from which the limits below are computed.
  Env::write_interface_file(sg, "Sample", file("full.zvi"), {{"Other", std::string(16, 'x')}});
  std::string full = slurp(file("full.zvi"));
  size_t first = 12 + Marshal::total_size(full, 12);
  // The child starts as a copy of this process and later checks that no unit is registered, so the
  // registration made by the full write has to go first.
  Env::reset_persistent_cache();
  // In turn: nothing fits; the header alone fits; the unit lacks its last byte; the digest list is
  // cut after three bytes; and only the file's last byte is missing.
  for (rlim_t limit : {rlim_t(0), rlim_t(12), rlim_t(first - 1), rlim_t(first + 3), rlim_t(full.size() - 1)}) {
    std::string target = file("limited.zvi");
    // Runs in a child process, as a file-size limit holds for the whole process and would hit
    // later tests as well. Each outcome leaves through _exit, which skips the exit handlers
    // inherited from the parent.
    auto child = [&] {
      // By default this signal ends the process at the limit. Ignored, it lets write() return
      // EFBIG, the failure under test.
      std::signal(SIGXFSZ, SIG_IGN);
      rlimit rl{limit, limit};
      // A status of its own sets a limit that could not be installed apart from a wrong result,
      // which exits with 1.
      if (setrlimit(RLIMIT_FSIZE, &rl) != 0) _exit(3);
      try {
        Env::write_interface_file(sg, "Sample", target, {{"Other", std::string(16, 'x')}});
        std::fprintf(stderr, "written\n");
        _exit(1);
      } catch (const std::system_error& e) {
        // Both the code and the full text count: the message must be the file's name, a colon and
        // the system's description.
        if (e.code().value() != EFBIG || std::string(e.what()) != target + ": " + std::strerror(EFBIG)) {
          std::fprintf(stderr, "error %s\n", e.what());
          _exit(1);
        }
      }
      if (Misc::file_exists(target)) {
        std::fprintf(stderr, "file left\n");
        _exit(1);
      }
      if (!Env::imported_unit_crcs().empty()) {
        std::fprintf(stderr, "unit registered\n");
        _exit(1);
      }
      _exit(0);
    };
    // The empty pattern accepts whatever the child prints, so the exit status alone decides.
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "") << "limit " << limit;
  }
}

// The error must be the system kind with the file's name in it, not an Env::Error about a
// corrupted interface.
TEST_F(Zvi, ADirectoryIsASysErrorNamingIt) {
  ASSERT_EQ(mkdir(file("dir.zvi").c_str(), 0700), 0);
  try {
    Env::read_interface_file("Dir", file("dir.zvi"));
    ADD_FAILURE() << "a directory was read";
  } catch (const std::system_error& e) {
    EXPECT_EQ(std::string(e.what()), file("dir.zvi") + ": not a regular file");
  }
}

// The writer records the unit's own digest; a file without it cannot be
// told from a changed one.
TEST_F(Zvi, AFileThatDoesNotRecordItsOwnDigestIsCorrupted) {
  signature one{Tsig_value(Ident::create_fresh("v"), make_value(Predef::int_type, Val_reg()))};
  // Joined by hand, since write_interface_file would add the missing entry. The header, unit and
  // flags are well formed and the list names only Other, so the absent own digest is the one thing
  // to object to.
  std::ofstream(file("u.zvi"), std::ios::binary)
      << "Dovo1999I010" << unit_bytes("U", one) << crcs_bytes({{"Other", std::string(16, 'o')}})
      << flags_bytes(false);
  EXPECT_EQ(read_error("U", file("u.zvi")).tag, Env::error::Tag::Corrupted_interface);
}

// ---------------------------------------------------------------------------
// Reader errors on fixture files.

TEST_F(Zvi, OtherVersionIsNotAnInterface) {
  // This file is the Unit_a fixture with another header. It is read under a name it does not
  // contain, so the error also shows that the header is judged before the unit's name.
  std::string f = fixture("other_version.zvi");
  Env::error e = read_error("Other_version", f);
  EXPECT_EQ(e.tag, Env::error::Tag::Not_an_interface);
  EXPECT_EQ(message(e), f + " is not a compiled interface");
}

TEST_F(Zvi, ShortTruncatedAndIllTypedFilesAreCorrupted) {
  // In order: fewer bytes than a header, a unit cut in the middle, an integer where the item list
  // belongs, an item with an unknown tag, and a type node that links to itself. The last three are
  // well-formed marshalled values, so the decoder has to reject them by their shape.
  for (const char* n : {"short.zvi", "truncated.zvi", "bad_schema.zvi", "bad_tag.zvi", "link_cycle.zvi"}) {
    std::string f = fixture(n);
    Env::error e = read_error("X", f);
    EXPECT_EQ(e.tag, Env::error::Tag::Corrupted_interface) << n;
    EXPECT_EQ(message(e), "Corrupted compiled interface " + f) << n;
  }
}

TEST_F(Zvi, WrongUnitNameIsIllegalRenaming) {
  std::string f = fixture("unit_a.zvi");
  // The file is sound but holds Unit_a; the message reports the name found inside, not the one
  // asked for.
  Env::error e = read_error("Unit_b", f);
  EXPECT_EQ(e.tag, Env::error::Tag::Illegal_renaming);
  EXPECT_EQ(message(e), "Wrong file naming: " + f + " contains the compiled interface for Unit_a");
  // Not cached: reading it under its own name works afterwards.
  EXPECT_EQ(Env::read_interface_file("Unit_a", f)->ps_name, "Unit_a");
}

TEST_F(Zvi, InconsistentAssumptions) {
  std::string x = fixture("user_x.zvi"), y = fixture("user_y.zvi");
  // The order of the reads decides the message. This file records its digest for Shared first, and
  // user_y.zvi, which holds another one, is then named second.
  Env::read_interface_file("User_x", x);
  Env::error e = read_error("User_y", y);
  EXPECT_EQ(e.tag, Env::error::Tag::Inconsistent_import);
  EXPECT_EQ(message(e), "The files " + x + " and " + y + " make inconsistent assumptions over interface Shared");
}

TEST_F(Zvi, RecursiveTypesFlag) {
  std::string f = fixture("rectypes.zvi");
  // The message names the importing unit, so one has to be set before the read.
  Env::set_current_unit_name("Main");
  Env::error e = read_error("Rectypes", f);
  EXPECT_EQ(e.tag, Env::error::Tag::Need_recursive_types);
  EXPECT_EQ(message(e), "Unit Main imports from Rectypes, which uses recursive types. "
                        "The compilation flag -rectypes is required");
  // Clears what the refused read may have left, so the second read starts afresh with the flag as
  // the only difference.
  Env::reset_persistent_cache();
  Clflags::recursive_types = true;
  EXPECT_EQ(Env::read_interface_file("Rectypes", f)->ps_flags.size(), 1u);
}

// Damages a good file in two ways, cutting it at each length and changing single bytes. A cut must
// always be reported as corruption; a changed byte may also go unnoticed, as long as nothing
// crashes.
TEST_F(Zvi, EveryTruncationAndByteFlipIsAnErrorNotACrash) {
  Env::write_interface_file(sample_signature(), "Sample", file("s.zvi"), {});
  std::string good = slurp(file("s.zvi"));
  auto attempt = [&](const std::string& bytes) {
    // The temporary stream is destroyed at the end of this statement, so the bytes are on disk
    // before the read. The reset after it keeps an earlier attempt's unit from being served from
    // the cache.
    std::ofstream(file("t.zvi"), std::ios::binary) << bytes;
    Env::reset_persistent_cache();
    try {
      Env::pers_struct* ps = Env::read_interface_file("Sample", file("t.zvi"));
      // The components are computed on demand, so damage the reader let through may show only
      // here.
      ps->ps_comps->force();
      return 0;
    } catch (const Env::Error& e) {
      // Shifted by one so that 0 can mean the file was accepted, even for an error whose tag is 0.
      return static_cast<int>(e.err.tag) + 1;
    }
  };
  for (size_t n = 0; n < good.size(); ++n)
    EXPECT_EQ(attempt(good.substr(0, n)), 2) << "truncated at " << n;  // Corrupted_interface
  // Starts behind the header and takes each third byte. The result is not compared, since a flip
  // inside a name, for instance, can leave a readable graph.
  for (size_t i = 12; i < good.size(); i += 3) {
    std::string bad = good;
    // XOR with a non-zero mask always changes the byte, so no attempt repeats the good file.
    bad[i] = static_cast<char>(bad[i] ^ 0x5A);
    try {
      attempt(bad);
    } catch (const Assert_failure&) {
      // a substitution's visible assertion on an accepted graph: no crash
    }
  }
}

// Rewrites the fixtures (run with --gtest_also_run_disabled_tests from the
// source tree); the files are committed, so the tests never depend on it.
// The saved unit is written straight from the live signature; the bytes
// must be those of its copy for saving written as it is (node ids in the
// copy's order, fresh stamps, the copy's sharing), and the stamp and node
// counters must end where the copy leaves them. The cases mix what the
// writer does itself with what it leaves to the copy (rows, classes,
// functors), in one signature and across nested ones.
struct saved_unit_case {
  // Shown in the failure trace, as several cases run within one test.
  const char* name;
  const char* text;
  // Cases that omit it keep the flag off; "cycles" turns it on because its types contain
  // themselves without an object or variant between.
  bool rectypes = false;
};
// Two tests share this table: one compares direct writing with writing the copy, the other reads
// the result back. A case added here must parse as an interface, and it runs through both.
const saved_unit_case saved_unit_cases[] = {
    {"sharing", "type 'a t = 'a * 'a\nval f : 'a -> 'a t -> ('a * 'b) t -> 'b\n"
                "val g : ('a -> 'a) * ('a -> 'a)\nexception E of int t * string * int t\n"
                "external e : int -> int -> int = \"prim\"\n"},
    {"recursive", "type t = A | B of t list\ntype 'a r = { mutable f : 'a; g : 'a r option }\n"
                  "type ('a, 'b) p = 'a * 'b -> ('b * 'a) list\n"
                  "val h : ?opt:int -> lab:string -> (int, t) p -> t r -> unit\n"},
    {"objects", "type o = < get : int; set : int -> unit; map : 'a. ('a -> 'a) -> 'a list -> 'a list >\n"
                "val m : < x : int; .. > -> o -> int\nval n : (< x : 'a; y : 'b; .. > as 'a) -> 'b\n"},
    {"rows", "type v = [ `X of int | `Y of string * v | `Z ]\nval r : int -> [< `A | `B of int ] -> [> `C ]\n"
             "val s : ([> `D ] as 'a) -> 'a\nexception F of int * [ `E ]\nval after : v -> int\n"},
    {"modules", "type t\nmodule M : sig type u = t val x : u -> (u * u) list\n"
                "  module N : sig type w = int val y : w -> u end end\n"
                "module type S = sig type t val v : t end\n"
                "module F : functor (X : S) -> sig type s = X.t list val w : s end\n"
                "module G : S\nmodule H : sig module type T = S module K : T val k : K.t end\n"
                "module type A\nval z : M.N.w -> M.u -> G.t\n"},
    {"functors", "module F : functor (X : sig type t val v : t * [ `A of t ] end) ->\n"
                 "  sig type s = X.t list val w : s * [ `B of s ] end\n"
                 "module G : functor (A : sig type a end) -> functor (B : sig type b val f : A.a -> b end) ->\n"
                 "  functor (C : sig val c : B.b end) -> functor (D : sig type d = B.b val e : d end) ->\n"
                 "  sig val r : A.a * B.b end\n"
                 "module type T = functor (X : sig type t end) -> sig type u = X.t end\n"
                 "module H : sig module I : functor (Y : sig type y end) -> sig type z = Y.y end end\n"},
    {"functor orders",
     "module type S = sig type t exception E of t * int val v : t -> [> `A ] end\n"
     "module F : functor (X : S) -> sig type r = { f : X.t; g : r list } type w = A | B of X.t\n"
     "  module N : S module type T = S with type t = X.t val s : ([> `D ] as 'a) -> 'a end\n"
     "module K : functor (G : functor (X : S) -> sig type u = X.t val g : u end) ->\n"
     "  functor (Y : sig val s : ([> `D ] as 'a) -> 'a * 'a end) -> S\n"
     "module C : functor (X : sig class c : object method m : int end end) -> sig type z end\n"
     "module D : functor (X : S) -> sig class d : object method n : X.t end end\n"},
    {"classes", "class c : object val v : int method m : int -> int end\n"
                "class type ct = object method n : c end\nval k : c -> ct\n"
                "module C : sig class d : int -> object method p : d end end\n"},
    {"class forms",
     "class virtual ['a] p : 'a -> object val mutable x : 'a val virtual y : int method get : 'a\n"
     "  method virtual set : 'a -> unit method map : 'b. ('a -> 'b) -> 'b list end\n"
     "class virtual q : object inherit [int] p method r : [> `A of q ] -> int end\n"
     "class a : object ('s) method b : b method me : 's end and b : object method a : a end\n"
     "class type ['a] t = object method v : 'a * 'a method w : < z : 'a; .. > -> 'a end\n"
     "class u : ?lab:int -> string -> [string] t\nval mk : unit -> q\n"
     "class type s = object inherit [int] t method o : s end\n"},
    // Parameters copied after the body they constrain: nodes of every form
    // whose ids lie far from those of the blocks before them.
    {"constrained parameters",
     "type 'a t = 'a list constraint 'a = (int * string) list\n"
     "type ('a, 'b) u = A of 'b * 'a | B of ('a * 'b) list constraint 'b = 'a option\n"
     "type 'a w = { w : 'a } constraint 'a = (int -> string -> [ `A ]) * int array\n"
     "val v : (int, int option) u -> ((int -> string -> [ `A ]) * int array) w -> (int * string) list t\n"},
    {"cycles", "val c : ('a -> 'a) as 'a\ntype 'a t = 'a t list\nval d : ('a * 'b as 'b) -> 'a t\n"
               "val e : ([ `A of 'a ] as 'a) * (< m : 'b > as 'b)\n", true},
};

TEST_F(Zvi, SavedUnitIsWrittenAsItsCopyForSaving) {
  for (const saved_unit_case& c : saved_unit_cases) {
    SCOPED_TRACE(c.name);
    // Set before the text is typed, because typing is what accepts or refuses cyclic types. It is
    // assigned for each case, so one case's setting does not carry into the next.
    Clflags::recursive_types = c.rectypes;
    Lexing::lexbuf lb = Lexing::from_string(c.text);
    signature sg = Typemod::translate_signature(Env::initial_env, Parse::interface(lb));
    // Taken after typing, so that both routes can start from the same counters.
    int stamps = Ident::cells.counter, nodes = Btype::cells.node_counter;
    // Remembered abbreviation expansions and the numbering of saved nodes are state the first
    // route could leave for the second, so both are cleared before each one.
    Btype::forget_all_abbrev_memos();
    Subst::reset_saving_ids();
    // The reference route: the signature is first copied for saving and the copy is then written
    // as it stands.
    std::string copied =
        unit_bytes("U", Subst::apply_to_signature(Subst::for_saving_copy(Subst::identity), sg));
    // Where the reference route leaves the counters. They are recorded before the rewind below,
    // which would erase them.
    const int copy_stamps = Ident::cells.counter, copy_nodes = Btype::cells.node_counter,
              copy_ids = Subst::cells.saved_counter;
    // Rewinds to the starting point. Without this the direct route would draw later stamps and
    // ids, and the comparison would mean nothing.
    Ident::cells.counter = stamps;
    Btype::cells.node_counter = nodes;
    Btype::forget_all_abbrev_memos();
    Subst::reset_saving_ids();
    std::string direct;
    Env_codec::write_saved_unit(direct, "U", sg);
    EXPECT_EQ(direct, copied);
    // Equal bytes are not enough: a counter that ended elsewhere would give whatever is typed or
    // written next different numbers.
    EXPECT_EQ(Ident::cells.counter, copy_stamps);
    EXPECT_EQ(Btype::cells.node_counter, copy_nodes);
    EXPECT_EQ(Subst::cells.saved_counter, copy_ids);
    // The direct route works on the live signature, so it must leave no saved descriptions or copy
    // marks behind on the nodes.
    EXPECT_TRUE(Btype::cells.saved_descriptions.empty());
    EXPECT_EQ(Btype::cells.copy_marks_used, 0u);
  }
}

// Reading a saved unit gives back every node with its level and id and every
// sharing: the signature read writes again as the very bytes it was read from.
TEST_F(Zvi, SavedUnitReadsBackToTheSignatureWritten) {
  for (const saved_unit_case& c : saved_unit_cases) {
    SCOPED_TRACE(c.name);
    Clflags::recursive_types = c.rectypes;
    Lexing::lexbuf lb = Lexing::from_string(c.text);
    signature sg = Typemod::translate_signature(Env::initial_env, Parse::interface(lb));
    Btype::forget_all_abbrev_memos();
    Subst::reset_saving_ids();
    std::string saved;
    Env_codec::write_saved_unit(saved, "U", sg);
    Marshal::heap h;
    auto [name, back] = Env_codec::decode_unit(Marshal::from_string(h, saved));
    EXPECT_EQ(name, "U");
    // Writing the decoded signature again compares everything at once: a lost sharing or a changed
    // level or id would alter the bytes.
    EXPECT_EQ(unit_bytes("U", back), saved);
  }
  // Nodes that are not saved ones: any level, ids far apart and positive.
  auto node = [](const type_desc* d, int level, int id) { return Arena::make<type_expr>(type_expr{d, level, id}); };
  // The two variables' ids lie 2^30 apart, 1 << 29 on one side of zero and its negative on the
  // other, which tests a writer that stores differences between ids.
  type_expr* a = node(Tvar(), 3, 1 << 29);
  type_expr* b = node(Tvar(), 0, -(1 << 29));
  // a occurs both as the argument and as the tuple's second member, next to nodes whose levels
  // range from 0 to 100000000.
  type_expr* fn = node(Tarrow("", a, node(Ttuple({b, a, Predef::int_type}), 7, 12), Cok()), 100000000, -1);
  signature sg{Tsig_value(Ident::create_fresh("f"), make_value(fn, Val_reg()))};
  std::string bytes = unit_bytes("U", sg);
  Marshal::heap h;
  auto [name, back] = Env_codec::decode_unit(Marshal::from_string(h, bytes));
  type_expr* fn2 = back[0].val->val_type;
  EXPECT_EQ(fn2->level, 100000000);
  EXPECT_EQ(fn2->id, -1);
  type_expr* a2 = fn2->desc->t1();
  EXPECT_EQ(a2->level, 3);
  EXPECT_EQ(a2->id, 1 << 29);
  const type_list& args = fn2->desc->t2()->desc->args();
  EXPECT_EQ(args[0]->level, 0);
  EXPECT_EQ(args[0]->id, -(1 << 29));
  // The same node object, not merely an equal one: sharing survives for ordinary nodes as well.
  EXPECT_EQ(args[1], a2);
  EXPECT_EQ(unit_bytes("U", back), bytes);
}

// An interface too large to marshal fails after the file is opened, as a
// failed write does: no file is left, not even one written before.
TEST_F(Zvi, InterfaceTooLargeToMarshalLeavesNoFile) {
  {
    // The inner scope closes this stream, so the earlier file is complete on disk before the
    // failing write opens the same name.
    std::ofstream old(file("big.zvi"));
    old << "an earlier file";
  }
  size_t saved = Marshal::output_limit;
  // 64 bytes are too few for the sample signature. The limit is global and is restored right after
  // the attempt; EXPECT_THROW does not leave the test, so the restoring line is reached either
  // way.
  Marshal::output_limit = 64;
  signature sg = sample_signature();
  EXPECT_THROW(Env::write_interface_file(sg, "Big", file("big.zvi"), {}), Marshal::Error);
  Marshal::output_limit = saved;
  EXPECT_FALSE(Misc::file_exists(file("big.zvi")));
  // The exception interrupts the writer in mid-work, yet the marks it put on shared nodes must be
  // gone, or a later copy would find them.
  EXPECT_EQ(Btype::cells.copy_marks_used, 0u);
}

// The prefix keeps this out of ordinary runs. Files derived from Unit_a come first, then those
// built block by block, and last the ones that need particular imports or flags.
TEST_F(Zvi, DISABLED_RegenerateFixtures) {
  std::string out = fixture("");
  auto write_raw = [&](const char* name, const std::string& bytes) {
    std::ofstream(out + name, std::ios::binary) << bytes;
  };
  signature one{Tsig_value(Ident::create_fresh("v"), make_value(Predef::int_type, Val_reg()))};
  // Makes the written stamps start from the same number on each run, so regenerating does not
  // change the file needlessly.
  Ident::reset_stamp_counter();
  Env::write_interface_file(one, "Unit_a", out + "unit_a.zvi", {});
  std::string good = slurp(out + "unit_a.zvi");
  // Only the header changes, from I010 to I009; everything from byte 12 on is the good file.
  write_raw("other_version.zvi", "Dovo1999I009" + good.substr(12));
  write_raw("short.zvi", "Dovo19");
  // 40 bytes are the header and the first 28 bytes of what follows it.
  write_raw("truncated.zvi", good.substr(0, 40));
  Marshal::heap h;
  std::string flags = flags_bytes(false);
  std::string crcs = crcs_bytes({});
  // The integer 0 would be an empty item list; 5 is neither that nor a list block.
  write_raw("bad_schema.zvi", "Dovo1999I010" +
                                  Marshal::to_string(h.block(0, {h.string("X"), Marshal::of_int(5)})) +
                                  crcs + flags);
  // A signature item with tag 9: there is no such constructor.
  Marshal::value item = h.block(9, {Marshal::of_int(0), Marshal::of_int(0)});
  // The item stands in a proper one-element list, its tail the integer 0, so the tag is what the
  // decoder trips over.
  write_raw("bad_tag.zvi", "Dovo1999I010" +
                               Marshal::to_string(h.block(0, {h.string("X"),
                                                              h.block(0, {item, Marshal::of_int(0)})})) +
                               crcs + flags);
  // A value whose type node is a link to itself.
  Marshal::value node = h.block(0, 3);
  // The cycle takes two steps: the node must exist before a link to it can be built, so it is
  // created with three fields and the link is then stored in the first.
  Marshal::set_field(node, 0, h.block(5, {node}));
  Marshal::value vd = h.block(0, {node, Marshal::of_int(0)});
  // An identifier block holding stamp 7 and the name v. The description built above refers to the
  // cyclic node, and the two together form the item.
  Marshal::value id = h.block(0, {Marshal::of_int(7), h.string("v"), Marshal::of_int(0)});
  write_raw("link_cycle.zvi",
            "Dovo1999I010" +
                Marshal::to_string(h.block(0, {h.string("X"),
                                               h.block(0, {h.block(0, {id, vd}), Marshal::of_int(0)})})) +
                crcs + flags);
  Env::reset_persistent_cache();
  // The same signature goes into two units that differ in name and in the digest they record for
  // Shared, which is what makes reading both of them inconsistent.
  Env::write_interface_file(one, "User_x", out + "user_x.zvi", {{"Shared", std::string(16, '1')}});
  Env::write_interface_file(one, "User_y", out + "user_y.zvi", {{"Shared", std::string(16, '2')}});
  // Turned on only for the last file: the flag is written into the interface, and the fixtures
  // before it must stay readable without it.
  Clflags::recursive_types = true;
  Env::write_interface_file(one, "Rectypes", out + "rectypes.zvi", {});
}

}  // namespace
