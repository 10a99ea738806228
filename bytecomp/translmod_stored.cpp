// The stored form of a unit: each definition goes into its field of the
// unit's global block as soon as it is computed.
//
// The field of each component comes from the interface's coercion: the
// exported components take fields 0 .. n-1 in the interface's order (a
// primitive among them is built from its description), the hidden ones
// follow in definition order. Later items read a stored component back
// from its field: the items are translated under a substitution of those
// reads for the identifiers, except for components stored with a coercion,
// which later items read through their local binding.
#include <unordered_map>

#include "bytecomp/translcore.h"
#include "bytecomp/translmod.h"
#include "bytecomp/translmod_internal.h"
#include "bytecomp/translobj.h"
#include "utils/misc.h"

namespace Translmod {

using namespace Lambda;
namespace TT = Typedtree;
using TT::module_coercion_tag;
using TT::structure_item_tag;

namespace detail {

// A component's field, its coercion and, once the items are walked, the
// item that defines it when later items read it back from its field.
struct field_entry {
  int pos;
  coercion c;
  size_t reader_from = static_cast<size_t>(-1);
};

struct ident_map {
  std::unordered_map<const Ident::t*, field_entry> fields;
  std::vector<std::pair<int, const Primitive::description*>> primitives;  // newest first
  int size = 0;
};

ident_map build_ident_map(coercion c, const std::vector<Ident::t*>& ids) {
  ident_map m;
  switch (c->tag) {
    case module_coercion_tag::Tcoerce_none:
      for (size_t k = 0; k < ids.size(); ++k) m.fields.emplace(ids[k], field_entry{static_cast<int>(k), c});
      m.size = static_cast<int>(ids.size());
      return m;
    case module_coercion_tag::Tcoerce_structure: {
      std::vector<bool> placed(ids.size(), false);
      int pos = 0;
      for (const auto& [p, cc] : c->fields) {
        if (cc->tag == module_coercion_tag::Tcoerce_primitive) {
          m.primitives.insert(m.primitives.begin(), {pos, cc->prim});
        } else {
          if (p < 0 || p >= static_cast<int>(ids.size())) Misc::fatal_error("Translmod.build_ident_map");
          m.fields.insert_or_assign(ids[p], field_entry{pos, cc});
          // The first unplaced occurrence of the identifier is placed.
          for (size_t k = 0; k < ids.size(); ++k)
            if (!placed[k] && ids[k] == ids[p]) {
              placed[k] = true;
              break;
            }
        }
        ++pos;
      }
      for (size_t k = 0; k < ids.size(); ++k)
        if (!placed[k]) m.fields.insert_or_assign(ids[k], field_entry{pos++, TT::Tcoerce_none()});
      m.size = pos;
      return m;
    }
    default:
      Misc::fatal_error("Translmod.build_ident_map");
  }
}

}  // namespace detail

namespace {

using detail::field_entry;
using detail::ident_map;

struct stored_translation {
  Ident::t* global;
  ident_map& map;
  // The unit's global, one term that every store and read shares.
  term global_read = Lprim(Pgetglobal(global), {});

  term global_term() const { return global_read; }

  field_entry& entry(Ident::t* id) const {
    auto it = map.fields.find(id);
    if (it == map.fields.end()) Misc::fatal_error("Translmod.store_ident: " + Ident::name_with_stamp(id));
    return it->second;
  }

  term store_ident(Ident::t* id) const {
    const field_entry& e = entry(id);
    return Lprim(Psetfield(e.pos, false), {global_term(), apply_coercion(e.c, Lvar(id))});
  }

  term store_idents(const std::vector<Ident::t*>& ids) const {
    return sequence_of_list([this](Ident::t* id) { return store_ident(id); }, ids);
  }

  // Items after the one that defines a component read it from its field,
  // unless it is stored with a coercion.
  void record_reads(const std::vector<Ident::t*>& ids, size_t item, bool local_ok) {
    for (Ident::t* id : ids) {
      field_entry& e = entry(id);
      if (e.c->tag == module_coercion_tag::Tcoerce_none) {
        e.reader_from = item;
      } else if (!local_ok) {
        Misc::fatal_error("Translmod.transl_store_structure: a coerced component of an item without a scope");
      }
    }
  }

  // The term with the stored reads for the free identifiers that items
  // before item i define. Only the identifiers free in the term are looked
  // up, so a unit of many items costs the size of its terms.
  term substitute_reads(size_t i, term t) const {
    Ident::tbl<term> s = Ident::empty_table<term>();
    bool any = false;
    for (Ident::t* v : free_variables(t)) {
      auto r = map.fields.find(v);
      if (r == map.fields.end() || r->second.reader_from >= i) continue;
      s = Ident::table_add(v, Lprim(Pfield(r->second.pos), {global_term()}), s);
      any = true;
    }
    return any ? substitute(s, t) : t;
  }

  const Path::t* field_path(Ident::t* id) const {
    return Path::Pdot(Path::Pident(global), Ident::get_name(id), -1);
  }

  // Item i, its terms reading the components of earlier items from their
  // fields, around rest.
  term item(const TT::structure_item* it, size_t i, term rest) const {
    auto subst = [&](term t) { return substitute_reads(i, t); };
    switch (it->tag) {
      case structure_item_tag::Tstr_eval:
        return Lsequence(subst(Translcore::transl_exp_with_flows(it->pat, it->expr)), rest);
      case structure_item_tag::Tstr_value: {
        std::vector<Ident::t*> ids = TT::bound_idents_of_bindings(it->bindings);
        return Lsequence(subst(Translcore::transl_let_bindings(it->rec, it->bindings, store_idents(ids))), rest);
      }
      case structure_item_tag::Tstr_primitive:
        if (it->val->val_kind->tag == Types::value_kind_tag::Val_prim)
          primitive_declarations.push_back(it->val->val_kind->prim->prim_name);
        return rest;
      case structure_item_tag::Tstr_type: {
        std::vector<Ident::t*> ids;
        for (const auto& [id, d] : it->types) ids.push_back(id);
        return Lsequence(subst(Lletrec(detail::type_bindings(it), store_idents(ids))), rest);
      }
      case structure_item_tag::Tstr_exception:
        return Llet(let_kind::Strict, it->id, Translcore::transl_exception_def(it->id, field_path(it->id)),
                    Lsequence(store_ident(it->id), rest));
      case structure_item_tag::Tstr_exn_rebind:
        return Llet(let_kind::Strict, it->id, subst(transl_path(it->path)), Lsequence(store_ident(it->id), rest));
      case structure_item_tag::Tstr_module:
        return Llet(let_kind::Strict, it->id,
                    subst(transl_module(TT::Tcoerce_none(), field_path(it->id), it->mod)),
                    Lsequence(store_ident(it->id), rest));
      case structure_item_tag::Tstr_recmodule: {
        std::vector<std::pair<Ident::t*, const TT::module_expr*>> bs(it->recmodules.begin(), it->recmodules.end());
        std::vector<Ident::t*> ids;
        for (const auto& b : bs) ids.push_back(b.first);
        return detail::compile_recmodule(
            [&](Ident::t* id, const TT::module_expr* m) {
              return subst(transl_module(TT::Tcoerce_none(), field_path(id), m));
            },
            bs, Lsequence(store_idents(ids), rest));
      }
      case structure_item_tag::Tstr_modtype:
      case structure_item_tag::Tstr_open:
      case structure_item_tag::Tstr_cltype:
        return rest;
      case structure_item_tag::Tstr_class: {
        std::vector<Ident::t*> ids;
        for (const TT::class_definition& c : it->classes) ids.push_back(c.id);
        return Lsequence(subst(Lletrec(detail::class_bindings(it->classes), store_idents(ids))), rest);
      }
      case structure_item_tag::Tstr_include: {
        Ident::t* m = Ident::create_fresh("include");
        const auto& ids = it->included;
        for (size_t k = ids.size(); k-- > 0;)
          rest = Llet(let_kind::Alias, ids[k], Lprim(Pfield(static_cast<int>(k)), {Lvar(m)}),
                      Lsequence(store_ident(ids[k]), rest));
        return Llet(let_kind::Strict, m, subst(transl_module(TT::Tcoerce_none(), nullptr, it->mod)), rest);
      }
    }
    Misc::fatal_error("Translmod.transl_store_structure");
  }

  term structure(const TT::structure& items) {
    // The reads of every item's components, recorded first; the items are
    // then translated from the last to the first.
    std::vector<Ident::t*> ids;
    for (size_t i = 0; i < items.size(); ++i) {
      const TT::structure_item* it = items[i];
      ids.clear();
      detail::item_idents(it, ids);
      bool local_ok = it->tag == structure_item_tag::Tstr_module || it->tag == structure_item_tag::Tstr_recmodule ||
                      it->tag == structure_item_tag::Tstr_include;
      record_reads(ids, i, local_ok);
    }
    term t = unit_term();
    for (size_t i = items.size(); i-- > 0;) t = item(items[i], i, t);
    for (auto p = map.primitives.rbegin(); p != map.primitives.rend(); ++p)
      t = Lsequence(Lprim(Psetfield(p->first, false), {global_term(), Translcore::transl_external(*p->second)}), t);
    return t;
  }
};

}  // namespace

std::pair<int, term> transl_unit_stored(const std::string& name, const TT::structure& str, coercion c) {
  Translobj::reset_label_tables();
  primitive_declarations.clear();
  Ident::t* global = Ident::create_persistent(name);
  ident_map map = detail::build_ident_map(c, defined_idents(str));
  stored_translation tr{global, map};
  return Translobj::with_label_init_stored(global, map.size, [&] { return tr.structure(str); });
}

}  // namespace Translmod
