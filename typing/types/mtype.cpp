// Module type operations. Each walks a signature front to back (the
// non-dependent supertype back to front, so that the later items are
// processed first) and rebuilds it; the environment grows with the modules
// and module types met where later items may refer to them.
#include "typing/types/mtype.h"

#include <algorithm>

#include "typing/types/btype.h"
#include "typing/types/ctype.h"
#include "typing/types/subst.h"

namespace Mtype {

namespace {

// A component path made by strengthening and enrichment: no position.
const Path::t* component(const Path::t* p, const Ident::t* id) {
  // The -1 does not matter to Path::equal, which ignores positions, but structural_equal and
  // structural_hash do tell such a path from one carrying a real slot.
  return Path::Pdot(p, Ident::get_name(id), -1);
}

// Every call makes a new node with its own memo cell, so no two declarations share an expansion
// cache through it. The parameter nodes themselves are shared.
type_expr* generic_constructor(const Path::t* p, const type_list& params) {
  return Btype::new_generic_type(Tconstr(p, params, new_memo_cell()));
}

// Works on a copy because the declaration may belong to other signatures; kind, parameters and
// arity carry over unchanged.
const type_declaration* with_manifest(const type_declaration* decl, type_expr* manifest) {
  type_declaration* r = Arena::make<type_declaration>(*decl);
  r->type_manifest = manifest;
  return r;
}

// Applied on entering a functor argument, so two nested arguments restore the direction: Co, then
// Contra, then Co. Strict maps to itself, since a position that allows no approximation allows
// none in its functor arguments either.
variance inverse(variance va) {
  switch (va) {
    case variance::Co: return variance::Contra;
    case variance::Contra: return variance::Co;
    case variance::Strict: return variance::Strict;
  }
  return va;
}

// Carries one elimination of mid through a module type. The environment is the caller's and stays
// the same throughout; only the variance changes on the way down.
struct nondep {
  Env::env env;
  const Ident::t* mid;

  const module_type* module_type_at(variance va, const module_type* m);
  signature signature_at(variance va, const signature& items);
  signature_item item_at(variance va, const signature_item& item);
  const Types::modtype_declaration* modtype_decl(const Types::modtype_declaration* d);
};

const module_type* nondep::module_type_at(variance va, const module_type* m) {
  switch (m->tag) {
    case module_type_tag::Tmty_ident:
      if (!Path::contains_ident(mid, m->path)) return m;
      // The name mentions mid, so its definition replaces it and is itself searched for mid. A
      // Not_found from here is not handled in this method: it climbs to the nearest enclosing
      // module type item in Co position, or else out of nondep_module_supertype.
      return module_type_at(va, Env::find_modtype_expansion(m->path, env));
    case module_type_tag::Tmty_signature:
      return Tmty_signature(signature_at(va, m->sig));
    case module_type_tag::Tmty_functor: {
      // Result and argument are computed in separate statements to fix their order, result first;
      // C++ leaves the order of two calls within one argument list unspecified.
      const module_type* res = module_type_at(va, m->res);
      const module_type* arg = module_type_at(inverse(va), m->arg);
      return Tmty_functor(m->param, arg, res);
    }
  }
  return m;
}

signature nondep::signature_at(variance va, const signature& items) {
  signature out(items.size(), signature_item{});
  // The vector is sized beforehand so that it can be filled by index from the end. For three items
  // i takes the values 2, 1, 0; testing before decrementing keeps the unsigned index from
  // wrapping, also for an empty signature.
  for (std::size_t i = items.size(); i-- > 0;) out[i] = item_at(va, items[i]);
  return out;
}

signature_item nondep::item_at(variance va, const signature_item& item) {
  signature_item r = item;
  switch (item.tag) {
    case signature_item_tag::Tsig_value:
      r.val = make_value(Ctype::type_without_ident(env, mid, item.val->val_type),
                         item.val->val_kind);
      return r;
    case signature_item_tag::Tsig_type:
      // The flag is true only in Co position; Contra and Strict both pass false.
      r.type = Ctype::type_declaration_without_ident(env, mid, item.id, va == variance::Co,
                                                     item.type);
      return r;
    case signature_item_tag::Tsig_exception: {
      auto* exn = Arena::make<exception_declaration>();
      for (type_expr* t : *item.exn) exn->push_back(Ctype::type_without_ident(env, mid, t));
      r.exn = exn;
      return r;
    }
    case signature_item_tag::Tsig_module:
      r.mty = module_type_at(va, item.mty);
      return r;
    case signature_item_tag::Tsig_modtype:
      try {
        r.mtd = modtype_decl(item.mtd);
      } catch (const Not_found&) {
        // An abstract module type is a supertype of a defined one, so forgetting the definition is
        // sound only in Co position. With mid M, "module type S = M.T" becomes an abstract S if
        // M.T has no known expansion; under a functor argument the same item rethrows and the
        // elimination goes on failing outwards.
        if (va != variance::Co) throw;
        r.mtd = Arena::make<Types::modtype_declaration>(
            Types::modtype_declaration{modtype_declaration_tag::Tmodtype_abstract, nullptr});
      }
      return r;
    case signature_item_tag::Tsig_class:
      r.cls = Ctype::class_declaration_without_ident(env, mid, item.cls);
      return r;
    case signature_item_tag::Tsig_cltype:
      r.clty = Ctype::class_type_declaration_without_ident(env, mid, item.clty);
      return r;
  }
  return r;
}

// A module type definition must stay equivalent, not just become larger, hence Strict whatever the
// position outside. Items nested in it therefore rethrow instead of turning abstract, and the
// whole outer definition is dropped or the failure goes further up.
const Types::modtype_declaration* nondep::modtype_decl(const Types::modtype_declaration* d) {
  if (d->tag == modtype_declaration_tag::Tmodtype_abstract) return d;
  return Arena::make<Types::modtype_declaration>(Types::modtype_declaration{
      modtype_declaration_tag::Tmodtype_manifest, module_type_at(variance::Strict, d->mty)});
}

// Only types and submodules can gain a manifest; other items come back as plain copies. The path
// grows by one component per level, so a type t in submodule N is looked up as p.N.t.
signature_item enrich_signature_item(Env::env env, const Path::t* p, const signature_item& item) {
  signature_item r = item;
  if (item.tag == signature_item_tag::Tsig_type)
    r.type = enrich_type_declaration(env, component(p, item.id), item.type);
  else if (item.tag == signature_item_tag::Tsig_module)
    r.mty = enrich_module_type(env, component(p, item.id), item.mty);
  return r;
}

// Slots are counted by pos: non-primitive values, types, exceptions, classes and modules take one
// each, while primitives, module types and class types take none. For a value f, a primitive g, a
// type t, a module N holding a type s, then a type u, f has slot 0, t 1, N 2 and u 3, so the
// result is p.t at 1, p.N.s at 0 within N at 2, and p.u at 3. This must agree with the layout of
// module blocks.
void type_value_positions_in_signature(Env::env env, const Path::t* p, int pos,
                                       const signature& items,
                                       std::vector<const Path::t*>& out) {
  for (const signature_item& item : items) {
    switch (item.tag) {
      case signature_item_tag::Tsig_value:
        if (item.val->val_kind->tag != value_kind_tag::Val_prim) ++pos;
        break;
      case signature_item_tag::Tsig_type:
        out.push_back(Path::Pdot(p, Ident::get_name(item.id), pos));
        ++pos;
        break;
      case signature_item_tag::Tsig_exception:
      case signature_item_tag::Tsig_class:
        ++pos;
        break;
      case signature_item_tag::Tsig_module: {
        // A functor, or a name that cannot be expanded, adds no paths but still uses up its slot
        // below. A submodule restarts at slot 0, because it has a block of its own.
        const module_type* m = expand_module_type_path(env, item.mty);
        if (m->tag == module_type_tag::Tmty_signature)
          type_value_positions_in_signature(env, Path::Pdot(p, Ident::get_name(item.id), pos), 0,
                                            m->sig, out);
        env = Env::add_module_by_ident(item.id, item.mty, env);
        ++pos;
        break;
      }
      case signature_item_tag::Tsig_modtype:
        env = Env::add_modtype_by_ident(item.id, item.mtd, env);
        break;
      case signature_item_tag::Tsig_cltype:
        break;
    }
  }
}

}  // namespace

const module_type* expand_module_type_path(Env::env env, const module_type* m) {
  // Follows chains of names: if T is S and S is a signature, two steps reach the signature. At a
  // name without a known expansion the last name reached is returned, so callers must still handle
  // Tmty_ident.
  while (m->tag == module_type_tag::Tmty_ident) {
    try {
      m = Env::find_modtype_expansion(m->path, env);
    } catch (const Not_found&) {
      return m;
    }
  }
  return m;
}

const module_type* freshen_module_type(const module_type* m) {
  return Subst::modtype(Subst::identity, m);
}

const module_type* strengthen_module_type(Env::env env, const module_type* m, const Path::t* p) {
  m = expand_module_type_path(env, m);
  switch (m->tag) {
    case module_type_tag::Tmty_signature:
      return Tmty_signature(strengthen_signature(env, m->sig, p));
    case module_type_tag::Tmty_functor:
      // The result is strengthened under the path of the functor applied to its own parameter: for
      // F with parameter X, an abstract t in the result becomes equal to F(X).t. The argument is
      // left as it is.
      return Tmty_functor(
          m->param, m->arg,
          strengthen_module_type(env, m->res, Path::Papply(p, Path::Pident(m->param))));
    case module_type_tag::Tmty_ident:
      return m;
  }
  return m;
}

signature strengthen_signature(Env::env env, const signature& items, const Path::t* p) {
  signature out;
  out.reserve(items.size());
  for (const signature_item& item : items) {
    signature_item r = item;
    switch (item.tag) {
      case signature_item_tag::Tsig_type: {
        const type_declaration* d = item.type;
        // A manifest that is already there says more than the new one would, so it stays, except
        // one with a constructor row. Under path M, "type t" becomes equal to M.t and "type u =
        // int" is kept; a variant type without manifest gains one and keeps its constructors.
        if (d->type_manifest && !Btype::has_constructor_row(d->type_manifest)) break;
        r.type = with_manifest(d, generic_constructor(component(p, item.id), d->type_params));
        break;
      }
      case signature_item_tag::Tsig_module:
        r.mty = strengthen_module_type(env, item.mty, component(p, item.id));
        // The environment receives the module type as declared, not the strengthened one. It is
        // added after the item itself is handled, so only later items see it.
        env = Env::add_module_by_ident(item.id, item.mty, env);
        break;
      case signature_item_tag::Tsig_modtype:
        // Only an abstract module type is made equal to its own component path; a defined one
        // keeps its definition.
        if (item.mtd->tag == modtype_declaration_tag::Tmodtype_abstract)
          r.mtd = Arena::make<modtype_declaration>(
              modtype_declaration{modtype_declaration_tag::Tmodtype_manifest,
                                  Tmty_ident(component(p, item.id))});
        env = Env::add_modtype_by_ident(item.id, item.mtd, env);
        break;
      default:
        break;
    }
    out.push_back(std::move(r));
  }
  return out;
}

const module_type* nondep_module_supertype(Env::env env, const Ident::t* mid,
                                           const module_type* m) {
  // The walk starts in Co position because a supertype is wanted.
  nondep n{env, mid};
  return n.module_type_at(variance::Co, m);
}

bool module_type_is_pure(Env::env env, const module_type* m) {
  m = expand_module_type_path(env, m);
  // Functors and names that stay unexpanded count as impure, the cautious answer when the contents
  // are not a visible signature.
  if (m->tag != module_type_tag::Tmty_signature) return false;
  return signature_is_pure(env, m->sig);
}

// One non-primitive value, exception, class or impure submodule decides the answer; an empty
// signature is pure. Submodules enter the environment so that later module type names can be
// expanded through them.
bool signature_is_pure(Env::env env, const signature& items) {
  for (const signature_item& item : items) {
    switch (item.tag) {
      case signature_item_tag::Tsig_value:
        if (item.val->val_kind->tag != value_kind_tag::Val_prim) return false;
        break;
      case signature_item_tag::Tsig_type:
      case signature_item_tag::Tsig_modtype:
      case signature_item_tag::Tsig_cltype:
        break;
      case signature_item_tag::Tsig_exception:
      case signature_item_tag::Tsig_class:
        return false;
      case signature_item_tag::Tsig_module:
        if (!module_type_is_pure(env, item.mty)) return false;
        env = Env::add_module_by_ident(item.id, item.mty, env);
        break;
    }
  }
  return true;
}

const module_type* enrich_module_type(Env::env env, const Path::t* p, const module_type* m) {
  // Names are not expanded here, unlike in strengthening: a named module type or a functor is
  // returned as it stands.
  if (m->tag != module_type_tag::Tmty_signature) return m;
  signature out;
  out.reserve(m->sig.size());
  for (const signature_item& item : m->sig) out.push_back(enrich_signature_item(env, p, item));
  return Tmty_signature(std::move(out));
}

const type_declaration* enrich_type_declaration(Env::env env, const Path::t* p,
                                                const type_declaration* decl) {
  if (decl->type_manifest) return decl;
  const type_declaration* orig;
  try {
    orig = Env::find_type_by_path(p, env);
  } catch (const Not_found&) {
    return decl;
  }
  // The manifest applies p to this declaration's own parameters, so the arities must match: a
  // one-parameter t cannot be made equal to a two-parameter p.t. An unknown path or an existing
  // manifest likewise leaves the declaration alone.
  if (orig->type_arity != decl->type_arity) return decl;
  return with_manifest(decl, generic_constructor(p, decl->type_params));
}

std::vector<const Path::t*> type_value_positions(Env::env env, const Path::t* p,
                                                 const module_type* m) {
  std::vector<const Path::t*> out;
  // The outermost type is expanded first; if no signature comes out, the result is an empty
  // vector, not an error.
  m = expand_module_type_path(env, m);
  if (m->tag == module_type_tag::Tmty_signature)
    type_value_positions_in_signature(env, p, 0, m->sig, out);
  return out;
}

}  // namespace Mtype
