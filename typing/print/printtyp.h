// Printing of types: the type graph to the out-tree, printed through the
// hooks of Oprint. Every text of the compilers that shows a type, a
// declaration or a signature goes this way.
//
// How it works. Printing a type is two passes over its graph. Marking
// (mark_shared_nodes) walks the graph from the root and records the nodes
// that must carry a name: a node met again on its own path (a cycle), an
// open object or non-static variant row met twice, and the variables bound
// by a polymorphic method type. Conversion (out_tree_of_type) then builds the
// out-tree, naming variables in order of first appearance ('a ... 'z, a1,
// b1, ...) and writing each marked node once as "... as 'n" and later as 'n.
// Objects and rows are named through their proxy (the row variable of an
// open one). When a scheme is printed, a variable that is not generalised
// carries the weak mark ('_a).
//
// Names, marks and the list of delayed (universally bound) variables live
// from one reset to the next: print_type and print_scheme_unmarked reset
// nothing, print_type_scheme, out_tree_of_type_scheme and every declaration
// and class conversion reset names and marks first, and
// print_type_scheme_keep_names resets the names alone when asked. A message
// that prints several related types resets once, marks all of them and
// prints each with print_type, so that a shared variable keeps its name.
//
// Two environment switches, read once at start-up, decorate new names for
// debugging: "WENDLE_VAR_ID" appends the node's id, "WENDLE_VAR_LEVEL" then
// "@" and its level.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "parsing/longident.h"
#include "typing/print/outcometree.h"
#include "typing/types/types.h"

namespace Format {
class formatter;
}

namespace Printtyp {

using namespace Types;

// Operations of the type algebra that printing uses. The algebra sits above
// printing in the module order, so its start-up (Typing::init_modules)
// stores its own operations here; nothing prints a type before that.
struct algebra_hooks {
  // Normalises a graph before it is marked (absent tags removed, fields
  // sorted, rows compressed), in the empty environment, and clears the marks
  // it leaves.
  void (*normalize_type_graph)(type_expr* ty);
  // A new node with the head of t (objects and rows with a fresh rest), so
  // that a type and its expansion do not print as aliases of each other.
  type_expr* (*fresh_head_copy)(type_expr* t);
  // Whether the node n occurs anywhere in ty, objects and variants included.
  bool (*occurs_in)(type_expr* n, type_expr* ty);
};
extern algebra_hooks algebra;

// Module start-up: reads the two switches, makes the identifier Pervasives
// and connects the debug printers of Gdebug.
void init();

// The print-labels cell: labels of non-optional arguments are printed while
// it is true (the trace printer clears it).
extern bool print_labels;

void print_longident(Format::formatter& ppf, const Longident::t* lid);
void print_ident(Format::formatter& ppf, const Ident::t* id);
const Outcometree::out_ident* tree_of_path(const Path::t* p);
void print_path(Format::formatter& ppf, const Path::t* p);
void print_raw_type(Format::formatter& ppf, type_expr* ty);

void reset_variable_names();
void clear_variable_names();
void mark_shared_nodes(type_expr* ty);
void reset_and_mark(type_expr* ty);
void reset_and_mark_list(const type_list& tys);
// "'%s%s": the weak mark when it applies, then the name of the node.
void print_variable_name(Format::formatter& ppf, bool weak, type_expr* ty);

const Outcometree::out_type* out_tree_of_type(bool scheme, type_expr* ty);
const Outcometree::out_type* out_tree_of_type_scheme(type_expr* ty);
void print_type(Format::formatter& ppf, type_expr* ty);
void print_scheme_unmarked(Format::formatter& ppf, type_expr* ty);
void print_type_scheme(Format::formatter& ppf, type_expr* ty);
void print_type_scheme_keep_names(Format::formatter& ppf, type_expr* ty, bool clear_names = true);

const Outcometree::out_sig_item* tree_of_value_description(const Ident::t* id,
                                                           const value_description* d);
void print_value_description(const Ident::t* id, Format::formatter& ppf,
                             const value_description* d);
const Outcometree::out_sig_item* tree_of_type_declaration(const Ident::t* id,
                                                          const type_declaration* d,
                                                          rec_status rs);
void print_type_declaration(const Ident::t* id, Format::formatter& ppf,
                            const type_declaration* d);
const Outcometree::out_sig_item* tree_of_exception_declaration(const Ident::t* id,
                                                               const exception_declaration* d);
void print_exception_declaration(const Ident::t* id, Format::formatter& ppf,
                                 const exception_declaration* d);

const Outcometree::out_module_type* tree_of_module_type(const module_type* mty);
const Outcometree::out_sig_item* tree_of_module(const Ident::t* id, const module_type* mty,
                                                rec_status rs);
void print_module_type(Format::formatter& ppf, const module_type* mty);
const Outcometree::out_sig_item* tree_of_modtype_declaration(const Ident::t* id,
                                                             const modtype_declaration* d);
void print_modtype_declaration(const Ident::t* id, Format::formatter& ppf,
                               const modtype_declaration* d);
Outcometree::out_signature tree_of_signature(const signature& sg);
void print_signature(Format::formatter& ppf, const signature& sg);

void print_class_type(Format::formatter& ppf, const class_type* cty);
const Outcometree::out_sig_item* tree_of_class_declaration(const Ident::t* id,
                                                           const class_declaration* d,
                                                           rec_status rs);
void print_class_declaration(const Ident::t* id, Format::formatter& ppf,
                             const class_declaration* d);
const Outcometree::out_sig_item* tree_of_class_type_declaration(const Ident::t* id,
                                                                const cltype_declaration* d,
                                                                rec_status rs);
void print_class_type_declaration(const Ident::t* id, Format::formatter& ppf,
                                  const cltype_declaration* d);

// ---------------------------------------------------------------- traces
//
// A trace (as Ctype::Unify and Ctype::Subtype carry it) is read two pairs at
// a time: (t1, t1') and (t2, t2') are the two sides of one clash, each as met
// and as expanded, outermost clash first. The messages below print the first
// clash in full, the nested clashes whose types were expanded, and a line of
// explanation for the deepest clash that has a typical cause. Each message
// resets the variable names once, so its types share one naming.

using type_pair = std::pair<type_expr*, type_expr*>;
using type_trace = std::vector<type_pair>;
// A caller's text ("This expression has type", ...).
using text_printer = std::function<void(Format::formatter&)>;

void print_type_expansion(type_expr* t, Format::formatter& ppf, type_expr* expansion);
// The expansion with a variant's name hidden; both sides marked for sharing.
type_pair prepare_type_expansion(const type_pair& p);
// The same node, or a copy of a named variant without its name.
type_expr* hide_row_name(type_expr* t);
// The groups in which something was expanded (a last odd pair dropped).
type_trace drop_unexpanded_pairs(const type_trace& tr);
void print_trace_pairs(bool first, const std::string& txt, Format::formatter& ppf,
                       const type_trace& tr);
void print_trace(bool first, const std::string& txt, Format::formatter& ppf, const type_trace& tr);
// The expansions of the deepest clash that has an explanation.
std::optional<type_pair> find_explained_pair(bool unif, const type_trace& tr);
void print_explanation(bool unif, type_expr* t3, type_expr* t4, Format::formatter& ppf);
void print_unification_error(bool unif, const type_trace& tr, const text_printer& txt1,
                             Format::formatter& ppf, const text_printer& txt2);
void print_unify_error(Format::formatter& ppf, const type_trace& tr, const text_printer& txt1,
                       const text_printer& txt2);
void print_subtyping_error(Format::formatter& ppf, const type_trace& tr1, const std::string& txt1,
                           const type_trace& tr2);

}  // namespace Printtyp
