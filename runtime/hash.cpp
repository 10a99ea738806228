// Polymorphic hashing and the hash of variant labels. The mixing steps are
// shared with the compilers (common/hash.h); this file walks heap values.
//
// The walk visits a value, then the fields of a structured block from the
// last to the first, depth first; an explicit stack replaces the recursion.
// It stops when the count of meaningful values or the limit of visited
// values goes negative.
#include <stdlib.h>

#include "common/hash.h"
#include "runtime/gc_internal.h"

namespace {

struct HashState {
  uint32_t h;
  intnat count;
  intnat limit;
};

// The pending values of the walk; the limit bounds how many can ever be
// pushed, so the stack is sized from it.
struct HashStack {
  Value small[256];
  Value* base = small;
  intnat size = 256;
  intnat top = 0;
  bool push(Value v) {
    if (top == size) {
      intnat n = size * 2;
      Value* nb = (Value*)malloc(sizeof(Value) * n);
      if (nb == nullptr) return false;
      memcpy(nb, base, sizeof(Value) * top);
      if (base != small) free(base);
      base = nb;
      size = n;
    }
    base[top++] = v;
    return true;
  }
  void release() {
    if (base != small) free(base);
    base = small;
  }
};

// Mixes v into the state; pushes the fields of a structured block.
// Returns false when the walk must stop.
bool hash_visit(HashState& s, HashStack& st, Value v) {
  s.limit--;
  if (s.count < 0 || s.limit < 0) return false;
  for (;;) {
    if (Is_long(v)) {
      s.count--;
      s.h = Hash::mix_word(s.h, (uint32_t)Long_val(v));
      return true;
    }
    if (!Is_in_value_area(v)) {
      s.h = Hash::mix_word(s.h, (uint32_t)v);
      return true;
    }
    tag_t tag = Tag_val(v);
    switch (tag) {
      case String_tag:
        s.count--;
        s.h = Hash::mix_bytes(s.h, (const unsigned char*)String_val(v), dovo_string_length(v));
        return true;
      case Double_tag:
        s.count--;
        s.h = Hash::mix_double(s.h, Double_val(v));
        return true;
      case Double_array_tag:
        s.count--;
        s.h = Hash::mix_bytes(s.h, (const unsigned char*)v, Bosize_val(v));
        return true;
      case Abstract_tag:
        return true;
      case Infix_tag:
        v -= Infix_offset_val(v);
        s.limit--;
        if (s.count < 0 || s.limit < 0) return false;
        continue;
      case Forward_tag:
        v = Forward_val(v);
        continue;
      case Object_tag:
        s.count--;
        s.h = Hash::mix_word(s.h, (uint32_t)Oid_val(v));
        return true;
      case Custom_tag: {
        CustomOperations* ops = Custom_ops_val(v);
        if (ops->hash != nullptr) {
          s.count--;
          s.h = Hash::mix_word(s.h, (uint32_t)ops->hash(v));
        }
        return true;
      }
      default: {
        s.count--;
        s.h = Hash::mix_byte(s.h, tag);
        mlsize_t sz = Wosize_val(v);
        // Pushed first to last, so the last field is visited first; fields
        // beyond the remaining limit of visits are never reached.
        mlsize_t first = (intnat)sz > s.limit ? sz - (mlsize_t)s.limit : 0;
        for (mlsize_t i = first; i < sz; i++)
          if (!st.push(Field(v, i))) return false;
        return true;
      }
    }
  }
}

[[gnu::noinline]] uint32_t hash_walk(intnat count, intnat limit, Value obj) {
  HashState s = {0, count, limit};
  HashStack st;
  if (!st.push(obj)) return 0;
  while (st.top > 0) {
    Value v = st.base[--st.top];
    if (!hash_visit(s, st, v)) break;
  }
  st.release();
  return s.h;
}

}  // namespace

extern "C" {

Value dovo_hash_univ_param(Value count, Value limit, Value obj) {
  // An integer key, the commonest, is the walk's first and only visit: it
  // is mixed here without setting up the walk's stack.
  if (Is_long(obj) && Long_val(count) >= 0 && Long_val(limit) >= 1)
    return Val_long(Hash::finish(Hash::mix_word(0, (uint32_t)Long_val(obj))));
  return Val_long(Hash::finish(hash_walk(Long_val(count), Long_val(limit), obj)));
}

Value dovo_hash_variant(const char* tag) { return Val_long(Hash::hash_variant(tag)); }

}  // extern "C"
