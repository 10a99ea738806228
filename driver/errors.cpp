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

// Whether e is one of the bytecode back end's errors; prints it on ppf when
// ppf is given.
bool backend_error(Format::formatter* ppf, const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const Symtable::Error& x) {
    if (ppf) Symtable::print_error(*ppf, x.err);
  } catch (const Bytelink::Error& x) {
    if (ppf) Bytelink::print_error(*ppf, x.err);
  } catch (const Bytelibrarian::Error& x) {
    if (ppf) Bytelibrarian::print_error(*ppf, x.err);
  } catch (const Bytepackager::Error& x) {
    if (ppf) Bytepackager::print_error(*ppf, x.err);
  } catch (...) {
    return false;
  }
  return true;
}

}  // namespace

void report_error(Format::formatter& ppf, std::exception_ptr e) {
  if (!backend_error(nullptr, e)) {
    Opterrors::report_error(ppf, e);
    return;
  }
  Format::fprintf(ppf, "@[%t@]@.", [&](Format::formatter& f) { backend_error(&f, e); });
}

}  // namespace Errors
