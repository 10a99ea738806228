// Polymorphic comparison.
//
// The walk compares two values with an explicit stack of pending field
// ranges, so it never recurses on the C stack. The first field of a block
// is compared at once and the rest is pushed; the last pending field of an
// entry is continued without a push, so lists compare with one entry per
// level of nesting. In partial mode a NaN or an unordered custom pair gives
// the special result `unordered`.
#include <string.h>
#include <stdlib.h>

#include "runtime/gc_internal.h"
#include "runtime/string_order.h"

namespace {

struct CompareItem {
  Value* v1;
  Value* v2;
  mlsize_t count;
};

constexpr intnat Stack_init = 256;
constexpr intnat Stack_limit = 1024 * 1024;
constexpr intnat Unordered = INT32_MIN;

CompareItem stack_init[Stack_init];
CompareItem* stack = stack_init;
CompareItem* stack_limit = stack_init + Stack_init;

void free_stack() {
  if (stack != stack_init) {
    free(stack);
    stack = stack_init;
    stack_limit = stack + Stack_init;
  }
}

[[noreturn]] void compare_fail(const char* msg) {
  free_stack();
  dovo_invalid_argument(msg);
}

CompareItem* grow_stack(CompareItem* sp) {
  intnat newsize = 2 * (stack_limit - stack);
  intnat sp_offset = sp - stack;
  CompareItem* newstack = nullptr;
  if (newsize < Stack_limit) {
    if (stack == stack_init) {
      newstack = (CompareItem*)malloc(sizeof(CompareItem) * newsize);
      if (newstack != nullptr) memcpy(newstack, stack_init, sizeof(CompareItem) * Stack_init);
    } else {
      newstack = (CompareItem*)realloc(stack, sizeof(CompareItem) * newsize);
    }
  }
  if (newstack == nullptr) {
    dovo_gc_message(0x04, "Stack overflow in structural comparison\n", 0);
    free_stack();
    dovo_raise_out_of_memory();
  }
  stack = newstack;
  stack_limit = newstack + newsize;
  return newstack + sp_offset;
}

// Orders two custom blocks whose operations records differ by their
// identifiers, so that a compare function never sees a block of another
// kind. Records with the same identifier (a kind registered again) are the
// same kind and still compare through the function.
int compare_custom_kinds(Value v1, Value v2) {
  return strcmp(Custom_ops_val(v1)->identifier, Custom_ops_val(v2)->identifier);
}

intnat compare_doubles(double d1, double d2, bool total, bool* next) {
  *next = false;
  if (d1 < d2) return -1;
  if (d1 > d2) return 1;
  if (d1 == d2) {
    *next = true;
    return 0;
  }
  if (!total) return Unordered;
  if (d1 == d1) return 1;
  if (d2 == d2) return -1;
  *next = true;
  return 0;
}

// Strings are the commonest keys of hash tables and association lists, so
// two strings of the heap compare here without setting up the walk. Their
// headers are read only once both are known to be heap blocks.
bool both_heap_strings(Value v1, Value v2) {
  return Is_block(v1) && Is_block(v2) && Is_in_heap_or_young(v1) && Is_in_heap_or_young(v2) &&
         Tag_val(v1) == String_tag && Tag_val(v2) == String_tag;
}

intnat do_compare_val(Value v1, Value v2, bool total) {
  CompareItem* sp = stack;
  for (;;) {
    bool go_next = false;
    if (v1 == v2 && total) {
      go_next = true;
    } else if (Is_long(v1)) {
      if (v1 == v2) {
        go_next = true;
      } else if (Is_long(v2)) {
        return Long_val(v1) - Long_val(v2);
      } else if (Is_in_value_area(v2) && Tag_val(v2) == Forward_tag) {
        v2 = Forward_val(v2);
        continue;
      } else {
        return -1;
      }
    } else if (Is_long(v2)) {
      if (Is_in_value_area(v1) && Tag_val(v1) == Forward_tag) {
        v1 = Forward_val(v1);
        continue;
      }
      return 1;
    } else if (!Is_in_value_area(v1) || !Is_in_value_area(v2)) {
      if (v1 == v2) {
        go_next = true;
      } else {
        return (intnat)((uintptr_t)v1 >> 1) - (intnat)((uintptr_t)v2 >> 1);
      }
    } else {
      tag_t t1 = Tag_val(v1), t2 = Tag_val(v2);
      if (t1 == Forward_tag) {
        v1 = Forward_val(v1);
        continue;
      }
      if (t2 == Forward_tag) {
        v2 = Forward_val(v2);
        continue;
      }
      if (t1 != t2) return (intnat)t1 - (intnat)t2;
      switch (t1) {
        case String_tag: {
          intnat r = dovo_strings::order(v1, v2);
          if (r != 0) return r;
          go_next = true;
          break;
        }
        case Double_tag: {
          intnat r = compare_doubles(Double_val(v1), Double_val(v2), total, &go_next);
          if (!go_next) return r;
          break;
        }
        case Double_array_tag: {
          mlsize_t sz1 = Wosize_val(v1) / Double_wosize, sz2 = Wosize_val(v2) / Double_wosize;
          if (sz1 != sz2) return (intnat)sz1 - (intnat)sz2;
          for (mlsize_t i = 0; i < sz1; i++) {
            bool eq;
            intnat r = compare_doubles(Double_field(v1, i), Double_field(v2, i), total, &eq);
            if (!eq) return r;
          }
          go_next = true;
          break;
        }
        case Abstract_tag:
          compare_fail("equal: abstract value");
        case Closure_tag:
        case Infix_tag:
          compare_fail("equal: functional value");
        case Object_tag: {
          intnat id1 = Oid_val(v1), id2 = Oid_val(v2);
          if (id1 != id2) return id1 - id2;
          go_next = true;
          break;
        }
        case Custom_tag: {
          CustomOperations* ops = Custom_ops_val(v1);
          if (ops->compare == nullptr) compare_fail("equal: abstract value");
          if (ops != Custom_ops_val(v2)) {
            int r = compare_custom_kinds(v1, v2);
            if (r != 0) return r < 0 ? -1 : 1;
          }
          dovo_compare_unordered = 0;
          int res = ops->compare(v1, v2);
          if (dovo_compare_unordered && !total) return Unordered;
          if (res != 0) return res;
          go_next = true;
          break;
        }
        default: {
          mlsize_t sz1 = Wosize_val(v1), sz2 = Wosize_val(v2);
          if (sz1 != sz2) return (intnat)sz1 - (intnat)sz2;
          if (sz1 == 0) {
            go_next = true;
            break;
          }
          if (sz1 >= 2) {
            if (++sp >= stack_limit) sp = grow_stack(sp);
            sp->v1 = &Field(v1, 1);
            sp->v2 = &Field(v2, 1);
            sp->count = sz1 - 1;
          }
          v1 = Field(v1, 0);
          v2 = Field(v2, 0);
          continue;
        }
      }
    }
    if (!go_next) continue;
    if (sp == stack) return 0;
    v1 = *sp->v1++;
    v2 = *sp->v2++;
    if (--sp->count == 0) sp--;
  }
}

[[gnu::noinline]] intnat compare_blocks(Value v1, Value v2, bool total) {
  if (both_heap_strings(v1, v2)) return dovo_strings::order(v1, v2);
  intnat res = do_compare_val(v1, v2, total);
  free_stack();
  return res;
}

// Two integers, the commonest keys, order by their difference as the walk
// would, without the call that sets the walk up.
inline intnat compare_val(Value v1, Value v2, bool total) {
  if (Is_long(v1) && Is_long(v2)) return Long_val(v1) - Long_val(v2);
  return compare_blocks(v1, v2, total);
}

}  // namespace

extern "C" {

int dovo_compare_unordered = 0;

Value dovo_compare(Value v1, Value v2) {
  intnat res = compare_val(v1, v2, true);
  return res < 0 ? Val_int(-1) : res > 0 ? Val_int(1) : Val_int(0);
}

Value dovo_equal(Value v1, Value v2) { return Val_bool(compare_val(v1, v2, false) == 0); }
Value dovo_notequal(Value v1, Value v2) { return Val_bool(compare_val(v1, v2, false) != 0); }
Value dovo_lessthan(Value v1, Value v2) {
  intnat r = compare_val(v1, v2, false);
  return Val_bool(r < 0 && r != Unordered);
}
Value dovo_lessequal(Value v1, Value v2) {
  intnat r = compare_val(v1, v2, false);
  return Val_bool(r <= 0 && r != Unordered);
}
Value dovo_greaterthan(Value v1, Value v2) { return Val_bool(compare_val(v1, v2, false) > 0); }
Value dovo_greaterequal(Value v1, Value v2) { return Val_bool(compare_val(v1, v2, false) >= 0); }

}  // extern "C"
