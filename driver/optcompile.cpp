// The per-unit pipelines of virlaopt: each unit resets its load path and
// unit name, then runs its table of passes (Pipeline) over the file that the
// reader (Pparse) gives, inside the handler that removes the preprocessor's
// output when a pass fails.
#include "driver/optcompile.h"

#include <optional>
#include <string>
#include <string_view>

#include "asmcomp/asmgen.h"
#include "asmcomp/compilenv.h"
#include "asmcomp/printmach.h"

#include "bytecomp/translsig.h"
#include "driver/pipeline.h"
#include "driver/pparse.h"
#include "driver/translpasses.h"
#include "parsing/ast_reader.h"
#include "parsing/parse.h"
#include "parsing/printast.h"
#include "parsing/location.h"
#include "parsing/unused_var.h"
#include "typing/env/env.h"
#include "typing/types/ident.h"
#include "typing/print/printtyp.h"
#include "typing/modules/typemod.h"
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

void start_unit(const std::string& unit_name) {
  init_path();
  Env::set_current_unit_name(unit_name);
  // Parsing makes no identifiers, so resetting the stamps before reading
  // the source numbers the unit's identifiers as resetting after it would.
  Ident::reset_stamp_counter();
}

namespace {

// Upper case of the first letter, Latin-1 included.
char uppercase(char c) {
  unsigned char u = (unsigned char)c;
  if ((u >= 'a' && u <= 'z') || (u >= 224 && u <= 246) || (u >= 248 && u <= 254)) return (char)(u - 32);
  return c;
}

// The passes of an interface: parsing, typing (which prints the signature
// under -i), the warnings that are errors (inside the handler of the reading,
// unlike an implementation's), then the writing of the compiled interface.
void parse_interface(Pipeline::unit& u) {
  u.signature = Pparse::file<Parsetree::signature>(
      u.ppf, u.inputfile, [](Lexing::lexbuf& lb) { return Parse::interface(lb); }, Config::ast_intf_magic_number,
      Ast_reader::input_interface);
}
void print_interface(Format::formatter& ppf, const Pipeline::unit& u) { Printast::print_interface(ppf, u.signature); }
void fatal_warnings(Pipeline::unit&) { Warnings::check_fatal(); }

// Types the signature in the initial environment; "-i" prints it without its
// shadowed items.
void type_interface(Pipeline::unit& u) {
  u.typed_signature = Typemod::translate_signature(initial_env(), u.signature);
  if (Clflags::print_types)
    Format::fprintf(Format::std_formatter(), "%a@.", Printtyp::print_signature,
                    Typemod::remove_shadowed_items(u.typed_signature));
}
void save_interface(Pipeline::unit& u) {
  if (Clflags::print_types) return;
  Env::write_interface_file(u.typed_signature, u.modulename, u.outputprefix + ".zvi", Env::imported_unit_crcs());
}

constexpr Pipeline::pass interface_table[] = {
    {"parsing", parse_interface, {&Clflags::dump_parsetree, print_interface}},
    {"typing", type_interface},
    {"warnings", fatal_warnings},
    {"saving the interface", save_interface},
};

// The passes of an implementation: parsing, the unused-variable warnings,
// typing, then the translation (the stored form) and its simplification.
// Under -i typing prints the signature and the unit ends there.
void parse_implementation(Pipeline::unit& u) {
  u.structure = Pparse::file<Parsetree::structure>(
      u.ppf, u.inputfile, [](Lexing::lexbuf& lb) { return Parse::implementation(lb); }, Config::ast_impl_magic_number,
      Ast_reader::input_implementation);
}
void print_implementation(Format::formatter& ppf, const Pipeline::unit& u) {
  Printast::print_implementation(ppf, u.structure);
}
void unused_variables(Pipeline::unit& u) { Unused_var::warn_unused_in_structure(u.ppf, u.structure); }
// Types the unit: under -i it prints the inferred signature; otherwise the
// unit is checked against the compiled interface of its ".mli" or, without
// one, its inferred signature is written as its ".zvi". Under -dtypes typing
// writes the annotation file, also when it fails.
void type_implementation(Pipeline::unit& u) {
  auto [str, coercion] =
      Typemod::type_unit_implementation(u.sourcefile, u.outputprefix, u.modulename, initial_env(), u.structure);
  u.typed_structure = std::move(str);
  u.coercion = coercion;
}

constexpr Pipeline::pass implementation_front_table[] = {
    {"parsing", parse_implementation, {&Clflags::dump_parsetree, print_implementation}},
    {"unused variables", unused_variables},
    {"typing", type_implementation},
};

// The native back end: the unit's code into its object file, then its
// description beside it.
void compile_native(Pipeline::unit& u, const std::optional<std::string>& for_pack) {
  Compilenv::reset(for_pack, u.modulename);
  Printmach::print_live = Clflags::dump_live;
  Asmgen::compile_implementation(u.outputprefix, u.ppf, u.global_size, u.lambda);
  Compilenv::save_unit_info(u.outputprefix + ".zvx");
}
void native_code(Pipeline::unit& u) { compile_native(u, Clflags::for_package); }

constexpr Pipeline::pass implementation_table[] = {
    {"parsing", parse_implementation, {&Clflags::dump_parsetree, print_implementation}},
    {"unused variables", unused_variables},
    {"typing", type_implementation},
    {"translation", Translpasses::translate_stored, {&Clflags::dump_rawlambda, Translpasses::print_lambda},
     Translpasses::check_translated},
    {"simplification", Translpasses::simplify, {&Clflags::dump_lambda, Translpasses::print_lambda},
     Translpasses::check_simplified},
    {"native code", native_code},
};

// An interface with no implementation beside it, also under -i: its
// structure rebuilt from the signature and compiled like an implementation's
// (outside any pack), so that other units link against it. A signature that
// needs an implementation is reported and compiles nothing.
void interface_only_native_code(Pipeline::unit& u) { compile_native(u, std::nullopt); }

// The implementation's translation and simplification, then the back end.
static_assert(std::string_view(implementation_table[3].name) == "translation" &&
              std::string_view(implementation_table[4].name) == "simplification");
constexpr Pipeline::pass interface_only_table[] = {
    implementation_table[3],
    implementation_table[4],
    {"native code", interface_only_native_code},
};

void interface_only_unit(Pipeline::unit& u) {
  if (Misc::file_exists(Misc::chop_extension_if_any(u.sourcefile) + Config::implementation_suffix)) return;
  try {
    u.typed_structure = Translsig::structure_of_signature(initial_env(), u.typed_signature).first;
    u.coercion = Typedtree::Tcoerce_none();
    Pipeline::run(interface_only_table, u);
  } catch (const Translsig::Not_pure&) {
    Format::fprintf(Format::err_formatter(), "MLI ONLY MODULE IS NOT PURE@.");
    return;
  }
  Format::fprintf(Format::err_formatter(), "MLI ONLY MODULE PROVIDED A ZVX!@.");
}

// virlaopt's interface: the shared passes, then the interface-only unit.
static_assert(std::size(interface_table) == 4);
constexpr Pipeline::pass native_interface_table[] = {
    interface_table[0], interface_table[1], interface_table[2], interface_table[3],
    {"interface-only unit", interface_only_unit},
};

// Reads the source (through the preprocessor) with the passes, removes the
// preprocessor's output as the outcome requires, and ends the unit with the
// warnings that are errors.
void compile(Pipeline::unit& u, std::span<const Pipeline::pass> passes) {
  u.inputfile = Pparse::preprocess(u.sourcefile);
  try {
    Pipeline::run(passes, u);
  } catch (...) {
    Pparse::remove_preprocessed_if_ast(u.inputfile);
    throw;
  }
  Warnings::check_fatal();
  Pparse::remove_preprocessed(u.inputfile);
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

std::span<const Pipeline::pass> interface_passes() { return interface_table; }
std::span<const Pipeline::pass> implementation_passes() { return implementation_table; }
std::span<const Pipeline::pass> implementation_front_passes() { return implementation_front_table; }

void interface(Format::formatter& ppf, const std::string& sourcefile, const std::string& outputprefix) {
  Pipeline::unit u{ppf, sourcefile, outputprefix, unit_name_of(sourcefile)};
  start_unit(u.modulename);
  compile(u, native_interface_table);
}

void implementation(Format::formatter& ppf, const std::string& sourcefile, const std::string& outputprefix) {
  compile_unit(ppf, sourcefile, outputprefix,
               Clflags::print_types ? std::span<const Pipeline::pass>(implementation_front_table)
                          : std::span<const Pipeline::pass>(implementation_table));
}

void compile_unit(Format::formatter& ppf, const std::string& sourcefile, const std::string& outputprefix,
                  std::span<const Pipeline::pass> passes) {
  Pipeline::unit u{ppf, sourcefile, outputprefix, unit_name_of(sourcefile)};
  start_unit(u.modulename);
  compile(u, passes);
}

void c_file(const std::string& name) {
  if (Ccomp::compile_file(name) != 0) Misc::exit(2);
}

}  // namespace Optcompile
