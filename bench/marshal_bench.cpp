// Measures the marshal writer and reader on a large value: a list of
// records (several million blocks in all) whose names come from a small pool
// of shared strings and whose payloads share subtrees, the shape of a large
// compiled interface. Prints the best of several runs for each direction.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "utils/marshal.h"

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point t) {
  return std::chrono::duration<double>(clock_type::now() - t).count();
}

// records entries, each a block of 4 fields: an integer, a shared name, a
// small tree of 3 blocks (one of them shared with the previous record) and
// a boxed float every 8th record: about 5 blocks per record.
Marshal::value build(Marshal::heap& h, int records, size_t* blocks) {
  std::vector<Marshal::value> names;
  for (int i = 0; i < 1000; i++) names.push_back(h.string("identifier_" + std::to_string(i)));
  Marshal::value list = Marshal::of_int(0);
  Marshal::value previous = Marshal::of_int(0);
  size_t n = 0;
  for (int i = 0; i < records; i++) {
    Marshal::value leaf = h.block(1, {Marshal::of_int(i & 1023), names[(i * 7) % 1000]});
    Marshal::value tree = h.block(2, {leaf, previous, Marshal::of_int(i)});
    Marshal::value payload = (i & 7) == 0 ? h.double_(i * 0.5) : Marshal::of_int(-i);
    Marshal::value record = h.block(0, {Marshal::of_int(i * 3), names[i % 1000], tree, payload});
    list = h.block(0, {record, list});
    previous = leaf;
    n += 4 + ((i & 7) == 0);
  }
  *blocks = n;
  return list;
}

}  // namespace

int main(int argc, char** argv) {
  int records = argc > 1 ? std::atoi(argv[1]) : 1000000;
  int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  Marshal::heap h;
  size_t blocks = 0;
  auto t0 = clock_type::now();
  Marshal::value v = build(h, records, &blocks);
  double build_s = seconds_since(t0);

  std::string out;
  double best_write = 1e9;
  for (int r = 0; r < runs; r++) {
    auto t = clock_type::now();
    out = Marshal::to_string(v);
    double s = seconds_since(t);
    if (s < best_write) best_write = s;
  }
  double best_read = 1e9;
  size_t check = 0;
  for (int r = 0; r < runs; r++) {
    Marshal::heap rh;
    auto t = clock_type::now();
    Marshal::value back = Marshal::from_string(rh, out);
    double s = seconds_since(t);
    if (s < best_read) best_read = s;
    check += back.is_int() ? 0 : 1;
  }
  double mb = out.size() / 1e6;
  std::printf("value: %zu blocks, %.1f MB marshalled, built in %.3f s\n", blocks, mb, build_s);
  std::printf("write: %.3f s, %.0f MB/s, %.1f M blocks/s\n", best_write, mb / best_write, blocks / best_write / 1e6);
  std::printf("read:  %.3f s, %.0f MB/s, %.1f M blocks/s\n", best_read, mb / best_read, blocks / best_read / 1e6);
  return check == (size_t)runs ? 0 : 1;
}
