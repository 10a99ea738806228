// The codec of object and library descriptors. Records are blocks of tag 0
// with one field per record field in declaration order; variants with
// arguments are blocks whose tag is the constructor's rank among the
// constructors with arguments; lists are chains of (head, tail) blocks ended
// by the integer 0. Structured constants nest; the decoder walks a block's
// fields with an explicit stack, so a deep constant cannot overflow the C++
// stack.
#include "bytecomp/zvo_format.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "common/magic.h"
#include "typing/types/arena.h"

namespace Zvo_format {

using Marshal::value;

namespace {

// Builds from the last element to the first, so that each block can point to its finished tail:
// for a, b it makes (b, 0) and then (a, that block). As a result f is called on the elements in
// reverse order.
template <class T, class F>
value encode_list(Marshal::heap& h, const std::vector<T>& l, F&& f) {
  value r = Marshal::of_int(0);
  for (auto it = l.rbegin(); it != l.rend(); ++it) r = h.block(0, {f(*it), r});
  return r;
}

template <class F>
void decode_list(value v, F&& f) {
  // Only the integer 0 ends the list. Any other value, another integer included, goes to as_block,
  // which expects a pair of tag 0.
  while (!v.is_int() || Marshal::as_int(v) != 0) {
    Marshal::as_block(v, 0, 2);
    f(Marshal::field(v, 0));
    v = Marshal::field(v, 1);
  }
}

value encode_strings(Marshal::heap& h, const std::vector<std::string>& l) {
  return encode_list(h, l, [&](const std::string& s) { return h.string(s); });
}

std::vector<std::string> decode_strings(value v) {
  std::vector<std::string> r;
  decode_list(v, [&](value x) { r.emplace_back(Marshal::as_string(x)); });
  return r;
}

// The tags 0 to 6 must agree with the cases of decode_base. Floats are written as their source
// text, and int and nativeint constants are narrowed to 32 bits.
value encode_base(Marshal::heap& h, const Asttypes::constant& c) {
  using T = Asttypes::constant::Tag;
  switch (c.tag) {
    case T::Const_int: return h.block(0, {Marshal::of_int((int32_t)c.int_val)});
    // Going through unsigned char keeps the code in 0 to 255: the byte 0xE9 is written as 233,
    // where a signed char would give -23 and be refused on decoding.
    case T::Const_char: return h.block(1, {Marshal::of_int((unsigned char)c.char_val)});
    case T::Const_string: return h.block(2, {h.string(c.str_val)});
    case T::Const_float: return h.block(3, {h.string(c.str_val)});
    case T::Const_int32: return h.block(4, {h.int32((int32_t)c.int_val)});
    case T::Const_int64: return h.block(5, {h.int64(c.int_val)});
    case T::Const_nativeint: return h.block(6, {h.nativeint((int32_t)c.int_val)});
  }
  return Marshal::of_int(0);
}

Asttypes::constant decode_base(value v) {
  using C = Asttypes::constant;
  // The tag is left open here, since the switch below tells the constants apart by it; just the
  // single field is required.
  Marshal::as_block(v, -1, 1);
  value x = Marshal::field(v, 0);
  switch (Marshal::block_tag(v)) {
    case 0: return C::of_int(Marshal::as_int(x));
    case 1: {
      int32_t n = Marshal::as_int(x);
      // Checked before the narrowing cast, which would otherwise quietly turn 256 into character
      // 0.
      if (n < 0 || n > 255) throw Marshal::Error("character out of range");
      return C::of_char((char)n);
    }
    case 2: return C::of_string(std::string(Marshal::as_string(x)));
    case 3: return C::of_float(std::string(Marshal::as_string(x)));
    case 4: return C::of_int32(Marshal::as_int32(x));
    case 5: return C::of_int64(Marshal::as_int64(x));
    case 6: return C::of_nativeint(Marshal::as_nativeint(x));
    default: throw Marshal::Error("bad constant");
  }
}

// A constant block whose fields are still to be decoded.
struct pending {
  value v;
  int tag;
  std::vector<Lambda::constant> fields;
  std::vector<value> todo;  // remaining field values, last first
};

// A constant that holds no nested constant, or nullptr for a block.
Lambda::constant decode_leaf(value v) {
  // Establishes that v is a block before its tag is read; each case then checks the field count
  // that belongs to its tag.
  Marshal::as_block(v);
  switch (Marshal::block_tag(v)) {
    case 0: Marshal::as_block(v, 0, 1); return Lambda::Const_base(decode_base(Marshal::field(v, 0)));
    case 1: Marshal::as_block(v, 1, 1); return Lambda::Const_pointer(Marshal::as_int(Marshal::field(v, 0)));
    // The two fields are checked here, so open_block can read them without a check of its own. It
    // must therefore be called only on a value for which decode_leaf has returned nullptr.
    case 2: Marshal::as_block(v, 2, 2); return nullptr;
    case 3: Marshal::as_block(v, 3, 1); return Lambda::Const_float_array(decode_strings(Marshal::field(v, 0)));
    case 4:
      Marshal::as_block(v, 4, 1);
      return Lambda::Const_immstring(std::string(Marshal::as_string(Marshal::field(v, 0))));
    default: throw Marshal::Error("bad structured constant");
  }
}

pending open_block(value v) {
  pending p{v, Marshal::as_int(Marshal::field(v, 0)), {}, {}};
  if (p.tag < 0 || p.tag > 255) throw Marshal::Error("bad block tag");
  decode_list(Marshal::field(v, 1), [&](value x) { p.todo.push_back(x); });
  std::reverse(p.todo.begin(), p.todo.end());
  return p;
}

}  // namespace

// The tags 0 to 4 must match those in decode_leaf. A constant block is written as its own tag
// followed by the list of its fields, not as a block carrying that tag.
value encode_constant(Marshal::heap& h, Lambda::constant c) {
  switch (c->tag) {
    case Lambda::const_tag::Const_base: return h.block(0, {encode_base(h, c->base)});
    case Lambda::const_tag::Const_pointer: return h.block(1, {Marshal::of_int(c->n)});
    case Lambda::const_tag::Const_block:
      return h.block(2, {Marshal::of_int(c->n), encode_list(h, c->fields, [&](Lambda::constant f) {
                           return encode_constant(h, f);
                         })});
    case Lambda::const_tag::Const_float_array: return h.block(3, {encode_strings(h, c->floats)});
    case Lambda::const_tag::Const_immstring: return h.block(4, {h.string(c->str)});
  }
  return Marshal::of_int(0);
}

// The top of the stack is the innermost block still being filled. For a block holding 1 and a
// block holding 2, the outer block is opened and takes 1, the inner one is opened and takes 2,
// then the finished inner block is appended to the outer one's fields, and the outer block is
// returned when the stack empties.
Lambda::constant decode_constant(value v) {
  if (Lambda::constant leaf = decode_leaf(v)) return leaf;
  std::vector<pending> stack;
  stack.push_back(open_block(v));
  for (;;) {
    // This reference is valid only until the stack grows or shrinks, so it is taken afresh on each
    // round and not used after a push or pop.
    pending& top = stack.back();
    if (top.todo.empty()) {
      Lambda::constant done = Lambda::Const_block(top.tag, std::move(top.fields));
      stack.pop_back();
      if (stack.empty()) return done;
      stack.back().fields.push_back(done);
      continue;
    }
    value next = top.todo.back();
    top.todo.pop_back();
    if (Lambda::constant leaf = decode_leaf(next)) {
      top.fields.push_back(leaf);
      continue;
    }
    // Bounds the explicit stack: a block nested inside more than 100000 open ones is refused.
    if (stack.size() > 100000) throw Marshal::Error("constant nested too deeply");
    stack.push_back(open_block(next));
  }
}

value encode_ident(Marshal::heap& h, const Ident::t* id) {
  return h.block(0, {Marshal::of_int(id->stamp), h.string(id->name), Marshal::of_int(id->flags)});
}

Ident::t* decode_ident(value v) {
  Marshal::as_block(v, 0, 3);
  // The stored stamp is kept instead of a new one being drawn, so the identifier read back has the
  // same name and stamp as the one written. The fields hold the stamp first, while this call takes
  // the name first.
  Ident::t* id = Ident::create_with_stamp(Marshal::as_string(Marshal::field(v, 1)), Marshal::as_int(Marshal::field(v, 0)));
  id->flags = Marshal::as_int(Marshal::field(v, 2));
  return id;
}

namespace {

// The tag decides which member of r is read: cst for a literal, id for the two global forms, prim
// for a primitive. The others need not be set.
value encode_reloc(Marshal::heap& h, const reloc_info& r) {
  switch (r.tag) {
    case reloc_tag::Reloc_literal: return h.block(0, {encode_constant(h, r.cst)});
    case reloc_tag::Reloc_getglobal: return h.block(1, {encode_ident(h, r.id)});
    case reloc_tag::Reloc_setglobal: return h.block(2, {encode_ident(h, r.id)});
    case reloc_tag::Reloc_primitive: return h.block(3, {h.string(*r.prim)});
  }
  return Marshal::of_int(0);
}

reloc_info decode_reloc(value v) {
  Marshal::as_block(v, -1, 1);
  value x = Marshal::field(v, 0);
  // The starting tag is provisional: each accepted case below sets the real one, and any other
  // block tag throws.
  reloc_info r{(reloc_tag)0};
  switch (Marshal::block_tag(v)) {
    case 0: r.tag = reloc_tag::Reloc_literal; r.cst = decode_constant(x); break;
    case 1: r.tag = reloc_tag::Reloc_getglobal; r.id = decode_ident(x); break;
    case 2: r.tag = reloc_tag::Reloc_setglobal; r.id = decode_ident(x); break;
    // prim is a pointer, so the name is copied into the arena, where it outlives the heap the
    // value was read into.
    case 3: r.tag = reloc_tag::Reloc_primitive; r.prim = Arena::make<std::string>(Marshal::as_string(x)); break;
    default: throw Marshal::Error("bad relocation");
  }
  return r;
}

}  // namespace

value encode_unit(Marshal::heap& h, const compilation_unit& cu) {
  value relocs = encode_list(h, cu.cu_reloc, [&](const std::pair<reloc_info, int32_t>& r) {
    return h.block(0, {encode_reloc(h, r.first), Marshal::of_int(r.second)});
  });
  value imports = encode_list(h, cu.cu_imports, [&](const std::pair<std::string, std::string>& i) {
    return h.block(0, {h.string(i.first), h.string(i.second)});
  });
  // The order of these nine fields is the file format; decode_unit reads them by position, so a
  // change here needs the same change there.
  return h.block(0, {h.string(cu.cu_name), Marshal::of_int(cu.cu_pos), Marshal::of_int(cu.cu_codesize), relocs,
                     imports, encode_strings(h, cu.cu_primitives), Marshal::of_bool(cu.cu_force_link),
                     Marshal::of_int(cu.cu_debug), Marshal::of_int(cu.cu_debugsize)});
}

compilation_unit decode_unit(value v) {
  using Marshal::field;
  Marshal::as_block(v, 0, 9);
  compilation_unit cu;
  cu.cu_name = Marshal::as_string(field(v, 0));
  cu.cu_pos = Marshal::as_int(field(v, 1));
  cu.cu_codesize = Marshal::as_int(field(v, 2));
  decode_list(field(v, 3), [&](value r) {
    Marshal::as_block(r, 0, 2);
    cu.cu_reloc.emplace_back(decode_reloc(field(r, 0)), Marshal::as_int(field(r, 1)));
  });
  decode_list(field(v, 4), [&](value i) {
    Marshal::as_block(i, 0, 2);
    std::string_view crc = Marshal::as_string(field(i, 1));
    // Only the reader checks the length: encode_unit writes the digest as given, so a unit stored
    // with one that is not 16 bytes long cannot be read back.
    if (crc.size() != 16) throw Marshal::Error("bad digest");
    cu.cu_imports.emplace_back(std::string(Marshal::as_string(field(i, 0))), std::string(crc));
  });
  cu.cu_primitives = decode_strings(field(v, 5));
  cu.cu_force_link = Marshal::as_bool(field(v, 6));
  cu.cu_debug = Marshal::as_int(field(v, 7));
  cu.cu_debugsize = Marshal::as_int(field(v, 8));
  return cu;
}

// Each unit's full descriptor is nested in the library's own, so one read yields them all. The
// five fields are read back by position in decode_library.
value encode_library(Marshal::heap& h, const library& lib) {
  value units = encode_list(h, lib.lib_units, [&](const compilation_unit& cu) { return encode_unit(h, cu); });
  return h.block(0, {units, Marshal::of_bool(lib.lib_custom), encode_strings(h, lib.lib_ccobjs),
                     encode_strings(h, lib.lib_ccopts), encode_strings(h, lib.lib_dllibs)});
}

library decode_library(value v) {
  using Marshal::field;
  Marshal::as_block(v, 0, 5);
  library lib;
  decode_list(field(v, 0), [&](value u) { lib.lib_units.push_back(decode_unit(u)); });
  lib.lib_custom = Marshal::as_bool(field(v, 1));
  lib.lib_ccobjs = decode_strings(field(v, 2));
  lib.lib_ccopts = decode_strings(field(v, 3));
  lib.lib_dllibs = decode_strings(field(v, 4));
  return lib;
}

// Reads from the current position and leaves ic just after the magic number, where read_unit and
// read_library expect to find the descriptor's offset. A file too short to hold a magic number is
// Other, not an error.
file_kind read_kind(std::FILE* ic) {
  char buf[VIRLA_MAGIC_LENGTH];
  if (std::fread(buf, 1, sizeof buf, ic) != sizeof buf) return file_kind::Other;
  if (std::memcmp(buf, VIRLA_ZVO_MAGIC, sizeof buf) == 0) return file_kind::Object;
  if (std::memcmp(buf, VIRLA_ZVA_MAGIC, sizeof buf) == 0) return file_kind::Library;
  return file_kind::Other;
}

namespace {

// Puts the position back where it was, because seek_descriptor reads the offset from there.
long file_size(std::FILE* ic) {
  long here = std::ftell(ic);
  if (std::fseek(ic, 0, SEEK_END) != 0) throw Bad_file();
  long size = std::ftell(ic);
  if (std::fseek(ic, here, SEEK_SET) != 0) throw Bad_file();
  return size;
}

// Positions ic at the descriptor whose offset follows the magic number.
void seek_descriptor(std::FILE* ic, long size) {
  unsigned char b[4];
  if (std::fread(b, 1, 4, ic) != 4) throw Bad_file();
  // The offset is stored high byte first, as output_binary_int writes it: bytes 0, 0, 1, 44 give
  // 300. The casts come before the shifts because a high byte of 128 or more would not fit a
  // signed int once shifted by 24.
  uint32_t ofs = (uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | b[3];
  // An offset equal to the file size is refused too, as no byte of a descriptor could follow it.
  if (ofs < 16 || ofs >= (uint32_t)size || std::fseek(ic, (long)ofs, SEEK_SET) != 0) throw Bad_file();
}

// The code, the events and every relocation slot of the unit lie inside the
// file, before its descriptor.
void check_unit(const compilation_unit& cu, long size) {
  // Both arguments are 64 bits wide, so the sum of two 32-bit fields cannot wrap round and pass.
  // With a size of 100, position 16 and length 84 are accepted, length 85 is not.
  auto inside = [&](int64_t pos, int64_t len) { return pos >= 16 && len >= 0 && pos + len <= size; };
  if (!inside(cu.cu_pos, cu.cu_codesize) || cu.cu_codesize % 4 != 0) throw Bad_file();
  // A cu_debug of 0 means that the unit has no events, in which case the next line requires their
  // size to be 0 as well.
  if (cu.cu_debug != 0 && !inside(cu.cu_debug, cu.cu_debugsize)) throw Bad_file();
  if (cu.cu_debug == 0 && cu.cu_debugsize != 0) throw Bad_file();
  // Relocation positions count from the start of the unit's code, and each slot is a whole 4-byte
  // word inside it: with a code size of 8, positions 0 and 4 pass, and 8 fails.
  for (const auto& r : cu.cu_reloc)
    if (r.second < 0 || r.second % 4 != 0 || (int64_t)r.second + 4 > cu.cu_codesize) throw Bad_file();
}

template <class T, class Decode>
T read_descriptor(std::FILE* ic, Decode&& decode) {
  // The size is taken first because seek_descriptor needs it as a bound; ic must stand just after
  // the magic number at this point.
  long size = file_size(ic);
  seek_descriptor(ic, size);
  // This heap lasts only for the call, so what decode returns must not refer to it. The decoders
  // copy strings out for that reason.
  Marshal::heap h;
  try {
    return decode(Marshal::from_channel(h, ic), size);
  } catch (const Marshal::Error&) {
    // A malformed value is reported in the same way as a bad offset or range, so callers have one
    // exception to handle for a damaged file.
    throw Bad_file();
  }
}

}  // namespace

compilation_unit read_unit(std::FILE* ic) {
  return read_descriptor<compilation_unit>(ic, [](value v, long size) {
    compilation_unit cu = decode_unit(v);
    check_unit(cu, size);
    return cu;
  });
}

library read_library(std::FILE* ic) {
  return read_descriptor<library>(ic, [](value v, long size) {
    library lib = decode_library(v);
    // One unit with a range outside the file makes the whole library fail to load.
    for (const compilation_unit& cu : lib.lib_units) check_unit(cu, size);
    return lib;
  });
}

void output_binary_int(std::FILE* oc, uint32_t n) {
  unsigned char b[4] = {(unsigned char)(n >> 24), (unsigned char)(n >> 16), (unsigned char)(n >> 8), (unsigned char)n};
  // A short write may leave errno at 0, which as an error code would mean success; EIO stands in
  // for it then.
  if (std::fwrite(b, 1, 4, oc) != 4) throw std::system_error(errno != 0 ? errno : EIO, std::generic_category());
}

// Overwrites four bytes already written at pos, which lets a writer fill in an offset known only
// once later parts are out. It ends at the end of the file, so that further output is appended.
// The stream must not be in append mode, where writes ignore the seek.
void patch_offset(std::FILE* oc, long pos, uint32_t value) {
  if (std::fseek(oc, pos, SEEK_SET) != 0) throw std::system_error(errno, std::generic_category());
  output_binary_int(oc, value);
  if (std::fseek(oc, 0, SEEK_END) != 0) throw std::system_error(errno, std::generic_category());
}

}  // namespace Zvo_format
