// The out-tree: what the compilers show of types, values, class types,
// module types and signatures, as a small printable tree of ready-made names,
// flags and sub-trees. It knows nothing of the type graph; Printtyp builds it
// and Oprint lays it out.
//
// Each variant is a base struct holding the tag (the constructors in their
// declared order) and one derived struct per constructor with its payload;
// consumers switch on `tag` and downcast with `as<Ctor>(node)`. Trees are
// immutable once built. Nodes are allocated in the compilation arena with
// `make<Ctor>(fields...)`: printing one item builds a few dozen of them, and
// the arena makes each a pointer bump. While a scratch_scope is open, nodes
// come instead from blocks that the outermost scope, as it closes, destroys
// and empties for the next one: a printer that lays out each tree as soon as
// it is built opens one, so that a long signature never holds more than one
// item's tree. Nodes that need no destructor (the common kinds: identifiers,
// variables, constructors, arrows, tuples, value items) are carved in bulk,
// with their copied names and their argument arrays, and the scope's close
// frees them without walking them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <exception>
#include <functional>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "parsing/asttypes.h"
#include "typing/types/arena.h"

namespace Format {
class formatter;
}

namespace Outcometree {

template <class D, class B>
const D& as(const B* b) {
  return *static_cast<const D*>(b);
}

struct out_type;

namespace detail {
// The region of the scratch nodes (printtyp.cpp).
Arena::scratch_region& scratch();
// The chunk of the scratch region being carved. It is empty whenever no
// scope is open, so room found in it is room in the open region.
struct bump_chunk {
  char* cur = nullptr;
  char* end = nullptr;
};
extern bump_chunk chunk;
// Room that the current chunk cannot give: a new chunk, a large block of
// its own, or the compilation arena while no scope is open.
void* bump_elsewhere(std::size_t size, std::size_t align);
// Room for SIZE bytes that need no destructor: carved from chunks of the
// scratch region while it is open (one registration per chunk, not per
// node), from the compilation arena otherwise. Most nodes fit in the
// current chunk, which takes a few instructions inline.
[[gnu::always_inline]] inline void* bump(std::size_t size, std::size_t align) {
  if (chunk.cur) {
    auto mask = static_cast<std::uintptr_t>(align - 1);
    auto at = (reinterpret_cast<std::uintptr_t>(chunk.cur) + mask) & ~mask;
    if (at + size <= reinterpret_cast<std::uintptr_t>(chunk.end)) {
      chunk.cur = reinterpret_cast<char*>(at + size);
      return reinterpret_cast<void*>(at);
    }
  }
  return bump_elsewhere(size, align);
}
// Forgets the chunk being carved: the region is about to be reused or
// released.
inline void restart_bump() { chunk = {}; }
}  // namespace detail

// While one is open, make carves nodes from the scratch region.
class scratch_scope {
 public:
  scratch_scope() : outermost_(!detail::scratch().is_open()), scope_(detail::scratch()) {
    if (outermost_) detail::restart_bump();
  }
  // The outermost scope releases the region as it closes: its chunks go.
  ~scratch_scope() {
    if (outermost_) detail::restart_bump();
  }
  scratch_scope(const scratch_scope&) = delete;
  scratch_scope& operator=(const scratch_scope&) = delete;

 private:
  bool outermost_;
  Arena::scratch_scope scope_;
};

template <class D, class... A>
const D* make(A&&... args) {
  D* d;
  if constexpr (std::is_trivially_destructible_v<D>)
    d = new (detail::bump(sizeof(D), alignof(D))) D();
  else if (Arena::scratch_region& scratch = detail::scratch(); scratch.is_open())
    d = new (scratch.allocate(sizeof(D), alignof(D), [](void* p) { static_cast<D*>(p)->~D(); })) D();
  else
    d = Arena::make<D>();
  d->tag = D::kTag;
  d->set(std::forward<A>(args)...);
  return d;
}

// A name that outlives every tree made from it (an identifier's name, a
// label of the type graph): nodes keep a view of it without copying.
struct lasting {
  std::string_view s;
};

// A name held by a node: a copy, in the node's own memory, of a name that may
// not outlast the tree (a computed name, a temporary), or a view of a
// lasting one.
inline std::string_view keep(std::string_view s) {
  if (s.empty()) return {};
  char* p = static_cast<char*>(detail::bump(s.size(), 1));
  std::memcpy(p, s.data(), s.size());
  return {p, s.size()};
}
inline std::string_view keep(lasting l) { return l.s; }

// Copies of NAMES, in an array carved from the tree's memory.
inline std::span<const std::string_view> keep_names(const std::vector<std::string>& names) {
  if (names.empty()) return {};
  std::size_t bytes = names.size() * sizeof(std::string_view);
  auto* p = static_cast<std::string_view*>(detail::bump(bytes, alignof(std::string_view)));
  for (std::size_t i = 0; i < names.size(); ++i) new (p + i) std::string_view(keep(names[i]));
  return {p, names.size()};
}

// An argument list carved from the same memory as the node holding it.
using type_span = std::span<const out_type* const>;
inline type_span carve_types(std::size_t n) {
  if (n == 0) return {};
  void* p = detail::bump(n * sizeof(const out_type*), alignof(const out_type*));
  return {static_cast<const out_type**>(p), n};
}
template <class L>
type_span keep_types(const L& l) {
  type_span r = carve_types(l.size());
  std::copy(l.begin(), l.end(), const_cast<const out_type**>(r.data()));
  return r;
}

#define VIRLA_OUT_CTOR(Base, Name) \
  static constexpr Base::Tag kTag = Base::Tag::Name;

// ---------------------------------------------------------------- identifiers
//
// The nodes made for nearly every printed type (identifiers, variables,
// constructors, arrows and tuples) need no destructor: their names and
// argument lists live in the memory of the item's tree or outlive it.

struct out_ident {
  enum class Tag : uint8_t { Oid_apply, Oid_dot, Oid_name };
  Tag tag;
};
struct Oid_apply : out_ident {
  VIRLA_OUT_CTOR(out_ident, Oid_apply)
  const out_ident* functor;
  const out_ident* arg;
  void set(const out_ident* f, const out_ident* a) { functor = f, arg = a; }
};
struct Oid_dot : out_ident {
  VIRLA_OUT_CTOR(out_ident, Oid_dot)
  const out_ident* prefix;
  std::string_view name;
  template <class S>
  void set(const out_ident* p, const S& n) { prefix = p, name = keep(n); }
};
struct Oid_name : out_ident {
  VIRLA_OUT_CTOR(out_ident, Oid_name)
  std::string_view name;
  template <class S>
  void set(const S& n) { name = keep(n); }
};

// ---------------------------------------------------------------- values

struct out_value {
  enum class Tag : uint8_t {
    Ova_ellipsis, Ova_array, Ova_char, Ova_constr, Ova_float, Ova_int, Ova_int32, Ova_int64,
    Ova_nativeint, Ova_list, Ova_printer, Ova_record, Ova_string, Ova_stuff, Ova_tuple,
    Ova_variant,
  };
  Tag tag;
};
using value_list = std::vector<const out_value*>;
struct Ova_ellipsis : out_value {
  VIRLA_OUT_CTOR(out_value, Ova_ellipsis)
  void set() {}
};
struct Ova_array : out_value {
  VIRLA_OUT_CTOR(out_value, Ova_array)
  value_list elems;
  void set(value_list l) { elems = std::move(l); }
};
struct Ova_char : out_value {
  VIRLA_OUT_CTOR(out_value, Ova_char)
  char c;
  void set(char x) { c = x; }
};
struct Ova_constr : out_value {
  VIRLA_OUT_CTOR(out_value, Ova_constr)
  const out_ident* id;
  value_list args;
  void set(const out_ident* i, value_list l) { id = i, args = std::move(l); }
};
struct Ova_float : out_value {
  VIRLA_OUT_CTOR(out_value, Ova_float)
  double f;
  void set(double x) { f = x; }
};
// The four integer forms: the target's int (31 bits), int32, int64 and
// nativeint (32 bits), held in one 64-bit field.
struct Ova_int : out_value {
  VIRLA_OUT_CTOR(out_value, Ova_int)
  int64_t n;
  void set(int64_t x) { n = x; }
};
struct Ova_int32 : out_value {
  VIRLA_OUT_CTOR(out_value, Ova_int32)
  int32_t n;
  void set(int32_t x) { n = x; }
};
struct Ova_int64 : out_value {
  VIRLA_OUT_CTOR(out_value, Ova_int64)
  int64_t n;
  void set(int64_t x) { n = x; }
};
struct Ova_nativeint : out_value {
  VIRLA_OUT_CTOR(out_value, Ova_nativeint)
  int32_t n;
  void set(int32_t x) { n = x; }
};
struct Ova_list : out_value {
  VIRLA_OUT_CTOR(out_value, Ova_list)
  value_list elems;
  void set(value_list l) { elems = std::move(l); }
};
struct Ova_printer : out_value {
  VIRLA_OUT_CTOR(out_value, Ova_printer)
  std::function<void(Format::formatter&)> print;
  void set(std::function<void(Format::formatter&)> f) { print = std::move(f); }
};
struct Ova_record : out_value {
  VIRLA_OUT_CTOR(out_value, Ova_record)
  std::vector<std::pair<const out_ident*, const out_value*>> fields;
  void set(std::vector<std::pair<const out_ident*, const out_value*>> l) { fields = std::move(l); }
};
struct Ova_string : out_value {
  VIRLA_OUT_CTOR(out_value, Ova_string)
  std::string s;
  void set(std::string x) { s = std::move(x); }
};
struct Ova_stuff : out_value {
  VIRLA_OUT_CTOR(out_value, Ova_stuff)
  std::string s;
  void set(std::string x) { s = std::move(x); }
};
struct Ova_tuple : out_value {
  VIRLA_OUT_CTOR(out_value, Ova_tuple)
  value_list elems;
  void set(value_list l) { elems = std::move(l); }
};
struct Ova_variant : out_value {
  VIRLA_OUT_CTOR(out_value, Ova_variant)
  std::string tag_name;
  const out_value* arg;  // nullptr: none
  void set(std::string t, const out_value* a) { tag_name = std::move(t), arg = a; }
};

// ---------------------------------------------------------------- types

struct out_type {
  enum class Tag : uint8_t {
    Oty_abstract, Oty_alias, Oty_arrow, Oty_class, Oty_constr, Oty_manifest, Oty_object,
    Oty_record, Oty_stuff, Oty_sum, Oty_tuple, Oty_var, Oty_variant, Oty_poly, Oty_konst,
    Oty_overload, Oty_path,
  };
  Tag tag;
};
using type_list = std::vector<const out_type*>;

struct Oty_abstract : out_type {
  VIRLA_OUT_CTOR(out_type, Oty_abstract)
  void set() {}
};
struct Oty_alias : out_type {
  VIRLA_OUT_CTOR(out_type, Oty_alias)
  const out_type* ty;
  std::string_view name;
  template <class S>
  void set(const out_type* t, const S& n) { ty = t, name = keep(n); }
};
struct Oty_arrow : out_type {
  VIRLA_OUT_CTOR(out_type, Oty_arrow)
  std::string_view label;  // empty: none
  const out_type* arg;
  const out_type* res;
  template <class S>
  void set(const S& l, const out_type* a, const out_type* r) {
    label = keep(l), arg = a, res = r;
  }
};
struct Oty_class : out_type {
  VIRLA_OUT_CTOR(out_type, Oty_class)
  bool non_gen;
  const out_ident* id;
  type_list args;
  void set(bool ng, const out_ident* i, type_list l) { non_gen = ng, id = i, args = std::move(l); }
};
struct Oty_constr : out_type {
  VIRLA_OUT_CTOR(out_type, Oty_constr)
  const out_ident* id;
  type_span args;
  void set(const out_ident* i, type_span l) { id = i, args = l; }
  void set(const out_ident* i, const type_list& l) { set(i, keep_types(l)); }
};
struct Oty_manifest : out_type {
  VIRLA_OUT_CTOR(out_type, Oty_manifest)
  const out_type* abbrev;
  const out_type* defn;
  void set(const out_type* a, const out_type* d) { abbrev = a, defn = d; }
};
struct Oty_object : out_type {
  VIRLA_OUT_CTOR(out_type, Oty_object)
  std::vector<std::pair<std::string, const out_type*>> fields;
  std::optional<bool> rest;  // none: closed; some flag: open, the flag marks "_"
  void set(std::vector<std::pair<std::string, const out_type*>> f, std::optional<bool> r) {
    fields = std::move(f), rest = r;
  }
};
struct out_label {
  std::string name;
  bool mut;
  const out_type* ty;
};
struct Oty_record : out_type {
  VIRLA_OUT_CTOR(out_type, Oty_record)
  std::vector<out_label> fields;
  void set(std::vector<out_label> f) { fields = std::move(f); }
};
struct Oty_stuff : out_type {
  VIRLA_OUT_CTOR(out_type, Oty_stuff)
  std::string text;
  void set(std::string s) { text = std::move(s); }
};
using out_constructor = std::pair<std::string, type_list>;
struct Oty_sum : out_type {
  VIRLA_OUT_CTOR(out_type, Oty_sum)
  std::vector<out_constructor> constrs;
  void set(std::vector<out_constructor> c) { constrs = std::move(c); }
};
struct Oty_tuple : out_type {
  VIRLA_OUT_CTOR(out_type, Oty_tuple)
  type_span elems;
  void set(type_span l) { elems = l; }
  void set(const type_list& l) { set(keep_types(l)); }
};
struct Oty_var : out_type {
  VIRLA_OUT_CTOR(out_type, Oty_var)
  bool non_gen;
  std::string_view name;
  template <class S>
  void set(bool ng, const S& n) { non_gen = ng, name = keep(n); }
};

struct out_variant {
  enum class Tag : uint8_t { Ovr_fields, Ovr_name };
  Tag tag;
};
struct out_variant_field {
  std::string tag_name;
  bool conjunctive;
  type_list args;
};
struct Ovr_fields : out_variant {
  VIRLA_OUT_CTOR(out_variant, Ovr_fields)
  std::vector<out_variant_field> fields;
  void set(std::vector<out_variant_field> f) { fields = std::move(f); }
};
struct Ovr_name : out_variant {
  VIRLA_OUT_CTOR(out_variant, Ovr_name)
  const out_ident* id;
  type_list args;
  void set(const out_ident* i, type_list l) { id = i, args = std::move(l); }
};

struct Oty_variant : out_type {
  VIRLA_OUT_CTOR(out_type, Oty_variant)
  bool non_gen;
  const out_variant* row;
  bool closed;
  std::optional<std::vector<std::string>> present;  // none: all listed tags are present
  void set(bool ng, const out_variant* r, bool c, std::optional<std::vector<std::string>> p) {
    non_gen = ng, row = r, closed = c, present = std::move(p);
  }
};
struct Oty_poly : out_type {
  VIRLA_OUT_CTOR(out_type, Oty_poly)
  std::vector<std::string> vars;
  const out_type* body;
  void set(std::vector<std::string> v, const out_type* b) { vars = std::move(v), body = b; }
};
// A constraint element: the constrained type and, optionally, the type it
// must be an instance of.
using out_konst_elem = std::pair<const out_type*, const out_type*>;  // second: nullptr = none
struct Oty_konst : out_type {
  VIRLA_OUT_CTOR(out_type, Oty_konst)
  bool generalised;
  std::vector<out_konst_elem> elems;
  const out_type* body;
  void set(bool g, std::vector<out_konst_elem> e, const out_type* b) {
    generalised = g, elems = std::move(e), body = b;
  }
};
struct Oty_overload : out_type {
  VIRLA_OUT_CTOR(out_type, Oty_overload)
  bool generalised;
  int node_id;
  type_list cases;
  void set(bool g, int id, type_list c) { generalised = g, node_id = id, cases = std::move(c); }
};
struct Oty_path : out_type {
  VIRLA_OUT_CTOR(out_type, Oty_path)
  const out_ident* id;
  void set(const out_ident* i) { id = i; }
};

// ---------------------------------------------------------------- classes

struct out_class_type {
  enum class Tag : uint8_t { Ocl_constr, Ocl_fun, Ocl_signature };
  Tag tag;
};
struct out_class_sig_item {
  enum class Tag : uint8_t { Ocs_constraint, Ocs_method, Ocs_value };
  Tag tag;
  const out_type* t1 = nullptr;  // constraint: left; method, value: the type
  const out_type* t2 = nullptr;  // constraint: right
  std::string name;              // method, value
  bool flag1 = false;            // method: private; value: mutable
  bool virt = false;             // method, value: virtual
};
struct Ocl_constr : out_class_type {
  VIRLA_OUT_CTOR(out_class_type, Ocl_constr)
  const out_ident* id;
  type_list args;
  void set(const out_ident* i, type_list l) { id = i, args = std::move(l); }
};
struct Ocl_fun : out_class_type {
  VIRLA_OUT_CTOR(out_class_type, Ocl_fun)
  std::string label;
  const out_type* arg;
  const out_class_type* res;
  void set(std::string l, const out_type* a, const out_class_type* r) {
    label = std::move(l), arg = a, res = r;
  }
};
struct Ocl_signature : out_class_type {
  VIRLA_OUT_CTOR(out_class_type, Ocl_signature)
  const out_type* self;  // nullptr: none
  std::vector<out_class_sig_item> items;
  void set(const out_type* s, std::vector<out_class_sig_item> i) { self = s, items = std::move(i); }
};

// ---------------------------------------------------------------- modules

struct out_sig_item;
using out_signature = std::vector<const out_sig_item*>;

struct out_module_type {
  enum class Tag : uint8_t { Omt_abstract, Omt_functor, Omt_ident, Omt_signature };
  Tag tag;
};
struct Omt_abstract : out_module_type {
  VIRLA_OUT_CTOR(out_module_type, Omt_abstract)
  void set() {}
};
struct Omt_functor : out_module_type {
  VIRLA_OUT_CTOR(out_module_type, Omt_functor)
  std::string param;
  const out_module_type* arg;
  const out_module_type* res;
  void set(std::string p, const out_module_type* a, const out_module_type* r) {
    param = std::move(p), arg = a, res = r;
  }
};
struct Omt_ident : out_module_type {
  VIRLA_OUT_CTOR(out_module_type, Omt_ident)
  const out_ident* id;
  void set(const out_ident* i) { id = i; }
};
struct Omt_signature : out_module_type {
  VIRLA_OUT_CTOR(out_module_type, Omt_signature)
  out_signature items;
  void set(out_signature s) { items = std::move(s); }
};

enum class out_rec_status : uint8_t { Ors_not, Ors_first, Ors_next };

// A type parameter: its name and (covariant allowed, contravariant allowed).
using out_type_param = std::pair<std::string, std::pair<bool, bool>>;

struct out_type_decl {
  std::string name;
  std::vector<out_type_param> params;
  const out_type* body;  // Oty_abstract, a type, Oty_manifest, Oty_record or Oty_sum
  Asttypes::private_flag priv;
  std::vector<std::pair<const out_type*, const out_type*>> constraints;
};

struct out_sig_item {
  enum class Tag : uint8_t {
    Osi_class, Osi_class_type, Osi_exception, Osi_modtype, Osi_module, Osi_type, Osi_value,
  };
  Tag tag;
};
// Osi_class and Osi_class_type share their five fields.
struct out_class_item {
  bool virt;
  std::string name;
  std::vector<out_type_param> params;
  const out_class_type* cty;
  out_rec_status rs;
};
struct Osi_class : out_sig_item {
  VIRLA_OUT_CTOR(out_sig_item, Osi_class)
  out_class_item c;
  void set(out_class_item x) { c = std::move(x); }
};
struct Osi_class_type : out_sig_item {
  VIRLA_OUT_CTOR(out_sig_item, Osi_class_type)
  out_class_item c;
  void set(out_class_item x) { c = std::move(x); }
};
struct Osi_exception : out_sig_item {
  VIRLA_OUT_CTOR(out_sig_item, Osi_exception)
  std::string name;
  type_list args;
  void set(std::string n, type_list l) { name = std::move(n), args = std::move(l); }
};
struct Osi_modtype : out_sig_item {
  VIRLA_OUT_CTOR(out_sig_item, Osi_modtype)
  std::string name;
  const out_module_type* mty;
  void set(std::string n, const out_module_type* m) { name = std::move(n), mty = m; }
};
struct Osi_module : out_sig_item {
  VIRLA_OUT_CTOR(out_sig_item, Osi_module)
  std::string name;
  const out_module_type* mty;
  out_rec_status rs;
  void set(std::string n, const out_module_type* m, out_rec_status r) {
    name = std::move(n), mty = m, rs = r;
  }
};
struct Osi_type : out_sig_item {
  VIRLA_OUT_CTOR(out_sig_item, Osi_type)
  out_type_decl decl;
  out_rec_status rs;
  void set(out_type_decl d, out_rec_status r) { decl = std::move(d), rs = r; }
};
struct Osi_value : out_sig_item {
  VIRLA_OUT_CTOR(out_sig_item, Osi_value)
  std::string_view name;
  const out_type* ty;
  std::span<const std::string_view> prims;
  template <class S>
  void set(const S& n, const out_type* t, const std::vector<std::string>& p) {
    name = keep(n), ty = t, prims = keep_names(p);
  }
};

// ---------------------------------------------------------------- phrases

struct out_phrase {
  enum class Tag : uint8_t { Oph_eval, Oph_signature, Oph_exception };
  Tag tag;
};
struct Oph_eval : out_phrase {
  VIRLA_OUT_CTOR(out_phrase, Oph_eval)
  const out_value* value;
  const out_type* ty;
  void set(const out_value* v, const out_type* t) { value = v, ty = t; }
};
struct Oph_signature : out_phrase {
  VIRLA_OUT_CTOR(out_phrase, Oph_signature)
  std::vector<std::pair<const out_sig_item*, const out_value*>> items;  // value: nullptr = none
  void set(std::vector<std::pair<const out_sig_item*, const out_value*>> l) { items = std::move(l); }
};
struct Oph_exception : out_phrase {
  VIRLA_OUT_CTOR(out_phrase, Oph_exception)
  std::exception_ptr exn;
  const out_value* value;
  void set(std::exception_ptr e, const out_value* v) { exn = std::move(e), value = v; }
};

#undef VIRLA_OUT_CTOR

}  // namespace Outcometree
