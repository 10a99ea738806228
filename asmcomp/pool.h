// A pool of objects made one at a time and freed all together: the
// instructions of the function being compiled. Objects are carved from
// chunks of many, so that making one is an increment, and their addresses
// stay valid until the pool is cleared.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace Asmpool {

template <class T, size_t chunk_size = 256>
class pool {
 public:
  T& make() {
    if (used_ == chunk_size) {
      chunks_.emplace_back(new T[chunk_size]);
      used_ = 0;
    }
    return chunks_.back()[used_++];
  }
  template <class U>
  T& make_copy(U&& v) {
    T& t = make();
    t = std::forward<U>(v);
    return t;
  }
  // How many objects were made since the pool was cleared (at most).
  size_t size() const { return chunks_.empty() ? 0 : (chunks_.size() - 1) * chunk_size + used_; }
  void clear() {
    chunks_.clear();
    used_ = chunk_size;
  }

 private:
  std::vector<std::unique_ptr<T[]>> chunks_;
  size_t used_ = chunk_size;
};

}  // namespace Asmpool
