// Debugging information records.
#include "asmcomp/debuginfo.h"

#include <unordered_set>

#include "bytecomp/lambda.h"

namespace Debuginfo {

const std::string& file_name::empty_name() {
  static const std::string empty;
  return empty;
}

// The set's nodes stay where they are as it grows, and it is never
// emptied, so a name refers to its string for the whole run.
file_name::file_name(const std::string& name) {
  if (name.empty()) {
    name_ = &empty_name();
    return;
  }
  static auto* names = new std::unordered_set<std::string>;
  name_ = &*names->insert(name).first;
}

const t none{kind::Dinfo_call, "", 0, 0, 0};

bool is_none(const t& d) {
  return d.dinfo_kind == none.dinfo_kind && d.dinfo_file.empty() && d.dinfo_line == 0 &&
         d.dinfo_char_start == 0 && d.dinfo_char_end == 0;
}

std::string to_string(const t& d) {
  if (is_none(d)) return "";
  return "{" + d.dinfo_file.str() + ":" + std::to_string(d.dinfo_line) + "," + std::to_string(d.dinfo_char_start) +
         "-" + std::to_string(d.dinfo_char_end) + "}";
}

t from_location(kind k, const Location::t& loc) {
  if (loc.loc_ghost) return none;
  const Lexing::position& s = loc.loc_start;
  const Lexing::position& e = loc.loc_end;
  t d;
  d.dinfo_kind = k;
  d.dinfo_file = s.pos_fname.str();
  d.dinfo_line = s.pos_lnum;
  d.dinfo_char_start = s.pos_cnum - s.pos_bol;
  d.dinfo_char_end = e.pos_fname.str() == s.pos_fname.str() ? e.pos_cnum - s.pos_bol : d.dinfo_char_start;
  return d;
}

t from_call(const Lambda::lambda_event& ev) { return from_location(kind::Dinfo_call, ev.lev_loc); }
t from_raise(const Lambda::lambda_event& ev) { return from_location(kind::Dinfo_raise, ev.lev_loc); }

}  // namespace Debuginfo
