// Zvo_format: what a bytecode object file (".zvo") and a bytecode library
// (".zva") hold, and their byte layouts.
//
// A ".zvo" is the magic number "Dovo1999O006", the offset of the descriptor
// (32-bit big-endian), the unit's code from offset 16 (little-endian words,
// relocated slots holding 0), its debug events with "-g", then the
// compilation_unit as marshalled data. A ".zva" is "Dovo1999A007", the
// offset of its descriptor, the units' code and events copied back to back,
// then the library as marshalled data.
//
// The codec turns the records into the generic marshal tree and back. The
// reader trusts nothing: every shape is checked as the tree is taken apart
// (Marshal::Error on a mismatch), and read_unit and read_library also check
// that each unit's code, events and relocation slots lie inside the file
// they came from, so no later reader can seek or patch out of bounds.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "bytecomp/lambda.h"
#include "typing/types/ident.h"
#include "utils/marshal.h"

namespace Zvo_format {

enum class reloc_tag { Reloc_literal, Reloc_getglobal, Reloc_setglobal, Reloc_primitive };

struct reloc_info {
  reloc_tag tag;
  Lambda::constant cst = nullptr;      // Reloc_literal
  Ident::t* id = nullptr;              // Reloc_getglobal, Reloc_setglobal
  const std::string* prim = nullptr;   // Reloc_primitive
};

struct compilation_unit {
  std::string cu_name;
  int32_t cu_pos = 0;
  int32_t cu_codesize = 0;
  std::vector<std::pair<reloc_info, int32_t>> cu_reloc;  // in code order
  std::vector<std::pair<std::string, std::string>> cu_imports;
  std::vector<std::string> cu_primitives;
  bool cu_force_link = false;
  int32_t cu_debug = 0;
  int32_t cu_debugsize = 0;
};

struct library {
  std::vector<compilation_unit> lib_units;
  bool lib_custom = false;
  std::vector<std::string> lib_ccobjs;
  std::vector<std::string> lib_ccopts;
  std::vector<std::string> lib_dllibs;
};

// The marshal trees of the records.
Marshal::value encode_constant(Marshal::heap& h, Lambda::constant c);
Marshal::value encode_ident(Marshal::heap& h, const Ident::t* id);
Marshal::value encode_unit(Marshal::heap& h, const compilation_unit& cu);
Marshal::value encode_library(Marshal::heap& h, const library& lib);
Lambda::constant decode_constant(Marshal::value v);
Ident::t* decode_ident(Marshal::value v);
compilation_unit decode_unit(Marshal::value v);
library decode_library(Marshal::value v);

// The kind of a compiled file by its first 12 bytes.
enum class file_kind { Object, Library, Other };
// Reads the magic number at the start of ic (Other when the file is
// shorter than a magic number).
file_kind read_kind(std::FILE* ic);

// Raised by the readers for a file that holds no well-formed descriptor:
// cut short, a bad offset, a malformed marshalled value, or a unit whose
// code, events or relocations fall outside the file. Each caller reports it
// as "not a bytecode object file" in its own words.
struct Bad_file : std::exception {
  const char* what() const noexcept override { return "Zvo_format.Bad_file"; }
};

// After read_kind: the offset word, then the descriptor; both check the
// units against the file's size.
compilation_unit read_unit(std::FILE* ic);
library read_library(std::FILE* ic);

// Writes the descriptor's offset as 32-bit big-endian at pos, then returns
// to the end of the file.
void patch_offset(std::FILE* oc, long pos, uint32_t value);
// Writes n as 32-bit big-endian at the current position.
void output_binary_int(std::FILE* oc, uint32_t n);

}  // namespace Zvo_format
