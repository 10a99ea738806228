// Finalisation functions.
//
// The table holds (function, value, offset) entries: [0, old) registered
// before the last minor collection, [old, young) since. At the end of
// marking the entries whose value is white move to a to-do block appended
// to a FIFO chain and their values are darkened so that they survive the
// cycle; dovo_final_run later calls the functions, from the last entry of
// the head block to its first.
#include <stdio.h>
#include <stdlib.h>

#include "runtime/gc_internal.h"

namespace {

struct Final {
  Value fun;
  Value val;
  intnat offset;
};

struct ToDo {
  ToDo* next;
  intnat size;
  Final item[1];  // size entries
};

Final* final_table = nullptr;
uintnat old = 0, young = 0, final_size = 0;
ToDo* to_do_hd = nullptr;
ToDo* to_do_tl = nullptr;
bool running_finalisation_function = false;

void alloc_to_do(intnat size) {
  ToDo* r = (ToDo*)malloc(sizeof(ToDo) + size * sizeof(Final));
  if (r == nullptr) {
    fprintf(stderr, "out of memory");
    fflush(stderr);
    exit(2);
  }
  r->next = nullptr;
  r->size = 0;
  if (to_do_tl == nullptr) {
    to_do_hd = r;
    to_do_tl = r;
  } else {
    to_do_tl->next = r;
    to_do_tl = r;
  }
}

inline bool keeps_forward_box(Value f) {
  if (Is_long(f) || !Is_in_value_area(f)) return false;
  tag_t t = Tag_val(f);
  return t == Lazy_tag || t == Forward_tag || t == Double_tag;
}

// Whether a watched value was found unreachable. A watched forward block
// may have been replaced by its content when the minor collection promoted
// it; a content that is not a block of the major heap (an integer, an atom)
// can never be collected, so its entry stays in the table.
inline bool is_white_block(Value v) { return Is_block(v) && Is_in_heap((void*)v) && Is_white_val(v); }

}  // namespace

extern "C" {

void dovo_final_update(void) {
  uintnat todo_count = 0;
  for (uintnat i = 0; i < old; i++)
    if (is_white_block(final_table[i].val)) ++todo_count;
  if (todo_count == 0) return;
  alloc_to_do((intnat)todo_count);
  uintnat j = 0, k = 0;
  for (uintnat i = 0; i < old; i++) {
  again:
    if (is_white_block(final_table[i].val)) {
      if (Tag_val(final_table[i].val) == Forward_tag) {
        Value fv = Forward_val(final_table[i].val);
        if (!keeps_forward_box(fv)) {
          final_table[i].val = fv;
          if (Is_block(fv) && Is_in_heap((void*)fv)) goto again;
        }
      }
      to_do_tl->item[k++] = final_table[i];
    } else {
      final_table[j++] = final_table[i];
    }
  }
  young = old = j;
  to_do_tl->size = (intnat)k;
  for (uintnat i = 0; i < k; i++) dovo_darken(to_do_tl->item[i].val, nullptr);
}

void dovo_final_run(void) {
  if (running_finalisation_function || to_do_hd == nullptr) return;
  dovo_gc_message(0x80, "Calling finalisation functions.\n", 0);
  for (;;) {
    while (to_do_hd != nullptr && to_do_hd->size == 0) {
      ToDo* next = to_do_hd->next;
      free(to_do_hd);
      to_do_hd = next;
      if (to_do_hd == nullptr) to_do_tl = nullptr;
    }
    if (to_do_hd == nullptr) break;
    --to_do_hd->size;
    Final f = to_do_hd->item[to_do_hd->size];
    running_finalisation_function = true;
    dovo_callback(f.fun, f.val + f.offset);
    running_finalisation_function = false;
  }
  dovo_gc_message(0x80, "Done calling finalisation functions.\n", 0);
}

void dovo_final_scan_strong_roots(scanning_action f) {
  for (uintnat i = 0; i < old; i++) f(final_table[i].fun, &final_table[i].fun);
  for (ToDo* t = to_do_hd; t != nullptr; t = t->next)
    for (intnat i = 0; i < t->size; i++) {
      f(t->item[i].fun, &t->item[i].fun);
      f(t->item[i].val, &t->item[i].val);
    }
}

void dovo_final_scan_young_roots(scanning_action f) {
  for (uintnat i = old; i < young; i++) {
    f(final_table[i].fun, &final_table[i].fun);
    f(final_table[i].val, &final_table[i].val);
  }
}

void dovo_final_scan_weak_roots(scanning_action f) {
  for (uintnat i = 0; i < old; i++) f(final_table[i].val, &final_table[i].val);
}

void dovo_final_empty_young(void) { old = young; }

Value dovo_final_register(Value f, Value v) {
  if (!Is_block(v) || !Is_in_heap_or_young(v)) dovo_invalid_argument("Gc.finalise");
  if (young >= final_size) {
    if (final_table == nullptr) {
      uintnat n = 30;
      final_table = (Final*)dovo_stat_alloc(n * sizeof(Final));
      final_size = n;
    } else {
      uintnat n = final_size * 2;
      final_table = (Final*)dovo_stat_resize(final_table, n * sizeof(Final));
      final_size = n;
    }
  }
  final_table[young].fun = f;
  if (Tag_val(v) == Infix_tag) {
    final_table[young].offset = (intnat)Infix_offset_val(v);
    final_table[young].val = v - Infix_offset_val(v);
  } else {
    final_table[young].offset = 0;
    final_table[young].val = v;
  }
  ++young;
  return Val_unit;
}

Value dovo_final_release(Value unit) {
  running_finalisation_function = false;
  return Val_unit;
}

}  // extern "C"
