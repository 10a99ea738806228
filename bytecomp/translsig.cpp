#include "bytecomp/translsig.h"

#include "typing/types/mtype.h"
#include "utils/format.h"

namespace Translsig {

namespace TT = Typedtree;
using TT::structure_item_tag;
using Types::signature_item_tag;

namespace {

TT::structure_item* new_item(structure_item_tag tag) {
  auto* it = Arena::make<TT::structure_item>();
  it->tag = tag;
  return it;
}

}  // namespace

std::pair<TT::structure, Env::env> structure_of_signature(Env::env env, const Types::signature& sg) {
  // The items from the last to the first, each bound in the environment of
  // the items before it; a recursive type group is collected from its last
  // member back to its first.
  std::vector<const TT::structure_item*> rev;
  std::vector<std::pair<Ident::t*, const Types::type_declaration*>> group;  // last member first
  // The environment of each item's own declarations: the one given, with
  // the items before it. A submodule's module type is read there.
  std::vector<Env::env> before(sg.size());
  Env::env e = env;
  for (size_t i = 0; i < sg.size(); ++i) {
    before[i] = e;
    e = Env::add_signature_item(sg[i], e);
  }
  for (size_t i = sg.size(); i-- > 0;) {
    const Types::signature_item& it = sg[i];
    switch (it.tag) {
      case signature_item_tag::Tsig_value: {
        if (it.val->val_kind->tag != Types::value_kind_tag::Val_prim) throw Not_pure();
        TT::structure_item* s = new_item(structure_item_tag::Tstr_primitive);
        s->id = it.id;
        s->val = it.val;
        rev.push_back(s);
        env = Env::add_value_by_ident(it.id, it.val, env);
        break;
      }
      case signature_item_tag::Tsig_type:
        group.emplace_back(it.id, it.type);
        if (it.rs != Types::rec_status::Trec_next) {
          TT::structure_item* s = new_item(structure_item_tag::Tstr_type);
          s->types.assign(group.rbegin(), group.rend());
          group.clear();
          rev.push_back(s);
        }
        env = Env::add_type_by_ident(it.id, it.type, env);
        break;
      case signature_item_tag::Tsig_exception: {
        TT::structure_item* s = new_item(structure_item_tag::Tstr_exception);
        s->id = it.id;
        s->exn = it.exn;
        rev.push_back(s);
        env = Env::add_exception_by_ident(it.id, it.exn, env);
        break;
      }
      case signature_item_tag::Tsig_module: {
        if (it.rs != Types::rec_status::Trec_not) {
          Format::fprintf(Format::err_formatter(), "Translsig: RECURSIVE MODULE %s@.", Ident::name_with_stamp(it.id));
          throw Not_pure();
        }
        TT::structure_item* s = new_item(structure_item_tag::Tstr_module);
        s->id = it.id;
        s->mod = module_of_module_type(before[i], it.mty);
        rev.push_back(s);
        env = Env::add_module_by_ident(it.id, it.mty, env);
        break;
      }
      case signature_item_tag::Tsig_modtype:
        env = Env::add_modtype_by_ident(it.id, it.mtd, env);
        break;
      case signature_item_tag::Tsig_class:
        throw Not_pure();
      case signature_item_tag::Tsig_cltype:
        env = Env::add_cltype_by_ident(it.id, it.clty, env);
        break;
    }
  }
  return {TT::structure(rev.rbegin(), rev.rend()), env};
}

const TT::module_expr* module_of_module_type(Env::env env, const Types::module_type* mty) {
  auto* m = Arena::make<TT::module_expr>();
  m->mod_loc = Location::none;
  m->mod_type = mty;
  m->mod_env = env;
  switch (mty->tag) {
    case Types::module_type_tag::Tmty_ident: {
      // A module type's path names no module: the module is built from the
      // type's definition, and an abstract module type has none to build.
      const Types::module_type* expanded = Mtype::expand_module_type_path(env, mty);
      if (expanded->tag == Types::module_type_tag::Tmty_ident) throw Not_pure();
      return module_of_module_type(env, expanded);
    }
    case Types::module_type_tag::Tmty_signature:
      m->mod_desc.tag = TT::module_expr_tag::Tmod_structure;
      m->mod_desc.str = structure_of_signature(env, mty->sig).first;
      break;
    case Types::module_type_tag::Tmty_functor:
      m->mod_desc.tag = TT::module_expr_tag::Tmod_functor;
      m->mod_desc.param = mty->param;
      m->mod_desc.mty = mty->arg;
      m->mod_desc.body = module_of_module_type(Env::add_module_by_ident(mty->param, mty->arg, env), mty->res);
      break;
  }
  return m;
}

}  // namespace Translsig
