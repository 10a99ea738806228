/*
 * Builds command lines for the C compiler, librarian and manifest tool from Clflags and Config,
 * and runs them. Each line goes through command, which hands back the exit code. File lists pass
 * through quote_files, which may move them into a response file, so its result must go into the
 * line unquoted.
 */
#include "utils/ccomp.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "platform/command.h"
#include "utils/clflags.h"
#include "utils/config.h"
#include "utils/filename.h"
#include "utils/misc.h"

namespace Ccomp {

int command(const std::string& line) {
  if (Clflags::verbose) {
    // Flushing stdout first keeps earlier output ahead of the echo; flushing stderr puts the echo
    // ahead of the tool's own output.
    std::fflush(stdout);
    std::fprintf(stderr, "+ %s\n", line.c_str());
    std::fflush(stderr);
  }
  int rc = Platform::system_command(line);
  if (rc == -1) throw std::system_error(errno, std::generic_category(), line);
  return rc;
}

void run_command(const std::string& line) { (void)command(line); }

std::string build_diversion(const std::vector<std::string>& names) {
  auto [file, oc] = Filename::open_temp_file("dovoresp", "");
  for (const std::string& n : names) {
    if (n.empty()) continue;
    std::string q = Filename::quote(n);
    std::fwrite(q.data(), 1, q.size(), oc);
    std::fputc('\n', oc);
  }
  bool failed = std::ferror(oc) != 0;
  // The non-short-circuit |= closes the file even after a write error, and fclose also reports
  // data that fails to reach the disk from the buffer.
  failed |= std::fclose(oc) != 0;
  std::string name = file;
  // Registered before the failure check so that a partly written file is removed too; the lambda
  // owns a copy of the name because it outlives this call.
  Misc::at_exit([name] { Misc::remove_file(name); });
  if (failed) throw std::system_error(EIO, std::generic_category(), file);
  return "@" + file;
}

std::string quote_files(const std::vector<std::string>& names) {
  std::string s;
  for (size_t i = 0; i < names.size(); i++) {
    if (i > 0) s += ' ';
    if (!names[i].empty()) s += Filename::quote(names[i]);
  }
  // The length counts quotes and separating blanks: two quoted names of 127 characters give 255
  // and stay inline, one more character gives 256 and diverts.
  if (Config::os_type == "Win32" && s.size() >= 256) return build_diversion(names);
  return s;
}

std::string quote_optfile(const std::optional<std::string>& name) {
  return name ? Filename::quote(*name) : std::string();
}

namespace {
std::string join(const std::vector<std::string>& l) {
  std::string s;
  for (size_t i = 0; i < l.size(); i++) {
    if (i > 0) s += ' ';
    s += l[i];
  }
  return s;
}
}  // namespace

int compile_file(const std::string& name) {
  std::vector<std::string> includes;
  for (const std::string& d : Clflags::include_dirs) includes.push_back("-I" + d);
  std::string line = Clflags::c_compiler + " -c " + join(Clflags::ccopts) + " " + quote_files(includes) + " " +
                     Clflags::std_include_flag("-I") + " " + Filename::quote(name);
  return command(line);
}

int create_archive(const std::string& archive, const std::vector<std::string>& names) {
  std::string quoted = Filename::quote(archive);
  // "ar rc" updates an existing archive, so a leftover one would keep members that are no longer
  // in names.
  Misc::remove_file(archive);
  if (Config::ccomp_type == "msvc") return command("link /lib /nologo /out:" + quoted + " " + quote_files(names));
  int r1 = command("ar rc " + quoted + " " + quote_files(names));
  if (r1 != 0 || Config::ranlib.empty()) return r1;
  return command(Config::ranlib + " " + quoted);
}

std::string expand_libname(const std::string& option) {
  if (option.size() < 2 || option.compare(0, 2, "-l") != 0) return option;
  std::string libname = "lib" + option.substr(2) + Config::ext_lib;
  // A failed search is not an error: "-lfoo" then yields plain "libfoo.lib" without a directory.
  try {
    return Misc::find_in_path(Config::load_path, libname);
  } catch (...) {
    return libname;
  }
}

std::string make_link_options(const std::vector<std::string>& options) {
  std::vector<std::string> compiler, linker;
  for (const std::string& o : options) {
    // Inserting at the front reverses each group: "/MD", "/link/debug", "/Zi" give "/Zi /MD /link
    // /subsystem:console /debug".
    if (o.size() >= 5 && o.compare(0, 5, "/link") == 0)
      linker.insert(linker.begin(), o.substr(5));
    else
      compiler.insert(compiler.begin(), o);
  }
  return join(compiler) + " /link /subsystem:console " + join(linker);
}

int merge_manifest(const std::string& exefile) {
  std::string manfile = exefile + ".manifest";
  if (!Misc::file_exists(manfile)) return 0;
  int rc;
  try {
    rc = command("mt -nologo -outputresource:" + Filename::quote(exefile) + " -manifest " + Filename::quote(manfile));
  } catch (...) {
    // The manifest is deleted on this path as well, before the exception goes on to the caller.
    Misc::remove_file(manfile);
    throw;
  }
  Misc::remove_file(manfile);
  return rc;
}

}  // namespace Ccomp
