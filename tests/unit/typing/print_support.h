// Shared helpers of the printing tests: the text a printer lays out on a
// fresh formatter at the default margin, and small builders of declarations.
#pragma once

#include <functional>
#include <string>

#include "tests/unit/typing/print_reader.h"
#include "tests/unit/typing/support.h"
#include "typing/print/printtyp.h"
#include "utils/format.h"

namespace typing_test {

inline std::string laid_out(const std::function<void(Format::formatter&)>& print) {
  std::string buf;
  {
    Format::formatter ppf(buf);
    print(ppf);
    ppf.print_flush();
  }
  return buf;
}

inline std::string scheme_text(type_expr* t) {
  return laid_out([&](Format::formatter& f) { Printtyp::print_type_scheme(f, t); });
}

inline std::string signature_text(const signature& sg) {
  return laid_out([&](Format::formatter& f) { Printtyp::print_signature(f, sg); });
}

}  // namespace typing_test
