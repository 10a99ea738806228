// The system-specific services of the runtime: executable search, DLL
// loading, signal actions, the random seed, the signal-pipe watcher,
// directory listing and the expansion of "@" response files and wildcards
// on the command line.
//
// DLLs are shared objects under their ".dll" names; the search order for
// executables is the directory of the running program, the current
// directory, then PATH, trying the name and the name with ".exe".
#include <ctype.h>
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fnmatch.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

#include "platform/rt_fd.h"
#include "platform/rt_signal.h"
#include "runtime/dovo/alloc.h"
#include "runtime/dovo/fail.h"
#include "runtime/dovo/prims.h"
#include "runtime/dovo/signals.h"
#include "runtime/dovo/sys.h"

namespace {

// Services that mostly stand alone, with two chains through them. Executable search builds
// candidate names, keeps the first that is a regular file and otherwise falls back to a copy of
// the name. Command-line expansion sends each argument through expand_argument, which recurses
// through response files and uses list_directory for wildcards, collecting strings in an
// ArgVector; dovo_sys_read_directory shares that listing. Names from the search and from copy
// belong to dovo_stat_alloc, while the strings and array of an ArgVector come from malloc, so each
// kind needs its own release function.
bool is_file(const char* name) {
  char p[4096];
  struct stat st;
  return Rt_fd::native_path(name, p, sizeof p) && stat(p, &st) == 0 && S_ISREG(st.st_mode);
}

bool has_dir_part(const char* name) { return strpbrk(name, "/\\:") != nullptr; }

// dir + "/" + name (+ ".exe" when ext) when that is a file: a malloc'd name.
char* try_candidate(const char* dir, size_t dirlen, const char* name, bool ext) {
  // The 1 is for the slash and the 5 for ".exe" with the final zero: dirlen 3 and the name "ab"
  // give 11 bytes, which "dir/ab.exe" fills exactly.
  size_t len = dirlen + 1 + strlen(name) + 5;
  char* full = (char*)dovo_stat_alloc(len);
  // With no directory the slash must go too, or a relative name would be looked up in the root.
  if (dirlen > 0)
    snprintf(full, len, "%.*s/%s%s", (int)dirlen, dir, name, ext ? ".exe" : "");
  else
    snprintf(full, len, "%s%s", name, ext ? ".exe" : "");
  if (is_file(full)) return full;
  dovo_stat_free(full);
  return nullptr;
}

char* search_dir(const char* dir, size_t dirlen, const char* name) {
  char* r = try_candidate(dir, dirlen, name, false);
  return r != nullptr ? r : try_candidate(dir, dirlen, name, true);
}

char* copy(const char* s) {
  size_t n = strlen(s) + 1;
  char* p = (char*)dovo_stat_alloc(n);
  memcpy(p, s, n);
  return p;
}

// ---- Command-line expansion ---------------------------------------------

struct ArgVector {
  int argc = 0;
  int capacity = 0;
  char** argv = nullptr;
};

[[noreturn]] void expansion_out_of_memory() {
  fprintf(stderr, "Out of memory while expanding command line\n");
  exit(2);
}

void store_argument(ArgVector* v, char* arg) {
  // Growing when argc + 1 reaches the capacity leaves a spare slot after each store: at capacity
  // 16 the sixteenth argument, with argc at 15, already doubles it to 32. The vector keeps the
  // pointer itself, so arg must be malloc'd and not freed by the caller.
  if (v->argc + 1 >= v->capacity) {
    int cap = v->capacity == 0 ? 16 : v->capacity * 2;
    char** n = (char**)realloc(v->argv, sizeof(char*) * cap);
    if (n == nullptr) expansion_out_of_memory();
    v->argv = n;
    v->capacity = cap;
  }
  v->argv[v->argc++] = arg;
}

char* dup_or_die(const char* s, size_t n) {
  char* p = (char*)malloc(n + 1);
  if (p == nullptr) expansion_out_of_memory();
  memcpy(p, s, n);
  p[n] = 0;
  return p;
}

void expand_argument(ArgVector* v, char* arg, int depth);

// Splits the text of a response file by the system's quoting rules.
void expand_response_text(ArgVector* v, const char* s, size_t len, int depth) {
  size_t i = 0;
  // One buffer serves all words: each branch below writes at most as many bytes as it consumes, so
  // len is enough.
  char* buf = (char*)malloc(len + 1);
  if (buf == nullptr) expansion_out_of_memory();
  for (;;) {
    while (i < len && isspace((unsigned char)s[i])) i++;
    if (i >= len) break;
    size_t n = 0;
    bool quoted = false;
    // White space ends a word only outside quotes, and the quotes themselves are dropped: a"b c"d
    // gives ab cd, and "" gives an empty argument. An unclosed quote runs to the end of the text.
    while (i < len && (quoted || !isspace((unsigned char)s[i]))) {
      char c = s[i];
      if (c == '"') {
        quoted = !quoted;
        i++;
      } else if (quoted && c == '\\' && i + 3 < len && s[i + 1] == '\\' && s[i + 2] == '\\' &&
                 s[i + 3] == '"') {
        // Three backslashes and a quote give \" and the word stays quoted. Without this case the
        // first backslash would be copied alone and the other two would close the quote.
        buf[n++] = '\\';
        buf[n++] = '"';
        i += 4;
      } else if (quoted && c == '\\' && i + 2 < len && s[i + 1] == '\\' && s[i + 2] == '"') {
        // Two backslashes before a quote give one backslash and close the quoted part, so
        // "c:\dir\\" yields a path that ends in a single backslash.
        buf[n++] = '\\';
        quoted = false;
        i += 3;
      } else if (quoted && c == '\\' && i + 1 < len && s[i + 1] == '"') {
        buf[n++] = '"';
        i += 2;
      } else {
        buf[n++] = c;
        i++;
      }
    }
    // Words go back through expand_argument, so a response file may name others or hold wildcards.
    // The quotes are gone by then, so a quoted *.c still counts as a pattern.
    expand_argument(v, dup_or_die(buf, n), depth + 1);
  }
  free(buf);
}

void expand_response_file(ArgVector* v, const char* name, int depth) {
  char path[4096];
  struct stat st;
  FILE* f = nullptr;
  // The depth limit stops a response file that names itself: at depth 64 the file is not opened
  // and the run ends with the message below.
  if (depth < 64 && Rt_fd::native_path(name, path, sizeof path) && stat(path, &st) == 0)
    f = fopen(path, "rb");
  if (f == nullptr) {
    fprintf(stderr, "Cannot open file %s\n", name);
    exit(2);
  }
  // The extra byte keeps the request above zero for an empty file; malloc(0) may return null,
  // which would pass for lack of memory.
  char* text = (char*)malloc((size_t)st.st_size + 1);
  if (text == nullptr) expansion_out_of_memory();
  size_t len = fread(text, 1, (size_t)st.st_size, f);
  fclose(f);
  expand_response_text(v, text, len, depth);
  free(text);
}

// Whether a name matches a pattern as the system's file search does:
// case-insensitively, with "*.*" matching names without a dot as well.
bool pattern_matches(const char* pat, const char* name) {
  // FNM_PERIOD is not given, so "*" also matches names that start with a dot.
  if (fnmatch(pat, name, FNM_CASEFOLD) == 0) return true;
  size_t n = strlen(pat);
  // "ma*.*" fails on "Makefile" for want of a dot; cut to "ma*" it matches.
  if (n >= 2 && pat[n - 2] == '.' && pat[n - 1] == '*' && strchr(name, '.') == nullptr) {
    char* shorter = dup_or_die(pat, n - 2);
    bool ok = fnmatch(shorter, name, FNM_CASEFOLD) == 0;
    free(shorter);
    return ok;
  }
  return false;
}

bool compare_names(const char* a, const char* b) { return strcmp(a, b) < 0; }

// The names of a directory matching pat (all but "." and ".."), sorted so
// that the result does not depend on the file system's order. Returns false
// with errno when the directory cannot be read.
bool list_directory(const char* dir, const char* pat, ArgVector* out) {
  char path[4096];
  if (!Rt_fd::native_path(*dir ? dir : ".", path, sizeof path)) return false;
  DIR* d = opendir(path);
  if (d == nullptr) return false;
  while (struct dirent* e = readdir(d)) {
    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
    if (pat != nullptr && !pattern_matches(pat, e->d_name)) continue;
    store_argument(out, dup_or_die(e->d_name, strlen(e->d_name)));
  }
  closedir(d);
  // The whole vector is sorted, not just the new names, so callers pass an empty one.
  std::sort(out->argv, out->argv + out->argc, compare_names);
  return true;
}

void expand_pattern(ArgVector* v, char* pat) {
  char* last = nullptr;
  for (char* p = pat; *p; p++)
    if (*p == '\\' || *p == '/' || *p == ':') last = p;
  size_t dirlen = last == nullptr ? 0 : (size_t)(last - pat + 1);
  char* dir = dup_or_die(pat, dirlen);
  ArgVector names;
  bool any = false;
  if (list_directory(dir, pat + dirlen, &names)) {
    for (int i = 0; i < names.argc; i++) {
      size_t n = strlen(names.argv[i]);
      char* full = (char*)malloc(dirlen + n + 1);
      if (full == nullptr) expansion_out_of_memory();
      memcpy(full, pat, dirlen);
      memcpy(full + dirlen, names.argv[i], n + 1);
      free(names.argv[i]);
      store_argument(v, full);
      any = true;
    }
  }
  free(names.argv);
  free(dir);
  // pat is owned here: matches replace it, and without any it is passed on unchanged.
  if (any)
    free(pat);
  else
    store_argument(v, pat);
}

void expand_argument(ArgVector* v, char* arg, int depth) {
  // Tested before the wildcards, so "@a*" names a file literally. Names found by a pattern are
  // stored directly and never come back here, even if they begin with "@".
  if (arg[0] == '@') {
    expand_response_file(v, arg + 1, depth);
    free(arg);
    return;
  }
  if (strpbrk(arg, "*?") != nullptr) {
    expand_pattern(v, arg);
    return;
  }
  store_argument(v, arg);
}

// ---- Signal-pipe watcher --------------------------------------------------

void* signal_pipe_watch(void* arg) {
  int fd = (int)(intptr_t)arg;
  for (;;) {
    char c;
    ssize_t n = read(fd, &c, 1);
    if (n == -1 && errno == EINTR) continue;
    // exit ends the whole process, not just this thread, and a read error counts like a closed
    // pipe.
    if (n != 1) exit(2);  // the parent closed the pipe
    if (c == 'C') dovo_record_signal(2);
    if (c == 'T') {
      Rt_signal::raise(15);
      return nullptr;
    }
  }
}

// The directory of the running program, without its final '/'; empty
// when the system does not tell.
size_t program_dir(char* buf, size_t size) {
  ssize_t n = readlink("/proc/self/exe", buf, size);
  // readlink writes no final zero and cuts a long path silently, so a result that fills the buffer
  // is rejected.
  if (n <= 0 || (size_t)n >= size) return 0;
  while (n > 0 && buf[n - 1] != '/') n--;
  // "/usr/bin/prog" gives 8, the length of "/usr/bin". For "/prog" the slash is kept and the
  // result is 1, since 0 would mean that the directory is unknown.
  return n > 1 ? (size_t)n - 1 : (size_t)n;
}

}  // namespace

// ---- Exported services ----------------------------------------------------

char* dovo_search_exe_in_path(const char* name) {
  char* r = nullptr;
  if (has_dir_part(name)) {
    r = search_dir("", 0, name);
  } else {
    char self[4096];
    size_t selflen = program_dir(self, sizeof self);
    if (selflen > 0) r = search_dir(self, selflen, name);
    if (r == nullptr) r = search_dir("", 0, name);
    const char* path = getenv("PATH");
    while (r == nullptr && path != nullptr && *path) {
      const char* sep = strchr(path, ':');
      size_t len = sep == nullptr ? strlen(path) : (size_t)(sep - path);
      // Empty entries of PATH are skipped; the current directory has been tried already.
      if (len > 0) r = search_dir(path, len, name);
      path = sep == nullptr ? nullptr : sep + 1;
    }
  }
  if (r != nullptr) return r;
  dovo_gc_log(0x100, "%s not found in search path\n", name);
  // The result is never null, and found or not it comes from dovo_stat_alloc, so callers release
  // it in one way.
  return copy(name);
}

void* dovo_shlib_open(const char* name, int for_execution) {
  char p[4096];
  if (!Rt_fd::native_path(name, p, sizeof p)) return nullptr;
  // RTLD_NOW makes an unresolved function fail here rather than at its first call; RTLD_GLOBAL
  // offers the symbols to libraries loaded later.
  void* h = dlopen(p, for_execution ? RTLD_NOW | RTLD_GLOBAL : RTLD_LAZY | RTLD_GLOBAL);
  return h;
}

void dovo_shlib_close(void* handle) { dlclose(handle); }

void* dovo_shlib_symbol(void* handle, const char* name) { return dlsym(handle, name); }

const char* dovo_shlib_error(void) {
  const char* e = dlerror();
  // dlerror has nothing to report when dovo_shlib_open gave up before reaching dlopen.
  return e != nullptr ? e : "unknown error";
}

int dovo_win32_signal(int s, int action) {
  return Rt_signal::set_action(s, action, dovo_signal_catcher);
}

intnat dovo_win32_random_seed(void) {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  time_t now = tv.tv_sec;
  struct tm t;
  localtime_r(&now, &t);
  uint32_t s = (uint32_t)(t.tm_mon + 1);
  // The shifts from here on add up to 28, which puts the month, at most 12, in the top four of the
  // 32 bits.
  s = (s << 5) ^ (uint32_t)t.tm_mday;
  s = (s << 4) ^ (uint32_t)t.tm_hour;
  s = (s << 5) ^ (uint32_t)t.tm_min;
  s = (s << 5) ^ (uint32_t)t.tm_sec;
  s = (s << 9) ^ (uint32_t)(tv.tv_usec / 1000);
  s ^= (uint32_t)getpid();
  return (intnat)(int32_t)s;
}

void dovo_start_signal_pipe_thread(void) {
  const char* var = getenv("DOVOSIGPIPE");
  if (var == nullptr) return;
  char* end;
  unsigned long fd = strtoul(var, &end, 16);
  // Rejects a value without hexadecimal digits and one that would not fit the int to which the
  // watcher converts it.
  if (end == var || fd > 0x7FFFFFFF) return;
  Rt_signal::start_thread(signal_pipe_watch, (void*)(intptr_t)fd);
}

void dovo_expand_command_line(int* argcp, char*** argvp) {
  ArgVector v;
  for (int i = 0; i < *argcp; i++)
    expand_argument(&v, dup_or_die((*argvp)[i], strlen((*argvp)[i])), 0);
  // The final null is counted by store_argument too, hence the 1 taken off below: "prog" and a
  // pattern with two matches leave v.argc at 4 and *argcp at 3.
  store_argument(&v, nullptr);
  *argcp = v.argc - 1;
  *argvp = v.argv;
}

Value dovo_sys_read_directory(Value path) {
  DOVOparam1(path);
  DOVOlocal1(result);
  ArgVector names;
  char* dir = copy(String_val(path));
  bool ok = list_directory(dir, nullptr, &names);
  // Saved at once, because freeing dir may change errno.
  int err = errno;
  dovo_stat_free(dir);
  // A missing directory is not an error here: it gives an empty array.
  if (!ok && err != ENOENT) {
    errno = err;
    dovo_sys_error(path);
  }
  // The null ends the loop that frees the names, and storing it makes argv non-null even when no
  // name was found.
  store_argument(&names, nullptr);
  result = dovo_copy_string_array((const char**)names.argv);
  for (int i = 0; names.argv[i] != nullptr; i++) free(names.argv[i]);
  free(names.argv);
  DOVOreturn(result);
}
