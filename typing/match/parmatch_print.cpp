// The pattern printer: counter-examples of the exhaustiveness warning and
// the trace printers of the matching compiler.
//
// Layout: every compound pattern opens its own box; an argument that is a
// constructor with arguments is parenthesised; a list prints as a chain
// h1::h2::t with breaks after each "::"; alternatives of nested or-patterns
// print as one parenthesised chain a|b|c. Chains (list tails, right-nested
// alternatives) are printed in loops, so long ones cost no stack.
// Constructor and label names are read from the declarations of the
// pattern's type.
#include <cstdio>

#include "typing/types/datarepr.h"
#include "typing/match/parmatch.h"
#include "typing/print/printtyp.h"
#include "utils/format.h"

namespace Parmatch {

using T = pattern_tag;
using Format::formatter;

// An exception tag carries its own path, so the type is not consulted. For other tags get_constr
// looks through abbreviations to the variant declaration. Only Constr_not_found becomes the
// placeholder text; a type that leads to no variant declaration ends in Misc::fatal_error inside
// get_constr.
std::string constructor_name(const constructor_tag& tag, type_expr* ty, Env::env env) {
  if (tag.kind == constructor_tag_kind::Cstr_exception) return Path::to_string(tag.path);
  try {
    return get_constr(tag, ty, env).first;
  } catch (const Datarepr::Constr_not_found&) {
    return "*Unknown constructor*";
  }
}

namespace {

// The text comes from the declaration of the record's type, with lbl_pos as the index into its
// labels; l supplies nothing but that position. The range test keeps a position the declaration
// lacks from indexing past the vector.
std::string label_name(const pattern* record, const label_description* l) {
  const std::vector<label_decl>& labels = get_record_labels(record->pat_type, record->pat_env);
  if (l->lbl_pos < 0 || static_cast<std::size_t>(l->lbl_pos) >= labels.size()) return "*Unkown label*";
  return labels[l->lbl_pos].name;
}

std::string name_of(const pattern* p) {
  return constructor_name(p->pat_desc.cstr->cstr_tag, p->pat_type, p->pat_env);
}

// The name is tested last because it needs a look-up in the type's declaration, which the tag and
// the count rule out for most patterns. The count of two is also what lets pretty_cons_chain read
// pats[0] and pats[1].
bool is_cons(const pattern* p) {
  return p->pat_desc.tag == T::Tpat_construct && p->pat_desc.pats.size() == 2 && name_of(p) == "::";
}

void pretty_val(formatter& f, const pattern* p);

// Keeps nested applications apart: Some applied to Some 1 prints as Some (Some 1), while a
// constructor without arguments stays bare, as in Some None.
void pretty_arg(formatter& f, const pattern* p) {
  if (p->pat_desc.tag == T::Tpat_construct && !p->pat_desc.pats.empty()) {
    Format::pp_print_string(f, "(");
    pretty_val(f, p);
    Format::pp_print_string(f, ")");
    return;
  }
  pretty_val(f, p);
}

// Since "::" groups to the right, a list as the head of a list needs parentheses: (1::[])::t would
// otherwise read as 1::([]::t). Other constructors stay bare here, as in Some 1::t.
void pretty_car(formatter& f, const pattern* p) {
  if (is_cons(p)) {
    Format::pp_print_string(f, "(");
    pretty_val(f, p);
    Format::pp_print_string(f, ")");
    return;
  }
  pretty_val(f, p);
}

// h::t, continuing through tails that are themselves "::" patterns.
void pretty_cons_chain(formatter& f, const pattern* p) {
  // On each turn p must satisfy is_cons; pretty_construct ensures it for the first turn and the
  // test on the tail for the later ones.
  for (;;) {
    pretty_car(f, p->pat_desc.pats[0]);
    Format::pp_print_string(f, "::");
    Format::pp_print_cut(f);
    const pattern* t = p->pat_desc.pats[1];
    if (!is_cons(t)) {
      pretty_val(f, t);
      return;
    }
    p = t;
  }
}

// a|b, flattening alternatives that are or-patterns.
void pretty_alternatives(formatter& f, const pattern* p) {
  for (;;) {
    const pattern* a = p->pat_desc.sub;
    // A left alternative that is itself an or-pattern recurses here and not through pretty_val,
    // which would add parentheses, so (a|b)|c prints as a|b|c. This recursion does use native
    // stack, one level for each left nesting. An or-pattern under an alias goes to pretty_val and
    // keeps its own parentheses.
    if (a->pat_desc.tag == T::Tpat_or)
      pretty_alternatives(f, a);
    else
      pretty_val(f, a);
    Format::pp_print_string(f, "|");
    Format::pp_print_cut(f);
    const pattern* b = p->pat_desc.sub2;
    if (b->pat_desc.tag != T::Tpat_or) {
      pretty_val(f, b);
      return;
    }
    p = b;
  }
}

template <class List, class Item>
void pretty_sep(formatter& f, const List& xs, const char* sep, void (*pr)(formatter&, const Item&)) {
  for (std::size_t i = 0; i < xs.size(); ++i) {
    if (i > 0) {
      Format::pp_print_string(f, sep);
      Format::pp_print_space(f);
    }
    pr(f, xs[i]);
  }
}

// Takes the pointer by const reference because pretty_sep expects a printer of const Item&;
// pretty_val itself would not match that parameter.
void pretty_elem(formatter& f, const pattern* const& p) { pretty_val(f, p); }

void pretty_constant(formatter& f, const Asttypes::constant& c) {
  using K = Asttypes::constant::Tag;
  switch (c.tag) {
    case K::Const_int: Format::fprintf(f, "%d", static_cast<int>(c.int_val)); return;
    case K::Const_char: Format::fprintf(f, "%C", c.char_val); return;
    case K::Const_string: Format::fprintf(f, "%S", c.str_val); return;
    // A float is kept as text and printed unchanged, so no digits are lost or reformatted.
    case K::Const_float: Format::fprintf(f, "%s", c.str_val); return;
    // In this and the next two formats the last letter is literal text, the suffix of the integer
    // type: 7 prints as 7l, 7L or 7n.
    case K::Const_int32: Format::fprintf(f, "%ldl", static_cast<int32_t>(c.int_val)); return;
    case K::Const_int64: Format::fprintf(f, "%LdL", static_cast<int64_t>(c.int_val)); return;
    case K::Const_nativeint: Format::fprintf(f, "%ndn", static_cast<int32_t>(c.int_val)); return;
  }
}

void pretty_construct(formatter& f, const pattern* p) {
  const pattern_desc& d = p->pat_desc;
  std::string name = name_of(p);
  if (d.pats.empty()) {
    Format::pp_print_string(f, name);
    return;
  }
  if (d.pats.size() == 2 && name == "::") {
    // One box serves the whole chain, since pretty_cons_chain follows the tails itself and does
    // not come back here for them.
    Format::pp_open_box(f, 0);
    pretty_cons_chain(f, p);
    Format::pp_close_box(f);
    return;
  }
  Format::pp_open_box(f, 2);
  Format::pp_print_string(f, name);
  Format::pp_print_space(f);
  if (d.pats.size() == 1) {
    pretty_arg(f, d.pats[0]);
  } else {
    Format::pp_open_box(f, 0);
    Format::pp_print_string(f, "(");
    // Commas already delimit the arguments, so they go through pretty_val without extra
    // parentheses: Node (Some 1, _).
    pretty_sep(f, d.pats, ",", pretty_elem);
    Format::pp_print_string(f, ")");
    Format::pp_close_box(f);
  }
  Format::pp_close_box(f);
}

void pretty_record(formatter& f, const pattern* p) {
  // Wildcard fields are left out, and filtering first keeps the separators right: fields a=1, b=_,
  // c=2 print as {a=1; c=2}. Variables are kept, and a record of wildcards alone prints as {}.
  field_list shown;
  for (const auto& fp : p->pat_desc.fields)
    if (fp.second->pat_desc.tag != T::Tpat_any) shown.push_back(fp);
  Format::pp_open_box(f, 0);
  Format::pp_print_string(f, "{");
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (i > 0) {
      Format::pp_print_string(f, ";");
      Format::pp_print_space(f);
    }
    Format::pp_print_string(f, label_name(p, shown[i].first));
    Format::pp_print_string(f, "=");
    pretty_val(f, shown[i].second);
  }
  Format::pp_print_string(f, "}");
  Format::pp_close_box(f);
}

void pretty_val(formatter& f, const pattern* p) {
  const pattern_desc& d = p->pat_desc;
  switch (d.tag) {
    case T::Tpat_any: Format::pp_print_string(f, "_"); return;
    case T::Tpat_var: Ident::print(f, d.id); return;
    case T::Tpat_alias:
      Format::pp_open_box(f, 0);
      Format::pp_print_string(f, "(");
      pretty_val(f, d.sub);
      Format::pp_print_space(f);
      Format::pp_print_string(f, "as ");
      Ident::print(f, d.id);
      Format::pp_print_string(f, ")");
      Format::pp_close_box(f);
      return;
    case T::Tpat_constant: pretty_constant(f, d.constant); return;
    case T::Tpat_tuple:
      Format::pp_open_box(f, 0);
      Format::pp_print_string(f, "(");
      pretty_sep(f, d.pats, ",", pretty_elem);
      Format::pp_print_string(f, ")");
      Format::pp_close_box(f);
      return;
    case T::Tpat_construct: pretty_construct(f, p); return;
    case T::Tpat_variant:
      if (!d.sub) {
        Format::pp_print_string(f, "`" + d.label);
        return;
      }
      Format::pp_open_box(f, 2);
      Format::pp_print_string(f, "`" + d.label);
      Format::pp_print_space(f);
      pretty_arg(f, d.sub);
      Format::pp_close_box(f);
      return;
    case T::Tpat_record: pretty_record(f, p); return;
    case T::Tpat_array:
      Format::pp_open_box(f, 0);
      Format::pp_print_string(f, "[| ");
      pretty_sep(f, d.pats, " ;", pretty_elem);
      Format::pp_print_string(f, " |]");
      Format::pp_close_box(f);
      return;
    case T::Tpat_or:
      Format::pp_open_box(f, 0);
      Format::pp_print_string(f, "(");
      // The parentheses are written here, not in pretty_alternatives, so that a flattened chain
      // gets a single pair.
      pretty_alternatives(f, p);
      Format::pp_print_string(f, ")");
      Format::pp_close_box(f);
      return;
    case T::Tpat_rtype:
      Format::pp_open_box(f, 0);
      Format::pp_print_string(f, "[: ");
      Printtyp::print_type(f, d.rtype);
      Format::pp_print_string(f, " :]");
      Format::pp_close_box(f);
      return;
  }
}

// Goes through the shared string formatter, so the text must be taken out before another pattern
// is printed there.
std::string text_of(const pattern* p) {
  print_pattern(Format::str_formatter(), p);
  return Format::flush_str_formatter();
}

}  // namespace

// The final flush pushes out whatever ppf still holds, not just this pattern.
void print_pattern(formatter& ppf, const pattern* p) {
  Format::pp_open_box(ppf, 0);
  pretty_val(ppf, p);
  Format::pp_close_box(ppf);
  Format::pp_print_flush(ppf);
}

void prerr_pattern(const pattern* p) {
  std::string s = text_of(p);
  std::fputs(s.c_str(), stderr);
}

// The angle brackets show where each column ends; an empty row prints nothing.
void prerr_row(const pattern_list& ps) {
  for (const pattern* p : ps) {
    std::string s = text_of(p);
    std::fprintf(stderr, " <%s>", s.c_str());
  }
}

// Each row ends its own line, so a matrix with one empty row shows a blank line and differs from a
// matrix without rows.
void prerr_matrix(const matrix& pss) {
  std::fputs("begin matrix\n", stderr);
  for (const pattern_list& ps : pss) {
    prerr_row(ps);
    std::fputs("\n", stderr);
  }
  std::fputs("end matrix\n", stderr);
}

}  // namespace Parmatch
