/*
 * Turns a tool's command line into an expanded argument list and offers the tests and the process
 * launch a tool needs to act on it. A tool calls arguments() first, which may end the process; the
 * option and name tests then work on plain strings and keep no state. run() starts a host program,
 * waits for it and turns its end into one exit code.
 */
#include "platform/tools/tool_common.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/command.h"
#include "platform/path.h"

extern char** environ;

namespace Tool {

std::vector<std::string> arguments(const char* tool, int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  if (!Platform::expand_response_files(args, error)) {
    std::fprintf(stderr, "%s: cannot open response file %s\n", tool, error.c_str());
    std::exit(1);
  }
  for (std::string& a : args) a = Platform::native_path(a);
  return args;
}

bool file_exists(const std::string& name) {
  struct stat st;
  return ::stat(name.c_str(), &st) == 0;
}

// For "/Fo:a/b" only "/Fo" is searched for a second slash, so body becomes "Fo:a/b"; "/usr/x" is
// refused. On false, body is left alone.
bool is_option(const std::string& arg, std::string& body) {
  if (arg.size() < 2) return false;
  // "/name" or "/name:value" is an option; an absolute path has a second "/"
  // before any colon.
  if (arg[0] == '-' || (arg[0] == '/' && arg.substr(0, arg.find(':')).find('/', 1) == std::string::npos)) {
    body = arg.substr(1);
    return true;
  }
  return false;
}

namespace {
char lower(char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; }
}  // namespace

bool has_prefix(std::string_view body, std::string_view prefix) {
  if (body.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); i++)
    if (lower(body[i]) != lower(prefix[i])) return false;
  return true;
}

bool has_suffix(std::string_view name, std::string_view suffix) {
  return name.size() >= suffix.size() && has_prefix(name.substr(name.size() - suffix.size()), suffix);
}

int run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::vector<std::string> copy = args;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Buffered output has to go out before the child writes to the same streams, or the order would
  // be mixed up.
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid;
  int rc = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  if (rc != 0) {
    std::fprintf(stderr, "%s: %s\n", argv[0], std::strerror(rc));
    return 127;
  }
  int status;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return 1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

// "out/a.tar.gz" gives "a.tar"; the directory goes first, so a dot in it is not taken for the
// extension.
std::string stem(const std::string& name) {
  size_t slash = name.find_last_of('/');
  std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  size_t dot = base.find_last_of('.');
  return dot == std::string::npos ? base : base.substr(0, dot);
}

}  // namespace Tool
