/*
 * Reports internal errors, runs exit hooks, finds, copies and opens files, cuts file names, checks
 * 31-bit arithmetic and splits text. Names pass through Filename::to_native before they reach
 * stat, unlink or open. A failed search ends in Not_found, a failed open in std::system_error. The
 * hook list is the one thing that changes between calls: at_exit adds to it, and exit drains it
 * through run_at_exit before the process ends.
 */
#include "utils/misc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "utils/filename.h"

namespace Misc {

// Flushing stdout first keeps earlier output ahead of the message when both streams go to the same
// place.
void fatal_error(std::string_view msg) {
  std::fflush(stdout);
  std::fputs(">> Fatal error: ", stderr);
  std::fwrite(msg.data(), 1, msg.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  throw Fatal_error();
}

namespace {
// Built on first use, so a hook can be registered even during static initialization.
std::vector<std::function<void()>>& exit_hooks() {
  static std::vector<std::function<void()>> hooks;
  return hooks;
}
}  // namespace

void at_exit(std::function<void()> f) { exit_hooks().push_back(std::move(f)); }

void run_at_exit() {
  auto& hooks = exit_hooks();
  while (!hooks.empty()) {
    // The hook leaves the list before it runs, so one that throws is not run again, and one that
    // registers another hook has it run next by this loop.
    std::function<void()> f = std::move(hooks.back());
    hooks.pop_back();
    try {
      f();
    } catch (...) {
      // An exit hook that fails must not keep the others from running.
    }
  }
}

void exit(int code) {
  // Hooks come before the flushes so that what they print is flushed too.
  run_at_exit();
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(code);
}

// A directory counts as existing as well, since only the success of stat is tested.
bool file_exists(const std::string& name) {
  struct stat st;
  return ::stat(Filename::to_native(name).c_str(), &st) == 0;
}

std::string find_in_path(const std::vector<std::string>& dirs, const std::string& name) {
  if (!Filename::is_implicit(name)) {
    if (file_exists(name)) return name;
    throw Not_found();
  }
  for (const std::string& dir : dirs) {
    std::string full = Filename::concat(dir, name);
    if (file_exists(full)) return full;
  }
  throw Not_found();
}

std::string find_in_path_uncap(const std::vector<std::string>& dirs, const std::string& name) {
  std::string uname = name;
  if (!uname.empty() && uname[0] >= 'A' && uname[0] <= 'Z') uname[0] = (char)(uname[0] - 'A' + 'a');
  for (const std::string& dir : dirs) {
    std::string ufull = Filename::concat(dir, uname);
    if (file_exists(ufull)) return ufull;
    std::string full = Filename::concat(dir, name);
    if (file_exists(full)) return full;
  }
  throw Not_found();
}

void remove_file(const std::string& name) { ::unlink(Filename::to_native(name).c_str()); }

std::string expand_directory(const std::string& alt, const std::string& dir) {
  if (!dir.empty() && dir[0] == '+') return Filename::concat(alt, dir.substr(1));
  return dir;
}

void copy_file(std::FILE* ic, std::FILE* oc) {
  char buf[4096];
  for (;;) {
    size_t n = std::fread(buf, 1, sizeof buf, ic);
    if (n == 0) return;
    std::fwrite(buf, 1, n, oc);
  }
}

void copy_file_chunk(std::FILE* ic, std::FILE* oc, int64_t n) {
  char buf[4096];
  while (n > 0) {
    size_t want = n < (int64_t)sizeof buf ? (size_t)n : sizeof buf;
    // A short read is no error: n drops by what arrived and the loop asks again. For n = 10000
    // with full reads the pieces are 4096, 4096 and 1808 bytes.
    size_t got = std::fread(buf, 1, want, ic);
    if (got == 0) throw End_of_file();
    std::fwrite(buf, 1, got, oc);
    n -= (int64_t)got;
  }
}

std::string chop_extension_if_any(const std::string& name) {
  try {
    return Filename::chop_extension(name);
  } catch (const std::invalid_argument&) {
    return name;
  }
}

std::string chop_extensions(const std::string& name) {
  std::string dir = Filename::dirname(name);
  std::string base = Filename::basename(name);
  size_t dot = base.find('.');
  if (dot == std::string::npos) return name;
  std::string cut = base.substr(0, dot);
  // A bare name stays bare: "b.c.d" gives "b", not the current directory joined to "b".
  if (Filename::is_implicit(name) && dir == Filename::current_dir_name) return cut;
  return Filename::concat(dir, cut);
}

namespace {
// Wraps a host integer into the 31-bit range of compiled code.
int32_t wrap31(int64_t n) { return (int32_t)((uint32_t)((uint64_t)n << 1)) >> 1; }
}  // namespace

// Rounds down: 9 goes 4, 2, 1 and gives 3. Anything up to 1 gives 0.
int32_t log2(int32_t n) {
  int32_t r = 0;
  while (n > 1) {
    n >>= 1;
    r++;
  }
  return r;
}

// a must be a power of two, because -a serves as the mask that clears the low bits. With a = 8, 13
// becomes 20 and then 16, while -13 goes down to -16.
int32_t align(int32_t n, int32_t a) {
  if (n >= 0) return wrap31((int64_t)n + a - 1) & -a;
  return n & -a;
}

// The sign bit of the result is set when a and b differ in sign, or when the wrapped sum has the
// sign of a. For 1073741823 + 1 neither holds, as the sum wraps to -1073741824, so the answer is
// false.
bool no_overflow_add(int32_t a, int32_t b) { return wrap31((a ^ b) | (a ^ ~wrap31((int64_t)a + b))) < 0; }

// Operands of the same sign cannot overflow; otherwise the wrapped difference must differ in sign
// from b.
bool no_overflow_sub(int32_t a, int32_t b) { return wrap31((a ^ ~b) | (b ^ wrap31((int64_t)a - b))) < 0; }

// The bounds are half the 31-bit range, so a shift left by one still fits.
bool no_overflow_lsl(int32_t a) { return -536870912 <= a && a <= 536870911; }

int search_substring(std::string_view pat, std::string_view s, int start) {
  int lp = (int)pat.size(), ls = (int)s.size();
  // The bound on i keeps s[i + j] inside the text; an empty pattern matches at the starting
  // position if that is not past the end.
  for (int i = start < 0 ? 0 : start; i + lp <= ls; i++) {
    int j = 0;
    while (j < lp && s[i + j] == pat[j]) j++;
    if (j == lp) return i;
  }
  throw Not_found();
}

std::vector<std::string> rev_split_words(std::string_view s) {
  auto sep = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  std::vector<std::string> words;
  size_t i = 0;
  while (i < s.size()) {
    if (sep(s[i])) {
      i++;
      continue;
    }
    size_t j = i;
    while (j < s.size() && !sep(s[j])) j++;
    words.emplace_back(s.substr(i, j - i));
    i = j;
  }
  // Runs of separators produce no empty words, so "a  b" gives b, then a.
  return std::vector<std::string>(words.rbegin(), words.rend());
}

std::vector<std::string> input_lines(std::FILE* f) {
  std::vector<std::string> lines;
  std::string line;
  for (int c; (c = std::fgetc(f)) != EOF;) {
    if (c != '\n') {
      line += (char)c;
      continue;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    // A moved-from string has unspecified contents, so it is emptied before the next line.
    line.clear();
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

}  // namespace Misc

namespace Misc {

namespace {
// The reason given for a file that is not a regular one.
struct not_regular_category : std::error_category {
  const char* name() const noexcept override { return "file"; }
  std::string message(int) const override { return "not a regular file"; }
};
// Error codes refer to their category by address, so a single object must outlive them all.
const std::error_category& not_regular() {
  static const not_regular_category c;
  return c;
}
}  // namespace

std::FILE* open_in_bin(const std::string& name) {
  // Non-blocking, so that opening a FIFO with no writer returns at once;
  // the flag is cleared again before the first read.
  int fd = ::open(Filename::to_native(name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), name);
  struct stat st;
  // The check is made on the open descriptor, so it describes the very file that will be read.
  if (::fstat(fd, &st) != 0) {
    // close may change errno, so it is saved first.
    int err = errno;
    ::close(fd);
    throw std::system_error(err, std::generic_category(), name);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    // The code only has to be nonzero, as message ignores it.
    throw std::system_error(1, not_regular(), name);
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // On success the stream owns the descriptor, and the caller's fclose closes both.
  std::FILE* f = ::fdopen(fd, "rb");
  if (f == nullptr) {
    int err = errno;
    ::close(fd);
    throw std::system_error(err, std::generic_category(), name);
  }
  return f;
}

}  // namespace Misc
