// Character sets as sorted range lists; see cset.h. The three operations are
// loops over the two lists with explicit cursors, the recursion of their
// definition turned into iteration so that long sets cost no stack.
#include "lexgen/cset.h"

namespace Cset {

const t empty;
const t all_chars{{0, 255}};
const t all_chars_eof{{0, 256}};
const t eof{{256, 256}};

t singleton(int c) { return t{{c, c}}; }

t interval(int c1, int c2) {
  if (c1 <= c2) return t{{c1, c2}};
  return t{{c2, c1}};
}

// union walks the two lists as its definition recurses: the list whose
// first range starts first gives that range; a range that stops before the
// other list's first range (with a gap) is emitted, one that reaches into it
// extends the other list's first range. When one list runs out the rest of
// the other is taken as it is.
namespace {
struct cursor {
  const t* v;
  size_t i = 0;
  bool override_head = false;
  std::pair<int, int> head;
  bool done() const { return i >= v->size(); }
  std::pair<int, int> front() const { return override_head ? head : (*v)[i]; }
  void pop() {
    i++;
    override_head = false;
  }
  void set_front(std::pair<int, int> r) {
    head = r;
    override_head = true;
  }
};
}  // namespace

t union_(const t& a, const t& b) {
  t out;
  out.reserve(a.size() + b.size());
  cursor x{&a, 0, false, {}}, y{&b, 0, false, {}};
  for (;;) {
    if (x.done() || y.done()) {
      cursor& rest = x.done() ? y : x;
      for (; !rest.done(); rest.pop()) out.push_back(rest.front());
      return out;
    }
    auto [c1, c2] = x.front();
    auto [d1, d2] = y.front();
    if (c1 > d1) {
      std::swap(x, y);
      continue;
    }
    if (c2 + 1 < d1) {
      out.emplace_back(c1, c2);
      x.pop();
      continue;
    }
    if (c2 < d2) {
      y.set_front({c1, d2});
      x.pop();
      std::swap(x, y);
      continue;
    }
    y.pop();
  }
}

t inter(const t& a, const t& b) {
  t out;
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    auto [c1, c2] = a[i];
    auto [d1, d2] = b[j];
    if (c2 < d1) { i++; continue; }
    if (d2 < c1) { j++; continue; }
    if (c2 < d2) {
      out.emplace_back(c1 > d1 ? c1 : d1, c2);
      i++;
    } else {
      out.emplace_back(c1 > d1 ? c1 : d1, d2);
      j++;
    }
  }
  return out;
}

t diff(const t& a, const t& b) {
  t out;
  size_t j = 0;
  for (size_t i = 0; i < a.size(); i++) {
    int c1 = a[i].first, c2 = a[i].second;
    // Cut the range c1..c2 by the ranges of b that meet it.
    for (;;) {
      while (j < b.size() && b[j].second < c1) j++;
      if (j >= b.size() || c2 < b[j].first) {
        out.emplace_back(c1, c2);
        break;
      }
      if (c1 < b[j].first) out.emplace_back(c1, b[j].first - 1);
      if (b[j].second >= c2) break;
      c1 = b[j].second + 1;
      j++;
    }
  }
  return out;
}

t complement(const t& s) { return diff(all_chars, s); }

}  // namespace Cset
