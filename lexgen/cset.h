// Character sets of the lexer generator: sets of codes 0..256 (256 stands
// for the end of input) kept as sorted lists of disjoint inclusive ranges.
//
// union merges ranges that overlap or touch, so sets built from singleton,
// interval and union never hold two adjacent ranges; inter and diff produce
// disjoint ranges without merging. Every operation walks both lists from the
// front once and returns a fresh value: sets are immutable.
#pragma once

#include <array>
#include <exception>
#include <utility>
#include <vector>

#include "common/check.h"

namespace Cset {

// A set of codes; each pair (lo, hi) is the range lo..hi.
using t = std::vector<std::pair<int, int>>;

// Raised by the parser of definitions where a character set is required.
struct Bad : std::exception {
  const char* what() const noexcept override { return "Cset.Bad"; }
};

extern const t empty;
extern const t all_chars;      // 0..255
extern const t all_chars_eof;  // 0..256
extern const t eof;            // 256

inline bool is_empty(const t& s) { return s.empty(); }
t singleton(int c);
t interval(int c1, int c2);
t union_(const t& a, const t& b);
t inter(const t& a, const t& b);
t diff(const t& a, const t& b);
t complement(const t& s);

// The per-code table of (set, value) pairs: the first pair's value fills
// every entry, each later pair overwrites the codes of its set.
template <class V>
std::array<V, 257> env_to_array(const std::vector<std::pair<const t*, V>>& env) {
  VIRLA_CHECK(!env.empty(), "Cset.env_to_array of an empty list");
  std::array<V, 257> res;
  res.fill(env[0].second);
  for (size_t i = 1; i < env.size(); i++)
    for (auto [lo, hi] : *env[i].first)
      for (int c = lo; c <= hi; c++) res[(size_t)c] = env[i].second;
  return res;
}

}  // namespace Cset
