// Module expressions, coercions, and the two forms of a unit's translation.
#include "bytecomp/translmod.h"

#include "bytecomp/translclass.h"
#include "bytecomp/translcore.h"
#include "bytecomp/translmod_internal.h"
#include "bytecomp/translobj.h"
#include "bytecomp/transltype.h"
#include "typing/modules/typemod.h"
#include "utils/misc.h"

namespace Translmod {

using namespace Lambda;
namespace TT = Typedtree;
using TT::module_coercion_tag;
using TT::structure_item_tag;

// Translates module expressions, structures and whole units into lambda terms. A structure is
// built inside out: its final block comes first, made of variables under the coercion, and the
// items are then wrapped around it from last to first. Positions in coercions count along the list
// from defined_idents, so that order has to match the signature's. The list declared here is
// shared state: transl_unit clears it and the translation of items refills it. Packs are assembled
// from the globals of their members instead, either as a new block or by storing into an existing
// one.
std::vector<std::string> primitive_declarations;

namespace detail {

// The identifiers a structure item adds to the block, in order.
void item_idents(const TT::structure_item* it, std::vector<Ident::t*>& out) {
  // The order of the pushes fixes the positions in the block. Types and classes take slots because
  // they have run-time values; the items in the last group bind nothing at run time and must add
  // nothing, or later positions would shift.
  switch (it->tag) {
    case structure_item_tag::Tstr_value:
      for (Ident::t* id : TT::bound_idents_of_bindings(it->bindings)) out.push_back(id);
      return;
    case structure_item_tag::Tstr_type:
      for (const auto& [id, d] : it->types) out.push_back(id);
      return;
    case structure_item_tag::Tstr_exception:
    case structure_item_tag::Tstr_exn_rebind:
    case structure_item_tag::Tstr_module:
      out.push_back(it->id);
      return;
    case structure_item_tag::Tstr_recmodule:
      for (const auto& [id, m] : it->recmodules) out.push_back(id);
      return;
    case structure_item_tag::Tstr_class:
      for (const TT::class_definition& c : it->classes) out.push_back(c.id);
      return;
    case structure_item_tag::Tstr_include:
      for (Ident::t* id : it->included) out.push_back(id);
      return;
    case structure_item_tag::Tstr_eval:
    case structure_item_tag::Tstr_primitive:
    case structure_item_tag::Tstr_modtype:
    case structure_item_tag::Tstr_open:
    case structure_item_tag::Tstr_cltype:
      return;
  }
}

}  // namespace detail

using detail::item_idents;

namespace {

// A null root means that the enclosing module has no path, and its members then have none either.
const Path::t* field_path(const Path::t* root, Ident::t* id) {
  return root ? Path::Pdot(root, Ident::get_name(id), -1) : nullptr;
}

term component(const std::pair<int, coercion>& entry, const std::vector<term>& fields) {
  // Primitives are handled before the range check because they are not read from the structure, so
  // their position is not used.
  if (entry.second->tag == module_coercion_tag::Tcoerce_primitive)
    return Translcore::transl_external(*entry.second->prim);
  if (entry.first < 0 || entry.first >= static_cast<int>(fields.size()))
    Misc::fatal_error("Translmod.apply_coercion: a position outside the structure");
  return apply_coercion(entry.second, fields[entry.first]);
}

term recmodule_rhs(const Path::t* root, Ident::t* id, const TT::module_expr* m) {
  return transl_module(TT::Tcoerce_none(), field_path(root, id), m);
}

// The block of a structure's components under the coercion.
term structure_block(coercion c, const std::vector<Ident::t*>& fields) {
  std::vector<term> vars;
  vars.reserve(fields.size());
  for (Ident::t* id : fields) vars.push_back(Lvar(id));
  switch (c->tag) {
    case module_coercion_tag::Tcoerce_none:
      return Lprim(Pmakeblock(0, Asttypes::mutable_flag::Immutable), std::move(vars));
    case module_coercion_tag::Tcoerce_structure: {
      std::vector<term> comps;
      comps.reserve(c->fields.size());
      for (const auto& entry : c->fields) comps.push_back(component(entry, vars));
      return Lprim(Pmakeblock(0, Asttypes::mutable_flag::Immutable), std::move(comps));
    }
    default:
      Misc::fatal_error("Translmod.transl_structure");
  }
}

// One item around the translation of the items after it. The items of a
// structure are translated from the last to the first, so that a unit of
// many items never deepens the C++ stack.
term transl_item(const TT::structure_item* it, const Path::t* root, term rest) {
  switch (it->tag) {
    case structure_item_tag::Tstr_eval:
      return Lsequence(Translcore::transl_exp_with_flows(it->pat, it->expr), rest);
    case structure_item_tag::Tstr_value:
      return Translcore::transl_let_bindings(it->rec, it->bindings, rest);
    case structure_item_tag::Tstr_primitive:
      // An external has no slot in the block; its name is only recorded. As items are visited from
      // the last to the first, the names of one structure are recorded in reverse.
      if (it->val->val_kind->tag == Types::value_kind_tag::Val_prim)
        primitive_declarations.push_back(it->val->val_kind->prim->prim_name);
      return rest;
    case structure_item_tag::Tstr_type:
      return Lletrec(detail::type_bindings(it), rest);
    case structure_item_tag::Tstr_exception:
      return Llet(let_kind::Strict, it->id, Translcore::transl_exception_def(it->id, field_path(root, it->id)), rest);
    case structure_item_tag::Tstr_exn_rebind:
      return Llet(let_kind::Strict, it->id, transl_path(it->path), rest);
    case structure_item_tag::Tstr_module:
      return Llet(let_kind::Strict, it->id, transl_module(TT::Tcoerce_none(), field_path(root, it->id), it->mod),
                  rest);
    case structure_item_tag::Tstr_recmodule: {
      std::vector<std::pair<Ident::t*, const TT::module_expr*>> bs(it->recmodules.begin(), it->recmodules.end());
      return detail::compile_recmodule(
          [root](Ident::t* id, const TT::module_expr* m) { return recmodule_rhs(root, id, m); }, bs, rest);
    }
    case structure_item_tag::Tstr_modtype:
    case structure_item_tag::Tstr_open:
    case structure_item_tag::Tstr_cltype:
      return rest;
    case structure_item_tag::Tstr_class:
      return Lletrec(detail::class_bindings(it->classes), rest);
    case structure_item_tag::Tstr_include: {
      // The included module is bound once to a fresh variable and its components are read from it
      // by position. For included x and y the term is let include = M in let x = include.0 in let
      // y = include.1 in rest.
      Ident::t* m = Ident::create_fresh("include");
      const auto& ids = it->included;
      for (size_t k = ids.size(); k-- > 0;)
        rest = Llet(let_kind::Alias, ids[k], Lprim(Pfield(static_cast<int>(k)), {Lvar(m)}), rest);
      return Llet(let_kind::Strict, m, transl_module(TT::Tcoerce_none(), nullptr, it->mod), rest);
    }
  }
  Misc::fatal_error("Translmod.transl_structure");
}

}  // namespace

term transl_structure(coercion c, const Path::t* root, const TT::structure& items) {
  // The block is the innermost term, so it sees the variables of all the items wrapped around it.
  term t = structure_block(c, defined_idents(items));
  for (size_t i = items.size(); i-- > 0;) t = transl_item(items[i], root, t);
  return t;
}

namespace {

// The typer gives a group of n classes (or class types) as consecutive
// items: the classes (none for class types), their class types, their object
// types and their `#` types, n of each. The signature lists them class by
// class (class, class type, object type, `#` type), and so does the block:
// the length of such a group's run of items, or 0 at any other item.
size_t class_group_length(const TT::structure& str, size_t i) {
  // Despite its name, first_type is the index of the class type item; the two type items follow at
  // the next two positions.
  size_t first_type = i;
  if (str[i]->tag == structure_item_tag::Tstr_class) ++first_type;
  if (first_type >= str.size() || str[first_type]->tag != structure_item_tag::Tstr_cltype) return 0;
  size_t n = str[first_type]->cltypes.size();
  if (first_type + 2 >= str.size() || str[first_type + 1]->tag != structure_item_tag::Tstr_type ||
      str[first_type + 2]->tag != structure_item_tag::Tstr_type || str[first_type + 1]->types.size() != n ||
      str[first_type + 2]->types.size() != n)
    return 0;
  if (first_type != i && str[i]->classes.size() != n) return 0;
  // With a class item at 5, first_type is 6 and the length 6 + 3 - 5 = 4; a group of class types
  // starting at 5 gives 5 + 3 - 5 = 3. The caller tells the two apart by this length.
  return first_type + 3 - i;
}

}  // namespace

std::vector<Ident::t*> defined_idents(const TT::structure& str) {
  std::vector<Ident::t*> r;
  for (size_t i = 0; i < str.size();) {
    if (size_t len = class_group_length(str, i)) {
      // A length of 4 means that the run starts with a class item; with 3 there are no class
      // values to list. For classes c and d the order is c, its object type, its # type, then the
      // same three for d. The class type item adds nothing.
      const TT::structure_item* classes = len == 4 ? str[i] : nullptr;
      const TT::structure_item* objs = str[i + len - 2];
      const TT::structure_item* hashes = str[i + len - 1];
      for (size_t k = 0; k < objs->types.size(); ++k) {
        if (classes) r.push_back(classes->classes[k].id);
        r.push_back(objs->types[k].first);
        r.push_back(hashes->types[k].first);
      }
      i += len;
      continue;
    }
    item_idents(str[i], r);
    ++i;
  }
  return r;
}

// Wraps t so that its value has the shape the coercion asks for. A structure is bound to a
// variable first, so that t is evaluated once however many fields are read from it.
term apply_coercion(coercion c, term t) {
  switch (c->tag) {
    case module_coercion_tag::Tcoerce_none:
      return t;
    case module_coercion_tag::Tcoerce_structure:
      return bind_fresh(t, [&](Ident::t* x) {
        std::vector<term> comps;
        for (const auto& [p, c2] : c->fields) {
          if (c2->tag == module_coercion_tag::Tcoerce_primitive)
            comps.push_back(Translcore::transl_external(*c2->prim));
          else
            comps.push_back(apply_coercion(c2, Lprim(Pfield(p), {Lvar(x)})));
        }
        return Lprim(Pmakeblock(0, Asttypes::mutable_flag::Immutable), std::move(comps));
      });
    case module_coercion_tag::Tcoerce_functor: {
      Ident::t* param = Ident::create_fresh("funarg");
      // The functor is bound outside the new function, so it is evaluated once and not at each
      // call. The argument is coerced on its way in and the result on its way out.
      return bind_fresh(t, [&](Ident::t* x) {
        return Lfunction(function_kind::Curried, {param},
                         apply_coercion(c->res, Lapply(Lvar(x), {apply_coercion(c->arg, Lvar(param))})));
      });
    }
    // The external's function replaces the module value, so t is dropped.
    case module_coercion_tag::Tcoerce_primitive:
      return Translcore::transl_external(*c->prim);
  }
  Misc::fatal_error("Translmod.apply_coercion");
}

// The result acts like c2 followed by c1, with Tcoerce_none as the identity. Positions in c1 index
// the fields of c2: if c1 asks for position 1 and c2 lists positions 3 and 0, the composed entry
// reads position 0 of the original block.
coercion compose_coercions(coercion c1, coercion c2) {
  if (c1->tag == module_coercion_tag::Tcoerce_none) return c2;
  if (c2->tag == module_coercion_tag::Tcoerce_none) return c1;
  if (c1->tag == module_coercion_tag::Tcoerce_structure && c2->tag == module_coercion_tag::Tcoerce_structure) {
    auto* r = Arena::make<TT::module_coercion>(TT::module_coercion{module_coercion_tag::Tcoerce_structure});
    for (const auto& [p1, c] : c1->fields) {
      if (c->tag == module_coercion_tag::Tcoerce_primitive) {
        r->fields.emplace_back(p1, c);
        continue;
      }
      if (p1 < 0 || p1 >= static_cast<int>(c2->fields.size())) Misc::fatal_error("Translmod.compose_coercions");
      const auto& [p2, c2p] = c2->fields[p1];
      // A primitive of the inner coercion stays a primitive: there is no
      // field to read it from.
      if (c2p->tag == module_coercion_tag::Tcoerce_primitive)
        r->fields.emplace_back(p2, c2p);
      else
        r->fields.emplace_back(p2, compose_coercions(c, c2p));
    }
    return r;
  }
  if (c1->tag == module_coercion_tag::Tcoerce_functor && c2->tag == module_coercion_tag::Tcoerce_functor) {
    auto* r = Arena::make<TT::module_coercion>(TT::module_coercion{module_coercion_tag::Tcoerce_functor});
    // Arguments travel the other way: the outer coercion c1 meets the argument first, then c2,
    // hence the swapped order. The result keeps the normal order.
    r->arg = compose_coercions(c2->arg, c1->arg);
    r->res = compose_coercions(c1->res, c2->res);
    return r;
  }
  Misc::fatal_error("Translmod.compose_coercions");
}

term transl_module(coercion c, const Path::t* root, const TT::module_expr* m) {
  const TT::module_expr_desc& d = m->mod_desc;
  switch (d.tag) {
    case TT::module_expr_tag::Tmod_ident:
      return apply_coercion(c, transl_path(d.path));
    case TT::module_expr_tag::Tmod_structure:
      return transl_structure(c, root, d.str);
    case TT::module_expr_tag::Tmod_functor:
      return Translobj::with_object_cache(m->mod_env, true, [&]() -> term {
        // Inside a functor the path is the functor applied to its parameter; without a root the
        // body has no path.
        const Path::t* fpath = root ? Path::Papply(root, Path::Pident(d.param)) : nullptr;
        switch (c->tag) {
          case module_coercion_tag::Tcoerce_none:
            return Lfunction(function_kind::Curried, {d.param}, transl_module(TT::Tcoerce_none(), fpath, d.body));
          case module_coercion_tag::Tcoerce_functor: {
            // The coercion is merged into the functor itself instead of being wrapped around it:
            // the body sees d.param as the coerced argument, and the result coercion goes down
            // into the body's translation.
            Ident::t* p = Ident::create_fresh("funarg");
            return Lfunction(function_kind::Curried, {p},
                             Llet(let_kind::Alias, d.param, apply_coercion(c->arg, Lvar(p)),
                                  transl_module(c->res, fpath, d.body)));
          }
          default:
            Misc::fatal_error("Translmod.transl_module");
        }
      });
    case TT::module_expr_tag::Tmod_apply: {
      term arg = transl_module(d.coercion, nullptr, d.arg);
      term fn = transl_module(TT::Tcoerce_none(), nullptr, d.body);
      return Translobj::with_object_cache(m->mod_env, true,
                                          [&] { return apply_coercion(c, Lapply(fn, {arg})); });
    }
    case TT::module_expr_tag::Tmod_constraint:
      // Nested constraints are folded into one coercion on the way down, so a structure builds its
      // final block directly, with no intermediate block per constraint.
      return transl_module(compose_coercions(c, d.coercion), root, d.body);
  }
  Misc::fatal_error("Translmod.transl_module");
}

term transl_unit(const std::string& name, const TT::structure& str, coercion c) {
  // Both resets must precede transl_structure, because the translation adds to this state. The
  // label initialisation is wrapped around the body only once the body is complete. The primitive
  // names remain readable until the next unit is translated.
  Translobj::reset_label_tables();
  primitive_declarations.clear();
  Ident::t* unit_id = Ident::create_persistent(name);
  term body = transl_structure(c, Path::Pident(unit_id), str);
  return Lprim(Psetglobal(unit_id), {Translobj::with_label_init(body)});
}

// A pack's fields: its members' module values (the unit value for a member
// without code), through the coercion to the pack's interface.
static std::vector<term> pack_fields(const std::vector<Ident::t*>& components, coercion c) {
  auto component = [&](size_t k) {
    // A null identifier still yields a field, so the members after it keep their positions.
    return components.at(k) != nullptr ? Lprim(Pgetglobal(components[k]), {}) : unit_term();
  };
  std::vector<term> fields;
  switch (c->tag) {
    case module_coercion_tag::Tcoerce_none:
      for (size_t k = 0; k < components.size(); ++k) fields.push_back(component(k));
      break;
    case module_coercion_tag::Tcoerce_structure:
      for (const auto& [p, c2] : c->fields) fields.push_back(apply_coercion(c2, component((size_t)p)));
      break;
    default:
      Misc::fatal_error("Translmod.transl_pack");
  }
  return fields;
}

// A pack's block, built from its fields and stored as its global.
term transl_pack(const std::vector<Ident::t*>& components, Ident::t* target, coercion c) {
  return Lprim(Psetglobal(target),
               {Lprim(Pmakeblock(0, Asttypes::mutable_flag::Immutable), pack_fields(components, c))});
}

// Installs transl_module in the function variable that Translcore holds for it. It has to run
// before an expression containing a module is translated.
void init() { Translcore::transl_module = transl_module; }

}  // namespace Translmod

namespace Translmod::detail {

// The run-time declarations of the item's types, built in the environment
// the item was typed in (the initial one for the items that the typer
// makes without one).
std::vector<std::pair<Ident::t*, term>> type_bindings(const TT::structure_item* it) {
  Transltype::declarations decls(it->types.begin(), it->types.end());
  return Transltype::transl_type_bindings(it->env ? it->env : Env::initial_env, decls);
}

std::vector<std::pair<Ident::t*, term>> class_bindings(const std::vector<TT::class_definition>& cls) {
  // The identifiers of the whole group are collected first because each class is translated with
  // all of them at hand; transl_item then binds the results in one Lletrec.
  std::vector<Ident::t*> ids;
  for (const TT::class_definition& c : cls) ids.push_back(c.id);
  std::vector<std::pair<Ident::t*, term>> r;
  for (const TT::class_definition& c : cls)
    r.emplace_back(c.id, Translclass::transl_class_decl(ids, c.id, c.arity, c.names, c.cl, c.virt));
  return r;
}

}  // namespace Translmod::detail

namespace Translmod {

// Fills the block that target already holds instead of allocating one, and returns the number of
// fields stored along with the term. For two fields the term is set 0; set 1; unit: building from
// the last store backwards makes the stores run in ascending order.
std::pair<int, term> transl_pack_stored(const std::vector<Ident::t*>& components, Ident::t* target, coercion c) {
  std::vector<term> stored = pack_fields(components, c);
  term t = unit_term();
  for (size_t k = stored.size(); k-- > 0;)
    t = Lsequence(Lprim(Psetfield((int)k, false), {Lprim(Pgetglobal(target), {}), std::move(stored[k])}), t);
  // Moving the elements out leaves the vector's length unchanged, so the count is still right
  // here.
  return {(int)stored.size(), t};
}

}  // namespace Translmod
