// Identifiers: a source name with a stamp that makes it unique within one
// compilation, and the persistent tables keyed by identifier name.
//
// Stamps: 0 marks a compilation unit (persistent identifier), -1 a hidden
// identifier, anything else comes from one counter that only grows (except
// through reset_stamp_counter, which lets every unit number its identifiers
// from the same point). Identifiers are shared objects; only the global flag
// changes, in place, so every holder sees it. A name never changes either:
// it is the process's one interned copy of its text (Asttypes::interned),
// which the syntax tree's names and every identifier of that name share.
//
// Tables (tbl<D>) map names to the identifiers bound to them and their data,
// persistently; they are described below.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/check.h"
#include "parsing/asttypes.h"
#include "typing/types/arena.h"
#include "utils/misc.h"

namespace Format {
class formatter;
}

namespace Ident {

inline constexpr int flag_global = 1;
inline constexpr int flag_predef_exn = 2;

namespace detail {
struct binding;
struct index_node;
}

struct t {
  int stamp;
  const std::string& name;  // the interned copy of the text, never freed
  int flags;
  std::uint32_t hash;  // hash_name(name), for the tables
  // The answer of the last table_find_same for this identifier: the serial
  // of the table asked (0: none yet) and the binding found there (nullptr:
  // none). A table never changes, so the answer stands for as long as the
  // table does; the type checker asks the same few tables for the same
  // identifiers (the types of its nodes' constructors) again and again.
  mutable std::uint32_t found_in = 0;
  mutable const detail::binding* found = nullptr;
};

// The hash of a name that identifier tables index by: four bytes a step (the
// last step overlapping the one before it when the length is no multiple of
// four; a name of one to three bytes is one step of its first, middle and
// last byte), then a final mix so that the high bits, which the index reads
// first, and the low bits, which the filter of recent bindings reads, depend
// on every byte. A step per word rather than per byte: every identifier made
// is hashed once.
namespace detail {
inline std::uint32_t word_at(const char* p) {
  std::uint32_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}
inline std::uint32_t hash_step(std::uint32_t h, std::uint32_t w) { return ((h << 5 | h >> 27) ^ w) * 0x9E3779B1u; }
}  // namespace detail

inline std::uint32_t hash_name(std::string_view s) {
  const char* p = s.data();
  const std::size_t n = s.size();
  std::uint32_t h = static_cast<std::uint32_t>(n) * 0x85EBCA6Bu;
  if (n >= 4) {
    for (std::size_t i = 0; i + 4 < n; i += 4) h = detail::hash_step(h, detail::word_at(p + i));
    h = detail::hash_step(h, detail::word_at(p + n - 4));
  } else if (n > 0) {
    const auto byte = [p](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(p[i])); };
    h = detail::hash_step(h, byte(0) | byte(n / 2) << 8 | byte(n - 1) << 16);
  }
  h ^= h >> 16;
  h *= 0x85EBCA6Bu;
  h ^= h >> 13;
  h *= 0xC2B2AE35u;
  h ^= h >> 16;
  return h;
}

// The index that folding a table's recent bindings made, by the table's
// serial (0: none). The local scopes opened on one table (the cases of a
// match, the functions of a group) each fold the same bindings when they
// pass the limit; the first fold serves the others. It is kept among the
// cells, which a fuzz target puts back before it releases the arena: the
// index is newer than the table it belongs to.
struct fold_memo {
  std::uint32_t serial = 0;
  const detail::index_node* index = nullptr;
};
inline constexpr std::size_t fold_memo_size = 256;  // a power of two

// The answer of a lookup by name that the recent bindings did not give: the
// binding found in the index IN (whose hash and name say which name it
// answers). An index never changes, and many tables share one (all those
// between two folds), so the same few names looked up in one scope (the
// predefined types, the operators of an opened unit) are found again at the
// cost of one comparison of their names. Kept among the cells for the same
// reason as the folds.
struct lookup_memo {
  const detail::index_node* in = nullptr;
  const detail::binding* found = nullptr;
};
inline constexpr std::size_t lookup_memo_size = 512;  // a power of two

// The module's cells, one instance (`cells`) for the process.
struct state {
  int counter = 0;    // the last stamp given
  int recorded = -1;  // the counter at the first reset_stamp_counter, -1 before it
  fold_memo folds[fold_memo_size] = {};  // by serial modulo the size
  lookup_memo lookups[lookup_memo_size] = {};  // by hash and index
  // The bindings of the fold running (a fold makes no other), empty
  // between folds: a lookup that needs one must not pay for an allocation.
  std::vector<const detail::binding*> fold_bindings;
};
extern state cells;

// Module start-up: counter 0, nothing recorded.
void init();

t* create_fresh(std::string_view name);
// As create_fresh, for a name interned already: no lookup of its text.
t* create_fresh_interned(Asttypes::interned name);
t* create_persistent(std::string_view name);
t* create_predef_exn(std::string_view name);
t* with_fresh_stamp(const t* id);
inline const std::string& get_name(const t* id) { return id->name; }
inline int get_stamp(const t* id) { return id->stamp; }
t* create_with_stamp(std::string_view name, int stamp);
std::string name_with_stamp(const t* id);
std::string toplevel_name_with_stamp(const t* id);
inline bool is_persistent(const t* id) { return id->stamp == 0; }
inline bool equal_name(const t* a, const t* b) { return a->name == b->name; }
inline bool equal(const t* a, const t* b) {
  return a == b || (a->stamp == b->stamp && a->flags == b->flags && a->name == b->name);
}
t* hidden_copy(const t* id);
inline void set_global(t* id) { id->flags |= flag_global; }
inline bool is_global(const t* id) { return (id->flags & flag_global) != 0; }
inline bool is_predef_exn(const t* id) { return (id->flags & flag_predef_exn) != 0; }
inline int stamp_as_time(const t* id) { return id->stamp; }
int stamp_counter();
void raise_stamp_counter(int stamp);
void reset_stamp_counter();
// The printed form: "x!" (persistent), "x#" (hidden), "x/12" or "x/12g".
std::string to_string(const t* id);
void print(Format::formatter& ppf, const t* id);

// Structural order on identifiers (stamp, then name, then flags): the key
// order of maps keyed by identifiers compared structurally.
struct structural_less {
  bool operator()(const t* a, const t* b) const {
    if (a->stamp != b->stamp) return a->stamp < b->stamp;
    int c = a->name.compare(b->name);
    if (c != 0) return c < 0;
    return a->flags < b->flags;
  }
};

// ---------------------------------------------------------------------------
// Identifier tables.
//
// A table maps names to bindings, the newest binding of a name hiding the
// older ones, which stay reachable for find_same. Tables are persistent: a
// table is a pointer to its newest binding and adding makes one new
// binding on top, leaving every older table as it was.
//
// A table's bindings, newest first, fall into windows of a small number of
// bindings each (the newest window may be shorter), and below the windows
// sits a hashed index of the older ones (two tries on the names' hashes,
// see ident.cpp). A lookup compares the hashes of the bindings of the
// newest window, then descends the index of the table below that window,
// unless the memo of lookups has the index's answer; a one-word filter of
// the window's hashes lets most lookups of older names skip it. Adding only
// links a binding, until it would pass the end of a window; that binding
// then starts a new window, on an index of the table below it when one is
// at hand (the memo of folds has it, or lookups have been reaching through
// these windows, so that folding now is worth it) and otherwise on that
// table itself, unfolded. The index of a table that closes a window is
// made when a lookup first needs it, by one fold of every window down to
// an index, and kept in the memo of folds: a fold copies only the nodes of
// the small trie its bindings reach (older tables share the rest) and serves
// every table extended from that table while it stays in the memo. A table
// that nothing looks into past its newest window folds nothing. A binding
// costs one allocation and no name comparisons but the hashes'.
//
// Every binding has a serial number of its own, which names the table it
// tops for the identifiers' memo of find_same (a serial, not an address: a
// fuzz target releases tables and makes new ones at the same addresses).
// Serials count up from 1; should they ever run out, new tables get 0 and
// are no longer memorised.

namespace detail {

struct index_node;

struct binding {
  t* ident;
  std::uint32_t hash;        // hash_name of the identifier's name
  std::uint32_t serial;      // this table's number, 0 when serials ran out
  const binding* below;      // the table this binding was added to
  std::uintptr_t base;       // the table below this binding's window: its index, or the table itself
  int recent;                // bindings of this one's window from this one down
  std::uint32_t recent_bits; // recent_bit of the hashes of the bindings of this one's window
};

// A one-bit summary of a hash for the filter of recent bindings: a name
// whose bit is clear in a binding's recent_bits is not among its recent
// bindings, and the lookup goes straight to the index.
inline std::uint32_t recent_bit(std::uint32_t hash) { return 1u << (hash & 31); }

// How a lookup tells that a binding is one of the name asked for: by any
// name (plain_name), or by the interned copy of a text (Asttypes::interned),
// which is an identifier's name exactly when it is the same copy, as every
// identifier's name is interned too: a comparison of addresses, which reads
// nothing but the identifier.
struct plain_name {
  using key = std::string_view;
  static bool binds(const binding* b, std::string_view name, std::uint32_t hash);
};
struct interned_name {
  using key = const std::string*;
  static bool binds(const binding* b, const std::string* text, std::uint32_t hash) {
    return b->hash == hash && &b->ident->name == text;
  }
};

// A window's base (see push_binding) is a table, not an index, when its low
// bit is set; the index of such a table is folded when first needed.
inline bool base_is_table(std::uintptr_t base) { return (base & 1) != 0; }
const index_node* index_below_unfolded_window(const binding* table);
inline const index_node* index_below_window(const binding* table) {
  if (base_is_table(table->base)) return index_below_unfolded_window(table);
  return reinterpret_cast<const index_node*>(table->base);
}

// The index's answer for NAME, which the memo slot M then keeps.
template <class Name>
const binding* index_find_and_memorise(lookup_memo& m, const index_node* n, typename Name::key name,
                                       std::uint32_t hash);

// The newest binding of NAME (whose hash_name is HASH) in TABLE, or nullptr:
// the recent bindings, then the memo of lookups in the index below them,
// then that index. Inline up to the memo, where most lookups end (the type
// checker's lookups of source names call it in their own frame): the walk
// of the index and the folds are out of line.
template <class Name>
inline const binding* find_newest(typename Name::key name, std::uint32_t hash, const binding* table) {
  if (!table) return nullptr;
  // Each binding's filter covers it and the ones below it in its window, so
  // the walk stops at the first whose filter lacks the name's bit.
  const std::uint32_t bit = recent_bit(hash);
  const binding* b = table;
  for (int n = table->recent; n > 0 && (b->recent_bits & bit); --n, b = b->below)
    if (Name::binds(b, name, hash)) return b;
  const index_node* index = index_below_window(table);
  if (!index) return nullptr;
  std::uintptr_t key = hash ^ (reinterpret_cast<std::uintptr_t>(index) >> 4);
  lookup_memo& m = cells.lookups[key & (lookup_memo_size - 1)];
  if (m.in == index && Name::binds(m.found, name, hash)) return m.found;
  return index_find_and_memorise<Name>(m, index, name, hash);
}

const binding* find_binding(std::string_view name, std::uint32_t hash, const binding* table);
inline const binding* find_binding_interned(Asttypes::interned name, std::uint32_t hash, const binding* table) {
  return find_newest<interned_name>(&name.str(), hash, table);
}
// The binding of exactly ID in TABLE (the newest binding of its name with
// its stamp), or nullptr; the identifier's memo answers a repeated question.
const binding* find_same_slow(const t* id, const binding* table);
inline const binding* find_same(const t* id, const binding* table) {
  if (table && id->found_in == table->serial && table->serial != 0) return id->found;
  return find_same_slow(id, table);
}
// Puts the fresh binding B on top of TABLE: its links, and a new index when
// the recent bindings are due to be folded.
void push_binding(binding* b, const binding* table);
// The newest identifier of every name in TABLE, in ascending order of the
// names (std::string's order: bytes as unsigned, then length).
std::vector<t*> keys_by_name(const binding* table);

}  // namespace detail

template <class D>
struct tbl_data : detail::binding {
  D data;
};

// A table is a pointer to its newest binding; nullptr is the empty table.
template <class D>
using tbl = const tbl_data<D>*;

template <class D>
inline tbl<D> empty_table() {
  return nullptr;
}

template <class D>
tbl<D> table_add(t* id, const D& data, tbl<D> table) {
  // Initialised in place: a temporary would be copied, data and all.
  void* p = Arena::allocate(sizeof(tbl_data<D>), alignof(tbl_data<D>));
  auto* b = new (p) tbl_data<D>{{id, id->hash, 0, nullptr, 0, 0, 0}, data};
  detail::push_binding(b, table);
  return b;
}

// Pointer to the newest binding of NAME, or nullptr.
template <class D>
const tbl_data<D>* table_find_name_opt(std::string_view name, tbl<D> table) {
  return static_cast<const tbl_data<D>*>(detail::find_binding(name, hash_name(name), table));
}

template <class D>
const D& table_find_name(std::string_view name, tbl<D> table) {
  const tbl_data<D>* d = table_find_name_opt<D>(name, table);
  if (!d) throw Not_found();
  return d->data;
}

// Pointer to the data bound to exactly this identifier (the newest binding
// of its name with its stamp), or nullptr.
template <class D>
const D* table_find_same_opt(const t* id, tbl<D> table) {
  const detail::binding* b = detail::find_same(id, table);
  return b ? &static_cast<const tbl_data<D>*>(b)->data : nullptr;
}

template <class D>
const D& table_find_same(const t* id, tbl<D> table) {
  const D* r = table_find_same_opt<D>(id, table);
  if (!r) throw Not_found();
  return *r;
}

// The identifiers a lookup by name can find in TABLE, the newest of each
// name, in ascending order of their names (std::string's order). The order
// depends only on the names bound, never on the order of the bindings nor
// on the table's layout.
template <class D>
std::vector<t*> table_keys(tbl<D> table) {
  return detail::keys_by_name(table);
}

}  // namespace Ident
