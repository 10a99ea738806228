// The current unit's description, unit symbols, and the table of the
// descriptions of other units.
#include "asmcomp/compilenv.h"

#include <algorithm>
#include <unordered_map>

#include "typing/env/env.h"
#include "utils/config.h"
#include "utils/format.h"
#include "utils/misc.h"

namespace Compilenv {

// Sixteen bytes, the length of an MD5 digest: the reader of descriptions refuses an import whose
// digest has any other length.
const Digest::t zero_digest(16, '\0');

namespace {

unit_infos current;
// Other units' descriptions by name; nullptr caches a missing one.
std::unordered_map<std::string, unit_infos*> cache;

// The description of the unit of global identifier ID, looked up once per
// unit and remembered (a missing one too).
unit_infos* get_global_info(const Ident::t* id) {
  const std::string& name = Ident::get_name(id);
  // The current unit answers for itself, so it is neither searched for on the load path nor listed
  // among its own imports.
  if (name == current.ui_name) return &current;
  auto it = cache.find(name);
  if (it != cache.end()) return it->second;
  unit_infos* infos = nullptr;
  Digest::t digest = zero_digest;
  std::string filename;
  // A unit that is not on the load path is no error: filename stays empty, the import is recorded
  // with zero_digest, and the table gets nullptr.
  try {
    filename = Misc::find_in_path_uncap(Config::load_path, name + ".zvx");
  } catch (const Not_found&) {
  }
  if (!filename.empty()) {
    auto [ui, d] = read_unit_info(filename);
    // Thrown before the import is recorded or the table filled, so a file under the wrong name
    // leaves no trace in either.
    if (ui->ui_name != name) throw Error(error_kind::Illegal_renaming, ui->ui_name, filename);
    infos = ui;
    digest = d;
  }
  // Reached once per name, since later lookups end at the table. A unit entered by cache_unit_info
  // is found there first and so is not recorded here.
  current.ui_imports_zvx.insert(current.ui_imports_zvx.begin(), {name, digest});
  cache[name] = infos;
  return infos;
}

// Keeps the list free of duplicates, newest first: noting 2, 3, 2 leaves {3, 2}.
void note(std::vector<int>& l, int n) {
  if (std::find(l.begin(), l.end(), n) == l.end()) l.insert(l.begin(), n);
}

}  // namespace

void reset(const std::optional<std::string>& for_pack, const std::string& name) {
  // The table and ui_imports_zvx are emptied together: an entry kept from the previous unit would
  // be found at once, and its import would go unrecorded in the new one.
  cache.clear();
  std::string stem = name;
  if (for_pack) {
    std::string p;
    for (char c : *for_pack) {
      if (c == '.') p += "__";
      else p += c;
    }
    stem = p + "__" + name;
  }
  current.ui_name = name;
  current.ui_symbol = stem;
  current.ui_defines = {stem};
  current.ui_imports_zvi.clear();
  current.ui_imports_zvx.clear();
  current.ui_curry_fun.clear();
  current.ui_apply_fun.clear();
  current.ui_send_fun.clear();
  current.ui_force_link = false;
}

unit_infos& current_unit_infos() { return current; }
const std::string& current_unit_name() { return current.ui_name; }

std::string unit_symbol(const std::optional<std::string>& stem, const std::optional<std::string>& name) {
  std::string s = "dovo" + (stem ? *stem : current.ui_symbol);
  if (name) s += "__" + *name;
  return s;
}

std::string symbol_for_global(const Ident::t* id) {
  // Predefined exceptions belong to no unit, so they skip the lookup and add no import.
  if (Ident::is_predef_exn(id)) return "dovo_exn_" + Ident::get_name(id);
  unit_infos* ui = get_global_info(id);
  // Without a description the plain unit name serves as the stem, which is what reset gives a unit
  // compiled without a pack.
  return unit_symbol(ui ? ui->ui_symbol : Ident::get_name(id));
}

Clambda::approx global_approx(const Ident::t* id) {
  unit_infos* ui = get_global_info(id);
  return ui && ui->ui_approx ? ui->ui_approx : Clambda::Value_unknown();
}

void set_global_approx(Clambda::approx a) { current.ui_approx = a; }

void note_curry_arity(int n) { note(current.ui_curry_fun, n); }
void note_apply_arity(int n) { note(current.ui_apply_fun, n); }
void note_send_arity(int n) { note(current.ui_send_fun, n); }

void save_unit_info(const std::string& filename) {
  current.ui_imports_zvi = Env::imported_unit_crcs();
  write_unit_info(current, filename);
}

void cache_unit_info(unit_infos* ui) { cache[ui->ui_name] = ui; }

void print_error(Format::formatter& ppf, const Error& e) {
  switch (e.kind) {
    case error_kind::Not_a_unit_info:
      Format::fprintf(ppf, "%s@ is not a compilation unit description.", e.a);
      break;
    case error_kind::Corrupted_unit_info:
      Format::fprintf(ppf, "Corrupted compilation unit description@ %s", e.a);
      break;
    case error_kind::Illegal_renaming:
      Format::fprintf(ppf, "%s@ contains the description for unit@ %s", e.b, e.a);
      break;
  }
}

}  // namespace Compilenv
