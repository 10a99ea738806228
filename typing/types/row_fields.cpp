/*
 * Implements the field lists as a counted storage pointer plus a length of each list's own.
 * push_back first tries to adopt an element the storage already holds, then make_room_at_end
 * chooses between extending in place and copying the prefix. Lookups scan short lists and ask the
 * storage's index for long ones, ignoring positions past the list's length. The count is a plain
 * int, so lists sharing a storage need outside synchronisation between threads.
 */
#include "typing/types/row_fields.h"

#include <bit>
#include <memory>

#include "common/check.h"
#include "typing/types/btype.h"

namespace Types {

// Elements in blocks that never move: block b holds first_capacity << b of
// them, so a list of n elements takes O(log n) blocks and at most twice its
// room.
struct row_field_list::storage {
  int refs = 1;
  std::size_t size = 0;
  std::size_t first_capacity;
  std::vector<std::unique_ptr<value_type[]>> blocks;
  std::unique_ptr<index> idx;  // made on the first question to a long list

  // At least 1, since at() divides by it.
  explicit storage(std::size_t capacity) : first_capacity(capacity ? capacity : 1) {}

  std::size_t capacity() const { return first_capacity * ((std::size_t{1} << blocks.size()) - 1); }

  // Block b starts at first_capacity * (2^b - 1). With first_capacity 4, index 13 gives 13 / 4 + 1
  // = 4, whose bit width 3 selects block 2, and 13 - 12 = 1 is the place inside it.
  value_type& at(std::size_t i) const {
    std::size_t b = std::bit_width(i / first_capacity + 1) - 1;
    return blocks[b][i - first_capacity * ((std::size_t{1} << b) - 1)];
  }

  void push(value_type&& e) {
    if (size == capacity())
      blocks.push_back(std::make_unique<value_type[]>(first_capacity << blocks.size()));
    at(size) = std::move(e);
    ++size;
  }
};

row_field_list::row_field_list(std::initializer_list<value_type> elements) {
  reserve(elements.size());
  for (const value_type& e : elements) push_back(e);
}

row_field_list::row_field_list(std::vector<value_type>&& elements) {
  reserve(elements.size());
  for (value_type& e : elements) push_back(std::move(e));
}

row_field_list::row_field_list(const row_field_list& o) : store_(o.store_), size_(o.size_) {
  if (store_) ++store_->refs;
}

row_field_list::row_field_list(row_field_list&& o) noexcept
    : store_(o.store_), size_(o.size_), hint_(o.hint_) {
  o.store_ = nullptr;
  o.size_ = 0;
  o.hint_ = 0;
}

row_field_list& row_field_list::operator=(const row_field_list& o) {
  if (this == &o) return *this;
  if (o.store_) ++o.store_->refs;
  release();
  store_ = o.store_;
  size_ = o.size_;
  hint_ = 0;
  return *this;
}

row_field_list& row_field_list::operator=(row_field_list&& o) noexcept {
  if (this == &o) return *this;
  release();
  store_ = o.store_;
  size_ = o.size_;
  hint_ = o.hint_;
  o.store_ = nullptr;
  o.size_ = 0;
  o.hint_ = 0;
  return *this;
}

row_field_list::~row_field_list() { release(); }

// Leaves size_ alone: callers must reset it or attach a storage with as many elements.
void row_field_list::release() {
  if (store_ && --store_->refs == 0) delete store_;
  store_ = nullptr;
}

void row_field_list::clear() {
  release();
  size_ = 0;
  hint_ = 0;
}

const row_field_list::value_type& row_field_list::at(std::size_t i) const {
  VIRLA_CHECK(i < size_, "Types.row_field_list: index out of range");
  return store_->at(i);
}

void row_field_list::reserve(std::size_t n) {
  if (!store_ && n > hint_) hint_ = n;
}

void row_field_list::make_room_at_end() {
  if (!store_) {
    store_ = new storage(hint_);
    return;
  }
  // Appending here is fine even when shared, since the other lists keep their own lengths.
  if (store_->size == size_) return;
  if (store_->refs == 1) {
    // The elements past ours are no list's: they are written over.
    store_->size = size_;
    // The index may hold positions and label views of elements about to be overwritten, so it is
    // rebuilt on the next question.
    if (store_->idx && store_->idx->upto > size_) store_->idx.reset();
    return;
  }
  auto* own = new storage(std::max(size_ + 1, hint_));
  for (std::size_t i = 0; i < size_; ++i) own->push(value_type(store_->at(i)));
  release();
  store_ = own;
}

void row_field_list::push_back(const value_type& e) { push_back(value_type(e)); }

void row_field_list::push_back(value_type&& e) {
  // A list of 3 over a storage of 5 that receives the fourth element again just becomes 4 long.
  // Fields compare by pointer, before the costlier label.
  if (store_ && store_->size > size_) {
    const value_type& next = store_->at(size_);
    if (next.second == e.second && next.first == e.first) {
      ++size_;
      return;
    }
  }
  make_room_at_end();
  store_->push(std::move(e));
  ++size_;
}

bool row_field_list::is_bare(const value_type& e) {
  const row_field* f = e.second;
  return f->tag == row_field_tag::Rabsent || (f->tag == row_field_tag::Rpresent && !f->arg);
}

// Needs a storage, which callers ensure by asking only at indexed_from elements or more. It covers
// the whole storage, resuming at upto.
const row_field_list::index& row_field_list::indexed() const {
  if (!store_->idx) store_->idx = std::make_unique<index>();
  index& x = *store_->idx;
  for (; x.upto < store_->size; ++x.upto) {
    const value_type& e = store_->at(x.upto);
    // try_emplace keeps the earliest position of a repeated label or hash, so when that lies past
    // a shorter list's end, the list has no match.
    x.first_of_label.try_emplace(e.first, x.upto);
    x.first_of_hash.try_emplace(Btype::variant_tag_hash(e.first), x.upto);
    if (!is_bare(e)) x.maybe_typed.push_back(x.upto);
  }
  return x;
}

std::size_t row_field_list::position_of(const std::string& l) const {
  if (size_ < indexed_from) {
    for (std::size_t i = 0; i < size_; ++i)
      if (at(i).first == l) return i;
    return size_;
  }
  const index& x = indexed();
  auto it = x.first_of_label.find(l);
  return it != x.first_of_label.end() && it->second < size_ ? it->second : size_;
}

bool row_field_list::has_tag_hash(int h) const {
  if (size_ < indexed_from) {
    for (std::size_t i = 0; i < size_; ++i)
      if (Btype::variant_tag_hash(at(i).first) == h) return true;
    return false;
  }
  const index& x = indexed();
  auto it = x.first_of_hash.find(h);
  return it != x.first_of_hash.end() && it->second < size_;
}

bool row_field_list::operator==(const row_field_list& o) const {
  if (size_ != o.size_) return false;
  // Equal lengths over one storage are the same prefix; two empty lists without storage also end
  // here.
  if (store_ == o.store_) return true;
  for (std::size_t i = 0; i < size_; ++i)
    if (at(i) != o.at(i)) return false;
  return true;
}

}  // namespace Types
