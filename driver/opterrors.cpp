#include "driver/opterrors.h"

#include <system_error>

#include "driver/pparse.h"
#include "parsing/lexer.h"
#include "parsing/location.h"
#include "parsing/syntaxerr.h"
#include "typing/env.h"
#include "utils/format.h"
#include "utils/warnings.h"

namespace Opterrors {

namespace {

// Each row prints the error of one phase and returns true, or returns false
// for an exception that no row knows. Phases add their rows in the order of
// the table as they join the compiler.
bool print_known(Format::formatter& ppf, std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const Lexer::Error& err) {
    Location::print_location(ppf, err.loc);
    Lexer::print_error(ppf, err.err);
  } catch (const Syntaxerr::Error& err) {
    Syntaxerr::print_error(ppf, err.err);
  } catch (const Pparse::Error&) {
    Format::fprintf(ppf, "Preprocessor error");
  } catch (const Env::Error& err) {
    Env::print_error(ppf, err.err);
  } catch (const std::system_error& err) {
    Format::fprintf(ppf, "I/O error: %s", err.what());
  } catch (const Warnings::Errors& err) {
    Format::fprintf(ppf, "@.Error: error-enabled warnings (%d occurrences)", err.count);
  } catch (...) {
    return false;
  }
  return true;
}

}  // namespace

void report_error(Format::formatter& ppf, std::exception_ptr e) {
  bool known = false;
  auto report = [&](Format::formatter& f) {
    known = print_known(f, e);
    if (!known) Format::fprintf(f, "@]");
  };
  // An unknown exception closes the box itself and skips the final "@]@.".
  Format::fprintf(ppf, "@[%t", report);
  if (!known) std::rethrow_exception(e);
  Format::fprintf(ppf, "@]@.");
}

}  // namespace Opterrors
