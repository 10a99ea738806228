// Small helpers shared by every phase of the compilers: internal errors,
// protected clean-up, list helpers, searches along the load path, file
// copying, 31-bit integer checks and file-name surgery. No state.
#pragma once

#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "utils/hashtbl.h"

// The language-level "not found" outcome of every lookup.
struct Not_found : std::exception {
  const char* what() const noexcept override { return "Not_found"; }
};

namespace Misc {

// Raised after an internal error has been reported; nothing catches it.
struct Fatal_error : std::exception {
  const char* what() const noexcept override { return "Misc.Fatal_error"; }
};

// Writes ">> Fatal error: " msg and a line break on stderr, then throws
// Fatal_error.
[[noreturn]] void fatal_error(std::string_view msg);

// The process's exit hooks: at_exit registers a function to run at exit
// before those registered earlier; run_at_exit runs each registered
// function once, newest first; exit runs them, flushes the standard streams
// and ends the process with the code.
void at_exit(std::function<void()> f);
void run_at_exit();
[[noreturn]] void exit(int code);

// Runs work, then cleanup, and returns work's result. When work throws,
// cleanup runs once and the exception goes on; when cleanup itself throws,
// its exception goes on and it is not run a second time.
template <class Work, class Cleanup>
decltype(auto) try_finally(Work&& work, Cleanup&& cleanup) {
  using R = std::invoke_result_t<Work&>;
  if constexpr (std::is_void_v<R>) {
    try {
      work();
    } catch (...) {
      cleanup();
      throw;
    }
    cleanup();
  } else {
    std::optional<R> r;
    try {
      r.emplace(work());
    } catch (...) {
      cleanup();
      throw;
    }
    cleanup();
    return R(std::move(*r));
  }
}

// The images of l1 by f (applied from the last element to the first)
// followed by l2.
template <class T, class F>
std::vector<T> map_end(F&& f, const std::vector<T>& l1, const std::vector<T>& l2) {
  std::vector<T> r(l1.size());
  for (size_t i = l1.size(); i-- > 0;) r[i] = f(l1[i]);
  r.insert(r.end(), l2.begin(), l2.end());
  return r;
}

// The images of l by f, applied from the first element to the last.
template <class T, class F>
auto map_left_right(F&& f, const std::vector<T>& l) {
  std::vector<std::decay_t<std::invoke_result_t<F&, const T&>>> r;
  r.reserve(l.size());
  for (const T& x : l) r.push_back(f(x));
  return r;
}

// Same length and pred on every pair, stopping at the first failure. The
// lists are any indexable sequences (vectors of any allocator).
template <class L1, class L2, class P>
bool for_all2(P&& pred, const L1& l1, const L2& l2) {
  if (l1.size() != l2.size()) return false;
  for (size_t i = 0; i < l1.size(); i++)
    if (!pred(l1[i], l2[i])) return false;
  return true;
}
template <class L1, class L2, class P>
bool samelist(P&& pred, const L1& l1, const L2& l2) {
  return for_all2(pred, l1, l2);
}

// Whether l holds x itself (==, so by address for pointers); l is any
// sequence.
template <class T, class L>
bool memq(const T& x, const L& l) {
  return std::find(l.begin(), l.end(), x) != l.end();
}

// The lines of an open text file to its end, without their line ends (LF or
// CR LF); a last line without a line end counts too.
std::vector<std::string> input_lines(std::FILE* f);

// n copies of x; empty when n <= 0.
template <class T>
std::vector<T> replicate_list(const T& x, int n) {
  return n <= 0 ? std::vector<T>() : std::vector<T>((size_t)n, x);
}

// l without its first element equal to x.
template <class T>
std::vector<T> list_remove(const T& x, std::vector<T> l) {
  for (size_t i = 0; i < l.size(); i++)
    if (l[i] == x) {
      l.erase(l.begin() + (std::ptrdiff_t)i);
      break;
    }
  return l;
}

// (all but the last, the last) of a non-empty list.
template <class T>
std::pair<std::vector<T>, T> split_last(const std::vector<T>& l) {
  if (l.empty()) fatal_error("Misc.split_last");
  return {std::vector<T>(l.begin(), l.end() - 1), l.back()};
}

template <class T, class F>
void may(F&& f, const std::optional<T>& o) {
  if (o) f(*o);
}
template <class T, class F>
auto may_map(F&& f, const std::optional<T>& o) -> std::optional<std::decay_t<std::invoke_result_t<F&, const T&>>> {
  if (o) return f(*o);
  return std::nullopt;
}

// A hash table of the initial size holding the pairs, added in list order.
template <class K, class V>
Hashtbl::t<K, V> create_hashtable(int32_t size, const std::vector<std::pair<K, V>>& pairs) {
  Hashtbl::t<K, V> t(size);
  for (const auto& [k, v] : pairs) t.add(k, v);
  return t;
}

// Whether a file of that name exists (through the platform layer, so "\\"
// separates too).
bool file_exists(const std::string& name);

// The first dir\name of dirs that exists (a name that is not implicit is
// tried alone); throws Not_found. "" stands for the current directory.
std::string find_in_path(const std::vector<std::string>& dirs, const std::string& name);
// Per directory: first the name with its first letter in lower case, then
// the name as given; throws Not_found.
std::string find_in_path_uncap(const std::vector<std::string>& dirs, const std::string& name);
// Deletes the file; failures are ignored.
void remove_file(const std::string& name);
// "+sub" becomes alt joined with "sub"; any other directory is unchanged.
std::string expand_directory(const std::string& alt, const std::string& dir);

// Copies until end of input, 4096 bytes at a time.
// Opens a file for reading in binary mode. Anything but a regular file (a
// directory, a FIFO, a device) is refused at once, without waiting on it, so
// that a compiled file named by mistake can neither block the compiler nor
// make it read without end: std::system_error naming the file, as for a file
// that cannot be opened.
std::FILE* open_in_bin(const std::string& name);
void copy_file(std::FILE* ic, std::FILE* oc);
// Raised by copy_file_chunk when the input ends before n bytes.
struct End_of_file : std::exception {
  const char* what() const noexcept override { return "End_of_file"; }
};
// Copies exactly n bytes; throws End_of_file when the input ends first.
void copy_file_chunk(std::FILE* ic, std::FILE* oc, int64_t n);

// Memory ran out while reading the compiled file FILENAME (an interface, an
// object file, a library, a unit description): still an Out_of_memory (a
// std::bad_alloc) to whoever catches it, and one whose report can name the
// file.
struct Out_of_memory_reading : std::bad_alloc {
  explicit Out_of_memory_reading(std::string f) : filename(std::move(f)) {}
  std::string filename;
};
// F's result; an Out_of_memory inside F that names no file yet leaves as one
// naming FILENAME.
template <class F>
auto reading_file(const std::string& filename, F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const Out_of_memory_reading&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw Out_of_memory_reading(filename);
  }
}

// The name without the extension of its base name, if it has one.
std::string chop_extension_if_any(const std::string& name);
// The name cut at the first dot of its base name.
std::string chop_extensions(const std::string& name);

// Arithmetic on the 31-bit integers of compiled code.
int32_t log2(int32_t n);
int32_t align(int32_t n, int32_t a);
bool no_overflow_add(int32_t a, int32_t b);
bool no_overflow_sub(int32_t a, int32_t b);
bool no_overflow_lsl(int32_t a);

// The first position >= start of pattern in text; throws Not_found.
int search_substring(std::string_view pattern, std::string_view text, int start);
// The words separated by blanks, tabs, CR and LF, last word first.
std::vector<std::string> rev_split_words(std::string_view s);

}  // namespace Misc
