// The messages of the declaration typers. Each prints the message alone; the
// driver adds the location. Unbound variables are explained by the first item
// of the declaration (case, field, method or the whole definition) whose type
// contains the variable.
#include <string>

#include "typing/types/btype.h"
#include "typing/print/printtyp.h"
#include "typing/core/typedecl.h"
#include "typing/core/typetexp.h"
#include "utils/format.h"

namespace Typedecl {

namespace {

using Types::type_declaration;

// One candidate place for an unbound variable: explain_unbound_variable searches the type and, on
// a hit, prints the label directly before it.
struct item {
  // Carries its own connector and trailing space, such as "x: " for a field x, because the message
  // puts nothing between label and type.
  std::string label;
  type_expr* type;
};

struct explanation {
  const char* keyword = "definition";
  // Order matters: the first item whose type contains the variable is the only one reported.
  std::vector<item> items;
};

// The empty label makes the message show the whole manifest under the default keyword, as in "In
// definition" followed by the type.
explanation trivial(type_expr* manifest) {
  explanation e;
  e.items.push_back({"", manifest});
  return e;
}

// Gives an argument list a single node, so that it can be searched and printed as one type. An
// empty list yields a tuple in which no variable occurs, so an argumentless case is never the one
// reported.
type_expr* tuple(type_list l) { return Btype::new_generic_type(Ttuple(std::move(l))); }

explanation of_variant_row(type_expr* v, type_expr* manifest, const row_desc* r) {
  const row_desc* row = Btype::row_representative(r);
  // The row's own variable belongs to no single case, so the whole manifest is shown instead.
  if (Btype::representative(row->row_more) == v) return trivial(manifest);
  explanation e;
  e.keyword = "case";
  for (const auto& [l, f0] : row->row_fields) {
    const row_field* f = Btype::row_field_representative(f0);
    type_expr* t;
    // A present case with an argument and a Reither case with exactly one use that type directly.
    // A Reither case with two arguments becomes one pair, and whatever is left gets the empty
    // tuple.
    if (f->tag == row_field_tag::Rpresent && f->arg)
      t = f->arg;
    else if (f->tag == row_field_tag::Reither && f->args.size() == 1)
      t = f->args[0];
    else if (f->tag == row_field_tag::Reither)
      t = tuple(f->args);
    else
      t = tuple({});
    e.items.push_back({"`" + l + " of ", t});
  }
  return e;
}

// Splits only objects and variants into methods or cases; another manifest is reported whole. The
// caller must pass v as a representative, since it is compared by pointer here and in
// of_variant_row.
explanation of_manifest(type_expr* v, type_expr* manifest) {
  type_expr* m = Btype::representative(manifest);
  if (m->desc->tag() == desc_tag::Tobject) {
    auto [fields, rest] = Ctype::sorted_object_fields(m->desc->t1());
    if (Btype::representative(rest) == v) return trivial(manifest);
    explanation e;
    e.keyword = "method";
    for (const auto& f : fields) e.items.push_back({f.label + ": ", f.type});
    return e;
  }
  if (m->desc->tag() == desc_tag::Tvariant) return of_variant_row(v, manifest, m->desc->row());
  return trivial(manifest);
}

// Continues the sentence print_error has just printed. It adds nothing when an abstract
// declaration has no manifest or when no item contains the variable.
void explain_unbound_variable(Format::formatter& ppf, type_expr* var, const type_declaration* decl) {
  type_expr* v = Btype::representative(var);
  explanation e;
  switch (decl->type_kind.tag) {
    case type_kind_tag::Type_variant:
      e.keyword = "case";
      for (const auto& c : decl->type_kind.constructors) e.items.push_back({c.first + " of ", tuple(c.second)});
      break;
    case type_kind_tag::Type_record:
      e.keyword = "field";
      for (const auto& l : decl->type_kind.labels) e.items.push_back({l.name + ": ", l.type});
      break;
    case type_kind_tag::Type_abstract:
      if (!decl->type_manifest) return;
      e = of_manifest(v, decl->type_manifest);
      break;
  }
  for (const item& it : e.items) {
    if (!Ctype::occurs_in(v, it.type)) continue;
    // The names are reset once, before both markings, and not again between the two printed types,
    // so the variable has the same name inside the item's type and after "the variable".
    Printtyp::reset_variable_names();
    Printtyp::mark_shared_nodes(it.type);
    // This object type is only marked, never printed; the message prints v itself.
    type_expr* named = Btype::new_generic_type(Tobject(v, new_name_cell(nullptr)));
    Printtyp::mark_shared_nodes(named);
    // The leading full stop and line break close the sentence already printed by print_error,
    // which therefore ends without a stop of its own.
    Format::fprintf(ppf, ".@.@[<hov2>In %s@ %s%a@;<1 -2>the variable %a is unbound@]", e.keyword, it.label,
                    Printtyp::print_type, it.type, Printtyp::print_type, v);
    return;
  }
}

// The first flag is the covariant one and the second the contravariant one.
const char* variance_name(std::pair<bool, bool> v) {
  if (v.first && v.second) return "invariant";
  if (v.first) return "covariant";
  if (v.second) return "contravariant";
  return "unrestricted";
}

const char* ordinal_suffix(int n) {
  if (n == 1) return "st";
  if (n == 2) return "nd";
  if (n == 3) return "rd";
  return "th";
}

// Positions count from 1. With position 2, expected (true, false) and found (true, true), the text
// says that the 2nd type parameter was expected to be covariant, but it is invariant.
void print_bad_variance(Format::formatter& ppf, const error& e) {
  // Zero stands for a variable that is not itself a parameter, so there is no ordinal to print.
  if (e.position == 0) {
    Format::fprintf(ppf, "%s@ %s@ %s", "In this definition, a type variable", "has a variance that is not reflected",
                    "by its occurence in type parameters.");
    return;
  }
  Format::fprintf(ppf, "%s@ %s@ %s %d%s %s %s,@ %s %s", "In this definition, expected parameter",
                  "variances are not satisfied.", "The", e.position, ordinal_suffix(e.position),
                  "type parameter was expected to be", variance_name(e.expected), "but it is",
                  variance_name(e.found));
}

// The format must hold exactly two %a, filled by a and then b. Both types are marked before either
// is printed, so a variable they share keeps one name.
void print_two_types(Format::formatter& ppf, const char* fmt, type_expr* a, type_expr* b) {
  Printtyp::reset_variable_names();
  Printtyp::mark_shared_nodes(a);
  Printtyp::mark_shared_nodes(b);
  Format::fprintf(ppf, fmt, Printtyp::print_type, a, Printtyp::print_type, b);
}

}  // namespace

// Each tag reads only its own fields of the error, so whoever throws must have filled them:
// Unbound_type_var needs t1 and decl, Bad_variance needs position, found and expected.
void print_error(Format::formatter& ppf, const error& e) {
  using Tag = error::Tag;
  // There is no default, so a tag without a case here would print nothing.
  switch (e.tag) {
    case Tag::Repeated_parameter: Format::fprintf(ppf, "A type parameter occurs several times"); return;
    case Tag::Duplicate_constructor: Format::fprintf(ppf, "Two constructors are named %s", e.name); return;
    // The limit appears here only as message text; changing it does not change which declarations
    // are accepted.
    case Tag::Too_many_constructors:
      Format::fprintf(ppf, "Too many non-constant constructors -- maximum is %i non-constant constructors", 246);
      return;
    case Tag::Duplicate_label: Format::fprintf(ppf, "Two labels are named %s", e.name); return;
    case Tag::Recursive_abbrev: Format::fprintf(ppf, "The type abbreviation %s is cyclic", e.name); return;
    case Tag::Definition_mismatch:
      Printtyp::reset_variable_names();
      Printtyp::mark_shared_nodes(e.t1);
      Format::fprintf(ppf, "The variant or record definition does not match that of type@ %a", Printtyp::print_type,
                      e.t1);
      return;
    case Tag::Constraint_failed:
      Format::fprintf(ppf, "Constraints are not satisfied in this type.@.");
      print_two_types(ppf, "@[<hv>Type@ %a@ should be an instance of@ %a@]", e.t1, e.t2);
      return;
    case Tag::Unconsistent_constraint:
      Format::fprintf(ppf, "The type constraints are not consistent.@.");
      Typetexp::print_unification_error(ppf, e.tr, "Type", "is not compatible with type");
      return;
    case Tag::Type_clash:
      Typetexp::print_unification_error(ppf, e.tr, "This type constructor expands to type", "but is here used with type");
      return;
    case Tag::Parameters_differ: {
      std::string p = Path::to_string(e.path);
      Printtyp::reset_variable_names();
      Printtyp::mark_shared_nodes(e.t1);
      Printtyp::mark_shared_nodes(e.t2);
      Format::fprintf(ppf, "@[<hv>In the definition of %s, type@ %a@ should be@ %a@]", p, Printtyp::print_type, e.t1,
                      Printtyp::print_type, e.t2);
      return;
    }
    case Tag::Null_arity_external: Format::fprintf(ppf, "External identifiers must be functions"); return;
    case Tag::Missing_native_external:
      Format::fprintf(ppf, "@[<hv>An external function with more than 5 arguments requires second stub function@ for native-code compilation@]");
      return;
    case Tag::Unbound_type_var:
      Format::fprintf(ppf, "A type variable is unbound in this type declaration");
      explain_unbound_variable(ppf, e.t1, e.decl);
      return;
    case Tag::Unbound_exception:
      Format::fprintf(ppf, "Unbound exception constructor@ %a", Printtyp::print_longident, e.lid);
      return;
    case Tag::Not_an_exception:
      Format::fprintf(ppf, "The constructor@ %a@ is not an exception", Printtyp::print_longident, e.lid);
      return;
    case Tag::Bad_variance: print_bad_variance(ppf, e); return;
    case Tag::Unavailable_type_constructor:
      Format::fprintf(ppf, "The definition of type %a@ is unavailable", Printtyp::print_path, e.path);
      return;
    // Here name holds the rest of the sentence, not an identifier.
    case Tag::Bad_fixed_type: Format::fprintf(ppf, "This fixed type %s", e.name); return;
  }
}

}  // namespace Typedecl
