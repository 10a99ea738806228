// The back end's rows come first; every other exception goes to the front
// end's reporter, which knows the rows of the phases both compilers share
// and raises again what nobody knows.
#include "driver/errors.h"

#include "bytecomp/bytelibrarian.h"
#include "bytecomp/bytelink.h"
#include "bytecomp/bytepackager.h"
#include "bytecomp/symtable.h"
#include "driver/opterrors.h"
#include "utils/format.h"

namespace Errors {

namespace {

// Prints e when it is one of the bytecode back end's errors.
bool print_backend(Format::formatter& ppf, const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const Symtable::Error& x) {
    Symtable::print_error(ppf, x.err);
  } catch (const Bytelink::Error& x) {
    Bytelink::print_error(ppf, x.err);
  } catch (const Bytelibrarian::Error& x) {
    Bytelibrarian::print_error(ppf, x.err);
  } catch (const Bytepackager::Error& x) {
    Bytepackager::print_error(ppf, x.err);
  } catch (...) {
    return false;
  }
  return true;
}

}  // namespace

void report_error(Format::formatter& ppf, std::exception_ptr e) {
  bool known = false;
  {
    std::string probe;
    Format::formatter scratch(probe);
    known = print_backend(scratch, e);
  }
  if (!known) {
    Opterrors::report_error(ppf, e);
    return;
  }
  Format::fprintf(ppf, "@[%t@]@.", [&](Format::formatter& f) { print_backend(f, e); });
}

}  // namespace Errors
