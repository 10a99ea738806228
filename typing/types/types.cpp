// The constructors of the data model (see types.h): small variants and cells
// are arena objects, constant constructors shared singletons, and each
// type description is carved as the layer its constructor needs.
#include "typing/types/types.h"

namespace Types {
namespace {

// The type is deduced from the argument, and the value is moved into a fresh arena object. Two
// calls with equal contents give two addresses, so sharing comes from passing the pointer on, not
// from building the same value again.
template <class T>
T* mk(T v) {
  return Arena::make<T>(std::move(v));
}

using detail::carve;

// Returned non-const so that the constructor can fill in the payload for its tag before the object
// goes out as const.
value_kind* vk(value_kind_tag tag) {
  value_kind* k = Arena::make<value_kind>();
  k->tag = tag;
  return k;
}

// Sets the tag and nothing else. Each constructor below fills in only the fields of its own case,
// so a reader must look at the tag first.
module_type* mt(module_type_tag tag) {
  module_type* m = Arena::make<module_type>();
  m->tag = tag;
  return m;
}

}  // namespace

// Constant constructors are immutable singletons built on first use; they
// carry no identity that reaches output, so their creation order is free.
const commutable* Cok() {
  static const commutable c{commutable_tag::Cok, nullptr};
  return &c;
}
const commutable* Cunknown() {
  static const commutable c{commutable_tag::Cunknown, nullptr};
  return &c;
}
// Each call makes a new wrapper, but wrappers built on one cell share its contents: a write to the
// cell shows through all of them.
const commutable* Clink(commutable_cell* cell) {
  return mk(commutable{commutable_tag::Clink, cell});
}
commutable_cell* new_commutable_cell(const commutable* c) { return mk(commutable_cell{c}); }

const field_kind* Fpresent() {
  static const field_kind k{field_kind_tag::Fpresent, nullptr};
  return &k;
}
const field_kind* Fabsent() {
  static const field_kind k{field_kind_tag::Fabsent, nullptr};
  return &k;
}
const field_kind* Fvar(field_kind_cell* cell) { return mk(field_kind{field_kind_tag::Fvar, cell}); }
// The cell starts out null, which stands for a kind not settled yet; a Fvar built on it sees
// whatever is stored there later.
field_kind_cell* new_field_kind_cell() { return mk(field_kind_cell{nullptr}); }

// Puts one entry in front of REST without changing it, so several memos may share a tail.
const abbrev_memo* Mcons(const Path::t* p, type_expr* abbrev, type_expr* expansion,
                         const abbrev_memo* rest) {
  return mk(abbrev_memo{memo_tag::Mcons, p, abbrev, expansion, rest, nullptr});
}
// Only the cell is set. The path, both types and the rest are null, so the tag must be tested
// before any of them is followed.
const abbrev_memo* Mlink(memo_cell* cell) {
  return mk(abbrev_memo{memo_tag::Mlink, nullptr, nullptr, nullptr, nullptr, cell});
}

const type_name* make_type_name(const Path::t* p, type_list args) {
  return mk(type_name{p, std::move(args)});
}
name_cell* new_name_cell(const type_name* n) { return mk(name_cell{n}); }

const row_field* Rpresent(type_expr* arg) {
  return mk(row_field{row_field_tag::Rpresent, arg, false, {}, false, nullptr});
}
// The argument types go in the list, and the single-type slot that Rpresent uses stays null.
const row_field* Reither(bool constant, type_list args, bool matching, row_field_cell* cell) {
  return mk(row_field{row_field_tag::Reither, nullptr, constant, std::move(args), matching, cell});
}
const row_field* Rabsent() {
  static const row_field f{row_field_tag::Rabsent, nullptr, false, {}, false, nullptr};
  return &f;
}
row_field_cell* new_row_field_cell() { return mk(row_field_cell{nullptr}); }

const row_desc* make_row(row_field_list fields, type_expr* more, bool closed, bool fixed,
                         const type_name* name) {
  return mk(row_desc{std::move(fields), more, closed, fixed, name});
}

// The shared descriptions (these and Tvar's and Tnil's) are static objects,
// not arena objects made on first use: a caller that gives the arena back to
// an earlier mark must not take them with it.
namespace detail {
// False means that no call of Tunivar has been made yet. The first call sets it, and nothing here
// clears it again.
bool tunivar_handed_out = false;
}
// The flag is set before the description is returned, so whoever got it from here can rely on the
// flag being true.
const type_desc* Tunivar() {
  static constexpr constant_desc d{desc_tag::Tunivar};
  detail::tunivar_handed_out = true;
  return &d;
}
const type_desc* Tobject(type_expr* fields, name_cell* name) {
  payload_desc* d = carve<payload_desc>(desc_tag::Tobject);
  d->t1 = fields;
  d->oname = name;
  return d;
}
// Needs the full layer, as it holds a name, a kind and two types. TY goes in t1 and REST in t2;
// both are type_expr*, so the compiler would not notice a swap.
const type_desc* Tfield(label name, const field_kind* k, type_expr* ty, type_expr* rest) {
  full_desc* d = carve<full_desc>(desc_tag::Tfield);
  d->name = std::move(name);
  d->kind = k;
  d->t1 = ty;
  d->t2 = rest;
  return d;
}
// Builds the forwarding description only. Putting it on a node, and saving the description it
// overwrites, is up to the caller.
const type_desc* Tsubst(type_expr* t) {
  target_desc* d = carve<target_desc>(desc_tag::Tsubst);
  d->t1 = t;
  return d;
}
const type_desc* Tvariant(const row_desc* row) {
  payload_desc* d = carve<payload_desc>(desc_tag::Tvariant);
  d->row = row;
  return d;
}
// The bound variables take the args slot and the body takes t1, so a walk over args alone misses
// the body.
const type_desc* Tpoly(type_expr* body, type_list vars) {
  list_desc* d = carve<list_desc>(desc_tag::Tpoly);
  d->t1 = body;
  d->args = std::move(vars);
  return d;
}
// The constraint is boxed in an arena object of its own and the layer keeps a pointer to it, while
// the body sits directly in t1.
const type_desc* Tkonst(konstraint k, type_expr* body) {
  payload_desc* d = carve<payload_desc>(desc_tag::Tkonst);
  d->konst = mk(std::move(k));
  d->t1 = body;
  return d;
}
// Unlike Tkonst, nothing is put in t1: AUNIF and the cases are reached only through the boxed
// overload_desc.
const type_desc* Toverload(type_expr* aunif, type_list cases) {
  payload_desc* d = carve<payload_desc>(desc_tag::Toverload);
  d->over = mk(overload_desc{aunif, std::move(cases)});
  return d;
}
const type_desc* Tpath(const Path::t* p) {
  list_desc* d = carve<list_desc>(desc_tag::Tpath);
  d->path = p;
  return d;
}

const value_kind* Val_reg() {
  static const value_kind k{value_kind_tag::Val_reg};
  return &k;
}
const value_kind* Val_unbound() {
  static const value_kind k{value_kind_tag::Val_unbound};
  return &k;
}
// D is copied into the arena, so the caller's description need not outlive the call.
const value_kind* Val_prim(const Primitive::description& d) {
  value_kind* k = vk(value_kind_tag::Val_prim);
  k->prim = mk(d);
  return k;
}
value_description* make_value(type_expr* ty, const value_kind* kind) {
  return mk(value_description{ty, kind});
}

const module_type* Tmty_ident(const Path::t* p) {
  module_type* m = mt(module_type_tag::Tmty_ident);
  m->path = p;
  return m;
}
const module_type* Tmty_signature(signature sg) {
  module_type* m = mt(module_type_tag::Tmty_signature);
  m->sig = std::move(sg);
  return m;
}
const module_type* Tmty_functor(Ident::t* param, const module_type* arg, const module_type* res) {
  module_type* m = mt(module_type_tag::Tmty_functor);
  m->param = param;
  m->arg = arg;
  m->res = res;
  return m;
}

// Items are returned by value, not as arena objects; only the pointer that matches the tag is
// filled in. Values, exceptions and module types take no rec_status, so theirs keeps its initial
// value.
signature_item Tsig_value(Ident::t* id, value_description* d) {
  signature_item i{signature_item_tag::Tsig_value, id};
  i.val = d;
  return i;
}
signature_item Tsig_type(Ident::t* id, const type_declaration* d, rec_status rs) {
  signature_item i{signature_item_tag::Tsig_type, id};
  i.type = d;
  i.rs = rs;
  return i;
}
signature_item Tsig_exception(Ident::t* id, const exception_declaration* d) {
  signature_item i{signature_item_tag::Tsig_exception, id};
  i.exn = d;
  return i;
}
signature_item Tsig_module(Ident::t* id, const module_type* m, rec_status rs) {
  signature_item i{signature_item_tag::Tsig_module, id};
  i.mty = m;
  i.rs = rs;
  return i;
}
signature_item Tsig_modtype(Ident::t* id, const modtype_declaration* d) {
  signature_item i{signature_item_tag::Tsig_modtype, id};
  i.mtd = d;
  return i;
}
signature_item Tsig_class(Ident::t* id, class_declaration* d, rec_status rs) {
  signature_item i{signature_item_tag::Tsig_class, id};
  i.cls = d;
  i.rs = rs;
  return i;
}
signature_item Tsig_cltype(Ident::t* id, const cltype_declaration* d, rec_status rs) {
  signature_item i{signature_item_tag::Tsig_cltype, id};
  i.clty = d;
  i.rs = rs;
  return i;
}

}  // namespace Types
