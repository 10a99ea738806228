// Persistent units: the ".zvi" reader and writer, the cache of loaded
// interfaces and the digest consistency table.
//
// The consistency table records, for every unit named in a file read or
// written during one compilation, the digest first seen and the file that
// gave it; its extraction order (the library hash table's) fixes the order
// of the import lists written.
//
// A ".zvi" is the 12-byte magic number and three marshalled values: (unit
// name, signature), the (unit name, digest) list whose first pair is the
// unit's own interface digest (the MD5 of the magic and the first value,
// checked when the file is read), and the flag list.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string_view>
#include <system_error>

#include "typing/env/env.h"
#include "typing/env/env_codec.h"
#include "utils/clflags.h"
#include "utils/config.h"
#include "utils/consistbl.h"
#include "utils/digest.h"
#include "utils/filename.h"
#include "utils/misc.h"

namespace Env {
namespace {

std::unordered_map<std::string, pers_struct*>& interface_cache() { return cells.interface_cache; }
Consistbl::t& imported_crc_table() { return cells.imported_crc_table; }

[[noreturn]] void raise(error::Tag tag, std::string a, std::string b = "", std::string c = "") {
  throw Error(error{tag, std::move(a), std::move(b), std::move(c)});
}

// A failed read or write is a Sys_error naming the file, with the system's
// text; EIO when the C library named no cause.
[[noreturn]] void raise_io_error(const std::string& filename) {
  throw std::system_error(errno != 0 ? errno : EIO, std::generic_category(), filename);
}

void write_bytes(std::FILE* oc, std::string_view bytes, const std::string& filename) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), oc) != bytes.size()) raise_io_error(filename);
}

// Appends what is left of IC to DATA.
void read_rest(std::FILE* ic, std::string& data, const std::string& filename) {
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, ic)) > 0) data.append(buf, n);
  if (std::ferror(ic)) raise_io_error(filename);
}

// The bytes of a ".zvi", magic number first. Anything but a regular file is
// refused before it is read (Misc::open_in_bin), and so is a file whose first
// bytes are not the magic number: nothing more of it is read.
std::string read_interface_bytes(const std::string& filename) {
  const std::string& magic = Config::zvi_magic_number;
  std::FILE* ic = Misc::open_in_bin(filename);
  std::string data(magic.size(), '\0');
  try {
    std::size_t got = std::fread(data.data(), 1, magic.size(), ic);
    if (std::ferror(ic)) raise_io_error(filename);
    data.resize(got);
    if (got < magic.size()) raise(error::Tag::Corrupted_interface, filename);
    if (data != magic) raise(error::Tag::Not_an_interface, filename);
    read_rest(ic, data, filename);
  } catch (...) {
    std::fclose(ic);
    throw;
  }
  std::fclose(ic);
  return data;
}

pers_struct* make_record(const std::string& name, signature sg, crc_list_t crcs,
                         const std::string& filename, bool rectypes) {
  auto* ps = Arena::make<pers_struct>();
  ps->ps_name = name;
  ps->ps_sig = std::move(sg);
  ps->ps_mty = Tmty_signature(ps->ps_sig);
  ps->ps_path = Path::Pident(Ident::create_persistent(name));
  ps->ps_comps = make_module_components(empty_env, Subst::identity, ps->ps_path, ps->ps_mty);
  ps->ps_crcs = std::move(crcs);
  ps->ps_filename = filename;
  if (rectypes) ps->ps_flags.push_back(pers_flags::Rectypes);
  return ps;
}

// Starts the digest of the magic number and the unit's pieces, on a thread
// of its own when they are many enough bytes.
void start_unit_digest(std::optional<Digest::background>& digest, const std::string& magic,
                       const Marshal::pieces& unit) {
  std::vector<std::string_view> covered{magic};
  covered.insert(covered.end(), unit.views().begin(), unit.views().end());
  bool large = magic.size() + unit.size() >= Digest::background::worth_a_thread;
  digest.emplace(std::move(covered),
                 large ? Digest::background::mode::thread : Digest::background::mode::inline_);
}

// Whether the file records a digest for its own unit NAME and that digest
// is the one of its bytes up to UNIT_END, the magic number and the unit, as
// the writer computed it (see write_interface_file): bytes changed there
// that still decode are told from the unit written, and so is a file whose
// record of its own digest was changed or lost.
bool own_digest_matches(std::string_view data, std::size_t unit_end, const std::string& name,
                        const crc_list_t& crcs) {
  for (const auto& [unit, crc] : crcs)
    if (unit == name) return crc == Digest::string(data.substr(0, unit_end));
  return false;
}

// Records the digest of a unit just written. The table keeps the first
// digest of a name, so a unit recorded earlier in this compilation with
// another digest (only an import cycle or a second write of one unit does
// that) keeps its first record; the file just written stays valid.
void register_written_crc(const std::string& modname, const std::string& crc,
                          const std::string& filename) {
  try {
    imported_crc_table().check(modname, crc, filename);
  } catch (const Consistbl::Inconsistency&) {
  }
}

}  // namespace

void print_error(Format::formatter& ppf, const error& e) {
  switch (e.tag) {
    case error::Tag::Not_an_interface:
      Format::fprintf(ppf, "%s@ is not a compiled interface", e.a.c_str());
      return;
    case error::Tag::Corrupted_interface:
      Format::fprintf(ppf, "Corrupted compiled interface@ %s", e.a.c_str());
      return;
    case error::Tag::Illegal_renaming:
      Format::fprintf(ppf, "Wrong file naming: %s@ contains the compiled interface for@ %s", e.b.c_str(),
                      e.a.c_str());
      return;
    case error::Tag::Inconsistent_import:
      Format::fprintf(ppf,
                      "@[<hov>The files %s@ and %s@ make inconsistent assumptions@ over "
                      "interface %s@]",
                      e.b.c_str(), e.c.c_str(), e.a.c_str());
      return;
    case error::Tag::Need_recursive_types:
      Format::fprintf(ppf, "@[<hov>Unit %s imports from %s, which uses recursive types.@ %s@]",
                      e.b.c_str(), e.a.c_str(), "The compilation flag -rectypes is required");
      return;
  }
}

void reset_persistent_cache() {
  current_unit_name.clear();
  interface_cache().clear();
  imported_crc_table().clear();
}

void set_current_unit_name(const std::string& name) { current_unit_name = name; }

void check_imported_crcs(const std::string& filename, const crc_list_t& crcs) {
  try {
    for (const auto& [unit, crc] : crcs) imported_crc_table().check(unit, crc, filename);
  } catch (const Consistbl::Inconsistency& e) {
    raise(error::Tag::Inconsistent_import, e.name, e.original_source, e.source);
  }
}

namespace {

// The reading of read_interface_file, which names the file when memory runs
// out.
pers_struct* read_interface_data(const std::string& modname, const std::string& filename) {
  std::string data = read_interface_bytes(filename);
  const std::string& magic = Config::zvi_magic_number;
  std::string name;
  signature sg;
  crc_list_t crcs;
  bool rectypes = false;
  std::size_t unit_end = 0;  // where the first value, the unit, ends
  try {
    Marshal::heap h;
    std::size_t pos = magic.size();
    Marshal::value v1 = Marshal::from_bytes(h, data.data(), data.size(), &pos);
    unit_end = pos;
    Marshal::value v2 = Marshal::from_bytes(h, data.data(), data.size(), &pos);
    Marshal::value v3 = Marshal::from_bytes(h, data.data(), data.size(), &pos);
    std::tie(name, sg) = Env_codec::decode_unit(v1);
    crcs = Env_codec::decode_crcs(v2);
    rectypes = Env_codec::decode_flags(v3);
  } catch (const Marshal::Error&) {
    raise(error::Tag::Corrupted_interface, filename);
  } catch (const Failure&) {
    raise(error::Tag::Corrupted_interface, filename);
  }
  if (!own_digest_matches(data, unit_end, name, crcs)) raise(error::Tag::Corrupted_interface, filename);
  pers_struct* ps = make_record(name, std::move(sg), crcs, filename, rectypes);
  if (name != modname) raise(error::Tag::Illegal_renaming, name, filename);
  check_imported_crcs(filename, crcs);
  if (rectypes && !Clflags::recursive_types)
    raise(error::Tag::Need_recursive_types, name, current_unit_name);
  interface_cache()[modname] = ps;
  return ps;
}

}  // namespace

pers_struct* read_interface_file(const std::string& modname, const std::string& filename) {
  try {
    return read_interface_data(modname, filename);
  } catch (const Env_codec::Out_of_memory_reading&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw Env_codec::Out_of_memory_reading(filename);
  }
}

pers_struct* find_interface(const std::string& name) {
  auto& cache = interface_cache();
  auto it = cache.find(name);
  if (it != cache.end()) return it->second;
  std::string file = Misc::find_in_path_uncap(Config::load_path, name + ".zvi");
  return read_interface_file(name, file);
}

signature read_unit_signature(const std::string& modname, const std::string& filename) {
  return read_interface_file(modname, filename)->ps_sig;
}

void write_interface_file(const signature& sg, const std::string& modname,
                          const std::string& filename, const crc_list_t& imports) {
  Btype::forget_all_abbrev_memos();
  Subst::reset_saving_ids();
  // The file's bytes are made in memory: the unit's digest is that of its
  // first part, the magic number and the signature. The signature is
  // written as its copy for saving, before the file is opened, as the copy
  // is made before it; a failure of the marshalling itself (too large an
  // output) comes after the opening, as the writing of the copy does.
  // The signature's bytes stay in the pieces they were written in.
  const std::string& magic = Config::zvi_magic_number;
  Marshal::pieces unit;
  std::exception_ptr marshal_failure;
  try {
    Env_codec::write_saved_unit(unit, modname, sg);
  } catch (const Marshal::Error&) {
    marshal_failure = std::current_exception();
  }
  // The digest is computed while the file is opened (which may truncate an
  // earlier one), the bytes it covers are written and the unit's record is
  // built; the pieces stay unchanged until the digest is known.
  std::optional<Digest::background> unit_digest;
  if (!marshal_failure) start_unit_digest(unit_digest, magic, unit);
  std::FILE* oc = std::fopen(Filename::to_native(filename).c_str(), "wb");
  if (!oc) throw std::system_error(errno, std::generic_category(), filename);
  try {
    if (marshal_failure) std::rethrow_exception(marshal_failure);
    write_bytes(oc, magic, filename);
    for (std::string_view piece : unit.views()) write_bytes(oc, piece, filename);
    bool rectypes = Clflags::recursive_types;
    // The unit's own record holds the signature it was written from: the
    // file holds that signature's copy for saving, which is never built.
    pers_struct* ps = make_record(modname, sg, {}, filename, rectypes);
    std::string crc = unit_digest->wait();
    crc_list_t crcs{{modname, crc}};
    crcs.insert(crcs.end(), imports.begin(), imports.end());
    std::string rest;
    Env_codec::write_crcs(rest, crcs);
    Env_codec::write_flags(rest, rectypes);
    write_bytes(oc, rest, filename);
    std::FILE* f = oc;
    oc = nullptr;
    if (std::fclose(f) != 0) raise_io_error(filename);
    ps->ps_crcs = std::move(crcs);
    interface_cache()[modname] = ps;
    register_written_crc(modname, crc, filename);
  } catch (...) {
    if (oc) std::fclose(oc);
    Misc::remove_file(filename);
    throw;
  }
}

void save_unit_signature(const signature& sg, const std::string& modname,
                         const std::string& filename) {
  write_interface_file(sg, modname, filename, imported_unit_crcs());
}

crc_list_t imported_unit_crcs() {
  return imported_crc_table().extract();
}

std::string crc_of_imported_unit(const std::string& name) {
  pers_struct* ps = find_interface(name);
  for (const auto& [n, crc] : ps->ps_crcs)
    if (n == name) return crc;
  throw Assert_failure("typing/env", 748, 4);
}

}  // namespace Env
