// Clocks, calendar conversion and sleeping.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>

#include <chrono>
#include <thread>

#include "tests/unit/unix/support.h"
#include "unix/stubs.h"

using namespace UnixTest;

namespace {

// Positions of the fields in the time record, used below as indices into Field. They follow the
// order of the record, which mktime's test allocates with nine fields, tm_isdst being the last at
// index 8.
enum { tm_sec, tm_min, tm_hour, tm_mday, tm_mon, tm_year, tm_wday, tm_yday, tm_isdst };

// Elapsed time is taken from the steady clock, so that an adjustment of the wall clock during a
// test cannot change a measured interval.
double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

class UnixTime : public ::testing::Test {
 protected:
  void SetUp() override { init(); }
};

TEST_F(UnixTime, ClocksAdvanceInMilliseconds) {
  double t = Double_val(UNIX_OK(unix_time(Val_unit)));
  // The cast drops any fraction, so equality holds only if unix_time gave whole seconds.
  EXPECT_EQ(t, (double)(long long)t);
  EXPECT_NEAR(t, (double)::time(nullptr), 2.0);
  double a = Double_val(UNIX_OK(unix_gettimeofday(Val_unit)));
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  double b = Double_val(UNIX_OK(unix_gettimeofday(Val_unit)));
  // A clock that moved in whole seconds would show a difference of 0 or 1 here, both far outside
  // 0.25 ± 0.05.
  EXPECT_NEAR(b - a, 0.25, 0.05);
  EXPECT_NEAR(b, (double)::time(nullptr), 2.0);
}

TEST_F(UnixTime, CalendarConversions) {
  Root zero(dovo_copy_double(0.0));
  Root tm(UNIX_OK(unix_gmtime(zero)));
  // Months and days of the year count from 0, years from 1900 and weekdays from Sunday as 0, hence
  // 70 for the year and 4 for Thursday.
  int expect[] = {0, 0, 0, 1, 0, 70, 4, 0};  // Thursday 1 January 1970
  for (int i = 0; i < 8; i++) EXPECT_EQ(Field(tm.v, i), Val_int(expect[i])) << i;
  EXPECT_EQ(Field(tm.v, tm_isdst), Val_false);
  // 1970 has 365 days, so this is 1 January 1971 at 05:01:01.9. The fraction must be dropped and
  // not rounded, which leaves 1 in tm_sec.
  Root day(dovo_copy_double(86400.0 * 365 + 3600 * 5 + 61.9));
  tm = UNIX_OK(unix_gmtime(day));
  EXPECT_EQ(Field(tm.v, tm_year), Val_int(71));
  EXPECT_EQ(Field(tm.v, tm_hour), Val_int(5));
  EXPECT_EQ(Field(tm.v, tm_sec), Val_int(1));
  Root before(dovo_copy_double(-1.0));
  EXPECT_UNIX_ERROR(unix_gmtime(before), "EINVAL", "gmtime", "");
  EXPECT_UNIX_ERROR(unix_localtime(before), "EINVAL", "localtime", "");
  Root nan(dovo_copy_double(0.0 / 0.0)), huge(dovo_copy_double(1e30));
  EXPECT_UNIX_ERROR(unix_gmtime(nan), "EINVAL", "gmtime", "");
  EXPECT_UNIX_ERROR(unix_gmtime(huge), "EINVAL", "gmtime", "");
}

TEST_F(UnixTime, MktimeNormalises) {
  // 31 February 2023 is Friday 3 March; in the leap year 2024, Saturday 2
  // March. Both are day 61 of their year.
  struct {
    int year, mday, wday;
  } cases[] = {{123, 3, 5}, {124, 2, 6}};
  for (auto [year, mday, wday] : cases) {
    Root t(dovo_alloc_small(9, 0));
    // Weekday and day of the year go in as 0, so the values checked below must have been computed.
    // Counting from 0, day 61 is 31 + 28 + 2 for 3 March 2023 and 31 + 29 + 1 for 2 March 2024.
    int fields[] = {0, 0, 12, 31, 1, year, 0, 0};  // 31 February
    for (int i = 0; i < 8; i++) Field(t.v, i) = Val_int(fields[i]);
    Field(t.v, tm_isdst) = Val_false;
    Root r(UNIX_OK(unix_mktime(t)));
    Value norm = Field(r.v, 1);
    EXPECT_EQ(Field(norm, tm_mon), Val_int(2));
    EXPECT_EQ(Field(norm, tm_mday), Val_int(mday));
    EXPECT_EQ(Field(norm, tm_yday), Val_int(61));
    EXPECT_EQ(Field(norm, tm_wday), Val_int(wday));
    // Field 0 of the result is the time in seconds. Converting it back must give the same day as
    // the normalised record in field 1.
    Root back(UNIX_OK(unix_localtime(Field(r.v, 0))));
    EXPECT_EQ(Field(back.v, tm_mday), Val_int(mday));
  }
}

TEST_F(UnixTime, SleepReturnsAtOnceForNoTimeAndResumesAfterSignals) {
  double t0 = now();
  UNIX_OK(unix_sleep(Val_int(-5)));
  UNIX_OK(unix_sleep(Val_int(0)));
  UNIX_OK(unix_sleep(Val_long(Min_long)));
  EXPECT_LT(now() - t0, 0.1);
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  // The handler does nothing but must exist, since the default action of SIGALRM ends the process.
  sa.sa_handler = [](int) {};
  sigaction(SIGALRM, &sa, nullptr);
  // A zero interval makes the timer fire once, after 100000 microseconds.
  struct itimerval it = {{0, 0}, {0, 100000}};
  setitimer(ITIMER_REAL, &it, nullptr);
  t0 = now();
  UNIX_OK(unix_sleep(Val_int(1)));
  EXPECT_GE(now() - t0, 0.95);  // the signal at 0.1 s did not cut it short
  signal(SIGALRM, SIG_DFL);
}

TEST_F(UnixTime, ProcessTimesAndLogin) {
  Root t(UNIX_OK(unix_times(Val_unit)));
  EXPECT_GE(Double_val(Field(t.v, 0)), 0.0);
  for (int i = 1; i < 4; i++) EXPECT_EQ(Double_val(Field(t.v, i)), 0.0);
  const char* saved = getenv("USERNAME");
  // The value is copied because changing the environment may invalidate the pointer that getenv
  // returned.
  std::string keep = saved ? saved : "";
  unsetenv("USERNAME");
  EXPECT_EQ(of_str(UNIX_OK(unix_getlogin(Val_unit))), "");
  setenv("USERNAME", "someone", 1);
  EXPECT_EQ(of_str(UNIX_OK(unix_getlogin(Val_unit))), "someone");
  // A variable that was unset is removed again and not left behind as an empty string.
  if (saved) setenv("USERNAME", keep.c_str(), 1);
  else unsetenv("USERNAME");
}

}  // namespace
