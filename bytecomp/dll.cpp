// The opened DLLs are kept newest first with their full names, so that a
// primitive exported by two of them is taken from the one opened last and a
// DLL named twice is opened once.
#include "bytecomp/dll.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "utils/config.h"
#include "utils/filename.h"
#include "utils/misc.h"

namespace Dll {

namespace {

std::vector<std::string> path;
std::vector<std::pair<std::string, void*>> opened;  // newest first

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> r;
  size_t start = 0;
  for (size_t i = 0; i <= s.size(); i++) {
    if (i < s.size() && s[i] != sep) continue;
    if (i > start) r.push_back(s.substr(start, i - start));
    start = i + 1;
  }
  return r;
}

std::vector<std::string> ld_conf_lines() {
  std::vector<std::string> r;
  std::string name = Filename::concat(Config::standard_library, "ld.conf");
  std::FILE* f = std::fopen(Filename::to_native(name).c_str(), "r");
  if (f == nullptr) return r;
  std::string line;
  for (int c; (c = std::fgetc(f)) != EOF;) {
    if (c != '\n') {
      line += (char)c;
      continue;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    r.push_back(line);
    line.clear();
  }
  if (!line.empty()) r.push_back(line);
  std::fclose(f);
  return r;
}

}  // namespace

std::string extract_dll_name(const std::string& file) {
  if (Filename::check_suffix(file, Config::ext_dll)) return Filename::chop_suffix(file, Config::ext_dll);
  if (file.size() >= 2 && file.compare(0, 2, "-l") == 0) return "dll" + file.substr(2);
  return file;
}

void add_path(const std::vector<std::string>& dirs) { path.insert(path.begin(), dirs.begin(), dirs.end()); }

void init_search_path(bool nostdlib) {
  path.clear();
  if (const char* env = std::getenv("DOVO_LD_LIBRARY_PATH")) path = split(env, ';');
  if (nostdlib) return;
  for (std::string& l : ld_conf_lines()) path.push_back(std::move(l));
}

const std::vector<std::string>& search_path() { return path; }

void open_dll(dll_mode mode, const std::string& name) {
  std::string fullname = name + Config::ext_dll;
  try {
    std::string found = Misc::find_in_path(path, fullname);
    fullname = Filename::basename(found) == found ? Filename::concat(".", found) : found;
  } catch (const Not_found&) {
  }
  for (const auto& o : opened)
    if (o.first == fullname) return;
  int flags = mode == dll_mode::For_checking ? RTLD_LAZY | RTLD_LOCAL : RTLD_NOW | RTLD_GLOBAL;
  void* h = dlopen(Filename::to_native(fullname).c_str(), flags);
  if (h == nullptr) {
    const char* err = dlerror();
    throw std::runtime_error(fullname + ": " + (err != nullptr ? err : "cannot load"));
  }
  opened.insert(opened.begin(), {fullname, h});
}

void open_dlls(dll_mode mode, const std::vector<std::string>& names) {
  for (const std::string& n : names) open_dll(mode, n);
}

void close_all_dlls() {
  for (const auto& o : opened) dlclose(o.second);
  opened.clear();
}

void* find_primitive(const std::string& name) {
  for (const auto& o : opened)
    if (void* a = dlsym(o.second, name.c_str())) return a;
  return nullptr;
}

}  // namespace Dll
