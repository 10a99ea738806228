// The printer of out-trees: layout, precedence and parentheses of types,
// class types, module types, signatures, values and top-level phrases.
//
// One replaceable printer per kind of tree (a hook cell holding a function
// pointer). The printer of one kind calls the other kinds only through their
// hooks, so replacing a hook changes every nested printing of its kind. The
// module-type, signature-item and signature cells start with stubs that throw
// Failure and are filled by init(); the other cells hold their printers from
// the start. Within one kind the printers recurse directly.
//
// Types print at four levels of precedence (top: aliases, polymorphic and
// constrained types; arrows; tuples; simple types); a level passes what it
// does not handle to the next, and the simple level parenthesises what
// belongs to a higher one. A constrained or overloaded type met below the
// top level is printed in place, between parentheses.
#pragma once

#include <exception>
#include <string_view>

#include "typing/print/outcometree.h"

namespace Format {
class formatter;
}

namespace Oprint {

using namespace Outcometree;

// Raised by the value printer at Ova_ellipsis; never escapes it.
struct Ellipsis : std::exception {
  const char* what() const noexcept override { return "Oprint.Ellipsis"; }
};

template <class T>
using printer = void (*)(Format::formatter&, const T*);

extern printer<out_value> out_value;
extern printer<out_type> out_type;
extern printer<out_class_type> out_class_type;
extern printer<out_module_type> out_module_type;
extern printer<out_sig_item> out_sig_item;
extern void (*out_signature)(Format::formatter&, const out_signature&);
extern printer<out_phrase> out_phrase;

// Stores the real printers in the three module-level cells.
void init();

void print_out_ident(Format::formatter& ppf, const out_ident* id);
// A value name in a signature: operators and keywords between "( " and " )".
void print_value_name(Format::formatter& ppf, std::string_view name);
// The text of a float as the value printer shows it ("2.", "nan", ...).
std::string float_repres(double f);

template <class F, class X>
void catch_ellipsis(F&& f, Format::formatter& ppf, const X& x);

}  // namespace Oprint

#include "utils/format.h"

namespace Oprint {

template <class F, class X>
void catch_ellipsis(F&& f, Format::formatter& ppf, const X& x) {
  try {
    f(ppf, x);
  } catch (const Ellipsis&) {
    Format::fprintf(ppf, "...");
  }
}

}  // namespace Oprint
