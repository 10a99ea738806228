// The interface pipeline is the front end's (parsing and its dumps). The
// implementation pipeline parses, prints its dumps and warnings, and then
// stops: the phases between parsing and bytecode generation belong to the
// front end and join here when they exist.
#include "driver/compile.h"

#include "driver/optcompile.h"
#include "typing/env.h"
#include "utils/clflags.h"
#include "utils/config.h"
#include "utils/misc.h"

namespace Compile {

void init_path() {
  std::vector<std::string> dirs = Clflags::include_dirs;
  if (Clflags::use_threads)
    dirs.push_back("+threads");
  else if (Clflags::use_vmthreads)
    dirs.push_back("+vmthreads");
  std::vector<std::string> path{""};
  for (const std::string& d : dirs) path.push_back(Misc::expand_directory(Config::standard_library, d));
  for (const std::string& d : Clflags::std_include_dir()) path.push_back(d);
  Config::load_path = std::move(path);
  Env::reset_persistent_cache();
}

void interface(Format::formatter& ppf, const std::string& sourcefile, const std::string& outputprefix) {
  Optcompile::interface(ppf, sourcefile, outputprefix);
  init_path();
}

void implementation(Format::formatter& ppf, const std::string& sourcefile, const std::string& outputprefix) {
  Optcompile::implementation(ppf, sourcefile, outputprefix);
  init_path();
  Misc::fatal_error("Compile.implementation: " + sourcefile +
                    ": typing and translation are not part of the bytecode compiler yet");
}

void c_file(const std::string& name) { Optcompile::c_file(name); }

}  // namespace Compile
