// GC parameters, statistics and the explicit collection primitives.
#include <stdio.h>
#include <stdlib.h>

#include "runtime/gc_internal.h"

extern "C" {

// Turns start-up options and run-time requests into settings of the memory manager, reports
// statistics and runs collections on demand. Option text from the environment fills the dovo_init_
// variables; dovo_init_gc takes its sizes as arguments and sets up the two heaps. Later changes go
// through dovo_gc_set, which reads the same six-field record that dovo_gc_get builds. dovo_verb_gc
// is a bit mask tested by dovo_gc_message, so it must be set before dovo_init_gc for the start-up
// messages to appear.
uintnat dovo_verb_gc = 0;
uintnat dovo_percent_max = Max_percent_free_def;

// Start-up values: heap and stack sizes are in words, the two overheads in percent.
uintnat dovo_init_minor_heap_wsz = Minor_heap_def;
uintnat dovo_init_heap_wsz = Init_heap_def;
uintnat dovo_init_heap_chunk_sz = Heap_chunk_def;
uintnat dovo_init_percent_free = Percent_free_def;
uintnat dovo_init_max_percent_free = Max_percent_free_def;
uintnat dovo_init_max_stack_wsz = Max_stack_def;
int dovo_parser_trace = 0;

// Rounds up to a multiple of Heap_chunk_round, then applies the minimum: one word more than a
// multiple gives the next multiple, and 0 gives Heap_chunk_min.
uintnat dovo_norm_heapincr(uintnat words) {
  words = (words + Heap_chunk_round - 1) / Heap_chunk_round * Heap_chunk_round;
  return words < Heap_chunk_min ? Heap_chunk_min : words;
}

// The argument is unsigned, so 0 is the one value changed.
uintnat dovo_norm_pfree(uintnat p) { return p < 1 ? 1 : p; }

static uintnat clamp(uintnat v, uintnat lo, uintnat hi) { return v < lo ? lo : v > hi ? hi : v; }

void dovo_init_gc(uintnat minor_words, uintnat major_words, uintnat incr_words,
                  uintnat percent_free, uintnat percent_max) {
  const char* stress = getenv("VIRLA_GC_STRESS");
  // Stress mode switches heap checking on as well, and VIRLA_GC_CHECK can add checking but not
  // remove it. Both are read first because the stress flag influences the minor heap's size below.
  if (stress != nullptr && stress[0] == '1') dovo_set_gc_stress(1);
  const char* check = getenv("VIRLA_GC_CHECK");
  if (check != nullptr && check[0] == '1') dovo_gc_check = 1;
  asize_t minor_bytes = Bsize_wsize(clamp(minor_words, Minor_heap_min, Minor_heap_max));
  if (dovo_gc_stress) minor_bytes = Minor_heap_min;  // 1024 words
  dovo_set_minor_heap_size(minor_bytes);
  // Callers count in words, while the increment is kept in bytes.
  dovo_major_heap_increment = Bsize_wsize(dovo_norm_heapincr(incr_words));
  dovo_percent_free = dovo_norm_pfree(percent_free);
  dovo_percent_max = percent_max;
  dovo_init_major_heap(Bsize_wsize(dovo_norm_heapincr(major_words)));
  dovo_gc_message(0x20, "Initial minor heap size: %luk bytes\n", dovo_minor_heap_size / 1024);
  dovo_gc_message(0x20, "Initial major heap size: %luk bytes\n", dovo_stat_heap_size / 1024);
  dovo_gc_message(0x20, "Initial space overhead: %lu%%\n", dovo_percent_free);
  dovo_gc_message(0x20, "Initial max overhead: %lu%%\n", dovo_percent_max);
  dovo_gc_message(0x20, "Initial heap increment: %luk bytes\n", dovo_major_heap_increment / 1024);
}

// Parses the number after a parameter letter at *p ("=%u" or "=0x%x", then
// an optional k, M or G multiplier). Leaves *var unchanged without a number.
static void scan_number(const char* p, uintnat* var) {
  unsigned int v;
  char c = 0;
  // The character after the digits lands in c, so n is 2 when something follows the number. "=32k"
  // gives v = 32 and c = 'k', hence 32 * 1024 = 32768.
  int n = sscanf(p, "=%u%c", &v, &c);
  if (n < 1) return;
  unsigned int hv;
  char hc = 0;
  // A hexadecimal number also matches the decimal pattern, as 0 followed by 'x', so this second
  // scan must override the first. "=0x10k" first gives 0 and 'x', then 16 and 'k', hence 16384.
  int hn = sscanf(p, "=0x%x%c", &hv, &hc);
  if (hn >= 1) {
    v = hv;
    c = hc;
    n = hn;
  }
  uintnat r = v;
  if (n == 2) {
    if (c == 'k') r *= 1024u;
    else if (c == 'M') r *= 1048576u;
    else if (c == 'G') r *= 1073741824u;
  }
  *var = r;
}

// Advances one character at a time, even over a number just scanned: digits, '=', multipliers and
// separators match no case and are skipped. In "s=32k,v=1" only s and v act. If a letter is
// repeated, the later number wins.
void dovo_parse_gc_params(const char* opt) {
  for (; *opt != '\0'; opt++) {
    switch (*opt) {
      case 's': scan_number(opt + 1, &dovo_init_minor_heap_wsz); break;
      case 'h': scan_number(opt + 1, &dovo_init_heap_wsz); break;
      case 'i': scan_number(opt + 1, &dovo_init_heap_chunk_sz); break;
      case 'l': scan_number(opt + 1, &dovo_init_max_stack_wsz); break;
      case 'o': scan_number(opt + 1, &dovo_init_percent_free); break;
      case 'O': scan_number(opt + 1, &dovo_init_max_percent_free); break;
      case 'v': scan_number(opt + 1, &dovo_verb_gc); break;
      case 'p': dovo_parser_trace = 1; break;
      default: break;
    }
  }
}

void dovo_read_gc_params_env(void) {
  const char* opt = getenv("VIRLARUNPARAM");
  // The second name is consulted only when the first is unset; a first variable that is set but
  // empty still hides it.
  if (opt == nullptr) opt = getenv("DOVORUNPARAM");
  if (opt != nullptr) dovo_parse_gc_params(opt);
}

Value dovo_gc_get(Value unit) {
  // The fields are filled directly, without Store_field, because the block is fresh, receives only
  // integers and sees no other allocation before it is complete. The field order must match the
  // one dovo_gc_set reads.
  Value res = dovo_alloc_small(6, 0);
  Field(res, 0) = Val_long(Wsize_bsize(dovo_minor_heap_size));
  Field(res, 1) = Val_long(Wsize_bsize(dovo_major_heap_increment));
  Field(res, 2) = Val_long(dovo_percent_free);
  Field(res, 3) = Val_long(dovo_verb_gc);
  Field(res, 4) = Val_long(dovo_percent_max);
  Field(res, 5) = Val_long(dovo_max_stack_size);
  return res;
}

Value dovo_gc_set(Value v) {
  // Set first, so that the messages below already follow the new verbosity.
  dovo_verb_gc = (uintnat)Long_val(Field(v, 3));
  dovo_change_max_stack_size((uintnat)Long_val(Field(v, 5)));
  uintnat newpf = dovo_norm_pfree((uintnat)Long_val(Field(v, 2)));
  if (newpf != dovo_percent_free) {
    dovo_percent_free = newpf;
    dovo_gc_message(0x20, "New space overhead: %d%%\n", dovo_percent_free);
  }
  // Stored as given, without a lower or upper bound. The overhead estimate is capped at 1000000,
  // so a larger maximum turns automatic compaction off.
  uintnat newpm = (uintnat)Long_val(Field(v, 4));
  if (newpm != dovo_percent_max) {
    dovo_percent_max = newpm;
    dovo_gc_message(0x20, "New max overhead: %d%%\n", dovo_percent_max);
  }
  // Compared after rounding, so a request that rounds to the current increment changes nothing.
  asize_t newheapincr = Bsize_wsize(dovo_norm_heapincr((uintnat)Long_val(Field(v, 1))));
  if (newheapincr != dovo_major_heap_increment) {
    dovo_major_heap_increment = newheapincr;
    dovo_gc_message(0x20, "New heap increment size: %luk bytes\n", dovo_major_heap_increment / 1024);
  }
  asize_t newminsize = clamp(Bsize_wsize((uintnat)Long_val(Field(v, 0))), Minor_heap_min, Minor_heap_max);
  if (newminsize != dovo_minor_heap_size) {
    dovo_gc_message(0x20, "New minor heap size: %luk bytes\n", newminsize / 1024);
    // Resizing comes last: v is not registered as a root, so its fields must be read before a step
    // that could move it.
    dovo_set_minor_heap_size(newminsize);
  }
  return Val_unit;
}

static Value make_stat(intnat live_words, intnat live_blocks, intnat free_words, intnat free_blocks,
                       intnat largest_free, intnat fragments, intnat heap_chunks) {
  DOVOparam0();
  // Registered as roots, since each allocation below may run a collection and move the boxes made
  // before it.
  DOVOlocal4(res, minwords, prowords, majwords);
  // The minor heap fills downwards, so the distance from dovo_young_ptr to dovo_young_end is what
  // was allocated since it was last emptied; 4096 bytes add 1024 words. This sum and the next are
  // taken before the first allocation here, which keeps the result's own blocks out of them.
  double minwords_d = dovo_stat_minor_words + (double)Wsize_bsize(dovo_young_end - dovo_young_ptr);
  double majwords_d = dovo_stat_major_words + (double)dovo_allocated_words;
  minwords = dovo_copy_double(minwords_d);
  prowords = dovo_copy_double(dovo_stat_promoted_words);
  majwords = dovo_copy_double(majwords_d);
  res = dovo_alloc_tuple(15);
  Store_field(res, 0, minwords);
  Store_field(res, 1, prowords);
  Store_field(res, 2, majwords);
  Store_field(res, 3, Val_long(dovo_stat_minor_collections));
  Store_field(res, 4, Val_long(dovo_stat_major_collections));
  Store_field(res, 5, Val_long(Wsize_bsize(dovo_stat_heap_size)));
  Store_field(res, 6, Val_long(heap_chunks));
  Store_field(res, 7, Val_long(live_words));
  Store_field(res, 8, Val_long(live_blocks));
  Store_field(res, 9, Val_long(free_words));
  Store_field(res, 10, Val_long(free_blocks));
  Store_field(res, 11, Val_long(largest_free));
  Store_field(res, 12, Val_long(fragments));
  Store_field(res, 13, Val_long(dovo_stat_compactions));
  Store_field(res, 14, Val_long(Wsize_bsize(dovo_stat_top_heap_size)));
  DOVOreturn(res);
}

// Walks each chunk of the major heap header by header and sorts the blocks by colour. Nothing is
// allocated until the walk ends, so the heap holds still meanwhile. Word counts include headers: a
// block of 3 fields adds 4.
Value dovo_gc_stat(Value unit) {
  intnat live_words = 0, live_blocks = 0, free_words = 0, free_blocks = 0, largest_free = 0,
         fragments = 0, heap_chunks = 0;
  for (char* chunk = dovo_heap_start; chunk != nullptr; chunk = Chunk_next(chunk)) {
    ++heap_chunks;
    char* end = chunk + Chunk_size(chunk);
    for (char* hp = chunk; hp < end; hp += Bsize_wsize(Whsize_hp(hp))) {
      BlockHeader hd = Hd_hp(hp);
      intnat whsz = (intnat)Whsize_hd(hd);
      bool is_free;
      switch (Color_hd(hd)) {
        case Dovo_white:
          // A white header without fields is a one-word fragment, counted neither as live nor as
          // free; continue still steps the loop past that word.
          if (Wosize_hd(hd) == 0) {
            ++fragments;
            continue;
          }
          // During sweeping, a white block at or beyond the sweep pointer is garbage not yet
          // reached. Behind the pointer, or in another phase, white does not prove a block dead,
          // so it counts as live.
          is_free = dovo_gc_phase == Phase_sweep && hp >= dovo_gc_sweep_hp;
          break;
        case Dovo_blue:
          is_free = true;
          break;
        default:
          is_free = false;
          break;
      }
      if (is_free) {
        ++free_blocks;
        free_words += whsz;
        if (whsz > largest_free) largest_free = whsz;
      } else {
        ++live_blocks;
        live_words += whsz;
      }
    }
  }
  return make_stat(live_words, live_blocks, free_words, free_blocks, largest_free, fragments,
                   heap_chunks);
}

// Skips the heap walk: the live, free and fragment figures are reported as 0, and the chunk count
// comes from a running counter.
Value dovo_gc_quick_stat(Value unit) { return make_stat(0, 0, 0, 0, 0, 0, dovo_stat_heap_chunks); }

Value dovo_gc_counters(Value unit) {
  DOVOparam0();
  DOVOlocal4(res, minwords, prowords, majwords);
  minwords = dovo_copy_double(dovo_stat_minor_words +
                              (double)Wsize_bsize(dovo_young_end - dovo_young_ptr));
  prowords = dovo_copy_double(dovo_stat_promoted_words);
  majwords = dovo_copy_double(dovo_stat_major_words + (double)dovo_allocated_words);
  // This allocation can move the three boxes, so they are held in registered locals and read only
  // afterwards.
  res = dovo_alloc_small(3, 0);
  Field(res, 0) = minwords;
  Field(res, 1) = prowords;
  Field(res, 2) = majwords;
  DOVOreturn(res);
}

Value dovo_gc_minor(Value unit) {
  dovo_minor_collection();
  return Val_unit;
}

// Expects a major cycle to have just finished, so that the free list reflects it. With 1000 heap
// words of which 600 are free, the estimate is 100 * 600 / 400 = 150%. A heap of a single chunk is
// left alone whatever the estimate.
static void test_and_compact(void) {
  double fl = (double)dovo_fl_cur_size;
  double hw = (double)Wsize_bsize(dovo_stat_heap_size);
  uintnat fp = dovo_overhead_estimate(fl, hw);
  dovo_gc_message(0x200, "Estimated overhead (lower bound) = %lu%%\n", fp);
  if (fp >= dovo_percent_max && dovo_stat_heap_chunks > 1) {
    dovo_gc_message(0x200, "Automatic compaction triggered.\n", 0);
    dovo_compact();
  }
}

Value dovo_gc_major(Value unit) {
  dovo_gc_message(0x1, "Major GC cycle requested\n", 0);
  dovo_empty_minor_heap();
  dovo_complete_major_cycle();
  test_and_compact();
  // Finalisers run last, since they may execute program code that allocates.
  dovo_final_run();
  return Val_unit;
}

Value dovo_gc_full_major(Value unit) {
  dovo_gc_message(0x1, "Full major GC cycle requested\n", 0);
  dovo_empty_minor_heap();
  dovo_complete_major_cycle();
  dovo_final_run();
  // The finalisers just run may have allocated or dropped references, so a second round collects
  // what they left behind; the last dovo_final_run handles values which that round finds.
  dovo_empty_minor_heap();
  dovo_complete_major_cycle();
  test_and_compact();
  dovo_final_run();
  return Val_unit;
}

// Returns the result of dovo_major_slice as a tagged integer.
Value dovo_gc_major_slice(Value howmuch) {
  dovo_empty_minor_heap();
  return Val_long(dovo_major_slice(Long_val(howmuch)));
}

Value dovo_gc_compaction(Value unit) {
  dovo_empty_minor_heap();
  dovo_complete_major_cycle();
  // A value that dies after the first cycle has marked it survives that cycle; the second can
  // reclaim it before the heap is compacted. Compaction then runs regardless of dovo_percent_max
  // and the chunk count.
  dovo_complete_major_cycle();
  dovo_compact();
  dovo_final_run();
  return Val_unit;
}

}  // extern "C"
