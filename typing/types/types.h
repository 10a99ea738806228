// The data model of the type checker: the mutable graph of type expressions
// and every declaration, module type, class type and signature built on it.
//
// A type node (type_expr) is a shared, mutable object: its description is an
// immutable value (type_desc) that the node points to, so overwriting a node
// (linking, substitution marks, the undo log) is one pointer store and saving
// the old description is one pointer copy. A description is carved to the
// size its constructor needs, in one of five layers derived from a common
// base that holds the tag, and read through tag-checked accessors (see "Type
// nodes" below). Constant descriptions (Tvar, Tnil, Tunivar) are shared
// singletons. The mutable cells of the model (memo cells, field-kind cells,
// row-field links, commutation links, object-name cells) are separate small
// objects compared by address.
//
// Options are nullable pointers. The enum orders below are the constructor
// orders of the ".zvi" format; the marshalled tags are derived from them.
// Everything is allocated in the compilation arena and never freed.
#pragma once

#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/check.h"
#include "parsing/asttypes.h"
#include "typing/types/arena.h"
#include "typing/types/ident.h"
#include "typing/types/path.h"
#include "typing/types/primitive.h"
#include "typing/types/row_fields.h"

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

// A description is an object of the smallest layer that holds its
// constructor's fields: the layers below are each a base of the next, all on
// the common base type_desc, which holds the tag. A link (unification makes
// one for every variable it binds) takes 8 bytes, a constructed type 28, an
// arrow 56; the shared Tvar, Tnil and Tunivar hold their tag alone.
//
// Every reader holds a `const type_desc*` and reads a field through the
// accessor of its name (`d->tag()`, `d->t1()`, `d->args()`, ...). An
// accessor converts to the layer that declares the field, which is a real
// base of the description read, since the field is read only under a tag
// whose layer has it; a checked build (VIRLA_CHECK) tests that tag. No
// description is ever read through a type it does not have.
struct type_desc {
  type_desc(const type_desc&) = delete;
  type_desc& operator=(const type_desc&) = delete;

  desc_tag tag() const { return tag_; }
  // target_desc: Tarrow arg; Tobject fields; Tfield type; Tlink/Tsubst
  // target; Tpoly/Tkonst body.
  type_expr* t1() const;
  // payload_desc, one word whose meaning the tag gives.
  memo_cell* memo() const;            // Tconstr
  const commutable* commu() const;    // Tarrow
  name_cell* oname() const;           // Tobject
  const field_kind* kind() const;     // Tfield
  const row_desc* row() const;        // Tvariant
  const konstraint* konst() const;    // Tkonst
  const overload_desc* over() const;  // Toverload
  // list_desc.
  const Path::t* path() const;        // Tconstr, Tpath
  const type_list& args() const;      // Ttuple, Tconstr args, Tpoly universal vars
  // full_desc.
  type_expr* t2() const;              // Tarrow result; Tfield rest
  const label& name() const;          // Tarrow: label; Tfield: method name

 protected:
  explicit constexpr type_desc(desc_tag t) : tag_(t) {}

 private:
  // Whether the tag is one of TAGS (a mask of 1 << tag).
  bool tag_in(unsigned tags) const { return (tags >> static_cast<unsigned>(tag_)) & 1u; }
  template <class Layer, unsigned Tags>
  const Layer& layer(const char* field) const;
  desc_tag tag_;
};

// Tvar, Tnil, Tunivar: the tag alone.
struct constant_desc : type_desc {
  explicit constexpr constant_desc(desc_tag t) : type_desc(t) {}
};

// Tlink, Tsubst.
struct target_desc : type_desc {
  explicit constexpr target_desc(desc_tag t) : type_desc(t) {}
  type_expr* t1 = nullptr;
};

// Tobject, Tvariant, Tkonst, Toverload. The payload fields that only one
// constructor uses share one word: the tag says which of them is set.
struct payload_desc : target_desc {
  explicit payload_desc(desc_tag t) : target_desc(t) {}
  union {
    memo_cell* memo = nullptr;
    const commutable* commu;
    name_cell* oname;
    const field_kind* kind;
    const row_desc* row;
    const konstraint* konst;
    const overload_desc* over;
  };
};

// Ttuple, Tconstr, Tpoly, Tpath.
struct list_desc : payload_desc {
  explicit list_desc(desc_tag t) : payload_desc(t) {}
  const Path::t* path = nullptr;
  type_list args;
};

// Tarrow, Tfield. Each field is stored once (value-initialising the whole
// description would clear it all first).
struct full_desc : list_desc {
  explicit full_desc(desc_tag t) : list_desc(t) {}
  type_expr* t2 = nullptr;
  label name;
};

namespace detail {
constexpr unsigned tag_mask(std::initializer_list<desc_tag> tags) {
  unsigned m = 0;
  for (desc_tag t : tags) m |= 1u << static_cast<unsigned>(t);
  return m;
}
// The tags whose descriptions are objects of each layer or of a layer
// derived from it.
inline constexpr unsigned full_tags = tag_mask({desc_tag::Tarrow, desc_tag::Tfield});
inline constexpr unsigned list_tags =
    full_tags | tag_mask({desc_tag::Ttuple, desc_tag::Tconstr, desc_tag::Tpoly, desc_tag::Tpath});
inline constexpr unsigned payload_tags =
    list_tags | tag_mask({desc_tag::Tobject, desc_tag::Tvariant, desc_tag::Tkonst, desc_tag::Toverload});
inline constexpr unsigned target_tags = payload_tags | tag_mask({desc_tag::Tlink, desc_tag::Tsubst});
template <class Layer>
constexpr unsigned layer_tags() {
  if constexpr (std::is_same_v<Layer, full_desc>) return full_tags;
  if constexpr (std::is_same_v<Layer, list_desc>) return list_tags;
  if constexpr (std::is_same_v<Layer, payload_desc>) return payload_tags;
  return target_tags;
}

// A description of the layer SHAPE, carved to the layer's size.
template <class Shape>
Shape* carve(desc_tag tag) {
  return new (Arena::allocate(sizeof(Shape), alignof(Shape))) Shape(tag);
}
}  // namespace detail

// The description as an object of LAYER, for reading FIELD, which the
// constructors of TAGS set; each such tag's description has LAYER for a base.
template <class Layer, unsigned Tags>
const Layer& type_desc::layer([[maybe_unused]] const char* field) const {
  static_assert((Tags & ~detail::layer_tags<Layer>()) == 0, "a field read under a tag whose layer lacks it");
  VIRLA_CHECK(tag_in(Tags), field);
  return *static_cast<const Layer*>(this);
}

inline type_expr* type_desc::t1() const {
  constexpr unsigned tags = detail::tag_mask({desc_tag::Tarrow, desc_tag::Tobject, desc_tag::Tfield, desc_tag::Tlink,
                                              desc_tag::Tsubst, desc_tag::Tpoly, desc_tag::Tkonst});
  return layer<target_desc, tags>("Types.type_desc.t1 read under a tag without it").t1;
}
inline memo_cell* type_desc::memo() const {
  return layer<payload_desc, detail::tag_mask({desc_tag::Tconstr})>("Types.type_desc.memo read under a tag without it").memo;
}
inline const commutable* type_desc::commu() const {
  return layer<payload_desc, detail::tag_mask({desc_tag::Tarrow})>("Types.type_desc.commu read under a tag without it").commu;
}
inline name_cell* type_desc::oname() const {
  return layer<payload_desc, detail::tag_mask({desc_tag::Tobject})>("Types.type_desc.oname read under a tag without it").oname;
}
inline const field_kind* type_desc::kind() const {
  return layer<payload_desc, detail::tag_mask({desc_tag::Tfield})>("Types.type_desc.kind read under a tag without it").kind;
}
inline const row_desc* type_desc::row() const {
  return layer<payload_desc, detail::tag_mask({desc_tag::Tvariant})>("Types.type_desc.row read under a tag without it").row;
}
inline const konstraint* type_desc::konst() const {
  return layer<payload_desc, detail::tag_mask({desc_tag::Tkonst})>("Types.type_desc.konst read under a tag without it").konst;
}
inline const overload_desc* type_desc::over() const {
  return layer<payload_desc, detail::tag_mask({desc_tag::Toverload})>("Types.type_desc.over read under a tag without it").over;
}
inline const Path::t* type_desc::path() const {
  return layer<list_desc, detail::tag_mask({desc_tag::Tconstr, desc_tag::Tpath})>("Types.type_desc.path read under a tag without it").path;
}
inline const type_list& type_desc::args() const {
  constexpr unsigned tags = detail::tag_mask({desc_tag::Ttuple, desc_tag::Tconstr, desc_tag::Tpoly});
  return layer<list_desc, tags>("Types.type_desc.args read under a tag without it").args;
}
inline type_expr* type_desc::t2() const {
  return layer<full_desc, detail::full_tags>("Types.type_desc.t2 read under a tag without it").t2;
}
inline const label& type_desc::name() const {
  return layer<full_desc, detail::full_tags>("Types.type_desc.name read under a tag without it").name;
}

struct type_expr {
  const type_desc* desc;
  int level;
  int id;
};

// Description constructors. The shared descriptions of a variable and of
// the empty row are inline: every fresh variable takes one.
inline const type_desc* Tvar() {
  static constexpr constant_desc d{desc_tag::Tvar};
  return &d;
}
inline const type_desc* Tnil() {
  static constexpr constant_desc d{desc_tag::Tnil};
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
  full_desc* d = detail::carve<full_desc>(desc_tag::Tarrow);
  d->name = std::move(l);
  d->t1 = arg;
  d->t2 = res;
  d->commu = c;
  return d;
}
inline const type_desc* Ttuple(type_list l) {
  list_desc* d = detail::carve<list_desc>(desc_tag::Ttuple);
  d->args = std::move(l);
  return d;
}
inline const type_desc* Tconstr(const Path::t* p, type_list args, memo_cell* memo) {
  list_desc* d = detail::carve<list_desc>(desc_tag::Tconstr);
  d->path = p;
  d->args = std::move(args);
  d->memo = memo;
  return d;
}
const type_desc* Tobject(type_expr* fields, name_cell* name);
const type_desc* Tfield(label name, const field_kind* k, type_expr* ty, type_expr* rest);
// Every unification makes links: inline.
inline const type_desc* Tlink(type_expr* t) {
  target_desc* d = detail::carve<target_desc>(desc_tag::Tlink);
  d->t1 = t;
  return d;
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
