// File names under the Win32 convention, the one of the host system type:
// '/', '\\' and ':' all separate components, the separator written is '\\',
// suffix tests ignore case (Latin-1), a name is quoted for the command
// interpreter between double quotes, and temporary files go to the
// directory named by "TEMP" (else ".").
//
// Errors: std::invalid_argument with the library's message
// ("Filename.chop_suffix", "Filename.chop_extension"); std::system_error
// ("name: reason") when a temporary file cannot be created.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

namespace Filename {

extern const std::string current_dir_name;  // "."
extern const std::string parent_dir_name;   // ".."
extern const std::string dir_sep;           // "\\"

bool is_dir_sep(std::string_view s, size_t i);
std::string concat(std::string_view dir, std::string_view file);
bool is_relative(std::string_view name);
bool is_implicit(std::string_view name);
bool check_suffix(std::string_view name, std::string_view suff);
std::string chop_suffix(std::string_view name, std::string_view suff);
std::string chop_extension(std::string_view name);
std::string basename(std::string_view name);
std::string dirname(std::string_view name);
std::string quote(std::string_view name);

// The Latin-1 lower case of a byte.
char lowercase(char c);

// The temporary directory: "TEMP" read once, else ".".
const std::string& temp_dir_name();

// A fresh temporary name: the temporary directory, prefix, six hexadecimal
// digits from the system's strong random source, suffix.
std::string temp_file_name(std::string_view prefix, std::string_view suffix);

// Creates a new empty file exclusively, readable and writable by its owner
// only, under a fresh name (up to 1000 retries when names are taken), and
// returns its name.
std::string temp_file(std::string_view prefix, std::string_view suffix);

// The same, but the file stays open for writing.
std::pair<std::string, std::FILE*> open_temp_file(std::string_view prefix, std::string_view suffix);

// The name as the kernel sees it: every '\\' turned into '/'.
std::string to_native(std::string_view name);

}  // namespace Filename
