// Bytelibrarian: "-a", building a bytecode library (".zva") from ".zvo" and
// ".zva" files in the order given, with the C-linking requirements of the
// libraries read and of the command line.
#pragma once

#include <string>
#include <vector>

#include "utils/format.h"

namespace Bytelibrarian {

enum class error_tag { File_not_found, Not_an_object_file };

struct error {
  error_tag tag;
  std::string name;
};

struct Error : std::exception {
  error err;
  explicit Error(error e) : err(std::move(e)) {}
  const char* what() const noexcept override { return "Bytelibrarian.Error"; }
};

void print_error(Format::formatter& ppf, const error& e);

// Writes the library; on any failure the partial file is removed.
void create_archive(const std::vector<std::string>& files, const std::string& lib_name);

}  // namespace Bytelibrarian
