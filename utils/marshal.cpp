// The writer and the validating reader of marshalled data.
//
// Both walk with an explicit stack of (block, next field) frames; the last
// field of a block is entered after its frame is dropped, so a list costs
// one frame whatever its length. The writer numbers every object it writes
// in full by stamping the node with the pass number, in constant time and
// without a table. The reader keeps every object it builds in a table
// indexed by its number; a shared reference must name an object already
// built, and the running counts of objects and of 32-bit words must not
// pass the header's and must meet them exactly at the end. A heap that
// tracks sharing gets the nodes reachable twice marked (shared references,
// atoms, then everything below them), so that a consumer can memoise just
// those and give back the chunks of what it has taken apart.
#include "utils/marshal.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <system_error>

#include "common/check.h"
#include "platform/page_supply.h"

namespace Marshal {

namespace F = Marshal_format;

size_t output_limit = (size_t)1 << 28;

// ---------------------------------------------------------------- heap

namespace {
constexpr size_t first_chunk = 64 * 1024;
constexpr size_t max_chunk = 4 * 1024 * 1024;
}  // namespace

heap::heap() = default;
heap::~heap() = default;

// A new chunk, or a chunk of its own for a large object (the current chunk
// then goes on being filled).
char* heap::alloc_slow(size_t need) {
  char* mem;
  if (need > first_chunk / 4) {
    chunks_.push_back(chunk{std::unique_ptr<char[]>(new char[need]), need, true});
    mem = chunks_.back().mem.get();
  } else {
    size_t len = next_chunk_ == 0 ? first_chunk : next_chunk_;
    next_chunk_ = len < max_chunk ? len * 2 : len;
    chunks_.push_back(chunk{std::unique_ptr<char[]>(new char[len]), len, false});
    mem = chunks_.back().mem.get();
    cur_ = mem + need;
    end_ = mem + len;
  }
  allocated_ += need;
  return mem;
}

void heap::close_shared_marks() {
  // shared_ is the work list: a node's fields are marked once, when the
  // scan reaches it.
  for (; shared_closed_ < shared_.size(); shared_closed_++) {
    const node* n = shared_[shared_closed_];
    if (n->k != kind::Block) continue;
    const value* f = fields_of(n);
    for (uint32_t i = 0; i < n->size; i++)
      if (!f[i].is_int()) mark_shared(f[i].ptr());
  }
}

bool heap::holds_shared(const chunk& c) {
  const node* lo = (const node*)c.mem.get();
  auto it = std::lower_bound(shared_.begin(), shared_.end(), lo, std::less<const node*>());
  return it != shared_.end() && (const char*)*it < c.mem.get() + c.len;
}

// Chunks are filled in the order the reader meets the nodes, and a chunk of
// its own is made only for a large node while the current chunk goes on
// being filled; so when n lies in an ordinary chunk, every chunk before
// that one holds only nodes read before n.
void heap::release_before(const node* n) {
  if (!sharing_marked()) return;
  const char* p = (const char*)n;
  size_t j = release_from_;
  auto contains = [p](const chunk& c) { return c.mem != nullptr && p >= c.mem.get() && p < c.mem.get() + c.len; };
  while (j < chunks_.size() && !contains(chunks_[j])) j++;
  if (j == chunks_.size() || chunks_[j].single || j == release_from_) return;
  close_shared_marks();
  if (shared_sorted_ != shared_.size()) {
    std::sort(shared_.begin(), shared_.end(), std::less<const node*>());
    shared_sorted_ = shared_.size();
  }
  for (size_t i = release_from_; i < j; i++)
    if (chunks_[i].mem != nullptr && !holds_shared(chunks_[i])) chunks_[i].mem.reset();
  release_from_ = j;
}

namespace {
[[noreturn]] void shape(const char* what) { throw Error(std::string("Marshal: not ") + what); }

bool is_special_tag(uint32_t tag) { return tag == F::Infix_tag || tag >= F::Abstract_tag; }
}  // namespace

value heap::block(uint32_t tag, uint32_t size) {
  if (tag > 255 || (size > 0 && is_special_tag(tag))) throw Error("Marshal: bad block tag " + std::to_string(tag));
  if (size > F::max_wosize) throw Error("Marshal: block too large");
  built_ = true;
  node* n = alloc(kind::Block, tag, size, (size_t)size * sizeof(value));
  value* f = fields_of(n);
  for (uint32_t i = 0; i < size; i++) f[i] = value();
  return value::of_node(n);
}

value heap::block(uint32_t tag, std::initializer_list<value> fields) {
  value b = block(tag, (uint32_t)fields.size());
  value* f = fields_of(b.ptr());
  for (value x : fields) *f++ = x;
  return b;
}

value heap::block(uint32_t tag, const std::vector<value>& fields) {
  value b = block(tag, (uint32_t)fields.size());
  if (!fields.empty()) std::memcpy((void*)fields_of(b.ptr()), fields.data(), fields.size() * sizeof(value));
  return b;
}

value heap::string(std::string_view s) {
  if (F::string_words_32((uint32_t)s.size()) - 1 > F::max_wosize || s.size() > 0xFFFFFFF0u)
    throw Error("Marshal: string too large");
  built_ = true;
  node* n = alloc(kind::String, F::String_tag, (uint32_t)s.size(), s.size());
  if (!s.empty()) std::memcpy(bytes_of(n), s.data(), s.size());
  return value::of_node(n);
}

value heap::double_(double d) {
  built_ = true;
  node* n = alloc(kind::Double, F::Double_tag, 1, sizeof(double));
  std::memcpy(bytes_of(n), &d, sizeof d);
  return value::of_node(n);
}

value heap::double_array(uint32_t len) {
  if (len > F::max_wosize / 2) throw Error("Marshal: float array too large");
  built_ = true;
  node* n = alloc(kind::Double_array, F::Double_array_tag, len, (size_t)len * sizeof(double));
  if (len != 0) std::memset(bytes_of(n), 0, (size_t)len * sizeof(double));
  return value::of_node(n);
}

value heap::double_array(const std::vector<double>& a) {
  value v = double_array((uint32_t)a.size());
  if (!a.empty()) std::memcpy(bytes_of(v.ptr()), a.data(), a.size() * sizeof(double));
  return v;
}

value heap::int32(int32_t x) {
  built_ = true;
  node* n = alloc(kind::Int32, F::Custom_tag, 1, sizeof x);
  std::memcpy(bytes_of(n), &x, sizeof x);
  return value::of_node(n);
}

value heap::int64(int64_t x) {
  built_ = true;
  node* n = alloc(kind::Int64, F::Custom_tag, 1, sizeof x);
  std::memcpy(bytes_of(n), &x, sizeof x);
  return value::of_node(n);
}

value heap::nativeint(int32_t x) {
  built_ = true;
  node* n = alloc(kind::Nativeint, F::Custom_tag, 1, sizeof x);
  std::memcpy(bytes_of(n), &x, sizeof x);
  return value::of_node(n);
}

// ---------------------------------------------------------------- accessors

int32_t as_int(value v) {
  if (!v.is_int()) shape("an integer");
  return v.int_val();
}

bool as_bool(value v) {
  if (!v.is_int() || (v.int_val() != 0 && v.int_val() != 1)) shape("a boolean");
  return v.int_val() != 0;
}

bool is_block(value v, int tag, int size) {
  if (v.is_int() || v.ptr()->k != kind::Block) return false;
  if (tag >= 0 && v.ptr()->tag != (uint32_t)tag) return false;
  return size < 0 || v.ptr()->size == (uint32_t)size;
}

const node* as_block(value v, int tag, int size) {
  if (v.is_int() || v.ptr()->k != kind::Block) shape("a block");
  const node* n = v.ptr();
  if (tag >= 0 && n->tag != (uint32_t)tag)
    throw Error("Marshal: block of tag " + std::to_string(n->tag) + " where tag " + std::to_string(tag) +
                " was expected");
  if (size >= 0 && n->size != (uint32_t)size)
    throw Error("Marshal: block of size " + std::to_string(n->size) + " where size " + std::to_string(size) +
                " was expected");
  return n;
}

uint32_t block_tag(value v) { return as_block(v)->tag; }
uint32_t block_size(value v) { return as_block(v)->size; }

value field(value v, uint32_t i) {
  const node* n = as_block(v);
  if (i >= n->size) throw Error("Marshal: field " + std::to_string(i) + " of a block of size " + std::to_string(n->size));
  return fields_of(n)[i];
}

void set_field(value v, uint32_t i, value x) {
  const node* n = as_block(v);
  if (i >= n->size) throw Error("Marshal: field " + std::to_string(i) + " of a block of size " + std::to_string(n->size));
  fields_of(n)[i] = x;
  if (!x.is_int()) x.ptr()->flags |= node_shared;
}

std::string_view as_string(value v) {
  if (v.is_int() || v.ptr()->k != kind::String) shape("a string");
  return std::string_view(bytes_of(v.ptr()), v.ptr()->size);
}

namespace {

// The payload of a custom or float node of kind k, checked first.
template <class T>
T scalar_of(value v, kind k, const char* what) {
  if (v.is_int() || v.ptr()->k != k) shape(what);
  T x;
  std::memcpy(&x, bytes_of(v.ptr()), sizeof x);
  return x;
}

}  // namespace

double as_double(value v) { return scalar_of<double>(v, kind::Double, "a float"); }

uint32_t double_array_size(value v) {
  if (v.is_int() || v.ptr()->k != kind::Double_array) shape("a float array");
  return v.ptr()->size;
}

double double_array_get(value v, uint32_t i) {
  if (i >= double_array_size(v)) throw Error("Marshal: float array index out of range");
  double d;
  std::memcpy(&d, bytes_of(v.ptr()) + 8 * (size_t)i, sizeof d);
  return d;
}

void double_array_set(value v, uint32_t i, double d) {
  if (i >= double_array_size(v)) throw Error("Marshal: float array index out of range");
  std::memcpy(bytes_of(v.ptr()) + 8 * (size_t)i, &d, sizeof d);
}

int32_t as_int32(value v) { return scalar_of<int32_t>(v, kind::Int32, "an int32"); }

int64_t as_int64(value v) { return scalar_of<int64_t>(v, kind::Int64, "an int64"); }

int32_t as_nativeint(value v) { return scalar_of<int32_t>(v, kind::Nativeint, "a nativeint"); }

// ---------------------------------------------------------------- encoder

namespace {
// Pieces start small, as most outputs are, and grow to chunks that are
// mapped apart and given back whole. A mapped piece's pages are filled by
// the page supplier's thread while the writer is still at the piece's first
// bytes, so that the writer does not fault in every page it touches.
constexpr size_t first_piece = 4 * 1024;
constexpr size_t max_piece = 1024 * 1024;
constexpr size_t mapped_from = 128 * 1024;

char* mapped_piece(size_t length) {
  auto* bytes = static_cast<char*>(Page_supply::map(length, Page_supply::pages::lazy));
  if (!bytes) throw std::bad_alloc();
  Page_supply::shared().populate(Page_supply::client::output, bytes, length);
  return bytes;
}
}  // namespace

pieces::~pieces() {
  for (const chunk& c : chunks_) {
    if (c.mapped)
      Page_supply::unmap(Page_supply::client::output, c.bytes, c.length);
    else
      delete[] c.bytes;
  }
}

size_t pieces::size() const {
  size_t n = 0;
  for (std::string_view v : views_) n += v.size();
  return n;
}

std::string pieces::str() const {
  std::string s;
  s.reserve(size());
  for (std::string_view v : views_) s.append(v);
  return s;
}

char* pieces::add(size_t n, size_t* len) {
  size_t want = next_ == 0 ? first_piece : next_;
  next_ = want < max_piece ? 2 * want : want;
  *len = std::max(want, n);
  chunks_.reserve(chunks_.size() + 1);
  bool mapped = *len >= mapped_from;
  char* bytes = mapped ? mapped_piece(*len) : new char[*len];
  chunks_.push_back(chunk{bytes, *len, mapped});
  return bytes;
}

void pieces::close_last(size_t used) {
  if (used != 0) views_.emplace_back(chunks_.back().bytes, used);
}

encoder::encoder(std::string& out, bool sharing) : out_(&out), sharing_(sharing) {
  start_ = out.size();
  out.resize(start_ + 256);
  base_ = &out[0];
  cur_ = base_ + start_;
  end_ = base_ + out.size();
  start_header();
}

encoder::encoder(pieces& out, bool sharing) : pieces_(&out), sharing_(sharing) {
  VIRLA_CHECK(out.chunks_.empty(), "an encoder writes into empty pieces");
  size_t len;
  base_ = cur_ = first_ = out.add(F::header_size, &len);
  end_ = base_ + len;
  start_header();
}

// The magic number, then the lengths and counts that finish fills in.
void encoder::start_header() {
  put32(F::magic);
  std::memset(room(16), 0, 16);
}

[[gnu::noinline]] void encoder::grow(size_t n) {
  if (pieces_ != nullptr) return grow_pieces(n);
  size_t used = (size_t)(cur_ - base_);
  out_->resize(2 * out_->size() + n);
  base_ = &(*out_)[0];
  cur_ = base_ + used;
  end_ = base_ + out_->size();
}

// The bytes of an item never straddle two pieces: the tail of the current
// piece too short for the next item is left unused.
void encoder::grow_pieces(size_t n) {
  size_t used = (size_t)(cur_ - base_);
  pieces_->close_last(used);
  before_ += used;
  size_t len;
  base_ = cur_ = pieces_->add(n, &len);
  end_ = base_ + len;
}

char* encoder::header() { return out_ != nullptr ? &(*out_)[start_] : first_; }

void encoder::patch32(char* at, uint32_t x) {
  at[0] = (char)(x >> 24);
  at[1] = (char)(x >> 16);
  at[2] = (char)(x >> 8);
  at[3] = (char)x;
}

void encoder::too_big() { throw Error("output_value: object too big"); }

void encoder::block_wide(uint32_t tag, uint32_t size) {
  check_size();
  put8(F::CODE_BLOCK32);
  put32(F::make_header(size, tag));
  if (size != 0) count_object(1 + (uint64_t)size, 1 + (uint64_t)size);
}

void encoder::string_header(uint32_t len) {
  if (len < 0x100) {
    put8(F::CODE_STRING8);
    put8(len);
  } else {
    put8(F::CODE_STRING32);
    put32(len);
  }
}

void encoder::finish() {
  check_size();
  size32_ += block_words_;
  size64_ += block_words_;
  block_words_ = 0;
  if (size32_ > 0xFFFFFFFFu || size64_ > 0xFFFFFFFFu) too_big();
  size_t total = length();
  if (out_ != nullptr) out_->resize(start_ + total);
  else pieces_->close_last((size_t)(cur_ - base_));
  char* h = header();
  patch32(h + 4, (uint32_t)(total - F::header_size));
  patch32(h + 8, objects_);
  patch32(h + 12, (uint32_t)size32_);
  patch32(h + 16, (uint32_t)size64_);
}

// ---------------------------------------------------------------- writer

namespace {

std::atomic<uint32_t> pass_counter{0};

// The value-tree writer: the tree's nodes carry the writer's marks, the pass
// that numbered a node and its object number, so sharing costs no table.
class writer {
 public:
  writer(std::string& out, uint32_t flags)
      : enc_(out, (flags & F::flag_no_sharing) == 0), sharing_((flags & F::flag_no_sharing) == 0) {
    pass_ = ++pass_counter;
    if (pass_ == 0) pass_ = ++pass_counter;  // 0 marks a node never written
  }

  void run(value root) {
    walk(root);
    enc_.finish();
  }

 private:
  struct frame {
    const node* block;
    uint32_t next;
  };

  // Writes a shared reference when the node was written in this pass.
  bool write_shared(const node* n) {
    if (!sharing_ || n->stamp != pass_) return false;
    enc_.shared(n->number);
    return true;
  }

  // Marks n with the number the object written next gets.
  void number(const node* n) {
    if (!sharing_) return;
    n->stamp = pass_;
    n->number = enc_.objects();
  }

  void write_doubles(const node* n, uint32_t count) {
    // Little-endian doubles: the host order of the target.
    const unsigned char* p = (const unsigned char*)bytes_of(n);
    for (uint32_t i = 0; i < count; i++) {
      uint64_t bits;
      std::memcpy(&bits, p + 8 * (size_t)i, 8);
      char b[8];
      for (int j = 0; j < 8; j++) b[j] = (char)(bits >> (8 * j));
      enc_.put_bytes(b, 8);
    }
  }

  void write_custom(const node* n) {
    enc_.put8(F::CODE_CUSTOM);
    const unsigned char* p = (const unsigned char*)bytes_of(n);
    switch (n->k) {
      case kind::Int32: {
        int32_t x;
        std::memcpy(&x, p, 4);
        enc_.put_bytes(F::custom_int32, 3);
        enc_.put32((uint32_t)x);
        enc_.count_object(3, 3);
        return;
      }
      case kind::Int64: {
        int64_t x;
        std::memcpy(&x, p, 8);
        enc_.put_bytes(F::custom_int64, 3);
        enc_.put32((uint32_t)((uint64_t)x >> 32));
        enc_.put32((uint32_t)x);
        enc_.count_object(4, 3);
        return;
      }
      default: {
        int32_t x;
        std::memcpy(&x, p, 4);
        enc_.put_bytes(F::custom_nativeint, 3);
        enc_.put8(1);
        enc_.put32((uint32_t)x);
        enc_.count_object(3, 3);
        return;
      }
    }
  }

  void write_double_array(const node* n) {
    if (n->size < 0x100) {
      enc_.put8(F::CODE_DOUBLE_ARRAY8_LITTLE);
      enc_.put8(n->size);
    } else {
      enc_.put8(F::CODE_DOUBLE_ARRAY32_LITTLE);
      enc_.put32(n->size);
    }
    write_doubles(n, n->size);
    enc_.count_object(1 + 2 * (uint64_t)n->size, 1 + (uint64_t)n->size);
  }

  // Writes a leaf, or the header of a block; returns the block whose fields
  // come next, or nullptr.
  const node* write_node(const node* n) {
    if (write_shared(n)) return nullptr;
    switch (n->k) {
      case kind::Block:
        if (n->size == 0) {  // an atom, not an object
          enc_.block(n->tag, 0);
          return nullptr;
        }
        number(n);
        enc_.block(n->tag, n->size);
        return n;
      case kind::String:
        number(n);
        enc_.string(std::string_view(bytes_of(n), n->size));
        return nullptr;
      case kind::Double:
        number(n);
        enc_.put8(F::CODE_DOUBLE_LITTLE);
        write_doubles(n, 1);
        enc_.count_object(3, 2);
        return nullptr;
      case kind::Double_array:
        number(n);
        write_double_array(n);
        return nullptr;
      case kind::Int32:
      case kind::Int64:
      case kind::Nativeint:
        number(n);
        write_custom(n);
        return nullptr;
      case kind::Int:
        break;
    }
    throw Error("output_value: abstract value");
  }

  void walk(value v) {
    for (;;) {
      enc_.check_size();
      if (v.is_int()) enc_.int_(v.int_val());
      else if (const node* b = write_node(v.ptr())) {
        if (b->size > 1) stack_.push_back(frame{b, 1});
        v = fields_of(b)[0];
        continue;
      }
      if (stack_.empty()) return;
      frame& top = stack_.back();
      v = fields_of(top.block)[top.next++];
      if (top.next == top.block->size) stack_.pop_back();
    }
  }

  encoder enc_;
  bool sharing_;
  uint32_t pass_ = 0;
  std::vector<frame> stack_;
};

}  // namespace

void to_buffer(std::string& out, value v, uint32_t flags) {
  size_t mark = out.size();
  try {
    writer(out, flags).run(v);
  } catch (...) {
    out.resize(mark);
    throw;
  }
}

std::string to_string(value v, uint32_t flags) {
  std::string out;
  to_buffer(out, v, flags);
  return out;
}

void to_channel(std::FILE* oc, value v, uint32_t flags) {
  std::string out = to_string(v, flags);
  if (std::fwrite(out.data(), 1, out.size(), oc) == out.size()) return;
  throw std::system_error(errno != 0 ? errno : EIO, std::generic_category());
}

// ---------------------------------------------------------------- reader

namespace {

const char ill_formed[] = "input_value: ill-formed message";

inline uint32_t get32(const unsigned char* p) {
  return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

struct header {
  uint32_t data_len, objects, size32;
};

header read_header(const unsigned char* p) {
  return header{get32(p + 4), get32(p + 8), get32(p + 12)};
}

class reader {
 public:
  reader(heap& h, const unsigned char* p, const unsigned char* end, header hd)
      : h_(h), p_(p), end_(end), hd_(hd) {}

  value run() {
    // Every object takes at least one byte of data, so a larger count is a lie;
    // this also bounds the table allocated here.
    if (hd_.objects > (uint32_t)(end_ - p_)) fail();
    table_.reserve(hd_.objects);
    value root;
    value* dest = &root;
    for (;;) {
      *dest = item();
      if (stack_.empty()) break;
      frame& top = stack_.back();
      dest = &fields_of(top.block)[top.next++];
      if (top.next == top.block->size) stack_.pop_back();
    }
    if (p_ != end_) fail();
    if (hd_.objects != 0 && counter_ != hd_.objects) fail();
    if (size32_ != hd_.size32) fail();
    if (h_.tracks_sharing()) h_.close_shared_marks();
    return root;
  }

 private:
  struct frame {
    node* block;
    uint32_t next;
  };

  [[noreturn]] static void fail(const char* msg = ill_formed) { throw Error(msg); }

  [[gnu::always_inline]] void need(size_t n) {
    if ((size_t)(end_ - p_) < n) fail();
  }
  [[gnu::always_inline]] uint32_t u8() {
    need(1);
    return *p_++;
  }
  uint32_t u16() {
    need(2);
    uint32_t x = ((uint32_t)p_[0] << 8) | p_[1];
    p_ += 2;
    return x;
  }
  uint32_t u32() {
    need(4);
    uint32_t x = get32(p_);
    p_ += 4;
    return x;
  }
  uint64_t u64() {
    uint64_t hi = u32();
    return (hi << 32) | u32();
  }

  // Counts an object of w 32-bit words and enters it in the table.
  [[gnu::always_inline]] void enter(node* n, uint32_t words) {
    size32_ += words;
    if (size32_ > hd_.size32) fail();
    if (hd_.objects != 0) {
      if (counter_ >= hd_.objects) fail();
      table_.push_back(value::of_node(n));
    }
    counter_++;
  }

  [[gnu::always_inline]] value block(uint32_t tag, uint32_t size) {
    if (size == 0) {
      // Atoms are not objects; one node per tag stands for them.
      if (atoms_[tag] == value()) {
        atoms_[tag] = value::of_node(h_.alloc(kind::Block, tag, 0, 0));
        if (h_.tracks_sharing()) h_.mark_shared(atoms_[tag].ptr());
      }
      return atoms_[tag];
    }
    if (is_special_tag(tag)) fail();
    // Each field takes at least one byte of data.
    if (size > (uint32_t)(end_ - p_)) fail();
    node* n = h_.alloc(kind::Block, tag, size, (size_t)size * sizeof(value));
    enter(n, 1 + size);
    stack_.push_back(frame{n, 0});
    return value::of_node(n);
  }

  value string(uint32_t len) {
    need(len);
    if (len > 4 * (size_t)F::max_wosize - 1) fail();  // more words than a block can have
    node* n = h_.alloc(kind::String, F::String_tag, len, len);
    std::memcpy(bytes_of(n), p_, len);
    p_ += len;
    enter(n, F::string_words_32(len));
    return value::of_node(n);
  }

  void copy_doubles(node* n, uint32_t count, bool big_endian) {
    unsigned char* d = (unsigned char*)bytes_of(n);
    if (!big_endian) std::memcpy(d, p_, 8 * (size_t)count);
    else
      for (uint32_t i = 0; i < count; i++)
        for (int j = 0; j < 8; j++) d[8 * (size_t)i + j] = p_[8 * (size_t)i + 7 - j];
    p_ += 8 * (size_t)count;
  }

  value double_(bool big_endian) {
    need(8);
    node* n = h_.alloc(kind::Double, F::Double_tag, 1, 8);
    copy_doubles(n, 1, big_endian);
    enter(n, 3);
    return value::of_node(n);
  }

  value double_array(uint32_t count, bool big_endian) {
    if ((size_t)(end_ - p_) / 8 < count) fail();
    if (count > F::max_wosize / 2) fail();
    node* n = h_.alloc(kind::Double_array, F::Double_array_tag, count, 8 * (size_t)count);
    copy_doubles(n, count, big_endian);
    enter(n, 1 + 2 * count);
    return value::of_node(n);
  }

  value shared(uint32_t d) {
    if (hd_.objects == 0 || d == 0 || d > counter_) fail();
    value v = table_[counter_ - d];
    if (h_.tracks_sharing()) h_.mark_shared(v.ptr());
    return v;
  }

  value custom() {
    const unsigned char* id = p_;
    const unsigned char* nul = (const unsigned char*)std::memchr(p_, 0, (size_t)(end_ - p_));
    if (nul == nullptr) fail();
    std::string_view name((const char*)id, (size_t)(nul - id));
    p_ = nul + 1;
    node* n;
    if (name == F::custom_int32) {
      int32_t x = (int32_t)u32();
      n = h_.alloc(kind::Int32, F::Custom_tag, 1, 4);
      std::memcpy(bytes_of(n), &x, 4);
    } else if (name == F::custom_int64) {
      int64_t x = (int64_t)u64();
      n = h_.alloc(kind::Int64, F::Custom_tag, 1, 8);
      std::memcpy(bytes_of(n), &x, 8);
    } else if (name == F::custom_nativeint) {
      uint32_t width = u8();
      if (width == 2) fail("input_value: native integer value too large");
      if (width != 1) fail();
      int32_t x = (int32_t)u32();
      n = h_.alloc(kind::Nativeint, F::Custom_tag, 1, 4);
      std::memcpy(bytes_of(n), &x, 4);
    } else {
      fail("input_value: unknown custom block identifier");
    }
    enter(n, n->k == kind::Int64 ? 4 : 3);
    return value::of_node(n);
  }

  // Reads one item; a block with fields is pushed for its fields to follow.
  value item() {
    uint32_t c = u8();
    if (c >= F::PREFIX_SMALL_BLOCK) return block(F::small_block_tag(c), F::small_block_size(c));
    if (c >= F::PREFIX_SMALL_INT) return value::of_int((int32_t)(c - F::PREFIX_SMALL_INT));
    if (c >= F::PREFIX_SMALL_STRING) return string(c - F::PREFIX_SMALL_STRING);
    switch (c) {
      case F::CODE_INT8: return value::of_int((int8_t)u8());
      case F::CODE_INT16: return value::of_int((int16_t)u16());
      case F::CODE_INT32: return value::of_int((int32_t)u32());
      case F::CODE_INT64: fail("input_value: integer too large");
      case F::CODE_SHARED8: return shared(u8());
      case F::CODE_SHARED16: return shared(u16());
      case F::CODE_SHARED32: return shared(u32());
      case F::CODE_BLOCK32: {
        uint32_t hd = u32();
        return block(F::header_tag(hd), F::header_wosize(hd));
      }
      case F::CODE_STRING8: return string(u8());
      case F::CODE_STRING32: return string(u32());
      case F::CODE_DOUBLE_LITTLE: return double_(false);
      case F::CODE_DOUBLE_BIG: return double_(true);
      case F::CODE_DOUBLE_ARRAY8_LITTLE: return double_array(u8(), false);
      case F::CODE_DOUBLE_ARRAY8_BIG: return double_array(u8(), true);
      case F::CODE_DOUBLE_ARRAY32_LITTLE: return double_array(u32(), false);
      case F::CODE_DOUBLE_ARRAY32_BIG: return double_array(u32(), true);
      // The compilers load no code, so no code pointer can match theirs, and
      // an infix pointer only ever points into a closure.
      case F::CODE_CODEPOINTER: fail("input_value: code mismatch");
      case F::CODE_INFIXPOINTER: fail();
      case F::CODE_CUSTOM: return custom();
      case F::CODE_BLOCK64: fail("input_value: data block too large");
      default: fail();
    }
  }

  heap& h_;
  const unsigned char* p_;
  const unsigned char* end_;
  header hd_;
  uint32_t counter_ = 0;
  uint64_t size32_ = 0;
  std::vector<value> table_;
  std::vector<frame> stack_;
  value atoms_[256];
};

}  // namespace

size_t data_size(std::string_view s, size_t ofs) {
  if (ofs > s.size() || s.size() - ofs < F::header_size) throw Error("Marshal.data_size");
  const unsigned char* p = (const unsigned char*)s.data() + ofs;
  if (get32(p) != F::magic) throw Error("Marshal.data_size: bad object");
  return get32(p + 4);
}

value from_string(heap& h, std::string_view s, size_t ofs) {
  if (ofs > s.size() || s.size() - ofs < F::header_size) throw Error("Marshal.from_size");
  const unsigned char* p = (const unsigned char*)s.data() + ofs;
  if (get32(p) != F::magic) throw Error("Marshal.data_size: bad object");
  header hd = read_header(p);
  if (hd.data_len > s.size() - ofs - F::header_size) throw Error("Marshal.from_string");
  const unsigned char* data = p + F::header_size;
  return reader(h, data, data + hd.data_len, hd).run();
}

value from_block(heap& h, const char* data, size_t len) {
  const unsigned char* p = (const unsigned char*)data;
  if (len < F::header_size || get32(p) != F::magic) throw Error("input_value_from_block: bad object");
  header hd = read_header(p);
  if (len - F::header_size < hd.data_len) throw Error("input_value_from_block: bad block length");
  const unsigned char* d = p + F::header_size;
  return reader(h, d, d + hd.data_len, hd).run();
}

value from_bytes(heap& h, const char* data, size_t len, size_t* pos) {
  size_t at = *pos;
  if (at > len || len - at < F::header_size) {
    if (at < len && len - at >= 4 && get32((const unsigned char*)data + at) != F::magic)
      throw Error("input_value: bad object");
    throw Error("input_value: truncated object");
  }
  const unsigned char* p = (const unsigned char*)data + at;
  if (get32(p) != F::magic) throw Error("input_value: bad object");
  header hd = read_header(p);
  if (len - at - F::header_size < hd.data_len) throw Error("input_value: truncated object");
  const unsigned char* d = p + F::header_size;
  value v = reader(h, d, d + hd.data_len, hd).run();
  *pos = at + F::header_size + hd.data_len;
  return v;
}

namespace {

// The bytes after the position of a stream on a regular file, or 0.
uint64_t bytes_left_in_file(std::FILE* ic) {
  struct stat st;
  if (fstat(fileno(ic), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  off_t pos = ftello(ic);
  return pos >= 0 && pos <= st.st_size ? (uint64_t)(st.st_size - pos) : 0;
}

}  // namespace

value from_channel(heap& h, std::FILE* ic) {
  unsigned char hdr[F::header_size];
  size_t got = std::fread(hdr, 1, sizeof hdr, ic);
  if (got >= 4 && get32(hdr) != F::magic) throw Error("input_value: bad object");
  if (got < sizeof hdr) throw Error("input_value: truncated object");
  header hd = read_header(hdr);
  // Read in pieces so that a lying length costs no more memory than the
  // stream really holds; when the stream is a file that holds them, the
  // bytes go into a buffer of their exact size.
  std::string data;
  size_t left = hd.data_len;
  if (bytes_left_in_file(ic) >= (uint64_t)left) data.reserve(left);
  while (left > 0) {
    size_t piece = left < (1u << 20) ? left : (1u << 20);
    size_t old = data.size();
    data.resize(old + piece);
    size_t n = std::fread(&data[old], 1, piece, ic);
    if (n != piece) throw Error("input_value: truncated object");
    left -= piece;
  }
  const unsigned char* d = (const unsigned char*)data.data();
  return reader(h, d, d + data.size(), hd).run();
}

}  // namespace Marshal
