// Fuzz target of the memory manager: the input is a program of allocation,
// store, weak, finalisation and collection operations over a table of root
// slots. The heap verifier runs after every collection, and a logical
// snapshot of the roots must survive every collection unchanged.
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "runtime/dovo/hash.h"
#include "tests/unit/runtime_gc/support.h"

namespace {

constexpr int Slots = 32;
Value slots[Slots];
Value weak = Val_unit;
Value final_fn = Val_unit;
bool ready = false;

Value on_final(Value closure, Value v) { return Val_unit; }

struct Input {
  const uint8_t* p;
  size_t n;
  bool more() const { return n > 0; }
  unsigned next() {
    if (n == 0) return 0;
    n--;
    return *p++;
  }
};

bool mutable_block(Value v) {
  return Is_block(v) && Is_in_value_area(v) && Wosize_val(v) > 0 && Tag_val(v) < Lazy_tag;
}

std::string snap() {
  std::string s;
  for (int i = 0; i < Slots; i++) s += GcTest::snapshot(slots[i]) + ";";
  return s;
}

void collect(unsigned kind, unsigned amount) {
  std::string before = snap();
  switch (kind % 5) {
    case 0: dovo_gc_minor(Val_unit); break;
    case 1: dovo_gc_major_slice(Val_int(amount * 64)); break;
    case 2: dovo_gc_major(Val_unit); break;
    case 3: dovo_gc_full_major(Val_unit); break;
    default: dovo_gc_compaction(Val_unit); break;
  }
  if (snap() != before) abort();
}

void step(Input& in) {
  unsigned op = in.next() % 14;
  unsigned a = in.next() % Slots, b = in.next() % Slots, x = in.next();
  Value v;
  switch (op) {
    case 0:
      v = dovo_alloc(1 + x % 8, x % 4);
      for (mlsize_t i = 0; i < Wosize_val(v); i++) Field(v, i) = Val_int((intnat)i);
      slots[a] = v;
      break;
    case 1:
      v = dovo_alloc_string(x % 40);
      memset(String_val(v), 'a' + b % 26, x % 40);
      slots[a] = v;
      break;
    case 2: slots[a] = dovo_copy_double((double)x); break;
    case 3:
      v = dovo_alloc(257 + x, 0);
      for (mlsize_t i = 0; i < Wosize_val(v); i++) Field(v, i) = Val_int(0);
      slots[a] = v;
      break;
    case 4:
      if (mutable_block(slots[a])) dovo_modify(&Field(slots[a], x % Wosize_val(slots[a])), slots[b]);
      break;
    case 5:
      if (mutable_block(slots[a]) && mutable_block(slots[b])) {
        Value* from = &Field(slots[a], x % Wosize_val(slots[a]));
        dovo_modify(&Field(slots[b], x % Wosize_val(slots[b])), *from);
        dovo_modify(from, Val_int(0));
      }
      break;
    case 6: {
      v = dovo_alloc_small(1, Forward_tag);
      Field(v, 0) = slots[b];
      slots[a] = v;
      break;
    }
    case 7:
      if (Is_block(slots[b])) {
        v = dovo_alloc_small(1, 0);
        Field(v, 0) = slots[b];
        dovo_weak_set(weak, Val_int(a), v);
      }
      break;
    case 8:
      if (Is_block(slots[a]) && Is_in_heap_or_young(slots[a])) dovo_final_register(final_fn, slots[a]);
      break;
    case 9: slots[a] = Val_int((intnat)x); break;
    case 10:
      // Two closures in one block; the slot may hold the inner one.
      v = dovo_alloc_small(4, Closure_tag);
      Field(v, 0) = Val_int(1);
      Field(v, 1) = (Value)Make_header(2, Infix_tag, Dovo_white);
      Field(v, 2) = Val_int(2);
      Field(v, 3) = slots[b];
      slots[a] = x % 2 ? v + 2 * (Value)sizeof(Value) : v;
      break;
    case 11:
      // Hashing is bounded whatever the graph (comparison is not: cyclic
      // values may compare forever, so it stays out of this target).
      dovo_hash_univ_param(Val_int(10), Val_int(100), slots[a]);
      break;
    default: collect(x, b); break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!ready) {
    ready = true;
    GcTest::init();
    dovo_gc_check = 1;
    for (int i = 0; i < Slots; i++) {
      slots[i] = Val_unit;
      dovo_register_global_root(&slots[i]);
    }
    dovo_register_global_root(&weak);
    dovo_register_global_root(&final_fn);
    weak = dovo_weak_create(Val_int(Slots));
    final_fn = GcTest::make_closure(on_final, Val_unit);
  }
  Input in = {data, size};
  while (in.more()) step(in);
  collect(3, 0);
  for (int i = 0; i < Slots; i++) slots[i] = Val_unit;
  return 0;
}
