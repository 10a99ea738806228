// The order of constrained and overloaded type schemes.
//
// compare_types first sorts the constraint lists of both types, then locates
// every variable of each side by its position, then walks both graphs in step
// (compare_nodes). The walk returns the comparison and a flag telling whether
// the answer rested on two free variables: free variables compare as equal
// but taint the result, and a tainted equality is undecidable. Pairs of
// overloaded and constrained nodes already being compared are remembered and
// taken as equal when met again, so that recursive types terminate.
//
// Undecidable comparisons raise Incomparable rather than ending the compiler;
// see etype.h for how callers report them.
#include "typing/types/etype.h"

#include <algorithm>
#include <deque>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "typing/types/btype.h"
#include "utils/format.h"

namespace Etype {

namespace {

[[noreturn]] void assertion(const char* what) {
  throw std::logic_error(std::string("typing/etype: ") + what);
}

int sign(int c) { return (c > 0) - (c < 0); }
int compare_int(int a, int b) { return (a > b) - (a < b); }
int compare_string(const std::string& a, const std::string& b) { return sign(a.compare(b)); }

// The structural order of identifiers and paths: constructors in declaration
// order, then their fields in order.
int compare_ident(const Ident::t* a, const Ident::t* b) {
  if (a == b) return 0;
  if (int c = compare_int(a->stamp, b->stamp)) return c;
  if (int c = compare_string(a->name, b->name)) return c;
  return compare_int(a->flags, b->flags);
}

int compare_path(const Path::t* a, const Path::t* b) {
  for (;;) {
    if (a == b) return 0;
    if (int c = compare_int(static_cast<int>(a->kind), static_cast<int>(b->kind))) return c;
    switch (a->kind) {
      case Path::Kind::Pident:
        return compare_ident(a->ident, b->ident);
      case Path::Kind::Pdot:
        if (int c = compare_path(a->prefix, b->prefix)) return c;
        if (int c = compare_string(a->name, b->name)) return c;
        return compare_int(a->pos, b->pos);
      case Path::Kind::Papply:
        if (int c = compare_path(a->prefix, b->prefix)) return c;
        a = a->arg;
        b = b->arg;
        continue;
    }
    return 0;
  }
}

// Constant constructors (Cok, Cunknown) before the block Clink; two links by
// the contents of their cells.
int compare_commutable(const commutable* a, const commutable* b) {
  for (;;) {
    if (a == b) return 0;
    if (int c = compare_int(static_cast<int>(a->tag), static_cast<int>(b->tag))) return c;
    if (a->tag != commutable_tag::Clink) return 0;
    if (a->cell == b->cell) return 0;
    a = a->cell->contents;
    b = b->cell->contents;
  }
}

// Lexicographic on the indices; a proper prefix comes first.
int compare_position(const position& a, const position& b) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i)
    if (int c = compare_int(a[i], b[i])) return c;
  return compare_int(static_cast<int>(a.size()), static_cast<int>(b.size()));
}

using position_map = std::unordered_map<const type_expr*, const position*>;

position_map index_paths(const path_list& l) {
  position_map m;
  m.reserve(l.size());
  for (const auto& [v, p] : l) m.emplace(v, &p);
  return m;
}

struct result {
  int c;
  bool free;
};

struct comparison {
  pair_table table;
  const position_map& p1;
  const position_map& p2;
  // Pairs of Tkonst nodes whose comparison is under way since the last
  // overloaded pair was entered. Meeting one again means a constraint (or
  // the body) leads back to its own constrained type without passing an
  // overloaded type, where the pair table would end the walk: as there, the
  // pair is taken as equal, and the comparison rests on what the walk meets
  // before it comes back (the two unfoldings are compared).
  std::vector<std::pair<type_expr*, type_expr*>> konsts_open;

  result nodes(type_expr* t1, type_expr* t2);
  result lists(const type_list& l1, const type_list& l2);
  result konstraints(const konstraint& k1, const konstraint& k2);
  result konst_elems(const konst_elem& e1, const konst_elem& e2);
  result variables(type_expr* t1, type_expr* t2);
};

const position& position_of(const position_map& m, type_expr* v, type_expr* other) {
  auto it = m.find(v);
  if (it == m.end()) throw Incomparable(undecidable::Missing_path, v, other);
  return *it->second;
}

result comparison::variables(type_expr* t1, type_expr* t2) {
  bool g1 = t1->level == Btype::generalised_level;
  bool g2 = t2->level == Btype::generalised_level;
  if (g1 && g2) {
    const position& a = position_of(p1, t1, t2);
    const position& b = position_of(p2, t2, t1);
    return {compare_position(a, b), false};
  }
  if (g1) return {1, false};
  if (g2) return {-1, false};
  return {0, true};
}

result comparison::nodes(type_expr* t1, type_expr* t2) {
  if (t1 == t2) return {0, false};
  t1 = Btype::representative(t1);
  t2 = Btype::representative(t2);
  const type_desc* d1 = t1->desc;
  const type_desc* d2 = t2->desc;
  if (int c = compare_int(constructor_rank(d1->tag()), constructor_rank(d2->tag()))) return {c, false};
  switch (d1->tag()) {
    case desc_tag::Tvar:
      return variables(t1, t2);
    case desc_tag::Tarrow: {
      if (int c = compare_string(d1->name(), d2->name())) return {c, false};
      if (int c = compare_commutable(d1->commu(), d2->commu())) return {c, false};
      result a = nodes(d1->t1(), d2->t1());
      if (a.c != 0) return a;
      result r = nodes(d1->t2(), d2->t2());
      return {r.c, a.free || r.free};
    }
    case desc_tag::Ttuple:
      return lists(d1->args(), d2->args());
    case desc_tag::Tconstr:
      if (int c = compare_path(d1->path(), d2->path())) return {c, false};
      return lists(d1->args(), d2->args());
    case desc_tag::Tkonst: {
      std::pair<type_expr*, type_expr*> key{t1, t2};
      if (std::find(konsts_open.begin(), konsts_open.end(), key) != konsts_open.end())
        return {0, false};
      konsts_open.push_back(key);
      result b = nodes(d1->t1(), d2->t1());
      result k = b.c != 0 ? b : konstraints(*d1->konst(), *d2->konst());
      konsts_open.pop_back();
      if (b.c != 0) return b;
      return {k.c, b.free || k.free};
    }
    case desc_tag::Toverload: {
      if (pair_table_mem(t1, t2, table)) return {0, false};
      pair_table_add(t1, t2, table);
      const type_list& c1 = d1->over()->over_cases;
      const type_list& c2 = d2->over()->over_cases;
      if (int c = compare_int(static_cast<int>(c1.size()), static_cast<int>(c2.size())))
        return {c, false};
      // A cycle through this pair is closed by the table; only cycles of
      // constraints that meet no overloaded pair are undecidable.
      std::vector<std::pair<type_expr*, type_expr*>> outer;
      outer.swap(konsts_open);
      result r = lists(c1, c2);
      konsts_open.swap(outer);
      return r;
    }
    case desc_tag::Tpath:
      return {compare_path(d1->path(), d2->path()), false};
    case desc_tag::Tnil:
    case desc_tag::Tunivar:
    case desc_tag::Tobject:
    case desc_tag::Tfield:
    case desc_tag::Tvariant:
    case desc_tag::Tpoly:
      throw Incomparable(undecidable::Not_supported, t1, t2);
    case desc_tag::Tlink:
    case desc_tag::Tsubst:
      break;
  }
  assertion("a link or substitution mark after the representative");
}

result comparison::lists(const type_list& l1, const type_list& l2) {
  if (l1.size() != l2.size()) assertion("compare_type_lists on lists of different lengths");
  bool free = false;
  for (std::size_t i = 0; i < l1.size(); ++i) {
    result r = nodes(l1[i], l2[i]);
    if (r.c != 0) return r;
    free = free || r.free;
  }
  return {0, free};
}

result comparison::konstraints(const konstraint& k1, const konstraint& k2) {
  if (int c = compare_int(static_cast<int>(k1.size()), static_cast<int>(k2.size())))
    return {c, false};
  bool free = false;
  for (std::size_t i = 0; i < k1.size(); ++i) {
    result r = konst_elems(k1[i], k2[i]);
    if (r.c != 0) return r;
    free = free || r.free;
  }
  return {0, free};
}

result comparison::konst_elems(const konst_elem& e1, const konst_elem& e2) {
  if (!e1.kdepend && e2.kdepend) return {-1, false};
  if (e1.kdepend && !e2.kdepend) return {1, false};
  if (!e1.kdepend) return nodes(e1.ktype, e2.ktype);
  return lists({e1.ktype, e1.kdepend}, {e2.ktype, e2.kdepend});
}

// ---------------------------------------------------------------------------
// Normalisation of constraint lists.

struct normalizer {
  std::unordered_set<type_expr*> visited;

  void walk(type_expr* t);
  konstraint sort_konstraint(type_expr* body, const konstraint& k);
};

void normalizer::walk(type_expr* t) {
  t = Btype::representative(t);
  if (!visited.insert(t).second) return;
  const type_desc* d = t->desc;
  if (d->tag() == desc_tag::Tkonst) {
    type_expr* body = d->t1();
    t->desc = Tkonst(sort_konstraint(body, *d->konst()), body);
    return;
  }
  if (d->tag() == desc_tag::Toverload)
    for (type_expr* c : d->over()->over_cases) walk(c);
}

konstraint normalizer::sort_konstraint(type_expr* body, const konstraint& k) {
  for (const konst_elem& e : k) {
    desc_tag tag = Btype::representative(e.ktype)->desc->tag();
    if (tag == desc_tag::Tkonst || tag == desc_tag::Toverload)
      assertion("a constraint element whose type is constrained or overloaded");
    if (e.kdepend) walk(e.kdepend);
  }
  const path_list paths = variable_paths(body);
  const position_map p = index_paths(paths);
  auto compare_checked = [&](const konst_elem& a, const konst_elem& b) {
    comparison cmp{new_pair_table(), p, p, {}};
    result r = cmp.konst_elems(a, b);
    if (r.c == 0 && r.free) throw Incomparable(undecidable::Free_variables, a.ktype, b.ktype);
    return r.c;
  };
  konstraint sorted = k;
  std::stable_sort(sorted.begin(), sorted.end(), [&](const konst_elem& a, const konst_elem& b) {
    return compare_checked(a, b) < 0;
  });
  konstraint out;
  out.reserve(sorted.size());
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    if (i + 1 < sorted.size()) {
      comparison cmp{new_pair_table(), p, p, {}};
      result r = cmp.konst_elems(sorted[i], sorted[i + 1]);
      if (r.c == 0 && !r.free) continue;  // keep the last of a run of equal elements
    }
    out.push_back(sorted[i]);
  }
  return out;
}

// ---------------------------------------------------------------------------
// Variable positions.

// A node's path is the reverse of (its index :: its parent's path), so each
// level reverses the path above it: with indices a0 (the root's), a1, ...,
// the path of depth d is reverse(path of depth d-1) followed by ad. Only the
// variables' paths are materialised, from the chain of indices up to the
// root, so a deep type costs one small record per node.
struct path_walk {
  struct step {
    int index;
    int parent;  // -1 for the root
  };
  std::unordered_set<type_expr*> visited;
  std::vector<step> steps;
  path_list result;

  position materialise(int s) const {
    std::vector<int> indices;  // from the node up to the root
    for (; s >= 0; s = steps[s].parent) indices.push_back(steps[s].index);
    std::deque<int> path;
    bool flipped = false;  // path is held reversed
    for (auto it = indices.rbegin(); it != indices.rend(); ++it) {
      flipped = !flipped;  // reverse what is above ...
      if (flipped)         // ... then put the index at the logical end
        path.push_front(*it);
      else
        path.push_back(*it);
    }
    if (flipped) return position(path.rbegin(), path.rend());
    return position(path.begin(), path.end());
  }

  void visit(int parent, int& counter, type_expr* node) {
    node = Btype::representative(node);
    if (!visited.insert(node).second) return;
    int self = static_cast<int>(steps.size());
    steps.push_back({counter++, parent});
    if (node->desc->tag() == desc_tag::Tvar) {
      result.emplace_back(node, materialise(self));
      return;
    }
    int child = 0;
    Btype::iter_subtypes([&](type_expr* c) { visit(self, child, c); }, node);
  }
};

}  // namespace

const char* Incomparable::what() const noexcept {
  switch (why) {
    case undecidable::Not_supported: return "compare_types: not supported";
    case undecidable::Free_variables: return "free variable comparison";
    case undecidable::Missing_path: return "compare_types: variable without a position";
  }
  return "compare_types";
}

pair_table new_pair_table() { return pair_table{}; }

void pair_table_add(type_expr* a, type_expr* b, pair_table& table) {
  for (auto& [k, l] : table.entries) {
    if (k != a) continue;
    l.push_back(b);
    return;
  }
  table.entries.push_back({a, {b}});
}

bool pair_table_mem(type_expr* a, type_expr* b, const pair_table& table) {
  for (const auto& [k, l] : table.entries)
    if (k == a) return std::find(l.begin(), l.end(), b) != l.end();
  return false;
}

int constructor_rank(desc_tag tag) {
  switch (tag) {
    case desc_tag::Tvar: return -1;
    case desc_tag::Tnil: return -2;
    case desc_tag::Tunivar: return -3;
    case desc_tag::Tarrow: return 0;
    case desc_tag::Ttuple: return 1;
    case desc_tag::Tconstr: return 2;
    case desc_tag::Tobject: return 3;
    case desc_tag::Tfield: return 4;
    case desc_tag::Tlink: return 5;
    case desc_tag::Tsubst: return 6;
    case desc_tag::Tvariant: return 7;
    case desc_tag::Tpoly: return 8;
    case desc_tag::Tkonst: return 9;
    case desc_tag::Toverload: return 10;
    case desc_tag::Tpath: return 11;
  }
  return 0;
}

path_list variable_paths(type_expr* t) {
  path_walk w;
  int counter = 0;
  w.visit(-1, counter, t);
  std::reverse(w.result.begin(), w.result.end());
  return std::move(w.result);
}

void normalize_for_comparison(type_expr* t) {
  normalizer n;
  n.walk(t);
}

int compare_types(type_expr* t1, type_expr* t2) {
  normalize_for_comparison(t1);
  normalize_for_comparison(t2);
  const path_list l1 = variable_paths(t1);
  const path_list l2 = variable_paths(t2);
  const position_map p1 = index_paths(l1);
  const position_map p2 = index_paths(l2);
  comparison cmp{new_pair_table(), p1, p2, {}};
  result r = cmp.nodes(t1, t2);
  if (r.c == 0 && r.free) throw Incomparable(undecidable::Free_variables, t1, t2);
  return r.c;
}

bool schemes_equal(type_expr* t1, type_expr* t2) {
  try {
    return compare_types(t1, t2) == 0;
  } catch (const Incomparable&) {
    return false;
  }
}

void print_variable_path(Format::formatter& ppf, const position& p) {
  for (int i : p) Format::fprintf(ppf, "%d-", i);
  Format::fprintf(ppf, ".");
}

type_list type_variables_of_types(const type_list& types) {
  type_list vars;
  std::unordered_set<type_expr*> seen_vars;
  std::unordered_set<type_expr*> visited;
  std::vector<type_expr*> stack;
  // Depth first in iter_subtypes order, with an explicit stack: children are
  // pushed in reverse so that the first child is visited first.
  for (type_expr* root : types) {
    stack.push_back(root);
    while (!stack.empty()) {
      type_expr* n = stack.back();
      stack.pop_back();
      if (n->desc->tag() == desc_tag::Tvar) {
        if (seen_vars.insert(n).second) vars.push_back(n);
        continue;
      }
      if (!visited.insert(n).second) continue;
      std::size_t mark = stack.size();
      Btype::iter_subtypes([&](type_expr* c) { stack.push_back(c); }, n);
      std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(mark), stack.end());
    }
  }
  return vars;
}

type_list type_variables_of_type_and_option(type_expr* t, type_expr* opt) {
  if (opt) return type_variables_of_types({opt, t});
  return type_variables_of_types({t});
}

}  // namespace Etype
