// The native linker: scanning of units, consistency checks, the start-up
// unit and the C linker's command.
#include "asmcomp/asmlink.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <cstdio>
#include <filesystem>
#include <set>
#include <system_error>

#include "asmcomp/asmgen.h"
#include "asmcomp/cmmgen.h"
#include "asmcomp/emit.h"
#include "asmcomp/emitaux.h"
#include "asmcomp/proc.h"
#include "parsing/location.h"
#include "platform/path.h"
#include "typing/types/btype.h"
#include "utils/ccomp.h"
#include "utils/clflags.h"
#include "utils/config.h"
#include "utils/consistbl.h"
#include "utils/filename.h"
#include "utils/misc.h"

namespace Asmlink {

namespace {

// The predefined exceptions, whose "units" are the runtime's.
const char* const builtin_exception_names[] = {
    "Out_of_memory", "Sys_error",      "Failure",        "Invalid_argument",           "End_of_file",
    "Division_by_zero", "Not_found",   "Match_failure",  "Stack_overflow",             "Sys_blocked_io",
    "Assert_failure", "Undefined_recursive_module", "Assert_exception"};

// ---- Module state: one link per run ----------------------------------------

Consistbl::t crc_interfaces;
// Filled by check_consistency and read back by extract_crc_implementations. Nothing here empties
// this state, so units checked by an earlier call still count in a later one.
Consistbl::t crc_implementations;
// Pairs of unit name and defining file, searched to report a unit defined twice.
std::vector<std::pair<std::string, std::string>> implementations_defined;
// Units already checked whose symbol differs from their name. A later unit that imports one of
// them with a zero digest is an error.
std::vector<std::string> zvx_required;
// Names imported with a zero digest. The same name can occur several times;
// extract_crc_implementations drops the repeats.
std::vector<std::string> zvx_not_found;
// What the scanned libraries ask of the C linker. Libraries are scanned right to left and each
// puts its lists in front, so these end up in the left-to-right order of the libraries.
std::vector<std::string> lib_ccobjs, lib_ccopts;

// Unit name to the places that reference it, in the order the names were
// first met (so that the error lists them deterministically).
std::vector<std::pair<std::string, std::vector<std::string>>> missing_globals;

// Leaves the list of missing units empty; link fills it in for Missing_implementations.
error make_error(error_tag tag, std::string a = {}, std::string b = {}, std::string c = {}) {
  return {tag, std::move(a), std::move(b), std::move(c), {}};
}

bool contains(const std::vector<std::string>& l, const std::string& s) {
  return std::find(l.begin(), l.end(), s) != l.end();
}

// A new place goes to the front of its list: scanning runs from right to left, so the places
// finally read in link order.
void add_reference(const std::string& name, const std::string& place) {
  for (auto& [n, refs] : missing_globals)
    if (n == name) {
      refs.insert(refs.begin(), place);
      return;
    }
  missing_globals.push_back({name, {place}});
}

// A definition settles only the references met so far, those from units to its right. A unit
// further left that needs the same name puts it back in the list, and the link then fails: a unit
// must stand before its users.
void remove_missing(const std::string& name) {
  std::erase_if(missing_globals, [&](const auto& e) { return e.first == name; });
}


// One unit chosen for the link. The file is the unit's own description or the library that holds
// it, and the digest is the one check_consistency records for its implementation.
struct unit_to_link {
  Compilenv::unit_infos* info;
  std::string file;
  Digest::t digest;
};

// ---- Scanning ------------------------------------------------------------

// A ".zvxa": the magic, then the library's description.
Compilenv::library_infos read_library(const std::string& file_name) {
  const std::string& magic = Config::zvxa_magic_number;
  return Misc::reading_file(file_name, [&] {
    Compilenv::compiled_file f = Compilenv::read_compiled_file(file_name, magic);
    if (f.status != Compilenv::compiled_file::status::ok)
      throw Error(make_error(error_tag::Not_an_object_file, file_name));
    // The bytes still begin with the magic, so parsing starts just after it.
    return Compilenv::parse_library_infos(std::string_view(f.bytes).substr(magic.size()), file_name);
  });
}

// Adds the units one file contributes to the front of tolink. Called on the files from last to
// first, it leaves tolink in link order. A unit given on its own is always taken, while a library
// yields only the units that are forced or needed.
void scan_file(const std::string& obj_name, std::vector<unit_to_link>& tolink) {
  std::string file_name;
  try {
    file_name = Misc::find_in_path(Config::load_path, obj_name);
  } catch (const Not_found&) {
    throw Error(make_error(error_tag::File_not_found, obj_name));
  }
  if (Filename::check_suffix(file_name, ".zvx")) {
    auto [info, crc] = Compilenv::read_unit_info(file_name);
    remove_missing(info->ui_name);
    for (const auto& [n, _] : info->ui_imports_zvx) add_reference(n, file_name);
    tolink.insert(tolink.begin(), {info, file_name, crc});
    return;
  }
  if (Filename::check_suffix(file_name, ".zvxa")) {
    Compilenv::library_infos lib = read_library(file_name);
    if (!Clflags::no_auto_link) {
      // Under no_auto_link the library's C objects and options are left out, but its units are
      // still scanned below.
      lib_ccobjs.insert(lib_ccobjs.begin(), lib.lib_ccobjs.begin(), lib.lib_ccobjs.end());
      lib_ccopts.insert(lib_ccopts.begin(), lib.lib_ccopts.begin(), lib.lib_ccopts.end());
    }
    // From the last unit to the first: a unit is linked when it is forced
    // or when a unit to its right (already scanned) needs it.
    for (auto it = lib.lib_units.rbegin(); it != lib.lib_units.rend(); ++it) {
      Compilenv::unit_infos* info = it->first;
      // Looked up afresh for each unit, since taking one adds its own imports. With a library of A
      // then B, where B imports A and only B is needed from outside, B is taken first and its
      // reference to A then brings in A.
      bool needed = std::any_of(missing_globals.begin(), missing_globals.end(),
                                [&](const auto& e) { return e.first == info->ui_name; });
      if (!(info->ui_force_link || Clflags::link_everything || needed)) continue;
      remove_missing(info->ui_name);
      std::string place = file_name + "(" + info->ui_name + ")";
      for (const auto& [n, _] : info->ui_imports_zvx) add_reference(n, place);
      tolink.insert(tolink.begin(), {info, file_name, it->second});
    }
    return;
  }
  throw Error(make_error(error_tag::Not_an_object_file, file_name));
}

// ---- The start-up unit -----------------------------------------------------

std::string own_interface_digest(const Compilenv::unit_infos& ui) {
  // A unit is expected to list its own interface among its imports; the digest found there goes
  // into the start-up unit's map, and a unit without one stops the link.
  for (const auto& [n, d] : ui.ui_imports_zvi)
    if (n == ui.ui_name) return d;
  throw Assert_failure("asmcomp/asmlink", 216, 28);
}

// Writes the assembly of the start-up unit: the program's entry, the helper functions the units
// ask for, the predefined exceptions and the tables that cover all linked units. The units must
// come in link order, because the list of names handed to the entry and the tables follows it.
void make_startup_file(Format::formatter& ppf, const std::string& filename, const std::vector<unit_to_link>& units) {
  std::FILE* oc = std::fopen(Filename::to_native(filename).c_str(), "wb");
  if (oc == nullptr) throw std::system_error(errno, std::generic_category(), filename);
  // Emission writes to this global channel, so it is set before the first phrase. The done lambda
  // clears it before closing the file, so that it never refers to a closed one.
  Emitaux::output_channel = oc;
  auto done = [&] {
    Emitaux::output_channel = nullptr;
    return std::fclose(oc);
  };
  try {
    Location::input_name = "dovo_startup";
    // The reset comes before the unit symbol is read, so that the assembly is begun as the
    // start-up unit's and not under the symbol of a unit compiled earlier.
    Compilenv::reset(std::nullopt, "_startup");
    Emit::begin_assembly(Compilenv::unit_symbol());
    std::vector<std::string> names;
    // Sets, so that a helper several units ask for is emitted once: requests for 2 and 4 from one
    // unit and 4 and 5 from another leave 2, 3, 4 and 5 in apply. The sorted order also keeps the
    // output the same from run to run.
    std::set<int> apply{2, 3}, send, curry;
    for (const unit_to_link& u : units) {
      names.insert(names.end(), u.info->ui_defines.begin(), u.info->ui_defines.end());
      apply.insert(u.info->ui_apply_fun.begin(), u.info->ui_apply_fun.end());
      send.insert(u.info->ui_send_fun.begin(), u.info->ui_send_fun.end());
      curry.insert(u.info->ui_curry_fun.begin(), u.info->ui_curry_fun.end());
    }
    Asmgen::compile_phrase(ppf, Cmmgen::program_function(names));
    for (int n : apply) Asmgen::compile_phrase(ppf, Cmmgen::apply_function(n));
    for (int n : send) Asmgen::compile_phrase(ppf, Cmmgen::send_function(n));
    for (int n : curry)
      for (const Cmm::phrase& p : Cmmgen::curry_function(n)) Asmgen::compile_phrase(ppf, p);
    for (const char* e : builtin_exception_names) Asmgen::compile_phrase(ppf, Cmmgen::predef_exn_data(e));
    Asmgen::compile_phrase(ppf, Cmmgen::globals_table(names));
    std::vector<std::pair<std::string, std::string>> map;
    // One entry for each linked unit, whereas names holds every name in the units' ui_defines
    // lists.
    for (const unit_to_link& u : units) map.push_back({u.info->ui_name, own_interface_digest(*u.info)});
    Asmgen::compile_phrase(ppf, Cmmgen::globals_map_data(map));
    // The start-up unit is not among the scanned units, so its segment is added by hand. The frame
    // tables below also take "_system", which has no entry in the segment tables.
    std::vector<std::string> segments{"_startup"};
    segments.insert(segments.end(), names.begin(), names.end());
    Asmgen::compile_phrase(ppf, Cmmgen::data_segments_table(segments));
    Asmgen::compile_phrase(ppf, Cmmgen::code_segments_table(segments));
    std::vector<std::string> frametables{"_startup", "_system"};
    frametables.insert(frametables.end(), names.begin(), names.end());
    Asmgen::compile_phrase(ppf, Cmmgen::frametable_table(frametables));
    // The count of initialised units, which the initialiser chain raises
    // and the runtime's minor collector reads.
    Asmgen::compile_phrase(
        ppf, Cmm::Cdata({Cmm::Cglobal_symbol("dovo_globals_inited"), Cmm::Cdefine_symbol("dovo_globals_inited"),
                         Cmm::Cint(0)}));
    Emit::end_assembly();
  } catch (...) {
    // The result of closing is ignored here, so that the first failure is the one reported.
    done();
    throw;
  }
  // Buffered output may reach the disk only on closing, so a full disk can show up here first.
  if (done() != 0) throw std::system_error(errno, std::generic_category(), filename);
}

// ---- The C linker ------------------------------------------------------------

std::string runtime_lib_name() { return std::string(Clflags::gprofile ? "libasmrunp" : "libasmrun") + Config::ext_lib; }

// The list arrives newest first and is turned round: c, b, a goes to the linker as a, b, c.
std::vector<std::string> expanded_ccobjs(const std::vector<std::string>& newest_first) {
  std::vector<std::string> r;
  for (auto it = newest_first.rbegin(); it != newest_first.rend(); ++it) r.push_back(Ccomp::expand_libname(*it));
  return r;
}

void call_linker(const std::vector<std::string>& files, const std::string& startup_obj,
                 const std::string& output_name) {
  // The C objects and options are read from Clflags, where link has already merged those of the
  // libraries; calling this before that merge would lose them.
  linker_inputs in{files, startup_obj, output_name, {}, {}, Clflags::ccobjs, Clflags::ccopts, Config::load_path};
  // Without the pervasives both the runtime library and the system C libraries stay empty, and the
  // command is made without them.
  if (!Clflags::nopervasives) {
    try {
      in.runtime_lib = Misc::find_in_path(Config::load_path, runtime_lib_name());
    } catch (const Not_found&) {
      throw Error(make_error(error_tag::File_not_found, runtime_lib_name()));
    }
    in.c_libraries = Config::native_c_libraries;
  }
  if (Ccomp::command(linker_command(Config::ccomp_type, in)) != 0) throw Error(make_error(error_tag::Linking_error));
  // The manifest is merged into the finished output, hence after the linker has succeeded, and
  // only for a full link with msvc.
  if (Config::ccomp_type == "msvc" && !Clflags::output_c_object && Ccomp::merge_manifest(output_name) != 0)
    throw Error(make_error(error_tag::Linking_error));
}

std::string object_file_name(const std::string& name) {
  std::string file_name;
  try {
    file_name = Misc::find_in_path(Config::load_path, name);
  } catch (const Not_found&) {
    Misc::fatal_error("Asmlink.object_file_name: not found");
  }
  if (Filename::check_suffix(file_name, ".zvx")) return Filename::chop_suffix(file_name, ".zvx") + Config::ext_obj;
  if (Filename::check_suffix(file_name, ".zvxa")) return Filename::chop_suffix(file_name, ".zvxa") + Config::ext_lib;
  Misc::fatal_error("Asmlink.object_file_name: bad ext");
}

// Whether the two names denote one existing file.
bool same_file(const std::string& a, const std::string& b) {
  // The error code form does not throw: an output that does not exist yet gives false. Comparing
  // the files themselves also catches two spellings of one path, such as m.obj and ./m.obj.
  std::error_code ec;
  return std::filesystem::equivalent(Platform::native_path(a), Platform::native_path(b), ec) && !ec;
}

}  // namespace

// Only builds the command text and runs nothing. File names are quoted, while the options and the
// system C libraries go in as they stand, so one string may hold several arguments.
std::string linker_command(const std::string& kind, const linker_inputs& in) {
  std::string q_out = Filename::quote(in.output_name), q_startup = Filename::quote(in.startup_obj);
  std::string q_runtime = in.runtime_lib.empty() ? "" : Filename::quote(in.runtime_lib);
  std::vector<std::string> ccobjs = expanded_ccobjs(in.ccobjs);
  if (kind == "msvc") {
    // A partial link joins just the start-up object and the units' files; C objects, options and
    // the runtime are left to whoever links the result.
    if (Clflags::output_c_object)
      return Config::native_partial_linker + " /out:" + q_out + " " + q_startup + " " + Ccomp::quote_files(in.files);
    return Clflags::c_linker + " /Fe" + q_out + " " + Clflags::std_include_flag("-I") + " " + q_startup + " " +
           Ccomp::quote_files(in.files) + " " + Ccomp::quote_files(ccobjs) + " " + q_runtime + " " + in.c_libraries +
           " " + Ccomp::make_link_options(in.ccopts);
  }
  if (kind == "cc") {
    if (Clflags::output_c_object)
      return Config::native_partial_linker + " -o " + q_out + " " + q_startup + " " + Ccomp::quote_files(in.files);
    std::string opts;
    // The options are also kept newest first, so the list -lb, -la becomes "-la -lb".
    for (auto it = in.ccopts.rbegin(); it != in.ccopts.rend(); ++it) opts += (opts.empty() ? "" : " ") + *it;
    // The directories are quoted like every other file name: a directory
    // with a blank or a shell character stays one argument.
    std::vector<std::string> libdirs;
    // An empty directory stays empty: a bare "-L" would take the next argument as its directory.
    for (const std::string& d : in.load_path) libdirs.push_back(d.empty() ? d : "-L" + d);
    // Unix linkers traditionally resolve archives from left to right, so the units come before the
    // C objects, then the runtime and last the system libraries it may call.
    return Clflags::c_linker + " " + (Clflags::gprofile ? Config::cc_profile : "") + " -o " + q_out + " " +
           Clflags::std_include_flag("-I") + " " + opts + " " + q_startup + " " + Ccomp::quote_files(in.files) + " " +
           Ccomp::quote_files(libdirs) + " " + Ccomp::quote_files(ccobjs) + " " + q_runtime + " " + in.c_libraries;
  }
  throw Assert_failure("asmcomp/asmlink", 288, 9);
}

// Checks one unit against those already recorded, then records it. Units must be passed in link
// order, definitions before users, for the test on zvx_required to see the units it is about. A
// failure leaves what was recorded up to that point in place.
void check_consistency(const std::string& file_name, const Compilenv::unit_infos& unit, const Digest::t& digest) {
  try {
    // The unit is the authority on its own interface, so that digest is set; the others are
    // compared with what is known.
    for (const auto& [name, d] : unit.ui_imports_zvi) {
      if (name == unit.ui_name)
        crc_interfaces.set(name, d, file_name);
      else
        crc_interfaces.check(name, d, file_name);
    }
  } catch (const Consistbl::Inconsistency& e) {
    throw Error(make_error(error_tag::Inconsistent_interface, e.name, e.source, e.original_source));
  }
  try {
    for (const auto& [name, d] : unit.ui_imports_zvx) {
      // A zero digest means the unit was compiled without seeing the import's .zvx. That is
      // tolerated, and the name noted, unless the import is one whose description had to be seen.
      if (d != Compilenv::zero_digest)
        crc_implementations.check(name, d, file_name);
      else if (contains(zvx_required, name))
        throw Error(make_error(error_tag::Missing_zvx, file_name, name));
      else
        zvx_not_found.insert(zvx_not_found.begin(), name);
    }
  } catch (const Consistbl::Inconsistency& e) {
    throw Error(make_error(error_tag::Inconsistent_implementation, e.name, e.source, e.original_source));
  }
  // Tested before the digest is set below, so that a second definition does not replace the record
  // of the first.
  for (const auto& [name, file] : implementations_defined)
    if (name == unit.ui_name) throw Error(make_error(error_tag::Multiple_definition, unit.ui_name, file_name, file));
  crc_implementations.set(unit.ui_name, digest, file_name);
  implementations_defined.insert(implementations_defined.begin(), {unit.ui_name, file_name});
  // The symbol differs from the name for a unit compiled with -for-pack. An importer that did not
  // see its .zvx would not know that symbol, so such importers are refused from here on.
  if (unit.ui_symbol != unit.ui_name) zvx_required.insert(zvx_required.begin(), unit.ui_name);
}

std::vector<std::pair<std::string, Digest::t>> extract_crc_interfaces() { return crc_interfaces.extract(); }

std::vector<std::pair<std::string, Digest::t>> extract_crc_implementations() {
  std::vector<std::pair<std::string, Digest::t>> l = crc_implementations.extract();
  // A name that was once imported blindly but whose digest is known from elsewhere keeps the known
  // digest. Since l grows inside the loop, the test also keeps a repeated name from being added
  // twice.
  for (const std::string& name : zvx_not_found)
    if (std::none_of(l.begin(), l.end(), [&](const auto& e) { return e.first == name; }))
      l.insert(l.begin(), {name, Compilenv::zero_digest});
  return l;
}

// Scanning picks the units, and only then are they checked, the C options merged and the object
// names worked out. The start-up unit comes last, because it is generated from the final list of
// units. Its two temporary files are cleaned up on each way out, except that the assembly stays
// when the assembler rejects it.
void link(Format::formatter& ppf, const std::vector<std::string>& objfiles, const std::string& output_name) {
  bool no_libs = Clflags::no_wendle_lib || Clflags::nopervasives || Clflags::no_std_include;
  std::vector<std::string> stdlibs{Clflags::gprofile ? "stdlib.p.zvxa" : "stdlib.zvxa"};
  if (!no_libs) stdlibs.push_back(Clflags::gprofile ? "wendlelib.p.zvxa" : "wendlelib.zvxa");
  std::string stdexit = Clflags::gprofile ? "std_exit.p.zvx" : "std_exit.zvx";
  std::vector<std::string> files;
  if (Clflags::nopervasives) {
    files = objfiles;
  } else {
    // The standard libraries come first, so the right-to-left scan reaches them when the
    // references of the user's files are known. The exit unit closes the list, and is left out
    // when the output is a C object.
    files = stdlibs;
    files.insert(files.end(), objfiles.begin(), objfiles.end());
    if (!Clflags::output_c_object) files.push_back(stdexit);
  }
  std::vector<unit_to_link> units;
  // From last to first, as scan_file requires.
  for (auto it = files.rbegin(); it != files.rend(); ++it) scan_file(*it, units);
  // These names have no unit to link: the start-up unit emits their data. They are removed once
  // the whole scan is over, since any file could have referred to them.
  for (const char* e : builtin_exception_names) remove_missing(e);
  if (!missing_globals.empty()) {
    error e = make_error(error_tag::Missing_implementations);
    e.missing = missing_globals;
    throw Error(std::move(e));
  }
  for (const unit_to_link& u : units) check_consistency(u.file, *u.info, u.digest);
  // The command line's objects are newest first and the libraries' are added behind them. After
  // the reversal in expanded_ccobjs the libraries' come first: y, x followed by b, a is passed as
  // a, b, x, y. The options below are joined the other way round. Both results replace the global
  // lists, which call_linker reads.
  std::vector<std::string> ccobjs = Clflags::ccobjs;
  ccobjs.insert(ccobjs.end(), lib_ccobjs.begin(), lib_ccobjs.end());
  Clflags::ccobjs = ccobjs;
  std::vector<std::string> ccopts = lib_ccopts;
  ccopts.insert(ccopts.end(), Clflags::ccopts.begin(), Clflags::ccopts.end());
  Clflags::ccopts = ccopts;

  std::vector<std::string> objects;
  for (const std::string& f : files) {
    // Scanned files only: a library that contributed no unit still goes to
    // the C linker, which takes what it needs of it.
    objects.push_back(object_file_name(f));
  }
  // The C linker truncates its output before it reads its inputs: an output
  // named like one of them (say "-o m.obj" for the unit m.ml) would destroy it.
  for (const std::vector<std::string>* inputs : {&objects, &Clflags::ccobjs})
    for (const std::string& input : *inputs)
      if (same_file(output_name, input)) throw Error(make_error(error_tag::Output_is_input, output_name, input));

  std::string startup = Filename::temp_file_name("dovostartup", Config::ext_asm);
  // The start-up assembly is kept only under "-dstartup" or when the
  // assembler rejects it (its error names the file).
  auto drop_startup = [&] {
    if (!Clflags::keep_startup_file) Misc::remove_file(startup);
  };
  try {
    make_startup_file(ppf, startup, units);
  } catch (...) {
    drop_startup();
    throw;
  }
  std::string startup_obj = Filename::temp_file_name("dovostartup", Config::ext_obj);
  // The assembly is deliberately left in place here, since the error names it; only the object
  // file is removed.
  if (Proc::assemble(startup, startup_obj) != 0) {
    Misc::remove_file(startup_obj);
    throw Error(make_error(error_tag::Assembler_error, startup));
  }
  // From here on both temporary files exist, so a failed link must remove both before the error
  // goes on.
  try {
    call_linker(objects, startup_obj, output_name);
  } catch (...) {
    Misc::remove_file(startup_obj);
    drop_startup();
    throw;
  }
  Misc::remove_file(startup_obj);
  drop_startup();
}

// The meaning of a, b and c depends on the tag. For the inconsistency and multiple definition
// errors a is the module and b and c are the two files, hence the order b, c, a; for Missing_zvx a
// is the file and b the module.
void print_error(Format::formatter& ppf, const error& e) {
  using Format::fprintf;
  switch (e.tag) {
    case error_tag::File_not_found: fprintf(ppf, "Cannot find file %s", e.a); return;
    case error_tag::Not_an_object_file: fprintf(ppf, "The file %s is not a compilation unit description", e.a); return;
    case error_tag::Missing_implementations: {
      auto print_refs = [](Format::formatter& f, const std::vector<std::string>& refs) {
        // The separator, with its break hint, precedes every place but the first.
        for (size_t i = 0; i < refs.size(); i++) fprintf(f, i == 0 ? "%s" : ",@ %s", refs[i]);
      };
      auto print_modules = [&](Format::formatter& f, const decltype(e.missing)& l) {
        for (const auto& [unit, refs] : l)
          fprintf(f, "@ @[<hov 2>%s referenced from %a@]", unit, std::function<void(Format::formatter&, const std::vector<std::string>&)>(print_refs), refs);
      };
      fprintf(ppf, "@[<v 2>No implementations provided for the following modules:%a@]",
              std::function<void(Format::formatter&, const decltype(e.missing)&)>(print_modules), e.missing);
      return;
    }
    case error_tag::Inconsistent_interface:
      fprintf(ppf, "@[<hov>Files %s@ and %s@ make inconsistent assumptions over interface %s@]", e.b, e.c, e.a);
      return;
    case error_tag::Inconsistent_implementation:
      fprintf(ppf, "@[<hov>Files %s@ and %s@ make inconsistent assumptions over implementation %s@]", e.b, e.c, e.a);
      return;
    case error_tag::Assembler_error: fprintf(ppf, "Error while assembling %s", e.a); return;
    case error_tag::Linking_error: fprintf(ppf, "Error during linking"); return;
    case error_tag::Multiple_definition:
      fprintf(ppf, "@[<hov>Files %s@ and %s@ both define a module named %s@]", e.b, e.c, e.a);
      return;
    case error_tag::Missing_zvx:
      fprintf(ppf,
              "@[<hov>File %s@ was compiled without access@ to the .zvx file@ for module %s,@ which was produced by "
              "`virlaopt -for-pack'.@ Please recompile %s@ with the correct `-I' option@ so that %s.zvx@ is found.@]",
              e.a, e.b, e.a, e.b);
      return;
    case error_tag::Output_is_input:
      fprintf(ppf, "@[<hov>The output file %s@ would overwrite the input %s@ of the link@]", e.a, e.b);
      return;
  }
}

}  // namespace Asmlink
