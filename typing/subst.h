// Substitutions: renaming identifiers inside types, declarations, signatures
// and module types.
//
// A copy marks each visited node with a Tsubst forwarding link to its copy,
// so shared and cyclic graphs are copied with their sharing; the overwritten
// descriptions go on the save list of Btype and are put back by
// restore_copied_types, which also gives the marks back to their pool
// (Btype::copy_mark). Each declaration is one copy pass that cleans up
// after itself; in the for-saving mode a class declaration keeps its marks
// so that the class type declaration that follows shares its nodes, and the
// outermost signature copy ends with a final clean-up so that no mark
// survives in the live graph whatever the signature holds.
//
// In the for-saving mode every node reached (variables included) is replaced
// by a node with a negative id from a separate counter (-2, -3, ...) at the
// generic level, so the saved signature shares nothing with the live graph.
#pragma once

#include "typing/btype.h"
#include "typing/pmap.h"

namespace Subst {

using namespace Types;

// The structural order of identifiers (Ident::structural_less) as a
// three-way comparison.
struct ident_order {
  int operator()(const Ident::t* a, const Ident::t* b) const {
    if (a->stamp != b->stamp) return a->stamp < b->stamp ? -1 : 1;
    if (int c = a->name.compare(b->name)) return c;
    return a->flags < b->flags ? -1 : a->flags > b->flags ? 1 : 0;
  }
};

struct t {
  Pmap<const Ident::t*, const Path::t*, ident_order> types;
  Pmap<const Ident::t*, const Path::t*, ident_order> modules;
  Pmap<const Ident::t*, const module_type*, ident_order> modtypes;
  bool for_saving = false;
};

// The module's cells, one instance (`cells`) for the process.
struct state {
  int saved_counter = -1;  // the last id given to a node of a saved copy
  // Nesting depth of signature copies: the outermost one ends with a final
  // clean-up of the marks.
  int signature_depth = 0;
};
extern state cells;

void init();

inline const t identity{};
t add_type_path(const Ident::t* id, const Path::t* p, const t& s);
t add_module_path(const Ident::t* id, const Path::t* p, const t& s);
t add_modtype_ident(const Ident::t* id, const module_type* m, const t& s);
t for_saving_copy(const t& s);
void reset_saving_ids();

const Path::t* module_path(const t& s, const Path::t* p);
const Path::t* type_path(const t& s, const Path::t* p);

// The copier without clean-up (callers restore with Btype).
type_expr* copy_type(const t& s, type_expr* ty);

type_expr* apply_to_type(const t& s, type_expr* ty);
const class_type* apply_to_class_type(const t& s, const class_type* c);
value_description* apply_to_value_description(const t& s, const value_description* d);
const type_declaration* apply_to_type_declaration(const t& s, const type_declaration* d);
const exception_declaration* apply_to_exception_declaration(const t& s,
                                                            const exception_declaration* d);
class_declaration* apply_to_class_declaration(const t& s, const class_declaration* d);
const cltype_declaration* apply_to_class_type_declaration(const t& s,
                                                          const cltype_declaration* d);
const module_type* modtype(const t& s, const module_type* m);
signature apply_to_signature(const t& s, const signature& sg);
const modtype_declaration* apply_to_modtype_declaration(const t& s,
                                                        const modtype_declaration* d);

}  // namespace Subst
