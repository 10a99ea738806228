// Class inclusion and class-match messages.
//
// How it works. Inclusion is the algebra's class matching applied to the
// right parts of the declarations, except that a virtual class never stands
// for a concrete one (that alone is reported, without comparing the types).
// The messages are fixed texts, or a unification message (instance flag:
// the level test of the explanations does not apply) for the discrepancies
// that carry a trace. Two of the texts open a box they do not close, so the
// messages printed after them fall inside it; that layout is kept as is.
#include "typing/modules/includeclass.h"

#include "typing/print/printtyp.h"
#include "utils/format.h"

namespace Includeclass {

using Format::formatter;
using Ctype::class_match_failure_tag;

// The argument order carries over into the messages: "the first class type" in the texts below is
// the provided one.
Ctype::class_match_failures include_class_types(Env::env env, const class_type* provided,
                                                const class_type* expected) {
  return Ctype::class_type_mismatches(env, provided, expected);
}

// Parameters travel beside the bodies, so a difference in their number or in one of their types
// has its own failure tag and message instead of showing up as a difference between the bodies.
Ctype::class_match_failures include_class_type_declarations(Env::env env,
                                                            const cltype_declaration* provided,
                                                            const cltype_declaration* expected) {
  return Ctype::class_declaration_mismatches(env, provided->clty_params, provided->clty_type,
                                             expected->clty_params, expected->clty_type);
}

Ctype::class_match_failures include_class_declarations(Env::env env,
                                                       const class_declaration* provided,
                                                       const class_declaration* expected) {
  // A null cty_new marks a virtual class. Of the four combinations only a virtual provided class
  // against a concrete expected one stops here; the other three go on to the full comparison
  // below.
  if (provided->cty_new == nullptr && expected->cty_new != nullptr) {
    Ctype::class_match_failures virtual_only;
    virtual_only.emplace_back(class_match_failure_tag::CM_Virtual_class);
    // The list holds exactly this one failure, so a caller that tests for emptiness sees a
    // mismatch.
    return virtual_only;
  }
  return Ctype::class_declaration_mismatches(env, provided->cty_params, provided->cty_type,
                                             expected->cty_params, expected->cty_type);
}

namespace {

// Builds one sentence around the trace: TXT1 introduces the first type and the fixed text
// introduces the second, as in "One parameter has type ... but is expected to have type ...". The
// lambda captures by reference, so the trace and TXT1 must live until fprintf returns.
void print_mismatch(formatter& ppf, const Ctype::trace& tr, const Printtyp::text_printer& txt1) {
  auto message = [&](formatter& f) {
    Printtyp::print_unification_error(false, tr, txt1, f, [](formatter& g) {
      Format::fprintf(g, "but is expected to have type");
    });
  };
  Format::fprintf(ppf, "@[%t@]", message);
}

// Each %t consumes one printer and runs it at that point of the text. The <1 2> breaks give one
// space on a shared line, or a new line indented by two more, which sets the types off from the
// words.
void print_class_types(formatter& ppf, const class_type* c1, const class_type* c2) {
  auto p1 = [&](formatter& f) { Printtyp::print_class_type(f, c1); };
  auto p2 = [&](formatter& f) { Printtyp::print_class_type(f, c2); };
  Format::fprintf(ppf, "@[The class type@;<1 2>%t@ is not matched by the class type@;<1 2>%t@]",
                  p1, p2);
}

}  // namespace

// The tag decides which fields of E are read: the trace for parameter, variable and method type
// mismatches, c1 and c2 for whole class types, the name for messages about one member. The switch
// has no default, so a tag it does not list would print nothing.
void print_class_match_error(formatter& ppf, const Ctype::class_match_failure& e) {
  // A reference is enough: the printers that capture it run before this function returns, while E
  // is still alive.
  const std::string& n = e.name;
  switch (e.tag) {
    case class_match_failure_tag::CM_Virtual_class:
      Format::fprintf(ppf, "A class cannot be changed from virtual to concrete");
      return;
    case class_match_failure_tag::CM_Parameter_arity_mismatch:
      Format::fprintf(ppf, "The classes do not have the same number of type parameters");
      return;
    case class_match_failure_tag::CM_Type_parameter_mismatch:
      print_mismatch(ppf, e.tr, [](formatter& f) { Format::fprintf(f, "One type parameter has type"); });
      return;
    case class_match_failure_tag::CM_Class_type_mismatch: print_class_types(ppf, e.c1, e.c2); return;
    case class_match_failure_tag::CM_Parameter_mismatch:
      print_mismatch(ppf, e.tr, [](formatter& f) { Format::fprintf(f, "One parameter has type"); });
      return;
    case class_match_failure_tag::CM_Val_type_mismatch:
      print_mismatch(ppf, e.tr,
                     [&](formatter& f) { Format::fprintf(f, "The instance variable %s@ has type", n); });
      return;
    case class_match_failure_tag::CM_Meth_type_mismatch:
      print_mismatch(ppf, e.tr, [&](formatter& f) { Format::fprintf(f, "The method %s@ has type", n); });
      return;
    case class_match_failure_tag::CM_Non_mutable_value:
      Format::fprintf(ppf, "@[The non-mutable instance variable %s cannot become mutable@]", n);
      return;
    case class_match_failure_tag::CM_Non_concrete_value:
      Format::fprintf(ppf, "@[The virtual instance variable %s cannot become concrete@]", n);
      return;
    case class_match_failure_tag::CM_Missing_value:
      Format::fprintf(ppf, "@[The first class type has no instance variable %s@]", n);
      return;
    case class_match_failure_tag::CM_Missing_method:
      Format::fprintf(ppf, "@[The first class type has no method %s@]", n);
      return;
    case class_match_failure_tag::CM_Hide_public:
      Format::fprintf(ppf, "@[The public method %s cannot be hidden@]", n);
      return;
    case class_match_failure_tag::CM_Hide_virtual:
      // The kind field supplies the word between "virtual" and the name, so this one tag can serve
      // different sorts of member.
      Format::fprintf(ppf, "@[The virtual %s %s cannot be hidden@]", e.kind, n);
      return;
    case class_match_failure_tag::CM_Public_method:
      Format::fprintf(ppf, "@[The public method %s cannot become private", n);
      return;
    case class_match_failure_tag::CM_Private_method:
      Format::fprintf(ppf, "The private method %s cannot become public", n);
      return;
    case class_match_failure_tag::CM_Virtual_method:
      Format::fprintf(ppf, "@[The virtual method %s  cannot become concrete", n);
      return;
  }
}

// For three failures the box holds message 0, a break and message 1, then a break and message 2.
// An empty list prints nothing, not even an empty box, and the test also protects the errors[0]
// below.
void print_class_match_errors(formatter& ppf, const Ctype::class_match_failures& errors) {
  if (errors.empty()) return;
  auto first = [&](formatter& f) { print_class_match_error(f, errors[0]); };
  auto rest = [&](formatter& f) {
    for (std::size_t i = 1; i < errors.size(); ++i) {
      auto one = [&](formatter& g) { print_class_match_error(g, errors[i]); };
      // Inside the vertical box this break hint starts a new line. Placing it before each later
      // message leaves no break after the last one.
      Format::fprintf(f, "@ %t", one);
    }
  };
  Format::fprintf(ppf, "@[<v>%t%t@]", first, rest);
}

}  // namespace Includeclass
