// Compilenv: what the native compiler knows of the unit being compiled and
// of the units it uses: the current unit's description, the symbols made
// from unit names, the cache of other units' descriptions, and the reading
// and writing of ".zvx" files.
//
// A ".zvx" file is the magic "Dovo1999Y011", one unit_infos value in the
// marshalled-data format (sharing kept), and the MD5 digest of all the bytes
// before it. The value graph mirrors the records of Clambda and Lambda field
// for field (see compilenv_zvx.cpp); reading goes through the validated
// reader, and any shape it does not expect is reported as a corrupted file.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "asmcomp/clambda.h"
#include "utils/digest.h"
#include "utils/marshal.h"

namespace Format {
class formatter;
}

namespace Compilenv {

struct unit_infos {
  std::string ui_name;
  std::string ui_symbol;
  std::vector<std::string> ui_defines;
  std::vector<std::pair<std::string, Digest::t>> ui_imports_zvi;
  std::vector<std::pair<std::string, Digest::t>> ui_imports_zvx;
  Clambda::approx ui_approx = nullptr;  // nullptr stands for Value_unknown
  std::vector<int> ui_curry_fun;
  std::vector<int> ui_apply_fun;
  std::vector<int> ui_send_fun;
  bool ui_force_link = false;
};

// What a native library's ".zvxa" holds after its magic: the units with
// their digests, in the order of the library, and the C objects and options
// given when it was made (both as the driver holds them, newest first).
struct library_infos {
  std::vector<std::pair<unit_infos*, Digest::t>> lib_units;
  std::vector<std::string> lib_ccobjs;
  std::vector<std::string> lib_ccopts;
};

enum class error_kind { Not_a_unit_info, Corrupted_unit_info, Illegal_renaming };

struct Error : std::exception {
  error_kind kind;
  std::string a;  // the file name; Illegal_renaming: the unit name found
  std::string b;  // Illegal_renaming: the file name
  Error(error_kind k, std::string x, std::string y = {}) : kind(k), a(std::move(x)), b(std::move(y)) {}
  const char* what() const noexcept override { return "Compilenv.Error"; }
};

void print_error(Format::formatter& ppf, const Error& e);

// The 16 zero bytes recorded for a unit whose ".zvx" was not found.
extern const Digest::t zero_digest;

// Starts a unit: empties the table of descriptions and sets the current
// unit's name, stem ("A__B__C" for C under -for-pack A.B) and lists.
void reset(const std::optional<std::string>& for_pack, const std::string& name);

unit_infos& current_unit_infos();
const std::string& current_unit_name();

// "dovo" + stem (default: the current unit's), then "__" + name when given.
std::string unit_symbol(const std::optional<std::string>& stem = std::nullopt,
                        const std::optional<std::string>& name = std::nullopt);
std::string symbol_for_global(const Ident::t* id);
// The identifier of the global block of the unit of symbol stem STEM.
Clambda::approx global_approx(const Ident::t* id);
void set_global_approx(Clambda::approx a);

void note_curry_arity(int n);
void note_apply_arity(int n);
void note_send_arity(int n);

// Reads a ".zvx": the description (in the arena; shared descriptions and
// terms as written) and the digest stored at its end.
std::pair<unit_infos*, Digest::t> read_unit_info(const std::string& filename);
// Writes a ".zvx". A write that fails removes the partial file and throws.
void write_unit_info(const unit_infos& ui, const std::string& filename);
// Records the interface digests of the typing environment, then writes the
// current unit.
void save_unit_info(const std::string& filename);
void cache_unit_info(unit_infos* ui);

// The marshalled form of a description (write_unit_info frames it), and the
// reading of a whole ".zvx" held in memory (read_unit_info reads the file
// and calls it; FILENAME names it in the errors).
std::string marshal_unit_infos(const unit_infos& ui);
// A description as a value of the marshalled graph and back, for the files
// that hold descriptions inside other values (a library's ".zvxa"); a value
// of another shape is Corrupted_unit_info of FILENAME.
Marshal::value unit_infos_value(Marshal::heap& h, const unit_infos& ui);
unit_infos* unit_infos_of_value(Marshal::value v, const std::string& filename);
std::pair<unit_infos*, Digest::t> parse_unit_info(std::string_view bytes, const std::string& filename);

// A library description in the marshalled-data format, and back (BYTES
// start after the magic; anything else than one library_infos value there is
// Corrupted_unit_info of FILENAME).
std::string marshal_library_infos(const library_infos& lib);
library_infos parse_library_infos(std::string_view bytes, const std::string& filename);

// The bytes of the compiled file FILENAME (a ".zvx", a ".zvxa"), MAGIC
// first. Anything but a regular file (a directory, a FIFO) is refused before
// it is read, as a Sys_error naming the file; a file whose first bytes are
// not MAGIC is not read further (status says which, bytes stay empty).
struct compiled_file {
  enum class status { ok, too_short, wrong_magic } status;
  std::string bytes;
};
compiled_file read_compiled_file(const std::string& filename, const std::string& magic);

}  // namespace Compilenv
