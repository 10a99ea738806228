// The "-dparsetree" dump: the syntax tree as an indented outline, one node
// per line, two spaces per level.
#pragma once

#include <string>

#include "parsing/parsetree.h"

namespace Format {
class formatter;
}

namespace Printast {

void print_implementation(Format::formatter& ppf, const Parsetree::structure& s);
void print_interface(Format::formatter& ppf, const Parsetree::signature& s);
void print_toplevel_phrase(Format::formatter& ppf, const Parsetree::toplevel_phrase& p);

// The dumps as text, exactly what the printers above write.
std::string implementation_text(const Parsetree::structure& s);
std::string interface_text(const Parsetree::signature& s);

}  // namespace Printast
