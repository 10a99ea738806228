// Start-up of the bytecode runtime: the launcher's entry, the entry for
// bytecode held in memory, and the loader's services to other modules.
#pragma once

#include "runtime/dovo/mlvalues.h"

DOVO_BEGIN_DECLS

// The launcher's entry: argv is the process's null-terminated argument
// vector. Returns when the program reaches STOP.
void dovo_main(char** argv);
// Runs bytecode that a C program holds in memory, with the built-in
// primitives only.
void dovo_startup_code(code_t code, asize_t code_size, char* data, asize_t data_size,
                       char* section_table, asize_t section_table_size, char** argv);

void dovo_init_atom_table(void);

// The search path of C-stub DLLs ("-I" directories come first) and the
// primitive table built from the PRIM, DLPT and DLLS sections.
void dovo_ext_table_init(void);
void dovo_ext_table_add_path(char* dir);
void dovo_build_primitive_table(char* lib_path, char* libs, char* req_prims);
void dovo_build_builtin_primitive_table(void);

// The DLLs loaded at start-up, in load order.
int dovo_loaded_shared_lib_count(void);
void* dovo_loaded_shared_lib(int i);

// The name of the executable found at start-up (null before).
const char* dovo_executable_name_at_startup(void);

DOVO_END_DECLS
