// The table of C primitives that bytecode calls by number.
#pragma once

#include "runtime/dovo/mlvalues.h"

DOVO_BEGIN_DECLS

typedef Value (*c_primitive)();

// A growable table of pointers.
typedef struct PtrTable {
  int size;
  int capacity;
  void** contents;
} PtrTable;

void dovo_ptr_table_init(PtrTable* tbl, int init_capa);
int dovo_ptr_table_add(PtrTable* tbl, void* data);
void dovo_ptr_table_free(PtrTable* tbl, int free_entries);

// Indexed by primitive number: the functions the executable's PRIM section
// names, resolved at start-up.
extern PtrTable dovo_prim_table;

// The built-in primitives, in their numbering order, ended by null entries.
extern const c_primitive dovo_builtin_cprim[];
extern const char* const dovo_names_of_builtin_cprim[];

DOVO_END_DECLS
