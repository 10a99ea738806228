// Dll: the C-stub DLLs a program will load at run time, opened in the
// compiler's own process so that the linker can check that every primitive
// the program uses is exported by one of them.
//
// The search path comes from "DOVO_LD_LIBRARY_PATH" (split at ";"), then
// the lines of the standard library's "ld.conf"; the linker puts the load
// path in front. DLLs opened for checking are not loaded: the names they
// export are read from their files, since the runtime their own references
// name is not in this process.
#pragma once

#include <string>
#include <vector>

namespace Dll {

enum class dll_mode { For_checking, For_execution };

// "foo.dll" gives "foo", "-lfoo" gives "dllfoo", any other name is kept.
std::string extract_dll_name(const std::string& file);

void add_path(const std::vector<std::string>& dirs);
// The environment's directories, then "ld.conf"'s lines unless nostdlib.
void init_search_path(bool nostdlib);
const std::vector<std::string>& search_path();

// Opens name ^ ".dll" found along the search path (once per full name);
// throws std::runtime_error (a Failure) "fullname: reason" when it cannot.
void open_dll(dll_mode mode, const std::string& name);
void open_dlls(dll_mode mode, const std::vector<std::string>& names);
void close_all_dlls();

// Non-null when a DLL exports the symbol (its address for a DLL loaded for
// execution), searching the one opened last first; nullptr when none does.
void* find_primitive(const std::string& name);

}  // namespace Dll
