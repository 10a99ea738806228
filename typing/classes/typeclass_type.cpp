// Class type expressions: references to class types with their type
// arguments, class signatures and class functions. A public method declared
// with a polymorphic type that names no quantified variable is checked once
// the whole class type was read, so that its type may mention methods
// declared after it.
#include "common/check.h"
#include "typing/types/arena.h"
#include "typing/types/btype.h"
#include "typing/classes/typeclass.h"
#include "typing/core/typetexp.h"
#include "utils/misc.h"

namespace Typeclass {

namespace {

// Turns parsed class types into typed ones by recursion over their form. A named class type is
// looked up, instantiated and unified with its written arguments; a function wraps its argument
// and result; a signature is built field by field around one self type. Some method types are not
// translated on the way but queued in cells.delayed_method_types, which type_class_type clears,
// lets the recursion fill, and then runs. A direct caller of type_class_type_expression therefore
// has to run that queue itself. Unification failures pass through a callback that attaches the
// location and the kind of error.
void unify_or(Env::env env, type_expr* a, type_expr* b, const std::function<void(const Ctype::trace&)>& fail) {
  try {
    Ctype::unify_types(env, a, b);
  } catch (const Ctype::Unify& u) {
    fail(u.tr);
  }
}

struct signature_acc {
  class_vars vars;
  Concr concr;
  std::vector<std::pair<const Path::t*, type_list>> inher;  // newest first
};

// A variable once concrete stays concrete: if x is Concrete and a later field declares it virtual,
// the entry remains Concrete. The mutable flag and the type come from the latest declaration.
void add_signature_variable(const std::string& name,
                            std::tuple<Asttypes::mutable_flag, Asttypes::virtual_flag, type_expr*> v,
                            class_vars& vars) {
  auto it = vars.find(name);
  if (it != vars.end() && std::get<1>(it->second) == Asttypes::virtual_flag::Concrete)
    std::get<1>(v) = Asttypes::virtual_flag::Concrete;
  vars[name] = v;
}

// Finds the method in self, or adds it, and unifies its type there with the declared one. A second
// declaration of the same name meets the type left by the first, so the two must unify.
void declare_method_type(Env::env env, self_meths* meths, type_expr* self, const std::string& name,
                         Asttypes::private_flag priv, const Parsetree::core_type* sty, const Location::t& loc) {
  type_expr* t = Ctype::find_or_add_self_method(env, name, priv, meths, self).second;
  // Captures by value because the closure may be queued and run after this call has returned. The
  // inner handler can capture by reference, since it is used only during the unification.
  auto unif = [env, t, name, loc](type_expr* ty) {
    unify_or(env, ty, t, [&](const Ctype::trace& tr) {
      raise_field_type_mismatch(loc, "method", name, tr);
    });
  };
  const Parsetree::core_type_desc* d = sty->ptyp_desc;
  if (d->tag == Parsetree::core_type_desc::Tag::Ptyp_poly && priv == Asttypes::private_flag::Public) {
    const auto& p = Parsetree::as<Parsetree::Ptyp_poly>(d);
    if (p.vars.empty()) {
      const Parsetree::core_type* inner = p.ty;
      // Queued at the front, so the newest entry comes first. The closure keeps a pointer into the
      // parse tree, which must stay alive until the queue has run.
      cells.delayed_method_types.insert(cells.delayed_method_types.begin(),
                                        [env, inner, unif] { unif(Typetexp::translate_type_univars(env, inner)); });
      return;
    }
  }
  unif(Typetexp::translate_simple_type(env, false, sty));
}

const class_signature* type_class_signature(Env::env env, const Parsetree::class_signature& s) {
  auto* meths = Arena::make<self_meths>();
  type_expr* self = Typetexp::translate_simple_type(env, false, s.self);
  type_expr* dummy = Ctype::new_variable();
  // The variable gets its shape through the lookup of dummy_method, typed as the empty tuple,
  // before it meets self. The next unification then passes that shape on to the written self type.
  Ctype::unify_types(env, Ctype::find_method_type(env, Ctype::dummy_method, Asttypes::private_flag::Private, dummy),
                     Ctype::new_type(Ttuple({})));
  try {
    Ctype::unify_types(env, self, dummy);
  } catch (const Ctype::Unify&) {
    error e(error_tag::Pattern_type_clash);
    e.t1 = self;
    raise(s.self->ptyp_loc, std::move(e));
  }
  signature_acc acc;
  using Tag = Parsetree::class_type_field::Tag;
  for (const Parsetree::class_type_field* f : s.fields) {
    switch (f->tag) {
      case Tag::Pctf_inher: {
        const class_type* parent = type_class_type_expression(env, f->inher);
        // Only a parent written as a named class type is recorded here. One given as a literal
        // signature still contributes its variables and methods below.
        if (parent->tag == class_type_tag::Tcty_constr) acc.inher.insert(acc.inher.begin(), {parent->path, parent->args});
        inherited_parent r = inherit_parent(self, env, acc.concr, {}, f->inher->pcty_loc, parent);
        // The result replaces the set of concrete methods gathered so far, so each parent is
        // checked against the fields that precede it.
        acc.concr = std::move(r.concr);
        for (const auto& [name, v] : r.sign->cty_vars) add_signature_variable(name, v, acc.vars);
        break;
      }
      case Tag::Pctf_val: {
        type_expr* ty = Typetexp::translate_simple_type(env, false, f->ty);
        add_signature_variable(f->name, {f->mut, f->virt, ty}, acc.vars);
        break;
      }
      // Differs from Pctf_meth only in leaving the concrete set alone. A name already in that set
      // stays there.
      case Tag::Pctf_virt:
        declare_method_type(env, meths, self, f->name, f->priv, f->ty, f->loc);
        break;
      case Tag::Pctf_meth:
        declare_method_type(env, meths, self, f->name, f->priv, f->ty, f->loc);
        acc.concr.insert(f->name);
        break;
      case Tag::Pctf_cstr:
        check_type_constraint(env, f->ty, f->ty2, f->loc);
        break;
    }
  }
  auto* sign = Arena::make<class_signature>();
  sign->cty_self = self;
  sign->cty_vars = std::move(acc.vars);
  sign->cty_concr = std::move(acc.concr);
  sign->cty_inher = std::move(acc.inher);
  return sign;
}

}  // namespace

const class_type* type_class_type_expression(Env::env env, const Parsetree::class_type* sct) {
  using Tag = Parsetree::class_type_desc::Tag;
  const Location::t loc = sct->pcty_loc;
  switch (sct->pcty_desc->tag) {
    case Tag::Pcty_constr: {
      const auto& c = Parsetree::as<Parsetree::Pcty_constr>(sct->pcty_desc);
      const Path::t* path;
      const cltype_declaration* decl;
      try {
        std::tie(path, decl) = Env::lookup_cltype_by_longident(c.lid, env);
      } catch (const Not_found&) {
        error e(error_tag::Unbound_class_type);
        e.lid = c.lid;
        raise(loc, std::move(e));
      }
      // The name was found, but its declaration carries the marker path unbound_class_path, so it
      // gets a different error from a name that is absent.
      if (Path::equal(decl->clty_path, cells.unbound_class_path)) {
        error e(error_tag::Unbound_class_type_2);
        e.lid = c.lid;
        raise(loc, std::move(e));
      }
      // Parameters and body are instantiated together, so unifying a parameter with its argument
      // below also reaches the body.
      auto [params, clty] = Ctype::instantiate_class_type(decl->clty_params, decl->clty_type);
      // Must precede the loop, which indexes c.args by the number of parameters. With two
      // parameters and one argument, n1 is 2 and n2 is 1, and c.args[1] would be out of range.
      if (params.size() != c.args.size()) {
        error e(error_tag::Parameter_arity_mismatch);
        e.lid = c.lid;
        e.n1 = static_cast<int>(params.size());
        e.n2 = static_cast<int>(c.args.size());
        raise(loc, std::move(e));
      }
      for (std::size_t i = 0; i < params.size(); ++i) {
        const Parsetree::core_type* sty = c.args[i];
        type_expr* ty = Typetexp::translate_simple_type(env, false, sty);
        unify_or(env, ty, params[i], [&](const Ctype::trace& tr) {
          error e(error_tag::Parameter_mismatch);
          e.tr = tr;
          raise(sty->ptyp_loc, std::move(e));
        });
      }
      return Tcty_constr(path, params, clty);
    }
    case Tag::Pcty_signature:
      return Tcty_signature(type_class_signature(env, Parsetree::as<Parsetree::Pcty_signature>(sct->pcty_desc).sign));
    case Tag::Pcty_fun: {
      const auto& f = Parsetree::as<Parsetree::Pcty_fun>(sct->pcty_desc);
      type_expr* ty = Typetexp::translate_simple_type(env, false, f.arg);
      // Recursion on the result nests functions to the right, and any methods queued inside it
      // join the same list.
      const class_type* res = type_class_type_expression(env, f.res);
      return Tcty_fun(f.lbl, ty, res);
    }
  }
  VIRLA_UNREACHABLE("Typeclass: impossible case");
}

const class_type* type_class_type(Env::env env, const Parsetree::class_type* sct) {
  // Drops entries left behind when an earlier call ended in an exception before running them. This
  // also means that a nested call would discard the queue of the outer one.
  cells.delayed_method_types.clear();
  const class_type* c = type_class_type_expression(env, sct);
  // Moved to a local so that a callback adding to the shared list cannot invalidate the iterators
  // of the loop.
  std::vector<std::function<void()>> delayed = std::move(cells.delayed_method_types);
  cells.delayed_method_types.clear();
  // Walking backwards restores source order: methods m1 then m2 are queued as m2, m1 and run as
  // m1, m2.
  for (auto it = delayed.rbegin(); it != delayed.rend(); ++it) (*it)();
  return c;
}

void check_type_constraint(Env::env env, const Parsetree::core_type* a, const Parsetree::core_type* b,
                           const Location::t& loc) {
  type_expr* t1 = Typetexp::translate_simple_type(env, false, a);
  type_expr* t2 = Typetexp::translate_simple_type(env, false, b);
  unify_or(env, t1, t2, [&](const Ctype::trace& tr) {
    error e(error_tag::Unconsistent_constraint);
    e.tr = tr;
    raise(loc, std::move(e));
  });
}

}  // namespace Typeclass
