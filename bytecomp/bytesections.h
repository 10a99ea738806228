// Bytesections: the section table and trailer of bytecode executables.
//
// An executable is an optional launcher header, the sections back to back,
// the table (per section its 4-character name and its 32-bit big-endian
// length, in file order), the section count (32-bit big-endian) and the
// magic number "Dovo1999X008". The writer records each section's length as
// it ends; the reader finds a section by walking back from the table.
#pragma once

#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "utils/marshal.h"

namespace Bytesections {

struct Bad_magic_number : std::exception {
  const char* what() const noexcept override { return "Bytesections.Bad_magic_number"; }
};

// Writing.
void init_record(std::FILE* oc);
void record(std::FILE* oc, const std::string& name);
void write_toc_and_trailer(std::FILE* oc);

// Reading: Bad_magic_number for another trailer, or a table that does not
// fit in the file; Not_found for a missing section.
void read_toc(std::FILE* ic);
std::vector<std::pair<std::string, uint32_t>> toc();
// Positions ic at the start of the named section (the last of that name)
// and returns its length.
uint32_t seek_section(std::FILE* ic, const std::string& name);
std::string read_section_string(std::FILE* ic, const std::string& name);
// The section read as one marshalled value (Marshal::Error when it is not).
Marshal::value read_section_value(std::FILE* ic, const std::string& name, Marshal::heap& h);
// The offset where the first section starts (the end of the header).
long pos_first_section(std::FILE* ic);

}  // namespace Bytesections
