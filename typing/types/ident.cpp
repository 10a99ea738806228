// Identifiers and their tables (see ident.h). An identifier is one
// allocation naming the interned copy of its text; a table is a chain of bindings,
// newest first, over a hashed index of the older ones that folding builds
// lazily (the index section below). Lookups memorise their answers in the
// identifiers and in the module's cells; table_keys sorts the newest
// binding of each name by name.
//
// How it works. Adding to a table allocates one binding that points to the
// table below; bindings fall into windows of sixteen, each remembering its
// base and a one-word filter of its names' hashes. A lookup scans the newest
// window by hash, then asks the memo of lookups, then the base's index: two
// hash tries (a small trie of recent names over a large one of older names,
// merged when the small one passes a fraction of the large one), each slot
// holding the newest binding of its name. Folding a window into an index
// copies only the trie nodes on the paths of its names, so every older
// table keeps its own index unchanged and tables extended from one another
// share the rest. The module's cells memorise folds by table serial and the
// index's answers by name hash and index, in fixed-size slots: a slot lost
// to another entry only costs a fold or a descent again.
#include "typing/types/ident.h"

#include <algorithm>

#include "utils/format.h"

namespace Ident {

state cells;

namespace {

// Initialised in place, like the tables' bindings; inline in each
// constructor, so that making an identifier is one call. The name is the
// interned copy of its text: a unit names the same texts again and again
// (and its syntax tree holds them already), so an identifier carries no
// text of its own.
[[gnu::always_inline]] inline t* make(const std::string& text, int stamp, int flags, std::uint32_t hash) {
  return new (Arena::allocate(sizeof(t), alignof(t))) t{stamp, text, flags, hash};
}
[[gnu::always_inline]] inline t* make(std::string_view name, int stamp, int flags) {
  return make(Asttypes::interned(name).str(), stamp, flags, hash_name(name));
}

// A copy of ID under another stamp shares its name and keeps its hash.
t* copy(const t* id, int stamp) {
  void* p = Arena::allocate(sizeof(t), alignof(t));
  return new (p) t{stamp, id->name, id->flags, id->hash};
}
}  // namespace

void init() { cells = state{}; }

t* create_fresh(std::string_view name) { return make(name, ++cells.counter, 0); }
t* create_fresh_interned(Asttypes::interned name) {
  return make(name.str(), ++cells.counter, 0, hash_name(name));
}
t* create_persistent(std::string_view name) { return make(name, 0, flag_global); }
t* create_predef_exn(std::string_view name) { return make(name, ++cells.counter, flag_predef_exn); }
t* with_fresh_stamp(const t* id) { return copy(id, ++cells.counter); }
t* create_with_stamp(std::string_view name, int stamp) { return make(name, stamp, 0); }
std::string name_with_stamp(const t* id) { return id->name + "_" + std::to_string(id->stamp); }
std::string toplevel_name_with_stamp(const t* id) {
  return id->name + "/" + std::to_string(id->stamp);
}
t* hidden_copy(const t* id) { return copy(id, -1); }
int stamp_counter() { return cells.counter; }
void raise_stamp_counter(int stamp) {
  if (stamp > cells.counter) cells.counter = stamp;
}

void reset_stamp_counter() {
  if (cells.recorded < 0)
    cells.recorded = cells.counter;
  else
    cells.counter = cells.recorded;
}

std::string to_string(const t* id) {
  if (id->stamp == 0) return id->name + "!";
  if (id->stamp == -1) return id->name + "#";
  return id->name + "/" + std::to_string(id->stamp) + (is_global(id) ? "g" : "");
}

// ---------------------------------------------------------------------------
// The tables' hashed index.
//
// An index is two tries on the names' hashes: a small one of the names
// folded lately over a large one of the older names, each holding the
// newest binding of its names. A fold adds a window's bindings to the
// small trie only, copying the few nodes of it that they reach; the small
// trie is merged into the large one when it grows past a fraction of it
// (geometric sizes), in one pass that copies each large node it reaches
// once. Folding each window straight into a trie of tens of thousands of
// names would copy about three nodes a binding, most of them out of cache;
// this way a fold copies nodes of a trie that stays in cache, and a large
// node is copied once for a whole batch of names. A lookup asks the small trie, then the
// large one: a name of the small trie is the newer.
//
// A trie node has one slot per chunk of hash bits present below it (the
// bitmap says which, the slots follow the node in ascending chunk order).
// A slot holds either the newest binding of one name (its low bit clear) or
// a child node (low bit set). Six levels read the hash's top 30 bits, from
// the top; names that agree on all of them share a bucket: a node of the
// seventh level, whose slots are all bindings, searched one by one.

namespace detail {

struct trie_node {
  std::uint32_t bitmap;  // level < 6: the chunks present; buckets: 0
  std::uint32_t count;   // slots
  const std::uintptr_t* slots() const { return reinterpret_cast<const std::uintptr_t*>(this + 1); }
  std::uintptr_t* slots() { return reinterpret_cast<std::uintptr_t*>(this + 1); }
};

// An index: its two tries.
struct index_node {
  const trie_node* recent;     // the names folded since the last merge, or nullptr
  const trie_node* older;      // the other names, or nullptr
  std::uint32_t recent_names;  // at least the number of names in `recent`
  std::uint32_t older_names;   // likewise for `older`
};

}  // namespace detail

namespace {

using detail::binding;
using detail::trie_node;
using detail::index_node;
using detail::base_is_table;

// The bindings of a window. A fold copies the index nodes on the paths to
// the folded names, a lookup compares the hashes of the newest window's
// bindings first: sixteen balanced the two best on the typing
// benchmarks, where a table gets about as many bindings as lookups (eight
// and thirty-two both cost more, as did folding small tables sooner).
constexpr int recent_limit = 16;

// The serial of the next table; 0 once the serials have run out. It lives
// outside the module's cells on purpose: a test that puts the cells back
// must not hand out a serial twice.
std::uint32_t last_serial = 0;
std::uint32_t next_serial() {
  if (last_serial == UINT32_MAX) return 0;
  return ++last_serial;
}

constexpr int bucket_level = 6;
constexpr int chunk_bits = 5;

int chunk(std::uint32_t hash, int level) { return (hash >> (32 - chunk_bits * (level + 1))) & 31; }

// Population count without the instruction (the build targets i686).
int popcount(std::uint32_t x) {
  x = x - ((x >> 1) & 0x55555555u);
  x = (x & 0x33333333u) + ((x >> 2) & 0x33333333u);
  x = (x + (x >> 4)) & 0x0f0f0f0fu;
  return static_cast<int>((x * 0x01010101u) >> 24);
}

bool is_child(std::uintptr_t slot) { return (slot & 1) != 0; }
const trie_node* child_of(std::uintptr_t slot) { return reinterpret_cast<const trie_node*>(slot & ~std::uintptr_t(1)); }
const binding* binding_of(std::uintptr_t slot) { return reinterpret_cast<const binding*>(slot); }
std::uintptr_t child_slot(const trie_node* n) { return reinterpret_cast<std::uintptr_t>(n) | 1; }
std::uintptr_t binding_slot(const binding* b) {
  VIRLA_CHECK((reinterpret_cast<std::uintptr_t>(b) & 1) == 0, "Ident.binding_slot: a binding at an odd address");
  return reinterpret_cast<std::uintptr_t>(b);
}

bool names_equal(const std::string& a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < b.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

bool binds(const binding* b, std::string_view name, std::uint32_t hash) {
  return b->hash == hash && names_equal(b->ident->name, name);
}

template <class Name>
const binding* trie_find(const trie_node* n, typename Name::key name, std::uint32_t hash) {
  if (!n) return nullptr;
  for (int level = 0; level < bucket_level; ++level) {
    std::uint32_t bit = 1u << chunk(hash, level);
    if (!(n->bitmap & bit)) return nullptr;
    std::uintptr_t slot = n->slots()[popcount(n->bitmap & (bit - 1))];
    if (!is_child(slot)) return Name::binds(binding_of(slot), name, hash) ? binding_of(slot) : nullptr;
    n = child_of(slot);
  }
  for (std::uint32_t i = 0; i < n->count; ++i)
    if (Name::binds(binding_of(n->slots()[i]), name, hash)) return binding_of(n->slots()[i]);
  return nullptr;
}

template <class Name>
const binding* index_find(const index_node* x, typename Name::key name, std::uint32_t hash) {
  if (const binding* b = trie_find<Name>(x->recent, name, hash)) return b;
  return trie_find<Name>(x->older, name, hash);
}

trie_node* new_node(std::uint32_t bitmap, std::uint32_t count) {
  void* p = Arena::allocate(sizeof(trie_node) + count * sizeof(std::uintptr_t), alignof(trie_node));
  return new (p) trie_node{bitmap, count};
}

// Bindings to fold, sorted by hash: within a node's subtree they agree on
// the chunks above it, so each chunk's bindings are a contiguous run.
struct run {
  const binding* const* first;
  const binding* const* last;
  std::size_t size() const { return static_cast<std::size_t>(last - first); }
};

bool run_binds_name_of(run r, const binding* old) {
  for (const binding* const* p = r.first; p != r.last; ++p)
    if (binds(*p, old->ident->name, old->hash)) return true;
  return false;
}

const trie_node* merge(const trie_node* old, int level, run news);
std::uintptr_t merge_slot(std::uintptr_t old, int level, run news);
std::uintptr_t insert_slot(std::uintptr_t old, int level, const binding* b);

// A bucket: the old bindings whose names are not bound again, then the new.
const trie_node* merge_bucket(const trie_node* old, run news) {
  std::vector<std::uintptr_t> slots;
  if (old)
    for (std::uint32_t i = 0; i < old->count; ++i)
      if (!run_binds_name_of(news, binding_of(old->slots()[i]))) slots.push_back(old->slots()[i]);
  for (const binding* const* p = news.first; p != news.last; ++p) slots.push_back(binding_slot(*p));
  trie_node* n = new_node(0, static_cast<std::uint32_t>(slots.size()));
  std::copy(slots.begin(), slots.end(), n->slots());
  return n;
}

// OLD with the one binding B, which falls under it: the most frequent merge,
// as the bindings of a fold part ways below the first level or two.
const trie_node* insert_one(const trie_node* old, int level, const binding* b) {
  if (level == bucket_level) return merge_bucket(old, run{&b, &b + 1});
  std::uint32_t bit = 1u << chunk(b->hash, level);
  std::uint32_t count = old->count;
  int at = popcount(old->bitmap & (bit - 1));
  const std::uintptr_t* from = old->slots();
  if (old->bitmap & bit) {
    trie_node* n = new_node(old->bitmap, count);
    std::copy(from, from + count, n->slots());
    n->slots()[at] = insert_slot(from[at], level + 1, b);
    return n;
  }
  trie_node* n = new_node(old->bitmap | bit, count + 1);
  std::uintptr_t* to = std::copy(from, from + at, n->slots());
  *to = binding_slot(b);
  std::copy(from + at, from + count, to + 1);
  return n;
}

// The node at LEVEL of two bindings of different names, OLDER and NEWER,
// whose hashes agree on the chunks above it: one slot each where their
// chunks part, a chain of one-slot nodes down to there, or a bucket. Slots
// and buckets keep the order of the hashes, the older binding first among
// equal hashes, as merge does.
const trie_node* two_slot_node(std::uint32_t bitmap, const binding* first, const binding* second) {
  trie_node* n = new_node(bitmap, 2);
  n->slots()[0] = binding_slot(first);
  n->slots()[1] = binding_slot(second);
  return n;
}

const trie_node* pair_node(const binding* older, const binding* newer, int level) {
  const binding* first = older->hash <= newer->hash ? older : newer;
  const binding* second = first == older ? newer : older;
  if (level == bucket_level) return two_slot_node(0, first, second);
  int a = chunk(first->hash, level), b = chunk(second->hash, level);
  if (a != b) return two_slot_node((1u << a) | (1u << b), first, second);
  trie_node* n = new_node(1u << a, 1);
  n->slots()[0] = child_slot(pair_node(older, newer, level + 1));
  return n;
}

// The slot of one chunk, OLD (0 for none), with the one new binding B,
// whose node, where one is needed, is at LEVEL: the path of most bindings
// of a fold, which part ways below the first level or two.
std::uintptr_t insert_slot(std::uintptr_t old, int level, const binding* b) {
  if (!old) return binding_slot(b);
  if (is_child(old)) return child_slot(insert_one(child_of(old), level, b));
  const binding* leaf = binding_of(old);
  if (binds(leaf, b->ident->name, b->hash)) return binding_slot(b);
  return child_slot(pair_node(leaf, b, level));
}

// The slot of one chunk: the old slot (0 for none) with the chunk's run of
// new bindings, whose node, where one is needed, is at LEVEL.
std::uintptr_t merge_slot(std::uintptr_t old, int level, run news) {
  if (news.size() == 0) return old;
  if (news.size() == 1) return insert_slot(old, level, *news.first);
  if (old && is_child(old)) return child_slot(merge(child_of(old), level, news));
  const binding* leaf = old ? binding_of(old) : nullptr;
  if (leaf && run_binds_name_of(news, leaf)) leaf = nullptr;
  if (!leaf) return child_slot(merge(nullptr, level, news));
  // The old binding joins the run in hash order; below this there is no
  // old node, so a run grows by one at most once.
  // A fold of many windows can bring longer runs than the buffer holds.
  const binding* buffer[2 * recent_limit + 1];
  std::vector<const binding*> more;
  const binding** all = buffer;
  if (news.size() >= std::size(buffer)) {
    more.resize(news.size() + 1);
    all = more.data();
  }
  std::size_t n = 0;
  const binding* const* p = news.first;
  for (; p != news.last && (*p)->hash < leaf->hash; ++p) all[n++] = *p;
  all[n++] = leaf;
  for (; p != news.last; ++p) all[n++] = *p;
  return child_slot(merge(nullptr, level, run{all, all + n}));
}

// The slots of OLD (none when it is nullptr) spread out to the chunks BITS,
// a superset of OLD's: the chunks OLD lacks get empty slots.
void spread_slots(const trie_node* old, std::uint32_t bits, std::uintptr_t* to) {
  std::uint32_t old_bits = old ? old->bitmap : 0;
  const std::uintptr_t* from = old ? old->slots() : nullptr;
  if (bits == old_bits) {
    std::copy(from, from + old->count, to);
    return;
  }
  for (std::uint32_t rest = bits; rest; rest &= rest - 1)
    *to++ = (old_bits & rest & -rest) ? *from++ : 0;
}

// OLD with the new bindings, which all fall under it: a copy of the node
// whose slots the runs of new bindings reach are merged one level down.
const trie_node* merge(const trie_node* old, int level, run news) {
  if (level == bucket_level) return merge_bucket(old, news);
  std::uint32_t old_bits = old ? old->bitmap : 0, bits = old_bits;
  for (const binding* const* p = news.first; p != news.last; ++p) bits |= 1u << chunk((*p)->hash, level);
  trie_node* n = new_node(bits, static_cast<std::uint32_t>(popcount(bits)));
  spread_slots(old, bits, n->slots());
  for (const binding* const* p = news.first; p != news.last;) {
    int c = chunk((*p)->hash, level);
    const binding* const* q = p + 1;
    while (q != news.last && chunk((*q)->hash, level) == c) ++q;
    std::uintptr_t& slot = n->slots()[popcount(bits & ((1u << c) - 1))];
    slot = merge_slot(slot, level + 1, run{p, q});
    p = q;
  }
  return n;
}

// Sorts the bindings of a fold by hash, keeping the order of equal hashes:
// an insertion sort for a window or two, which needs no buffer.
void sort_by_hash(std::vector<const binding*>& all) {
  if (all.size() > 2 * recent_limit) {
    std::stable_sort(all.begin(), all.end(), [](const binding* a, const binding* b) { return a->hash < b->hash; });
    return;
  }
  for (std::size_t i = 1; i < all.size(); ++i) {
    const binding* x = all[i];
    std::size_t j = i;
    for (; j > 0 && all[j - 1]->hash > x->hash; --j) all[j] = all[j - 1];
    all[j] = x;
  }
}

// The bindings ALL, newest first, sorted by hash (the newest first among
// equal hashes), each name once: how many are kept at the front.
std::size_t sort_newest_per_name(std::vector<const binding*>& all) {
  sort_by_hash(all);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    bool newer_seen = false;
    for (std::size_t j = kept; j > 0 && all[j - 1]->hash == all[i]->hash; --j)
      newer_seen = newer_seen || names_equal(all[j - 1]->ident->name, all[i]->ident->name);
    if (!newer_seen) all[kept++] = all[i];
  }
  return kept;
}

// Whether the bucket N holds a binding of B's name.
bool bucket_binds_name_of(const trie_node* n, const binding* b) {
  for (std::uint32_t i = 0; i < n->count; ++i)
    if (binds(binding_of(n->slots()[i]), b->ident->name, b->hash)) return true;
  return false;
}

// The bucket OLDER with the bindings of the newer bucket NEWER.
const trie_node* merge_buckets(const trie_node* older, const trie_node* newer) {
  std::vector<const binding*> news;
  for (std::uint32_t i = 0; i < newer->count; ++i) news.push_back(binding_of(newer->slots()[i]));
  return merge_bucket(older, run{news.data(), news.data() + news.size()});
}

// Whether the slot SLOT, whose node is at LEVEL, holds a binding of B's name.
bool slot_binds_name_of(std::uintptr_t slot, int level, const binding* b) {
  for (; is_child(slot); ++level) {
    const trie_node* n = child_of(slot);
    if (level == bucket_level) return bucket_binds_name_of(n, b);
    std::uint32_t bit = 1u << chunk(b->hash, level);
    if (!(n->bitmap & bit)) return false;
    slot = n->slots()[popcount(n->bitmap & (bit - 1))];
  }
  return binds(binding_of(slot), b->ident->name, b->hash);
}

const trie_node* merge_nodes(const trie_node* older, const trie_node* newer, int level);

// The slot of one chunk in the merge of two tries: OLDER's and NEWER's
// slots (0 for none), whose nodes are at LEVEL; NEWER's names win. A slot
// that only one trie has is shared as it is: a merge copies the nodes of
// the older trie on the paths to the newer trie's names, each once.
std::uintptr_t merge_trie_slots(std::uintptr_t older, std::uintptr_t newer, int level) {
  if (!older) return newer;
  if (!newer) return older;
  if (!is_child(newer)) return insert_slot(older, level, binding_of(newer));
  if (is_child(older)) return child_slot(merge_nodes(child_of(older), child_of(newer), level));
  const binding* leaf = binding_of(older);
  if (slot_binds_name_of(newer, level, leaf)) return newer;
  return child_slot(insert_one(child_of(newer), level, leaf));
}

const trie_node* merge_nodes(const trie_node* older, const trie_node* newer, int level) {
  if (level == bucket_level) return merge_buckets(older, newer);
  // The older node's slots are copied whole, then the newer node's chunks
  // merged in: the older node is the larger, often full.
  std::uint32_t bits = older->bitmap | newer->bitmap;
  trie_node* n = new_node(bits, static_cast<std::uint32_t>(popcount(bits)));
  spread_slots(older, bits, n->slots());
  const std::uintptr_t* from_newer = newer->slots();
  for (std::uint32_t rest = newer->bitmap; rest; rest &= rest - 1) {
    std::uintptr_t& slot = n->slots()[popcount(bits & ((rest & -rest) - 1))];
    slot = merge_trie_slots(slot, *from_newer++, level + 1);
  }
  return n;
}

// The trie OLDER with the names of the newer trie NEWER, which win.
const trie_node* merge_tries(const trie_node* older, const trie_node* newer) {
  if (!older) return newer;
  if (!newer) return older;
  return merge_nodes(older, newer, 0);
}

// The small trie is merged into the large one once it holds a thousand
// names, or a thirty-second of the large one's once that is more: a fold
// then copies a root and a few nodes of a trie that stays in cache, and a
// merge copies each large node on the paths to a thousand names once. On
// the typing benchmarks this made 40% fewer bytes of trie nodes than
// folding into one trie; from 512 to 2048 names made about the same, 128
// and 64 more (each merge copies the large trie's upper nodes).
constexpr std::uint32_t recent_names_min = 1024;
constexpr std::uint32_t older_to_recent_ratio = 32;

bool recent_is_due_to_merge(std::uint32_t recent_names, std::uint32_t older_names) {
  return recent_names >= std::max(recent_names_min, older_names / older_to_recent_ratio);
}

index_node* new_index(const trie_node* recent, const trie_node* older, std::uint32_t recent_names,
                      std::uint32_t older_names) {
  void* p = Arena::allocate(sizeof(index_node), alignof(index_node));
  return new (p) index_node{recent, older, recent_names, older_names};
}

// BASE (nullptr: empty) with the bindings ALL, newest first, in it.
const index_node* fold(const index_node* base, std::vector<const binding*>& all) {
  std::size_t kept = sort_newest_per_name(all);
  const trie_node* recent = merge(base ? base->recent : nullptr, 0, run{all.data(), all.data() + kept});
  std::uint32_t recent_names = (base ? base->recent_names : 0) + static_cast<std::uint32_t>(kept);
  const trie_node* older = base ? base->older : nullptr;
  std::uint32_t older_names = base ? base->older_names : 0;
  if (!recent_is_due_to_merge(recent_names, older_names)) return new_index(recent, older, recent_names, older_names);
  return new_index(nullptr, merge_tries(older, recent), 0, older_names + recent_names);
}

// A window's base: the index of the table below the window (low bit clear),
// or that table itself (low bit set), a table that closes a window and was
// not folded when the window began.
const binding* table_of(std::uintptr_t base) { return reinterpret_cast<const binding*>(base & ~std::uintptr_t(1)); }
const index_node* index_of(std::uintptr_t base) { return reinterpret_cast<const index_node*>(base); }
std::uintptr_t table_base(const binding* table) { return reinterpret_cast<std::uintptr_t>(table) | 1; }
std::uintptr_t index_base(const index_node* n) { return reinterpret_cast<std::uintptr_t>(n); }

bool closes_window(const binding* b) { return b->recent == recent_limit; }

// The memo's index of the whole table TABLE, or nullptr.
const index_node* memorised_fold(const binding* table) {
  if (table->serial == 0) return nullptr;
  const fold_memo& m = cells.folds[table->serial & (fold_memo_size - 1)];
  return m.serial == table->serial ? m.index : nullptr;
}

void memorise_fold(const binding* table, const index_node* index) {
  if (table->serial != 0) cells.folds[table->serial & (fold_memo_size - 1)] = fold_memo{table->serial, index};
}

// The index of the whole table TABLE, which closes a window and whose index
// the memo lacks: one fold of the windows from TABLE's down to the first
// whose base is an index or a table in the memo, which the memo then keeps.
// Out of line, as few lookups need it.
[[gnu::noinline]] const index_node* fold_whole(const binding* table) {
  std::vector<const binding*>& all = cells.fold_bindings;
  all.clear();
  const index_node* base = nullptr;
  for (const binding* d = table;;) {
    std::uintptr_t below = d->base;
    for (int i = 0; i < recent_limit; ++i, d = d->below) all.push_back(d);
    if (!base_is_table(below)) {
      base = index_of(below);
      break;
    }
    VIRLA_CHECK(d == table_of(below), "Ident.fold_whole: a window that does not end at its base");
    if ((base = memorised_fold(d))) break;
  }
  const index_node* index = fold(base, all);
  memorise_fold(table, index);
  return index;
}

// The index of the whole table TABLE, which closes a window: the memo's, or
// a fold's.
const index_node* whole_index(const binding* table) {
  if (const index_node* done = memorised_fold(table)) return done;
  return fold_whole(table);
}

// The index on which a binding pushed on TABLE, which closes a window,
// starts a new chain of windows, where one is at hand: the memo's, or
// TABLE's fold when lookups have reached through the window below TABLE's
// (its table's fold is in the memo). Otherwise the binding opens a window
// on TABLE itself, unfolded, so that a table nothing looks into past its
// newest bindings (the labels of an interface, say) never folds, and one
// that is looked into folds once a window, as folding at every push did:
// the first lookup past a window folds the window below it, and the push
// that closes the window folds it onto that.
const index_node* index_to_start_on(const binding* table) {
  if (const index_node* done = memorised_fold(table)) return done;
  if (!base_is_table(table->base) || !memorised_fold(table_of(table->base))) return nullptr;
  return whole_index(table);
}

}  // namespace

namespace detail {

bool plain_name::binds(const binding* b, std::string_view name, std::uint32_t hash) {
  return Ident::binds(b, name, hash);
}

const binding* find_binding(std::string_view name, std::uint32_t hash, const binding* table) {
  return find_newest<plain_name>(name, hash, table);
}

const index_node* index_below_unfolded_window(const binding* table) { return whole_index(table_of(table->base)); }

template <class Name>
const binding* index_find_and_memorise(lookup_memo& m, const index_node* n, typename Name::key name, std::uint32_t hash) {
  const binding* found = index_find<Name>(n, name, hash);
  if (found) m = lookup_memo{n, found};
  return found;
}
template const binding* index_find_and_memorise<plain_name>(lookup_memo&, const index_node*, std::string_view,
                                                            std::uint32_t);
template const binding* index_find_and_memorise<interned_name>(lookup_memo&, const index_node*, const std::string*,
                                                               std::uint32_t);

// Older bindings of the same name are found again below the newer one: a
// shadowed identifier is rarely asked for, and its answer is memorised.
const binding* find_same_slow(const t* id, const binding* table) {
  const binding* b = find_newest<interned_name>(&id->name, id->hash, table);
  while (b && b->ident->stamp != id->stamp) b = find_newest<interned_name>(&id->name, id->hash, b->below);
  if (table) {
    id->found_in = table->serial;
    id->found = b;
  }
  return b;
}

void push_binding(binding* b, const binding* table) {
  VIRLA_CHECK(b->hash == hash_name(b->ident->name),
              "Ident.table_add: an identifier whose hash is not its name's (made without Ident's constructors)");
  b->below = table;
  b->serial = next_serial();
  if (!table) {
    b->base = index_base(nullptr);
    b->recent = 1;
    b->recent_bits = recent_bit(b->hash);
    return;
  }
  if (!closes_window(table)) {
    b->base = table->base;
    b->recent = table->recent + 1;
    b->recent_bits = table->recent_bits | recent_bit(b->hash);
    return;
  }
  b->recent = 1;
  b->recent_bits = recent_bit(b->hash);
  const index_node* index = index_to_start_on(table);
  b->base = index ? index_base(index) : table_base(table);
}

std::vector<t*> keys_by_name(const binding* table) {
  std::vector<t*> keys;
  for (const binding* b = table; b; b = b->below) keys.push_back(b->ident);
  // Newest first, so that the stable sort puts the newest of each name at
  // the head of its run.
  std::stable_sort(keys.begin(), keys.end(), [](const t* a, const t* b) { return a->name < b->name; });
  auto same_name = [](const t* a, const t* b) { return a->name == b->name; };
  keys.erase(std::unique(keys.begin(), keys.end(), same_name), keys.end());
  return keys;
}

}  // namespace detail

void print(Format::formatter& ppf, const t* id) {
  if (id->stamp == 0) {
    Format::fprintf(ppf, "%s!", id->name.c_str());
  } else if (id->stamp == -1) {
    Format::fprintf(ppf, "%s#", id->name.c_str());
  } else {
    Format::fprintf(ppf, "%s/%i%s", id->name.c_str(), id->stamp, is_global(id) ? "g" : "");
  }
}

}  // namespace Ident
