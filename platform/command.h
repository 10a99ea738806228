// The command interpreter of the platform layer.
//
// A command line is split into words by the Windows argument rules, the
// inverse of the Win32 quoting that the compilers apply to file names:
// blanks and tabs separate words outside double quotes; a double quote
// toggles quoting; 2n backslashes before a double quote stand for n
// backslashes and the quote toggles, 2n+1 backslashes for n backslashes and
// a literal double quote; other backslashes are literal. A word that was not
// quoted and starts with a redirection operator (">", ">>", "1>", "2>",
// "2>>", "2>&1", "<") redirects a stream to the file that follows it,
// attached or as the next word; "NUL" names the null device. The program is
// the first remaining word, looked up in the layer's tool directory, then
// along PATH ("name", then "name.exe"); a name holding a separator is used as
// given. It runs with posix_spawn, never through a shell.
//
// Exception-free, so the runtime can call it too.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Platform {

// Where a stream of the command goes: the file name, and whether it is
// appended to. An empty name keeps the stream of the caller.
struct redirection {
  std::string file;
  bool append = false;
};

struct parsed_command {
  std::vector<std::string> argv;
  redirection in, out, err;
  bool err_to_out = false;  // "2>&1"
};

// Splits a line by the argument rules alone (no redirections).
std::vector<std::string> split_words(std::string_view line);

// Splits a line into arguments and redirections. False, with a message in
// error, when a redirection names no file.
bool parse_command(std::string_view line, parsed_command& cmd, std::string& error);

// The program file that a command name designates, or "" when none is found.
std::string find_program(const std::string& name);

// The layer's tool directory (the stand-ins for the C tools).
const std::string& tool_directory();

// Runs a command line and returns its exit code: the program's status, 128
// plus the signal number when a signal killed it, 127 when the program
// cannot be found or started (a message goes to the standard error), 0 for
// an empty line. Returns -1 with errno set when no process can be created.
int system_command(std::string_view line);

// Replaces every argument "@file" by the words of that file (split by the
// argument rules, lines joined); an unreadable file gives false and the
// file's name in error. Used by the tool stand-ins.
bool expand_response_files(std::vector<std::string>& args, std::string& error);

}  // namespace Platform
