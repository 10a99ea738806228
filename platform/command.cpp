/*
 * Runs command lines by spawning the program directly, without a shell. A line is cut into
 * arguments and redirections, the program is looked up, and the redirections become file actions
 * that the child performs before the program starts; the caller then waits and gets a shell-like
 * exit code. The same word reader, with its backslash and double-quote rules, also splits the
 * contents of response files, where redirection signs are ordinary characters.
 */
#include "platform/command.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/path.h"

extern char** environ;

#ifndef VIRLA_TOOLDIR
#error "VIRLA_TOOLDIR must name the layer's tool directory"
#endif

namespace Platform {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// One word of the line from position i; quoted tells whether any part of it
// was between double quotes. Leaves i after the word. In a command line an
// unquoted '<' or '>' ends the word too, as the command interpreter reads
// "file">NUL: the redirection is an operator, not part of the name.
std::string next_word(std::string_view s, size_t& i, bool& quoted, bool in_command = false) {
  std::string w;
  bool inq = false;
  quoted = false;
  while (i < s.size()) {
    char c = s[i];
    if (!inq && is_space(c)) break;
    // At least one character or a quote must have been read first, so a word that begins with a
    // redirection sign still makes progress.
    if (!inq && in_command && (c == '<' || c == '>') && (!w.empty() || quoted)) break;
    if (c == '\\') {
      // Backslashes are counted as a run because their meaning depends on what follows. Before a
      // double quote each pair yields one backslash and an odd one left over makes the quote
      // literal: three and a quote give one backslash and a quote. Anywhere else they are kept as
      // written, so dir\file is unchanged.
      size_t n = 0;
      while (i < s.size() && s[i] == '\\') {
        n++;
        i++;
      }
      if (i < s.size() && s[i] == '"') {
        w.append(n / 2, '\\');
        // With an even count the quote is not consumed here; the next turn of the loop sees it and
        // toggles quoting.
        if (n % 2 == 1) {
          w += '"';
          i++;
        }
      } else {
        w.append(n, '\\');
      }
      continue;
    }
    if (c == '"') {
      inq = !inq;
      // Stays set after the closing quote, so that an empty pair of quotes still counts as a
      // started word.
      quoted = true;
      i++;
      continue;
    }
    w += c;
    i++;
  }
  return w;
}

void skip_spaces(std::string_view s, size_t& i) {
  while (i < s.size() && is_space(s[i])) i++;
}

// The operator at the start of an unquoted word, its length and its target.
enum class op { None, In, Out, Append, Err, Err_append, Err_to_out };

// Sets len only when an operator matches. Trying 2> before 2>&1 would take &1 for a file name.
op operator_of(std::string_view w, size_t& len) {
  struct entry {
    const char* text;
    op o;
  };
  // Longest operators first.
  static const entry table[] = {{"2>&1", op::Err_to_out}, {"2>>", op::Err_append}, {"1>>", op::Append},
                                {">>", op::Append},       {"2>", op::Err},         {"1>", op::Out},
                                {">", op::Out},           {"<", op::In}};
  for (const entry& e : table) {
    size_t n = std::strlen(e.text);
    if (w.substr(0, n) == e.text) {
      len = n;
      return e.o;
    }
  }
  return op::None;
}

bool is_executable(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string in_directory(const std::string& dir, const std::string& name) {
  // The plain name wins over the one with .exe in the same directory. An empty directory stands
  // for the current one, as an empty PATH entry does.
  for (const char* suffix : {"", ".exe"}) {
    std::string p = (dir.empty() ? std::string(".") : dir) + "/" + name + suffix;
    if (is_executable(p)) return p;
  }
  return "";
}

std::string device_name(const std::string& file) {
  std::string upper;
  for (char c : file) upper += (char)(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  // The whole name must match, in either case: nul becomes /dev/null, but nul.txt is an ordinary
  // file.
  if (upper == "NUL") return "/dev/null";
  return native_path(file);
}

// Writes the interpreter's own message where the command's error stream
// goes.
void report(const parsed_command& cmd, const std::string& msg) {
  // Follows the choice the child would have had: with 2>&1 the message goes to the output file, or
  // to stderr if output is not redirected.
  const redirection* r = cmd.err_to_out ? &cmd.out : &cmd.err;
  if (r->file.empty()) {
    std::fputs(msg.c_str(), stderr);
    std::fflush(stderr);
    return;
  }
  std::FILE* f = std::fopen(device_name(r->file).c_str(), r->append ? "ab" : "wb");
  if (f == nullptr) return;
  std::fputs(msg.c_str(), f);
  std::fclose(f);
}

}  // namespace

// An empty pair of quotes yields an empty word, while blanks alone yield none.
std::vector<std::string> split_words(std::string_view line) {
  std::vector<std::string> words;
  size_t i = 0;
  for (;;) {
    skip_spaces(line, i);
    if (i >= line.size()) return words;
    bool quoted;
    words.push_back(next_word(line, i, quoted));
  }
}

bool parse_command(std::string_view line, parsed_command& cmd, std::string& error) {
  cmd = parsed_command();
  size_t i = 0;
  for (;;) {
    skip_spaces(line, i);
    if (i >= line.size()) return true;
    size_t len = 0;
    // Operators are recognised at the start of a word. In "a 2>b" the error stream goes to b, but
    // in "a2>b" the word a2 ends at the sign and plain output goes to b.
    op o = line[i] == '"' ? op::None : operator_of(line.substr(i), len);
    if (o == op::None) {
      bool quoted;
      cmd.argv.push_back(next_word(line, i, quoted, true));
      continue;
    }
    i += len;
    if (o == op::Err_to_out) {
      // Kept as a flag rather than a position in the line, so "2>&1 >log" sends both streams to
      // log, just as ">log 2>&1" does.
      cmd.err_to_out = true;
      continue;
    }
    skip_spaces(line, i);
    if (i >= line.size()) {
      error = "missing file name after a redirection";
      return false;
    }
    bool quoted;
    std::string file = next_word(line, i, quoted, true);
    redirection& r = o == op::In ? cmd.in : (o == op::Err || o == op::Err_append) ? cmd.err : cmd.out;
    // A later redirection of the same stream replaces the earlier one, and the earlier file is
    // never opened.
    r.file = file;
    r.append = o == op::Append || o == op::Err_append;
    if (o == op::Err || o == op::Err_append) cmd.err_to_out = false;
  }
}

const std::string& tool_directory() {
  static const std::string dir = VIRLA_TOOLDIR;
  return dir;
}

// Returns an empty string when nothing executable is found. A name with a slash or backslash is
// taken as a path and not searched for; other names are tried in the tool directory before PATH.
std::string find_program(const std::string& name) {
  if (name.empty()) return "";
  if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) {
    std::string p = native_path(name);
    if (is_executable(p)) return p;
    if (is_executable(p + ".exe")) return p + ".exe";
    return "";
  }
  std::string p = in_directory(tool_directory(), name);
  if (!p.empty()) return p;
  const char* path = std::getenv("PATH");
  if (path == nullptr) return "";
  std::string_view rest(path);
  for (;;) {
    size_t colon = rest.find(':');
    std::string dir(rest.substr(0, colon));
    p = in_directory(dir, name);
    if (!p.empty()) return p;
    if (colon == std::string_view::npos) return "";
    rest = rest.substr(colon + 1);
  }
}

// Returns the exit status of the program, 128 plus the signal number if a signal ended it, 127 if
// it could not be found or started, 1 for a malformed line, and -1 with errno set when resources
// run out or waiting fails.
int system_command(std::string_view line) {
  parsed_command cmd;
  std::string error;
  if (!parse_command(line, cmd, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  if (cmd.argv.empty()) return 0;
  std::string prog = find_program(cmd.argv[0]);
  if (prog.empty()) {
    report(cmd, cmd.argv[0] + ": command not found\n");
    return 127;
  }
  // Text still buffered here must go out before the child writes to the same streams, or the
  // output would appear out of order.
  std::fflush(stdout);
  std::fflush(stderr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // The file names stay alive until the child has been created.
  std::string names[3];
  auto redirect = [&fa, &names](int fd, const redirection& r, int flags) {
    if (r.file.empty()) return;
    names[fd] = device_name(r.file);
    if (fd != 0) flags |= r.append ? O_APPEND : O_TRUNC;
    posix_spawn_file_actions_addopen(&fa, fd, names[fd].c_str(), flags, 0666);
  };
  redirect(0, cmd.in, O_RDONLY);
  redirect(1, cmd.out, O_WRONLY | O_CREAT);
  // File actions run in the order they were added, so descriptor 1 already points to its final
  // target when it is copied to 2.
  if (cmd.err_to_out)
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
  else
    redirect(2, cmd.err, O_WRONLY | O_CREAT);
  // The pointers refer to the strings in cmd.argv, which must not change until the spawn has
  // returned. The list has to end with a null pointer.
  std::vector<char*> argv;
  for (std::string& a : cmd.argv) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  int rc = posix_spawn(&pid, prog.c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) {
    // A shortage of processes or memory is a failure of the system rather than of the command, so
    // it is returned as -1 instead of being reported as 127.
    if (rc == EAGAIN || rc == ENOMEM) {
      errno = rc;
      return -1;
    }
    report(cmd, cmd.argv[0] + ": " + std::strerror(rc) + "\n");
    return 127;
  }
  int status;
  while (waitpid(pid, &status, 0) < 0) {
    // A signal handled by this process can interrupt the wait while the child is still running, so
    // the wait is repeated.
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

// Words read from a file are not expanded again, even if they start with @, and a lone @ is an
// ordinary argument. On failure args is left as it was, since the result is built separately.
bool expand_response_files(std::vector<std::string>& args, std::string& error) {
  std::vector<std::string> out;
  for (const std::string& a : args) {
    if (a.size() < 2 || a[0] != '@') {
      out.push_back(a);
      continue;
    }
    std::string name = a.substr(1);
    std::FILE* f = std::fopen(native_path(name).c_str(), "rb");
    if (f == nullptr) {
      error = name + ": " + std::strerror(errno);
      return false;
    }
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
    for (std::string& w : split_words(text)) out.push_back(std::move(w));
  }
  args = std::move(out);
  return true;
}

}  // namespace Platform
