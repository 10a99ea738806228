// Fuzz target: unification of random pairs of small types. The input bytes
// choose two type expressions (variables shared between them, arrows with and
// without labels, tuples, lists, abbreviations, an abstract type, objects
// open and closed, polymorphic methods, variant types with lower and upper
// bounds and conjunctions, and with -rectypes recursive aliases), which the
// test reader turns into type graphs. Each pair is unified, and then:
//
// - without -rectypes the graph reaches no cycle outside object and variant
//   types;
// - backtracking to the snapshot taken before puts back the description and
//   level of every node and every row-field and field-kind cell, whether
//   the unification failed or not;
// - the unifier's fast form and the careful form (a walk at every step) come
//   to the same outcome and the same trace length on a second reading of the
//   same pair.
//
// Any other exception, or a crash, is a fault.
#include <pthread.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_set>
#include <vector>

#include "parsing/parsetree.h"
#include "tests/unit/support/typing_state_guard.h"
#include "tests/unit/typing/type_reader.h"
#include "typing/types/arena.h"
#include "typing/types/init.h"
#include "utils/clflags.h"

using namespace Types;

namespace {

struct bytes {
  const uint8_t* p;
  size_t n;
  uint8_t next() {
    if (n == 0) return 0;
    --n;
    return *p++;
  }
};

struct generator {
  bytes in;
  bool rectypes;
  int budget = 24;

  std::string leaf() {
    static const char* const leaves[] = {"'a", "'b", "'c", "'d", "int", "u", "abs", "bool"};
    return leaves[in.next() % 8];
  }

  std::string type(int depth) {
    if (depth == 0 || --budget <= 0) return leaf();
    uint8_t k = in.next() % 16;
    auto sub = [&] { return type(depth - 1); };
    switch (k) {
      case 0: return sub() + " list";
      case 1: return "(" + sub() + " -> " + sub() + ")";
      case 2: return "(x:" + sub() + " -> " + sub() + ")";
      case 3: return "(" + sub() + " * " + sub() + ")";
      case 4: return sub() + " t";
      case 5: return "< m : " + sub() + "; .. >";
      case 6: return "< m : " + sub() + "; n : " + sub() + " >";
      case 7: return "< n : " + sub() + "; .. >";
      case 8: return "[> `A of " + sub() + " | `B ]";
      case 9: return "[< `A of " + sub() + " | `C ]";
      case 10: return "[ `A of " + sub() + " ]";
      case 11: return "[< `A of " + sub() + " & " + sub() + " | `B ]";
      case 12: return "< m : 'p. 'p -> " + sub() + " >";
      case 13:
        if (rectypes) return "(" + sub() + " -> 'e as 'e)";
        return sub();
      default: return leaf();
    }
  }
};

void subnodes(type_expr* t, std::vector<type_expr*>& out) {
  Btype::iter_subtypes([&](type_expr* s) { out.push_back(s); }, t);
}

// Every node reachable through stored descriptions.
std::vector<type_expr*> reachable(std::initializer_list<type_expr*> roots) {
  std::vector<type_expr*> order, stack(roots);
  std::unordered_set<type_expr*> seen;
  while (!stack.empty()) {
    type_expr* t = stack.back();
    stack.pop_back();
    if (!seen.insert(t).second) continue;
    order.push_back(t);
    subnodes(t, stack);
  }
  return order;
}

struct node_state {
  type_expr* node;
  const type_desc* desc;
  int level;
  std::vector<std::pair<row_field_cell*, const row_field*>> rows;
  std::vector<std::pair<field_kind_cell*, const field_kind*>> kinds;
};

std::vector<node_state> record(const std::vector<type_expr*>& nodes) {
  std::vector<node_state> r;
  for (type_expr* t : nodes) {
    node_state s{t, t->desc, t->level, {}, {}};
    const type_desc* d = t->desc;
    if (d->tag() == desc_tag::Tvariant)
      for (auto& [l, f] : d->row()->row_fields)
        if (f->tag == row_field_tag::Reither) s.rows.emplace_back(f->cell, f->cell->contents);
    if (d->tag() == desc_tag::Tfield && d->kind()->tag == field_kind_tag::Fvar)
      s.kinds.emplace_back(d->kind()->cell, d->kind()->cell->contents);
    r.push_back(std::move(s));
  }
  return r;
}

bool same_state(const std::vector<node_state>& a) {
  for (const node_state& s : a) {
    if (s.node->desc != s.desc || s.node->level != s.level) return false;
    for (auto& [c, v] : s.rows)
      if (c->contents != v) return false;
    for (auto& [c, v] : s.kinds)
      if (c->contents != v) return false;
  }
  return true;
}

// A cycle through no object or variant type (depth first, with the path).
bool is_row_type(const type_expr* t) {
  return t->desc->tag() == desc_tag::Tobject || t->desc->tag() == desc_tag::Tvariant;
}

bool bad_cycle(type_expr* t, std::vector<type_expr*>& path,
               std::unordered_set<type_expr*>& done) {
  if (done.count(t)) return false;
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    if (is_row_type(*it)) break;
    if (*it == t) return true;
  }
  for (type_expr* p : path)
    if (p == t) return false;  // a cycle through an object or variant type
  path.push_back(t);
  std::vector<type_expr*> subs;
  subnodes(t, subs);
  bool found = false;
  for (type_expr* s : subs)
    if (!found) found = bad_cycle(s, path, done);
  path.pop_back();
  done.insert(t);
  return found;
}

enum class outcome { success, unify, tags };
struct result {
  outcome what;
  size_t trace_length;
};

result unify(Type_reader::reader& r, type_expr* a, type_expr* b) {
  try {
    Ctype::unify_types_fresh(r.env, a, b);
    return {outcome::success, 0};
  } catch (const Ctype::Unify& u) {
    return {outcome::unify, u.tr.size()};
  } catch (const Ctype::Tags&) {
    return {outcome::tags, 0};
  }
}

[[noreturn]] void fault(const char* what, const std::string& a, const std::string& b) {
  std::fprintf(stderr, "%s\n  %s\n  %s\n", what, a.c_str(), b.c_str());
  std::abort();
}

struct pair_text {
  std::string a, b;
};

}  // namespace

// Type graphs live in the compilation arena, which frees nothing by itself:
// leak reports would name every run, and scanning for them would take most of
// the time.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

void unify_pair(const Type_reader::reader* base, const uint8_t* data, size_t size);

}  // namespace

// The unifier's fast form may leave a cycle that the occur walk then follows
// as deep as its bound, which is more than the 8 MB of the main thread holds
// in a sanitized build: every run gets a stack of the size the sanitized
// tests use.
template <class F>
void on_walk_stack(F f) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 60u << 20);
  pthread_t t;
  auto run = [](void* p) -> void* {
    (*static_cast<F*>(p))();
    return nullptr;
  };
  if (pthread_create(&t, &attr, run, &f) != 0) std::abort();
  pthread_join(t, nullptr);
  pthread_attr_destroy(&attr);
}

// Each run puts the typing state back, gives the type arena back to where it
// was before the run and clears the syntax trees, so that a long run stays
// within a bounded memory.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Type_reader::reader* base = [] {
    Typing::init_modules();
    auto* r = new Type_reader::reader();
    r->declare("type 'x t = 'x * int and u = int list and abs");
    return r;
  }();
  if (size == 0) return 0;
  Arena::mark start = Arena::position();
  {
    test_support::Typing_state_guard state;
    on_walk_stack([&] { unify_pair(base, data, size); });
  }
  Arena::release_to(start);
  // The reader's syntax trees: nothing read keeps a pointer into them.
  Parsetree::arena().clear();
  return 0;
}

namespace {

void unify_pair(const Type_reader::reader* base, const uint8_t* data, size_t size) {
  bytes in{data + 1, size - 1};
  bool rectypes = data[0] & 1;
  generator g{in, rectypes};
  pair_text text{g.type(4), g.type(4)};
  Clflags::recursive_types = rectypes;

  result fast, careful;
  for (bool baseline : {false, true}) {
    Btype::forget_all_abbrev_memos();
    Type_reader::start_phrase();
    Type_reader::reader r = *base;
    r.vars.clear();
    type_expr* a = r.read(text.a);
    type_expr* b = r.read(text.b);
    std::vector<node_state> before = record(reachable({a, b}));
    Ctype::check_occurrences_at_every_step = baseline;
    Btype::snapshot snap = Btype::take_snapshot();
    result res = unify(r, a, b);
    Ctype::check_occurrences_at_every_step = false;
    if (!rectypes) {
      std::vector<type_expr*> path;
      std::unordered_set<type_expr*> done;
      if (bad_cycle(a, path, done) || bad_cycle(b, path, done))
        fault("unification made a cycle without -rectypes", text.a, text.b);
    }
    Btype::backtrack(snap);
    if (!same_state(before)) fault("backtracking did not restore the graph", text.a, text.b);
    (baseline ? careful : fast) = res;
  }
  if (fast.what != careful.what || fast.trace_length != careful.trace_length)
    fault("the fast and careful unifications disagree", text.a, text.b);
}

}  // namespace
