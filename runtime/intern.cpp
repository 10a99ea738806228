// The unmarshaller: marshalled data becomes a value again.
//
// The header gives the total size of the value in words and the number of
// shared objects, so the destination is allocated in one piece first and
// the blocks are rebuilt in it front to back; nothing else is allocated
// until the value is complete, so no collection runs meanwhile.
//
// Nothing in the input is trusted. Every read is checked against the bytes
// that are left; every block against the destination words that are left;
// every sharing distance against the objects rebuilt so far; the object
// count against the data length; tags that only the runtime makes (strings,
// floats, customs, abstract and infix blocks) are refused in a generic block
// header; and the value must use the destination and the data exactly. Any
// fault restores the heap (the destination becomes a dead string, or a
// fresh chunk is freed) before the exception is raised. The walk keeps its
// own stack, so deep data never exhausts the C stack.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "common/marshal_format.h"
#include "runtime/dovo/alloc.h"
#include "runtime/dovo/custom.h"
#include "runtime/dovo/fail.h"
#include "runtime/dovo/freelist.h"
#include "runtime/dovo/intext.h"
#include "runtime/dovo/io.h"
#include "runtime/dovo/major_gc.h"
#include "runtime/dovo/memory.h"
#include "runtime/dovo/minor_gc.h"
#include "runtime/growable.h"

using namespace Marshal_format;

namespace {

const char ill_formed[] = "input_value: ill-formed message";

struct Frame {
  Value block;  // 0: an infix pointer waiting for its closure
  mlsize_t next;
  mlsize_t size;  // fields; for an infix frame the byte offset
  Value* slot;    // infix frames: where the pointer goes
};

// ---- Reader state (one read at a time) ------------------------------------

const unsigned char* in_ptr;
const unsigned char* in_end;
char* in_owned;  // input buffer to free when done

Value* dest_start;
Value* dest;
Value* dest_end;
color_t colour;
Value dest_block;  // the destination block, or 0
BlockHeader dest_block_hd;
char* extra_chunk;

Value* obj_table;
uint32_t obj_count;
uint32_t obj_counter;

constexpr int stack_static = 256;
Frame stack_first[stack_static];
Frame* stack = stack_first;
uint32_t stack_cap = stack_static;

unsigned char custom_scratch[65536];

void cleanup() {
  if (in_owned != nullptr) {
    free(in_owned);
    in_owned = nullptr;
  }
  if (obj_table != nullptr) {
    free(obj_table);
    obj_table = nullptr;
  }
  if (extra_chunk != nullptr) {
    dovo_free_heap_chunk(extra_chunk);
    extra_chunk = nullptr;
  } else if (dest_block != 0) {
    // The block becomes an ordinary dead string again, padding included.
    Hd_val(dest_block) = dest_block_hd;
    mlsize_t wosize = Wosize_hd(dest_block_hd);
    if (wosize > 0) {
      Field(dest_block, wosize - 1) = 0;
      Byte(dest_block, Bsize_wsize(wosize) - 1) = (char)(sizeof(Value) - 1);
    }
  }
  dest_block = 0;
  Growable::release(stack, stack_first, stack_cap);
}

[[noreturn]] void fail(const char* msg) {
  cleanup();
  dovo_failwith(msg);
}

inline void need_input(uintnat n) {
  if ((uintnat)(in_end - in_ptr) < n) fail(ill_formed);
}
inline uint32_t read8() {
  need_input(1);
  return *in_ptr++;
}
inline uint32_t read16() {
  need_input(2);
  uint32_t x = (uint32_t)in_ptr[0] << 8 | in_ptr[1];
  in_ptr += 2;
  return x;
}
inline uint32_t read32() {
  need_input(4);
  uint32_t x = (uint32_t)in_ptr[0] << 24 | (uint32_t)in_ptr[1] << 16 | (uint32_t)in_ptr[2] << 8 |
               in_ptr[3];
  in_ptr += 4;
  return x;
}

// Takes whsize words of the destination for a block; returns the value.
inline Value new_block(mlsize_t wosize, tag_t tag) {
  if ((uintnat)(dest_end - dest) < wosize + 1) fail(ill_formed);
  *dest = (Value)Make_header(wosize, tag, colour);
  Value v = (Value)(dest + 1);
  dest += wosize + 1;
  return v;
}

inline void enter(Value v) {
  if (obj_table == nullptr) return;
  if (obj_counter >= obj_count) fail(ill_formed);
  obj_table[obj_counter++] = v;
}

void push(Frame f, uint32_t& sp) {
  if (sp == stack_cap && !Growable::grow(stack, stack_first, stack_cap, sp)) {
    cleanup();
    dovo_raise_out_of_memory();
  }
  stack[sp++] = f;
}

Value read_string(uint32_t len) {
  need_input(len);
  mlsize_t wosize = ((mlsize_t)len + 4) / 4;
  Value v = new_block(wosize, String_tag);
  Field(v, wosize - 1) = 0;
  Byte(v, wosize * 4 - 1) = (char)(wosize * 4 - 1 - len);
  memcpy(String_val(v), in_ptr, len);
  in_ptr += len;
  enter(v);
  return v;
}

void copy_doubles(Value v, uint32_t n, bool reversed) {
  if (!reversed) {
    memcpy((char*)v, in_ptr, (size_t)n * 8);
  } else {
    for (uint32_t i = 0; i < n; i++)
      for (int j = 0; j < 8; j++) ((char*)v)[8 * i + j] = (char)in_ptr[8 * i + 7 - j];
  }
  in_ptr += (size_t)n * 8;
}

Value read_double(bool reversed) {
  need_input(8);
  Value v = new_block(Double_wosize, Double_tag);
  copy_doubles(v, 1, reversed);
  enter(v);
  return v;
}

Value read_double_array(uint32_t n, bool reversed) {
  if (n > (uintnat)(in_end - in_ptr) / 8) fail(ill_formed);
  if (n == 0) return Atom(Double_array_tag);
  Value v = new_block((mlsize_t)n * Double_wosize, Double_array_tag);
  copy_doubles(v, n, reversed);
  enter(v);
  return v;
}

Value read_shared(uint32_t d) {
  if (obj_table == nullptr || d == 0 || d > obj_counter) fail(ill_formed);
  return obj_table[obj_counter - d];
}

Value read_code_pointer() {
  uint32_t ofs = read32();
  need_input(16);
  if (dovo_start_code == nullptr || memcmp(in_ptr, dovo_code_md5, 16) != 0)
    fail("input_value: code mismatch");
  in_ptr += 16;
  if (ofs >= dovo_code_size) fail(ill_formed);
  return (Value)((char*)dovo_start_code + ofs);
}

Value read_custom() {
  const unsigned char* nul = (const unsigned char*)memchr(in_ptr, 0, (size_t)(in_end - in_ptr));
  if (nul == nullptr) fail(ill_formed);
  CustomOperations* ops = dovo_find_custom_operations((const char*)in_ptr);
  in_ptr = nul + 1;
  if (ops == nullptr || ops->deserialize == nullptr)
    fail("input_value: unknown custom block identifier");
  uintnat b = ops->deserialize(custom_scratch);
  if (b > sizeof custom_scratch) fail(ill_formed);
  mlsize_t wosize = 1 + (b + 3) / 4;
  Value v = new_block(wosize, Custom_tag);
  Field(v, 0) = (Value)ops;
  Field(v, wosize - 1) = 0;
  memcpy(Data_custom_val(v), custom_scratch, b);
  enter(v);
  return v;
}

bool tag_allowed_in_header(tag_t tag) { return tag < Infix_tag || tag == Forward_tag; }

// Whether the value an infix pointer refers to is a closure with an infix
// header at the given byte offset.
bool valid_infix(Value clos, uintnat k) {
  if (!Is_block(clos) || k == 0 || k % 4 != 0) return false;
  if ((Value*)clos <= dest_start || (Value*)clos >= dest) return false;  // rebuilt here
  if (Tag_val(clos) != Closure_tag || k / 4 >= Wosize_val(clos)) return false;
  return Tag_hd((BlockHeader)Field(clos, k / 4 - 1)) == Infix_tag;
}

// A block of size fields whose fields the walk reads next (an atom when it
// has none).
Value open_block(tag_t tag, mlsize_t size, uint32_t& sp) {
  if (size == 0) return Atom(tag);
  Value v = new_block(size, tag);
  enter(v);
  push(Frame{v, 0, size, nullptr}, sp);
  return v;
}

// Reads one item into *slot, then the fields of every block it opens.
void intern_rec(Value* slot) {
  uint32_t sp = 0;
  for (;;) {
    uint32_t code = read8();
    Value v;
    if (code >= PREFIX_SMALL_BLOCK) {
      v = open_block(small_block_tag((uint8_t)code), small_block_size((uint8_t)code), sp);
    } else if (code >= PREFIX_SMALL_INT) {
      v = Val_int(code - PREFIX_SMALL_INT);
    } else if (code >= PREFIX_SMALL_STRING) {
      v = read_string(code - PREFIX_SMALL_STRING);
    } else {
      switch (code) {
        case CODE_INT8:
          v = Val_long((int8_t)read8());
          break;
        case CODE_INT16:
          v = Val_long((int16_t)read16());
          break;
        case CODE_INT32:
          v = Val_long((int32_t)read32());
          break;
        case CODE_INT64:
          fail("input_value: integer too large");
        case CODE_SHARED8:
          v = read_shared(read8());
          break;
        case CODE_SHARED16:
          v = read_shared(read16());
          break;
        case CODE_SHARED32:
          v = read_shared(read32());
          break;
        case CODE_BLOCK32: {
          uint32_t hd = read32();
          tag_t tag = header_tag(hd);
          mlsize_t size = header_wosize(hd);
          if (!tag_allowed_in_header(tag)) fail(ill_formed);
          v = open_block(tag, size, sp);
          break;
        }
        case CODE_STRING8:
          v = read_string(read8());
          break;
        case CODE_STRING32:
          v = read_string(read32());
          break;
        case CODE_DOUBLE_LITTLE:
        case CODE_DOUBLE_BIG:
          v = read_double(code == CODE_DOUBLE_BIG);
          break;
        case CODE_DOUBLE_ARRAY8_LITTLE:
        case CODE_DOUBLE_ARRAY8_BIG:
          v = read_double_array(read8(), code == CODE_DOUBLE_ARRAY8_BIG);
          break;
        case CODE_DOUBLE_ARRAY32_LITTLE:
        case CODE_DOUBLE_ARRAY32_BIG:
          v = read_double_array(read32(), code == CODE_DOUBLE_ARRAY32_BIG);
          break;
        case CODE_CODEPOINTER:
          v = read_code_pointer();
          break;
        case CODE_INFIXPOINTER: {
          uint32_t k = read32();
          push(Frame{0, 0, k, slot}, sp);
          continue;  // the closure goes into the same slot
        }
        case CODE_CUSTOM:
          v = read_custom();
          break;
        case CODE_BLOCK64:
          fail("input_value: data block too large");
        default:
          fail(ill_formed);
      }
    }
    *slot = v;
    // Find the next slot to fill, closing finished blocks and infix pointers.
    for (;;) {
      if (sp == 0) return;
      Frame& f = stack[sp - 1];
      if (f.block == 0) {
        if (!valid_infix(*f.slot, f.size)) fail(ill_formed);
        *f.slot += (Value)f.size;
        sp--;
        continue;
      }
      if (f.next < f.size) {
        slot = &Field(f.block, f.next++);
        break;
      }
      sp--;
    }
  }
}

// Allocates the destination for whsize words and the table for num_objects.
void intern_alloc(uint32_t whsize, uint32_t num_objects) {
  dest = dest_end = nullptr;
  dest_block = 0;
  extra_chunk = nullptr;
  obj_table = nullptr;
  obj_counter = 0;
  obj_count = num_objects;
  if (whsize > 0) {
    mlsize_t wosize = whsize - 1;
    if (wosize <= Max_wosize) {
      if (wosize == 0)
        dest_block = Atom(String_tag);
      else if (wosize <= Max_young_wosize)
        dest_block = dovo_alloc_small(wosize, String_tag);
      else
        dest_block = dovo_alloc_shr(wosize, String_tag);
      dest_block_hd = Hd_val(dest_block);
      colour = Color_hd(dest_block_hd);
      dest = (Value*)Hp_val(dest_block);
    } else {
      uint64_t bytes = ((uint64_t)whsize * 4 + Page_size - 1) & ~(uint64_t)(Page_size - 1);
      if (bytes > 0x7FFFFFFFu) {
        cleanup();
        dovo_raise_out_of_memory();
      }
      extra_chunk = dovo_alloc_heap_chunk((asize_t)bytes);
      if (extra_chunk == nullptr) {
        cleanup();
        dovo_raise_out_of_memory();
      }
      colour = dovo_allocation_color(extra_chunk);
      dest = (Value*)extra_chunk;
    }
    dest_end = dest + whsize;
  }
  dest_start = dest;
  if (num_objects > 0) {
    if (num_objects > SIZE_MAX / sizeof(Value)) {
      cleanup();
      dovo_raise_out_of_memory();
    }
    obj_table = (Value*)malloc(sizeof(Value) * (size_t)num_objects);
    if (obj_table == nullptr) {
      cleanup();
      dovo_raise_out_of_memory();
    }
  }
}

void intern_commit() {
  if (extra_chunk != nullptr) {
    asize_t chunk_words = Wsize_bsize(Chunk_size(extra_chunk));
    Value* chunk_end = (Value*)extra_chunk + chunk_words;
    if (dest < chunk_end) dovo_make_free_blocks(dest, (mlsize_t)(chunk_end - dest), 0);
    dovo_allocated_words += (uintnat)(dest - (Value*)extra_chunk);
    char* chunk = extra_chunk;
    extra_chunk = nullptr;
    if (dovo_add_heap_chunk(chunk) != 0) {
      dovo_free_heap_chunk(chunk);
      cleanup();
      dovo_raise_out_of_memory();
    }
  }
  dest_block = 0;
}

// Rebuilds the value whose data (after the header) is data[0 .. len).
Value rebuild(const unsigned char* data, uintnat len, uint32_t whsize, uint32_t num_objects) {
  in_ptr = data;
  in_end = data + len;
  Value res = Val_unit;
  if (num_objects > len) fail(ill_formed);
  intern_alloc(whsize, num_objects);
  intern_rec(&res);
  if (dest != dest_end || in_ptr != in_end) fail(ill_formed);
  intern_commit();
  cleanup();
  return res;
}

uint32_t get32(const unsigned char* p) {
  return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

// Rebuild over a buffer that will be freed afterwards (and on failure).
Value rebuild_owned(char* buf, uintnat len, uint32_t whsize, uint32_t num_objects) {
  in_owned = buf;
  return rebuild((const unsigned char*)buf, len, whsize, num_objects);
}

}  // namespace

// ---- Entry points -------------------------------------------------------

Value dovo_unmarshal_channel(Channel* ch) {
  if (!dovo_channel_binary_mode(ch)) dovo_failwith("input_value: not a binary channel");
  uint32_t m = dovo_getword(ch);
  if (m != magic) dovo_failwith("input_value: bad object");
  uint32_t len = dovo_getword(ch);
  uint32_t num_objects = dovo_getword(ch);
  uint32_t size_32 = dovo_getword(ch);
  dovo_getword(ch);  // size on 64-bit hosts
  char* block = (char*)malloc(len > 0 ? len : 1);
  if (block == nullptr) dovo_raise_out_of_memory();
  in_owned = block;  // freed by cleanup if the read raises in a later call
  if (!dovo_really_getblock(ch, block, len)) {
    free(block);
    in_owned = nullptr;
    dovo_failwith("input_value: truncated object");
  }
  return rebuild_owned(block, len, size_32, num_objects);
}

Value dovo_input_value(Value vchan) {
  DOVOparam1(vchan);
  Channel* ch = Channel_val(vchan);
  if (dovo_channel_mutex_lock != nullptr) dovo_channel_mutex_lock(ch);
  Value res = dovo_unmarshal_channel(ch);
  if (dovo_channel_mutex_unlock != nullptr) dovo_channel_mutex_unlock(ch);
  DOVOreturn(res);
}

Value dovo_input_val_from_string(Value str, intnat ofs) {
  DOVOparam1(str);
  mlsize_t slen = dovo_string_length(str);
  if (ofs < 0 || (uintnat)ofs > slen || slen - (uintnat)ofs < header_size) dovo_failwith(ill_formed);
  const unsigned char* h = (const unsigned char*)String_val(str) + ofs;
  uint32_t len = get32(h + 4);
  uint32_t num_objects = get32(h + 8);
  uint32_t size_32 = get32(h + 12);
  if (slen - (uintnat)ofs - header_size < len) dovo_failwith(ill_formed);
  if (num_objects > len) dovo_failwith(ill_formed);
  intern_alloc(size_32, num_objects);
  // The allocation may have moved the string: take its address again.
  in_ptr = (const unsigned char*)String_val(str) + ofs + header_size;
  in_end = in_ptr + len;
  Value res = Val_unit;
  DOVOxparam1(res);
  intern_rec(&res);
  if (dest != dest_end || in_ptr != in_end) fail(ill_formed);
  intern_commit();
  cleanup();
  DOVOreturn(res);
}

Value dovo_input_value_from_string(Value str, Value ofs) {
  return dovo_input_val_from_string(str, Long_val(ofs));
}

Value dovo_marshal_data_size(Value buff, Value ofs) {
  mlsize_t slen = dovo_string_length(buff);
  intnat o = Long_val(ofs);
  if (o < 0 || (uintnat)o > slen || slen - (uintnat)o < header_size)
    dovo_failwith("Marshal.data_size: bad object");
  const unsigned char* h = (const unsigned char*)String_val(buff) + o;
  if (get32(h) != magic) dovo_failwith("Marshal.data_size: bad object");
  return Val_long((intnat)get32(h + 4));
}

Value dovo_input_value_from_malloc(char* data, intnat ofs) {
  const unsigned char* h = (const unsigned char*)data + ofs;
  if (get32(h) != magic) {
    free(data);
    dovo_failwith("input_value_from_malloc: bad object");
  }
  in_owned = data;
  return rebuild(h + header_size, get32(h + 4), get32(h + 12), get32(h + 8));
}

Value dovo_input_value_from_block(char* data, intnat len) {
  const unsigned char* h = (const unsigned char*)data;
  if (len >= 4 && get32(h) != magic) dovo_failwith("input_value_from_block: bad object");
  if (len < (intnat)header_size || (uintnat)len - header_size < get32(h + 4))
    dovo_failwith("input_value_from_block: bad block length");
  return rebuild(h + header_size, get32(h + 4), get32(h + 12), get32(h + 8));
}

// ---- Helpers for custom deserialisers -------------------------------------

int dovo_deserialize_uint_1(void) { return (int)read8(); }
int dovo_deserialize_sint_1(void) { return (int8_t)read8(); }
int dovo_deserialize_uint_2(void) { return (int)read16(); }
int dovo_deserialize_sint_2(void) { return (int16_t)read16(); }
uint32_t dovo_deserialize_uint_4(void) { return read32(); }
int32_t dovo_deserialize_sint_4(void) { return (int32_t)read32(); }
uint64_t dovo_deserialize_uint_8(void) {
  uint64_t hi = read32();
  return hi << 32 | read32();
}
int64_t dovo_deserialize_sint_8(void) { return (int64_t)dovo_deserialize_uint_8(); }
float dovo_deserialize_float_4(void) {
  uint32_t u = read32();
  float f;
  memcpy(&f, &u, 4);
  return f;
}
double dovo_deserialize_float_8(void) {
  uint64_t u = dovo_deserialize_uint_8();
  double d;
  memcpy(&d, &u, 8);
  return d;
}
void dovo_deserialize_block_1(void* data, intnat len) {
  need_input((uintnat)len);
  memcpy(data, in_ptr, (size_t)len);
  in_ptr += len;
}
void dovo_deserialize_block_2(void* data, intnat len) {
  uint16_t* p = (uint16_t*)data;
  for (intnat i = 0; i < len; i++) p[i] = (uint16_t)read16();
}
void dovo_deserialize_block_4(void* data, intnat len) {
  uint32_t* p = (uint32_t*)data;
  for (intnat i = 0; i < len; i++) p[i] = read32();
}
void dovo_deserialize_block_8(void* data, intnat len) {
  uint64_t* p = (uint64_t*)data;
  for (intnat i = 0; i < len; i++) p[i] = dovo_deserialize_uint_8();
}
void dovo_deserialize_block_float_8(void* data, intnat len) {
  if ((uintnat)len > (uintnat)(in_end - in_ptr) / 8) fail(ill_formed);
  memcpy(data, in_ptr, (size_t)len * 8);
  in_ptr += len * 8;
}
void dovo_deserialize_error(const char* msg) { fail(msg); }
