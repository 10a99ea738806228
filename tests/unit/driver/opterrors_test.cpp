// The top-level reporter: one box closed by a line break, the location
// header only for a real location, unknown exceptions passed on.
#include "driver/opterrors.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "parsing/lexer.h"
#include "typing/types/ctype.h"
#include "typing/env/env.h"
#include "typing/modules/includemod.h"
#include "typing/core/stypes.h"
#include "typing/core/typecore.h"
#include "utils/format.h"
#include "utils/warnings.h"

namespace {

// Runs the reporter on a fresh string. No flush is called here, so the returned text is what
// report_error itself has pushed out through its closing line break.
std::string report(std::exception_ptr e) {
  std::string out;
  Format::formatter f(out);
  Opterrors::report_error(f, e);
  return out;
}

TEST(Opterrors, KnownRowsPrintTheirPhasesMessage) {
  EXPECT_EQ(report(std::make_exception_ptr(Warnings::Errors(2))),
            "\nError: error-enabled warnings (2 occurrences)\n");
  Env::error err{Env::error::Tag::Not_an_interface, "a.zvi", "", ""};
  std::string env = report(std::make_exception_ptr(Env::Error(err)));
  // Only the final line break and the file name are checked for this row, so its wording may
  // change without failing the test.
  EXPECT_EQ(env.back(), '\n');
  EXPECT_NE(env.find("a.zvi"), std::string::npos);
}

TEST(Opterrors, RowsOfTheTypeAlgebraAndOfModuleInclusion) {
  EXPECT_EQ(report(std::make_exception_ptr(Ctype::Tags("Abc", "Xyz"))),
            "In this program, variant constructors `Abc and `Xyz have the same hash value.\n"
            "Change one of them.\n");
  Includemod::error perm;
  perm.tag = Includemod::error_tag::Modtype_permutation;
  Includemod::error unit;
  unit.tag = Includemod::error_tag::Interface_mismatch;
  unit.impl_name = "a.ml";
  unit.intf_name = "a.mli";
  // The errors are printed in list order, one to a line: the mismatch of the whole unit first,
  // then the detail that explains it.
  EXPECT_EQ(report(std::make_exception_ptr(Includemod::Error({unit, perm}))),
            "The implementation a.ml does not match the interface a.mli:\n"
            "Illegal permutation of structure fields\n");
}

TEST(Opterrors, ATypingErrorComesBeforeTheAnnotationFilesError) {
  std::system_error file(ENOENT, std::generic_category(), "d/u.annot");
  // One exception carries both failures. The typing error is held as an exception_ptr, so it goes
  // through the same reporting as it would alone, and the I/O line follows it.
  auto both = Stypes::Dump_after_error(std::make_exception_ptr(Warnings::Errors(1)), file);
  EXPECT_EQ(report(std::make_exception_ptr(both)),
            "\nError: error-enabled warnings (1 occurrences)\nI/O error: d/u.annot: No such file or directory\n");
}

TEST(Opterrors, TypecoreErrorsPrintTheirLocationAndMessage) {
  Typecore::error err(Typecore::error_tag::Multiply_bound_variable);
  err.s = "x";
  // Both offsets are relative to the line start 0, so 5 and 6 are printed as they are.
  Location::t at{Lexing::position{"a.ml", 1, 0, 5}, Lexing::position{"a.ml", 1, 0, 6}, false};
  EXPECT_EQ(report(std::make_exception_ptr(Typecore::Error(at, err))),
            "File \"a.ml\", line 1, characters 5-6:\nVariable x is bound several times in this matching\n");
}

TEST(Opterrors, TheEmptyLocationPrintsNoHeader) {
  // The same error is reported twice, with and without a location, so that the two texts can be
  // compared.
  Lexer::error err{Lexer::error::kind::Unterminated_comment, "", 0};
  std::string none = report(std::make_exception_ptr(Lexer::Error(err, Location::none)));
  EXPECT_EQ(none.find("File"), std::string::npos);
  EXPECT_EQ(none.find("Characters"), std::string::npos);
  Location::t at{Lexing::position{"a.ml", 2, 10, 12}, Lexing::position{"a.ml", 2, 10, 14}, false};
  std::string real = report(std::make_exception_ptr(Lexer::Error(err, at)));
  EXPECT_EQ(real.rfind("File \"a.ml\", line 2, characters 2-4:\n", 0), 0u);
  // With its first line cut off, the located report must equal the other one: the location adds a
  // header and changes nothing else.
  EXPECT_EQ(real.substr(real.find('\n') + 1), none);
}

TEST(Opterrors, AnUnknownExceptionIsRaisedAgainAfterTheBoxCloses) {
  std::string out;
  Format::formatter f(out);
  EXPECT_THROW(Opterrors::report_error(f, std::make_exception_ptr(std::invalid_argument("x"))),
               std::invalid_argument);
  // The flush would bring out anything still queued in the formatter. An empty result shows that
  // not even a line break was printed before the exception was passed on.
  f.print_flush();
  EXPECT_EQ(out, "");
}

}  // namespace
