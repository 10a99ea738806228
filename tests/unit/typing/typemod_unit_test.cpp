// The checks that end the typing of an implementation unit without a
// compiled interface on its road: generalisability of the items when there
// is no interface source, and the missing compiled interface when there is
// one. The driver's -c types such units only once expressions are
// translated, so they are driven here directly.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "parsing/parse.h"
#include "tests/unit/typing/support.h"
#include "typing/modules/typemod.h"
#include "typing/core/typetexp.h"
#include "utils/config.h"
#include "utils/lexing.h"

namespace {

using namespace typing_test;

struct Unit_test : Typing_test {
  Typetexp::state texp = Typetexp::cells;
  std::vector<std::string> saved_path = Config::load_path;
  std::string dir;

  void SetUp() override {
    char d[] = "/tmp/typemod_unit.XXXXXX";
    ASSERT_NE(mkdtemp(d), nullptr);
    dir = d;
    Config::load_path = {dir};
    Env::reset_persistent_cache();
  }
  ~Unit_test() override {
    Typetexp::cells = texp;
    Config::load_path = saved_path;
    Env::reset_persistent_cache();
    std::system(("rm -rf " + dir).c_str());
  }

  // Types the text as the unit "u" of the temporary folder and returns the
  // error it ends with, printed after its location, or "" when it passes.
  std::string check(const std::string& text) {
    std::string source = dir + "/u.ml";
    std::ofstream(source) << text;
    Location::input_name = source;
    Lexing::lexbuf lb = Lexing::from_string(text);
    Parsetree::structure str = Parse::implementation(lb);
    Env::set_current_unit_name("U");
    try {
      Typemod::type_unit_implementation(source, dir + "/u", "U", Env::initial_env, str);
    } catch (const Typemod::Error& e) {
      std::string where = e.loc.loc_start == Lexing::dummy_pos
                              ? std::string("no location")
                              : std::to_string(e.loc.loc_start.pos_cnum) + "-" +
                                    std::to_string(e.loc.loc_end.pos_cnum);
      return where + ": " + Format::sprintf("%a", Typemod::print_error, e.err);
    }
    return "";
  }
};

const char* ref_decls =
    "type 'a ref = { mutable contents : 'a }\n"
    "external ref : 'a -> 'a ref = \"%makemutable\"\n";

TEST_F(Unit_test, NonGeneralizableValueWithoutInterface) {
  std::string text = std::string(ref_decls) + "let id x = x\nlet r = ref []\n";
  std::size_t at = text.find("ref []");
  EXPECT_EQ(check(text), std::to_string(at) + "-" + std::to_string(at + 6) +
                             ": The type of this expression, '_a list ref,\n"
                             "contains type variables that cannot be generalized");
}

TEST_F(Unit_test, NonGeneralizableModuleWithoutInterface) {
  std::string text = std::string(ref_decls) + "module M = struct let x = 1 let r = ref [] end\n";
  std::size_t at = text.find("struct");
  EXPECT_EQ(check(text), std::to_string(at) + "-" + std::to_string(text.size() - 1) +
                             ": The type of this module, sig val x : int val r : '_a list ref end,\n"
                             "contains type variables that cannot be generalized");
}

// A weak variable fixed later in the unit is no longer a variable.
TEST_F(Unit_test, WeakVariableFixedByALaterUse) {
  EXPECT_EQ(check(std::string(ref_decls) + "let r = ref []\nlet () = r.contents <- [1]\n"), "");
}

TEST_F(Unit_test, InterfaceSourceWithoutCompiledInterface) {
  std::ofstream(dir + "/u.mli") << "val r : int\n";
  EXPECT_EQ(check(std::string(ref_decls) + "let r = ref []\n"),
            "no location: Could not find the .zvi file for interface " + dir + "/u.mli.");
}

}  // namespace
