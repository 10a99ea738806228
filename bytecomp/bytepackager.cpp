// The type checker first builds the pack's signature from the members'
// compiled interfaces and either writes it as the pack's ".zvi" or checks it
// against the ".zvi" of the pack's own ".mli", giving the coercion from the
// members to that interface.
//
// The members are appended in command-line order. A member's relocations
// are shifted by the size of the code before it; a read of another member's
// global becomes a read of the qualified global, and is only allowed for a
// member appended earlier; a write of a member's global becomes the
// qualified write, once per member. The pack's own code then builds the
// pack's block from the members' qualified globals through the coercion and
// stores it in the pack's global.
//
// A member given by its ".zvi" has no code and contributes the unit value,
// so its interface may declare only what has no field in a module's block
// (externals, module types, class types); anything else would be read from
// that unit value at run time, and such a member is refused. An interface
// compiled into a ".zvo" of its own is an ordinary member.
//
// The members' debug events are shifted on their marshal trees, so that
// every field other than the position is copied as it was.
#include "bytecomp/bytepackager.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "bytecomp/bytegen.h"
#include "bytecomp/bytelink.h"
#include "bytecomp/emitcode.h"
#include "bytecomp/translmod.h"
#include "bytecomp/zvo_format.h"
#include "common/magic.h"
#include "typing/env/env.h"
#include "typing/modules/typemod.h"
#include "utils/clflags.h"
#include "utils/config.h"
#include "utils/filename.h"
#include "utils/misc.h"

namespace Bytepackager {

using Zvo_format::compilation_unit;
using Zvo_format::reloc_info;
using Zvo_format::reloc_tag;

namespace {

enum class member_kind { PM_intf, PM_impl };

struct pack_member {
  std::string pm_file;
  std::string pm_name;
  member_kind pm_kind;
  compilation_unit unit;  // PM_impl
};

struct mapping_entry {
  Ident::t* member;
  Ident::t* qualified;
};

std::vector<std::pair<reloc_info, int32_t>> relocs;  // newest first
std::vector<std::string> events;                     // marshalled event lists, in member order
std::vector<std::string> primitives;
bool force_link = false;

[[noreturn]] void io_failed() { throw std::system_error(errno != 0 ? errno : EIO, std::generic_category()); }

long position(std::FILE* f) {
  long p = std::ftell(f);
  if (p < 0) io_failed();
  return p;
}

std::string capitalize(std::string s) {
  if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = (char)(s[0] - 'a' + 'A');
  return s;
}

pack_member describe_member(const std::string& file) {
  std::string name = capitalize(Filename::basename(Misc::chop_extensions(file)));
  if (!Filename::check_suffix(file, ".zvo")) return {file, name, member_kind::PM_intf, {}};
  std::FILE* ic = Misc::open_in_bin(file);
  return Misc::try_finally(
      [&] {
        compilation_unit cu;
        try {
          if (Zvo_format::read_kind(ic) != Zvo_format::file_kind::Object) throw Zvo_format::Bad_file();
          cu = Misc::reading_file(file, [&] { return Zvo_format::read_unit(ic); });
        } catch (const Zvo_format::Bad_file&) {
          throw Error({error_tag::Not_an_object_file, file, ""});
        }
        if (cu.cu_name != name) throw Error({error_tag::Illegal_renaming, file, cu.cu_name});
        return pack_member{file, name, member_kind::PM_impl, std::move(cu)};
      },
      [&] { std::fclose(ic); });
}

const mapping_entry* member_of(const std::vector<mapping_entry>& mapping, const Ident::t* id) {
  for (const mapping_entry& m : mapping)
    if (Ident::equal(m.member, id)) return &m;
  return nullptr;
}

bool is_defined(const std::vector<Ident::t*>& defined, const Ident::t* id) {
  return std::any_of(defined.begin(), defined.end(), [&](const Ident::t* d) { return Ident::equal(d, id); });
}

reloc_info retarget(const std::string& file, const std::vector<mapping_entry>& mapping,
                    const std::vector<Ident::t*>& defined, const reloc_info& r) {
  if (r.tag != reloc_tag::Reloc_getglobal && r.tag != reloc_tag::Reloc_setglobal) return r;
  const mapping_entry* m = member_of(mapping, r.id);
  if (m == nullptr) return r;
  bool known = is_defined(defined, r.id);
  if (r.tag == reloc_tag::Reloc_getglobal && !known) throw Error({error_tag::Forward_reference, file, r.id->name});
  if (r.tag == reloc_tag::Reloc_setglobal && known) throw Error({error_tag::Multiple_definition, file, r.id->name});
  reloc_info q = r;
  q.id = m->qualified;
  return q;
}

// The member's marshalled events with each position moved by offset.
std::string shift_events(const std::string& bytes, int32_t offset) {
  Marshal::heap h;
  Marshal::value l = Marshal::from_string(h, bytes);
  for (Marshal::value c = l; !c.is_int(); c = Marshal::field(c, 1)) {
    Marshal::value ev = Marshal::field(c, 0);
    Marshal::set_field(ev, 0, Marshal::of_int(Marshal::as_int(Marshal::field(ev, 0)) + offset));
  }
  return Marshal::to_string(l);
}

int32_t append_member(std::FILE* oc, const std::vector<mapping_entry>& mapping, const std::vector<Ident::t*>& defined,
                      int32_t offset, const pack_member& m) {
  const compilation_unit& cu = m.unit;
  std::FILE* ic = Misc::open_in_bin(m.pm_file);
  return Misc::try_finally(
      [&] {
        Bytelink::check_consistency(m.pm_file, cu);
        for (const auto& [r, pos] : cu.cu_reloc)
          relocs.insert(relocs.begin(), {retarget(m.pm_file, mapping, defined, r), pos + offset});
        primitives.insert(primitives.begin(), cu.cu_primitives.begin(), cu.cu_primitives.end());
        if (cu.cu_force_link) force_link = true;
        if (std::fseek(ic, cu.cu_pos, SEEK_SET) != 0) io_failed();
        Misc::copy_file_chunk(ic, oc, cu.cu_codesize);
        if (Clflags::debug && cu.cu_debug > 0) {
          std::string bytes((size_t)cu.cu_debugsize, '\0');
          if (std::fseek(ic, cu.cu_debug, SEEK_SET) != 0 || std::fread(&bytes[0], 1, bytes.size(), ic) != bytes.size())
            throw Misc::End_of_file();
          events.push_back(shift_events(bytes, offset));
        }
        return cu.cu_codesize;
      },
      [&] { std::fclose(ic); });
}

// The pack's block from its components, stored in the pack's global.
void emit_pack_code(std::FILE* oc, const std::string& target_name, const std::vector<pack_member>& members,
                    const std::vector<mapping_entry>& mapping, int32_t offset, Translmod::coercion coercion) {
  std::vector<Ident::t*> components;
  for (size_t i = 0; i < members.size(); i++)
    components.push_back(members[i].pm_kind == member_kind::PM_impl ? mapping[i].qualified : nullptr);
  Lambda::term t = Translmod::transl_pack(components, Ident::create_persistent(target_name), coercion);
  Instruct::instruction_list code = Bytegen::compile_implementation(target_name, t);
  for (auto& [r, pos] : Emitcode::emit_for_pack(oc, code)) relocs.insert(relocs.begin(), {r, pos + offset});
}

// The first item of a signature, other than a value, that has a field in
// its module's block. (The type checker refuses the values that are not
// externals.)
const Types::signature_item* first_runtime_component(const Types::signature& sg) {
  using Types::signature_item_tag;
  for (const Types::signature_item& it : sg) {
    switch (it.tag) {
      case signature_item_tag::Tsig_value:
      case signature_item_tag::Tsig_modtype:
      case signature_item_tag::Tsig_cltype:
        break;
      default:
        return &it;
    }
  }
  return nullptr;
}

const char* item_kind_name(Types::signature_item_tag tag) {
  switch (tag) {
    case Types::signature_item_tag::Tsig_value: return "value";
    case Types::signature_item_tag::Tsig_type: return "type";
    case Types::signature_item_tag::Tsig_exception: return "exception";
    case Types::signature_item_tag::Tsig_module: return "module";
    case Types::signature_item_tag::Tsig_modtype: return "module type";
    case Types::signature_item_tag::Tsig_class: return "class";
    case Types::signature_item_tag::Tsig_cltype: return "class type";
  }
  return "item";
}

// Refuses a member without code whose interface needs run-time components.
void check_member_without_code(const std::string& file) {
  if (Filename::check_suffix(file, ".zvo")) return;
  std::string prefix = Misc::chop_extensions(file);
  std::string name = capitalize(Filename::basename(prefix));
  Types::signature sg = Env::read_unit_signature(name, prefix + ".zvi");
  if (const Types::signature_item* it = first_runtime_component(sg))
    throw Error({error_tag::Implementation_required, file, std::string(item_kind_name(it->tag)) + " " + it->id->name});
}

// The events of all members as one list, in member order.
std::string merged_events() {
  Marshal::heap h;
  std::vector<Marshal::value> all;
  for (const std::string& bytes : events)
    for (Marshal::value c = Marshal::from_string(h, bytes); !c.is_int(); c = Marshal::field(c, 1))
      all.push_back(Marshal::field(c, 0));
  Marshal::value l = Marshal::of_int(0);
  for (size_t i = all.size(); i-- > 0;) l = h.block(0, {all[i], l});
  return Marshal::to_string(l);
}

// The pack's own interface, then the interfaces its members import, less
// the members themselves.
std::vector<std::pair<std::string, std::string>> pack_imports(const std::string& targetname,
                                                              const std::vector<pack_member>& members) {
  std::vector<std::pair<std::string, std::string>> r;
  try {
    r.emplace_back(targetname, Env::crc_of_imported_unit(targetname));
  } catch (const Not_found&) {
    // No compiled interface of the pack: nothing to record for it.
  }
  for (const auto& import : Bytelink::extract_crc_interfaces()) {
    auto same = [&](const pack_member& m) { return m.pm_name == import.first; };
    if (std::none_of(members.begin(), members.end(), same)) r.push_back(import);
  }
  return r;
}

void write_pack_object(const std::vector<std::string>& files, const std::string& targetfile,
                       const std::string& targetname, Translmod::coercion coercion) {
  std::vector<pack_member> members;
  for (const std::string& f : files) members.push_back(describe_member(f));
  std::vector<mapping_entry> mapping;
  for (const pack_member& m : members)
    mapping.push_back({Ident::create_persistent(m.pm_name), Ident::create_persistent(targetname + "." + m.pm_name)});
  std::FILE* oc = std::fopen(Filename::to_native(targetfile).c_str(), "wb");
  if (oc == nullptr) throw std::system_error(errno, std::generic_category(), targetfile);
  Misc::try_finally(
      [&] {
        if (std::fwrite(VIRLA_ZVO_MAGIC, 1, VIRLA_MAGIC_LENGTH, oc) != VIRLA_MAGIC_LENGTH) io_failed();
        long pos_depl = position(oc);
        Zvo_format::output_binary_int(oc, 0);
        long pos_code = position(oc);
        std::vector<Ident::t*> defined;
        int32_t offset = 0;
        for (size_t i = 0; i < members.size(); i++) {
          if (members[i].pm_kind == member_kind::PM_intf) continue;
          offset += append_member(oc, mapping, defined, offset, members[i]);
          defined.push_back(mapping[i].member);
        }
        emit_pack_code(oc, targetname, members, mapping, offset, coercion);
        long pos_debug = position(oc);
        if (Clflags::debug && !events.empty()) {
          std::string bytes = merged_events();
          if (std::fwrite(bytes.data(), 1, bytes.size(), oc) != bytes.size()) io_failed();
        }
        long pos_final = position(oc);
        compilation_unit cu;
        cu.cu_name = targetname;
        cu.cu_pos = (int32_t)pos_code;
        cu.cu_codesize = (int32_t)(pos_debug - pos_code);
        cu.cu_reloc.assign(relocs.rbegin(), relocs.rend());
        cu.cu_imports = pack_imports(targetname, members);
        cu.cu_primitives = primitives;
        cu.cu_force_link = force_link;
        cu.cu_debug = pos_final > pos_debug ? (int32_t)pos_debug : 0;
        cu.cu_debugsize = (int32_t)(pos_final - pos_debug);
        Marshal::heap h;
        Marshal::to_channel(oc, Zvo_format::encode_unit(h, cu));
        Zvo_format::patch_offset(oc, pos_depl, (uint32_t)pos_final);
      },
      [&] { std::fclose(oc); });
}

}  // namespace

void package_files(const std::vector<std::string>& files, const std::string& targetfile) {
  std::vector<std::string> found;
  for (const std::string& f : files) {
    try {
      found.push_back(Misc::find_in_path(Config::load_path, f));
    } catch (const Not_found&) {
      throw Error({error_tag::File_not_found, f, ""});
    }
  }
  std::string prefix = Misc::chop_extensions(targetfile);
  std::string targetname = capitalize(Filename::basename(prefix));
  try {
    for (const std::string& f : found) check_member_without_code(f);
    Translmod::coercion coercion = Typemod::pack_units(found, prefix + ".zvi", targetname);
    write_pack_object(found, targetfile, targetname, coercion);
  } catch (...) {
    Misc::remove_file(targetfile);
    throw;
  }
}

void print_error(Format::formatter& ppf, const error& e) {
  using Format::fprintf;
  switch (e.tag) {
    case error_tag::Forward_reference: fprintf(ppf, "Forward reference to %s in file %s", e.name, e.file); return;
    case error_tag::Multiple_definition: fprintf(ppf, "File %s redefines %s", e.file, e.name); return;
    case error_tag::Not_an_object_file: fprintf(ppf, "%s is not a bytecode object file", e.file); return;
    case error_tag::Illegal_renaming:
      fprintf(ppf, "Wrong file naming: %s@ contains the code for@ %s", e.file, e.name);
      return;
    case error_tag::File_not_found: fprintf(ppf, "File %s not found", e.file); return;
    case error_tag::Implementation_required:
      fprintf(ppf, "@[%s@ has no code, but the %s@ it declares needs a run-time component.@ "
              "Pack the object file compiled from its interface instead.@]", e.file, e.name);
      return;
  }
}

}  // namespace Bytepackager
