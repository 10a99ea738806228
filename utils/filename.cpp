// File names under the Win32 convention, and temporary files.
//
// Temporary files are opened with O_CREAT | O_EXCL and mode 0600, so an
// existing file (or a link planted under the name) is never reused, and
// their six hexadecimal digits come from the kernel's random source, so the
// next name cannot be guessed from earlier ones.
#include "utils/filename.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "platform/path.h"

namespace Filename {

const std::string current_dir_name = ".";
const std::string parent_dir_name = "..";
const std::string dir_sep = "\\";

bool is_dir_sep(std::string_view s, size_t i) {
  char c = s[i];
  return c == '/' || c == '\\' || c == ':';
}

namespace {

// The index of the last separator, or npos.
size_t rindex_dir_sep(std::string_view s) {
  for (size_t i = s.size(); i-- > 0;)
    if (is_dir_sep(s, i)) return i;
  return std::string_view::npos;
}

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

std::string generic_basename(std::string_view name) {
  size_t i = rindex_dir_sep(name);
  std::string_view base = i == std::string_view::npos ? name : name.substr(i + 1);
  return base.empty() ? current_dir_name : std::string(base);
}

std::string generic_dirname(std::string_view name) {
  size_t i = rindex_dir_sep(name);
  if (i == std::string_view::npos) return current_dir_name;
  if (i == 0) return dir_sep;
  return std::string(name.substr(0, i));
}

bool has_drive(std::string_view s) {
  if (s.size() < 2 || s[1] != ':') return false;
  char c = s[0];
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

std::string concat(std::string_view dir, std::string_view file) {
  std::string out(dir);
  if (!dir.empty() && !is_dir_sep(dir, dir.size() - 1)) out += dir_sep;
  out += file;
  return out;
}

bool is_relative(std::string_view n) {
  return (n.empty() || n[0] != '/') && (n.empty() || n[0] != '\\') && (n.size() < 2 || n[1] != ':');
}

bool is_implicit(std::string_view n) {
  return is_relative(n) && !starts_with(n, "./") && !starts_with(n, ".\\") && !starts_with(n, "../") &&
         !starts_with(n, "..\\");
}

char lowercase(char c) {
  unsigned char u = (unsigned char)c;
  if ((u >= 'A' && u <= 'Z') || (u >= 192 && u <= 214) || (u >= 216 && u <= 222)) return (char)(u + 32);
  return c;
}

bool check_suffix(std::string_view name, std::string_view suff) {
  if (name.size() < suff.size()) return false;
  size_t base = name.size() - suff.size();
  for (size_t i = 0; i < suff.size(); i++)
    if (lowercase(name[base + i]) != lowercase(suff[i])) return false;
  return true;
}

std::string chop_suffix(std::string_view name, std::string_view suff) {
  if (suff.size() > name.size()) throw std::invalid_argument("Filename.chop_suffix");
  return std::string(name.substr(0, name.size() - suff.size()));
}

std::string chop_extension(std::string_view name) {
  for (size_t i = name.size(); i-- > 0;) {
    if (is_dir_sep(name, i)) break;
    if (name[i] == '.') return std::string(name.substr(0, i));
  }
  throw std::invalid_argument("Filename.chop_extension");
}

std::string basename(std::string_view name) {
  return generic_basename(has_drive(name) ? name.substr(2) : name);
}

std::string dirname(std::string_view name) {
  if (!has_drive(name)) return generic_dirname(name);
  return std::string(name.substr(0, 2)) + generic_dirname(name.substr(2));
}

std::string quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 20);
  out += '"';
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] == '"') {
      out += "\\\"";
      i++;
      continue;
    }
    if (s[i] != '\\') {
      out += s[i++];
      continue;
    }
    size_t run = 0;
    while (i < s.size() && s[i] == '\\') {
      run++;
      i++;
    }
    // Backslashes double before a quote (which they then escape) and before
    // the closing quote; elsewhere they stand for themselves. A quote is
    // always escaped, so the name stays one argument whatever it holds.
    if (i == s.size()) out.append(2 * run, '\\');
    else if (s[i] == '"') {
      out.append(2 * run + 1, '\\');
      out += '"';
      i++;
    } else
      out.append(run, '\\');
  }
  out += '"';
  return out;
}

const std::string& temp_dir_name() {
  static const std::string dir = [] {
    const char* t = std::getenv("TEMP");
    return t != nullptr ? std::string(t) : current_dir_name;
  }();
  return dir;
}

std::string to_native(std::string_view name) { return Platform::native_path(name); }

namespace {

uint32_t random24() {
  uint32_t r = 0;
  for (;;) {
    ssize_t n = getrandom(&r, sizeof r, 0);
    if (n == (ssize_t)sizeof r) return r & 0xFFFFFF;
    if (n < 0 && errno != EINTR) break;
  }
  // No kernel source: fall back to a descriptor of the random device.
  int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    ssize_t n = ::read(fd, &r, sizeof r);
    ::close(fd);
    if (n == (ssize_t)sizeof r) return r & 0xFFFFFF;
  }
  throw std::system_error(errno ? errno : EIO, std::generic_category(), "random source");
}

// Opens a fresh temporary file; returns its descriptor and name.
int create_temp(std::string_view prefix, std::string_view suffix, std::string* name) {
  for (int counter = 0;; counter++) {
    *name = temp_file_name(prefix, suffix);
    int fd = ::open(to_native(*name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    if (counter >= 1000) throw std::system_error(errno, std::generic_category(), *name);
  }
}

}  // namespace

std::string temp_file_name(std::string_view prefix, std::string_view suffix) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "%06x", (unsigned)random24());
  std::string base(prefix);
  base += hex;
  base += suffix;
  return concat(temp_dir_name(), base);
}

std::string temp_file(std::string_view prefix, std::string_view suffix) {
  std::string name;
  int fd = create_temp(prefix, suffix, &name);
  ::close(fd);
  return name;
}

std::pair<std::string, std::FILE*> open_temp_file(std::string_view prefix, std::string_view suffix) {
  std::string name;
  int fd = create_temp(prefix, suffix, &name);
  std::FILE* f = ::fdopen(fd, "wb");
  if (f == nullptr) {
    int err = errno;
    ::close(fd);
    ::unlink(to_native(name).c_str());
    throw std::system_error(err, std::generic_category(), name);
  }
  return {name, f};
}

}  // namespace Filename
