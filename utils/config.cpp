/*
 * Defines the installation constants, the load path and the suffix cells, and prints most of the
 * constants as text. The strings are built at start-up in the order written here, so a constant
 * computed from another must come after it. The library directory is taken from the environment
 * during that phase, and later changes to the environment have no effect.
 */
#include "utils/config.h"

#include <cstdlib>

#include "common/magic.h"

#ifndef VIRLA_LIBDIR
#error "VIRLA_LIBDIR must name the library directory of the build"
#endif

namespace Config {

namespace {
std::string library_from_environment() {
  // Only an unset variable falls through to the next choice; one that is set to an empty value is
  // still taken.
  if (const char* d = std::getenv("WENDLELIB")) return d;
  if (const char* d = std::getenv("VIRLALIB")) return d;
  return VIRLA_LIBDIR;
}
}  // namespace

const std::string version = "3.10.1";
const std::string standard_library_default = VIRLA_LIBDIR;
const std::string standard_library = library_from_environment();
const std::string standard_runtime = "virlarun";
// Ccomp::create_archive tests this value to choose between the "link /lib" command and the "ar"
// one.
const std::string ccomp_type = "msvc";
// The four compiler and linker commands come from the constexpr defaults, which also start the
// Clflags cells, so both agree until an option changes a cell.
const std::string bytecomp_c_compiler = defaults::c_compiler;
const std::string bytecomp_c_linker = defaults::c_linker;
const std::string bytecomp_c_libraries = "advapi32.lib";
const std::string native_c_compiler = defaults::c_compiler;
const std::string native_c_linker = defaults::c_linker;
const std::string native_c_libraries = "advapi32.lib";
const std::string native_partial_linker = "link -lib -nologo";
const std::string native_pack_linker = "link -lib -nologo -out:";
const std::string ranlib = "";
const std::string cc_profile = "%%CC_PROFILE%%";

std::vector<std::string> load_path;
std::string interface_suffix = ".mli";
std::string implementation_suffix = ".ml";

const std::string exec_magic_number = VIRLA_EXEC_MAGIC;
const std::string zvi_magic_number = VIRLA_ZVI_MAGIC;
const std::string zvo_magic_number = VIRLA_ZVO_MAGIC;
const std::string zva_magic_number = VIRLA_ZVA_MAGIC;
const std::string zvx_magic_number = VIRLA_ZVX_MAGIC;
const std::string zvxa_magic_number = VIRLA_ZVXA_MAGIC;
const std::string ast_intf_magic_number = VIRLA_AST_INTF_MAGIC;
const std::string ast_impl_magic_number = VIRLA_AST_IMPL_MAGIC;

const std::string architecture = "i386";
const std::string model = "default";
const std::string system = "win32";
const std::string ext_obj = ".obj";
const std::string ext_asm = ".asm";
const std::string ext_lib = ".lib";
const std::string ext_dll = ".dll";
// Must stay above default_executable_name, which reads it during start-up; with "Win32" that name
// becomes "dovoprog.exe". Ccomp::quote_files also tests it before resorting to a response file.
const std::string os_type = "Win32";

namespace {
std::string executable_name_for(const std::string& os) {
  if (os == "Unix") return "a.out";
  if (os == "Win32" || os == "Cygwin") return "dovoprog.exe";
  return "dovoprog";
}
}  // namespace

const std::string default_executable_name = executable_name_for(os_type);

void print_config(std::FILE* oc) {
  // Pointers avoid copying the strings, and the array order is the output order. The magic numbers
  // and native_pack_linker are not listed.
  const std::pair<const char*, const std::string*> lines[] = {
      {"version", &version},
      {"standard_library_default", &standard_library_default},
      {"standard_library", &standard_library},
      {"standard_runtime", &standard_runtime},
      {"ccomp_type", &ccomp_type},
      {"bytecomp_c_compiler", &bytecomp_c_compiler},
      {"bytecomp_c_linker", &bytecomp_c_linker},
      {"bytecomp_c_libraries", &bytecomp_c_libraries},
      {"native_c_compiler", &native_c_compiler},
      {"native_c_linker", &native_c_linker},
      {"native_c_libraries", &native_c_libraries},
      {"native_partial_linker", &native_partial_linker},
      {"ranlib", &ranlib},
      {"cc_profile", &cc_profile},
      {"architecture", &architecture},
      {"model", &model},
      {"system", &system},
      {"ext_obj", &ext_obj},
      {"ext_asm", &ext_asm},
      {"ext_lib", &ext_lib},
      {"ext_dll", &ext_dll},
      {"os_type", &os_type},
      {"default_executable_name", &default_executable_name},
  };
  // Values are passed as arguments and not as the format, so the percent signs in cc_profile come
  // out unchanged.
  for (const auto& [key, value] : lines) std::fprintf(oc, "%s: %s\n", key, value->c_str());
  std::fprintf(oc, "%s: %s\n", "systhread_supported", systhread_supported ? "true" : "false");
  std::fflush(oc);
}

}  // namespace Config
