// Each entry sets the Clflags cell of its option or calls the driver's
// action; the accumulating lists keep command-line order (oldest first).
#include "driver/main_args.h"

#include "utils/clflags.h"
#include "utils/config.h"
#include "utils/misc.h"
#include "utils/warnings.h"

namespace Main_args {

// Pairs each command-line option with its effect and its help text. Building the table changes no
// setting: the cells in Clflags, Config and Warnings are written when the parser meets an option
// and runs its entry. Order on the command line therefore counts: a second -o replaces the first,
// while -I, -ccopt and the other list options add to what is there. Options that compile or print
// go through the function pointers the driver passes in, so this code needs to know nothing of the
// driver.
const char* const warning_help =
    "<flags>  Enable or disable warnings according to <flags>:\n"
    "     C/c enable/disable suspicious comment\n"
    "     D/d enable/disable deprecated features\n"
    "     E/e enable/disable fragile match\n"
    "     F/f enable/disable partially applied function\n"
    "     G/g enable/disable Wendle related warnings\n"
    "     L/l enable/disable labels omitted in application\n"
    "     M/m enable/disable overriden methods\n"
    "     P/p enable/disable partial match\n"
    "     S/s enable/disable non-unit statement\n"
    "     U/u enable/disable unused match case\n"
    "     V/v enable/disable overriden instance variables\n"
    "     Y/y enable/disable suspicious unused variables\n"
    "     Z/z enable/disable all other unused variables\n"
    "     X/x enable/disable all other warnings\n"
    "     A/a enable/disable all warnings\n"
    "     default setting is \"Aelz\"";

// Both help texts are const at namespace scope, which would make them local to this file but for
// the extern declarations in the header. They also state the default settings in words, so a
// change of the defaults has to be repeated here. By the key above, "Aelz" is everything on, then
// fragile match, omitted labels and the other unused variables off.
const char* const warn_error_help =
    "<flags>  Treat the warnings of <flags> as errors, if they are\n"
    "     enabled.  See option -w for the list of flags.\n"
    "     Default setting is \"a\" (warnings are not errors)";

namespace {

// The words of s, in command-line order, appended to the list.
void add_words(std::vector<std::string>& l, const std::string& s) {
  // The words come back last first: "-lfoo -lbar" gives -lbar, -lfoo.
  std::vector<std::string> words = Misc::rev_split_words(s);
  // Reading them backwards restores -lfoo, -lbar, and inserting at the end keeps the words of
  // earlier options in front. The order matters for -cclib, since a linker may resolve libraries
  // from left to right.
  l.insert(l.end(), words.rbegin(), words.rend());
}

}  // namespace

// The functions in a run during parsing, at the point where their option is met: -impl and -intf
// compile at once with the settings read so far, and the printing actions that the driver supplies
// end the process there.
Arg::options bytecomp_options(const actions& a) {
  using Arg::Clear;
  using Arg::Set;
  using Arg::String;
  using Arg::Unit;
  // The leading blank stands where the text of an option with an argument has its <name>; the
  // other texts in the table keep to the same form. -use-prims takes an argument and so has a text
  // of its own.
  const char* undoc = " (undocumented)";
  // Named once because two spellings of the option share it, as with the next two, so the
  // deprecated form cannot drift from the current one.
  auto use_runtime = [](const std::string& s) { Clflags::use_runtime = s; };
  // Implies -custom and -linkall as well; no entry in the table clears these three flags again.
  auto make_runtime = [] { Clflags::custom_runtime = Clflags::make_runtime = Clflags::link_everything = true; };
  // Takes effect at once and replaces the old suffix instead of adding one. After "-intf-suffix
  // .sig", process_file takes b.sig as an interface and no longer recognises a.mli, which then
  // needs -intf.
  auto intf_suffix = [](const std::string& s) { Config::interface_suffix = s; };
  // Some entries do more than their name says: -cc sets compiler and linker together, -i also
  // stops before linking, and -output-obj also turns on custom mode. -labels and -modern clear the
  // cell that -nolabels sets, so the last one given decides. -cclib and -dllib split their
  // argument into words, while -ccopt keeps it as one string. -for-pack does nothing with its
  // argument but must still consume it, or the identifier would be taken for a file name.
  return {
      {"-a", Set(Clflags::make_archive), " Build a library"},
      {"-c", Set(Clflags::compile_only), " Compile only (do not link)"},
      {"-cc", String([](const std::string& s) { Clflags::c_compiler = Clflags::c_linker = s; }),
       "<command>  Use <command> as the C compiler and linker"},
      {"-cclib", String([](const std::string& s) { add_words(Clflags::ccobjs, s); }),
       "<opt>  Pass option <opt> to the C linker"},
      {"-ccopt", String([](const std::string& s) { Clflags::ccopts.push_back(s); }),
       "<opt>  Pass option <opt> to the C compiler and linker"},
      {"-config", Unit(a.print_configuration), " print configuration values and exit"},
      {"-custom", Set(Clflags::custom_runtime), " Link in custom mode"},
      {"-dllib", String([](const std::string& s) { add_words(Clflags::dllibs, s); }),
       "<lib>  Use the dynamically-loaded library <lib>"},
      {"-dllpath", String([](const std::string& s) { Clflags::dllpaths.push_back(s); }),
       "<dir>  Add <dir> to the run-time search path for shared libraries"},
      {"-dtypes", Set(Clflags::annotations), " Save type information in <filename>.annot"},
      {"-for-pack", String([](const std::string&) {}), "<ident>  Ignored (for compatibility with virlaopt)"},
      {"-g", Set(Clflags::debug), " Save debugging information"},
      {"-i", Unit([] { Clflags::print_types = Clflags::compile_only = true; }), " Print inferred interface"},
      {"-I", String([](const std::string& s) { Clflags::include_dirs.push_back(s); }),
       "<dir>  Add <dir> to the list of include directories"},
      {"-impl", String(a.implementation), "<file>  Compile <file> as a .ml file"},
      {"-intf", String(a.interface), "<file>  Compile <file> as a .mli file"},
      {"-intf-suffix", String(intf_suffix), "<string>  Suffix for interface files (default: .mli)"},
      {"-intf_suffix", String(intf_suffix), "<string>  (deprecated) same as -intf-suffix"},
      {"-labels", Clear(Clflags::classic), " Use commuting label mode"},
      {"-linkall", Set(Clflags::link_everything), " Link all modules, even unused ones"},
      {"-make-runtime", Unit(make_runtime), " Build a runtime system with given C objects and libraries"},
      {"-make_runtime", Unit(make_runtime), " (deprecated) same as -make-runtime"},
      {"-modern", Clear(Clflags::classic), " (deprecated) same as -labels"},
      {"-noassert", Set(Clflags::noassert), " Don't compile assertion checks"},
      {"-noautolink", Set(Clflags::no_auto_link), " Don't automatically link C libraries specified in .zva files"},
      {"-nolabels", Set(Clflags::classic), " Ignore non-optional labels in types"},
      {"-nostdlib", Set(Clflags::no_std_include), " do not add default directory to the list of include directories"},
      {"-o", String([](const std::string& s) { Clflags::output_name = s; }), "<file>  Set output file name to <file>"},
      {"-output-obj", Unit([] { Clflags::output_c_object = Clflags::custom_runtime = true; }),
       " Output a C object file instead of an executable"},
      {"-pack", Set(Clflags::make_package), " Package the given .zvo files into one .zvo"},
      {"-pp", String([](const std::string& s) { Clflags::preprocessor = s; }),
       "<command>  Pipe sources through preprocessor <command>"},
      {"-principal", Set(Clflags::principal), " Check principality of type inference"},
      {"-rectypes", Set(Clflags::recursive_types), " Allow arbitrary recursive types"},
      {"-thread", Set(Clflags::use_threads), " Generate code that supports the system threads library"},
      {"-unsafe", Set(Clflags::fast), " No bounds checking on array and string access"},
      {"-use-runtime", String(use_runtime), "<file>  Generate bytecode for the given runtime system"},
      {"-use_runtime", String(use_runtime), "<file>  (deprecated) same as -use-runtime"},
      {"-v", Unit(a.print_version_and_library), " Print compiler version and location of standard library and exit"},
      {"-version", Unit(a.print_version_string), " Print compiler version and exit"},
      {"-verbose", Set(Clflags::verbose), " Print calls to external commands"},
      {"-vmthread", Set(Clflags::use_vmthreads),
       " Generate code that supports the threads library with VM-level\n     scheduling"},
      {"-w", String([](const std::string& s) { Warnings::parse_options(false, s); }), warning_help},
      {"-warn-error", String([](const std::string& s) { Warnings::parse_options(true, s); }), warn_error_help},
      {"-where", Unit(a.print_standard_library), " Print location of standard library and exit"},
      {"-nopervasives", Set(Clflags::nopervasives), undoc},
      {"-nobuiltintypes", Set(Clflags::nobuiltintypes), undoc},
      {"-dparsetree", Set(Clflags::dump_parsetree), undoc},
      {"-drawlambda", Set(Clflags::dump_rawlambda), undoc},
      {"-dlambda", Set(Clflags::dump_lambda), undoc},
      {"-dinstr", Set(Clflags::dump_instr), undoc},
      {"-use-prims", String([](const std::string& s) { Clflags::use_prims = s; }), "<file>  (undocumented)"},
      {"-nowendlelib", Set(Clflags::no_wendle_lib),
       " do not link the Wendle special library\n    automatically enabled when either -nostdlib or -nopervasives\n"
       "    is specified."},
      {"-", String(a.file), "<file>  Treat <file> as a file name (even if it starts with `-')"},
  };
}

}  // namespace Main_args
