// The interface pipeline: read, dump, type the signature, print it under
// "-i", fail on error-enabled warnings, then write the compiled interface.
// Typing an interface needs the module typer; until the tree has it
// (VIRLA_HAVE_TYPEMOD_SIGNATURE, set by optdriver.cmake when typing/typemod.h
// declares the two operations used here) the pipeline stops after reading
// and writes nothing it could not fill. The implementation pipeline stops
// after the unused-variable warnings for the same reason.
#include "driver/optcompile.h"

#include "driver/pparse.h"
#include "parsing/ast_reader.h"
#include "parsing/parse.h"
#include "parsing/printast.h"
#include "parsing/unused_var.h"
#include "typing/env.h"
#include "typing/ident.h"
#include "typing/printtyp.h"
#ifdef VIRLA_HAVE_TYPEMOD_SIGNATURE
#include "typing/typemod.h"
#endif
#include "parsing/location.h"
#include "utils/ccomp.h"
#include "utils/clflags.h"
#include "utils/config.h"
#include "utils/filename.h"
#include "utils/format.h"
#include "utils/misc.h"
#include "utils/warnings.h"

namespace Optcompile {

void init_path() {
  std::vector<std::string> dirs = Clflags::include_dirs;
  if (Clflags::use_threads) dirs.push_back("+threads");
  std::vector<std::string> path{""};
  for (const std::string& d : dirs) path.push_back(Misc::expand_directory(Config::standard_library, d));
  for (const std::string& d : Clflags::std_include_dir()) path.push_back(d);
  Config::load_path = std::move(path);
  Env::reset_persistent_cache();
}

namespace {

// Upper case of the first letter, Latin-1 included.
char uppercase(char c) {
  unsigned char u = (unsigned char)c;
  if ((u >= 'a' && u <= 'z') || (u >= 224 && u <= 246) || (u >= 248 && u <= 254)) return (char)(u - 32);
  return c;
}

// Reads the source (through the preprocessor) and removes the
// preprocessor's output as the outcome requires.
template <class Read>
void with_input(const std::string& sourcefile, Read&& read) {
  std::string inputfile = Pparse::preprocess(sourcefile);
  try {
    read(inputfile);
  } catch (...) {
    Pparse::remove_preprocessed_if_ast(inputfile);
    throw;
  }
  Warnings::check_fatal();
  Pparse::remove_preprocessed(inputfile);
}

}  // namespace

std::string unit_name_of(const std::string& sourcefile) {
  std::string name = Filename::basename(Misc::chop_extension_if_any(sourcefile));
  if (!name.empty()) name[0] = uppercase(name[0]);
  return name;
}

Env::env initial_env() {
  Ident::reset_stamp_counter();
  if (Clflags::nopervasives) return Env::initial_env;
  try {
    return Env::open_unit_signature("Pervasives", Env::initial_env);
  } catch (const Not_found&) {
    Misc::fatal_error("cannot open Pervasives.zvi");
  }
}

namespace {

#ifdef VIRLA_HAVE_TYPEMOD_SIGNATURE
// Types the signature, prints it under "-i", and writes the ".zvi" unless
// "-i"; error-enabled warnings fail the unit before anything is written.
void type_interface(const Parsetree::signature& ast, const std::string& modulename,
                    const std::string& outputprefix) {
  Types::signature sg = Typemod::translate_signature(initial_env(), ast);
  if (Clflags::print_types)
    Format::fprintf(Format::std_formatter(), "%a@.", Printtyp::print_signature,
                    Typemod::remove_shadowed_items(sg));
  Warnings::check_fatal();
  if (!Clflags::print_types)
    Env::write_interface_file(sg, modulename, outputprefix + ".zvi", Env::imported_unit_crcs());
  // An interface without an implementation is compiled to code here once the
  // translation of signatures and the back end's unit state exist.
}
#endif

}  // namespace

void interface(Format::formatter& ppf, const std::string& sourcefile, const std::string& outputprefix) {
  init_path();
  std::string modulename = unit_name_of(sourcefile);
  Env::set_current_unit_name(modulename);
  std::string inputfile = Pparse::preprocess(sourcefile);
  try {
    Parsetree::signature ast = Pparse::file<Parsetree::signature>(
        ppf, inputfile, [](Lexing::lexbuf& lb) { return Parse::interface(lb); }, Config::ast_intf_magic_number,
        Ast_reader::input_interface);
    if (Clflags::dump_parsetree) Format::fprintf(ppf, "%a@.", Printast::print_interface, ast);
#ifdef VIRLA_HAVE_TYPEMOD_SIGNATURE
    type_interface(ast, modulename, outputprefix);
#else
    (void)outputprefix;
    Warnings::check_fatal();
#endif
  } catch (...) {
    Pparse::remove_preprocessed_if_ast(inputfile);
    throw;
  }
  Pparse::remove_preprocessed(inputfile);
}

void implementation(Format::formatter& ppf, const std::string& sourcefile, const std::string& outputprefix) {
  init_path();
  Env::set_current_unit_name(unit_name_of(sourcefile));
  with_input(sourcefile, [&](const std::string& inputfile) {
    Parsetree::structure ast = Pparse::file<Parsetree::structure>(
        ppf, inputfile, [](Lexing::lexbuf& lb) { return Parse::implementation(lb); }, Config::ast_impl_magic_number,
        Ast_reader::input_implementation);
    if (Clflags::dump_parsetree) Format::fprintf(ppf, "%a@.", Printast::print_implementation, ast);
    Unused_var::warn_unused_in_structure(ppf, ast);
    // ---- Unused variables, typing, translation and code generation follow. ----
  });
}

void c_file(const std::string& name) {
  if (Ccomp::compile_file(name) != 0) Misc::exit(2);
}

}  // namespace Optcompile
