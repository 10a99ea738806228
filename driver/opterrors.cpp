// The reporter is a table of rows in a fixed order, one per phase's
// exception; the first row that knows the exception prints it. A row whose
// phase is not part of the compiler yet keeps its place in the table with no
// printer, and takes one when its phase joins, so the order of the table
// never changes. A row prints the location header first when the error has a
// location other than the empty one; the phase's printer writes the rest.
#include "asmcomp/asmgen.h"
#include "asmcomp/asmlibrarian.h"
#include "asmcomp/asmlink.h"
#include "asmcomp/asmpackager.h"
#include "asmcomp/compilenv.h"
#include "asmcomp/emitaux.h"
#include "driver/opterrors.h"

#include <system_error>

#include "driver/pparse.h"
#include "parsing/lexer.h"
#include "parsing/location.h"
#include "parsing/syntaxerr.h"
#include "typing/types/ctype.h"
#include "typing/env/env.h"
#include "typing/modules/includemod.h"
#include "typing/core/stypes.h"
#include "typing/classes/typeclass.h"
#include "typing/core/typedecl.h"
#include "typing/modules/typemod.h"
#include "typing/core/typertype.h"
#include "typing/core/typetexp.h"
#include "typing/core/typecore.h"
#include "bytecomp/translclass.h"
#include "bytecomp/translcore.h"
#include "bytecomp/translmod.h"
#include "utils/format.h"
#include "utils/warnings.h"

namespace Opterrors {

namespace {

using Format::formatter;

bool is_empty_location(const Location::t& loc) {
  return loc.loc_start == Lexing::dummy_pos && loc.loc_end == Lexing::dummy_pos;
}

// The header of an error with a location; none for the empty location.
void print_header(formatter& ppf, const Location::t& loc) {
  if (is_empty_location(loc)) return;
  Location::print_location(ppf, loc);
}

void lexer_row(formatter& ppf, const Lexer::Error& e) {
  print_header(ppf, e.loc);
  Lexer::print_error(ppf, e.err);
}
void syntaxerr_row(formatter& ppf, const Syntaxerr::Error& e) { Syntaxerr::print_error(ppf, e.err); }
void pparse_row(formatter& ppf, const Pparse::Error&) { Format::fprintf(ppf, "Preprocessor error"); }
void env_row(formatter& ppf, const Env::Error& e) { Env::print_error(ppf, e.err); }
void tags_row(formatter& ppf, const Ctype::Tags& e) {
  Format::fprintf(ppf,
                  "In this program,@ variant constructors@ `%s and `%s@ have the same hash value.@ "
                  "Change one of them.",
                  e.l1, e.l2);
}
void includemod_row(formatter& ppf, const Includemod::Error& e) {
  Includemod::print_error(ppf, e.errors);
}
void typetexp_row(formatter& ppf, const Typetexp::Error& e) {
  print_header(ppf, e.loc);
  Typetexp::print_error(ppf, e.err);
}
void typedecl_row(formatter& ppf, const Typedecl::Error& e) {
  print_header(ppf, e.loc);
  Typedecl::print_error(ppf, e.err);
}
void typeclass_row(formatter& ppf, const Typeclass::Error& e) {
  print_header(ppf, e.loc);
  Typeclass::print_error(ppf, e.err);
}
void typemod_row(formatter& ppf, const Typemod::Error& e) {
  print_header(ppf, e.loc);
  Typemod::print_error(ppf, e.err);
}
void typertype_row(formatter& ppf, const Typertype::Error& e) {
  print_header(ppf, e.loc);
  Typertype::print_error(ppf, e.err);
}
void typecore_row(formatter& ppf, const Typecore::Error& e) {
  print_header(ppf, e.loc);
  Typecore::print_error(ppf, e.err);
}
void translcore_row(formatter& ppf, const Translcore::Error& e) {
  print_header(ppf, e.loc);
  Translcore::print_error(ppf, e.err);
}
void translclass_row(formatter& ppf, const Translclass::Error& e) {
  print_header(ppf, e.loc);
  Translclass::print_error(ppf, e.err);
}
void translmod_row(formatter& ppf, const Translmod::Error& e) {
  print_header(ppf, e.loc);
  Translmod::print_error(ppf, e.err);
}
void asmgen_row(formatter& ppf, const Asmgen::Error& e) { Asmgen::print_error(ppf, e.err); }
void asmlink_row(formatter& ppf, const Asmlink::Error& e) { Asmlink::print_error(ppf, e.err); }
void asmlibrarian_row(formatter& ppf, const Asmlibrarian::Error& e) { Asmlibrarian::print_error(ppf, e.err); }
void asmpackager_row(formatter& ppf, const Asmpackager::Error& e) { Asmpackager::print_error(ppf, e.err); }
void compilenv_row(formatter& ppf, const Compilenv::Error& e) { Compilenv::print_error(ppf, e); }
void emitaux_row(formatter& ppf, const Emitaux::Error& e) { Format::fprintf(ppf, "Error: %s", e.what()); }
void sys_error_row(formatter& ppf, const std::system_error& e) {
  Format::fprintf(ppf, "I/O error: %s", e.what());
}
void warnings_row(formatter& ppf, const Warnings::Errors& e) {
  Format::fprintf(ppf, "@.Error: error-enabled warnings (%d occurrences)", e.count);
}

using row_printer = bool (*)(formatter&, const std::exception_ptr&);

// Prints e with P when it is an E.
template <class E, void (*P)(formatter&, const E&)>
bool row_of(formatter& ppf, const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const E& x) {
    P(ppf, x);
    return true;
  } catch (...) {
    return false;
  }
}

struct row {
  const char* exception;
  row_printer print;  // nullptr: the phase is not part of the compiler yet
};

const row table[] = {
    {"Lexer.Error", row_of<Lexer::Error, lexer_row>},
    {"Syntaxerr.Error", row_of<Syntaxerr::Error, syntaxerr_row>},
    {"Pparse.Error", row_of<Pparse::Error, pparse_row>},
    {"Env.Error", row_of<Env::Error, env_row>},
    {"Ctype.Tags", row_of<Ctype::Tags, tags_row>},
    {"Typertype.Error", row_of<Typertype::Error, typertype_row>},
    {"Typecore.Error", row_of<Typecore::Error, typecore_row>},
    {"Typetexp.Error", row_of<Typetexp::Error, typetexp_row>},
    {"Typedecl.Error", row_of<Typedecl::Error, typedecl_row>},
    {"Typeclass.Error", row_of<Typeclass::Error, typeclass_row>},
    {"Includemod.Error", row_of<Includemod::Error, includemod_row>},
    {"Typemod.Error", row_of<Typemod::Error, typemod_row>},
    {"Translcore.Error", row_of<Translcore::Error, translcore_row>},
    {"Translclass.Error", row_of<Translclass::Error, translclass_row>},
    {"Translmod.Error", row_of<Translmod::Error, translmod_row>},
    {"Compilenv.Error", row_of<Compilenv::Error, compilenv_row>},
    {"Asmgen.Error", row_of<Asmgen::Error, asmgen_row>},
    {"Emitaux.Error", row_of<Emitaux::Error, emitaux_row>},
    {"Asmlink.Error", row_of<Asmlink::Error, asmlink_row>},
    {"Asmlibrarian.Error", row_of<Asmlibrarian::Error, asmlibrarian_row>},
    {"Asmpackager.Error", row_of<Asmpackager::Error, asmpackager_row>},
    {"Sys_error", row_of<std::system_error, sys_error_row>},
    {"Warnings.Errors", row_of<Warnings::Errors, warnings_row>},
};

bool print_known(formatter& ppf, const std::exception_ptr& e) {
  for (const row& r : table)
    if (r.print && r.print(ppf, e)) return true;
  return false;
}

}  // namespace

void report_error(Format::formatter& ppf, std::exception_ptr e) {
  // A typing error followed by a failure to write the annotation file: two
  // reports, the typing error first.
  try {
    std::rethrow_exception(e);
  } catch (const Stypes::Dump_after_error& d) {
    report_error(ppf, d.typing_error);
    report_error(ppf, std::make_exception_ptr(d.file_error));
    return;
  } catch (...) {
  }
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
