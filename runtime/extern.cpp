// The marshaller: a value and everything it reaches become marshalled data.
//
// The walk is depth-first in field order and uses an explicit stack of
// partly written blocks, so deep values never exhaust the C stack. Sharing
// is found without a table: a block written in full is turned blue and its
// field 0 replaced by its object number; the trail keeps the old header and
// field 0 and is replayed after the walk (or before any failure), so the
// value is left as it was. Nothing is allocated in the heap during the walk,
// so no collection can see the blue headers.
//
// Output goes to a chain of malloc'd blocks (the total size is known before
// anything reaches a channel) or straight into a caller's area. The header's
// sizes are counted in 64 bits; a value whose data length or sizes do not
// fit the format's 32-bit fields fails with "output_value: object too big".
#include <stdlib.h>
#include <string.h>

#include "common/marshal_format.h"
#include "runtime/dovo/alloc.h"
#include "runtime/dovo/custom.h"
#include "runtime/dovo/fail.h"
#include "runtime/dovo/intext.h"
#include "runtime/dovo/io.h"
#include "runtime/dovo/memory.h"
#include "runtime/dovo/minor_gc.h"
#include "runtime/growable.h"

using namespace Marshal_format;

namespace {

struct OutBlock {
  OutBlock* next;
  char* end;
  char data[];
};

struct TrailEntry {
  Value v;
  BlockHeader hd;
  Value field0;
};

struct Frame {
  Value block;
  mlsize_t next;
  mlsize_t size;
};

// ---- Writer state (one marshalling at a time) -----------------------------

bool no_sharing;
bool closures;
uint32_t obj_counter;
uint64_t size_32, size_64;

char* out_ptr;
char* out_limit;
bool user_area;  // the output is a caller's area
char* user_start;
OutBlock* first_block;
OutBlock* cur_block;
OutBlock* pending_free;  // blocks left by a write that raised

constexpr int trail_static = 1025;
TrailEntry trail_first[trail_static];
TrailEntry* trail = trail_first;
uint32_t trail_len, trail_cap = trail_static;

constexpr int stack_static = 256;
Frame stack_first[stack_static];
Frame* stack = stack_first;
uint32_t stack_cap = stack_static;

void free_blocks(OutBlock* b) {
  while (b != nullptr) {
    OutBlock* n = b->next;
    free(b);
    b = n;
  }
}

void replay_trail() {
  for (uint32_t i = trail_len; i > 0; i--) {
    TrailEntry& e = trail[i - 1];
    Hd_val(e.v) = e.hd;
    Field(e.v, 0) = e.field0;
  }
  trail_len = 0;
  Growable::release(trail, trail_first, trail_cap);
}

void release_stack() { Growable::release(stack, stack_first, stack_cap); }

// Undoes everything before a failure.
void cleanup() {
  replay_trail();
  release_stack();
  if (!user_area) {
    if (cur_block != nullptr) cur_block->next = nullptr;
    free_blocks(first_block);
  }
  first_block = cur_block = nullptr;
}

[[noreturn]] void fail_invalid(const char* msg) {
  cleanup();
  dovo_invalid_argument(msg);
}
[[noreturn]] void fail_failure(const char* msg) {
  cleanup();
  dovo_failwith(msg);
}
[[noreturn]] void fail_out_of_memory() {
  cleanup();
  dovo_raise_out_of_memory();
}

OutBlock* new_block(size_t data_bytes) {
  OutBlock* b = (OutBlock*)malloc(sizeof(OutBlock) + data_bytes);
  if (b == nullptr) return nullptr;
  b->next = nullptr;
  b->end = b->data;
  return b;
}

// Output beyond this is refused: the format's lengths are 32-bit, and a
// cyclic value written without sharing would otherwise grow until memory
// runs out.
constexpr uint64_t max_output = 0x7FFFFFFF;
uint64_t output_allocated;

__attribute__((noinline)) void grow(size_t n) {
  if (user_area) fail_failure("Marshal.to_buffer: buffer overflow");
  cur_block->end = out_ptr;
  size_t extra = n > output_block_size / 2 ? n : 0;
  output_allocated += output_block_size + extra;
  if (output_allocated > max_output) fail_failure("output_value: object too big");
  OutBlock* b = new_block(output_block_size + extra);
  if (b == nullptr) fail_out_of_memory();
  cur_block->next = b;
  cur_block = b;
  out_ptr = b->data;
  out_limit = b->data + output_block_size + extra;
}

inline void need(size_t n) {
  if ((size_t)(out_limit - out_ptr) < n) grow(n);
}

inline void put8(int c) {
  need(1);
  *out_ptr++ = (char)c;
}
inline void store16(char* p, uint32_t x) {
  p[0] = (char)(x >> 8);
  p[1] = (char)x;
}
inline void store32(char* p, uint32_t x) {
  p[0] = (char)(x >> 24);
  p[1] = (char)(x >> 16);
  p[2] = (char)(x >> 8);
  p[3] = (char)x;
}
inline void code8(int code, uint32_t x) {
  need(2);
  out_ptr[0] = (char)code;
  out_ptr[1] = (char)x;
  out_ptr += 2;
}
inline void code16(int code, uint32_t x) {
  need(3);
  out_ptr[0] = (char)code;
  store16(out_ptr + 1, x);
  out_ptr += 3;
}
inline void code32(int code, uint32_t x) {
  need(5);
  out_ptr[0] = (char)code;
  store32(out_ptr + 1, x);
  out_ptr += 5;
}
inline void put_bytes(const void* p, size_t n) {
  need(n);
  memcpy(out_ptr, p, n);
  out_ptr += n;
}

void trail_push(Value v, BlockHeader hd) {
  if (trail_len == trail_cap && !Growable::grow(trail, trail_first, trail_cap, trail_len))
    fail_out_of_memory();
  trail[trail_len++] = TrailEntry{v, hd, Field(v, 0)};
}

// Numbers a block written in full; its field 0 must have been read already.
inline void record(Value v, BlockHeader hd) {
  if (no_sharing) return;
  trail_push(v, hd);
  Hd_val(v) = Bluehd_hd(hd);
  Field(v, 0) = (Value)obj_counter;
  obj_counter++;
}

inline void count(uint64_t w32, uint64_t w64) {
  size_32 += w32;
  size_64 += w64;
}

void write_int(intnat n) {
  if (n >= 0 && n < 0x40) {
    put8(PREFIX_SMALL_INT + (int)n);
  } else if (n >= -(1 << 7) && n < (1 << 7)) {
    code8(CODE_INT8, (uint32_t)n);
  } else if (n >= -(1 << 15) && n < (1 << 15)) {
    code16(CODE_INT16, (uint32_t)n);
  } else {
    code32(CODE_INT32, (uint32_t)n);
  }
}

void write_shared(uint32_t d) {
  if (d < 0x100)
    code8(CODE_SHARED8, d);
  else if (d < 0x10000)
    code16(CODE_SHARED16, d);
  else
    code32(CODE_SHARED32, d);
}

void write_string(Value v, BlockHeader hd) {
  mlsize_t len = dovo_string_length(v);
  if (len < 0x20)
    put8(PREFIX_SMALL_STRING + (int)len);
  else if (len < 0x100)
    code8(CODE_STRING8, (uint32_t)len);
  else
    code32(CODE_STRING32, (uint32_t)len);
  put_bytes(String_val(v), len);
  count(1 + (len + 4) / 4, 1 + (len + 8) / 8);
  record(v, hd);
}

void write_double_array(Value v, BlockHeader hd) {
  mlsize_t n = Wosize_hd(hd) / Double_wosize;
  if (n < 0x100)
    code8(CODE_DOUBLE_ARRAY8_LITTLE, (uint32_t)n);
  else
    code32(CODE_DOUBLE_ARRAY32_LITTLE, (uint32_t)n);
  put_bytes((const void*)v, n * 8);
  count(1 + 2 * (uint64_t)n, 1 + (uint64_t)n);
  record(v, hd);
}

void write_custom(Value v, BlockHeader hd) {
  CustomOperations* ops = Custom_ops_val(v);
  if (ops->serialize == nullptr) fail_invalid("output_value: abstract value (Custom)");
  put8(CODE_CUSTOM);
  put_bytes(ops->identifier, strlen(ops->identifier) + 1);
  uintnat b32 = 0, b64 = 0;
  ops->serialize(v, &b32, &b64);
  count(2 + ((uint64_t)b32 + 3) / 4, 2 + ((uint64_t)b64 + 7) / 8);
  record(v, hd);
}

void write_code_pointer(Value v) {
  char* p = (char*)v;
  char* start = (char*)dovo_start_code;
  if (start == nullptr || p < start || p >= start + dovo_code_size)
    fail_invalid("output_value: abstract value (outside heap)");
  if (!closures) fail_invalid("output_value: functional value");
  code32(CODE_CODEPOINTER, (uint32_t)(p - start));
  put_bytes(dovo_code_md5, 16);
}

inline bool forward_is_short(Value f) {
  if (Is_long(f) || !Is_in_heap_or_young(f)) return true;
  tag_t t = Tag_val(f);
  return t != Forward_tag && t != Lazy_tag && t != Double_tag;
}

void write_block_header(tag_t tag, mlsize_t sz) {
  if (tag < 16 && sz < 8)
    put8(PREFIX_SMALL_BLOCK + (int)(tag + (sz << 4)));
  else
    code32(CODE_BLOCK32, (uint32_t)make_header((uint32_t)sz, tag));
}

void ensure_stack(uint32_t sp) {
  if (sp < stack_cap) return;
  if (!Growable::grow(stack, stack_first, stack_cap, stack_cap)) fail_out_of_memory();
}

// Writes v; on return every field it reaches is written.
void extern_rec(Value v) {
  uint32_t sp = 0;
  for (;;) {
    if (Is_long(v)) {
      write_int(Long_val(v));
    } else if (!Is_in_value_area(v)) {
      write_code_pointer(v);
    } else {
      BlockHeader hd = Hd_val(v);
      tag_t tag = Tag_hd(hd);
      mlsize_t sz = Wosize_hd(hd);
      if (sz == 0) {
        write_block_header(tag, 0);
      } else if (Color_hd(hd) == Dovo_blue) {
        write_shared(obj_counter - (uint32_t)Field(v, 0));
      } else if (tag == Forward_tag && forward_is_short(Forward_val(v))) {
        v = Forward_val(v);
        continue;
      } else {
        switch (tag) {
          case String_tag:
            write_string(v, hd);
            break;
          case Double_tag:
            put8(CODE_DOUBLE_LITTLE);
            put_bytes((const void*)v, 8);
            count(3, 2);
            record(v, hd);
            break;
          case Double_array_tag:
            write_double_array(v, hd);
            break;
          case Abstract_tag:
            fail_invalid("output_value: abstract value (Abstract)");
          case Infix_tag:
            code32(CODE_INFIXPOINTER, (uint32_t)Infix_offset_hd(hd));
            v -= Infix_offset_hd(hd);
            continue;
          case Custom_tag:
            write_custom(v, hd);
            break;
          default: {
            write_block_header(tag, sz);
            count(1 + (uint64_t)sz, 1 + (uint64_t)sz);
            Value f0 = Field(v, 0);
            record(v, hd);
            if (sz > 1) {
              ensure_stack(sp);
              stack[sp++] = Frame{v, 1, sz};
            }
            v = f0;
            continue;
          }
        }
      }
    }
    // v is written: continue with the next field of the innermost block.
    if (sp == 0) return;
    Frame& f = stack[sp - 1];
    v = Field(f.block, f.next);
    if (++f.next == f.size) sp--;
  }
}

void start_output(char* area, intnat len) {
  if (pending_free != nullptr) {
    free_blocks(pending_free);
    pending_free = nullptr;
  }
  if (area != nullptr) {
    user_area = true;
    user_start = out_ptr = area;
    out_limit = area + len;
    first_block = cur_block = nullptr;
    return;
  }
  user_area = false;
  output_allocated = output_block_size;
  first_block = cur_block = new_block(output_block_size);
  if (first_block == nullptr) dovo_raise_out_of_memory();
  out_ptr = first_block->data;
  out_limit = first_block->data + output_block_size;
}

// Marshals v into the output set up by start_output; returns the total
// length, header included.
uint64_t marshal_value(Value v, Value flags) {
  static const int flag_table[] = {(int)flag_no_sharing, (int)flag_closures};
  int fl = dovo_convert_flag_list(flags, flag_table);
  no_sharing = (fl & flag_no_sharing) != 0;
  closures = (fl & flag_closures) != 0;
  obj_counter = 0;
  size_32 = size_64 = 0;
  trail_len = 0;
  need(header_size);
  char* header = out_ptr;
  out_ptr += header_size;
  extern_rec(v);
  replay_trail();
  release_stack();
  uint64_t total;
  if (user_area) {
    total = (uint64_t)(out_ptr - user_start);
  } else {
    cur_block->end = out_ptr;
    total = 0;
    for (OutBlock* b = first_block; b != nullptr; b = b->next) total += (uint64_t)(b->end - b->data);
  }
  if (total - header_size > 0xFFFFFFFFu || size_32 > 0xFFFFFFFFu || size_64 > 0xFFFFFFFFu)
    fail_failure("output_value: object too big");
  store32(header, magic);
  store32(header + 4, (uint32_t)(total - header_size));
  store32(header + 8, obj_counter);
  store32(header + 12, (uint32_t)size_32);
  store32(header + 16, (uint32_t)size_64);
  return total;
}

// Copies the block chain to dst and frees it.
void copy_blocks(char* dst) {
  OutBlock* b = first_block;
  first_block = cur_block = nullptr;
  while (b != nullptr) {
    size_t n = (size_t)(b->end - b->data);
    memcpy(dst, b->data, n);
    dst += n;
    OutBlock* next = b->next;
    free(b);
    b = next;
  }
}

// A string of len bytes whose padding is set before any collection can run
// (a large one comes from the major heap, where the urgent-collection check
// may start a slice that inspects it).
Value alloc_output_string(mlsize_t len) {
  mlsize_t wosize = (len + sizeof(Value)) / sizeof(Value);
  if (wosize <= Max_young_wosize) return dovo_alloc_string(len);
  if (wosize > Max_wosize) dovo_failwith("output_value: object too big");
  Value res = dovo_alloc_shr(wosize, String_tag);
  Field(res, wosize - 1) = 0;
  Byte(res, Bsize_wsize(wosize) - 1) = (char)(Bsize_wsize(wosize) - 1 - len);
  return dovo_check_urgent_gc(res);
}

}  // namespace

// ---- Entry points -------------------------------------------------------

void dovo_output_val(Channel* ch, Value v, Value flags) {
  if (!dovo_channel_binary_mode(ch)) dovo_failwith("output_value: not a binary channel");
  start_output(nullptr, 0);
  marshal_value(v, flags);
  // A write that raises leaves the rest for the next marshalling to free.
  OutBlock* b = first_block;
  first_block = cur_block = nullptr;
  while (b != nullptr) {
    pending_free = b;
    dovo_really_putblock(ch, b->data, b->end - b->data);
    OutBlock* next = b->next;
    free(b);
    b = next;
  }
  pending_free = nullptr;
}

Value dovo_output_value(Value vchan, Value v, Value flags) {
  DOVOparam3(vchan, v, flags);
  Channel* ch = Channel_val(vchan);
  if (dovo_channel_mutex_lock != nullptr) dovo_channel_mutex_lock(ch);
  dovo_output_val(ch, v, flags);
  if (dovo_channel_mutex_unlock != nullptr) dovo_channel_mutex_unlock(ch);
  DOVOreturn(Val_unit);
}

Value dovo_output_value_to_string(Value v, Value flags) {
  start_output(nullptr, 0);
  uint64_t len = marshal_value(v, flags);
  // The string is allocated after the walk: the blocks are outside the heap.
  OutBlock* saved = first_block;
  pending_free = saved;  // freed by the next marshalling if allocation raises
  first_block = cur_block = nullptr;
  Value res = alloc_output_string((mlsize_t)len);
  pending_free = nullptr;
  first_block = saved;
  copy_blocks(String_val(res));
  return res;
}

Value dovo_output_value_to_buffer(Value buf, Value ofs, Value len, Value v, Value flags) {
  start_output(String_val(buf) + Long_val(ofs), Long_val(len));
  return Val_long((intnat)marshal_value(v, flags));
}

void dovo_output_value_to_malloc(Value v, Value flags, char** buf, intnat* len) {
  start_output(nullptr, 0);
  uint64_t n = marshal_value(v, flags);
  char* res = (char*)malloc((size_t)n);
  if (res == nullptr) fail_out_of_memory();
  copy_blocks(res);
  *buf = res;
  *len = (intnat)n;
}

intnat dovo_output_value_to_block(Value v, Value flags, char* data, intnat len) {
  start_output(data, len);
  return (intnat)marshal_value(v, flags);
}

// ---- Helpers for custom serialisers ---------------------------------------

void dovo_serialize_int_1(int i) { put8(i); }
void dovo_serialize_int_2(int i) {
  need(2);
  store16(out_ptr, (uint32_t)i);
  out_ptr += 2;
}
void dovo_serialize_int_4(int32_t i) {
  need(4);
  store32(out_ptr, (uint32_t)i);
  out_ptr += 4;
}
void dovo_serialize_int_8(int64_t i) {
  need(8);
  store32(out_ptr, (uint32_t)((uint64_t)i >> 32));
  store32(out_ptr + 4, (uint32_t)i);
  out_ptr += 8;
}
void dovo_serialize_float_4(float f) {
  uint32_t u;
  memcpy(&u, &f, 4);
  dovo_serialize_int_4((int32_t)u);
}
void dovo_serialize_float_8(double f) {
  int64_t u;
  memcpy(&u, &f, 8);
  dovo_serialize_int_8(u);
}
void dovo_serialize_block_1(const void* data, intnat len) { put_bytes(data, (size_t)len); }
void dovo_serialize_block_2(const void* data, intnat len) {
  const uint16_t* p = (const uint16_t*)data;
  for (intnat i = 0; i < len; i++) dovo_serialize_int_2(p[i]);
}
void dovo_serialize_block_4(const void* data, intnat len) {
  const int32_t* p = (const int32_t*)data;
  for (intnat i = 0; i < len; i++) dovo_serialize_int_4(p[i]);
}
void dovo_serialize_block_8(const void* data, intnat len) {
  const int64_t* p = (const int64_t*)data;
  for (intnat i = 0; i < len; i++) dovo_serialize_int_8(p[i]);
}
void dovo_serialize_block_float_8(const void* data, intnat len) { put_bytes(data, (size_t)len * 8); }
