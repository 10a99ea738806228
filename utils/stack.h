// Stack: a last-in first-out stack, the twin of the library module.
//
// The elements live in one vector whose back is the top, so pushing and
// popping never allocate once the vector has grown. pop on an empty stack
// throws Stack::Empty, as the library raises its exception.
#pragma once

#include <exception>
#include <utility>
#include <vector>

namespace Stack {

struct Empty : std::exception {
  const char* what() const noexcept override { return "Stack.Empty"; }
};

template <class T>
class t {
 public:
  void push(T x) { c_.push_back(std::move(x)); }
  T pop() {
    if (c_.empty()) throw Empty();
    T x = std::move(c_.back());
    c_.pop_back();
    return x;
  }
  void clear() { c_.clear(); }
  bool is_empty() const { return c_.empty(); }
  int length() const { return (int)c_.size(); }

 private:
  std::vector<T> c_;
};

template <class T>
t<T> create() {
  return t<T>();
}

}  // namespace Stack
