// Analyses and algebra of typed patterns.
//
// The module has two clients. The pattern-matching compiler builds its
// clause matrices on the algebra of the first block (normalisation to a
// head, generality, compatibility, upper bounds, most general elements,
// rebuilding heads); the type checker calls the three analyses that end the
// block: exhaustiveness with a counter-example (check_partial), unused cases
// and or-pattern alternatives (check_unused), and the closing of
// polymorphic-variant rows that makes a matching exhaustive
// (variant_pressure).
//
// How it works. Everything is a walk over matrices: lists of rows of
// patterns of one length. A matrix is taken apart column by column: the
// first column's heads group the rows (split_by_heads), each group's matrix
// has the head's arguments in front of the row's rest (specialisation), and
// rows headed by a wildcard go into every group and make the default
// matrix. The exhaustiveness search walks the groups when they form a
// complete signature and the default matrix otherwise, and rebuilds the
// counter-example from the heads on the way back (set_args). Usefulness of a
// row against a matrix is the same walk with a row in place of wildcards.
// Most matchings of a program are plain (variables, integers, constructors
// and tags with irrefutable arguments): the analyses first try to show them
// exhaustive, or free of unused cases, from their heads alone, and build
// matrices only when that fails.
//
// Patterns made here live in the compilation arena, like the typed tree,
// except those the type checker's analyses make, which live until the
// analysis ends (scratch_scope). The sources: parmatch_algebra.cpp (the
// exported algebra), parmatch_print.cpp (the pattern printer),
// parmatch_matrix.cpp (the matrix primitives and the type look-ups),
// parmatch_check.cpp (the analyses).
#pragma once

#include <exception>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "parsing/location.h"
#include "typing/types/arena.h"
#include "typing/env/env.h"
#include "typing/core/typedtree.h"
#include "typing/types/types.h"

namespace Format {
class formatter;
}

namespace Parmatch {

using namespace Typedtree;

using pattern_list = std::vector<const pattern*>;
using matrix = std::vector<pattern_list>;
using field_list = std::vector<std::pair<const label_description*, const pattern*>>;
// Read-only views of either a working list or a pattern's own list.
using pattern_span = std::span<const pattern* const>;
using field_span = std::span<const std::pair<const label_description*, const pattern*>>;

// Module start-up: the wildcard, the extension marker and the zero pattern.
// Called by Typing::init_modules once Ctype's dummy type exists.
void init();

// ---------------------------------------------------------------------------
// The exported algebra, in the order of the interface.

void print_pattern(Format::formatter& ppf, const pattern* p);
void prerr_pattern(const pattern* p);
void prerr_row(const pattern_list& ps);
void prerr_matrix(const matrix& pss);

// The wildcard {Tpat_any; no location; the dummy type; the empty
// environment}, made once: every wildcard this module builds is this value.
extern const pattern* wildcard;
pattern_list wildcards(int n);
template <class L>
pattern_list wildcards_like(const L& l) {
  return pattern_list(l.size(), wildcard);
}

const pattern* normalize_pat(const pattern* p);
field_list all_record_args(const field_list& fields);

// q is an instance of p: every value q matches, p matches.
bool less_general(const pattern* p, const pattern* q);
bool less_general_rows(pattern_span ps, pattern_span qs);
// Some value is matched by both.
bool compatible(const pattern* p, const pattern* q);
bool compatible_rows(pattern_span ps, pattern_span qs);

// Two patterns have no common instance.
struct Empty : std::exception {
  const char* what() const noexcept override { return "Parmatch.Empty"; }
};
const pattern* upper_bound(const pattern* p, const pattern* q);
pattern_list upper_bound_rows(pattern_span ps, pattern_span qs);
// The same, with null (false) where there is no upper bound.
const pattern* meet(const pattern* p, const pattern* q);
bool meet_rows(pattern_span ps, pattern_span qs, pattern_list& out);

// The elements of l that no other element dominates (le a b: a is at least
// as general as b), in l's order; of mutually dominating elements the last
// one stays.
template <class T, class Le>
std::vector<T> minimal_elements(Le&& le, const std::vector<T>& l) {
  // First pass: keep the elements that no later element dominates; second
  // pass on the survivors taken backwards. Both work on indices.
  std::vector<std::size_t> first;
  for (std::size_t i = 0; i < l.size(); ++i) {
    bool dominated = false;
    for (std::size_t j = i + 1; j < l.size() && !dominated; ++j) dominated = le(l[j], l[i]);
    if (!dominated) first.push_back(i);
  }
  std::vector<std::size_t> second;
  for (std::size_t a = first.size(); a-- > 0;) {
    bool dominated = false;
    for (std::size_t b = a; b-- > 0 && !dominated;) dominated = le(l[first[b]], l[first[a]]);
    if (!dominated) second.push_back(first[a]);
  }
  std::vector<T> r;
  r.reserve(second.size());
  for (std::size_t k = second.size(); k-- > 0;) r.push_back(l[second[k]]);
  return r;
}

pattern_list set_args(const pattern* q, const pattern_list& r);
pattern_list set_args_mutable_wildcards(const pattern* q, const pattern_list& r);
const pattern* constructor_pattern(const pattern* p, const constructor_description* c);
std::vector<const constructor_description*> complete_constr(const pattern* p,
                                                            const std::vector<constructor_tag>& tags);

void variant_pressure(Env::env env, const pattern_list& ps);
// The span is the matching's compact one: it is converted only for a
// warning, and most matchings warn of nothing.
partial check_partial(Parsetree::src_loc loc, const case_list& cases);
void check_unused(Env::env env, const case_list& cases);

// ---------------------------------------------------------------------------
// Inside the module (and its tests).

const pattern* build_pattern(pattern_desc d, type_expr* ty, Env::env env);
// While a scope is open, build_pattern carves its patterns from blocks that
// the outermost scope, as it closes, empties for the next one (destroying
// the patterns): the analyses of the type checker open one, since none of
// the patterns they build outlives them, and a program makes tens of them
// a line. Outside a scope patterns live in the compilation arena.
Arena::scratch_region& pattern_scratch();
struct scratch_scope : Arena::scratch_scope {
  scratch_scope() : Arena::scratch_scope(pattern_scratch()) {}
};
extern const pattern* extension_marker;  // a variable "+": constructors an extended type would have
extern const pattern* zero_pattern;      // the integer constant 0
bool constants_equal(const Asttypes::constant& a, const Asttypes::constant& b);
bool tags_equal(const constructor_tag& a, const constructor_tag& b);
// The two field lists sorted by label position and merged; a label on one
// side only meets the wildcard.
std::pair<pattern_list, pattern_list> align_record_fields(field_span ps, field_span qs);
std::string constructor_name(const constructor_tag& tag, type_expr* ty, Env::env env);

// Pattern matrices.
bool same_head(const pattern* h, const pattern* p);
pattern_list head_arguments(const pattern* h, const pattern* p);
field_list as_record(const pattern* p);
field_list sort_record_fields(field_span fs);
const pattern* sorted_record_pattern(const pattern* p);
const pattern* column_head(const pattern* q, const matrix& pss);
matrix specialize_matrix(const pattern* h, const matrix& pss);
matrix default_matrix(const matrix& pss);
using group = std::pair<const pattern*, matrix>;
std::vector<group> split_by_heads(const pattern* h0, const matrix& pss);
bool full_match(bool closing, const std::vector<group>& groups);
// The heads split_by_heads would group by, in its order, and the
// complete-signature test on them: the searches decide between the groups
// and the default matrix before any group matrix is built.
pattern_list heads_of_column(const pattern* h0, const matrix& pss);
// The first head met in the first column, in the order of heads_of_column;
// null when the column holds only variables.
const pattern* first_head_of_column(const matrix& pss);
bool full_match_heads(bool closing, const pattern_list& heads);
bool column_of_extension(const Path::t* ext, const std::vector<group>& groups);
std::vector<constructor_tag> missing_tags(int nconsts, int nblocks, const std::vector<constructor_tag>& tags);
matrix weaken_rows(const matrix& pss);
const row_desc* variant_row_of_pattern(const pattern* p);
bool tag_is_absent(const std::string& label, const row_desc* const* row_ref);
bool variant_pattern_is_absent(const pattern* p);
const Path::t* get_type_path(type_expr* ty, Env::env env);
const type_declaration* get_type_descr(type_expr* ty, Env::env env);
const constructor_decl& get_constr(const constructor_tag& tag, type_expr* ty, Env::env env);
const std::vector<label_decl>& get_record_labels(type_expr* ty, Env::env env);

// The analyses.
struct result {
  enum class tag { Rnone, Rsome };
  tag t = tag::Rnone;
  pattern_list v;  // Rsome
};
struct row {
  pattern_list no_ors;  // columns handled, most recent first
  pattern_list ors;     // or-patterns set aside, most recent first
  pattern_list active;  // columns still to handle, first column first
};
struct answer {
  enum class tag { Used, Unused, Upartial };
  tag t = tag::Used;
  pattern_list pats;  // Upartial: the unused alternatives
};
bool case_has_guard(const pattern*, const expression* action);
bool row_is_useful(const matrix& pss, const pattern_list& qs);
// minimal_elements (less_general_rows, l) for rows of one column or more,
// comparing a row only with the rows of the same head or of no head.
matrix minimal_rows(matrix l);
result exhaust(const Path::t* ext, const matrix& pss, int n);
const pattern* missing_value_pattern(const Path::t* ext, const std::vector<group>& groups);
answer usefulness(std::vector<row> rs, row qs);
bool variant_pressure_matrix(Env::env const* te, const matrix& pss);

}  // namespace Parmatch
