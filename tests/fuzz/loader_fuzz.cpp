// Fuzz target for the loader of bytecode executables: the trailer, the
// section table, the sections of names, the header of the global data and
// the check of the code (empty code included) must reject any input
// cleanly.

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include "runtime/dovo/interp.h"
#include "runtime/dovo/prims.h"
#include "runtime/exec_file.h"

namespace {

bool init() {
  dovo_run_bytecode(nullptr, 0);  // publishes the threading table
  static c_primitive prims[249];
  dovo_prim_table.size = 249;
  dovo_prim_table.capacity = 249;
  dovo_prim_table.contents = (void**)prims;
  return true;
}

void walk_names(int fd, const Exec_file::Table* table, const char* name) {
  int32_t len = Exec_file::find_section(fd, table, name);
  if (len <= 0 || len > (1 << 20)) return;
  char* data = (char*)malloc(len + 1);
  if (read(fd, data, len) == len) {
    data[len] = '\0';
    for (char* p = data; *p != '\0'; p += strlen(p) + 1) {
    }
  }
  free(data);
}

// A global data block of 64 integer slots, built outside the heap (the
// check only reads its header and fields).
Value fake_global_data() {
  static Value words[65];
  words[0] = Make_header(64, 0, Dovo_black);
  for (int i = 1; i <= 64; i++) words[i] = Val_int(0);
  return (Value)&words[1];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = init();
  (void)ready;
  int fd = memfd_create("executable", 0);
  if (fd < 0) return 0;
  if (write(fd, data, size) == (ssize_t)size) {
    Exec_file::Table table;
    if (Exec_file::check_trailer(fd, &table) && Exec_file::load_section_table(fd, &table)) {
      walk_names(fd, &table, "PRIM");
      walk_names(fd, &table, "DLLS");
      walk_names(fd, &table, "DLPT");
      int32_t data_len = Exec_file::find_section(fd, &table, "DATA");
      if (data_len >= 0) Exec_file::check_data_header(fd, data_len);
      int32_t len = Exec_file::find_section(fd, &table, "CODE");
      if (len >= 0 && len % 4 == 0 && len <= (1 << 20)) {
        code_t code = (code_t)malloc(len > 0 ? len : 1);
        char error[160];
        if (read(fd, code, len) == len) dovo_prepare_code(code, len, fake_global_data(), error);
        free(code);
      }
    }
    Exec_file::free_table(&table);
  }
  close(fd);
  return 0;
}
