// Bytelink: the bytecode linker. It decides which library members a
// program needs, checks that its units agree on the interfaces they were
// compiled against, relocates and concatenates their code, and writes a
// bytecode executable, a custom-runtime executable ("-custom") or a C file
// holding the program compiled to an object ("-output-obj").
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "bytecomp/symtable.h"
#include "bytecomp/zvo_format.h"
#include "utils/format.h"

namespace Bytelink {

enum class error_tag {
  File_not_found, Not_an_object_file, Symbol_error, Inconsistent_import, Custom_runtime, File_exists,
  Cannot_open_dll
};

struct error {
  error_tag tag;
  std::string a, b, c;  // the names the case carries, in its order
  Symtable::error sym;  // Symbol_error
  error(error_tag t, std::string a_ = {}, std::string b_ = {}, std::string c_ = {},
        Symtable::error s = {Symtable::error_tag::Undefined_global, {}})
      : tag(t), a(std::move(a_)), b(std::move(b_)), c(std::move(c_)), sym(std::move(s)) {}
};

struct Error : std::exception {
  error err;
  explicit Error(error e) : err(std::move(e)) {}
  const char* what() const noexcept override { return "Bytelink.Error"; }
};

void print_error(Format::formatter& ppf, const error& e);

// Links the object files (command-line order) into the output.
void link(const std::vector<std::string>& objfiles, const std::string& output_name);

// Enters the unit's imports in the interface table; an import recorded
// with another digest is Inconsistent_import (interface, this file, the
// file that recorded it).
void check_consistency(const std::string& file_name, const Zvo_format::compilation_unit& cu);
// The interface table's (name, digest) pairs: the CRCS section.
std::vector<std::pair<std::string, std::string>> extract_crc_interfaces();
// Empties the interface table.
void reset();

}  // namespace Bytelink
