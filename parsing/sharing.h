// Sharing the syntax tree's process tables with a second thread.
//
// The tables that trees refer to (interned texts, shared Lidents, file
// names, the lines of spans and the far spans) belong to the process. The
// driver may parse on a thread of its own (the owner) while the compiler's
// thread (the reader) works on the items the parser has finished, handed
// over through a queue that gives the reader everything the owner did
// before it published an item. Between begin_sharing() and end_sharing(),
// both called on the reader's thread with no owner thread running:
//
//  - either thread may make what refers to the tables: interned texts
//    (Asttypes::interned from a string), Longident::Lident, the lines of
//    src_pos from a Lexing::position (line_table::find) and the parser's
//    own (line_table::add), src_loc from any span (a far span is added to
//    its table), intern_file_name and file_index, and Lexing::file_name
//    from a string. These take one lock, the tables' lock, and only while
//    sharing (Lexing's names take a lock of their own, after the tables'
//    when both are held);
//  - either thread reads what was published to it without a lock:
//    interned::str() and hash(), file_ref::str() and lexing_name(),
//    line_table::at, a span's start and end. The arrays these read are
//    never freed or moved under a reader: a growth copies the entries to a
//    new array, publishes its address and keeps the old array until
//    end_sharing(); the address and the entries' fields are read with
//    relaxed atomic loads, plain moves on x86 (see published_array);
//  - each thread allocates nodes and lists in an arena of its own: the
//    owner in the process's arena, as always, the reader in one that
//    begin_sharing() makes current on its thread and that is never cleared,
//    so that the nodes the reader makes stay valid for the rest of the
//    process. A list grown on the reader's thread while sharing leaves its
//    old buffer where it was, whichever arena it is in: the reader's arena
//    takes no blocks back, so that none of the process's arena's blocks is
//    reused from it after that arena is cleared.
//
// Nothing else is shared: the parser's context, the lexer's buffers and the
// parser's own caches are the owner's; Location::input_name and the
// warning settings are set before the owner starts and not changed while
// sharing; the process's arena is cleared only with sharing closed. With
// sharing closed, each mutating entry point costs one test of a plain
// flag more than it would without this.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>
#include <type_traits>

namespace Parsetree {

// Opens sharing on the calling (reader) thread, before the owner thread
// starts; the calling thread's allocations go to the reader's arena.
void begin_sharing();
// Closes it on the same thread, after the owner thread is joined: the tables
// lock no more, the grown-out arrays are freed and the thread allocates from
// the process's arena again.
void end_sharing();

// Whether sharing is open. Written only while no other thread uses the
// tables, so a plain flag.
extern bool sharing_open;
// The tables' lock, held by the mutating entry points while sharing. The
// parser takes it for every name it interns and every line it reads, a few
// dozen instructions each time, and the checker seldom wants it at the same
// moment: it spins instead of sleeping, and is taken with one exchange and
// given back with one store.
class spin_lock {
 public:
  void lock() {
    while (held_.exchange(true, std::memory_order_acquire)) [[unlikely]]
      wait_until_free();
  }
  void unlock() { held_.store(false, std::memory_order_release); }

 private:
  void wait_until_free() const;
  std::atomic<bool> held_{false};
};
extern spin_lock tables_lock;

template <auto F, class... A>
[[gnu::noinline]] auto under_tables_lock(A... a) {
  std::lock_guard<spin_lock> hold(tables_lock);
  return F(a...);
}
// F(a...), under the tables' lock while sharing is open. The locked call is
// out of line, so that F is inlined in the caller's own path. F calls the
// unlocked forms of the other entry points: the lock is not recursive.
template <auto F, class... A>
[[gnu::always_inline]] inline auto exclusively(A... a) {
  if (sharing_open) [[unlikely]] return under_tables_lock<F>(a...);
  return F(a...);
}

// Storage a growth has left behind while sharing, freed by end_sharing().
void retire_storage(void* p);

// An array that grows at its end, under the tables' lock while sharing,
// and whose entries readers index without a lock. A growth never frees or
// moves the entries under a reader: it copies them to a new array and
// publishes its address, keeping the old one (see above). A reader may meet
// the new array before anything orders the copy before its read, so every
// field a reader reads is read with an atomic load (relaxed: a plain move),
// and the copy writes the fields with atomic stores, which are the only
// stores to the new array's entries: whichever array a reader meets, it
// reads the values the entry was made with. The fields are Fields, member
// pointers of T; with none, an entry is one atomic word.
template <class T, auto... Fields>
class published_array {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  constexpr published_array() = default;
  // Starting with the count entries at first, static storage that is never freed.
  constexpr published_array(T* first, uint32_t count) : data_(first), count_(count), room_(count) {}
  published_array(const published_array&) = delete;
  published_array& operator=(const published_array&) = delete;

  // Field M of entry i.
  template <auto M>
  [[gnu::always_inline]] auto field(uint32_t i) const {
    return load_relaxed(entry(i).*M);
  }
  // Entry i, whole.
  [[gnu::always_inline]] T get(uint32_t i) const {
    if constexpr (sizeof...(Fields) == 0) {
      return load_relaxed(entry(i));
    } else {
      T x;
      ((x.*Fields = field<Fields>(i)), ...);
      return x;
    }
  }
  uint32_t size() const { return count_; }
  // Adds x, returning its index: stored plainly, since no reader meets the
  // entry before it is published. Inline: the parser adds a line for every
  // line it reads, and the room for it is there but when the array doubles.
  [[gnu::always_inline]] uint32_t push_back(const T& x) {
    if (count_ == room_) [[unlikely]] grow();
    ::new (static_cast<void*>(data_.load(std::memory_order_relaxed) + count_)) T(x);
    return count_++;
  }
  // Forgets the entries from n on; the room stays.
  void truncate(uint32_t n) { count_ = std::min(n, count_); }

 private:
  static constexpr uint32_t kFirstRoom = 1024;

  template <class F>
  [[gnu::always_inline]] static F load_relaxed(const F& f) {
    return std::atomic_ref<F>(const_cast<F&>(f)).load(std::memory_order_relaxed);
  }
  template <class F>
  static void store_relaxed(F& f, const F& v) {
    std::atomic_ref<F>(f).store(v, std::memory_order_relaxed);
  }
  [[gnu::always_inline]] const T& entry(uint32_t i) const { return data_.load(std::memory_order_relaxed)[i]; }

  static void copy_entry(T& to, const T& from) {
    if constexpr (sizeof...(Fields) == 0) store_relaxed(to, from);
    else (store_relaxed(to.*Fields, from.*Fields), ...);
  }
  // Room for twice as many entries, the first count_ copied.
  [[gnu::noinline]] void grow() {
    const uint32_t room = std::max<uint32_t>(2 * room_, kFirstRoom);
    if (room <= room_ || room > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    T* old = data_.load(std::memory_order_relaxed);
    T* grown = static_cast<T*>(::operator new(room * sizeof(T)));
    for (uint32_t i = 0; i < count_; ++i) copy_entry(grown[i], old[i]);
    data_.store(grown, std::memory_order_release);
    room_ = room;
    if (owned_) {
      if (sharing_open) retire_storage(old);
      else ::operator delete(old);
    }
    owned_ = true;
  }

  std::atomic<T*> data_{nullptr};
  uint32_t count_ = 0;
  uint32_t room_ = 0;
  bool owned_ = false;  // whether data_ was allocated by grow()
};

}  // namespace Parsetree
