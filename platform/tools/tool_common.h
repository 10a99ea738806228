// What the stand-ins for the C tools share: the argument list with its "@"
// response files expanded, option tests in both the "/" and the "-" form,
// and running a host program.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Tool {

// argv[1..] with response files expanded; exits with 1 when one is unreadable.
std::vector<std::string> arguments(const char* tool, int argc, char** argv);

// Whether arg is an option (starts with "-", or with "/" and has no second
// "/" before a colon); body receives the text after the option character.
bool is_option(const std::string& arg, std::string& body);

// Case-insensitive prefix test on an option body.
bool has_prefix(std::string_view body, std::string_view prefix);
bool has_suffix(std::string_view name, std::string_view suffix);

// Runs a host program found along PATH and returns its exit code (128 plus
// the signal number when a signal killed it).
int run(const std::vector<std::string>& argv);

bool file_exists(const std::string& name);

// The name without directory and without its last extension.
std::string stem(const std::string& name);

}  // namespace Tool
