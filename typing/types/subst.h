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
// The ".zvi" writer numbers such a copy with stand-ins instead of building
// it (stand_ins_for_saving below); the copy stays the reference it follows.
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "typing/types/arena.h"
#include "typing/types/btype.h"
#include "typing/types/pmap.h"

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

// The renamings of one kind of name, in layers, the newest first. A
// signature copy gives the renamings of its items a layer of their own,
// sorted once, so that entering a large signature costs no more than walking
// it, and a nested signature's renamings do not go into the large map of the
// enclosing one; single additions (functor parameters) go on top of the
// newest layer. A lookup asks each layer in turn, the newest first.
//
// A large layer also indexes its entries by stamp in a hash table: a lookup
// goes straight to the entries of its stamp instead of searching the sorted
// entries (a large signature's items take stamps spread among those of
// everything typed between them, so the stamps themselves are no index).
template <class V>
class renaming {
 public:
  struct entry {
    const Ident::t* key;
    V value;
  };

  renaming add(const Ident::t* k, V v) const;

  // A new layer of ENTRIES (which it reorders); of two entries for one
  // identifier the later wins.
  renaming with_layer(std::vector<entry>&& entries) const { return with_layer(entries); }
  renaming with_layer(std::vector<entry>& entries) const;

  // In line, as most lookups end at the layers' stamp ranges.
  const V* find(const Ident::t* k) const {
    for (const layer* l = top_; l; l = l->below) {
      if (const V* v = l->added.find(k)) return v;
      if (k->stamp < l->low_stamp || k->stamp > l->high_stamp) continue;
      if (const V* v = find_entry(k, l)) return v;
    }
    return nullptr;
  }

 private:
  struct layer {
    Pmap<const Ident::t*, V, ident_order> added;  // newer than the entries
    const entry* entries = nullptr;               // sorted, one per identifier
    std::size_t count = 0;
    const layer* below = nullptr;
    // The stamps of the first and the last entry.
    int low_stamp = 0, high_stamp = -1;
    // When set, an open-addressing table of slot_mask + 1 slots: each
    // stamp of the entries has a slot, found by probing from its hash, that
    // holds one more than the index of its first entry; 0 marks an empty
    // slot, which ends a probe.
    const uint32_t* stamp_slots = nullptr;
    uint32_t slot_mask = 0;
  };
  static_assert(std::is_trivially_copyable_v<entry>, "entries are copied into the arena as bytes");

  // The entry of K, whose stamp is in L's range, among L's entries.
  static const V* find_entry(const Ident::t* k, const layer* l);

  explicit renaming(const layer* l) : top_(l) {}
  const layer* top_ = nullptr;

 public:
  renaming() = default;
};

struct t {
  renaming<const Path::t*> types;
  renaming<const Path::t*> modules;
  renaming<const module_type*> modtypes;
  bool for_saving = false;
  // Every renaming added so far maps an identifier to its own name, so a
  // copy under this substitution means what the original means. Pairing a
  // signature with itself keeps it; copying a signature (fresh identifiers)
  // drops it.
  bool renames_nothing = true;
};

// The module's cells, one instance (`cells`) for the process.
struct state {
  int saved_counter = -1;  // the last id given to a node of a saved copy
  // Nesting depth of signature copies: the outermost one ends with a final
  // clean-up of the marks.
  int signature_depth = 0;
  // The renamings enter_signature gathers before they go into their layers,
  // so one set of buffers serves every nested signature.
  std::vector<renaming<const Path::t*>::entry> entered_types, entered_modules;
  std::vector<renaming<const module_type*>::entry> entered_modtypes;
};
extern state cells;

void init();

inline const t identity{};
t add_type_path(const Ident::t* id, const Path::t* p, const t& s);
t add_module_path(const Ident::t* id, const Path::t* p, const t& s);
t add_modtype_ident(const Ident::t* id, const module_type* m, const t& s);
t for_saving_copy(const t& s);
void reset_saving_ids();
// Whether applying S gives a type equal to the original: it renames no
// identifier and is not a copy for saving.
inline bool is_identity(const t& s) { return s.renames_nothing && !s.for_saving; }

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
// Takes from Ident's counter the stamps that modtype would take for M (one
// for each item of each signature in it, one for each functor parameter),
// without copying: for a caller that keeps M as it is where a copy was
// made before, so that every identifier made later keeps its stamp.
void take_stamps_of_modtype(const module_type* m);

// The steps of apply_to_signature, for a writer that walks a signature as
// its copy would. enter_signature gives every item of SG its new identifier
// (in IDS) before any item is copied, so that items referring to each other
// refer to the new identifiers, and returns the substitution that renames
// them. The items are copied between enter_signature_items and
// leave_signature_items; the outermost leave cleans up the marks.
t enter_signature(const t& s, const signature& sg, std::vector<Ident::t*>& ids);
void enter_signature_items();
void leave_signature_items();
// The copy of one item of a signature entered with enter_signature.
signature_item apply_to_item(const t& s, const signature_item& it, Ident::t* id);

// Stand-ins in place of a copy for saving (S is for saving). Each node the
// copy of TY would make is numbered as the copy numbers it, from the same
// counter and in the same order, and its original is marked (a Tsubst) with
// a stand-in: a node with the original's description and the copy's level
// and id. The copy of a stand-in is then the node of that level and id
// whose description is the stand-in's as copy_type would make it: type
// paths renamed by S, fresh memo, name and commutation cells, the
// representative of a field's kind, children replaced by their stand-ins.
// Nothing but the writer reads a stand-in's level, which it may use as a
// memo of its own once it has written the stand-in.
//
// A variant's stand-in holds the row's representative; its row variable's
// stand-in is the copy's, and the pair the copy marks the variable with
// takes its id from Btype's counter as in the copy. The answer is false when
// the types hold what the copy makes more of (a row variable met again, a
// linked undecided field, a type path that cannot be renamed): the caller
// then drops the stand-ins and copies. Either way the caller ends with
// drop_stand_ins or, once it has used them, with
// Btype::restore_copied_types. No mark may be in use at the start.
bool stand_ins_for_saving(const t& s, type_expr* ty);
// The types of D in the order of apply_to_type_declaration.
bool stand_ins_for_saving(const t& s, const type_declaration* d);
// The types of a class declaration D and of the class type declaration CT
// that follows it in a signature, in the order of their copies: the copy of
// a class keeps its marks for the class type's, so the two share nodes.
bool stand_ins_for_saving(const t& s, const class_declaration* d, const cltype_declaration* ct);
// A class type declaration of its own.
bool stand_ins_for_saving(const t& s, const cltype_declaration* d);
// Takes the marks off and gives the saving ids and Btype's node counter
// back the values they had before the stand-ins were made.
void drop_stand_ins(int saved_counter, int node_counter);
const modtype_declaration* apply_to_modtype_declaration(const t& s,
                                                        const modtype_declaration* d);

}  // namespace Subst
