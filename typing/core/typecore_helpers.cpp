// Small services of expression typing: the module's cells and forward
// references, node builders, the delayed-check list, the non-expansiveness
// test of the value restriction, the option helpers used by optional
// arguments, the labels of record and function types, the approximation of
// annotations, the checks of polymorphic annotations and discarded results,
// and the unification of an expression's type with an expected type.
//
// The delayed checks run once per unit under an undo-log snapshot: whatever
// they unify is rolled back, so the checks see the unit's final types and
// leave them as they were.
#include <algorithm>

#include "parsing/location.h"
#include "typing/types/btype.h"
#include "typing/types/etype.h"
#include "typing/types/predef.h"
#include "typing/core/stypes.h"
#include "typing/core/typecore.h"
#include "utils/clflags.h"
#include "utils/misc.h"

namespace Typecore {

// Storage shared by the module's functions. In this part, its delayed_checks list links
// registration, running and resetting of the delayed checks.
state cells;

namespace {

// Does not return, so the hooks below that call it need no result of their declared type after the
// call.
[[noreturn]] void unsupported(const Location::t& loc, const char* what) {
  error e{error_tag::Unsupported_form};
  e.s = what;
  raise(loc, e);
}

}  // namespace

// The hooks that stand for syntax needing another module raise Unsupported_form at the location of
// that syntax. The unused-case and variant hooks do nothing, so typing can call them before
// anything is installed in their place.
forward_refs default_hooks() {
  forward_refs h;
  h.type_module = [](Env::env, Kset::t*, const Parsetree::module_expr* m) -> const Typedtree::module_expr* {
    unsupported(m->pmod_loc, "Local modules");
  };
  h.translate_simple_type = [](Env::env, bool, const Parsetree::core_type* t) -> type_expr* {
    unsupported(t->ptyp_loc, "Type annotations");
  };
  h.translate_type_scheme = [](Env::env, const Parsetree::core_type* t) -> type_expr* {
    unsupported(t->ptyp_loc, "Type annotations");
  };
  h.translate_runtime_type = [](const auto&, Env::env, const Parsetree::core_type* t) -> type_expr* {
    unsupported(t->ptyp_loc, "Type annotations");
  };
  h.translate_type_delayed = [](Env::env, const Parsetree::core_type* t)
      -> std::pair<type_expr*, std::function<void()>> { unsupported(t->ptyp_loc, "Type annotations"); };
  h.reset_type_variables = [] {};
  // The saved state is the current global level with a null pointer. Restoring reads back the
  // level and ignores the pointer, so the two defaults work as a pair.
  h.save_type_variables = [] { return std::pair<int, const void*>{Ctype::global_level, nullptr}; };
  h.restore_type_variables = [](std::pair<int, const void*> c) { Ctype::global_level = c.first; };
  h.variant_tags = [](const Location::t&, const std::string& l1, const std::string& l2) {
    throw Ctype::Tags(l1, l2);
  };
  h.unbound_type_constructor = [](const Location::t& loc, const Longident::t* lid) {
    error e{error_tag::Unbound_constructor};
    e.lid = lid;
    raise(loc, e);
  };
  // Answers Partial without looking at the cases, so no matching is claimed to be exhaustive on
  // the strength of this default.
  h.check_partial = [](Parsetree::src_loc, const Typedtree::case_list&) {
    return Typedtree::partial::Partial;
  };
  h.check_unused = [](Env::env, const Typedtree::case_list&) {};
  h.variant_pressure = [](Env::env, const std::vector<const Typedtree::pattern*>&) {};
  return h;
}

// Filled by a function call during dynamic initialisation. A static initialiser in another
// translation unit has no guaranteed order relative to this one and must not rely on the hooks
// being set.
forward_refs hooks = default_hooks();

// ---------------------------------------------------------------------------
// Annotations of the built nodes.

void record_pattern_annotation_now(const Typedtree::pattern* p) { Stypes::record_annotation(Stypes::Ti_pat(p)); }

void record_expression_annotation_now(const Typedtree::expression* e) {
  Stypes::record_annotation(Stypes::Ti_expr(e));
}

namespace {

// Whether the constructor head R cannot expand: a predefined type, or a
// declaration without a manifest (an unknown path is left to the expansion).
bool is_rigid_constructor_head(Env::env env, type_expr* r) {
  // Tested first, so a predefined type is answered without an environment lookup.
  if (Ctype::is_predefined_type_path(r->desc->path())) return true;
  try {
    return !Env::find_type_by_path(r->desc->path(), env)->type_manifest;
  } catch (const Not_found&) {
    return false;
  }
}

}  // namespace

// R must already be a representative, since its desc is read without following links. A rigid
// constructor is returned as it is, which saves the general expansion for types such as int that
// have nothing to expand.
type_expr* expand_other_head(Env::env env, type_expr* r) {
  if (r->desc->tag() == desc_tag::Tconstr && is_rigid_constructor_head(env, r)) return r;
  return Ctype::expand_head_abbrevs(env, r);
}

// Prints and returns: a warning does not interrupt typing, unlike raise.
void warn(const Location::t& loc, const Warnings::t& w) {
  Location::print_warning(loc, Format::err_formatter(), w);
}

// ---------------------------------------------------------------------------
// Delayed checks.

void reset_delayed_checks() { cells.delayed_checks.clear(); }

// Appends at the back, which gives the oldest-first order when the list is run.
void add_delayed_check(std::function<void()> f) { cells.delayed_checks.push_back(std::move(f)); }

void run_delayed_checks() {
  // One snapshot covers the whole run: what an early check unifies is still visible to the later
  // ones, and everything is undone together after the last.
  Btype::snapshot snap = Btype::take_snapshot();
  // Oldest first; a check that registers a new one sees it dropped with the
  // list, as the list is taken before the checks run.
  std::deque<std::function<void()>> checks = std::move(cells.delayed_checks);
  // A moved-from deque is valid but its contents are unspecified, so it is emptied explicitly
  // before the checks can add to it.
  cells.delayed_checks.clear();
  for (auto& f : checks) f();
  // Checks registered during the loop went into the cell and not into the local list being
  // iterated, so the iteration stayed valid. They are discarded here without being run.
  cells.delayed_checks.clear();
  Btype::backtrack(snap);
}

// ---------------------------------------------------------------------------
// Non-expansiveness.

namespace {

using Typedtree::expression_tag;

// An empty list passes, so a constant constructor such as None is non-expansive.
bool all_nonexpansive(const Typedtree::node_list<const Typedtree::expression*>& l) {
  return std::all_of(l.begin(), l.end(), is_nonexpansive_expression);
}

// A mutable field makes the record expansive even when its value is a constant: a generalised
// mutable cell could be written at one type and read at another. The optional expression d.e1 must
// pass too, and null does.
bool record_is_nonexpansive(const Typedtree::expression_desc& d) {
  for (const auto& [lbl, e] : d.fields)
    if (lbl->lbl_mut == Asttypes::mutable_flag::Mutable || !is_nonexpansive_expression(e))
      return false;
  return is_nonexpansive_option(d.e1);
}

// A null first argument marks an omitted one, so the application waits for it and runs no function
// body yet. It is then non-expansive if the function and the arguments already given are. With the
// first argument present, or no arguments, the answer is false.
bool application_is_nonexpansive(const Typedtree::expression_desc& d) {
  if (d.args.empty() || d.args.front().first) return false;
  if (!is_nonexpansive_expression(d.e1)) return false;
  for (const auto& [a, _] : d.args)
    if (a && !is_nonexpansive_expression(a)) return false;
  return true;
}

}  // namespace

namespace {

// Decides from the node's form alone, asking about subexpressions through the memoised test. A
// wrong true would let an unsound type be generalised, while a wrong false merely keeps it weak,
// so unlisted forms answer false.
bool compute_nonexpansive(const Typedtree::expression* e) {
  const Typedtree::expression_desc& d = e->exp_desc;
  switch (d.tag) {
    case expression_tag::Texp_ident:
    case expression_tag::Texp_constant:
    case expression_tag::Texp_function:
    case expression_tag::Texp_generic:
      return true;
    // Both the bound expressions and the body must pass, as evaluating the let evaluates them all.
    case expression_tag::Texp_let:
      for (const auto& [p, b] : d.cases)
        if (!is_nonexpansive_expression(b)) return false;
      return is_nonexpansive_expression(d.e1);
    case expression_tag::Texp_apply:
      return application_is_nonexpansive(d);
    case expression_tag::Texp_tuple:
    case expression_tag::Texp_construct:
      return all_nonexpansive(d.exprs);
    case expression_tag::Texp_variant:
      return is_nonexpansive_option(d.e1);
    case expression_tag::Texp_record:
      return record_is_nonexpansive(d);
    case expression_tag::Texp_field:
    case expression_tag::Texp_lazy:
      return is_nonexpansive_expression(d.e1);
    // Arrays are mutable, so one with elements is expansive whatever they are. An empty array has
    // no cell to write and can be generalised.
    case expression_tag::Texp_array:
      return d.exprs.empty();
    // The condition is not examined, since its value does not become part of the result. A missing
    // else branch is null and passes.
    case expression_tag::Texp_ifthenelse:
      return is_nonexpansive_expression(d.e2) && is_nonexpansive_option(d.e3);
    // As with a condition, the first expression's value is dropped, so the second alone decides.
    case expression_tag::Texp_sequence:
      return is_nonexpansive_expression(d.e2);
    // A class that still expects parameters yields a function here and builds no object yet. With
    // arity 0 the object is created at once, which is expansive.
    case expression_tag::Texp_new:
      return Ctype::class_type_arity(d.rare->cls->cty_type) > 0;
    default:
      return false;
  }
}

}  // namespace

// The answer is kept in the node: negative means not computed, then 0 or 1. Nested lets ask about
// the same subexpressions repeatedly, and this avoids walking them again. The node must be
// complete at the first query, because later changes to it would not alter the stored answer.
bool is_nonexpansive_expression(const Typedtree::expression* e) {
  if (e->exp_nonexpansive < 0) e->exp_nonexpansive = compute_nonexpansive(e) ? 1 : 0;
  return e->exp_nonexpansive != 0;
}

bool is_nonexpansive_option(const Typedtree::expression* e) {
  return !e || is_nonexpansive_expression(e);
}

// ---------------------------------------------------------------------------
// Options.

type_expr* option_type(type_expr* t) {
  return Ctype::new_type(Tconstr(Predef::option_path, {t}, new_memo_cell()));
}

namespace {

// Looks in the initial environment and not the current one, so a program that defines its own None
// or Some does not change what optional arguments are built from.
const constructor_description* initial_constructor(const char* name) {
  return Env::lookup_constructor_by_longident(Longident::Lident(name), Env::initial_env);
}

}  // namespace

// T becomes the node's type unchanged, so the caller passes the whole option type, whereas
// option_some_expression wraps its argument's type itself.
const Typedtree::expression* option_none_expression(type_expr* t, Parsetree::src_loc loc) {
  Typedtree::expression_desc d = edesc(expression_tag::Texp_construct);
  d.cstr = initial_constructor("None");
  return make_expression(std::move(d), loc, t, Env::initial_env);
}

const Typedtree::expression* option_some_expression(const Typedtree::expression* e) {
  Typedtree::expression_desc d = edesc(expression_tag::Texp_construct);
  d.cstr = initial_constructor("Some");
  d.exprs = {e};
  return make_expression(std::move(d), e->exp_loc, option_type(e->exp_type), e->exp_env);
}

// The caller must know that T expands to an option: for int option the result is int, and any
// other head is an internal error, not a user one.
type_expr* option_argument_type(Env::env env, type_expr* t) {
  type_expr* h = expand_head(env, t);
  const type_desc* d = h->desc;
  if (d->tag() != desc_tag::Tconstr || d->args().size() != 1 || !Path::equal(d->path(), Predef::option_path))
    throw Assert_failure("typing/typecore.ml", 128, 8);
  return d->args().front();
}

// ---------------------------------------------------------------------------
// Labels of record and function types.

std::vector<std::string> record_label_names(Env::env env, type_expr* t) {
  // Follows abbreviations until a record declaration is found. With t = u and u = {a; b}, the
  // first turn finds t abstract with a manifest and expands it, and the second returns a, b in
  // declaration order.
  for (;;) {
    type_expr* r = Btype::representative(t);
    if (r->desc->tag() != desc_tag::Tconstr) throw Assert_failure("typing/typecore.ml", 143, 9);
    const type_declaration* decl = Env::find_type_by_path(r->desc->path(), env);
    if (decl->type_kind.tag == type_kind_tag::Type_record) {
      std::vector<std::string> names;
      for (const label_decl& l : decl->type_kind.labels) names.push_back(l.name);
      return names;
    }
    // Only an abstract declaration with a manifest leaves something to expand; stopping on the
    // rest keeps the loop from repeating on the same type.
    if (decl->type_kind.tag != type_kind_tag::Type_abstract || !decl->type_manifest)
      throw Assert_failure("typing/typecore.ml", 140, 9);
    t = expand_head(env, r);
  }
}

std::pair<std::vector<std::string>, bool> function_type_labels(Env::env env, type_expr* t) {
  std::vector<std::string> labels;
  bool ends_in_var = for_each_function_label(env, t, [&](const std::string& l) { labels.push_back(l); });
  return {std::move(labels), ends_in_var};
}

// ---------------------------------------------------------------------------
// Approximation of a type expression.

type_expr* approximate_type_expression(Env::env env, const Parsetree::core_type* t) {
  using Tag = Parsetree::core_type_desc::Tag;
  const Parsetree::core_type_desc* d = t->ptyp_desc;
  switch (d->tag) {
    case Tag::Ptyp_arrow: {
      const auto& a = Parsetree::as<Parsetree::Ptyp_arrow>(d);
      // The argument's own annotation is not read; a fresh variable stands for it. An optional
      // label still needs the option around it, so ?x:int -> bool becomes ?x:'a option -> bool.
      type_expr* arg = Btype::label_is_optional(a.lbl) ? option_type(fresh_variable()) : fresh_variable();
      return Ctype::new_type(Tarrow(a.lbl, arg, approximate_type_expression(env, a.res), Cok()));
    }
    case Tag::Ptyp_tuple: {
      type_list l;
      for (const Parsetree::core_type* c : Parsetree::as<Parsetree::Ptyp_tuple>(d).tys)
        l.push_back(approximate_type_expression(env, c));
      return Ctype::new_type(Ttuple(std::move(l)));
    }
    case Tag::Ptyp_constr: {
      const auto& c = Parsetree::as<Parsetree::Ptyp_constr>(d);
      try {
        auto [path, decl] = Env::lookup_type_by_longident(c.lid, env);
        // A wrong number of arguments gives a fresh variable and no error, as does an unknown name
        // below. The approximation may lose detail but does not reject the annotation.
        if (static_cast<int>(c.args.size()) != decl->type_arity) return fresh_variable();
        type_list args;
        for (const Parsetree::core_type* a : c.args) args.push_back(approximate_type_expression(env, a));
        return Ctype::new_constructor_type(path, std::move(args));
      } catch (const Not_found&) {
        return fresh_variable();
      }
    }
    default:
      return fresh_variable();
  }
}

// ---------------------------------------------------------------------------
// Polymorphic annotations.

void check_universal_variables(Env::env env, const std::string& kind, const Typedtree::expression* e,
                               type_expr* expected, const type_list& vars0) {
  // Works on a copy, so the expansion below leaves the caller's list as it was.
  type_list vars = vars0;
  for (int pass = 0; pass < 2; ++pass)
    for (type_expr*& v : vars) v = expand_head(env, v);
  type_list kept;
  for (type_expr* v : vars) {
    type_expr* r = Btype::representative(v);
    // Generalising must come before the level test. A variable that was unified with a type is no
    // longer a Tvar, and one that escaped to an outer scope stays below the generalised level;
    // both are left out of kept.
    Ctype::generalize_type_simple(r);
    if (r->desc->tag() != desc_tag::Tvar || r->level != Btype::generalised_level) continue;
    // Logged before the descriptor is overwritten, so that backtracking can restore the variable.
    Btype::log_type_change(r);
    r->desc = Tunivar();
    kept.push_back(r);
  }
  // Comparing counts also catches two variables unified with each other: the first visit turns
  // their shared node into a Tunivar, the second then fails the Tvar test, and kept has 1 of 2.
  if (kept.size() == vars.size()) return;
  type_expr* p = Btype::new_generic_type(Tpoly(Btype::representative(e->exp_type), kept));
  type_expr* x = Btype::representative(expected);
  error err{error_tag::Less_general};
  err.s = kind;
  err.tr = {{p, p}, {x, x}};
  raise(e->exp_loc, err);
}

// ---------------------------------------------------------------------------
// Discarded results.

void check_application_result(Env::env env, bool statement, const Typedtree::expression* e) {
  // Expanded first, so an abbreviation of unit or of a function type is judged by what it stands
  // for.
  type_expr* h = expand_head(env, e->exp_type);
  switch (h->desc->tag()) {
    case desc_tag::Tarrow:
      // A function left unapplied is reported whether or not the expression is a statement; the
      // non-unit warning further down depends on STATEMENT.
      return warn(e->exp_loc, Warnings::t(Warnings::t::kind::Partial_application));
    case desc_tag::Tvar:
      // An undetermined type may still turn out to be unit, so nothing is reported.
      return;
    case desc_tag::Tconstr:
      if (Path::equal(h->desc->path(), Predef::unit_path)) return;
      break;
    default:
      break;
  }
  if (statement) warn(e->exp_loc, Warnings::t(Warnings::t::kind::Statement_type));
}

// ---------------------------------------------------------------------------
// Unification with an expected type.

void unify_expression_type(Env::env env, const Typedtree::expression* e, type_expr* expected) {
  // A negative FIRST selects ordinary unification in the overload below.
  unify_expression_type(env, e, expected, -1);
}

void unify_expression_type(Env::env env, const Typedtree::expression* e, type_expr* expected,
                           int first) {
  type_expr* r = Btype::representative(e->exp_type);
  // An overloaded type that already compares equal to the expected one is accepted without
  // unification.
  if (r->desc->tag() == desc_tag::Toverload && Etype::compare_types(r, expected) == 0) return;
  try {
    if (first < 0)
      unify_types(env, r, expected);
    else
      Ctype::unify_fresh_instance(env, r, expected, first);
  } catch (const Ctype::Unify& u) {
    // The unifier's trace is kept, and the error is placed at the expression whose type did not
    // fit.
    error err{error_tag::Expr_type_clash};
    err.tr = u.tr;
    raise(e->exp_loc, err);
  } catch (const Ctype::Tags& t) {
    // The hook receives the two clashing tags and is expected to raise. If it returns, the rethrow
    // keeps the failure from being taken for success.
    hooks.variant_tags(e->exp_loc, t.l1, t.l2);
    throw;
  }
}

}  // namespace Typecore
