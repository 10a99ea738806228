/*
 * Drives the native compiler from the command line. main sets the defaults and hands the option
 * table and process_file to Arg::parse, which runs option actions and compiles files as it meets
 * them, so an option must precede the files it is to affect. Those actions communicate through the
 * global cells of Clflags, above all the lists objfiles and ccobjs, which grow in command-line
 * order. final_step then turns objfiles into a library, a package or an executable. Errors from
 * both stages reach the one handler in main, while fatal_uncaught ends the process for an
 * exception nothing else reported.
 */
#include "driver/optmain.h"

#include "typing/types/init.h"
#include "typing/env/env_codec.h"
#include "typing/modules/typemod.h"

#include <cstdio>
#include <new>
#include <stdexcept>
#include <system_error>

#include "asmcomp/asmlibrarian.h"
#include "asmcomp/asmlink.h"
#include "asmcomp/asmpackager.h"
#include "driver/main_args.h"
#include "driver/optcompile.h"
#include "driver/pipeline.h"
#include "driver/opterrors.h"
#include "utils/arg.h"
#include "utils/clflags.h"
#include "utils/config.h"
#include "utils/filename.h"
#include "utils/format.h"
#include "utils/misc.h"
#include "utils/warnings.h"

namespace Optmain {

namespace {

const std::string usage = "Usage: virlaopt <options> <files>\nOptions are:";

// Cells of the native back end that the command line sets: the i386
// machine description's fast-math flag and the machine-code printer's
// live-register flag. They move to the back end when it joins the compiler.
bool fast_math = false;
bool print_live = false;

// The formatter for files named by options such as -impl. It is null until main sets it, and the
// option actions dereference it without a test, so the assignment has to stay ahead of Arg::parse.
Format::formatter* ppf_ = nullptr;

bool suffix(const std::string& name, const std::string& s) { return Filename::check_suffix(name, s); }

// Ends the process from inside option parsing: files placed before the option have already been
// compiled, and whatever follows it is never looked at.
[[noreturn]] void print_and_exit(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  Misc::exit(0);
}

void print_version_and_library() {
  print_and_exit("The Virla native-code compiler, version " + Config::version + "\n" +
                 "Standard library directory: " + Config::standard_library + "\n");
}
void print_version_string() { print_and_exit(Config::version + "\n"); }
void print_standard_library() { print_and_exit(Config::standard_library + "\n"); }
void print_configuration() {
  Config::print_config(stdout);
  Misc::exit(0);
}

// A row either stores straight into a settings cell or runs an action when its option is met.
// Where two rows write the same cell, as -labels and -nolabels do with Clflags::classic, the later
// option on the command line wins.
Arg::options option_table() {
  using Arg::Clear;
  using Arg::Set;
  using Arg::String;
  using Arg::Unit;
  // Turns a file-processing function into an option action. The pointer f is captured by value
  // because the action outlives this call, and ppf_ is read when the option is met, not when the
  // table is built.
  auto file = [](void (*f)(Format::formatter&, const std::string&)) {
    return String([f](const std::string& s) { f(*ppf_, s); });
  };
  const char* undoc = " (undocumented)";
  // The -inline row stores eight times its argument, so "-inline 10" gives a threshold of 80;
  // multiplying as unsigned avoids the undefined behaviour of a signed overflow for huge values.
  return {
      {"-ffast-math", Set(fast_math), " Inline trigonometric and exponential functions"},
      {"-a", Set(Clflags::make_archive), " Build a library"},
      {"-c", Set(Clflags::compile_only), " Compile only (do not link)"},
      {"-cc", String([](const std::string& s) { Clflags::c_compiler = Clflags::c_linker = s; }),
       "<comp>  Use <comp> as the C compiler and linker"},
      {"-cclib", String([](const std::string& s) {
         // The words come back last first, so the reversed iterators restore the order they were
         // written in: "-lfoo -lbar" is appended as -lfoo, then -lbar. Linkers can depend on that
         // order.
         std::vector<std::string> words = Misc::rev_split_words(s);
         Clflags::ccobjs.insert(Clflags::ccobjs.end(), words.rbegin(), words.rend());
       }),
       "<opt>  Pass option <opt> to the C linker"},
      {"-ccopt", String([](const std::string& s) { Clflags::ccopts.push_back(s); }),
       "<opt>  Pass option <opt> to the C compiler and linker"},
      {"-compact", Clear(Clflags::optimize_for_speed), " Optimize code size rather than speed"},
      {"-config", Unit(print_configuration), " print configuration values and exit"},
      {"-dtypes", Set(Clflags::annotations), " Save type information in <filename>.annot"},
      {"-for-pack", String([](const std::string& s) { Clflags::for_package = s; }),
       "<ident>  Generate code that can later be `packed' with\n     virlaopt -pack -o <ident>.zvx"},
      {"-g", Set(Clflags::debug), " Record debugging information for exception backtrace"},
      {"-i", Unit([] { Clflags::print_types = Clflags::compile_only = true; }), " Print inferred interface"},
      {"-I", String([](const std::string& s) { Clflags::include_dirs.push_back(s); }),
       "<dir>  Add <dir> to the list of include directories"},
      {"-impl", file(process_implementation_file), "<file>  Compile <file> as a .ml file"},
      {"-inline", Arg::Int([](int n) { Clflags::inline_threshold = (int)((unsigned)n * 8u); }),
       "<n>  Set aggressiveness of inlining to <n>"},
      {"-intf", file(process_interface_file), "<file>  Compile <file> as a .mli file"},
      {"-intf-suffix", String([](const std::string& s) { Config::interface_suffix = s; }),
       "<file>  Suffix for interface files (default: .mli)"},
      {"-intf_suffix", String([](const std::string& s) { Config::interface_suffix = s; }),
       "<file>  (deprecated) same as -intf-suffix"},
      {"-impl-suffix", String([](const std::string& s) { Config::implementation_suffix = s; }),
       "<file>  Suffix for implementation files (default: .ml)"},
      {"-labels", Clear(Clflags::classic), " Use commuting label mode"},
      {"-linkall", Set(Clflags::link_everything), " Link all modules, even unused ones"},
      {"-noassert", Set(Clflags::noassert), " Don't compile assertion checks"},
      {"-noautolink", Set(Clflags::no_auto_link), " Don't automatically link C libraries specified in .zva files"},
      {"-nolabels", Set(Clflags::classic), " Ignore non-optional labels in types"},
      {"-nostdlib", Set(Clflags::no_std_include),
       " do not add standard directory to the list of include directories"},
      {"-o", String([](const std::string& s) { Clflags::output_name = s; }), "<file>  Set output file name to <file>"},
      {"-output-obj", Set(Clflags::output_c_object), " Output a C object file instead of an executable"},
      {"-p", Set(Clflags::gprofile),
       " Compile and link with profiling support for \"gprof\"\n     (not supported on all platforms)"},
      {"-pack", Set(Clflags::make_package), " Package the given .zvx files into one .zvx"},
      {"-pp", String([](const std::string& s) { Clflags::preprocessor = s; }),
       "<command>  Pipe sources through preprocessor <command>"},
      {"-principal", Set(Clflags::principal), " Check principality of type inference"},
      {"-rectypes", Set(Clflags::recursive_types), " Allow arbitrary recursive types"},
      {"-S", Set(Clflags::keep_asm_file), " Keep intermediate assembly file"},
      {"-thread", Set(Clflags::use_threads), " Generate code that supports the system threads library"},
      {"-unsafe", Set(Clflags::fast), " No bounds checking on array and string access"},
      {"-v", Unit(print_version_and_library), " Print compiler version and standard library location and exit"},
      {"-version", Unit(print_version_string), " Print compiler version and exit"},
      {"-verbose", Set(Clflags::verbose), " Print calls to external commands"},
      {"-w", String([](const std::string& s) { Warnings::parse_options(false, s); }), Main_args::warning_help},
      {"-warn-error", String([](const std::string& s) { Warnings::parse_options(true, s); }),
       Main_args::warn_error_help},
      {"-where", Unit(print_standard_library), " Print location of standard library and exit"},
      {"-nopervasives", Set(Clflags::nopervasives), undoc},
      {"-nobuiltintypes", Set(Clflags::nobuiltintypes), undoc},
      {"-dparsetree", Set(Clflags::dump_parsetree), undoc},
      {"-drawlambda", Set(Clflags::dump_rawlambda), undoc},
      {"-dlambda", Set(Clflags::dump_lambda), undoc},
      {"-dcmm", Set(Clflags::dump_cmm), undoc},
      {"-dsel", Set(Clflags::dump_selection), undoc},
      {"-dcombine", Set(Clflags::dump_combine), undoc},
      {"-dlive", Unit([] { Clflags::dump_live = print_live = true; }), undoc},
      {"-dspill", Set(Clflags::dump_spill), undoc},
      {"-dsplit", Set(Clflags::dump_split), undoc},
      {"-dinterf", Set(Clflags::dump_interf), undoc},
      {"-dprefer", Set(Clflags::dump_prefer), undoc},
      {"-dalloc", Set(Clflags::dump_regalloc), undoc},
      {"-dreload", Set(Clflags::dump_reload), undoc},
      {"-dscheduling", Set(Clflags::dump_scheduling), undoc},
      {"-dlinear", Set(Clflags::dump_linear), undoc},
      {"-dstartup", Set(Clflags::keep_startup_file), undoc},
      {"-nowendlelib", Set(Clflags::no_wendle_lib),
       " do not link the Wendle special library\n    automatically enabled when either -nostdlib or -nopervasives\n"
       "    is specified."},
      {"-", file(process_file), "<file>  Treat <file> as a file name (even if it starts with `-')"},
  };
}

// At most one of the three results is made, with -a taking precedence over -pack and both over
// linking. Each branch first calls init_path, because compiling the units has left its own load
// path and interface cache behind.
void final_step() {
  std::vector<std::string> objfiles = Clflags::objfiles;  // command-line order
  if (Clflags::make_archive) {
    Optcompile::init_path();
    // A missing -o is noticed only here, after every file has been compiled; extract_output then
    // ends the process before the archive is started.
    Asmlibrarian::create_archive(objfiles, extract_output(Clflags::output_name));
    return;
  }
  if (Clflags::make_package) {
    Optcompile::init_path();
    Asmpackager::package_files(Format::std_formatter(), objfiles, extract_output(Clflags::output_name));
    return;
  }
  // Objects in ccobjs do not count: a command that names only C files or C libraries leaves
  // objfiles empty and links nothing.
  if (!Clflags::compile_only && !objfiles.empty()) {
    Optcompile::init_path();
    Asmlink::link(Format::std_formatter(), objfiles, default_output(Clflags::output_name));
  }
}

}  // namespace

// Without -c the -o name is left in place for final_step. With -c it names a unit and is used up
// by the first file that asks: "-c -o out.zvx a.ml b.ml" gives the prefixes out and b. Since a
// call can change the setting, call it once per file and keep the result.
std::string output_prefix(const std::string& name) {
  if (Clflags::output_name && Clflags::compile_only) {
    // The name is copied before the reset, which destroys the stored string.
    std::string oname = *Clflags::output_name;
    Clflags::output_name.reset();
    return Misc::chop_extension_if_any(oname);
  }
  return Misc::chop_extension_if_any(name);
}

// Returns only when a name was given; otherwise it exits with code 2. Flushing stdout first keeps
// earlier output ahead of the message.
std::string extract_output(const std::optional<std::string>& name) {
  if (name) return *name;
  std::fflush(stdout);
  std::fputs("Please specify the name of the output file, using option -o\n", stderr);
  Misc::exit(2);
}

std::string default_output(const std::optional<std::string>& name) {
  return name ? *name : Config::default_executable_name;
}

// The prefix is computed once and serves both the compilation and the recorded object name, as a
// second call to output_prefix could answer differently. The object joins objfiles only after the
// compilation returns, so a unit that throws is not recorded.
void process_implementation_file(Format::formatter& ppf, const std::string& name) {
  std::string opref = output_prefix(name);
  Optcompile::implementation(ppf, name, opref);
  Clflags::objfiles.push_back(opref + ".zvx");
}

// Adds nothing to objfiles, unlike the interface branch of process_file under -pack.
void process_interface_file(Format::formatter& ppf, const std::string& name) {
  Optcompile::interface(ppf, name, output_prefix(name));
}

// The first matching suffix decides, so .ml and .mlt are taken as implementations before the
// configurable interface suffix is tried.
void process_file(Format::formatter& ppf, const std::string& name) {
  if (suffix(name, ".ml") || suffix(name, ".mlt")) {
    process_implementation_file(ppf, name);
  } else if (suffix(name, Config::interface_suffix)) {
    std::string opref = output_prefix(name);
    Optcompile::interface(ppf, name, opref);
    // A compiled interface is an input of the final step only when packaging, so -pack must come
    // before the file on the command line.
    if (Clflags::make_package) Clflags::objfiles.push_back(opref + ".zvi");
  } else if (suffix(name, ".zvx") || suffix(name, ".zvxa")) {
    Clflags::objfiles.push_back(name);
  } else if (suffix(name, ".zvi") && Clflags::make_package) {
    // Without an earlier -pack, a .zvi argument matches no branch meant for it and ends in the
    // Arg::Bad below.
    Clflags::objfiles.push_back(name);
  } else if (suffix(name, Config::ext_obj) || suffix(name, Config::ext_lib)) {
    Clflags::ccobjs.push_back(name);
  } else if (suffix(name, ".c")) {
    Optcompile::c_file(name);
    // The object is expected in the current directory, whatever the source's directory: with an
    // ext_obj of ".o", src/stub.c is recorded as stub.o. A failed C compilation never gets here,
    // since c_file ends the process.
    Clflags::ccobjs.push_back(Filename::chop_suffix(Filename::basename(name), ".c") + Config::ext_obj);
  } else {
    throw Arg::Bad("don't know what to do with " + name);
  }
}

// Rethrows e to find its type, so the order of the handlers matters: std::system_error derives
// from std::runtime_error and would be shown as a Failure if tested after it, and std::exception
// has to follow the classes derived from it. A runtime_error with the text "x" gives Failure("x");
// something outside std::exception gives "_".
std::string exception_name(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const Misc::Fatal_error&) {
    return "Misc.Fatal_error";
  } catch (const std::bad_alloc&) {
    return "Out_of_memory";
  } catch (const std::system_error& x) {
    return std::string("Sys_error(\"") + x.what() + "\")";
  } catch (const std::invalid_argument& x) {
    return std::string("Invalid_argument(\"") + x.what() + "\")";
  } catch (const std::runtime_error& x) {
    return std::string("Failure(\"") + x.what() + "\")";
  } catch (const std::exception& x) {
    return x.what();
  } catch (...) {
    return "_";
  }
}

// For an Out_of_memory, the line that says what was being done: the
// compiled interface being read and the unit being compiled, with its pass,
// as far as they are known; empty otherwise.
std::string out_of_memory_context(std::exception_ptr e) {
  std::string file;
  try {
    std::rethrow_exception(e);
  } catch (const Env_codec::Out_of_memory_reading& x) {
    file = x.filename;
  } catch (const std::bad_alloc&) {
  } catch (...) {
    // Another kind of exception gets no context line, even when a compilation was under way.
    return "";
  }
  // The position is still that of the interrupted work, because Pipeline::run restores the outer
  // one only when it finishes normally.
  const Pipeline::position* at = Pipeline::current();
  if (file.empty() && at == nullptr) return "";
  std::string line = "Out of memory";
  if (!file.empty()) line += " while reading " + file;
  if (at != nullptr) {
    // With both parts known the line reads "Out of memory while reading a.zvi, compiling b.ml
    // (pass p)"; with no interface being read, " while " introduces the action instead, as in "Out
    // of memory while linking prog".
    line += std::string(file.empty() ? " while " : ", ") + at->action + " " + at->file;
    if (at->pass != nullptr) line += std::string(" (pass ") + at->pass + ")";
  }
  return line + "\n";
}

// Both texts are built before the exit hooks run, so nothing a hook does can change what is
// reported. Pending formatter text and then stdout are flushed before stderr is written, which
// keeps the message after the program's own output. An empty context prints nothing.
void fatal_uncaught(std::exception_ptr e) {
  std::string name = exception_name(e);
  std::string context = out_of_memory_context(e);
  Misc::run_at_exit();
  Format::std_formatter().print_flush();
  std::fflush(stdout);
  std::fputs(context.c_str(), stderr);
  std::fprintf(stderr, "Fatal error: exception %s\n", name.c_str());
  Misc::exit(2);
}

void main() {
  Typing::init_modules();
  Typemod::init();
  Clflags::native_code = true;
  // These defaults have to be stored before the arguments are parsed, or they would overwrite the
  // value given by -cc.
  Clflags::c_compiler = Config::native_c_compiler;
  Clflags::c_linker = Config::native_c_linker;
  Format::formatter& ppf = Format::err_formatter();
  ppf_ = &ppf;
  // Exits requested by the argument parser go through Misc::exit, like the other exits of this
  // driver.
  Arg::exit_function = [](int code) { Misc::exit(code); };
  try {
    // Parsing and the final step share one try block, so a link, library or pack error is reported
    // in the same way as a compilation error and also gives exit code 2.
    Arg::parse(option_table(), [&ppf](const std::string& s) { process_file(ppf, s); }, usage);
    final_step();
  } catch (...) {
    // An exception the reporter does not know leaves report_error again.
    Opterrors::report_error(ppf, std::current_exception());
    Misc::exit(2);
  }
  Misc::exit(0);
}

}  // namespace Optmain
