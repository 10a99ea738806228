// The entry of the native compiler: the command line, file dispatch by
// suffix, and the final library, pack or link step.
#pragma once

#include <optional>
#include <string>

namespace Format {
class formatter;
}

namespace Optmain {

// Parses the process's arguments (recorded with Arg::set_argv), compiles
// each file as it is met, runs the final step and exits: 0 on success, 2 on
// any failure.
[[noreturn]] void main();

void process_file(Format::formatter& ppf, const std::string& name);
void process_implementation_file(Format::formatter& ppf, const std::string& name);
void process_interface_file(Format::formatter& ppf, const std::string& name);
std::string output_prefix(const std::string& name);
std::string extract_output(const std::optional<std::string>& name);
std::string default_output(const std::optional<std::string>& name);

// The printed form of an exception, as the report of an uncaught one shows it.
std::string exception_name(std::exception_ptr e);

// Ends the process as an uncaught exception does: the exit hooks, then
// "Fatal error: exception NAME" on stderr, exit code 2.
[[noreturn]] void fatal_uncaught(std::exception_ptr e);

}  // namespace Optmain
