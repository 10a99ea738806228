/*
 * Holds the process-wide settings and offers the standard library directory as a quoted flag or as
 * an unquoted list entry.
 */
#include "utils/clflags.h"

#include "utils/config.h"
#include "utils/filename.h"

namespace Clflags {

state cells;

std::string std_include_flag(const std::string& prefix) {
  if (no_std_include) return "";
  return prefix + Filename::quote(Config::standard_library);
}

std::vector<std::string> std_include_dir() {
  if (no_std_include) return {};
  return {Config::standard_library};
}

}  // namespace Clflags
