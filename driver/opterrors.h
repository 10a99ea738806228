// The native compiler's report of an exception that ends a compilation:
// the phase's own message, after the location header when the error has a
// location, in one box closed by a line break.
#pragma once

#include <exception>

namespace Format {
class formatter;
}

namespace Opterrors {

// Prints the report of e on ppf. An exception it does not know is thrown
// again after the box is closed.
void report_error(Format::formatter& ppf, std::exception_ptr e);

}  // namespace Opterrors
