/*
 * Collects, while a unit is being translated, the constants and method-cache slots that its terms
 * share, in one process-wide state. share_constant and method_label_term hand out references
 * during translation; the bindings behind the constants are added around the finished term by
 * with_label_init, which then empties the tables. The detail functions bracket object code:
 * enter_object_cache must be paired with leave_object_cache or abandon_object_cache, and classes
 * registered in between are bound at the outermost level.
 */
#include "bytecomp/translobj.h"

#include "parsing/longident.h"
#include "typing/types/btype.h"
#include "utils/clflags.h"
#include "utils/misc.h"

namespace Translobj {

using namespace Lambda;

namespace {

struct state {
  // Shared constants in the order they were first met.
  std::vector<std::pair<constant, Ident::t*>> shared_constants;
  bool caches_required = false;
  term method_cache_term = nullptr;
  int method_cache_count = 0;
  // Maps each object term to its entries, a method tag with the cache arguments already given out
  // for it.
  std::vector<std::pair<term, std::vector<std::pair<term, std::vector<term>>>>> object_caches;
  bool inside_wrapper = false;
  Env::env top_environment = nullptr;
  std::vector<Ident::t*> registered_classes;  // oldest first
};

state& st() {
  static state s;
  return s;
}

term int_term(int n) { return Lconst(Const_int(n)); }
term method_tag_term(const std::string& name) { return int_term(Btype::variant_tag_hash(name)); }

// Whether the term names a value without computing anything.
bool is_path_term(term t) {
  switch (t->tag) {
    case term_tag::Lvar:
    case term_tag::Lconst:
      return true;
    case term_tag::Lprim:
      switch (t->p->tag) {
        case prim_tag::Pgetglobal:
          return t->args.empty();
        case prim_tag::Pfield:
          return t->args.size() == 1 && is_path_term(t->args[0]);
        case prim_tag::Parrayrefu:
        case prim_tag::Parrayrefs:
          return t->args.size() == 2 && is_path_term(t->args[0]) && is_path_term(t->args[1]);
        default:
          return false;
      }
    default:
      return false;
  }
}

// Takes the next free slot, so slots run from 0 and the counter always equals the array length
// needed so far.
std::pair<term, std::vector<term>> next_cache_entry(term tag) {
  int n = st().method_cache_count++;
  term cache = st().method_cache_term ? st().method_cache_term : unit_term();
  return {tag, {cache, int_term(n)}};
}

const Primitive::description& make_array_primitive() {
  static const Primitive::description d{"dovo_make_vect", 2, true, "", false};
  return d;
}

}  // namespace

term object_library_function(const std::string& name) {
  try {
    auto [path, vd] = Env::lookup_value_by_longident(
        Longident::Ldot(Longident::Lident("DovointernalOO"), Asttypes::interned(name)), Env::empty_env);
    (void)vd;
    return transl_path(path);
  } catch (const Not_found&) {
    Misc::fatal_error("Primitive " + name + " not found.");
  }
}

// Only non-empty blocks are shared; other constants stay inline. The returned variable is unbound
// until with_label_init wraps the term.
term share_constant(constant c) {
  if (c->tag != const_tag::Const_block || c->fields.empty()) return Lconst(c);
  for (const auto& [k, id] : st().shared_constants)
    if (same_constant(k, c)) return Lvar(id);
  Ident::t* id = Ident::create_fresh("shared");
  st().shared_constants.emplace_back(c, id);
  return Lvar(id);
}

std::pair<term, std::vector<term>> method_label_term(term obj, const std::string& name) {
  term tag = method_tag_term(name);
  if (!st().caches_required || !Clflags::native_code) return {tag, {}};
  // An object that must be computed gets a new slot at each send, since equal terms need not give
  // the same object. For a path, the slot is reused per method: sends of m, n, then m to one
  // variable take slots 0, 1 and 0.
  if (!is_path_term(obj)) return next_cache_entry(tag);
  for (auto& [o, entries] : st().object_caches) {
    if (!same_term(o, obj)) continue;
    for (const auto& e : entries)
      if (same_term(e.first, tag)) return e;
    entries.insert(entries.begin(), next_cache_entry(tag));
    return entries.front();
  }
  auto entry = next_cache_entry(tag);
  st().object_caches.insert(st().object_caches.begin(), {obj, {entry}});
  return entry;
}

void reset_label_tables() {
  st().shared_constants.clear();
  st().object_caches.clear();
  st().method_cache_count = 0;
}

term with_label_init(term t) {
  for (const auto& [c, id] : st().shared_constants) t = Llet(let_kind::Alias, id, Lconst(c), t);
  reset_label_tables();
  return t;
}

std::pair<Env::env, bool> register_class(Ident::t* id) {
  st().registered_classes.push_back(id);
  return {st().top_environment, st().caches_required};
}

namespace detail {

// A nested wrapper only forces caches on and saves the former flag; the environment and class list
// stay those of the outermost one.
wrapper_state enter_object_cache(Env::env env, bool caches) {
  state& s = st();
  if (s.inside_wrapper) {
    wrapper_state w{s.caches_required, false};
    s.caches_required = true;
    return w;
  }
  s.inside_wrapper = true;
  s.caches_required = caches;
  s.top_environment = env;
  s.registered_classes.clear();
  return {caches, true};
}

term leave_object_cache(const wrapper_state& w, term t) {
  state& s = st();
  if (!w.outermost) {
    s.caches_required = w.saved_caches;
    return t;
  }
  // Each registered class gets a mutable block of three units, bound around the whole term so that
  // nested code can refer to it.
  for (Ident::t* id : s.registered_classes)
    t = Llet(let_kind::StrictOpt, id,
             Lprim(Pmakeblock(0, Asttypes::mutable_flag::Mutable), {unit_term(), unit_term(), unit_term()}), t);
  s.registered_classes.clear();
  s.inside_wrapper = false;
  s.top_environment = nullptr;
  return t;
}

void abandon_object_cache(const wrapper_state& w) {
  state& s = st();
  if (!w.outermost) {
    s.caches_required = w.saved_caches;
    return;
  }
  s.registered_classes.clear();
  s.inside_wrapper = false;
  s.top_environment = nullptr;
}

// With size 5 the cache array is read from field 5, after fields 0 to 4; cache_array_store needs
// the same global and size.
void set_method_cache(Ident::t* global, int size) {
  st().method_cache_term = Lprim(Pfield(size), {Lprim(Pgetglobal(global), {})});
}

int method_cache_count() { return st().method_cache_count; }

// Call it once the body is translated: the array length is the slot count at this moment, and
// later slots would fall outside it.
term cache_array_store(Ident::t* global, int size) {
  return Lprim(Psetfield(size, false),
               {Lprim(Pgetglobal(global), {}),
                Lprim(Pccall(make_array_primitive()), {int_term(st().method_cache_count), int_term(0)})});
}

}  // namespace detail

}  // namespace Translobj
