// Benchmark of the memory manager.
//
// 1. Binary trees: a long-lived tree of depth 18, then for each depth
//    d = 4, 6, ..., 18, 2^(22 - d) trees of depth d built and walked; once
//    through the runtime's allocation interface (C locals registered as local
//    roots) and once with malloc/free. Prints both times and their ratio.
// 2. Pauses: with about 256 MB of live data in the major heap, a workload
//    that allocates short-lived blocks of varied sizes and replaces a varied
//    number of live lists (so that what survives a minor collection varies);
//    prints the whole pause (the minor collection and the major slice that
//    follows it) and each part alone, and what the slowest few did
//    (promoted words, reference-table entries, page faults, heap growth).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <vector>

#include "runtime/gc_internal.h"

namespace {

double now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

// Processor time of this thread: pauses measured with it leave out the time
// the thread spent preempted on a loaded machine.
double cpu_now() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

constexpr int Max_depth = 18;

// ---- Trees in the heap -----------------------------------------------------
Value make_tree(int depth) {
  if (depth == 0) {
    Value leaf = dovo_alloc_small_inline(2, 0);
    Field(leaf, 0) = Val_unit;
    Field(leaf, 1) = Val_unit;
    return leaf;
  }
  DOVOparam0();
  DOVOlocal2(left, right);
  left = make_tree(depth - 1);
  right = make_tree(depth - 1);
  Value node = dovo_alloc_small_inline(2, 0);
  Field(node, 0) = left;
  Field(node, 1) = right;
  DOVOreturn(node);
}

intnat check_tree(Value t) {
  if (Field(t, 0) == Val_unit) return 1;
  return 1 + check_tree(Field(t, 0)) + check_tree(Field(t, 1));
}

// ---- Trees with malloc -----------------------------------------------------
struct Node {
  Node* left;
  Node* right;
};

Node* make_node(int depth) {
  Node* n = (Node*)malloc(sizeof(Node));
  if (depth == 0) {
    n->left = n->right = nullptr;
    return n;
  }
  n->left = make_node(depth - 1);
  n->right = make_node(depth - 1);
  return n;
}

intnat check_node(Node* n) {
  if (n->left == nullptr) return 1;
  return 1 + check_node(n->left) + check_node(n->right);
}

void free_node(Node* n) {
  if (n->left != nullptr) {
    free_node(n->left);
    free_node(n->right);
  }
  free(n);
}

intnat trees_heap() {
  DOVOparam0();
  DOVOlocal1(long_lived);
  long_lived = make_tree(Max_depth);
  intnat total = 0;
  for (int d = 4; d <= Max_depth; d += 2) {
    intnat iterations = (intnat)1 << (Max_depth - d + 4);
    for (intnat i = 0; i < iterations; i++) total += check_tree(make_tree(d));
  }
  total += check_tree(long_lived);
  DOVOreturnT(intnat, total);
}

intnat trees_malloc() {
  Node* long_lived = make_node(Max_depth);
  intnat total = 0;
  for (int d = 4; d <= Max_depth; d += 2) {
    intnat iterations = (intnat)1 << (Max_depth - d + 4);
    for (intnat i = 0; i < iterations; i++) {
      Node* t = make_node(d);
      total += check_node(t);
      free_node(t);
    }
  }
  total += check_node(long_lived);
  free_node(long_lived);
  return total;
}

// What the collector did during one run of the trees.
struct CollectorWork {
  double promoted = 0;
  intnat minors = 0, cycles = 0, compactions = 0;

  static CollectorWork now() {
    return {dovo_stat_promoted_words, dovo_stat_minor_collections, dovo_stat_major_collections,
            dovo_stat_compactions};
  }
  CollectorWork since(const CollectorWork& b) const {
    return {promoted - b.promoted, minors - b.minors, cycles - b.cycles, compactions - b.compactions};
  }
  void print() const {
    printf("    (a run: %ld minor collections, %.1f M words promoted, %ld major cycles, %ld compactions)\n",
           (long)minors, promoted / 1e6, (long)cycles, (long)compactions);
  }
};

// ---- Pauses with 256 MB live -------------------------------------------------
// What one minor collection did, kept for the slowest few so that a long
// pause shows its cause.
struct MinorRecord {
  double wall = 0;
  double processor = 0;
  double promoted = 0;    // words copied into the major heap
  long ref_entries = 0;   // entries of the reference table at the start
  long minor_faults = 0;  // page faults taken during the collection
  bool grew = false;      // whether a heap chunk was added
};

constexpr size_t Longest_kept = 5;

long minor_faults() {
  rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_minflt;
}

long ref_table_entries() {
  Value **base, **ptr;
  dovo_ref_table_bounds(&base, &ptr);
  return (long)(ptr - base);
}

struct Pauses {
  // The whole pause (what the program waits for) and its two parts: the
  // minor collection and the major slice that runs right after it.
  std::vector<double> whole_times, minor_times, slice_times;
  double minor_cpu_max = 0, slice_cpu_max = 0, whole_cpu_max = 0;
  int minor_over = 0, minor_over_grew = 0, minor_grew = 0;
  long minor_faults = 0;  // page faults taken inside minor collections
  double promoted = 0, promoted_max = 0;
  std::vector<MinorRecord> longest;  // the slowest few whole pauses, slowest first
};

// The q-quantile (0 <= q <= 1) of the recorded times.
double quantile(std::vector<double> times, double q) {
  if (times.empty()) return 0;
  std::sort(times.begin(), times.end());
  return times[(size_t)(q * (double)(times.size() - 1))];
}

double longest(const std::vector<double>& times) {
  return times.empty() ? 0 : *std::max_element(times.begin(), times.end());
}

double mean(const std::vector<double>& times) {
  double sum = 0;
  for (double t : times) sum += t;
  return times.empty() ? 0 : sum / (double)times.size();
}

// Keeps r among the Longest_kept slowest pauses.
void keep_if_long(Pauses& p, const MinorRecord& r) {
  auto slower = [](const MinorRecord& a, const MinorRecord& b) { return a.wall > b.wall; };
  auto at = std::upper_bound(p.longest.begin(), p.longest.end(), r, slower);
  if ((size_t)(at - p.longest.begin()) >= Longest_kept) return;
  p.longest.insert(at, r);
  if (p.longest.size() > Longest_kept) p.longest.pop_back();
}

// One minor collection as dovo_minor_collection runs it, timed as a whole
// and in its two parts: emptying the minor heap and the major slice that
// follows it.
void timed_minor_collection(Pauses& p) {
  asize_t heap_before = dovo_stat_heap_size;
  uintnat allocated_before = dovo_allocated_words;
  MinorRecord r;
  r.ref_entries = ref_table_entries();
  long faults_before = minor_faults();
  double c0 = cpu_now();
  double t0 = now();
  dovo_empty_minor_heap();
  double t1 = now();
  double c1 = cpu_now();
  r.promoted = (double)(dovo_allocated_words - allocated_before);
  dovo_major_slice(0);
  double t2 = now();
  double c2 = cpu_now();
  dovo_force_major_slice = 0;
  r.minor_faults = minor_faults() - faults_before;
  p.minor_faults += r.minor_faults;
  bool grew = dovo_stat_heap_size != heap_before;
  r.wall = t2 - t0;
  r.processor = c2 - c0;
  r.grew = grew;
  keep_if_long(p, r);
  p.promoted += r.promoted;
  if (r.promoted > p.promoted_max) p.promoted_max = r.promoted;
  p.minor_grew += grew;
  if (t2 - t0 > 0.5e-3) {
    p.minor_over++;
    p.minor_over_grew += grew;
  }
  p.whole_times.push_back(t2 - t0);
  p.minor_times.push_back(t1 - t0);
  p.slice_times.push_back(t2 - t1);
  if (c1 - c0 > p.minor_cpu_max) p.minor_cpu_max = c1 - c0;
  if (c2 - c1 > p.slice_cpu_max) p.slice_cpu_max = c2 - c1;
  if (c2 - c0 > p.whole_cpu_max) p.whole_cpu_max = c2 - c0;
}

bool minor_heap_has_room(mlsize_t words) {
  return dovo_young_ptr - dovo_young_start > (intptr_t)Bsize_wsize(words + 1);
}

// A block of the minor heap; when the minor heap is full, the collection
// that makes room is timed (no collection of the run goes unmeasured).
Value alloc_young(Pauses& p, mlsize_t wosize) {
  if (!minor_heap_has_room(wosize)) timed_minor_collection(p);
  return dovo_alloc_small(wosize, 0);
}

Value live_root = Val_unit;

// A small generator of our own, so that every run sees the same workload.
struct Draws {
  unsigned seed = 1;
  unsigned below(unsigned n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  }
};

// Replaces live list `slot` by a new list of `length` cells (3 words each).
void replace_list(Pauses& p, mlsize_t slot, unsigned length) {
  dovo_modify(&Field(live_root, slot), Val_emptylist);
  for (unsigned k = 0; k < length; k++) {
    Value cell = alloc_young(p, 2);
    Field(cell, 0) = Val_int(k);
    Field(cell, 1) = Field(live_root, slot);
    dovo_modify(&Field(live_root, slot), cell);
  }
}

// The live data: `lists` lists of small cells, so that marking has pointers
// to follow, of 1024 cells on average (lengths 0 to 2047, 12 KB a list on
// average).
void pauses(Pauses& p, mlsize_t lists) {
  Draws draw;
  live_root = dovo_alloc(lists, 0);
  for (mlsize_t i = 0; i < lists; i++) Field(live_root, i) = Val_emptylist;
  for (mlsize_t i = 0; i < lists; i++) replace_list(p, i, draw.below(2048));
  p = Pauses();  // measure the steady state only
  for (int round = 0; round < 20000; round++) {
    // Short-lived garbage of varied sizes, then live lists replaced by new
    // ones: what survives a collection varies from nothing to more than the
    // minor heap holds (a burst now and then), while the live data keeps
    // its size on average and the major collector works on it.
    unsigned garbage = draw.below(4 * 32768);
    for (unsigned w = 0; w < garbage;) {
      mlsize_t size = 1 + draw.below(16);
      Value b = alloc_young(p, size);
      for (mlsize_t i = 0; i < size; i++) Field(b, i) = Val_int(i);
      w += (unsigned)size + 1;
    }
    unsigned replaced = draw.below(16) == 0 ? 8 + draw.below(32) : draw.below(4);
    for (unsigned k = 0; k < replaced; k++) replace_list(p, draw.below(lists), draw.below(2048));
  }
}

}  // namespace

// The trees with the minor heap of the parameters (32k words by default),
// then with minor heaps that hold more of the short-lived trees (run-time
// parameters s=256k and s=4M). Best of three runs, each next to a run with
// malloc/free, as the machine may be shared.
void trees_against_malloc() {
  const asize_t minor = dovo_minor_heap_size;
  const asize_t minor_sizes[] = {minor, Bsize_wsize(256u << 10), Bsize_wsize(4u << 20)};
  constexpr int Configs = sizeof(minor_sizes) / sizeof(minor_sizes[0]);
  double heap_s[Configs], malloc_s = 1e9;
  CollectorWork work[Configs];
  intnat nodes = 0;
  for (int c = 0; c < Configs; c++) {
    dovo_set_minor_heap_size(minor_sizes[c]);
    heap_s[c] = 1e9;
    for (int run = 0; run < 3; run++) {
      CollectorWork w = CollectorWork::now();
      double t0 = now();
      intnat a = trees_heap();
      double t1 = now();
      work[c] = CollectorWork::now().since(w);
      intnat b = trees_malloc();
      double t2 = now();
      if (a != b) {
        fprintf(stderr, "gc_bench: the two tree runs disagree (%ld, %ld)\n", (long)a, (long)b);
        exit(1);
      }
      nodes = a;
      if (t1 - t0 < heap_s[c]) heap_s[c] = t1 - t0;
      if (t2 - t1 < malloc_s) malloc_s = t2 - t1;
    }
  }
  dovo_set_minor_heap_size(minor);
  printf("binary trees depth %d: %ld nodes (best of 3 runs, target ratio >= 2)\n", Max_depth, (long)nodes);
  printf("  malloc/free:                                             %.3f s\n", malloc_s);
  for (int c = 0; c < Configs; c++) {
    printf("  allocation interface, local roots, minor heap %5luk words: %.3f s, ratio %.2f\n",
           (unsigned long)(Wsize_bsize(minor_sizes[c]) / 1024), heap_s[c], malloc_s / heap_s[c]);
    work[c].print();
  }
}

// The pauses with `lists` live lists (12 KB each on average), printed with
// `label`; the figures' names start with `key`.
void pauses_with_live_data(const char* label, const char* key, mlsize_t lists) {
  live_root = Val_unit;
  dovo_gc_compaction(Val_unit);  // start from a compact heap
  Pauses p;
  pauses(p, lists);
  const double ms = 1e3;
  printf("pauses with %s (heap %lu MB, %zu minor collections, %ld major cycles,\n"
         "  %.0f words promoted a collection on average, %.0f at most):\n",
         label, (unsigned long)(dovo_stat_heap_size >> 20), p.whole_times.size(),
         (long)dovo_stat_major_collections, p.promoted / (double)p.whole_times.size(), p.promoted_max);
  printf("  whole pause (minor collection and its major slice): median %.3f ms, 99th percentile\n"
         "    %.3f ms, longest %.3f ms wall, %.3f ms processor (mean %.3f ms, target < 1 ms)\n",
         quantile(p.whole_times, 0.5) * ms, quantile(p.whole_times, 0.99) * ms,
         longest(p.whole_times) * ms, p.whole_cpu_max * ms, mean(p.whole_times) * ms);
  printf("  minor collection alone: median %.3f ms, 99th percentile %.3f ms, longest %.3f ms wall,\n"
         "    %.3f ms processor\n",
         quantile(p.minor_times, 0.5) * ms, quantile(p.minor_times, 0.99) * ms,
         longest(p.minor_times) * ms, p.minor_cpu_max * ms);
  printf("  major slice alone: median %.3f ms, 99th percentile %.3f ms, longest %.3f ms wall,\n"
         "    %.3f ms processor (target < 10 ms)\n",
         quantile(p.slice_times, 0.5) * ms, quantile(p.slice_times, 0.99) * ms,
         longest(p.slice_times) * ms, p.slice_cpu_max * ms);
  printf("  pauses that grew the heap: %d; over 0.5 ms: %d (%d of them grew the heap)\n",
         p.minor_grew, p.minor_over, p.minor_over_grew);
  printf("  page faults inside pauses: %ld; the longest pauses (wall, processor, words promoted,\n"
         "  reference-table entries, page faults):\n",
         p.minor_faults);
  for (const MinorRecord& r : p.longest)
    printf("    %.3f ms, %.3f ms, %.0f words, %ld entries, %ld faults%s\n", r.wall * ms,
           r.processor * ms, r.promoted, r.ref_entries, r.minor_faults,
           r.grew ? ", grew the heap" : "");
  printf("%s_pause_longest: %.3f ms\n", key, longest(p.whole_times) * ms);
  printf("%s_pause_longest_processor: %.3f ms\n", key, p.whole_cpu_max * ms);
  printf("%s_pause_p99: %.3f ms\n", key, quantile(p.whole_times, 0.99) * ms);
  printf("%s_minor_longest: %.3f ms\n", key, longest(p.minor_times) * ms);
  printf("%s_major_slice_longest: %.3f ms\n", key, longest(p.slice_times) * ms);
  printf("%s_major_slice_longest_processor: %.3f ms\n", key, p.slice_cpu_max * ms);
}

int main(int argc, char** argv) {
  // "trees" runs only the collector's side of the binary trees, "pauses"
  // only the pause measurement, for profiling.
  bool trees_only = argc > 1 && strcmp(argv[1], "trees") == 0;
  bool pauses_only = argc > 1 && strcmp(argv[1], "pauses") == 0;
  dovo_init_custom_operations();
  dovo_read_gc_params_env();
  dovo_init_gc(dovo_init_minor_heap_wsz, dovo_init_heap_wsz, dovo_init_heap_chunk_sz,
               dovo_init_percent_free, dovo_init_max_percent_free);
  printf("minor heap %lu words, space overhead %lu%%\n", (unsigned long)Wsize_bsize(dovo_minor_heap_size),
         (unsigned long)dovo_percent_free);

  if (trees_only) {
    CollectorWork w = CollectorWork::now();
    double t0 = now();
    intnat n = trees_heap();
    printf("binary trees depth %d: %ld nodes in %.3f s\n", Max_depth, (long)n, now() - t0);
    CollectorWork::now().since(w).print();
    return 0;
  }

  if (!pauses_only) trees_against_malloc();
  dovo_register_global_root(&live_root);
  // The default heap parameters with a few megabytes live, then 256 MB live.
  pauses_with_live_data("4 MB live, default heap parameters", "gc_default", 342);
  pauses_with_live_data("256 MB live", "gc_256mb", 21846);  // 21846 * 12 KB = 256 MB
  return 0;
}
