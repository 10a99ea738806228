// The type algebra. This first layer owns the binding levels that drive
// generalisation (the current, non-generalisable and global levels with the
// stack that saves them), node constructors at those levels, the helpers on
// object types and polymorphic-variant field lists, class-type accessors and
// the node-keyed tables the rest of the algebra shares.
//
// Every enter operation must be matched by one leave_definition_level on
// every path, error paths included. Writes to the level cells are never
// logged in the undo log.
#pragma once

#include <functional>
#include <exception>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "typing/types/btype.h"
#include "typing/types/predef.h"
#include "utils/hashtbl.h"

namespace Env {
struct t;
using env = const t*;
}  // namespace Env

namespace Ctype {

using namespace Types;

// Node-keyed tables over the library's hash table (so that iteration visits
// bindings in the library's order): ids order the nodes, ids hash them,
// identity equates.
struct node_hash {
  int32_t operator()(const type_expr* t) const { return t->id; }
};
struct node_eq {
  bool operator()(const type_expr* a, const type_expr* b) const { return a == b; }
};
using type_pair = std::pair<type_expr*, type_expr*>;
struct pair_hash {
  int32_t operator()(const type_pair& p) const {
    return static_cast<int32_t>(static_cast<uint32_t>(p.first->id) +
                                93u * static_cast<uint32_t>(p.second->id));
  }
};
struct pair_eq {
  bool operator()(const type_pair& a, const type_pair& b) const {
    return a.first == b.first && a.second == b.second;
  }
};
template <class V>
using type_pair_table = Hashtbl::t<type_pair, V, pair_hash, pair_eq>;
template <class V>
using node_table = Hashtbl::t<type_expr*, V, node_hash, node_eq>;
using node_set = std::set<type_expr*, type_ops>;
template <class V>
using node_map = std::map<type_expr*, V, type_ops>;

// A family pairs each universal variable of a Tpoly with the node of the
// other side it has been matched with.
struct univar_pairing_entry {
  type_expr* var;
  Btype::univar_cell* cell;
};
using univar_family = std::vector<univar_pairing_entry>;
using univar_pairing = std::vector<std::pair<univar_family, univar_family>>;  // most recent first

struct unit_value {};
// Pairs of expanded nodes already under comparison.
using pair_set = type_pair_table<unit_value>;

void unify_variable(Env::env env, type_expr* t1, type_expr* t2);
type_expr* try_expand_once(Env::env env, type_expr* ty);

// The module's cells, one instance (`cells`) for the process, in the order
// init sets them. The type checker reads and writes them directly, under
// the names below (each declared with the operations that use it); a test
// guard copies the whole struct and puts it back.
struct state {
  // Binding levels and object helpers.
  int current_level = 0;
  int nongen_level = 0;
  int global_level = 1;
  std::vector<std::pair<int, int>> saved_levels;  // most recent last
  memo_cell* simple_abbrevs = nullptr;  // memo of parameterless abbreviations
  type_expr* dummy_type = nullptr;      // a Ttuple [] node at level 0
  // Generalisation and copying.
  std::vector<std::pair<type_expr*, bool>> free_variables_found;
  std::function<type_expr*(Env::env, type_expr*)> expand_once_hook = try_expand_once;
  memo_cell* current_abbreviations = new_memo_cell();
  std::vector<std::function<void()>> delayed_copies;  // most recent first
  // The nodes of the schemes that instantiate has given out as their own
  // instances (see copy_is_identity); empty in most programs.
  std::unordered_set<const type_expr*> shared_scheme_nodes;
  std::function<type_expr*(type_expr*, type_expr*)> anti_unify_hook = no_anti_unification;
  // Expansion of abbreviations and occur checks.
  std::function<void(Env::env, type_expr*, type_expr*)> unify_hook = unify_variable;
  // The environment of the last expansion; nullptr stands for the empty one.
  Env::env previous_env = nullptr;
  std::vector<type_expr*> abbreviation_check_visited;  // not arena storage: cells outlive a release
  bool type_changed = false;
  bool occur_walk_in_fast_unification = false;
  int occur_walk_depth = 0;  // of the occur check running
  // The searches of occurs_in and occur_check, empty between searches.
  std::vector<type_expr*> occur_search_stack;
  struct occur_step {
    type_expr* node;
    bool exit;  // leaving the node
  };
  std::vector<occur_step> occur_search_work;
  std::vector<type_expr*> occur_search_marked;
  // Unification: the pairing, the replay switch and the fast form's state.
  univar_pairing universal_pairs;
  bool check_occurrences_at_every_step = false;
  bool fast_form = false;
  int skipped_walks = 0;    // occur-check walks the fast form left out
  int unify_entry_depth = 0;  // exported entries running
  // The cycle search of the occur check (reaches_cycle), empty between
  // searches: the nodes to visit (exit: leaving the node), the path of nodes
  // entered and the nodes marked.
  struct cycle_step {
    type_expr* node;
    bool exit;
  };
  std::vector<cycle_step> cycle_work;
  std::vector<type_expr*> cycle_path, cycle_marked;
  // Subtyping.
  bool largest_supertype_warning = false;
  pair_set subtype_visited_pairs = pair_set(17);

  // The initial content of anti_unify_hook: nothing fills it yet.
  static type_expr* no_anti_unification(type_expr*, type_expr*);
};
extern state cells;

inline int& current_level = cells.current_level;
inline int& nongen_level = cells.nongen_level;
inline int& global_level = cells.global_level;
inline std::vector<std::pair<int, int>>& saved_levels = cells.saved_levels;
inline memo_cell*& simple_abbrevs = cells.simple_abbrevs;
inline type_expr*& dummy_type = cells.dummy_type;
extern const std::string dummy_method;

// Module start-up: every cell to its initial value (levels 0, 0, 1, an
// empty stack, the dummy node, empty lists, the hooks to the algebra's own
// functions, the empty environment as the last one expanded in).
void init();

void init_definition_level(int level);
void enter_definition_level();
void enter_class_definition_level();
void push_levels_fix_nongen();
void leave_definition_level();
void reset_global_binding_level();
int raise_global_binding_level();
void set_global_binding_level(int level);

// Every instance copies its nodes through the first three: inline.
inline type_expr* new_type(const type_desc* d) { return Btype::new_type_at_level(current_level, d); }
inline type_expr* new_variable() { return Btype::new_type_at_level(current_level, Tvar()); }
inline type_expr* new_variable_at_level(int level) { return Btype::new_type_at_level(level, Tvar()); }
type_expr* new_global_type(const type_desc* d);
type_expr* new_global_variable();
type_expr* new_object_type(type_expr* fields);
type_expr* new_constructor_type(const Path::t* p, type_list args);
using Btype::representative;

// Object types.
struct field {
  std::string label;
  const field_kind* kind;
  type_expr* type;
};
using field_list = std::vector<field>;

type_expr* fields_of_object(type_expr* ty);
std::pair<field_list, type_expr*> sorted_object_fields(type_expr* chain);
type_expr* build_field_chain(int level, const field_list& fields, type_expr* rest);
struct field_pair {
  std::string label;
  const field_kind* k1;
  type_expr* t1;
  const field_kind* k2;
  type_expr* t2;
};
std::tuple<std::vector<field_pair>, field_list, field_list> associate_fields(
    const field_list& l1, const field_list& l2);
type_expr* object_row_end(type_expr* ty);
bool object_row_is_open(type_expr* ty);
void close_object_type(type_expr* ty);
type_expr* object_row_variable(type_expr* ty);
void name_object_type(Ident::t* id, type_expr* row_var, const type_list& params, type_expr* ty);
void remove_object_name(type_expr* ty);
void hide_private_object_methods(type_expr* ty);

// Class types.
const class_signature* class_type_signature(const class_type* c);
type_expr* class_self_type(const class_type* c);
int class_type_arity(const class_type* c);

// Polymorphic-variant field lists.
row_field_list sort_row_fields(const row_field_list& l);
struct row_field_pair {
  std::string label;
  const row_field* f1;
  const row_field* f2;
};
std::tuple<row_field_list, row_field_list, std::vector<row_field_pair>> merge_row_fields(
    const row_field_list& f1, const row_field_list& f2);
row_field_list filter_row_fields(bool erase, const row_field_list& fields);

// The library's list sort by merging runs (a strict predicate fixes the
// order of equal elements).
template <class T, class Less>
std::vector<T> sort_list(const std::vector<T>& l, Less order) {
  std::vector<std::vector<T>> runs;
  for (std::size_t i = 0; i < l.size(); i += 2) {
    if (i + 1 == l.size()) {
      runs.push_back({l[i]});
    } else if (order(l[i], l[i + 1])) {
      runs.push_back({l[i], l[i + 1]});
    } else {
      runs.push_back({l[i + 1], l[i]});
    }
  }
  if (runs.empty()) return {};
  while (runs.size() > 1) {
    std::vector<std::vector<T>> next;
    for (std::size_t i = 0; i < runs.size(); i += 2) {
      if (i + 1 == runs.size()) {
        next.push_back(std::move(runs[i]));
        continue;
      }
      const auto &a = runs[i], &b = runs[i + 1];
      std::vector<T> m;
      m.reserve(a.size() + b.size());
      std::size_t x = 0, y = 0;
      while (x < a.size() && y < b.size()) m.push_back(order(a[x], b[y]) ? a[x++] : b[y++]);
      m.insert(m.end(), a.begin() + x, a.end());
      m.insert(m.end(), b.begin() + y, b.end());
      next.push_back(std::move(m));
    }
    runs = std::move(next);
  }
  return std::move(runs.front());
}

// ===========================================================================
// Generalisation, instantiation, expansion of abbreviations and unification.
//
// These operations recurse over the type graph; like the rest of the type
// checker they run on the compiler's large stack (the driver's 256 MB
// thread), which holds a few hundred thousand nested nodes. Level changes of
// existing nodes go through Btype::set_type_level; the current level is
// restored by scope guards on every exit.

// Exceptions of the algebra. A trace lists type pairs outermost first.
using trace = std::vector<std::pair<type_expr*, type_expr*>>;

struct Unify : std::exception {
  trace tr;
  Unify() = default;
  explicit Unify(trace t) : tr(std::move(t)) {}
  const char* what() const noexcept override { return "Ctype.Unify"; }
};
// Two tags of two rows share a hash (the second row's tag first).
struct Tags : std::exception {
  label l1, l2;
  Tags(label a, label b) : l1(std::move(a)), l2(std::move(b)) {}
  const char* what() const noexcept override { return "Ctype.Tags"; }
};
struct Cannot_expand : std::exception {
  const char* what() const noexcept override { return "Ctype.Cannot_expand"; }
};
struct Cannot_apply : std::exception {
  const char* what() const noexcept override { return "Ctype.Cannot_apply"; }
};
struct Recursive_abbrev : std::exception {
  const char* what() const noexcept override { return "Ctype.Recursive_abbrev"; }
};
// The free variable found by check_type_closed, with its flag (true: reached
// through a real position, false: only as a row variable).
struct Non_closed : std::exception {
  type_expr* var;
  bool real;
  Non_closed(type_expr* v, bool r) : var(v), real(r) {}
  const char* what() const noexcept override { return "Ctype.Non_closed"; }
};

enum class closed_class_failure_tag { CC_Method, CC_Value };
struct closed_class_failure {
  closed_class_failure_tag tag;
  type_expr* var;
  bool real;
  std::string label;
  type_expr* type;
};

// --- Generalisation and closedness.

inline std::vector<std::pair<type_expr*, bool>>& free_variables_found = cells.free_variables_found;
// One-step expansion used by lower_level (try_expand_once).
inline std::function<type_expr*(Env::env, type_expr*)>& expand_once_hook = cells.expand_once_hook;

// The frontier receives, in the order met, the nodes where the walk stopped;
// generalize_type_simple is the walk for callers that read no frontier.
void generalize_type(type_list& frontier, type_expr* ty);
void generalize_type_simple(type_expr* ty);
type_list generalize_iteratively(int min_level, const type_list& tys);
void generalize_structure(int var_level, type_expr* ty);
void generalize_structure_at_current_level(type_expr* ty);
void generalize_structure_at_global_level(type_expr* ty);
void generalize_arrow_spine(type_expr* ty);
void lower_level(Env::env env, int level, type_expr* ty);
void lower_nongeneralizable_levels(Env::env env, type_expr* ty);
// The variances of a constructor's declaration, nullptr when it is missing
// (the declaration's own vector: no copy).
const std::vector<variance>* declared_variances(Env::env env, const Path::t* p);
void generalize_reachable_from_roots(type_expr* root, type_expr* ty);
type_expr* duplicate_type_with_levels(type_expr* ty);
type_expr* correct_levels(type_expr* ty);
const class_type* duplicate_class_type_with_levels(const class_type* c);
bool scheme_is_closed(type_expr* ty);
std::vector<std::pair<type_expr*, bool>> collect_free_variables(type_expr* ty);
type_list free_type_variables(type_expr* ty);
type_list generic_free_variables(type_expr* ty);
void check_type_closed(type_expr* ty);
bool parameterized_type_is_closed(const type_list& params, type_expr* ty);
type_expr* unbound_variable_of_type_declaration(const type_declaration* d);  // nullptr: none
std::optional<closed_class_failure> class_unbound_variable(const type_list& params,
                                                           const class_signature* sign);

// --- Copying and instantiation.

// A list of universal variables compared by its tails (diff_list).
struct univar_list {
  type_expr* head;
  const univar_list* tail;
};
// The free universal variables of a node (a set the analysis owns, which
// lives as long as the function does).
using free_univars_fn = std::function<const node_set&(type_expr*)>;
// The copies made by copy_separating_univars, most recent first, with the
// universal variables bound when each was made.
struct separation_visited {
  type_expr* node;
  type_expr* copy;
  const univar_list* bound;
  const separation_visited* next;
};

struct inv_type_expr {
  type_expr* inv_type;
  std::vector<inv_type_expr*> inv_parents;
};

inline memo_cell*& current_abbreviations = cells.current_abbreviations;
inline std::vector<std::function<void()>>& delayed_copies = cells.delayed_copies;
inline std::function<type_expr*(type_expr*, type_expr*)>& anti_unify_hook = cells.anti_unify_hook;

type_expr* copy_generic_nodes(type_expr* ty);
// Whether copying TY would give TY back, node for node, so that an instance
// may share it: every node reached is generic and is a tuple, a constructed
// type or an arrow of settled commutation (nothing to rename, no cell to
// duplicate), and none names a path newer than LEVEL. The nodes of a scheme
// shared this way are kept in shared_scheme_nodes, and stay generic:
// unification leaves them unlinked and lower_level leaves them generic, so
// an instance never changes the scheme it came from.
bool copy_is_identity(type_expr* ty, int level);
// Whether T is a node of a shared scheme that must stay as it is: it is
// generic, and the current level is not (nodes made at the generic level
// are linked as usual).
inline bool is_shared_scheme_node(const type_expr* t) {
  return t->level == Btype::generalised_level && current_level != Btype::generalised_level &&
         !cells.shared_scheme_nodes.empty() && cells.shared_scheme_nodes.count(t) != 0;
}
type_expr* instantiate(type_expr* scheme);
type_list instantiate_list(const type_list& schemes);
std::pair<type_list, type_expr*> instantiate_constructor(const constructor_description* c);
std::pair<type_list, type_expr*> instantiate_parameterized(const type_list& params,
                                                           type_expr* body);
std::tuple<type_list, type_list, type_expr*> instantiate_parameterized_2(const type_list& p1,
                                                                         const type_list& p2,
                                                                         type_expr* body);
std::pair<type_list, const class_type*> instantiate_class_type(const type_list& params,
                                                               const class_type* c);
const class_type* copy_class_type(const class_type* c);
struct label_instance {
  type_list vars;
  type_expr* arg;
  type_expr* res;
};
label_instance instantiate_label(bool fixed, const label_description* l);
std::pair<type_list, type_expr*> instantiate_polymorphic(bool fixed, const type_list& univars,
                                                         type_expr* body);
type_expr* instantiate_constraint_type(type_expr* ty);
type_expr* generalized_constraint_copy(type_expr* ty);
void share_constraint_only_variables(type_expr* ty);
free_univars_fn compute_free_universal_variables(type_expr* ty);
void build_inverted_graph(node_table<inv_type_expr*>& table,
                          const std::vector<inv_type_expr*>& parents, type_expr* ty);
type_expr* copy_separating_univars(bool fixed, const free_univars_fn& free,
                                   const univar_list* bound, const separation_visited* visited,
                                   type_expr* ty);
// Invalid_argument "Ctype.diff_list" when tail is not a tail of l.
std::vector<type_expr*> diff_list(const univar_list* l, const univar_list* tail);
bool univars_conflict(const node_set& s, const std::vector<type_expr*>& l);

// --- Expansion of abbreviations and occur checks.

inline Env::env& previous_env = cells.previous_env;
inline std::function<void(Env::env, type_expr*, type_expr*)>& unify_hook = cells.unify_hook;
inline std::vector<type_expr*>& abbreviation_check_visited = cells.abbreviation_check_visited;
inline bool& type_changed = cells.type_changed;

memo_cell* abbreviation_memo_for(const Path::t* p, const type_list& args, memo_cell* cell);
type_expr* find_memo_abbreviation(const Path::t* p, const abbrev_memo* m);  // nullptr: none
// find_memo_abbreviation in the memo abbreviation_memo_for picks. Both
// memos it picks from are empty most of the time, which answers inline (a
// path through a functor application still goes the long way, to the
// failure abbreviation_memo_for reports for it).
inline type_expr* memoized_abbreviation(const Path::t* p, const type_list& args, memo_cell* cell) {
  if (cell->contents->tag == memo_tag::Mnil && simple_abbrevs->contents->tag == memo_tag::Mnil &&
      p->kind != Path::Kind::Papply)
    return nullptr;
  return find_memo_abbreviation(p, abbreviation_memo_for(p, args, cell)->contents);
}
type_expr* substitute_parameters(Env::env env, int level, memo_cell* memo, type_expr* abbrev,
                                 const type_list& params, const type_list& args,
                                 type_expr* body);
type_expr* apply_type_function(Env::env env, const type_list& params, type_expr* body,
                               const type_list& args);
void check_abbreviation_environment(Env::env env);
type_expr* expand_abbreviation(Env::env env, type_expr* ty);
bool abbreviation_expands_safely(Env::env env, type_expr* ty);
type_expr* try_expand_once(Env::env env, type_expr* ty);
type_expr* try_expand_head(Env::env env, type_expr* ty);
// The forms that answer nullptr where these three raise Cannot_expand
// (the hot paths of unification and of the declaration checks).
type_expr* expand_abbreviation_opt(Env::env env, type_expr* ty);
// Whether P is the path of a predefined type (int, list, ...). None of them
// has a manifest, so such a head never expands, whatever the environment.
// Inline: every head expansion asks first.
inline bool is_predefined_type_path(const Path::t* p) {
  if (p->kind != Path::Kind::Pident) return false;
  std::size_t stamp = static_cast<std::size_t>(p->ident->stamp);
  const std::vector<const Path::t*>& builtin = Predef::builtin_type_paths;
  return stamp >= 1 && stamp <= builtin.size() && builtin[stamp - 1]->ident == p->ident;
}
type_expr* try_expand_once_opt(Env::env env, type_expr* ty);
type_expr* try_expand_head_opt(Env::env env, type_expr* ty);
type_expr* expand_abbreviation_once_or_fail(Env::env env, type_expr* ty);
type_expr* expand_head_abbrevs(Env::env env, type_expr* ty);
type_expr* expand_head_for_unification(Env::env env, type_expr* ty);
type_expr* expand_head_forget_object_name(Env::env env, type_expr* ty);
void enforce_declaration_constraints(Env::env env, type_expr* ty);
bool abbreviation_is_generic(Env::env env, const Path::t* p);
void check_abbreviation_recursion(Env::env env, const Path::t* p, const type_list& params,
                                  type_expr* body);
void check_nonrecursive_abbreviation(Env::env env, type_expr* sentinel, type_expr* ty);
void occur_check(Env::env env, type_expr* var, type_expr* ty);
bool occurs_in(type_expr* node, type_expr* ty);

// The unifier links a structure to the other side without first walking that
// side for it (a walk per step makes long chains quadratic); when such a link
// may have made a cycle, or the unification did not succeed, it backtracks
// and replays with the walk at every step. Setting this runs the walk at
// every step from the start (the baseline the fast form is tested against).
inline bool& check_occurrences_at_every_step = cells.check_occurrences_at_every_step;
// While the unifier runs its fast form, an occur-check walk deeper than any
// path of the graph (a cycle) raises this instead of walking on.
struct occur_walk_too_deep {};
inline bool& occur_walk_in_fast_unification = cells.occur_walk_in_fast_unification;

// --- Unification.

inline univar_pairing& universal_pairs = cells.universal_pairs;

void unify_types_fresh(Env::env env, type_expr* t1, type_expr* t2);
void unify_types(Env::env env, type_expr* t1, type_expr* t2);
// unify_types where T1 was just built: FIRST is the id of the first node made
// for it, and no node made before FIRST reaches one made since (an instance
// of a declaration's type, taken since, qualifies). The check for cycles
// after the fast form then skips the older nodes, so that unifying a fresh
// instance with a large older type costs what the instance costs.
void unify_fresh_instance(Env::env env, type_expr* t1, type_expr* t2, int first);
void unify_types_with_pairs(Env::env env, type_expr* t1, type_expr* t2,
                            const univar_pairing& pairing);
void unify_variable(Env::env env, type_expr* t1, type_expr* t2);
// unify_variable(env, var, ty) for a variable VAR that nothing refers to
// (one just made, at the level to lower TY to). The unification then only
// lowers TY's levels, and when the lowering can neither expand nor fail,
// that is all this does: no snapshot, no occur check, and VAR stays an
// unlinked variable that nobody reads. Otherwise it unifies.
void unify_fresh_variable(Env::env env, type_expr* var, type_expr* ty);
std::pair<type_expr*, type_expr*> split_function_type(Env::env env, type_expr* t,
                                                      const label& l);
type_expr* find_method_field(Env::env env, const std::string& name, Asttypes::private_flag priv,
                             type_expr* t);
type_expr* find_method_type(Env::env env, const std::string& name, Asttypes::private_flag priv,
                            type_expr* t);
void check_method_type(Env::env env, const std::string& name, Asttypes::private_flag priv,
                       type_expr* t);
std::pair<Ident::t*, type_expr*> find_or_add_self_method(Env::env env, const std::string& name,
                                                        Asttypes::private_flag priv,
                                                        self_meths* methods, type_expr* t);
trace expand_trace(Env::env env, const trace& tr);

// The steps of the unifier (they raise Unify with unexpanded traces).
void unify_nodes(Env::env env, type_expr* t1, type_expr* t2);
void unify_expanding(Env::env env, type_expr* t1, type_expr* t2);
void unify_structures(Env::env env, type_expr* t1, type_expr* t1x, type_expr* t2,
                      type_expr* t2x);
void unify_type_lists(Env::env env, const type_list& l1, const type_list& l2);
bool has_memoized_expansion_in(const Path::t* p, const abbrev_memo* m);
// Most memos are empty: that answer is inline.
inline bool has_memoized_expansion(const Path::t* p, const abbrev_memo* m) {
  return m->tag != memo_tag::Mnil && has_memoized_expansion_in(p, m);
}
void unify_universal_variables(type_expr* u1, type_expr* u2, const univar_pairing& pairing);
void check_universal_variables(Env::env env, type_expr* t);
node_set universal_variable_family(const univar_pairing& pairing, const type_list& vs);
bool universal_variables_escape(Env::env env, const univar_pairing& pairing, const type_list& vs,
                                type_expr* t);
void enter_polymorphic_pair(Env::env env, type_expr* b1, const type_list& vs1, type_expr* b2,
                            const type_list& vs2,
                            const std::function<void(type_expr*, type_expr*)>& f);

// --- Unification of object fields and variant rows.

void unify_object_fields(Env::env env, type_expr* t1, type_expr* t2);
void unify_field_kinds(const field_kind* k1, const field_kind* k2);
void unify_rows(Env::env env, const row_desc* row1, const row_desc* row2);
void unify_row_fields(Env::env env, bool fixed1, bool fixed2, const label& l,
                      const row_field* f1, const row_field* f2);
type_expr* make_dummy_variant(const row_field_list& fields, bool closed);


// ===========================================================================
// Instance tests, equality up to renaming, class type matching, subtyping,
// normalisation and non-dependent copies. (Kept as one section at the end.)

}  // namespace Ctype
namespace Longident {
struct t;
}
namespace Ctype {

// --- Instance test and equality up to renaming.
//
// The walks mirror the unifier case by case and raise Unify with a trace
// (pairs prepended at each level); their entry points answer yes or no.

// The exception Ctype.Etype (named apart from the module Etype): raised by
// the instance walk on two constrained or two overloaded types;
// scheme_is_more_general then compares the two whole schemes.
struct Etype_exn : std::exception {
  const char* what() const noexcept override { return "Ctype.Etype"; }
};

pair_set new_pair_set(int32_t initial_size);
// The renaming of equality: (variable of the first side, variable of the
// second side) pairs, with an index by the first side. The index is rebuilt
// from the pairs' representatives at the start of every exported equality
// test (a walk links no variable, so it stays right during one).
struct renaming {
  std::vector<type_pair> pairs;  // oldest first
  std::unordered_map<type_expr*, type_expr*> index;
};

bool scheme_is_more_general(Env::env env, bool inst_nongen, type_expr* pattern,
                            type_expr* subject);
void moregen_types(bool inst_nongen, pair_set& pairs, Env::env env, type_expr* t1,
                   type_expr* t2);
void moregen_types_fresh(bool inst_nongen, pair_set& pairs, Env::env env, type_expr* t1,
                         type_expr* t2);
void moregen_field_kinds(const field_kind* k1, const field_kind* k2);
bool matches_by_unification(Env::env env, type_expr* t, type_expr* t2);
type_list rigidify_type(type_expr* t);
bool all_distinct_variables(Env::env env, const type_list& vars);
bool types_equal(Env::env env, bool rename, const type_list& l1, const type_list& l2);
void equal_types_renaming(bool rename, pair_set& pairs, renaming& ren, Env::env env,
                          type_expr* t1, type_expr* t2);
void equal_types_fresh(bool rename, pair_set& pairs, renaming& ren, Env::env env,
                       type_expr* t1, type_expr* t2);
void normalize_renaming(renaming& ren);

// --- Class type matching: every discrepancy, as data, in a fixed order.

enum class class_match_failure_tag {
  CM_Virtual_class,
  CM_Parameter_arity_mismatch,
  CM_Type_parameter_mismatch,
  CM_Class_type_mismatch,
  CM_Parameter_mismatch,
  CM_Val_type_mismatch,
  CM_Meth_type_mismatch,
  CM_Non_mutable_value,
  CM_Non_concrete_value,
  CM_Missing_value,
  CM_Missing_method,
  CM_Hide_public,
  CM_Hide_virtual,
  CM_Public_method,
  CM_Private_method,
  CM_Virtual_method
};
struct class_match_failure {
  explicit class_match_failure(class_match_failure_tag t) : tag(t) {}
  class_match_failure_tag tag;
  int n1 = 0, n2 = 0;                  // CM_Parameter_arity_mismatch
  trace tr;                            // the expanded trace of the *_mismatch kinds
  const class_type* c1 = nullptr;      // CM_Class_type_mismatch (pattern)
  const class_type* c2 = nullptr;      // CM_Class_type_mismatch (subject)
  std::string kind;                    // CM_Hide_virtual: "method" or "instance variable"
  std::string name;                    // the method or instance variable
};
using class_match_failures = std::vector<class_match_failure>;

class_match_failures class_type_mismatches(Env::env env, const class_type* pattern,
                                           const class_type* subject);
class_match_failures class_declaration_mismatches(Env::env env, const type_list& pattern_params,
                                                  const class_type* pattern_type,
                                                  const type_list& subject_params,
                                                  const class_type* subject_type);

// --- Subtyping for coercions.

// The subtyping trace (outermost first, expanded) and the tail of the
// unification trace of the failing constraint.
struct Subtype : std::exception {
  trace tr1, tr2;
  Subtype(trace a, trace b) : tr1(std::move(a)), tr2(std::move(b)) {}
  const char* what() const noexcept override { return "Ctype.Subtype"; }
};

enum class change { Unchanged, Equiv, Changed };

inline bool& largest_supertype_warning = cells.largest_supertype_warning;

// The largest supertype usable in a coercion and the warning flag. A type
// given by a path alone (Tpath) has no supertype to widen to: it raises
// Unify [(ty, the node)], which the coercion reports as its own failure.
std::pair<type_expr*, bool> largest_supertype(Env::env env, type_expr* ty);
// Collects the constraints under which t1 is a subtype of t2 and returns
// their enforcement; both raise Subtype.
std::function<void()> subtype_constraints(Env::env env, type_expr* t1, type_expr* t2);
std::pair<const type_declaration*, type_expr*> find_class_type_abbreviation(Env::env env,
                                                                            const Path::t* p);
// The long identifier of a path, PREFIX put before its last component.
const Longident::t* longident_of_path(const std::string& prefix, const Path::t* p);

// --- Normalisation, non-dependent copies and small services on types.

void normalize_type_rec(Env::env env, type_expr* ty);
void normalize_type_graph(Env::env env, type_expr* ty);
bool abbreviation_is_cyclic(Env::env env, Ident::t* id, type_expr* ty);
int function_type_arity(type_expr* ty);
type_expr* fresh_head_copy(type_expr* ty);
type_expr* unalias_object_fields(type_expr* chain);
type_expr* fold_into_abbreviation(Ident::t* id, const type_list& args, type_expr* ty);
void unify_conjunctive_variant_types(Env::env env, const type_list& params);
// Copies that no longer mention ID, or Not_found; the input is unchanged
// either way.
type_expr* type_without_ident(Env::env env, const Ident::t* id, type_expr* ty);
const type_declaration* type_declaration_without_ident(Env::env env, const Ident::t* mid,
                                                       Ident::t* id, bool covariant,
                                                       const type_declaration* decl);
class_declaration* class_declaration_without_ident(Env::env env, const Ident::t* id,
                                                   const class_declaration* decl);
const cltype_declaration* class_type_declaration_without_ident(Env::env env,
                                                               const Ident::t* id,
                                                               const cltype_declaration* decl);

}  // namespace Ctype
