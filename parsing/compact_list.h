// A growable array of 8 bytes: a pointer to its elements and their count.
//
// The syntax tree holds millions of lists, most of them of one or two
// elements, and a standard vector spends a third word on its capacity. Here
// the capacity is implied by the count: a list of n elements has room for
// bit_ceil(n) (none when empty), so a buffer is replaced exactly when an
// element is added to a list whose count is zero or a power of two, and the
// growth is the doubling a vector does. A list that shrinks forgets the part
// of its buffer beyond the new count's capacity; the tree's lists are built
// once and never shrink, so that costs nothing where it matters.
//
// The interface is the part of std::vector that the tree's users need,
// with the same meaning (pointers serve as iterators); reserve() is a hint
// that changes nothing, since the capacity cannot be set apart from the
// count.
//
// Storage comes from Alloc, a stateless allocator of T whose deallocate
// accepts a count smaller than the one allocated (a shrunk list gives its
// buffer back by its count's capacity), as the arena's and malloc's do.
// When the elements are trivially copyable and Alloc has resize(p, old_n,
// new_n), a buffer is grown through it: an allocator that keeps large
// buffers in blocks of their own can then move the pages instead of copying
// the elements, and a long list is never held twice while it grows.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace Parsetree {

template <class T, class Alloc>
class compact_list {
 public:
  using value_type = T;
  using size_type = size_t;
  using difference_type = std::ptrdiff_t;
  using reference = T&;
  using const_reference = const T&;
  using pointer = T*;
  using const_pointer = const T*;
  using iterator = T*;
  using const_iterator = const T*;
  using reverse_iterator = std::reverse_iterator<iterator>;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;
  using allocator_type = Alloc;

  compact_list() = default;
  explicit compact_list(size_t n) {
    data_ = allocate(capacity_for(n));
    std::uninitialized_value_construct_n(data_, n);
    size_ = static_cast<uint32_t>(n);
  }
  compact_list(size_t n, const T& value) {
    data_ = allocate(capacity_for(n));
    std::uninitialized_fill_n(data_, n, value);
    size_ = static_cast<uint32_t>(n);
  }
  // The list of x alone: its buffer of one is allocated and filled inline,
  // without the loops of the general constructors.
  [[gnu::always_inline]] static compact_list of_one(const T& x) {
    compact_list l;
    l.data_ = allocate(1);
    ::new (static_cast<void*>(l.data_)) T(x);
    l.size_ = 1;
    return l;
  }
  compact_list(std::initializer_list<T> il) : compact_list(il.begin(), il.end()) {}
  template <std::input_iterator It>
  compact_list(It first, It last) {
    if constexpr (std::forward_iterator<It>) {
      size_t n = static_cast<size_t>(std::distance(first, last));
      data_ = allocate(capacity_for(n));
      copy_into(data_, first, n);
      size_ = static_cast<uint32_t>(n);
    } else {
      for (; first != last; ++first) emplace_back(*first);
    }
  }
  compact_list(const compact_list& o) : compact_list(o.begin(), o.end()) {}
  compact_list(compact_list&& o) noexcept : data_(o.data_), size_(o.size_) {
    o.data_ = nullptr;
    o.size_ = 0;
  }
  compact_list& operator=(const compact_list& o) {
    if (this != &o) compact_list(o).swap(*this);
    return *this;
  }
  compact_list& operator=(compact_list&& o) noexcept {
    compact_list(std::move(o)).swap(*this);
    return *this;
  }
  compact_list& operator=(std::initializer_list<T> il) {
    compact_list(il).swap(*this);
    return *this;
  }
  // Most lists destroyed are empty (moved from, or never filled): they are
  // told apart inline, without a call.
  [[gnu::always_inline]] ~compact_list() {
    if (data_ != nullptr) release();
  }

  template <class It>
  void assign(It first, It last) { compact_list(first, last).swap(*this); }
  void assign(std::initializer_list<T> il) { compact_list(il).swap(*this); }
  void assign(size_t n, const T& value) { compact_list(n, value).swap(*this); }

  // ---- access
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  size_t capacity() const { return capacity_for(size_); }
  size_t max_size() const { return UINT32_MAX; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  const T* cbegin() const { return data_; }
  const T* cend() const { return data_ + size_; }
  reverse_iterator rbegin() { return reverse_iterator(end()); }
  reverse_iterator rend() { return reverse_iterator(begin()); }
  const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }
  const_reverse_iterator crbegin() const { return rbegin(); }
  const_reverse_iterator crend() const { return rend(); }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }
  T& at(size_t i) { return i < size_ ? data_[i] : out_of_range(); }
  const T& at(size_t i) const { return i < size_ ? data_[i] : out_of_range(); }
  T& front() { return data_[0]; }
  const T& front() const { return data_[0]; }
  T& back() { return data_[size_ - 1]; }
  const T& back() const { return data_[size_ - 1]; }

  // ---- growth at the end
  void push_back(const T& x) { emplace_back(x); }
  void push_back(T&& x) { emplace_back(std::move(x)); }
  template <class... A>
  T& emplace_back(A&&... a) {
    if (full()) [[unlikely]] return grow_and_emplace(std::forward<A>(a)...);
    T* p = ::new (static_cast<void*>(data_ + size_)) T(std::forward<A>(a)...);
    ++size_;
    return *p;
  }
  void pop_back() {
    --size_;
    std::destroy_at(data_ + size_);
  }
  // The capacity follows the count; there is nothing to reserve.
  void reserve(size_t) {}
  void shrink_to_fit() {}
  void resize(size_t n) { resize_with(n, [](T* p) { ::new (static_cast<void*>(p)) T(); }); }
  void resize(size_t n, const T& value) {
    resize_with(n, [&value](T* p) { ::new (static_cast<void*>(p)) T(value); });
  }
  void clear() { release(); }
  void swap(compact_list& o) noexcept {
    std::swap(data_, o.data_);
    std::swap(size_, o.size_);
  }
  friend void swap(compact_list& a, compact_list& b) noexcept { a.swap(b); }

  // ---- insertion and removal anywhere
  T* insert(const T* pos, const T& x) { return emplace(pos, x); }
  T* insert(const T* pos, T&& x) { return emplace(pos, std::move(x)); }
  template <class... A>
  T* emplace(const T* pos, A&&... a) {
    size_t i = static_cast<size_t>(pos - data_);
    T value(std::forward<A>(a)...);  // a may refer to an element that moves
    emplace_back(std::move(value));
    std::rotate(data_ + i, data_ + size_ - 1, data_ + size_);
    return data_ + i;
  }
  template <std::input_iterator It>
  T* insert(const T* pos, It first, It last) {
    size_t i = static_cast<size_t>(pos - data_);
    size_t old = size_;
    for (; first != last; ++first) emplace_back(*first);
    std::rotate(data_ + i, data_ + old, data_ + size_);
    return data_ + i;
  }
  T* insert(const T* pos, std::initializer_list<T> il) { return insert(pos, il.begin(), il.end()); }
  T* erase(const T* pos) { return erase(pos, pos + 1); }
  T* erase(const T* first, const T* last) {
    T* f = data_ + (first - data_);
    T* l = data_ + (last - data_);
    T* new_end = std::move(l, end(), f);
    while (end() != new_end) pop_back();
    return f;
  }

  friend bool operator==(const compact_list& a, const compact_list& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  static constexpr bool kRelocatesByCopy = std::is_trivially_copyable_v<T>;

  static size_t capacity_for(size_t n) { return n == 0 ? 0 : std::bit_ceil(n); }
  // No room for one more element: the count is 0 or a power of two.
  bool full() const { return (size_ & (size_ - 1)) == 0; }

  static T* allocate(size_t n) { return n == 0 ? nullptr : Alloc().allocate(n); }
  static void deallocate(T* p, size_t n) {
    if (p != nullptr) Alloc().deallocate(p, n);
  }

  // The buffer of the next capacity, with the elements moved into it.
  T* grown_buffer() {
    size_t old_cap = capacity_for(size_);
    size_t new_cap = old_cap == 0 ? 1 : 2 * old_cap;
    if constexpr (kRelocatesByCopy && requires { Alloc().resize(data_, old_cap, new_cap); }) {
      if (data_ != nullptr) return Alloc().resize(data_, old_cap, new_cap);
    }
    T* fresh = Alloc().allocate(new_cap);
    if (data_ == nullptr) return fresh;
    if constexpr (kRelocatesByCopy) {
      std::memcpy(static_cast<void*>(fresh), data_, size_ * sizeof(T));
    } else {
      std::uninitialized_move(data_, data_ + size_, fresh);
      std::destroy(data_, data_ + size_);
    }
    deallocate(data_, old_cap);
    return fresh;
  }
  // Most lists made from a range (a braced list in the parser's actions)
  // have one or two elements: those are copied one by one, which for
  // trivially copyable elements is cheaper than the call to memmove that
  // a copy of a range becomes.
  template <class It>
  static void copy_into(T* out, It first, size_t n) {
    if constexpr (kRelocatesByCopy) {
      if (n <= 2) {
        if (n == 0) return;
        ::new (static_cast<void*>(out)) T(*first);
        if (n == 2) ::new (static_cast<void*>(out + 1)) T(*++first);
        return;
      }
    }
    std::uninitialized_copy_n(first, n, out);
  }

  template <class... A>
  [[gnu::noinline]] T& grow_and_emplace(A&&... a) {
    T value(std::forward<A>(a)...);  // a may refer to an element of this list
    data_ = grown_buffer();
    T* p = ::new (static_cast<void*>(data_ + size_)) T(std::move(value));
    ++size_;
    return *p;
  }

  template <class Init>
  void resize_with(size_t n, Init init) {
    while (size_ > n) pop_back();
    while (size_ < n) {
      if (full()) data_ = grown_buffer();
      init(data_ + size_);
      ++size_;
    }
  }

  void release() {
    std::destroy(data_, data_ + size_);
    deallocate(data_, capacity_for(size_));
    data_ = nullptr;
    size_ = 0;
  }

  [[noreturn]] static T& out_of_range() { throw std::out_of_range("compact_list::at"); }

  T* data_ = nullptr;
  uint32_t size_ = 0;
};

}  // namespace Parsetree
