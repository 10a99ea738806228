// Recursive module definitions: placeholders for the modules that allow
// one, an order that follows the dependencies for the others.
//
// A placeholder's shape has one component per field of the module's block,
// in the block's order: a value item gives a function or lazy component (a
// value of another type means the module has no shape), a primitive gives
// none (the block has no field for it), a type item gives a component
// copied as it is (its field holds the type's run-time declaration), a
// submodule the shape of its own type, a class a class component. An
// exception means no shape.
#include "bytecomp/translcore.h"
#include "bytecomp/translmod.h"
#include "bytecomp/translmod_internal.h"
#include "parsing/longident.h"
#include "typing/types/btype.h"
#include "typing/types/ctype.h"
#include "typing/types/mtype.h"
#include "typing/types/predef.h"
#include "typing/print/printtyp.h"
#include "utils/format.h"
#include "utils/misc.h"

namespace Translmod {

using namespace Lambda;
namespace TT = Typedtree;
using Types::signature_item_tag;

void print_error(Format::formatter& ppf, const error& e) {
  Format::fprintf(ppf, "@[Cannot safely evaluate the definition@ of the recursively-defined module %a@]",
                  Printtyp::print_ident, e.id);
}

namespace {

enum shape_kind { Shape_function = 0, Shape_lazy = 1, Shape_class = 2, Shape_value = 3 };

// The head constructor of a value's type, read through its expansion.
enum class value_shape { function, lazy, other };
value_shape shape_of_value_type(Env::env env, Types::type_expr* ty) {
  Types::type_expr* t = Btype::representative(Ctype::expand_head_abbrevs(env, ty));
  const Types::type_desc* d = t->desc;
  if (d->tag() == Types::desc_tag::Tarrow) return value_shape::function;
  if (d->tag() == Types::desc_tag::Tconstr && Path::equal(d->path(), Predef::lazy_t_path)) return value_shape::lazy;
  return value_shape::other;
}

constant shape_of_module_type(Env::env env, const Types::module_type* mty) {
  mty = Mtype::expand_module_type_path(env, mty);
  if (mty->tag != Types::module_type_tag::Tmty_signature) return nullptr;
  std::vector<constant> comps;
  for (const Types::signature_item& it : mty->sig) {
    switch (it.tag) {
      case signature_item_tag::Tsig_value:
        if (it.val->val_kind->tag == Types::value_kind_tag::Val_prim) break;
        switch (shape_of_value_type(env, it.val->val_type)) {
          case value_shape::function: comps.push_back(Const_pointer(Shape_function)); break;
          case value_shape::lazy: comps.push_back(Const_pointer(Shape_lazy)); break;
          case value_shape::other: return nullptr;
        }
        break;
      case signature_item_tag::Tsig_type:
        comps.push_back(Const_pointer(Shape_value));
        env = Env::add_type_by_ident(it.id, it.type, env);
        break;
      case signature_item_tag::Tsig_exception:
        return nullptr;
      case signature_item_tag::Tsig_module: {
        constant sub = shape_of_module_type(env, it.mty);
        if (!sub) return nullptr;
        comps.push_back(sub);
        env = Env::bind_module(it.id, Path::Pident(it.id), it.mty, env);
        break;
      }
      case signature_item_tag::Tsig_modtype:
        env = Env::bind_module_type(it.id, Path::Pident(it.id), it.mtd, env);
        break;
      case signature_item_tag::Tsig_class:
        comps.push_back(Const_pointer(Shape_class));
        break;
      case signature_item_tag::Tsig_cltype:
        break;
    }
  }
  return Const_block(0, {Const_block(0, std::move(comps))});
}

term mod_prim(const std::string& name) {
  try {
    auto [path, vd] = Env::lookup_value_by_longident(
        Longident::Ldot(Longident::Lident("DovointernalMod"), Asttypes::interned(name)), Env::empty_env);
    (void)vd;
    return transl_path(path);
  } catch (const Not_found&) {
    Misc::fatal_error("Primitive " + name + " not found.");
  }
}

struct binding {
  Ident::t* id;
  Location::t loc;
  constant shape;  // null: none
  term rhs;
};

enum class status { Undefined, Inprogress, Defined };

std::vector<const binding*> reorder(const std::vector<binding>& bs) {
  const size_t n = bs.size();
  std::vector<IdSet> fv;
  fv.reserve(n);
  for (const binding& b : bs) fv.push_back(free_variables(b.rhs));
  std::vector<status> st(n, status::Undefined);
  std::vector<const binding*> out;
  // An explicit stack: (record, next dependency to look at).
  auto emit = [&](size_t root) {
    std::vector<std::pair<size_t, size_t>> stack{{root, 0}};
    while (!stack.empty()) {
      auto& [i, j] = stack.back();
      if (j == 0) {
        if (st[i] == status::Defined) {
          stack.pop_back();
          continue;
        }
        if (st[i] == status::Inprogress) throw Error(bs[i].loc, error{error_tag::Circular_dependency, bs[i].id});
        if (bs[i].shape) {
          out.push_back(&bs[i]);
          st[i] = status::Defined;
          stack.pop_back();
          continue;
        }
        st[i] = status::Inprogress;
      }
      if (j < n) {
        size_t k = j++;
        if (fv[i].count(bs[k].id)) stack.push_back({k, 0});
        continue;
      }
      out.push_back(&bs[i]);
      st[i] = status::Defined;
      stack.pop_back();
    }
  };
  for (size_t i = 0; i < n; ++i)
    if (st[i] == status::Undefined) emit(i);
  return out;
}

// The location of a module expression as the constant (file, line, column).
constant location_of(const Location::t& loc) { return Translcore::location_constant(loc); }

}  // namespace

constant init_shape(const TT::module_expr* m) { return shape_of_module_type(m->mod_env, m->mod_type); }

namespace detail {

term compile_recmodule(const rhs_builder& build, const std::vector<std::pair<Ident::t*, const TT::module_expr*>>& bs,
                       term cont) {
  std::vector<binding> records;
  records.reserve(bs.size());
  for (const auto& [id, m] : bs) records.push_back({id, m->mod_loc, init_shape(m), build(id, m)});
  std::vector<const binding*> order = reorder(records);
  term t = cont;
  for (size_t i = order.size(); i-- > 0;) {
    const binding* b = order[i];
    if (b->shape) t = Lsequence(Lapply(mod_prim("update_mod"), {Lconst(b->shape), Lvar(b->id), b->rhs}), t);
  }
  for (size_t i = order.size(); i-- > 0;) {
    const binding* b = order[i];
    if (!b->shape) t = Llet(let_kind::Strict, b->id, b->rhs, t);
  }
  for (size_t i = order.size(); i-- > 0;) {
    const binding* b = order[i];
    if (b->shape)
      t = Llet(let_kind::Strict, b->id, Lapply(mod_prim("init_mod"), {Lconst(location_of(b->loc)), Lconst(b->shape)}),
               t);
  }
  return t;
}

}  // namespace detail

}  // namespace Translmod
