// The typing environment: everything the type checker knows about the names
// in scope, and the compiled interfaces (".zvi") of the units it uses.
//
// An environment is an immutable value; every binding returns a new one that
// shares the old one's tables (persistent identifier tables, Ident::tbl,
// keyed by name, shadowed bindings kept). Names are found by path (built by the type
// checker) or by long identifier (written by the user). The components of a
// module are computed lazily from its type the first time something inside it
// is looked up, at most once per binding; submodules get suspensions of their
// own, and functor applications are cached per argument path.
//
// Compilation units are loaded on demand from ".zvi" files on the load path
// and cached until reset_persistent_cache; every digest they carry is checked
// against the digests already seen in this compilation.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "parsing/longident.h"
#include "typing/types/subst.h"
#include "typing/types/types.h"
#include "utils/consistbl.h"
#include "utils/format.h"

namespace Env {

using namespace Types;

struct t;
using env = const t*;

// ---------------------------------------------------------------------------
// Suspensions.

// A suspension is a plain function and the record of its arguments (both
// in the arena, as the suspension is), so that making one allocates nothing
// on the heap: an environment makes one for every module it binds.
template <class T>
class Lazy {
 public:
  using thunk = T (*)(const void* args);
  Lazy(thunk f, const void* args) : thunk_(f), args_(args) {}
  explicit Lazy(T v) : value_(std::move(v)), forced_(true) {}
  const T& force() {
    if (!forced_) {
      T v = thunk_(args_);
      value_ = std::move(v);
      forced_ = true;
      thunk_ = nullptr;
      args_ = nullptr;
    }
    return value_;
  }
  bool is_forced() const { return forced_; }

 private:
  thunk thunk_ = nullptr;
  const void* args_ = nullptr;
  T value_{};
  bool forced_ = false;
};

// ---------------------------------------------------------------------------
// Module components.

struct module_components_repr;
using module_components = Lazy<const module_components_repr*>*;
using lazy_module_type = Lazy<const module_type*>*;
// A value of a module's components: its declaration under the components'
// paths, copied when it is first looked up, as most values of a module are
// never looked up through it.
using lazy_value = Lazy<value_description*>*;

// A component and its position; `path` caches the component's path under
// the path the components were computed for (paths are immutable values, so
// handing out one object for every lookup is the same as making a new one).
template <class V>
struct comp_entry {
  V first;
  int second;
  mutable const Path::t* path = nullptr;
};

template <class V>
using comp_map = std::unordered_map<std::string, comp_entry<V>>;

struct structure_components {
  const Path::t* owner = nullptr;  // the module path the components are for
  comp_map<lazy_value> comp_values;
  comp_map<const constructor_description*> comp_constrs;
  comp_map<const label_description*> comp_labels;
  comp_map<const type_declaration*> comp_types;
  comp_map<lazy_module_type> comp_modules;
  comp_map<const modtype_declaration*> comp_modtypes;
  comp_map<module_components> comp_components;
  comp_map<class_declaration*> comp_classes;
  comp_map<const cltype_declaration*> comp_cltypes;
};

struct path_hash {
  std::size_t operator()(const Path::t* p) const { return Path::structural_hash(p); }
};
struct path_eq {
  bool operator()(const Path::t* a, const Path::t* b) const {
    return Path::structural_equal(a, b);
  }
};

struct functor_components {
  Ident::t* fcomp_param;
  const module_type* fcomp_arg;
  const module_type* fcomp_res;
  env fcomp_env;
  Subst::t fcomp_subst;
  std::unordered_map<const Path::t*, module_components, path_hash, path_eq> fcomp_cache;
};

struct module_components_repr {
  enum class Tag { Structure_comps, Functor_comps } tag;
  structure_components* structure = nullptr;
  functor_components* functor = nullptr;
};

// ---------------------------------------------------------------------------
// Summaries.

enum class summary_tag {
  Env_empty, Env_value, Env_type, Env_exception, Env_module, Env_modtype, Env_class,
  Env_cltype, Env_open
};
// Every binding of an environment makes one summary, so its payload is the
// one field that its tag names (Env_open: path; Env_empty: none), sharing
// the storage of the others.
struct summary {
  summary_tag tag;
  const summary* prev = nullptr;
  Ident::t* id = nullptr;
  union {
    const value_description* val = nullptr;
    const type_declaration* type;
    const exception_declaration* exn;
    const module_type* mty;
    const modtype_declaration* mtd;
    const class_declaration* cls;
    const cltype_declaration* clty;
    const Path::t* path;
  };
};

// ---------------------------------------------------------------------------
// Environments.

template <class D>
using pathed = std::pair<const Path::t*, D>;

// A module's entry: its type and its components. Every module binding
// gives both, so they share one table and one binding.
struct module_entry {
  const Path::t* path;
  const module_type* mty;
  module_components comps;
};

// The tables of constructors, labels, module types, classes and class
// types. A unit binds them far less often than values (a type declaration
// binds all its constructors and labels at once), so the environments
// between two such bindings share one record of them, and every other
// binding copies a shorter environment record.
struct rare_tables {
  Ident::tbl<const constructor_description*> constrs;
  Ident::tbl<const label_description*> labels;
  Ident::tbl<pathed<const modtype_declaration*>> modtypes;
  Ident::tbl<pathed<class_declaration*>> classes;
  Ident::tbl<pathed<const cltype_declaration*>> cltypes;
};

struct t {
  Ident::tbl<pathed<value_description*>> values;
  Ident::tbl<pathed<const type_declaration*>> types;
  Ident::tbl<module_entry> modules;
  const rare_tables* rare;  // never nullptr
  const Env::summary* summary;
};

// ---------------------------------------------------------------------------
// Errors.

struct error {
  enum class Tag {
    Not_an_interface, Corrupted_interface, Illegal_renaming, Inconsistent_import,
    Need_recursive_types
  } tag;
  std::string a, b, c;  // the constructor's arguments in order
};
struct Error : std::exception {
  error err;
  explicit Error(error e) : err(std::move(e)) {}
  const char* what() const noexcept override { return "Env.Error"; }
};
void print_error(Format::formatter& ppf, const error& e);

// ---------------------------------------------------------------------------
// Persistent units.

enum class pers_flags { Rectypes };

using crc_list_t = std::vector<std::pair<std::string, std::string>>;

struct pers_struct {
  std::string ps_name;
  signature ps_sig;
  module_components ps_comps;
  std::vector<std::pair<std::string, std::string>> ps_crcs;
  std::string ps_filename;
  std::vector<pers_flags> ps_flags;
  const module_type* ps_mty;  // Tmty_signature ps_sig, made once
  const Path::t* ps_path;     // Pident of the unit's persistent identifier
};

// ---------------------------------------------------------------------------
// Module state and start-up.

using modtype_inclusion = std::function<void(env, const module_type*, const Path::t*,
                                             const module_type*)>;

// The module's cells, one instance (`cells`) for the process; the cells the
// other modules use are also reachable under their own names.
struct state {
  std::string current_unit_name;  // the unit being compiled, "" at start
  // Unit name to its loaded interface, until reset_persistent_cache.
  std::unordered_map<std::string, pers_struct*> interface_cache =
      std::unordered_map<std::string, pers_struct*>(17);
  // Unit name to (digest, file that gave it first).
  Consistbl::t imported_crc_table;
  // Checks a functor argument against the parameter's type; filled at
  // start-up by the inclusion checker, empty before.
  modtype_inclusion modtype_inclusion_hook;
  env empty_env = nullptr;
  env initial_env = nullptr;
};
extern state cells;

inline std::string& current_unit_name = cells.current_unit_name;
inline modtype_inclusion& modtype_inclusion_hook = cells.modtype_inclusion_hook;
inline env& empty_env = cells.empty_env;
inline env& initial_env = cells.initial_env;

// Module start-up (after Predef): builds the empty and initial environments
// and the persistent-unit state.
void init();

// Lookup by path.
value_description* find_value_by_path(const Path::t* p, env e);
// As find_value_by_path of the path of ID alone, with no path to make.
value_description* find_value_by_ident(const Ident::t* id, env e);
const type_declaration* find_type_by_path(const Path::t* p, env e);
const module_type* find_module_by_path(const Path::t* p, env e);
const modtype_declaration* find_modtype_by_path(const Path::t* p, env e);
class_declaration* find_class_by_path(const Path::t* p, env e);
const cltype_declaration* find_cltype_by_path(const Path::t* p, env e);
std::pair<type_list, type_expr*> find_type_expansion(const Path::t* p, env e);
// Without the exception: nullptr where the lookups above raise Not_found;
// the expansion's declaration is one with a manifest.
const type_declaration* find_type_by_path_opt(const Path::t* p, env e);
const type_declaration* find_type_expansion_opt(const Path::t* p, env e);
const module_type* find_modtype_expansion(const Path::t* p, env e);
const module_type* scrape_module_type(env e, const module_type* mty);
module_components find_components_by_path(const Path::t* p, env e);

// Lookup by long identifier.
pathed<value_description*> lookup_value_by_longident(const Longident::t* l, env e);
const constructor_description* lookup_constructor_by_longident(const Longident::t* l, env e);
const label_description* lookup_label_by_longident(const Longident::t* l, env e);
pathed<const type_declaration*> lookup_type_by_longident(const Longident::t* l, env e);
pathed<const module_type*> lookup_module_by_longident(const Longident::t* l, env e);
pathed<const modtype_declaration*> lookup_modtype_by_longident(const Longident::t* l, env e);
pathed<class_declaration*> lookup_class_by_longident(const Longident::t* l, env e);
pathed<const cltype_declaration*> lookup_cltype_by_longident(const Longident::t* l, env e);
pathed<module_components> lookup_components_by_longident(const Longident::t* l, env e);

// Binding.
env bind_value(Ident::t* id, const Path::t* p, value_description* d, env e);
env bind_type(Ident::t* id, const Path::t* p, const type_declaration* d, env e);
env bind_type_infos(Ident::t* id, const Path::t* p, const type_declaration* d, env e);
env bind_exception(Ident::t* id, const Path::t* p, const exception_declaration* d, env e);
env bind_module(Ident::t* id, const Path::t* p, const module_type* d, env e);
env bind_module_type(Ident::t* id, const Path::t* p, const modtype_declaration* d, env e);
env bind_class(Ident::t* id, const Path::t* p, class_declaration* d, env e);
env bind_class_type(Ident::t* id, const Path::t* p, const cltype_declaration* d, env e);

env add_value_by_ident(Ident::t* id, value_description* d, env e);
env add_type_by_ident(Ident::t* id, const type_declaration* d, env e);
env add_exception_by_ident(Ident::t* id, const exception_declaration* d, env e);
env add_module_by_ident(Ident::t* id, const module_type* d, env e);
env add_modtype_by_ident(Ident::t* id, const modtype_declaration* d, env e);
env add_class_by_ident(Ident::t* id, class_declaration* d, env e);
env add_cltype_by_ident(Ident::t* id, const cltype_declaration* d, env e);

std::pair<Ident::t*, env> enter_value_by_name(const std::string& n, value_description* d, env e);
std::pair<Ident::t*, env> enter_type_by_name(const std::string& n, const type_declaration* d,
                                             env e);
std::pair<Ident::t*, env> enter_exception_by_name(const std::string& n,
                                                  const exception_declaration* d, env e);
std::pair<Ident::t*, env> enter_module_by_name(const std::string& n, const module_type* d,
                                               env e);
std::pair<Ident::t*, env> enter_modtype_by_name(const std::string& n,
                                                const modtype_declaration* d, env e);
std::pair<Ident::t*, env> enter_class_by_name(const std::string& n, class_declaration* d,
                                              env e);
std::pair<Ident::t*, env> enter_cltype_by_name(const std::string& n,
                                               const cltype_declaration* d, env e);

// Signatures.
env add_signature_item(const signature_item& item, env e);
env add_signature(const signature& sg, env e);
env open_signature_under_path(const Path::t* root, const signature& sg, env e);
env open_unit_signature(const std::string& name, env e);
std::pair<std::vector<const Path::t*>, Subst::t> prefix_signature_identifiers(
    const Path::t* root, int pos, const Subst::t& sub, const signature& sg);
module_components make_module_components(env e, const Subst::t& sub, const Path::t* path,
                                         const module_type* mty);
module_components functor_application_components(functor_components* f, const Path::t* p1,
                                                 const Path::t* p2);

std::vector<Ident::t*> diff_identifiers(env e1, env e2);
inline const summary* environment_summary(env e) { return e->summary; }

// Persistent units and ".zvi" files.
void reset_persistent_cache();
void set_current_unit_name(const std::string& name);
pers_struct* find_interface(const std::string& name);
pers_struct* read_interface_file(const std::string& modname, const std::string& filename);
signature read_unit_signature(const std::string& modname, const std::string& filename);
void write_interface_file(const signature& sg, const std::string& modname,
                          const std::string& filename, const crc_list_t& imports);
void save_unit_signature(const signature& sg, const std::string& modname,
                         const std::string& filename);
crc_list_t imported_unit_crcs();
std::string crc_of_imported_unit(const std::string& name);
void check_imported_crcs(const std::string& filename, const crc_list_t& crcs);

}  // namespace Env
