// Debugging information: the source position that calls and raises carry
// down to the frame descriptors, for backtraces.
//
// A record is a small immutable value. The absence of information is the
// record `none` ({Dinfo_call, "", 0, 0, 0}); it is recognised by its
// contents, not by its address, since records read back from a unit
// description (the bodies of inlinable functions) are copies.
#pragma once

#include <string>

#include "parsing/location.h"

namespace Lambda {
struct lambda_event;
}

namespace Debuginfo {

enum class kind { Dinfo_call, Dinfo_raise };

struct t {
  kind dinfo_kind = kind::Dinfo_call;
  std::string dinfo_file;
  int dinfo_line = 0;
  int dinfo_char_start = 0;
  int dinfo_char_end = 0;
};

// The empty record.
extern const t none;

// Whether D carries no information: equal in every field to `none`.
bool is_none(const t& d);

// "" for no information, else "{file:line,start-end}".
std::string to_string(const t& d);

t from_location(kind k, const Location::t& loc);
t from_call(const Lambda::lambda_event& ev);
t from_raise(const Lambda::lambda_event& ev);

}  // namespace Debuginfo
