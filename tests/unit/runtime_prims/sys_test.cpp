// System primitives on real files and directories, the command line's
// response files and patterns, the system command and MD5.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "runtime/dovo/sys.h"
#include "tests/unit/runtime_prims/support.h"

using namespace PrimsTest;

extern "C" Value dovo_realloc_global(Value);

namespace {

// Gives each test a fresh directory and removes it with its contents afterwards, so files left by
// one test cannot change what another finds.
class Sys : public ::testing::Test {
 protected:
  void SetUp() override {
    init();
    // mkdtemp overwrites the X's in place, so the template has to be a writable array and not a
    // string literal.
    char tmpl[] = "/tmp/virla_sys_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { (void)!system(("rm -rf '" + dir + "'").c_str()); }
  void touch(const std::string& name, const std::string& text = "") {
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // when touch returns.
    std::ofstream(dir + "/" + name, std::ios::binary) << text;
  }
  std::string dir;
};

// The expanded vector replaces the process's own; tests free it.
void free_vector(char** av, int argc) {
  for (int i = 0; i < argc; i++) free(av[i]);
  free(av);
}

std::vector<std::string> strings_of(Value arr) {
  std::vector<std::string> out;
  // of_str copies into C++ strings and allocates nothing on the runtime heap, so arr needs no root
  // during the loop.
  for (mlsize_t i = 0; i < Wosize_val(arr); i++) out.push_back(of_str(Field(arr, i)));
  return out;
}

TEST_F(Sys, FilesAndTheirErrors) {
  touch("a.txt", "hello");
  Root a(str(dir + "\\a.txt"));  // "\\" separates as "/" does
  Root missing(str(dir + "/missing"));
  Root d(str(dir));
  EXPECT_EQ(dovo_sys_file_exists(a), Val_true);
  EXPECT_EQ(dovo_sys_file_exists(missing), Val_false);
  EXPECT_EQ(dovo_sys_is_directory(d), Val_true);
  EXPECT_EQ(dovo_sys_is_directory(a), Val_false);
  EXPECT_RAISES(dovo_sys_is_directory(missing), "Sys_error", dir + "/missing: No such file or directory");
  EXPECT_RAISES(dovo_sys_remove(missing), "Sys_error", dir + "/missing: No such file or directory");
  // A failed rename reports only the system's message, while the other calls here put the path in
  // front of it.
  EXPECT_RAISES(dovo_sys_rename(missing, a), "Sys_error", "No such file or directory");
  Root b(str(dir + "/b.txt"));
  dovo_sys_rename(a, b);
  EXPECT_EQ(dovo_sys_file_exists(b), Val_true);
  dovo_sys_remove(b);
  EXPECT_EQ(dovo_sys_file_exists(b), Val_false);
}

TEST_F(Sys, OpenWithFlagListAndChdir) {
  Root name(str(dir + "/new.bin"));
  // [Open_wronly; Open_creat; Open_binary]
  Root flags(Val_emptylist);
  // Each cell is put in front of the list so far, so the constructors are given last first: 6, 3,
  // 1 builds the list 1, 3, 6.
  const int ctors[] = {6, 3, 1};
  for (int c : ctors) {
    Value cell = dovo_alloc_small(2, 0);
    Field(cell, 0) = Val_int(c);
    // flags is read after the allocation, and being a Root it is still right if that allocation
    // moved the earlier cells.
    Field(cell, 1) = flags;
    flags = cell;
  }
  Outcome o = call([&]() -> Value { return dovo_sys_open(name, flags, Val_int(0644)); });
  ASSERT_FALSE(o.raised()) << o.arg;
  int fd = Int_val(o.result);
  EXPECT_EQ(write(fd, "x", 1), 1);
  dovo_sys_close(Val_int(fd));
  EXPECT_EQ(dovo_sys_file_exists(name), Val_true);
  Root nowhere(str(dir + "/no/such"));
  EXPECT_RAISES(dovo_sys_open(nowhere, Val_emptylist, Val_int(0)), "Sys_error",
                dir + "/no/such: No such file or directory");
  // The working directory belongs to the whole process, so it is saved here and restored before
  // TearDown deletes the directory it would otherwise still point to.
  char saved[4096];
  ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
  Root d(str(dir));
  dovo_sys_chdir(d);
  // The system reports the working directory with symbolic links resolved, so the expected path is
  // resolved too, in case /tmp is a link.
  char real[4096];
  ASSERT_NE(realpath(dir.c_str(), real), nullptr);
  EXPECT_EQ(of_str(dovo_sys_getcwd(Val_unit)), real);
  ASSERT_EQ(chdir(saved), 0);
  EXPECT_RAISES(dovo_sys_chdir(nowhere), "Sys_error", dir + "/no/such: No such file or directory");
}

TEST_F(Sys, ReadDirectory) {
  touch("b");
  touch("a");
  mkdir((dir + "/sub").c_str(), 0755);
  Root d(str(dir + "/"));
  // The files were made as b, then a, so this comparison also requires sorted names, and it leaves
  // no room for the entries "." and "..".
  EXPECT_EQ(strings_of(dovo_sys_read_directory(d)), (std::vector<std::string>{"a", "b", "sub"}));
  Root missing(str(dir + "/missing"));
  // A missing directory reads as an empty array, whereas a path that exists but is a plain file
  // raises.
  EXPECT_EQ(Wosize_val(dovo_sys_read_directory(missing)), 0u);
  touch("file");
  Root file(str(dir + "/file"));
  EXPECT_RAISES(dovo_sys_read_directory(file), "Sys_error", dir + "/file: Not a directory");
}

TEST_F(Sys, ExecutableSearchOrder) {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  // readlink writes no terminator; the size passed to it leaves one byte free for this zero.
  self[n] = 0;
  std::string self_path = self;
  std::string self_name = self_path.substr(self_path.rfind('/') + 1);
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  const char* old_path = getenv("PATH");
  std::string saved_path = old_path != nullptr ? old_path : "";
  mkdir((dir + "/bin").c_str(), 0755);
  touch("bin/other");
  touch("tool.exe");
  touch(self_name);  // the program's own directory comes before this one
  ASSERT_EQ(chdir(dir.c_str()), 0);
  setenv("PATH", (dir + "/bin").c_str(), 1);
  // The result is a runtime allocation that the caller must release with dovo_stat_free, so it is
  // copied first.
  auto search = [](const char* name) {
    char* r = dovo_search_exe_in_path(name);
    std::string out = r;
    dovo_stat_free(r);
    return out;
  };
  // The program's own directory wins over the current one, the current one is tried with ".exe"
  // added, and PATH comes after. A name found nowhere comes back unchanged, as does one that
  // already holds a slash.
  EXPECT_EQ(search(self_name.c_str()), self_path);
  EXPECT_EQ(search("tool"), "tool.exe");
  EXPECT_EQ(search("other"), dir + "/bin/other");
  EXPECT_EQ(search("nothing"), "nothing");
  EXPECT_EQ(search("bin/other"), "bin/other");
  setenv("PATH", saved_path.c_str(), 1);
  ASSERT_EQ(chdir(cwd), 0);
}

TEST_F(Sys, EnvironmentConfigAndCommand) {
  setenv("VIRLA_PRIMS_TEST", "value", 1);
  Root name(str("VIRLA_PRIMS_TEST"));
  EXPECT_EQ(of_str(dovo_sys_getenv(name)), "value");
  Root unset(str("VIRLA_PRIMS_UNSET"));
  EXPECT_RAISES(dovo_sys_getenv(unset), "Not_found", "");
  Root config(dovo_sys_get_config(Val_unit));
  EXPECT_EQ(of_str(Field(config.v, 0)), "Win32");
  EXPECT_EQ(Long_val(Field(config.v, 1)), 32);
  Root ok(str("true"));
  EXPECT_EQ(Long_val(dovo_sys_system_command(ok)), 0);
  Root fails(str("false"));
  // The command's exit code is expected here, not the raw wait status, which would be 256 for an
  // exit code of 1.
  EXPECT_EQ(Long_val(dovo_sys_system_command(fails)), 1);
  // The shell that runs this line expands $$ inside the double quotes, so the inner sh kills its
  // parent. That parent dies by a signal and has no exit code, which must not be read as 0.
  Root killed(str("sh -c \"kill -9 $$\""));
  EXPECT_NE(Long_val(dovo_sys_system_command(killed)), 0) << "a killed child is never a success";
  EXPECT_TRUE(Is_block(dovo_sys_time(Val_unit)));
}

TEST_F(Sys, CommandLineExpansion) {
  touch("resp", "a \"b c\" d");
  touch("x1.ml");
  touch("x2.ml");
  touch("y.mli");
  std::string r = "@" + dir + "/resp";
  std::string pat = dir + "/x*.ml";
  std::string none = dir + "/*.zz";
  // The vector points into r, pat and none, which must outlive the call. argc leaves out the
  // closing null.
  std::vector<char*> argv = {(char*)"prog", r.data(), pat.data(), none.data(), nullptr};
  int argc = 4;
  char** av = argv.data();
  dovo_expand_command_line(&argc, &av);
  std::vector<std::string> got(av, av + argc);
  // Four arguments become seven: the response file gives three, with the quotes keeping "b c"
  // whole, x*.ml gives two and skips y.mli, and the pattern without a match stays as written.
  EXPECT_EQ(got, (std::vector<std::string>{"prog", "a", "b c", "d", dir + "/x1.ml", dir + "/x2.ml", none}));
  EXPECT_EQ(av[argc], nullptr);
  free_vector(av, argc);
  touch("quotes", "\"a\\\\\\\"b\" \"c\\\\\" \"d\\\"e\"");
  std::string q = "@" + dir + "/quotes";
  std::vector<char*> argv2 = {q.data(), nullptr};
  argc = 1;
  av = argv2.data();
  dovo_expand_command_line(&argc, &av);
  // On disk the first word has three backslashes before its inner quote: two make one backslash
  // and the third makes the quote literal. In the second word two backslashes make one, and the
  // quote after them still closes the word.
  EXPECT_EQ(std::vector<std::string>(av, av + argc), (std::vector<std::string>{"a\\\"b", "c\\", "d\"e"}));
  free_vector(av, argc);
}

TEST_F(Sys, Md5AndGlobalData) {
  Root s(str("xabcx"));
  // Offset 1 and length 3 select "abc" from "xabcx", so the digest must cover the range and not
  // the whole string.
  Root d(dovo_md5_string(s, Val_int(1), Val_int(3)));
  const unsigned char abc[16] = {0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0,
                                 0xd6, 0x96, 0x3f, 0x7d, 0x28, 0xe1, 0x7f, 0x72};
  EXPECT_EQ(memcmp(String_val(d.v), abc, 16), 0);
  // Keeps the old block reachable once dovo_global_data points to its replacement, so that the two
  // can be compared.
  Root saved(dovo_global_data);
  dovo_realloc_global(Val_int(300));
  // The request for 300 is rounded up to 512 slots; old entries are carried over, and slot 400,
  // beyond them, must already hold a valid value.
  EXPECT_EQ(Wosize_val(dovo_global_data), 512u);
  EXPECT_EQ(Field(dovo_global_data, 2), Field(saved.v, 2));
  EXPECT_EQ(Field(dovo_global_data, 400), Val_int(0));
}

TEST_F(Sys, TerminalStubs) {
  EXPECT_EQ(dovo_terminfo_setup(Val_unit), Val_int(1));
  EXPECT_RAISES(dovo_terminfo_backup(Val_int(1)), "Invalid_argument", "Terminfo.backup");
  EXPECT_RAISES(dovo_terminfo_standout(Val_true), "Invalid_argument", "Terminfo.standout");
  EXPECT_RAISES(dovo_terminfo_resume(Val_int(1)), "Invalid_argument", "Terminfo.resume");
}

}  // namespace
