/*
 * Translates typed class expressions into Lambda terms that build method tables and create
 * objects. transl_class_main first tries rebind_class, which reuses the table of a class that is
 * merely re-exported. Otherwise object_init_code builds the object initialiser and records the
 * inherited classes in a list; class_init_code then wraps that initialiser in the code that fills
 * the table, and must use up the list in the same order. For a class inside a function, the shared
 * ctx collects what methods and initialisers capture, so these translations must finish before the
 * environment blocks are laid out.
 */
#include "bytecomp/translclass.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <utility>

#include "bytecomp/matching.h"
#include "bytecomp/translcore.h"
#include "bytecomp/translobj.h"
#include "bytecomp/typeopt.h"
#include "typing/types/btype.h"
#include "utils/clflags.h"
#include "utils/format.h"
#include "utils/misc.h"

namespace Translclass {

using namespace Lambda;
namespace TT = Typedtree;
using TT::class_expr_tag;
using TT::class_field_tag;

void print_error(Format::formatter& ppf, const error& e) {
  switch (e.tag) {
    case error_tag::Illegal_class_expr:
      Format::fprintf(ppf, "%s", "This kind of class expression is not allowed");
      return;
    case error_tag::Tags:
      Format::fprintf(ppf, "Method labels `%s' and `%s' are incompatible.@ %s", e.label1.c_str(), e.label2.c_str(),
                      "Change one of them.");
      return;
  }
}

namespace {

// The built-in method forms, numbered as the object library reads them.
enum class form : int {
#define METHOD_FORM(ctor, name, ops) name,
#include "stdlib/method_forms.def"
#undef METHOD_FORM
};

// What the translation of one class needs beyond the class expression:
// for a class inside a function, the identifiers its methods and initialisers
// take from their environment, found while translating them.
struct class_context {
  // True when register_class hands out no class-table cache. The class then has no captured
  // environment, and new_ids stays empty.
  bool top = true;
  std::vector<Ident::t*> new_ids;   // bound by the class's environment beyond the top one
  IdSet meth_ids;                   // the methods of this class
  Ident::t* env2 = nullptr;         // the objects' slot holding their environment
  // A position in this list is a field number in the methods' environment block, so entries are
  // only appended while methods are being translated.
  std::vector<Ident::t*> menv_ids;  // substituted in methods
  // Positions here are shifted by one, since field 0 of the initialisers' block holds the methods'
  // environment: the first entry is read from field 1.
  std::vector<Ident::t*> ienv_ids;  // substituted in initialisers
};
// Points at the context of the class being translated, a local of transl_class_main. method_code
// and environment_substitution read it, so they may run only while a context_scope is alive.
class_context* ctx = nullptr;

term lib(const char* f) { return Translobj::object_library_function(f); }
term field(int i, term t) { return Lprim(Pfield(i), {t}); }
term block(std::vector<term> ts) { return Lprim(Pmakeblock(0, Asttypes::mutable_flag::Immutable), std::move(ts)); }
bool is_unit(term t) { return t->tag == term_tag::Lconst && same_constant(t->cst, unit_term()->cst); }
// Unit stands for "nothing to do". Dropping it when it comes second keeps a chain built from the
// right free of empty tails, and lets object_init_code see with is_unit that a class has no fields
// to set.
term seq(term a, term b) { return is_unit(b) ? a : Lsequence(a, b); }

term lfunction(std::vector<Ident::t*> params, term body) {
  // With no parameters the body is returned as it is, which method_code relies on for a method
  // without arguments.
  if (params.empty()) return body;
  // Nested curried functions are merged into one: {self} over a function of x and y gives a single
  // function of self, x and y, not a function returning another.
  if (body->tag == term_tag::Lfunction && body->fkind == function_kind::Curried) {
    params.insert(params.end(), body->params.begin(), body->params.end());
    return Lfunction(function_kind::Curried, std::move(params), body->e1);
  }
  return Lfunction(function_kind::Curried, std::move(params), body);
}

term label_constant(const std::string& s) { return Translobj::share_constant(Const_immstring(s)); }

term label_list_constant(const std::vector<std::string>& names) {
  // The empty list is the constant 0 and not a block without fields.
  if (names.empty()) return Lconst(Const_pointer(0));
  std::vector<constant> fs;
  for (const auto& n : names) fs.push_back(Const_immstring(n));
  return Translobj::share_constant(Const_block(0, std::move(fs)));
}

using inherited = std::vector<std::pair<Ident::t*, const Path::t*>>;
using bindings = std::vector<std::pair<Ident::t*, const TT::expression*>>;

term set_instance_variable(term obj, Ident::t* id, const TT::expression* e) {
  // The object is written like an array, with the variable's identifier holding the index. The
  // integer kind is chosen only when the type shows that the value cannot be a pointer.
  array_kind k = Typeopt::may_be_pointer(e) ? array_kind::Paddrarray : array_kind::Pintarray;
  return Lprim(Parray(prim_tag::Parraysetu, k), {obj, Lvar(id), Translcore::transl_exp(e)});
}

term store_bindings(term obj, const bindings& bs, term code) {
  // Walking backwards while putting each store in front makes the first binding run first. Lifused
  // ties the store to the use of the variable, matching the StrictOpt slot reserved in
  // class_init_code.
  for (size_t i = bs.size(); i-- > 0;)
    code = seq(Lifused(bs[i].first, set_instance_variable(obj, bs[i].first, bs[i].second)), code);
  return code;
}

// The object initialiser of cl. envs is the environment parameter of
// non-top classes (null at top); inh collects the inherited classes in
// source order.
term object_init_code(Ident::t* table, term obj, bindings params, Ident::t* envs, inherited& inh,
                      const std::function<term(Ident::t*)>& after, const TT::class_expr* cl) {
  const TT::class_expr_desc& d = cl->cl_desc;
  switch (d.tag) {
    case class_expr_tag::Tclass_ident: {
      Ident::t* obj_init = Ident::create_fresh("obj_init");
      std::vector<term> args;
      // Computed before this class joins the list: the first inherited class reads field 1, the
      // second field 2. Field 0 is the class's own environment. transl_class_main lays out the
      // block in the same way.
      if (envs) args.push_back(field(static_cast<int>(inh.size()) + 1, Lvar(envs)));
      args.push_back(obj);
      // The order of these entries is a contract: class_init_code takes them one by one and binds
      // each obj_init identifier used here.
      inh.emplace_back(obj_init, d.path);
      return Lapply(Lvar(obj_init), std::move(args));
    }
    case class_expr_tag::Tclass_structure: {
      Ident::t* self = Ident::create_fresh("self");
      // The inherited classes are numbered in source order, but the fields
      // are translated right to left: collect the parents' initialisers
      // first, in order.
      std::vector<term> parents;
      bool has_init = false;
      for (const TT::class_field* f : d.str->cl_field) {
        if (f->tag == class_field_tag::Cf_inher) {
          parents.push_back(object_init_code(table, Lvar(self), {}, envs, inh,
                                             [](Ident::t*) { return unit_term(); }, f->cl));
          // A parent may have initialisers that cannot be seen from here, so inheriting alone is
          // enough to ask for them to be run.
          has_init = true;
        } else if (f->tag == class_field_tag::Cf_init) {
          has_init = true;
        }
      }
      // The caller's extra step goes innermost and so runs after the field stores. For a class
      // inside a function it saves the methods' environment in the object.
      term code = after(self);
      size_t p = parents.size();
      const auto& fields = d.str->cl_field;
      for (size_t i = fields.size(); i-- > 0;) {
        const TT::class_field* f = fields[i];
        switch (f->tag) {
          case class_field_tag::Cf_inher:
            // The fields are visited from the right, so the collected parents are taken from the
            // end. With two parents, the second is placed first, and the first then goes in front
            // of it.
            code = seq(parents[--p], code);
            break;
          case class_field_tag::Cf_val:
            if (f->expr) code = seq(set_instance_variable(Lvar(self), f->id, f->expr), code);
            break;
          case class_field_tag::Cf_let: {
            // The stores of the let's variables and the code of the later fields both go inside
            // the let, since the values stored refer to its bindings.
            term c = code;
            for (size_t k = f->idents.size(); k-- > 0;)
              c = seq(Lifused(f->idents[k].first, set_instance_variable(Lvar(self), f->idents[k].first,
                                                                               f->idents[k].second)),
                            c);
            code = Translcore::transl_let_bindings(f->rec, f->bindings, c);
            break;
          }
          case class_field_tag::Cf_meth:
          case class_field_tag::Cf_init:
            break;
        }
      }
      // Put in front last, so class parameters and outer let variables are stored in the object
      // before the fields are initialised.
      code = store_bindings(Lvar(self), params, code);
      // With nothing to store, one library call is enough and self need not be bound.
      if (is_unit(code))
        return Lapply(lib(has_init ? "create_object_and_run_initializers" : "create_object_opt"), {obj, Lvar(table)});
      return Llet(let_kind::Strict, self, Lapply(lib("create_object_opt"), {obj, Lvar(table)}),
                  Lsequence(code, has_init ? Lapply(lib("run_initializers_opt"), {obj, Lvar(self), Lvar(table)})
                                           : Lvar(self)));
    }
    case class_expr_tag::Tclass_fun: {
      // The bindings cannot be stored yet, as the object does not exist at this level. They travel
      // down to the structure, with those of the innermost function at the head of the list.
      bindings ps(d.idents.begin(), d.idents.end());
      ps.insert(ps.end(), params.begin(), params.end());
      term body = object_init_code(table, obj, std::move(ps), envs, inh, after, d.cl);
      TT::case_list cases{{d.pat, nullptr}};
      Ident::t* param = Translcore::param_ident_of_patterns("param", cases);
      std::vector<Ident::t*> inner;
      // Joins the parameters of consecutive class functions: a class taking two arguments becomes
      // one function of two parameters, with the first pattern matched inside it.
      if (body->tag == term_tag::Lfunction && body->fkind == function_kind::Curried) {
        inner = body->params;
        body = body->e1;
      }
      std::vector<Ident::t*> all{param};
      all.insert(all.end(), inner.begin(), inner.end());
      return Lfunction(function_kind::Curried, std::move(all),
                       Matching::for_function(d.pat->pat_loc, nullptr, Lvar(param), {{d.pat, body}}, d.part));
    }
    case class_expr_tag::Tclass_apply:
      return Translcore::transl_apply(object_init_code(table, obj, std::move(params), envs, inh, after, d.cl), d.args);
    case class_expr_tag::Tclass_let: {
      bindings ps(d.idents.begin(), d.idents.end());
      ps.insert(ps.end(), params.begin(), params.end());
      return Translcore::transl_let_bindings(d.rec, d.bindings,
                                             object_init_code(table, obj, std::move(ps), envs, inh, after, d.cl));
    }
    case class_expr_tag::Tclass_constraint:
      return object_init_code(table, obj, std::move(params), envs, inh, after, d.cl);
  }
  Misc::fatal_error("Translclass.object_init_code");
}

// Ancestor bindings: inherited variables and the super methods.
struct ancestors {
  std::vector<std::pair<std::string, Ident::t*>> vals;
  struct meth {
    std::string name;
    Ident::t* id;
    // Used by bind_ancestor. bind_inherited ignores it and finds the method by name in the result
    // of inherits.
    term def;
  };
  std::vector<meth> meths;
};

size_t index_of(const std::vector<std::string>& l, const std::string& s) {
  auto it = std::find(l.begin(), l.end(), s);
  if (it == l.end()) Misc::fatal_error("Translclass.index");
  return static_cast<size_t>(it - l.begin());
}

// The ancestors' variables and methods read from the result of inherits.
term bind_inherited(Ident::t* inh, const ancestors& a, const std::vector<std::string>& vals,
                    const std::vector<std::string>& concr, int ofs, term code) {
  // The result of inherits holds the object initialiser in field 0, the variables from field 1 and
  // the concrete methods from ofs. With two variables ofs is 3, so the first concrete method is
  // field 3.
  for (const auto& m : a.meths)
    code = Llet(let_kind::StrictOpt, m.id, field(static_cast<int>(index_of(concr, m.name)) + ofs, Lvar(inh)), code);
  for (const auto& [nm, id] : a.vals)
    code = Llet(let_kind::StrictOpt, id, field(static_cast<int>(index_of(vals, nm)) + 1, Lvar(inh)), code);
  return code;
}

term bind_ancestor(Ident::t* table, const ancestors& a, term code) {
  // The methods are wrapped first and the variables around them, so at run time the variables are
  // fetched first. StrictOpt lets unused lookups disappear.
  for (size_t i = a.meths.size(); i-- > 0;) code = Llet(let_kind::StrictOpt, a.meths[i].id, a.meths[i].def, code);
  for (size_t i = a.vals.size(); i-- > 0;)
    code = Llet(let_kind::StrictOpt, a.vals[i].second,
                Lapply(lib("get_variable"), {Lvar(table), label_constant(a.vals[i].first)}), code);
  return code;
}

term install_methods(Ident::t* table, const std::vector<term>& methods, term code) {
  if (methods.empty()) return code;
  // The list is flat: a label, then one function or a form number with its arguments. A length of
  // 2 therefore means a single method given as a function; a single built-in form has at least 3
  // entries and goes through set_methods.
  if (methods.size() == 2) return Lsequence(Lapply(lib("set_method"), {Lvar(table), methods[0], methods[1]}), code);
  return Lsequence(Lapply(lib("set_methods"), {Lvar(table), block(methods)}), code);
}

term bind_method_labels(Ident::t* table, const TT::string_map<Ident::t*>& meths,
                        const std::vector<std::pair<std::string, Ident::t*>>& vals, term code) {
  size_t len = meths.size(), nvals = vals.size();
  // Covers one method and no variables, and also a class with neither, where the loop does nothing
  // and the code is returned unchanged.
  if (len < 2 && nvals == 0) {
    for (const auto& [name, id] : meths)
      code = Llet(let_kind::StrictOpt, id, Lapply(lib("get_method_label"), {Lvar(table), label_constant(name)}), code);
    return code;
  }
  if (len == 0 && nvals < 2) {
    // Here there is exactly one variable. The binding is Strict because the call reserves a slot
    // in the table and must happen even if the variable is not used.
    for (size_t i = vals.size(); i-- > 0;)
      code = Llet(let_kind::Strict, vals[i].second,
                  Lapply(lib("new_variable"), {Lvar(table), label_constant(vals[i].first)}), code);
    return code;
  }
  Ident::t* ids = Ident::create_fresh("ids");
  std::vector<std::string> mnames, vnames;
  std::vector<Ident::t*> all;
  for (const auto& [name, id] : meths) mnames.push_back(name), all.push_back(id);
  for (const auto& [name, id] : vals) vnames.push_back(name), all.push_back(id);
  // One call returns all numbers in a block, methods first: with two methods and one variable, the
  // methods are fields 0 and 1 and the variable is field 2. The names passed to the getter must be
  // listed in the same order.
  for (size_t i = all.size(); i-- > 0;) code = Llet(let_kind::StrictOpt, all[i], field(static_cast<int>(i), Lvar(ids)), code);
  term getter = nvals == 0
                    ? Lapply(lib("get_method_labels"), {Lvar(table), label_list_constant(mnames)})
                    : Lapply(lib("new_methods_variables"),
                             {Lvar(table), label_list_constant(mnames), label_list_constant(vnames)});
  return Llet(let_kind::Strict, ids, getter, code);
}

// Replaces the identifiers that a method (or initialiser) of a class inside
// a function takes from its environment by fields of env.
term environment_substitution(bool methods, Ident::t* env, term t) {
  // The list is shared by the successive methods of a class. A variable seen earlier keeps its
  // field and new ones are added at the end, so code already translated stays valid.
  std::vector<Ident::t*>& listed = methods ? ctx->menv_ids : ctx->ienv_ids;
  IdSet fv = free_variables(t);
  IdSet wanted(ctx->new_ids.begin(), ctx->new_ids.end());
  // Calls on self may use a method label of an enclosing class. Such a label also comes from
  // outside, so it is captured like a variable, while this class's own labels are left alone.
  for (Ident::t* m : free_self_methods(t))
    if (!ctx->meth_ids.count(m)) wanted.insert(m);
  for (Ident::t* id : fv)
    if (wanted.count(id) && std::find(listed.begin(), listed.end(), id) == listed.end()) listed.push_back(id);
  Ident::tbl<term> sub = Ident::empty_table<term>();
  // For the captured list {a, b}, methods read a from field 0 and b from field 1. Initialisers
  // read them from fields 1 and 2, as their field 0 is the methods' environment.
  int i = methods ? 0 : 1;
  for (Ident::t* id : listed) sub = Ident::table_add(id, field(i++, Lvar(env)), sub);
  return substitute(sub, t);
}

// Built-in method forms.

int form_number(const std::string& name) {
  // Built from the same definition list as the enumeration, so names and numbers cannot drift
  // apart. The names that builtin_method_form puts together from pieces must occur in it, or the
  // lookup below is fatal.
  static const std::map<std::string, int> numbers = {
#define METHOD_FORM(ctor, nm, ops) {#nm, static_cast<int>(form::nm)},
#include "stdlib/method_forms.def"
#undef METHOD_FORM
  };
  auto it = numbers.find(name);
  if (it == numbers.end()) Misc::fatal_error("Assertion failed: bytecomp/translclass, line 564");
  return it->second;
}

bool contains(const std::vector<Ident::t*>& l, const Ident::t* id) {
  return std::find(l.begin(), l.end(), id) != l.end();
}

bool module_path(term t) {
  // Accepts a capitalised variable, a global, or a chain of field reads ending in one of them:
  // field 2 of field 0 of a global passes, a field of a lower-case variable does not.
  for (;;) {
    if (t->tag == term_tag::Lvar) {
      const std::string& n = t->id->name;
      return !n.empty() && n[0] >= 'A' && n[0] <= 'Z';
    }
    if (t->tag != term_tag::Lprim) return false;
    if (t->p->tag == prim_tag::Pgetglobal) return t->args.empty();
    if (t->p->tag != prim_tag::Pfield || t->args.size() != 1) return false;
    t = t->args[0];
  }
}

// A term that does not depend on the object: local are env and the self
// identifiers.
bool const_path(const std::vector<Ident::t*>& local, term t) {
  switch (t->tag) {
    case term_tag::Lvar:
      return !contains(local, t->id);
    case term_tag::Lconst:
      return true;
    case term_tag::Lfunction:
      if (t->fkind == function_kind::Curried) {
        // A function counts as constant when its body mentions neither the environment nor self,
        // since it is then the same for each object.
        IdSet fv = free_variables(t->e1);
        return std::none_of(local.begin(), local.end(), [&](Ident::t* x) { return fv.count(x) != 0; });
      }
      return module_path(t);
    default:
      return module_path(t);
  }
}

struct form_use {
  std::string name;
  std::vector<term> args;
};

bool is_self_var(term t, const std::vector<Ident::t*>& self) { return t->tag == term_tag::Lvar && contains(self, t->id); }

// The operand kind of a term, with its operands.
std::optional<form_use> operand(const std::vector<Ident::t*>& self, Ident::t* env, Ident::t* env2, term t) {
  std::vector<Ident::t*> local(self);
  local.push_back(env);
  // Tested first, so a term independent of the object is always a "const", even if it would need a
  // longer look otherwise.
  if (const_path(local, t)) return form_use{"const", {t}};
  if (t->tag == term_tag::Lprim && t->p->tag == prim_tag::Parrayrefu && t->args.size() == 2 &&
      is_self_var(t->args[0], self) && t->args[1]->tag == term_tag::Lvar)
    return form_use{"var", {t->args[1]}};
  // The environment is reached through the object, so the form receives the slot that holds it and
  // the field number: field 2 of env becomes env2 and 2.
  if (t->tag == term_tag::Lprim && t->p->tag == prim_tag::Pfield && t->args.size() == 1 &&
      t->args[0]->tag == term_tag::Lvar && t->args[0]->id == env)
    return form_use{"env", {Lvar(env2), Lconst(Const_pointer(t->p->n))}};
  if (t->tag == term_tag::Lsend && t->mkind == meth_kind::Self && t->args.empty() && is_self_var(t->e2, self))
    return form_use{"meth", {t->e1}};
  return std::nullopt;
}

std::optional<form_use> builtin_method_form(std::vector<Ident::t*> self, Ident::t* env, Ident::t* env2, term body) {
  std::vector<Ident::t*> local(self);
  local.push_back(env);
  // Builds the form's name around the operand kind and its arguments in the order before, operand,
  // after. Applying f to an instance variable x gives "app_var" with arguments f and x. An operand
  // without a kind gives no form at all.
  auto prefixed = [](const std::string& pre, std::optional<form_use> u, std::vector<term> before,
                     std::vector<term> after, const std::string& post = "") -> std::optional<form_use> {
    if (!u) return std::nullopt;
    form_use r{pre + u->name + post, std::move(before)};
    r.args.insert(r.args.end(), u->args.begin(), u->args.end());
    r.args.insert(r.args.end(), after.begin(), after.end());
    return r;
  };
  switch (body->tag) {
    case term_tag::Llet:
      // Another name for self is added to the known ones and the search goes on in the body, so an
      // alias does not hide a simple method.
      if (is_self_var(body->e2, self)) {
        self.push_back(body->id);
        return builtin_method_form(std::move(self), env, env2, body->e1);
      }
      break;
    case term_tag::Lapply: {
      term f = body->e1;
      if (!const_path(local, f)) break;
      const auto& a = body->args;
      if (a.size() == 1) return prefixed("app_", operand(self, env, env2, a[0]), {f}, {});
      // At least one of two arguments must be constant. A constant second argument gives a name
      // such as "app_var_const", a constant first one "app_const_var"; if both are constant, this
      // first test decides.
      if (a.size() == 2 && const_path(local, a[1]))
        return prefixed("app_", operand(self, env, env2, a[0]), {f}, {a[1]}, "_const");
      if (a.size() == 2 && const_path(local, a[0])) return prefixed("app_const_", operand(self, env, env2, a[1]), {f, a[0]}, {});
      return std::nullopt;
    }
    case term_tag::Lsend:
      if (body->mkind == meth_kind::Self && is_self_var(body->e2, self)) {
        if (body->args.size() == 1 && body->e1->tag == term_tag::Lvar)
          return prefixed("meth_app_", operand(self, env, env2, body->args[0]), {body->e1}, {});
        if (body->args.empty()) return form_use{"get_meth", {body->e1}};
      }
      // A cached send with exactly two arguments counts as having none of its own, like a public
      // send with an empty list. Sends with further arguments have no form.
      if ((body->mkind == meth_kind::Public && body->args.empty()) ||
          (body->mkind == meth_kind::Cached && body->args.size() == 2))
        return prefixed("send_", operand(self, env, env2, body->e2), {body->e1}, {});
      break;
    case term_tag::Lfunction: {
      // The one function shape recognised is a setter: a single parameter written straight into an
      // instance variable of self, possibly below aliases of self.
      if (body->fkind != function_kind::Curried || body->params.size() != 1) return std::nullopt;
      Ident::t* x = body->params[0];
      term b = body->e1;
      for (;;) {
        if (b->tag == term_tag::Llet && is_self_var(b->e2, self)) {
          self.push_back(b->id);
          b = b->e1;
          continue;
        }
        if (b->tag == term_tag::Lprim && b->p->tag == prim_tag::Parraysetu && b->args.size() == 3 &&
            is_self_var(b->args[0], self) && b->args[1]->tag == term_tag::Lvar && b->args[2]->tag == term_tag::Lvar &&
            b->args[2]->id == x)
          return form_use{"set_var", {b->args[1]}};
        return std::nullopt;
      }
    }
    default:
      break;
  }
  return prefixed("get_", operand(self, env, env2, body), {}, {});
}

std::vector<term> method_code(term code, bool method = true) {
  // Methods and initialisers arrive as curried functions with self as first parameter. The result
  // is either one complete function or a form number followed by the form's arguments.
  if (code->tag != term_tag::Lfunction || code->fkind != function_kind::Curried || code->params.empty())
    Misc::fatal_error("Assertion failed: bytecomp/translclass, line 638");
  Ident::t* self = code->params[0];
  std::vector<Ident::t*> args(code->params.begin() + 1, code->params.end());
  Ident::t* env = Ident::create_fresh("env");
  term body = code->e1;
  // Must come before the search for a built-in form: only after the substitution do captured
  // variables appear as the fields of env that operand recognises.
  if (!ctx->top && !ctx->new_ids.empty()) body = environment_substitution(true, env, body);
  // Initialisers must stay functions, as their caller takes element 0 only. Debug mode also keeps
  // the methods as functions.
  if (method && !Clflags::debug) {
    if (auto f = builtin_method_form({self}, env, ctx->env2, lfunction(args, body))) {
      std::vector<term> r{Lconst(Const_pointer(form_number(f->name)))};
      r.insert(r.end(), f->args.begin(), f->args.end());
      return r;
    }
  }
  std::vector<Ident::t*> all{self};
  all.insert(all.end(), args.begin(), args.end());
  // The environment is read from the object's slot only when the body uses it, which leaves env2
  // unused in a class whose methods capture nothing.
  if (free_variables(body).count(env))
    body = Llet(let_kind::Alias, env,
                Lprim(Parray(prim_tag::Parrayrefu, array_kind::Paddrarray), {Lvar(self), Lvar(ctx->env2)}), body);
  return {lfunction(all, body)};
}

// Builds the code that fills the table, from the inside out: after is the innermost part and runs
// last. next counts the entries of inh already used, in the order object_init_code added them.
// When constrained is set, a constraint adds no narrowing of its own.
term class_init_code(Ident::t* table, bool constrained, const ancestors& anc, inherited& inh, size_t& next,
                     term after, bool top, const TT::class_expr* cl) {
  const TT::class_expr_desc& d = cl->cl_desc;
  switch (d.tag) {
    case class_expr_tag::Tclass_ident: {
      if (next >= inh.size()) Misc::fatal_error("Assertion failed: bytecomp/translclass, line 263");
      auto [obj_init, path] = inh[next++];
      term lpath = transl_path(d.path);
      // A class value has four fields: object initialiser, class initialiser, environment
      // initialiser and environment. At top level the parent's environment is passed here; inside
      // a function it may change with each evaluation, so only the table is passed and the
      // environment goes to the object initialiser.
      std::vector<term> args{Lvar(table)};
      if (top) args.push_back(field(3, lpath));
      return Llet(let_kind::Strict, obj_init, Lapply(field(1, lpath), std::move(args)),
                  bind_ancestor(table, anc, after));
    }
    case class_expr_tag::Tclass_structure: {
      const TT::class_structure* str = d.str;
      term code = bind_ancestor(table, anc, after);
      std::vector<term> methods;
      std::vector<std::pair<std::string, Ident::t*>> vals;
      // The parents' class initialisers consume the inherited classes in
      // source order; translate them left to right before assembling.
      std::vector<std::function<term(term)>> parents;
      for (const TT::class_field* f : str->cl_field) {
        if (f->tag != class_field_tag::Cf_inher) continue;
        ancestors a;
        a.vals = f->vals;
        for (const auto& [nm, id] : f->meths) {
          auto it = str->cl_meths.find(nm);
          // A super method whose name is not among the structure's methods has no label to look it
          // up by, so it is not bound.
          if (it == str->cl_meths.end()) continue;
          a.meths.push_back({nm, id, Lapply(lib("get_method"), {Lvar(table), Lvar(it->second)})});
        }
        std::reverse(a.meths.begin(), a.meths.end());
        // The parent's initialiser wraps the code of the fields before it,
        // which is built later (right to left): it is translated now, in
        // source order, around a stand-in that is replaced then.
        Ident::t* hole = Ident::create_fresh("hole");
        term t = class_init_code(table, false, a, inh, next, Lvar(hole), top, f->cl);
        parents.push_back([t, hole](term c) {
          return substitute(Ident::table_add(hole, c, Ident::empty_table<term>()), t);
        });
      }
      size_t p = parents.size();
      const auto& fields = str->cl_field;
      for (size_t i = fields.size(); i-- > 0;) {
        const TT::class_field* f = fields[i];
        switch (f->tag) {
          case class_field_tag::Cf_inher:
            // Methods written after the inherit clause are installed after the parent's, so they
            // override them; those written before it are overridden. The list is emptied so that
            // they are not installed twice.
            code = install_methods(table, methods, code);
            methods.clear();
            code = parents[--p](code);
            break;
          case class_field_tag::Cf_val:
            // A flagged variable asks for no new slot. The others are inserted at the front, which
            // keeps source order in this walk from the right.
            if (!f->flag) vals.insert(vals.begin(), {f->name, f->id});
            break;
          case class_field_tag::Cf_meth: {
            std::vector<term> mc = method_code(Translcore::transl_exp(f->expr));
            if (Clflags::native_code && mc.size() == 1) {
              // Named after the method, for profiles.
              Ident::t* met = Ident::create_fresh("method_" + f->name);
              mc[0] = Llet(let_kind::Strict, met, mc[0], Lvar(met));
            }
            // The label and the parts of its method go to the front as one group, so the flat list
            // that install_methods passes on is never split inside a method.
            std::vector<term> m{Lvar(str->cl_meths.at(f->name))};
            m.insert(m.end(), mc.begin(), mc.end());
            methods.insert(methods.begin(), m.begin(), m.end());
            break;
          }
          case class_field_tag::Cf_let: {
            std::vector<std::pair<std::string, Ident::t*>> lv;
            for (const auto& [id, e] : f->idents) lv.emplace_back(id->name, id);
            vals.insert(vals.begin(), lv.begin(), lv.end());
            break;
          }
          case class_field_tag::Cf_init:
            // Placed before the code of later fields, so initialisers are registered in source
            // order.
            code = Lsequence(Lapply(lib("add_initializer"), {Lvar(table), method_code(Translcore::transl_exp(f->expr), false)[0]}),
                             code);
            break;
        }
      }
      code = install_methods(table, methods, code);
      // The outermost layer, because the method installation, the ancestor lookups and the object
      // initialiser inside all use the label and slot variables bound here.
      return bind_method_labels(table, str->cl_meths, vals, code);
    }
    case class_expr_tag::Tclass_fun:
    case class_expr_tag::Tclass_let: {
      term code = class_init_code(table, constrained, anc, inh, next, after, top, d.cl);
      // Each parameter or let variable that methods may use gets a slot in the object. StrictOpt
      // drops the slot of an unused one, as Lifused drops its store.
      for (size_t i = d.idents.size(); i-- > 0;)
        code = Llet(let_kind::StrictOpt, d.idents[i].first,
                    Lapply(lib("new_variable"), {Lvar(table), label_constant("")}), code);
      return code;
    }
    case class_expr_tag::Tclass_apply:
      // The arguments matter only when an object is created; filling the table does not need them.
      return class_init_code(table, constrained, anc, inh, next, after, top, d.cl);
    case class_expr_tag::Tclass_constraint: {
      std::vector<std::string> virt, concr(d.concr.begin(), d.concr.end());
      // The virtual methods are those in the constraint's method set that are not in its concrete
      // set.
      for (const auto& m : d.meths)
        if (!d.concr.count(m)) virt.push_back(m);
      std::vector<term> nargs{Lvar(table), label_list_constant(d.vals), label_list_constant(virt),
                              label_list_constant(concr)};
      const TT::class_expr* inner = d.cl;
      // Looks through nested constraints and applications. If a named class lies beneath, the
      // single inherits call below replaces narrowing, initialising and separate lookups.
      while (inner->cl_desc.tag == class_expr_tag::Tclass_constraint || inner->cl_desc.tag == class_expr_tag::Tclass_apply)
        inner = inner->cl_desc.cl;
      if (inner->cl_desc.tag == class_expr_tag::Tclass_ident && next < inh.size()) {
        auto [obj_init, path] = inh[next];
        // Checks that this list entry belongs to the same class. A mismatch means that the two
        // translations walked the class in different orders.
        if (!Path::equal(path, inner->cl_desc.path))
          Misc::fatal_error("Assertion failed: bytecomp/translclass, line 335");
        ++next;
        Ident::t* ih = Ident::create_fresh("inh");
        int ofs = static_cast<int>(d.vals.size()) + 1;
        term code = bind_inherited(ih, anc, d.vals, concr, ofs, after);
        nargs.push_back(transl_path(inner->cl_desc.path));
        nargs.push_back(Lconst(Const_pointer(top ? 1 : 0)));
        return Llet(let_kind::Strict, ih, Lapply(lib("inherits"), std::move(nargs)),
                    Llet(let_kind::StrictOpt, obj_init, field(0, Lvar(ih)), code));
      }
      if (constrained) return class_init_code(table, true, anc, inh, next, after, top, d.cl);
      // The table is narrowed to the constraint before the inner class fills it and widened again
      // just before after runs. The ancestor's variables and methods are bound outside that step,
      // so they are still looked up in the narrowed table.
      term core = class_init_code(table, true, anc, inh, next, Lsequence(Lapply(lib("widen"), {Lvar(table)}), after),
                                  top, d.cl);
      return Lsequence(Lapply(lib("narrow"), std::move(nargs)), core);
    }
  }
  Misc::fatal_error("Translclass.class_init_code");
}

// The outer lets of a class expression, around a term.
std::function<term(term)> class_lets(const TT::class_expr* cl) {
  if (cl->cl_desc.tag != class_expr_tag::Tclass_let) return [](term t) { return t; };
  auto inner = class_lets(cl->cl_desc.cl);
  return [cl, inner](term t) {
    // The outer let ends up outermost. Each call translates the bindings afresh; transl_class_main
    // does so once to check them and once for the final term.
    return Translcore::transl_let_bindings(cl->cl_desc.rec, cl->cl_desc.bindings, inner(t));
  };
}

// The methods of the structure at the core of a class expression.
IdSet class_method_identifiers(const TT::class_expr* cl) {
  for (;;) {
    switch (cl->cl_desc.tag) {
      case class_expr_tag::Tclass_structure: {
        IdSet r;
        // environment_substitution leaves these labels alone, since the class binds them itself.
        for (const auto& [name, id] : cl->cl_desc.str->cl_meths) r.insert(id);
        return r;
      }
      case class_expr_tag::Tclass_ident:
        return {};
      default:
        cl = cl->cl_desc.cl;
    }
  }
}

// The environment inside the outer lets of a class expression.
Env::env class_env(const TT::class_expr* cl) {
  while (cl->cl_desc.tag == class_expr_tag::Tclass_let) cl = cl->cl_desc.cl;
  return cl->cl_env;
}

// Rebinding: a class expression that only re-exports another class (maybe
// applied, constrained to its own type, under lets) reuses that class's
// table. The path and the object initialiser, or nothing when the class
// expression is not of that kind.
struct rebind_failed {};

term rebuild_fun(const TT::class_expr_desc& d, term body) {
  TT::case_list cases{{d.pat, nullptr}};
  Ident::t* param = Translcore::param_ident_of_patterns("param", cases);
  std::vector<Ident::t*> all{param};
  if (body->tag == term_tag::Lfunction && body->fkind == function_kind::Curried) {
    all.insert(all.end(), body->params.begin(), body->params.end());
    body = body->e1;
  }
  return Lfunction(function_kind::Curried, std::move(all),
                   Matching::for_function(d.pat->pat_loc, nullptr, Lvar(param), {{d.pat, body}}, d.part));
}

// Walks down to a named class and wraps obj_init in the functions, applications and lets met on
// the way. rebind_failed is the normal way out when a table of its own is needed; rebind_class
// catches it.
std::pair<const Path::t*, term> rebind_path(term obj_init, const TT::class_expr* cl, Asttypes::virtual_flag vf) {
  const TT::class_expr_desc& d = cl->cl_desc;
  switch (d.tag) {
    case class_expr_tag::Tclass_ident: {
      if (vf == Asttypes::virtual_flag::Concrete) {
        try {
          const Types::class_declaration* decl = Env::find_class_by_path(d.path, cl->cl_env);
          // A concrete class may reuse only a class that can itself be instantiated. A failed
          // lookup is treated the same way.
          if (!decl || !decl->cty_new) throw rebind_failed{};
        } catch (const ::Not_found&) {
          throw rebind_failed{};
        }
      }
      return {d.path, obj_init};
    }
    case class_expr_tag::Tclass_fun: {
      auto [path, t] = rebind_path(obj_init, d.cl, vf);
      return {path, rebuild_fun(d, t)};
    }
    case class_expr_tag::Tclass_apply: {
      auto [path, t] = rebind_path(obj_init, d.cl, vf);
      return {path, Translcore::transl_apply(t, d.args)};
    }
    case class_expr_tag::Tclass_let: {
      auto [path, t] = rebind_path(obj_init, d.cl, vf);
      return {path, Translcore::transl_let_bindings(d.rec, d.bindings, t)};
    }
    case class_expr_tag::Tclass_structure:
      throw rebind_failed{};
    case class_expr_tag::Tclass_constraint: {
      auto r = rebind_path(obj_init, d.cl, vf);
      const Types::class_type* ty = cl->cl_type;
      while (ty && ty->tag == Types::class_type_tag::Tcty_fun) ty = ty->body;
      // After its arguments are stripped, the constraint's type must name the very class being
      // reused. Otherwise the constraint may change what is visible, and the table cannot be
      // shared.
      if (!ty || ty->tag != Types::class_type_tag::Tcty_constr || !Path::equal(ty->path, r.first))
        throw rebind_failed{};
      return r;
    }
  }
  throw rebind_failed{};
}

term rebind_class(const std::vector<Ident::t*>& ids, const TT::class_expr* cl, Asttypes::virtual_flag vf) {
  Ident::t* obj_init = Ident::create_fresh("obj_init");
  Ident::t* self = Ident::create_fresh("self");
  // Kept in a variable because the test further down compares this very node: if it comes back
  // unwrapped, nothing was added around the class.
  term obj_init0 = Lapply(Lvar(obj_init), {Lvar(self)});
  const Path::t* path;
  term code;
  try {
    std::vector<const TT::class_expr*> lets;
    const TT::class_expr* core = cl;
    while (core->cl_desc.tag == class_expr_tag::Tclass_let) lets.push_back(core), core = core->cl_desc.cl;
    auto r = rebind_path(obj_init0, core, vf);
    path = r.first;
    code = lfunction({self}, r.second);
    // The outer lets are put outside the function of self, so they are evaluated once, when the
    // class is defined, and not for each object.
    for (size_t i = lets.size(); i-- > 0;)
      code = Translcore::transl_let_bindings(lets[i]->cl_desc.rec, lets[i]->cl_desc.bindings, code);
  } catch (const rebind_failed&) {
    // Unit tells transl_class_main that reuse is impossible and that the full translation is
    // needed.
    return unit_term();
  }
  if (!Translcore::check_letrec_rhs(ids, code)) throw Error(cl->cl_loc, {error_tag::Illegal_class_expr, "", ""});
  // A plain re-export needs no new block: the result is the existing class value.
  if (code->tag == term_tag::Lfunction && code->params.size() == 1 && code->params[0] == self &&
      code->e1 == obj_init0)
    return transl_path(path);
  Ident::t* cla = Ident::create_fresh("class");
  Ident::t* new_init = Ident::create_fresh("new_init");
  Ident::t* env_init = Ident::create_fresh("env_init");
  Ident::t* table = Ident::create_fresh("table");
  Ident::t* envs = Ident::create_fresh("envs");
  // The new class block wraps what creates objects and keeps the rest. cl_fn runs the original
  // class initialiser on the table and passes the object initialiser it yields through new_init;
  // fields 2 and 3 are taken over as they are.
  term cl_fn = lfunction(
      {table}, Llet(let_kind::Strict, env_init, Lapply(field(1, Lvar(cla)), {Lvar(table)}),
                    lfunction({envs}, Lapply(Lvar(new_init), {Lapply(Lvar(env_init), {Lvar(envs)})}))));
  return Llet(let_kind::Strict, new_init, lfunction({obj_init}, code),
              Llet(let_kind::Alias, cla, transl_path(path),
                   block({Lapply(Lvar(new_init), {field(0, Lvar(cla))}), cl_fn, field(2, Lvar(cla)),
                          field(3, Lvar(cla))})));
}

struct context_scope {
  class_context* saved;
  explicit context_scope(class_context* c) : saved(ctx) { ctx = c; }
  // A class can be nested in a method of another, so the outer context comes back when this one
  // ends, also when an exception leaves the translation.
  ~context_scope() { ctx = saved; }
};

term transl_class_main(const std::vector<Ident::t*>& ids, Ident::t* cl_id, const std::vector<std::string>& pub_meths,
                       const TT::class_expr* cl, Asttypes::virtual_flag vflag) {
  term rebound = rebind_class(ids, cl, vflag);
  if (!is_unit(rebound)) return rebound;
  Ident::t* tables = Ident::create_fresh(std::string(cl_id->name) + "_tables");
  auto [top_env, caches] = Translobj::register_class(tables);
  class_context c;
  context_scope scope(&c);
  c.top = !caches;
  bool top = c.top;
  std::function<term(term)> llets = class_lets(cl);
  if (!top) c.new_ids = Env::diff_identifiers(top_env, class_env(cl));
  c.env2 = Ident::create_fresh("env");
  c.meth_ids = class_method_identifiers(cl);

  Ident::t* cla = Ident::create_fresh("class");
  // The object initialiser.
  const TT::class_expr* core = cl;
  bindings params;
  while (core->cl_desc.tag == class_expr_tag::Tclass_let) {
    // The variables of the outer lets are stored in the object like class parameters, those of the
    // inner lets first. The lets themselves are put back around the final term by llets.
    bindings vs(core->cl_desc.idents.begin(), core->cl_desc.idents.end());
    vs.insert(vs.end(), params.begin(), params.end());
    params = std::move(vs);
    core = core->cl_desc.cl;
  }
  Ident::t* self = Ident::create_fresh("self");
  Ident::t* env = Ident::create_fresh("env");
  Ident::t* env1 = Ident::create_fresh("env");
  Ident::t* env1p = Ident::create_fresh("env'");
  // With no class group the term is a single object, and unit is passed in place of an existing
  // one; a class receives self from its caller.
  term obj = ids.empty() ? unit_term() : Lvar(self);
  inherited inh;
  Ident::t* env2 = c.env2;
  std::function<term(Ident::t*)> copy_env = [top, env2, env1p](Ident::t* slf) -> term {
    if (top) return unit_term();
    // Stores the methods' environment in the object. It is dropped when no method reads env2, just
    // as def_ids then drops the slot.
    return Lifused(env2, Lprim(Parray(prim_tag::Parraysetu, array_kind::Paddrarray), {Lvar(slf), Lvar(env2), Lvar(env1p)}));
  };
  term obj_init = object_init_code(cla, obj, std::move(params), top ? nullptr : env, inh, copy_env, core);
  if (!ids.empty()) obj_init = lfunction({self}, obj_init);
  if (!top) {
    // This fills ienv_ids, so it has to run before the test of that list below.
    obj_init = environment_substitution(false, env1, obj_init);
    // Undoes the nesting of the environment block: with inherited classes the class's own part is
    // field 0, otherwise it is the whole. In the same way the methods' part is field 0 only if
    // initialisers captured something.
    obj_init = Llet(let_kind::Alias, env1, inh.empty() ? Lvar(env) : field(0, Lvar(env)),
                    Llet(let_kind::Alias, env1p, c.ienv_ids.empty() ? Lvar(env1) : field(0, Lvar(env1)), obj_init));
  }
  obj_init = lfunction({env}, obj_init);
  // The outer lets run when the class is defined, before the group's
  // classes exist: they may not need them either.
  if (!Translcore::check_letrec_rhs(ids, obj_init) || !Translcore::check_letrec_rhs(ids, llets(unit_term())))
    throw Error(cl->cl_loc, {error_tag::Illegal_class_expr, "", ""});

  size_t next = 0;
  // Takes cl and not core, so that the variables of the outer lets get their slots too. By now inh
  // is complete, as object_init_code has returned.
  term cl_init = class_init_code(cla, true, {}, inh, next, obj_init, top, cl);
  if (next != inh.size()) Misc::fatal_error("Assertion failed: bytecomp/translclass, line 666");

  std::vector<std::string> pub = pub_meths;
  // Equal hashes become neighbours after sorting, so comparing each label with the one before it
  // finds any clash. The table receives the labels in this order.
  std::stable_sort(pub.begin(), pub.end(), [](const std::string& a, const std::string& b) {
    return Btype::variant_tag_hash(a) < Btype::variant_tag_hash(b);
  });
  for (size_t i = 1; i < pub.size(); ++i)
    if (Btype::variant_tag_hash(pub[i]) == Btype::variant_tag_hash(pub[i - 1]))
      throw Error(cl->cl_loc, {error_tag::Tags, pub[i], pub[i - 1]});

  Ident::t* class_init = Ident::create_fresh(std::string(cl_id->name) + "_init");
  Ident::t* table = Ident::create_fresh("table");
  Ident::t* env_init = Ident::create_fresh("env_init");
  Ident::t* obj_init_id = Ident::create_fresh("obj_init");
  auto create_table = [&] { return Lapply(lib("create_table"), {label_list_constant(pub)}); };
  bool concrete = vflag == Asttypes::virtual_flag::Concrete;

  if (top && ids.empty())
    return llets(Llet(let_kind::Strict, cla, create_table(),
                      Llet(let_kind::Strict, obj_init_id, cl_init,
                           Lsequence(Lapply(lib("init_class"), {Lvar(cla)}),
                                     Lapply(Lvar(obj_init_id), {unit_term()})))));
  if (top && !concrete)
    return llets(block({unit_term(), Lfunction(function_kind::Curried, {cla}, cl_init), unit_term(), unit_term()}));
  if (top) {
    term init_fun = llets(Lfunction(function_kind::Curried, {cla}, cl_init));
    IdSet fv = free_variables(init_fun);
    // If the class initialiser refers to a class of its own recursive group, make_class is not
    // called; its steps are written out so that the definition ends in a block.
    bool uses_group = std::any_of(ids.begin(), ids.end(), [&](Ident::t* id) { return fv.count(id) != 0; });
    term body;
    if (!uses_group)
      body = Lapply(lib("make_class"), {label_list_constant(pub), Lvar(class_init)});
    else
      body = Llet(let_kind::Strict, table, create_table(),
                  Llet(let_kind::Strict, env_init, Lapply(Lvar(class_init), {Lvar(table)}),
                       Lsequence(Lapply(lib("init_class"), {Lvar(table)}),
                                 block({Lapply(Lvar(env_init), {unit_term()}), Lvar(class_init), Lvar(env_init),
                                        unit_term()}))));
    return Llet(let_kind::Strict, class_init, init_fun, body);
  }

  // Inside a function: the table is built once and kept in the class-table
  // cache; each evaluation only makes the environment block.
  Ident::t* envs = Ident::create_fresh("envs");
  Ident::t* cached = Ident::create_fresh("cached");
  // Nothing captured and nothing inherited means that no environment is needed, and unit is
  // passed.
  term lenvs = c.menv_ids.empty() && c.ienv_ids.empty() && inh.empty() ? unit_term() : Lvar(envs);
  auto vars = [](const std::vector<Ident::t*>& l) {
    std::vector<term> r;
    for (Ident::t* id : l) r.push_back(Lvar(id));
    return r;
  };
  // Laid out only now, because the lists grew while methods and initialisers were translated. With
  // methods capturing a and b, an initialiser capturing c and one parent, the result is [[[a, b],
  // c], parent's environment]; without c and the parent it is just [a, b].
  term menv = c.menv_ids.empty() ? unit_term() : block(vars(c.menv_ids));
  term lenv = menv;
  if (!c.ienv_ids.empty()) {
    std::vector<term> f{menv};
    for (term t : vars(c.ienv_ids)) f.push_back(t);
    lenv = block(std::move(f));
  }
  if (!inh.empty()) {
    std::vector<term> f{lenv};
    for (const auto& [oi, p] : inh) f.push_back(field(3, transl_path(p)));
    lenv = block(std::move(f));
  }
  std::vector<term> inh_keys;
  // A parent that comes from the enclosing function can be another class at each evaluation. Its
  // class initialiser therefore becomes part of the key under which the table is cached.
  for (const auto& [oi, p] : inh)
    if (std::find(c.new_ids.begin(), c.new_ids.end(), Path::head_ident(p)) != c.new_ids.end())
      inh_keys.push_back(field(1, transl_path(p)));
  auto def_ids = [&](term t) {
    // Reserves the object slot for the environment around the whole table code, where both the
    // methods and copy_env can use its index.
    return Llet(let_kind::StrictOpt, env2, Lapply(lib("new_variable"), {Lvar(cla), label_constant("")}), t);
  };
  auto lset = [&](term v) { return Lprim(Psetfield(0, true), {Lvar(cached), v}); };
  term build;
  if (ids.empty())
    build = Llet(let_kind::Strict, cla, create_table(),
                 Llet(let_kind::Strict, env_init, def_ids(cl_init),
                      Lsequence(Lapply(lib("init_class"), {Lvar(cla)}), lset(Lvar(env_init)))));
  else if (!concrete)
    build = lset(Lfunction(function_kind::Curried, {cla}, def_ids(cl_init)));
  else
    build = Llet(let_kind::Strict, class_init, Lfunction(function_kind::Curried, {cla}, def_ids(cl_init)),
                 Lapply(lib("make_class_store"), {label_list_constant(pub), Lvar(class_init), Lvar(cached)}));
  term result;
  if (ids.empty())
    result = Lapply(field(0, Lvar(cached)), {lenvs});
  else if (concrete)
    result = block({Lapply(field(0, Lvar(cached)), {lenvs}), field(1, Lvar(cached)), field(0, Lvar(cached)), lenvs});
  else
    result = block({unit_term(), field(0, Lvar(cached)), unit_term(), lenvs});
  // The table is built only while field 0 is still empty; the environment and the resulting block
  // are made at each evaluation.
  term body = Lsequence(Lifthenelse(field(0, Lvar(cached)), unit_term(), build),
                        Llet(let_kind::StrictOpt, envs, lenv, result));
  // Without local parents one cache is enough for the class. Otherwise lookup_tables picks the one
  // that belongs to this combination of parents.
  term lcache = inh_keys.empty()
                    ? Llet(let_kind::Alias, cached, Lvar(tables), body)
                    : Llet(let_kind::Strict, cached, Lapply(lib("lookup_tables"), {Lvar(tables), block(inh_keys)}), body);
  // The lets go outermost, since the environment block refers to the variables they bind.
  return llets(lcache);
}

}  // namespace

term transl_class_decl(const std::vector<Ident::t*>& ids, Ident::t* cl_id, int arity,
                       const std::vector<std::string>& pub_meths, const TT::class_expr* cl,
                       Asttypes::virtual_flag vflag) {
  (void)arity;
  return Translobj::with_object_cache(cl->cl_env, false,
                                      [&] { return transl_class_main(ids, cl_id, pub_meths, cl, vflag); });
}

term transl_object_class(Ident::t* id, const std::vector<std::string>& pub_meths, const TT::class_expr* cl) {
  // The empty group selects the branches that yield the object itself instead of a class block.
  return transl_class_decl({}, id, 0, pub_meths, cl, Asttypes::virtual_flag::Concrete);
}

}  // namespace Translclass
