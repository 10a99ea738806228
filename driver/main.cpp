// Files are dispatched by suffix while the command line is parsed, so a
// source is compiled when it is met; the final action then works on the
// object files in command-line order.
#include "driver/main.h"

#include <cstdio>
#include <string>

#include "bytecomp/bytelibrarian.h"
#include "bytecomp/bytelink.h"
#include "bytecomp/bytepackager.h"
#include "driver/compile.h"
#include "driver/errors.h"
#include "driver/main_args.h"
#include "driver/optmain.h"
#include "driver/pipeline.h"
#include "typing/types/init.h"
#include "utils/arg.h"
#include "utils/clflags.h"
#include "utils/config.h"
#include "utils/filename.h"
#include "utils/format.h"
#include "utils/misc.h"

namespace Main {

namespace {

// Compilation happens while the arguments are still being read, and each result joins a queue in
// Clflags: objfiles, ccobjs or dllibs. Once parsing has returned, final_action picks library, pack
// or link from the mode flags and hands objfiles over. An option therefore acts on a source only
// if it stands before it, whereas the final action sees the settings left by the whole command
// line.
const std::string usage = "Usage: virlac <options> <files>\nOptions are:";

Format::formatter& ppf() { return Format::err_formatter(); }

bool suffix(const std::string& name, const std::string& s) { return Filename::check_suffix(name, s); }

// Runs in the middle of argument parsing: later arguments are not looked at and final_action is
// not reached, though sources named earlier are already compiled.
[[noreturn]] void print_and_exit(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  Misc::exit(0);
}

void print_version_and_library() {
  print_and_exit("The Virla compiler, version " + Config::version + "\nStandard library directory: " +
                 Config::standard_library + "\n");
}
void print_version_string() { print_and_exit(Config::version + "\n"); }
void print_standard_library() { print_and_exit(Config::standard_library + "\n"); }
void print_configuration() {
  Config::print_config(stdout);
  Misc::exit(0);
}

// Under -i no .zvo is written although its name is queued; -i also sets compile_only, which keeps
// the link from looking for it.
void process_implementation_file(const std::string& name) {
  std::string opref = Optmain::output_prefix(name);
  Compile::implementation(ppf(), name, opref);
  Clflags::objfiles.push_back(opref + ".zvo");
}

void process_interface_file(const std::string& name) { Compile::interface(ppf(), name, Optmain::output_prefix(name)); }

void final_action() {
  const std::vector<std::string>& objfiles = Clflags::objfiles;  // command-line order
  // -a is tested before -pack, and both before -c, so -a wins when they are given together.
  if (Clflags::make_archive) {
    // Set again because a -I after the last source, or a run without sources, has not reached
    // Config::load_path yet.
    Compile::init_path();
    std::string output = Optmain::extract_output(Clflags::output_name);
    Pipeline::enter_step("building the library", output);
    Bytelibrarian::create_archive(objfiles, output);
    return;
  }
  if (Clflags::make_package) {
    Compile::init_path();
    std::string output = Optmain::extract_output(Clflags::output_name);
    Pipeline::enter_step("packing", output);
    Bytepackager::package_files(objfiles, output);
    return;
  }
  // A run naming only C files has no objfiles and ends without linking.
  if (!Clflags::compile_only && !objfiles.empty()) {
    Compile::init_path();
    std::string output = Optmain::default_output(Clflags::output_name);
    Pipeline::enter_step("linking", output);
    Bytelink::link(objfiles, output);
  }
}

}  // namespace

void process_file(const std::string& name) {
  if (suffix(name, ".ml") || suffix(name, ".mlt")) {
    process_implementation_file(name);
  } else if (suffix(name, Config::interface_suffix)) {
    std::string opref = Optmain::output_prefix(name);
    Compile::interface(ppf(), name, opref);
    // An interface without an implementation that compiled to code of its
    // own is packed as that code.
    if (Clflags::make_package) {
      bool own_code = !Misc::file_exists(Misc::chop_extension_if_any(name) + Config::implementation_suffix) &&
                      Misc::file_exists(opref + ".zvo");
      Clflags::objfiles.push_back(opref + (own_code ? ".zvo" : ".zvi"));
    }
  } else if (suffix(name, ".zvo") || suffix(name, ".zva")) {
    Clflags::objfiles.push_back(name);
  } else if (suffix(name, ".zvi") && Clflags::make_package) {
    // Accepted only once -pack has been read; a .zvi named earlier falls through to the error
    // below.
    Clflags::objfiles.push_back(name);
  } else if (suffix(name, Config::ext_obj) || suffix(name, Config::ext_lib)) {
    Clflags::ccobjs.push_back(name);
  } else if (suffix(name, Config::ext_dll)) {
    Clflags::dllibs.push_back(name);
  } else if (suffix(name, ".c")) {
    Compile::c_file(name);
    // src/stub.c queues stub plus the object suffix, without src/, so the object is looked for in
    // the current directory.
    Clflags::ccobjs.push_back(Filename::chop_suffix(Filename::basename(name), ".c") + Config::ext_obj);
  } else {
    throw Arg::Bad("don't know what to do with " + name);
  }
}

void main() {
  Typing::init_modules();
  // Defaults go in before parsing so that -cc can replace both.
  Clflags::c_compiler = Config::bytecomp_c_compiler;
  Clflags::c_linker = Config::bytecomp_c_linker;
  Arg::exit_function = [](int code) { Misc::exit(code); };
  // Filled by position: several members share a type, so a swapped pair would still compile and
  // tie an option to the wrong action.
  Main_args::actions a{process_file,         process_implementation_file, process_interface_file,
                       print_version_and_library, print_version_string,  print_standard_library,
                       print_configuration};
  try {
    Arg::parse(Main_args::bytecomp_options(a), process_file, usage);
    final_action();
  } catch (...) {
    // What no phase claims is raised again here and leaves main without reaching the exit below.
    Errors::report_error(ppf(), std::current_exception());
    Misc::exit(2);
  }
  Misc::exit(0);
}

}  // namespace Main
