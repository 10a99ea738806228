// Class expressions and class structures.
//
// A class body sees three environments: the value environment, where
// initialisers of instance variables and class arguments are typed (instance
// variables are bound there as unusable names); the method environment,
// where method and initialiser bodies are typed (instance variables,
// ancestors and self usable); and the parent environment, in which inherited
// class expressions are typed. The fields of a structure are scanned in
// order; method and initialiser bodies are kept as suspended computations
// and typed only once the self type is settled, each with the instance
// variables declared before it.
#include <algorithm>

#include "common/check.h"
#include "typing/types/arena.h"
#include "typing/types/btype.h"
#include "typing/modules/includeclass.h"
#include "typing/types/predef.h"
#include "typing/print/printtyp.h"
#include "typing/core/stypes.h"
#include "typing/classes/typeclass.h"
#include "typing/core/typecore.h"
#include "typing/core/typetexp.h"
#include "utils/clflags.h"
#include "utils/misc.h"

namespace Typeclass {

namespace TT = Typedtree;
using Parsetree::src_loc;

// ---------------------------------------------------------------------------
// Shared helpers.

class_type* make_class_type(class_type_tag tag) {
  // Allocates the node in the arena and sets its tag alone. The builders below fill in the fields
  // that belong to the tag and hand the node out as const.
  auto* c = Arena::make<class_type>();
  c->tag = tag;
  return c;
}
const class_type* Tcty_signature(const class_signature* s) {
  class_type* c = make_class_type(class_type_tag::Tcty_signature);
  c->sign = s;
  return c;
}
// The body is the class type the path stands for with these arguments, so code that needs the
// structure can step through body without an environment lookup.
const class_type* Tcty_constr(const Path::t* p, type_list args, const class_type* body) {
  class_type* c = make_class_type(class_type_tag::Tcty_constr);
  c->path = p;
  c->args = std::move(args);
  c->body = body;
  return c;
}
const class_type* Tcty_fun(const std::string& l, type_expr* arg, const class_type* body) {
  class_type* c = make_class_type(class_type_tag::Tcty_fun);
  c->lbl = l;
  c->arg = arg;
  c->body = body;
  return c;
}
const class_type* class_body(const class_type* c) {
  while (c->tag == class_type_tag::Tcty_fun) c = c->body;
  // Stops at the first node that is not an arrow. A Tcty_constr is returned as it is, without
  // being expanded.
  return c;
}

// Walks down the class type in a loop and applies the generalisation to the types held at each
// node, with the same root throughout. The walk ends at the signature, the one case that has no
// body to continue with.
void generalize_class_type_reachable(type_expr* root, const class_type* c) {
  for (;;) {
    switch (c->tag) {
      case class_type_tag::Tcty_constr:
        // The arguments are handled as well as the body, since both hold types that must be
        // generalised.
        for (type_expr* t : c->args) Ctype::generalize_reachable_from_roots(root, t);
        c = c->body;
        continue;
      case class_type_tag::Tcty_signature:
        Ctype::generalize_reachable_from_roots(root, c->sign->cty_self);
        // The third component of a variable entry is its type. The first two are its mutability
        // and whether it is virtual.
        for (const auto& [n, v] : c->sign->cty_vars) Ctype::generalize_reachable_from_roots(root, std::get<2>(v));
        for (const auto& [p, tl] : c->sign->cty_inher)
          for (type_expr* t : tl) Ctype::generalize_reachable_from_roots(root, t);
        return;
      case class_type_tag::Tcty_fun:
        Ctype::generalize_reachable_from_roots(root, c->arg);
        c = c->body;
        continue;
    }
  }
}

namespace {

Parsetree::expression* pexp(Parsetree::expression_desc* d, const src_loc& loc) {
  return Parsetree::make<Parsetree::expression>(d, loc);
}
Parsetree::pattern* ppat(Parsetree::pattern_desc* d, const src_loc& loc) {
  return Parsetree::make<Parsetree::pattern>(d, loc);
}

// A read of NAME, typed where the name is bound.
const TT::expression* read_name(Env::env env, const std::string& name) {
  // Builds an identifier expression without a source location and infers it like any other.
  // Callers thus get a typed node they can store beside an identifier, and its exp_type is the
  // type of this use.
  src_loc none = Location::none;
  return Typecore::infer_expression(env, nullptr,
                                    pexp(Parsetree::desc<Parsetree::Pexp_ident>(Longident::Lident(name)), none));
}

// Registers the node as an annotation and returns the same pointer, so that building, recording
// and returning fit in one expression.
const TT::class_expr* record(const TT::class_expr* c) {
  Stypes::record_annotation(Stypes::Ti_class(c));
  return c;
}
TT::class_expr* node(TT::class_expr_desc d, const Location::t& loc, const class_type* ty, Env::env env) {
  auto* c = Arena::make<TT::class_expr>();
  c->cl_desc = std::move(d);
  c->cl_loc = loc;
  c->cl_type = ty;
  c->cl_env = env;
  return c;
}
TT::class_expr_desc cdesc(TT::class_expr_tag t) {
  TT::class_expr_desc d;
  d.tag = t;
  return d;
}

// Besides the mutability, the kind carries cl_num, the same number that make_method_function puts
// in the self alias. This ties the variable to the self of its class.
value_kind* ivar_kind(Asttypes::mutable_flag mut, const std::string& cl_num) {
  auto* k = Arena::make<value_kind>(value_kind{value_kind_tag::Val_ivar});
  k->mut = mut;
  k->name = cl_num;
  return k;
}

// The kind is resolved to its representative first, because a kind variable may since have been
// linked to a final kind.
bool is_present(const field_kind* k) {
  return Btype::field_kind_representative(k)->tag == field_kind_tag::Fpresent;
}

// The head is expanded first, since the object type may be hidden behind an abbreviation. The
// second part of the sorted result, what remains after the fields, is dropped.
Ctype::field_list object_methods(Env::env env, type_expr* ty) {
  return Ctype::sorted_object_fields(Ctype::fields_of_object(Ctype::expand_head_abbrevs(env, ty))).first;
}

// Names of instance variables, reverse sorted.
std::vector<std::string> virtual_variable_names(const class_vars& vars) {
  std::vector<std::string> r;
  for (const auto& [n, v] : vars)
    if (std::get<1>(v) == Asttypes::virtual_flag::Virtual) r.insert(r.begin(), n);
  return r;
}

// The constraint lists of a class type's signature: variable names and
// method names (reverse sorted, the dummy method left out), concrete set.
void extract_constraints(const class_type* c, TT::class_expr_desc& d) {
  // The signature is reached through arrows and abbreviations, so this also serves classes that
  // still expect arguments.
  const class_signature* sign = Ctype::class_type_signature(c);
  for (const auto& [n, v] : sign->cty_vars) d.vals.insert(d.vals.begin(), n);
  for (const Ctype::field& f : Ctype::sorted_object_fields(Ctype::fields_of_object(sign->cty_self)).first)
    if (f.label != Ctype::dummy_method) d.meths.insert(d.meths.begin(), f.label);
  d.concr = sign->cty_concr;
}

// Puts the abbreviation under the arrows instead of around them. For a class of type int -> sig at
// path p the result is int -> p with sig as its body, so type_class_apply still finds the arrows
// it walks over.
const class_type* abbreviate_class_type(const Path::t* path, const type_list& params, const class_type* c) {
  if (c->tag == class_type_tag::Tcty_fun)
    return Tcty_fun(c->lbl, c->arg, abbreviate_class_type(path, params, c->body));
  return Tcty_constr(path, params, c);
}

// A let group typed for a class body: the typed bindings and the new value
// environment. A failure to keep self generic is reported as such.
std::pair<TT::case_list, Env::env> type_class_let(Env::env env, Asttypes::rec_flag flag,
                                                  const Parsetree::list<Parsetree::binding>& bs,
                                                  const Location::t& loc) {
  try {
    return Typecore::type_let_bindings(env, nullptr, flag, bs);
  } catch (const Ctype::Unify& u) {
    // Just a trace of exactly one pair is read as self being forced into a non-generic type, and
    // its first member is the type to report. Longer traces are ordinary clashes and go on to the
    // outer handlers.
    if (u.tr.size() != 1) throw;
    error e(error_tag::Make_nongen_seltype);
    e.t1 = u.tr[0].first;
    raise(loc, std::move(e));
  }
}

// `fun self-* as self-N -> e`, located at e.
const Parsetree::expression* make_method_function(const std::string& cl_num, const Parsetree::expression* e) {
  src_loc none = Location::none;
  auto* var = ppat(Parsetree::desc<Parsetree::Ppat_var>(std::string("self-*")), none);
  // For cl_num "3" the alias is named self-3. Neither name can be written as an identifier in
  // source, so no user variable can capture them.
  auto* alias = ppat(Parsetree::desc<Parsetree::Ppat_alias>(var, "self-" + cl_num), none);
  Parsetree::list<Parsetree::binding> cases;
  // The body is shared, not copied. The cast is needed because a binding holds a plain pointer.
  cases.push_back({alias, const_cast<Parsetree::expression*>(e)});
  return pexp(Parsetree::desc<Parsetree::Pexp_function>(std::string(), nullptr, std::move(cases)), e->pexp_loc);
}

// The three environments belong together: a caller that stores one result back must store all
// three, or later fields would see the name in one environment and miss it in another.
struct method_value {
  Ident::t* id;
  Env::env val_env, met_env, par_env;
};

method_value enter_method_value(const std::string& name, const value_kind* kind, type_expr* ty, Env::env val_env,
                                Env::env met_env, Env::env par_env) {
  // The identifier made here is reused in the other two environments, so the name means the same
  // thing in each. The value and parent environments get it as unbound, and just the method
  // environment gets the usable kind.
  auto [id, v] = Env::enter_value_by_name(name, make_value(ty, Val_unbound()), val_env);
  Env::env m = Env::add_value_by_ident(id, make_value(ty, kind), met_env);
  Env::env p = Env::add_value_by_ident(id, make_value(ty, Val_unbound()), par_env);
  return {id, v, m, p};
}

method_value enter_instance_variable(const std::string& cl_num, self_vars* vars, bool inherited,
                                     const std::string& name, Asttypes::mutable_flag mut,
                                     Asttypes::virtual_flag virt, type_expr* ty, Env::env val_env,
                                     Env::env met_env, Env::env par_env, const Location::t& loc) {
  // A null identifier means that the name must still be entered. It stays null for a new variable
  // and for an inherited one, even if the name is already known.
  Ident::t* id = nullptr;
  auto it = vars->find(name);
  if (it != vars->end()) {
    auto [id0, mut0, virt0, ty0] = it->second;
    // Mutability may not change in either direction. The error carries the new setting, from which
    // the message derives the old one.
    if (mut0 != mut) {
      error e(error_tag::Mutability_mismatch);
      e.name = name;
      e.mut = mut;
      raise(loc, std::move(e));
    }
    try {
      // Instances are unified instead of the recorded types, so that the comparison does not bind
      // their generic parts.
      Ctype::unify_types(val_env, Ctype::instantiate(ty), Ctype::instantiate(ty0));
    } catch (const Ctype::Unify& u) {
      raise_field_type_mismatch(loc, "instance variable", name, u.tr);
    }
    // A redeclaration in the class itself keeps the existing identifier, whereas an inherited one
    // gets a fresh identifier and is entered again.
    if (!inherited) id = id0;
    // Once concrete, a variable stays concrete: a later virtual declaration of x leaves x recorded
    // as Concrete, so check_concrete will not list it as missing.
    if (virt0 == Asttypes::virtual_flag::Concrete) virt = virt0;
  }
  method_value r{id, val_env, met_env, par_env};
  // Skipped when an identifier was reused, in which case the environments come back unchanged.
  // enter_val_field relies on this to tell a new variable from a known one.
  if (!id) r = enter_method_value(name, ivar_kind(mut, cl_num), ty, val_env, met_env, par_env);
  (*vars)[name] = {r.id, mut, virt, ty};
  return r;
}

// The field-typing accumulator.
struct field_acc {
  Env::env val_env, met_env, par_env;
  // Each entry yields one typed field when called. Fields that are finished during the scan return
  // a ready node, while methods and initialisers do their typing in the call, so the order is kept
  // in both cases.
  std::vector<std::function<const TT::class_field*()>> fields;  // source order
  // concr holds the methods defined so far, inherited ones included. warned holds those defined in
  // this class body itself, for which another definition gives a warning.
  Concr concr, warned;
  // Instance variables with a concrete definition so far, own or inherited. Defining one of them
  // again gives the override warning.
  std::set<std::string> concrete_vars;
  std::vector<std::pair<const Path::t*, type_list>> inher;  // newest first
};

TT::class_field* make_field(TT::class_field_tag tag) {
  auto* f = Arena::make<TT::class_field>();
  f->tag = tag;
  return f;
}

// The instance variable a val field declares, entered in the accumulator's
// environments, and the field that records it (its expression, for a
// concrete one, is the caller's to add).
TT::class_field* enter_val_field(const std::string& cl_num, self_vars* vars, field_acc& acc,
                                 const Parsetree::class_field* f, Asttypes::virtual_flag virt, type_expr* ty) {
  // Kept for the comparison below, since the accumulator's own copy is overwritten before it.
  Env::env met0 = acc.met_env;
  method_value r = enter_instance_variable(cl_num, vars, false, f->name, f->mut, virt, ty, acc.val_env, acc.met_env,
                                           acc.par_env, f->loc);
  acc.val_env = r.val_env;
  acc.met_env = r.met_env;
  acc.par_env = r.par_env;
  TT::class_field* field = make_field(TT::class_field_tag::Cf_val);
  field->name = f->name;
  field->id = r.id;
  // True when the method environment did not change, that is, when the variable was already known
  // and its identifier was reused.
  field->flag = r.met_env == met0;
  return field;
}

// The body of a method or initialiser, typed against TY once the whole
// structure has been read, with the instance variables put back as they
// stood at the field. The caller has pushed a level for it; that level is
// left here, on every way out.
const TT::expression* check_field_body(self_vars* vars, const self_vars& saved, Env::env met_env,
                                       const Parsetree::expression* body, type_expr* ty) {
  *vars = saved;
  const TT::expression* texp;
  try {
    // The level is left in both paths below, so a failure in the body does not leave the level
    // count off by one for whoever catches the exception.
    texp = Typecore::check_expression_against(std::nullopt, met_env, nullptr, body, ty);
  } catch (...) {
    Ctype::leave_definition_level();
    throw;
  }
  Ctype::leave_definition_level();
  return texp;
}

// Handles one field of the first pass: updates the accumulator, the self type and the shared
// tables, and queues a typed field if the field has one. Virtual methods and constraints act on
// types alone and queue nothing.
void type_class_field(const std::string& cl_num, type_expr* self, self_meths* meths, self_vars* vars,
                      field_acc& acc, const Parsetree::class_field* f) {
  using Tag = Parsetree::class_field::Tag;
  switch (f->tag) {
    case Tag::Pcf_inher: {
      // The parent is typed with the parent environment in the place of the method environment,
      // where instance variables are unusable names.
      const TT::class_expr* parent = type_class_expression(cl_num, acc.val_env, acc.par_env, f->inher);
      if (parent->cl_type->tag == class_type_tag::Tcty_constr)
        acc.inher.insert(acc.inher.begin(), {parent->cl_type->path, parent->cl_type->args});
      const Location::t ploc = f->inher->pcl_loc;
      // Unifies self with the parent's self type, so the parent's methods become known to self
      // before the following fields are scanned.
      inherited_parent ip = inherit_parent(self, acc.val_env, acc.concr, acc.warned, ploc, parent->cl_type);
      acc.concr = std::move(ip.concr);
      acc.warned = std::move(ip.warned);
      std::vector<std::pair<std::string, Ident::t*>> inh_vars;
      for (const auto& [name, v] : ip.sign->cty_vars) {
        auto [mut, virt, ty] = v;
        method_value r = enter_instance_variable(cl_num, vars, true, name, mut, virt, ty, acc.val_env, acc.met_env,
                                                 acc.par_env, ploc);
        acc.val_env = r.val_env;
        acc.met_env = r.met_env;
        acc.par_env = r.par_env;
        // An inherited virtual variable defines nothing, so it neither warns nor counts as
        // concrete.
        if (virt != Asttypes::virtual_flag::Virtual) {
          if (acc.concrete_vars.count(name))
            warn(ploc, Warnings::t(Warnings::t::kind::Instance_variable_override, name));
          else
            acc.concrete_vars.insert(name);
        }
        inh_vars.insert(inh_vars.begin(), {name, r.id});
      }
      std::vector<std::pair<std::string, Ident::t*>> inh_meths;
      // Each concrete method of the parent gets a fresh identifier. The same list goes into the
      // ancestor's kind and into the field, so that a call through the ancestor name and the
      // inheritance node agree on it.
      for (const std::string& m : ip.sign->cty_concr) inh_meths.emplace_back(m, Ident::create_fresh(m));
      if (f->as_name) {
        auto* k = Arena::make<value_kind>(value_kind{value_kind_tag::Val_anc});
        k->anc = inh_meths;
        k->name = cl_num;
        // The ancestor name has the type of self but its own kind. It is entered in the
        // environments without going into vars, since it is not an instance variable.
        method_value r = enter_method_value(*f->as_name, k, self, acc.val_env, acc.met_env, acc.par_env);
        acc.val_env = r.val_env;
        acc.met_env = r.met_env;
        acc.par_env = r.par_env;
      }
      TT::class_field* field = make_field(TT::class_field_tag::Cf_inher);
      field->cl = parent;
      field->vals = std::move(inh_vars);
      field->meths = std::move(inh_meths);
      acc.fields.push_back([field] { return field; });
      return;
    }
    case Tag::Pcf_valvirt: {
      type_expr* ty;
      // In principal mode the type is built one level up and its structure generalised after the
      // level is left. The call must come after the leave, since it works relative to the current
      // level.
      if (Clflags::principal) {
        Ctype::enter_definition_level();
        ty = Typetexp::translate_simple_type(acc.val_env, false, f->ty);
        Ctype::leave_definition_level();
        Ctype::generalize_structure_at_current_level(ty);
      } else {
        ty = Typetexp::translate_simple_type(acc.val_env, false, f->ty);
      }
      TT::class_field* field = enter_val_field(cl_num, vars, acc, f, Asttypes::virtual_flag::Virtual, ty);
      // After a virtual redeclaration the next concrete definition is expected, so it must not
      // give the override warning.
      acc.concrete_vars.erase(f->name);
      acc.fields.push_back([field] { return field; });
      return;
    }
    case Tag::Pcf_val: {
      if (acc.concrete_vars.count(f->name))
        warn(f->loc, Warnings::t(Warnings::t::kind::Instance_variable_override, f->name));
      // Every way out of the inference below has to leave this level: the Unify handler, the
      // general handler and the normal path each do so.
      if (Clflags::principal) Ctype::enter_definition_level();
      const TT::expression* exp;
      try {
        exp = Typecore::infer_expression(acc.val_env, nullptr, f->exp);
      } catch (const Ctype::Unify& u) {
        if (Clflags::principal) Ctype::leave_definition_level();
        // As in type_class_let, a trace of one pair means that self would become non-generic.
        if (u.tr.size() != 1) throw;
        error e(error_tag::Make_nongen_seltype);
        e.t1 = u.tr[0].first;
        raise(f->loc, std::move(e));
      } catch (...) {
        if (Clflags::principal) Ctype::leave_definition_level();
        throw;
      }
      if (Clflags::principal) {
        Ctype::leave_definition_level();
        Ctype::generalize_structure_at_current_level(exp->exp_type);
      }
      TT::class_field* field =
          enter_val_field(cl_num, vars, acc, f, Asttypes::virtual_flag::Concrete, exp->exp_type);
      // Added after the entry has succeeded. The warning test above must come before this line, or
      // each variable would warn about itself.
      acc.concrete_vars.insert(f->name);
      field->expr = exp;
      acc.fields.push_back([field] { return field; });
      return;
    }
    case Tag::Pcf_virt: {
      // Gives the type that self has for this method, added if the name is new. Unifying with it
      // is what makes the declared type visible to the other fields.
      type_expr* t = Ctype::find_or_add_self_method(acc.val_env, f->name, f->priv, meths, self).second;
      try {
        Ctype::unify_types(acc.val_env, Typetexp::translate_simple_type(acc.val_env, false, f->ty), t);
      } catch (const Ctype::Unify& u) {
        raise_field_type_mismatch(f->loc, "method", f->name, u.tr);
      }
      // Declaring the method virtual again permits one more definition without a warning. The name
      // stays in concr if it was there.
      acc.warned.erase(f->name);
      return;
    }
    case Tag::Pcf_meth: {
      // With two definitions of m, the first puts m in warned and the second finds it there and
      // warns. An inherited m is not in warned, so redefining it is silent.
      if (acc.warned.count(f->name))
        warn(f->loc, Warnings::t(Warnings::t::kind::Method_override, std::vector<std::string>{f->name}));
      Env::env val_env = acc.val_env;
      type_expr* t = Ctype::find_or_add_self_method(val_env, f->name, f->priv, meths, self).second;
      VIRLA_CHECK(f->exp->pexp_desc->tag == Parsetree::expression_desc::Tag::Pexp_poly,
                  "Typeclass.type_class_field: a method body is not a polymorphic-method node");
      const auto& poly = Parsetree::as<Parsetree::Pexp_poly>(f->exp->pexp_desc);
      try {
        // A written type is unified first, so the steps below start from it and the approximation
        // of the body is checked against it.
        if (poly.ty) Ctype::unify_types(val_env, Typetexp::translate_simple_type(val_env, false, poly.ty), t);
        type_expr* r = Btype::representative(t);
        // Still a variable, so nothing has fixed the method's type yet. It becomes a Tpoly without
        // quantified variables, whose content is then matched with the approximate type of the
        // body.
        if (r->desc->tag() == desc_tag::Tvar) {
          type_expr* v = Ctype::new_variable();
          Ctype::unify_types(val_env, Ctype::new_type(Tpoly(v, {})), t);
          // This looks at the outline of the body ahead of its real typing, so that other methods
          // that call this one already know something of its type.
          Ctype::unify_types(val_env, Typecore::approximate_expression_type(val_env, poly.exp), v);
        } else if (r->desc->tag() == desc_tag::Tpoly) {
          // An already polymorphic type is compared through an instance, so that the approximation
          // does not bind its quantified variables.
          type_expr* inst = Ctype::instantiate_polymorphic(false, r->desc->args(), r->desc->t1()).second;
          Ctype::unify_types(val_env, Typecore::approximate_expression_type(val_env, poly.exp), inst);
        } else {
          VIRLA_UNREACHABLE("Typeclass: impossible case");
        }
      } catch (const Ctype::Unify& u) {
        raise_field_type_mismatch(f->loc, "method", f->name, u.tr);
      }
      const Parsetree::expression* body = make_method_function(cl_num, f->exp);
      // The table behind vars goes on changing with later fields, so the body needs a copy of it
      // as it stands here. The method environment is copied for the same reason.
      self_vars saved = *vars;
      Env::env met_env = acc.met_env;
      std::string name = f->name;
      // Captures by value, since the accumulator and these locals will have changed or gone when
      // the closure runs. Pointers such as vars are captured as pointers, so what they point to
      // must outlive the forcing in type_class_structure.
      acc.fields.push_back([=]() -> const TT::class_field* {
        // Built when the closure runs, so t includes what all the fields have added to it. The
        // first argument is self, to match the function made by make_method_function.
        type_expr* mty = Ctype::new_type(Tarrow(std::string(), self, Ctype::instantiate(t), Cok()));
        // check_field_body leaves this level. Keep the two together: a throwing call between them
        // would leave the level pushed.
        Ctype::push_levels_fix_nongen();
        const TT::expression* texp = check_field_body(vars, saved, met_env, body, mty);
        TT::class_field* field = make_field(TT::class_field_tag::Cf_meth);
        field->name = name;
        field->expr = texp;
        return field;
      });
      // Recorded during the scan, before the body is typed, because the check for missing methods
      // runs before the bodies are forced.
      acc.concr.insert(f->name);
      acc.warned.insert(f->name);
      return;
    }
    case Tag::Pcf_cstr:
      check_type_constraint(acc.val_env, f->ty, f->ty2, f->loc);
      return;
    case Tag::Pcf_let: {
      // The bindings are typed in the value environment, so they cannot use self or the instance
      // variables.
      auto [defs, val_env] = type_class_let(acc.val_env, f->rec, f->bindings, f->loc);
      TT::class_field* field = make_field(TT::class_field_tag::Cf_let);
      for (Ident::t* id : TT::bound_idents_of_bindings(defs)) {
        // Method bodies do not get the let binding itself. Each bound name is copied into an
        // immutable instance variable with a fresh identifier, and this read supplies the value
        // for it.
        const TT::expression* e = read_name(val_env, id->name);
        Ident::t* id2 = Ident::create_fresh(id->name);
        value_description* desc = make_value(e->exp_type, ivar_kind(Asttypes::mutable_flag::Immutable, cl_num));
        acc.met_env = Env::add_value_by_ident(id2, desc, acc.met_env);
        // Unlike a declared instance variable, a let-bound name keeps its usable kind in the
        // parent environment too.
        acc.par_env = Env::add_value_by_ident(id2, desc, acc.par_env);
        field->idents.emplace_back(id2, e);
      }
      field->rec = f->rec;
      field->bindings = std::move(defs);
      // Later fields see the let-bound names directly in the value environment, under their
      // original identifiers.
      acc.val_env = val_env;
      acc.fields.push_back([field] { return field; });
      return;
    }
    case Tag::Pcf_init: {
      // Suspended like a method, with the variables and environment of this point, but the
      // expected result is unit and no name is entered in concr or warned.
      const Parsetree::expression* body = make_method_function(cl_num, f->exp);
      self_vars saved = *vars;
      Env::env met_env = acc.met_env;
      acc.fields.push_back([=]() -> const TT::class_field* {
        Ctype::push_levels_fix_nongen();
        type_expr* ity = Ctype::new_type(Tarrow(std::string(), self, Ctype::instantiate(Predef::unit_type), Cok()));
        const TT::expression* texp = check_field_body(vars, saved, met_env, body, ity);
        TT::class_field* field = make_field(TT::class_field_tag::Cf_init);
        field->expr = texp;
        return field;
      });
      return;
    }
  }
}

// ---------------------------------------------------------------------------
// Class applications.

using sarg = std::pair<std::string, const Parsetree::expression*>;
using sargs = std::vector<sarg>;

bool has_unlabelled(const sargs& l) {
  return std::any_of(l.begin(), l.end(), [](const sarg& a) { return a.first.empty(); });
}

const TT::class_expr* type_class_apply(const std::string& cl_num, Env::env val_env, Env::env met_env,
                                       const Parsetree::class_expr* scl) {
  const auto& a = Parsetree::as<Parsetree::Pcl_apply>(scl->pcl_desc);
  // Types the class being applied, then walks its arrows and picks an argument for each.
  // Parameters that get none are put back in front of the result type, which is how partial
  // application works.
  const TT::class_expr* cl = type_class_expression(cl_num, val_env, met_env, a.fn);
  sargs all;
  for (const Parsetree::label_arg& x : a.args) all.emplace_back(x.lbl, x.exp);
  bool ignore_labels = Clflags::classic;
  if (!ignore_labels) {
    std::vector<std::string> labels;
    // Optional parameters are left out of the count, since omitting them does not make an
    // application partial.
    for (const class_type* c = cl->cl_type; c->tag == class_type_tag::Tcty_fun; c = c->body)
      if (!Btype::label_is_optional(c->lbl)) labels.push_back(c->lbl);
    bool all_unlabelled = std::all_of(all.begin(), all.end(), [](const sarg& x) { return x.first.empty(); });
    bool some_label = std::any_of(labels.begin(), labels.end(), [](const std::string& l) { return !l.empty(); });
    // With ~x:int -> ~y:int and two unlabelled arguments, the counts are both 2 and some parameter
    // has a label, so the labels are taken as omitted. A warning is given and the arguments are
    // matched by position.
    if (labels.size() == all.size() && all_unlabelled && some_label) {
      warn(cl->cl_loc, Warnings::t(Warnings::t::kind::Labels_omitted));
      ignore_labels = true;
    }
  }
  // second holds arguments still to be taken by position. first holds those to be found by label,
  // among them the ones that a search in second has stepped over. It is searched before second,
  // which keeps the source order.
  sargs first, second;
  if (ignore_labels)
    second = all;
  else
    first = all;
  TT::arg_list args;
  std::vector<std::pair<std::string, type_expr*>> omitted;
  const class_type* ty_fun = cl->cl_type;
  // Stops when the arrows or the arguments run out. Arrows that are left stay in ty_fun and form
  // part of the result type.
  while (ty_fun->tag == class_type_tag::Tcty_fun && (!first.empty() || !second.empty())) {
    const std::string& l = ty_fun->lbl;
    type_expr* ty = ty_fun->arg;
    bool optional = Btype::label_is_optional(l);
    const TT::expression* arg = nullptr;
    if (ignore_labels && !optional) {
      // In positional mode first is filled just by arguments that a search for an optional
      // parameter stepped over. They should have been used by now, so the application is refused.
      if (!first.empty()) {
        error e(error_tag::Apply_wrong_label);
        e.name = first.front().first;
        raise(first.front().second->pexp_loc, std::move(e));
      }
      sarg s = second.front();
      second.erase(second.begin());
      // An unlabelled argument fits any label here, but one with a label must carry the
      // parameter's own.
      if (l != s.first && !s.first.empty()) {
        error e(error_tag::Apply_wrong_label);
        e.name = s.first;
        raise(s.second->pexp_loc, std::move(e));
      }
      arg = Typecore::type_argument_expression(val_env, nullptr, s.second, ty);
    } else {
      std::string name = Btype::label_without_mark(l);
      std::optional<sarg> found;
      try {
        auto x = Btype::extract_labelled_argument(name, first);
        found = sarg{x.label, x.value};
        // Removes the argument found and keeps the others in their order.
        first = x.before;
        first.insert(first.end(), x.after.begin(), x.after.end());
      } catch (const Not_found&) {
        try {
          auto x = Btype::extract_labelled_argument(name, second);
          found = sarg{x.label, x.value};
          // Arguments before the match move to first, so that they stay ahead of those left in
          // second.
          first.insert(first.end(), x.before.begin(), x.before.end());
          second = x.after;
        } catch (const Not_found&) {
        }
      }
      if (found) {
        // Passing ?l:v gives the option itself, and a required parameter takes its argument as it
        // is. Passing ~l:v to an optional parameter is typed against the type inside the option
        // and then wrapped in Some.
        if (Btype::label_is_optional(found->first) || !optional) {
          arg = Typecore::type_argument_expression(val_env, nullptr, found->second, ty);
        } else {
          const TT::expression* e = Typecore::type_argument_expression(
              val_env, nullptr, found->second, Typecore::option_argument_type(val_env, ty));
          arg = Typecore::option_some_expression(e);
        }
      } else if (optional && (has_unlabelled(first) || has_unlabelled(second))) {
        arg = Typecore::option_none_expression(ty, Typedtree::no_loc());
      }
    }
    if (!arg) omitted.emplace_back(l, ty);
    // A null entry is stored for an omitted parameter as well, so the list keeps one entry for
    // each arrow passed.
    args.emplace_back(arg, optional ? TT::optional::Optional : TT::optional::Required);
    ty_fun = ty_fun->body;
  }
  sargs rest = first;
  rest.insert(rest.end(), second.begin(), second.end());
  if (!rest.empty()) {
    // Arguments are left over. If some parameter was skipped, the label is to blame: ~y:1 given to
    // ~x:int -> sig skips x and reports y. Otherwise there were too many arguments and the result
    // is not a function.
    if (!omitted.empty()) {
      error e(error_tag::Apply_wrong_label);
      e.name = rest.front().first;
      raise(rest.front().second->pexp_loc, std::move(e));
    }
    error e(error_tag::Cannot_apply);
    e.cty = cl->cl_type;
    raise(cl->cl_loc, std::move(e));
  }
  // The omitted parameters go back in their own order, the first outermost.
  for (auto it = omitted.rbegin(); it != omitted.rend(); ++it) ty_fun = Tcty_fun(it->first, it->second, ty_fun);
  TT::class_expr_desc d = cdesc(TT::class_expr_tag::Tclass_apply);
  d.cl = cl;
  d.args = std::move(args);
  return record(node(std::move(d), scl->pcl_loc, ty_fun, val_env));
}

}  // namespace

// ---------------------------------------------------------------------------
// Inheritance.

inherited_parent inherit_parent(type_expr* self, Env::env env, const Concr& concr, const Concr& warned,
                                const Location::t& loc, const class_type* parent) {
  // Abbreviations are opened until the structure shows. A class that still expects arguments ends
  // at an arrow and is refused below, with the type reported as it was written.
  const class_type* c = parent;
  while (c->tag == class_type_tag::Tcty_constr) c = c->body;
  if (c->tag != class_type_tag::Tcty_signature) {
    error e(error_tag::Structure_expected);
    e.cty = parent;
    raise(loc, std::move(e));
  }
  const class_signature* sign = c->sign;
  try {
    Ctype::unify_types(env, self, sign->cty_self);
  } catch (const Ctype::Unify& u) {
    // A clash on a method is expected to have the object types in its first entries and the field
    // at index 3. That field gives the method's name, and the trace from index 4 on is reported as
    // the clash of the method types.
    type_expr* f = u.tr.size() >= 4 ? Btype::representative(u.tr[3].first) : nullptr;
    VIRLA_CHECK(f && f->desc->tag() == desc_tag::Tfield, "Typeclass.inherit_parent: unexpected trace");
    raise_field_type_mismatch(loc, "method", f->desc->name(), Ctype::trace(u.tr.begin() + 4, u.tr.end()));
  }
  // The parent defines methods that this class body has already defined itself. If m is defined
  // and a parent with m is then inherited, the later parent wins, hence the warning.
  std::vector<std::string> overridings;
  for (const std::string& m : sign->cty_concr)
    if (warned.count(m)) overridings.push_back(m);
  if (!overridings.empty()) {
    std::string cname = parent->tag == class_type_tag::Tcty_constr ? Path::to_string(parent->path) : "inherited";
    // The warning expects the class name first, followed by the methods.
    overridings.insert(overridings.begin(), cname);
    warn(loc, Warnings::t(Warnings::t::kind::Method_override, overridings));
  }
  Concr all = concr;
  all.insert(sign->cty_concr.begin(), sign->cty_concr.end());
  // The parent's methods join the concrete set but not warned, so a definition after the inherit
  // clause overrides them without a warning.
  return {sign, std::move(all), warned};
}

// ---------------------------------------------------------------------------
// Class structures.

std::pair<const TT::class_structure*, const class_signature*> type_class_structure(
    const std::string& cl_num, bool final, Env::env val_env, Env::env met_env, const Location::t& loc,
    const Parsetree::class_structure& str) {
  // The parent environment starts as the method environment and parts from it as instance
  // variables are entered.
  Env::env par_env = met_env;
  type_expr* self = Ctype::new_variable();
  // Asking for the dummy method makes self an object type from the start, even for an empty body.
  // Lists of methods built elsewhere must filter it out.
  Ctype::unify_types(val_env, Ctype::find_method_type(val_env, Ctype::dummy_method, Asttypes::private_flag::Private, self),
                     Ctype::new_type(Ttuple({})));
  // A final structure has three views of self: the one the fields build up, the private one seen
  // by method bodies, and the public one of the pattern. Otherwise all three are unified into one
  // type.
  type_expr* private_self = final ? Ctype::new_variable() : self;
  Typecore::self_pattern sp = Typecore::type_self_pattern(cl_num, private_self, val_env, met_env, par_env, str.self);
  type_expr* public_self = sp.pat->pat_type;
  // For a final structure this just demands that the pattern matches some object. Its link with
  // self is made after the fields have been read.
  type_expr* ty = final ? Ctype::new_object_type(Ctype::new_variable()) : self;
  try {
    Ctype::unify_types(val_env, public_self, ty);
  } catch (const Ctype::Unify&) {
    error e(error_tag::Pattern_type_clash);
    e.t1 = public_self;
    raise(str.self->ppat_loc, std::move(e));
  }
  if (final) {
    // Methods that the self pattern's annotation mentions are copied into self with their
    // visibility, so that the fields are checked against the annotated types.
    for (const Ctype::field& f : object_methods(val_env, public_self)) {
      auto k = is_present(f.kind) ? Asttypes::private_flag::Public : Asttypes::private_flag::Private;
      try {
        Ctype::unify_types(val_env, f.type, Ctype::find_method_type(val_env, f.label, k, self));
      } catch (const Ctype::Unify&) {
        VIRLA_UNREACHABLE("Typeclass: impossible case");
      }
    }
  }
  field_acc acc{sp.val_env, sp.met_env, sp.par_env, {}, {}, {}, {}, {}};
  // First pass over the body. Bodies of methods and initialisers are queued here and not typed
  // yet.
  for (const Parsetree::class_field* f : str.fields) type_class_field(cl_num, self, sp.meths, sp.vars, acc, f);
  // Unifying with a fresh variable brings the levels inside self down to the current one.
  Ctype::unify_types(val_env, self, Ctype::new_variable());
  auto* sign = Arena::make<class_signature>();
  sign->cty_self = public_self;
  // Drops the identifier, the first component of the table's entry, and keeps mutability,
  // virtuality and type.
  for (const auto& [n, v] : *sp.vars) sign->cty_vars[n] = {std::get<1>(v), std::get<2>(v), std::get<3>(v)};
  sign->cty_concr = acc.concr;
  sign->cty_inher = acc.inher;
  Ctype::field_list methods = object_methods(val_env, self);
  // Remembers which methods are private before the bodies are typed, for the comparison at the
  // end.
  std::set<std::string> priv_meths;
  for (const Ctype::field& f : methods)
    if (!is_present(f.kind)) priv_meths.insert(f.label);
  if (final) {
    // Nothing may be added to self after this, so it has to follow the scan of all fields.
    Ctype::close_object_type(self);
    class_signature s2 = *sign;
    // The signature holds the public self, which is not yet unified with the full one. The check
    // for missing definitions needs self, so it works on a copy.
    s2.cty_self = self;
    check_concrete(loc, &s2);
    type_expr* rest = Ctype::new_type(Tnil());
    // Built from the last method to the first, because each step puts its field in front, which
    // keeps the list sorted. The kinds are copied, so making a method visible in one view does not
    // do so in the other.
    for (auto it = methods.rbegin(); it != methods.rend(); ++it) {
      if (it->label == Ctype::dummy_method) {
        const field_kind* k = Btype::field_kind_representative(it->kind);
        // The dummy method is left out of the private view, and its kind, if still open, is
        // settled as absent.
        if (k->tag == field_kind_tag::Fvar) Btype::set_field_kind(k->cell, Fabsent());
        continue;
      }
      rest = Ctype::new_type(Tfield(it->label, Btype::copy_field_kind(it->kind), it->type, rest));
    }
    try {
      // Method bodies then see exactly the methods of the class, and a self annotation that asks
      // for others fails here. This must come before the bodies are forced.
      Ctype::unify_types(val_env, private_self, Ctype::new_type(Tobject(rest, new_name_cell(nullptr))));
      Ctype::unify_types(val_env, public_self, self);
    } catch (const Ctype::Unify& u) {
      error e(error_tag::Final_self_clash);
      e.tr = u.tr;
      raise(loc, std::move(e));
    }
  }
  // Lets the bodies use the arrow structure of the method types as known information. The
  // unification after the forcing takes this back.
  if (Clflags::principal)
    for (const Ctype::field& f : methods) Ctype::generalize_arrow_spine(f.type);
  auto* cs = Arena::make<TT::class_structure>();
  // Second pass: types the suspended bodies in source order, now that self is settled. sp must
  // still be alive, since the closures use its variable table.
  for (auto& force : acc.fields) cs->cl_field.push_back(force());
  if (Clflags::principal)
    for (const Ctype::field& f : methods) Ctype::unify_types(val_env, f.type, Ctype::new_variable());
  for (const auto& [n, v] : *sp.meths) cs->cl_meths[n] = v.first;
  std::vector<std::string> added;
  // A method that was private after the scan and is present now was made public by the typing of
  // the bodies or by the public view of self, so it is reported.
  for (const Ctype::field& f : object_methods(val_env, public_self))
    if (is_present(f.kind) && priv_meths.count(f.label)) added.push_back(f.label);
  if (!added.empty()) warn(loc, Warnings::t(Warnings::t::kind::Implicit_public_methods, added));
  return {cs, sign};
}

// ---------------------------------------------------------------------------
// Class expressions.

const TT::class_expr* type_class_expression(const std::string& cl_num, Env::env val_env, Env::env met_env,
                                            const Parsetree::class_expr* scl) {
  using Tag = Parsetree::class_expr_desc::Tag;
  const Location::t loc = scl->pcl_loc;
  switch (scl->pcl_desc->tag) {
    case Tag::Pcl_constr: {
      const auto& c = Parsetree::as<Parsetree::Pcl_constr>(scl->pcl_desc);
      const Path::t* path;
      class_declaration* decl;
      try {
        std::tie(path, decl) = Env::lookup_class_by_longident(c.lid, val_env);
      } catch (const Not_found&) {
        error e(error_tag::Unbound_class);
        e.lid = c.lid;
        raise(loc, std::move(e));
      }
      // This path marks a class whose declaration has been entered but not finished, as happens
      // among classes defined together.
      if (Path::equal(decl->cty_path, cells.unbound_class_path)) {
        error e(error_tag::Unbound_class_2);
        e.lid = c.lid;
        raise(loc, std::move(e));
      }
      std::vector<std::pair<type_expr*, Location::t>> tyl;
      for (const Parsetree::core_type* sty : c.args)
        tyl.emplace_back(Typetexp::translate_simple_type(val_env, false, sty), sty->ptyp_loc);
      // Parameters and class type are instantiated together, so unifying the parameters below also
      // fixes their occurrences in clty and in the abbreviated type.
      auto [params, clty] = Ctype::instantiate_class_type(decl->cty_params, decl->cty_type);
      const class_type* clty2 = abbreviate_class_type(path, params, clty);
      // The loop below indexes both lists by params.size(), so the counts have to agree first.
      if (params.size() != tyl.size()) {
        error e(error_tag::Parameter_arity_mismatch);
        e.lid = c.lid;
        e.n1 = static_cast<int>(params.size());
        e.n2 = static_cast<int>(tyl.size());
        raise(loc, std::move(e));
      }
      for (std::size_t i = 0; i < params.size(); ++i) {
        try {
          // The given argument comes first, which the message relies on: the trace is printed as
          // the parameter, then as what it should be.
          Ctype::unify_types(val_env, tyl[i].first, params[i]);
        } catch (const Ctype::Unify& u) {
          error e(error_tag::Parameter_mismatch);
          e.tr = u.tr;
          raise(tyl[i].second, std::move(e));
        }
      }
      // Two nodes are made, the bare path and a constraint around it. The outer one lists the
      // variables and methods of the class, taken from the unabbreviated type.
      TT::class_expr_desc di = cdesc(TT::class_expr_tag::Tclass_ident);
      di.path = path;
      const TT::class_expr* ident = record(node(std::move(di), loc, clty2, val_env));
      TT::class_expr_desc d = cdesc(TT::class_expr_tag::Tclass_constraint);
      d.cl = ident;
      extract_constraints(clty, d);
      return record(node(std::move(d), loc, clty2, val_env));
    }
    case Tag::Pcl_structure: {
      // A structure used as an expression is not final, so it may still have virtual methods and
      // an open self.
      auto [str, sign] = type_class_structure(cl_num, false, val_env, met_env, loc,
                                              Parsetree::as<Parsetree::Pcl_structure>(scl->pcl_desc).str);
      TT::class_expr_desc d = cdesc(TT::class_expr_tag::Tclass_structure);
      d.str = str;
      return record(node(std::move(d), loc, Tcty_signature(sign), val_env));
    }
    case Tag::Pcl_fun: {
      const auto& f = Parsetree::as<Parsetree::Pcl_fun>(scl->pcl_desc);
      if (f.default_val) {
        // fun ?l:(*opt*) -> let p = match *opt* with Some *sth* -> *sth* | None -> default in body
        src_loc L = f.default_val->pexp_loc;
        Parsetree::list<Parsetree::binding> lb;
        lb.push_back({f.pat, Typecore::default_argument_match(f.default_val)});
        auto* let = Parsetree::make<Parsetree::class_expr>(
            Parsetree::desc<Parsetree::Pcl_let>(Asttypes::rec_flag::Default, std::move(lb), f.body), scl->pcl_loc);
        auto* fun = Parsetree::make<Parsetree::class_expr>(
            Parsetree::desc<Parsetree::Pcl_fun>(f.lbl, nullptr,
                                                ppat(Parsetree::desc<Parsetree::Ppat_var>(std::string("*opt*")), L),
                                                let),
            scl->pcl_loc);
        // The rewritten function has no default, so this second call takes the ordinary path
        // below.
        return type_class_expression(cl_num, val_env, met_env, fun);
      }
      if (Clflags::principal) Ctype::enter_definition_level();
      // The lambda lets pp be initialised in one step while a failure still leaves the level
      // entered above.
      Typecore::class_parameter_pattern pp = [&] {
        try {
          return Typecore::type_pattern(cl_num, val_env, met_env, f.lbl, f.pat);
        } catch (...) {
          if (Clflags::principal) Ctype::leave_definition_level();
          throw;
        }
      }();
      if (Clflags::principal) {
        Ctype::leave_definition_level();
        Typecore::iter_pattern([](const TT::pattern* p) { Ctype::generalize_structure_at_current_level(p->pat_type); },
                               pp.pat);
      }
      TT::class_expr_desc d = cdesc(TT::class_expr_tag::Tclass_fun);
      // Each variable of the pattern is paired with an expression that reads it in the value
      // environment.
      for (const auto& [id, pid, t] : pp.vars) d.idents.emplace_back(id, read_name(pp.val_env, id->name));
      // The exhaustiveness check takes whole cases, so the pattern needs some expression beside
      // it. The constant serves as a placeholder and is not stored in the result.
      const TT::expression* dummy =
          Typecore::make_expression(Typecore::edesc(TT::expression_tag::Texp_constant), Typedtree::no_loc(),
                                    Ctype::dummy_type, Env::empty_env);
      Typecore::mut(dummy)->exp_desc.constant = Arena::make<Asttypes::constant>(Asttypes::constant::of_int(1));
      d.part = Typecore::hooks.check_partial(pp.pat->pat_loc, {{pp.pat, dummy}});
      Ctype::push_levels_fix_nongen();
      const TT::class_expr* body;
      try {
        body = type_class_expression(cl_num, pp.val_env, pp.met_env, f.body);
      } catch (...) {
        Ctype::leave_definition_level();
        throw;
      }
      Ctype::leave_definition_level();
      // type_class_apply fills in None for an optional parameter when an unlabelled argument
      // follows. If the body takes no further argument, as in fun ?x -> object end, that cannot
      // happen.
      if (Btype::label_is_optional(f.lbl) && body->cl_type->tag != class_type_tag::Tcty_fun)
        warn(pp.pat->pat_loc, Warnings::t(Warnings::t::kind::Unerasable_optional_argument));
      d.pat = pp.pat;
      d.cl = body;
      const class_type* ty = Tcty_fun(f.lbl, Ctype::instantiate(pp.pat->pat_type), body->cl_type);
      return record(node(std::move(d), loc, ty, val_env));
    }
    case Tag::Pcl_apply:
      return type_class_apply(cl_num, val_env, met_env, scl);
    case Tag::Pcl_let: {
      const auto& l = Parsetree::as<Parsetree::Pcl_let>(scl->pcl_desc);
      // The body sees the bindings themselves through val_env2, while methods see instance
      // variables made from them, as for a let among the fields.
      auto [defs, val_env2] = type_class_let(val_env, l.rec, l.bindings, loc);
      TT::class_expr_desc d = cdesc(TT::class_expr_tag::Tclass_let);
      Env::env met_env2 = met_env;
      for (Ident::t* id : TT::bound_idents_of_bindings(defs)) {
        // The read is typed one level up and then generalised, so a polymorphic binding stays
        // polymorphic when methods use its copy.
        Ctype::enter_definition_level();
        const TT::expression* e;
        try {
          e = read_name(val_env2, id->name);
        } catch (...) {
          Ctype::leave_definition_level();
          throw;
        }
        Ctype::leave_definition_level();
        Ctype::generalize_type_simple(e->exp_type);
        Ident::t* id2 = Ident::create_fresh(id->name);
        met_env2 = Env::add_value_by_ident(
            id2, make_value(e->exp_type, ivar_kind(Asttypes::mutable_flag::Immutable, cl_num)), met_env2);
        d.idents.emplace_back(id2, e);
      }
      const TT::class_expr* body = type_class_expression(cl_num, val_env2, met_env2, l.body);
      d.rec = l.rec;
      d.bindings = std::move(defs);
      d.cl = body;
      return record(node(std::move(d), loc, body->cl_type, val_env));
    }
    case Tag::Pcl_constraint: {
      const auto& c = Parsetree::as<Parsetree::Pcl_constraint>(scl->pcl_desc);
      // Expression and constraint are both typed inside this level, so that their types can be
      // generalised after it is left.
      Ctype::enter_class_definition_level();
      const TT::class_expr* cl;
      const class_type* clty;
      try {
        // Saved and restored around each half separately, so that type variables named in the
        // expression are not shared with the constraint or the surrounding code.
        Typetexp::variable_context ctx = Typetexp::save_type_variables();
        cl = type_class_expression(cl_num, val_env, met_env, c.expr);
        Typetexp::restore_type_variables(ctx);
        ctx = Typetexp::save_type_variables();
        clty = type_class_type(val_env, c.ty);
        Typetexp::restore_type_variables(ctx);
      } catch (...) {
        Ctype::leave_definition_level();
        throw;
      }
      Ctype::leave_definition_level();
      // Each class type is generalised from the row variable of its own self type, before the two
      // are compared.
      generalize_class_type_reachable(Ctype::object_row_variable(Ctype::class_self_type(cl->cl_type)), cl->cl_type);
      generalize_class_type_reachable(Ctype::object_row_variable(Ctype::class_self_type(clty)), clty);
      // An empty list means that the expression's type fits the constraint. Failures are reported
      // at the expression.
      Ctype::class_match_failures errs = Includeclass::include_class_types(val_env, cl->cl_type, clty);
      if (!errs.empty()) {
        error e(error_tag::Class_match_failure);
        e.failures = std::move(errs);
        raise(cl->cl_loc, std::move(e));
      }
      TT::class_expr_desc d = cdesc(TT::class_expr_tag::Tclass_constraint);
      d.cl = cl;
      // Taken from the constraint and not from the expression, so what the constraint hides is not
      // listed.
      extract_constraints(clty, d);
      // The result is a fresh instance, so later unifications do not touch the generalised
      // constraint.
      return record(node(std::move(d), loc, Ctype::instantiate_class_type({}, clty).second, val_env));
    }
  }
  VIRLA_UNREACHABLE("Typeclass: impossible case");
}

// A method is virtual if the self type has it but the concrete set does not. With methods a, b and
// c and just b concrete, the result is c, a, since each name goes in front.
std::vector<std::string> virtual_method_names(const class_signature* sign) {
  std::vector<std::string> r;
  for (const Ctype::field& f : Ctype::sorted_object_fields(Ctype::fields_of_object(sign->cty_self)).first)
    if (f.label != Ctype::dummy_method && !sign->cty_concr.count(f.label)) r.insert(r.begin(), f.label);
  return r;
}

// Returns quietly when nothing is missing. Otherwise methods and variables are reported in one
// error, and the flag makes the message speak of a class, not a class type.
void check_concrete(const Location::t& loc, const class_signature* sign) {
  std::vector<std::string> mets = virtual_method_names(sign);
  std::vector<std::string> vals = virtual_variable_names(sign->cty_vars);
  if (mets.empty() && vals.empty()) return;
  error e(error_tag::Virtual_class);
  e.flag = true;
  e.meths = std::move(mets);
  e.vars = std::move(vals);
  raise(loc, std::move(e));
}

}  // namespace Typeclass
