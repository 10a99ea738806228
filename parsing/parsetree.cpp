// The syntax-tree arena: memory is taken from 2 MiB blocks and released all
// at once; objects that own memory are recorded so that clearing the arena
// destroys them in reverse order of creation. Cleared blocks are kept for
// the next compilation of the process. Also the process's tables of the
// file names and lines that spans refer to, and of the interned texts of
// names and literals.
#include "parsing/parsetree.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include "common/check.h"
#include "common/sanitizer.h"
#include "parsing/intern_table.h"
#include "platform/page_supply.h"
#ifdef VIRLA_ADDRESS_SANITIZER
#include <sanitizer/lsan_interface.h>
#endif

namespace Parsetree {

namespace {
// Blocks of 2 MiB: a large source makes tens of megabytes of nodes, and a
// block is one mapping. Huge pages are not asked for: a whole huge page is
// resident from its first touch, so the newest block would cost its full
// size however little of it is used, and the compaction the kernel starts
// to make one was slower than the small pages' faults it saves.
constexpr size_t kBlockSize = 2 * 1024 * 1024;

#ifdef __linux__
// A block mapped on its own, given back to the system when the tree is
// cleared. Its pages fault in as they are touched, or are filled ahead by
// the page supplier as the block is carved (see Arena::allocate_slow).
char* new_block() {
  void* m = Page_supply::map(kBlockSize, Page_supply::pages::lazy);
  if (m == nullptr) throw std::bad_alloc();
  char* b = static_cast<char*>(m);
#ifdef VIRLA_ADDRESS_SANITIZER
  // The leak checker looks for pointers in the heap and not in memory
  // mapped apart, and the tree holds the only pointers to some objects of
  // its users (typing keeps some in the tree's lists): a block is a root.
  __lsan_register_root_region(b, kBlockSize);
#endif
  return b;
}
void free_block(char* b) {
#ifdef VIRLA_ADDRESS_SANITIZER
  __lsan_unregister_root_region(b, kBlockSize);
#endif
  Page_supply::unmap(Page_supply::client::syntax_tree, b, kBlockSize);
}
#else
char* new_block() {
  void* b = std::malloc(kBlockSize);
  if (b == nullptr) throw std::bad_alloc();
  return static_cast<char*>(b);
}
void free_block(char* b) { std::free(b); }
#endif

// Carving stops at every window boundary of the current block: the
// allocation that crosses one asks the page supplier to fill the window after
// the one it opens, so that at most two windows ahead of the carving point
// are made resident before they are needed. A block after the first asks for
// its first two windows at once; the first does not, since a small source
// uses little of it.
constexpr uintptr_t kWindowSize = Page_supply::window_size;

// The first window boundary of the block at BLOCK at or above NEED.
uintptr_t window_stop(uintptr_t block, uintptr_t need) {
  uintptr_t offset = need - block;
  return block + std::min<uintptr_t>((offset + kWindowSize - 1) / kWindowSize * kWindowSize, kBlockSize);
}

// Asks the supplier to fill [FROM, FROM + LENGTH), clipped to the block at BLOCK.
void populate_within(uintptr_t block, uintptr_t from, uintptr_t length) {
  Page_supply::populate_in_block(Page_supply::client::syntax_tree, reinterpret_cast<void*>(block), kBlockSize,
                                 reinterpret_cast<void*>(from), length);
}
}  // namespace

void* Arena::allocate_slow(size_t size, size_t align) {
  static_assert(kLargeObject == kBlockSize / 4);
  if (size + align > kLargeObject) {
    // A large object (a long string's text is elsewhere; this is rare) gets
    // a block of its own, so that the current block is not wasted.
    char* b = static_cast<char*>(std::malloc(size + align));
    if (b == nullptr) throw std::bad_alloc();
    size_t pad = (align - reinterpret_cast<uintptr_t>(b) % align) % align;
    large_.push_back({b, b + pad});
    return b + pad;
  }
  if (!blocks_.empty()) {
    // At a window stop of the current block, carve on to the stop above the
    // allocation when it fits in the block.
    auto block = reinterpret_cast<uintptr_t>(blocks_.back());
    uintptr_t need = ((cur_ + (align - 1)) & ~uintptr_t(align - 1)) + size;
    if (end_ < block + kBlockSize && need <= block + kBlockSize) {
      end_ = window_stop(block, need);
      populate_within(block, end_, kWindowSize);
      return allocate(size, align);
    }
  }
  bool first = blocks_.empty();
  char* b;
  if (!spare_.empty()) {
    b = spare_.back();
    spare_.pop_back();
  } else {
    b = new_block();
  }
  blocks_.push_back(b);
  cur_ = reinterpret_cast<uintptr_t>(b);
  end_ = cur_ + kWindowSize;
  if (!first) populate_within(cur_, cur_, 2 * kWindowSize);
  return allocate(size, align);
}

void Arena::clear() {
  line_table::clear();
  for (size_t i = dtors_.size(); i-- > 0;) dtors_[i].fn(dtors_[i].obj);
  dtors_.clear();
  for (void*& head : reused_) head = nullptr;
#ifdef VIRLA_ADDRESS_SANITIZER
  // The blocks handed back are poisoned; the whole of each block is
  // addressable again for the next compilation.
  for (char* b : blocks_) ASAN_UNPOISON_MEMORY_REGION(b, kBlockSize);
#endif
  for (char* b : blocks_) spare_.push_back(b);
  blocks_.clear();
  for (const large_block& b : large_) std::free(b.mem);
  large_.clear();
  cur_ = 0;
  end_ = 0;
}

// The large objects released or grown are the buffers of growing lists,
// most often the last one made; an object found nowhere shares a standard
// block.
Arena::large_block* Arena::find_large(void* p) {
  for (size_t i = large_.size(); i-- > 0;)
    if (large_[i].obj == p) return &large_[i];
  return nullptr;
}

void Arena::release(void* p, size_t size) {
  (void)size;
  large_block* b = find_large(p);
  if (b == nullptr) return;
  std::free(b->mem);
  large_.erase(large_.begin() + (b - large_.data()));
}

void* Arena::resize_large(void* p, size_t size, size_t align) {
  large_block* b = find_large(p);
  if (b == nullptr) return nullptr;
  // realloc keeps malloc's alignment, not the padding, so only a block
  // whose object starts it can be moved as it is.
  if (b->obj != b->mem || align > alignof(std::max_align_t)) return nullptr;
  char* m = static_cast<char*>(std::realloc(b->mem, size + align));
  if (m == nullptr) throw std::bad_alloc();
  b->mem = m;
  b->obj = m;
  return m;
}

Arena::~Arena() {
  clear();
  for (char* b : spare_) free_block(b);
}

constinit ArenaHolder the_arena;

// ---------------------------------------------------------------- file names

namespace {
// Every file name spans have carried. A deque, so that references to the
// names stay valid as the table grows; the map is keyed by views of them.
// Each name is also kept as the lexer's interned name, so that a span turns
// back into positions without looking its name up again.
struct FileNames {
  std::deque<std::string> names{""};
  std::vector<Lexing::file_name> lexing_names{Lexing::file_name()};
  std::unordered_map<std::string_view, uint32_t> index;
};
FileNames& file_names() {
  static FileNames* t = new FileNames;  // never destroyed: spans outlive every static
  return *t;
}
}  // namespace

const std::string& file_ref::str() const { return file_names().names[index]; }
const Lexing::file_name& file_ref::lexing_name() const { return file_names().lexing_names[index]; }

uint32_t intern_file_name(std::string_view name) {
  if (name.empty()) return 0;
  FileNames& t = file_names();
  auto it = t.index.find(name);
  if (it != t.index.end()) return it->second;
  uint32_t i = static_cast<uint32_t>(t.names.size());
  const std::string& kept = t.names.emplace_back(name);
  t.lexing_names.emplace_back(name);
  t.index.emplace(std::string_view(kept), i);
  return i;
}

uint32_t file_index(const Lexing::file_name& name) {
  static const std::string* last = nullptr;
  static uint32_t last_index = 0;
  if (&name.str() != last) {
    last_index = intern_file_name(std::string_view(name.str()));
    last = &name.str();
  }
  return last_index;
}

// ---------------------------------------------------------------- interned texts

namespace {
// The interned texts: each kept once in blocks that never move (references
// stay valid as the texts grow), and found through the table, whose slots
// keep the hash of their texts' bytes. The hash is read four bytes at a
// time, a slot is turned down by its hash, and a text of the same hash and
// length is compared in words; a text is copied only when it is new, and
// the table grows without reading the texts again.

uint32_t mix(uint32_t h, uint32_t w) { return ((h << 5 | h >> 27) ^ w) * 0x9E3779B1u; }

// The bytes of a text of one to three bytes, in one word: its first,
// middle and last byte, which are all of them.
uint32_t short_word(const char* p, size_t n) {
  const auto byte = [p](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(p[i])); };
  return byte(0) | byte(n / 2) << 8 | byte(n - 1) << 16;
}

// An interned text: the address of its string.
struct kept_text {
  std::string text;
};

struct text_traits {
  // Every word of the text (the last one overlapping the one before it when
  // the length is no multiple of four), or the word of its one to three
  // bytes; never empty (the empty text is no entry).
  static size_t hash(std::string_view s) {
    const char* p = s.data();
    const size_t n = s.size();
    uint32_t h = static_cast<uint32_t>(n) * 0x85EBCA6Bu;
    if (n >= 4) {
      for (size_t i = 0; i + 4 < n; i += 4) h = mix(h, word_at(p + i));
      h = mix(h, word_at(p + n - 4));
    } else {
      h = mix(h, short_word(p, n));
    }
    return h ^ (h >> 16);
  }
  static std::string_view key_of(const kept_text& k) { return k.text; }
  static bool matches(const kept_text& k, std::string_view s) {
    return k.text.size() == s.size() && same_bytes(k.text.data(), s.data(), s.size());
  }
  // Compared in the words the hash reads, without a call.
  static bool same_bytes(const char* a, const char* b, size_t n) {
    if (n >= 4) return same_words(a, b, 0, n);
    for (size_t i = 0; i < n; ++i)
      if (a[i] != b[i]) return false;
    return true;
  }
};

// The kept texts, made in place in blocks of a few thousand: a new text
// costs the making of its string and no more.
class text_store {
 public:
  const kept_text& add(std::string_view s) {
    if (next_ == end_) [[unlikely]] new_block();
    return *new (next_++) kept_text{std::string(s.data(), s.size())};
  }

 private:
  static constexpr size_t kBlockTexts = 4096;
  void new_block() {
    next_ = static_cast<kept_text*>(::operator new(kBlockTexts * sizeof(kept_text)));
    end_ = next_ + kBlockTexts;
    blocks_.push_back(next_);
  }
  kept_text* next_ = nullptr;
  kept_text* end_ = nullptr;
  std::vector<kept_text*> blocks_;  // every block, reachable for the leak checker
};

struct Texts {
  text_store kept;
  intern_table<kept_text, std::string_view, text_traits> index;
};
Texts& texts() {
  static Texts* t = new Texts;  // never destroyed: trees outlive every static
  return *t;
}
}  // namespace

}  // namespace Parsetree

const std::string* Asttypes::interned::intern(std::string_view s) {
  if (s.empty()) return nullptr;
  Parsetree::Texts& t = Parsetree::texts();
  const size_t hash = Parsetree::text_traits::hash(s);
  const Parsetree::kept_text*& found = t.index.slot(s, hash);
  if (found != nullptr) return &found->text;
  const Parsetree::kept_text* kept = &t.kept.add(s);
  found = kept;
  t.index.filled();  // may move the slots, found among them
  return &kept->text;
}

const std::string& Asttypes::interned::empty_text() {
  static const std::string* empty = new std::string;
  return *empty;
}

namespace Parsetree {

// ---------------------------------------------------------------- lines

namespace {
// The table before its first growth: the first line alone, with no room
// for another (the first entry added makes the table's own storage).
constinit src_line first_line[1] = {src_line{0, 0, file_ref{0}}};

struct line_key_hash {
  size_t operator()(const src_line& l) const {
    return std::hash<uint64_t>{}((uint64_t)(uint32_t)l.lnum * 0x9E3779B97F4A7C15ull ^ (uint32_t)l.bol ^
                                 ((uint64_t)l.file.index << 40));
  }
};
struct line_key_eq {
  bool operator()(const src_line& a, const src_line& b) const {
    return a.lnum == b.lnum && a.bol == b.bol && a.file == b.file;
  }
};

// The storage of the entries once the table has grown (room for
// line_table::room_ of them, the first line_table::count_ in use), and the
// index of those that `find` made or found.
struct Lines {
  // Raw memory: an entry is made when it is added (an entry is a plain
  // aggregate, which the allocation brings into being), so growing the
  // table initialises nothing it does not copy.
  struct release {
    void operator()(src_line* p) const { ::operator delete(p); }
  };
  std::unique_ptr<src_line, release> lines;
  std::unordered_map<src_line, uint32_t, line_key_hash, line_key_eq> index{{first_line[0], 0u}};
  uint32_t last_found = 0;
};
Lines& lines() {
  static Lines* t = new Lines;  // never destroyed: spans outlive every static
  return *t;
}
}  // namespace

src_line* line_table::lines_ = first_line;
uint32_t line_table::count_ = 1;
uint32_t line_table::room_ = 1;

void line_table::grow() {
  Lines& t = lines();
  VIRLA_CHECK(count_ < 0x80000000u, "line table: more lines than a span can index");
  const uint32_t room = std::max<uint32_t>(2 * room_, 1024);
  if (room > SIZE_MAX / sizeof(src_line)) throw std::bad_alloc();
  std::unique_ptr<src_line, Lines::release> grown(static_cast<src_line*>(::operator new(room * sizeof(src_line))));
  std::copy(lines_, lines_ + count_, grown.get());
  t.lines = std::move(grown);
  lines_ = t.lines.get();
  room_ = room;
}

std::vector<src_loc::far_span>& src_loc::far_spans() {
  static auto* t = new std::vector<far_span>;  // never destroyed: spans outlive every static
  return *t;
}

const src_loc::far_span* src_loc::far_ = nullptr;

uint32_t src_loc::add_far(uint32_t start_line, const src_pos& e) {
  std::vector<far_span>& t = far_spans();
  VIRLA_CHECK(t.size() < kFarIndex, "spans: more far spans than a span can index");
  t.push_back(far_span{start_line, e});
  far_ = t.data();
  return static_cast<uint32_t>(t.size() - 1);
}

void line_table::clear() {
  src_loc::far_spans().clear();
  Lines& t = lines();
  count_ = 1;
  t.index.clear();
  t.index.emplace(first_line[0], 0u);
  t.last_found = 0;
}

uint32_t line_table::find(int lnum, int bol, uint32_t file) {
  Lines& t = lines();
  src_line key{lnum, bol, file_ref{file}};
  if (line_key_eq{}(lines_[t.last_found], key)) return t.last_found;
  auto it = t.index.find(key);
  if (it == t.index.end()) it = t.index.emplace(key, add(lnum, bol, file)).first;
  t.last_found = it->second;
  return it->second;
}

}  // namespace Parsetree
