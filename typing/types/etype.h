// A total order on type schemes that may carry constraint sets (Tkonst) and
// overloaded types (Toverload), so that two copies of one scheme compare
// equal and lists of schemes can be sorted.
//
// Generic variables are identified by their position in the type, not by
// their identity: `variable_paths` gives every variable the list of child
// indices that leads to it (in iter_subtypes order, each node counted once),
// and two generic variables compare by those positions. Non-generic (free)
// variables have no such identity: a comparison whose outcome depends only on
// them cannot be decided.
//
// Before comparing, the constraint lists of the constrained nodes are brought
// into a canonical order in place (`normalize_for_comparison`: sorted, equal
// elements kept once). That write is a plain store, not logged in the undo
// log: the sorted list holds the same elements.
//
// A comparison that cannot be decided (object types, rows, polymorphic
// methods or universal variables on both sides; two types equal but for free
// variables; a generic variable of a constraint that has no position in the
// constrained type) raises `Incomparable`. Cyclic types compare by their
// unfoldings: a pair of overloaded or constrained nodes met again while it is
// being compared is taken as equal, as far as that pair goes. Callers report it as the failure of
// an overload resolution: unification of two overloaded types and the
// instance test treat the two schemes as different (`schemes_equal` answers
// false), the constraint solver reports the two types as not instances of
// each other. Two Tpath nodes are ordered by their paths.
#pragma once

#include <exception>
#include <utility>
#include <vector>

#include "typing/types/types.h"

namespace Format {
class formatter;
}

namespace Etype {

using namespace Types;

using position = std::vector<int>;
using variable_path = std::pair<type_expr*, position>;
using path_list = std::vector<variable_path>;  // newest first

// Why a comparison could not be decided.
enum class undecidable {
  Not_supported,   // objects, fields, rows, polymorphic methods, Tnil or
                   // universal variables met on both sides
  Free_variables,  // equal except for non-generic variables
  Missing_path     // a generic variable with no position in the constrained type
};

// The typing error of an undecidable comparison, with the two types (or the
// two constrained types of the constraint elements) that were being compared.
struct Incomparable : std::exception {
  undecidable why;
  type_expr* t1;
  type_expr* t2;
  Incomparable(undecidable w, type_expr* a, type_expr* b) : why(w), t1(a), t2(b) {}
  const char* what() const noexcept override;
};

// Pairs of Toverload nodes already under comparison (node identity).
struct pair_table {
  std::vector<std::pair<type_expr*, std::vector<type_expr*>>> entries;
};
pair_table new_pair_table();
void pair_table_add(type_expr* a, type_expr* b, pair_table& table);
bool pair_table_mem(type_expr* a, type_expr* b, const pair_table& table);

// The total order: negative, zero or positive. Raises Incomparable.
int compare_types(type_expr* t1, type_expr* t2);
// compare_types t1 t2 = 0, with an undecidable comparison answering false.
bool schemes_equal(type_expr* t1, type_expr* t2);

// Sorts the constraint lists of the type's constrained and overloaded nodes
// in place. Raises Incomparable when two constraint elements cannot be
// ordered.
void normalize_for_comparison(type_expr* t);

path_list variable_paths(type_expr* t);
// Every element with "%d-", then ".".
void print_variable_path(Format::formatter& ppf, const position& p);

// The type variables (Tvar nodes, links followed as ordinary sub-nodes) of
// the types, in order of first appearance.
type_list type_variables_of_types(const type_list& types);
// The variables of [opt (when not null); t].
type_list type_variables_of_type_and_option(type_expr* t, type_expr* opt);

// The rank of a description in the comparison: Tvar -1, Tnil -2, Tunivar -3,
// the others their position among the constructors with arguments.
int constructor_rank(desc_tag tag);

}  // namespace Etype
