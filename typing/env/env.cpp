// Environments: binding, lookup by path and by long identifier, module
// components, opening signatures. The persistent-unit half is in
// env_persist.cpp, the ".zvi" value codec in env_codec.cpp.
//
// How it works. An environment record holds one identifier table per kind
// of name (values, types, modules) and a pointer to a shared record of the
// rarely bound kinds (constructors, labels, module types, classes, class
// types), plus the summary chain. Binding copies that record and pushes one
// binding on one table, so every older environment stays valid; binding a
// type also binds its constructors and labels. A name written in the source
// is found in its table by the name's memorised hash; a dotted name first
// finds the components of its prefix. A module's components are a
// suspension built at binding time: forcing it expands the module type's
// names down to a signature or a functor, gives each item its path (with a
// block position for the items that have one), and renames the signature's
// own types and modules to those paths, with submodules as suspensions of
// their own; a functor's components cache each application by argument
// path. Opening a signature binds hidden copies of its items under their
// paths and adds one Env_open summary.
#include "typing/env/env.h"

#include "typing/types/btype.h"
#include "typing/types/datarepr.h"
#include "typing/types/predef.h"

namespace Env {

state cells;

namespace {

// Every binding makes a copy of its environment record and a summary: both
// are made in the binding's frame (Arena::make is a call of its own).
[[gnu::always_inline]] inline t* copy_env(env e) {
  void* p = Arena::allocate(sizeof(t), alignof(t));
  return new (p) t(*e);
}

// E's copy whose rare tables are fresh, for the caller to extend.
t* copy_env_and_rare(env e, rare_tables*& rare) {
  t* r = copy_env(e);
  rare = Arena::make<rare_tables>(*e->rare);
  r->rare = rare;
  return r;
}

// A fresh summary of kind TAG on top of E's, for ID; the caller sets the
// declaration. Made in place: a binding copies no summary.
[[gnu::always_inline]] inline summary* new_summary(summary_tag tag, env e, Ident::t* id) {
  void* p = Arena::allocate(sizeof(summary), alignof(summary));
  summary* s = new (p) summary{tag, e->summary, id};
  return s;
}

// The result type of the constructors and labels of a declaration at PATH.
type_expr* decl_result_type(const Path::t* path, const type_declaration* d) {
  return Btype::new_generic_type(Tconstr(path, d->type_params, new_memo_cell()));
}

std::vector<std::pair<std::string, const constructor_description*>> constructors_of_type(
    const Path::t* path, const type_declaration* d) {
  if (d->type_kind.tag != type_kind_tag::Type_variant) return {};
  return Datarepr::constructor_descriptions(decl_result_type(path, d), d->type_kind.constructors,
                                            d->type_kind.priv);
}

std::vector<std::pair<std::string, const label_description*>> labels_of_type(
    const Path::t* path, const type_declaration* d) {
  if (d->type_kind.tag != type_kind_tag::Type_record) return {};
  return Datarepr::label_descriptions(decl_result_type(path, d), d->type_kind.labels,
                                      d->type_kind.repres, d->type_kind.priv);
}

}  // namespace

// ---------------------------------------------------------------------------
// Binding.

env bind_value(Ident::t* id, const Path::t* p, value_description* d, env e) {
  t* r = copy_env(e);
  r->values = Ident::table_add(id, pathed<value_description*>{p, d}, e->values);
  summary* s = new_summary(summary_tag::Env_value, e, id);
  s->val = d;
  r->summary = s;
  return r;
}

namespace {

// The type alone, without its labels and constructors.
t* bind_type_alone(Ident::t* id, const Path::t* p, const type_declaration* d, env e) {
  t* r = copy_env(e);
  r->types = Ident::table_add(id, pathed<const type_declaration*>{p, d}, e->types);
  summary* s = new_summary(summary_tag::Env_type, e, id);
  s->type = d;
  r->summary = s;
  return r;
}

}  // namespace

env bind_type(Ident::t* id, const Path::t* p, const type_declaration* d, env e) {
  t* r = bind_type_alone(id, p, d, e);
  // The rare tables are copied once, if the declaration has labels or
  // constructors.
  rare_tables* rare = nullptr;
  const auto own_rare = [&] {
    if (!rare) r->rare = rare = Arena::make<rare_tables>(*e->rare);
  };
  // Folded from the right: the last label (constructor) is entered first.
  auto lbls = labels_of_type(p, d);
  if (!lbls.empty()) own_rare();
  for (auto it = lbls.rbegin(); it != lbls.rend(); ++it)
    rare->labels = Ident::table_add(Ident::create_fresh(it->first), it->second, rare->labels);
  auto cstrs = constructors_of_type(p, d);
  if (!cstrs.empty()) own_rare();
  for (auto it = cstrs.rbegin(); it != cstrs.rend(); ++it)
    rare->constrs = Ident::table_add(Ident::create_fresh(it->first), it->second, rare->constrs);
  return r;
}

env bind_type_infos(Ident::t* id, const Path::t* p, const type_declaration* d, env e) {
  return bind_type_alone(id, p, d, e);
}

env bind_exception(Ident::t* id, const Path::t* p, const exception_declaration* d, env e) {
  rare_tables* rare;
  t* r = copy_env_and_rare(e, rare);
  rare->constrs = Ident::table_add(id, Datarepr::exception_description(p, *d), e->rare->constrs);
  summary* s = new_summary(summary_tag::Env_exception, e, id);
  s->exn = d;
  r->summary = s;
  return r;
}

env bind_module(Ident::t* id, const Path::t* p, const module_type* d, env e) {
  t* r = copy_env(e);
  r->modules =
      Ident::table_add(id, module_entry{p, d, make_module_components(e, Subst::identity, p, d)}, e->modules);
  summary* s = new_summary(summary_tag::Env_module, e, id);
  s->mty = d;
  r->summary = s;
  return r;
}

// Binds ID in one of the rare tables (TABLE) of a copy of E, with the
// summary of kind TAG whose declaration field is FIELD.
template <class Decl, class Field>
env bind_rare(Ident::t* id, const Path::t* p, Decl* d, env e, Ident::tbl<pathed<Decl*>> rare_tables::*table,
              summary_tag tag, const Field* summary::*field) {
  rare_tables* rare;
  t* r = copy_env_and_rare(e, rare);
  rare->*table = Ident::table_add(id, pathed<Decl*>{p, d}, e->rare->*table);
  summary* s = new_summary(tag, e, id);
  s->*field = d;
  r->summary = s;
  return r;
}

env bind_module_type(Ident::t* id, const Path::t* p, const modtype_declaration* d, env e) {
  return bind_rare(id, p, d, e, &rare_tables::modtypes, summary_tag::Env_modtype, &summary::mtd);
}

env bind_class(Ident::t* id, const Path::t* p, class_declaration* d, env e) {
  return bind_rare(id, p, d, e, &rare_tables::classes, summary_tag::Env_class, &summary::cls);
}

env bind_class_type(Ident::t* id, const Path::t* p, const cltype_declaration* d, env e) {
  return bind_rare(id, p, d, e, &rare_tables::cltypes, summary_tag::Env_cltype, &summary::clty);
}

env add_value_by_ident(Ident::t* id, value_description* d, env e) {
  return bind_value(id, Path::Pident(id), d, e);
}
env add_type_by_ident(Ident::t* id, const type_declaration* d, env e) {
  return bind_type(id, Path::Pident(id), d, e);
}
env add_exception_by_ident(Ident::t* id, const exception_declaration* d, env e) {
  return bind_exception(id, Path::Pident(id), d, e);
}
env add_module_by_ident(Ident::t* id, const module_type* d, env e) {
  return bind_module(id, Path::Pident(id), d, e);
}
env add_modtype_by_ident(Ident::t* id, const modtype_declaration* d, env e) {
  return bind_module_type(id, Path::Pident(id), d, e);
}
env add_class_by_ident(Ident::t* id, class_declaration* d, env e) {
  return bind_class(id, Path::Pident(id), d, e);
}
env add_cltype_by_ident(Ident::t* id, const cltype_declaration* d, env e) {
  return bind_class_type(id, Path::Pident(id), d, e);
}

#define ENTER(fn, add, T)                                                       \
  std::pair<Ident::t*, env> fn(const std::string& n, T d, env e) {               \
    Ident::t* id = Ident::create_fresh(n);                                      \
    return {id, add(id, d, e)};                                                 \
  }
ENTER(enter_value_by_name, add_value_by_ident, value_description*)
ENTER(enter_type_by_name, add_type_by_ident, const type_declaration*)
ENTER(enter_exception_by_name, add_exception_by_ident, const exception_declaration*)
ENTER(enter_module_by_name, add_module_by_ident, const module_type*)
ENTER(enter_modtype_by_name, add_modtype_by_ident, const modtype_declaration*)
ENTER(enter_class_by_name, add_class_by_ident, class_declaration*)
ENTER(enter_cltype_by_name, add_cltype_by_ident, const cltype_declaration*)
#undef ENTER

// ---------------------------------------------------------------------------
// Lookup by path.

namespace {

const structure_components* structure_of(module_components c) {
  const module_components_repr* r = c->force();
  if (r->tag != module_components_repr::Tag::Structure_comps) throw Not_found();
  return r->structure;
}

template <class V>
const comp_entry<V>& comp_find(const comp_map<V>& m, const std::string& name) {
  auto it = m.find(name);
  if (it == m.end()) throw Not_found();
  return it->second;
}

// A component as a lookup answers it: a value is copied on the first.
template <class V>
V forced(V v) {
  return v;
}
value_description* forced(lazy_value v) { return v->force(); }

// Pdot(p, name, position) of a component found in C under P.
template <class V>
const Path::t* component_path(const structure_components* c, const Path::t* p,
                              const std::string& name, const comp_entry<V>& e) {
  if (c->owner != p) return Path::Pdot(p, name, e.second);
  if (!e.path) e.path = Path::Pdot(p, name, e.second);
  return e.path;
}

template <class D, class V>
D find_by_path(const Path::t* p, Ident::tbl<pathed<D>> table,
               comp_map<V> structure_components::*field, env e) {
  switch (p->kind) {
    case Path::Kind::Pident: return Ident::table_find_same(p->ident, table).second;
    case Path::Kind::Pdot: {
      const structure_components* c = structure_of(find_components_by_path(p->prefix, e));
      return forced(comp_find(c->*field, p->name).first);
    }
    case Path::Kind::Papply: break;
  }
  throw Not_found();
}

// The lookups below answer "absent" with nullptr where the throwing ones
// raise Not_found: the type algebra asks for expansions of abstract types at
// every step of its walks, and most of those answers are "absent".
template <class V>
const comp_entry<V>* comp_find_opt(const comp_map<V>& m, const std::string& name) {
  auto it = m.find(name);
  return it == m.end() ? nullptr : &it->second;
}

// The components of P, or nullptr where find_components_by_path raises
// Not_found. Functor applications, rare on these paths, go through the
// throwing lookup.
const module_components_repr* components_by_path_opt(const Path::t* p, env e) {
  switch (p->kind) {
    case Path::Kind::Pident: {
      if (auto* d = Ident::table_find_same_opt(p->ident, e->modules)) return d->comps->force();
      if (!Ident::is_persistent(p->ident)) return nullptr;
      break;
    }
    case Path::Kind::Pdot: {
      const module_components_repr* r = components_by_path_opt(p->prefix, e);
      if (!r || r->tag != module_components_repr::Tag::Structure_comps) return nullptr;
      auto* c = comp_find_opt(r->structure->comp_components, p->name);
      return c ? c->first->force() : nullptr;
    }
    case Path::Kind::Papply: break;
  }
  try {
    return find_components_by_path(p, e)->force();
  } catch (const Not_found&) {
    return nullptr;
  }
}

}  // namespace

const type_declaration* find_type_by_path_opt(const Path::t* p, env e) {
  switch (p->kind) {
    case Path::Kind::Pident: {
      auto* d = Ident::table_find_same_opt(p->ident, e->types);
      return d ? d->second : nullptr;
    }
    case Path::Kind::Pdot: {
      const module_components_repr* r = components_by_path_opt(p->prefix, e);
      if (!r || r->tag != module_components_repr::Tag::Structure_comps) return nullptr;
      auto* c = comp_find_opt(r->structure->comp_types, p->name);
      return c ? c->first : nullptr;
    }
    case Path::Kind::Papply: break;
  }
  return nullptr;
}

value_description* find_value_by_path(const Path::t* p, env e) {
  return find_by_path(p, e->values, &structure_components::comp_values, e);
}
value_description* find_value_by_ident(const Ident::t* id, env e) {
  return Ident::table_find_same(id, e->values).second;
}
const type_declaration* find_type_by_path(const Path::t* p, env e) {
  if (const type_declaration* d = find_type_by_path_opt(p, e)) return d;
  throw Not_found();
}
const modtype_declaration* find_modtype_by_path(const Path::t* p, env e) {
  return find_by_path(p, e->rare->modtypes, &structure_components::comp_modtypes, e);
}
class_declaration* find_class_by_path(const Path::t* p, env e) {
  return find_by_path(p, e->rare->classes, &structure_components::comp_classes, e);
}
const cltype_declaration* find_cltype_by_path(const Path::t* p, env e) {
  return find_by_path(p, e->rare->cltypes, &structure_components::comp_cltypes, e);
}

const module_type* find_module_by_path(const Path::t* p, env e) {
  switch (p->kind) {
    case Path::Kind::Pident: {
      if (auto* d = Ident::table_find_same_opt(p->ident, e->modules)) return d->mty;
      if (Ident::is_persistent(p->ident)) return find_interface(p->ident->name)->ps_mty;
      throw Not_found();
    }
    case Path::Kind::Pdot: {
      const structure_components* c = structure_of(find_components_by_path(p->prefix, e));
      return comp_find(c->comp_modules, p->name).first->force();
    }
    case Path::Kind::Papply: break;
  }
  throw Not_found();
}

module_components find_components_by_path(const Path::t* p, env e) {
  switch (p->kind) {
    case Path::Kind::Pident: {
      if (auto* d = Ident::table_find_same_opt(p->ident, e->modules)) return d->comps;
      if (Ident::is_persistent(p->ident)) return find_interface(p->ident->name)->ps_comps;
      throw Not_found();
    }
    case Path::Kind::Pdot: {
      const structure_components* c = structure_of(find_components_by_path(p->prefix, e));
      return comp_find(c->comp_components, p->name).first;
    }
    case Path::Kind::Papply: {
      const module_components_repr* r = find_components_by_path(p->prefix, e)->force();
      if (r->tag != module_components_repr::Tag::Functor_comps) throw Not_found();
      return functor_application_components(r->functor, p->prefix, p->arg);
    }
  }
  throw Not_found();
}

std::pair<type_list, type_expr*> find_type_expansion(const Path::t* p, env e) {
  const type_declaration* d = find_type_expansion_opt(p, e);
  if (!d) throw Not_found();
  return {d->type_params, d->type_manifest};
}

const type_declaration* find_type_expansion_opt(const Path::t* p, env e) {
  const type_declaration* d = find_type_by_path_opt(p, e);
  return d && d->type_manifest ? d : nullptr;
}

const module_type* find_modtype_expansion(const Path::t* p, env e) {
  const modtype_declaration* d = find_modtype_by_path(p, e);
  if (d->tag == modtype_declaration_tag::Tmodtype_abstract) throw Not_found();
  return d->mty;
}

const module_type* scrape_module_type(env e, const module_type* mty) {
  // A module type abbreviation that expands to itself can only come from a
  // damaged interface file; after this many expansions it is left abstract
  // rather than expanded forever.
  constexpr int max_expansions = 100000;
  for (int n = 0; mty->tag == module_type_tag::Tmty_ident && n < max_expansions; ++n) {
    try {
      mty = find_modtype_expansion(mty->path, e);
    } catch (const Not_found&) {
      return mty;
    }
  }
  return mty;
}

// ---------------------------------------------------------------------------
// Lookup by long identifier.

namespace {

bool is_current_unit(const std::string& s) { return s == current_unit_name; }

// The identifier tables' hash of a name written in the source, memorised by
// the name's one interned copy: the type checker looks the same few names
// up over and over (the predefined types, the operators), and a memo slot
// costs less than hashing the text again. Interned texts live until the
// process ends, so a slot never outlives the text it names.
[[gnu::always_inline]] inline std::uint32_t name_hash(Asttypes::interned name) {
  struct slot {
    const std::string* text = nullptr;
    std::uint32_t hash = 0;
  };
  // A kilobyte, which stays in the first-level cache: a larger memo holds
  // more of a big unit's names, but its slots then miss the cache about as
  // often as they save hashing.
  constexpr unsigned memo_bits = 7;
  static slot memo[1u << memo_bits];
  const std::string* text = &name.str();
  slot& s = memo[static_cast<std::uint32_t>(name.hash()) >> (32 - memo_bits)];
  if (s.text != text) s = slot{text, Ident::hash_name(*text)};
  return s.hash;
}

// The newest binding of the source name NAME in TABLE, or nullptr; in the
// frame of the lookup that asks, as most lookups end in the table's memo.
template <class D>
[[gnu::always_inline]] inline const Ident::tbl_data<D>* find_name_opt(Asttypes::interned name, Ident::tbl<D> table) {
  return static_cast<const Ident::tbl_data<D>*>(Ident::detail::find_binding_interned(name, name_hash(name), table));
}

template <class D>
[[gnu::always_inline]] inline const D& find_name(Asttypes::interned name, Ident::tbl<D> table) {
  const Ident::tbl_data<D>* d = find_name_opt<D>(name, table);
  if (!d) throw Not_found();
  return d->data;
}

template <class D, class V>
pathed<D> lookup_by_longident(const Longident::t* l, Ident::tbl<pathed<D>> table,
                              comp_map<V> structure_components::*field, env e) {
  switch (l->tag) {
    case Longident::t::Tag::Lident: {
      const auto& d = find_name(l->name, table);
      return {d.first, d.second};
    }
    case Longident::t::Tag::Ldot: {
      auto [p, comps] = lookup_components_by_longident(l->prefix, e);
      const structure_components* c = structure_of(comps);
      const auto& ent = comp_find(c->*field, l->name);
      return {component_path(c, p, l->name, ent), forced(ent.first)};
    }
    case Longident::t::Tag::Lapply: break;
  }
  throw Not_found();
}

template <class V>
V lookup_simple(const Longident::t* l, Ident::tbl<V> table,
                comp_map<V> structure_components::*field, env e) {
  switch (l->tag) {
    case Longident::t::Tag::Lident: return find_name(l->name, table);
    case Longident::t::Tag::Ldot: {
      auto [p, comps] = lookup_components_by_longident(l->prefix, e);
      return comp_find(structure_of(comps)->*field, l->name).first;
    }
    case Longident::t::Tag::Lapply: break;
  }
  throw Not_found();
}

// Checks a functor argument and returns the functor's components.
functor_components* check_application(const module_components_repr* r, env e,
                                      const module_type* arg_mty, const Path::t* arg_path) {
  if (r->tag != module_components_repr::Tag::Functor_comps) throw Not_found();
  functor_components* f = r->functor;
  if (!modtype_inclusion_hook) throw Assert_failure("typing/env", 117, 35);
  modtype_inclusion_hook(e, arg_mty, arg_path, f->fcomp_arg);
  return f;
}

}  // namespace

pathed<value_description*> lookup_value_by_longident(const Longident::t* l, env e) {
  return lookup_by_longident(l, e->values, &structure_components::comp_values, e);
}
const constructor_description* lookup_constructor_by_longident(const Longident::t* l, env e) {
  return lookup_simple(l, e->rare->constrs, &structure_components::comp_constrs, e);
}
const label_description* lookup_label_by_longident(const Longident::t* l, env e) {
  return lookup_simple(l, e->rare->labels, &structure_components::comp_labels, e);
}
pathed<const type_declaration*> lookup_type_by_longident(const Longident::t* l, env e) {
  return lookup_by_longident(l, e->types, &structure_components::comp_types, e);
}
pathed<const modtype_declaration*> lookup_modtype_by_longident(const Longident::t* l, env e) {
  return lookup_by_longident(l, e->rare->modtypes, &structure_components::comp_modtypes, e);
}
pathed<class_declaration*> lookup_class_by_longident(const Longident::t* l, env e) {
  return lookup_by_longident(l, e->rare->classes, &structure_components::comp_classes, e);
}
pathed<const cltype_declaration*> lookup_cltype_by_longident(const Longident::t* l, env e) {
  return lookup_by_longident(l, e->rare->cltypes, &structure_components::comp_cltypes, e);
}

pathed<const module_type*> lookup_module_by_longident(const Longident::t* l, env e) {
  switch (l->tag) {
    case Longident::t::Tag::Lident: {
      if (auto* d = find_name_opt(l->name, e->modules)) return {d->data.path, d->data.mty};
      if (is_current_unit(l->name)) throw Not_found();
      pers_struct* ps = find_interface(l->name);
      return {ps->ps_path, ps->ps_mty};
    }
    case Longident::t::Tag::Ldot: {
      auto [p, comps] = lookup_components_by_longident(l->prefix, e);
      const structure_components* c = structure_of(comps);
      const auto& ent = comp_find(c->comp_modules, l->name);
      return {component_path(c, p, l->name, ent), ent.first->force()};
    }
    case Longident::t::Tag::Lapply: {
      auto [p1, comps1] = lookup_components_by_longident(l->prefix, e);
      auto [p2, mty2] = lookup_module_by_longident(l->arg, e);
      functor_components* f = check_application(comps1->force(), e, mty2, p2);
      Subst::t s = Subst::add_module_path(f->fcomp_param, p2, f->fcomp_subst);
      return {Path::Papply(p1, p2), Subst::modtype(s, f->fcomp_res)};
    }
  }
  throw Not_found();
}

pathed<module_components> lookup_components_by_longident(const Longident::t* l, env e) {
  switch (l->tag) {
    case Longident::t::Tag::Lident: {
      if (auto* d = find_name_opt(l->name, e->modules)) return {d->data.path, d->data.comps};
      if (is_current_unit(l->name)) throw Not_found();
      pers_struct* ps = find_interface(l->name);
      return {ps->ps_path, ps->ps_comps};
    }
    case Longident::t::Tag::Ldot: {
      auto [p, comps] = lookup_components_by_longident(l->prefix, e);
      const structure_components* c = structure_of(comps);
      const auto& ent = comp_find(c->comp_components, l->name);
      return {component_path(c, p, l->name, ent), ent.first};
    }
    case Longident::t::Tag::Lapply: {
      auto [p1, comps1] = lookup_components_by_longident(l->prefix, e);
      auto [p2, mty2] = lookup_module_by_longident(l->arg, e);
      functor_components* f = check_application(comps1->force(), e, mty2, p2);
      return {Path::Papply(p1, p2), functor_application_components(f, p1, p2)};
    }
  }
  throw Not_found();
}

// ---------------------------------------------------------------------------
// Module components.

std::pair<std::vector<const Path::t*>, Subst::t> prefix_signature_identifiers(
    const Path::t* root, int pos, const Subst::t& sub0, const signature& sg) {
  std::vector<const Path::t*> paths;
  paths.reserve(sg.size());
  Subst::t sub = sub0;
  for (const signature_item& it : sg) {
    const std::string& name = it.id->name;
    switch (it.tag) {
      case signature_item_tag::Tsig_value: {
        paths.push_back(Path::Pdot(root, name, pos));
        if (it.val->val_kind->tag != value_kind_tag::Val_prim) ++pos;
        break;
      }
      case signature_item_tag::Tsig_type: {
        const Path::t* p = Path::Pdot(root, name, pos++);
        paths.push_back(p);
        sub = Subst::add_type_path(it.id, p, sub);
        break;
      }
      case signature_item_tag::Tsig_exception:
      case signature_item_tag::Tsig_class:
        paths.push_back(Path::Pdot(root, name, pos++));
        break;
      case signature_item_tag::Tsig_module: {
        const Path::t* p = Path::Pdot(root, name, pos++);
        paths.push_back(p);
        sub = Subst::add_module_path(it.id, p, sub);
        break;
      }
      case signature_item_tag::Tsig_modtype: {
        const Path::t* p = Path::Pdot(root, name, -1);
        paths.push_back(p);
        sub = Subst::add_modtype_ident(it.id, Tmty_ident(p), sub);
        break;
      }
      case signature_item_tag::Tsig_cltype:
        paths.push_back(Path::Pdot(root, name, -1));
        break;
    }
  }
  return {std::move(paths), std::move(sub)};
}

namespace {

template <class V>
void comp_add(comp_map<V>& m, const std::string& name, V v, int pos) {
  m.insert_or_assign(name, comp_entry<V>{v, pos});
}

// The arguments of the suspended substitution of a submodule's type.
struct module_type_args {
  Subst::t sub;
  const module_type* mty;
};

lazy_module_type substituted_module_type(const Subst::t& sub, const module_type* mty) {
  auto force = [](const void* a) {
    const auto* args = static_cast<const module_type_args*>(a);
    return Subst::modtype(args->sub, args->mty);
  };
  return Arena::make<Lazy<const module_type*>>(force, Arena::make<module_type_args>(module_type_args{sub, mty}));
}

struct value_args {
  Subst::t sub;
  const value_description* val;
};

lazy_value substituted_value(const Subst::t& sub, const value_description* val) {
  auto force = [](const void* a) {
    const auto* args = static_cast<const value_args*>(a);
    return Subst::apply_to_value_description(args->sub, args->val);
  };
  return Arena::make<Lazy<value_description*>>(force, Arena::make<value_args>(value_args{sub, val}));
}

const module_components_repr* compute_components(env e, const Subst::t& sub,
                                                 const Path::t* path, const module_type* mty0) {
  const module_type* mty = scrape_module_type(e, mty0);
  auto* r = Arena::make<module_components_repr>();
  switch (mty->tag) {
    case module_type_tag::Tmty_ident:
      r->tag = module_components_repr::Tag::Structure_comps;
      r->structure = Arena::make<structure_components>();
      return r;
    case module_type_tag::Tmty_functor: {
      r->tag = module_components_repr::Tag::Functor_comps;
      auto* f = Arena::make<functor_components>();
      f->fcomp_param = mty->param;
      f->fcomp_arg = Subst::modtype(sub, mty->arg);
      f->fcomp_res = mty->res;
      f->fcomp_env = e;
      f->fcomp_subst = sub;
      f->fcomp_cache.reserve(17);
      r->functor = f;
      return r;
    }
    case module_type_tag::Tmty_signature: break;
  }
  const signature& sg = mty->sig;
  auto [paths, sub2] = prefix_signature_identifiers(path, 0, sub, sg);
  auto* c = Arena::make<structure_components>();
  c->owner = path;
  env local = e;
  int pos = 0;
  for (std::size_t i = 0; i < sg.size(); ++i) {
    const signature_item& it = sg[i];
    const std::string& name = it.id->name;
    const Path::t* p = paths[i];
    switch (it.tag) {
      case signature_item_tag::Tsig_value:
        comp_add(c->comp_values, name, substituted_value(sub2, it.val), pos);
        if (it.val->val_kind->tag != value_kind_tag::Val_prim) ++pos;
        break;
      case signature_item_tag::Tsig_type: {
        const type_declaration* d = Subst::apply_to_type_declaration(sub2, it.type);
        comp_add(c->comp_types, name, d, pos);
        for (auto& [cn, cd] : constructors_of_type(p, d)) comp_add(c->comp_constrs, cn, cd, -1);
        for (auto& [ln, ld] : labels_of_type(p, d)) comp_add(c->comp_labels, ln, ld, -1);
        local = bind_type_infos(it.id, p, it.type, local);
        ++pos;
        break;
      }
      case signature_item_tag::Tsig_exception: {
        const exception_declaration* d = Subst::apply_to_exception_declaration(sub2, it.exn);
        comp_add(c->comp_constrs, name, Datarepr::exception_description(p, *d), pos);
        ++pos;
        break;
      }
      case signature_item_tag::Tsig_module: {
        const module_type* m = it.mty;
        comp_add(c->comp_modules, name, substituted_module_type(sub2, m), pos);
        comp_add(c->comp_components, name, make_module_components(local, sub2, p, m), pos);
        local = bind_module(it.id, p, m, local);
        ++pos;
        break;
      }
      case signature_item_tag::Tsig_modtype:
        comp_add(c->comp_modtypes, name, Subst::apply_to_modtype_declaration(sub2, it.mtd), -1);
        local = bind_module_type(it.id, p, it.mtd, local);
        break;
      case signature_item_tag::Tsig_class:
        comp_add(c->comp_classes, name, Subst::apply_to_class_declaration(sub2, it.cls), pos);
        ++pos;
        break;
      case signature_item_tag::Tsig_cltype:
        comp_add(c->comp_cltypes, name, Subst::apply_to_class_type_declaration(sub2, it.clty),
                 pos);
        break;
    }
  }
  r->tag = module_components_repr::Tag::Structure_comps;
  r->structure = c;
  return r;
}

}  // namespace

namespace {

// The arguments of suspended components.
struct components_args {
  env e;
  Subst::t sub;
  const Path::t* path;
  const module_type* mty;
};

}  // namespace

module_components make_module_components(env e, const Subst::t& sub, const Path::t* path,
                                         const module_type* mty) {
  auto force = [](const void* a) {
    const auto* args = static_cast<const components_args*>(a);
    return compute_components(args->e, args->sub, args->path, args->mty);
  };
  return Arena::make<Lazy<const module_components_repr*>>(
      force, Arena::make<components_args>(components_args{e, sub, path, mty}));
}

module_components functor_application_components(functor_components* f, const Path::t* p1,
                                                 const Path::t* p2) {
  auto it = f->fcomp_cache.find(p2);
  if (it != f->fcomp_cache.end()) return it->second;
  Subst::t s = Subst::add_module_path(f->fcomp_param, p2, Subst::identity);
  const module_type* mty = Subst::modtype(s, f->fcomp_res);
  module_components comps =
      make_module_components(f->fcomp_env, f->fcomp_subst, Path::Papply(p1, p2), mty);
  f->fcomp_cache.emplace(p2, comps);
  return comps;
}

// ---------------------------------------------------------------------------
// Signatures.

env add_signature_item(const signature_item& it, env e) {
  switch (it.tag) {
    case signature_item_tag::Tsig_value: return add_value_by_ident(it.id, it.val, e);
    case signature_item_tag::Tsig_type: return add_type_by_ident(it.id, it.type, e);
    case signature_item_tag::Tsig_exception: return add_exception_by_ident(it.id, it.exn, e);
    case signature_item_tag::Tsig_module: return add_module_by_ident(it.id, it.mty, e);
    case signature_item_tag::Tsig_modtype: return add_modtype_by_ident(it.id, it.mtd, e);
    case signature_item_tag::Tsig_class: return add_class_by_ident(it.id, it.cls, e);
    case signature_item_tag::Tsig_cltype: return add_cltype_by_ident(it.id, it.clty, e);
  }
  return e;
}

env add_signature(const signature& sg, env e) {
  for (const signature_item& it : sg) e = add_signature_item(it, e);
  return e;
}

env open_signature_under_path(const Path::t* root, const signature& sg, env e0) {
  auto [paths, sub] = prefix_signature_identifiers(root, 0, Subst::identity, sg);
  env e = e0;
  for (std::size_t i = 0; i < sg.size(); ++i) {
    const signature_item& it = sg[i];
    Ident::t* id = Ident::hidden_copy(it.id);
    const Path::t* p = paths[i];
    switch (it.tag) {
      case signature_item_tag::Tsig_value:
        e = bind_value(id, p, Subst::apply_to_value_description(sub, it.val), e);
        break;
      case signature_item_tag::Tsig_type:
        e = bind_type(id, p, Subst::apply_to_type_declaration(sub, it.type), e);
        break;
      case signature_item_tag::Tsig_exception:
        e = bind_exception(id, p, Subst::apply_to_exception_declaration(sub, it.exn), e);
        break;
      case signature_item_tag::Tsig_module:
        e = bind_module(id, p, Subst::modtype(sub, it.mty), e);
        break;
      case signature_item_tag::Tsig_modtype:
        e = bind_module_type(id, p, Subst::apply_to_modtype_declaration(sub, it.mtd), e);
        break;
      case signature_item_tag::Tsig_class:
        e = bind_class(id, p, Subst::apply_to_class_declaration(sub, it.cls), e);
        break;
      case signature_item_tag::Tsig_cltype:
        e = bind_class_type(id, p, Subst::apply_to_class_type_declaration(sub, it.clty), e);
        break;
    }
  }
  t* r = copy_env(e);
  summary* s = Arena::make<summary>();
  s->tag = summary_tag::Env_open;
  s->prev = e0->summary;
  s->path = root;
  r->summary = s;
  return r;
}

env open_unit_signature(const std::string& name, env e) {
  pers_struct* ps = find_interface(name);
  return open_signature_under_path(Path::Pident(Ident::create_persistent(name)), ps->ps_sig, e);
}

namespace {

template <class D>
const Path::t* path_of(const pathed<D>& d) {
  return d.first;
}
const Path::t* path_of(const module_entry& d) { return d.path; }

}  // namespace

std::vector<Ident::t*> diff_identifiers(env e1, env e2) {
  std::vector<Ident::t*> r;
  auto collect = [&](auto t2, auto t1) {
    for (Ident::t* id : Ident::table_keys(t2)) {
      if (path_of(Ident::table_find_same(id, t2))->kind != Path::Kind::Pident) continue;
      if (Ident::table_find_same_opt(id, t1)) continue;
      r.push_back(id);
    }
  };
  collect(e2->values, e1->values);
  collect(e2->modules, e1->modules);
  collect(e2->rare->classes, e1->rare->classes);
  return r;
}

// ---------------------------------------------------------------------------
// Start-up.

void init() {
  t* e = Arena::make<t>();
  e->rare = Arena::make<rare_tables>();
  summary* s = Arena::make<summary>();
  s->tag = summary_tag::Env_empty;
  e->summary = s;
  empty_env = e;
  current_unit_name.clear();
  modtype_inclusion_hook = nullptr;
  initial_env = Predef::build_initial_environment<env>(
      [](Ident::t* id, const type_declaration* d, env en) { return add_type_by_ident(id, d, en); },
      [](Ident::t* id, const exception_declaration* d, env en) {
        return add_exception_by_ident(id, d, en);
      },
      empty_env);
  reset_persistent_cache();
}

}  // namespace Env
