// A pool of objects made one at a time and freed all together: the
// instructions of the function being compiled. Objects are carved from
// chunks of many, so that making one is an increment, and their addresses
// stay valid until the pool is cleared.
//
// Chunks double in size from the first up to a largest: a small function
// takes one small chunk, and a long one (a unit's initialisation code) a few
// large ones, which the allocator maps apart and gives back to the system
// when the pool is cleared, rather than keeping them in its heap.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace Asmpool {

template <class T, size_t first_chunk = 256, size_t largest_chunk = 4096>
class pool {
 public:
  T& make() {
    if (used_ == room_) {
      room_ = chunks_.empty() ? first_chunk : std::min(room_ * 2, largest_chunk);
      chunks_.emplace_back(new T[room_]);
      used_ = 0;
    }
    made_++;
    return chunks_.back()[used_++];
  }
  template <class U>
  T& make_copy(U&& v) {
    T& t = make();
    t = std::forward<U>(v);
    return t;
  }
  // How many objects were made since the pool was cleared.
  size_t size() const { return made_; }
  // The address ranges of the chunks, in increasing order, for telling
  // whether an object is one of this pool's (owner).
  std::vector<std::pair<const T*, const T*>> ranges() const {
    std::vector<std::pair<const T*, const T*>> r;
    size_t room = first_chunk;
    for (size_t k = 0; k < chunks_.size(); k++) {
      const T* base = chunks_[k].get();
      r.emplace_back(base, base + (k + 1 == chunks_.size() ? used_ : room));
      room = std::min(room * 2, largest_chunk);
    }
    std::sort(r.begin(), r.end(), [](const auto& a, const auto& b) { return std::less<const T*>()(a.first, b.first); });
    return r;
  }
  void clear() {
    chunks_.clear();
    room_ = used_ = made_ = 0;
  }

 private:
  std::vector<std::unique_ptr<T[]>> chunks_;
  size_t room_ = 0;  // the objects the newest chunk holds
  size_t used_ = 0;  // of which made
  size_t made_ = 0;
};

}  // namespace Asmpool

namespace Asmpool {

// Whether P lies in one of RANGES (as pool::ranges gives them).
template <class T>
bool owns(const std::vector<std::pair<const T*, const T*>>& ranges, const T* p) {
  auto it = std::upper_bound(ranges.begin(), ranges.end(), p,
                             [](const T* q, const std::pair<const T*, const T*>& r) { return std::less<const T*>()(q, r.first); });
  return it != ranges.begin() && std::less<const T*>()(p, std::prev(it)->second);
}

}  // namespace Asmpool
