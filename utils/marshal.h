// Marshalled data over a generic value tree.
//
// The tree mirrors the runtime's values: an integer (31 bits, as a Virla int),
// a block with a tag and fields, a string, a double, a float array, and the
// custom blocks of 32-bit, 64-bit and native integers. Nodes live in a
// Marshal::heap (an arena) and are referred to by Marshal::value, one word
// that is either a tagged integer or a node address; identity of nodes is
// what the writer shares, so a node reachable twice is written once and
// referred to afterwards, and a cycle (built with set_field) is written and
// read back as a cycle.
//
// The writer and the reader walk with explicit stacks, never the C++ stack.
// The reader trusts nothing: every length, count, tag, size and sharing
// distance is checked against the header and against what is left of the
// input, and anything malformed ends with Marshal::Error carrying the
// message; a value that is read is exactly as large as its header says.
// The shape accessors (as_block, field, as_string, ...) also throw
// Marshal::Error when a value has not the kind, tag or size asked for, so a
// reader of a typed file can take a tree apart without its own checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/marshal_format.h"

namespace Marshal {

struct Error : std::exception {
  std::string msg;
  explicit Error(std::string m) : msg(std::move(m)) {}
  const char* what() const noexcept override { return msg.c_str(); }
};

enum class kind : uint8_t { Int, Block, String, Double, Double_array, Int32, Int64, Nativeint };

// The smallest and largest integer a value holds (31 bits).
inline constexpr int32_t min_int = -(1 << 30);
inline constexpr int32_t max_int = (1 << 30) - 1;

// node::flags: the node may be reachable from more than one place (the
// target of a shared reference in what was read, an atom, or a value stored
// with set_field).
inline constexpr uint16_t node_shared = 1;

struct node {
  kind k;
  uint8_t tag;  // blocks only
  uint16_t flags;
  uint32_t size;            // fields of a block, bytes of a string, doubles of an array
  mutable uint32_t stamp;   // the writer's marks: the pass that numbered it,
  mutable uint32_t number;  // and its object number in that pass
};

class value {
 public:
  constexpr value() : w_(1) {}  // the integer 0
  static value of_int(int32_t n) { return value(((uintptr_t)(uint32_t)n << 1) | 1); }
  static value of_node(node* n) { return value((uintptr_t)n); }

  bool is_int() const { return (w_ & 1) != 0; }
  int32_t int_val() const { return (int32_t)(intptr_t)w_ >> 1; }
  node* ptr() const { return (node*)w_; }
  kind get_kind() const { return is_int() ? kind::Int : ptr()->k; }

  friend bool operator==(value a, value b) { return a.w_ == b.w_; }
  friend bool operator!=(value a, value b) { return a.w_ != b.w_; }

 private:
  explicit constexpr value(uintptr_t w) : w_(w) {}
  uintptr_t w_;
};
static_assert(sizeof(value) == sizeof(void*), "a value is one word");

// Integers wrap to 31 bits as on the target.
inline value of_int(int32_t n) { return value::of_int(n); }
inline value of_bool(bool b) { return value::of_int(b ? 1 : 0); }
inline value unit() { return value::of_int(0); }

// The arena that owns nodes. Values stay valid as long as their heap.
class heap {
 public:
  heap();
  ~heap();
  heap(const heap&) = delete;
  heap& operator=(const heap&) = delete;

  // A block of tag 0 to 255 (not the tags of strings, doubles, float
  // arrays and customs) with size fields, all the integer 0.
  value block(uint32_t tag, uint32_t size);
  value block(uint32_t tag, std::initializer_list<value> fields);
  value block(uint32_t tag, const std::vector<value>& fields);
  value string(std::string_view s);
  value double_(double d);
  value double_array(const std::vector<double>& a);
  value double_array(uint32_t n);  // n doubles, all 0.0
  value int32(int32_t n);
  value int64(int64_t n);
  value nativeint(int32_t n);

  // Bytes held by the arena (for statistics).
  size_t bytes_allocated() const { return allocated_; }

  // Asks the reader to mark, in what it reads into this heap from now on,
  // the nodes reachable twice (node_shared) and everything below them;
  // reading is a little slower, so it is off by default.
  void track_sharing() { track_sharing_ = true; }
  bool tracks_sharing() const { return track_sharing_; }
  // Whether the marks are known: sharing is tracked and every node came
  // from the reader (the building functions above void the marks).
  bool sharing_marked() const { return track_sharing_ && !built_; }
  // Sets node_shared on n and remembers it.
  void mark_shared(node* n) {
    if ((n->flags & node_shared) != 0) return;
    n->flags |= node_shared;
    shared_.push_back(n);
  }
  // Marks everything reachable from a marked node: a consumer that meets a
  // marked node twice reads what is below it twice. The reader calls it
  // when a value is complete.
  void close_shared_marks();
  // A consumer that takes a value read in stream order apart front to back
  // (as a syntax tree's top-level list) gives the memory of what it has
  // passed back: every chunk holding only nodes read before n and no node
  // marked shared is freed. An unmarked node has one parent, so once passed
  // it is never reached again; a marked one may be, and so may all below it,
  // which the marks cover. (A value changed with set_field is never taken
  // apart this way.) Does nothing unless sharing_marked().
  void release_before(const node* n);

  // Raw node allocation of a kind with payload bytes.
  node* alloc(kind k, uint32_t tag, uint32_t size, size_t payload) {
    size_t need = (sizeof(node) + payload + 7) & ~(size_t)7;
    char* mem;
    if ((size_t)(end_ - cur_) >= need) {
      mem = cur_;
      cur_ += need;
      allocated_ += need;
    } else {
      mem = alloc_slow(need);
    }
    node* n = (node*)mem;
    n->k = k;
    n->tag = (uint8_t)tag;
    n->flags = 0;
    n->size = size;
    n->stamp = 0;
    n->number = 0;
    return n;
  }

 private:
  char* alloc_slow(size_t need);

  struct chunk {
    std::unique_ptr<char[]> mem;  // null once released
    size_t len;
    bool single;  // a chunk of its own for one large node
  };
  bool holds_shared(const chunk& c);

  std::vector<chunk> chunks_;
  std::vector<const node*> shared_;  // the nodes marked shared, sorted when releasing
  size_t shared_sorted_ = 0;         // how many of them are in order
  size_t shared_closed_ = 0;         // how many of them have their fields marked
  size_t release_from_ = 0;          // the first chunk release_before has not passed
  bool built_ = false;
  bool track_sharing_ = false;
  char* cur_ = nullptr;
  char* end_ = nullptr;
  size_t next_chunk_ = 0;
  size_t allocated_ = 0;
};

// Payload access of a node (unchecked; the checked accessors follow).
inline value* fields_of(const node* n) { return (value*)(const_cast<node*>(n) + 1); }
inline char* bytes_of(const node* n) { return (char*)(const_cast<node*>(n) + 1); }

// Checked accessors: they throw Error when the value is of another shape.
int32_t as_int(value v);
bool as_bool(value v);
// The block itself after checking its tag and size (size < 0: any size).
const node* as_block(value v, int tag = -1, int size = -1);
bool is_block(value v, int tag = -1, int size = -1);
uint32_t block_tag(value v);
uint32_t block_size(value v);
value field(value v, uint32_t i);
void set_field(value block, uint32_t i, value x);
std::string_view as_string(value v);
double as_double(value v);
uint32_t double_array_size(value v);
double double_array_get(value v, uint32_t i);
void double_array_set(value v, uint32_t i, double d);
int32_t as_int32(value v);
int64_t as_int64(value v);
int32_t as_nativeint(value v);

// Writer flags (bits): objects reachable twice are written twice with
// No_sharing; Closures has no effect (the tree holds no code pointers).
inline constexpr uint32_t No_sharing = Marshal_format::flag_no_sharing;
inline constexpr uint32_t Closures = Marshal_format::flag_closures;

// Output longer than this many bytes fails with "output_value: object too
// big" instead of exhausting memory (a cyclic value written with No_sharing
// never ends otherwise). 256 MiB by default.
extern size_t output_limit;

// Output kept in pieces that never move once written, for a writer that
// hands its bytes on (to a file and to a digest) without gathering them: a
// large output is then neither re-copied nor zero-filled as it grows, and
// every page it takes is touched once.
class pieces {
 public:
  pieces() = default;
  pieces(const pieces&) = delete;
  pieces& operator=(const pieces&) = delete;
  ~pieces();

  // The pieces in order; none is empty.
  const std::vector<std::string_view>& views() const { return views_; }
  size_t size() const;
  std::string str() const;

 private:
  friend class encoder;
  // A new piece of at least n bytes (its length in *len); how many of them
  // are in use is given by close_last.
  char* add(size_t n, size_t* len);
  // Records that the last piece holds used bytes.
  void close_last(size_t used);

  // A piece's bytes: from the C library's heap, or, for a large piece, a
  // mapping of their own whose pages are filled ahead of the writer.
  struct chunk {
    char* bytes;
    size_t length;
    bool mapped;
  };
  std::vector<chunk> chunks_;
  std::vector<std::string_view> views_;
  size_t next_ = 0;  // the length of the next chunk
};

// Marshalled data written item by item, for a writer that walks its own
// structures instead of building a value tree first (the compiled-interface
// writer): the caller emits the items depth first, fields in order, as the
// format lays them out, and the bytes equal those of the value tree of the
// same shape. Objects are numbered in the order they are written: the caller
// takes objects() just before writing an object it wants to refer to again
// and writes a later reference to it with shared(). The value-tree writer is
// built on the same encoder.
class encoder {
 public:
  // Appends to out: the header now (filled in by finish), then the data.
  explicit encoder(std::string& out, bool sharing = true);
  // Writes into pieces, which must be empty; they hold the bytes written
  // once finish has returned.
  explicit encoder(pieces& out, bool sharing = true);
  encoder(const encoder&) = delete;
  encoder& operator=(const encoder&) = delete;

  [[gnu::always_inline]] void int_(int32_t n) {
    if (n >= 0 && n < 0x40) put8(Marshal_format::PREFIX_SMALL_INT + n);
    else int_wide(n);
  }
  // Zeros integers 0, then the integers a and b: in one room when a and b
  // are small (the fields that end a type node's block).
  template <unsigned Zeros>
  [[gnu::always_inline]] void zeros_then_pair(int32_t a, int32_t b) {
    if ((uint32_t)a < 0x40 && (uint32_t)b < 0x40) {
      char* p = room(Zeros + 2);
      for (unsigned i = 0; i < Zeros; ++i) p[i] = (char)Marshal_format::PREFIX_SMALL_INT;
      p[Zeros] = (char)(Marshal_format::PREFIX_SMALL_INT + a);
      p[Zeros + 1] = (char)(Marshal_format::PREFIX_SMALL_INT + b);
      return;
    }
    for (unsigned i = 0; i < Zeros; ++i) put8(Marshal_format::PREFIX_SMALL_INT);
    int_(a);
    int_(b);
  }
  // The header of a block of tag 0 to 255 with size fields; the size fields
  // follow. A block with fields is an object, an atom (size 0) is not.
  [[gnu::always_inline]] void block(uint32_t tag, uint32_t size) {
    if (tag < 16 && size < 8) {
      put8(Marshal_format::PREFIX_SMALL_BLOCK + 16 * size + tag);
      if (size != 0) count_block(1 + size);
      return;
    }
    block_wide(tag, size);
  }
  // Two headers of small blocks with fields in a row (tags below 16, sizes
  // 1 to 7), the bytes of block(tag1, size1) then block(tag2, size2) in one
  // room: a type node's block and the block of its description.
  [[gnu::always_inline]] void small_blocks(uint32_t tag1, uint32_t size1, uint32_t tag2, uint32_t size2) {
    char* p = room(2);
    p[0] = (char)(Marshal_format::PREFIX_SMALL_BLOCK + 16 * size1 + tag1);
    p[1] = (char)(Marshal_format::PREFIX_SMALL_BLOCK + 16 * size2 + tag2);
    block_words_ += 2 + size1 + size2;
    objects_ += 2 * sharing_;
  }
  // Three such headers in a row: a node, its description and the
  // description's first field.
  [[gnu::always_inline]] void small_blocks3(uint32_t tag1, uint32_t size1, uint32_t tag2, uint32_t size2,
                                            uint32_t tag3, uint32_t size3) {
    char* p = room(3);
    p[0] = (char)(Marshal_format::PREFIX_SMALL_BLOCK + 16 * size1 + tag1);
    p[1] = (char)(Marshal_format::PREFIX_SMALL_BLOCK + 16 * size2 + tag2);
    p[2] = (char)(Marshal_format::PREFIX_SMALL_BLOCK + 16 * size3 + tag3);
    block_words_ += 3 + size1 + size2 + size3;
    objects_ += 3 * sharing_;
  }
  void string(std::string_view s) {
    check_size();
    uint32_t len = (uint32_t)s.size();
    if (len < 0x20) put8(Marshal_format::PREFIX_SMALL_STRING + len);
    else string_header(len);
    put_bytes(s.data(), len);
    count_object(Marshal_format::string_words_32(len), Marshal_format::string_words_64(len));
  }
  // A reference to the object numbered `number`, written before.
  void shared(uint32_t number) {
    uint32_t d = objects_ - number;
    if (d < 0x100) {
      char* p = room(2);
      p[0] = (char)Marshal_format::CODE_SHARED8;
      p[1] = (char)d;
    } else if (d < 0x10000) {
      char* p = room(3);
      p[0] = (char)Marshal_format::CODE_SHARED16;
      p[1] = (char)(d >> 8);
      p[2] = (char)d;
    } else {
      put8(Marshal_format::CODE_SHARED32);
      put32(d);
    }
  }
  // The number the next object gets (always 0 without sharing).
  uint32_t objects() const { return objects_; }
  // Fills in the header; out then holds exactly the bytes written.
  void finish();

  // For the custom and float items of the value-tree writer.
  [[gnu::always_inline]] void put8(uint32_t b) { *room(1) = (char)(uint8_t)b; }
  void put32(uint32_t x) {
    char* p = room(4);
    p[0] = (char)(x >> 24);
    p[1] = (char)(x >> 16);
    p[2] = (char)(x >> 8);
    p[3] = (char)x;
  }
  void put_bytes(const char* b, size_t n) {
    if (n != 0) std::memcpy(room(n), b, n);
  }
  // Counts an object of so many words on a 32-bit and a 64-bit host (the
  // totals are checked against the header's 32 bits by check_size and
  // finish).
  void count_object(uint64_t words32, uint64_t words64) {
    size32_ += words32;
    size64_ += words64;
    objects_ += sharing_;
  }
  // A block takes as many words on either host; its words are summed apart
  // from the strings' and added to both totals by finish.
  [[gnu::always_inline]] void count_block(uint32_t words) {
    block_words_ += words;
    objects_ += sharing_;
  }
  // Output longer than output_limit fails with "output_value: object too
  // big". (An object never counts more words than it takes bytes, so the
  // word counts of the header cannot overflow before the limit is passed;
  // finish checks them all the same.)
  void check_size() {
    if (length() > output_limit) too_big();
  }

 private:
  // A string output grows by doubling; pieces grow by a chunk at a time.
  // The write position and the end of the room are kept as pointers: every
  // byte stored may alias the encoder's fields, so each write reloads them,
  // and two are fewer than a base, a length and a capacity.
  [[gnu::always_inline]] char* room(size_t n) {
    if ((size_t)(end_ - cur_) < n) grow(n);
    char* p = cur_;
    cur_ = p + n;
    return p;
  }
  // The bytes written so far, header included.
  size_t length() const { return before_ + (size_t)(cur_ - base_) - start_; }
  void grow(size_t n);
  void grow_pieces(size_t n);
  void start_header();
  char* header();
  [[noreturn]] static void too_big();
  void string_header(uint32_t len);
  // Each form takes its room once: a wide integer is written for every
  // node's level and id in a compiled interface.
  [[gnu::always_inline]] void int_wide(int32_t n) {
    uint32_t x = (uint32_t)n;
    if (n >= -128 && n < 128) {
      char* p = room(2);
      p[0] = (char)Marshal_format::CODE_INT8;
      p[1] = (char)x;
    } else if (n >= -32768 && n < 32768) {
      char* p = room(3);
      p[0] = (char)Marshal_format::CODE_INT16;
      p[1] = (char)(x >> 8);
      p[2] = (char)x;
    } else {
      char* p = room(5);
      p[0] = (char)Marshal_format::CODE_INT32;
      p[1] = (char)(x >> 24);
      p[2] = (char)(x >> 16);
      p[3] = (char)(x >> 8);
      p[4] = (char)x;
    }
  }
  void block_wide(uint32_t tag, uint32_t size);
  static void patch32(char* at, uint32_t x);

  std::string* out_ = nullptr;  // one of out_ and pieces_
  pieces* pieces_ = nullptr;
  bool sharing_;
  size_t start_ = 0;
  size_t before_ = 0;     // bytes in the pieces before the current one
  char* first_ = nullptr;  // the first piece, which holds the header
  char* base_ = nullptr;  // out_'s bytes, or the current piece
  char* cur_ = nullptr;
  char* end_ = nullptr;
  uint32_t objects_ = 0;
  uint64_t size32_ = 0, size64_ = 0;  // of the strings and other items
  uint64_t block_words_ = 0;
};

// The marshalled bytes of a value: header and data.
std::string to_string(value v, uint32_t flags = 0);
// Appends them to out.
void to_buffer(std::string& out, value v, uint32_t flags = 0);
// Writes them to a stream (as output_value does); a failed write throws
// std::system_error (a Sys_error) with the system's text.
void to_channel(std::FILE* oc, value v, uint32_t flags = 0);

inline constexpr size_t header_size = Marshal_format::header_size;

// The data length after the header at ofs: "Marshal.data_size" when fewer
// than 20 bytes follow ofs, "Marshal.data_size: bad object" for a bad magic.
size_t data_size(std::string_view s, size_t ofs);
inline size_t total_size(std::string_view s, size_t ofs) { return header_size + data_size(s, ofs); }

// Reads the value whose header starts at ofs ("Marshal.from_size" when fewer
// than 20 bytes follow ofs, "Marshal.from_string" when the data is cut short).
value from_string(heap& h, std::string_view s, size_t ofs = 0);
// Reads a value from exactly the given bytes, header included, and checks
// that it fills them ("input_value_from_block: bad object" / "bad block
// length").
value from_block(heap& h, const char* data, size_t len);
// Reads one value from a stream, as input_value does: "input_value: bad
// object" for a bad magic, "input_value: truncated object" when the stream
// ends early. The stream is left just after the value.
value from_channel(heap& h, std::FILE* ic);
// The same over a byte range: reads the value at data[*pos] and advances
// *pos past it (the messages of from_channel).
value from_bytes(heap& h, const char* data, size_t len, size_t* pos);

}  // namespace Marshal
