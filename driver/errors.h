// Errors: virlac's report of an exception that ends a run: the message of
// the phase that raised it inside "@[...@]@.", or, for an exception no phase
// claims, the box closed and the exception raised again.
#pragma once

#include <exception>

namespace Format {
class formatter;
}

namespace Errors {

void report_error(Format::formatter& ppf, std::exception_ptr e);

}  // namespace Errors
