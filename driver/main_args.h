// Main_args: virlac's option table, built from the driver's actions, and
// the option texts that virlac and virlaopt share.
#pragma once

#include <string>

#include "utils/arg.h"

namespace Main_args {

extern const char* const warning_help;
extern const char* const warn_error_help;

struct actions {
  void (*file)(const std::string&);            // an anonymous argument or "-"
  void (*implementation)(const std::string&);  // "-impl"
  void (*interface)(const std::string&);       // "-intf"
  void (*print_version_and_library)();         // "-v"
  void (*print_version_string)();              // "-version"
  void (*print_standard_library)();            // "-where"
  void (*print_configuration)();               // "-config"
};

// The 53 options of virlac, in their order.
Arg::options bytecomp_options(const actions& a);

}  // namespace Main_args
