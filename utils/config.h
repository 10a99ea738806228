// Installation constants of the compilers, the two source-suffix cells and
// the load path. The library directory comes from "WENDLELIB", else
// "VIRLALIB", else the directory where the build puts the library; it is
// looked up once, at start-up.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace Config {

// The C tool commands as constants, so that the C command cells of Clflags
// can start from them whatever the start-up order of the two modules.
namespace defaults {
inline constexpr const char* c_compiler = "cl -nologo -D_CRT_SECURE_NO_DEPRECATE -Ox -MT";
inline constexpr const char* c_linker = "cl -nologo -D_CRT_SECURE_NO_DEPRECATE -MT -F16777216";
}  // namespace defaults

extern const std::string version;
extern const std::string standard_library_default;
extern const std::string standard_library;
extern const std::string standard_runtime;
extern const std::string ccomp_type;
extern const std::string bytecomp_c_compiler;
extern const std::string bytecomp_c_linker;
extern const std::string bytecomp_c_libraries;
extern const std::string native_c_compiler;
extern const std::string native_c_linker;
extern const std::string native_c_libraries;
extern const std::string native_partial_linker;
extern const std::string native_pack_linker;
extern const std::string ranlib;
extern const std::string cc_profile;

// Directories searched for compiled files, rewritten before each unit.
extern std::vector<std::string> load_path;
extern std::string interface_suffix;       // ".mli"
extern std::string implementation_suffix;  // ".ml"

extern const std::string exec_magic_number;
extern const std::string zvi_magic_number;
extern const std::string zvo_magic_number;
extern const std::string zva_magic_number;
extern const std::string zvx_magic_number;
extern const std::string zvxa_magic_number;
extern const std::string ast_intf_magic_number;
extern const std::string ast_impl_magic_number;

inline constexpr int max_tag = 245;
inline constexpr int lazy_tag = 246;
inline constexpr int max_young_wosize = 256;
inline constexpr int stack_threshold = 256;

extern const std::string architecture;
extern const std::string model;
extern const std::string system;
extern const std::string ext_obj;
extern const std::string ext_asm;
extern const std::string ext_lib;
extern const std::string ext_dll;
// The host system type ("Win32").
extern const std::string os_type;
extern const std::string default_executable_name;
inline constexpr bool systhread_supported = true;

// The 24 "key: value" lines of "-config", then a flush.
void print_config(std::FILE* oc);

}  // namespace Config
