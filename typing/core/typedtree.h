// The typed tree: the result of type checking a unit and the input of the
// translation. Every node carries its location and the environment it was
// typed in. Nodes are allocated in the compilation arena and shared by the
// phases that read them; the tree is immutable once built, except pat_type
// and exp_type, which the typer replaces where it instantiates or
// generalises. Lists keep source order; the enums are in constructor order.
//
// The module also offers the pattern operations that the type checker and
// the translation share: one-level iteration and mapping over sub-patterns,
// the identifiers a pattern or a group of bindings binds, and renaming of
// pattern variables.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "parsing/asttypes.h"
#include "parsing/location.h"
#include "parsing/parsetree.h"
#include "typing/types/arena.h"
#include "typing/env/env.h"
#include "typing/types/types.h"

// The regular-expression library's token and type descriptions, defined by
// the code that checks regular-expression literals.
namespace Regexp {
struct token;
struct typ;
}  // namespace Regexp

namespace Typedtree {

using namespace Types;

struct pattern;
struct expression;
struct class_expr;
struct module_expr;
struct structure_item;
using structure = std::vector<const structure_item*>;

// ---------------------------------------------------------------------------
// The lists of the nodes: cases, arguments, components, fields, sub-patterns.
//
// A node_list is a handle, two words, on elements kept in the compilation
// arena like the nodes that hold it: building one calls no allocator, and a
// copy is a copy of the handle, so that a description copies as plain
// words. The elements are never destroyed (they must be trivially
// destructible). A header in front of them holds their room and how many
// are in use: a handle appends in place only when it holds all of those,
// and otherwise first copies its own elements to a new place, so that
// appending to one copy never shows in another. An element written through
// a handle is written for every copy (the typer writes none once a node
// holds its list). Growth leaves the old elements in the arena, so a list
// whose length is known is reserved first.
template <class T>
class node_list {
  static_assert(std::is_trivially_destructible_v<T>, "node_list elements are never destroyed");

 public:
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;

  node_list() = default;
  node_list(std::initializer_list<T> l) { append(l.begin(), l.end()); }
  // A copy of the elements of a contiguous range (a std::vector, a span).
  template <class R, class = std::enable_if_t<std::is_convertible_v<decltype(*std::data(std::declval<const R&>())), const T&> &&
                                              !std::is_same_v<std::decay_t<R>, node_list>>>
  node_list(const R& r) {  // NOLINT: converts implicitly, like the list it copies
    append(std::data(r), std::data(r) + std::size(r));
  }
  explicit node_list(std::size_t n) {
    reserve(n);
    while (size_ < n) push_back(T{});
  }
  node_list& operator=(std::initializer_list<T> l) {
    *this = node_list(l);
    return *this;
  }
  // The elements of a random-access range in its place.
  template <class It>
  void assign(It first, It last) {
    *this = node_list();
    append(first, last);
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* begin() { return elements(); }
  T* end() { return elements() + size_; }
  const T* begin() const { return elements(); }
  const T* end() const { return elements() + size_; }
  T& operator[](std::size_t i) { return elements()[i]; }
  const T& operator[](std::size_t i) const { return elements()[i]; }
  T& front() { return elements()[0]; }
  const T& front() const { return elements()[0]; }
  T& back() { return elements()[size_ - 1]; }
  const T& back() const { return elements()[size_ - 1]; }

  void reserve(std::size_t n) {
    if (n > room() || !owns_end()) grow_to(std::max<std::size_t>(n, size_));
  }
  void push_back(const T& x) { emplace_back(x); }
  template <class... A>
  T& emplace_back(A&&... a) {
    if (size_ == room() || !owns_end()) grow_to(size_ < 2 ? 2 : 2 * size_);
    T* x = new (elements() + size_) T(std::forward<A>(a)...);
    head()->used = ++size_;
    return *x;
  }
  void clear() { *this = node_list(); }
  friend bool operator==(const node_list& a, const node_list& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  struct header {
    std::uint32_t room;  // elements the place holds
    std::uint32_t used;  // elements some handle appended
  };
  static constexpr std::size_t header_size = alignof(T) > sizeof(header) ? alignof(T) : sizeof(header);
  T* elements() const { return static_cast<T*>(data_); }
  header* head() const { return reinterpret_cast<header*>(static_cast<char*>(data_) - header_size); }
  std::size_t room() const { return data_ ? head()->room : 0; }
  // Whether the elements past this handle's end are free to take.
  bool owns_end() const { return !data_ || head()->used == size_; }
  void grow_to(std::size_t n) {
    constexpr std::size_t align = alignof(header) > alignof(T) ? alignof(header) : alignof(T);
    char* p = static_cast<char*>(Arena::allocate(header_size + n * sizeof(T), align));
    T* fresh = reinterpret_cast<T*>(p + header_size);
    std::uninitialized_copy(begin(), end(), fresh);
    data_ = fresh;
    *head() = header{static_cast<std::uint32_t>(n), size_};
  }
  template <class It>
  void append(It first, It last) {
    if (first == last) return;
    reserve(size_ + static_cast<std::size_t>(last - first));
    size_ = static_cast<std::uint32_t>(std::uninitialized_copy(first, last, end()) - elements());
    head()->used = size_;
  }

  // Untyped, so that the lists of the forms of an expression share their
  // words as plain pointers.
  void* data_ = nullptr;
  std::uint32_t size_ = 0;
};
static_assert(std::is_trivially_copyable_v<node_list<int>>, "a node_list copies as plain words");

// ---------------------------------------------------------------------------
// Patterns.

enum class pattern_tag {
  Tpat_any, Tpat_var, Tpat_alias, Tpat_constant, Tpat_tuple, Tpat_construct, Tpat_variant,
  Tpat_record, Tpat_array, Tpat_or, Tpat_rtype
};

// (A new field is copied by Parmatch's head_shell too.)
// The fields that no two forms share are kept in one place each: only the
// field of the node's own form may be read (the others see the same
// bytes), so every reader tests the tag first, and a copy that rebuilds a
// list sets its form's list only.
struct pattern_desc {
  // Written out: the lists' union starts with its first member, the other
  // members seeing the same empty list.
  pattern_desc() noexcept {}

  pattern_tag tag = pattern_tag::Tpat_any;
  union {
    Ident::t* id = nullptr;                        // Tpat_var, Tpat_alias
    const constructor_description* cstr;           // Tpat_construct
    const row_desc* row;                           // Tpat_or (optional)
    type_expr* rtype;                              // Tpat_rtype
  };
  const pattern* sub = nullptr;                    // Tpat_alias; Tpat_or left; Tpat_variant argument
  union {
    const pattern* sub2 = nullptr;                 // Tpat_or right
    const row_desc** row_ref;                      // Tpat_variant (a reference)
  };
  union {
    node_list<const pattern*> pats = {};           // Tpat_tuple, Tpat_construct, Tpat_array
    node_list<std::pair<const label_description*, const pattern*>> fields;  // Tpat_record
    Asttypes::constant constant;                   // Tpat_constant
  };
  Asttypes::interned label;                        // Tpat_variant
};

// Location::none as a node's span (converted once).
Parsetree::src_loc no_loc();

// A node's span is the parse tree's compact one (it converts to a
// Location::t where a message needs it): the parse tree lives as long as
// the typed tree, and most nodes take their parse node's span unchanged.
struct pattern {
  pattern_desc pat_desc;
  Parsetree::src_loc pat_loc;
  type_expr* pat_type;  // mutable
  Env::env pat_env;
};

// ---------------------------------------------------------------------------
// Expressions.

enum class partial : std::uint8_t { Partial, Total };
enum class optional { Required, Optional };

struct flow;
struct flow_record_entry;
using flow_record = std::vector<std::pair<konst_elem, const flow*>>;
enum class flow_tag { Ftype, Fkonst, Foverload, Floop };
struct flow {
  flow_tag tag;
  type_expr* type = nullptr;          // Ftype
  flow_record record;                 // Fkonst
  int index = 0;                      // Foverload
  const flow* sub = nullptr;          // Foverload
  const flow** loop = nullptr;        // Floop (a reference)
};

enum class instance_info_tag { FA_none, FA_flow, FA_konst, FA_overload };
struct instance_info {
  instance_info_tag tag = instance_info_tag::FA_none;
  const flow* fl = nullptr;           // FA_flow
  const pattern* pat = nullptr;       // FA_konst, FA_overload
  konst_elem elem{nullptr, nullptr};  // FA_konst, FA_overload
  type_expr* type = nullptr;          // FA_konst, FA_overload
};

enum class meth_tag { Tmeth_name, Tmeth_val };
struct meth {
  meth_tag tag;
  std::string name;         // Tmeth_name
  Ident::t* id = nullptr;   // Tmeth_val
};

using case_list = node_list<std::pair<const pattern*, const expression*>>;
using arg_list = node_list<std::pair<const expression*, optional>>;  // nullptr: skipped

struct class_structure;

enum class expression_tag : std::uint8_t {
  Texp_ident, Texp_constant, Texp_let, Texp_function, Texp_apply, Texp_match, Texp_try,
  Texp_tuple, Texp_construct, Texp_variant, Texp_record, Texp_field, Texp_setfield,
  Texp_array, Texp_ifthenelse, Texp_sequence, Texp_while, Texp_for, Texp_when, Texp_send,
  Texp_new, Texp_instvar, Texp_setinstvar, Texp_override, Texp_letmodule, Texp_assert,
  Texp_assertfalse, Texp_assertexception, Texp_lazy, Texp_object, Texp_rtype, Texp_typedecl,
  Texp_generic, Texp_regexp
};

// The parts of the forms that ordinary code seldom has: generic
// applications, regular-expression literals and the class and object forms.
// They stay out of line, so that every other node is smaller.
struct expression_rare {
  std::vector<std::pair<type_expr*, const expression*>> generic;  // generic
  std::string text;                  // regexp: the literal
  std::vector<const Regexp::token*> tokens;  // regexp
  const Regexp::typ* rtyp = nullptr;  // regexp
  const Path::t* path2 = nullptr;    // instvar, setinstvar: the instance variable
  meth method{meth_tag::Tmeth_name, "", nullptr};  // send
  const class_declaration* cls = nullptr;  // new
  std::vector<std::pair<const Path::t*, const expression*>> overrides;  // override
  const class_structure* obj = nullptr;    // object
  const class_signature* obj_sig = nullptr;  // object
  std::vector<std::string> names;    // object: method names
};

// One record for every form; each form uses the fields named beside them.
struct expression_desc {
  // Written out: the lists' union starts with its first member, the other
  // members seeing the same empty list.
  expression_desc() noexcept {}

  // The one-byte fields first, side by side: placed between pointers, each
  // would take a word.
  expression_tag tag;
  partial part = partial::Total;     // function, match
  Asttypes::rec_flag rec = Asttypes::rec_flag::Nonrecursive;  // let
  Asttypes::direction_flag dir = Asttypes::direction_flag::Upto;  // for
  // The fields of one form each share a word: only the field of the node's
  // own form may be read (the others are not null, but the same word), so
  // every reader tests the tag first.
  union {
    const Path::t* path = nullptr;  // ident, new, typedecl; instvar/setinstvar/override: self
    Ident::t* id;                   // for, letmodule
  };
  union {
    const value_description* val = nullptr;  // ident
    // constant: the parse tree's own (out of line). The parse tree lives as
    // long as the typed tree: its arena is cleared only between compilations.
    const Asttypes::constant* constant;
    const constructor_description* cstr;  // construct
    const std::string* label;             // variant
    const label_description* lbl;         // field, setfield
    type_expr* type;                      // rtype
  };
  union {
    const instance_info* info = nullptr;  // ident (filled by overload resolution, through the
                                          // instance set that recorded the use)
    const module_expr* mod;               // letmodule
    const expression* e3;                 // ifthenelse: else (optional); for: body
    // The parts of the generic, regexp, send, new, instvar, setinstvar,
    // override and object forms.
    const expression_rare* rare;
  };
  union {
    case_list cases = {};              // let bindings; function, match, try cases
    arg_list args;                     // apply
    node_list<const expression*> exprs;  // tuple, construct, array
    node_list<std::pair<const label_description*, const expression*>> fields;  // record
  };
  const expression* e1 = nullptr;    // let/letmodule body; apply function; match, try,
                                     // field, setfield, ifthenelse, sequence, while
                                     // scrutinee or first; for start; when guard; send
                                     // object; setinstvar value; assert(...); lazy;
                                     // variant argument; record `with` source
  const expression* e2 = nullptr;    // setfield value; then; second; while body; for end;
                                     // when body
};

struct expression {
  expression_desc exp_desc;
  Parsetree::src_loc exp_loc;  // as pat_loc
  type_expr* exp_type;  // mutable
  Env::env exp_env;
  // Whether the node is non-expansive, once asked (Typecore keeps it): -1
  // before, then 0 or 1. It depends on the description alone, and a nest of
  // definitions asks it of every inner node at every level.
  mutable std::int8_t exp_nonexpansive = -1;
};

// ---------------------------------------------------------------------------
// Classes.

enum class class_field_tag { Cf_inher, Cf_val, Cf_meth, Cf_let, Cf_init };
struct class_field {
  class_field_tag tag;
  const class_expr* cl = nullptr;                         // Cf_inher
  std::vector<std::pair<std::string, Ident::t*>> vals;    // Cf_inher: instance variables
  std::vector<std::pair<std::string, Ident::t*>> meths;   // Cf_inher: methods
  std::string name;                                       // Cf_val, Cf_meth
  Ident::t* id = nullptr;                                 // Cf_val
  const expression* expr = nullptr;                       // Cf_val (optional), Cf_meth, Cf_init
  bool flag = false;                                      // Cf_val
  Asttypes::rec_flag rec = Asttypes::rec_flag::Nonrecursive;  // Cf_let
  case_list bindings;                                     // Cf_let
  std::vector<std::pair<Ident::t*, const expression*>> idents;  // Cf_let
};

struct class_structure {
  std::vector<const class_field*> cl_field;
  string_map<Ident::t*> cl_meths;
};

enum class class_expr_tag {
  Tclass_ident, Tclass_structure, Tclass_fun, Tclass_apply, Tclass_let, Tclass_constraint
};
struct class_expr_desc {
  class_expr_tag tag;
  const Path::t* path = nullptr;                    // ident
  const class_structure* str = nullptr;             // structure
  const pattern* pat = nullptr;                     // fun
  std::vector<std::pair<Ident::t*, const expression*>> idents;  // fun, let
  const class_expr* cl = nullptr;                   // fun, apply, let, constraint
  partial part = partial::Total;                    // fun
  arg_list args;                                    // apply
  Asttypes::rec_flag rec = Asttypes::rec_flag::Nonrecursive;  // let
  case_list bindings;                               // let
  std::vector<std::string> vals, meths;             // constraint
  Concr concr;                                      // constraint
};

struct class_expr {
  class_expr_desc cl_desc;
  Location::t cl_loc;
  const class_type* cl_type;
  Env::env cl_env;
};

// ---------------------------------------------------------------------------
// Modules.

enum class module_coercion_tag {
  Tcoerce_none, Tcoerce_structure, Tcoerce_functor, Tcoerce_primitive
};
struct module_coercion {
  module_coercion_tag tag;
  std::vector<std::pair<int, const module_coercion*>> fields;  // structure
  const module_coercion* arg = nullptr;                        // functor
  const module_coercion* res = nullptr;                        // functor
  const Primitive::description* prim = nullptr;                // primitive
};
const module_coercion* Tcoerce_none();

enum class module_expr_tag { Tmod_ident, Tmod_structure, Tmod_functor, Tmod_apply, Tmod_constraint };
struct module_expr_desc {
  module_expr_tag tag;
  const Path::t* path = nullptr;               // ident
  structure str;                               // structure
  Ident::t* param = nullptr;                   // functor
  const module_type* mty = nullptr;            // functor parameter type; constraint
  const module_expr* body = nullptr;           // functor body; apply functor; constraint
  const module_expr* arg = nullptr;            // apply argument
  const module_coercion* coercion = nullptr;   // apply, constraint
};

struct module_expr {
  module_expr_desc mod_desc;
  Location::t mod_loc;
  const module_type* mod_type;
  Env::env mod_env;
};

enum class structure_item_tag : std::uint8_t {
  Tstr_eval, Tstr_value, Tstr_primitive, Tstr_type, Tstr_exception, Tstr_exn_rebind,
  Tstr_module, Tstr_recmodule, Tstr_modtype, Tstr_open, Tstr_class, Tstr_cltype, Tstr_include
};
struct class_definition {
  Ident::t* id;
  int arity;
  std::vector<std::string> names;
  const class_expr* cl;
  Asttypes::virtual_flag virt;
};
// A unit has an item for every definition, so an item is small: the fields
// of one form share their words with the other forms' (as in
// expression_desc, only the fields of the item's own form may be read, so
// every reader tests the tag first), and the two one-byte fields share a
// word. The identifier of the forms that bind one stays a field of its own:
// every item may be asked for it, and it is null for the others.
struct structure_item {
  // Written out: each union starts with its first member, the others
  // seeing the same null word or empty list.
  structure_item() noexcept {}

  structure_item_tag tag = structure_item_tag::Tstr_eval;
  Asttypes::rec_flag rec = Asttypes::rec_flag::Nonrecursive;  // value
  Ident::t* id = nullptr;             // primitive, exception, exn_rebind, module, modtype
  union {
    const expression* expr = nullptr;  // eval
    const value_description* val;      // primitive
    Env::env env;                      // type: the environment it was typed in
    const exception_declaration* exn;  // exception
    const Path::t* path;               // exn_rebind, open
    const module_expr* mod;            // module, include
    const module_type* mty;            // modtype
  };
  union {
    case_list bindings = {};           // value
    const pattern* pat;                // eval
    node_list<std::pair<Ident::t*, const type_declaration*>> types;  // type
    node_list<std::pair<Ident::t*, const module_expr*>> recmodules;  // recmodule
    node_list<std::pair<Ident::t*, const cltype_declaration*>> cltypes;  // cltype
    node_list<Ident::t*> included;     // include
  };
  std::vector<class_definition> classes;  // class
};

// ---------------------------------------------------------------------------
// Pattern operations.

template <class F>
void iter_subpatterns(F&& f, const pattern_desc& d) {
  switch (d.tag) {
    case pattern_tag::Tpat_any:
    case pattern_tag::Tpat_var:
    case pattern_tag::Tpat_constant:
    case pattern_tag::Tpat_rtype:
      return;
    case pattern_tag::Tpat_alias: f(d.sub); return;
    case pattern_tag::Tpat_tuple:
    case pattern_tag::Tpat_array:
    case pattern_tag::Tpat_construct:
      for (const pattern* p : d.pats) f(p);
      return;
    case pattern_tag::Tpat_variant:
      if (d.sub) f(d.sub);
      return;
    case pattern_tag::Tpat_record:
      for (const auto& fp : d.fields) f(fp.second);
      return;
    case pattern_tag::Tpat_or:
      f(d.sub);
      f(d.sub2);
      return;
  }
}

// The description with F applied to each immediate sub-pattern (for an
// or-pattern, to the right side first).
template <class F>
pattern_desc map_subpatterns(F&& f, const pattern_desc& d) {
  pattern_desc r = d;
  switch (d.tag) {
    case pattern_tag::Tpat_any:
    case pattern_tag::Tpat_var:
    case pattern_tag::Tpat_constant:
    case pattern_tag::Tpat_rtype:
      return r;
    case pattern_tag::Tpat_alias: r.sub = f(d.sub); return r;
    case pattern_tag::Tpat_tuple:
    case pattern_tag::Tpat_array:
    case pattern_tag::Tpat_construct:
      // Fresh lists: an element written through a copied handle would show
      // in the original.
      r.pats = {};
      r.pats.reserve(d.pats.size());
      for (const pattern* p : d.pats) r.pats.push_back(f(p));
      return r;
    case pattern_tag::Tpat_variant:
      if (d.sub) r.sub = f(d.sub);
      return r;
    case pattern_tag::Tpat_record:
      r.fields = {};
      r.fields.reserve(d.fields.size());
      for (const auto& fp : d.fields) r.fields.emplace_back(fp.first, f(fp.second));
      return r;
    case pattern_tag::Tpat_or:
      r.sub2 = f(d.sub2);
      r.sub = f(d.sub);
      return r;
  }
  return r;
}

// Applies F to each identifier the pattern binds, in source order (an
// or-pattern's from its left side, since both sides bind the same names).
template <class F>
void iter_bound_idents(F&& f, const pattern* p) {
  const pattern_desc& d = p->pat_desc;
  switch (d.tag) {
    case pattern_tag::Tpat_var: f(d.id); return;
    case pattern_tag::Tpat_alias:
      iter_bound_idents(f, d.sub);
      f(d.id);
      return;
    case pattern_tag::Tpat_or: iter_bound_idents(f, d.sub); return;
    default: iter_subpatterns([&f](const pattern* s) { iter_bound_idents(f, s); }, d); return;
  }
}

// The identifiers a pattern binds, the one bound last first.
std::vector<Ident::t*> bound_idents_of_pattern(const pattern* p);
// The identifiers bound by a group of let bindings, in source order.
std::vector<Ident::t*> bound_idents_of_bindings(const case_list& bindings);
// The same, in reverse order.
std::vector<Ident::t*> bound_idents_of_patterns(const case_list& bindings);
// A copy of the pattern with its variables renamed (a variable missing from
// ENV becomes a wildcard; an alias missing from it disappears).
const pattern* rename_pattern_variables(const std::vector<std::pair<Ident::t*, Ident::t*>>& env,
                                        const pattern* p);

}  // namespace Typedtree
