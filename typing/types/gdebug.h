// Debug printers of the extended edition's type algebra and its debug
// switches.
//
// The low-level modules (the ordering of types, the solver, inclusion) print
// types in their diagnostics although they start before the type printer
// exists: they print through two cells that Printtyp fills when it starts (a
// scheme printer and the raw graph printer). A call made before that is an
// internal error. Debug switches are answered by the presence of an
// environment variable, read at most once per name for the whole run.
#pragma once

#include <string>

#include "typing/types/types.h"

namespace Format {
class formatter;
}

namespace Gdebug {

using type_printer = void (*)(Format::formatter&, Types::type_expr*);
extern type_printer scheme_printer;
extern type_printer raw_printer;

void print_type(Format::formatter& ppf, Types::type_expr* ty);
void print_raw_type(Format::formatter& ppf, Types::type_expr* ty);
// "(%a)", or "(%a < %a)" when the element depends on a second type.
void print_konst_elem(Format::formatter& ppf, const Types::konst_elem& e);

// The elements in order, each in a box, with SEP called between two.
template <class L, class F, class S>
void print_list(F&& elem, S&& sep, Format::formatter& ppf, const L& list);

bool env_var_exists(const std::string& name);
bool debug_flag(const std::string& name);

}  // namespace Gdebug

#include "utils/format.h"

namespace Gdebug {

template <class L, class F, class S>
void print_list(F&& elem, S&& sep, Format::formatter& ppf, const L& list) {
  bool first = true;
  for (const auto& x : list) {
    if (!first) sep(ppf);
    first = false;
    Format::fprintf(ppf, "@[%a@]", elem, x);
  }
}

}  // namespace Gdebug
