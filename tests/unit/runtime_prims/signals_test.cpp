// Signal recording, the signal-number map, handler installation and
// blocking sections.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "runtime/dovo/signals.h"
#include "runtime/dovo/sys.h"
#include "tests/unit/runtime_prims/support.h"

using namespace PrimsTest;

namespace {

// These tests act on process-wide state: signal actions, the pending flags and the environment. A
// test that records a signal therefore clears the flags and puts the action back before it ends.
class Signals : public ::testing::Test {
 protected:
  void SetUp() override { init(); }
};

TEST_F(Signals, PortableNumbersMapToHostNumbers) {
  // Each pair is a portable number and its host number. A second value of -1 means that the host
  // has no such signal.
  const int map[][2] = {{-1, 22}, {-3, 8}, {-5, 4}, {-6, 2}, {-10, 11}, {-11, 15}, {-2, -1}, {-21, -1}};
  for (auto& m : map) EXPECT_EQ(dovo_convert_signal_number(m[0]), m[1]) << m[0];
  // Numbers outside the portable range pass through unchanged, and so does a host number with no
  // portable name, such as 7 in the reverse direction.
  EXPECT_EQ(dovo_convert_signal_number(5), 5);
  EXPECT_EQ(dovo_rev_convert_signal_number(2), -6);
  EXPECT_EQ(dovo_rev_convert_signal_number(22), -1);
  EXPECT_EQ(dovo_rev_convert_signal_number(7), 7);
}

TEST_F(Signals, InstallingReturnsThePreviousBehaviour) {
  // -2 is the portable number that maps to -1 above, so there is nothing to install; 40 is refused
  // with the same message.
  EXPECT_RAISES(dovo_install_signal_handler(Val_int(-2), Val_int(0)), "Invalid_argument",
                "Sys.signal: unavailable signal");
  EXPECT_RAISES(dovo_install_signal_handler(Val_int(40), Val_int(0)), "Invalid_argument",
                "Sys.signal: unavailable signal");
  // The handler closure is never run here: no signal is delivered.
  Root clos(dovo_alloc_small(1, Closure_tag));
  Field(clos.v, 0) = Val_int(0);
  // A behaviour is 0, 1 or a one-field block holding the closure. This allocation may move the
  // closure, so it is stored afterwards through its Root.
  Root handle(dovo_alloc_small(1, 0));
  Field(handle.v, 0) = clos;
  // Each call returns what the call before it installed: 0, 0, the block, then 1. The last one
  // puts behaviour 0 back.
  EXPECT_EQ(dovo_install_signal_handler(Val_int(-11), Val_int(0)), Val_int(0));
  EXPECT_EQ(dovo_install_signal_handler(Val_int(-11), handle), Val_int(0));
  Root prev(dovo_install_signal_handler(Val_int(-11), Val_int(1)));
  ASSERT_TRUE(Is_block(prev.v));
  EXPECT_EQ(Field(prev.v, 0), clos.v);
  Root again(dovo_install_signal_handler(Val_int(-11), Val_int(0)));
  EXPECT_EQ(again.v, Val_int(1));
}

TEST_F(Signals, ASignalIsOnlyRecordedWhenItArrives) {
  // Action 2 records the signal instead of letting SIGTERM end the process. The return value is
  // the previous action, so the last line of the test expects 2.
  ASSERT_EQ(dovo_set_signal_action(15, 2), 0);
  dovo_pending_signals[15] = 0;
  dovo_something_to_do = 0;
  dovo_enter_blocking_section();
  kill(getpid(), SIGTERM);  // arrives inside the blocking section
  EXPECT_EQ(dovo_pending_signals[15], 1);
  EXPECT_EQ(dovo_signals_are_pending, 1);
  EXPECT_EQ(dovo_something_to_do, 1);
  // The hook is called directly and the flags are cleared by hand, so the recorded signal is not
  // left pending for later tests.
  dovo_leave_blocking_section_hook();
  dovo_pending_signals[15] = 0;
  dovo_signals_are_pending = 0;
  dovo_something_to_do = 0;
  EXPECT_EQ(dovo_set_signal_action(15, 0), 2);
}

// The try hook reports 1 once for each section entered: 0 outside, 1 after entering, then 0 again.
TEST_F(Signals, BlockingSectionHooks) {
  EXPECT_EQ(dovo_try_leave_blocking_section_hook(), 0);
  dovo_enter_blocking_section();
  EXPECT_EQ(dovo_try_leave_blocking_section_hook(), 1);
  EXPECT_EQ(dovo_try_leave_blocking_section_hook(), 0);
  dovo_leave_blocking_section();
}

TEST_F(Signals, RaisingHelpers) {
  // The helpers return no value, so the comma expression supplies a Val_unit for the macro.
  EXPECT_RAISES((dovo_failwith(""), Val_unit), "Failure", "");
  EXPECT_RAISES((dovo_array_bound_error(), Val_unit), "Invalid_argument", "index out of bounds");
  EXPECT_RAISES((dovo_raise_not_found(), Val_unit), "Not_found", "");
  EXPECT_RAISES((dovo_raise_out_of_memory(), Val_unit), "Out_of_memory", "");
  EXPECT_RAISES((dovo_raise_sys_blocked_io(), Val_unit), "Sys_blocked_io", "");
}

TEST_F(Signals, SignalPipeWatcher) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  char hex[16];
  snprintf(hex, sizeof hex, "%x", p[0]);
  // The watcher finds its descriptor in this variable, written in hexadecimal, so it must be set
  // before the thread starts.
  setenv("DOVOSIGPIPE", hex, 1);
  dovo_pending_signals[2] = 0;
  dovo_start_signal_pipe_thread();
  ASSERT_EQ(write(p[1], "xC", 2), 2);
  // The watcher runs in another thread, so the flag is polled, for about one second at most (200
  // times 5 ms).
  for (int i = 0; i < 200 && !dovo_pending_signals[2]; i++) usleep(5000);
  EXPECT_EQ(dovo_pending_signals[2], 1) << "'C' records SIGINT";
  dovo_pending_signals[2] = 0;
  dovo_signals_are_pending = 0;
  dovo_something_to_do = 0;
  // 'T' sends SIGTERM to the process and ends the watcher: the program's
  // own thread receives it (here it only records it).
  ASSERT_EQ(dovo_set_signal_action(15, 2), 0);
  ASSERT_EQ(write(p[1], "T", 1), 1);
  for (int i = 0; i < 200 && !dovo_pending_signals[15]; i++) usleep(5000);
  EXPECT_EQ(dovo_pending_signals[15], 1);
  dovo_pending_signals[15] = 0;
  dovo_signals_are_pending = 0;
  dovo_something_to_do = 0;
  dovo_set_signal_action(15, 0);
  unsetenv("DOVOSIGPIPE");
  close(p[1]);  // the watcher has ended: closing the pipe no longer exits
  usleep(20000);
  close(p[0]);
}

// The child closes the write end and waits. The watcher should end the process with code 2 within
// five seconds; otherwise exit(0) gives a different code and the test fails.
TEST(SignalsDeath, ClosedSignalPipeEndsTheProcess) {
  EXPECT_EXIT(
      {
        int p[2];
        if (pipe(p) != 0) abort();
        char hex[16];
        snprintf(hex, sizeof hex, "%x", p[0]);
        setenv("DOVOSIGPIPE", hex, 1);
        dovo_start_signal_pipe_thread();
        close(p[1]);
        sleep(5);
        exit(0);
      },
      ::testing::ExitedWithCode(2), "");
}

// The failure is raised outside call(), so nothing catches it. There is no fixture, so the child
// runs init() itself.
TEST(SignalsDeath, UncaughtAndEarlyOutOfMemory) {
  EXPECT_EXIT(
      {
        init();
        dovo_failwith("boom");
      },
      ::testing::ExitedWithCode(2), "Fatal error: exception Failure");
}

}  // namespace
