// Asmlink: the native linker. It turns compiled units (".zvx" descriptions
// with their object files) into an executable, or with "-output-obj" into
// one object file: it decides which units are linked, checks that they agree
// on the digests of the interfaces and implementations they use, generates
// and assembles the start-up unit (the initialiser chain, the generic
// application, currying and send functions of the program, the predefined
// exceptions and the tables the native runtime reads) and runs the C linker
// with the native runtime library "libasmrun.lib".
#pragma once

#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "asmcomp/compilenv.h"
#include "utils/digest.h"
#include "utils/format.h"

namespace Asmlink {

enum class error_tag {
  File_not_found,
  Not_an_object_file,
  Missing_implementations,
  Inconsistent_interface,
  Inconsistent_implementation,
  Assembler_error,
  Linking_error,
  Multiple_definition,
  Missing_zvx,
  Output_is_input,  // a: the output file, b: the input it names
};

struct error {
  error_tag tag;
  std::string a, b, c;  // the strings of the constructor, in order
  // Missing_implementations: (unit, the places that reference it).
  std::vector<std::pair<std::string, std::vector<std::string>>> missing;
};

struct Error : std::exception {
  error err;
  explicit Error(error e) : err(std::move(e)) {}
  const char* what() const noexcept override { return "Asmlink.Error"; }
};

// The whole link of objfiles into output_name.
void link(Format::formatter& ppf, const std::vector<std::string>& objfiles, const std::string& output_name);

// Records one unit's imports and definition in the consistency tables.
void check_consistency(const std::string& file_name, const Compilenv::unit_infos& unit, const Digest::t& digest);

std::vector<std::pair<std::string, Digest::t>> extract_crc_interfaces();
std::vector<std::pair<std::string, Digest::t>> extract_crc_implementations();

void print_error(Format::formatter& ppf, const error& e);

// The C linker's command line for the given kind of C compiler ("msvc" or
// "cc"); the link itself runs the one of the configured kind. Exposed for
// the tests of the kind that this build does not run.
struct linker_inputs {
  std::vector<std::string> files;  // object files of the linked units, in order
  std::string startup_obj, output_name;
  std::string runtime_lib;         // empty without one
  std::string c_libraries;
  std::vector<std::string> ccobjs;  // newest first
  std::vector<std::string> ccopts;
  std::vector<std::string> load_path;
};
std::string linker_command(const std::string& kind, const linker_inputs& in);

}  // namespace Asmlink
