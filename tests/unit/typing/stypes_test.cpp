// The annotation file: exact bytes for hand-built annotations (output order,
// names restarting at top-level phrases, nested phrases dropped, ghost and
// module annotations), the empty file, and the failures to create the file.
#include <cstdio>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/unit/typing/support.h"
#include "typing/print/printtyp.h"
#include "typing/core/stypes.h"
#include "utils/clflags.h"
#include "utils/format.h"

using namespace typing_test;
using namespace Typedtree;

namespace {

struct StypesT : Typing_test {
  std::string file;
  void SetUp() override {
    Clflags::annotations = true;
    Stypes::cells = {};
    char tmpl[] = "/tmp/stypes_test_XXXXXX";
    int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    close(fd);
    file = tmpl;
  }
  void TearDown() override {
    std::remove(file.c_str());
    Stypes::cells = {};
  }
  static Location::t span(int a, int b, bool ghost = false) {
    Location::t l;
    l.loc_start = Lexing::position{"a.ml", 1, 0, a};
    l.loc_end = Lexing::position{"a.ml", 1, 0, b};
    l.loc_ghost = ghost;
    return l;
  }
  void expr(int a, int b, type_expr* ty, bool ghost = false) {
    auto* e = Arena::make<expression>();
    e->exp_desc.tag = expression_tag::Texp_constant;
    e->exp_loc = span(a, b, ghost);
    e->exp_type = ty;
    e->exp_env = Env::initial_env;
    Stypes::record_annotation(Stypes::Ti_expr(e));
  }
  void pat(int a, int b, type_expr* ty) {
    auto* p = Arena::make<pattern>(pattern{pattern_desc{}, span(a, b), ty, Env::initial_env});
    Stypes::record_annotation(Stypes::Ti_pat(p));
  }
  std::string dump() {
    Stypes::dump_annotations(file);
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static std::string entry(int a, int b, const std::string& ty) {
    return "\"a.ml\" 1 0 " + std::to_string(a) + " \"a.ml\" 1 0 " + std::to_string(b) + "\ntype(\n  " + ty + "\n)\n";
  }
};

TEST_F(StypesT, OrderByEndInnerFirst) {
  // f x: the application is recorded last; f ends first, then x (which
  // ends with the application but starts later), then the application.
  expr(2, 3, Predef::int_type);
  expr(0, 1, arrow(Predef::int_type, Predef::int_type));
  expr(0, 3, Predef::int_type);
  pat(0, 3, Predef::bool_type);  // same span: the most recent first
  Stypes::record_phrase(span(0, 3));
  EXPECT_EQ(dump(), entry(0, 1, "int -> int") + entry(2, 3, "int") + entry(0, 3, "bool") + entry(0, 3, "int"));
  EXPECT_TRUE(Stypes::cells.annotations.empty());
  EXPECT_TRUE(Stypes::cells.phrases.empty());
}

TEST_F(StypesT, NamesRestartAtTopLevelPhrases) {
  type_expr *a = gvar(), *b = gvar(), *c = gvar();
  Stypes::record_phrase(span(0, 20));
  Stypes::record_phrase(span(5, 10));  // nested: dropped
  Stypes::record_phrase(span(21, 30));
  expr(1, 2, arrow(a, b));
  expr(12, 13, b);  // keeps its name within the phrase
  expr(22, 23, arrow(c, c));
  EXPECT_EQ(dump(), entry(1, 2, "'a -> 'b") + entry(12, 13, "'b") + entry(22, 23, "'a -> 'a"));
}

TEST_F(StypesT, GhostModuleAndEmptyUnits) {
  expr(0, 1, Predef::int_type, /*ghost*/ true);
  auto* m = Arena::make<module_expr>();
  m->mod_loc = span(0, 5);
  m->mod_type = nullptr;
  m->mod_env = Env::initial_env;
  Stypes::record_annotation(Stypes::Ti_mod(m));
  EXPECT_EQ(Stypes::cells.annotations.size(), 1u);
  EXPECT_EQ(dump(), "");  // created and empty
  // Without -dtypes nothing is recorded or written.
  Clflags::annotations = false;
  expr(0, 1, Predef::int_type);
  std::remove(file.c_str());
  Stypes::dump_annotations(file);
  EXPECT_TRUE(Stypes::cells.annotations.empty());
  EXPECT_FALSE(std::ifstream(file).good());
}

TEST_F(StypesT, FileErrors) {
  const std::string bad = "/nonexistent_dir_for_stypes/u.annot";
  expr(0, 1, Predef::int_type);
  try {
    Stypes::dump_annotations(bad);
    FAIL() << "no error";
  } catch (const std::system_error& e) {
    EXPECT_STREQ(e.what(), (bad + ": No such file or directory").c_str());
  }
  // Typing succeeded: the file's error is the unit's error.
  EXPECT_THROW(Stypes::type_then_dump(bad, [] { return 1; }), std::system_error);
  // Typing failed: both errors, the typing one first; the annotations
  // recorded before the failure are written when the file can be.
  try {
    Stypes::type_then_dump(bad, []() -> int { throw Not_found(); });
    FAIL() << "no error";
  } catch (const Stypes::Dump_after_error& d) {
    EXPECT_THROW(std::rethrow_exception(d.typing_error), Not_found);
    EXPECT_STREQ(d.file_error.what(), (bad + ": No such file or directory").c_str());
  }
  EXPECT_THROW(Stypes::type_then_dump(file, [this] { expr(0, 1, Predef::int_type); throw Not_found(); }), Not_found);
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(ss.str(), entry(0, 1, "int"));
}

TEST_F(StypesT, WrappedTypesAndLongFiles) {
  // A type too wide for its line wraps under the two spaces before it, and
  // the lines after it start afresh; annotations of one span come most
  // recent first; thousands of annotations reach the file in several
  // pieces, whole and in order.
  type_expr* wide = Predef::int_type;
  for (int i = 0; i < 20; ++i) wide = arrow(Predef::int_type, wide);
  std::string wrapped;
  {
    Format::formatter f(wrapped);
    Format::pp_print_string(f, "  ");
    Printtyp::print_type_scheme(f, wide);
    Format::pp_print_flush(f);
  }
  ASSERT_NE(wrapped.find('\n'), std::string::npos);
  expr(0, 1, wide);
  expr(2, 3, Predef::int_type);
  pat(2, 3, Predef::bool_type);
  expr(2, 3, Predef::unit_type);
  std::string expected = entry(0, 1, wrapped.substr(2)) + entry(2, 3, "unit") + entry(2, 3, "bool") + entry(2, 3, "int");
  for (int i = 1; i <= 5000; ++i) {
    expr(4 * i, 4 * i + 1, Predef::int_type);
    expected += entry(4 * i, 4 * i + 1, "int");
  }
  ASSERT_GT(expected.size(), 3u << 16);
  EXPECT_EQ(dump(), expected);
}

TEST_F(StypesT, EveryDumpClosesItsFile) {
  auto open_fds = [] {
    int n = 0;
    for (int fd = 0; fd < 1024; ++fd) n += fcntl(fd, F_GETFD) != -1;
    return n;
  };
  int before = open_fds();
  for (int i = 0; i < 20; ++i) {
    expr(0, 1, Predef::int_type);
    dump();
  }
  EXPECT_EQ(open_fds(), before);
}

}  // namespace
