// Custom blocks and the registries of their operations records.
#include "runtime/gc_internal.h"

namespace {

// Allocates custom blocks and keeps two linked lists of operations records: one filled by
// registration and searched by identifier, the other filled on demand and searched by finaliser
// address. Entries are never removed here, so a registered record must stay valid.
struct OpsList {
  CustomOperations* ops;
  OpsList* next;
};

OpsList* custom_ops_table = nullptr;
OpsList* custom_ops_final_table = nullptr;

}  // namespace

extern "C" {

Value dovo_alloc_custom(CustomOperations* ops, uintnat bytes, mlsize_t mem, mlsize_t max) {
  // Rounds the payload up to whole words and adds one for the operations pointer: with 4-byte
  // words, 5 bytes give 1 + 8 / 4 = 3.
  mlsize_t wosize = 1 + (bytes + sizeof(Value) - 1) / sizeof(Value);
  // A finaliser forces even a small block into the major heap; mem and max go unused on this path.
  if (ops->finalize == nullptr && wosize <= Max_young_wosize) {
    Value result = dovo_alloc_small(wosize, Custom_tag);
    Custom_ops_val(result) = ops;
    return result;
  }
  Value result = dovo_alloc_shr(wosize, Custom_tag);
  Custom_ops_val(result) = ops;
  dovo_adjust_gc_speed(mem, max);
  return dovo_check_urgent_gc(result);
}

Value dovo_alloc_final(mlsize_t words, void (*finalize)(Value), mlsize_t mem, mlsize_t max) {
  return dovo_alloc_custom(dovo_final_custom_operations(finalize), words * sizeof(Value), mem, max);
}

void dovo_register_custom_operations(CustomOperations* ops) {
  OpsList* l = (OpsList*)dovo_stat_alloc(sizeof(OpsList));
  l->ops = ops;
  // Pushed at the front, so a later record with the same identifier hides the earlier one from
  // lookups.
  l->next = custom_ops_table;
  custom_ops_table = l;
}

CustomOperations* dovo_find_custom_operations(const char* ident) {
  for (OpsList* l = custom_ops_table; l != nullptr; l = l->next)
    if (strcmp(l->ops->identifier, ident) == 0) return l->ops;
  return nullptr;
}

CustomOperations* dovo_final_custom_operations(void (*fn)(Value)) {
  for (OpsList* l = custom_ops_final_table; l != nullptr; l = l->next)
    if (l->ops->finalize == fn) return l->ops;
  CustomOperations* ops = (CustomOperations*)dovo_stat_alloc(sizeof(CustomOperations));
  ops->identifier = "_final";
  ops->finalize = fn;
  // With a null compare, structural comparison of two such distinct blocks raises an
  // invalid-argument exception.
  ops->compare = nullptr;
  ops->hash = nullptr;
  ops->serialize = nullptr;
  ops->deserialize = nullptr;
  OpsList* l = (OpsList*)dovo_stat_alloc(sizeof(OpsList));
  l->ops = ops;
  l->next = custom_ops_final_table;
  custom_ops_final_table = l;
  return ops;
}

void dovo_init_custom_operations(void) {
  dovo_register_custom_operations(&dovo_int32_ops);
  dovo_register_custom_operations(&dovo_nativeint_ops);
  dovo_register_custom_operations(&dovo_int64_ops);
}

}  // extern "C"
