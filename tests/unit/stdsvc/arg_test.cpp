/*
 * Checks the command-line parser by running it on argument vectors and comparing how it ended, the
 * message it gave and which actions ran before that. A fixture supplies an option table whose
 * actions write to the fixture's own fields, and its run method turns the parser's exceptions into
 * an outcome that can be compared. Separate tests cover the position counter, the built-in help
 * options, the alignment of descriptions and integer limits. The last ones run the entry point
 * that ends the process, as death tests.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "utils/arg.h"

namespace {

// text holds the message of a Bad or Help, and log holds what the actions recorded, including
// those that ran before a failure.
struct outcome {
  std::string kind;  // "ok", "bad", "help"
  std::string text;
  std::string log;
};

// A table exercising every spec; actions log what they receive.
struct fixture {
  bool flag = false;
  std::string name;
  int count = 0;
  double ratio = 0;
  std::string log;

  // The entries capture this or bind to the fields by reference, so a table is usable only while
  // its fixture is alive and stays in place.
  Arg::options table() {
    return {
        {"-a", Arg::Unit([this] { log += "a;"; }), " Do a"},
        {"-set", Arg::Set(flag), " Set the flag"},
        {"-clear", Arg::Clear(flag), " Clear the flag"},
        {"-o", Arg::Set_string(name), "<file>  Output to <file>"},
        {"-s", Arg::String([this](const std::string& s) { log += "s=" + s + ";"; }), "<str> A string"},
        {"-n", Arg::Set_int(count), "<n> A count"},
        {"-i", Arg::Int([this](int n) { log += "i=" + std::to_string(n) + ";"; }), "<n> An integer"},
        {"-f", Arg::Set_float(ratio), "<x> A float"},
        {"-b", Arg::Bool([this](bool b) { log += b ? "b=true;" : "b=false;"; }), "<bool> A boolean"},
        {"-bb", Arg::Bool([](bool) { Arg::bool_of_string("maybe"); }), "<bool> Fails inside"},
        {"-t", Arg::Tuple({Arg::Int([this](int n) { log += "t" + std::to_string(n) + ";"; }),
                           Arg::String([this](const std::string& s) { log += "t" + s + ";"; })}),
         "<n> <s> A pair"},
        {"-k", Arg::Symbol({"fast", "slow"}, [this](const std::string& s) { log += "k=" + s + ";"; }), " A mode"},
        {"-bad", Arg::Unit([] { throw Arg::Bad("that went wrong"); }), " Fails"},
        {"-", Arg::Unit([this] { log += "dash;"; }), " Standard input"},
        {"-r", Arg::Rest([this](const std::string& s) { log += "r=" + s + ";"; }), " The rest"},
    };
  }

  // The table is rebuilt on each call, but the fields and the log are not reset, so a second run
  // on the same fixture starts from the state the first one left.
  outcome run(std::vector<std::string> argv) {
    int counter = 0;
    Arg::options t = table();
    try {
      Arg::parse_argv(counter, argv, t, [this](const std::string& s) {
        // Lets a row show that a Bad thrown for an anonymous argument is reported in the same way
        // as one thrown by an option.
        if (s == "boom") throw Arg::Bad("anonymous boom");
        log += "anon=" + s + ";";
      }, "Usage: prog [options]");
    } catch (const Arg::Bad& b) {
      return {"bad", b.msg, log};
    } catch (const Arg::Help& h) {
      return {"help", h.msg, log};
    }
    return {"ok", "", log};
  }
};

// The two help lines are not in the table; the parser adds them. Each description is printed as
// written after one space, so a leading space in it shows up as a double one.
const char* usage_text =
    "Usage: prog [options]\n"
    "  -a  Do a\n"
    "  -set  Set the flag\n"
    "  -clear  Clear the flag\n"
    "  -o <file>  Output to <file>\n"
    "  -s <str> A string\n"
    "  -n <n> A count\n"
    "  -i <n> An integer\n"
    "  -f <x> A float\n"
    "  -b <bool> A boolean\n"
    "  -bb <bool> Fails inside\n"
    "  -t <n> <s> A pair\n"
    "  -k {fast|slow} A mode\n"
    "  -bad  Fails\n"
    "  -  Standard input\n"
    "  -r  The rest\n"
    "  -help  Display this list of options\n"
    "  --help  Display this list of options\n";

TEST(Arg, Table) {
  // Some rows depend on fine points. An option that takes a string accepts "-a" as its value, and
  // Rest swallows even the unknown "-zz". A Tuple runs its first action before it finds the second
  // argument missing, hence "t4;" in the log. For "-bb" the action itself fails on "maybe", yet
  // the message names "true", the argument given on the command line.
  struct {
    std::vector<std::string> argv;
    outcome expect;
  } cases[] = {
      {{"prog", "x", "-a", "", "-", "y"}, {"ok", "", "anon=x;a;anon=;dash;anon=y;"}},
      {{"prog", "-s", "-a", "-i", "0x1F", "-i", "-12", "-i", "1_000"}, {"ok", "", "s=-a;i=31;i=-12;i=1000;"}},
      {{"prog", "-t", "4", "four", "-k", "slow", "-b", "false"}, {"ok", "", "t4;tfour;k=slow;b=false;"}},
      {{"prog", "-r", "-a", "x", "-zz"}, {"ok", "", "r=-a;r=x;r=-zz;"}},
      {{"prog", "-zz"}, {"bad", std::string("prog: unknown option `-zz'.\n") + usage_text, ""}},
      {{"prog", "-a", "-o"}, {"bad", std::string("prog: option `-o' needs an argument.\n") + usage_text, "a;"}},
      {{"prog", "-n", "abc"},
       {"bad", std::string("prog: wrong argument `abc'; option `-n' expects an integer.\n") + usage_text, ""}},
      {{"prog", "-n", "1073741825"},
       {"bad", std::string("prog: wrong argument `1073741825'; option `-n' expects an integer.\n") + usage_text, ""}},
      {{"prog", "-f", "1.5x"},
       {"bad", std::string("prog: wrong argument `1.5x'; option `-f' expects a float.\n") + usage_text, ""}},
      {{"prog", "-b", "yes"},
       {"bad", std::string("prog: wrong argument `yes'; option `-b' expects a boolean.\n") + usage_text, ""}},
      {{"prog", "-bb", "true"},
       {"bad", std::string("prog: wrong argument `true'; option `-bb' expects a boolean.\n") + usage_text, ""}},
      {{"prog", "-k", "medium"},
       {"bad", std::string("prog: wrong argument `medium'; option `-k' expects one of: fast slow.\n") + usage_text,
        ""}},
      {{"prog", "-t", "4"}, {"bad", std::string("prog: option `-t' needs an argument.\n") + usage_text, "t4;"}},
      {{"prog", "-bad"}, {"bad", std::string("prog: that went wrong.\n") + usage_text, ""}},
      {{"prog", "boom"}, {"bad", std::string("prog: anonymous boom.\n") + usage_text, ""}},
      {{"prog", "-help"}, {"help", usage_text, ""}},
      {{"prog", "-a", "--help", "-a"}, {"help", usage_text, "a;"}},
  };
  for (const auto& c : cases) {
    // A new fixture for each row keeps the logs apart.
    fixture f;
    outcome got = f.run(c.argv);
    EXPECT_EQ(got.kind, c.expect.kind) << c.argv[1];
    EXPECT_EQ(got.text, c.expect.text) << c.argv[1];
    EXPECT_EQ(got.log, c.expect.log) << c.argv[1];
  }
}

TEST(Arg, ReferencesAreSet) {
  fixture f;
  // "-0b101" starts with a dash but is still taken as the value of "-n", giving -5.
  f.run({"prog", "-set", "-o", "out.obj", "-n", "-0b101", "-f", "2.5e1"});
  EXPECT_TRUE(f.flag);
  EXPECT_EQ(f.name, "out.obj");
  EXPECT_EQ(f.count, -5);
  EXPECT_EQ(f.ratio, 25.0);
  // The flag is still true from the run above, so this shows that "-clear" really changes it.
  f.run({"prog", "-clear"});
  EXPECT_FALSE(f.flag);
}

TEST(Arg, CounterNamesTheProgram) {
  Arg::options t = {{"-a", Arg::Unit([] {}), " A"}};
  auto anon = [](const std::string&) {};
  // The counter is the index of the program name, and parsing starts just after it. With 2 the
  // name is "tool", and the counter stops at 3, the index of the option that failed.
  int counter = 2;
  try {
    Arg::parse_argv(counter, {"x", "y", "tool", "-q"}, t, anon, "u");
    ADD_FAILURE();
  } catch (const Arg::Bad& b) {
    EXPECT_EQ(b.msg, "tool: unknown option `-q'.\nu\n  -a  A\n  -help  Display this list of options\n"
                     "  --help  Display this list of options\n");
    EXPECT_EQ(counter, 3);
  }
  // Starting beyond the end of the vector parses nothing, so even the unknown "-q" raises no
  // error.
  counter = 5;
  try {
    Arg::parse_argv(counter, {"x", "-q"}, t, anon, "u");
  } catch (...) {
    ADD_FAILURE();
  }
  // Starting exactly at the size also parses nothing, but the counter still moves one step on, to
  // 5.
  counter = 4;
  std::vector<std::string> argv = {"a", "b", "c", "d"};
  Arg::parse_argv(counter, argv, t, anon, "u");
  EXPECT_EQ(counter, 5);
}

TEST(Arg, TableWithItsOwnHelp) {
  // An entry of the table's own replaces the built-in "-help", while "--help" is still added and
  // still throws Help.
  Arg::options t = {{"-help", Arg::Unit([] {}), " Mine"}};
  EXPECT_EQ(Arg::usage_string(t, "u"), "u\n  -help  Mine\n  --help  Display this list of options\n");
  try {
    int counter = 0;
    Arg::parse_argv(counter, {"p", "--help"}, t, [](const std::string&) {}, "u");
    ADD_FAILURE();
  } catch (const Arg::Help& h) {
    EXPECT_EQ(h.msg, "u\n  -help  Mine\n  --help  Display this list of options\n");
  }
}

TEST(Arg, Align) {
  Arg::options t = {{"-o", Arg::String([](const std::string&) {}), "file Output name"}};
  Arg::options a = Arg::align(t);
  // align adds the two help options itself, so one entry becomes three. The padding makes the
  // descriptions start in one column: "-o file " and "--help  " are both 8 characters wide, and
  // the shorter "-help" gets one more space.
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[0].doc, "file Output name");
  EXPECT_EQ(a[1].doc, "  Display this list of options");
  EXPECT_EQ(a[2].doc, " Display this list of options");
  Arg::options s = {{"-k", Arg::Symbol({"x"}, [](const std::string&) {}), " Mode"},
                    {"-long-option", Arg::Unit([] {}), "<a> Doc"}};
  Arg::options b = Arg::align(s);
  // The description of a Symbol goes on a line of its own. The 16 is the 12 characters of
  // "-long-option" plus the 4 of "<a> "; after 18 spaces and the leading one, "Mode" starts at
  // column 19, just below "Doc".
  EXPECT_EQ(b[0].doc, "\n" + std::string(16 - 1 + 3, ' ') + " Mode");
  EXPECT_EQ(b[1].doc, "<a> Doc");
}

TEST(Arg, IntegerConversion) {
  // Values wrap to 31 bits: 0x7FFFFFFF has all 31 bits set and reads as -1, and 1073741824, which
  // is 2 to the power 30, reads as its own negative.
  struct {
    const char* text;
    int value;
  } good[] = {{"0", 0}, {"-0", 0}, {"42", 42}, {"1_0", 10}, {"0x7FFFFFFF", -1}, {"0o17", 15},
              {"0b11", 3}, {"1073741823", 1073741823}, {"1073741824", -1073741824}, {"-1073741824", -1073741824}};
  for (const auto& c : good) EXPECT_EQ(Arg::int_of_string(c.text), c.value) << c.text;
  // Rejected are a missing digit, a plus sign, a leading underscore, a trailing letter and values
  // past the limits: decimal stops at 1073741824, and 0x80000000 needs a 32nd bit.
  for (const char* bad : {"", "-", "+1", "_1", "0x", "12a", "1073741825", "0x80000000", "99999999999"})
    EXPECT_THROW(Arg::int_of_string(bad), std::runtime_error) << bad;
}

}  // namespace

namespace {

// args owns the characters that argv points to. Exit code 7 is reached only if parse returns,
// which tells that case from the codes parse itself uses, 0 and 2.
void parse_for_exit(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  Arg::options t = {{"-a", Arg::Unit([] {}), " A"}};
  Arg::parse((int)argv.size(), argv.data(), t, [](const std::string&) {}, "usage: prog");
  std::exit(7);
}

// Each statement runs in a child process, and the pattern is matched against its standard error. A
// bad option must write its message there, while help exits with 0 and must leave it empty.
TEST(ArgDeathTest, ParseExitsWithTheMessage) {
  EXPECT_EXIT(parse_for_exit({"prog", "-x"}), testing::ExitedWithCode(2),
              "^prog: unknown option `-x'.\nusage: prog\n  -a  A\n");
  EXPECT_EXIT(parse_for_exit({"prog", "-help"}), testing::ExitedWithCode(0), "^$");
  EXPECT_EXIT(parse_for_exit({"prog", "-a"}), testing::ExitedWithCode(7), "^$");
}

}  // namespace
