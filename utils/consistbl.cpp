/*
 * Checks each unit's digest against the one on record and lists the recorded pairs.
 */
#include "utils/consistbl.h"

#include <algorithm>

namespace Consistbl {

void t::check(const std::string& name, const Digest::t& digest, const std::string& source) {
  if (const auto* old = table_.find_opt(name)) {
    if (old->first != digest) throw Inconsistency(name, source, old->second);
    // A matching digest leaves the entry alone, so a later Inconsistency still names the file
    // recorded earlier, not this source.
    return;
  }
  table_.add(name, {digest, source});
}

std::vector<std::pair<std::string, Digest::t>> t::extract() const {
  std::vector<std::pair<std::string, Digest::t>> out;
  table_.iter([&out](const std::string& name, const std::pair<Digest::t, std::string>& d) {
    out.emplace_back(name, d.first);
  });
  std::reverse(out.begin(), out.end());
  return out;
}

}  // namespace Consistbl
