// Table: a growable array with an explicit count of used slots.
//
// The storage starts at 32 slots filled with the filler and doubles when
// full, new slots holding copies of slot 0; contents() hands out the used
// slots and empties the table without releasing its storage.
#pragma once

#include <exception>
#include <vector>

namespace Table {

struct Error : std::exception {
  const char* what() const noexcept override { return "Table.Error"; }
};

template <class T>
struct t {
  int next = 0;
  std::vector<T> data;
};

template <class T>
t<T> create(const T& x) {
  t<T> tb;
  tb.data.assign(32, x);
  return tb;
}

template <class T>
void add(t<T>& tb, T x) {
  if (tb.next >= (int)tb.data.size()) {
    std::vector<T> bigger(tb.data.size() * 2, tb.data[0]);
    for (size_t i = 0; i < tb.data.size(); i++) bigger[i] = std::move(tb.data[i]);
    tb.data = std::move(bigger);
  }
  tb.data[(size_t)tb.next] = std::move(x);
  tb.next++;
}

template <class T>
const T& get(const t<T>& tb, int i) {
  if (i < 0 || i >= tb.next) throw Error();
  return tb.data[(size_t)i];
}

template <class T>
std::vector<T> contents(t<T>& tb) {
  std::vector<T> out(tb.data.begin(), tb.data.begin() + tb.next);
  tb.next = 0;
  return out;
}

template <class T, class F>
void iter(const t<T>& tb, F&& f) {
  for (int i = 0; i < tb.next; i++) f(tb.data[(size_t)i]);
}

template <class T>
int length(const t<T>& tb) {
  return tb.next;
}

template <class T>
void clear(t<T>& tb) {
  tb.next = 0;
}

}  // namespace Table
