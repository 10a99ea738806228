// Clambda nodes, their structural equality, and approximations.
#include "asmcomp/clambda.h"

#include "typing/types/arena.h"

namespace Clambda {

// One empty object for each kind of payload, with static lifetime, so that a reference to it does
// not depend on the arena.
const function_label no_label;
const std::vector<ufunction> no_functions;
const std::vector<std::pair<Ident::t*, uterm>> no_bindings;
const std::vector<Ident::t*> no_ids;

// The constructors below name just the fields their tag uses, and the rest keep their defaults.
// Designated initialisers must follow the declaration order of ulambda, so moving a field there
// means reordering them here.
static uterm node(ulambda u) { return Arena::make<ulambda>(std::move(u)); }

// A payload held apart from its node, in the arena with the node.
template <class T>
static const T& apart(T v) {
  return *Arena::make<T>(std::move(v));
}

// Most terms carry no debugging information: they share the empty record.
static const Debuginfo::t& debuginfo(Debuginfo::t d) { return Debuginfo::is_none(d) ? Debuginfo::none : apart(d); }

uterm Uvar(Ident::t* id) { return node({.tag = utag::Uvar, .id = id}); }

uterm Uconst(Lambda::constant c) { return node({.tag = utag::Uconst, .cst = c}); }

// The callee is known by its label, so e1 stays unset; a generic application instead keeps the
// function term in e1.
uterm Udirect_apply(function_label l, std::vector<uterm> args, Debuginfo::t dbg) {
  return node({.tag = utag::Udirect_apply,
               .label = apart(std::move(l)),
               .args = std::move(args),
               .dbg = debuginfo(std::move(dbg))});
}

uterm Ugeneric_apply(uterm f, std::vector<uterm> args, Debuginfo::t dbg) {
  return node({.tag = utag::Ugeneric_apply, .e1 = f, .args = std::move(args), .dbg = debuginfo(std::move(dbg))});
}

// The captured values go into args, the slot that other terms use for arguments, so code that
// walks args also reaches the environment.
uterm Uclosure(std::vector<ufunction> funs, std::vector<uterm> env) {
  return node({.tag = utag::Uclosure, .args = std::move(env), .funs = apart(std::move(funs))});
}

uterm Uoffset(uterm e, int n) { return node({.tag = utag::Uoffset, .e1 = e, .n = n}); }

uterm Ulet(Ident::t* id, uterm def, uterm body) { return node({.tag = utag::Ulet, .id = id, .e1 = def, .e2 = body}); }

// The body is in e1 here, not in e2 as for Ulet, because the definitions are held in bindings.
uterm Uletrec(std::vector<std::pair<Ident::t*, uterm>> defs, uterm body) {
  return node({.tag = utag::Uletrec, .e1 = body, .bindings = apart(std::move(defs))});
}

uterm Uprim(Lambda::prim p, std::vector<uterm> args, Debuginfo::t dbg) {
  return node({.tag = utag::Uprim, .args = std::move(args), .p = p, .dbg = debuginfo(std::move(dbg))});
}

uterm Uswitch(uterm e, ulambda_switch sw) {
  return node({.tag = utag::Uswitch, .e1 = e, .sw = Arena::make<ulambda_switch>(std::move(sw))});
}

uterm Ustaticfail(int n, std::vector<uterm> args) {
  return node({.tag = utag::Ustaticfail, .args = std::move(args), .n = n});
}

// The protected body is in e1 and the handler in e2, the same layout as Utrywith, which binds a
// single id instead of the list.
uterm Ucatch(int n, std::vector<Ident::t*> ids, uterm body, uterm handler) {
  return node({.tag = utag::Ucatch, .e1 = body, .e2 = handler, .ids = apart(std::move(ids)), .n = n});
}

uterm Utrywith(uterm body, Ident::t* id, uterm handler) {
  return node({.tag = utag::Utrywith, .id = id, .e1 = body, .e2 = handler});
}

uterm Uifthenelse(uterm c, uterm a, uterm b) { return node({.tag = utag::Uifthenelse, .e1 = c, .e2 = a, .e3 = b}); }

uterm Usequence(uterm a, uterm b) { return node({.tag = utag::Usequence, .e1 = a, .e2 = b}); }

uterm Uwhile(uterm c, uterm body) { return node({.tag = utag::Uwhile, .e1 = c, .e2 = body}); }

// The bounds take e1 and e2, so the body is in e3, unlike Uwhile, where it is in e2.
uterm Ufor(Ident::t* id, uterm lo, uterm hi, Asttypes::direction_flag dir, uterm body) {
  return node({.tag = utag::Ufor, .id = id, .e1 = lo, .e2 = hi, .e3 = body, .dir = dir});
}

uterm Uassign(Ident::t* id, uterm e) { return node({.tag = utag::Uassign, .id = id, .e1 = e}); }

// The method comes before the object: e1 is met and e2 is obj. args holds the remaining arguments
// as given, without the object being added.
uterm Usend(Lambda::meth_kind k, uterm met, uterm obj, std::vector<uterm> args, Debuginfo::t dbg) {
  return node({.tag = utag::Usend,
               .e1 = met,
               .e2 = obj,
               .args = std::move(args),
               .mkind = k,
               .dbg = debuginfo(std::move(dbg))});
}

// The payloads held apart are shared with U.
uterm with_dbg(uterm u, Debuginfo::t dbg) {
  // Builds a new node and leaves u as it was, since other terms may point to it; the subterms are
  // shared, not cloned. Each field is copied by name, so one added to ulambda must be listed here
  // too or the copy would silently get its default.
  return node({.tag = u->tag,
               .id = u->id,
               .cst = u->cst,
               .label = u->label,
               .e1 = u->e1,
               .e2 = u->e2,
               .e3 = u->e3,
               .args = u->args,
               .funs = u->funs,
               .bindings = u->bindings,
               .ids = u->ids,
               .n = u->n,
               .p = u->p,
               .sw = u->sw,
               .dir = u->dir,
               .mkind = u->mkind,
               .dbg = debuginfo(std::move(dbg))});
}

// Kind, file, line and character range all count, so two otherwise equal calls from different
// source places are not the same.
static bool same_dbg(const Debuginfo::t& a, const Debuginfo::t& b) {
  return a.dinfo_kind == b.dinfo_kind && a.dinfo_file == b.dinfo_file && a.dinfo_line == b.dinfo_line &&
         a.dinfo_char_start == b.dinfo_char_start && a.dinfo_char_end == b.dinfo_char_end;
}

// Compares position by position. The size test first keeps b[i] within range.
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

// For subterms that may be null: two nulls are equal through the pointer test, and one null
// against a term is false without reaching same, which would dereference it.
static bool same_opt(uterm a, uterm b) { return a == b || (a && b && same(a, b)); }

// Compares structure and does not rename bound variables: two lets that differ only in the bound
// identifier are unequal when Ident::equal tells the identifiers apart. Unless both are the same
// pointer, a and b must not be null.
bool same(uterm a, uterm b) {
  // Shared subterms end the recursion here without being walked.
  if (a == b) return true;
  if (a->tag != b->tag) return false;
  // Either both nodes have no identifier or both have equal ones; an identifier on one side only
  // makes them differ.
  if ((a->id || b->id) && !(a->id && b->id && Ident::equal(a->id, b->id))) return false;
  // These cases compare the payloads that the final return leaves out. A break goes on to that
  // return, so a new tag with a payload of its own needs a case here.
  switch (a->tag) {
    // Decided by the constant alone; debugging information is not compared on this path.
    case utag::Uconst: return Lambda::same_constant(a->cst, b->cst);
    case utag::Uprim:
      if (!Lambda::same_primitive(a->p, b->p)) return false;
      break;
    case utag::Uclosure: {
      // Functions are matched in order, labels included, so two closures with identical bodies but
      // different labels differ. The environment is compared at the end, through args.
      if (a->funs.size() != b->funs.size()) return false;
      for (size_t i = 0; i < a->funs.size(); i++) {
        const ufunction &f = a->funs[i], &g = b->funs[i];
        if (f.label != g.label || f.arity != g.arity || !same_ids(f.params, g.params) || !same(f.body, g.body))
          return false;
      }
      break;
    }
    case utag::Uletrec: {
      // Pairwise in order: the same definitions listed in another order do not count as equal.
      if (a->bindings.size() != b->bindings.size()) return false;
      for (size_t i = 0; i < a->bindings.size(); i++)
        if (!Ident::equal(a->bindings[i].first, b->bindings[i].first) ||
            !same(a->bindings[i].second, b->bindings[i].second))
          return false;
      break;
    }
    case utag::Uswitch: {
      // Index tables and actions are compared separately, not by what each case does. Indexes {0,
      // 1} with actions {A, B} select the same code as {1, 0} with {B, A}, yet the two are unequal
      // when A and B differ. The scrutinee is in e1 and is compared below.
      const ulambda_switch &s = *a->sw, &t = *b->sw;
      if (s.us_index_consts != t.us_index_consts || s.us_index_blocks != t.us_index_blocks ||
          !same_list(s.us_actions_consts, t.us_actions_consts) || !same_list(s.us_actions_blocks, t.us_actions_blocks))
        return false;
      break;
    }
    default: break;
  }
  // Works for any tag that gets here, because fields a tag does not use hold the same defaults on
  // both sides. The plain fields come first, so a difference there avoids the recursive walks.
  return a->label == b->label && a->n == b->n && a->dir == b->dir && a->mkind == b->mkind &&
         same_ids(a->ids, b->ids) && same_list(a->args, b->args) && same_opt(a->e1, b->e1) &&
         same_opt(a->e2, b->e2) && same_opt(a->e3, b->e3) && same_dbg(a->dbg, b->dbg);
}

// ---------------------------------------------------------------------------
// Approximations.

approx Value_unknown() {
  // One static object serves all callers, so asking for it allocates nothing and gives the same
  // pointer each time.
  static const value_approximation unknown{approx_tag::Value_unknown};
  return &unknown;
}

// The description is held by pointer and not copied, so changes made to f later are visible
// through this approximation. res describes what a call returns.
approx Value_closure(function_description* f, approx res) {
  value_approximation* a = Arena::make<value_approximation>();
  a->tag = approx_tag::Value_closure;
  a->fun = f;
  a->result = res;
  return a;
}

// Keeps the caller's vector itself: it must live as long as the approximation, and fields filled
// in afterwards are seen through it.
approx Value_tuple(std::vector<approx>* fields) {
  value_approximation* a = Arena::make<value_approximation>();
  a->tag = approx_tag::Value_tuple;
  a->fields = fields;
  return a;
}

// Both kinds of number use n, so the tag has to be read with it: Value_integer(0) and
// Value_constptr(0) differ only in their tag.
static approx number(approx_tag t, int n) {
  value_approximation* a = Arena::make<value_approximation>();
  a->tag = t;
  a->n = n;
  return a;
}
approx Value_integer(int n) { return number(approx_tag::Value_integer, n); }
approx Value_constptr(int n) { return number(approx_tag::Value_constptr, n); }

}  // namespace Clambda
