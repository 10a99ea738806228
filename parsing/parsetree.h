// The syntax tree built by the parser.
//
// Every variant of the tree is a tagged struct: a base struct holding the
// tag (an enum class whose enumerators are the constructors in their
// marshalled order) and one derived struct per constructor with the payload.
// Consumers switch on `tag` and downcast with `as<Ctor>(desc)`. Each node
// record pairs a description pointer with its location.
//
// All nodes live in an arena owned by the process (`Parsetree::arena()`), and
// so do the tree's lists (`Parsetree::list`, an array of two words taking
// its storage from the arena); the tree is immutable once built and every
// list is in source order. Build nodes with `make<T>(...)` and descriptions
// with `desc<Ctor>(fields...)`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/sanitizer.h"
#include "parsing/asttypes.h"
#include "parsing/compact_list.h"
#include "parsing/location.h"
#include "parsing/longident.h"
#ifdef VIRLA_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

namespace Parsetree {

// ---------------------------------------------------------------- locations

// The span of a node, in 8 bytes: a source of a hundred thousand lines
// makes millions of nodes. A position is its character offset and the index
// of its line in a table of the process: the line's number, the offset of
// its start and its file name, which all positions on that line share. The
// parser records each line of a source once as it reads it; a position made
// from a Lexing::position (a marshalled tree, a location made by the type
// checker) finds its line by value or adds it. Positions thus keep every
// field they were made with, whatever offsets and lines they hold, and the
// span converts to and from Location::t wherever one is needed.

// A file name held by its index in the process's table of names (0 is "").
struct file_ref {
  uint32_t index = 0;

  const std::string& str() const;
  // The same name as the lexer's positions hold it.
  const Lexing::file_name& lexing_name() const;
  operator const std::string&() const { return str(); }
  const char* c_str() const { return str().c_str(); }
  bool empty() const { return index == 0; }
  size_t size() const { return str().size(); }
  friend bool operator==(const file_ref& a, const file_ref& b) { return a.index == b.index; }
  friend bool operator==(const file_ref& a, std::string_view b) { return std::string_view(a.str()) == b; }
};

// The index of a file name, interned on first use; never released, since
// spans of trees already built refer to it.
uint32_t intern_file_name(std::string_view name);
// The same for a position's interned name, remembering the last one asked.
uint32_t file_index(const Lexing::file_name& name);

// A line of the table: number, offset of its start, file name.
struct src_line {
  int lnum;
  int bol;
  file_ref file;
};

// The lines of spans. Entry 0 is line 0 at offset 0 of "" (the line of a
// default position). Lines are never released: spans of trees already built
// refer to them, until the arena that holds the trees is cleared.
class line_table {
 public:
  // A new entry, without looking for an equal one: the parser's lines, each
  // recorded once as the source is read. Inline: the parser adds one for
  // every line it reads, and the room for it is there but when the table
  // doubles.
  static uint32_t add(int lnum, int bol, uint32_t file) {
    if (count_ == room_) [[unlikely]] grow();
    lines_[count_] = src_line{lnum, bol, file_ref{file}};
    return count_++;
  }
  // The entry of a line, the one already made for it by `find` if any.
  static uint32_t find(int lnum, int bol, uint32_t file);
  static const src_line& at(uint32_t id) { return lines_[id]; }
  // Drops every entry but the first: when the arena is cleared, no span is
  // left to refer to them.
  static void clear();

 private:
  // Room for twice as many entries, the first count_ kept.
  static void grow();
  // The entries, count_ of them in room for room_, as long as the table
  // does not grow.
  static src_line* lines_;
  static uint32_t count_, room_;
};

// A source position (character offset, and the line it is on) that converts
// to and from Lexing::position.
struct src_pos {
  int pos_cnum = 0;
  uint32_t line = 0;  // index in the line table

  src_pos() = default;
  src_pos(int cnum, uint32_t line_id) : pos_cnum(cnum), line(line_id) {}
  src_pos(const Lexing::position& p)  // NOLINT: converts implicitly, like the position it stands for
      : pos_cnum(p.pos_cnum),
        line(line_table::find(p.pos_lnum, p.pos_bol, file_index(p.pos_fname))) {}
  int pos_lnum() const { return line_table::at(line).lnum; }
  int pos_bol() const { return line_table::at(line).bol; }
  file_ref pos_fname() const { return line_table::at(line).file; }
  operator Lexing::position() const {  // NOLINT
    const src_line& l = line_table::at(line);
    return Lexing::position{l.file.lexing_name(), l.lnum, l.bol, pos_cnum};
  }
};

// A node's span, in 8 bytes: the offset of its first character, and one
// word that holds the start's line, the position after the last character
// and whether the parser made the span up. Most spans end a few characters
// after their start on the same line, or a few lines further on near the
// start of that line, so the word holds the start's line (an index below
// 2^20) and the end as its line's distance from the start's (up to 7) with
// either its distance from the start (on the same line) or its column (on
// a later line), up to 127. Any other span keeps its start's line and its
// end in a table of the process (like the lines), and the word holds its
// index there. Reading a span back is a few masks and a table read, inline.
struct src_loc {
  // The first position, read in place: its offset, and its line from the
  // word beside it, which it shares with the rest of the span.
  struct start_pos {
    int pos_cnum = 0;
    uint32_t word = 0;  // the span's word (see kGhost and the others below)

    uint32_t line() const {
      if ((word & kFar) != 0) [[unlikely]] return far_at(word & kFarIndex).start_line;
      return word & kLineMask;
    }
    int pos_lnum() const { return line_table::at(line()).lnum; }
    int pos_bol() const { return line_table::at(line()).bol; }
    file_ref pos_fname() const { return line_table::at(line()).file; }
    operator src_pos() const { return src_pos(pos_cnum, line()); }  // NOLINT: a position like any other
    operator Lexing::position() const { return Lexing::position(src_pos(*this)); }  // NOLINT
  };
  start_pos loc_start;

  src_loc() = default;
  // Inlined: the parser makes one for every node.
  [[gnu::always_inline]] src_loc(const src_pos& s, const src_pos& e, bool ghost)
      : loc_start{s.pos_cnum, encode(s, e) | (ghost ? kGhost : 0)} {}
  src_loc(const Location::t& l)  // NOLINT: converts implicitly, like the span it stands for
      : src_loc(src_pos(l.loc_start), src_pos(l.loc_end), l.loc_ghost) {}
  src_pos loc_end() const {
    const uint32_t w = loc_start.word;
    if ((w & kFar) != 0) [[unlikely]] return far_at(w & kFarIndex).end;
    const uint32_t line = w & kLineMask;
    const uint32_t lines = (w >> kDeltaShift) & kDeltaMask;
    const uint32_t value = (w >> kValueShift) & kValueMask;
    if (lines == 0) return src_pos(static_cast<int>(static_cast<uint32_t>(loc_start.pos_cnum) + value), line);
    return src_pos(static_cast<int>(static_cast<uint32_t>(line_table::at(line + lines).bol) + value), line + lines);
  }
  bool loc_ghost() const { return (loc_start.word & kGhost) != 0; }
  void set_ghost() { loc_start.word |= kGhost; }
  // The span that most often ends on its start's line reads that line once.
  operator Location::t() const {  // NOLINT
    const uint32_t w = loc_start.word;
    if ((w & (kFar | kDeltaMask << kDeltaShift)) != 0) return Location::t{loc_start, loc_end(), loc_ghost()};
    const src_line& l = line_table::at(w & kLineMask);
    const Lexing::file_name& f = l.file.lexing_name();
    const int end = static_cast<int>(static_cast<uint32_t>(loc_start.pos_cnum) + ((w >> kValueShift) & kValueMask));
    return Location::t{Lexing::position{f, l.lnum, l.bol, loc_start.pos_cnum}, Lexing::position{f, l.lnum, l.bol, end},
                       loc_ghost()};
  }

 private:
  static constexpr uint32_t kGhost = 1u << 31;
  static constexpr uint32_t kFar = 1u << 30;       // the start's line and the end are in the far table
  static constexpr uint32_t kFarIndex = kFar - 1;
  static constexpr int kLineBits = 20;             // the start's line
  static constexpr uint32_t kLineMask = (1u << kLineBits) - 1;
  static constexpr int kValueShift = kLineBits;    // distance from the start, or column on a later line
  static constexpr uint32_t kValueMask = 0x7F;
  static constexpr int kDeltaShift = kValueShift + 7;  // lines from the start to the end
  static constexpr uint32_t kDeltaMask = 0x7;
  static_assert(kDeltaShift + 3 == 30);

  // The far table's entries, as long as nothing is added.
  struct far_span {
    uint32_t start_line;
    src_pos end;
  };
  static const far_span* far_;
  static const far_span& far_at(uint32_t index) { return far_[index]; }

  [[gnu::always_inline]] static uint32_t encode(const src_pos& s, const src_pos& e) {
    // Unsigned differences: an end before the start (or before its line's
    // start) wraps to a large value, which goes to the far table.
    const uint32_t lines = e.line - s.line;
    if (lines == 0) [[likely]] {
      // On one line: whether the start's line and the distance both fit
      // is one test.
      const uint32_t value = static_cast<uint32_t>(e.pos_cnum) - static_cast<uint32_t>(s.pos_cnum);
      if ((s.line >> kLineBits | value >> 7) == 0) [[likely]] return s.line | value << kValueShift;
    } else if (s.line <= kLineMask && lines <= kDeltaMask) {
      const uint32_t value = static_cast<uint32_t>(e.pos_cnum) - static_cast<uint32_t>(line_table::at(e.line).bol);
      if (value <= kValueMask) [[likely]] return s.line | value << kValueShift | lines << kDeltaShift;
    }
    return kFar | add_far(s.line, e);
  }
  // The far table: an entry is added for each span that needs one, and the
  // table is emptied with the lines.
  static uint32_t add_far(uint32_t start_line, const src_pos& e);
  static std::vector<far_span>& far_spans();
  friend class line_table;
};
static_assert(sizeof(src_loc) == 8);
static_assert(std::is_trivially_copyable_v<src_loc> && std::is_trivially_destructible_v<src_loc>);

// ---------------------------------------------------------------- arena

// A bump allocator that runs the destructors of what it holds when cleared.
class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena();

  [[gnu::always_inline]] void* allocate(size_t size, size_t align) {
    // Every block takes whole grains, so the free part always starts on a
    // grain boundary and a block aligned to a grain at most (nearly all of
    // them) is placed without rounding; sizes and alignments are constants
    // at most call sites, so the rounding of the size folds away. Alignments
    // are powers of two; blocks lie well below the top of the address
    // space, so the sums cannot wrap.
    size = (size + (kGrain - 1)) & ~(kGrain - 1);
    uintptr_t p = align <= kGrain ? cur_ : (cur_ + (align - 1)) & ~uintptr_t(align - 1);
    if (p + size > end_) [[unlikely]] return allocate_slow(size, align);
    cur_ = p + size;
    return reinterpret_cast<void*>(p);
  }
  template <class T>
  void own(T* p) {
    dtors_.push_back({p, [](void* q) { static_cast<T*>(q)->~T(); }});
  }
  // Small blocks handed back (the buffers a growing list has left, the
  // parser's records once their content is taken) and reused by the next
  // request of their size: a source of a million items would otherwise
  // leave millions of dead blocks behind. One list per size, linked through
  // the blocks' first word.
  static constexpr size_t kGrain = alignof(void*);
  static constexpr size_t kLargestReused = 8 * kGrain;
  static constexpr bool reusable(size_t size, size_t align) {
    return align <= kGrain && size % kGrain == 0 && size != 0 && size <= kLargestReused;
  }
  // Under the address sanitizer a block handed back is poisoned until it is
  // taken again, so that a use after giving it back is reported.
  [[gnu::always_inline]] void* take(size_t size) {
    void*& head = reused_[size / kGrain];
    if (head == nullptr) return allocate(size, kGrain);
    void* p = head;
#ifdef VIRLA_ADDRESS_SANITIZER
    ASAN_UNPOISON_MEMORY_REGION(p, size);
#endif
    head = *static_cast<void**>(p);
    return p;
  }
  [[gnu::always_inline]] void give(void* p, size_t size) {
    void*& head = reused_[size / kGrain];
    *static_cast<void**>(p) = head;
    head = p;
#ifdef VIRLA_ADDRESS_SANITIZER
    ASAN_POISON_MEMORY_REGION(p, size);
#endif
  }

  // Destroys every object; every pointer into the arena is dangling
  // afterwards. The memory is kept for the next compilation.
  void clear();
  // Gives back at once the memory of p, an object of size bytes that nothing
  // refers to any more, when it has a block of its own (see kLargeObject);
  // otherwise its memory stays until the arena is cleared.
  void release(void* p, size_t size);
  // Grows p, an object with a block of its own (see kLargeObject), to size
  // bytes, keeping its content: the block is reallocated, which for a large
  // one moves its pages rather than copying them. nullptr when p has no
  // block of its own (it is then left as it was).
  void* resize_large(void* p, size_t size, size_t align);

  // The size from which an object may get a block of its own.
  static constexpr size_t kLargeObject = 512 * 1024;

 private:
  struct Dtor {
    void* obj;
    void (*fn)(void*);
  };
  void* allocate_slow(size_t size, size_t align);

  std::vector<char*> blocks_;      // standard blocks in use, the current one last
  std::vector<char*> spare_;       // standard blocks released by clear
  struct large_block {
    char* mem;
    void* obj;  // the object in it
  };
  std::vector<large_block> large_;  // blocks for single large objects
  large_block* find_large(void* p);
  uintptr_t cur_ = 0;  // the free part of the current block
  uintptr_t end_ = 0;
  std::vector<Dtor> dtors_;
  void* reused_[kLargestReused / kGrain + 1] = {};
};

// The arena of the syntax tree (and of the parser's own values): held in a
// union so that it is constant-initialised, before any other initialiser
// runs, and never destroyed, since trees may be used until the process
// ends. Every node's allocation reaches it, so it is reached directly.
union ArenaHolder {
  constexpr ArenaHolder() : arena() {}
  ~ArenaHolder() {}
  Arena arena;
};
extern constinit ArenaHolder the_arena;
inline Arena& arena() { return the_arena.arena; }

// Storage for the tree's lists, taken from the arena like the nodes: a list
// is built once and never shrinks, so its memory is given back only when the
// arena is cleared, and a list's growth leaves its earlier buffers behind,
// but for the small ones, which the arena reuses (Arena::take), and the large
// buffers of long lists (a structure of a million items), which have blocks
// of their own that grow in place of being copied (Arena::resize_large). The
// allocator has no state, so lists move by taking each other's storage.
template <class T>
struct arena_allocator {
  using value_type = T;
  arena_allocator() = default;
  template <class U>
  arena_allocator(const arena_allocator<U>&) {}  // NOLINT: converts like std::allocator
  T* allocate(size_t n) {
    size_t size = n * sizeof(T);
    if (Arena::reusable(size, alignof(T))) return static_cast<T*>(arena().take(size));
    return static_cast<T*>(arena().allocate(size, alignof(T)));
  }
  void deallocate(T* p, size_t n) {
    size_t size = n * sizeof(T);
    if (Arena::reusable(size, alignof(T))) arena().give(p, size);
    else if (size >= Arena::kLargeObject) arena().release(p, size);
  }
  // The buffer p of n elements, trivially copyable, grown to m elements.
  T* resize(T* p, size_t n, size_t m) {
    if (void* q = arena().resize_large(p, m * sizeof(T), alignof(T))) return static_cast<T*>(q);
    T* fresh = allocate(m);
    std::memcpy(static_cast<void*>(fresh), p, n * sizeof(T));
    deallocate(p, n);
    return fresh;
  }
  friend bool operator==(const arena_allocator&, const arena_allocator&) { return true; }
};

// A list of the tree, in source order: 8 bytes (see compact_list.h).
template <class T>
using list = compact_list<T, arena_allocator<T>>;
static_assert(sizeof(list<int>) == 2 * sizeof(void*));

// Whether objects of type T never own memory outside the arena, so that
// destroying them would release nothing: trivially destructible types, lists
// and options of such (a list's storage belongs to the arena), and the
// tree's records, which hold only pointers, interned names, flags, spans and
// such lists, and say so with kArenaOnly. Their destructors are not
// recorded: a tree of millions of nodes would otherwise keep a record for
// each one that holds a list.
template <class T>
struct arena_only : std::is_trivially_destructible<T> {};
template <class T>
  requires T::kArenaOnly
struct arena_only<T> : std::true_type {};
template <class T>
struct arena_only<list<T>> : arena_only<T> {};
template <class T>
struct arena_only<std::optional<T>> : arena_only<T> {};

// Whether destroying x would release anything. A record of the parser
// that is not arena-only may say through owns_memory() that this one
// object owns nothing; a string whose text fits in its own object
// (libstdc++ keeps up to 15 bytes in place) owns nothing either.
inline bool owns_memory(const std::string& s) { return s.capacity() > 15; }
inline bool owns_memory(Asttypes::interned) { return false; }
template <class T>
bool needs_destruction(const T& x) {
  if constexpr (arena_only<T>::value) return false;
  else if constexpr (std::is_same_v<T, std::string>) return owns_memory(x);
  else if constexpr (requires { x.owns_memory(); }) return x.owns_memory();
  else return true;
}

template <class T, class... A>
[[gnu::always_inline]] inline T* make(A&&... a) {
  void* m = arena().allocate(sizeof(T), alignof(T));
  T* p = new (m) T{std::forward<A>(a)...};
  if (needs_destruction(*p)) arena().own(p);
  return p;
}

// Builds a description of constructor D: desc<Ptyp_var>(name).
template <class D, class... A>
D* desc(A&&... a) {
  return make<D>(typename D::base{D::kTag}, std::forward<A>(a)...);
}

template <class D, class B>
const D& as(const B* b) {
  return *static_cast<const D*>(b);
}

using Asttypes::interned;
using Asttypes::label;
using Lid = const Longident::t*;

struct core_type;
struct core_field_type;
struct pattern;
struct expression;
struct class_type;
struct class_expr;
struct module_type;
struct module_expr;
struct signature_item;
struct structure_item;
struct type_declaration;
struct class_type_field;
struct class_field;
template <class A> struct class_infos;

using signature = list<signature_item*>;
using structure = list<structure_item*>;

// A case of a match or function, or a let binding: pattern * expression.
struct binding {
  pattern* pat;
  expression* exp;
};
// An argument of an application: label * expression.
struct label_arg {
  label lbl;
  expression* exp;
};

// ---------------------------------------------------------------- types

struct core_type_desc {
  enum class Tag : uint8_t {
    Ptyp_any, Ptyp_var, Ptyp_arrow, Ptyp_tuple, Ptyp_constr, Ptyp_object, Ptyp_class,
    Ptyp_alias, Ptyp_variant, Ptyp_poly, Ptyp_konst, Ptyp_overload, Ptyp_lident,
  };
  Tag tag;
};

// konst_elem: core_type * core_type option.
struct konst_elem {
  core_type* ty;
  core_type* bound;  // nullptr for a type variable alone
};
using konstraint = list<konst_elem>;

#define VIRLA_CTOR(Base, Name)          \
  using base = Base;                    \
  static constexpr bool kArenaOnly = true; \
  static constexpr Base::Tag kTag = Base::Tag::Name;

struct Ptyp_any : core_type_desc { VIRLA_CTOR(core_type_desc, Ptyp_any) };
struct Ptyp_var : core_type_desc {
  VIRLA_CTOR(core_type_desc, Ptyp_var)
  interned name;
};
struct Ptyp_arrow : core_type_desc {
  VIRLA_CTOR(core_type_desc, Ptyp_arrow)
  label lbl;
  core_type* arg;
  core_type* res;
};
struct Ptyp_tuple : core_type_desc {
  VIRLA_CTOR(core_type_desc, Ptyp_tuple)
  list<core_type*> tys;
};
struct Ptyp_constr : core_type_desc {
  VIRLA_CTOR(core_type_desc, Ptyp_constr)
  Lid lid;
  list<core_type*> args;
};
struct Ptyp_object : core_type_desc {
  VIRLA_CTOR(core_type_desc, Ptyp_object)
  list<core_field_type*> fields;
};
struct Ptyp_class : core_type_desc {
  VIRLA_CTOR(core_type_desc, Ptyp_class)
  Lid lid;
  list<core_type*> args;
  list<label> tags;
};
struct Ptyp_alias : core_type_desc {
  VIRLA_CTOR(core_type_desc, Ptyp_alias)
  core_type* ty;
  interned name;
};

struct row_field {
  static constexpr bool kArenaOnly = true;
  enum class Tag : uint8_t { Rtag, Rinherit };
  Tag tag;
  label lbl;                      // Rtag
  bool constant = false;          // Rtag: may appear without argument
  list<core_type*> args;   // Rtag
  core_type* inherit = nullptr;   // Rinherit
};

struct Ptyp_variant : core_type_desc {
  VIRLA_CTOR(core_type_desc, Ptyp_variant)
  list<row_field> rows;
  bool closed;
  std::optional<list<label>> present;
};
struct Ptyp_poly : core_type_desc {
  VIRLA_CTOR(core_type_desc, Ptyp_poly)
  list<interned> vars;
  core_type* ty;
};
struct Ptyp_konst : core_type_desc {
  VIRLA_CTOR(core_type_desc, Ptyp_konst)
  konstraint konst;
  core_type* ty;
};
struct Ptyp_overload : core_type_desc {
  VIRLA_CTOR(core_type_desc, Ptyp_overload)
  list<core_type*> tys;
};
struct Ptyp_lident : core_type_desc { VIRLA_CTOR(core_type_desc, Ptyp_lident) Lid lid; };

struct core_type {
  core_type_desc* ptyp_desc;
  src_loc ptyp_loc;
  const src_loc& node_loc() const { return ptyp_loc; }
};

struct core_field_desc {
  enum class Tag : uint8_t { Pfield, Pfield_var };
  Tag tag;
  interned name;         // Pfield
  core_type* ty = nullptr;  // Pfield
};

struct core_field_type {
  core_field_desc pfield_desc;
  src_loc pfield_loc;
};

// ---------------------------------------------------------------- patterns

struct pattern_desc {
  enum class Tag : uint8_t {
    Ppat_any, Ppat_var, Ppat_alias, Ppat_constant, Ppat_tuple, Ppat_construct, Ppat_variant,
    Ppat_record, Ppat_array, Ppat_or, Ppat_constraint, Ppat_type, Ppat_rtype,
  };
  Tag tag;
};

struct Ppat_any : pattern_desc { VIRLA_CTOR(pattern_desc, Ppat_any) };
struct Ppat_var : pattern_desc {
  VIRLA_CTOR(pattern_desc, Ppat_var)
  interned name;
};
struct Ppat_alias : pattern_desc {
  VIRLA_CTOR(pattern_desc, Ppat_alias)
  pattern* pat;
  interned name;
};
struct Ppat_constant : pattern_desc {
  VIRLA_CTOR(pattern_desc, Ppat_constant)
  Asttypes::constant cst;
};
struct Ppat_tuple : pattern_desc {
  VIRLA_CTOR(pattern_desc, Ppat_tuple)
  list<pattern*> pats;
};
struct Ppat_construct : pattern_desc {
  VIRLA_CTOR(pattern_desc, Ppat_construct)
  Lid lid;
  pattern* arg;  // nullptr when none
  bool explicit_arity;
};
struct Ppat_variant : pattern_desc {
  VIRLA_CTOR(pattern_desc, Ppat_variant)
  label lbl;
  pattern* arg;  // nullptr when none
};
struct pat_field {
  Lid lid;
  pattern* pat;
};
struct Ppat_record : pattern_desc {
  VIRLA_CTOR(pattern_desc, Ppat_record)
  list<pat_field> fields;
};
struct Ppat_array : pattern_desc {
  VIRLA_CTOR(pattern_desc, Ppat_array)
  list<pattern*> pats;
};
struct Ppat_or : pattern_desc {
  VIRLA_CTOR(pattern_desc, Ppat_or)
  pattern* left;
  pattern* right;
};
struct Ppat_constraint : pattern_desc {
  VIRLA_CTOR(pattern_desc, Ppat_constraint)
  pattern* pat;
  core_type* ty;
};
struct Ppat_type : pattern_desc { VIRLA_CTOR(pattern_desc, Ppat_type) Lid lid; };
struct Ppat_rtype : pattern_desc { VIRLA_CTOR(pattern_desc, Ppat_rtype) core_type* ty; };

struct pattern {
  pattern_desc* ppat_desc;
  src_loc ppat_loc;
  const src_loc& node_loc() const { return ppat_loc; }
};

// ---------------------------------------------------------------- classes

// class_structure: pattern * class_field list.
struct class_structure {
  static constexpr bool kArenaOnly = true;
  pattern* self;
  list<class_field*> fields;
};
// class_signature: core_type * class_type_field list.
struct class_signature {
  static constexpr bool kArenaOnly = true;
  core_type* self;
  list<class_type_field*> fields;
};

// ---------------------------------------------------------------- expressions

struct expression_desc {
  enum class Tag : uint8_t {
    Pexp_ident, Pexp_constant, Pexp_let, Pexp_function, Pexp_apply, Pexp_match, Pexp_try,
    Pexp_tuple, Pexp_construct, Pexp_variant, Pexp_record, Pexp_field, Pexp_setfield,
    Pexp_array, Pexp_ifthenelse, Pexp_sequence, Pexp_while, Pexp_for, Pexp_constraint,
    Pexp_when, Pexp_send, Pexp_new, Pexp_setinstvar, Pexp_override, Pexp_letmodule,
    Pexp_assert, Pexp_assertfalse, Pexp_assertexception, Pexp_lazy, Pexp_poly, Pexp_object,
    Pexp_rtype, Pexp_typedecl, Pexp_generic, Pexp_regexp,
  };
  Tag tag;
};

// Marshalled numbering of expression constructors: Pexp_assertfalse is the
// only constant one (integer 0); the others are blocks whose tag is their
// rank among the non-constant constructors.
inline int marshal_block_tag(expression_desc::Tag t) {
  int n = static_cast<int>(t);
  return n > static_cast<int>(expression_desc::Tag::Pexp_assertfalse) ? n - 1 : n;
}

struct Pexp_ident : expression_desc { VIRLA_CTOR(expression_desc, Pexp_ident) Lid lid; };
struct Pexp_constant : expression_desc {
  VIRLA_CTOR(expression_desc, Pexp_constant)
  Asttypes::constant cst;
};
struct Pexp_let : expression_desc {
  VIRLA_CTOR(expression_desc, Pexp_let)
  Asttypes::rec_flag rec;
  list<binding> bindings;
  expression* body;
};
struct Pexp_function : expression_desc {
  VIRLA_CTOR(expression_desc, Pexp_function)
  label lbl;
  expression* default_val;  // nullptr when none
  list<binding> cases;
};
struct Pexp_apply : expression_desc {
  VIRLA_CTOR(expression_desc, Pexp_apply)
  expression* fn;
  list<label_arg> args;
};
struct Pexp_match : expression_desc {
  VIRLA_CTOR(expression_desc, Pexp_match)
  expression* exp;
  list<binding> cases;
};
struct Pexp_try : expression_desc {
  VIRLA_CTOR(expression_desc, Pexp_try)
  expression* exp;
  list<binding> cases;
};
struct Pexp_tuple : expression_desc {
  VIRLA_CTOR(expression_desc, Pexp_tuple)
  list<expression*> exps;
};
struct Pexp_construct : expression_desc {
  VIRLA_CTOR(expression_desc, Pexp_construct)
  Lid lid;
  expression* arg;  // nullptr when none
  bool explicit_arity;
};
struct Pexp_variant : expression_desc {
  VIRLA_CTOR(expression_desc, Pexp_variant)
  label lbl;
  expression* arg;  // nullptr when none
};
struct exp_field {
  Lid lid;
  expression* exp;
};
struct Pexp_record : expression_desc {
  VIRLA_CTOR(expression_desc, Pexp_record)
  list<exp_field> fields;
  expression* with;  // nullptr when none
};
struct Pexp_field : expression_desc {
  VIRLA_CTOR(expression_desc, Pexp_field)
  expression* exp;
  Lid lid;
};
struct Pexp_setfield : expression_desc {
  VIRLA_CTOR(expression_desc, Pexp_setfield)
  expression* exp;
  Lid lid;
  expression* val;
};
struct Pexp_array : expression_desc {
  VIRLA_CTOR(expression_desc, Pexp_array)
  list<expression*> exps;
};
struct Pexp_ifthenelse : expression_desc {
  VIRLA_CTOR(expression_desc, Pexp_ifthenelse)
  expression* cond;
  expression* then_;
  expression* else_;  // nullptr when none
};
struct Pexp_sequence : expression_desc {
  VIRLA_CTOR(expression_desc, Pexp_sequence)
  expression* first;
  expression* second;
};
struct Pexp_while : expression_desc {
  VIRLA_CTOR(expression_desc, Pexp_while)
  expression* cond;
  expression* body;
};
struct Pexp_for : expression_desc {
  VIRLA_CTOR(expression_desc, Pexp_for)
  interned var;
  expression* from;
  expression* to;
  Asttypes::direction_flag dir;
  expression* body;
};
struct Pexp_constraint : expression_desc {
  VIRLA_CTOR(expression_desc, Pexp_constraint)
  expression* exp;
  core_type* ty;       // after COLON, nullptr when none
  core_type* coerce;   // after COLONGREATER, nullptr when none
};
struct Pexp_when : expression_desc {
  VIRLA_CTOR(expression_desc, Pexp_when)
  expression* guard;
  expression* body;
};
struct Pexp_send : expression_desc {
  VIRLA_CTOR(expression_desc, Pexp_send)
  expression* exp;
  interned meth;
};
struct Pexp_new : expression_desc { VIRLA_CTOR(expression_desc, Pexp_new) Lid lid; };
struct Pexp_setinstvar : expression_desc {
  VIRLA_CTOR(expression_desc, Pexp_setinstvar)
  interned name;
  expression* val;
};
struct override_field {
  interned name;
  expression* exp;
};
struct Pexp_override : expression_desc {
  VIRLA_CTOR(expression_desc, Pexp_override)
  list<override_field> fields;
};
struct Pexp_letmodule : expression_desc {
  VIRLA_CTOR(expression_desc, Pexp_letmodule)
  interned name;
  module_expr* mod;
  expression* body;
};
struct Pexp_assert : expression_desc { VIRLA_CTOR(expression_desc, Pexp_assert) expression* exp; };
struct Pexp_assertfalse : expression_desc { VIRLA_CTOR(expression_desc, Pexp_assertfalse) };
struct Pexp_assertexception : expression_desc {
  VIRLA_CTOR(expression_desc, Pexp_assertexception)
  expression* exp;
};
struct Pexp_lazy : expression_desc { VIRLA_CTOR(expression_desc, Pexp_lazy) expression* exp; };
struct Pexp_poly : expression_desc {
  VIRLA_CTOR(expression_desc, Pexp_poly)
  expression* exp;
  core_type* ty;  // nullptr when none
};
struct Pexp_object : expression_desc { VIRLA_CTOR(expression_desc, Pexp_object) class_structure str; };
struct Pexp_rtype : expression_desc { VIRLA_CTOR(expression_desc, Pexp_rtype) core_type* ty; };
struct Pexp_typedecl : expression_desc { VIRLA_CTOR(expression_desc, Pexp_typedecl) Lid lid; };
struct generic_case {
  core_type* ty;  // nullptr when none
  expression* exp;
};
struct Pexp_generic : expression_desc {
  VIRLA_CTOR(expression_desc, Pexp_generic)
  list<generic_case> cases;
};
struct Pexp_regexp : expression_desc { VIRLA_CTOR(expression_desc, Pexp_regexp) interned text; };

struct expression {
  expression_desc* pexp_desc;
  src_loc pexp_loc;
  const src_loc& node_loc() const { return pexp_loc; }
};

// ---------------------------------------------------------------- declarations

struct value_description {
  static constexpr bool kArenaOnly = true;
  core_type* pval_type;
  list<interned> pval_prim;
};

// A constructor of a variant type: string * core_type list * Location.t.
struct constructor_decl {
  static constexpr bool kArenaOnly = true;
  interned name;
  list<core_type*> args;
  src_loc loc;
};
// A label of a record type: string * mutable_flag * core_type * Location.t.
struct label_decl {
  interned name;
  Asttypes::mutable_flag mut;
  core_type* ty;
  src_loc loc;
};

struct type_kind {
  static constexpr bool kArenaOnly = true;
  enum class Tag : uint8_t { Ptype_abstract, Ptype_variant, Ptype_record, Ptype_private };
  Tag tag = Tag::Ptype_abstract;
  list<constructor_decl> constructors;  // Ptype_variant
  list<label_decl> labels;              // Ptype_record
  Asttypes::private_flag priv = Asttypes::private_flag::Public;  // Ptype_variant, Ptype_record
};

// core_type * core_type * Location.t.
struct type_constraint {
  core_type* left;
  core_type* right;
  src_loc loc;
};

// A variance pair: (covariant, contravariant).
struct variance {
  bool co;
  bool contra;
};

struct type_declaration {
  static constexpr bool kArenaOnly = true;
  list<interned> ptype_params;
  list<type_constraint> ptype_cstrs;
  type_kind ptype_kind;
  core_type* ptype_manifest;  // nullptr when none
  list<variance> ptype_variance;
  src_loc ptype_loc;
};

using exception_declaration = list<core_type*>;

// string * type_declaration.
struct type_binding {
  interned name;
  type_declaration* decl;
};

// ---------------------------------------------------------------- class types

struct class_type_desc {
  enum class Tag : uint8_t { Pcty_constr, Pcty_signature, Pcty_fun };
  Tag tag;
};
struct Pcty_constr : class_type_desc {
  VIRLA_CTOR(class_type_desc, Pcty_constr)
  Lid lid;
  list<core_type*> args;
};
struct Pcty_signature : class_type_desc { VIRLA_CTOR(class_type_desc, Pcty_signature) class_signature sign; };
struct Pcty_fun : class_type_desc {
  VIRLA_CTOR(class_type_desc, Pcty_fun)
  label lbl;
  core_type* arg;
  class_type* res;
};

struct class_type {
  class_type_desc* pcty_desc;
  src_loc pcty_loc;
  const src_loc& node_loc() const { return pcty_loc; }
};

// The fields of class_type_field and class_field keep every argument of the
// constructor's tuple, unused ones left at their defaults.
struct class_type_field {
  enum class Tag : uint8_t { Pctf_inher, Pctf_val, Pctf_virt, Pctf_meth, Pctf_cstr };
  Tag tag;
  class_type* inher = nullptr;  // Pctf_inher
  interned name;             // Pctf_val, Pctf_virt, Pctf_meth
  Asttypes::mutable_flag mut = Asttypes::mutable_flag::Immutable;  // Pctf_val
  Asttypes::virtual_flag virt = Asttypes::virtual_flag::Concrete;  // Pctf_val
  Asttypes::private_flag priv = Asttypes::private_flag::Public;    // Pctf_virt, Pctf_meth
  core_type* ty = nullptr;      // Pctf_val, Pctf_virt, Pctf_meth; Pctf_cstr: left
  core_type* ty2 = nullptr;     // Pctf_cstr: right
  src_loc loc;              // all but Pctf_inher
};

// ---------------------------------------------------------------- class expressions

struct class_expr_desc {
  enum class Tag : uint8_t { Pcl_constr, Pcl_structure, Pcl_fun, Pcl_apply, Pcl_let, Pcl_constraint };
  Tag tag;
};
struct Pcl_constr : class_expr_desc {
  VIRLA_CTOR(class_expr_desc, Pcl_constr)
  Lid lid;
  list<core_type*> args;
};
struct Pcl_structure : class_expr_desc { VIRLA_CTOR(class_expr_desc, Pcl_structure) class_structure str; };
struct Pcl_fun : class_expr_desc {
  VIRLA_CTOR(class_expr_desc, Pcl_fun)
  label lbl;
  expression* default_val;  // nullptr when none
  pattern* pat;
  class_expr* body;
};
struct Pcl_apply : class_expr_desc {
  VIRLA_CTOR(class_expr_desc, Pcl_apply)
  class_expr* fn;
  list<label_arg> args;
};
struct Pcl_let : class_expr_desc {
  VIRLA_CTOR(class_expr_desc, Pcl_let)
  Asttypes::rec_flag rec;
  list<binding> bindings;
  class_expr* body;
};
struct Pcl_constraint : class_expr_desc {
  VIRLA_CTOR(class_expr_desc, Pcl_constraint)
  class_expr* expr;
  class_type* ty;
};

struct class_expr {
  class_expr_desc* pcl_desc;
  src_loc pcl_loc;
  const src_loc& node_loc() const { return pcl_loc; }
};

struct class_field {
  static constexpr bool kArenaOnly = true;
  enum class Tag : uint8_t { Pcf_inher, Pcf_valvirt, Pcf_val, Pcf_virt, Pcf_meth, Pcf_cstr, Pcf_let, Pcf_init };
  Tag tag;
  class_expr* inher = nullptr;             // Pcf_inher
  std::optional<interned> as_name;      // Pcf_inher
  interned name;                        // Pcf_valvirt, Pcf_val, Pcf_virt, Pcf_meth
  Asttypes::mutable_flag mut = Asttypes::mutable_flag::Immutable;  // Pcf_valvirt, Pcf_val
  Asttypes::private_flag priv = Asttypes::private_flag::Public;    // Pcf_virt, Pcf_meth
  core_type* ty = nullptr;       // Pcf_valvirt, Pcf_virt; Pcf_cstr: left
  core_type* ty2 = nullptr;      // Pcf_cstr: right
  expression* exp = nullptr;     // Pcf_val, Pcf_meth, Pcf_init
  Asttypes::rec_flag rec = Asttypes::rec_flag::Nonrecursive;  // Pcf_let
  list<binding> bindings; // Pcf_let
  src_loc loc;               // all but Pcf_inher and Pcf_init
};

template <class A>
struct class_infos {
  static constexpr bool kArenaOnly = true;
  Asttypes::virtual_flag pci_virt;
  list<interned> pci_params_names;  // pci_params: string list * Location.t
  src_loc pci_params_loc;
  interned pci_name;
  A* pci_expr;
  list<variance> pci_variance;
  src_loc pci_loc;
};
using class_description = class_infos<class_type>;
using class_type_declaration = class_infos<class_type>;
using class_declaration = class_infos<class_expr>;

// ---------------------------------------------------------------- module types

struct with_constraint {
  enum class Tag : uint8_t { Pwith_type, Pwith_module };
  Tag tag;
  type_declaration* decl = nullptr;  // Pwith_type
  Lid lid = nullptr;                 // Pwith_module
};
// Longident.t * with_constraint.
struct with_item {
  Lid lid;
  with_constraint cstr;
};

struct module_type_desc {
  enum class Tag : uint8_t { Pmty_ident, Pmty_signature, Pmty_functor, Pmty_with };
  Tag tag;
};
struct Pmty_ident : module_type_desc { VIRLA_CTOR(module_type_desc, Pmty_ident) Lid lid; };
struct Pmty_signature : module_type_desc { VIRLA_CTOR(module_type_desc, Pmty_signature) signature sg; };
struct Pmty_functor : module_type_desc {
  VIRLA_CTOR(module_type_desc, Pmty_functor)
  interned param;
  module_type* param_type;
  module_type* body;
};
struct Pmty_with : module_type_desc {
  VIRLA_CTOR(module_type_desc, Pmty_with)
  module_type* mty;
  list<with_item> constraints;
};

struct module_type {
  module_type_desc* pmty_desc;
  src_loc pmty_loc;
  const src_loc& node_loc() const { return pmty_loc; }
};

struct modtype_declaration {
  enum class Tag : uint8_t { Pmodtype_abstract, Pmodtype_manifest };
  Tag tag;
  module_type* mty = nullptr;  // Pmodtype_manifest
};

// string * module_type.
struct module_decl {
  interned name;
  module_type* mty;
};

struct signature_item_desc {
  enum class Tag : uint8_t {
    Psig_value, Psig_type, Psig_exception, Psig_module, Psig_recmodule, Psig_modtype,
    Psig_open, Psig_include, Psig_class, Psig_class_type,
  };
  Tag tag;
};
struct Psig_value : signature_item_desc {
  VIRLA_CTOR(signature_item_desc, Psig_value)
  interned name;
  value_description* val;
};
struct Psig_type : signature_item_desc { VIRLA_CTOR(signature_item_desc, Psig_type) list<type_binding> decls; };
struct Psig_exception : signature_item_desc {
  VIRLA_CTOR(signature_item_desc, Psig_exception)
  interned name;
  exception_declaration args;
};
struct Psig_module : signature_item_desc {
  VIRLA_CTOR(signature_item_desc, Psig_module)
  interned name;
  module_type* mty;
};
struct Psig_recmodule : signature_item_desc {
  VIRLA_CTOR(signature_item_desc, Psig_recmodule)
  list<module_decl> decls;
};
struct Psig_modtype : signature_item_desc {
  VIRLA_CTOR(signature_item_desc, Psig_modtype)
  interned name;
  modtype_declaration decl;
};
struct Psig_open : signature_item_desc { VIRLA_CTOR(signature_item_desc, Psig_open) Lid lid; };
struct Psig_include : signature_item_desc { VIRLA_CTOR(signature_item_desc, Psig_include) module_type* mty; };
struct Psig_class : signature_item_desc {
  VIRLA_CTOR(signature_item_desc, Psig_class)
  list<class_description*> decls;
};
struct Psig_class_type : signature_item_desc {
  VIRLA_CTOR(signature_item_desc, Psig_class_type)
  list<class_type_declaration*> decls;
};

struct signature_item {
  signature_item_desc* psig_desc;
  src_loc psig_loc;
  const src_loc& node_loc() const { return psig_loc; }
};

// ---------------------------------------------------------------- modules

struct module_expr_desc {
  enum class Tag : uint8_t { Pmod_ident, Pmod_structure, Pmod_functor, Pmod_apply, Pmod_constraint };
  Tag tag;
};
struct Pmod_ident : module_expr_desc { VIRLA_CTOR(module_expr_desc, Pmod_ident) Lid lid; };
struct Pmod_structure : module_expr_desc { VIRLA_CTOR(module_expr_desc, Pmod_structure) structure str; };
struct Pmod_functor : module_expr_desc {
  VIRLA_CTOR(module_expr_desc, Pmod_functor)
  interned param;
  module_type* param_type;
  module_expr* body;
};
struct Pmod_apply : module_expr_desc {
  VIRLA_CTOR(module_expr_desc, Pmod_apply)
  module_expr* fn;
  module_expr* arg;
};
struct Pmod_constraint : module_expr_desc {
  VIRLA_CTOR(module_expr_desc, Pmod_constraint)
  module_expr* mod;
  module_type* mty;
};

struct module_expr {
  module_expr_desc* pmod_desc;
  src_loc pmod_loc;
  const src_loc& node_loc() const { return pmod_loc; }
};

// string * module_type * module_expr.
struct rec_module_binding {
  interned name;
  module_type* mty;
  module_expr* mod;
};

struct structure_item_desc {
  enum class Tag : uint8_t {
    Pstr_eval, Pstr_value, Pstr_primitive, Pstr_genprimitive, Pstr_type, Pstr_exception,
    Pstr_exn_rebind, Pstr_module, Pstr_recmodule, Pstr_modtype, Pstr_open, Pstr_class,
    Pstr_class_type, Pstr_include,
  };
  Tag tag;
};
struct Pstr_eval : structure_item_desc { VIRLA_CTOR(structure_item_desc, Pstr_eval) expression* exp; };
struct Pstr_value : structure_item_desc {
  VIRLA_CTOR(structure_item_desc, Pstr_value)
  Asttypes::rec_flag rec;
  list<binding> bindings;
};
struct Pstr_primitive : structure_item_desc {
  VIRLA_CTOR(structure_item_desc, Pstr_primitive)
  interned name;
  value_description* val;
};
struct Pstr_genprimitive : structure_item_desc {
  VIRLA_CTOR(structure_item_desc, Pstr_genprimitive)
  interned name;
  core_type* ty;
  expression* exp;
};
struct Pstr_type : structure_item_desc { VIRLA_CTOR(structure_item_desc, Pstr_type) list<type_binding> decls; };
struct Pstr_exception : structure_item_desc {
  VIRLA_CTOR(structure_item_desc, Pstr_exception)
  interned name;
  exception_declaration args;
};
struct Pstr_exn_rebind : structure_item_desc {
  VIRLA_CTOR(structure_item_desc, Pstr_exn_rebind)
  interned name;
  Lid lid;
};
struct Pstr_module : structure_item_desc {
  VIRLA_CTOR(structure_item_desc, Pstr_module)
  interned name;
  module_expr* mod;
};
struct Pstr_recmodule : structure_item_desc {
  VIRLA_CTOR(structure_item_desc, Pstr_recmodule)
  list<rec_module_binding> bindings;
};
struct Pstr_modtype : structure_item_desc {
  VIRLA_CTOR(structure_item_desc, Pstr_modtype)
  interned name;
  module_type* mty;
};
struct Pstr_open : structure_item_desc { VIRLA_CTOR(structure_item_desc, Pstr_open) Lid lid; };
struct Pstr_class : structure_item_desc {
  VIRLA_CTOR(structure_item_desc, Pstr_class)
  list<class_declaration*> decls;
};
struct Pstr_class_type : structure_item_desc {
  VIRLA_CTOR(structure_item_desc, Pstr_class_type)
  list<class_type_declaration*> decls;
};
struct Pstr_include : structure_item_desc { VIRLA_CTOR(structure_item_desc, Pstr_include) module_expr* mod; };

struct structure_item {
  structure_item_desc* pstr_desc;
  src_loc pstr_loc;
  const src_loc& node_loc() const { return pstr_loc; }
};

#undef VIRLA_CTOR

// ---------------------------------------------------------------- toplevel

struct directive_argument {
  enum class Tag : uint8_t { Pdir_none, Pdir_string, Pdir_int, Pdir_ident, Pdir_bool };
  Tag tag = Tag::Pdir_none;
  interned str;   // Pdir_string
  int32_t num = 0;   // Pdir_int
  Lid lid = nullptr; // Pdir_ident
  bool flag = false; // Pdir_bool
};

struct toplevel_phrase {
  static constexpr bool kArenaOnly = true;
  enum class Tag : uint8_t { Ptop_def, Ptop_dir };
  Tag tag;
  structure def;              // Ptop_def
  interned dir_name;       // Ptop_dir
  directive_argument dir_arg; // Ptop_dir
};

}  // namespace Parsetree
