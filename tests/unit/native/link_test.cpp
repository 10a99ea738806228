// Native programs from hand-built units: each is compiled by the back end,
// linked by Asmlink with the start-up unit and the native runtime, and run;
// the exit status and the error stream tell what the program saw. Also the
// linker's command lines and its handling of a failed link.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "asmcomp/asmgen.h"
#include "asmcomp/asmlink.h"
#include "asmcomp/compilenv.h"
#include "bytecomp/lambda.h"
#include "typing/types/predef.h"
#include "utils/clflags.h"
#include "utils/config.h"
#include "utils/filename.h"
#include "utils/format.h"

namespace {

using namespace Lambda;
using Asttypes::constant;
namespace fs = std::filesystem;

// ---- Building terms ----------------------------------------------------------

int stamp = 100;
Ident::t* id(const char* name) { return Ident::create_with_stamp(name, ++stamp); }
term int_(int n) { return Lconst(Const_int(n)); }
term var(Ident::t* i) { return Lvar(i); }
term prim(prim_tag t, std::vector<term> args) { return Lprim(P(t), std::move(args)); }
term str(const char* s) { return Lconst(Const_base(constant::of_string(s))); }
term block(std::vector<term> fields) { return Lprim(Pmakeblock(0, Asttypes::mutable_flag::Immutable), std::move(fields)); }
term field(int n, term b) { return Lprim(Pfield(n), {std::move(b)}); }
term eq(term a, term b) { return Lprim(Pintcomp(comparison::Ceq), {std::move(a), std::move(b)}); }
term ccall(const char* name, int arity, std::vector<term> args) {
  return Lprim(Pccall(Primitive::description{name, arity, true, "", false}), std::move(args));
}
term exit_(term code) { return ccall("dovo_sys_exit", 1, {std::move(code)}); }
// exit 42 when the condition holds, else exit 1.
term exit_if(term cond) { return exit_(Lifthenelse(std::move(cond), int_(42), int_(1))); }
term predef(Ident::t* exn) { return Lprim(Pgetglobal(exn), {}); }
term seq(term a, term b) { return Lsequence(std::move(a), std::move(b)); }

// ---- Compiling, linking, running -------------------------------------------

struct run_result {
  int status;  // the exit code, or -1 when the program died of a signal
  std::string err;
};

class NativeLink : public ::testing::Test {
 protected:
  void SetUp() override {
    Predef::init();
    saved_ = Clflags::cells;
    saved_path_ = Config::load_path;
    const char* tmp = std::getenv("TEST_TMPDIR");
    dir_ = std::string(tmp ? tmp : "/tmp/") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    Clflags::nopervasives = true;
    Clflags::ccobjs = {std::string(VIRLA_LIBDIR) + "/libasmrun.lib"};
    Config::load_path = {dir_};
  }
  void TearDown() override {
    Clflags::cells = saved_;
    Config::load_path = saved_path_;
  }

  // Compiles the unit NAME of the given body (its global block has one
  // field) into DIR/name.obj and DIR/name.zvx.
  void compile_unit(const std::string& name, term body) {
    Compilenv::reset(std::nullopt, name);
    std::string out;
    Format::formatter ppf(out);
    std::string prefix = dir_ + "/" + Filename::basename(name);
    Asmgen::compile_implementation(prefix, ppf, 1, body);
    Compilenv::unit_infos& ui = Compilenv::current_unit_infos();
    ui.ui_imports_zvi.push_back({name, std::string(16, 'i')});
    Compilenv::write_unit_info(ui, prefix + ".zvx");
  }

  // Links in a child process, since the linker's tables last for the whole
  // process (one link per run). Returns -1 on success, else the error's tag.
  int link(const std::vector<std::string>& zvx, const std::string& exe) {
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
      int code = 0;
      try {
        std::string out;
        Format::formatter ppf(out);
        Asmlink::link(ppf, zvx, dir_ + "/" + exe);
      } catch (const Asmlink::Error& e) {
        code = 10 + (int)e.err.tag;
      } catch (...) {
        code = 99;
      }
      std::fflush(nullptr);
      _exit(code);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 98;
    return code == 0 ? -1 : code >= 10 && code < 98 ? code - 10 : code + 1000;
  }

  run_result run(const std::string& exe, const std::string& env = "") {
    std::string err_file = dir_ + "/" + exe + ".err";
    int rc = std::system((env + " " + dir_ + "/" + exe + " 2>" + err_file).c_str());
    run_result r{WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, {}};
    if (std::FILE* f = std::fopen(err_file.c_str(), "rb")) {
      char buf[4096];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) r.err.append(buf, n);
      std::fclose(f);
    }
    return r;
  }

  // The whole road for a one-unit program.
  run_result program(term body) {
    compile_unit("Test", std::move(body));
    int failed = link({"Test.zvx"}, "prog");
    if (failed != -1) return {-2, "link failed: " + std::to_string(failed)};
    return run("prog");
  }

  std::string dir_;
  Clflags::state saved_;
  std::vector<std::string> saved_path_;
};

TEST_F(NativeLink, ExitCodeOfTheSmallestProgram) {
  run_result r = program(exit_(prim(prim_tag::Pmulint, {int_(6), int_(7)})));
  EXPECT_EQ(r.status, 42) << r.err;
}

TEST_F(NativeLink, ReturningFromTheLastModuleExitsWithZero) {
  run_result r = program(Lconst(Const_pointer(0)));
  EXPECT_EQ(r.status, 0) << r.err;
}

// A list of 40000 pairs built while each step also allocates garbage: the
// minor heap fills several times, and the list survives in the frames of the
// loop only through the frame descriptors.
TEST_F(NativeLink, AllocationLoopSurvivesMinorCollections) {
  Ident::t *l = id("l"), *i = id("i"), *j = id("j"), *g = id("g"), *s = id("s");
  using Asttypes::direction_flag;
  term build = Lfor(i, int_(1), int_(40000), direction_flag::Upto,
                    seq(Lfor(j, int_(1), int_(10), direction_flag::Upto,
                             Lassign(g, block({var(j), var(i), var(j)}))),
                        Lassign(l, block({var(i), var(l)}))));
  term sum = Lwhile(Lprim(P(prim_tag::Pnot), {prim(prim_tag::Pisint, {var(l)})}),
                    seq(Lassign(s, prim(prim_tag::Paddint, {var(s), field(0, var(l))})),
                        Lassign(l, field(1, var(l)))));
  // The variables start as the empty list (a pointer constant), so that
  // their registers are roots.
  term body = Llet(let_kind::Variable, l, Lconst(Const_pointer(0)),
                   Llet(let_kind::Variable, g, Lconst(Const_pointer(0)),
                        Llet(let_kind::Variable, s, int_(0),
                             seq(build, seq(sum, exit_if(eq(var(s), int_(800020000))))))));
  run_result r = program(body);
  EXPECT_EQ(r.status, 42) << r.err;
}

// A raise from compiled code and one from C (a failing primitive) both reach
// their handlers.
TEST_F(NativeLink, RaiseAndHandle) {
  Ident::t *id_e = id("E"), *e = id("e"), *e2 = id("e2");
  term mine = Ltrywith(Lprim(P(prim_tag::Praise), {block({var(id_e), int_(5)})}), e, field(1, var(e)));
  term from_c = Ltrywith(seq(ccall("dovo_sys_remove", 1, {str("/nonexistent/dir/file")}), int_(0)), e2,
                         Lifthenelse(eq(field(0, var(e2)), predef(Predef::ident_sys_error)), int_(37), int_(0)));
  term body = Llet(let_kind::Strict, id_e, block({str("E")}),
                   exit_if(eq(prim(prim_tag::Paddint, {mine, from_c}), int_(42))));
  run_result r = program(body);
  EXPECT_EQ(r.status, 42) << r.err;
}

TEST_F(NativeLink, ArrayBoundErrorRaisesInvalidArgument) {
  Ident::t *a = id("a"), *e = id("e");
  term get = Lprim(Parray(prim_tag::Parrayrefs, array_kind::Paddrarray), {var(a), int_(5)});
  term handler = Lifthenelse(eq(field(0, var(e)), predef(Predef::ident_invalid_argument)),
                             exit_if(eq(prim(prim_tag::Pstringlength, {field(1, var(e))}), int_(19))),
                             exit_(int_(3)));
  term body = Llet(let_kind::Strict, a, Lprim(Parray(prim_tag::Pmakearray, array_kind::Paddrarray), {int_(1), int_(2)}),
                   Ltrywith(seq(get, exit_(int_(4))), e, handler));
  run_result r = program(body);
  EXPECT_EQ(r.status, 42) << r.err;
}

TEST_F(NativeLink, ReleasingBytecodeFails) {
  Ident::t* e = id("e");
  const char* text = "Meta.static_release_bytecode impossible with native code";
  term call = ccall("dovo_static_release_bytecode", 2, {int_(0), int_(0)});
  term handler = Lifthenelse(eq(field(0, var(e)), predef(Predef::ident_failure)),
                             exit_if(eq(prim(prim_tag::Pstringlength, {field(1, var(e))}), int_((int)strlen(text)))),
                             exit_(int_(3)));
  run_result r = program(Ltrywith(seq(call, exit_(int_(4))), e, handler));
  EXPECT_EQ(r.status, 42) << r.err;
}

TEST_F(NativeLink, UncaughtExceptionIsReportedWithExitCodeTwo) {
  Ident::t* a = id("a");
  term body = Llet(let_kind::Strict, a, Lprim(Parray(prim_tag::Pmakearray, array_kind::Paddrarray), {int_(1)}),
                   Lprim(Parray(prim_tag::Parrayrefs, array_kind::Paddrarray), {var(a), int_(1)}));
  run_result r = program(body);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("Fatal error: exception Invalid_argument"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("index out of bounds"), std::string::npos) << r.err;
  // With backtraces on, the same report: the unit has no debugging
  // information, so no frame prints a line.
  run_result b = run("prog", "DOVORUNPARAM=b");
  EXPECT_EQ(b.status, 2);
  EXPECT_EQ(b.err, r.err);
}

// Unbounded recursion raises Stack_overflow, which a handler catches; a
// second overflow is caught again.
TEST_F(NativeLink, StackOverflowIsCaughtTwice) {
  Ident::t *f = id("f"), *n = id("n"), *e1 = id("e1"), *e2 = id("e2");
  term deep = Lapply(var(f), {int_(0)});
  term is_overflow1 = eq(field(0, var(e1)), predef(Predef::ident_stack_overflow));
  term is_overflow2 = eq(field(0, var(e2)), predef(Predef::ident_stack_overflow));
  term second = Ltrywith(seq(deep, exit_(int_(5))), e2, exit_if(is_overflow2));
  term body = Lletrec({{f, Lfunction(function_kind::Curried, {n},
                                     prim(prim_tag::Paddint,
                                          {int_(1), Lapply(var(f), {prim(prim_tag::Paddint, {var(n), int_(1)})})}))}},
                      Ltrywith(seq(Lapply(var(f), {int_(0)}), exit_(int_(4))), e1,
                               Lifthenelse(is_overflow1, second, exit_(int_(3)))));
  run_result r = program(body);
  EXPECT_EQ(r.status, 42) << r.err;
}

// A handler installed for SIGTERM runs at the first allocation after the
// signal: "raise" gets the tagged 7, which is 15.
TEST_F(NativeLink, SignalHandlerRunsAtTheNextAllocation) {
  Ident::t *x = id("x"), *i = id("i"), *g = id("g");
  term handler = block({Lfunction(function_kind::Curried, {x}, exit_(int_(42)))});
  term install = ccall("dovo_install_signal_handler", 2, {int_(15), handler});
  term send = Lprim(Pccall(Primitive::description{"raise", 1, false, "", false}), {int_(7)});
  term allocate = Lfor(i, int_(1), int_(1000), Asttypes::direction_flag::Upto, Lassign(g, block({var(i), var(i)})));
  term body = Llet(let_kind::Variable, g, Lconst(Const_pointer(0)), seq(install, seq(send, seq(allocate, exit_(int_(1))))));
  run_result r = program(body);
  EXPECT_EQ(r.status, 42) << r.err;
}

// A handler that fills the minor heap many times runs as a callback inside
// the collector's entry; the outer compiled frames keep their list through
// the callback frame.
TEST_F(NativeLink, CollectionsInsideACallbackKeepTheOuterRoots) {
  Ident::t *x = id("x"), *k = id("k"), *h = id("h"), *i = id("i"), *l = id("l"), *s = id("s");
  using Asttypes::direction_flag;
  term churn = Llet(let_kind::Variable, h, Lconst(Const_pointer(0)),
                    seq(Lfor(k, int_(1), int_(200000), direction_flag::Upto,
                             Lassign(h, block({var(k), var(k), var(k)}))),
                        Lconst(Const_pointer(0))));
  term install = ccall("dovo_install_signal_handler", 2,
                       {int_(15), block({Lfunction(function_kind::Curried, {x}, churn)})});
  term send = Lprim(Pccall(Primitive::description{"raise", 1, false, "", false}), {int_(7)});
  term build = Lfor(i, int_(1), int_(1000), direction_flag::Upto, Lassign(l, block({var(i), var(l)})));
  term sum = Lwhile(Lprim(P(prim_tag::Pnot), {prim(prim_tag::Pisint, {var(l)})}),
                    seq(Lassign(s, prim(prim_tag::Paddint, {var(s), field(0, var(l))})),
                        Lassign(l, field(1, var(l)))));
  term body = Llet(let_kind::Variable, l, Lconst(Const_pointer(0)),
                   Llet(let_kind::Variable, s, int_(0),
                        seq(install, seq(build, seq(send, seq(build, seq(sum, exit_if(eq(var(s), int_(1001000))))))))));
  run_result r = program(body);
  EXPECT_EQ(r.status, 42) << r.err;
}

// ---- The linker's errors and files ---------------------------------------

bool startup_files_left() {
  const char* temp = std::getenv("TEMP");
  if (temp == nullptr) return false;
  for (const auto& entry : fs::directory_iterator(temp))
    if (entry.path().filename().string().rfind("dovostartup", 0) == 0) return true;
  return false;
}

// A failed C link removes the start-up files, unless -dstartup keeps the
// assembly.
TEST_F(NativeLink, FailedLinkLeavesNoStartupFile) {
  ASSERT_FALSE(startup_files_left());
  compile_unit("Test", exit_(ccall("no_such_primitive_anywhere", 1, {int_(0)})));
  EXPECT_EQ(link({"Test.zvx"}, "prog"), (int)Asmlink::error_tag::Linking_error);
  EXPECT_FALSE(startup_files_left());
  Clflags::keep_startup_file = true;
  EXPECT_EQ(link({"Test.zvx"}, "prog"), (int)Asmlink::error_tag::Linking_error);
  EXPECT_TRUE(startup_files_left());
  for (const auto& entry : fs::directory_iterator(std::getenv("TEMP")))
    if (entry.path().filename().string().rfind("dovostartup", 0) == 0) fs::remove(entry.path());
}

TEST_F(NativeLink, ConsistencyErrors) {
  compile_unit("Test", Lconst(Const_pointer(0)));
  fs::create_directories(dir_ + "/other");
  fs::copy_file(dir_ + "/Test.zvx", dir_ + "/other/Test.zvx");
  fs::copy_file(dir_ + "/Test.obj", dir_ + "/other/Test.obj");
  EXPECT_EQ(link({"Test.zvx", "other/Test.zvx"}, "prog"), (int)Asmlink::error_tag::Multiple_definition);
  EXPECT_EQ(link({"missing.zvx"}, "prog"), (int)Asmlink::error_tag::File_not_found);
  EXPECT_EQ(link({"Test.obj"}, "prog"), (int)Asmlink::error_tag::Not_an_object_file);
}

TEST(NativeLinkErrors, Messages) {
  auto text = [](const Asmlink::error& e) {
    std::string out;
    {
      Format::formatter ppf(out);
      Format::fprintf(ppf, "%a@?", Asmlink::print_error, e);
    }
    return out;
  };
  Asmlink::error dup{Asmlink::error_tag::Multiple_definition, "Test", "b/test.zvx", "a/test.zvx", {}};
  EXPECT_EQ(text(dup), "Files b/test.zvx and a/test.zvx both define a module named Test");
  Asmlink::error missing{Asmlink::error_tag::Missing_implementations, "", "", "", {{"M", {"a.zvx", "lib.zvxa(N)"}}}};
  EXPECT_EQ(text(missing),
            "No implementations provided for the following modules:\n  M referenced from a.zvx, lib.zvxa(N)");
}

// The "cc" form quotes the library directories like the other file names.
TEST(NativeLinkCommand, CcFormQuotesLibraryDirectories) {
  Asmlink::linker_inputs in;
  in.files = {"a.o"};
  in.startup_obj = "startup.o";
  in.output_name = "prog";
  in.runtime_lib = "libasmrun.lib";
  in.load_path = {"", "/lib dir/with space", "/plain"};
  std::string cmd = Asmlink::linker_command("cc", in);
  EXPECT_NE(cmd.find(Filename::quote("-L/lib dir/with space")), std::string::npos) << cmd;
  EXPECT_NE(cmd.find(Filename::quote("-L/plain")), std::string::npos) << cmd;
  EXPECT_EQ(cmd.find("-L/lib dir/with space "), std::string::npos) << cmd;
  std::string msvc = Asmlink::linker_command("msvc", in);
  EXPECT_NE(msvc.find("/Fe" + Filename::quote("prog")), std::string::npos) << msvc;
  EXPECT_NE(msvc.find(Filename::quote("libasmrun.lib")), std::string::npos) << msvc;
}

}  // namespace
