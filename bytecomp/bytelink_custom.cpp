// The two outputs that go through the C tools. A custom runtime is the C
// linker's executable built from the runtime library and the program's
// primitive table, with the bytecode executable (no header, no DLL
// sections) appended to it. "-output-obj" writes the whole program as C
// data (code words, global data, the section list) with the primitive table
// and an entry point, and compiles it. Commands go through the command
// layer with every file name quoted.
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "bytecomp/bytelink.h"
#include "bytecomp/bytelink_internal.h"
#include "bytecomp/symtable.h"
#include "common/check.h"
#include "utils/ccomp.h"
#include "utils/clflags.h"
#include "utils/config.h"
#include "utils/filename.h"
#include "utils/misc.h"

namespace Bytelink::detail {

namespace {

std::FILE* open_text_out(const std::string& name) {
  std::FILE* f = std::fopen(Filename::to_native(name).c_str(), "w");
  if (f == nullptr) throw std::system_error(errno, std::generic_category(), name);
  return f;
}

void close_out(std::FILE* f, const std::string& name) {
  if (std::fclose(f) != 0) throw std::system_error(errno, std::generic_category(), name);
}

std::string fix_exec_name(const std::string& name) {
  if ((Config::system == "mingw" || Config::os_type == "Win32" || Config::os_type == "Cygwin") &&
      name.find('.') == std::string::npos)
    return name + ".exe";
  return name;
}

int build_custom_runtime(const std::string& prim_name, const std::string& exec_name) {
  std::vector<std::string> objs;
  for (const std::string& o : final_ccobjs) objs.push_back(Ccomp::expand_libname(o));
  if (Config::ccomp_type == "msvc") {
    std::string cmd = Clflags::c_linker + " /Fe" + Filename::quote(exec_name) + " " + Clflags::std_include_flag("-I") +
                      " " + Filename::quote(prim_name) + " " + Ccomp::quote_files(objs) + " " +
                      Filename::quote(Ccomp::expand_libname("-ldovorun")) + " " + Config::bytecomp_c_libraries + " " +
                      Ccomp::make_link_options(final_ccopts);
    int rc = Ccomp::command(cmd);
    Misc::remove_file(Filename::chop_suffix(Filename::basename(prim_name), ".c") + Config::ext_obj);
    if (rc != 0) return rc;
    return Ccomp::merge_manifest(exec_name);
  }
  VIRLA_CHECK(Config::ccomp_type == "cc", "the C compiler type is msvc or cc");
  std::vector<std::string> libdirs;
  for (const std::string& d : Config::load_path) libdirs.push_back(d.empty() ? d : "-L" + d);
  std::string opts;
  for (const std::string& o : final_ccopts) opts += (opts.empty() ? "" : " ") + o;
  return Ccomp::command(Clflags::c_linker + " -o " + Filename::quote(exec_name) + " " + Clflags::std_include_flag("-I") +
                        " " + opts + " " + Filename::quote(prim_name) + " " + Ccomp::quote_files(libdirs) + " " +
                        Ccomp::quote_files(objs) + " -ldovorun " + Config::bytecomp_c_libraries);
}

void append_file(const std::string& from, const std::string& to) {
  std::FILE* ic = std::fopen(Filename::to_native(from).c_str(), "rb");
  if (ic == nullptr) throw std::system_error(errno, std::generic_category(), from);
  std::FILE* oc = std::fopen(Filename::to_native(to).c_str(), "ab");
  if (oc == nullptr) {
    int err = errno;
    std::fclose(ic);
    throw std::system_error(err, std::generic_category(), to);
  }
  Misc::try_finally([&] { Misc::copy_file(ic, oc); }, [&] { std::fclose(ic); });
  close_out(oc, to);
}

// The C writer's counter of code words on the current line.
int words_on_line = 0;

void output_code_string(std::FILE* oc, const std::string& code) {
  std::string s;
  char buf[32];
  for (size_t pos = 0; pos + 4 <= code.size(); pos += 4) {
    std::snprintf(buf, sizeof buf, "0x%02x%02x%02x%02x, ", (unsigned char)code[pos + 3],
                  (unsigned char)code[pos + 2], (unsigned char)code[pos + 1], (unsigned char)code[pos]);
    s += buf;
    if (++words_on_line >= 6) {
      s += "\n";
      words_on_line = 0;
    }
  }
  output_string(oc, s);
}

void output_data_string(std::FILE* oc, const std::string& data) {
  std::string s;
  char buf[16];
  int counter = 0;
  for (unsigned char c : data) {
    std::snprintf(buf, sizeof buf, "%d, ", c);
    s += buf;
    if (++counter >= 12) {
      s += "\n";
      counter = 0;
    }
  }
  output_string(oc, s);
}

std::string sections_bytes() {
  Marshal::heap h;
  Marshal::value crcs = Marshal::of_int(0);
  std::vector<std::pair<std::string, std::string>> l = extract_crc_interfaces();
  for (size_t i = l.size(); i-- > 0;)
    crcs = h.block(0, {h.block(0, {h.string(l[i].first), h.string(l[i].second)}), crcs});
  Marshal::value entries[] = {h.block(0, {h.string("SYMB"), Symtable::global_map(h)}),
                              h.block(0, {h.string("PRIM"), h.string(Symtable::primitive_names_block())}),
                              h.block(0, {h.string("CRCS"), crcs})};
  Marshal::value list = Marshal::of_int(0);
  for (size_t i = 3; i-- > 0;) list = h.block(0, {entries[i], list});
  return Marshal::to_string(list);
}

void write_c_file(std::FILE* oc, const std::vector<link_action>& tolink) {
  output_string(oc,
                "#include <dovo/mlvalues.h>\n"
                "DOVOextern void dovo_startup_code(\r\n"
                "           code_t code, asize_t code_size,\r\n"
                "           char *data, asize_t data_size,\r\n"
                "           char *section_table, asize_t section_table_size,\r\n"
                "           char **argv);\n");
  output_string(oc, "static int dovo_code[] = {\n");
  Symtable::init();
  reset();
  words_on_line = 0;
  output_fn out = [&](const std::string& code) { output_code_string(oc, code); };
  for (const link_action& a : tolink) link_file(out, [] { return 0L; }, a);
  output_string(oc, "\n0x8f};\n\n");
  output_string(oc, "static char dovo_data[] = {\n");
  output_data_string(oc, Symtable::global_data_bytes());
  output_string(oc, "\n};\n\n");
  output_string(oc, "static char dovo_sections[] = {\n");
  output_data_string(oc, sections_bytes());
  output_string(oc, "\n};\n\n");
  Symtable::write_primitive_table_source(oc);
  output_string(oc,
                "\n\r\nvoid dovo_startup(char ** argv)\r\n{\r\n"
                "  dovo_startup_code(dovo_code, sizeof(dovo_code),\r\n"
                "                    dovo_data, sizeof(dovo_data),\r\n"
                "                    dovo_sections, sizeof(dovo_sections),\r\n"
                "                    argv);\r\n}\n");
}

}  // namespace

void link_custom(const std::vector<link_action>& tolink, const std::string& output_name) {
  std::string prim_name = Filename::temp_file("dovoprim", ".c");
  std::string bytecode_name;
  auto remove_temps = [&] {
    Misc::remove_file(prim_name);
    if (!bytecode_name.empty()) Misc::remove_file(bytecode_name);
  };
  try {
    bytecode_name = Filename::temp_file("dovocode", "");
    link_bytecode(tolink, bytecode_name, false);
    std::FILE* poc = open_text_out(prim_name);
    Misc::try_finally([&] { Symtable::write_primitive_table_source(poc); }, [&] { std::fclose(poc); });
    std::string exec_name = fix_exec_name(output_name);
    if (build_custom_runtime(prim_name, exec_name) != 0) throw Error(error(error_tag::Custom_runtime));
    if (!Clflags::make_runtime) append_file(bytecode_name, exec_name);
  } catch (...) {
    remove_temps();
    throw;
  }
  remove_temps();
}

void link_output_obj(const std::vector<link_action>& tolink, const std::string& output_name) {
  std::string c_file = Filename::check_suffix(output_name, Config::ext_obj)
                           ? Filename::chop_suffix(output_name, Config::ext_obj) + ".c"
                           : output_name + ".c";
  if (Misc::file_exists(c_file)) throw Error({error_tag::File_exists, c_file});
  try {
    std::FILE* oc = open_text_out(c_file);
    Misc::try_finally([&] { write_c_file(oc, tolink); }, [&] { std::fclose(oc); });
    if (Ccomp::compile_file(c_file) != 0) throw Error(error(error_tag::Custom_runtime));
  } catch (...) {
    Misc::remove_file(c_file);
    Misc::remove_file(output_name);
    throw;
  }
  Misc::remove_file(c_file);
}

}  // namespace Bytelink::detail
