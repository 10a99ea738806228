/*
 * Lists the identifiers that patterns bind and rebuilds patterns under a renaming. The three
 * listing functions share one file-level vector: each clears it, fills it through the header's
 * traversal and copies the result out, so one call must end before the next begins. Renaming
 * leaves its input as it was and makes new arena nodes with the old location, type and
 * environment.
 */
#include "typing/core/typedtree.h"

namespace Typedtree {
namespace {

// Filled by the collector and emptied again before the callers return.
std::vector<Ident::t*> bound_idents_cell;

void collect(const pattern* p) {
  iter_bound_idents([](Ident::t* id) { bound_idents_cell.push_back(id); }, p);
}

// The cell's list, newest first, and the cell emptied.
std::vector<Ident::t*> take_cell() {
  std::vector<Ident::t*> r(bound_idents_cell.rbegin(), bound_idents_cell.rend());
  bound_idents_cell.clear();
  return r;
}

Ident::t* lookup(const std::vector<std::pair<Ident::t*, Ident::t*>>& env, const Ident::t* id) {
  // The first matching pair wins; null means that the identifier has no entry.
  for (const auto& [from, to] : env)
    if (Ident::equal(from, id)) return to;
  return nullptr;
}

const pattern* with_desc(const pattern* p, pattern_desc d) {
  return Arena::make<pattern>(pattern{std::move(d), p->pat_loc, p->pat_type, p->pat_env});
}

}  // namespace

Parsetree::src_loc no_loc() {
  static const Parsetree::src_loc none = Location::none;
  return none;
}

const module_coercion* Tcoerce_none() {
  static const module_coercion c{module_coercion_tag::Tcoerce_none, {}, nullptr, nullptr, nullptr};
  return &c;
}

std::vector<Ident::t*> bound_idents_of_pattern(const pattern* p) {
  bound_idents_cell.clear();
  collect(p);
  return take_cell();
}

std::vector<Ident::t*> bound_idents_of_patterns(const case_list& bindings) {
  bound_idents_cell.clear();
  for (const auto& b : bindings) collect(b.first);
  return take_cell();
}

std::vector<Ident::t*> bound_idents_of_bindings(const case_list& bindings) {
  // The cell holds them in source order already.
  bound_idents_cell.clear();
  for (const auto& b : bindings) collect(b.first);
  std::vector<Ident::t*> r(bound_idents_cell.begin(), bound_idents_cell.end());
  bound_idents_cell.clear();
  return r;
}

const pattern* rename_pattern_variables(const std::vector<std::pair<Ident::t*, Ident::t*>>& env,
                                        const pattern* p) {
  const pattern_desc& d = p->pat_desc;
  switch (d.tag) {
    case pattern_tag::Tpat_var: {
      // r starts as Tpat_any, so a variable without an entry comes out as the wildcard: with env
      // {x -> y}, x becomes y and z becomes _.
      pattern_desc r;
      if (Ident::t* to = lookup(env, d.id)) {
        r.tag = pattern_tag::Tpat_var;
        r.id = to;
      }
      return with_desc(p, std::move(r));
    }
    case pattern_tag::Tpat_alias: {
      const pattern* sub = rename_pattern_variables(env, d.sub);
      Ident::t* to = lookup(env, d.id);
      // Without an entry the alias node goes and its renamed sub-pattern takes its place: `p as x`
      // becomes p.
      if (!to) return sub;
      pattern_desc r = d;
      r.sub = sub;
      r.id = to;
      return with_desc(p, std::move(r));
    }
    default:
      return with_desc(p, map_subpatterns(
                              [&](const pattern* s) { return rename_pattern_variables(env, s); }, d));
  }
}

}  // namespace Typedtree
