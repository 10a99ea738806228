// The messages of class typing, and the warnings' common entry.
#include <string>

#include "parsing/location.h"
#include "typing/types/btype.h"
#include "typing/modules/includeclass.h"
#include "typing/print/printtyp.h"
#include "typing/classes/typeclass.h"
#include "utils/format.h"

namespace Typeclass {

using Format::formatter;

// Wraps the error and its location in an Error exception and throws it. Control does not come
// back, so callers may write nothing after it, even in functions that must return a value.
void raise(const Location::t& loc, error&& e) { throw Error(loc, std::move(e)); }

// Shared by clashes on methods and on instance variables. The kind is the noun that print_error
// puts before the name, so kind "method" and name "m" give "The method m has type". The trace is
// copied whole, so a caller that wants to hide outer steps must cut it down first.
void raise_field_type_mismatch(const Location::t& loc, const char* kind, const std::string& name,
                               const Ctype::trace& tr) {
  error e(error_tag::Field_type_mismatch);
  e.kind = kind;
  e.name = name;
  e.tr = tr;
  raise(loc, std::move(e));
}

// Prints at once to the error formatter and returns, so typing goes on after a warning, unlike
// after raise.
void warn(const Location::t& loc, const Warnings::t& w) {
  Location::print_warning(loc, Format::err_formatter(), w);
}

namespace {

// Both t1 and t2 are printers for the words that introduce the two clashing types, not printers of
// the types themselves, which come from the trace.
void unification(formatter& ppf, const Ctype::trace& tr, const std::function<void(formatter&)>& t1,
                 const std::function<void(formatter&)>& t2) {
  Printtyp::print_unification_error(true, tr, t1, ppf, t2);
}

// The closure owns its string, so it stays valid after the caller's temporary is gone. The string
// goes through %s, so a % or @ inside it is not read as a formatting directive.
std::function<void(formatter&)> text(std::string s) {
  return [s = std::move(s)](formatter& f) { Format::fprintf(f, "%s", s); };
}

// Explains which method or instance variable holds the unbound variable.
void print_reason(formatter& ppf, const Ctype::closed_class_failure& r) {
  const char* kind = r.tag == Ctype::closed_class_failure_tag::CC_Method ? "method" : "instance variable";
  // When r.real is false, the variable is wrapped in an object type before marking. The wrapper
  // serves the marking alone: the message still prints r.var.
  type_expr* ty1 = r.real ? r.var : Btype::new_generic_type(Tobject(r.var, new_name_cell(nullptr)));
  Printtyp::mark_shared_nodes(ty1);
  Format::fprintf(ppf, "The %s %s@ has type@;<1 2>%a@ where@ %a@ is unbound", kind, r.label,
                  Printtyp::print_type, r.type, Printtyp::print_type, r.var);
}

}  // namespace

// Each branch reads just the fields of the error that its tag uses, so code that raises a tag must
// fill the fields its branch reads.
void print_error(formatter& ppf, const error& e) {
  switch (e.tag) {
    case error_tag::Repeated_parameter:
      Format::fprintf(ppf, "A type parameter occurs several times");
      return;
    case error_tag::Unconsistent_constraint:
      // The closing @. ends the line, so that the trace printed next starts on a fresh one.
      Format::fprintf(ppf, "The class constraints are not consistent.@.");
      unification(ppf, e.tr, text("Type"), text("is not compatible with type"));
      return;
    case error_tag::Field_type_mismatch: {
      auto first = [&](formatter& f) { Format::fprintf(f, "The %s %s@ has type", e.kind, e.name); };
      unification(ppf, e.tr, first, text("but is expected to have type"));
      return;
    }
    case error_tag::Structure_expected:
      Format::fprintf(ppf, "@[This class expression is not a class structure; it has type@ %a@]",
                      Printtyp::print_class_type, e.cty);
      return;
    case error_tag::Cannot_apply:
      Format::fprintf(ppf, "This class expression is not a class function, it cannot be applied");
      return;
    case error_tag::Apply_wrong_label: {
      // The mark is glued to "with" in the format. An empty name gives "without label", and the
      // name x gives "with label ~x", which is why just the second text starts with a space.
      std::string mark = e.name.empty() ? "out label" : " label ~" + e.name;
      Format::fprintf(ppf, "This argument cannot be applied with%s", mark);
      return;
    }
    case error_tag::Pattern_type_clash:
      // Names are reset before the type is marked and marking comes before printing, so variable
      // names start afresh for this message.
      Printtyp::reset_variable_names();
      Printtyp::mark_shared_nodes(e.t1);
      Format::fprintf(ppf, "@[%s@ %a@]", "This pattern cannot match self: it only matches values of type",
                      Printtyp::print_type, e.t1);
      return;
    case error_tag::Unbound_class:
      Format::fprintf(ppf, "Unbound class@ %a", Printtyp::print_longident, e.lid);
      return;
    case error_tag::Unbound_class_2:
      Format::fprintf(ppf, "The class@ %a@ is not yet completely defined", Printtyp::print_longident, e.lid);
      return;
    case error_tag::Unbound_class_type:
      Format::fprintf(ppf, "Unbound class type@ %a", Printtyp::print_longident, e.lid);
      return;
    case error_tag::Unbound_class_type_2:
      Format::fprintf(ppf, "The class type@ %a@ is not yet completely defined", Printtyp::print_longident,
                      e.lid);
      return;
    case error_tag::Abbrev_type_clash:
      Printtyp::reset_variable_names();
      // All three types are marked before the first is printed, under one reset, so a variable
      // that occurs in several of them keeps one name across the message.
      Printtyp::mark_shared_nodes(e.t1);
      Printtyp::mark_shared_nodes(e.t2);
      Printtyp::mark_shared_nodes(e.t3);
      Format::fprintf(ppf, "@[The abbreviation@ %a@ expands to type@ %a@ but is used with type@ %a@]",
                      Printtyp::print_type, e.t1, Printtyp::print_type, e.t2, Printtyp::print_type, e.t3);
      return;
    case error_tag::Constructor_type_mismatch: {
      auto first = [&](formatter& f) { Format::fprintf(f, "The expression \"new %s\" has type", e.name); };
      unification(ppf, e.tr, first, text("but is used with type"));
      return;
    }
    case error_tag::Virtual_class: {
      // A true flag means a class and a false one a class type. check_concrete sets it to true.
      const char* what = e.flag ? "" : " type";
      // Tests for empty methods first, then for empty variables. With method m and variable x
      // missing, the text reads "The following methods and variables are undefined : m x".
      const char* missings = e.meths.empty() ? "variables" : e.vars.empty() ? "methods" : "methods and variables";
      auto names = [&](formatter& f) {
        // Each name brings its own break hint in front, because the format has no space between
        // the colon and %t.
        for (const std::string& m : e.meths) Format::fprintf(f, "@ %s", m);
        for (const std::string& v : e.vars) Format::fprintf(f, "@ %s", v);
      };
      Format::fprintf(ppf, "@[This class%s should be virtual.@ @[<2>The following %s are undefined :%t@]@]", what,
                      missings, names);
      return;
    }
    case error_tag::Parameter_arity_mismatch:
      // n1 is the number of parameters the class declares and n2 the number it was given. Swapping
      // them would reverse the message.
      Format::fprintf(ppf,
                      "@[The class constructor %a@ expects %i type argument(s),@ but is here applied to %i "
                      "type argument(s)@]",
                      Printtyp::print_longident, e.lid, e.n1, e.n2);
      return;
    case error_tag::Parameter_mismatch:
      unification(ppf, e.tr, text("The type parameter"), text("does not meet its constraint: it should be"));
      return;
    case error_tag::Bad_parameters:
      Printtyp::reset_variable_names();
      Printtyp::mark_shared_nodes(e.t1);
      Printtyp::mark_shared_nodes(e.t2);
      Format::fprintf(ppf,
                      "@[The abbreviation %a@ is used with parameters@ %a@ wich are incompatible with "
                      "constraints@ %a@]",
                      Printtyp::print_ident, e.id, Printtyp::print_type, e.t1, Printtyp::print_type, e.t2);
      return;
    case error_tag::Class_match_failure:
      Includeclass::print_class_match_errors(ppf, e.failures);
      return;
    case error_tag::Unbound_val:
      Format::fprintf(ppf, "Unbound instance variable %s", e.name);
      return;
    case error_tag::Unbound_type_var: {
      // One reset covers both parts of the message, so the variable named in the reason matches
      // the one shown in the printed type.
      Printtyp::reset_variable_names();
      auto reason = [&](formatter& f) { print_reason(f, e.reason); };
      Format::fprintf(ppf, "@[<v>@[Some type variables are unbound in this type:@;<1 2>%t@]@ @[%t@]@]",
                      e.printer, reason);
      return;
    }
    case error_tag::Make_nongen_seltype:
      Format::fprintf(ppf,
                      "@[<v>@[Self type should not occur in the non-generic type@;<1 2>%a@]@,It would "
                      "escape the scope of its class@]",
                      Printtyp::print_type_scheme, e.t1);
      return;
    case error_tag::Non_generalizable_class: {
      // The declaration printer also needs the identifier, so a closure adapts it to %t, which
      // passes a formatter alone.
      auto decl = [&](formatter& f) { Printtyp::print_class_declaration(e.id, f, e.cls); };
      Format::fprintf(ppf, "@[The type of this class,@ %t,@ contains type variables that cannot be generalized@]",
                      decl);
      return;
    }
    case error_tag::Cannot_coerce_self:
      Format::fprintf(ppf,
                      "@[The type of self cannot be coerced to@ the type of the current class:@ %a.@.Some "
                      "occurences are contravariant@]",
                      Printtyp::print_type_scheme, e.t1);
      return;
    case error_tag::Non_collapsable_conjunction: {
      // The trace goes on a line of its own, as after the message of
      // inconsistent constraints; run together, the two texts would read as
      // one word ("constraintsType").
      auto decl = [&](formatter& f) { Printtyp::print_class_declaration(e.id, f, e.cls); };
      Format::fprintf(ppf,
                      "@[The type of this class,@ %t,@ contains non-collapsable conjunctive types in constraints@]@.",
                      decl);
      unification(ppf, e.tr, text("Type"), text("is not compatible with type"));
      return;
    }
    case error_tag::Final_self_clash:
      unification(ppf, e.tr, text("This object is expected to have type"), text("but has actually type"));
      return;
    case error_tag::Mutability_mismatch: {
      // e.mut is the mutability asked for by the new declaration, and the existing one must be its
      // opposite. Redeclaring a mutable variable as immutable makes imm true and prints "is
      // mutable, it cannot be redefined as immutable".
      bool imm = e.mut == Asttypes::mutable_flag::Immutable;
      Format::fprintf(ppf, "@[The instance variable is %s,@ it cannot be redefined as %s@]",
                      imm ? "mutable" : "immutable", imm ? "immutable" : "mutable");
      return;
    }
  }
}

}  // namespace Typeclass
