// The errors of pattern and expression typing and their printer.
//
// Each constructor has one case below that prints its message as pretty-
// printer formats on the formatter it is given; the driver adds the location
// before and the newline after. Messages that show several related types
// reset the variable names once and mark every type before printing any, so
// that a variable shared by two of them keeps one name.
#include <functional>

#include "typing/types/btype.h"
#include "typing/print/printtyp.h"
#include "typing/core/typecore.h"

namespace Typecore {

namespace {

using Format::formatter;
using text = std::function<void(formatter&)>;

// The text is handed over as the format itself, so a percent or at sign in it would be read as a
// directive; callers pass fixed wording without either. The closure owns its string, so it can
// outlive the call that built it.
text txt(std::string s) {
  return [s = std::move(s)](formatter& f) { Format::fprintf(f, s); };
}

// The plain trace layout, used until the trace printer is set: the first
// pair's first type after the first text, its second type after the second.
void plain_unification_error(formatter& ppf, const trace& tr, const text& t1, const text& t2) {
  // An empty trace prints nothing at all, not even the two texts.
  if (tr.empty()) return;
  type_expr* a = tr.front().first;
  // The second type depends on the length of the trace. With one pair (A, B) the message shows A
  // and B; with (A, B), (C, D) it shows A and C, the first members of the first two pairs.
  type_expr* b = tr.size() > 1 ? tr[1].first : tr.front().second;
  Printtyp::reset_variable_names();
  Printtyp::mark_shared_nodes(a);
  Printtyp::mark_shared_nodes(b);
  // The boxes are opened and closed across separate calls: the outer vertical box and the first
  // inner box open here, the next format closes that inner box and opens another, and the last one
  // closes both that are left. t1 and t2 print inside an inner box and must leave the nesting as
  // they found it.
  Format::fprintf(ppf, "@[<v>@[");
  t1(ppf);
  Format::fprintf(ppf, "@;<1 2>%a@]@,@[", Printtyp::print_type, a);
  t2(ppf);
  Format::fprintf(ppf, "@;<1 2>%a@]@]", Printtyp::print_type, b);
}

// Every case that explains a clash through a trace comes here with two lead-in texts. They are
// passed as callbacks, not strings, so that the hook or the plain layout decides when each one is
// printed between the types.
void trace_error(formatter& ppf, const trace& tr, const text& t1, const text& t2) {
  if (hooks.print_unification_error) return hooks.print_unification_error(ppf, tr, t1, t2);
  plain_unification_error(ppf, tr, t1, t2);
}

// For messages that show a single type. Calling it again for a second type would forget the names
// given for the first, which is why the plain trace layout resets once and marks twice.
void reset_and_mark(type_expr* t) {
  Printtyp::reset_variable_names();
  Printtyp::mark_shared_nodes(t);
}

std::string ident_name(const Ident::t* id) { return id->name; }

// Each label brings its own leading break, so the caller's format puts no space before the list,
// and an empty list prints nothing.
void print_labels(formatter& ppf, const std::vector<std::string>& l) {
  for (const std::string& s : l) Format::fprintf(ppf, "@ %s", s);
}

// The type shown need not be the function's own: when unknown_error reports the label, e.t1 is the
// remaining type with the omitted and eliminated parameters wrapped around it again.
void print_apply_wrong_label(formatter& ppf, const error& e) {
  reset_and_mark(e.t1);
  Format::fprintf(ppf,
                  "@[<v>@[<2>Expecting function has type@ %a@]@.This argument cannot be applied %a@]",
                  Printtyp::print_type, e.t1,
                  [](formatter& f, const std::string& l) {
                    // An optional label already carries its mark, so only a plain one gets a
                    // tilde: "" gives "without label", "x" gives "with label ~x" and "?x" gives
                    // "with label ?x".
                    if (l.empty()) return Format::fprintf(f, "without label");
                    Format::fprintf(f, "with label %s%s", Btype::label_is_optional(l) ? "" : "~", l);
                  },
                  e.s);
}

// The tag decides which fields of e are read, so whoever raises an error must fill exactly those
// its case uses. There is no default: a tag without a case would fall out of the switch and print
// nothing.
void print_message(formatter& ppf, const error& e) {
  using T = error_tag;
  switch (e.tag) {
    case T::Unbound_value:
      return Format::fprintf(ppf, "Unbound value %a", Printtyp::print_longident, e.lid);
    case T::Unbound_constructor:
      return Format::fprintf(ppf, "Unbound constructor %a", Printtyp::print_longident, e.lid);
    case T::Unbound_label:
      return Format::fprintf(ppf, "Unbound record field label %a", Printtyp::print_longident, e.lid);
    case T::Polymorphic_label:
      return Format::fprintf(ppf, "@[The record field label %a is polymorphic.@ %s@]",
                             Printtyp::print_longident, e.lid,
                             "You cannot instantiate it in a pattern.");
    // n1 is the declared count and n2 the count found: n1 = 2 and n2 = 3 print "expects 2
    // argument(s), but is here applied to 3 argument(s)".
    case T::Constructor_arity_mismatch:
      return Format::fprintf(
          ppf, "@[The constructor %a@ expects %i argument(s),@ but is here applied to %i argument(s)@]",
          Printtyp::print_longident, e.lid, e.n1, e.n2);
    // The order of the trace matters here as in the other clash cases: its first type is printed
    // as the one the label belongs to, its second as the type of the labels around it.
    case T::Label_mismatch: {
      const Longident::t* lid = e.lid;
      return trace_error(
          ppf, e.tr,
          [lid](formatter& f) {
            Format::fprintf(f, "The record field label %a@ belongs to the type",
                            Printtyp::print_longident, lid);
          },
          txt("but is here mixed with labels of type"));
    }
    case T::Pattern_type_clash:
      return trace_error(ppf, e.tr, txt("This pattern matches values of type"),
                         txt("but is here used to match values of type"));
    case T::Multiply_bound_variable:
      return Format::fprintf(ppf, "Variable %s is bound several times in this matching", e.s);
    case T::Orpat_vars:
      return Format::fprintf(ppf, "Variable %s must occur on both sides of this | pattern",
                             ident_name(e.id));
    case T::Expr_type_clash:
      return trace_error(ppf, e.tr, txt("This expression has type"),
                         txt("but is here used with type"));
    // unknown_error stores the whole type of the function, not what is left after the matched
    // arguments, and that tells the two messages apart. A function of type int -> int given two
    // arguments still shows an arrow here and gets "too many arguments"; a plain int gets "not a
    // function".
    case T::Apply_non_function:
      if (Btype::representative(e.t1)->desc->tag() == desc_tag::Tarrow) {
        Format::fprintf(ppf, "This function is applied to too many arguments,@ ");
        return Format::fprintf(ppf, "maybe you forgot a `;'");
      }
      return Format::fprintf(ppf, "This expression is not a function, it cannot be applied");
    case T::Apply_wrong_label:
      return print_apply_wrong_label(ppf, e);
    case T::Label_multiply_defined:
      return Format::fprintf(ppf, "The record field label %a is defined several times",
                             Printtyp::print_longident, e.lid);
    case T::Label_missing:
      return Format::fprintf(ppf, "@[<hov>Some record field labels are undefined:%a@]",
                             print_labels, e.names);
    case T::Label_not_mutable:
      return Format::fprintf(ppf, "The record field label %a is not mutable",
                             Printtyp::print_longident, e.lid);
    case T::Incomplete_format:
      return Format::fprintf(ppf, "Premature end of format string ``%S''", e.s);
    // The doubled percent prints one percent sign and the next directive adds the character, so c
    // = 'q' and n1 = 3 give "Bad conversion %q, at char number 3". The position is printed as
    // stored.
    case T::Bad_conversion:
      return Format::fprintf(ppf, "Bad conversion %%%c, at char number %d in format string ``%s''",
                             e.c, e.n1, e.s);
    case T::Undefined_method:
      reset_and_mark(e.t1);
      return Format::fprintf(ppf, "@[<v>@[This expression has type@;<1 2>%a@]@,It has no method %s@]",
                             Printtyp::print_type, e.t1, e.s);
    case T::Undefined_inherited_method:
      return Format::fprintf(ppf, "This expression has no method %s", e.s);
    case T::Unbound_class:
      return Format::fprintf(ppf, "Unbound class %a", Printtyp::print_longident, e.lid);
    case T::Virtual_class:
      return Format::fprintf(ppf, "One cannot create instances of the virtual class %a",
                             Printtyp::print_longident, e.lid);
    case T::Private_type:
      return Format::fprintf(ppf, "Cannot create values of the private type %a",
                             Printtyp::print_type, e.t1);
    case T::Private_label:
      return Format::fprintf(ppf, "Cannot assign field %a of the private type %a",
                             Printtyp::print_longident, e.lid, Printtyp::print_type, e.t1);
    case T::Unbound_instance_variable:
      return Format::fprintf(ppf, "Unbound instance variable %s", e.s);
    case T::Instance_variable_not_mutable:
      return Format::fprintf(ppf, "The instance variable %s is not mutable", e.s);
    // This case needs two traces, tr and tr2, and goes straight to Printtyp, so the hook consulted
    // by trace_error plays no part in it.
    case T::Not_subtype:
      return Printtyp::print_subtyping_error(ppf, e.tr, "is not a subtype of type", e.tr2);
    case T::Outside_class:
      return Format::fprintf(ppf, "This object duplication occurs outside a method definition");
    case T::Value_multiply_overridden:
      return Format::fprintf(ppf, "The instance variable %s is overridden several times", e.s);
    case T::Coercion_failure:
      trace_error(ppf, e.tr,
                  [t = e.t1, x = e.t2](formatter& f) {
                    // This runs in the middle of the trace message, after the plain layout has
                    // reset the names, so it must not reset them again. A null t2 means there is
                    // no separate expansion, and t1 then stands for both halves of the pair.
                    Printtyp::type_pair p = Printtyp::prepare_type_expansion({t, x ? x : t});
                    // p is captured by reference, which holds because the format calls target
                    // before this lambda returns.
                    auto target = [&p](formatter& g) {
                      Printtyp::print_type_expansion(p.first, g, p.second);
                    };
                    Format::fprintf(f, "This expression cannot be coerced to type@;<1 2>%t;@ it has type",
                                    target);
                  },
                  txt("but is here used with type"));
      // The flag only adds advice after the trace; without it the message ends there.
      if (!e.flag) return;
      return Format::fprintf(ppf, ".@.@[<hov>%s@ %s@]", "This simple coercion was not fully general.",
                             "Consider using a double coercion.");
    case T::Too_many_arguments:
      reset_and_mark(e.t1);
      // The flag chooses the wording for the same type: set, the expression may be a function but
      // takes too many parameters; clear, it should not be a function at all.
      if (e.flag) {
        Format::fprintf(ppf, "This function expects too many arguments,@ ");
        return Format::fprintf(ppf, "it should have type@ %a", Printtyp::print_type, e.t1);
      }
      Format::fprintf(ppf, "This expression should not be a function,@ ");
      return Format::fprintf(ppf, "the expected type is@ %a", Printtyp::print_type, e.t1);
    case T::Abstract_wrong_label: {
      reset_and_mark(e.t1);
      // The tail is built first and passed as an argument, so the label in it is not read as
      // format directives. An e.s of "x" gives "labeled ~x".
      std::string tail = e.s.empty() ? "but its first argument is not labeled"
                                     : "but its first argument is labeled ~" + e.s;
      return Format::fprintf(ppf, "@[<v>@[<2>This function should have type@ %a@]@,%s@]",
                             Printtyp::print_type, e.t1, tail);
    }
    case T::Scoping_let_module:
      reset_and_mark(e.t1);
      Format::fprintf(ppf, "This `let module' expression has type@ %a@ ", Printtyp::print_type, e.t1);
      return Format::fprintf(ppf, "In this type, the locally bound module name %s escapes its scope",
                             e.s);
    case T::Masked_instance_variable:
      return Format::fprintf(
          ppf, "The instance variable %a@ cannot be accessed from the definition of another instance variable",
          Printtyp::print_longident, e.lid);
    case T::Not_a_variant_type:
      return Format::fprintf(ppf, "The type %a@ is not a variant type", Printtyp::print_longident,
                             e.lid);
    // No field of e is read. Outside classic mode, unknown_error chooses this over a wrong label
    // when the label does occur in the remaining type or that type ends in a variable. If a
    // function of still unknown type is applied to ~a ~b and then to ~b ~a, the second use meets a
    // first, finds b further on and ends here.
    case T::Incoherent_label_order:
      Format::fprintf(ppf, "This function is applied to arguments@ ");
      Format::fprintf(ppf, "in an order different from other calls.@ ");
      return Format::fprintf(ppf, "This is only allowed when the real type is known.");
    case T::Less_general: {
      std::string kind = e.s;
      return trace_error(
          ppf, e.tr, [kind](formatter& f) { Format::fprintf(f, "This %s has type", kind); },
          txt("which is less general than"));
    }
    // t1 is the type found and t2 the one it has to fit; Should_not_be_generic and
    // Generic_incompatible_type keep the same order.
    case T::Generic_primitive_type_mismatch:
      Format::fprintf(ppf, "This generic primitive compilation has type %a@ ",
                      Printtyp::print_type_scheme, e.t1);
      return Format::fprintf(ppf, "which is incompatible with the required type %a.",
                             Printtyp::print_type_scheme, e.t2);
    case T::Not_generic_primitive_type:
      Format::fprintf(ppf, "This type %a@ ", Printtyp::print_type_scheme, e.t1);
      return Format::fprintf(ppf, "is not for a generic primitive.");
    case T::Should_not_be_generic:
      Format::fprintf(ppf, "This generic expression has type %a@ ", Printtyp::print_type_scheme, e.t1);
      return Format::fprintf(ppf, "which cannot be bound to a pattern of type %a.",
                             Printtyp::print_type, e.t2);
    // The format supplies the quote, so e.s holds the variable name without it.
    case T::Orpat_with_non_linear_tvar:
      return Format::fprintf(ppf, "This | connected pattern cannot have non-linear type variables '%s",
                             e.s);
    case T::Generic_incompatible_type:
      Format::fprintf(ppf, "This expression has type %a,@ ", Printtyp::print_type_scheme, e.t1);
      return Format::fprintf(ppf, "which is incompatibe with its type pattern %a.",
                             Printtyp::print_type_scheme, e.t2);
    case T::Regexp_error:
      return Format::fprintf(ppf, "Error in this regular expression: %s", e.s);
    case T::Regexp_type_arity:
      return Format::fprintf(ppf,
                             "The type constructor Regexp.t has %i parameter(s),@ but a regular expression "
                             "literal needs it to have exactly one",
                             e.n1);
    // e.s opens the sentence and is followed by "are", so it has to be a capitalised plural.
    case T::Unsupported_form:
      return Format::fprintf(ppf, "%s are not supported by this compiler yet", e.s);
  }
}

}  // namespace

// Printing happens after the throw has unwound the typing code, so the types, identifiers and
// paths that e points to must still be alive by then.
void print_error(Format::formatter& ppf, const error& e) { print_message(ppf, e); }

// This must not return: wrong_label and unknown_error are declared noreturn and rely on the throw.
void raise(const Location::t& loc, const error& e) { throw Error(loc, e); }

}  // namespace Typecore
