// Signatures and module types of the source turned into the type checker's.
//
// A signature is translated item by item, each item in the environment the
// previous ones built. `with` constraints walk the constrained signature
// carrying the environment of the items passed; a private row constraint
// adds the hidden "#row" type in front of the constrained type, and a later
// constraint on the same type reuses it. A group of recursive module types is
// translated in three stages: an approximation that keeps only the shape of
// the types (no values), then twice the full translation, each in the
// environment of the previous stage, so that a type of one module may mention
// a type of another one declared later in the group.
#include "typing/modules/typemod.h"

#include "typing/types/arena.h"
#include "typing/types/btype.h"
#include "typing/types/ctype.h"
#include "typing/types/mtype.h"
#include "typing/types/subst.h"
#include "typing/classes/typeclass.h"
#include "typing/core/typedecl.h"
#include "utils/misc.h"

namespace Typemod {

namespace {

using namespace Parsetree;
using Types::module_type;
using Types::signature;
using Types::signature_item;
using Types::type_declaration;
using Types::modtype_declaration;
using Types::value_description;

using rec_decls = std::vector<std::pair<Ident::t*, const module_type*>>;

// Being noreturn, it lets functions that return a value end in a failure branch without a dummy
// return.
[[noreturn]] void fail(const Location::t& loc, error e) { throw Error(loc, std::move(e)); }

void reset_levels() { Ctype::init_definition_level(Ident::stamp_counter()); }

// The group in the form the declaration typer takes, in one list that keeps
// its storage from one group to the next: typing a group of declarations
// types no signature, so no other group is made while the list is in use.
const std::vector<Typedecl::syntax_decl>& group_of(const list<type_binding>& decls) {
  // The result refers to this one static list, so the next call overwrites what an earlier caller
  // received. The typer must be done with one group before another is asked for.
  static std::vector<Typedecl::syntax_decl> g;
  g.clear();
  for (const type_binding& b : decls) g.emplace_back(b.name, b.decl);
  return g;
}

// Trec_not for the leading "#row" companions, then first and next.
void push_type_items(signature& out, const Typedecl::decl_list& decls) {
  // For the declarations t#row, t, u the loop stops at i = 1, and the items get Trec_not,
  // Trec_first and Trec_next. The hidden row thus stands before the group instead of opening it.
  // An empty list adds nothing.
  std::size_t i = 0;
  for (; i < decls.size() && Btype::is_row_name(Ident::get_name(decls[i].first)); i++)
    out.push_back(Tsig_type(decls[i].first, decls[i].second, rec_status::Trec_not));
  for (std::size_t k = i; k < decls.size(); k++)
    out.push_back(Tsig_type(decls[k].first, decls[k].second, k == i ? rec_status::Trec_first : rec_status::Trec_next));
}

// A group of one module still gets Trec_first, which keeps it distinct from a plain module item,
// marked Trec_not. An empty group adds nothing.
void push_module_items(signature& out, const rec_decls& decls) {
  for (std::size_t k = 0; k < decls.size(); k++)
    out.push_back(Tsig_module(decls[k].first, decls[k].second, k == 0 ? rec_status::Trec_first : rec_status::Trec_next));
}

// Keeps the source order, since translate_all and check_recursive_module_types pair these entries
// with the identifiers by index. The module types stay pointers into the parse tree.
std::vector<std::pair<std::string, const Parsetree::module_type*>> recmodule_decls(const list<module_decl>& l) {
  std::vector<std::pair<std::string, const Parsetree::module_type*>> r;
  for (const module_decl& d : l) r.emplace_back(d.name, d.mty);
  return r;
}

const signature_item_desc* desc_of(const Parsetree::signature_item* it) { return it->psig_desc; }

// Appends the typed form of ITEM to OUT and returns the environment for the next item; the caller
// must thread that result, as the ENV passed in is not the one to go on with. Names are checked
// before the item is translated, so a repeated name is reported ahead of errors inside the item.
Env::env translate_item(Env::env env, name_sets& names, const Parsetree::signature_item* item, signature& out) {
  using Tag = signature_item_desc::Tag;
  // Converted where it is used: most items never report their place.
  const src_loc& loc = item->psig_loc;
  const signature_item_desc* d = desc_of(item);
  switch (d->tag) {
    case Tag::Psig_value: {
      const auto& v = as<Psig_value>(d);
      value_description* desc = Typedecl::translate_value_declaration(env, v.val);
      // The environment and the signature item share one identifier and one description, so what
      // later items resolve to is the very component listed in OUT. The name is not checked for
      // uniqueness, because a value may be redefined.
      auto [id, env2] = Env::enter_value_by_name(v.name, desc, env);
      out.push_back(Tsig_value(id, desc));
      return env2;
    }
    case Tag::Psig_type: {
      const auto& t = as<Psig_type>(d);
      // The whole group is checked before any of it is typed. The names go into the same set one
      // after the other, so a name repeated inside the group fails just like one taken from an
      // earlier item.
      for (const type_binding& b : t.decls) check_unique_name("type", loc, names.types, b.name);
      // Typing a group types no signature: one list serves every group.
      static Typedecl::decl_list decls;
      Env::env env2 = Typedecl::translate_type_declarations(env, group_of(t.decls), decls);
      push_type_items(out, decls);
      return env2;
    }
    case Tag::Psig_exception: {
      const auto& e = as<Psig_exception>(d);
      // Placed in the arena because both the environment and the signature item keep a pointer to
      // it after this call returns.
      auto* decl = ::Arena::make<Types::exception_declaration>(Typedecl::translate_exception(env, e.args));
      auto [id, env2] = Env::enter_exception_by_name(e.name, decl, env);
      out.push_back(Tsig_exception(id, decl));
      return env2;
    }
    case Tag::Psig_module: {
      const auto& m = as<Psig_module>(d);
      check_unique_name("module", loc, names.modules, m.name);
      // Translated in ENV, before the module is entered, so a plain module's type cannot refer to
      // the module itself. Only the recursive form below allows that.
      const module_type* mty = translate_module_type(env, m.mty);
      auto [id, env2] = Env::enter_module_by_name(m.name, mty, env);
      out.push_back(Tsig_module(id, mty, rec_status::Trec_not));
      return env2;
    }
    case Tag::Psig_recmodule: {
      const auto& r = as<Psig_recmodule>(d);
      for (const module_decl& md : r.decls) check_unique_name("module", loc, names.modules, md.name);
      // The returned environment already holds every module of the group under the identifiers in
      // decls, so nothing more is entered here.
      auto [decls, env2] = translate_recursive_module_types(loc, env, recmodule_decls(r.decls));
      push_module_items(out, decls);
      return env2;
    }
    case Tag::Psig_modtype: {
      const auto& m = as<Psig_modtype>(d);
      check_unique_name("module type", loc, names.modtypes, m.name);
      const modtype_declaration* mtd = translate_modtype_declaration(env, m.decl.mty);
      auto [id, env2] = Env::enter_modtype_by_name(m.name, mtd, env);
      out.push_back(Tsig_modtype(id, mtd));
      return env2;
    }
    case Tag::Psig_open: {
      // An open changes only the environment: it adds no item to OUT and no name to the sets, so a
      // later item may define a name that the opened module also has.
      auto [path, mty] = type_module_path(env, loc, as<Psig_open>(d).lid);
      const signature& sg = expect_structure(env, loc, mty);
      return Env::open_signature_under_path(path, sg, env);
    }
    case Tag::Psig_include: {
      const auto& i = as<Psig_include>(d);
      const module_type* mty = translate_module_type(env, i.mty);
      // The identity substitution changes no type but copies the signature, giving its items
      // identifiers of their own. Without it, two includes of one module type would put the same
      // identifiers twice into the signature. OUT and the environment must both receive this same
      // copy.
      signature sg = Subst::apply_to_signature(Subst::identity, expect_signature(env, i.mty->pmty_loc, mty));
      const Location::t include_loc = loc;
      // Included names enter the same sets as written ones, so a clash is found whichever of the
      // two comes first.
      for (const signature_item& it : sg) check_included_item_name(names, include_loc, it);
      out.insert(out.end(), sg.begin(), sg.end());
      return Env::add_signature(sg, env);
    }
    case Tag::Psig_class:
    case Tag::Psig_class_type: {
      if (d->tag == Tag::Psig_class) {
        // Classes and class types go into the set of type names, so a class and a type of the same
        // name cannot stand in one signature.
        for (const auto* c : as<Psig_class>(d).decls) check_unique_name("type", loc, names.types, c->pci_name);
        auto [rs, env2] = Typeclass::type_class_descriptions(env, as<Psig_class>(d).decls);
        signature s = Typeclass::class_signature_items(rs);
        out.insert(out.end(), s.begin(), s.end());
        return env2;
      }
      for (const auto* c : as<Psig_class_type>(d).decls) check_unique_name("type", loc, names.types, c->pci_name);
      auto [rs, env2] = Typeclass::type_class_type_declarations(env, as<Psig_class_type>(d).decls);
      signature s = Typeclass::class_signature_items(rs);
      out.insert(out.end(), s.begin(), s.end());
      return env2;
    }
  }
  Misc::fatal_error("Typemod.translate_signature");
}

// ---------------------------------------------------------------------------
// `with` constraints.

struct with_merge {
  // The environment in which the constraint was written. The right-hand side is translated here,
  // not in the environment that merge extends, so its names never resolve to items of the
  // signature being constrained.
  Env::env initial;
  Location::t loc;
  // The full path as written. The recursion shortens its own list of names but leaves this alone,
  // so an error deep inside still names the whole path.
  const Longident::t* lid;
  const Parsetree::with_constraint& cstr;

  [[noreturn]] void no_component() {
    error e(error::Tag::With_no_component);
    e.lid = lid;
    fail(loc, std::move(e));
  }

  void check_type(Env::env env, Ident::t* id, Ident::t* row_id, const type_declaration* newdecl,
                  const type_declaration* olddecl, rec_status rs, const signature& sg, std::size_t next) {
    // The hidden row of an earlier private row constraint stands for the
    // new declaration: the old manifest ends in that row, so it expands to
    // the new manifest and the refined row is compared with it.
    env = Env::add_type_by_ident(id, newdecl, env);
    if (row_id) env = Env::add_type_by_ident(row_id, newdecl, env);
    // Declarations of a recursive group may mention those after them, which merge has not reached
    // yet. They are added up to the first item that is not a type marked Trec_next; the earlier
    // ones are already in the environment.
    if (rs != rec_status::Trec_not)
      for (std::size_t k = next; k < sg.size() && sg[k].tag == signature_item_tag::Tsig_type &&
                                 sg[k].rs == rec_status::Trec_next;
           k++)
        env = Env::add_type_by_ident(sg[k].id, sg[k].type, env);
    // Without the hook, a false result becomes the same exception the hook raises, with no inner
    // errors. merge_with_constraint thus handles both cases in one place.
    if (!includemod.type_declarations) {
      if (!Typedecl::check_type_declaration_inclusion(env, id, olddecl, newdecl))
        throw Inclusion_failure(nullptr);
      return;
    }
    includemod.type_declarations(env, id, newdecl, olddecl);
  }

  // The private row case: the hidden row type first, then the constrained type.
  void merge_private_row(Env::env env, const signature_item& item, Ident::t* old_row_id, const std::string& s,
                         signature& out, const signature& sg, std::size_t next) {
    const Parsetree::type_declaration* sdecl = cstr.decl;
    auto* row = ::Arena::make<type_declaration>();
    // One fresh generic variable for each parameter of the constraint, so the row type has the
    // same arity as the type it accompanies.
    for (std::size_t i = 0; i < sdecl->ptype_params.size(); i++) row->type_params.push_back(Btype::new_generic_var());
    row->type_arity = (int)sdecl->ptype_params.size();
    // With co set and contra clear this gives {true, false, false}; with contra set and co clear,
    // {false, true, true}; with neither set, all three are true.
    for (const auto& v : sdecl->ptype_variance) row->type_variance.push_back(Types::variance{!v.contra, !v.co, !v.co});
    // The suffix is what merge looks for when a later constraint names the same type, and what
    // push_type_items recognises through Btype::is_row_name. The three must agree.
    Ident::t* row_id = Ident::create_fresh(s + "#row");
    // The row must be bound before the constraint is translated, since the new declaration refers
    // to it by the path of row_id. The check below needs it as well, in the environment of the
    // items passed.
    Env::env env2 = Env::add_type_by_ident(row_id, row, initial);
    const type_declaration* nd = Typedecl::translate_with_constraint(env2, item.id, Path::Pident(row_id), sdecl);
    check_type(Env::add_type_by_ident(row_id, row, env), item.id, old_row_id, nd, item.type, item.rs, sg, next);
    // The listed row takes the parameters of the new declaration, so that both speak of the same
    // variables. A copy is changed because the first row is already held by the environments
    // above.
    auto* row2 = ::Arena::make<type_declaration>(*row);
    row2->type_params = nd->type_params;
    // If t opened its group, the result is t#row with Trec_not, then t with Trec_first, the layout
    // push_type_items makes. If t came later, the row is Trec_next like t, so the run of the group
    // is not broken.
    rec_status rs = item.rs == rec_status::Trec_first ? rec_status::Trec_not : item.rs;
    out.push_back(Tsig_type(row_id, row2, rs));
    out.push_back(Tsig_type(item.id, nd, item.rs));
  }

  // Looks for the first of NAMES, which must not be empty, and stops at the first match; the items
  // after it are copied as they are. For the path M.N.t the list is M, N, t: merge finds M,
  // merge_module calls back with N, t, and then with t alone, where the type is replaced. The
  // replaced item keeps its identifier, so later items that mention it stay valid.
  signature merge(Env::env env, const signature& sg, const std::vector<std::string>& names, Ident::t* row_id) {
    signature out;
    for (std::size_t k = 0; k < sg.size(); k++) {
      const signature_item& item = sg[k];
      const std::string& s = names.front();
      const std::string& name = Ident::get_name(item.id);
      bool single = names.size() == 1;
      if (item.tag == signature_item_tag::Tsig_type && single &&
          cstr.tag == Parsetree::with_constraint::Tag::Pwith_type) {
        if (name == s) {
          if (Typedecl::is_private_kind(cstr.decl)) {
            merge_private_row(env, item, row_id, s, out, sg, k + 1);
          } else {
            const type_declaration* nd = Typedecl::translate_with_constraint(initial, item.id, nullptr, cstr.decl);
            check_type(env, item.id, row_id, nd, item.type, item.rs, sg, k + 1);
            out.push_back(Tsig_type(item.id, nd, item.rs));
          }
          out.insert(out.end(), sg.begin() + (long)k + 1, sg.end());
          return out;
        }
        // The row left by an earlier constraint comes before its type, so it is remembered here
        // and handed to check_type when the type is reached. It is kept in the environment,
        // because the old manifest refers to it, but not in OUT: a private constraint puts a new
        // row in its place.
        if (name == s + "#row") {
          row_id = item.id;
          env = Env::add_signature_item(item, env);
          continue;
        }
      }
      if (item.tag == signature_item_tag::Tsig_module && name == s) {
        out.push_back(merge_module(env, item, names));
        out.insert(out.end(), sg.begin() + (long)k + 1, sg.end());
        return out;
      }
      out.push_back(item);
      env = Env::add_signature_item(item, env);
    }
    no_component();
  }

  signature_item merge_module(Env::env env, const signature_item& item, const std::vector<std::string>& names) {
    if (names.size() == 1 && cstr.tag == Parsetree::with_constraint::Tag::Pwith_module) {
      auto [path, mty] = type_module_path(initial, loc, cstr.lid);
      // The strengthened type is both what is checked against the old one and what goes into the
      // signature. The check is called only for its failure, and the coercion it returns is
      // dropped.
      const module_type* newmty = Mtype::strengthen_module_type(env, mty, path);
      if (includemod.modtypes) includemod.modtypes(env, newmty, item.mty);
      return Tsig_module(item.id, newmty, item.rs);
    }
    // The path ends at a module but the constraint is on a type, so there is nothing to replace.
    if (names.size() == 1) no_component();
    std::vector<std::string> rest(names.begin() + 1, names.end());
    // The row starts as null because a hidden row belongs to the signature that holds its type,
    // not to the enclosing one.
    signature inner = merge(env, expect_signature(env, loc, item.mty), rest, nullptr);
    return Tsig_module(item.id, Tmty_signature(std::move(inner)), item.rs);
  }
};

// ---------------------------------------------------------------------------
// Approximations of recursive module types.

const module_type* approximate_module_type(Env::env env0, Env::env env, const Parsetree::module_type* m);

// ENV0 is passed down unchanged, while ENV grows with the modules and module types met on the way.
// Names are not checked for uniqueness here; the full translation does that.
signature approximate_signature(Env::env env0, Env::env env, const Parsetree::signature& sg) {
  signature out;
  using Tag = signature_item_desc::Tag;
  for (const Parsetree::signature_item* item : sg) {
    const signature_item_desc* d = item->psig_desc;
    switch (d->tag) {
      case Tag::Psig_value:
      // No type can mention a value or an exception, so the other approximations do without them.
      // Their own types may depend on modules of the group that are not yet known.
      case Tag::Psig_exception: break;
      case Tag::Psig_type:
        push_type_items(out, Typedecl::approximate_type_declarations(env, group_of(as<Psig_type>(d).decls)));
        break;
      case Tag::Psig_module: {
        const auto& m = as<Psig_module>(d);
        const module_type* mty = approximate_module_type(env0, env, m.mty);
        auto [id, env2] = Env::enter_module_by_name(m.name, mty, env);
        out.push_back(Tsig_module(id, mty, rec_status::Trec_not));
        env = env2;
        break;
      }
      case Tag::Psig_recmodule: {
        rec_decls decls;
        for (const module_decl& md : as<Psig_recmodule>(d).decls) {
          // Each module is approximated without its siblings in the environment; they are added
          // together only after the loop, under the identifiers that OUT lists.
          const module_type* mty = approximate_module_type(env0, env, md.mty);
          decls.emplace_back(Ident::create_fresh(md.name), mty);
        }
        for (const auto& [id, mty] : decls) env = Env::add_module_by_ident(id, mty, env);
        push_module_items(out, decls);
        break;
      }
      case Tag::Psig_modtype: {
        const auto& m = as<Psig_modtype>(d);
        const modtype_declaration* mtd =
            m.decl.mty ? ::Arena::make<modtype_declaration>(modtype_declaration_tag::Tmodtype_manifest,
                                                 approximate_module_type(env0, env, m.decl.mty))
                       : ::Arena::make<modtype_declaration>(modtype_declaration_tag::Tmodtype_abstract);
        auto [id, env2] = Env::enter_modtype_by_name(m.name, mtd, env);
        out.push_back(Tsig_modtype(id, mtd));
        env = env2;
        break;
      }
      case Tag::Psig_open: {
        auto [path, mty] = type_module_path(env, item->psig_loc, as<Psig_open>(d).lid);
        env = Env::open_signature_under_path(path, expect_structure(env, item->psig_loc, mty), env);
        break;
      }
      case Tag::Psig_include: {
        const auto& i = as<Psig_include>(d);
        // An include needs the actual items, so its module type is translated in full, and in
        // ENV0: the items approximated earlier in this signature are not visible to it.
        const module_type* mty = translate_module_type(env0, i.mty);
        signature s = Subst::apply_to_signature(Subst::identity, expect_signature(env, i.mty->pmty_loc, mty));
        env = Env::add_signature(s, env);
        out.insert(out.end(), s.begin(), s.end());
        break;
      }
      case Tag::Psig_class:
      case Tag::Psig_class_type:
        {
          const auto& decls = d->tag == Tag::Psig_class ? as<Psig_class>(d).decls : as<Psig_class_type>(d).decls;
          signature s = Typeclass::class_signature_items(Typeclass::approximate_class_declarations(env, decls));
          out.insert(out.end(), s.begin(), s.end());
        }
        break;
    }
  }
  return out;
}

const module_type* approximate_module_type(Env::env env0, Env::env env, const Parsetree::module_type* m) {
  using Tag = module_type_desc::Tag;
  const module_type_desc* d = m->pmty_desc;
  switch (d->tag) {
    case Tag::Pmty_ident:
    case Tag::Pmty_signature:
      // A name gives no shape to approximate, so it is looked up at once, and an unbound module
      // type is reported already at this stage.
      if (d->tag == Tag::Pmty_ident) return translate_module_type(env, m);
      return Tmty_signature(approximate_signature(env0, env, as<Pmty_signature>(d).sg));
    case Tag::Pmty_functor: {
      const auto& f = as<Pmty_functor>(d);
      const module_type* arg = approximate_module_type(env0, env, f.param_type);
      auto [id, env2] = Env::enter_module_by_name(f.param, arg, env);
      return Tmty_functor(id, arg, approximate_module_type(env0, env2, f.body));
    }
    // The constraints are dropped, as their right-hand sides may mention modules still unknown.
    // The full translation applies them.
    case Tag::Pmty_with: return approximate_module_type(env0, env, as<Pmty_with>(d).mty);
  }
  Misc::fatal_error("Typemod.approximate_module_type");
}

// Only the identifiers of IDS are used, matched to DECLS by index. Every stage keeps the same
// ones, so a path made in one stage still names the same module in the next.
rec_decls translate_all(Env::env env, const rec_decls& ids,
                        const std::vector<std::pair<std::string, const Parsetree::module_type*>>& decls) {
  rec_decls r;
  for (std::size_t i = 0; i < decls.size(); i++) r.emplace_back(ids[i].first, translate_module_type(env, decls[i].second));
  return r;
}

Env::env add_modules(Env::env env, const rec_decls& l) {
  for (const auto& [id, mty] : l) env = Env::add_module_by_ident(id, mty, env);
  return env;
}

// ENV must already hold the final types of the group, because each type path found in a module is
// looked up in it. Errors are placed at the module type of the declaration with the same index.
void check_recursive_module_types(Env::env env,
                                  const std::vector<std::pair<std::string, const Parsetree::module_type*>>& decls,
                                  const rec_decls& l) {
  std::vector<Ident::t*> ids;
  for (const auto& [id, mty] : l) ids.push_back(id);
  for (std::size_t i = 0; i < l.size(); i++) {
    for (const Path::t* p : Mtype::type_value_positions(env, Path::Pident(l[i].first), l[i].second))
      Typedecl::check_recursive_module_type_declaration(env, decls[i].second->pmty_loc, ids, p,
                                                        Env::find_type_by_path(p, env));
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Entries.

signature translate_signature(Env::env env, const Parsetree::signature& sg) {
  // Each signature has sets of its own, so a nested signature may reuse the names of the enclosing
  // one.
  name_sets names;
  signature out;
  out.reserve(sg.size());
  for (const Parsetree::signature_item* item : sg) {
    reset_levels();
    env = translate_item(env, names, item, out);
  }
  // Once more after the last item, so that what the caller types next starts from the stamps this
  // signature has used.
  reset_levels();
  return out;
}

const module_type* translate_module_type(Env::env env, const Parsetree::module_type* m) {
  using Tag = module_type_desc::Tag;
  const module_type_desc* d = m->pmty_desc;
  switch (d->tag) {
    case Tag::Pmty_ident: {
      const Longident::t* lid = as<Pmty_ident>(d).lid;
      try {
        // Only the path is kept. The module type stays a name, and its items are found when a
        // caller such as the `with` case asks for the signature.
        return Tmty_ident(Env::lookup_modtype_by_longident(lid, env).first);
      } catch (const Not_found&) {
        error e(error::Tag::Unbound_modtype);
        e.lid = lid;
        fail(m->pmty_loc, std::move(e));
      }
    }
    case Tag::Pmty_signature: return Tmty_signature(translate_signature(env, as<Pmty_signature>(d).sg));
    case Tag::Pmty_functor: {
      const auto& f = as<Pmty_functor>(d);
      const module_type* arg = translate_module_type(env, f.param_type);
      // The parameter is bound for the body only, so the argument's own type cannot mention it.
      auto [id, env2] = Env::enter_module_by_name(f.param, arg, env);
      return Tmty_functor(id, arg, translate_module_type(env2, f.body));
    }
    case Tag::Pmty_with: {
      const auto& w = as<Pmty_with>(d);
      const module_type* body = translate_module_type(env, w.mty);
      signature sg = expect_signature(env, w.mty->pmty_loc, body);
      // The constraints apply from left to right, each to the result of the one before, so a
      // second constraint on a type is checked against the first one's declaration and finds its
      // row. All the right-hand sides are translated in the same ENV.
      for (const with_item& c : w.constraints) sg = merge_with_constraint(env, m->pmty_loc, sg, c.lid, c.cstr);
      // The constrained signature keeps the identifiers and the types of
      // the one it refines: a module type is an immutable value, and every
      // place that binds its items in a scope of their own (an include, a
      // saved unit) copies it. The stamps a copy would take are taken all
      // the same, so that the identifiers made later, and the levels and
      // the saved units that follow from their stamps, are the same
      // whatever the way the signature was built.
      const module_type* r = Tmty_signature(std::move(sg));
      Subst::take_stamps_of_modtype(r);
      return r;
    }
  }
  Misc::fatal_error("Typemod.translate_module_type");
}

const modtype_declaration* translate_modtype_declaration(Env::env env, const Parsetree::module_type* m) {
  // A null source means that the signature declares the module type without defining it.
  if (!m) return ::Arena::make<modtype_declaration>(modtype_declaration_tag::Tmodtype_abstract);
  return ::Arena::make<modtype_declaration>(modtype_declaration_tag::Tmodtype_manifest, translate_module_type(env, m));
}

std::pair<rec_decls, Env::env> translate_recursive_module_types(
    const Location::t&, Env::env env, const std::vector<std::pair<std::string, const Parsetree::module_type*>>& decls) {
  rec_decls initial;
  for (const auto& [name, mty] : decls) {
    const module_type* approx = approximate_module_type(env, env, mty);
    // The identifiers are made once, here, and serve all the later stages.
    initial.emplace_back(Ident::create_fresh(name), approx);
  }
  Env::env env0 = add_modules(env, initial);
  rec_decls l1 = translate_all(env0, initial, decls);
  // Each stage extends the original ENV and not the previous stage's, so the modules of an earlier
  // stage do not remain underneath.
  Env::env env1 = add_modules(env, l1);
  rec_decls l2 = translate_all(env1, initial, decls);
  Env::env env2 = add_modules(env, l2);
  // Runs on the last stage, whose types and environment are the ones returned.
  check_recursive_module_types(env2, decls, l2);
  return {l2, env2};
}

signature merge_with_constraint(Env::env env, const Location::t& loc, const signature& sg, const Longident::t* lid,
                                const Parsetree::with_constraint& c) {
  // Holds a reference to the constraint, so it must not outlive this call.
  with_merge m{env, loc, lid, c};
  try {
    return m.merge(env, sg, Longident::flatten(lid), nullptr);
  } catch (const Inclusion_failure& f) {
    error e(error::Tag::With_mismatch);
    e.lid = lid;
    e.errors = f.errors;
    fail(loc, std::move(e));
  }
}

}  // namespace Typemod
