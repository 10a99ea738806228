// C-- nodes and the small functions on machine types and comparisons.
#include "asmcomp/cmm.h"

#include <unordered_map>

#include "typing/types/arena.h"

namespace Cmm {

const machtype machtype_void{};
const machtype machtype_addr{machtype_component::Addr};
const machtype machtype_int{machtype_component::Int};
const machtype machtype_float{machtype_component::Float};

int component_size(machtype_component c) { return c == machtype_component::Float ? 8 : 4; }

int machtype_size(const machtype& t) {
  int n = 0;
  for (machtype_component c : t) n += component_size(c);
  return n;
}

comparison invert_comparison(comparison c) {
  switch (c) {
    case comparison::Ceq: return comparison::Cne;
    case comparison::Cne: return comparison::Ceq;
    case comparison::Clt: return comparison::Cge;
    case comparison::Cle: return comparison::Cgt;
    case comparison::Cgt: return comparison::Cle;
    case comparison::Cge: return comparison::Clt;
  }
  return c;
}

comparison mirror_comparison(comparison c) {
  switch (c) {
    case comparison::Ceq: return comparison::Ceq;
    case comparison::Cne: return comparison::Cne;
    case comparison::Clt: return comparison::Cgt;
    case comparison::Cle: return comparison::Cge;
    case comparison::Cgt: return comparison::Clt;
    case comparison::Cge: return comparison::Cle;
  }
  return c;
}

// ---------------------------------------------------------------------------
// Operations.

operation op(operation_tag t) { return operation{t, {}, {}, false, memory_chunk::Word, comparison::Ceq, {}}; }

operation Capply(machtype ty, Debuginfo::t dbg) {
  operation o = op(operation_tag::Capply);
  o.ty = std::move(ty);
  o.dbg = std::move(dbg);
  return o;
}

operation Cextcall(std::string name, machtype ty, bool alloc, Debuginfo::t dbg) {
  operation o = op(operation_tag::Cextcall);
  o.name = std::move(name);
  o.ty = std::move(ty);
  o.alloc = alloc;
  o.dbg = std::move(dbg);
  return o;
}

static operation with_chunk(operation_tag t, memory_chunk c) {
  operation o = op(t);
  o.chunk = c;
  return o;
}
operation Cload(memory_chunk c) { return with_chunk(operation_tag::Cload, c); }
operation Cstore(memory_chunk c) { return with_chunk(operation_tag::Cstore, c); }

static operation with_cmp(operation_tag t, comparison c) {
  operation o = op(t);
  o.cmp = c;
  return o;
}
operation Ccmpi(comparison c) { return with_cmp(operation_tag::Ccmpi, c); }
operation Ccmpa(comparison c) { return with_cmp(operation_tag::Ccmpa, c); }
operation Ccmpf(comparison c) { return with_cmp(operation_tag::Ccmpf, c); }

static operation with_dbg(operation_tag t, Debuginfo::t dbg) {
  operation o = op(t);
  o.dbg = std::move(dbg);
  return o;
}
operation Craise(Debuginfo::t dbg) { return with_dbg(operation_tag::Craise, std::move(dbg)); }
operation Ccheckbound(Debuginfo::t dbg) { return with_dbg(operation_tag::Ccheckbound, std::move(dbg)); }

// ---------------------------------------------------------------------------
// Expressions.

const std::string no_text;
const operation no_operation = op(operation_tag::Calloc);
const std::vector<int> no_index;
const std::vector<Ident::t*> no_ids;

static expr node(expression e) { return Arena::make<expression>(std::move(e)); }

// A payload held apart from its node, in the arena with the node.
template <class T>
static const T& apart(T v) {
  return *Arena::make<T>(std::move(v));
}

// An operation for a Cop node. Nearly every operation of a unit is one of a
// few hundred that carry no name and no debugging information (the
// arithmetic, the loads and stores of each chunk, the applications of each
// result type): those are made once and shared, for the whole run, so that
// a test that gives the arena back cannot leave them dangling; the others
// go apart with their node.
static const operation& stored(operation o) {
  if (!o.name.empty() || !Debuginfo::is_none(o.dbg) || o.ty.size() > 1) return apart(std::move(o));
  uint32_t key = (uint32_t)o.tag;
  key = key * 16 + (uint32_t)o.chunk;
  key = key * 8 + (uint32_t)o.cmp;
  key = key * 2 + (o.alloc ? 1 : 0);
  key = key * 4 + (o.ty.empty() ? 0 : 1 + (uint32_t)o.ty[0]);
  static auto* made = new std::unordered_map<uint32_t, const operation*>;
  auto [it, fresh] = made->try_emplace(key, nullptr);
  if (fresh) it->second = new operation(std::move(o));
  return *it->second;
}

static expr number(expr_tag t, int32_t n) { return node({.tag = t, .n = n}); }

// Leaves that the generator and the selector make for nearly every item of
// a unit (the unit value, small offsets and tags, the empty tuple, the
// unit's own symbol) are made once and shared, as expressions may be. They
// live apart from the arena, for the whole run, so that a test that gives
// the arena back cannot leave them dangling.
static expr lasting(expression e) { return new expression(std::move(e)); }

static constexpr int32_t shared_min = -256, shared_max = 1024;

static expr shared_number(expr_tag t, int32_t n) {
  if (n < shared_min || n >= shared_max) return number(t, n);
  static std::vector<expr>* made[2] = {new std::vector<expr>(shared_max - shared_min),
                                       new std::vector<expr>(shared_max - shared_min)};
  expr& e = (*made[t == expr_tag::Cconst_int ? 0 : 1])[n - shared_min];
  if (!e) e = lasting({.tag = t, .n = n});
  return e;
}

static expr shared_symbol(std::string s) {
  static auto* made = new std::unordered_map<std::string, expr>;
  auto [it, fresh] = made->try_emplace(std::move(s), nullptr);
  if (fresh) it->second = lasting({.tag = expr_tag::Cconst_symbol, .s = it->first});
  return it->second;
}

expr Cconst_int(int32_t n) { return shared_number(expr_tag::Cconst_int, n); }
expr Cconst_natint(int32_t n) { return number(expr_tag::Cconst_natint, n); }
expr Cconst_float(std::string s) { return node({.tag = expr_tag::Cconst_float, .s = apart(std::move(s))}); }
expr Cconst_symbol(std::string s) { return shared_symbol(std::move(s)); }
expr Cconst_pointer(int32_t n) { return shared_number(expr_tag::Cconst_pointer, n); }
expr Cconst_natpointer(int32_t n) { return number(expr_tag::Cconst_natpointer, n); }

expr Cvar(Ident::t* id) { return node({.tag = expr_tag::Cvar, .id = id}); }

expr Clet(Ident::t* id, expr v, expr body) { return node({.tag = expr_tag::Clet, .id = id, .e1 = v, .e2 = body}); }

expr Cassign(Ident::t* id, expr v) { return node({.tag = expr_tag::Cassign, .id = id, .e1 = v}); }

expr Ctuple(std::vector<expr> l) {
  static const expr empty = lasting({.tag = expr_tag::Ctuple});
  if (l.empty()) return empty;
  return node({.tag = expr_tag::Ctuple, .args = std::move(l)});
}

expr Cop(operation o, std::vector<expr> args) {
  return node({.tag = expr_tag::Cop, .args = std::move(args), .op = stored(std::move(o))});
}

expr Csequence(expr a, expr b) { return node({.tag = expr_tag::Csequence, .e1 = a, .e2 = b}); }

expr Cifthenelse(expr c, expr a, expr b) { return node({.tag = expr_tag::Cifthenelse, .e1 = c, .e2 = a, .e3 = b}); }

expr Cswitch(expr sel, std::vector<int> index, std::vector<expr> cases) {
  return node({.tag = expr_tag::Cswitch, .e1 = sel, .args = std::move(cases), .index = apart(std::move(index))});
}

expr Cloop(expr body) { return node({.tag = expr_tag::Cloop, .e1 = body}); }

expr Ccatch(int n, std::vector<Ident::t*> ids, expr body, expr handler) {
  return node({.tag = expr_tag::Ccatch, .n = n, .e1 = body, .e2 = handler, .ids = apart(std::move(ids))});
}

expr Cexit(int n, std::vector<expr> args) { return node({.tag = expr_tag::Cexit, .n = n, .args = std::move(args)}); }

expr Ctrywith(expr body, Ident::t* id, expr handler) {
  return node({.tag = expr_tag::Ctrywith, .id = id, .e1 = body, .e2 = handler});
}

// ---------------------------------------------------------------------------
// Data and phrases.

static data_item item(data_tag t, int32_t n) { return data_item{t, n, {}}; }
static data_item item(data_tag t, std::string s) { return data_item{t, 0, std::move(s)}; }

data_item Cdefine_symbol(std::string s) { return item(data_tag::Cdefine_symbol, std::move(s)); }
data_item Cdefine_label(int n) { return item(data_tag::Cdefine_label, n); }
data_item Cglobal_symbol(std::string s) { return item(data_tag::Cglobal_symbol, std::move(s)); }
data_item Cint8(int n) { return item(data_tag::Cint8, n); }
data_item Cint16(int n) { return item(data_tag::Cint16, n); }
data_item Cint32(int32_t n) { return item(data_tag::Cint32, n); }
data_item Cint(int32_t n) { return item(data_tag::Cint, n); }
data_item Csingle(std::string s) { return item(data_tag::Csingle, std::move(s)); }
data_item Cdouble(std::string s) { return item(data_tag::Cdouble, std::move(s)); }
data_item Csymbol_address(std::string s) { return item(data_tag::Csymbol_address, std::move(s)); }
data_item Clabel_address(int n) { return item(data_tag::Clabel_address, n); }
data_item Cstring(std::string s) { return item(data_tag::Cstring, std::move(s)); }
data_item Cskip(int n) { return item(data_tag::Cskip, n); }
data_item Calign(int n) { return item(data_tag::Calign, n); }

phrase Cfunction(fundecl f) { return phrase{phrase_tag::Cfunction, std::move(f), {}}; }
phrase Cdata(std::vector<data_item> l) { return phrase{phrase_tag::Cdata, {}, std::move(l)}; }

}  // namespace Cmm
