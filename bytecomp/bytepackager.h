// Bytepackager: "-pack", merging compiled units into one object file whose
// unit holds them as sub-modules. The members' code is copied in, their
// references to one another are redirected to the qualified globals
// (target, a dot, member), and a short piece of code builds the pack's own
// global block from the members' globals.
#pragma once

#include <string>
#include <vector>

#include "typing/types/ident.h"
#include "utils/format.h"

namespace Bytepackager {

enum class error_tag { Forward_reference, Multiple_definition, Not_an_object_file, Illegal_renaming, File_not_found,
                       Implementation_required };

struct error {
  error_tag tag;
  std::string file;
  std::string name;  // the identifier's name, the unit name found, or the item needing code
};

struct Error : std::exception {
  error err;
  explicit Error(error e) : err(std::move(e)) {}
  const char* what() const noexcept override { return "Bytepackager.Error"; }
};

void print_error(Format::formatter& ppf, const error& e);

// Packs the member files (command-line order) into the target object file;
// any failure after the members are found removes the target.
void package_files(const std::vector<std::string>& files, const std::string& targetfile);

}  // namespace Bytepackager
