// Command lines of the external tools (C compiler, librarian, manifest
// tool, and the commands other phases hand over) and running them through
// the platform's command interpreter. Exit codes are returned, never turned
// into errors: the callers decide what a failure means.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace Ccomp {

// Echoes "+ line" on stderr under "-verbose", runs the line and returns its
// exit code. Throws std::system_error (a Sys_error) when no process can be
// created.
int command(const std::string& line);
void run_command(const std::string& line);

// The names quoted and joined with blanks, or "@" and a response file
// holding them when that text has 256 characters or more.
std::string quote_files(const std::vector<std::string>& names);
std::string quote_optfile(const std::optional<std::string>& name);
// Writes the quoted names one per line into a temporary file deleted at exit;
// returns "@" and its name.
std::string build_diversion(const std::vector<std::string>& names);

// Compiles one C file into an object in the current directory.
int compile_file(const std::string& name);
// Builds a C library from the object files.
int create_archive(const std::string& archive, const std::vector<std::string>& names);
// "-lfoo" becomes libfoo.lib, found along the load path when it is there.
std::string expand_libname(const std::string& option);
// Compiler options, then " /link /subsystem:console ", then the options that
// followed "/link", each group in reverse order of the list.
std::string make_link_options(const std::vector<std::string>& options);
// Embeds exefile.manifest when it exists (and deletes it); 0 otherwise.
int merge_manifest(const std::string& exefile);

}  // namespace Ccomp
