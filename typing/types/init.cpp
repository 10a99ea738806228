#include "typing/types/init.h"

#include <memory>
#include <type_traits>
#include <vector>

#include "typing/types/arena.h"
#include "typing/types/btype.h"
#include "typing/types/ctype.h"
#include "typing/env/env.h"
#include "typing/types/gdebug.h"
#include "typing/print/oprint.h"
#include "typing/match/parmatch.h"
#include "typing/print/printtyp.h"
#include "typing/types/gtype.h"
#include "typing/types/ident.h"
#include "typing/modules/includecore.h"
#include "typing/modules/includemod.h"
#include "typing/core/kset.h"
#include "typing/types/predef.h"
#include "typing/types/subst.h"
#include "typing/classes/typeclass.h"
#include "typing/core/typecore.h"
#include "typing/core/typedecl.h"
#include "typing/modules/typemod.h"
#include "typing/core/typetexp.h"

namespace Typing {

namespace {

// ---------------------------------------------------------------------------
// Adapters between the hooks' types and the real entry points.

// Typetexp's saved variables travel through Typecore as (level, table): the
// table is a copy kept here until the restoring side reads it. The copies
// are owned by a stack, so that one whose restore an error skipped (a module
// that fails to type inside `let module`) is released with the next restore
// below it, or at exit, instead of being lost.
std::vector<std::unique_ptr<Typetexp::variable_context>>& saved_variable_contexts() {
  static std::vector<std::unique_ptr<Typetexp::variable_context>> saved;
  return saved;
}
std::pair<int, const void*> save_type_variables() {
  auto& saved = saved_variable_contexts();
  saved.push_back(std::make_unique<Typetexp::variable_context>(Typetexp::save_type_variables()));
  return {saved.back()->global_level, saved.back().get()};
}
void restore_type_variables(std::pair<int, const void*> saved) {
  if (!saved.second) {
    Ctype::global_level = saved.first;
    return;
  }
  auto& contexts = saved_variable_contexts();
  auto it = contexts.end();
  while (it != contexts.begin() && (--it)->get() != saved.second) {
  }
  bool found = it != contexts.end() && it->get() == saved.second;
  VIRLA_CHECK(found, "restoring type variables that were not saved, or were restored already");
  if (!found) return;
  Typetexp::restore_type_variables(**it);
  contexts.erase(it, contexts.end());
}

// The structure items that hold expressions: an expression item, and a
// let-group whose bound names become value items in source order.
Typemod::typed_items type_expression_item(Env::env env, Kset::t* set, const Parsetree::structure_item* item) {
  using Tag = Parsetree::structure_item_desc::Tag;
  const Parsetree::structure_item_desc* d = item->pstr_desc;
  Typedtree::structure str;
  Types::signature sg;
  switch (d->tag) {
    case Tag::Pstr_eval: {
      auto [e, p] = Typecore::type_toplevel_expression(env, set, Parsetree::as<Parsetree::Pstr_eval>(d).exp);
      auto* it = Arena::make<Typedtree::structure_item>();
      it->tag = Typedtree::structure_item_tag::Tstr_eval;
      it->expr = e;
      it->pat = p;
      str.push_back(it);
      return {std::move(str), std::move(sg), env};
    }
    case Tag::Pstr_value: {
      const auto& v = Parsetree::as<Parsetree::Pstr_value>(d);
      auto typed = Typecore::type_let_bindings(env, set, v.rec, v.bindings);
      const Typedtree::case_list& bindings = typed.first;
      Env::env env2 = typed.second;
      // The values in source order, read off the patterns without a list.
      for (const auto& b : bindings)
        Typedtree::iter_bound_idents(
            [&](Ident::t* id) { sg.push_back(Types::Tsig_value(id, Env::find_value_by_ident(id, env2))); },
            b.first);
      auto* it = Arena::make<Typedtree::structure_item>();
      it->tag = Typedtree::structure_item_tag::Tstr_value;
      it->rec = v.rec;
      it->bindings = bindings;
      str.push_back(it);
      return {std::move(str), std::move(sg), env2};
    }
    case Tag::Pstr_genprimitive: {
      // A value of the declared constrained type, bound to its
      // implementation, which takes the run-time types explicitly.
      const auto& g = Parsetree::as<Parsetree::Pstr_genprimitive>(d);
      Typetexp::reset_type_variables();
      auto [ty, impl] = Typecore::type_generic_primitive(env, set, g.ty, g.exp);
      Types::value_description* vd = Types::make_value(ty, Types::Val_reg());
      auto [id, env2] = Env::enter_value_by_name(g.name.str(), vd, env);
      Typedtree::pattern_desc pd = Typecore::pdesc(Typedtree::pattern_tag::Tpat_var);
      pd.id = id;
      const Typedtree::pattern* p = Typecore::make_pattern(std::move(pd), Typedtree::no_loc(), impl->exp_type, env);
      sg.push_back(Types::Tsig_value(id, vd));
      auto* it = Arena::make<Typedtree::structure_item>();
      it->tag = Typedtree::structure_item_tag::Tstr_value;
      it->rec = Asttypes::rec_flag::Nonrecursive;
      it->bindings = {{p, impl}};
      str.push_back(it);
      return {std::move(str), std::move(sg), env2};
    }
    default:
      throw Assert_failure("typing/typemod", 0, 0);
  }
}

// Includemod raises its own Error; Typemod expects it wrapped.
template <class F>
auto wrap_inclusion(F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const Includemod::Error&) {
    throw Typemod::Inclusion_failure(std::current_exception());
  }
}

void print_inclusion_errors(Format::formatter& ppf, const std::exception_ptr& errors) {
  try {
    std::rethrow_exception(errors);
  } catch (const Includemod::Error& e) {
    Includemod::print_error(ppf, e.errors);
  } catch (...) {
  }
}

// The expression typer's reference to the typer of immediate objects: set
// when Typecore has it (the field and its exact type are Typecore's), so the
// class typer can be linked before and after the object side of expressions.
template <class H>
void set_object_typer(H& h) {
  if constexpr (requires { h.type_object; }) {
    using R = typename decltype(h.type_object)::result_type;
    h.type_object = [](Env::env env, const Location::t& loc, const auto& s) -> R {
      const Parsetree::class_structure* str;
      if constexpr (std::is_pointer_v<std::decay_t<decltype(s)>>)
        str = s;
      else
        str = &s;
      Typeclass::object_result r = Typeclass::type_object_structure(env, loc, *str);
      if constexpr (requires { R{r.str, r.sign, r.pub_meths}; })
        return R{r.str, r.sign, r.pub_meths};
      else
        return R{r.str, r.sign};
    };
  }
}

// The cells through which the typers reach each other, set once every
// module they name is started.
void connect_typers() {
  Typecore::forward_refs& h = Typecore::hooks;
  h.type_module = [](Env::env env, Kset::t* set, const Parsetree::module_expr* m) {
    return Typemod::type_module_expression(nullptr, env, set, m);
  };
  h.translate_simple_type = Typetexp::translate_simple_type;
  h.translate_type_scheme = Typetexp::translate_type_scheme;
  h.translate_runtime_type = Typetexp::translate_runtime_type;
  h.translate_type_delayed = Typetexp::translate_type_delayed;
  h.reset_type_variables = Typetexp::reset_type_variables;
  h.save_type_variables = save_type_variables;
  h.restore_type_variables = restore_type_variables;
  h.variant_tags = [](const Location::t& loc, const std::string& l1, const std::string& l2) {
    Typetexp::error e(Typetexp::error::Tag::Variant_tags);
    e.name = l1;
    e.name2 = l2;
    throw Typetexp::Error(loc, std::move(e));
  };
  h.unbound_type_constructor = [](const Location::t& loc, const Longident::t* lid) {
    Typetexp::error e(Typetexp::error::Tag::Unbound_type_constructor);
    e.lid = lid;
    throw Typetexp::Error(loc, std::move(e));
  };
  set_object_typer(h);
  h.check_partial = Parmatch::check_partial;
  h.check_unused = Parmatch::check_unused;
  h.variant_pressure = Parmatch::variant_pressure;
  h.print_unification_error = [](Format::formatter& ppf, const Ctype::trace& tr,
                                 const std::function<void(Format::formatter&)>& txt1,
                                 const std::function<void(Format::formatter&)>& txt2) {
    Printtyp::print_unification_error(true, tr, txt1, ppf, txt2);
  };

  Typemod::typers.structure_item = type_expression_item;
  Typemod::typers.reset_delayed_checks = Typecore::reset_delayed_checks;
  Typemod::typers.run_delayed_checks = Typecore::run_delayed_checks;

  Typemod::includemod.modtypes = [](Env::env env, const Types::module_type* m1, const Types::module_type* m2) {
    return wrap_inclusion([&] { return Includemod::modtypes_included(env, m1, m2); });
  };
  Typemod::includemod.type_declarations = [](Env::env env, Ident::t* id, const Types::type_declaration* d1,
                                              const Types::type_declaration* d2) {
    wrap_inclusion([&] { Includemod::type_declarations_included_identity(env, id, d1, d2); });
  };
  // A re-exported definition is checked against the one it re-exports.
  Typedecl::check_type_declaration_inclusion = Includecore::check_type_declaration_inclusion;
  Typemod::includemod.compunit = Includemod::check_unit_against_interface;
  Typemod::includemod.print_errors = print_inclusion_errors;
}

}  // namespace

void init_modules() {
  Ident::init();
  Btype::init();
  Subst::init();
  Predef::init();
  Env::init();
  Ctype::init();
  // Gdebug's cells exist from the start; Oprint fills its cells, then
  // Printtyp connects Gdebug's printers.
  Oprint::init();
  Printtyp::init();
  // The algebra's operations that printing reaches through its hook.
  Printtyp::algebra = {
      [](Types::type_expr* t) { Ctype::normalize_type_graph(Env::empty_env, t); },
      Ctype::fresh_head_copy, Ctype::occurs_in};
  // Module inclusion fills the environment's hook for functor applications
  // in long identifiers.
  Includemod::init();
  Gtype::init();
  Kset::init();
  // The fixed patterns of the match analyses (one identifier, "+").
  Parmatch::init();
  // The dummy-class path and the generic option type of the class typer.
  Typeclass::init();
  // Last: the typers' cross-module hooks (no identifiers are made here).
  connect_typers();
}

}  // namespace Typing
