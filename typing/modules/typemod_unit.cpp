// Whole units: an implementation checked against its compiled interface or
// giving its own, the services applied to a signature before it is printed
// or saved (removal of shadowed values and exceptions, normalisation), the
// generalisability check, and the messages of the module typer.
//
// The compiled interface of an implementation is taken from the load path by
// the module's name, never from beside the source; a unit with an interface
// source and no compiled interface stops at no source location.
#include <cstdint>

#include "typing/types/btype.h"
#include "typing/types/ctype.h"
#include "typing/types/gtype.h"
#include "typing/core/kset.h"
#include "typing/types/mtype.h"
#include "typing/print/printtyp.h"
#include "typing/core/stypes.h"
#include "typing/types/subst.h"
#include "typing/modules/typemod.h"
#include "utils/clflags.h"
#include "utils/config.h"
#include "utils/filename.h"
#include "utils/format.h"
#include "utils/misc.h"

namespace Typemod {

namespace {

namespace TT = Typedtree;
using Types::module_type;
using Types::signature;
using Types::signature_item;

[[noreturn]] void fail(const Location::t& loc, error e) { throw Error(loc, std::move(e)); }

const module_type* simplify_module_type(const module_type* m);

// The names of the values (or of the exceptions) of a signature met by one
// pass over it. A few names are kept in place and searched in order (most
// modules define a few values); past them, open addressing in a table of
// at least twice as many slots as names, so that adding a name is a probe
// or two. A slot holds the position of the item that brought the name,
// plus one (0: empty), beside the hash of its name, which its identifier
// keeps: a probe compares hashes and reads another identifier only when
// they agree, so each item's identifier is read once (a large signature's
// identifiers are far apart in memory).
class name_set {
 public:
  name_set(const signature& sg, std::size_t names) : sg_(sg) {
    if (names <= few_limit) return;
    std::size_t room = 16;
    while (room < 2 * names) room *= 2;
    slots_.resize(room);
    mask_ = room - 1;
  }
  // Whether the name of item I was not in the set before.
  bool insert(std::size_t i) {
    if (slots_.empty()) return insert_few(i);
    const Ident::t* id = sg_[i].id;
    for (std::size_t s = id->hash & mask_;; s = (s + 1) & mask_) {
      slot& sl = slots_[s];
      if (sl.item == 0) {
        sl = slot{static_cast<std::uint32_t>(i + 1), id->hash};
        return true;
      }
      if (sl.hash == id->hash && sg_[sl.item - 1].id->name == id->name) return false;
    }
  }

 private:
  static constexpr std::size_t few_limit = 8;
  struct slot {
    std::uint32_t item;  // position plus one; 0: empty
    std::uint32_t hash;
  };
  bool insert_few(std::size_t i) {
    const Ident::t* id = sg_[i].id;
    for (std::size_t k = 0; k < few_count_; k++) {
      const Ident::t* other = sg_[few_[k]].id;
      if (other->hash == id->hash && other->name == id->name) return false;
    }
    few_[few_count_++] = i;
    return true;
  }
  const signature& sg_;
  std::size_t few_[few_limit];
  std::size_t few_count_ = 0;
  std::vector<slot> slots_;
  std::size_t mask_ = 0;
};

// The values and exceptions of SG that a later one of the same name hides,
// by position, the last first.
std::vector<std::size_t> find_hidden(const signature& sg) {
  std::size_t values = 0, exceptions = 0;
  for (const signature_item& it : sg) {
    values += it.tag == signature_item_tag::Tsig_value;
    exceptions += it.tag == signature_item_tag::Tsig_exception;
  }
  name_set value_names(sg, values), exception_names(sg, exceptions);
  std::vector<std::size_t> hidden;
  for (std::size_t i = sg.size(); i-- > 0;) {
    signature_item_tag tag = sg[i].tag;
    bool first_seen = tag == signature_item_tag::Tsig_value       ? value_names.insert(i)
                      : tag == signature_item_tag::Tsig_exception ? exception_names.insert(i)
                                                                  : true;
    if (!first_seen) hidden.push_back(i);
  }
  return hidden;
}

// The module types of SG's modules with their shadowed items removed, by
// position, for the modules where that changes something.
using simplified_modules = std::vector<std::pair<std::size_t, const module_type*>>;

simplified_modules simplify_modules(const signature& sg) {
  simplified_modules r;
  for (std::size_t i = 0; i < sg.size(); i++) {
    if (sg[i].tag != signature_item_tag::Tsig_module) continue;
    const module_type* m = simplify_module_type(sg[i].mty);
    if (m != sg[i].mty) r.emplace_back(i, m);
  }
  return r;
}

signature kept_signature(const signature& sg, const std::vector<std::size_t>& hidden,
                         const simplified_modules& mods) {
  signature out;
  out.reserve(sg.size() - hidden.size());
  auto next_hidden = hidden.rbegin();
  auto next_mod = mods.begin();
  for (std::size_t i = 0; i < sg.size(); i++) {
    if (next_hidden != hidden.rend() && *next_hidden == i) {
      ++next_hidden;
      continue;
    }
    const signature_item& it = sg[i];
    if (next_mod != mods.end() && next_mod->first == i) {
      out.push_back(Tsig_module(it.id, (next_mod++)->second, it.rs));
      continue;
    }
    out.push_back(it);
  }
  return out;
}

// A module type whose signatures hide nothing is kept as it is: most
// modules redefine no value, and a copy of each would only cost memory.
const module_type* simplify_module_type(const module_type* m) {
  switch (m->tag) {
    case module_type_tag::Tmty_ident: return m;
    case module_type_tag::Tmty_signature: {
      std::vector<std::size_t> hidden = find_hidden(m->sig);
      simplified_modules mods = simplify_modules(m->sig);
      if (hidden.empty() && mods.empty()) return m;
      return Tmty_signature(kept_signature(m->sig, hidden, mods));
    }
    case module_type_tag::Tmty_functor: {
      const module_type* res = simplify_module_type(m->res);
      return res == m->res ? m : Tmty_functor(m->param, m->arg, res);
    }
  }
  return m;
}

signature remove_shadowed(const signature& sg) {
  return kept_signature(sg, find_hidden(sg), simplify_modules(sg));
}

// SG without its shadowed items: SG itself when it hides nothing (a unit's
// signature has an item for each definition, and a copy would double it),
// otherwise the copy that ROOM then holds.
const signature& without_shadowed(const signature& sg, signature& room) {
  std::vector<std::size_t> hidden = find_hidden(sg);
  simplified_modules mods = simplify_modules(sg);
  if (hidden.empty() && mods.empty()) return sg;
  room = kept_signature(sg, hidden, mods);
  return room;
}

bool signature_is_closed(const signature& sg) {
  for (const signature_item& it : sg) {
    if (it.tag == signature_item_tag::Tsig_value && !Ctype::scheme_is_closed(it.val->val_type)) return false;
    if (it.tag == signature_item_tag::Tsig_module && !module_type_is_closed(it.mty)) return false;
  }
  return true;
}

bool file_exists(const std::string& name) { return Misc::file_exists(name); }

}  // namespace

bool module_type_is_closed(const module_type* m) {
  switch (m->tag) {
    case module_type_tag::Tmty_ident: return true;
    case module_type_tag::Tmty_functor: return module_type_is_closed(m->res);
    case module_type_tag::Tmty_signature: return signature_is_closed(m->sig);
  }
  return true;
}

signature remove_shadowed_items(const signature& sg) { return remove_shadowed(sg); }

void normalize_signature(Env::env env, const signature& sg) {
  for (const signature_item& it : sg) {
    if (it.tag == signature_item_tag::Tsig_value) {
      Ctype::normalize_type_rec(env, it.val->val_type);
      Btype::clear_visited(it.val->val_type);
      continue;
    }
    if (it.tag != signature_item_tag::Tsig_module) continue;
    const module_type* m = it.mty;
    while (m->tag == module_type_tag::Tmty_functor) m = m->res;
    if (m->tag == module_type_tag::Tmty_signature) normalize_signature(env, m->sig);
  }
}

void check_generalizable(Env::env, const TT::structure& str) {
  for (const TT::structure_item* it : str) {
    if (it->tag == TT::structure_item_tag::Tstr_value) {
      for (const auto& b : it->bindings) {
        if (Ctype::scheme_is_closed(b.second->exp_type)) continue;
        error e(error::Tag::Non_generalizable);
        e.t1 = b.second->exp_type;
        fail(b.second->exp_loc, std::move(e));
      }
      continue;
    }
    // An included structure puts its values in the unit's signature as well:
    // left unchecked, a value of a type that cannot be generalised would
    // reach the ".zvi", and each unit that reads it could fix the variable
    // its own way.
    bool module_item =
        it->tag == TT::structure_item_tag::Tstr_module || it->tag == TT::structure_item_tag::Tstr_include;
    if (module_item && !module_type_is_closed(it->mod->mod_type)) {
      error e(error::Tag::Non_generalizable_module);
      e.mty = it->mod->mod_type;
      fail(it->mod->mod_loc, std::move(e));
    }
  }
}

typed_items type_toplevel_structure(Env::env env, const Parsetree::structure& str) {
  Kset::t set;
  typed_items r;
  // The constrained generalisation of a binding fails like the resolution
  // when it cannot order the binding's constraints.
  try {
    r = type_structure_items(nullptr, env, &set, str);
    Kset::resolve(std::get<2>(r), &set);
  } catch (const Gtype::Not_instance& n) {
    error e(error::Tag::Overload_resolution_failed);
    e.t1 = n.t1;
    e.t2 = n.t2;
    fail(Location::none, std::move(e));
  }
  return r;
}

std::pair<TT::structure, const module_coercion*> type_unit_implementation(const std::string& sourcefile,
                                                                        const std::string& outputprefix,
                                                                        const std::string& modulename,
                                                                        Env::env env,
                                                                        const Parsetree::structure& str) {
  if (typers.reset_delayed_checks) typers.reset_delayed_checks();
  // The annotation file is written whether typing succeeds or fails, with
  // what was recorded up to the failure.
  auto [items, sg, final_env] =
      Stypes::type_then_dump(outputprefix + ".annot", [&] { return type_toplevel_structure(env, str); });
  signature pruned;
  const signature& simple = without_shadowed(sg, pruned);
  if (typers.run_delayed_checks) typers.run_delayed_checks();
  if (Clflags::print_types) {
    Format::fprintf(Format::std_formatter(), "%a@.", Printtyp::print_signature, simple);
    return {items, TT::Tcoerce_none()};
  }
  std::string intf = Misc::chop_extension_if_any(sourcefile) + Config::interface_suffix;
  if (file_exists(intf)) {
    std::string zvi;
    try {
      zvi = Misc::find_in_path_uncap(Config::load_path, modulename + ".zvi");
    } catch (const Not_found&) {
      error e(error::Tag::Interface_not_compiled);
      e.name = intf;
      fail(Location::none, std::move(e));
    }
    signature declared = Env::read_unit_signature(modulename, zvi);
    if (!includemod.compunit) return {items, TT::Tcoerce_none()};
    return {items, includemod.compunit(sourcefile, sg, zvi, declared)};
  }
  check_generalizable(final_env, items);
  normalize_signature(final_env, sg);
  const module_coercion* c = includemod.compunit ? includemod.compunit(sourcefile, sg, "(inferred signature)", simple)
                                                 : TT::Tcoerce_none();
  Env::write_interface_file(simple, modulename, outputprefix + ".zvi", Env::imported_unit_crcs());
  return {items, c};
}

// ---------------------------------------------------------------------------
// Packs.

namespace {

std::pair<std::string, signature> check_interface_only_unit(const std::string& file) {
  std::string prefix = Misc::chop_extensions(file);
  std::string name = Filename::basename(prefix);
  if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') name[0] = (char)(name[0] - 'a' + 'A');
  signature sg = Env::read_unit_signature(name, prefix + ".zvi");
  if (Filename::check_suffix(file, ".zvi") && !Mtype::signature_is_pure(Env::initial_env, sg)) {
    error e(error::Tag::Implementation_is_required);
    e.name = file;
    fail(Location::none, std::move(e));
  }
  return {name, Env::read_unit_signature(name, prefix + ".zvi")};
}

}  // namespace

const module_coercion* pack_units(const std::vector<std::string>& members, const std::string& target_zvi,
                                  const std::string& modulename) {
  std::vector<std::pair<std::string, signature>> units;
  for (const std::string& m : members) units.push_back(check_interface_only_unit(m));
  Ident::reset_stamp_counter();
  signature sg;
  Subst::t s = Subst::identity;
  for (const auto& [name, usg] : units) {
    signature sub = Subst::apply_to_signature(s, usg);
    Ident::t* id = Ident::create_fresh(name);
    s = Subst::add_module_path(Ident::create_persistent(name), Path::Pident(id), s);
    sg.push_back(Tsig_module(id, Tmty_signature(std::move(sub)), rec_status::Trec_not));
  }
  std::string intf = Misc::chop_extension_if_any(target_zvi) + Config::interface_suffix;
  if (file_exists(intf)) {
    if (!file_exists(target_zvi)) {
      error e(error::Tag::Interface_not_compiled);
      e.name = intf;
      fail(Location::in_file(intf), std::move(e));
    }
    signature declared = Env::read_unit_signature(modulename, target_zvi);
    if (!includemod.compunit) return TT::Tcoerce_none();
    return includemod.compunit("(obtained by packing)", sg, intf, declared);
  }
  Env::crc_list_t imports;
  for (const auto& crc : Env::imported_unit_crcs()) {
    bool member = false;
    for (const auto& u : units) member = member || u.first == crc.first;
    if (!member) imports.push_back(crc);
  }
  Env::write_interface_file(sg, modulename, target_zvi, imports);
  return TT::Tcoerce_none();
}

// ---------------------------------------------------------------------------
// Messages.

namespace {

void print_lid(Format::formatter& ppf, const Longident::t* lid) { Printtyp::print_longident(ppf, lid); }
void print_mty(Format::formatter& ppf, const module_type* m) { Printtyp::print_module_type(ppf, m); }
void print_errors(Format::formatter& ppf, const std::exception_ptr& e) {
  if (includemod.print_errors && e) includemod.print_errors(ppf, e);
}

}  // namespace

void print_error(Format::formatter& ppf, const error& e) {
  using Tag = error::Tag;
  switch (e.tag) {
    case Tag::Unbound_module: Format::fprintf(ppf, "Unbound module %a", print_lid, e.lid); return;
    case Tag::Unbound_modtype: Format::fprintf(ppf, "Unbound module type %a", print_lid, e.lid); return;
    case Tag::Cannot_apply:
      Format::fprintf(ppf, "@[This module is not a functor; it has type@ %a@]", print_mty, e.mty);
      return;
    case Tag::Not_included: Format::fprintf(ppf, "@[<v>Signature mismatch:@ %a@]", print_errors, e.errors); return;
    case Tag::Cannot_eliminate_dependency:
      Format::fprintf(ppf,
                      "@[This functor has type@ %a@ The parameter cannot be eliminated in the result type.@  "
                      "Please bind the argument to a module identifier.@]",
                      print_mty, e.mty);
      return;
    case Tag::Signature_expected: Format::fprintf(ppf, "This module type is not a signature"); return;
    case Tag::Structure_expected:
      Format::fprintf(ppf, "@[This module is not a structure; it has type@ %a", print_mty, e.mty);
      return;
    case Tag::With_no_component:
      Format::fprintf(ppf, "@[The signature constrained by `with' has no component named %a@]", print_lid, e.lid);
      return;
    case Tag::With_mismatch:
      Format::fprintf(ppf,
                      "@[<v>@[In this `with' constraint, the new definition of %a@ does not match its original "
                      "definition@ in the constrained signature:@]@ %a@]",
                      print_lid, e.lid, print_errors, e.errors);
      return;
    case Tag::Repeated_name:
      Format::fprintf(ppf, "@[Multiple definition of the %s name %s.@ Names must be unique in a given structure or signature.@]",
                      e.kind, e.name);
      return;
    case Tag::Non_generalizable:
      Format::fprintf(ppf, "@[The type of this expression,@ %a,@ contains type variables that cannot be generalized@]",
                      Printtyp::print_type_scheme, e.t1);
      return;
    case Tag::Non_generalizable_class:
      Format::fprintf(ppf, "@[The type of this class,@ %t,@ contains type variables that cannot be generalized@]",
                      [&](Format::formatter& f) { Printtyp::print_class_declaration(e.id, f, e.cls); });
      return;
    case Tag::Non_generalizable_module:
      Format::fprintf(ppf, "@[The type of this module,@ %a,@ contains type variables that cannot be generalized@]",
                      print_mty, e.mty);
      return;
    case Tag::Implementation_is_required:
      Format::fprintf(ppf, "@[The interface %s@ declares values, not just types.@ An implementation must be provided.@]",
                      e.name);
      return;
    case Tag::Interface_not_compiled:
      Format::fprintf(ppf, "@[Could not find the .zvi file for interface@ %s.@]", e.name);
      return;
    case Tag::Overload_resolution_failed:
      // The instance may be cyclic (a recursive constrained value): marked
      // first, so that it prints with its aliases.
      Printtyp::reset_and_mark(e.t1);
      Format::fprintf(ppf, "@[Type %a@ is not an instance of overloaded type@ %a.@]", Printtyp::print_type, e.t1,
                      Printtyp::print_type_scheme, e.t2);
      return;
  }
}

}  // namespace Typemod
