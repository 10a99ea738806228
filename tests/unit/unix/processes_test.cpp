// Pipes, processes, waiting and the command interpreter, on real child
// processes.
#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/unit/unix/support.h"
#include "unix/stubs.h"

using namespace UnixTest;

namespace {

// Run with UNIX_TEST_EXIT=n, this program exits with status n at once: the
// tests start it as a child that ends with a status of their choice.
struct ExitOnRequest {
  ExitOnRequest() {
    if (const char* s = getenv("UNIX_TEST_EXIT")) _exit(atoi(s));
  }
} exit_on_request;

std::string self() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n < 0 ? "" : std::string(buf, n);
}

enum { WNOHANG_ };
enum { WEXITED_, WSIGNALED_ };

class UnixProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    init();
    signal(SIGPIPE, SIG_IGN);
  }
  // A pipe whose two ends no child inherits unless given as a standard
  // stream, as the library's compiled side makes them.
  void make_pipe(Root& r, Root& w) {
    Root p(UNIX_OK(unix_pipe(Val_unit)));
    r = Field(p.v, 0);
    w = Field(p.v, 1);
    UNIX_OK(unix_set_close_on_exec(r));
    UNIX_OK(unix_set_close_on_exec(w));
  }
  std::string read_all(Value fd) {
    Root rfd(fd);
    Root buf(str(std::string(256, ' ')));
    std::string out;
    for (;;) {
      Value n = UNIX_OK(unix_read(rfd, buf, Val_int(0), Val_int(256)));
      if (Int_val(n) <= 0) break;
      out += of_str(buf).substr(0, Int_val(n));
    }
    return out;
  }
  // (pid, status) of waitpid: the status's constructor and argument.
  struct waited {
    int pid, tag, code;
  };
  waited wait_for(Value flags, int pid) {
    Value r = UNIX_OK(unix_waitpid(flags, Val_int(pid)));
    return {Int_val(Field(r, 0)), (int)Tag_val(Field(r, 1)), Int_val(Field(Field(r, 1), 0))};
  }
  int spawn(std::initializer_list<std::string> args, Value env, Value in, Value out, Value err) {
    Root vargs(string_array(args));
    Root venv(env), vin(in), vout(out), verr(err);
    Root prog(str(*args.begin()));
    return Int_val(UNIX_OK(unix_create_process_native(prog, vargs, venv, vin, vout, verr)));
  }
};

TEST_F(UnixProcess, PipelineOfTwoChildrenKeepsEveryArgumentWhole) {
  Root r1, w1, r2, w2;
  make_pipe(r1, w1);
  make_pipe(r2, w2);
  Root in(unix_wrap_handle(0)), err(unix_wrap_handle(2));
  // Blanks, an empty argument, quotes and backslashes reach the program
  // unchanged: no command line is built, no shell runs.
  int p1 = spawn({"printf", "[%s]", "a", "b c", "", "\"q\"", "back\\slash", "  "}, Val_none, in, w1, err);
  int p2 = spawn({"cat"}, Val_none, r1, w2, err);
  UNIX_OK(unix_close(w1));
  UNIX_OK(unix_close(r1));
  UNIX_OK(unix_close(w2));
  EXPECT_EQ(read_all(r2), "[a][b c][][\"q\"][back\\slash][  ]");
  UNIX_OK(unix_close(r2));
  waited a = wait_for(Val_emptylist, p1), b = wait_for(Val_emptylist, p2);
  EXPECT_EQ(a.pid, p1);
  EXPECT_EQ(a.tag, WEXITED_);
  EXPECT_EQ(a.code, 0);
  EXPECT_EQ(b.pid, p2);
  EXPECT_EQ(b.code, 0);
}

TEST_F(UnixProcess, StandardStreamsMayAliasOneAnother) {
  // The child's output and error both go to one pipe, given as its input
  // too: the three moves onto 0, 1 and 2 must not clobber one another.
  Root r, w;
  make_pipe(r, w);
  Root null(UNIX_OK(unix_open(str("/dev/null"), flags({0}), Val_int(0))));
  int p = spawn({"printf", "out"}, Val_none, null, w, w);
  UNIX_OK(unix_close(w));
  EXPECT_EQ(read_all(r), "out");
  EXPECT_EQ(wait_for(Val_emptylist, p).code, 0);
  UNIX_OK(unix_close(r));
  UNIX_OK(unix_close(null));
}

TEST_F(UnixProcess, EnvironmentIsPassedWhenGiven) {
  Root r, w;
  make_pipe(r, w);
  Root env(string_array({"ONLY=this"}));
  Root some(dovo_alloc_small(1, 0));
  Field(some.v, 0) = env;
  Root in(unix_wrap_handle(0)), err(unix_wrap_handle(2));
  int p = spawn({"/usr/bin/env"}, some, in, w, err);
  UNIX_OK(unix_close(w));
  EXPECT_EQ(read_all(r), "ONLY=this\n");
  wait_for(Val_emptylist, p);
  UNIX_OK(unix_close(r));
}

TEST_F(UnixProcess, ExitStatusIsReportedExactly) {
  Root in(unix_wrap_handle(0)), out(unix_wrap_handle(1)), err(unix_wrap_handle(2));
  std::string me = self();
  for (int code : {0, 3, 255, 259}) {
    setenv("UNIX_TEST_EXIT", std::to_string(code).c_str(), 1);
    int p = spawn({me}, Val_none, in, out, err);
    unsetenv("UNIX_TEST_EXIT");
    // Polling sees the child finished with its own status, whatever it is.
    waited w{0, 0, 0};
    for (int i = 0; i < 500 && w.pid == 0; i++) {
      Root nohang(flags({WNOHANG_}));
      w = wait_for(nohang, p);
      if (w.pid == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(w.pid, p);
    EXPECT_EQ(w.tag, WEXITED_);
    EXPECT_EQ(w.code, code & 0xFF) << code;  // the system keeps 8 bits of it
  }
}

TEST_F(UnixProcess, RunningChildAndChildKilledBySignal) {
  Root in(unix_wrap_handle(0)), out(unix_wrap_handle(1)), err(unix_wrap_handle(2));
  int p = spawn({"sleep", "10"}, Val_none, in, out, err);
  Root nohang(flags({WNOHANG_}));
  waited w = wait_for(nohang, p);
  EXPECT_EQ(w.pid, 0);
  EXPECT_EQ(w.tag, WEXITED_);
  EXPECT_EQ(w.code, 0);
  kill(p, SIGTERM);
  w = wait_for(Val_emptylist, p);
  EXPECT_EQ(w.pid, p);
  EXPECT_EQ(w.tag, WSIGNALED_);  // never reported as a success
  EXPECT_EQ(w.code, -11);        // the library's number of SIGTERM
  p = spawn({"sleep", "10"}, Val_none, in, out, err);
  kill(p, SIGKILL);
  w = wait_for(Val_emptylist, p);
  EXPECT_EQ(w.tag, WSIGNALED_);
  EXPECT_EQ(w.code, SIGKILL);  // no portable number: the system's
  EXPECT_UNIX_ERROR(unix_waitpid(Val_emptylist, Val_int(p)), "ECHILD", "waitpid", "");
}

TEST_F(UnixProcess, FailuresToStart) {
  Root in(unix_wrap_handle(0)), out(unix_wrap_handle(1)), err(unix_wrap_handle(2));
  Root args(string_array({"no-such-program-here"}));
  EXPECT_UNIX_ERROR(unix_create_process_native(str("no-such-program-here"), args, Val_none, in, out, err),
                    "ENOENT", "create_process", "no-such-program-here");
  Root nul_arg(string_array({"printf", std::string("a\0b", 3)}));
  EXPECT_UNIX_ERROR(unix_create_process_native(str("printf"), nul_arg, Val_none, in, out, err), "EINVAL",
                    "create_process", "printf");
  Root closed(unix_wrap_handle(1000));
  Root ok(string_array({"true"}));
  EXPECT_UNIX_ERROR(unix_create_process_native(str("true"), ok, Val_none, closed, out, err), "EBADF",
                    "create_process", "true");
  EXPECT_UNIX_ERROR(unix_execv(str("/no/such/program"), ok), "ENOENT", "execv", "/no/such/program");
  Root env(string_array({}));
  EXPECT_UNIX_ERROR(unix_execve(str("/no/such/program"), ok, env), "ENOENT", "execve", "/no/such/program");
  EXPECT_UNIX_ERROR(unix_execvp(str("no-such-program-here"), ok), "ENOENT", "execvp", "no-such-program-here");
  EXPECT_UNIX_ERROR(unix_execvpe(str("no-such-program-here"), ok, env), "ENOENT", "execvp",
                    "no-such-program-here");
}

TEST_F(UnixProcess, WritingToAPipeWithoutReaderFails) {
  Root r, w;
  make_pipe(r, w);
  UNIX_OK(unix_close(r));
  Root text(str("lost"));
  EXPECT_UNIX_ERROR(unix_write(w, text, Val_int(0), Val_int(4)), "EPIPE", "write", "");
  UNIX_OK(unix_close(w));
}

TEST_F(UnixProcess, InterruptedReadResumes) {
  // A signal that interrupts the read does not end it: the data that comes
  // later is read.
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = [](int) {};
  sigaction(SIGALRM, &sa, nullptr);  // no SA_RESTART: the system call fails with EINTR
  Root r, w;
  make_pipe(r, w);
  int wfd = Handle_val(w.v);
  std::thread writer([wfd] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    (void)!write(wfd, "late", 4);
  });
  struct itimerval t = {{0, 0}, {0, 50000}};
  setitimer(ITIMER_REAL, &t, nullptr);
  Root buf(str("...."));
  EXPECT_EQ(UNIX_OK(unix_read(r, buf, Val_int(0), Val_int(4))), Val_int(4));
  EXPECT_EQ(of_str(buf), "late");
  writer.join();
  signal(SIGALRM, SIG_DFL);
  UNIX_OK(unix_close(r));
  UNIX_OK(unix_close(w));
}

TEST_F(UnixProcess, SystemRunsTheCommandInterpreter) {
  Value st = UNIX_OK(unix_system(str("true")));
  EXPECT_EQ(Tag_val(st), WEXITED_);
  EXPECT_EQ(Field(st, 0), Val_int(0));
  st = UNIX_OK(unix_system(str("false")));
  EXPECT_EQ(Field(st, 0), Val_int(1));
  // The line is split by the platform's argument rules: the quoted word is
  // one argument, and no shell sees the semicolon.
  setenv("UNIX_TEST_EXIT", "4", 1);
  st = UNIX_OK(unix_system(str("\"" + self() + "\" \"a b\" ; false")));
  unsetenv("UNIX_TEST_EXIT");
  EXPECT_EQ(Field(st, 0), Val_int(4));
}

TEST_F(UnixProcess, Environment) {
  UNIX_OK(unix_putenv(str("UNIX_TEST_VAR"), str("some value")));
  EXPECT_STREQ(getenv("UNIX_TEST_VAR"), "some value");
  Root env(UNIX_OK(unix_environment(Val_unit)));
  bool found = false;
  for (mlsize_t i = 0; i < Wosize_val(env.v); i++)
    found = found || of_str(Field(env.v, i)) == "UNIX_TEST_VAR=some value";
  EXPECT_TRUE(found);
  EXPECT_UNIX_ERROR(unix_putenv(str("A=B"), str("c")), "EINVAL", "putenv", "A=B");
  unsetenv("UNIX_TEST_VAR");
  EXPECT_EQ(UNIX_OK(unix_getpid(Val_unit)), Val_int(getpid()));
}

}  // namespace

namespace {

TEST_F(UnixProcess, ShellCommandsRunThroughTheCommandInterpreter) {
  Root r, w;
  make_pipe(r, w);
  Root in(unix_wrap_handle(0)), err(unix_wrap_handle(2));
  // The Windows argument rules split the line; no shell expands anything.
  Root line(str("printf \"[%s]\" \"a b\" $HOME *"));
  int p = Int_val(UNIX_OK(unix_create_command_process(line, Val_none, in, w, err)));
  UNIX_OK(unix_close(w));
  EXPECT_EQ(read_all(r), "[a b][$HOME][*]");
  UNIX_OK(unix_close(r));
  EXPECT_EQ(wait_for(Val_emptylist, p).code, 0);

  // Redirections of the line win over the given streams.
  Scratch scratch;
  std::string file = scratch.path("out.txt");
  Root out(unix_wrap_handle(1));
  line = str("printf redirected > \"" + file + "\"");
  p = Int_val(UNIX_OK(unix_create_command_process(line, Val_none, in, out, err)));
  EXPECT_EQ(wait_for(Val_emptylist, p).code, 0);
  FILE* f = fopen(file.c_str(), "r");
  ASSERT_NE(f, nullptr);
  char buf[32] = {0};
  EXPECT_EQ(fread(buf, 1, sizeof buf - 1, f), 10u);
  fclose(f);
  EXPECT_STREQ(buf, "redirected");

  EXPECT_UNIX_ERROR(unix_create_command_process(str("no-such-program-here x"), Val_none, in, out, err),
                    "ENOENT", "open_proc", "no-such-program-here x");
  EXPECT_UNIX_ERROR(unix_create_command_process(str("printf x >"), Val_none, in, out, err), "EINVAL",
                    "open_proc", "printf x >");
  EXPECT_UNIX_ERROR(unix_create_command_process(str("   "), Val_none, in, out, err), "EINVAL", "open_proc",
                    "   ");
}

}  // namespace
