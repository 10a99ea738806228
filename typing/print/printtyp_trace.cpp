// Printing of unification and subtyping traces.
//
// How it works. A failed unification hands us its trace: pairs (as met, as
// expanded), two pairs per clash, outermost first. The message prints the
// first clash with both sides (each "t = expansion" when an abbreviation was
// expanded), then every nested clash in which something was expanded, each
// on its own line starting with "Type", then one line of explanation for the
// deepest clash that has a typical cause (an escaping constructor, a missing
// method, incompatible variant tags). Named variants are printed by their
// tags in the expansion, so a copy of the row without its name stands in
// for the expansion. All types of one message are marked first and printed
// with print_type, so one naming covers the whole message.
//
// The print-labels cell is cleared in classic mode while a trace prints and
// set back to true on every exit, exceptions included. Traces can be as deep
// as the types, so the walks over them are loops.
#include <cstddef>

#include "typing/types/btype.h"
#include "typing/types/ctype.h"
#include "typing/print/printtyp.h"
#include "utils/clflags.h"
#include "utils/format.h"

namespace Printtyp {

using Format::formatter;

namespace {

// Restores the print-labels cell to true on every exit.
struct labels_guard {
  ~labels_guard() { print_labels = true; }
};


type_expr* proxy_of(type_expr* t) {
  t = Btype::representative(t);
  desc_tag k = t->desc->tag();
  if (k != desc_tag::Tobject && k != desc_tag::Tvariant) return t;
  return Btype::row_proxy_node(t);
}

void print_pair(formatter& ppf, const type_pair& p) { print_type_expansion(p.first, ppf, p.second); }

// Compact preparation of the first clash: an object or variant expansion is
// printed as the type alone.
type_pair prepare_compact(const type_pair& p) {
  desc_tag k = Btype::representative(p.second)->desc->tag();
  if (k == desc_tag::Tobject || k == desc_tag::Tvariant) {
    mark_shared_nodes(p.first);
    return {p.first, p.first};
  }
  return prepare_type_expansion(p);
}

bool has_explanation(bool unif, type_expr* t3, type_expr* t4) {
  type_expr* a = Btype::representative(t3);
  type_expr* b = Btype::representative(t4);
  desc_tag k3 = a->desc->tag(), k4 = b->desc->tag();
  if (k3 == desc_tag::Tfield || k4 == desc_tag::Tfield) return true;
  if ((k3 == desc_tag::Tunivar && k4 == desc_tag::Tvar) ||
      (k3 == desc_tag::Tvar && k4 == desc_tag::Tunivar))
    return true;
  if (k3 == desc_tag::Tvariant && k4 == desc_tag::Tvariant) return true;
  type_expr* c = k3 == desc_tag::Tconstr ? a : k4 == desc_tag::Tconstr ? b : nullptr;
  type_expr* v = k3 == desc_tag::Tvar ? a : k4 == desc_tag::Tvar ? b : nullptr;
  if (c == nullptr || v == nullptr || !unif) return false;
  return std::min(a->level, b->level) < Path::max_stamp(c->desc->path());
}

void print_tags(formatter& ppf, const row_field_list& fields) {
  for (std::size_t i = 0; i < fields.size(); ++i)
    Format::fprintf(ppf, i == 0 ? "`%s" : ",@ `%s", fields[i].first);
}

void explain_variants(const row_desc* r1, const row_desc* r2, formatter& ppf) {
  r1 = Btype::row_representative(r1);
  r2 = Btype::row_representative(r2);
  bool empty1 = r1->row_fields.empty() && r1->row_closed;
  bool empty2 = r2->row_fields.empty() && r2->row_closed;
  auto tags = [](const row_field_list& l) {
    return [&l](formatter& f) { print_tags(f, l); };
  };
  if (empty1 && empty2) {
    Format::fprintf(ppf, "@,These two variant types have no intersection");
    return;
  }
  if (empty1) {
    Format::fprintf(ppf, "@,@[The first variant type does not allow tag(s)@ @[<hov>%t@]@]",
                    tags(r2->row_fields));
    return;
  }
  if (empty2) {
    Format::fprintf(ppf, "@,@[The second variant type does not allow tag(s)@ @[<hov>%t@]@]",
                    tags(r1->row_fields));
    return;
  }
  if (r1->row_closed && r2->row_closed && r1->row_fields.size() == 1 &&
      r2->row_fields.size() == 1 && r1->row_fields[0].first == r2->row_fields[0].first)
    Format::fprintf(ppf, "@,Types for tag `%s are incompatible", r1->row_fields[0].first);
}

// The escape of a constructor: V the variable side, C the constructor side.
bool explain_escape(bool unif, type_expr* v, type_expr* c, formatter& ppf) {
  if (!unif || v->level >= Path::max_stamp(c->desc->path())) return false;
  Format::fprintf(ppf, "@,@[The type constructor@;<1 2>%a@ would escape its scope@]", print_path,
                  c->desc->path());
  return true;
}

}  // namespace

void print_type_expansion(type_expr* t, formatter& ppf, type_expr* t2) {
  if (t == t2) {
    print_type(ppf, t);
    return;
  }
  if (proxy_of(t) == proxy_of(t2)) t2 = algebra.fresh_head_copy(t2);
  Format::fprintf(ppf, "@[<2>%a@ =@ %a@]", print_type, t, print_type, t2);
}

type_expr* hide_row_name(type_expr* t) {
  type_expr* r = Btype::representative(t);
  if (r->desc->tag() != desc_tag::Tvariant) return t;
  const row_desc* row = Btype::row_representative(r->desc->row());
  if (row->row_name == nullptr) return t;
  type_expr* more = Btype::new_type_at_level(Btype::row_more_var(row)->level, Tvar());
  const row_desc* copy = make_row(row->row_fields, more, row->row_closed, row->row_fixed, nullptr);
  return Btype::new_type_at_level(t->level, Tvariant(copy));
}

type_pair prepare_type_expansion(const type_pair& p) {
  type_expr* hidden = hide_row_name(p.second);
  mark_shared_nodes(p.first);
  if (hidden != p.first) mark_shared_nodes(hidden);
  return {p.first, hidden};
}

type_trace drop_unexpanded_pairs(const type_trace& tr) {
  type_trace kept;
  for (std::size_t i = 0; i + 1 < tr.size(); i += 2) {
    const type_pair &a = tr[i], &b = tr[i + 1];
    if (a.first == a.second && b.first == b.second) continue;
    kept.push_back(a);
    kept.push_back(b);
  }
  return kept;
}

void print_trace_pairs(bool first, const std::string& txt, formatter& ppf, const type_trace& tr) {
  for (std::size_t i = 0; i + 1 < tr.size(); i += 2) {
    if (!(first && i == 0)) Format::fprintf(ppf, "@,");
    Format::fprintf(ppf, "@[Type@;<1 2>%a@ %s@;<1 2>%a@] ", print_pair, tr[i], txt, print_pair,
                    tr[i + 1]);
  }
}

void print_trace(bool first, const std::string& txt, formatter& ppf, const type_trace& tr) {
  labels_guard restore;
  print_labels = !Clflags::classic;
  if (tr.size() < 2) return;
  if (!first) {
    print_trace_pairs(first, txt, ppf, drop_unexpanded_pairs(tr));
    return;
  }
  type_trace kept{tr[0], tr[1]};
  type_trace rest = drop_unexpanded_pairs(type_trace(tr.begin() + 2, tr.end()));
  kept.insert(kept.end(), rest.begin(), rest.end());
  print_trace_pairs(first, txt, ppf, kept);
}

std::optional<type_pair> find_explained_pair(bool unif, const type_trace& tr) {
  if (tr.size() % 2 != 0) throw Assert_failure("typing/printtyp", 0, 0);
  for (std::size_t i = tr.size(); i >= 2; i -= 2) {
    type_expr* t3 = tr[i - 2].second;
    type_expr* t4 = tr[i - 1].second;
    if (has_explanation(unif, t3, t4)) return type_pair{t3, t4};
  }
  return std::nullopt;
}

void print_explanation(bool unif, type_expr* t3, type_expr* t4, formatter& ppf) {
  type_expr* a = Btype::representative(t3);
  type_expr* b = Btype::representative(t4);
  desc_tag k3 = a->desc->tag(), k4 = b->desc->tag();
  using K = desc_tag;
  if ((k3 == K::Tvar && k4 == K::Tunivar) || (k3 == K::Tunivar && k4 == K::Tvar)) {
    Format::fprintf(ppf, "@,The universal variable %a would escape its scope", print_type,
                    k3 == K::Tunivar ? a : b);
    return;
  }
  if (k3 == K::Tvar && k4 == K::Tconstr && explain_escape(unif, a, b, ppf)) return;
  if (k3 == K::Tconstr && k4 == K::Tvar && explain_escape(unif, b, a, ppf)) return;
  if ((k3 == K::Tfield && k4 == K::Tvar) || (k3 == K::Tvar && k4 == K::Tfield)) {
    Format::fprintf(ppf, "@,Self type cannot escape its class");
    return;
  }
  // The placeholder method of a class's self type is never named to the
  // user: a clash on it, on either side, is the self type's.
  bool dummy3 = k3 == K::Tfield && a->desc->name() == Ctype::dummy_method;
  bool dummy4 = k4 == K::Tfield && b->desc->name() == Ctype::dummy_method;
  if (dummy3 || dummy4) {
    Format::fprintf(ppf, "@,Self type cannot be unified with a closed object type");
    return;
  }
  if (k3 == K::Tfield && k4 == K::Tfield && a->desc->name() == b->desc->name()) {
    Format::fprintf(ppf, "@,Types for method %s are incompatible", a->desc->name());
    return;
  }
  if (k4 == K::Tfield) {
    Format::fprintf(ppf, "@,@[The first object type has no method %s@]", b->desc->name());
    return;
  }
  if (k3 == K::Tfield) {
    Format::fprintf(ppf, "@,@[The second object type has no method %s@]", a->desc->name());
    return;
  }
  if (k3 == K::Tvariant && k4 == K::Tvariant) explain_variants(a->desc->row(), b->desc->row(), ppf);
}

void print_unification_error(bool unif, const type_trace& tr0, const text_printer& txt1,
                             formatter& ppf, const text_printer& txt2) {
  labels_guard restore;
  reset_variable_names();
  type_trace tr;
  tr.reserve(tr0.size());
  for (const type_pair& p : tr0) tr.push_back({p.first, hide_row_name(p.second)});
  std::optional<type_pair> explained = find_explained_pair(unif, tr);
  if (tr.size() < 2) throw Assert_failure("typing/printtyp", 0, 0);
  type_trace rest = drop_unexpanded_pairs(type_trace(tr.begin() + 2, tr.end()));
  bool compact = rest.empty();
  type_pair p1 = compact ? prepare_compact(tr[0]) : prepare_type_expansion(tr[0]);
  type_pair p2 = compact ? prepare_compact(tr[1]) : prepare_type_expansion(tr[1]);
  print_labels = !Clflags::classic;
  for (type_pair& p : rest) p = prepare_type_expansion(p);
  auto rest_printer = [&](formatter& f) {
    print_trace_pairs(false, "is not compatible with type", f, rest);
  };
  auto explanation = [&](formatter& f) {
    if (explained) print_explanation(unif, explained->first, explained->second, f);
  };
  auto side1 = [&](formatter& f) { print_pair(f, p1); };
  auto side2 = [&](formatter& f) { print_pair(f, p2); };
  Format::fprintf(ppf, "@[<v>@[%t@;<1 2>%t@ %t@;<1 2>%t@]%t%t@]", txt1, side1, txt2, side2,
                  rest_printer, explanation);
}

void print_unify_error(formatter& ppf, const type_trace& tr, const text_printer& txt1,
                       const text_printer& txt2) {
  print_unification_error(true, tr, txt1, ppf, txt2);
}

void print_subtyping_error(formatter& ppf, const type_trace& tr1, const std::string& txt1,
                           const type_trace& tr2) {
  reset_variable_names();
  type_trace p1, p2;
  for (const type_pair& p : tr1) p1.push_back(prepare_type_expansion(p));
  for (const type_pair& p : tr2) p2.push_back(prepare_type_expansion(p));
  print_trace(true, txt1, ppf, p1);
  if (p2.empty()) return;
  std::optional<type_pair> explained = find_explained_pair(true, p2);
  print_trace(false, "is not compatible with type", ppf, p2);
  if (explained) print_explanation(true, explained->first, explained->second, ppf);
}

}  // namespace Printtyp
