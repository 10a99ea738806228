// The error model and the file stubs on real files, directories and
// descriptors.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "runtime/dovo/compare.h"
#include "runtime/dovo/io.h"
#include "runtime/dovo/ints.h"
#include "tests/unit/unix/support.h"
#include "unix/stubs.h"

using namespace UnixTest;

namespace {

// Constructors of open_flag, seek_command, file_kind and access_permission.
enum { O_RDONLY_, O_WRONLY_, O_RDWR_, O_NONBLOCK_, O_APPEND_, O_CREAT_, O_TRUNC_, O_EXCL_ };
enum { SEEK_SET_, SEEK_CUR_, SEEK_END_ };
enum { S_REG_, S_DIR_, S_CHR_ };
// Positions of fields in the record that the stat stubs return, not constructor numbers. Some
// tests use further positions as bare numbers: 4 for the link count, 9 for the access time and 10
// for the modification time.
enum { st_kind = 2, st_perm = 3, st_size = 8 };

// GoogleTest builds a new fixture object for each test, so every test starts with a Scratch of its
// own and can reuse short file names. A fatal failure in SetUp skips the test body, so no test
// runs with an empty directory name in its paths.
class Unix : public ::testing::Test {
 protected:
  void SetUp() override {
    init();
    ASSERT_FALSE(scratch.dir.empty());
  }
  std::string path(const std::string& name) { return scratch.path(name); }
  // Takes constructor numbers from the enums above, not the system's O_ values. perm matters when
  // the flags create the file. The result is a bare Value, so a test that needs the descriptor
  // later puts it in a Root.
  Value open_file(const std::string& name, std::initializer_list<int> fl, int perm = 0644) {
    Root name_v(str(path(name))), flags_v(flags(fl));
    return UNIX_OK(unix_open(name_v, flags_v, Val_int(perm)));
  }
  Scratch scratch;
};

TEST_F(Unix, ErrnoValuesBecomeTheConstructorsOfTheirNames) {
  // Linux numbers some errors differently from the library's numbering (36
  // is ENAMETOOLONG here and EDEADLK there): each keeps its own name.
  struct {
    // The system's errno value goes in and the constructor's name is expected out. On Linux
    // EWOULDBLOCK is the same number as EAGAIN, hence that name, and ETXTBSY has no constructor,
    // so its number 26 is carried in EUNKNOWNERR.
    int err;
    const char* name;
  } cases[] = {{ENOENT, "ENOENT"},         {ENAMETOOLONG, "ENAMETOOLONG"},
               {EDEADLK, "EDEADLK"},       {ENOSYS, "ENOSYS"},
               {ENOTEMPTY, "ENOTEMPTY"},   {ECONNREFUSED, "ECONNREFUSED"},
               {EWOULDBLOCK, "EAGAIN"},    {ELOOP, "ELOOP"},
               {EOVERFLOW, "EOVERFLOW"},   {EHOSTUNREACH, "EHOSTUNREACH"},
               {ETXTBSY, "EUNKNOWNERR 26"}};
  // The comma expression gives the raising call a value for the macro to work on. An argument of 0
  // stands for no argument and is expected back as the empty string; the call below passes a real
  // one.
  for (auto& c : cases) EXPECT_UNIX_ERROR((unix_raise_syserr(c.err, "cmd", 0), Val_unit), c.name, "cmd", "");
  Root arg(str("the/path"));
  EXPECT_UNIX_ERROR((unix_raise_syserr(EPIPE, "write", arg), Val_unit), "EPIPE", "write", "the/path");
}

TEST_F(Unix, ErrorMessagesAreTheSystemsTexts) {
  auto message = [](Value err) { return of_str(UNIX_OK(unix_error_message(err))); };
  // Constant constructors are passed by position: 20 is ENOENT, 17 ENAMETOOLONG and 63
  // ECONNREFUSED. The stub has to map them back to errno values before it can ask for the system's
  // text.
  EXPECT_EQ(message(Val_int(20)), strerror(ENOENT));
  EXPECT_EQ(message(Val_int(17)), strerror(ENAMETOOLONG));
  EXPECT_EQ(message(Val_int(63)), strerror(ECONNREFUSED));
  // A negative code that is no errno keeps its number and sign in both the name and the message.
  // The positive unknown code below is an errno, so it still gets the system's text.
  Root unknown(unix_error_of_code(-1117));
  EXPECT_EQ(error_name(unknown), "EUNKNOWNERR -1117");
  EXPECT_EQ(message(unknown), "unknown error #-1117");
  Root positive(unix_error_of_code(ETXTBSY));
  EXPECT_EQ(message(positive), strerror(ETXTBSY));
}

// Handles 7 and 8 are only wrapped here, not opened, so comparison and hashing must work on the
// stored number alone. Two separate wrappings of 7 have to compare as 0 and hash alike, or equal
// descriptors would land in different places of a hash table.
TEST_F(Unix, DescriptorsOfOneHandleCompareEqualAndHashAlike) {
  Root a(unix_wrap_handle(7)), b(unix_wrap_handle(7)), c(unix_wrap_handle(8));
  EXPECT_EQ(unix_descriptor_ops.compare(a, b), 0);
  EXPECT_EQ(unix_descriptor_ops.compare(a, c), -1);
  EXPECT_EQ(unix_descriptor_ops.compare(c, a), 1);
  EXPECT_EQ(unix_descriptor_ops.hash(a), unix_descriptor_ops.hash(b));
  EXPECT_STREQ(unix_descriptor_ops.identifier, "_handle");
  EXPECT_EQ(unix_descriptor_ops.serialize, nullptr);
}

TEST_F(Unix, FileLifeCycle) {
  Root fd(open_file("a.txt", {O_WRONLY_, O_CREAT_, O_TRUNC_}));
  Root text(str("hello, world"));
  EXPECT_EQ(UNIX_OK(unix_write(fd, text, Val_int(0), Val_int(12))), Val_int(12));
  UNIX_OK(unix_close(fd));

  fd = open_file("a.txt", {O_RDWR_});
  // In "hello, world" offset 7 is the w, so the five bytes read next are "world" and leave the
  // offset at 12, the end of the file.
  EXPECT_EQ(UNIX_OK(unix_lseek(fd, Val_int(7), Val_int(SEEK_SET_))), Val_int(7));
  Root buf(str("....."));
  EXPECT_EQ(UNIX_OK(unix_read(fd, buf, Val_int(0), Val_int(5))), Val_int(5));
  EXPECT_EQ(of_str(buf), "world");
  EXPECT_EQ(UNIX_OK(unix_read(fd, buf, Val_int(0), Val_int(5))), Val_int(0));  // end of file
  // The result is the new absolute offset: 12 - 5 = 7.
  EXPECT_EQ(UNIX_OK(unix_lseek(fd, Val_int(-5), Val_int(SEEK_END_))), Val_int(7));
  Root st(UNIX_OK(unix_fstat(fd)));
  EXPECT_EQ(Field(st.v, st_size), Val_int(12));
  UNIX_OK(unix_close(fd));

  st = UNIX_OK(unix_stat(str(path("a.txt"))));
  EXPECT_EQ(Field(st.v, st_kind), Val_int(S_REG_));
  EXPECT_EQ(Field(st.v, st_size), Val_int(12));
  // A bound of 1e9 shows that the field is a float counting seconds since 1970, with a recent
  // value.
  EXPECT_GT(Double_val(Field(st.v, 10)), 1e9);  // modification time
  st = UNIX_OK(unix_stat(str(scratch.dir)));
  EXPECT_EQ(Field(st.v, st_kind), Val_int(S_DIR_));

  // Names of the Win32 conventions reach the same file.
  Root from(str(scratch.dir + "\\a.txt")), to(str(path("b.txt")));
  UNIX_OK(unix_rename(from, to));
  // After the rename the old name must be gone, and the error carries the path just as it was
  // passed in.
  EXPECT_UNIX_ERROR(unix_stat(str(path("a.txt"))), "ENOENT", "stat", path("a.txt"));
  // The _64 variant returns the size as a boxed 64-bit integer, so it is read with Int64_val
  // instead of being compared with Val_int.
  st = UNIX_OK(unix_stat_64(str(path("b.txt"))));
  EXPECT_EQ(Int64_val(Field(st.v, st_size)), 12);
  UNIX_OK(unix_unlink(str(path("b.txt"))));
  EXPECT_UNIX_ERROR(unix_unlink(str(path("b.txt"))), "ENOENT", "unlink", path("b.txt"));
}

// Every check pins three things: the error, the command name and the argument. Calls on a path
// report that path; calls on a descriptor report an empty string.
TEST_F(Unix, FailingFileCallsNameTheirCommandAndPath) {
  open_file("x", {O_WRONLY_, O_CREAT_});
  Root x(str(path("x"))), none(str(path("none"))), rd(flags({O_RDONLY_}));
  Root excl(flags({O_WRONLY_, O_CREAT_, O_EXCL_}));
  EXPECT_UNIX_ERROR(unix_open(x, excl, Val_int(0644)), "EEXIST", "open", path("x"));
  EXPECT_UNIX_ERROR(unix_open(none, rd, Val_int(0)), "ENOENT", "open", path("none"));
  // The explicit length 2 keeps the NUL inside the string. Cut at the NUL, the name would be that
  // of the existing file x and the open would succeed, so EINVAL shows that the stub looks at the
  // whole string.
  Root with_nul(str(path("x") + std::string("\0y", 2)));
  EXPECT_UNIX_ERROR(unix_open(with_nul, rd, Val_int(0)), "EINVAL", "open",
                    path("x") + std::string("\0y", 2));
  Root y(str(path("y")));
  // When the source is missing, rename reports the source, while link below reports the new name.
  EXPECT_UNIX_ERROR(unix_rename(none, y), "ENOENT", "rename", path("none"));
  EXPECT_UNIX_ERROR(unix_mkdir(str(path("x")), Val_int(0755)), "EEXIST", "mkdir", path("x"));
  EXPECT_UNIX_ERROR(unix_rmdir(str(path("none"))), "ENOENT", "rmdir", path("none"));
  EXPECT_UNIX_ERROR(unix_chdir(str(path("none"))), "ENOENT", "chdir", path("none"));
  EXPECT_UNIX_ERROR(unix_chmod(str(path("none")), Val_int(0644)), "ENOENT", "chmod", path("none"));
  // Position 3 in access_permission is F_OK, the plain test for existence.
  Root exec_flags(flags({3})), l(str(path("l")));
  EXPECT_UNIX_ERROR(unix_access(none, exec_flags), "ENOENT", "access", path("none"));
  EXPECT_UNIX_ERROR(unix_link(none, l), "ENOENT", "link", path("l"));
  Root t(dovo_copy_double(0.0)), huge(dovo_copy_double(1e30));
  EXPECT_UNIX_ERROR(unix_utimes(none, t, t), "ENOENT", "utimes", path("none"));
  // The file x exists, so EINVAL here comes from the time: 1e30 seconds does not fit the system's
  // time type.
  EXPECT_UNIX_ERROR(unix_utimes(x, huge, t), "EINVAL", "utimes", path("x"));
  // Wraps a number that is expected not to be open in the test process, so that the system itself
  // answers EBADF.
  Root closed(unix_wrap_handle(1000));
  Root buf(str("...."));
  EXPECT_UNIX_ERROR(unix_read(closed, buf, Val_int(0), Val_int(4)), "EBADF", "read", "");
  EXPECT_UNIX_ERROR(unix_write(closed, buf, Val_int(0), Val_int(4)), "EBADF", "write", "");
  EXPECT_UNIX_ERROR(unix_single_write(closed, buf, Val_int(0), Val_int(4)), "EBADF", "single_write", "");
  EXPECT_UNIX_ERROR(unix_close(closed), "EBADF", "close", "");
  EXPECT_UNIX_ERROR(unix_fstat(closed), "EBADF", "fstat", "");
  EXPECT_UNIX_ERROR(unix_lseek(closed, Val_int(0), Val_int(SEEK_SET_)), "EBADF", "lseek", "");
  EXPECT_UNIX_ERROR(unix_dup(closed), "EBADF", "dup", "");
  EXPECT_UNIX_ERROR(unix_set_close_on_exec(closed), "EBADF", "set_close_on_exec", "");
  // This command name carries the unix_ prefix, unlike its neighbours, and the channel call below
  // reports channel_of_descr. Programs can match on these strings, so they are compared exactly.
  EXPECT_UNIX_ERROR(unix_set_nonblock(closed), "EBADF", "unix_set_nonblock", "");
  EXPECT_UNIX_ERROR(unix_inchannel_of_filedescr(closed), "EBADF", "channel_of_descr", "");
}

// The 100000 bytes must exceed UNIX_BUFFER_SIZE for this test to mean anything. unix_write repeats
// until all is written, while unix_single_write and unix_read stop after one buffer. The file is
// longer than the request by then, so the short read is not caused by its end.
TEST_F(Unix, TransfersGoThroughTheBufferAndWritesLoop) {
  Root fd(open_file("big", {O_RDWR_, O_CREAT_, O_TRUNC_}));
  Root data(str(std::string(100000, 'z')));
  EXPECT_EQ(UNIX_OK(unix_write(fd, data, Val_int(0), Val_int(100000))), Val_int(100000));
  EXPECT_EQ(UNIX_OK(unix_single_write(fd, data, Val_int(0), Val_int(100000))), Val_int(UNIX_BUFFER_SIZE));
  EXPECT_EQ(UNIX_OK(unix_single_write(fd, data, Val_int(0), Val_int(0))), Val_int(0));
  UNIX_OK(unix_lseek(fd, Val_int(0), Val_int(SEEK_SET_)));
  EXPECT_EQ(UNIX_OK(unix_read(fd, data, Val_int(0), Val_int(100000))), Val_int(UNIX_BUFFER_SIZE));
  UNIX_OK(unix_close(fd));
}

TEST_F(Unix, AppendingKeepsWhatTheFileHolds) {
  // The temporary stream is closed at the end of this statement, so the text is in the file before
  // it is opened again. Without appending, the seven bytes written from offset 0 would replace the
  // six of "first" and its newline.
  std::ofstream(path("log")) << "first\n";
  Root fd(open_file("log", {O_WRONLY_, O_APPEND_}));
  Root text(str("second\n"));
  UNIX_OK(unix_write(fd, text, Val_int(0), Val_int(7)));
  UNIX_OK(unix_close(fd));
  std::ifstream in(path("log"));
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(all, "first\nsecond\n");
}

TEST_F(Unix, CreationDispositionsAndPermissions) {
  std::ofstream(path("t")) << "old contents";
  Root fd(open_file("t", {O_WRONLY_, O_TRUNC_}));
  UNIX_OK(unix_close(fd));
  EXPECT_EQ(Field(UNIX_OK(unix_stat(str(path("t")))), st_size), Val_int(0));
  // O_TRUNC alone does not create.
  EXPECT_UNIX_ERROR(unix_open(str(path("u")), flags({O_WRONLY_, O_TRUNC_}), Val_int(0644)), "ENOENT",
                    "open", path("u"));
  fd = open_file("ro", {O_WRONLY_, O_CREAT_}, 0444);
  UNIX_OK(unix_close(fd));
  // Only the write bits are tested. The umask can clear permission bits but not add them, so the
  // check holds under whatever umask the tests run with.
  EXPECT_EQ(Int_val(Field(UNIX_OK(unix_stat(str(path("ro")))), st_perm)) & 0222, 0);
}

// The file is 2^31 = 2147483648 bytes long, more than the library's plain integers hold. The plain
// stubs must raise EOVERFLOW instead of returning a wrapped number, and the _64 stubs must return
// the exact one.
TEST_F(Unix, SizesBeyondTheIntegerRangeOverflowExceptForLargeFiles) {
  int f = open64(path("sparse").c_str(), O_WRONLY | O_CREAT, 0644);
  // Extending by truncation leaves a hole, so the file needs hardly any disk space.
  ASSERT_EQ(ftruncate64(f, (off64_t)1 << 31), 0);
  close(f);
  EXPECT_UNIX_ERROR(unix_stat(str(path("sparse"))), "EOVERFLOW", "stat", path("sparse"));
  Root st(UNIX_OK(unix_stat_64(str(path("sparse")))));
  EXPECT_EQ(Int64_val(Field(st.v, st_size)), (int64_t)1 << 31);
  Root fd(open_file("sparse", {O_RDONLY_}));
  EXPECT_UNIX_ERROR(unix_fstat(fd), "EOVERFLOW", "fstat", "");
  // Max_long is the last offset that can be returned; one byte further, in the next check, already
  // overflows.
  EXPECT_EQ(UNIX_OK(unix_lseek(fd, Val_long(Max_long), Val_int(SEEK_SET_))), Val_long(Max_long));
  EXPECT_UNIX_ERROR(unix_lseek(fd, Val_int(1), Val_int(SEEK_CUR_)), "EOVERFLOW", "lseek", "");
  EXPECT_UNIX_ERROR(unix_lseek(fd, Val_int(0), Val_int(SEEK_END_)), "EOVERFLOW", "lseek", "");
  Root big(dovo_copy_int64((int64_t)3 << 30));
  // 3 * 2^30 = 3221225472 lies past the end of the file. Seeking there is allowed and does not
  // change the size, which the next line still finds to be 2^31.
  EXPECT_EQ(Int64_val(UNIX_OK(unix_lseek_64(fd, big, Val_int(SEEK_SET_)))), (int64_t)3 << 30);
  EXPECT_EQ(Int64_val(Field(UNIX_OK(unix_fstat_64(fd)), st_size)), (int64_t)1 << 31);
  UNIX_OK(unix_close(fd));
}

TEST_F(Unix, OnlyTerminalsAreTerminals) {
  // The null device is a character device like a terminal, so the file kind alone cannot decide
  // isatty.
  Root null(UNIX_OK(unix_open(str("/dev/null"), flags({O_RDWR_}), Val_int(0))));
  EXPECT_EQ(Field(UNIX_OK(unix_fstat(null)), st_kind), Val_int(S_CHR_));
  EXPECT_EQ(UNIX_OK(unix_isatty(null)), Val_false);
  UNIX_OK(unix_close(null));
  Root file(open_file("plain", {O_WRONLY_, O_CREAT_}));
  EXPECT_EQ(UNIX_OK(unix_isatty(file)), Val_false);
  UNIX_OK(unix_close(file));
  // A pseudo-terminal gives a real terminal even when the tests run without one. O_NOCTTY keeps it
  // from becoming the controlling terminal, and the check is skipped where none can be had.
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0) {
    Root term(unix_wrap_handle(master));
    EXPECT_EQ(UNIX_OK(unix_isatty(term)), Val_true);
  }
  if (master >= 0) close(master);
  Root closed(unix_wrap_handle(1000));
  // The failure is reported under fstat, not isatty.
  EXPECT_UNIX_ERROR(unix_isatty(closed), "EBADF", "fstat", "");
}

TEST_F(Unix, DirectoryListings) {
  UNIX_OK(unix_mkdir(str(path("d")), Val_int(0755)));
  std::ofstream(path("d/one")) << "1";
  std::ofstream(path("d/two")) << "2";
  // The result pairs the first name with the search handle; the other names come from
  // unix_findnext. The pattern also has to match names without a dot, such as "one".
  Root first(UNIX_OK(unix_findfirst(str(path("d") + "\\*.*"))));
  std::set<std::string> names{of_str(Field(first.v, 0))};
  Root h(Field(first.v, 1));
  for (;;) {
    // The outcome is caught here because the listing ends with an exception: End_of_file is the
    // expected end and another one fails the test. Names go into a set since directory order is
    // not fixed.
    auto o = call([&]() -> Value { return unix_findnext(h); });
    if (o.raised()) {
      EXPECT_EQ(o.exn, "End_of_file");
      break;
    }
    names.insert(of_str(o.result));
  }
  EXPECT_EQ(names, (std::set<std::string>{".", "..", "one", "two"}));
  UNIX_OK(unix_findclose(h));
  // The handle remembers that it was closed, so closing it again or reading from it raises EBADF.
  EXPECT_UNIX_ERROR(unix_findclose(h), "EBADF", "closedir", "");
  EXPECT_UNIX_ERROR(unix_findnext(h), "EBADF", "readdir", "");
  EXPECT_UNIX_ERROR(unix_findfirst(str(path("none") + "\\*.*")), "ENOENT", "opendir", "");
  EXPECT_UNIX_ERROR(unix_rmdir(str(path("d"))), "ENOTEMPTY", "rmdir", path("d"));
}

TEST_F(Unix, ChannelsOnDescriptorsAndBack) {
  Root fd(open_file("c", {O_WRONLY_, O_CREAT_}));
  Root chan(UNIX_OK(unix_outchannel_of_filedescr(fd)));
  Root back(UNIX_OK(unix_filedescr_of_channel(chan)));
  // The trip through the channel must give back the same handle and the same kind, not a
  // duplicate.
  EXPECT_EQ(Handle_val(back.v), Handle_val(fd.v));
  EXPECT_EQ(Descr_kind_val(back.v), KIND_HANDLE);
  dovo_ml_close_channel(chan);
  EXPECT_UNIX_ERROR(unix_filedescr_of_channel(chan), "EBADF", "descr_of_channel", "");
}

TEST_F(Unix, DuplicatesAndLocks) {
  Root fd(open_file("dup", {O_RDWR_, O_CREAT_}));
  Root copy(UNIX_OK(unix_dup(fd)));
  EXPECT_NE(Handle_val(copy.v), Handle_val(fd.v));
  Root text(str("via the copy"));
  UNIX_OK(unix_write(copy, text, Val_int(0), Val_int(12)));
  EXPECT_EQ(UNIX_OK(unix_lseek(fd, Val_int(0), Val_int(SEEK_CUR_))), Val_int(12));  // one file offset
  Root other(open_file("other", {O_RDWR_, O_CREAT_}));
  // After this, other refers to the open file of fd and shares its offset, so it reports 12 where
  // its own new file would have been at 0.
  UNIX_OK(unix_dup2(fd, other));
  EXPECT_EQ(UNIX_OK(unix_lseek(other, Val_int(0), Val_int(SEEK_CUR_))), Val_int(12));
  // By position in lock_command: try to lock, test, unlock, lock, unlock. The test runs while this
  // process holds the lock, and its own lock must not count as a conflict. Size 0 reaches from the
  // current offset to the end of the file.
  for (int cmd : {2, 3, 0, 1, 0}) UNIX_OK(unix_lockf(fd, Val_int(cmd), Val_int(0)));
  // 6 lies past the last lock command.
  EXPECT_UNIX_ERROR(unix_lockf(fd, Val_int(6), Val_int(0)), "EINVAL", "lockf", "");
  Root closed(unix_wrap_handle(1000));
  // A lock on a descriptor that is not open is reported as EACCES, not as EBADF like the other
  // calls.
  EXPECT_UNIX_ERROR(unix_lockf(closed, Val_int(2), Val_int(10)), "EACCES", "lockf", "");
  for (Value v : {fd.v, copy.v, other.v}) UNIX_OK(unix_close(v));
}

TEST_F(Unix, TimesAndPermissions) {
  open_file("f", {O_WRONLY_, O_CREAT_});
  // The two times differ so that swapped access and modification times would show.
  Root a(dovo_copy_double(1000000000.0)), m(dovo_copy_double(1200000000.0));
  Root f(str(path("f")));
  UNIX_OK(unix_utimes(f, a, m));
  Root st(UNIX_OK(unix_stat(str(path("f")))));
  EXPECT_EQ(Double_val(Field(st.v, 9)), 1000000000.0);
  EXPECT_EQ(Double_val(Field(st.v, 10)), 1200000000.0);
  Root zero(dovo_copy_double(0.0));
  // Two zero times ask for the current time, not for 1970. The five seconds allowed below cover
  // the gap between stamping the file and reading the clock.
  UNIX_OK(unix_utimes(f, zero, zero));  // now
  st = UNIX_OK(unix_stat(str(path("f"))));
  EXPECT_NEAR(Double_val(Field(st.v, 10)), (double)time(nullptr), 5.0);
  UNIX_OK(unix_chmod(str(path("f")), Val_int(0600)));
  // Unlike creation, chmod is not subject to the umask, so the bits can be compared exactly. The
  // field holds the permissions without the file type.
  EXPECT_EQ(Field(UNIX_OK(unix_stat(str(path("f")))), st_perm), Val_int(0600));
  // Read, write and existence; execution, position 2, is left out because mode 0600 does not grant
  // it.
  UNIX_OK(unix_access(str(path("f")), flags({0, 1, 3})));
  UNIX_OK(unix_link(str(path("f")), str(path("g"))));
  EXPECT_EQ(Field(UNIX_OK(unix_stat(str(path("g")))), 4), Val_int(2));  // two links
}

TEST_F(Unix, WorkingDirectory) {
  // The working directory belongs to the whole process, so it is saved here and restored at the
  // end for the tests that follow.
  Root before(UNIX_OK(unix_getcwd(Val_unit)));
  UNIX_OK(unix_chdir(str(scratch.dir)));
  char real[4096];
  // getcwd returns a path with symbolic links resolved, so the scratch path is resolved too before
  // the two are compared.
  ASSERT_NE(realpath(scratch.dir.c_str(), real), nullptr);
  EXPECT_EQ(of_str(UNIX_OK(unix_getcwd(Val_unit))), real);
  UNIX_OK(unix_chdir(before));
}

}  // namespace
