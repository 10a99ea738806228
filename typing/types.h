// The data model of the type checker: the mutable graph of type expressions
// and every declaration, module type, class type and signature built on it.
//
// A type node (type_expr) is a shared, mutable object: its description is an
// immutable value (type_desc) that the node points to, so overwriting a node
// (linking, substitution marks, the undo log) is one pointer store and saving
// the old description is one pointer copy. Constant descriptions (Tvar, Tnil,
// Tunivar) are shared singletons. The mutable cells of the model (memo cells,
// field-kind cells, row-field links, commutation links, object-name cells)
// are separate small objects compared by address.
//
// Options are nullable pointers. The enum orders below are the constructor
// orders of the ".zvi" format; the marshalled tags are derived from them.
// Everything is allocated in the compilation arena and never freed.
#pragma once

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "parsing/asttypes.h"
#include "typing/arena.h"
#include "typing/ident.h"
#include "typing/path.h"
#include "typing/primitive.h"

namespace Types {

struct type_expr;
struct type_desc;
// Argument lists are made with nearly every description, so their storage
// comes from the arena too (see Arena::allocator): a list is one bump, and
// it lives as long as the nodes it names.
using type_list = std::vector<type_expr*, Arena::allocator<type_expr*>>;
using label = std::string;

// ---------------------------------------------------------------------------
// Small variants with cells.

enum class commutable_tag { Cok, Cunknown, Clink };
struct commutable;
struct commutable_cell {
  const commutable* contents;
};
struct commutable {
  commutable_tag tag;
  commutable_cell* cell;  // Clink
};
const commutable* Cok();
const commutable* Cunknown();
const commutable* Clink(commutable_cell* cell);
commutable_cell* new_commutable_cell(const commutable* c);

enum class field_kind_tag { Fvar, Fpresent, Fabsent };
struct field_kind;
struct field_kind_cell {
  const field_kind* contents;  // nullptr: undecided
};
struct field_kind {
  field_kind_tag tag;
  field_kind_cell* cell;  // Fvar
};
const field_kind* Fpresent();
const field_kind* Fabsent();
const field_kind* Fvar(field_kind_cell* cell);
field_kind_cell* new_field_kind_cell();

enum class memo_tag { Mnil, Mcons, Mlink };
struct abbrev_memo;
struct memo_cell {
  const abbrev_memo* contents;
};
struct abbrev_memo {
  memo_tag tag;
  const Path::t* path;     // Mcons
  type_expr* abbrev;       // Mcons
  type_expr* expansion;    // Mcons
  const abbrev_memo* rest; // Mcons
  memo_cell* link;         // Mlink
};
inline const abbrev_memo* Mnil() {
  static const abbrev_memo m{memo_tag::Mnil, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &m;
}
const abbrev_memo* Mcons(const Path::t* p, type_expr* abbrev, type_expr* expansion,
                         const abbrev_memo* rest);
const abbrev_memo* Mlink(memo_cell* cell);
// A cell holding Mnil; every constructed type takes one, inline.
inline memo_cell* new_memo_cell() { return Arena::make<memo_cell>(memo_cell{Mnil()}); }

// (Path.t * type_expr list): the name of an object or variant type.
struct type_name {
  const Path::t* path;
  type_list args;
};
const type_name* make_type_name(const Path::t* p, type_list args);
struct name_cell {
  const type_name* contents;  // nullptr: no name
};
name_cell* new_name_cell(const type_name* n);

enum class row_field_tag { Rpresent, Reither, Rabsent };
struct row_field;
struct row_field_cell {
  const row_field* contents;  // nullptr: not decided
};
struct row_field {
  row_field_tag tag;
  type_expr* arg;         // Rpresent: the argument type, nullptr for a constant tag
  bool constant;          // Reither: the constant form is allowed
  type_list args;         // Reither: argument types that must agree
  bool matching;          // Reither
  row_field_cell* cell;   // Reither
};
const row_field* Rpresent(type_expr* arg);
const row_field* Reither(bool constant, type_list args, bool matching, row_field_cell* cell);
const row_field* Rabsent();
row_field_cell* new_row_field_cell();

using row_field_list = std::vector<std::pair<label, const row_field*>>;

struct row_desc {
  row_field_list row_fields;
  type_expr* row_more;
  bool row_closed;
  bool row_fixed;
  const type_name* row_name;  // nullptr: none
};
const row_desc* make_row(row_field_list fields, type_expr* more, bool closed, bool fixed,
                         const type_name* name);

struct konst_elem {
  type_expr* ktype;
  type_expr* kdepend;  // nullptr: none
};
using konstraint = std::vector<konst_elem>;
struct kset {
  konstraint contents;
};

struct overload_desc {
  type_expr* over_aunif;
  type_list over_cases;
};

// ---------------------------------------------------------------------------
// Type nodes.

enum class desc_tag {
  Tvar, Tarrow, Ttuple, Tconstr, Tobject, Tfield, Tnil, Tlink, Tsubst,
  Tvariant, Tunivar, Tpoly, Tkonst, Toverload, Tpath
};

// The payload fields that only one constructor uses share one word (the
// anonymous union): the tag says which of them is set, and a reader looks
// at a field only under its constructor's tag.
//
// A description is carved only as large as its constructor needs: the
// fields come in layers, each a base of the next, and a description is an
// object of the smallest layer that holds its constructor's fields, read
// through `const type_desc*` like every other. A link (unification makes one
// for every variable it binds) takes 8 bytes, a constructed type 28, an
// arrow 56. A reader therefore looks at no field outside its tag's layer (a
// sanitized build reports any such read), and since a compiler may move a
// read ahead of the tag test that guards it, the arena keeps the bytes after
// its last object mapped (Arena::chunk_slack).

// Tlink, Tsubst.
struct target_desc {
  explicit target_desc(desc_tag t) : tag(t) {}
  desc_tag tag;
  type_expr* t1 = nullptr;           // Tarrow arg; Tobject fields; Tfield type;
                                     // Tlink/Tsubst target; Tpoly/Tkonst body
};

// Tobject, Tvariant, Tkonst, Toverload.
struct payload_desc : target_desc {
  using target_desc::target_desc;
  union {
    memo_cell* memo = nullptr;       // Tconstr
    const commutable* commu;         // Tarrow
    name_cell* oname;                // Tobject
    const field_kind* kind;          // Tfield
    const row_desc* row;             // Tvariant
    const konstraint* konst;         // Tkonst
    const overload_desc* over;       // Toverload
  };
};

// Ttuple, Tconstr, Tpoly, Tpath.
struct list_desc : payload_desc {
  using payload_desc::payload_desc;
  const Path::t* path = nullptr;     // Tconstr, Tpath
  type_list args;                    // Ttuple, Tconstr args, Tpoly universal vars
};

// Tarrow, Tfield, and the shared Tvar, Tnil and Tunivar.
struct type_desc : list_desc {
  // Each field is stored once (value-initialising the whole description
  // would clear it all first).
  using list_desc::list_desc;
  type_expr* t2 = nullptr;           // Tarrow result; Tfield rest
  label name;                        // Tarrow: label; Tfield: method name
};
static_assert(sizeof(type_desc) <= Arena::chunk_slack,
              "a read past a short description must stay in its chunk");

struct type_expr {
  const type_desc* desc;
  int level;
  int id;
};

namespace detail {
// A description of the layer SHAPE (type_desc or one of its bases), carved
// to the layer's size and read as a description. A sanitized build follows
// it with the rest of a full description, poisoned, so that reading a field
// the layer lacks is reported.
template <class Shape>
Shape* carve(desc_tag tag) {
  void* p = Arena::allocate_guarded(sizeof(Shape), alignof(Shape), sizeof(type_desc) - sizeof(Shape));
  return new (p) Shape(tag);
}
inline const type_desc* as_desc(const target_desc* d) { return static_cast<const type_desc*>(d); }
}  // namespace detail

// Description constructors. The shared descriptions of a variable and of
// the empty row are inline: every fresh variable takes one.
inline const type_desc* Tvar() {
  static const type_desc d{desc_tag::Tvar};
  return &d;
}
inline const type_desc* Tnil() {
  static const type_desc d{desc_tag::Tnil};
  return &d;
}
const type_desc* Tunivar();
// Whether Tunivar has been called in this process. Every universal
// variable's description is its singleton, so while this is false no node
// of any graph is a universal variable, and the checks that look for one can
// answer at once. It is never cleared (a mark released by Arena::release_to
// leaves it set, which only costs a walk).
namespace detail {
extern bool tunivar_handed_out;
}
inline bool universal_variables_exist() { return detail::tunivar_handed_out; }
// Arrows, tuples and constructed types, which every copy makes, are inline.
inline const type_desc* Tarrow(label l, type_expr* arg, type_expr* res, const commutable* c) {
  type_desc* d = detail::carve<type_desc>(desc_tag::Tarrow);
  d->name = std::move(l);
  d->t1 = arg;
  d->t2 = res;
  d->commu = c;
  return d;
}
inline const type_desc* Ttuple(type_list l) {
  list_desc* d = detail::carve<list_desc>(desc_tag::Ttuple);
  d->args = std::move(l);
  return detail::as_desc(d);
}
inline const type_desc* Tconstr(const Path::t* p, type_list args, memo_cell* memo) {
  list_desc* d = detail::carve<list_desc>(desc_tag::Tconstr);
  d->path = p;
  d->args = std::move(args);
  d->memo = memo;
  return detail::as_desc(d);
}
const type_desc* Tobject(type_expr* fields, name_cell* name);
const type_desc* Tfield(label name, const field_kind* k, type_expr* ty, type_expr* rest);
// Every unification makes links: inline.
inline const type_desc* Tlink(type_expr* t) {
  target_desc* d = detail::carve<target_desc>(desc_tag::Tlink);
  d->t1 = t;
  return detail::as_desc(d);
}
const type_desc* Tsubst(type_expr* t);
const type_desc* Tvariant(const row_desc* row);
const type_desc* Tpoly(type_expr* body, type_list vars);
const type_desc* Tkonst(konstraint k, type_expr* body);
const type_desc* Toverload(type_expr* aunif, type_list cases);
const type_desc* Tpath(const Path::t* p);

// The type-node key: order by id difference, hash by id, physical equality.
struct type_ops {
  static int compare(const type_expr* a, const type_expr* b) { return a->id - b->id; }
  static std::size_t hash(const type_expr* t) { return static_cast<std::size_t>(t->id); }
  static bool equal(const type_expr* a, const type_expr* b) { return a == b; }
  bool operator()(const type_expr* a, const type_expr* b) const { return a->id < b->id; }
};

// ---------------------------------------------------------------------------
// Maps and sets keyed by method or variable names.

template <class V>
using string_map = std::map<std::string, V>;
using Concr = std::set<std::string>;

// ---------------------------------------------------------------------------
// Values.

enum class value_kind_tag { Val_reg, Val_prim, Val_ivar, Val_self, Val_anc, Val_unbound };

using self_meths = string_map<std::pair<Ident::t*, type_expr*>>;
using self_vars =
    string_map<std::tuple<Ident::t*, Asttypes::mutable_flag, Asttypes::virtual_flag, type_expr*>>;

struct value_kind {
  value_kind_tag tag;
  const Primitive::description* prim = nullptr;       // Val_prim
  Asttypes::mutable_flag mut = Asttypes::mutable_flag::Immutable;  // Val_ivar
  std::string name;                                   // Val_ivar, Val_self, Val_anc
  self_meths* meths = nullptr;                        // Val_self (a ref)
  self_vars* vars = nullptr;                          // Val_self (a ref)
  type_expr* self_type = nullptr;                     // Val_self
  std::vector<std::pair<std::string, Ident::t*>> anc; // Val_anc
};
const value_kind* Val_reg();
const value_kind* Val_unbound();
const value_kind* Val_prim(const Primitive::description& d);

struct value_description {
  type_expr* val_type;
  const value_kind* val_kind;
};
value_description* make_value(type_expr* ty, const value_kind* kind);

// ---------------------------------------------------------------------------
// Constructors and labels.

enum class record_representation { Record_regular, Record_float };

enum class constructor_tag_kind { Cstr_constant, Cstr_block, Cstr_exception };
struct constructor_tag {
  constructor_tag_kind kind;
  int n = 0;                     // Cstr_constant, Cstr_block
  const Path::t* path = nullptr; // Cstr_exception
};

struct constructor_description {
  type_expr* cstr_res;
  type_list cstr_args;
  int cstr_arity;
  constructor_tag cstr_tag;
  int cstr_consts;
  int cstr_nonconsts;
  Asttypes::private_flag cstr_private;
};

struct label_description;
using label_array = std::vector<const label_description*>;
struct label_description {
  type_expr* lbl_res;
  type_expr* lbl_arg;
  Asttypes::mutable_flag lbl_mut;
  int lbl_pos;
  const label_array* lbl_all;
  record_representation lbl_repres;
  Asttypes::private_flag lbl_private;
};

// ---------------------------------------------------------------------------
// Type declarations.

struct variance {
  bool co, contra, inj;
  bool operator==(const variance&) const = default;
};

enum class type_kind_tag { Type_abstract, Type_variant, Type_record };
using constructor_decl = std::pair<std::string, type_list>;
struct label_decl {
  std::string name;
  Asttypes::mutable_flag mut;
  type_expr* type;
};
struct type_kind_desc {
  type_kind_tag tag = type_kind_tag::Type_abstract;
  std::vector<constructor_decl> constructors;  // Type_variant
  std::vector<label_decl> labels;              // Type_record
  record_representation repres = record_representation::Record_regular;  // Type_record
  Asttypes::private_flag priv = Asttypes::private_flag::Public;  // variant, record
};

struct type_declaration {
  type_list type_params;
  int type_arity;
  type_kind_desc type_kind;
  type_expr* type_manifest;  // nullptr: none
  std::vector<variance> type_variance;
};

using exception_declaration = type_list;

// ---------------------------------------------------------------------------
// Classes.

struct class_signature;
enum class class_type_tag { Tcty_constr, Tcty_signature, Tcty_fun };
struct class_type {
  class_type_tag tag;
  const Path::t* path = nullptr;          // Tcty_constr
  type_list args;                         // Tcty_constr
  const class_type* body = nullptr;       // Tcty_constr expansion; Tcty_fun result
  const class_signature* sign = nullptr;  // Tcty_signature
  label lbl;                              // Tcty_fun
  type_expr* arg = nullptr;               // Tcty_fun
};

using class_vars =
    string_map<std::tuple<Asttypes::mutable_flag, Asttypes::virtual_flag, type_expr*>>;

struct class_signature {
  type_expr* cty_self;
  class_vars cty_vars;
  Concr cty_concr;
  std::vector<std::pair<const Path::t*, type_list>> cty_inher;
};

struct class_declaration {
  type_list cty_params;
  const class_type* cty_type;  // mutable
  const Path::t* cty_path;
  type_expr* cty_new;          // nullptr: none
  std::vector<std::pair<bool, bool>> cty_variance;
};

struct cltype_declaration {
  type_list clty_params;
  const class_type* clty_type;
  const Path::t* clty_path;
  std::vector<std::pair<bool, bool>> clty_variance;
};

// ---------------------------------------------------------------------------
// Modules and signatures.

enum class rec_status { Trec_not, Trec_first, Trec_next };

struct signature_item;
using signature = std::vector<signature_item>;

enum class module_type_tag { Tmty_ident, Tmty_signature, Tmty_functor };
struct module_type {
  module_type_tag tag;
  const Path::t* path = nullptr;      // Tmty_ident
  signature sig;                      // Tmty_signature
  Ident::t* param = nullptr;          // Tmty_functor
  const module_type* arg = nullptr;   // Tmty_functor
  const module_type* res = nullptr;   // Tmty_functor
};
const module_type* Tmty_ident(const Path::t* p);
const module_type* Tmty_signature(signature sg);
const module_type* Tmty_functor(Ident::t* param, const module_type* arg, const module_type* res);

enum class modtype_declaration_tag { Tmodtype_abstract, Tmodtype_manifest };
struct modtype_declaration {
  modtype_declaration_tag tag;
  const module_type* mty = nullptr;  // Tmodtype_manifest
};

enum class signature_item_tag {
  Tsig_value, Tsig_type, Tsig_exception, Tsig_module, Tsig_modtype, Tsig_class, Tsig_cltype
};

struct signature_item {
  signature_item_tag tag;
  Ident::t* id;
  value_description* val = nullptr;            // Tsig_value
  const type_declaration* type = nullptr;      // Tsig_type
  const exception_declaration* exn = nullptr;  // Tsig_exception
  const module_type* mty = nullptr;            // Tsig_module
  const modtype_declaration* mtd = nullptr;    // Tsig_modtype
  class_declaration* cls = nullptr;            // Tsig_class
  const cltype_declaration* clty = nullptr;    // Tsig_cltype
  rec_status rs = rec_status::Trec_not;        // type, module, class, class type
};

signature_item Tsig_value(Ident::t* id, value_description* d);
signature_item Tsig_type(Ident::t* id, const type_declaration* d, rec_status rs);
signature_item Tsig_exception(Ident::t* id, const exception_declaration* d);
signature_item Tsig_module(Ident::t* id, const module_type* m, rec_status rs);
signature_item Tsig_modtype(Ident::t* id, const modtype_declaration* d);
signature_item Tsig_class(Ident::t* id, class_declaration* d, rec_status rs);
signature_item Tsig_cltype(Ident::t* id, const cltype_declaration* d, rec_status rs);

}  // namespace Types
