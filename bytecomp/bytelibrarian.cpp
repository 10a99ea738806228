// Each input's units are copied into the library back to back (code, then
// events), their offsets rewritten to the copies; the descriptor follows
// and the word after the magic number is patched to point at it. Units are
// checked against each other's interface digests as the linker does.
#include "bytecomp/bytelibrarian.h"

#include <cerrno>
#include <system_error>

#include "bytecomp/bytelink.h"
#include "bytecomp/zvo_format.h"
#include "common/magic.h"
#include "utils/clflags.h"
#include "utils/config.h"
#include "utils/filename.h"
#include "utils/misc.h"

namespace Bytelibrarian {

using Zvo_format::compilation_unit;

namespace {

// Link options gathered from the input libraries by add_ccobjs while the inputs are read;
// write_archive appends them to the command line's own.
std::vector<std::string> lib_ccobjs, lib_ccopts, lib_dllibs;

// errno may still be 0 when a stream call fails, so EIO stands in to keep the exception from
// carrying a success code.
[[noreturn]] void io_failed() { throw std::system_error(errno != 0 ? errno : EIO, std::generic_category()); }

long position(std::FILE* f) {
  long p = std::ftell(f);
  if (p < 0) io_failed();
  return p;
}

void seek(std::FILE* f, long pos) {
  if (std::fseek(f, pos, SEEK_SET) != 0) io_failed();
}

// Moves one unit's bytes from ic to oc and turns its offsets from input positions into output
// positions. If oc stands at 500 and the code is 300 bytes long, cu_pos becomes 500 and cu_debug
// 800.
void copy_compunit(std::FILE* ic, std::FILE* oc, compilation_unit& cu) {
  // The old cu_pos is needed for this seek, so it must come before the assignment below; the same
  // holds for cu_debug.
  seek(ic, cu.cu_pos);
  cu.cu_pos = (int32_t)position(oc);
  cu.cu_force_link = Clflags::link_everything;
  Misc::copy_file_chunk(ic, oc, cu.cu_codesize);
  // A unit without events has no debug offset to rewrite.
  if (cu.cu_debug <= 0) return;
  seek(ic, cu.cu_debug);
  cu.cu_debug = (int32_t)position(oc);
  Misc::copy_file_chunk(ic, oc, cu.cu_debugsize);
}

void add_ccobjs(const Zvo_format::library& l) {
  if (Clflags::no_auto_link) return;
  // This sets the global flag, which write_archive later stores in the new library, so one custom
  // input makes the result custom.
  if (l.lib_custom) Clflags::custom_runtime = true;
  lib_ccobjs.insert(lib_ccobjs.end(), l.lib_ccobjs.begin(), l.lib_ccobjs.end());
  lib_ccopts.insert(lib_ccopts.end(), l.lib_ccopts.begin(), l.lib_ccopts.end());
  lib_dllibs.insert(lib_dllibs.end(), l.lib_dllibs.begin(), l.lib_dllibs.end());
}

// Reads only descriptors; the units returned still hold offsets into ic. A library's link options
// are taken only after all its units have passed the check.
std::vector<compilation_unit> read_units(std::FILE* ic, const std::string& file_name) {
  switch (Zvo_format::read_kind(ic)) {
    case Zvo_format::file_kind::Object: {
      compilation_unit cu = Zvo_format::read_unit(ic);
      Bytelink::check_consistency(file_name, cu);
      return {std::move(cu)};
    }
    case Zvo_format::file_kind::Library: {
      Zvo_format::library lib = Zvo_format::read_library(ic);
      for (const compilation_unit& cu : lib.lib_units) Bytelink::check_consistency(file_name, cu);
      add_ccobjs(lib);
      // A member of a local is not moved implicitly on return, so without std::move the vector
      // would be copied.
      return std::move(lib.lib_units);
    }
    case Zvo_format::file_kind::Other: break;
  }
  throw Error({error_tag::Not_an_object_file, file_name});
}

std::vector<compilation_unit> copy_object_file(std::FILE* oc, const std::string& name) {
  std::string file_name;
  try {
    file_name = Misc::find_in_path(Config::load_path, name);
  } catch (const Not_found&) {
    throw Error({error_tag::File_not_found, name});
  }
  std::FILE* ic = Misc::open_in_bin(file_name);
  // ic must stay open until the units are copied, since their offsets refer to it; the second
  // function closes it on success and on exceptions alike.
  return Misc::try_finally(
      [&] {
        try {
          std::vector<compilation_unit> units =
              Misc::reading_file(file_name, [&] { return read_units(ic, file_name); });
          for (compilation_unit& cu : units) copy_compunit(ic, oc, cu);
          return units;
        } catch (const Zvo_format::Bad_file&) {
          throw Error({error_tag::Not_an_object_file, file_name});
        } catch (const Misc::End_of_file&) {
          // A file that ends too early, in its descriptor or in a chunk being copied, is reported
          // as not an object file.
          throw Error({error_tag::Not_an_object_file, file_name});
        }
      },
      [&] { std::fclose(ic); });
}

void write_archive(std::FILE* oc, const std::vector<std::string>& files) {
  if (std::fwrite(VIRLA_ZVA_MAGIC, 1, VIRLA_MAGIC_LENGTH, oc) != VIRLA_MAGIC_LENGTH) io_failed();
  long ofs_pos_toc = position(oc);
  // Placeholder for the descriptor's position, unknown until all units are written; patch_offset
  // fills it in at the end.
  Zvo_format::output_binary_int(oc, 0);
  Zvo_format::library lib;
  for (const std::string& f : files) {
    std::vector<compilation_unit> units = copy_object_file(oc, f);
    for (compilation_unit& cu : units) lib.lib_units.push_back(std::move(cu));
  }
  // The flag and the lib_ lists are complete only after the loop, so the descriptor's fields are
  // filled here. The command line's options come before those of the libraries.
  lib.lib_custom = Clflags::custom_runtime;
  lib.lib_ccobjs = Clflags::ccobjs;
  lib.lib_ccobjs.insert(lib.lib_ccobjs.end(), lib_ccobjs.begin(), lib_ccobjs.end());
  lib.lib_ccopts = Clflags::ccopts;
  lib.lib_ccopts.insert(lib.lib_ccopts.end(), lib_ccopts.begin(), lib_ccopts.end());
  lib.lib_dllibs = Clflags::dllibs;
  lib.lib_dllibs.insert(lib.lib_dllibs.end(), lib_dllibs.begin(), lib_dllibs.end());
  long pos_toc = position(oc);
  Marshal::heap h;
  Marshal::to_channel(oc, Zvo_format::encode_library(h, lib));
  Zvo_format::patch_offset(oc, ofs_pos_toc, (uint32_t)pos_toc);
}

}  // namespace

// Leaves either a complete archive or none: each failure after the opening closes the file and
// removes it before throwing.
void create_archive(const std::vector<std::string>& files, const std::string& lib_name) {
  std::FILE* oc = std::fopen(Filename::to_native(lib_name).c_str(), "wb");
  if (oc == nullptr) throw std::system_error(errno, std::generic_category(), lib_name);
  try {
    write_archive(oc, files);
  } catch (const std::system_error& e) {
    // A failed write is reported with the archive's name; a failed read
    // names its own file already.
    bool write_failed = std::ferror(oc) != 0;
    // The error state was read first because the stream cannot be used after fclose, and closing
    // precedes removal because Windows refuses to delete an open file.
    std::fclose(oc);
    Misc::remove_file(lib_name);
    if (write_failed) throw std::system_error(e.code(), lib_name);
    throw;
  } catch (...) {
    std::fclose(oc);
    Misc::remove_file(lib_name);
    throw;
  }
  // Buffered data may reach the disk only now, so a full disk can first show up here.
  if (std::fclose(oc) != 0) {
    // Saved because remove_file may change errno.
    int err = errno;
    Misc::remove_file(lib_name);
    throw std::system_error(err, std::generic_category(), lib_name);
  }
}

void print_error(Format::formatter& ppf, const error& e) {
  switch (e.tag) {
    case error_tag::File_not_found: Format::fprintf(ppf, "Cannot find file %s", e.name); return;
    case error_tag::Not_an_object_file:
      Format::fprintf(ppf, "The file %s is not a bytecode object file", e.name);
      return;
  }
}

}  // namespace Bytelibrarian
