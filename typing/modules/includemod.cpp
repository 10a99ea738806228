// Inclusion of modules and signatures.
//
// How it works. Module types are compared by shape: names of module types
// are expanded (an abstract one only matches its own name), signatures are
// compared item by item, functors contravariantly in their parameter. For a
// signature, every expected item is first paired with the provided item of
// the same kind and name, extending the substitution that renames the
// expected signature's types, modules and module types into the provided
// one's; only when nothing is missing are the pairs compared, in the
// expected order, with the whole substitution. Each compared run-time
// component contributes (its position in the provided block, its coercion)
// to the structure coercion, which collapses to Tcoerce_none when it is the
// identity on a prefix of the block.
#include "typing/modules/includemod.h"

#include <cstdio>
#include <string_view>
#include <utility>

#include "common/check.h"
#include "typing/env/env.h"
#include "typing/types/gdebug.h"
#include "typing/modules/includeclass.h"
#include "typing/modules/includecore.h"
#include "typing/types/mtype.h"
#include "typing/print/printtyp.h"
#include "utils/format.h"
#include "utils/misc.h"

namespace Includemod {

namespace {

using Format::formatter;
using Typedtree::module_coercion_tag;
using K = signature_item_tag;

// Starts an error list with its innermost entry. The handlers on the way out insert their context
// at the front, so the finished list runs from the outermost module to the actual cause.
[[noreturn]] void fail(error e) { throw Error({std::move(e)}); }

// Sets only the tag. Each place that fails then fills in the fields that print_one reads for that
// tag, so a new tag needs both places kept in step.
error make_error(error_tag t) {
  error e;
  e.tag = t;
  return e;
}

bool is_none(const module_coercion* c) { return c->tag == module_coercion_tag::Tcoerce_none; }

const module_coercion* coerce_structure(std::vector<std::pair<int, const module_coercion*>> l) {
  return Arena::make<module_coercion>(
      module_coercion{module_coercion_tag::Tcoerce_structure, std::move(l), nullptr, nullptr, nullptr});
}

const module_coercion* coerce_functor(const module_coercion* a, const module_coercion* r) {
  return Arena::make<module_coercion>(
      module_coercion{module_coercion_tag::Tcoerce_functor, {}, a, r, nullptr});
}

const module_coercion* simplify_structure(std::vector<std::pair<int, const module_coercion*>> l) {
  for (std::size_t i = 0; i < l.size(); ++i)
    if (l[i].first != static_cast<int>(i) || !is_none(l[i].second))
      return coerce_structure(std::move(l));
  return Typedtree::Tcoerce_none();
}

// ---------------------------------------------------------------- core items

// The full comparison of a value with a copy of itself, for the checked
// builds' confirmation of the shortcut below.
bool matches_itself(Env::env env, const value_description* d) {
  const value_description* copy = Subst::apply_to_value_description(Subst::identity, d);
  try {
    // This compares addresses, so it relies on Tcoerce_none() answering one shared object.
    return Includecore::value_descriptions_included(env, d, copy) == Typedtree::Tcoerce_none();
  } catch (const Includecore::Dont_match&) {
    return false;
  }
}

const module_coercion* value_descriptions(Env::env env, const Subst::t& s, Ident::t* id,
                                          const value_description* d1,
                                          const value_description* d2) {
  // A value expected as it is provided (a unit's inferred signature checked
  // against its simplified form, which keeps the declarations) is a scheme
  // compared with itself: it is always included, with no coercion. The
  // copy and the instantiations of the comparison are most of the cost of
  // that check.
  if (d1 == d2 && Subst::is_identity(s)) {
    VIRLA_CHECK(matches_itself(env, d1), "a value description includes itself");
    return Typedtree::Tcoerce_none();
  }
  // The substituted copy is used for the error as well, so the message shows the expected value in
  // the provided signature's naming.
  const value_description* d2s = Subst::apply_to_value_description(s, d2);
  // Includecore::Dont_match derives from std::exception, so its handler must stay first; in the
  // other order a plain mismatch would be traced as a fault.
  try {
    return Includecore::value_descriptions_included(env, d1, d2s);
  } catch (const Includecore::Dont_match&) {
    error e = make_error(error_tag::Value_descriptions);
    e.id = id;
    e.val1 = d1;
    e.val2 = d2s;
    fail(std::move(e));
  } catch (const std::exception& x) {
    // Not a mismatch: a fault below the value test, traced before it goes on.
    std::fputs("STRAANGEEE\n", stderr);
    // The formatter has its own buffer, so flushing on both sides of its output keeps the three
    // parts of the trace in order.
    std::fflush(stderr);
    Format::fprintf(Format::err_formatter(), "value_descriptions@ @[%a@]@ @[%a@]@.",
                    Gdebug::print_type, d1->val_type, Gdebug::print_type, d2s->val_type);
    std::fprintf(stderr, "%s\n", x.what());
    std::fflush(stderr);
    throw;
  }
}

void type_declarations(Env::env env, const Subst::t& s, Ident::t* id, const type_declaration* d1,
                       const type_declaration* d2) {
  const type_declaration* d2s = Subst::apply_to_type_declaration(s, d2);
  if (Includecore::check_type_declaration_inclusion(env, id, d1, d2s)) return;
  error e = make_error(error_tag::Type_declarations);
  e.id = id;
  e.type1 = d1;
  e.type2 = d2s;
  fail(std::move(e));
}

void exception_declarations(Env::env env, const Subst::t& s, Ident::t* id,
                            const exception_declaration* d1, const exception_declaration* d2) {
  // An exception declaration is a list of argument types, substituted one by one. The copy lives
  // in the arena because the error keeps a pointer to it after this function has been left by a
  // throw.
  auto* d2s = Arena::make<exception_declaration>();
  for (type_expr* t : *d2) d2s->push_back(Subst::apply_to_type(s, t));
  if (Includecore::exception_declarations_included(env, *d1, *d2s)) return;
  error e = make_error(error_tag::Exception_declarations);
  e.id = id;
  e.exn1 = d1;
  e.exn2 = d2s;
  fail(std::move(e));
}

void class_type_declarations(Env::env env, const Subst::t& s, Ident::t* id,
                             const cltype_declaration* d1, const cltype_declaration* d2) {
  const cltype_declaration* d2s = Subst::apply_to_class_type_declaration(s, d2);
  // A class type has no virtual or concrete distinction to test first, so the matching is asked
  // directly; class_declarations below goes through Includeclass for that test.
  Ctype::class_match_failures l = Ctype::class_declaration_mismatches(
      env, d1->clty_params, d1->clty_type, d2s->clty_params, d2s->clty_type);
  if (l.empty()) return;
  error e = make_error(error_tag::Class_type_declarations);
  e.id = id;
  e.clty1 = d1;
  e.clty2 = d2s;
  // The failures travel with the error, and print_one prints them under the two declarations.
  e.failures = std::move(l);
  fail(std::move(e));
}

void class_declarations(Env::env env, const Subst::t& s, Ident::t* id,
                        const class_declaration* d1, const class_declaration* d2) {
  const class_declaration* d2s = Subst::apply_to_class_declaration(s, d2);
  Ctype::class_match_failures l = Includeclass::include_class_declarations(env, d1, d2s);
  if (l.empty()) return;
  error e = make_error(error_tag::Class_declarations);
  e.id = id;
  e.cls1 = d1;
  e.cls2 = d2s;
  e.failures = std::move(l);
  fail(std::move(e));
}

// ---------------------------------------------------------------- module types

const module_coercion* try_module_types(Env::env env, const Subst::t& s, const module_type* m1,
                                        const module_type* m2);

// Turns a failed lookup into a reportable error. No return is needed after the handler because
// fail never comes back.
const module_type* expand_module_type_path(Env::env env, const Path::t* p) {
  try {
    return Env::find_modtype_expansion(p, env);
  } catch (const Not_found&) {
    error e = make_error(error_tag::Unbound_modtype_path);
    e.path = p;
    fail(std::move(e));
  }
}

// M2 already carries the substitution, which is why the retry uses the identity; applying it again
// could rename names that are already in the provided naming.
const module_coercion* expand_and_retry(Env::env env, const module_type* m1,
                                        const module_type* m2) {
  // Equal names are accepted before any lookup, and this is the only way an abstract module type
  // can match, as it has no expansion to compare.
  if (m1->tag == module_type_tag::Tmty_ident && Path::equal(m1->path, m2->path))
    return Typedtree::Tcoerce_none();
  return try_module_types(env, Subst::identity, m1, expand_module_type_path(env, m2->path));
}

const module_coercion* functors_included(Env::env env, const Subst::t& s, const module_type* m1,
                                         const module_type* m2) {
  const module_type* a2s = Subst::modtype(s, m2->arg);
  // The direction is reversed: whatever the expected functor accepts must be good enough for the
  // provided one. A provided functor asking for val a fits an expected one whose argument has val
  // a and val b, but not the other way round. A2S is already substituted, hence the identity.
  const module_coercion* ca = check_module_type_inclusion(env, Subst::identity, a2s, m1->arg);
  // The parameter is bound to the expected argument type, since that is what the functor will be
  // given when used at its expected type.
  Env::env env1 = Env::add_module_by_ident(m1->param, a2s, env);
  // The two functors name their parameters differently, so the expected result's references to its
  // own parameter are redirected to the provided one before the results are compared.
  Subst::t s1 = Subst::add_module_path(m2->param, Path::Pident(m1->param), s);
  const module_coercion* cr = check_module_type_inclusion(env1, s1, m1->res, m2->res);
  // One coercion on either side is enough to need a functor coercion; the other may then be
  // Tcoerce_none inside it.
  if (is_none(ca) && is_none(cr)) return Typedtree::Tcoerce_none();
  return coerce_functor(ca, cr);
}

// The expected name is handled before the provided one is expanded. In the other order, two uses
// of the same abstract name would lose the equality test in expand_and_retry.
const module_coercion* try_module_types(Env::env env, const Subst::t& s, const module_type* m1,
                                        const module_type* m2) {
  // Names on the provided side are expanded in a loop: each round removes
  // one name or ends.
  if (m2->tag == module_type_tag::Tmty_ident)
    return expand_and_retry(env, m1, Subst::modtype(s, m2));
  while (m1->tag == module_type_tag::Tmty_ident) m1 = expand_module_type_path(env, m1->path);
  if (m1->tag == module_type_tag::Tmty_signature && m2->tag == module_type_tag::Tmty_signature)
    return signatures_included(env, s, m1->sig, m2->sig);
  if (m1->tag == module_type_tag::Tmty_functor && m2->tag == module_type_tag::Tmty_functor)
    return functors_included(env, s, m1, m2);
  // A signature against a functor carries no detail of its own; check_module_type_inclusion
  // catches this and adds the two module types.
  throw Dont_match();
}

void modtype_declarations(Env::env env, const Subst::t& s, Ident::t* id,
                          const modtype_declaration* i1, const modtype_declaration* i2) {
  const modtype_declaration* i2s = Subst::apply_to_modtype_declaration(s, i2);
  // An abstract expectation accepts any provided module type, manifest or abstract.
  if (i2s->tag == modtype_declaration_tag::Tmodtype_abstract) return;
  // A provided abstract module type is represented by its own name, so it can still equal an
  // expected manifest that refers to that same name.
  const module_type* m1 = i1->tag == modtype_declaration_tag::Tmodtype_manifest
                              ? i1->mty
                              : Tmty_ident(Path::Pident(id));
  // Equivalence is required here, not inclusion, so the expected manifest may be neither smaller
  // nor larger than the provided one. On failure this declaration goes in front of the deeper
  // errors as their context.
  try {
    check_modtype_equivalence(env, m1, i2s->mty);
  } catch (Error& x) {
    error e = make_error(error_tag::Modtype_infos);
    e.id = id;
    e.mtd1 = i1;
    e.mtd2 = i2s;
    x.errors.insert(x.errors.begin(), std::move(e));
    throw;
  }
}

// ---------------------------------------------------------------- signatures

// A component's kind and name; the names stay in their identifiers.
struct field_key {
  field_kind_tag kind;
  // A view into the identifier's string, so the identifiers of the signature must outlive every
  // table built from these keys.
  std::string_view name;
  bool operator==(const field_key&) const = default;
};
struct field_key_hash {
  std::size_t operator()(const field_key& k) const {
    // Multiplying by eight frees the low three bits for the kind, so a type and a value of the
    // same name normally start probing at different slots.
    return std::hash<std::string_view>()(k.name) * 8 + static_cast<std::size_t>(k.kind);
  }
};

// Kinds keep separate name spaces apart: an expected type t never pairs with a provided value t.
field_kind_tag kind_of(const signature_item& it) {
  switch (it.tag) {
    case K::Tsig_value: return field_kind_tag::Field_value;
    case K::Tsig_type: return field_kind_tag::Field_type;
    case K::Tsig_exception: return field_kind_tag::Field_exception;
    case K::Tsig_module: return field_kind_tag::Field_module;
    case K::Tsig_modtype: return field_kind_tag::Field_modtype;
    case K::Tsig_class: return field_kind_tag::Field_class;
    case K::Tsig_cltype: return field_kind_tag::Field_classtype;
  }
  throw Assert_failure("typing/includemod", 0, 0);
}

// Whether the item takes a place in the run-time block.
bool is_runtime_component(const signature_item& it) {
  // The kinds that count here must match those for which component_included adds an entry, or the
  // recorded positions would drift from the block. A primitive value takes no place.
  switch (it.tag) {
    case K::Tsig_value: return it.val->val_kind->tag != value_kind_tag::Val_prim;
    case K::Tsig_modtype:
    case K::Tsig_cltype: return false;
    default: return true;
  }
}

// The position is the number of run-time components before the item. For an item that takes no
// place it is therefore the position of the next one that does.
struct provided_item {
  const signature_item* item;
  int pos;
};

// The provided components by kind and name: an open-addressing table sized
// once for the signature, as a unit's self-check meets every item of a
// large signature and a node-based map would allocate once per item.
class provided_table {
 public:
  explicit provided_table(std::size_t count) {
    // The size must be a power of two, as probe masks the hash instead of dividing. For 8 items it
    // stays at 16; for 10 it doubles once to 32, since 16 is less than 20.
    std::size_t n = 16;
    while (n < 2 * count) n *= 2;
    slots_.resize(n);
  }

  // Records ITEM for KEY, replacing an earlier one of the same key.
  void set(const field_key& key, provided_item item) {
    // A repeated key leads probe back to its own slot, so it overwrites the item and does not use
    // up another slot.
    slot& s = slots_[probe(key)];
    s.key = key;
    s.item = item;
    s.used = true;
  }

  // The pointer leads into the table's own storage. It stays valid while the table lives, because
  // the slots are not resized after construction, but a later set of the same key changes what it
  // points to.
  const provided_item* find(const field_key& key) const {
    const slot& s = slots_[probe(key)];
    return s.used ? &s.item : nullptr;
  }

 private:
  struct slot {
    field_key key{};
    provided_item item{};
    bool used = false;
  };

  // The slot of KEY, or the free slot where it would go (the table is never
  // more than half full).
  std::size_t probe(const field_key& key) const {
    // Linear probing with wrap-around. The search ends because free slots remain, and a free slot
    // proves the key absent because nothing is ever removed from the table.
    std::size_t mask = slots_.size() - 1;
    std::size_t i = field_key_hash()(key) & mask;
    while (slots_[i].used && !(slots_[i].key == key)) i = (i + 1) & mask;
    return i;
  }

  std::vector<slot> slots_;
};

struct paired {
  const signature_item* item1;
  const signature_item* item2;
  int pos;
};

// The size test comes before the subtraction, which would wrap around for a name shorter than four
// characters. "t#row" has five, so the comparison starts at index 1.
bool is_hidden_row_type(const signature_item& it, std::string_view name) {
  return it.tag == K::Tsig_type && it.type->type_manifest == nullptr && name.size() >= 4 &&
         name.compare(name.size() - 4, 4, "#row") == 0;
}

// Maps the expected identifier to the provided one for the kinds that other declarations refer to
// by path. For a hidden "t#row" found as t, this is the step that makes the row variable stand for
// the provided t. The other kinds leave the substitution as it is.
Subst::t extend_substitution(const Subst::t& s, const signature_item& i1,
                             const signature_item& i2) {
  switch (i2.tag) {
    case K::Tsig_type: return Subst::add_type_path(i2.id, Path::Pident(i1.id), s);
    case K::Tsig_module: return Subst::add_module_path(i2.id, Path::Pident(i1.id), s);
    case K::Tsig_modtype:
      return Subst::add_modtype_ident(i2.id, Tmty_ident(Path::Pident(i1.id)), s);
    default: return s;
  }
}

void component_included(Env::env env, const Subst::t& s, const paired& p,
                        std::vector<std::pair<int, const module_coercion*>>& cc) {
  const signature_item &i1 = *p.item1, &i2 = *p.item2;
  // The table key includes the kind, so paired items already agree in tag; this stops a mismatch
  // before a wrong member is read.
  if (i1.tag != i2.tag) throw Assert_failure("typing/includemod", 280, 6);
  Ident::t* id = i1.id;
  switch (i1.tag) {
    case K::Tsig_value: {
      const module_coercion* c = value_descriptions(env, s, id, i1.val, i2.val);
      // The expected side decides whether there is an entry. A provided primitive expected as an
      // ordinary value gets one, with Tcoerce_primitive; its position then belongs to no slot of
      // its own, and the value comes from the description in the coercion.
      if (i2.val->val_kind->tag != value_kind_tag::Val_prim) cc.emplace_back(p.pos, c);
      return;
    }
    case K::Tsig_type:
      type_declarations(env, s, id, i1.type, i2.type);
      cc.emplace_back(p.pos, Typedtree::Tcoerce_none());
      return;
    case K::Tsig_exception:
      exception_declarations(env, s, id, i1.exn, i2.exn);
      cc.emplace_back(p.pos, Typedtree::Tcoerce_none());
      return;
    case K::Tsig_module: {
      // Strengthening ties the module's abstract types to their path through ID, so an expected
      // signature that equates a type with this module's own type can be met.
      const module_type* strong = Mtype::strengthen_module_type(env, i1.mty, Path::Pident(id));
      cc.emplace_back(p.pos, check_module_type_inclusion(env, s, strong, i2.mty));
      return;
    }
    // Module types are checked but add no entry, like the class types below, because neither takes
    // a place at run time.
    case K::Tsig_modtype: modtype_declarations(env, s, id, i1.mtd, i2.mtd); return;
    case K::Tsig_class:
      class_declarations(env, s, id, i1.cls, i2.cls);
      cc.emplace_back(p.pos, Typedtree::Tcoerce_none());
      return;
    case K::Tsig_cltype: class_type_declarations(env, s, id, i1.clty, i2.clty); return;
  }
}

}  // namespace

const module_coercion* signatures_included(Env::env env, const Subst::t& s0,
                                           const signature& sig1, const signature& sig2) {
  // The provided items are added first, because after substitution the expected declarations refer
  // to the provided identifiers.
  Env::env env1 = Env::add_signature(sig1, env);
  // Of two provided components of one kind and name the later one counts.
  provided_table table(sig1.size());
  int pos = 0;
  for (const signature_item& it : sig1) {
    table.set({kind_of(it), it.id->name}, provided_item{&it, pos});
    // The position advances only after the item is recorded. For a primitive f, a value x, a
    // module type S and a value y, the recorded positions are 0, 0, 1 and 1.
    if (is_runtime_component(it)) ++pos;
  }
  Subst::t s = s0;
  std::vector<paired> pairs;
  std::vector<error> missing;
  for (const signature_item& it : sig2) {
    std::string_view name = it.id->name;
    bool report = true;
    if (is_hidden_row_type(it, name)) {
      // Shortens the view only, not the identifier, so that "t#row" is looked up as t. If t is
      // missing, the item is passed over silently, since the visible type t of the expected
      // signature gets its own report.
      name.remove_suffix(4);
      report = false;
    }
    const provided_item* found = table.find({kind_of(it), name});
    if (!found) {
      if (!report) continue;
      error e = make_error(error_tag::Missing_field);
      e.id = it.id;
      // Inserting at the front lists the missing fields in reverse: if a and then b are missing, b
      // is reported first.
      missing.insert(missing.begin(), std::move(e));
      continue;
    }
    s = extend_substitution(s, *found->item, it);
    pairs.push_back(paired{found->item, &it, found->pos});
  }
  // All missing fields are reported together, and no comparison runs with a substitution that
  // lacks some of its names.
  if (!missing.empty()) throw Error(std::move(missing));
  std::vector<std::pair<int, const module_coercion*>> cc;
  // Comparing must wait for the complete substitution, because an expected item may mention a type
  // or module declared later in the signature, as recursive types do.
  for (const paired& p : pairs) component_included(env1, s, p, cc);
  return simplify_structure(std::move(cc));
}

// Every comparison of two module types passes through here, so each nesting level adds its own
// entry: a bad value inside a submodule gives the submodule's Module_types entry first, then
// Value_descriptions.
const module_coercion* check_module_type_inclusion(Env::env env, const Subst::t& s,
                                                   const module_type* m1, const module_type* m2) {
  // A lambda, so that the substitution over the whole expected type is paid for only when an error
  // has to be built.
  auto outer = [&] {
    error e = make_error(error_tag::Module_types);
    e.mty1 = m1;
    e.mty2 = Subst::modtype(s, m2);
    return e;
  };
  try {
    return try_module_types(env, s, m1, m2);
  } catch (const Dont_match&) {
    // Thrown from inside a handler, this error is not caught by the Error handler next to it, so
    // the context is added only once.
    fail(outer());
  } catch (Error& x) {
    // The exception is caught by reference, so the insertion changes the object that the bare
    // throw passes on.
    x.errors.insert(x.errors.begin(), outer());
    throw;
  }
}

void check_modtype_equivalence(Env::env env, const module_type* m1, const module_type* m2) {
  const module_coercion* c1 = check_module_type_inclusion(env, Subst::identity, m1, m2);
  const module_coercion* c2 = check_module_type_inclusion(env, Subst::identity, m2, m1);
  // Inclusion both ways is not enough. A signature with a then b and one with b then a include
  // each other, but each direction needs a reordering coercion, and that is refused as a
  // permutation.
  if (is_none(c1) && is_none(c2)) return;
  fail(make_error(error_tag::Modtype_permutation));
}

// Has the form the environment's hook expects: the coercion is dropped, and every inclusion error
// becomes Not_found, so the details do not reach the caller. The provided type is strengthened
// with the module's own path P1 first.
void check_modtype_inclusion_for_env(Env::env env, const module_type* m1, const Path::t* p1,
                                     const module_type* m2) {
  try {
    check_module_type_inclusion(env, Subst::identity, Mtype::strengthen_module_type(env, m1, p1),
                                m2);
  } catch (const Error&) {
    throw Not_found();
  }
}

const module_coercion* modtypes_included(Env::env env, const module_type* m1,
                                         const module_type* m2) {
  return check_module_type_inclusion(env, Subst::identity, m1, m2);
}

const module_coercion* signatures_included_identity(Env::env env, const signature& sig1,
                                                    const signature& sig2) {
  return signatures_included(env, Subst::identity, sig1, sig2);
}

void type_declarations_included_identity(Env::env env, Ident::t* id, const type_declaration* d1,
                                         const type_declaration* d2) {
  type_declarations(env, Subst::identity, id, d1, d2);
}

const module_coercion* check_unit_against_interface(const std::string& impl_name,
                                                    const signature& impl_sig,
                                                    const std::string& intf_name,
                                                    const signature& intf_sig) {
  try {
    // The comparison starts from the initial environment; signatures_included itself adds the
    // implementation's items to it.
    return signatures_included(Env::initial_env, Subst::identity, impl_sig, intf_sig);
  } catch (Error& x) {
    error e = make_error(error_tag::Interface_mismatch);
    e.impl_name = impl_name;
    e.intf_name = intf_name;
    // The unit names go in front of everything collected below, so the message opens with the two
    // files and then narrows down to the cause.
    x.errors.insert(x.errors.begin(), std::move(e));
    throw;
  }
}

// Lets the environment code call the inclusion test through a pointer. It must run before anything
// uses that hook.
void init() { Env::modtype_inclusion_hook = check_modtype_inclusion_for_env; }

// ---------------------------------------------------------------- messages

namespace {

// "@[<hv 2>HEAD:@ %a@;<1 -2>JOIN@ %a@]" with the two sides.
template <class P1, class P2>
void print_pair(formatter& ppf, const char* fmt, P1 p1, P2 p2) {
  // The format arrives as a plain string, so each caller must give it exactly two %t, provided
  // side first.
  Format::fprintf(ppf, fmt, p1, p2);
}

void print_one(formatter& ppf, const error& e) {
  // Not every tag sets the identifier, so it may only be used in the cases whose errors fill it
  // in.
  const Ident::t* id = e.id;
  switch (e.tag) {
    case error_tag::Missing_field:
      Format::fprintf(ppf, "The field `%a' is required but not provided", Printtyp::print_ident, id);
      return;
    case error_tag::Value_descriptions:
      print_pair(ppf, "@[<hv 2>Values do not match:@ %t@;<1 -2>is not included in@ %t@]",
                 [&](formatter& f) { Printtyp::print_value_description(id, f, e.val1); },
                 [&](formatter& f) { Printtyp::print_value_description(id, f, e.val2); });
      return;
    case error_tag::Type_declarations:
      print_pair(ppf, "@[<hv 2>Type declarations do not match:@ %t@;<1 -2>is not included in@ %t@]",
                 [&](formatter& f) { Printtyp::print_type_declaration(id, f, e.type1); },
                 [&](formatter& f) { Printtyp::print_type_declaration(id, f, e.type2); });
      return;
    case error_tag::Exception_declarations:
      print_pair(ppf,
                 "@[<hv 2>Exception declarations do not match:@ %t@;<1 -2>is not included in@ %t@]",
                 [&](formatter& f) { Printtyp::print_exception_declaration(id, f, e.exn1); },
                 [&](formatter& f) { Printtyp::print_exception_declaration(id, f, e.exn2); });
      return;
    case error_tag::Module_types:
      print_pair(ppf, "@[<hv 2>Modules do not match:@ %t@;<1 -2>is not included in@ %t@]",
                 [&](formatter& f) { Printtyp::print_module_type(f, e.mty1); },
                 [&](formatter& f) { Printtyp::print_module_type(f, e.mty2); });
      return;
    case error_tag::Modtype_infos:
      print_pair(ppf,
                 "@[<hv 2>Module type declarations do not match:@ %t@;<1 -2>does not match@ %t@]",
                 [&](formatter& f) { Printtyp::print_modtype_declaration(id, f, e.mtd1); },
                 [&](formatter& f) { Printtyp::print_modtype_declaration(id, f, e.mtd2); });
      return;
    case error_tag::Modtype_permutation:
      Format::fprintf(ppf, "Illegal permutation of structure fields");
      return;
    case error_tag::Interface_mismatch:
      Format::fprintf(ppf, "@[The implementation %s@ does not match the interface %s:",
                      e.impl_name, e.intf_name);
      return;
    case error_tag::Class_type_declarations: {
      auto p1 = [&](formatter& f) { Printtyp::print_class_type_declaration(id, f, e.clty1); };
      auto p2 = [&](formatter& f) { Printtyp::print_class_type_declaration(id, f, e.clty2); };
      // The failures are printed after the box of the two declarations has closed. The list is not
      // empty here, since both functions that build these errors return early when it is.
      auto why = [&](formatter& f) { Includeclass::print_class_match_errors(f, e.failures); };
      Format::fprintf(
          ppf, "@[<hv 2>Class type declarations do not match:@ %t@;<1 -2>does not match@ %t@]@ %t",
          p1, p2, why);
      return;
    }
    case error_tag::Class_declarations: {
      auto p1 = [&](formatter& f) { Printtyp::print_class_declaration(id, f, e.cls1); };
      auto p2 = [&](formatter& f) { Printtyp::print_class_declaration(id, f, e.cls2); };
      auto why = [&](formatter& f) { Includeclass::print_class_match_errors(f, e.failures); };
      Format::fprintf(
          ppf, "@[<hv 2>Class declarations do not match:@ %t@;<1 -2>does not match@ %t@]@ %t",
          p1, p2, why);
      return;
    }
    case error_tag::Unbound_modtype_path:
      Format::fprintf(ppf, "Unbound module type %a", Printtyp::print_path, e.path);
      return;
  }
}

}  // namespace

// Prints the context first and the cause last, following the order of the list, with each entry on
// its own line of the vertical box. An empty list prints nothing.
void print_error(formatter& ppf, const std::vector<error>& errors) {
  if (errors.empty()) return;
  auto first = [&](formatter& f) { print_one(f, errors[0]); };
  auto rest = [&](formatter& f) {
    for (std::size_t i = 1; i < errors.size(); ++i) {
      auto one = [&](formatter& g) { print_one(g, errors[i]); };
      Format::fprintf(f, "@ %t", one);
    }
  };
  Format::fprintf(ppf, "@[<v>%t%t@]", first, rest);
}

}  // namespace Includemod
