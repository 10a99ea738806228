// Clocks, calendar conversion, sleeping and the login name.

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "runtime/dovo/sys.h"
#include "unix/unixsupport.h"

namespace {

// The clock of gettimeofday: a calendar time in whole seconds and the
// millisecond tick count read when it was taken.
double base_time = 0;
uint32_t base_tick = 0;

uint32_t tick_count() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (uint32_t)((uint64_t)t.tv_sec * 1000 + (uint64_t)t.tv_nsec / 1000000);
}

Value alloc_tm(const struct tm* t) {
  Value res = dovo_alloc_small(9, 0);
  Field(res, 0) = Val_int(t->tm_sec);
  Field(res, 1) = Val_int(t->tm_min);
  Field(res, 2) = Val_int(t->tm_hour);
  Field(res, 3) = Val_int(t->tm_mday);
  Field(res, 4) = Val_int(t->tm_mon);
  Field(res, 5) = Val_int(t->tm_year);
  Field(res, 6) = Val_int(t->tm_wday);
  Field(res, 7) = Val_int(t->tm_yday);
  Field(res, 8) = Val_bool(t->tm_isdst != 0);
  return res;
}

// The calendar conversions take times from 1970 on, as the C runtime of
// the system's platform does, up to the last the system's time value holds.
Value convert(Value secs, bool local, const char* cmdname) {
  double d = Double_val(secs);
  const double max = sizeof(time_t) == 4 ? 2147483647.0 : 32535215999.0;
  if (!(d >= 0) || d > max) unix_raise_syserr(EINVAL, cmdname, 0);
  time_t clock = (time_t)d;
  struct tm t;
  if ((local ? localtime_r(&clock, &t) : gmtime_r(&clock, &t)) == nullptr)
    unix_raise_syserr(EINVAL, cmdname, 0);
  return alloc_tm(&t);
}

}  // namespace

extern "C" {

Value unix_time(Value unit) { return dovo_copy_double((double)time(nullptr)); }

// Millisecond steps from a calendar time taken at the first call, taken
// again when the tick counter wraps around.
Value unix_gettimeofday(Value unit) {
  uint32_t tick = tick_count();
  if (base_time != 0 && tick >= base_tick)
    return dovo_copy_double(base_time + (double)(uint32_t)(tick - base_tick) * 0.001);
  base_tick = tick;
  base_time = (double)time(nullptr);
  return dovo_copy_double(base_time);
}

Value unix_gmtime(Value secs) { return convert(secs, false, "gmtime"); }
Value unix_localtime(Value secs) { return convert(secs, true, "localtime"); }

Value unix_mktime(Value t) {
  struct tm tm;
  memset(&tm, 0, sizeof tm);
  tm.tm_sec = Int_val(Field(t, 0));
  tm.tm_min = Int_val(Field(t, 1));
  tm.tm_hour = Int_val(Field(t, 2));
  tm.tm_mday = Int_val(Field(t, 3));
  tm.tm_mon = Int_val(Field(t, 4));
  tm.tm_year = Int_val(Field(t, 5));
  tm.tm_wday = Int_val(Field(t, 6));
  tm.tm_yday = Int_val(Field(t, 7));
  tm.tm_isdst = -1;
  time_t clock = mktime(&tm);
  if (clock == (time_t)-1) unix_raise_syserr(ERANGE, "mktime", 0);
  Value secs = Val_unit, norm = Val_unit;
  DOVOparam0();
  DOVOxparam2(secs, norm);
  secs = dovo_copy_double((double)clock);
  norm = alloc_tm(&tm);
  Value res = dovo_alloc_small(2, 0);
  Field(res, 0) = secs;
  Field(res, 1) = norm;
  DOVOreturn(res);
}

// A duration at or below zero returns at once.
Value unix_sleep(Value secs) { return unix_sleep_seconds((double)Long_val(secs)); }

Value unix_times(Value unit) {
  Value utime = dovo_sys_time(Val_unit), zero = Val_unit;
  DOVOparam2(utime, zero);
  zero = dovo_copy_double(0.0);
  Value res = dovo_alloc_small(4, 0);
  Field(res, 0) = utime;
  Field(res, 1) = zero;
  Field(res, 2) = zero;
  Field(res, 3) = zero;
  DOVOreturn(res);
}

Value unix_getlogin(Value unit) {
  const char* name = getenv("USERNAME");
  return dovo_copy_string(name == nullptr ? "" : name);
}

}  // extern "C"
