// virlac's tables of passes: the front end's (parsing, typing), then the
// translation in its block form, its simplification, bytecode generation
// and the writing of the ".zvo". An interface without an implementation
// beside it is compiled to code too when its signature needs none.
#include "driver/compile.h"

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <vector>

#include "bytecomp/bytegen.h"
#include "bytecomp/emitcode.h"
#include "bytecomp/printinstr.h"
#include "bytecomp/translmod.h"
#include "bytecomp/translsig.h"
#include "driver/optcompile.h"
#include "driver/translpasses.h"
#include "typing/env/env.h"
#include "utils/clflags.h"
#include "utils/config.h"
#include "utils/format.h"
#include "utils/misc.h"
#include "utils/warnings.h"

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

namespace {

// The code of the unit being compiled, from its generation to its writing.
Instruct::instruction_list unit_code;

void generate(Pipeline::unit& u) { unit_code = Bytegen::compile_implementation(u.modulename, u.lambda); }
void print_code(Format::formatter& ppf, const Pipeline::unit&) { Printinstr::print_instructions(ppf, unit_code); }

void write_object(Pipeline::unit& u) {
  const std::string objfile = u.outputprefix + ".zvo";
  std::FILE* oc = std::fopen(objfile.c_str(), "wb");
  if (!oc) throw std::system_error(errno, std::generic_category(), objfile);
  try {
    std::vector<std::string> prims(Translmod::primitive_declarations.rbegin(), Translmod::primitive_declarations.rend());
    Emitcode::to_file(oc, u.modulename, unit_code, {Env::imported_unit_crcs(), std::move(prims)});
  } catch (...) {
    std::fclose(oc);
    throw;
  }
  unit_code.clear();
  if (std::fclose(oc) != 0) throw std::system_error(errno, std::generic_category(), objfile);
}

// The passes from a typed structure to the object file.
constexpr Pipeline::pass back_table[] = {
    {"translation", Translpasses::translate_block, {&Clflags::dump_rawlambda, Translpasses::print_lambda},
     Translpasses::check_translated},
    {"simplification", Translpasses::simplify, {&Clflags::dump_lambda, Translpasses::print_lambda},
     Translpasses::check_simplified},
    {"bytecode generation", generate, {&Clflags::dump_instr, print_code}},
    {"writing the object", write_object},
};

std::span<const Pipeline::pass> implementation_table() {
  static const std::vector<Pipeline::pass> table = [] {
    std::vector<Pipeline::pass> t(Optcompile::implementation_front_passes().begin(),
                                  Optcompile::implementation_front_passes().end());
    t.insert(t.end(), std::begin(back_table), std::end(back_table));
    return t;
  }();
  return table;
}

// An interface with no implementation beside it: its structure rebuilt
// from the signature, compiled like an implementation's. A signature that
// needs an implementation is reported and leaves no object.
void interface_only_unit(Pipeline::unit& u) {
  const std::string implementation = Misc::chop_extension_if_any(u.sourcefile) + Config::implementation_suffix;
  if (Misc::file_exists(implementation)) return;
  Format::fprintf(Format::err_formatter(), "MLI ONLY MODULE %s (no %s)@.", u.sourcefile, implementation);
  const std::string objfile = u.outputprefix + ".zvo";
  try {
    u.typed_structure = Translsig::structure_of_signature(Optcompile::initial_env(), u.typed_signature).first;
    u.coercion = Typedtree::Tcoerce_none();
    Pipeline::run(back_table, u);
    Warnings::check_fatal();
  } catch (const Translsig::Not_pure&) {
    Misc::remove_file(objfile);
    Format::fprintf(Format::err_formatter(), "MLI ONLY MODULE IS NOT PURE@.");
    return;
  } catch (...) {
    Misc::remove_file(objfile);
    throw;
  }
  Format::fprintf(Format::err_formatter(), "MLI ONLY MODULE PROVIDED A ZVO!@.");
}

std::span<const Pipeline::pass> interface_table() {
  static const std::vector<Pipeline::pass> table = [] {
    std::vector<Pipeline::pass> t(Optcompile::interface_passes().begin(), Optcompile::interface_passes().end());
    t.push_back({"interface-only unit", interface_only_unit});
    return t;
  }();
  return table;
}

}  // namespace

void interface(Format::formatter& ppf, const std::string& sourcefile, const std::string& outputprefix) {
  Optcompile::compile_unit(ppf, sourcefile, outputprefix, interface_table());
  init_path();
}

// A failure leaves no object file: neither a partial one nor the one an
// earlier compilation wrote.
void implementation(Format::formatter& ppf, const std::string& sourcefile, const std::string& outputprefix) {
  if (Clflags::print_types) {
    Optcompile::compile_unit(ppf, sourcefile, outputprefix, Optcompile::implementation_front_passes());
    init_path();
    return;
  }
  try {
    Optcompile::compile_unit(ppf, sourcefile, outputprefix, implementation_table());
  } catch (...) {
    unit_code.clear();
    Misc::remove_file(outputprefix + ".zvo");
    throw;
  }
  init_path();
}

void c_file(const std::string& name) { Optcompile::c_file(name); }

}  // namespace Compile
