// Lambda: the intermediate language between the type checker and both back
// ends, and the utilities that every producer and consumer of it shares.
//
// How it works. A term is an immutable node (lambda) allocated in the
// compilation arena and referred to by a pointer to const (term); terms are
// shared freely and never changed in place, so a rewriting pass rebuilds only
// the spine it changes. A node is one tagged struct: `tag` names the
// constructor (in the language's declaration order, which is a file format)
// and only the fields that constructor uses are meaningful (each field says
// which). The lists of a node (arguments, parameters, bindings) are arena
// lists: arrays in the arena beside the node, made once and read like
// vectors. Structured constants,
// primitives, switch records and events are immutable values of the same
// kind; primitives without arguments are shared singletons.
//
// Invariants that producers keep and consumers rely on (Lambda_check verifies
// them): every static raise lies in the body of a catch of its number with as
// many identifiers as the raise has arguments; switch cases are distinct and
// in range; events never change what their term computes; no Lifused is left
// after simplification.
//
// Identifier sets are ordered by stamp, then name, then flags: that order
// fixes the order of free variables and so the layout of closures.
//
// Functions that walk terms loop on the last subterm instead of recursing
// into it, so the long right spines of a unit (chains of lets, sequences and
// conditionals) never deepen the C++ stack.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "parsing/asttypes.h"
#include "parsing/location.h"
#include "typing/env/env.h"
#include "typing/types/arena.h"
#include "typing/types/ident.h"
#include "typing/types/path.h"
#include "typing/types/primitive.h"
#include "typing/types/types.h"

namespace Lambda {

// ---------------------------------------------------------------------------
// Small enumerations, in declaration order.

enum class comparison { Ceq, Cneq, Clt, Cgt, Cle, Cge };
enum class array_kind { Pgenarray, Paddrarray, Pintarray, Pfloatarray };
enum class boxed_integer { Pnativeint, Pint32, Pint64 };
enum class bigarray_kind {
  Pbigarray_unknown, Pbigarray_float32, Pbigarray_float64, Pbigarray_sint8, Pbigarray_uint8,
  Pbigarray_sint16, Pbigarray_uint16, Pbigarray_int32, Pbigarray_int64, Pbigarray_dovo_int,
  Pbigarray_native_int, Pbigarray_complex32, Pbigarray_complex64
};
enum class bigarray_layout { Pbigarray_unknown_layout, Pbigarray_c_layout, Pbigarray_fortran_layout };
enum class let_kind : uint8_t { Strict, Alias, StrictOpt, Variable };
enum class meth_kind : uint8_t { Self, Public, Cached };
enum class function_kind : uint8_t { Curried, Tupled };

using shared_code = std::vector<std::pair<int, int>>;

// ---------------------------------------------------------------------------
// Primitives (71 constructors, in declaration order).

enum class prim_tag {
  Pidentity, Pignore, Pgetglobal, Psetglobal, Pmakeblock, Pfield, Psetfield, Pfloatfield,
  Psetfloatfield, Pduprecord, Pccall, Praise, Psequand, Psequor, Pnot, Pnegint, Paddint, Psubint,
  Pmulint, Pdivint, Pmodint, Pandint, Porint, Pxorint, Plslint, Plsrint, Pasrint, Pintcomp,
  Poffsetint, Poffsetref, Pintoffloat, Pfloatofint, Pnegfloat, Pabsfloat, Paddfloat, Psubfloat,
  Pmulfloat, Pdivfloat, Pfloatcomp, Pstringlength, Pstringrefu, Pstringsetu, Pstringrefs,
  Pstringsets, Pmakearray, Parraylength, Parrayrefu, Parraysetu, Parrayrefs, Parraysets, Pisint,
  Pisout, Pbittest, Pbintofint, Pintofbint, Pcvtbint, Pnegbint, Paddbint, Psubbint, Pmulbint,
  Pdivbint, Pmodbint, Pandbint, Porbint, Pxorbint, Plslbint, Plsrbint, Pasrbint, Pbintcomp,
  Pbigarrayref, Pbigarrayset
};
inline constexpr int primitive_count = 71;

struct primitive {
  prim_tag tag;
  // Pmakeblock tag, Pfield/Psetfield/Pfloatfield/Psetfloatfield index,
  // Pduprecord size, Poffsetint/Poffsetref constant, Pbigarray* dimensions.
  int n = 0;
  bool ptr = false;                                                   // Psetfield
  Asttypes::mutable_flag mut = Asttypes::mutable_flag::Immutable;     // Pmakeblock
  Ident::t* ident = nullptr;                                          // Pgetglobal, Psetglobal
  Types::record_representation repr = Types::record_representation::Record_regular;  // Pduprecord
  const Primitive::description* desc = nullptr;                       // Pccall
  comparison cmp = comparison::Ceq;                                   // Pintcomp, Pfloatcomp, Pbintcomp
  array_kind akind = array_kind::Pgenarray;                           // Pmakearray, Parray*
  boxed_integer bi = boxed_integer::Pnativeint;                       // *bint; Pcvtbint source
  boxed_integer bi2 = boxed_integer::Pnativeint;                      // Pcvtbint target
  bigarray_kind bkind = bigarray_kind::Pbigarray_unknown;             // Pbigarray*
  bigarray_layout blayout = bigarray_layout::Pbigarray_unknown_layout;
};
using prim = const primitive*;

// Whether the constructor carries arguments.
bool prim_has_args(prim_tag t);
// The shared primitive of a constructor without arguments.
prim P(prim_tag t);
prim Pgetglobal(Ident::t* id);
prim Psetglobal(Ident::t* id);
prim Pmakeblock(int tag, Asttypes::mutable_flag mut);
prim Pfield(int n);
prim Psetfield(int n, bool ptr);
prim Pfloatfield(int n);
prim Psetfloatfield(int n);
prim Pduprecord(Types::record_representation repr, int size);
prim Pccall(const Primitive::description& d);
prim Pintcomp(comparison c);
prim Poffsetint(int n);
prim Poffsetref(int n);
prim Pfloatcomp(comparison c);
// Pmakearray, Parraylength, Parrayrefu, Parraysetu, Parrayrefs, Parraysets.
prim Parray(prim_tag t, array_kind k);
// Pbintofint, Pintofbint and Pnegbint .. Pasrbint.
prim Pbint(prim_tag t, boxed_integer bi);
prim Pcvtbint(boxed_integer from, boxed_integer to);
prim Pbintcomp(boxed_integer bi, comparison c);
// Pbigarrayref, Pbigarrayset.
prim Pbigarray(prim_tag t, int dims, bigarray_kind k, bigarray_layout l);

bool same_primitive(prim a, prim b);

// ---------------------------------------------------------------------------
// Structured constants.

enum class const_tag { Const_base, Const_pointer, Const_block, Const_float_array, Const_immstring };

struct structured_constant {
  const_tag tag;
  Asttypes::constant base;                          // Const_base
  int n = 0;                                        // Const_pointer value, Const_block tag
  std::vector<const structured_constant*> fields;   // Const_block
  std::vector<std::string> floats;                  // Const_float_array
  std::string str;                                  // Const_immstring
};
using constant = const structured_constant*;

constant Const_base(Asttypes::constant c);
constant Const_int(int32_t n);
constant Const_pointer(int n);
constant Const_block(int tag, std::vector<constant> fields);
constant Const_float_array(std::vector<std::string> floats);
constant Const_immstring(std::string s);

bool same_constant(constant a, constant b);

// ---------------------------------------------------------------------------
// Terms.

enum class term_tag : uint8_t {
  Lvar, Lconst, Lapply, Lfunction, Llet, Lletrec, Lprim, Lswitch, Lstaticraise, Lstaticcatch,
  Ltrywith, Lifthenelse, Lsequence, Lwhile, Lfor, Lassign, Lsend, Levent, Lifused
};

// An immutable list held by a node, its elements in the compilation arena:
// made once from a braced list, a vector or a range (one copy, no heap
// block), read like a const vector, and turned back into a vector where a
// caller wants one to change. Copying the list copies the handle only.
template <class T>
class arena_list {
  static_assert(std::is_trivially_destructible_v<T>, "Lambda.arena_list: the arena never runs destructors");

 public:
  using value_type = T;
  using size_type = std::size_t;
  using const_iterator = const T*;
  using iterator = const T*;
  using const_reference = const T&;
  using reference = const T&;

  arena_list() = default;
  arena_list(std::initializer_list<T> l) : arena_list(l.begin(), l.end()) {}
  template <class A>
  arena_list(const std::vector<T, A>& v) : arena_list(v.begin(), v.end()) {}
  template <class It>
  arena_list(It first, It last) {
    auto n = std::distance(first, last);
    if (n <= 0) return;
    T* p = static_cast<T*>(Arena::allocate((std::size_t)n * sizeof(T), alignof(T)));
    std::uninitialized_copy(first, last, p);
    data_ = p;
    size_ = (std::size_t)n;
  }

  // The list of f(0), ..., f(n - 1), computed in that order straight into
  // the arena.
  template <class F>
  static arena_list generate(std::size_t n, F&& f) {
    arena_list r;
    if (n == 0) return r;
    T* p = static_cast<T*>(Arena::allocate(n * sizeof(T), alignof(T)));
    for (std::size_t i = 0; i < n; i++) new (p + i) T(f(i));
    r.data_ = p;
    r.size_ = n;
    return r;
  }

  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  const T* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  const T& front() const { return data_[0]; }
  const T& back() const { return data_[size_ - 1]; }

  operator std::vector<T>() const { return std::vector<T>(begin(), end()); }

 private:
  const T* data_ = nullptr;
  std::size_t size_ = 0;
};

struct lambda;
using term = const lambda*;
using term_list = arena_list<term>;
using ident_list = arena_list<Ident::t*>;
using binding_list = arena_list<std::pair<Ident::t*, term>>;

struct lambda_switch {
  int sw_numconsts;
  std::vector<std::pair<int, term>> sw_consts;
  int sw_numblocks;
  std::vector<std::pair<int, term>> sw_blocks;
  term sw_failaction;  // nullptr: none
};

enum class lambda_event_kind { Lev_before, Lev_after, Lev_function };

struct lambda_event {
  Location::t lev_loc;
  lambda_event_kind lev_kind;
  Types::type_expr* lev_type = nullptr;  // Lev_after: the type of the value
  int* lev_repr = nullptr;               // the counter shared by copies, or none
  const Env::summary* lev_env = nullptr;
};
using event = const lambda_event*;

// A node keeps only what one of its constructors can hold: the fields that
// no constructor uses together share their room (the kinds, the lists, the
// pointer payloads, the exit number and the loop direction), so a node is
// nine words. A field is meaningful only under the tags its comment names;
// reading it under another tag reads some other constructor's field.
struct lambda {
  term_tag tag;
  // What the term holds, which the constructors record: a static raise or
  // catch (has_exits); a let or an Lifused that the simplification of
  // bindings may drop or change (has_lets: an Alias or StrictOpt let, a let
  // of a variable, a let of a local reference). The simplification leaves
  // alone the terms that hold nothing it changes.
  bool has_exits = false;
  bool has_lets = false;
  union {
    function_kind fkind = function_kind::Curried;  // Lfunction
    let_kind lkind;                                // Llet
    meth_kind mkind;                               // Lsend
  };
  // Lvar, Llet, Ltrywith (exception), Lfor, Lassign, Lifused.
  Ident::t* id = nullptr;
  // e1: Lapply function, Lfunction/Llet/Lletrec body, Lswitch scrutinee,
  //     Lstaticcatch/Ltrywith body, Lifthenelse condition, Lsequence first,
  //     Lwhile condition, Lfor first bound, Lassign/Levent/Lifused term,
  //     Lsend method.
  // e2: Llet bound term, Lstaticcatch/Ltrywith handler, Lifthenelse then,
  //     Lsequence second, Lwhile body, Lfor second bound, Lsend object.
  // e3: Lifthenelse else, Lfor body.
  term e1 = nullptr, e2 = nullptr, e3 = nullptr;
  union {
    term_list args;          // Lapply, Lprim, Lstaticraise, Lsend
    ident_list params;       // Lfunction; Lstaticcatch handler ids
    binding_list bindings;   // Lletrec
  };
  union {
    constant cst = nullptr;        // Lconst
    prim p;                        // Lprim
    const lambda_switch* sw;       // Lswitch
    event ev;                      // Levent
  };
  union {
    int exit = 0;                  // Lstaticraise, Lstaticcatch
    Asttypes::direction_flag dir;  // Lfor
  };

  // The lists' default constructors are not trivial: the node names the one
  // it starts with.
  lambda() : args() {}
};
static_assert(sizeof(void*) != 4 || sizeof(lambda) == 36, "Lambda.lambda: a node is nine words on a 32-bit host");

term Lvar(Ident::t* id);
term Lconst(constant c);
term Lapply(term f, term_list args);
term Lfunction(function_kind k, ident_list params, term body);
term Llet(let_kind k, Ident::t* id, term arg, term body);
term Lletrec(binding_list bindings, term body);
term Lprim(prim p, term_list args);
term Lswitch(term arg, lambda_switch sw);
term Lstaticraise(int exit, term_list args);
term Lstaticcatch(term body, int exit, ident_list ids, term handler);
term Ltrywith(term body, Ident::t* id, term handler);
term Lifthenelse(term cond, term ifso, term ifnot);
term Lsequence(term a, term b);
term Lwhile(term cond, term body);
term Lfor(Ident::t* id, term lo, term hi, Asttypes::direction_flag dir, term body);
term Lassign(Ident::t* id, term e);
term Lsend(meth_kind k, term met, term obj, term_list args);
term Levent(term e, lambda_event ev);
term Levent(term e, event ev);
term Lifused(Ident::t* id, term e);

// ---------------------------------------------------------------------------
// Shared values.

constant unit_constant();  // Const_pointer 0
term unit_term();          // Lconst unit_constant
term guard_failure();      // Lstaticraise (0, [])

// ---------------------------------------------------------------------------
// Utilities.

using IdSet = std::set<Ident::t*, Ident::structural_less>;

bool same_term(term a, term b);

// A map keyed by identifiers compared structurally (stamp, name, flags),
// for the tables that the walks over a unit fill and read once per node: an
// open-addressed array, probed linearly and at most half full, that never
// removes a key, so it allocates only when it grows.
template <class V>
class ident_map {
 public:
  ident_map() : slots_(32) {}

  // The value of id, made (value-initialised) if id has none.
  V& operator[](Ident::t* id) {
    size_t i = slot(id);
    if (!slots_[i].first) {
      if (2 * (used_ + 1) > slots_.size()) {
        grow();
        i = slot(id);
      }
      slots_[i].first = id;
      used_++;
    }
    return slots_[i].second;
  }

  // The value of id, or nullptr if id has none.
  const V* find(const Ident::t* id) const {
    const auto& s = slots_[slot(id)];
    return s.first ? &s.second : nullptr;
  }

 private:
  static size_t hash(const Ident::t* id) { return id->hash ^ static_cast<size_t>(id->stamp) * 0x9E3779B1u; }

  size_t slot(const Ident::t* id) const {
    size_t mask = slots_.size() - 1;
    size_t i = hash(id) & mask;
    while (slots_[i].first && !Ident::equal(slots_[i].first, id)) i = (i + 1) & mask;
    return i;
  }

  void grow() {
    std::vector<std::pair<Ident::t*, V>> old(slots_.size() * 2);
    old.swap(slots_);
    for (auto& s : old)
      if (s.first) slots_[slot(s.first)] = std::move(s);
  }

  std::vector<std::pair<Ident::t*, V>> slots_;  // a power of two in size
  size_t used_ = 0;
};

// A map keyed by address, for the tables of graph walks (compile-time values,
// type graphs) that meet every node once or twice: open-addressed like
// ident_map, so it allocates only when it grows.
template <class K, class V>
class pointer_map {
 public:
  pointer_map() : slots_(16) {}

  // The value of k and true when k is new (its value v then), or the value
  // it has and false.
  std::pair<V*, bool> emplace(const K* k, V v) {
    size_t i = slot(k);
    if (slots_[i].first) return {&slots_[i].second, false};
    if (2 * (used_ + 1) > slots_.size()) {
      grow();
      i = slot(k);
    }
    slots_[i] = {k, std::move(v)};
    used_++;
    return {&slots_[i].second, true};
  }

  // The value of k, or nullptr if k has none.
  const V* find(const K* k) const {
    const auto& s = slots_[slot(k)];
    return s.first ? &s.second : nullptr;
  }

 private:
  // The first slot of k comes from the high bits of a multiplicative hash of
  // its address: the low bits of an address are those of its alignment.
  size_t slot(const K* k) const {
    size_t mask = slots_.size() - 1;
    size_t i = (static_cast<uint32_t>(reinterpret_cast<uintptr_t>(k)) * 0x9E3779B1u) >> shift_;
    while (slots_[i].first && slots_[i].first != k) i = (i + 1) & mask;
    return i;
  }

  void grow() {
    std::vector<std::pair<const K*, V>> old(slots_.size() * 2);
    shift_--;
    old.swap(slots_);
    for (auto& s : old)
      if (s.first) slots_[slot(s.first)] = std::move(s);
  }

  std::vector<std::pair<const K*, V>> slots_;  // a power of two in size
  size_t used_ = 0;
  int shift_ = 32 - 4;  // 32 less the bits of the slot count
};

template <class F>
term bind_fresh(term t, F&& builder) {
  if (t->tag == term_tag::Lvar) return builder(t->id);
  Ident::t* id = Ident::create_fresh("let");
  return Llet(let_kind::Strict, id, t, builder(id));
}

// Each element that is not a variable is bound to a fresh "let" identifier,
// outermost binding first; the builder gets the variables in list order.
template <class F>
term bind_fresh_list(const std::vector<term>& ts, F&& builder) {
  std::vector<term> vars;
  std::vector<std::pair<Ident::t*, term>> lets;
  vars.reserve(ts.size());
  for (term t : ts) {
    if (t->tag == term_tag::Lvar) {
      vars.push_back(t);
      continue;
    }
    Ident::t* id = Ident::create_fresh("let");
    lets.emplace_back(id, t);
    vars.push_back(Lvar(id));
  }
  term body = builder(vars);
  for (size_t i = lets.size(); i-- > 0;) body = Llet(let_kind::Strict, lets[i].first, lets[i].second, body);
  return body;
}

// The immediate subterms in visiting order.
std::vector<term> subterms(term t);
// f on each of them, in the same order, with nothing allocated.
template <class F>
void iter_subterms(F&& f, term t) {
  switch (t->tag) {
    case term_tag::Lvar: case term_tag::Lconst: return;
    case term_tag::Lapply:
      f(t->e1);
      for (term a : t->args) f(a);
      return;
    case term_tag::Lfunction: f(t->e1); return;
    case term_tag::Llet:
      f(t->e2);
      f(t->e1);
      return;
    case term_tag::Lletrec:
      f(t->e1);
      for (const auto& b : t->bindings) f(b.second);
      return;
    case term_tag::Lprim: case term_tag::Lstaticraise:
      for (term a : t->args) f(a);
      return;
    case term_tag::Lswitch:
      f(t->e1);
      for (const auto& c : t->sw->sw_consts) f(c.second);
      for (const auto& c : t->sw->sw_blocks) f(c.second);
      if (t->sw->sw_failaction) f(t->sw->sw_failaction);
      return;
    case term_tag::Lstaticcatch: case term_tag::Ltrywith: case term_tag::Lsequence: case term_tag::Lwhile:
      f(t->e1);
      f(t->e2);
      return;
    case term_tag::Lifthenelse: case term_tag::Lfor:
      f(t->e1);
      f(t->e2);
      f(t->e3);
      return;
    case term_tag::Lassign: case term_tag::Lifused: case term_tag::Levent: f(t->e1); return;
    case term_tag::Lsend:
      f(t->e1);
      f(t->e2);
      for (term a : t->args) f(a);
      return;
  }
}

// Identifiers used (as Lvar, or assigned) where no binder of the term
// encloses the use; and the method identifiers of self calls likewise.
// Each use is judged by the binders around it, so an identifier bound in
// one branch and used outside that binding elsewhere stays free.
IdSet free_variables(term t);
IdSet free_self_methods(term t);

// The static-exit counter: process-wide, starts at 0, never reset.
extern int exit_counter;
int next_exit_number();

bool ends_in_guard_failure(term t);
term patch_guarded(term replacement, term guarded);

term transl_path(const Path::t* p);

template <class T, class F>
term sequence_of_list(F&& f, const std::vector<T>& l) {
  if (l.empty()) return unit_term();
  term r = f(l.back());
  for (size_t i = l.size() - 1; i-- > 0;) r = Lsequence(f(l[i]), r);
  return r;
}

term substitute(Ident::tbl<term> s, term t);
term bind_unless_same(let_kind k, Ident::t* id, term arg, term body);

comparison swap_comparison(comparison c);
comparison invert_comparison(comparison c);

}  // namespace Lambda
