// Asmpackager: "virlaopt -pack", one compilation unit made of compiled
// units. The members (".zvx" units compiled with "-for-pack" naming the
// pack, or interface-only ".zvi" units) keep their code: the pack's object
// file is an archive of their objects and of a small pack unit that fills
// the pack's global block from the members' blocks, and its ".zvx" unites
// their descriptions.
#pragma once

#include <exception>
#include <string>
#include <vector>

#include "utils/format.h"

namespace Asmpackager {

enum class error_tag { Illegal_renaming, Forward_reference, Wrong_for_pack, Linking_error, File_not_found };

struct error {
  error_tag tag;
  std::string file;  // the member's file, or the name as given
  std::string name;  // the unit name, or the pack path (Wrong_for_pack)
};

struct Error : std::exception {
  error err;
  explicit Error(error e) : err(std::move(e)) {}
  const char* what() const noexcept override { return "Asmpackager.Error"; }
};

// Makes the pack described by target (a ".zvx" name) from the files, in
// order; ppf receives the back end's dumps. On failure neither target nor
// the pack's object file is left.
void package_files(Format::formatter& ppf, const std::vector<std::string>& files, const std::string& target);

void print_error(Format::formatter& ppf, const error& e);

}  // namespace Asmpackager
