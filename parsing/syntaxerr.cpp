// Printing of syntax errors: one location header for a plain error; for an
// unclosed bracket, first where the closing text was expected, then where the
// opening text stands.
#include "parsing/syntaxerr.h"

#include "utils/format.h"

namespace Syntaxerr {

void print_error(Format::formatter& ppf, const error& err) {
  switch (err.tag) {
    case error::Tag::Other:
      Format::fprintf(ppf, "%aSyntax error", Location::print_location, err.loc);
      return;
    case error::Tag::Unclosed:
      Format::fprintf(ppf, "%aSyntax error: '%s' expected@.", Location::print_location, err.closing_loc,
                      err.closing);
      Format::fprintf(ppf, "%aThis '%s' might be unmatched", Location::print_location, err.loc, err.opening);
      return;
  }
}

}  // namespace Syntaxerr
