// Buffered channels on real files and pipes: buffering, partial writes,
// seeking, line scanning, binary and text modes, closing and finalisation.
#include <fcntl.h>
#include <signal.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string.h>

#include <string>

#include "platform/rt_fd.h"
#include "runtime/dovo/intext.h"
#include "runtime/dovo/io.h"
#include "runtime/dovo/minor_gc.h"
#include "runtime/dovo/sys.h"
#include "tests/unit/runtime_prims/support.h"

using namespace PrimsTest;

namespace {

// Drives buffered channels over a temporary file or a pipe and compares what the calls report with
// the bytes that reached the descriptor. Each test starts with an empty file, reopens it through
// open_file and wraps the descriptor in a channel. contents and write_file use plain system calls
// on descriptors of their own, so they bypass the channel's buffer and show just what has been
// flushed. Heap values sit in Root objects because the primitives may allocate, and call turns a
// raised exception into an Outcome that can be inspected.
class Channels : public ::testing::Test {
 protected:
  void SetUp() override {
    init();
    // mkstemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/virla_chan_XXXXXX";
    int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    // Only the name is needed, since tests open the file again with their own flags.
    close(fd);
    path = tmpl;
  }
  void TearDown() override { unlink(path.c_str()); }

  // Opens through Rt_fd because the binary or text mode of a descriptor is looked up there. The
  // file already exists, so the permission bits have no effect.
  int open_file(int flags) { return Rt_fd::open(path.c_str(), flags, 0666); }
  std::string contents() {
    std::string s;
    int fd = ::open(path.c_str(), O_RDONLY);
    char buf[8192];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, (size_t)n);
    close(fd);
    return s;
  }
  // Empties the file before writing, so nothing from an earlier write remains after the new text.
  void write_file(const std::string& s) {
    int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_EQ(write(fd, s.data(), s.size()), (ssize_t)s.size());
    close(fd);
  }

  std::string path;
};

TEST_F(Channels, BlockOutputTakesOneBufferFullPerCall) {
  Channel* ch = dovo_open_descriptor_out(open_file(Rt_fd::O_wronly | Rt_fd::O_trunc));
  std::string data(5000, 'a');
  // The buffer holds 4096 bytes. A larger block fills it, is written out at once, and the count
  // taken is returned, so the caller must pass the remaining 5000 - 4096 = 904 bytes again.
  EXPECT_EQ(dovo_putblock(ch, data.data(), 5000), 4096);
  EXPECT_EQ(contents().size(), 4096u);
  EXPECT_EQ(dovo_putblock(ch, data.data() + 4096, 904), 904);
  // The position counts buffered bytes too: 4096 written plus 904 still waiting.
  EXPECT_EQ(dovo_pos_out(ch), 5000);
  dovo_flush(ch);
  EXPECT_EQ(contents(), data);
  dovo_close_channel(ch);
}

TEST_F(Channels, OutputPrimitivesBufferUntilFlush) {
  // Binary mode is required here, because dovo_ml_output_int refuses a text channel.
  Root chan(dovo_ml_open_descriptor_out(Val_int(open_file(Rt_fd::O_wronly | Rt_fd::O_binary))));
  Root s(str("hello world"));
  dovo_ml_output_char(chan, Val_int('>'));
  // Offset 6 and length 5 select "world".
  dovo_ml_output(chan, s, Val_int(6), Val_int(5));
  dovo_ml_output_int(chan, Val_int(0x01020304));
  EXPECT_EQ(contents(), "");
  // One character, five bytes of string and a four-byte integer make 10, although the file is
  // still empty.
  EXPECT_EQ(Long_val(dovo_ml_pos_out(chan)), 10);
  dovo_ml_flush(chan);
  EXPECT_EQ(contents(), std::string(">world\x01\x02\x03\x04", 10));
  // Seeking back to 1 makes the next character replace the "w" in place, so the size stays 10.
  dovo_ml_seek_out(chan, Val_int(1));
  dovo_ml_output_char(chan, Val_int('W'));
  EXPECT_EQ(dovo_ml_flush_partial(chan), Val_true);
  EXPECT_EQ(contents().substr(0, 3), ">Wo");
  EXPECT_EQ(Long_val(dovo_ml_channel_size(chan)), 10);
  dovo_ml_close_channel(chan);
}

TEST_F(Channels, InputSeekScanAndEndOfFile) {
  write_file("line one\nline two\nlast");
  Root chan(dovo_ml_open_descriptor_in(Val_int(open_file(0))));
  // The count includes the newline, and scanning consumes nothing: the read below still gets the
  // same nine bytes.
  EXPECT_EQ(Long_val(dovo_ml_input_scan_line(chan)), 9);
  Root buf(str(std::string(32, ' ')));
  EXPECT_EQ(Long_val(dovo_ml_input(chan, buf, Val_int(0), Val_int(9))), 9);
  EXPECT_EQ(of_str(buf).substr(0, 9), "line one\n");
  EXPECT_EQ(Long_val(dovo_ml_pos_in(chan)), 9);
  Channel* ch = Channel_val(chan.v);
  dovo_ml_seek_in(chan, Val_int(2));  // inside the buffered data: no system call
  // The file is 9 + 9 + 4 = 22 bytes long and all of it is still buffered. Only the read pointer
  // moved.
  EXPECT_EQ(ch->max - ch->buff, 22);
  EXPECT_EQ(Int_val(dovo_ml_input_char(chan)), 'n');
  dovo_ml_seek_in(chan, Val_int(18));
  // No newline follows offset 18, so the result is minus the number of bytes left, the four of
  // "last".
  EXPECT_EQ(Long_val(dovo_ml_input_scan_line(chan)), -4);
  EXPECT_EQ(Long_val(dovo_ml_input(chan, buf, Val_int(0), Val_int(10))), 4);
  // At the end of the file a block read returns 0, while reading a single character raises.
  EXPECT_EQ(Long_val(dovo_ml_input(chan, buf, Val_int(0), Val_int(10))), 0);
  EXPECT_RAISES(dovo_ml_input_char(chan), "End_of_file", "");
  dovo_ml_seek_in(chan, Val_int(24));  // past the data: a real seek
  EXPECT_EQ(ch->curr, ch->buff);
  EXPECT_EQ(ch->max, ch->buff);
  EXPECT_EQ(Long_val(dovo_ml_pos_in(chan)), 24);
  dovo_ml_close_channel(chan);
}

TEST_F(Channels, Md5OfAChannel) {
  write_file("xabc");
  Root chan(dovo_ml_open_descriptor_in(Val_int(open_file(0))));
  // Leaves the channel at offset 1 with the rest already buffered, so the digest must start from
  // the channel's position and use the buffer.
  EXPECT_EQ(Int_val(dovo_ml_input_char(chan)), 'x');
  // A length of -1 digests up to the end of the file. An exact length of 3 must give the same
  // result, and 4 runs out of data and raises.
  Root d(dovo_md5_chan(chan, Val_int(-1)));
  const unsigned char abc[16] = {0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0,
                                 0xd6, 0x96, 0x3f, 0x7d, 0x28, 0xe1, 0x7f, 0x72};
  EXPECT_EQ(memcmp(String_val(d.v), abc, 16), 0);
  dovo_ml_seek_in(chan, Val_int(1));
  Root e(dovo_md5_chan(chan, Val_int(3)));
  EXPECT_EQ(memcmp(String_val(e.v), abc, 16), 0);
  dovo_ml_seek_in(chan, Val_int(1));
  EXPECT_RAISES(dovo_md5_chan(chan, Val_int(4)), "End_of_file", "");
  dovo_ml_close_channel(chan);
}

TEST_F(Channels, ScanLineOfAFullBufferWithoutNewline) {
  write_file(std::string(5000, 'x'));
  Root chan(dovo_ml_open_descriptor_in(Val_int(open_file(0))));
  // Once the 4096-byte buffer is full without a newline, the scan gives up and returns minus its
  // size, although the file goes on.
  EXPECT_EQ(Long_val(dovo_ml_input_scan_line(chan)), -4096);
  dovo_ml_close_channel(chan);
}

TEST_F(Channels, BinaryAndTextModes) {
  Root out(dovo_ml_open_descriptor_out(Val_int(open_file(Rt_fd::O_wronly))));
  EXPECT_RAISES(dovo_ml_output_int(out, Val_int(1)), "Failure", "output_binary_int: not a binary channel");
  Root v(str("x"));
  EXPECT_RAISES(dovo_output_value(out, v, Val_emptylist), "Failure", "output_value: not a binary channel");
  dovo_ml_set_binary_mode(out, Val_true);
  dovo_output_value(out, v, Val_emptylist);
  dovo_ml_output_int(out, Val_int(-2));
  dovo_ml_flush(out);
  dovo_ml_set_binary_mode(out, Val_false);
  EXPECT_EQ(Rt_fd::is_binary(Channel_val(out.v)->fd), false);
  dovo_ml_close_channel(out);
  // Text mode does not translate line ends.
  Root in(dovo_ml_open_descriptor_in(Val_int(open_file(0))));
  EXPECT_RAISES(dovo_input_value(in), "Failure", "input_value: not a binary channel");
  EXPECT_RAISES(dovo_ml_input_int(in), "Failure", "input_binary_int: not a binary channel");
  dovo_ml_set_binary_mode(in, Val_true);
  // The value and the integer are read back in the order they were written.
  Root back(dovo_input_value(in));
  EXPECT_EQ(of_str(back), "x");
  // The four bytes must be sign-extended, or -2 would come back as a large positive number.
  EXPECT_EQ(Long_val(dovo_ml_input_int(in)), -2);
  dovo_ml_close_channel(in);
}

TEST_F(Channels, ClosedChannels) {
  Root out(dovo_ml_open_descriptor_out(Val_int(open_file(Rt_fd::O_wronly))));
  dovo_ml_close_channel(out);
  Outcome again = call([&]() -> Value { return dovo_ml_close_channel(out); });
  EXPECT_FALSE(again.raised()) << "closing twice succeeds";
  EXPECT_EQ(dovo_ml_flush(out), Val_unit);
  EXPECT_EQ(dovo_ml_flush_partial(out), Val_true);
  // On an open channel one character would just be buffered. On a closed one it raises at once.
  Outcome w = call([&]() -> Value { return dovo_ml_output_char(out, Val_int('a')); });
  EXPECT_EQ(w.exn, "Sys_error");
  Outcome fd = call([&]() -> Value { return dovo_channel_descriptor(out); });
  EXPECT_EQ(fd.exn, "Sys_error");
  EXPECT_EQ(fd.arg, "Bad file descriptor");
  // A closed output channel is still listed.
  Root list(dovo_ml_out_channels_list(Val_unit));
  bool found = false;
  // Field 0 of each list cell is a channel and field 1 the rest. Records are compared, because the
  // listed block may differ from the one in out.
  for (Value l = list; l != Val_emptylist; l = Field(l, 1))
    if (Channel_val(Field(l, 0)) == Channel_val(out.v)) found = true;
  EXPECT_TRUE(found);
  Root in(dovo_ml_open_descriptor_in(Val_int(open_file(0))));
  dovo_ml_close_channel(in);
  Outcome r = call([&]() -> Value { return dovo_ml_input_char(in); });
  EXPECT_EQ(r.exn, "Sys_error");
}

TEST_F(Channels, FinalisingTheLastHandleKeepsBufferedOutput) {
  Channel* ch = dovo_open_descriptor_out(open_file(Rt_fd::O_wronly));
  Root chan(dovo_alloc_channel(ch));
  dovo_ml_output_char(chan, Val_int('z'));
  dovo_finalize_channel(chan);  // as the collector does for the last block
  static CustomOperations finalised = dovo_channel_operations;
  // Without a finalize function the collector will not finalise this block a second time. The
  // table is static because the block points to it until it is reclaimed.
  finalised.finalize = nullptr;
  Custom_ops_val(chan.v) = &finalised;  // this block is done with
  // The record is still listed, so the at-exit flush writes its byte.
  Root list(dovo_ml_out_channels_list(Val_unit));
  bool flushed = false;
  for (Value l = list; l != Val_emptylist; l = Field(l, 1)) {
    if (Channel_val(Field(l, 0)) != ch) continue;
    // Flushes through the handle from the list, which reaches the same record and its unwritten
    // byte.
    dovo_ml_flush(Field(l, 0));
    flushed = true;
  }
  EXPECT_TRUE(flushed);
  EXPECT_EQ(contents(), "z");
}

TEST_F(Channels, PipesAndPartialReads) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  Root in(dovo_ml_open_descriptor_in(Val_int(p[0])));
  Root out(dovo_ml_open_descriptor_out(Val_int(p[1])));
  Root s(str("abcdef"));
  dovo_ml_output(out, s, Val_int(0), Val_int(6));
  dovo_ml_flush(out);
  Root buf(str(std::string(10, ' ')));
  // A read returns what the pipe has, 6 bytes, and does not wait for the 10 asked for.
  EXPECT_EQ(Long_val(dovo_ml_input(in, buf, Val_int(0), Val_int(10))), 6);
  EXPECT_EQ(Long_val(dovo_ml_pos_out(out)), 6);
  dovo_ml_close_channel(out);
  EXPECT_EQ(Long_val(dovo_ml_input(in, buf, Val_int(0), Val_int(10))), 0);
  // Writing to a pipe whose reader is gone fails instead of ending the process.
  ASSERT_EQ(pipe(p), 0);
  close(p[0]);
  // By default the signal would kill the test process. When it is ignored, the write returns an
  // error that becomes Sys_error.
  signal(SIGPIPE, SIG_IGN);
  Root broken(dovo_ml_open_descriptor_out(Val_int(p[1])));
  // Six bytes fit in the buffer, so the failure does not show until the flush.
  dovo_ml_output(broken, s, Val_int(0), Val_int(6));
  Outcome o = call([&]() -> Value { return dovo_ml_flush(broken); });
  EXPECT_EQ(o.exn, "Sys_error");
  EXPECT_EQ(o.arg, "Broken pipe");
  dovo_ml_close_channel(in);
  dovo_ml_close_channel(broken);
}

// An empty pipe that does not block: any read of it raises Sys_blocked_io,
// so the reads that must not touch the descriptor show.
TEST_F(Channels, EmptyRequestsDoNotRead) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  ASSERT_EQ(fcntl(p[0], F_SETFL, O_NONBLOCK), 0);
  Root in(dovo_ml_open_descriptor_in(Val_int(p[0])));
  Root buf(str("xyz"));
  Outcome o = call([&]() -> Value { return dovo_ml_input(in, buf, Val_int(1), Val_int(0)); });
  EXPECT_FALSE(o.raised()) << o.exn;
  EXPECT_EQ(Long_val(o.result), 0);
  char c;
  o = call([&]() -> Value { return Val_int(dovo_getblock(Channel_val((Value)in), &c, 0)); });
  EXPECT_FALSE(o.raised()) << o.exn;
  EXPECT_EQ(Long_val(o.result), 0);
  // Shows that the pipe does raise as soon as one byte is wanted, so the two calls above did not
  // read.
  EXPECT_RAISES(dovo_ml_input(in, buf, Val_int(0), Val_int(1)), "Sys_blocked_io", "");
  // Data that arrives later is read by the next request, into the right place.
  ASSERT_EQ(write(p[1], "ab", 2), 2);
  // Offset 1 leaves the "x" in place. The earlier failed read must not have moved the position,
  // which ends at 2.
  EXPECT_EQ(Long_val(dovo_ml_input(in, buf, Val_int(1), Val_int(2))), 2);
  EXPECT_EQ(of_str(buf), "xab");
  EXPECT_EQ(Long_val(dovo_ml_pos_in(in)), 2);
  dovo_ml_close_channel(in);
  // No channel owns the write end, so it is closed directly.
  close(p[1]);
}

}  // namespace
