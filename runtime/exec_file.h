// The trailer and the section table of a bytecode executable.
//
// The file ends with the section count (32-bit big-endian) and the 12-byte
// magic number; the table of (4-byte name, 32-bit big-endian length) entries
// lies just before, and the sections lie back to back before the table.
// Nothing here trusts the file: the count must fit in the file, the lengths
// and their sum in the space before the table.
#pragma once

#include <stdint.h>

#include "common/magic.h"

namespace Exec_file {

inline constexpr char magic[] = VIRLA_EXEC_MAGIC;
inline constexpr unsigned trailer_size = 16;

struct Section {
  char name[4];
  uint32_t len;
};

struct Table {
  uint32_t num_sections = 0;
  Section* section = nullptr;  // malloc'd by load_section_table
};

// Reads the trailer; false when the file is not a bytecode executable (too
// short, another magic, or a section count that cannot fit in the file).
bool check_trailer(int fd, Table* table);
// Reads and checks the section table; false on a short read or when the
// sections cannot fit before the table.
bool load_section_table(int fd, Table* table);
// Positions fd at the start of the last section of that name and returns its
// length, or -1 when there is none.
int32_t find_section(int fd, const Table* table, const char* name);
void free_table(Table* table);
// With fd at the start of a section of len bytes that holds marshalled
// data: whether its header fits the section (the magic number, a data
// length within the section, and no more words than the data can make:
// each byte rebuilds at most three). The file is left where it was.
bool check_data_header(int fd, int32_t len);

}  // namespace Exec_file
