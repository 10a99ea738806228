// The scan reads the file one line at a time. A line that starts with "#",
// blanks, digits, blanks and a quoted name is a directive: it sets the file
// and the number of the next line instead of counting itself. A final line
// without a line end counts and ends the scan. As in the lexer, a line whose
// number does not fit an integer of compiled code is no directive: it counts
// as an ordinary line.
#include "parsing/linenum.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <system_error>

#include "utils/filename.h"
#include "utils/misc.h"

namespace Linenum {

namespace {

std::string filename;
int linenum = 0;
int linebeg = 0;

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The largest integer of compiled code (31 bits).
constexpr int64_t max_line = 0x3fffffff;

// The value of the digits s[i .. j-1], or -1 when it exceeds max_line. The
// check comes before each step, so the arithmetic never overflows.
int64_t number(std::string_view s, size_t i, size_t j) {
  int64_t v = 0;
  for (size_t p = i; p < j; p++) {
    v = v * 10 + (s[p] - '0');
    if (v > max_line) return -1;
  }
  return v;
}

// Whether a line (without its line end) matches the directive rule.
bool is_directive(std::string_view l) {
  size_t i = 0, n = l.size();
  if (i >= n || l[i] != '#') return false;
  i++;
  while (i < n && is_blank(l[i])) i++;
  size_t d = i;
  while (i < n && is_digit(l[i])) i++;
  if (i == d || number(l, d, i) < 0) return false;
  while (i < n && is_blank(l[i])) i++;
  if (i < n && l[i] == '"') i++;
  while (i < n && l[i] != '"') i++;
  return i < n;  // the closing double quote; anything may follow it
}

}  // namespace

void parse_sharp_line(std::string_view s) {
  size_t n = s.size();
  size_t i = 0;
  while (i < n && !is_digit(s[i])) i++;
  if (i >= n) Misc::fatal_error("Linenum.parse_sharp_line");
  size_t j = i + 1;
  while (j < n && is_digit(s[j])) j++;
  // A number beyond the integers of compiled code fails to convert.
  int64_t v = number(s, i, j);
  if (v < 0) Misc::fatal_error("Linenum.parse_sharp_line");
  linenum = (int)v;
  // The opening quote may follow the number directly.
  size_t k = j;
  while (k < n && s[k] != '"') k++;
  size_t m = k + 1;
  while (m < n && s[m] != '"') m++;
  if (k < n) filename = std::string(s.substr(k + 1, (m < n ? m : n) - (k + 1)));
}

namespace {

// Opens file for the scan: only a regular file is read (a device or a pipe
// named by a location may never end, or block), and it is opened without
// waiting so that a FIFO cannot block the open itself.
std::FILE* open_regular(const std::string& file) {
  int fd = open(Filename::to_native(file).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), file);
  struct stat st;
  int err = fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : !S_ISREG(st.st_mode) ? EINVAL : 0;
  std::FILE* ic = err == 0 ? fdopen(fd, "rb") : nullptr;
  if (ic == nullptr) {
    if (err == 0) err = errno;
    close(fd);
    throw std::system_error(err, std::generic_category(), file);
  }
  return ic;
}

}  // namespace

// Lines before the offset's line are read whole, but only a line that
// starts with "#" (a possible directive) keeps its text. The offset's own
// line is read no further than the offset unless it may be a directive: an
// ordinary line, and a last line without a line end, count the same.
std::tuple<std::string, int, int> for_position(const std::string& file, int offset) {
  std::FILE* ic = open_regular(file);
  filename = file;
  linenum = 1;
  linebeg = 0;
  std::string line;
  int pos = 0;  // offset of the start of the line being read
  for (;;) {
    line.clear();
    int len = 0, c = std::getc(ic);
    bool sharp = c == '#';
    for (; c != EOF && c != '\n' && c != '\r'; c = std::getc(ic)) {
      if (sharp) line += (char)c;
      len++;
      if (!sharp && pos + len >= offset) break;
    }
    if (c == EOF || (!sharp && pos + len >= offset)) {
      // The offset's line, or the last line without a line end: counts and
      // ends the scan.
      linenum++;
      linebeg = pos;
      break;
    }
    int end = pos + len + 1;
    bool directive = sharp && is_directive(line);
    line += (char)c;  // the directive's text includes its line end
    if (c == '\r') {
      int c2 = std::getc(ic);
      if (c2 == '\n') {
        end++;
        line += '\n';
      } else if (c2 != EOF) {
        std::ungetc(c2, ic);
      }
    }
    if (directive) {
      parse_sharp_line(line);
    } else {
      linenum++;
    }
    linebeg = pos;
    pos = end;
    if (end > offset) break;
  }
  std::fclose(ic);
  return {filename, linenum - 1, linebeg};
}

}  // namespace Linenum
