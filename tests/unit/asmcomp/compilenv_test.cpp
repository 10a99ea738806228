// Unit descriptions: writing, reading back, inlining across units, and the
// reader's answers to broken files.
#include "asmcomp/compilenv.h"

#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

#include "asmcomp/closure.h"
#include "asmcomp/cmmgen.h"
#include "cases.h"
#include "support.h"
#include "tests/unit/support/state_guard.h"
#include "utils/config.h"
#include "utils/marshal.h"

namespace asmcomp_test {
namespace {

using namespace Lambda;

term int_(int n) { return Lconst(Const_int(n)); }

// Binary mode keeps the bytes exact, which matters because the tests cut digests off the end by
// position. A file that cannot be opened comes back as an empty string, not as an error.
std::string read_file(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
// The stream is a temporary, closed at the end of the statement, so the bytes are in the file
// before the next statement reads it. Earlier contents are replaced.
void write_file(const std::string& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary) << bytes;
}
bool exists(const std::string& name) { return std::ifstream(name).good(); }

// With -p an existing directory is no error, so a rerun works in the same place and may find files
// from the run before. A failed mkdir is recorded as a test failure, but the path is still
// returned.
std::string temp_dir(const char* name) {
  std::string d = testing::TempDir() + name;
  std::string mk = "mkdir -p '" + d + "'";
  EXPECT_EQ(std::system(mk.c_str()), 0);
  return d;
}

std::string dump(const std::vector<Cmm::phrase>& ps) {
  std::string out;
  {
    // The inner block ends the formatter's life before the string it writes to is returned.
    Format::formatter ppf(out);
    for (auto& p : ps) Format::fprintf(ppf, "%a@.", Printcmm::print_phrase, p);
  }
  return out;
}

// Unit A: f x = k (x + 1), g x = x * 2 and k, which holds a string and is
// never inlined. Its description goes to DIR/a.zvx.
void compile_unit_a(const std::string& dir) {
  Compilenv::reset(std::nullopt, "A");
  // The stamps are fixed because they end up in the symbols: k with stamp 1 becomes dovoA__k_1 and
  // f with stamp 2 becomes dovoA__f_2, names that the tests below look for.
  Ident::t *k = Ident::create_with_stamp("k", 1), *f = Ident::create_with_stamp("f", 2),
           *g = Ident::create_with_stamp("g", 3), *x = Ident::create_with_stamp("x", 4),
           *y = Ident::create_with_stamp("y", 5), *z = Ident::create_with_stamp("z", 6);
  Ident::t* a = Ident::create_persistent("A");
  auto set = [&](int n, term v) { return Lprim(Psetfield(n, false), {Lprim(Pgetglobal(a), {}), v}); };
  // k returns its argument after evaluating a string constant; that constant is what keeps its
  // body out of the description.
  term kf = Lfunction(function_kind::Curried, {z}, Lsequence(Lconst(Const_base(Asttypes::constant::of_string("k"))), Lvar(z)));
  term ff = Lfunction(function_kind::Curried, {x}, Lapply(Lvar(k), {Lprim(P(prim_tag::Paddint), {Lvar(x), int_(1)})}));
  term gf = Lfunction(function_kind::Curried, {y}, Lprim(P(prim_tag::Pmulint), {Lvar(y), int_(2)}));
  // k is bound outermost because f refers to it, but the fields of A have another order: 0 is f, 1
  // is g and 2 is k. Unit B and the round-trip test pick the functions by these numbers.
  term body = Llet(let_kind::Strict, k, kf,
                   Llet(let_kind::Strict, f, ff,
                        Llet(let_kind::Strict, g, gf, Lsequence(set(0, Lvar(f)), Lsequence(set(1, Lvar(g)), set(2, Lvar(k)))))));
  // The phrases are dropped: the translation is run for what it leaves in the current unit's
  // description, which the next line writes. The 3 covers fields 0 to 2, set above.
  Cmmgen::unit_phrases(3, Closure::intro(3, body));
  Compilenv::write_unit_info(Compilenv::current_unit_infos(), dir + "/a.zvx");
}

// Unit B uses A.f and A.g.
std::string compile_unit_b() {
  // From here on the current description is B's, so A can be found only through its file.
  // Config::load_path must already name the directory of a.zvx when this function is called.
  Compilenv::reset(std::nullopt, "B");
  Ident::t* a = Ident::create_persistent("A");
  Ident::t* b = Ident::create_persistent("B");
  auto field_of_a = [&](int n) { return Lprim(Pfield(n), {Lprim(Pgetglobal(a), {})}); };
  // Both results go into one block stored in field 0 of B. The arguments are constants, so
  // inlining f leaves a call of k on 5 + 1 = 6, which is 13 once tagged (2 * 6 + 1).
  term body = Lprim(Psetfield(0, false),
                    {Lprim(Pgetglobal(b), {}),
                     Lprim(Pmakeblock(0, Asttypes::mutable_flag::Immutable),
                           {Lapply(field_of_a(0), {int_(5)}), Lapply(field_of_a(1), {int_(21)})})});
  return dump(Cmmgen::unit_phrases(1, Closure::intro(1, body)));
}

TEST(Compilenv, InliningAcrossUnits) {
  test_support::Settings_guard settings;
  counters_scope counters;
  std::string dir = temp_dir("zvx_inline");
  compile_unit_a(dir);
  // Must be set before unit B is compiled, since that is when A is looked up.
  Config::load_path = {dir};
  std::string b = compile_unit_b();
  // g 21 is folded to 42 (tagged 85); f 5 calls A's k directly, and the
  // call carries no debugging information: the empty record read back from
  // a.zvx is a copy, and still prints as nothing.
  EXPECT_NE(b.find("(app \"dovoA__k_1\" 13 addr) 85"), std::string::npos) << b;
  EXPECT_EQ(b.find("app{"), std::string::npos) << b;
  // The current unit is still B. It uses A twice, for f and for g, yet A must be listed once.
  const auto& imports = Compilenv::current_unit_infos().ui_imports_zvx;
  ASSERT_EQ(imports.size(), 1u);
  EXPECT_EQ(imports[0].first, "A");
  std::string bytes = read_file(dir + "/a.zvx");
  // The last 16 bytes of a description file are its digest, and the import must record that same
  // value.
  EXPECT_EQ(imports[0].second, bytes.substr(bytes.size() - 16));
}

TEST(Compilenv, RoundTripKeepsTheDescription) {
  test_support::Settings_guard settings;
  counters_scope counters;
  std::string dir = temp_dir("zvx_round");
  compile_unit_a(dir);
  // Reading leaves the current description alone: it is still A's, as compiled, and serves below
  // as the reference for the copy read back.
  auto [ui, digest] = Compilenv::read_unit_info(dir + "/a.zvx");
  EXPECT_EQ(ui->ui_name, "A");
  EXPECT_EQ(ui->ui_symbol, "A");
  EXPECT_EQ(ui->ui_defines, std::vector<std::string>{"A"});
  ASSERT_EQ(ui->ui_approx->tag, Clambda::approx_tag::Value_tuple);
  // Asserted, not just expected, because fields 0 and 2 are indexed next.
  ASSERT_EQ(ui->ui_approx->fields->size(), 3u);
  const Clambda::function_description* f = (*ui->ui_approx->fields)[0]->fun;
  EXPECT_EQ(f->fun_label, "dovoA__f_2");
  EXPECT_TRUE(f->has_inline);
  EXPECT_FALSE((*ui->ui_approx->fields)[2]->fun->has_inline);
  // Written again, the description gives the same bytes.
  EXPECT_EQ(Compilenv::marshal_unit_infos(*ui), Compilenv::marshal_unit_infos(Compilenv::current_unit_infos()));
  std::string bytes = read_file(dir + "/a.zvx");
  // The digest covers everything that comes before it, the magic number included.
  EXPECT_EQ(digest, Digest::string(bytes.substr(0, bytes.size() - 16)));
}

// Bodies of every construct survive the trip through a file unchanged.
TEST(Compilenv, EveryConstructRoundTrips) {
  test_support::Settings_guard settings;
  std::string dir = temp_dir("zvx_seed");
  write_inline_seed(dir + "/seed.zvx");
  // Taken by value, so that it stays as written whatever later calls do to the current
  // description.
  Compilenv::unit_infos written = Compilenv::current_unit_infos();
  auto [ui, digest] = Compilenv::read_unit_info(dir + "/seed.zvx");
  EXPECT_EQ(Compilenv::marshal_unit_infos(*ui), Compilenv::marshal_unit_infos(written));
  // The functions sit one level down: field 0 of the unit is itself a tuple, and its nine fields
  // are the functions.
  const auto& fields = *(*ui->ui_approx->fields)[0]->fields;
  ASSERT_EQ(fields.size(), 9u);
  // Inside another value (as a library holds its units), the same.
  Marshal::heap h;
  Marshal::value lib = h.block(0, {Marshal::unit(), Compilenv::unit_infos_value(h, *ui)});
  // Field 1 holds the description and decodes. The enclosing block, passed whole two lines below,
  // has the wrong shape and must be refused.
  Compilenv::unit_infos* inner = Compilenv::unit_infos_of_value(Marshal::field(lib, 1), "lib.zvxa");
  EXPECT_EQ(Compilenv::marshal_unit_infos(*inner), Compilenv::marshal_unit_infos(written));
  EXPECT_THROW(Compilenv::unit_infos_of_value(lib, "lib.zvxa"), Compilenv::Error);
  // All but the body holding a string constant.
  for (size_t i = 0; i < fields.size(); i++) EXPECT_EQ(fields[i]->fun->has_inline, i != 7) << i;
}

// Gives the kind of error that reading FILE raises. If the read succeeds, the failure is recorded
// and Illegal_renaming is returned, a kind that no caller here expects, so the caller's own check
// fails too.
Compilenv::error_kind read_error(const std::string& file) {
  try {
    Compilenv::read_unit_info(file);
  } catch (const Compilenv::Error& e) {
    return e.kind;
  }
  ADD_FAILURE() << "read " << file;
  return Compilenv::error_kind::Illegal_renaming;
}

TEST(Compilenv, BrokenFilesAreReportedNotFollowed) {
  test_support::Settings_guard settings;
  counters_scope counters;
  std::string dir = temp_dir("zvx_broken");
  compile_unit_a(dir);
  std::string good = read_file(dir + "/a.zvx");
  const std::string f = dir + "/broken.zvx";
  // Every truncation is corrupted (the magic's prefixes too).
  for (size_t n = 0; n + 16 < good.size(); n += (n < 40 ? 1 : 7)) {
    // The lengths tried go one by one up to 40, past the 12 bytes of the magic number, then by
    // sevens. They stop short of the digest, so each cut loses part of the marshalled data.
    write_file(f, good.substr(0, n));
    EXPECT_EQ(read_error(f), Compilenv::error_kind::Corrupted_unit_info) << n;
  }
  // The replacement has the same 12 bytes in length, so only the magic number differs. A complete
  // but different one is reported as another kind of file, while a cut one counts as corrupted.
  write_file(f, "Dovo1999X011" + good.substr(12));
  EXPECT_EQ(read_error(f), Compilenv::error_kind::Not_a_unit_info);
  // Well-formed marshalled data of another type.
  Marshal::heap h;
  // An integer, a block too small, a block with as many fields as a description (ten) but none of
  // its contents, and a string.
  std::vector<Marshal::value> shapes{
      Marshal::of_int(3), h.block(0, {Marshal::of_int(1), Marshal::of_int(2)}), h.block(0, 10),
      h.string("unit")};
  for (Marshal::value v : shapes) {
    write_file(f, Config::zvx_magic_number + Marshal::to_string(v) + std::string(16, 'd'));
    EXPECT_EQ(read_error(f), Compilenv::error_kind::Corrupted_unit_info);
  }
  // Flipped bytes: read back or reported, never followed blindly.
  for (size_t i = 12; i < good.size() - 16; i += 3) {
    std::string bad = good;
    // The xor with a nonzero value changes the byte every time. Some changes still give a readable
    // description, for instance another letter in a name, so a read without error passes as well.
    // The magic number is left out, hence Corrupted_unit_info is the one kind allowed.
    bad[i] = (char)(bad[i] ^ 0x5a);
    write_file(f, bad);
    try {
      Compilenv::read_unit_info(f);
    } catch (const Compilenv::Error& e) {
      EXPECT_EQ(e.kind, Compilenv::error_kind::Corrupted_unit_info);
    }
  }
}

// A description by hand whose approximation is a closed function of one
// parameter offering BODY for inlining.
std::string description_inlining(Marshal::heap& h, Marshal::value body) {
  using Marshal::of_int;
  // Lists are pairs of head and tail ended by the integer 0, so this is a list of the single
  // parameter x.
  Marshal::value params = h.block(0, {h.block(0, {of_int(1), h.string("x"), of_int(0)}), of_int(0)});
  // The label, an arity of 1, the closed flag, then the optional pair of parameters and body,
  // wrapped in a one-field block to say it is present.
  Marshal::value desc = h.block(0, {h.string("dovoX__f_1"), of_int(1), of_int(1), h.block(0, {h.block(0, {params, body})})});
  Marshal::value approx = h.block(0, {desc, of_int(0)});
  Marshal::value ui = h.block(0, {h.string("X"), h.string("X"), of_int(0), of_int(0), of_int(0), approx, of_int(0),
                                  of_int(0), of_int(0), of_int(0)});
  // The digest is just sixteen 'd' bytes. The parser is expected to accept that, so a refusal in
  // the tests comes from the contents.
  return Config::zvx_magic_number + Marshal::to_string(ui) + std::string(16, 'd');
}

// A term that contains itself, or nests deeper than any real body, is a
// corrupted description, not an endless or stack-deep walk.
TEST(Compilenv, CyclicAndDeepTermsAreCorrupted) {
  Marshal::heap h;
  Marshal::value unit_const = h.block(1, {h.block(1, {Marshal::of_int(0)})});  // Uconst (Const_pointer 0)
  // The control case: the same wrapping around a harmless body parses, so the refusals below are
  // due to the bodies.
  EXPECT_NO_THROW(Compilenv::parse_unit_info(description_inlining(h, unit_const), "x.zvx"));
  Marshal::value cyclic = h.block(14, {unit_const, unit_const});  // Usequence
  // A block cannot hold itself while it is being made, so field 0 gets a placeholder first and is
  // then pointed back at the block.
  Marshal::set_field(cyclic, 0, cyclic);
  try {
    Compilenv::parse_unit_info(description_inlining(h, cyclic), "x.zvx");
    ADD_FAILURE() << "cyclic term accepted";
  } catch (const Compilenv::Error& e) {
    EXPECT_EQ(e.kind, Compilenv::error_kind::Corrupted_unit_info);
  }
  Marshal::value deep = unit_const;
  // No cycle here, only 100000 sequences nested through their first field.
  for (int i = 0; i < 100000; i++) deep = h.block(14, {deep, unit_const});
  try {
    Compilenv::parse_unit_info(description_inlining(h, deep), "x.zvx");
    ADD_FAILURE() << "deep term accepted";
  } catch (const Compilenv::Error& e) {
    EXPECT_EQ(e.kind, Compilenv::error_kind::Corrupted_unit_info);
  }
  // A closed function whose body expects the closure too, or an arity of 0.
  {
    using Marshal::of_int;
    Marshal::value x = h.block(0, {of_int(1), h.string("x"), of_int(0)});
    Marshal::value env = h.block(0, {of_int(2), h.string("env"), of_int(0)});
    // Two parameters, x and env, against the arity of 1 given in the next line.
    Marshal::value params = h.block(0, {x, h.block(0, {env, of_int(0)})});
    Marshal::value desc = h.block(0, {h.string("f"), of_int(1), of_int(1), h.block(0, {h.block(0, {params, unit_const})})});
    Marshal::value ui = h.block(0, {h.string("X"), h.string("X"), of_int(0), of_int(0), of_int(0),
                                    h.block(0, {desc, of_int(0)}), of_int(0), of_int(0), of_int(0), of_int(0)});
    std::string bytes = Config::zvx_magic_number + Marshal::to_string(ui) + std::string(16, 'd');
    EXPECT_THROW(Compilenv::parse_unit_info(bytes, "x.zvx"), Compilenv::Error);
    EXPECT_THROW(Compilenv::parse_unit_info(description_inlining(h, h.block(4, {h.block(0, {h.block(0, {h.string("g"), of_int(0), of_int(0), unit_const}), of_int(0)}), of_int(0)})), "x.zvx"),
                 Compilenv::Error);
  }
  // Each term using the next one twice: small as a graph, 2^40 as a tree.
  Marshal::value doubled = unit_const;
  // Only 40 new blocks, and shallow beside the 100000 levels above, yet a walk that follows both
  // fields would reach the leaf 2^40 times, about 10^12.
  for (int i = 0; i < 40; i++) doubled = h.block(14, {doubled, doubled});
  EXPECT_THROW(Compilenv::parse_unit_info(description_inlining(h, doubled), "x.zvx"), Compilenv::Error);
  // A switch whose index names no action.
  Marshal::value no_acts = h.block(0, 0);
  // The index table has one entry, 3, while the action tables are empty.
  Marshal::value sw = h.block(9, {unit_const, h.block(0, {h.block(0, {Marshal::of_int(3)}), no_acts, no_acts, no_acts})});
  EXPECT_THROW(Compilenv::parse_unit_info(description_inlining(h, sw), "x.zvx"), Compilenv::Error);
}

TEST(Compilenv, MissingAndRenamedUnits) {
  test_support::Settings_guard settings;
  counters_scope counters;
  std::string dir = temp_dir("zvx_lookup");
  compile_unit_a(dir);
  // The file name now says C while the contents still say A, and no a.zvx is left in the
  // directory.
  std::rename((dir + "/a.zvx").c_str(), (dir + "/c.zvx").c_str());
  Config::load_path = {dir};
  Compilenv::reset(std::nullopt, "B");
  Ident::t* missing = Ident::create_persistent("Nowhere");
  EXPECT_EQ(Compilenv::global_approx(missing)->tag, Clambda::approx_tag::Value_unknown);
  // Asked a second time on purpose: the answer must be the same, and the size check below shows
  // that no second import is added.
  EXPECT_EQ(Compilenv::global_approx(missing)->tag, Clambda::approx_tag::Value_unknown);
  auto& imports = Compilenv::current_unit_infos().ui_imports_zvx;
  ASSERT_EQ(imports.size(), 1u);
  // A unit without a description is still recorded as an import, with the zero digest in place of
  // a real one.
  EXPECT_EQ(imports[0].second, Compilenv::zero_digest);
  try {
    Compilenv::global_approx(Ident::create_persistent("C"));
    ADD_FAILURE() << "renamed unit accepted";
  } catch (const Compilenv::Error& e) {
    EXPECT_EQ(e.kind, Compilenv::error_kind::Illegal_renaming);
    std::string msg;
    {
      Format::formatter ppf(msg);
      // The wide margin keeps the message from being broken according to the length of the
      // temporary path; line breaks that remain become spaces below.
      ppf.set_margin(1000);
      Compilenv::print_error(ppf, e);
      Format::fprintf(ppf, "@?");
    }
    for (char& c : msg)
      if (c == '\n') c = ' ';
    EXPECT_EQ(msg, dir + "\\c.zvx contains the description for unit A");
  }
}

TEST(Compilenv, ArityListsKeepOneEntryPerArity) {
  Compilenv::reset(std::nullopt, "B");
  Compilenv::note_apply_arity(3);
  Compilenv::note_apply_arity(2);
  Compilenv::note_apply_arity(3);
  // Noted as 3, 2, 3 and kept as 2, 3: sorted, without the duplicate.
  EXPECT_EQ(Compilenv::current_unit_infos().ui_apply_fun, (std::vector<int>{2, 3}));
  // The dot of the pack name P.Q turns into a double underscore, the same separator that joins the
  // unit name and, below, the identifier.
  Compilenv::reset(std::string("P.Q"), "C");
  EXPECT_EQ(Compilenv::unit_symbol(), "dovoP__Q__C");
  EXPECT_EQ(Compilenv::unit_symbol(std::nullopt, std::string("f_1")), "dovoP__Q__C__f_1");
}

// A description that cannot be written whole leaves no file behind.
TEST(Compilenv, FailedWriteRemovesTheFile) {
  std::string dir = temp_dir("zvx_full");
  const std::string f = dir + "/big.zvx";
  Compilenv::unit_infos ui;
  ui.ui_name = "Big";
  // The names alone come to 18890 bytes, well over the limit of 4096 set below, so the write must
  // fail partway.
  for (int i = 0; i < 2000; i++) ui.ui_defines.push_back("Member" + std::to_string(i));
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // By default this signal kills the process when a file grows past the limit. Ignored, it lets
  // the write fail with an error that the writer can report.
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // Only the soft limit is lowered. The hard one stays, so the old value can be put back without
  // privileges.
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  bool threw = false;
  try {
    Compilenv::write_unit_info(ui, f);
  } catch (const std::system_error&) {
    threw = true;
  }
  // The limit and the handler are restored before the checks, so that output from a failing check
  // is not subject to the limit.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, old_handler);
  EXPECT_TRUE(threw);
  EXPECT_FALSE(exists(f));
}

}  // namespace
}  // namespace asmcomp_test
