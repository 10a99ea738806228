// Symtable: the numbering of a linked program's globals (the global block of
// each unit, the predefined exceptions, the literal constants the code
// cannot build inline) and of its C primitives; the patching of those
// numbers into relocated code; and the DATA, SYMB and PRIM contents of the
// executable.
//
// Globals and primitives are numbered from 0 in order of first entry. The
// primitive table starts from the runtime's 249 built-in names, a
// "-use-prims" file, or the "-p" listing of a "-use-runtime" runtime; a
// name listed twice keeps its first number, so that the position of each
// name in the PRIM section is its number.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bytecomp/zvo_format.h"
#include "utils/format.h"
#include "utils/marshal.h"

namespace Symtable {

enum class error_tag { Undefined_global, Unavailable_primitive, Wrong_vm, Uninitialized_global };

struct error {
  error_tag tag;
  std::string name;
};

struct Error : std::exception {
  error err;
  explicit Error(error e) : err(std::move(e)) {}
  const char* what() const noexcept override { return "Symtable.Error"; }
};

void print_error(Format::formatter& ppf, const error& e);

// Resets the tables for one link: slots 0-12 for the predefined exceptions,
// the primitive table from its source.
void init();

// Writes the numbers into the relocated slots of a unit's code.
void patch_code(std::string& code, const std::vector<std::pair<Zvo_format::reloc_info, int32_t>>& relocs);

// Numbers a declared primitive (names starting with "%" are not C
// primitives).
void ensure_primitive(const std::string& name);

// The initial global data: one array of the globals (literals translated),
// as marshalled bytes. The literal table is emptied.
std::string global_data_bytes();
// The global table as the SYMB section holds it.
Marshal::value global_map(Marshal::heap& h);
// The primitive names in number order, each followed by a 0 byte.
std::string primitive_names_block();
// The C source of the primitive table of a custom runtime.
void write_primitive_table_source(std::FILE* oc);

// The number of globals given so far (for tests).
int32_t global_count();

}  // namespace Symtable
