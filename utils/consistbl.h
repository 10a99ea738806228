// Consistency tables: for each unit name, the digest of the compiled file
// first seen for it and the file that supplied it. A later sighting with
// another digest is an inconsistency; the first record is never replaced.
#pragma once

#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "utils/digest.h"
#include "utils/hashtbl.h"

namespace Consistbl {

// (unit name, the file being checked, the file recorded first).
struct Inconsistency : std::exception {
  std::string name, source, original_source;
  Inconsistency(std::string n, std::string s, std::string o)
      : name(std::move(n)), source(std::move(s)), original_source(std::move(o)) {}
  const char* what() const noexcept override { return "Consistbl.Inconsistency"; }
};

class t {
 public:
  t() : table_(13) {}
  void clear() { table_.clear(); }
  // Records name when it is new; throws Inconsistency when the recorded
  // digest differs.
  void check(const std::string& name, const Digest::t& digest, const std::string& source);
  // Binds name to (digest, source), replacing an earlier binding.
  void set(const std::string& name, const Digest::t& digest, const std::string& source) {
    table_.replace(name, {digest, source});
  }
  // (name, digest) of every binding, the one the table visits last first.
  std::vector<std::pair<std::string, Digest::t>> extract() const;

 private:
  Hashtbl::t<std::string, std::pair<Digest::t, std::string>> table_;
};

inline t create() { return t(); }

}  // namespace Consistbl
