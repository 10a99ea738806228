// The pass runner and the driver's tables: order of the passes, dumps that
// hang off their passes, checks that only a checked build runs, and a failing
// pass that ends the unit.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "common/check.h"
#include "driver/optcompile.h"
#include "driver/pipeline.h"
#include "utils/clflags.h"
#include "utils/format.h"

namespace {

std::string trace;  // what the passes of a test did, in order
bool dump_a = false, dump_b = false;

void run_a(Pipeline::unit&) { trace += "a "; }
void run_b(Pipeline::unit&) { trace += "b "; }
void run_fail(Pipeline::unit&) { throw std::runtime_error("pass failed"); }
void print_a(Format::formatter& ppf, const Pipeline::unit& u) { Format::fprintf(ppf, "dump a of %s", u.modulename); }
void print_b(Format::formatter& ppf, const Pipeline::unit&) { Format::fprintf(ppf, "dump b"); }
void check_a(const Pipeline::unit&) { trace += "check-a "; }
void check_broken(const Pipeline::unit& u) { VIRLA_CHECK(u.modulename.empty(), "the unit has no name"); }

struct PipelineTest : testing::Test {
  void SetUp() override { trace.clear(), dump_a = dump_b = false; }
  void TearDown() override { trace.clear(), dump_a = dump_b = false; }
  std::string out;
  std::unique_ptr<Format::formatter> ppf = Format::formatter_of_buffer(out);
  Pipeline::unit u{*ppf, "m.ml", "m", "M"};
};

const Pipeline::pass two[] = {
    {"a", run_a, {&dump_a, print_a}, check_a},
    {"b", run_b, {&dump_b, print_b}},
};

TEST_F(PipelineTest, PassesRunInOrderWithTheirDumpsAndChecks) {
  dump_b = true;
  Pipeline::run(two, u);
  ppf->print_flush();
  EXPECT_EQ(trace, Check::enabled ? "a check-a b " : "a b ");
  EXPECT_EQ(out, "dump b\n");
  trace.clear(), out.clear(), dump_a = true;
  Pipeline::run(two, u);
  ppf->print_flush();
  EXPECT_EQ(out, "dump a of M\ndump b\n");
}

TEST_F(PipelineTest, AFailingPassEndsTheUnit) {
  const Pipeline::pass table[] = {{"a", run_a}, {"fail", run_fail, {&dump_a, print_a}}, {"b", run_b}};
  dump_a = true;
  EXPECT_THROW(Pipeline::run(table, u), std::runtime_error);
  ppf->print_flush();
  EXPECT_EQ(trace, "a ");
  EXPECT_EQ(out, "");
}

TEST_F(PipelineTest, ABrokenResultStopsAtItsPass) {
  if (!Check::enabled) GTEST_SKIP() << "checks run only in a build configured with -DVIRLA_CHECKS=ON";
  const Pipeline::pass table[] = {{"a", run_a, {}, check_broken}, {"b", run_b}};
  EXPECT_DEATH(Pipeline::run(table, u), "Internal check failed: the unit has no name");
}

// "-dparsetree" prints the tree that the parsing pass, the first of both
// tables, produced.
TEST(PipelineTables, TheSyntaxTreeDumpHangsOffTheParsingPass) {
  for (auto table : {Optcompile::interface_passes(), Optcompile::implementation_passes()}) {
    ASSERT_FALSE(table.empty());
    EXPECT_STREQ(table[0].name, "parsing");
    EXPECT_EQ(table[0].dumps.flag, &Clflags::dump_parsetree);
    for (const Pipeline::pass& p : table.subspan(1)) EXPECT_NE(p.dumps.flag, &Clflags::dump_parsetree) << p.name;
  }
}

}  // namespace
