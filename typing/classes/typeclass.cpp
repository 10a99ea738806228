// The group typer of class items, its three entries, the approximation of
// class declarations for recursive modules, and immediate objects.
//
// How it works. A group of classes (or class types) is typed in passes so
// that its members may refer to one another. The first pass gives each
// member four fresh identifiers (the class, the class type, the object
// abbreviation and the "#" abbreviation) and binds temporary versions of
// them: two open-object abbreviations with fresh parameters, and a dummy
// class whose constructor type is approximated from the class expression's
// arguments. The second pass types each body against those bindings at a
// class definition level, generalises what the row variable and the
// parameters reach, and unifies the object abbreviation (closed, private
// methods hidden), the "#" abbreviation (open, named after the class) and
// the constructor type with the temporary ones, so that uses made earlier
// in the group agree with the definitions. Once every body is typed and the
// level left, the declarations are finished last member first (conjunctive
// variant parameters collapsed, everything generalised, closedness and
// unbound variables checked), variances are computed for the whole group,
// the final declarations are bound as copies, and last each coercion of
// self written in a body is checked against the finished abbreviations.
#include "typing/classes/typeclass.h"

#include "common/check.h"
#include "typing/types/arena.h"
#include "typing/types/btype.h"
#include "typing/types/predef.h"
#include "typing/print/printtyp.h"
#include "typing/types/subst.h"
#include "typing/core/typecore.h"
#include "typing/core/typedecl.h"
#include "typing/core/typetexp.h"
#include "utils/clflags.h"
#include "utils/misc.h"

namespace Typeclass {

state cells;

void init() {
  cells.unbound_class_path = Path::Pident(Ident::create_fresh(""));
  cells.variable_option_type = Btype::new_generic_type(
      Tconstr(Predef::option_path, {Btype::new_generic_type(Tvar())}, new_memo_cell()));
}

namespace TT = Typedtree;
using Parsetree::src_loc;

namespace {

using variance_pairs = std::vector<std::pair<bool, bool>>;

variance_pairs dummy_variance(std::size_t n) { return variance_pairs(n, {true, true}); }

// ---------------------------------------------------------------------------
// Approximate constructor types.

type_expr* approximate_class_expression(Env::env env, const Parsetree::class_expr* e) {
  using Tag = Parsetree::class_expr_desc::Tag;
  switch (e->pcl_desc->tag) {
    case Tag::Pcl_fun: {
      const auto& f = Parsetree::as<Parsetree::Pcl_fun>(e->pcl_desc);
      type_expr* arg = Btype::label_is_optional(f.lbl) ? Ctype::instantiate(cells.variable_option_type)
                                                      : Ctype::new_variable();
      return Ctype::new_type(Tarrow(f.lbl, arg, approximate_class_expression(env, f.body), Cok()));
    }
    case Tag::Pcl_let:
      return approximate_class_expression(env, Parsetree::as<Parsetree::Pcl_let>(e->pcl_desc).body);
    case Tag::Pcl_constraint:
      return approximate_class_expression(env, Parsetree::as<Parsetree::Pcl_constraint>(e->pcl_desc).expr);
    default:
      return Ctype::new_variable();
  }
}

type_expr* approximate_class_type(Env::env env, const Parsetree::class_type* t) {
  if (t->pcty_desc->tag == Parsetree::class_type_desc::Tag::Pcty_fun) {
    const auto& f = Parsetree::as<Parsetree::Pcty_fun>(t->pcty_desc);
    type_expr* arg = Btype::label_is_optional(f.lbl) ? Ctype::instantiate(cells.variable_option_type)
                                                    : Ctype::new_variable();
    return Ctype::new_type(Tarrow(f.lbl, arg, approximate_class_type(env, f.res), Cok()));
  }
  return Ctype::new_variable();
}

type_expr* approximate(Env::env env, const Parsetree::class_expr* e) { return approximate_class_expression(env, e); }
type_expr* approximate(Env::env env, const Parsetree::class_type* t) { return approximate_class_type(env, t); }

// ---------------------------------------------------------------------------
// Bodies.

std::pair<const TT::class_expr*, const class_type*> type_body(Env::env env, const Parsetree::class_expr* e) {
  ++cells.class_counter;
  const TT::class_expr* c = type_class_expression(std::to_string(cells.class_counter), env, env, e);
  return {c, c->cl_type};
}
std::pair<const class_type*, const class_type*> type_body(Env::env env, const Parsetree::class_type* t) {
  const class_type* c = type_class_type(env, t);
  return {c, c};
}

// ---------------------------------------------------------------------------
// The group typer.

// The abbreviation of an open object type with N fresh parameters.
type_declaration* temporary_abbreviation(std::size_t n) {
  auto* d = Arena::make<type_declaration>();
  for (std::size_t i = 0; i < n; ++i) d->type_params.push_back(Ctype::new_variable());
  d->type_arity = static_cast<int>(n);
  d->type_manifest = Ctype::new_object_type(Ctype::new_variable());
  d->type_variance.assign(n, variance{true, true, true});
  return d;
}

type_expr* constructor_type(type_expr* constr, const class_type* c) {
  switch (c->tag) {
    case class_type_tag::Tcty_constr: return constructor_type(constr, c->body);
    case class_type_tag::Tcty_signature: return constr;
    case class_type_tag::Tcty_fun:
      return Ctype::new_type(Tarrow(c->lbl, c->arg, constructor_type(constr, c->body), Cok()));
  }
  VIRLA_UNREACHABLE("Typeclass: impossible case");
}

void generalize_class_type(const class_type* c) {
  for (;;) {
    switch (c->tag) {
      case class_type_tag::Tcty_constr:
        for (type_expr* t : c->args) Ctype::generalize_type_simple(t);
        c = c->body;
        continue;
      case class_type_tag::Tcty_signature:
        Ctype::generalize_type_simple(c->sign->cty_self);
        for (const auto& [n, v] : c->sign->cty_vars) Ctype::generalize_type_simple(std::get<2>(v));
        for (const auto& [p, tl] : c->sign->cty_inher)
          for (type_expr* t : tl) Ctype::generalize_type_simple(t);
        return;
      case class_type_tag::Tcty_fun:
        Ctype::generalize_type_simple(c->arg);
        c = c->body;
        continue;
    }
  }
}

bool class_type_is_closed(const class_type* c) {
  for (;;) {
    switch (c->tag) {
      case class_type_tag::Tcty_constr:
        for (type_expr* t : c->args)
          if (!Ctype::scheme_is_closed(t)) return false;
        return true;
      case class_type_tag::Tcty_signature:
        if (!Ctype::scheme_is_closed(c->sign->cty_self)) return false;
        for (const auto& [n, v] : c->sign->cty_vars)
          if (!Ctype::scheme_is_closed(std::get<2>(v))) return false;
        return true;
      case class_type_tag::Tcty_fun:
        if (!Ctype::scheme_is_closed(c->arg)) return false;
        c = c->body;
        continue;
    }
  }
}

bool class_is_closed(const class_declaration* d) {
  for (type_expr* t : d->cty_params)
    if (!Ctype::scheme_is_closed(t)) return false;
  return class_type_is_closed(d->cty_type);
}

template <class Item>
struct first_pass {
  const Item* item;
  Ident::t *cl_id, *clty_id, *obj_id, *hash_id;
  type_list obj_params;
  type_expr* obj_ty;
  type_list hash_params;
  type_expr* hash_ty;
  type_expr* constr_type;
  class_declaration* dummy;
};

template <class Body>
struct second_pass {
  class_result<Body> r;
  std::vector<Location::t> coercions;  // source order
  Parsetree::list<Parsetree::variance> variance;
  Location::t loc;
};

[[noreturn]] void bad_parameters(const Location::t& loc, Ident::t* id, type_expr* a, type_expr* b) {
  error e(error_tag::Bad_parameters);
  e.id = id;
  e.t1 = a;
  e.t2 = b;
  raise(loc, std::move(e));
}

[[noreturn]] void abbrev_clash(const Location::t& loc, type_expr* a, type_expr* b, type_expr* c) {
  error e(error_tag::Abbrev_type_clash);
  e.t1 = a;
  e.t2 = b;
  e.t3 = c;
  raise(loc, std::move(e));
}

void unify_parameters(Env::env env, const type_list& a, const type_list& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) Ctype::unify_types(env, a[i], b[i]);
}

// The self-coercion entry of one class body (Typecore keeps the innermost
// class at the back): pushed before the body is typed, popped after; the
// whole list is emptied when the body raises.
struct coercion_entry {
  std::vector<Location::t>* locs;
  explicit coercion_entry(const Path::t* p) : locs(Arena::make<std::vector<Location::t>>()) {
    Typecore::cells.self_coercions.emplace_back(p, locs);
  }
  void pop() { Typecore::cells.self_coercions.pop_back(); }
};

template <class Item>
auto type_class_item(bool define_class, Env::env env, const first_pass<Item>& fp)
    -> std::pair<second_pass<decltype(type_body(env, fp.item->pci_expr).first)>, Env::env> {
  using Body = decltype(type_body(env, fp.item->pci_expr).first);
  const Item* cl = fp.item;
  const Location::t loc = cl->pci_loc;
  Typetexp::reset_type_variables();
  Ctype::enter_class_definition_level();
  type_list params;
  Body body;
  const class_type* typ;
  std::vector<Location::t> coercions;
  try {
    for (const std::string& name : cl->pci_params_names) {
      try {
        params.push_back(Typetexp::enter_type_variable(true, cl->pci_params_loc, name));
      } catch (const Typetexp::Already_bound&) {
        raise(cl->pci_params_loc, error(error_tag::Repeated_parameter));
      }
    }
    coercion_entry entry(Path::Pident(fp.obj_id));
    try {
      std::tie(body, typ) = type_body(env, cl->pci_expr);
    } catch (...) {
      Typecore::cells.self_coercions.clear();
      throw;
    }
    entry.pop();
    coercions.assign(entry.locs->rbegin(), entry.locs->rend());
  } catch (...) {
    Ctype::leave_definition_level();
    throw;
  }
  Ctype::leave_definition_level();

  type_expr* rv = Ctype::object_row_variable(Ctype::class_self_type(typ));
  for (type_expr* p : params) Ctype::generalize_reachable_from_roots(rv, p);
  generalize_class_type_reachable(rv, typ);

  // The object abbreviation.
  auto [obj_params2, obj_type2] = Ctype::instantiate_class_type(params, typ);
  type_expr* constr = Ctype::new_constructor_type(Path::Pident(fp.obj_id), fp.obj_params);
  {
    type_expr* ty = Ctype::class_self_type(obj_type2);
    Ctype::hide_private_object_methods(ty);
    Ctype::close_object_type(ty);
    try {
      unify_parameters(env, fp.obj_params, obj_params2);
    } catch (const Ctype::Unify&) {
      bad_parameters(loc, fp.obj_id, constr, Ctype::new_constructor_type(Path::Pident(fp.obj_id), obj_params2));
    }
    try {
      Ctype::unify_types(env, ty, constr);
    } catch (const Ctype::Unify&) {
      abbrev_clash(loc, constr, ty, Ctype::expand_head_abbrevs(env, constr));
    }
  }
  // The "#" abbreviation.
  {
    auto [cl_params2, cl_type2] = Ctype::instantiate_class_type(params, typ);
    type_expr* ty = Ctype::class_self_type(cl_type2);
    Ctype::hide_private_object_methods(ty);
    Ctype::name_object_type(fp.obj_id, Ctype::object_row_variable(ty), fp.hash_params, ty);
    try {
      unify_parameters(env, fp.hash_params, cl_params2);
    } catch (const Ctype::Unify&) {
      bad_parameters(loc, fp.hash_id, Ctype::new_constructor_type(Path::Pident(fp.hash_id), fp.hash_params),
                     Ctype::new_constructor_type(Path::Pident(fp.hash_id), cl_params2));
    }
    try {
      Ctype::unify_types(env, ty, fp.hash_ty);
    } catch (const Ctype::Unify&) {
      abbrev_clash(loc, Ctype::new_constructor_type(Path::Pident(fp.hash_id), params), ty, fp.hash_ty);
    }
  }
  // The constructor.
  try {
    Ctype::unify_types(env, constructor_type(constr, obj_type2), Ctype::instantiate(fp.constr_type));
  } catch (const Ctype::Unify& u) {
    error e(error_tag::Constructor_type_mismatch);
    e.name = cl->pci_name;
    e.tr = u.tr;
    raise(loc, std::move(e));
  }

  bool is_virtual = cl->pci_virt == Asttypes::virtual_flag::Virtual;
  const Path::t* obj_path = Path::Pident(fp.obj_id);
  {
    auto* cltydef = Arena::make<cltype_declaration>();
    cltydef->clty_params = params;
    cltydef->clty_type = class_body(typ);
    cltydef->clty_path = obj_path;
    cltydef->clty_variance = dummy_variance(params.size());
    auto* clty = Arena::make<class_declaration>();
    clty->cty_params = params;
    clty->cty_type = typ;
    clty->cty_path = obj_path;
    clty->cty_new = is_virtual ? nullptr : fp.constr_type;
    clty->cty_variance = dummy_variance(params.size());
    fp.dummy->cty_type = typ;
    if (define_class) env = Env::add_class_by_ident(fp.cl_id, clty, env);
    env = Env::add_cltype_by_ident(fp.clty_id, cltydef, env);
  }

  if (!is_virtual) check_concrete(loc, Ctype::class_type_signature(typ));

  second_pass<Body> sp;
  sp.r.arity = Ctype::class_type_arity(typ);
  for (const Ctype::field& f :
       Ctype::sorted_object_fields(Ctype::fields_of_object(Ctype::expand_head_abbrevs(env, fp.obj_ty))).first)
    sp.r.pub_meths.push_back(f.label);

  auto [params2, typ2] = Ctype::instantiate_class_type(params, typ);
  auto* cltydef = Arena::make<cltype_declaration>();
  cltydef->clty_params = params2;
  cltydef->clty_type = class_body(typ2);
  cltydef->clty_path = obj_path;
  cltydef->clty_variance = dummy_variance(params.size());
  auto* clty = Arena::make<class_declaration>();
  clty->cty_params = params2;
  clty->cty_type = typ2;
  clty->cty_path = obj_path;
  clty->cty_new = is_virtual ? nullptr : Ctype::instantiate(fp.constr_type);
  clty->cty_variance = dummy_variance(params.size());
  auto* obj_abbr = Arena::make<type_declaration>();
  obj_abbr->type_params = fp.obj_params;
  obj_abbr->type_arity = static_cast<int>(fp.obj_params.size());
  obj_abbr->type_manifest = fp.obj_ty;
  obj_abbr->type_variance.assign(fp.obj_params.size(), variance{true, true, true});
  auto [cl_params, cl_ty] = Ctype::instantiate_parameterized(params, Ctype::class_self_type(typ));
  Ctype::hide_private_object_methods(cl_ty);
  Ctype::name_object_type(fp.obj_id, Ctype::object_row_variable(cl_ty), cl_params, cl_ty);
  auto* cl_abbr = Arena::make<type_declaration>();
  cl_abbr->type_params = cl_params;
  cl_abbr->type_arity = static_cast<int>(cl_params.size());
  cl_abbr->type_manifest = cl_ty;
  cl_abbr->type_variance.assign(cl_params.size(), variance{true, true, true});

  sp.r.cl_id = define_class ? fp.cl_id : nullptr;
  sp.r.cl_decl = define_class ? clty : nullptr;
  sp.r.clty_id = fp.clty_id;
  sp.r.clty_decl = cltydef;
  sp.r.obj_id = fp.obj_id;
  sp.r.obj_abbr = obj_abbr;
  sp.r.hash_id = fp.hash_id;
  sp.r.hash_abbr = cl_abbr;
  sp.r.body = body;
  sp.coercions = std::move(coercions);
  sp.variance = cl->pci_variance;
  sp.loc = loc;
  // The class declaration is kept for the third pass even for class types.
  sp.r.cl_decl = clty;
  return {std::move(sp), env};
}

template <class Body>
void finish_class_declaration(bool define_class, Env::env env, const class_result<Body>& r, const Location::t& loc) {
  class_declaration* clty = r.cl_decl;
  try {
    Ctype::unify_conjunctive_variant_types(env, clty->cty_params);
  } catch (const Ctype::Unify& u) {
    error e(error_tag::Non_collapsable_conjunction);
    e.id = r.cl_id ? r.cl_id : r.clty_id;
    e.cls = clty;
    e.tr = u.tr;
    raise(loc, std::move(e));
  }
  for (type_expr* t : clty->cty_params) Ctype::generalize_type_simple(t);
  generalize_class_type(clty->cty_type);
  if (clty->cty_new) Ctype::generalize_type_simple(clty->cty_new);
  for (type_expr* t : r.obj_abbr->type_params) Ctype::generalize_type_simple(t);
  Ctype::generalize_type_simple(r.obj_abbr->type_manifest);
  for (type_expr* t : r.hash_abbr->type_params) Ctype::generalize_type_simple(t);
  Ctype::generalize_type_simple(r.hash_abbr->type_manifest);
  if (!class_is_closed(clty)) {
    error e(error_tag::Non_generalizable_class);
    e.id = r.cl_id ? r.cl_id : r.clty_id;
    e.cls = clty;
    raise(loc, std::move(e));
  }
  if (auto reason = Ctype::class_unbound_variable(clty->cty_params, Ctype::class_type_signature(clty->cty_type))) {
    error e(error_tag::Unbound_type_var);
    if (define_class) {
      Ident::t* id = r.cl_id;
      e.printer = [id, clty](Format::formatter& f) { Printtyp::print_class_declaration(id, f, clty); };
    } else {
      Ident::t* id = r.clty_id;
      const cltype_declaration* d = r.clty_decl;
      e.printer = [id, d](Format::formatter& f) { Printtyp::print_class_type_declaration(id, f, d); };
    }
    e.reason = *reason;
    raise(loc, std::move(e));
  }
}

template <class Body>
void check_self_coercion(Env::env env, const second_pass<Body>& sp) {
  if (sp.coercions.empty()) return;
  const Location::t& loc = sp.coercions.front();
  auto [cl_params, cl_ty] = Ctype::instantiate_parameterized(sp.r.hash_abbr->type_params, sp.r.hash_abbr->type_manifest);
  auto [obj_params, obj_ty] = Ctype::instantiate_parameterized(sp.r.obj_abbr->type_params, sp.r.obj_abbr->type_manifest);
  unify_parameters(env, cl_params, obj_params);
  try {
    Ctype::subtype_constraints(env, cl_ty, obj_ty)();
  } catch (const Ctype::Subtype& s) {
    Typecore::error e(Typecore::error_tag::Not_subtype);
    e.tr = s.tr1;
    e.tr2 = s.tr2;
    Typecore::raise(loc, std::move(e));
  }
  if (!Ctype::object_row_is_open(cl_ty)) {
    error e(error_tag::Cannot_coerce_self);
    e.t1 = obj_ty;
    raise(loc, std::move(e));
  }
}

template <class Item>
auto type_class_group(bool define_class, Env::env env, const Parsetree::list<Item*>& items)
    -> std::pair<std::vector<class_result<decltype(type_body(env, items.front()->pci_expr).first)>>, Env::env> {
  using Body = decltype(type_body(env, items.front()->pci_expr).first);
  std::vector<first_pass<Item>> fps;
  for (const Item* cl : items) {
    first_pass<Item> fp{};
    fp.item = cl;
    fp.hash_id = Ident::create_fresh("#" + cl->pci_name);
    fp.obj_id = Ident::create_fresh(cl->pci_name);
    fp.clty_id = Ident::create_fresh(cl->pci_name);
    fp.cl_id = Ident::create_fresh(cl->pci_name);
    fps.push_back(fp);
  }
  Ctype::init_definition_level(Ident::stamp_counter());
  Ctype::enter_class_definition_level();
  std::vector<second_pass<Body>> sps;
  try {
    for (first_pass<Item>& fp : fps) {
      const std::size_t n = fp.item->pci_params_names.size();
      type_declaration* obj = temporary_abbreviation(n);
      fp.obj_params = obj->type_params;
      fp.obj_ty = obj->type_manifest;
      env = Env::add_type_by_ident(fp.obj_id, obj, env);
      type_declaration* hash = temporary_abbreviation(n);
      fp.hash_params = hash->type_params;
      fp.hash_ty = hash->type_manifest;
      env = Env::add_type_by_ident(fp.hash_id, hash, env);
      fp.constr_type = approximate(env, fp.item->pci_expr);
      if (Clflags::principal) Ctype::generalize_arrow_spine(fp.constr_type);
      auto* sign = Arena::make<class_signature>();
      sign->cty_self = Ctype::new_variable();
      const class_type* dummy_cty = Tcty_signature(sign);
      auto* dummy = Arena::make<class_declaration>();
      dummy->cty_type = dummy_cty;
      dummy->cty_path = cells.unbound_class_path;
      dummy->cty_new = fp.item->pci_virt == Asttypes::virtual_flag::Virtual ? nullptr : fp.constr_type;
      fp.dummy = dummy;
      auto* dummy_clty = Arena::make<cltype_declaration>();
      dummy_clty->clty_type = dummy_cty;
      dummy_clty->clty_path = cells.unbound_class_path;
      if (define_class) env = Env::add_class_by_ident(fp.cl_id, dummy, env);
      env = Env::add_cltype_by_ident(fp.clty_id, dummy_clty, env);
    }
    for (const first_pass<Item>& fp : fps) {
      auto [sp, env2] = type_class_item(define_class, env, fp);
      sps.push_back(std::move(sp));
      env = env2;
    }
  } catch (...) {
    Ctype::leave_definition_level();
    throw;
  }
  Ctype::leave_definition_level();
  for (auto it = sps.rbegin(); it != sps.rend(); ++it) finish_class_declaration(define_class, env, it->r, it->loc);

  std::vector<Typedecl::class_variance_item> vitems;
  for (const second_pass<Body>& sp : sps) {
    variance_pairs req;
    for (const Parsetree::variance& v : sp.variance) req.emplace_back(v.co, v.contra);
    vitems.push_back({sp.r.obj_id, sp.r.obj_abbr, sp.r.hash_abbr, sp.r.cl_decl, sp.r.clty_decl, {req, sp.loc}});
  }
  std::vector<Typedecl::class_variance_result> vres = Typedecl::compute_class_variance(env, vitems);
  std::vector<class_result<Body>> out;
  for (std::size_t i = 0; i < sps.size(); ++i) {
    class_result<Body>& r = sps[i].r;
    r.obj_abbr = vres[i].obj_abbr;
    r.hash_abbr = vres[i].cl_abbr;
    r.cl_decl = vres[i].clty;
    r.clty_decl = vres[i].cltydef;
  }
  // The declarations are final and generic: the environment takes them as
  // they are, as the signature does.
  Env::env final_env = env;
  for (const second_pass<Body>& sp : sps) {
    const class_result<Body>& r = sp.r;
    if (define_class) final_env = Env::add_class_by_ident(r.cl_id, r.cl_decl, final_env);
    final_env = Env::add_cltype_by_ident(r.clty_id, r.clty_decl, final_env);
    final_env = Env::add_type_by_ident(r.hash_id, r.hash_abbr, final_env);
    final_env = Env::add_type_by_ident(r.obj_id, r.obj_abbr, final_env);
  }
  for (const second_pass<Body>& sp : sps) check_self_coercion(final_env, sp);
  for (second_pass<Body>& sp : sps) {
    if (!define_class) sp.r.cl_decl = nullptr;
    out.push_back(std::move(sp.r));
  }
  return {std::move(out), final_env};
}

// A copy of a class description whose body is an empty class signature
// (`object (_) end`) at the location of the body it replaces.
Parsetree::class_description* approximate_class_definition(const Parsetree::class_description* d) {
  src_loc none = Location::none;
  auto* any = Parsetree::make<Parsetree::core_type>(Parsetree::desc<Parsetree::Ptyp_any>(), none);
  auto* sig = Parsetree::desc<Parsetree::Pcty_signature>(Parsetree::class_signature{any, {}});
  auto* body = Parsetree::make<Parsetree::class_type>(sig, d->pci_expr->pcty_loc);
  auto* copy = Parsetree::make<Parsetree::class_description>(*d);
  copy->pci_expr = body;
  return copy;
}

}  // namespace

std::pair<std::vector<definition_result>, Env::env> type_class_definitions(
    Env::env env, const Parsetree::list<Parsetree::class_declaration*>& items) {
  return type_class_group(true, env, items);
}

std::pair<std::vector<description_result>, Env::env> type_class_descriptions(
    Env::env env, const Parsetree::list<Parsetree::class_description*>& items) {
  return type_class_group(true, env, items);
}

std::pair<std::vector<description_result>, Env::env> type_class_type_declarations(
    Env::env env, const Parsetree::list<Parsetree::class_type_declaration*>& items) {
  return type_class_group(false, env, items);
}

std::vector<description_result> approximate_class_declarations(
    Env::env env, const Parsetree::list<Parsetree::class_description*>& items) {
  Parsetree::list<Parsetree::class_type_declaration*> approx;
  for (const Parsetree::class_description* d : items) approx.push_back(approximate_class_definition(d));
  return type_class_type_declarations(env, approx).first;
}

// ---------------------------------------------------------------------------
// Immediate objects.

namespace {

void unify_parent_types(Env::env env, type_expr* self, const TT::class_structure* str);

void unify_parent_type(Env::env env, type_expr* self, const TT::class_expr* cl) {
  for (;;) {
    switch (cl->cl_desc.tag) {
      case TT::class_expr_tag::Tclass_ident: {
        try {
          class_declaration* decl = Env::find_class_by_path(cl->cl_desc.path, env);
          type_expr* body = Ctype::find_class_type_abbreviation(env, decl->cty_path).second;
          Ctype::unify_types(env, self, Ctype::instantiate(body));
        } catch (const Not_found&) {
        }
        return;
      }
      case TT::class_expr_tag::Tclass_structure:
        unify_parent_types(env, self, cl->cl_desc.str);
        return;
      default:
        cl = cl->cl_desc.cl;
        continue;
    }
  }
}

void unify_parent_types(Env::env env, type_expr* self, const TT::class_structure* str) {
  for (const TT::class_field* f : str->cl_field)
    if (f->tag == TT::class_field_tag::Cf_inher) unify_parent_type(env, self, f->cl);
}

}  // namespace

object_result type_object_structure(Env::env env, const Location::t& loc, const Parsetree::class_structure& str) {
  ++cells.class_counter;
  auto [desc, sign] = type_class_structure(std::to_string(cells.class_counter), true, env, env, loc, str);
  type_expr* sty = Ctype::expand_head_abbrevs(env, sign->cty_self);
  Ctype::hide_private_object_methods(sty);
  object_result r{desc, sign, {}};
  for (const Ctype::field& f : Ctype::sorted_object_fields(Ctype::fields_of_object(sty)).first)
    r.pub_meths.push_back(f.label);
  unify_parent_types(env, sign->cty_self, desc);
  return r;
}

}  // namespace Typeclass
