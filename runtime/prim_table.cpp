// The primitive table: the built-in primitives, and the resolution of the
// names an executable's PRIM section lists against them and against the
// C-stub DLLs its DLLS section names.

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "runtime/dovo/fail.h"
#include "runtime/dovo/gc.h"
#include "runtime/dovo/memory.h"
#include "runtime/dovo/prims.h"
#include "runtime/dovo/startup.h"
#include "runtime/dovo/sys.h"
#include "platform/rt_fd.h"

// ---- Growable pointer tables -----------------------------------------------

void dovo_ptr_table_init(PtrTable* tbl, int init_capa) {
  // init_capa must be above 0, because growth doubles the capacity and 0 would stay 0.
  tbl->size = 0;
  tbl->capacity = init_capa;
  tbl->contents = (void**)dovo_stat_alloc(sizeof(void*) * init_capa);
}

// Returns the index of the new entry. Growth may move contents, so keep indexes rather than
// pointers into the array; a full table of 8 grows to 16.
int dovo_ptr_table_add(PtrTable* tbl, void* data) {
  if (tbl->size >= tbl->capacity) {
    tbl->capacity *= 2;
    tbl->contents = (void**)dovo_stat_resize(tbl->contents, sizeof(void*) * tbl->capacity);
  }
  int res = tbl->size;
  tbl->contents[res] = data;
  tbl->size++;
  return res;
}

// The entries are freed only on request, for tables that own them. size and contents are left as
// they were, so the table needs dovo_ptr_table_init before it is used again.
void dovo_ptr_table_free(PtrTable* tbl, int free_entries) {
  if (free_entries)
    for (int i = 0; i < tbl->size; i++) dovo_stat_free(tbl->contents[i]);
  dovo_stat_free(tbl->contents);
}

namespace {

// Holds borrowed pointers into the argument strings, sections and configuration text, so these
// buffers must outlive the table.
PtrTable shared_libs_path;  // directories searched for C-stub DLLs
PtrTable shared_libs;       // handles of the DLLs loaded at start-up
bool path_ready = false;

// Entries are appended in call order, so a primitive's index is its position in the list it was
// resolved from.
void add_primitive(c_primitive f) {
  dovo_ptr_table_add(&dovo_prim_table, (void*)f);
}

// Adds each name of a NUL-separated list that ends at an empty name.
void add_names(PtrTable* tbl, char* names) {
  if (names == nullptr) return;
  for (char* p = names; *p != '\0'; p += strlen(p) + 1) dovo_ptr_table_add(tbl, p);
}

// Adds the directories of a ';'-separated list (the buffer is kept).
void add_path_list(PtrTable* tbl, char* list) {
  if (list == nullptr) return;
  // Cuts the list in place by writing NUL over each ';'. Empty parts are skipped: "a;;b" adds "a"
  // and "b".
  for (char* p = list;;) {
    char* q = strchr(p, ';');
    if (q != nullptr) *q = '\0';
    if (*p != '\0') dovo_ptr_table_add(tbl, p);
    if (q == nullptr) break;
    p = q + 1;
  }
}

// The loader configuration file: one directory per line.
char* read_loader_config() {
  // VIRLALIB wins over DOVOLIB, and the built-in directory serves when neither is set.
  const char* dir = getenv("VIRLALIB");
  if (dir == nullptr) dir = getenv("DOVOLIB");
  if (dir == nullptr) dir = VIRLA_STDLIB_DIR;
  // sizeof counts the literal's NUL, so this is the exact length of the joined path.
  size_t len = strlen(dir) + sizeof "/ld.conf";
  char* file = (char*)dovo_stat_alloc(len);
  snprintf(file, len, "%s/ld.conf", dir);
  char native[4096];
  struct stat st;
  // A missing configuration file is normal and yields null; one that exists but cannot be opened
  // or fully read is fatal.
  if (!Rt_fd::native_path(file, native, sizeof native) || stat(native, &st) == -1) {
    dovo_stat_free(file);
    return nullptr;
  }
  FILE* f = fopen(native, "rb");
  if (f == nullptr) dovo_fatal_error_arg("Fatal error: cannot read loader config file %s\n", file);
  char* config = (char*)dovo_stat_alloc(st.st_size + 1);
  size_t nread = fread(config, 1, st.st_size, f);
  if (nread != (size_t)st.st_size || ferror(f))
    dovo_fatal_error_arg("Fatal error: error while reading loader config file %s\n", file);
  fclose(f);
  config[nread] = '\0';
  // Text mode: CR LF reads as LF. Every line ended by LF is a directory,
  // empty ones included; a last line without LF counts when not empty.
  char* w = config;
  // The write position never passes the read position, so the text can be compacted in place.
  for (char* r = config; *r != '\0'; r++)
    if (!(r[0] == '\r' && r[1] == '\n')) *w++ = *r;
  *w = '\0';
  char* line = config;
  for (char* p = config; *p != '\0'; p++) {
    if (*p == '\n') {
      *p = '\0';
      dovo_ptr_table_add(&shared_libs_path, line);
      line = p + 1;
    }
  }
  if (*line != '\0') dovo_ptr_table_add(&shared_libs_path, line);
  dovo_stat_free(file);
  // The table entries point into this buffer, so the caller frees it only once the searches are
  // over.
  return config;
}

// Directories and names that native_path refuses count as absent, so the search moves on to the
// next directory.
bool is_regular_file(const char* name) {
  char native[4096];
  struct stat st;
  return Rt_fd::native_path(name, native, sizeof native) && stat(native, &st) == 0 &&
         S_ISREG(st.st_mode);
}

// The DLL name with ".dll" looked up along the search path; names with a
// directory part are used as they are.
char* search_dll(const char* name) {
  size_t len = strlen(name) + sizeof ".dll";
  char* dllname = (char*)dovo_stat_alloc(len);
  snprintf(dllname, len, "%s.dll", name);
  // No check is made that such a file exists; a bad path shows up when the DLL is opened.
  if (strchr(dllname, '/') != nullptr || strchr(dllname, '\\') != nullptr) return dllname;
  for (int i = 0; i < shared_libs_path.size; i++) {
    const char* dir = (const char*)shared_libs_path.contents[i];
    // The two extra bytes are the separator and the final NUL.
    size_t flen = strlen(dir) + 1 + strlen(dllname) + 1;
    char* full = (char*)dovo_stat_alloc(flen);
    snprintf(full, flen, "%s\\%s", dir, dllname);
    dovo_gc_log(0x100, "Searching %s\n", full);
    if (is_regular_file(full)) {
      dovo_stat_free(dllname);
      return full;
    }
    dovo_stat_free(full);
  }
  dovo_gc_log(0x100, "%s not found in search path\n", dllname);
  // The bare name still goes to dovo_shlib_open, so the loader has the last word on whether it can
  // be found.
  return dllname;
}

void open_shared_lib(const char* name) {
  char* realname = search_dll(name);
  dovo_gc_log(0x100, "Loading shared library %s\n", realname);
  void* handle = dovo_shlib_open(realname, 1);
  dovo_stat_free(realname);
  // A DLL that does not load ends the start-up. The message gives the name as listed, since
  // realname is already freed.
  if (handle == nullptr)
    dovo_fatal_error_arg2("Fatal error: cannot load shared library %s\n", name, "Reason: %s\n",
                          dovo_shlib_error());
  dovo_ptr_table_add(&shared_libs, handle);
}

// Built-in primitives come first, so a DLL cannot replace one by exporting the same name; among
// DLLs, the first loaded wins. The name and function arrays run in parallel.
c_primitive lookup_primitive(const char* name) {
  for (int i = 0; dovo_names_of_builtin_cprim[i] != nullptr; i++) {
    if (strcmp(name, dovo_names_of_builtin_cprim[i]) == 0) return dovo_builtin_cprim[i];
  }
  for (int i = 0; i < shared_libs.size; i++) {
    void* res = dovo_shlib_symbol(shared_libs.contents[i], name);
    if (res != nullptr) return (c_primitive)res;
  }
  return nullptr;
}

// Initialises once, so directories added from the command line before the primitive table is built
// are kept.
void ensure_path_table() {
  if (path_ready) return;
  path_ready = true;
  dovo_ptr_table_init(&shared_libs_path, 8);
}

}  // namespace

void dovo_ext_table_init(void) { ensure_path_table(); }

void dovo_ext_table_add_path(char* dir) {
  ensure_path_table();
  dovo_ptr_table_add(&shared_libs_path, dir);
}

// Directories are searched in the order they are added: those already in the table, then
// DOVO_LD_LIBRARY_PATH, lib_path and the configuration file. All must be in place before the first
// DLL is opened, and the DLLs before the primitives are looked up. Nothing of the three arguments
// is kept after the return, so the caller may free them.
void dovo_build_primitive_table(char* lib_path, char* libs, char* req_prims) {
  ensure_path_table();
  char* env_path = nullptr;
  if (const char* env = getenv("DOVO_LD_LIBRARY_PATH")) {
    // add_path_list writes into its argument, and the environment's own string must not be
    // changed.
    env_path = (char*)dovo_stat_alloc(strlen(env) + 1);
    strcpy(env_path, env);
    add_path_list(&shared_libs_path, env_path);
  }
  add_names(&shared_libs_path, lib_path);
  char* config = read_loader_config();
  dovo_ptr_table_init(&shared_libs, 8);
  if (libs != nullptr)
    for (char* p = libs; *p != '\0'; p += strlen(p) + 1) open_shared_lib(p);
  dovo_ptr_table_init(&dovo_prim_table, 384);
  for (char* p = req_prims; *p != '\0'; p += strlen(p) + 1) {
    c_primitive prim = lookup_primitive(p);
    // One unresolved name is fatal, because skipping it would shift the index of every later
    // primitive.
    if (prim == nullptr) dovo_fatal_error_arg("Fatal error: unknown C primitive `%s'\n", p);
    add_primitive(prim);
  }
  dovo_stat_free(env_path);
  dovo_stat_free(config);
  // Passes 0 because the entries belong to other buffers. Clearing path_ready lets a later call
  // set the table up afresh.
  dovo_ptr_table_free(&shared_libs_path, 0);
  path_ready = false;
}

// Takes every built-in in its own order and loads no DLLs, so a primitive's index equals its index
// in dovo_builtin_cprim.
void dovo_build_builtin_primitive_table(void) {
  dovo_ptr_table_init(&dovo_prim_table, 384);
  for (int i = 0; dovo_names_of_builtin_cprim[i] != nullptr; i++)
    add_primitive(dovo_builtin_cprim[i]);
}

int dovo_loaded_shared_lib_count(void) { return shared_libs.size; }
// i must be below dovo_loaded_shared_lib_count(); it is not checked here.
void* dovo_loaded_shared_lib(int i) { return shared_libs.contents[i]; }
