// The native packager: the members are read and checked as the linker
// checks units, the pack unit is compiled from the coercion that typing
// computed, its object and the members' go into one archive, and the pack's
// description unites the members'.
#include "asmcomp/asmpackager.h"

#include <algorithm>

#include "asmcomp/asmgen.h"
#include "asmcomp/asmlink.h"
#include "asmcomp/compilenv.h"
#include "bytecomp/lambda.h"
#include "bytecomp/translmod.h"
#include "parsing/location.h"
#include "typing/env/env.h"
#include "typing/types/btype.h"
#include "typing/modules/typemod.h"
#include "utils/ccomp.h"
#include "utils/clflags.h"
#include "utils/config.h"
#include "utils/filename.h"
#include "utils/misc.h"

namespace Asmpackager {

namespace {

// One file of the pack. pm_name comes from the file name alone, and for a ".zvx" file it must
// agree with the name stored inside. pm_impl is borrowed from Compilenv, and the later steps test
// it before touching a description or an object file.
struct pack_member {
  std::string pm_file;
  std::string pm_name;
  Compilenv::unit_infos* pm_impl = nullptr;  // nullptr: an interface-only member
};

// Only an ASCII lower-case first letter changes: "foo" becomes "Foo", while "Foo", "_x" and the
// empty string come back as they were.
std::string capitalize(std::string s) {
  if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = (char)(s[0] - 'a' + 'A');
  return s;
}

// The file's base name cut at its first ".".
std::string member_name(const std::string& file) {
  // "lib/foo.bar.zvx" gives "foo.bar.zvx", then "foo", then "Foo". Without a "." find returns npos
  // and the whole base name is kept.
  std::string base = Filename::basename(file);
  return capitalize(base.substr(0, base.find('.')));
}

// Needs Compilenv already reset to the pack, since the member's symbol is compared with the one of
// the current unit. pack_path serves only the error message.
pack_member read_member(const std::string& file, const std::string& pack_path) {
  pack_member m{file, member_name(file)};
  if (!Filename::check_suffix(file, ".zvx")) return m;
  auto [info, digest] = Compilenv::read_unit_info(file);
  if (info->ui_name != m.pm_name) throw Error({error_tag::Illegal_renaming, file, info->ui_name});
  // The symbol was fixed when the member was compiled, so it tells which pack it was meant for: in
  // a pack whose symbol is P, unit A must carry "P__A".
  if (info->ui_symbol != Compilenv::current_unit_infos().ui_symbol + "__" + info->ui_name)
    throw Error({error_tag::Wrong_for_pack, file, pack_path});
  // Besides checking, this fills the consistency tables that write_description later reads back as
  // the pack's imports, so it has to run for each member with an implementation.
  Asmlink::check_consistency(file, *info, digest);
  // Caching comes after the checks, so that a refused unit is not entered.
  Compilenv::cache_unit_info(info);
  m.pm_impl = info;
  return m;
}

// A member may use only the members before it.
void check_member_order(const std::vector<pack_member>& members) {
  // Holds the names not yet passed. With members A then B, A importing B is refused since B is
  // still listed, while B importing A passes because A has been erased. A member's own name is
  // still listed during its check.
  std::vector<std::string> forbidden;
  for (const pack_member& m : members) forbidden.push_back(m.pm_name);
  for (const pack_member& m : members) {
    if (m.pm_impl)
      for (const auto& [u, _] : m.pm_impl->ui_imports_zvx)
        if (std::find(forbidden.begin(), forbidden.end(), u) != forbidden.end())
          throw Error({error_tag::Forward_reference, m.pm_file, u});
    // One occurrence goes for each member, so the find succeeds even when two members have the
    // same name.
    forbidden.erase(std::find(forbidden.begin(), forbidden.end(), m.pm_name));
  }
}

void make_package_object(Format::formatter& ppf, const std::vector<pack_member>& members,
                         const std::string& object, const std::string& modulename,
                         const Typedtree::module_coercion* coercion) {
  // The back end is given this name without its extension and the archive command the full name;
  // both must denote the same file.
  std::string objtemp = Filename::temp_file_name(Compilenv::unit_symbol() + "__", Config::ext_obj);
  std::vector<Ident::t*> components;
  // A null entry keeps the place of an interface-only member, so positions here match those in
  // members.
  for (const pack_member& m : members)
    components.push_back(m.pm_impl ? Ident::create_persistent(m.pm_name) : nullptr);
  auto [size, code] = Translmod::transl_pack_stored(components, Ident::create_persistent(modulename), coercion);
  // The pack unit's object comes first, then the members' in order. A member's object is expected
  // beside its description: "lib/a.zvx" leads to "lib/a" plus the object extension.
  std::vector<std::string> objects{objtemp};
  for (const pack_member& m : members)
    if (m.pm_impl) objects.push_back(Misc::chop_extension_if_any(m.pm_file) + Config::ext_obj);
  int rc;
  try {
    Asmgen::compile_implementation(Misc::chop_extension_if_any(objtemp), ppf, size, code);
    // No space is added between the configured command and the output name, so the configured
    // string must end in a way that lets the name follow directly.
    rc = Ccomp::command(Config::native_pack_linker + Filename::quote(object) + " " + Ccomp::quote_files(objects));
  } catch (...) {
    Misc::remove_file(objtemp);
    throw;
  }
  Misc::remove_file(objtemp);
  // Tested after the temporary object is removed, so a failing command leaves no temporary behind
  // either.
  if (rc != 0) throw Error({error_tag::Linking_error, "", ""});
}

bool is_member(const std::vector<pack_member>& members, const std::string& name) {
  return std::any_of(members.begin(), members.end(), [&](const pack_member& m) { return m.pm_name == name; });
}

// Each arity once, the last newly seen first.
std::vector<int> union_of(const std::vector<pack_member>& members, std::vector<int> Compilenv::unit_infos::*field) {
  // Members with {2, 3} and {3, 4} give {2}, {3, 2}, then {4, 3, 2}: the second 3 is skipped. The
  // pointer to member lets one loop serve the curry, apply and send lists.
  std::vector<int> r;
  for (const pack_member& m : members)
    if (m.pm_impl)
      for (int n : m.pm_impl->*field)
        if (std::find(r.begin(), r.end(), n) == r.end()) r.insert(r.begin(), n);
  return r;
}

// Runs after make_package_object, because ui_approx is read from the current unit as it stands
// once the pack unit has been compiled.
void write_description(const std::vector<pack_member>& members, const std::string& target) {
  const Compilenv::unit_infos& ui = Compilenv::current_unit_infos();
  Compilenv::unit_infos pack;
  pack.ui_name = ui.ui_name;
  pack.ui_symbol = ui.ui_symbol;
  // Definitions follow the member order, and the pack's own symbol is added last, as its code
  // reads the members' blocks.
  for (const pack_member& m : members)
    if (m.pm_impl) pack.ui_defines.insert(pack.ui_defines.end(), m.pm_impl->ui_defines.begin(), m.pm_impl->ui_defines.end());
  pack.ui_defines.push_back(ui.ui_symbol);
  pack.ui_imports_zvi.push_back({ui.ui_name, Env::crc_of_imported_unit(ui.ui_name)});
  // Uses between members are settled inside the pack, so only imports from outside are passed on.
  // The filter goes by name and also drops interface-only members.
  for (const auto& e : Asmlink::extract_crc_interfaces())
    if (!is_member(members, e.first)) pack.ui_imports_zvi.push_back(e);
  for (const auto& e : Asmlink::extract_crc_implementations())
    if (!is_member(members, e.first)) pack.ui_imports_zvx.push_back(e);
  pack.ui_approx = ui.ui_approx;
  pack.ui_curry_fun = union_of(members, &Compilenv::unit_infos::ui_curry_fun);
  pack.ui_apply_fun = union_of(members, &Compilenv::unit_infos::ui_apply_fun);
  pack.ui_send_fun = union_of(members, &Compilenv::unit_infos::ui_send_fun);
  // One member that must be linked is enough to force the whole pack, as its members can no longer
  // be chosen separately.
  pack.ui_force_link =
      std::any_of(members.begin(), members.end(), [](const pack_member& m) { return m.pm_impl && m.pm_impl->ui_force_link; });
  Compilenv::write_unit_info(pack, target);
}

}  // namespace

void package_files(Format::formatter& ppf, const std::vector<std::string>& files, const std::string& target) {
  std::vector<std::string> found;
  for (const std::string& f : files) {
    try {
      found.push_back(Misc::find_in_path(Config::load_path, f));
    } catch (const Not_found&) {
      throw Error({error_tag::File_not_found, f, ""});
    }
  }
  std::string base = Filename::basename(target);
  size_t dot = base.find('.');
  // The prefix ends at the first "." of the base name, so dots in directories do not count. For
  // "out/p.x.zvx" the sizes are 11 and 7 and dot is 1, giving the first 5 characters, "out/p".
  std::string prefix = dot == std::string::npos ? target : target.substr(0, target.size() - base.size() + dot);
  std::string target_zvi = prefix + ".zvi";
  std::string object = Misc::chop_extension_if_any(target) + Config::ext_obj;
  std::string modulename = capitalize(Filename::basename(prefix));
  std::string pack_path = Clflags::for_package ? *Clflags::for_package + "." + modulename : modulename;
  Location::input_name = target;
  // Must come before read_member and make_package_object, which both take the pack's symbol from
  // the current unit.
  Compilenv::reset(Clflags::for_package, modulename);
  try {
    const Typedtree::module_coercion* coercion = Typemod::pack_units(found, target_zvi, modulename);
    std::vector<pack_member> members;
    // All members are read before the order check, which needs the full set of names to recognise
    // a reference to a later one.
    for (const std::string& f : found) members.push_back(read_member(f, pack_path));
    check_member_order(members);
    make_package_object(ppf, members, object, modulename, coercion);
    write_description(members, target);
  } catch (...) {
    Misc::remove_file(target);
    Misc::remove_file(object);
    throw;
  }
}

// The role of e.name depends on the tag: the name found inside the file, the unit used too early,
// or the expected pack path. Linking_error prints neither string.
void print_error(Format::formatter& ppf, const error& e) {
  using Format::fprintf;
  switch (e.tag) {
    case error_tag::Illegal_renaming:
      fprintf(ppf, "Wrong file naming: %s@ contains the code for@ %s", e.file, e.name);
      return;
    case error_tag::Forward_reference: fprintf(ppf, "Forward reference to %s in file %s", e.name, e.file); return;
    case error_tag::Wrong_for_pack:
      fprintf(ppf, "File %s@ was not compiled with the `-for-pack %s' option", e.file, e.name);
      return;
    case error_tag::Linking_error: fprintf(ppf, "Error during partial linking"); return;
    case error_tag::File_not_found: fprintf(ppf, "File %s not found", e.file); return;
  }
}

}  // namespace Asmpackager
