// The terminal status the message-header printer keeps. On this system the
// terminal query always answers Bad_term, so no highlighting is ever done.
#pragma once

namespace Terminfo {

struct status {
  enum class kind { Uninitialised, Bad_term, Good_term };
  kind k = kind::Uninitialised;
  int lines = 0;  // Good_term only
};

// The runtime's terminal query on the standard output.
inline status setup() { return status{status::kind::Bad_term, 0}; }

}  // namespace Terminfo
