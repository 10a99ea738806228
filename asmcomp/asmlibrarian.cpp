// The native librarian: the units are read and checked against each other
// as the linker checks them, then the description and the archive are
// written; a failure removes both.
#include "asmcomp/asmlibrarian.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "asmcomp/asmlink.h"
#include "asmcomp/compilenv.h"
#include "utils/ccomp.h"
#include "utils/clflags.h"
#include "utils/config.h"
#include "utils/filename.h"
#include "utils/misc.h"

namespace Asmlibrarian {

namespace {

struct unit_file {
  std::string given;   // the name on the command line
  std::string object;  // the object file beside the found description
  Compilenv::unit_infos* info;
  Digest::t digest;
};

unit_file read_info(const std::string& name) {
  std::string found;
  try {
    found = Misc::find_in_path(Config::load_path, name);
  } catch (const Not_found&) {
    throw Error({error_tag::File_not_found, name});
  }
  auto [info, digest] = Compilenv::read_unit_info(found);
  info->ui_force_link = Clflags::link_everything;
  // A library carries no approximation, hence no inlinable body.
  info->ui_approx = nullptr;
  return {name, Misc::chop_extension_if_any(found) + Config::ext_obj, info, digest};
}

void write_library(const std::string& lib_name, const std::string& archive_name,
                   const std::vector<std::string>& files) {
  std::vector<unit_file> units;
  for (const std::string& f : files) units.push_back(read_info(f));
  for (const unit_file& u : units) Asmlink::check_consistency(u.given, *u.info, u.digest);
  Compilenv::library_infos lib;
  std::vector<std::string> objects;
  for (const unit_file& u : units) {
    lib.lib_units.emplace_back(u.info, u.digest);
    objects.push_back(u.object);
  }
  lib.lib_ccobjs = Clflags::ccobjs;
  lib.lib_ccopts = Clflags::ccopts;
  std::string bytes = Config::zvxa_magic_number + Compilenv::marshal_library_infos(lib);
  std::FILE* oc = std::fopen(Filename::to_native(lib_name).c_str(), "wb");
  if (oc == nullptr) throw std::system_error(errno, std::generic_category(), lib_name);
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), oc) == bytes.size();
  ok = std::fclose(oc) == 0 && ok;
  if (!ok) throw std::system_error(errno != 0 ? errno : EIO, std::generic_category(), lib_name);
  if (Ccomp::create_archive(archive_name, objects) != 0) throw Error({error_tag::Archiver_error, archive_name});
}

}  // namespace

void create_archive(const std::vector<std::string>& files, const std::string& lib_name) {
  std::string archive_name = Misc::chop_extension_if_any(lib_name) + Config::ext_lib;
  try {
    write_library(lib_name, archive_name, files);
  } catch (...) {
    Misc::remove_file(lib_name);
    Misc::remove_file(archive_name);
    throw;
  }
}

void print_error(Format::formatter& ppf, const error& e) {
  switch (e.tag) {
    case error_tag::File_not_found: Format::fprintf(ppf, "Cannot find file %s", e.name); return;
    case error_tag::Archiver_error: Format::fprintf(ppf, "Error while creating the library %s", e.name); return;
  }
}

}  // namespace Asmlibrarian
