// Runtime primitives: marshalling out and in of a large value, and channel
// output of 100 MB against fwrite of the same bytes to the same kind of
// file, in one run.
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "platform/rt_fd.h"
#include "runtime/dovo/intext.h"
#include "runtime/dovo/io.h"
#include "tests/unit/runtime_prims/support.h"

using namespace PrimsTest;

extern "C" Value dovo_output_value_to_string(Value, Value);

namespace {

double now() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec + ts.tv_nsec * 1e-9;
}

// A list of n records (int, string, float, shared string).
Value build_value(int n) {
  Root list(Val_emptylist);
  Root shared(str("shared between every record"));
  Root s(Val_unit), f(Val_unit), rec(Val_unit);
  for (int i = 0; i < n; i++) {
    s = str("record " + std::to_string(i));
    f = dovo_copy_double(i * 0.5);
    rec = dovo_alloc_small(4, 0);
    Field(rec.v, 0) = Val_int(i);
    Field(rec.v, 1) = s;
    Field(rec.v, 2) = f;
    Field(rec.v, 3) = shared;
    Value cell = dovo_alloc_small(2, 0);
    Field(cell, 0) = rec;
    Field(cell, 1) = list;
    list = cell;
  }
  return list.v;
}

void bench_marshal() {
  const int n = 300000;  // the output must fit one heap string (16 MB)
  const int rounds = 5;
  Root v(build_value(n));
  Root bytes(Val_unit);
  double best_out = 1e9, best_in = 1e9;
  bool failed = false;
  for (int r = 0; r < rounds; r++) {
    double t0 = now();
    Outcome o = call([&]() -> Value { return dovo_output_value_to_string(v, Val_emptylist); });
    double t1 = now();
    if (o.raised()) {
      printf("marshal failed: %s %s\n", o.exn.c_str(), o.arg.c_str());
      return;
    }
    bytes = o.result;
    Outcome back = call([&]() -> Value { return dovo_input_value_from_string(bytes, Val_int(0)); });
    double t2 = now();
    failed |= back.raised();
    if (t1 - t0 < best_out) best_out = t1 - t0;
    if (t2 - t1 < best_in) best_in = t2 - t1;
  }
  double mb = (double)dovo_string_length(bytes) / 1e6;
  printf("marshal out: %d records, %.1f MB in %.3f s (%.0f MB/s, best of %d)\n", n, mb, best_out, mb / best_out,
         rounds);
  printf("marshal in:  %.1f MB in %.3f s (%.0f MB/s, best of %d)%s\n", mb, best_in, mb / best_in, rounds,
         failed ? " FAILED" : "");
}

// Seconds to write total bytes in chunks to a fresh file, by fwrite or by
// a channel.
double write_file(bool channel, const std::string& line, size_t total) {
  char tmpl[] = "/tmp/virla_prims_bench_XXXXXX";
  int fd = mkstemp(tmpl);
  size_t chunk = line.size();
  double t0, t1;
  if (!channel) {
    FILE* f = fdopen(fd, "wb");
    t0 = now();
    for (size_t done = 0; done < total; done += chunk) fwrite(line.data(), 1, chunk, f);
    fclose(f);
    t1 = now();
  } else {
    Root chan(dovo_ml_open_descriptor_out(Val_int(fd)));
    Root s(str(line));
    t0 = now();
    for (size_t done = 0; done < total; done += chunk) dovo_ml_output(chan, s, Val_int(0), Val_int((int)chunk));
    dovo_ml_flush(chan);
    dovo_ml_close_channel(chan);
    t1 = now();
  }
  unlink(tmpl);
  return t1 - t0;
}

void bench_channel() {
  const size_t total = 100u << 20;
  std::string line(79, 'x');  // a line at a time, as programs print
  line += '\n';
  double fw = 1e9, ch = 1e9;
  for (int round = 0; round < 3; round++) {
    double a = write_file(false, line, total);
    double b = write_file(true, line, total);
    if (a < fw) fw = a;
    if (b < ch) ch = b;
  }
  printf("fwrite:         100 MB in %.3f s (best of 3)\n", fw);
  printf("channel output: 100 MB in %.3f s (best of 3, %+.0f%% against fwrite)\n", ch, (ch / fw - 1) * 100);
}

}  // namespace

int main() {
  init();
  bench_marshal();
  bench_channel();
  return 0;
}
