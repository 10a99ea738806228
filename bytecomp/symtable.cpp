// The global table maps identifiers (compared by stamp, name and flags) to
// slots in a persistent balanced map, the value the SYMB section stores;
// a global write gives its identifier a new slot, a global read must find
// one already given, so a unit may read only the units linked before it.
// Literals take fresh slots and are remembered with their constant until the
// global data is built. The primitive table is a map from name to number
// with the names also kept in number order for the PRIM section.
#include "bytecomp/symtable.h"

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "bytecomp/dll.h"
#include "common/primitives.h"
#include "platform/command.h"
#include "typing/types/predef.h"
#include "utils/ccomp.h"
#include "utils/clflags.h"
#include "utils/filename.h"
#include "utils/misc.h"
#include "utils/tbl.h"

namespace Symtable {

namespace {

// Turns the strict ordering into the three-way result the map works with: two identifiers are the
// same key when neither sorts before the other, wherever they live in memory.
struct ident_compare {
  int operator()(Ident::t* a, Ident::t* b) const {
    Ident::structural_less less;
    return less(a, b) ? -1 : less(b, a) ? 1 : 0;
  }
};

using global_tbl = Tbl::t<Ident::t*, int, ident_compare>;

// An insertion yields a new map and leaves the old one as it was, so enter_global has to assign
// the result back here.
global_tbl globals;
// The next free slot and also the size of the final data block. Identifiers and literals draw from
// this one counter, so their slots cannot collide.
int32_t global_cnt = 0;
std::vector<std::pair<int32_t, Lambda::constant>> literals;

// Kept in step with prim_names: the number stored under a name is its index there. Names are added
// through enter_primitive, and init_primitives clears both together.
Hashtbl::t<std::string, int> prim_numbers(256);
std::vector<std::string> prim_names;  // by number

// The predefined exceptions, in the order of their slots.
const char* const builtin_exception_names[] = {
    "Out_of_memory",  "Sys_error",      "Failure",        "Invalid_argument", "End_of_file",
    "Division_by_zero", "Not_found",    "Match_failure",  "Stack_overflow",   "Sys_blocked_io",
    "Assert_failure", "Undefined_recursive_module", "Assert_exception"};

// A name already present keeps its first number.
void enter_primitive(const std::string& name) {
  if (prim_numbers.find_opt(name) != nullptr) return;
  prim_numbers.add(name, (int)prim_names.size());
  prim_names.push_back(name);
}

void read_primitive_list(const std::string& file) {
  std::FILE* f = std::fopen(Filename::to_native(file).c_str(), "r");
  if (f == nullptr) throw std::system_error(errno, std::generic_category(), file);
  for (const std::string& name : Misc::input_lines(f)) enter_primitive(name);
  std::fclose(f);
}

// The primitives that the runtime named by "-use-runtime" lists with "-p",
// written into a temporary file through the command layer.
void read_runtime_primitives(const std::string& runtime) {
  std::string tmp = Filename::temp_file("dovoprims", "");
  try {
    // Both paths are quoted because this is a shell command line with a redirection. A non-zero
    // status becomes Wrong_vm before the listing is read.
    std::string cmd = Filename::quote(runtime) + " -p > " + Filename::quote(tmp);
    if (Ccomp::command(cmd) != 0) throw Error({error_tag::Wrong_vm, runtime});
    read_primitive_list(tmp);
  } catch (...) {
    // The temporary file is removed on failure too, and the same exception then goes on to the
    // caller.
    Misc::remove_file(tmp);
    throw;
  }
  Misc::remove_file(tmp);
}

void init_primitives() {
  prim_numbers.clear();
  prim_names.clear();
  // The sources are alternatives and are not merged: a primitive file comes first, then a
  // runtime's listing, then the built-in names.
  if (!Clflags::use_prims.empty()) {
    read_primitive_list(Clflags::use_prims);
    return;
  }
  if (!Clflags::use_runtime.empty()) {
    read_runtime_primitives(Clflags::use_runtime);
    return;
  }
  for (const char* n : Primitives::builtin_names) enter_primitive(n);
}

Ident::t* predef_exception(const char* name) {
  for (const auto& [n, id] : Predef::builtin_exception_bindings)
    if (n == name) return id;
  Misc::fatal_error("Symtable.init");
}

int32_t enter_global(Ident::t* id) {
  int32_t n = global_cnt++;
  globals = Tbl::add(id, (int)n, globals);
  return n;
}

int32_t slot_for_getglobal(Ident::t* id) {
  if (const int* n = Tbl::find_opt(id, globals)) return *n;
  throw Error({error_tag::Undefined_global, id->name});
}

int32_t slot_for_literal(Lambda::constant c) {
  // A literal has no identifier, so it takes a slot without an entry in the map. No search for an
  // equal constant is made: two equal literals take two slots.
  int32_t n = global_cnt++;
  literals.emplace_back(n, c);
  return n;
}

int32_t num_of_prim(const std::string& name) {
  if (const int* n = prim_numbers.find_opt(name)) return *n;
  // A name not in the table is accepted without a check for a custom runtime; otherwise a loaded
  // library has to provide it. As the lookup above failed, the name is then appended, so its
  // number is the last index: with 3 names present, the new one gets 3.
  if (!Clflags::custom_runtime && Dll::find_primitive(name) == nullptr)
    throw Error({error_tag::Unavailable_primitive, name});
  enter_primitive(name);
  return (int32_t)prim_names.size() - 1;
}

void store_le(std::string& code, int32_t pos, int32_t n) {
  // Least significant byte first: 0x01020304 is stored as 04 03 02 01. The string is overwritten
  // in place, so pos to pos + 3 must already lie inside it.
  uint32_t u = (uint32_t)n;
  code[pos] = (char)u;
  code[pos + 1] = (char)(u >> 8);
  code[pos + 2] = (char)(u >> 16);
  code[pos + 3] = (char)(u >> 24);
}

// ---------------------------------------------------------------------------
// Constants as run-time values.

double float_of_text(const std::string& s) {
  std::string t;
  // strtod stops at an underscore, so digit separators go first: "1_000.5" is read as "1000.5".
  for (char c : s)
    if (c != '_') t += c;
  return std::strtod(t.c_str(), nullptr);
}

Marshal::value transl_base(Marshal::heap& h, const Asttypes::constant& c) {
  using T = Asttypes::constant::Tag;
  switch (c.tag) {
    case T::Const_int: return Marshal::of_int((int32_t)c.int_val);
    // Going through unsigned char keeps the code in 0 to 255; a plain char may be signed and give
    // a negative number.
    case T::Const_char: return Marshal::of_int((unsigned char)c.char_val);
    case T::Const_string: return h.string(c.str_val);
    case T::Const_float: return h.double_(float_of_text(c.str_val));
    case T::Const_int32: return h.int32((int32_t)c.int_val);
    case T::Const_int64: return h.int64(c.int_val);
    case T::Const_nativeint: return h.nativeint((int32_t)c.int_val);
  }
  return Marshal::of_int(0);
}

Marshal::value transl_const(Marshal::heap& h, Lambda::constant c) {
  switch (c->tag) {
    case Lambda::const_tag::Const_base: return transl_base(h, c->base);
    case Lambda::const_tag::Const_pointer: return Marshal::of_int(c->n);
    case Lambda::const_tag::Const_block: {
      std::vector<Marshal::value> fields;
      fields.reserve(c->fields.size());
      for (Lambda::constant f : c->fields) fields.push_back(transl_const(h, f));
      return h.block((uint32_t)c->n, fields);
    }
    case Lambda::const_tag::Const_float_array: {
      std::vector<double> d;
      for (const std::string& s : c->floats) d.push_back(float_of_text(s));
      return h.double_array(d);
    }
    case Lambda::const_tag::Const_immstring: return h.string(c->str);
  }
  return Marshal::of_int(0);
}

Marshal::value encode_tbl(Marshal::heap& h, const Tbl::node<Ident::t*, int>* n) {
  // The empty tree is the integer 0, and a node is a block of left subtree, key, slot, right
  // subtree and height. The reader depends on this field order.
  if (n == nullptr) return Marshal::of_int(0);
  return h.block(0, {encode_tbl(h, n->l), Zvo_format::encode_ident(h, n->k), Marshal::of_int(n->v),
                     encode_tbl(h, n->r), Marshal::of_int(n->h)});
}

}  // namespace

void print_error(Format::formatter& ppf, const error& e) {
  switch (e.tag) {
    case error_tag::Undefined_global: Format::fprintf(ppf, "Reference to undefined global `%s'", e.name); return;
    case error_tag::Unavailable_primitive:
      Format::fprintf(ppf, "The external function `%s' is not available", e.name);
      return;
    case error_tag::Wrong_vm: Format::fprintf(ppf, "Cannot find or execute the runtime system %s", e.name); return;
    case error_tag::Uninitialized_global:
      Format::fprintf(ppf, "The value of the global `%s' is not yet computed", e.name);
      return;
  }
}

void init() {
  globals = global_tbl();
  global_cnt = 0;
  literals.clear();
  for (const char* name : builtin_exception_names) {
    // The counter is still 0 here, so a name's slot is its index in the array: "Out_of_memory"
    // gets 0 and "Not_found" gets 6. The exception's value, a block holding its name, is queued
    // with the literals so that global_data_bytes fills the slot.
    int32_t slot = enter_global(predef_exception(name));
    std::vector<Lambda::constant> fields{Lambda::Const_base(Asttypes::constant::of_string(name))};
    literals.emplace_back(slot, Lambda::Const_block(0, fields));
  }
  init_primitives();
}

void patch_code(std::string& code, const std::vector<std::pair<Zvo_format::reloc_info, int32_t>>& relocs) {
  using Zvo_format::reloc_tag;
  // The list order matters: a global written by an earlier entry can be read by a later one, while
  // a read that comes first throws Undefined_global.
  for (const auto& [r, pos] : relocs) {
    switch (r.tag) {
      case reloc_tag::Reloc_literal: store_le(code, pos, slot_for_literal(r.cst)); break;
      case reloc_tag::Reloc_getglobal: store_le(code, pos, slot_for_getglobal(r.id)); break;
      case reloc_tag::Reloc_setglobal: store_le(code, pos, enter_global(r.id)); break;
      case reloc_tag::Reloc_primitive: store_le(code, pos, num_of_prim(*r.prim)); break;
    }
  }
}

void ensure_primitive(const std::string& name) {
  if (name.empty() || name[0] != '%') num_of_prim(name);
}

std::string global_data_bytes() {
  Marshal::heap h;
  // The block is sized by the counter, so the units must all be patched before this call. Slots
  // outside the literal list keep the initial content of the new block.
  Marshal::value data = h.block(0, (uint32_t)global_cnt);
  for (const auto& [slot, c] : literals) Marshal::set_field(data, (uint32_t)slot, transl_const(h, c));
  literals.clear();
  return Marshal::to_string(data);
}

Marshal::value global_map(Marshal::heap& h) {
  // The count includes the slots of literals, which the tree does not list, so it can exceed the
  // number of nodes.
  return h.block(0, {Marshal::of_int(global_cnt), encode_tbl(h, globals.root())});
}

std::string primitive_names_block() {
  std::string r;
  for (const std::string& n : prim_names) {
    r += n;
    r += '\0';
  }
  return r;
}

void write_primitive_table_source(std::FILE* oc) {
  std::string s = "#ifdef __cplusplus\nextern \"C\" {\n#endif\n";
  // The three loops walk the same vector, so a primitive's number indexes both the function array
  // and the name array. Each array ends with a null entry.
  for (const std::string& n : prim_names) s += "extern long " + n + "();\n";
  s += "typedef long (*primitive)();\n";
  s += "primitive dovo_builtin_cprim[] = {\n";
  for (const std::string& n : prim_names) s += "  " + n + ",\n";
  s += "  (primitive) 0 };\n";
  s += "char * dovo_names_of_builtin_cprim[] = {\n";
  for (const std::string& n : prim_names) s += "  \"" + n + "\",\n";
  s += "  (char *) 0 };\n";
  s += "#ifdef __cplusplus\n}\n#endif\n";
  if (std::fwrite(s.data(), 1, s.size(), oc) != s.size())
    throw std::system_error(errno != 0 ? errno : EIO, std::generic_category());
}

int32_t global_count() { return global_cnt; }

}  // namespace Symtable
