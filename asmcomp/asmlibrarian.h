// Asmlibrarian: "virlaopt -a", a native library made of compiled units. It
// writes two files side by side: the ".zvxa" description (the magic, then
// the marshalled Compilenv::library_infos: every unit's description and
// digest, with its approximation dropped and its forced-link flag set from
// "-linkall", and the C objects and options of the command line) and the
// C archive of the units' object files, of the same stem with ".lib".
#pragma once

#include <exception>
#include <string>
#include <vector>

#include "utils/format.h"

namespace Asmlibrarian {

enum class error_tag { File_not_found, Archiver_error };

struct error {
  error_tag tag;
  std::string name;  // the file as given, or the archive's name
};

struct Error : std::exception {
  error err;
  explicit Error(error e) : err(std::move(e)) {}
  const char* what() const noexcept override { return "Asmlibrarian.Error"; }
};

// Writes lib_name and its archive from the ".zvx" files, in order. On any
// failure neither file is left behind.
void create_archive(const std::vector<std::string>& files, const std::string& lib_name);

void print_error(Format::formatter& ppf, const error& e);

}  // namespace Asmlibrarian
