// The launcher of bytecode executables.
//
// The bytecode linker copies this program in front of the sections of a
// stand-alone bytecode executable, so that the file runs when executed
// directly. It finds the runtime library "virlarun.dll", loads it and hands
// it the argument vector; the runtime then finds the bytecode at the end of
// the running executable (its argv[0]).
//
// The runtime is looked for, in order: beside the real path of this
// executable, in each directory of PATH, and in the directory the build
// installed it in.

#include <dlfcn.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#ifndef VIRLA_RUNTIME_DIR
#define VIRLA_RUNTIME_DIR ""
#endif

namespace {

const char runtime_name[] = "virlarun.dll";

bool is_regular_file(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string in_directory(const std::string& dir) {
  if (dir.empty()) return runtime_name;
  return dir + "/" + runtime_name;
}

std::string own_directory() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  buf[n] = '\0';
  char* slash = strrchr(buf, '/');
  if (slash == nullptr) return "";
  *slash = '\0';
  return buf;
}

std::string find_runtime() {
  std::string beside = in_directory(own_directory());
  if (is_regular_file(beside)) return beside;
  if (const char* path = getenv("PATH")) {
    std::string dirs = path;
    size_t start = 0;
    while (start <= dirs.size()) {
      size_t end = dirs.find(':', start);
      if (end == std::string::npos) end = dirs.size();
      std::string candidate = in_directory(dirs.substr(start, end - start));
      if (end > start && is_regular_file(candidate)) return candidate;
      start = end + 1;
    }
  }
  std::string installed = in_directory(VIRLA_RUNTIME_DIR);
  if (is_regular_file(installed)) return installed;
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  std::string runtime = find_runtime();
  if (runtime.empty()) {
    fprintf(stderr, "Cannot find %s\n", runtime_name);
    return 2;
  }
  void* handle = dlopen(runtime.c_str(), RTLD_NOW | RTLD_GLOBAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    fprintf(stderr, "Cannot load %s: %s\n", runtime.c_str(), reason ? reason : "unknown error");
    return 2;
  }
  using expand_fn = void (*)(int*, char***);
  using main_fn = void (*)(char**);
  auto expand = reinterpret_cast<expand_fn>(dlsym(handle, "dovo_expand_command_line"));
  auto start = reinterpret_cast<main_fn>(dlsym(handle, "dovo_main"));
  if (start == nullptr) {
    fprintf(stderr, "%s has no entry point dovo_main\n", runtime.c_str());
    return 2;
  }
  if (expand != nullptr) expand(&argc, &argv);
  start(argv);
  return 0;
}
