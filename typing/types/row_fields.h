// The field lists of polymorphic-variant rows.
//
// Unifying a large row with a small one gives each side's row variable a row
// of the tags the side lacks, and the representative of a chain of rows
// lists the fields of all its rows: copied, each such list would cost the
// size of the large side at every step, so a type built tag by tag would
// take memory quadratic in its tags. A row_field_list therefore shares its
// elements: a copy shares the storage, and a list grows into the storage it
// shares when it ends where the storage ends, or when the element it
// receives is the one the storage already holds next (the representative of
// a chain listed again after the chain has grown), so that lists of one
// chain are prefixes of one storage. Otherwise a list that grows takes
// storage of its own, with a copy of its elements.
//
// Stored elements never move or change while a list refers to them, so a
// reference to an element (a loop over a row's fields) stays valid while
// other lists grow. The storage lives while a list refers to it; the lists of
// rows live in the compilation arena, whose objects are never destroyed.
//
// Unifying a row of one tag with a row of many looks the tag up among the
// many, checks its hash against theirs and walks their types: a large
// storage keeps an index of its elements for those questions, extended as
// the storage grows, so that each costs what the small side costs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Types {

struct row_field;

class row_field_list {
 public:
  using value_type = std::pair<std::string, const row_field*>;
  using size_type = std::size_t;
  using reference = const value_type&;
  using const_reference = const value_type&;

  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = row_field_list::value_type;
    using difference_type = std::ptrdiff_t;
    using pointer = const value_type*;
    using reference = const value_type&;

    const_iterator() = default;
    reference operator*() const { return list_->at(index_); }
    pointer operator->() const { return &list_->at(index_); }
    const_iterator& operator++() {
      ++index_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++index_;
      return old;
    }
    const_iterator& operator--() {
      --index_;
      return *this;
    }
    const_iterator& operator+=(difference_type n) {
      index_ += n;
      return *this;
    }
    const_iterator& operator-=(difference_type n) {
      index_ -= n;
      return *this;
    }
    const_iterator operator+(difference_type n) const { return {list_, index_ + n}; }
    const_iterator operator-(difference_type n) const { return {list_, index_ - n}; }
    difference_type operator-(const const_iterator& o) const {
      return static_cast<difference_type>(index_) - static_cast<difference_type>(o.index_);
    }
    reference operator[](difference_type n) const { return list_->at(index_ + n); }
    bool operator==(const const_iterator& o) const { return index_ == o.index_; }
    bool operator!=(const const_iterator& o) const { return index_ != o.index_; }
    bool operator<(const const_iterator& o) const { return index_ < o.index_; }

   private:
    friend class row_field_list;
    const_iterator(const row_field_list* l, std::size_t i) : list_(l), index_(i) {}
    const row_field_list* list_ = nullptr;
    std::size_t index_ = 0;
  };
  using iterator = const_iterator;

  row_field_list() = default;
  row_field_list(std::initializer_list<value_type> elements);
  explicit row_field_list(std::vector<value_type>&& elements);
  row_field_list(const row_field_list& o);
  row_field_list(row_field_list&& o) noexcept;
  row_field_list& operator=(const row_field_list& o);
  row_field_list& operator=(row_field_list&& o) noexcept;
  ~row_field_list();

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const value_type& operator[](std::size_t i) const { return at(i); }
  const value_type& front() const { return at(0); }
  const value_type& back() const { return at(size_ - 1); }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size_}; }

  // Room for N elements when the list has no storage yet (a hint).
  void reserve(std::size_t n);
  void push_back(const value_type& e);
  void push_back(value_type&& e);
  template <class... Args>
  void emplace_back(Args&&... args) {
    push_back(value_type(std::forward<Args>(args)...));
  }
  // Appends [first, last) at the end (the one position lists grow at).
  template <class It>
  void insert(const_iterator pos, It first, It last);
  void clear();

  // The position of the first element labelled L, or size() when none is.
  std::size_t position_of(const std::string& l) const;
  // Whether some element's label has the tag hash H (Btype::variant_tag_hash).
  bool has_tag_hash(int h) const;
  // The positions of the elements whose fields may hold types, in order: all
  // but present constant tags and absent fields, which never change.
  template <class F>
  void for_each_maybe_typed(F&& f) const;

  bool operator==(const row_field_list& o) const;
  bool operator!=(const row_field_list& o) const { return !(*this == o); }

  const value_type& at(std::size_t i) const;

 private:
  struct storage;
  struct index;
  // Lists shorter than this are searched element by element.
  static constexpr std::size_t indexed_from = 32;
  // The storage's index, brought up to date with its elements.
  const index& indexed() const;
  static bool is_bare(const value_type& e);
  // The storage is ours to extend in place at size_.
  void make_room_at_end();
  void release();

  storage* store_ = nullptr;
  std::size_t size_ = 0;
  std::size_t hint_ = 0;
};

// The index of a storage: its elements' labels, tag hashes and fields that
// may hold types, for the elements before `upto`. Every list is a prefix of
// its storage, so a list reads the index through its own size.
struct row_field_list::index {
  std::size_t upto = 0;
  std::unordered_map<std::string_view, std::size_t> first_of_label;
  std::unordered_map<int, std::size_t> first_of_hash;
  std::vector<std::size_t> maybe_typed;
};

template <class F>
void row_field_list::for_each_maybe_typed(F&& f) const {
  if (size_ < indexed_from) {
    for (std::size_t i = 0; i < size_; ++i)
      if (!is_bare(at(i))) f(at(i));
    return;
  }
  for (std::size_t i : indexed().maybe_typed) {
    if (i >= size_) return;
    f(at(i));
  }
}

template <class It>
void row_field_list::insert(const_iterator pos, It first, It last) {
  (void)pos;  // lists grow at their end only
  for (; first != last; ++first) push_back(*first);
}

}  // namespace Types
