// The C tool commands of the installation, shared by Config (its constants)
// and Clflags (the initial values of the C command cells), so that neither
// depends on the other's start-up order.
#pragma once

namespace Config::defaults {
inline constexpr const char* c_compiler = "cl -nologo -D_CRT_SECURE_NO_DEPRECATE -Ox -MT";
inline constexpr const char* c_linker = "cl -nologo -D_CRT_SECURE_NO_DEPRECATE -MT -F16777216";
}  // namespace Config::defaults
