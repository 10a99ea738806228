// The opened DLLs are kept newest first with their full names, so that a
// primitive exported by two of them is taken from the one opened last and a
// DLL named twice is opened once.
//
// Opening for checking reads the names the DLL exports from its dynamic
// symbol table, without loading it: a C-stub DLL refers to the runtime's
// functions and data, which the compiler's process does not have, and the
// system loader cannot leave references to data unresolved. A file that
// cannot be read, or that is no ELF object at all, is handed to the system
// loader, whose message then says why it cannot be opened.
#include "bytecomp/dll.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <stdexcept>

#include "utils/config.h"
#include "utils/filename.h"
#include "utils/misc.h"

namespace Dll {

namespace {

struct dll {
  std::string name;
  void* handle;                   // loaded for execution, else nullptr
  std::set<std::string> exports;  // read for checking
};

std::vector<std::string> path;
std::vector<dll> opened;  // newest first

uint32_t u32(const std::string& b, size_t at) {
  return (uint32_t)(uint8_t)b[at] | (uint32_t)(uint8_t)b[at + 1] << 8 | (uint32_t)(uint8_t)b[at + 2] << 16 |
         (uint32_t)(uint8_t)b[at + 3] << 24;
}
uint16_t u16(const std::string& b, size_t at) { return (uint16_t)((uint8_t)b[at] | (uint8_t)b[at + 1] << 8); }

bool read_whole(const std::string& name, std::string& out) {
  std::FILE* f = std::fopen(Filename::to_native(name).c_str(), "rb");
  if (f == nullptr) return false;
  char buf[65536];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
  std::fclose(f);
  return true;
}

// A 32-bit little-endian ELF file (objects of other classes are left to the
// system loader, which names the class it expected).
bool is_elf32(const std::string& b) { return b.size() >= 6 && b.compare(0, 4, "\x7f" "ELF") == 0 && b[4] == 1 && b[5] == 1; }

// The global and weak symbols a 32-bit little-endian ELF file defines in
// its dynamic symbol table; false when the file is not one. Every offset
// is checked against the file's size.
bool elf_exports(const std::string& b, std::set<std::string>& out) {
  const size_t shdr_size = 40, sym_size = 16;
  if (b.size() < 52 || !is_elf32(b)) return false;
  uint32_t shoff = u32(b, 0x20);
  uint16_t shentsize = u16(b, 0x2e), shnum = u16(b, 0x30);
  if (shentsize != shdr_size || shoff > b.size() || (size_t)shnum * shdr_size > b.size() - shoff) return false;
  auto section = [&](uint32_t i) { return shoff + (size_t)i * shdr_size; };
  for (uint32_t i = 0; i < shnum; i++) {
    size_t sh = section(i);
    if (u32(b, sh + 4) != 11) continue;  // SHT_DYNSYM
    uint32_t off = u32(b, sh + 16), size = u32(b, sh + 20), link = u32(b, sh + 24);
    if (link >= shnum || off > b.size() || size > b.size() - off) return false;
    size_t str = section(link);
    uint32_t str_off = u32(b, str + 16), str_size = u32(b, str + 20);
    if (str_off > b.size() || str_size > b.size() - str_off) return false;
    for (size_t s = off; s + sym_size <= (size_t)off + size; s += sym_size) {
      uint32_t name = u32(b, s);
      uint8_t bind = (uint8_t)b[s + 12] >> 4;
      if (u16(b, s + 14) == 0 || (bind != 1 && bind != 2) || name >= str_size) continue;
      const char* p = b.data() + str_off + name;
      out.insert(std::string(p, strnlen(p, str_size - name)));
    }
    return true;
  }
  return true;
}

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
  std::string name = Filename::concat(Config::standard_library, "ld.conf");
  std::FILE* f = std::fopen(Filename::to_native(name).c_str(), "r");
  if (f == nullptr) return {};
  std::vector<std::string> lines = Misc::input_lines(f);
  std::fclose(f);
  return lines;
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
  for (const dll& o : opened)
    if (o.name == fullname) return;
  dll d{fullname, nullptr, {}};
  std::string bytes;
  if (mode == dll_mode::For_checking && read_whole(fullname, bytes) && is_elf32(bytes)) {
    // A damaged object is refused here: the system loader may fault on it.
    if (!elf_exports(bytes, d.exports)) throw std::runtime_error(fullname + ": malformed shared object");
    opened.insert(opened.begin(), std::move(d));
    return;
  }
  d.handle = dlopen(Filename::to_native(fullname).c_str(), RTLD_NOW | RTLD_GLOBAL);
  if (d.handle == nullptr) {
    const char* err = dlerror();
    throw std::runtime_error(fullname + ": " + (err != nullptr ? err : "cannot load"));
  }
  opened.insert(opened.begin(), std::move(d));
}

void open_dlls(dll_mode mode, const std::vector<std::string>& names) {
  for (const std::string& n : names) open_dll(mode, n);
}

void close_all_dlls() {
  for (const dll& o : opened)
    if (o.handle != nullptr) dlclose(o.handle);
  opened.clear();
}

void* find_primitive(const std::string& name) {
  for (dll& o : opened) {
    if (o.handle == nullptr) {
      auto it = o.exports.find(name);
      if (it != o.exports.end()) return (void*)&*it;
      continue;
    }
    if (void* a = dlsym(o.handle, name.c_str())) return a;
  }
  return nullptr;
}

}  // namespace Dll
