// Clambda nodes, their structural equality, and approximations.
#include "asmcomp/clambda.h"

#include "typing/types/arena.h"

namespace Clambda {

static ulambda* node(utag t) {
  ulambda* u = Arena::make<ulambda>();
  u->tag = t;
  return u;
}

uterm Uvar(Ident::t* id) {
  ulambda* u = node(utag::Uvar);
  u->id = id;
  return u;
}

uterm Uconst(Lambda::constant c) {
  ulambda* u = node(utag::Uconst);
  u->cst = c;
  return u;
}

uterm Udirect_apply(function_label l, std::vector<uterm> args, Debuginfo::t dbg) {
  ulambda* u = node(utag::Udirect_apply);
  u->label = std::move(l);
  u->args = std::move(args);
  u->dbg = std::move(dbg);
  return u;
}

uterm Ugeneric_apply(uterm f, std::vector<uterm> args, Debuginfo::t dbg) {
  ulambda* u = node(utag::Ugeneric_apply);
  u->e1 = f;
  u->args = std::move(args);
  u->dbg = std::move(dbg);
  return u;
}

uterm Uclosure(std::vector<ufunction> funs, std::vector<uterm> env) {
  ulambda* u = node(utag::Uclosure);
  u->funs = std::move(funs);
  u->args = std::move(env);
  return u;
}

uterm Uoffset(uterm e, int n) {
  ulambda* u = node(utag::Uoffset);
  u->e1 = e;
  u->n = n;
  return u;
}

uterm Ulet(Ident::t* id, uterm def, uterm body) {
  ulambda* u = node(utag::Ulet);
  u->id = id;
  u->e1 = def;
  u->e2 = body;
  return u;
}

uterm Uletrec(std::vector<std::pair<Ident::t*, uterm>> defs, uterm body) {
  ulambda* u = node(utag::Uletrec);
  u->bindings = std::move(defs);
  u->e1 = body;
  return u;
}

uterm Uprim(Lambda::prim p, std::vector<uterm> args, Debuginfo::t dbg) {
  ulambda* u = node(utag::Uprim);
  u->p = p;
  u->args = std::move(args);
  u->dbg = std::move(dbg);
  return u;
}

uterm Uswitch(uterm e, ulambda_switch sw) {
  ulambda* u = node(utag::Uswitch);
  u->e1 = e;
  u->sw = Arena::make<ulambda_switch>(std::move(sw));
  return u;
}

uterm Ustaticfail(int n, std::vector<uterm> args) {
  ulambda* u = node(utag::Ustaticfail);
  u->n = n;
  u->args = std::move(args);
  return u;
}

uterm Ucatch(int n, std::vector<Ident::t*> ids, uterm body, uterm handler) {
  ulambda* u = node(utag::Ucatch);
  u->n = n;
  u->ids = std::move(ids);
  u->e1 = body;
  u->e2 = handler;
  return u;
}

uterm Utrywith(uterm body, Ident::t* id, uterm handler) {
  ulambda* u = node(utag::Utrywith);
  u->e1 = body;
  u->id = id;
  u->e2 = handler;
  return u;
}

uterm Uifthenelse(uterm c, uterm a, uterm b) {
  ulambda* u = node(utag::Uifthenelse);
  u->e1 = c;
  u->e2 = a;
  u->e3 = b;
  return u;
}

uterm Usequence(uterm a, uterm b) {
  ulambda* u = node(utag::Usequence);
  u->e1 = a;
  u->e2 = b;
  return u;
}

uterm Uwhile(uterm c, uterm body) {
  ulambda* u = node(utag::Uwhile);
  u->e1 = c;
  u->e2 = body;
  return u;
}

uterm Ufor(Ident::t* id, uterm lo, uterm hi, Asttypes::direction_flag dir, uterm body) {
  ulambda* u = node(utag::Ufor);
  u->id = id;
  u->e1 = lo;
  u->e2 = hi;
  u->dir = dir;
  u->e3 = body;
  return u;
}

uterm Uassign(Ident::t* id, uterm e) {
  ulambda* u = node(utag::Uassign);
  u->id = id;
  u->e1 = e;
  return u;
}

uterm Usend(Lambda::meth_kind k, uterm met, uterm obj, std::vector<uterm> args, Debuginfo::t dbg) {
  ulambda* u = node(utag::Usend);
  u->mkind = k;
  u->e1 = met;
  u->e2 = obj;
  u->args = std::move(args);
  u->dbg = std::move(dbg);
  return u;
}

uterm with_dbg(uterm u, Debuginfo::t dbg) {
  ulambda* c = Arena::make<ulambda>(*u);
  c->dbg = std::move(dbg);
  return c;
}

static bool same_dbg(const Debuginfo::t& a, const Debuginfo::t& b) {
  return a.dinfo_kind == b.dinfo_kind && a.dinfo_file == b.dinfo_file && a.dinfo_line == b.dinfo_line &&
         a.dinfo_char_start == b.dinfo_char_start && a.dinfo_char_end == b.dinfo_char_end;
}

static bool same_list(const std::vector<uterm>& a, const std::vector<uterm>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (!same(a[i], b[i])) return false;
  return true;
}

static bool same_ids(const std::vector<Ident::t*>& a, const std::vector<Ident::t*>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (!Ident::equal(a[i], b[i])) return false;
  return true;
}

static bool same_opt(uterm a, uterm b) { return a == b || (a && b && same(a, b)); }

bool same(uterm a, uterm b) {
  if (a == b) return true;
  if (a->tag != b->tag) return false;
  if ((a->id || b->id) && !(a->id && b->id && Ident::equal(a->id, b->id))) return false;
  switch (a->tag) {
    case utag::Uconst: return Lambda::same_constant(a->cst, b->cst);
    case utag::Uprim:
      if (!Lambda::same_primitive(a->p, b->p)) return false;
      break;
    case utag::Uclosure: {
      if (a->funs.size() != b->funs.size()) return false;
      for (size_t i = 0; i < a->funs.size(); i++) {
        const ufunction &f = a->funs[i], &g = b->funs[i];
        if (f.label != g.label || f.arity != g.arity || !same_ids(f.params, g.params) || !same(f.body, g.body))
          return false;
      }
      break;
    }
    case utag::Uletrec: {
      if (a->bindings.size() != b->bindings.size()) return false;
      for (size_t i = 0; i < a->bindings.size(); i++)
        if (!Ident::equal(a->bindings[i].first, b->bindings[i].first) ||
            !same(a->bindings[i].second, b->bindings[i].second))
          return false;
      break;
    }
    case utag::Uswitch: {
      const ulambda_switch &s = *a->sw, &t = *b->sw;
      if (s.us_index_consts != t.us_index_consts || s.us_index_blocks != t.us_index_blocks ||
          !same_list(s.us_actions_consts, t.us_actions_consts) || !same_list(s.us_actions_blocks, t.us_actions_blocks))
        return false;
      break;
    }
    default: break;
  }
  return a->label == b->label && a->n == b->n && a->dir == b->dir && a->mkind == b->mkind &&
         same_ids(a->ids, b->ids) && same_list(a->args, b->args) && same_opt(a->e1, b->e1) &&
         same_opt(a->e2, b->e2) && same_opt(a->e3, b->e3) && same_dbg(a->dbg, b->dbg);
}

// ---------------------------------------------------------------------------
// Approximations.

approx Value_unknown() {
  static const value_approximation unknown{approx_tag::Value_unknown};
  return &unknown;
}

approx Value_closure(function_description* f, approx res) {
  value_approximation* a = Arena::make<value_approximation>();
  a->tag = approx_tag::Value_closure;
  a->fun = f;
  a->result = res;
  return a;
}

approx Value_tuple(std::vector<approx>* fields) {
  value_approximation* a = Arena::make<value_approximation>();
  a->tag = approx_tag::Value_tuple;
  a->fields = fields;
  return a;
}

static approx number(approx_tag t, int n) {
  value_approximation* a = Arena::make<value_approximation>();
  a->tag = t;
  a->n = n;
  return a;
}
approx Value_integer(int n) { return number(approx_tag::Value_integer, n); }
approx Value_constptr(int n) { return number(approx_tag::Value_constptr, n); }

}  // namespace Clambda
