// Structures and module expressions.
//
// A structure is typed item by item; each item yields its typed items and
// its signature items, and the rest of the structure is typed in the
// environment the item produced. Inside a recursive module definition an
// anchor (the path the structure will have) enriches the types declared in it
// so that they stay equal to their later names. Functor application
// substitutes the argument's path in the result type when the argument is a
// path, and otherwise asks for a supertype of the result that does not
// mention the parameter. The inclusion checks of recursive modules unroll
// the recursive identifiers once per binding, each pass binding fresh copies
// equal to the previous pass's, so that checking manifest types cannot loop.
#include "typing/modules/typemod.h"

#include <limits>
#include <unordered_map>
#include <utility>

#include "typing/types/arena.h"
#include "typing/types/btype.h"
#include "typing/types/ctype.h"
#include "typing/types/mtype.h"
#include "typing/core/stypes.h"
#include "typing/types/subst.h"
#include "typing/classes/typeclass.h"
#include "typing/core/typedecl.h"
#include "typing/core/typetexp.h"
#include "utils/clflags.h"
#include "utils/misc.h"

namespace Typemod {

// Callables installed from outside this code. An empty includemod.modtypes turns the inclusion
// tests below into no-ops that yield Tcoerce_none, whereas an empty typers.structure_item is a
// fatal error, since nothing here can type an expression in its place.
inclusion_checker includemod;
item_typers typers;

namespace {

using namespace Parsetree;
using Types::module_type;
using Types::signature;
using Types::signature_item;
using Types::type_declaration;
using Types::modtype_declaration;
using Types::value_description;
namespace TT = Typedtree;

[[noreturn]] void fail(const Location::t& loc, error e) { throw Error(loc, std::move(e)); }

// Reads the stamp counter afresh at each call, so the definition level moves past the identifiers
// created by the items typed before.
void reset_levels() { Ctype::init_definition_level(Ident::stamp_counter()); }

// Returns the coercion from m1 to m2. A mismatch arrives as Inclusion_failure and leaves as a
// located Not_included error that keeps the checker's list of errors; other exceptions pass
// through untouched.
const module_coercion* check_inclusion(Env::env env, const Location::t& loc, const module_type* m1,
                                       const module_type* m2) {
  if (!includemod.modtypes) return Typedtree::Tcoerce_none();
  try {
    return includemod.modtypes(env, m1, m2);
  } catch (const Inclusion_failure& f) {
    error e(error::Tag::Not_included);
    e.errors = f.errors;
    fail(loc, std::move(e));
  }
}

TT::structure_item* new_item(TT::structure_item_tag tag) {
  auto* it = ::Arena::make<TT::structure_item>();
  it->tag = tag;
  return it;
}

const TT::module_expr* make_module(TT::module_expr_desc d, const Location::t& loc, const module_type* mty,
                                   Env::env env) {
  return ::Arena::make<TT::module_expr>(std::move(d), loc, mty, env);
}

// With anchor A and name B the result is A.B. A null anchor stays null, so whatever is nested in a
// structure without a known path has none either.
const Path::t* sub_module_anchor(const std::string& name, const Path::t* anchor) {
  return anchor ? Path::Pdot(anchor, name, -1) : nullptr;
}

std::vector<Typedecl::syntax_decl> group_of(const list<type_binding>& decls) {
  std::vector<Typedecl::syntax_decl> g;
  for (const type_binding& b : decls) g.emplace_back(b.name, b.decl);
  return g;
}

// Leading row names are marked Trec_not, the first ordinary declaration Trec_first and the rest
// Trec_next. One row name followed by t and u thus gives Trec_not, Trec_first, Trec_next. The
// split relies on the row names standing at the front of the group.
void push_type_items(signature& out, const Typedecl::decl_list& decls) {
  std::size_t i = 0;
  for (; i < decls.size() && Btype::is_row_name(Ident::get_name(decls[i].first)); i++)
    out.push_back(Tsig_type(decls[i].first, decls[i].second, rec_status::Trec_not));
  for (std::size_t k = i; k < decls.size(); k++)
    out.push_back(Tsig_type(decls[k].first, decls[k].second, k == i ? rec_status::Trec_first : rec_status::Trec_next));
}

// ---------------------------------------------------------------------------
// Recursive modules.

struct rec_binding {
  Ident::t* id;
  // The translated signature written in the source. It is what the rest of the structure sees for
  // this identifier.
  const module_type* declared;
  const TT::module_expr* mod;
  // The type found for the body, after enrichment by the anchor, so it can differ from
  // mod->mod_type.
  const module_type* actual;
};

// Checks each body's type against its declared signature in an environment that holds the unrolled
// copies. For A and B the first pass binds A1 and B1, the second binds A2 and B2 with types that
// mention A1 and B1, and the final comparison maps A to A2 and B to B2.
std::vector<std::pair<Ident::t*, const TT::module_expr*>> check_recursive_module_inclusion(
    Env::env env, const std::vector<rec_binding>& bindings) {
  Subst::t s = Subst::identity;
  bool first = true;
  // One pass per binding, each adding one copy per binding: three modules give nine fresh
  // identifiers. With no bindings the loop is skipped and the result is empty.
  for (std::size_t count = bindings.size(); count > 0; count--) {
    // Collected apart from s so that each type bound in this pass refers to the copies of the
    // previous pass. Updating s in place would make later bindings of a pass mention copies made
    // earlier in the same pass.
    Subst::t next = Subst::identity;
    for (const rec_binding& b : bindings) {
      Ident::t* fresh = Ident::with_fresh_stamp(b.id);
      // The first pass has no earlier copy to be equal to, so it binds the actual type as it is.
      // Later passes strengthen with the previous copy's path, which makes the abstract types of
      // A2 equal to those of A1.
      const module_type* mty = first ? b.actual
                                     : Mtype::strengthen_module_type(env, Subst::modtype(s, b.actual),
                                                                     Subst::module_path(s, Path::Pident(b.id)));
      env = Env::add_module_by_ident(fresh, mty, env);
      next = Subst::add_module_path(b.id, Path::Pident(fresh), next);
    }
    s = next;
    first = false;
  }
  std::vector<std::pair<Ident::t*, const TT::module_expr*>> r;
  for (const rec_binding& b : bindings) {
    const module_type* declared = Subst::modtype(s, b.declared);
    // Strengthened under the binding's own identifier before the substitution runs, so the paths
    // this adds are renamed with the others: A.t ends as A2.t, the same name the declared side
    // uses.
    const module_type* actual = Subst::modtype(
        s, Mtype::strengthen_module_type(env, b.actual, Path::Pident(b.id)));
    const module_coercion* c = check_inclusion(env, b.mod->mod_loc, actual, declared);
    TT::module_expr_desc d{TT::module_expr_tag::Tmod_constraint};
    d.body = b.mod;
    // The typed tree keeps the declared type under the original identifiers. The substituted
    // versions serve the comparison alone, and the copies must not show in the result's type.
    d.mty = b.declared;
    d.coercion = c;
    r.emplace_back(b.id, make_module(std::move(d), b.mod->mod_loc, b.declared, env));
  }
  return r;
}

// State for typing one structure. Each item method takes the environment before its item and
// returns the one for the next, appending to items and sg on the way. The environment may hold
// enriched types while sg keeps the plain ones.
struct structure_typer {
  // Null when the structure has no known path; enrichment is then skipped.
  const Path::t* anchor;
  Kset::t* set;  // the instance set of the enclosing top-level structure
  // Filled by the uniqueness checks as items are met. Classes and class types are entered among
  // the types, because each also defines type names.
  name_sets names;
  TT::structure items;
  signature sg;

  // Makes the types declared in m equal to their names under anchor.name; without an anchor m is
  // returned unchanged.
  const module_type* enrich(Env::env env, const std::string& name, const module_type* m) {
    if (!anchor) return m;
    return Mtype::enrich_module_type(env, Path::Pdot(anchor, name, -1), m);
  }

  // Names are checked before translation, so a name repeated within the group or earlier in the
  // structure is reported before any other fault in the declarations.
  Env::env type_types(Env::env env, const Location::t& loc, const Pstr_type& t) {
    for (const type_binding& b : t.decls) check_unique_name("type", loc, names.types, b.name);
    auto [decls, env1] = Typedecl::translate_type_declarations(env, group_of(t.decls));
    TT::structure_item* it = new_item(TT::structure_item_tag::Tstr_type);
    it->types = decls;
    it->env = env;
    items.push_back(it);
    push_type_items(sg, decls);
    if (!anchor) return env1;
    // Starts again from the environment before the group, not from env1, which already holds the
    // plain declarations. The same identifiers are entered, so the items and signature pushed
    // above still refer to them.
    Env::env env2 = env;
    for (const auto& [id, d] : decls)
      env2 = Env::add_type_by_ident(id, Mtype::enrich_type_declaration(env, Path::Pdot(anchor, Ident::get_name(id), -1), d), env2);
    return env2;
  }

  // Works in two rounds: the declared signatures of all the modules are translated first, then the
  // bodies are typed in the environment that binds them, so each body can refer to any module of
  // the group whatever the order.
  Env::env type_recmodules(Env::env env, const Location::t& loc, const Pstr_recmodule& r) {
    std::vector<std::pair<std::string, const Parsetree::module_type*>> decls;
    for (const rec_module_binding& b : r.bindings) {
      check_unique_name("module", loc, names.modules, b.name);
      decls.emplace_back(b.name, b.mty);
    }
    auto [declared, env2] = translate_recursive_module_types(loc, env, decls);
    std::vector<rec_binding> bindings;
    // The index pairs declared[i] with r.bindings[i], so the translation must return one entry per
    // binding in source order.
    for (std::size_t i = 0; i < declared.size(); i++) {
      // Inside its own body a recursive module is known by its identifier, which therefore serves
      // as the anchor instead of the path built from the enclosing one.
      const TT::module_expr* m = type_module_expression(Path::Pident(declared[i].first), env2, set, r.bindings[i].mod);
      bindings.push_back({declared[i].first, declared[i].second, m, enrich(env2, r.bindings[i].name, m->mod_type)});
    }
    TT::structure_item* it = new_item(TT::structure_item_tag::Tstr_recmodule);
    it->recmodules = check_recursive_module_inclusion(env2, bindings);
    items.push_back(it);
    // The signature exposes the declared types and not the inferred ones, matching what env2
    // already gives to the items that follow.
    for (std::size_t k = 0; k < declared.size(); k++)
      sg.push_back(Tsig_module(declared[k].first, declared[k].second,
                               k == 0 ? rec_status::Trec_first : rec_status::Trec_next));
    return env2;
  }

  // The included module has no name of its own, hence the null anchor while typing it. Its
  // components then become components of this structure.
  Env::env type_include(Env::env env, const Location::t& loc, const Pstr_include& i) {
    const TT::module_expr* m = type_module_expression(nullptr, env, set, i.mod);
    // One copy of the signature feeds the name checks, the typed item, sg and the environment.
    // They must all use this same s, or the identifiers in the typed tree would not match those
    // bound for later items.
    signature s = Subst::apply_to_signature(Subst::identity, expect_structure(env, i.mod->pmod_loc, m->mod_type));
    for (const signature_item& item : s) check_included_item_name(names, loc, item);
    TT::structure_item* it = new_item(TT::structure_item_tag::Tstr_include);
    it->mod = m;
    it->included = bound_value_identifiers(s);
    items.push_back(it);
    sg.insert(sg.end(), s.begin(), s.end());
    return Env::add_signature(s, env);
  }

  // The items every class group adds, class definitions or class type
  // declarations alike: the class types, the object abbreviations and the
  // hash abbreviations, and the group's part of the signature.
  template <class Body>
  void add_class_type_items(const std::vector<Typeclass::class_result<Body>>& rs) {
    TT::structure_item* cltys = new_item(TT::structure_item_tag::Tstr_cltype);
    TT::structure_item* objs = new_item(TT::structure_item_tag::Tstr_type);
    TT::structure_item* hashes = new_item(TT::structure_item_tag::Tstr_type);
    for (const Typeclass::class_result<Body>& r : rs) {
      cltys->cltypes.emplace_back(r.clty_id, r.clty_decl);
      objs->types.emplace_back(r.obj_id, r.obj_abbr);
      hashes->types.emplace_back(r.hash_id, r.hash_abbr);
    }
    // A group adds exactly these three typed items whatever its size; for class definitions they
    // follow the Tstr_class item pushed by the caller.
    items.insert(items.end(), {cltys, objs, hashes});
    signature s = Typeclass::class_signature_items(rs);
    sg.insert(sg.end(), s.begin(), s.end());
  }

  Env::env type_classes(Env::env env, const Location::t& loc, const Pstr_class& c) {
    for (const auto* ci : c.decls) check_unique_name("type", loc, names.types, ci->pci_name);
    auto [rs, env2] = Typeclass::type_class_definitions(env, c.decls);
    TT::structure_item* cls = new_item(TT::structure_item_tag::Tstr_class);
    for (const Typeclass::definition_result& r : rs) {
      // Whether a class is virtual is read from the typed declaration: one without a type for its
      // "new" cannot be instantiated.
      Asttypes::virtual_flag v = r.cl_decl->cty_new ? Asttypes::virtual_flag::Concrete : Asttypes::virtual_flag::Virtual;
      cls->classes.push_back({r.cl_id, r.arity, r.pub_meths, r.body, v});
    }
    items.push_back(cls);
    add_class_type_items(rs);
    return env2;
  }

  Env::env type_class_types(Env::env env, const Location::t& loc, const Pstr_class_type& c) {
    for (const auto* ci : c.decls) check_unique_name("type", loc, names.types, ci->pci_name);
    auto [rs, env2] = Typeclass::type_class_type_declarations(env, c.decls);
    add_class_type_items(rs);
    return env2;
  }

  // Delegates an item to the installed typer and appends the typed items and signature items it
  // returns, so it keeps the same contract as the other item methods.
  Env::env type_by_hook(Env::env env, const Parsetree::structure_item* item) {
    using Tag = structure_item_desc::Tag;
    const structure_item_desc* d = item->pstr_desc;
    if (d->tag == Tag::Pstr_class)
      for (const auto* c : as<Pstr_class>(d).decls) check_unique_name("type", item->pstr_loc, names.types, c->pci_name);
    if (d->tag == Tag::Pstr_class_type)
      for (const auto* c : as<Pstr_class_type>(d).decls)
        check_unique_name("type", item->pstr_loc, names.types, c->pci_name);
    // Type variables named in one value definition must not be shared with the next, so 'a in two
    // successive definitions stands for two unrelated variables.
    if (d->tag == Tag::Pstr_value) Typetexp::reset_type_variables();
    if (!typers.structure_item)
      Misc::fatal_error("Typemod.type_structure_items: expression and class typing are not available");
    auto [titems, s, env2] = typers.structure_item(env, set, item);
    items.insert(items.end(), titems.begin(), titems.end());
    sg.insert(sg.end(), s.begin(), s.end());
    return env2;
  }

  // Types one item and returns the environment for the next. An item that fails leaves by
  // exception, so the structure being built is then abandoned.
  Env::env type_item(Env::env env, const Parsetree::structure_item* item) {
    using Tag = structure_item_desc::Tag;
    const structure_item_desc* d = item->pstr_desc;
    // The items of expressions, most of ordinary code, need no converted span.
    if (d->tag == Tag::Pstr_eval || d->tag == Tag::Pstr_value || d->tag == Tag::Pstr_genprimitive)
      return type_by_hook(env, item);
    const Location::t loc = item->pstr_loc;
    switch (d->tag) {
      case Tag::Pstr_eval:
      case Tag::Pstr_value:
      case Tag::Pstr_genprimitive: break;  // typed above
      case Tag::Pstr_class: return type_classes(env, loc, as<Pstr_class>(d));
      case Tag::Pstr_class_type: return type_class_types(env, loc, as<Pstr_class_type>(d));
      // No uniqueness check here: a structure may define the same value name again, and the later
      // one hides the earlier. The same holds for exceptions.
      case Tag::Pstr_primitive: {
        const auto& p = as<Pstr_primitive>(d);
        value_description* desc = Typedecl::translate_value_declaration(env, p.val);
        auto [id, env2] = Env::enter_value_by_name(p.name, desc, env);
        TT::structure_item* it = new_item(TT::structure_item_tag::Tstr_primitive);
        it->id = id;
        it->val = desc;
        items.push_back(it);
        sg.push_back(Tsig_value(id, desc));
        return env2;
      }
      case Tag::Pstr_type: return type_types(env, loc, as<Pstr_type>(d));
      case Tag::Pstr_exception: {
        const auto& e = as<Pstr_exception>(d);
        auto* decl = ::Arena::make<Types::exception_declaration>(Typedecl::translate_exception(env, e.args));
        auto [id, env2] = Env::enter_exception_by_name(e.name, decl, env);
        TT::structure_item* it = new_item(TT::structure_item_tag::Tstr_exception);
        it->id = id;
        it->exn = decl;
        items.push_back(it);
        sg.push_back(Tsig_exception(id, decl));
        return env2;
      }
      case Tag::Pstr_exn_rebind: {
        const auto& e = as<Pstr_exn_rebind>(d);
        // For "exception E = M.F" the typed item keeps the path M.F, while the signature shows E
        // as an ordinary exception with the same arguments.
        auto [path, args] = Typedecl::translate_exception_rebind(env, loc, e.lid);
        auto* decl = ::Arena::make<Types::exception_declaration>(args);
        auto [id, env2] = Env::enter_exception_by_name(e.name, decl, env);
        TT::structure_item* it = new_item(TT::structure_item_tag::Tstr_exn_rebind);
        it->id = id;
        it->path = path;
        items.push_back(it);
        sg.push_back(Tsig_exception(id, decl));
        return env2;
      }
      case Tag::Pstr_module: {
        const auto& m = as<Pstr_module>(d);
        check_unique_name("module", loc, names.modules, m.name);
        const TT::module_expr* me = type_module_expression(sub_module_anchor(m.name, anchor), env, set, m.mod);
        // Later items see the enriched type, in which the submodule's types equal their names
        // under the anchor, whereas the signature below records the type as inferred.
        auto [id, env2] = Env::enter_module_by_name(m.name, enrich(env, m.name, me->mod_type), env);
        TT::structure_item* it = new_item(TT::structure_item_tag::Tstr_module);
        it->id = id;
        it->mod = me;
        items.push_back(it);
        sg.push_back(Tsig_module(id, me->mod_type, rec_status::Trec_not));
        return env2;
      }
      case Tag::Pstr_recmodule: return type_recmodules(env, loc, as<Pstr_recmodule>(d));
      case Tag::Pstr_modtype: {
        const auto& m = as<Pstr_modtype>(d);
        check_unique_name("module type", loc, names.modtypes, m.name);
        const module_type* mty = translate_module_type(env, m.mty);
        auto* mtd = ::Arena::make<modtype_declaration>(modtype_declaration_tag::Tmodtype_manifest, mty);
        auto [id, env2] = Env::enter_modtype_by_name(m.name, mtd, env);
        TT::structure_item* it = new_item(TT::structure_item_tag::Tstr_modtype);
        it->id = id;
        it->mty = mty;
        items.push_back(it);
        sg.push_back(Tsig_modtype(id, mtd));
        return env2;
      }
      // Opening changes the environment alone: no typed item is pushed and nothing is added to the
      // signature.
      case Tag::Pstr_open: {
        auto [path, mty] = type_module_path(env, loc, as<Pstr_open>(d).lid);
        return Env::open_signature_under_path(path, expect_structure(env, loc, mty), env);
      }
      case Tag::Pstr_include: return type_include(env, loc, as<Pstr_include>(d));
    }
    Misc::fatal_error("Typemod.type_structure_items");
  }
};

// The paths of the applications typed so far within the outermost one, by
// typed expression (nullptr: not a path). An argument that is itself an
// application then has its path made once, when it was typed, rather than
// made again at every enclosing level: a nest of N applications would
// otherwise build N * N / 2 path nodes. Emptied when the outermost
// application is typed, so no entry outlives the expressions it names.
struct application_paths {
  // A null entry means "known not to be a path", which differs from having no entry, where the
  // path must still be worked out.
  std::unordered_map<const TT::module_expr*, const Path::t*> known;
  // Number of applications being typed at the moment, one inside another.
  int depth = 0;
} applications;

// Counts one application for the length of a block. The destructor also runs when typing fails
// with an exception, so the table is emptied then too. Copying is deleted because a copy would
// decrement the depth without having raised it.
struct application_scope {
  application_scope() { ++applications.depth; }
  application_scope(const application_scope&) = delete;
  application_scope& operator=(const application_scope&) = delete;
  ~application_scope() {
    if (--applications.depth == 0) applications.known.clear();
  }
};

// Turns the exception into a null result, for callers to whom "not a path" is an ordinary case.
const Path::t* path_or_null(const TT::module_expr* m) {
  try {
    return path_of_module_expression(m);
  } catch (const Not_a_path&) {
    return nullptr;
  }
}

// Types the functor and the argument, checks the argument against the parameter, then computes the
// result type. The scope object must come first, so that the paths recorded by inner applications
// are still there when path_or_null is called below.
const TT::module_expr* type_apply(Env::env env, Kset::t* set, const Parsetree::module_expr* e, const Pmod_apply& a) {
  application_scope scope;
  const TT::module_expr* f = type_module_expression(nullptr, env, set, a.fn);
  const TT::module_expr* arg = type_module_expression(nullptr, env, set, a.arg);
  // The functor's type may be a named module type, so it is expanded before its tag is tested. The
  // error still reports the unexpanded type.
  const module_type* fty = Mtype::expand_module_type_path(env, f->mod_type);
  if (fty->tag != module_type_tag::Tmty_functor) {
    error err(error::Tag::Cannot_apply);
    err.mty = f->mod_type;
    fail(a.fn->pmod_loc, std::move(err));
  }
  const module_coercion* c = check_inclusion(env, a.arg->pmod_loc, arg->mod_type, fty->arg);
  const module_type* result;
  const Path::t* p = path_or_null(arg);
  if (p) {
    // For a functor with parameter X and result "type t = X.t", applying it to M gives "type t =
    // M.t".
    result = Subst::modtype(Subst::add_module_path(fty->param, p, Subst::identity), fty->res);
  } else {
    // The argument has no path, for instance a structure written in place, so the parameter must
    // vanish from the result. Binding it to the argument's own type lets X.t be replaced by its
    // definition: if the argument says "type t = int", t becomes int. Not_found means no such type
    // exists.
    try {
      result = Mtype::nondep_module_supertype(Env::add_module_by_ident(fty->param, arg->mod_type, env), fty->param,
                                              fty->res);
    } catch (const Not_found&) {
      error err(error::Tag::Cannot_eliminate_dependency);
      err.mty = fty;
      fail(e->pmod_loc, std::move(err));
    }
  }
  TT::module_expr_desc d{TT::module_expr_tag::Tmod_apply};
  d.body = f;
  d.arg = arg;
  d.coercion = c;
  const TT::module_expr* m = make_module(std::move(d), e->pmod_loc, result, env);
  const Path::t* fp = path_or_null(f);
  // The application is a path when both halves are: F applied to M gives F(M). Failure is recorded
  // as well, so an enclosing application need not descend again to find it out.
  applications.known.emplace(m, fp && p ? Path::Papply(fp, p) : nullptr);
  return m;
}

}  // namespace

// Safe to call repeatedly: a hook already in place is left alone.
void init() {
  if (Env::modtype_inclusion_hook) return;
  // The hook answers by returning or throwing; the coercion is dropped. The argument is
  // strengthened by its path first, so its abstract types count as equal to the path's types when
  // the parameter demands it. A mismatch is not turned into a located error here.
  Env::modtype_inclusion_hook = [](Env::env env, const module_type* arg, const Path::t* path,
                                   const module_type* param) {
    if (!includemod.modtypes) return;
    includemod.modtypes(env, Mtype::strengthen_module_type(env, arg, path), param);
  };
}

// ---------------------------------------------------------------------------
// Entries.

typed_items type_structure_items(const Path::t* anchor, Env::env env, Kset::t* set, const Parsetree::structure& items) {
  structure_typer st{anchor, set, {}, {}, {}};
  // Most items add one typed item and one signature item: the lists are
  // made at that size at once rather than copied as they grow.
  st.items.reserve(items.size());
  st.sg.reserve(items.size());
  // Only "-dtypes" keeps the phrases: the spans are not converted for nothing.
  if (Clflags::annotations)
    for (const Parsetree::structure_item* item : items) Stypes::record_phrase(item->pstr_loc);
  for (const Parsetree::structure_item* item : items) {
    // Must precede each item, since typing the previous one created identifiers and so moved the
    // stamp counter.
    reset_levels();
    env = st.type_item(env, item);
  }
  // The last item created identifiers too, and the caller carries on typing from here.
  reset_levels();
  return {std::move(st.items), std::move(st.sg), env};
}

namespace {

const TT::module_expr* type_module_node(const Path::t* anchor, Env::env env, Kset::t* set, const Parsetree::module_expr* e) {
  using Tag = module_expr_desc::Tag;
  const module_expr_desc* d = e->pmod_desc;
  const Location::t loc = e->pmod_loc;
  switch (d->tag) {
    case Tag::Pmod_ident: {
      auto [path, mty] = type_module_path(env, loc, as<Pmod_ident>(d).lid);
      TT::module_expr_desc md{TT::module_expr_tag::Tmod_ident};
      md.path = path;
      // Strengthening keeps the link to the named module: an abstract type t of M appears as "t =
      // M.t", so a module defined as M has types compatible with M's.
      return make_module(std::move(md), loc, Mtype::strengthen_module_type(env, mty, path), env);
    }
    case Tag::Pmod_structure: {
      auto [items, sg, env2] = type_structure_items(anchor, env, set, as<Pmod_structure>(d).str);
      TT::module_expr_desc md{TT::module_expr_tag::Tmod_structure};
      md.str = std::move(items);
      return make_module(std::move(md), loc, Tmty_signature(std::move(sg)), env);
    }
    case Tag::Pmod_functor: {
      const auto& f = as<Pmod_functor>(d);
      const module_type* arg = translate_module_type(env, f.param_type);
      auto [id, env2] = Env::enter_module_by_name(f.param, arg, env);
      // A functor body has no fixed path, as its types depend on the argument, so no anchor is
      // passed down.
      const TT::module_expr* body = type_module_expression(nullptr, env2, set, f.body);
      TT::module_expr_desc md{TT::module_expr_tag::Tmod_functor};
      md.param = id;
      md.mty = arg;
      md.body = body;
      return make_module(std::move(md), loc, Tmty_functor(id, arg, body->mod_type), env);
    }
    case Tag::Pmod_apply: return type_apply(env, set, e, as<Pmod_apply>(d));
    case Tag::Pmod_constraint: {
      const auto& c = as<Pmod_constraint>(d);
      // The constrained module will bear the same path, so the anchor goes through unchanged.
      const TT::module_expr* m = type_module_expression(anchor, env, set, c.mod);
      const module_type* mty = translate_module_type(env, c.mty);
      const module_coercion* co = check_inclusion(env, c.mod->pmod_loc, m->mod_type, mty);
      TT::module_expr_desc md{TT::module_expr_tag::Tmod_constraint};
      md.body = m;
      md.mty = mty;
      md.coercion = co;
      // The result has the type of the constraint and not that of the inner module, so what the
      // constraint leaves out is hidden from here on; the inner type remains reachable through
      // body.
      return make_module(std::move(md), loc, mty, env);
    }
  }
  Misc::fatal_error("Typemod.type_module_expression");
}

}  // namespace

// The recursive calls made while typing a node come back through this function, so nested module
// expressions are recorded too, inner ones before the outer one.
const TT::module_expr* type_module_expression(const Path::t* anchor, Env::env env, Kset::t* set,
                                              const Parsetree::module_expr* e) {
  return record_module_annotation(type_module_node(anchor, env, set, e));
}

const TT::module_expr* record_module_annotation(const TT::module_expr* m) {
  Stypes::record_annotation(Stypes::Ti_mod(m));
  return m;
}

// Yields the resolved path with the module's type. A failed lookup becomes an Unbound_module error
// at loc.
std::pair<const Path::t*, const module_type*> type_module_path(Env::env env, const Location::t& loc,
                                                               const Longident::t* lid) {
  try {
    return Env::lookup_module_by_longident(lid, env);
  } catch (const Not_found&) {
    error e(error::Tag::Unbound_module);
    e.lid = lid;
    fail(loc, std::move(e));
  }
}

// Expands named module types before testing, and returns a reference into the resulting node, not
// a copy. The error carries m as given, so the message shows the type before expansion.
const signature& expect_structure(Env::env env, const Location::t& loc, const module_type* m) {
  const module_type* x = Mtype::expand_module_type_path(env, m);
  if (x->tag == module_type_tag::Tmty_signature) return x->sig;
  error e(error::Tag::Structure_expected);
  e.mty = m;
  fail(loc, std::move(e));
}

// Same test as expect_structure, but the error reports the place alone, without the type.
const signature& expect_signature(Env::env env, const Location::t& loc, const module_type* m) {
  const module_type* x = Mtype::expand_module_type_path(env, m);
  if (x->tag == module_type_tag::Tmty_signature) return x->sig;
  fail(loc, error(error::Tag::Signature_expected));
}

// Identifiers and applications made of paths have a path; other forms, such as structures and
// constraints, throw Not_a_path. The table answers while an application is being typed; once it
// has been emptied, the path is rebuilt recursively.
const Path::t* path_of_module_expression(const TT::module_expr* m) {
  if (m->mod_desc.tag == TT::module_expr_tag::Tmod_ident) return m->mod_desc.path;
  if (m->mod_desc.tag == TT::module_expr_tag::Tmod_apply) {
    auto known = applications.known.find(m);
    if (known != applications.known.end()) {
      if (!known->second) throw Not_a_path();
      return known->second;
    }
    const Path::t* a = path_of_module_expression(m->mod_desc.arg);
    return Path::Papply(path_of_module_expression(m->mod_desc.body), a);
  }
  throw Not_a_path();
}

// Keeps signature order, which callers may take as the order of the fields. Values of a kind other
// than Val_reg, such as primitives, are left out, as are module types and class types.
std::vector<Ident::t*> bound_value_identifiers(const signature& sg) {
  std::vector<Ident::t*> r;
  for (const signature_item& it : sg) {
    switch (it.tag) {
      case signature_item_tag::Tsig_value:
        if (it.val->val_kind->tag == value_kind_tag::Val_reg) r.push_back(it.id);
        break;
      case signature_item_tag::Tsig_type:
      case signature_item_tag::Tsig_exception:
      case signature_item_tag::Tsig_module:
      case signature_item_tag::Tsig_class: r.push_back(it.id); break;
      case signature_item_tag::Tsig_modtype:
      case signature_item_tag::Tsig_cltype: break;
    }
  }
  return r;
}

// Returns true when the name was not yet in the set. The empty name is kept as a flag, because an
// empty entry marks a free slot in the table. An empty slots_ means the set is still in its small
// form.
bool name_set::insert(Asttypes::interned name) {
  if (name.empty()) return !std::exchange(has_empty_, true);
  if (slots_.empty()) return insert_few(name);
  return insert_hashed(name);
}

// Small sets are scanned linearly without allocating a table. When one name more than few_limit
// arrives, the table is created and the names move into it; from then on insert goes straight to
// insert_hashed.
bool name_set::insert_few(Asttypes::interned name) {
  for (std::size_t i = 0; i < few_count_; i++)
    if (few_[i] == name) return false;
  if (few_count_ < few_limit) {
    few_[few_count_++] = name;
    return true;
  }
  grow();
  for (Asttypes::interned n : few_) insert_hashed(n);
  return insert_hashed(name);
}

bool name_set::insert_hashed(Asttypes::interned name) {
  // Keeps the table at most half full, which guarantees a free slot and so ends the probe below.
  // With 32 slots the 16th name fits (2 * 16 = 32), and the 17th asks for 34 and doubles the
  // table.
  if (2 * (count_ + 1) > slots_.size()) grow();
  // The hash is the address times an odd constant: its low bits are the
  // address's alignment, its high bits are mixed.
  std::size_t mask = slots_.size() - 1;
  // Keeps the top bits_ bits: with a 64-bit size and bits_ = 5 the shift is 59 and start lies in
  // 0..31.
  std::size_t start = name.hash() >> (std::numeric_limits<std::size_t>::digits - bits_);
  // Linear probing that wraps at the end: in a table of 32 slots, (31 + 1) & 31 is 0.
  for (std::size_t i = start;; i = (i + 1) & mask) {
    if (slots_[i] == name) return false;
    if (!slots_[i].empty()) continue;
    slots_[i] = name;
    count_++;
    return true;
  }
}

// Creates a table of 32 slots, or doubles the present one. The size stays a power of two, as the
// mask and the shift in insert_hashed require.
void name_set::grow() {
  std::vector<Asttypes::interned> old = std::move(slots_);
  bits_ = old.empty() ? 5 : bits_ + 1;
  slots_.assign(std::size_t{1} << bits_, Asttypes::interned{});
  // insert_hashed counts each name again as it is moved. The new table has twice the room, so
  // these insertions cannot trigger another growth.
  count_ = 0;
  for (Asttypes::interned n : old)
    if (!n.empty()) insert_hashed(n);
}

namespace {

[[noreturn]] void repeated_name(const char* kind, const Location::t& loc, Asttypes::interned name) {
  error e(error::Tag::Repeated_name);
  e.kind = kind;
  e.name = name;
  fail(loc, std::move(e));
}

}  // namespace

// Testing also registers the name, so it must be called once per definition; a second call for the
// same one would report a repetition.
void check_unique_name(const char* kind, const Location::t& loc, name_set& names, Asttypes::interned name) {
  if (!names.insert(name)) repeated_name(kind, loc, name);
}

// Takes the parser's own span, which is converted to a Location::t only when a repetition is
// reported.
void check_unique_name(const char* kind, const Parsetree::src_loc& loc, name_set& names, Asttypes::interned name) {
  if (!names.insert(name)) repeated_name(kind, loc, name);
}

// Included types, modules and module types must not clash with names already defined in the
// structure. Included values and exceptions may hide earlier ones, so they are let through and not
// registered.
void check_included_item_name(name_sets& names, const Location::t& loc, const signature_item& item) {
  const std::string& n = Ident::get_name(item.id);
  switch (item.tag) {
    case signature_item_tag::Tsig_type: check_unique_name("type", loc, names.types, n); return;
    case signature_item_tag::Tsig_module: check_unique_name("module", loc, names.modules, n); return;
    case signature_item_tag::Tsig_modtype: check_unique_name("module type", loc, names.modtypes, n); return;
    default: return;
  }
}

}  // namespace Typemod
