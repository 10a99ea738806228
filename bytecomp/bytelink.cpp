// Linking runs in two passes. The scan walks the files from the last to the
// first, so that a library sees what the files after it need: every global
// that a chosen unit reads and no chosen unit defines is missing, and a
// library member is taken when it defines a missing global (or is forced).
// The second pass goes through the chosen units in command-line order,
// checks their interface digests against each other, patches their code
// with the numbers Symtable gives and writes it to the output.
//
// Every file written is removed when linking fails; every file read is
// closed on every path.
#include "bytecomp/bytelink.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <stdexcept>
#include <system_error>

#include "bytecomp/bytelink_internal.h"
#include "bytecomp/bytesections.h"
#include "bytecomp/dll.h"
#include "common/opcodes.h"
#include "utils/clflags.h"
#include "utils/config.h"
#include "utils/consistbl.h"
#include "utils/filename.h"
#include "utils/misc.h"

namespace Bytelink {

using Zvo_format::compilation_unit;

namespace detail {
std::vector<std::string> final_ccobjs, final_ccopts, final_dllibs;
std::vector<std::pair<long, std::string>> debug_info;
}  // namespace detail

using namespace detail;

namespace {

Consistbl::t crc_interfaces;
std::set<Ident::t*, Ident::structural_less> missing_globals;
std::vector<std::string> lib_ccobjs, lib_ccopts, lib_dllibs;  // the first library's first

// Closes the file on every path out of work.
template <class F>
auto with_file(std::FILE* f, F&& work) {
  return Misc::try_finally([&] { return work(); }, [&] { std::fclose(f); });
}

void add_ccobjs(const Zvo_format::library& l) {
  if (Clflags::no_auto_link || !Clflags::use_runtime.empty() || !Clflags::use_prims.empty()) return;
  if (l.lib_custom) Clflags::custom_runtime = true;
  lib_ccobjs.insert(lib_ccobjs.begin(), l.lib_ccobjs.begin(), l.lib_ccobjs.end());
  lib_ccopts.insert(lib_ccopts.begin(), l.lib_ccopts.begin(), l.lib_ccopts.end());
  lib_dllibs.insert(lib_dllibs.begin(), l.lib_dllibs.begin(), l.lib_dllibs.end());
}

template <class F>
void for_relocs(const compilation_unit& cu, Zvo_format::reloc_tag t, F&& f) {
  for (const auto& r : cu.cu_reloc)
    if (r.first.tag == t) f(r.first.id);
}

void add_required(const compilation_unit& cu) {
  for_relocs(cu, Zvo_format::reloc_tag::Reloc_getglobal, [](Ident::t* id) { missing_globals.insert(id); });
}

void remove_required(const compilation_unit& cu) {
  for_relocs(cu, Zvo_format::reloc_tag::Reloc_setglobal, [](Ident::t* id) { missing_globals.erase(id); });
}

bool is_required(const compilation_unit& cu) {
  bool found = false;
  for_relocs(cu, Zvo_format::reloc_tag::Reloc_setglobal,
             [&](Ident::t* id) { found = found || missing_globals.count(id) != 0; });
  return found;
}

std::vector<compilation_unit> required_members(std::vector<compilation_unit>& units) {
  std::vector<compilation_unit> r;
  for (size_t i = units.size(); i-- > 0;) {
    compilation_unit& cu = units[i];
    if (!cu.cu_force_link && !Clflags::link_everything && !is_required(cu)) continue;
    remove_required(cu);
    add_required(cu);
    r.insert(r.begin(), std::move(cu));
  }
  return r;
}

link_action scan_file(const std::string& obj_name) {
  std::string file_name;
  try {
    file_name = Misc::find_in_path(Config::load_path, obj_name);
  } catch (const Not_found&) {
    throw Error({error_tag::File_not_found, obj_name});
  }
  std::FILE* ic = Misc::open_in_bin(file_name);
  return with_file(ic, [&] {
    try {
      switch (Zvo_format::read_kind(ic)) {
        case Zvo_format::file_kind::Object: {
          compilation_unit cu = Misc::reading_file(file_name, [&] { return Zvo_format::read_unit(ic); });
          add_required(cu);
          return link_action{false, file_name, {std::move(cu)}};
        }
        case Zvo_format::file_kind::Library: {
          Zvo_format::library lib = Misc::reading_file(file_name, [&] { return Zvo_format::read_library(ic); });
          add_ccobjs(lib);
          return link_action{true, file_name, required_members(lib.lib_units)};
        }
        case Zvo_format::file_kind::Other: break;
      }
    } catch (const Zvo_format::Bad_file&) {
    }
    throw Error({error_tag::Not_an_object_file, file_name});
  });
}

std::vector<link_action> scan_files(const std::vector<std::string>& files) {
  std::vector<link_action> tolink;
  for (size_t i = files.size(); i-- > 0;) tolink.insert(tolink.begin(), scan_file(files[i]));
  return tolink;
}

std::string read_bytes(std::FILE* ic, long pos, int32_t len) {
  std::string s((size_t)len, '\0');
  if (std::fseek(ic, pos, SEEK_SET) != 0) io_failed();
  if (len != 0 && std::fread(&s[0], 1, (size_t)len, ic) != (size_t)len) throw Misc::End_of_file();
  return s;
}

void link_compunit(const output_fn& out, const std::function<long()>& code_offset, std::FILE* ic,
                   const std::string& file_name, const compilation_unit& cu) {
  check_consistency(file_name, cu);
  std::string code = Misc::reading_file(file_name, [&] { return read_bytes(ic, cu.cu_pos, cu.cu_codesize); });
  try {
    Symtable::patch_code(code, cu.cu_reloc);
    if (Clflags::link_everything)
      for (const std::string& p : cu.cu_primitives) Symtable::ensure_primitive(p);
  } catch (const Symtable::Error& e) {
    throw Error({error_tag::Symbol_error, file_name, "", "", e.err});
  }
  if (Clflags::debug && cu.cu_debug > 0)
    debug_info.insert(debug_info.begin(),
                      {code_offset(), Misc::reading_file(file_name, [&] { return read_bytes(ic, cu.cu_debug, cu.cu_debugsize); })});
  out(code);
}

std::vector<std::string> standard_files(const std::vector<std::string>& objfiles) {
  if (Clflags::nopervasives) return objfiles;
  std::vector<std::string> r{"stdlib.zva"};
  if (!Clflags::no_wendle_lib && !Clflags::no_std_include) r.push_back("wendlelib.zva");
  r.insert(r.end(), objfiles.begin(), objfiles.end());
  if (!Clflags::output_c_object) r.push_back("std_exit.zvo");
  return r;
}

void copy_header(std::FILE* oc) {
  std::string name = Clflags::use_runtime.empty() ? "dovoheader" : "dovoheader_ur";
  std::FILE* ic = nullptr;
  try {
    ic = std::fopen(Filename::to_native(Misc::find_in_path(Config::load_path, name)).c_str(), "rb");
  } catch (const Not_found&) {
  }
  if (ic == nullptr) return;
  with_file(ic, [&] { Misc::copy_file(ic, oc); });
}

std::string absolute(const std::string& name) {
  if (!Filename::is_relative(name)) return name;
  char buf[4096];
  if (getcwd(buf, sizeof buf) == nullptr) io_failed();
  return Filename::concat(buf, name);
}

void write_names(std::FILE* oc, const std::vector<std::string>& names) {
  for (const std::string& n : names) {
    output_string(oc, n);
    output_string(oc, std::string(1, '\0'));
  }
}

void write_marshalled(std::FILE* oc, Marshal::value v) { Marshal::to_channel(oc, v); }

Marshal::value crcs_value(Marshal::heap& h) {
  Marshal::value r = Marshal::of_int(0);
  std::vector<std::pair<std::string, std::string>> l = extract_crc_interfaces();
  for (size_t i = l.size(); i-- > 0;) r = h.block(0, {h.block(0, {h.string(l[i].first), h.string(l[i].second)}), r});
  return r;
}

void write_debug_section(std::FILE* oc) {
  std::string s;
  auto put = [&](uint32_t n) {
    s += (char)(n >> 24);
    s += (char)(n >> 16);
    s += (char)(n >> 8);
    s += (char)n;
  };
  put((uint32_t)debug_info.size());
  for (const auto& [ofs, bytes] : debug_info) {
    put((uint32_t)ofs);
    s += bytes;
  }
  debug_info.clear();
  output_string(oc, s);
}

// The C requirements: the libraries' lists and the command line's, in the
// order the link commands and the DLLS section use them.
void settle_c_requirements() {
  final_ccobjs.assign(lib_ccobjs.rbegin(), lib_ccobjs.rend());
  final_ccobjs.insert(final_ccobjs.end(), Clflags::ccobjs.begin(), Clflags::ccobjs.end());
  final_ccopts = Clflags::ccopts;
  final_ccopts.insert(final_ccopts.end(), lib_ccopts.rbegin(), lib_ccopts.rend());
  final_dllibs = lib_dllibs;
  final_dllibs.insert(final_dllibs.end(), Clflags::dllibs.rbegin(), Clflags::dllibs.rend());
}

// Opens the DLLs the program will load, to check its primitives against.
void open_checking_dlls(const std::vector<std::string>& sharedobjs) {
  Dll::init_search_path(Clflags::no_std_include);
  Dll::add_path(Config::load_path);
  try {
    Dll::open_dlls(Dll::dll_mode::For_checking, sharedobjs);
  } catch (const std::runtime_error& e) {
    throw Error({error_tag::Cannot_open_dll, e.what()});
  }
}

// CODE: every unit relocated, then STOP.
void write_code(std::FILE* oc, const std::vector<link_action>& tolink, const std::vector<std::string>& sharedobjs,
                bool standalone) {
  long start_code = std::ftell(oc);
  Symtable::init();
  crc_interfaces.clear();
  if (standalone) open_checking_dlls(sharedobjs);
  output_fn out = [&](const std::string& code) { output_string(oc, code); };
  auto offset = [&] { return std::ftell(oc) - start_code; };
  Misc::try_finally([&] { for (const link_action& a : tolink) link_file(out, offset, a); },
                    [&] { Dll::close_all_dlls(); });
  output_string(oc, std::string("\x8f\0\0\0", 4));
  Bytesections::record(oc, "CODE");
}

// PRIM, DATA, SYMB, CRCS and, under "-g", DBUG.
void write_tables(std::FILE* oc) {
  output_string(oc, Symtable::primitive_names_block());
  Bytesections::record(oc, "PRIM");
  output_string(oc, Symtable::global_data_bytes());
  Bytesections::record(oc, "DATA");
  Marshal::heap h;
  write_marshalled(oc, Symtable::global_map(h));
  Bytesections::record(oc, "SYMB");
  write_marshalled(oc, crcs_value(h));
  Bytesections::record(oc, "CRCS");
  if (!Clflags::debug) return;
  write_debug_section(oc);
  Bytesections::record(oc, "DBUG");
}

void write_sections(std::FILE* oc, const std::vector<link_action>& tolink, bool standalone) {
  if (standalone) copy_header(oc);
  Bytesections::init_record(oc);
  if (!Clflags::use_runtime.empty()) {
    output_string(oc, absolute(Clflags::use_runtime) + "\n");
    Bytesections::record(oc, "RNTM");
  }
  std::vector<std::string> sharedobjs;
  for (const std::string& d : final_dllibs) sharedobjs.push_back(Dll::extract_dll_name(d));
  write_code(oc, tolink, sharedobjs, standalone);
  if (standalone) {
    write_names(oc, Clflags::dllpaths);
    Bytesections::record(oc, "DLPT");
    write_names(oc, sharedobjs);
    Bytesections::record(oc, "DLLS");
  }
  write_tables(oc);
  Bytesections::write_toc_and_trailer(oc);
}

}  // namespace

namespace detail {

[[noreturn]] void io_failed() { throw std::system_error(errno != 0 ? errno : EIO, std::generic_category()); }

void output_string(std::FILE* oc, const std::string& s) {
  if (!s.empty() && std::fwrite(s.data(), 1, s.size(), oc) != s.size()) io_failed();
}

std::FILE* open_out_exec(const std::string& name) {
  std::string native = Filename::to_native(name);
  int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0777);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), name);
  std::FILE* f = fdopen(fd, "wb");
  if (f == nullptr) {
    ::close(fd);
    throw std::system_error(errno, std::generic_category(), name);
  }
  return f;
}

void link_file(const output_fn& out, const std::function<long()>& code_offset, const link_action& a) {
  std::FILE* ic = Misc::open_in_bin(a.file);
  with_file(ic, [&] {
    for (const compilation_unit& cu : a.units) {
      std::string name = a.archive ? a.file + "(" + cu.cu_name + ")" : a.file;
      link_compunit(out, code_offset, ic, name, cu);
    }
  });
}

void link_bytecode(const std::vector<link_action>& tolink, const std::string& exec_name, bool standalone) {
  Misc::remove_file(exec_name);
  std::FILE* oc = open_out_exec(exec_name);
  try {
    write_sections(oc, tolink, standalone);
  } catch (...) {
    std::fclose(oc);
    Misc::remove_file(exec_name);
    throw;
  }
  if (std::fclose(oc) != 0) {
    int err = errno;
    Misc::remove_file(exec_name);
    throw std::system_error(err, std::generic_category(), exec_name);
  }
}

}  // namespace detail

void check_consistency(const std::string& file_name, const compilation_unit& cu) {
  try {
    for (const auto& [name, crc] : cu.cu_imports) {
      if (name == cu.cu_name) {
        crc_interfaces.set(name, crc, file_name);
        continue;
      }
      crc_interfaces.check(name, crc, file_name);
    }
  } catch (const Consistbl::Inconsistency& e) {
    throw Error({error_tag::Inconsistent_import, e.name, e.source, e.original_source});
  }
}

std::vector<std::pair<std::string, std::string>> extract_crc_interfaces() {
  std::vector<std::pair<std::string, std::string>> r;
  for (const auto& [name, crc] : crc_interfaces.extract()) r.emplace_back(name, crc);
  return r;
}

void reset() {
  crc_interfaces.clear();
  missing_globals.clear();
  lib_ccobjs.clear();
  lib_ccopts.clear();
  lib_dllibs.clear();
  debug_info.clear();
}

void link(const std::vector<std::string>& objfiles, const std::string& output_name) {
  std::vector<link_action> tolink = scan_files(standard_files(objfiles));
  settle_c_requirements();
  if (!Clflags::custom_runtime) {
    link_bytecode(tolink, output_name, true);
    return;
  }
  if (!Clflags::output_c_object) {
    link_custom(tolink, output_name);
    return;
  }
  link_output_obj(tolink, output_name);
}

void print_error(Format::formatter& ppf, const error& e) {
  using Format::fprintf;
  switch (e.tag) {
    case error_tag::File_not_found: fprintf(ppf, "Cannot find file %s", e.a); return;
    case error_tag::Not_an_object_file: fprintf(ppf, "The file %s is not a bytecode object file", e.a); return;
    case error_tag::Symbol_error:
      fprintf(ppf, "Error while linking %s:@ %a", e.a, Symtable::print_error, e.sym);
      return;
    case error_tag::Inconsistent_import:
      fprintf(ppf, "@[<hov>Files %s@ and %s@ make inconsistent assumptions over interface %s@]", e.b, e.c, e.a);
      return;
    case error_tag::Custom_runtime: fprintf(ppf, "Error while building custom runtime system"); return;
    case error_tag::File_exists: fprintf(ppf, "Cannot overwrite existing file %s", e.a); return;
    case error_tag::Cannot_open_dll: fprintf(ppf, "Error on dynamically loaded library: %s", e.a); return;
  }
}

}  // namespace Bytelink
