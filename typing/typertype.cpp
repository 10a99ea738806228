/*
 * Turns the errors of run-time type construction into messages on a formatter, the tag alone
 * choosing the text. The conversion entry points each end in Misc::fatal_error with a message that
 * carries their own name.
 */
#include "typing/typertype.h"

#include "utils/misc.h"

namespace Typertype {

// The text carries no location and no line end, so a caller adds both around it. A tag outside the
// listed cases prints nothing.
void print_error(Format::formatter& ppf, const error& e) {
  switch (e.tag) {
    case error_tag::Unsupported:
      Format::fprintf(ppf, "This type construction is not yet supported in run time types");
      return;
    case error_tag::Cannot_have_full_path:
      Format::fprintf(ppf, "This expression is not permitted inside run time type pattern");
      return;
    case error_tag::Multiply_bound_type_variable:
      Format::fprintf(ppf, "This type variable is bound several times in this matching");
      return;
    case error_tag::Missing_runtime_declaration:
      // The one message that reads e.name: with the name "foo" it prints "The run-time type
      // declaration foo is not found".
      Format::fprintf(ppf, "The run-time type declaration %s is not found", e.name.c_str());
      return;
  }
}

types_conversion runtime_type_declarations(Marshal::heap&, const Types::type_list&) {
  Misc::fatal_error("Typertype.runtime_type_declarations: not built yet");
}
declaration_conversion runtime_type_declarations_with_env(Marshal::heap&, const std::string&,
                                                          const std::vector<const Path::t*>&,
                                                          const Types::type_declaration&) {
  Misc::fatal_error("Typertype.runtime_type_declarations_with_env: not built yet");
}
Marshal::value runtime_path(Marshal::heap&, const Path::t*) {
  Misc::fatal_error("Typertype.runtime_path: not built yet");
}

}  // namespace Typertype
