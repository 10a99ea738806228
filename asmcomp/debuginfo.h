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

// The name of a source file, kept once for the whole run: a record is
// copied into every C-- operation and Clambda term, of which a unit has
// millions, and names a handful of files. Equal names are the same name.
class file_name {
 public:
  file_name() : name_(&empty_name()) {}
  file_name(const std::string& name);  // NOLINT: a name converts like the string it is
  file_name(const char* name) : file_name(std::string(name)) {}  // NOLINT: as above

  const std::string& str() const { return *name_; }
  operator const std::string&() const { return *name_; }  // NOLINT: reads as the string
  bool empty() const { return name_->empty(); }
  friend bool operator==(file_name a, file_name b) { return a.name_ == b.name_; }

 private:
  static const std::string& empty_name();
  const std::string* name_;
};

struct t {
  kind dinfo_kind = kind::Dinfo_call;
  file_name dinfo_file;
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
