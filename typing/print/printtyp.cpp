// Type printing: marking of shared nodes, naming of variables and the
// conversion of types and declarations to the out-tree (see printtyp.h).
//
// The state is a handful of lists keyed by node identity (names, visited
// objects, aliased nodes, delayed variables, the path of the marking walk).
// They hold the nodes of one printed item, usually a few dozen, so they are
// searched linearly; a list that grows past a few dozen entries (a deeply
// nested or very wide type) adds a hash index, so that no search is linear
// in the size of the type. Each reset is a clear that keeps the storage.
//
// How it works. The two passes of printtyp.h have a short cut: most types
// printed are plain (variables, constructors, arrows, tuples, no node on its
// own path), and for those one walk both proves the type plain and builds its
// tree, giving up to the full marking and conversion as soon as it meets
// anything else. Marking needs a normalised graph; a graph is normalised only
// when marking has met an object, a row or a polymorphic node in it. A
// signature is converted and laid out one item at a time inside an
// out-tree scratch scope, so a long signature holds one item's tree at once.
#include "typing/print/printtyp.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_map>

#include "typing/types/btype.h"
#include "typing/types/ctype.h"
#include "typing/types/gdebug.h"
#include "typing/print/oprint.h"
#include "typing/types/predef.h"
#include "utils/format.h"
#include "utils/misc.h"

namespace Printtyp {

using namespace Outcometree;
using Btype::representative;
using Format::formatter;

namespace {

// A list of nodes, in order, with repeated entries allowed; past
// index_threshold entries a count per node answers membership.
class node_list {
 public:
  static constexpr std::size_t index_threshold = 32;

  bool contains(const type_expr* t) const {
    if (indexed_) return indexed_contains(t);
    for (const type_expr* x : items_)
      if (x == t) return true;
    return false;
  }
  void push_back(type_expr* t) {
    items_.push_back(t);
    if (indexed_) {
      ++index_[t];
      return;
    }
    if (items_.size() <= index_threshold) return;
    for (type_expr* x : items_) ++index_[x];
    indexed_ = true;
  }
  void pop_back() {
    unindex(items_.back());
    items_.pop_back();
  }
  std::size_t size() const { return items_.size(); }
  // Back to its first n entries.
  void truncate(std::size_t n) {
    while (items_.size() > n) pop_back();
  }
  void erase_first(const type_expr* t) {
    auto it = std::find(items_.begin(), items_.end(), t);
    if (it == items_.end()) return;
    unindex(*it);
    items_.erase(it);
  }
  // A large index is released rather than cleared, so that the resets
  // after one wide type cost nothing.
  void clear() {
    items_.clear();
    if (!indexed_) return;
    index_ = {};
    indexed_ = false;
  }

 private:
  [[gnu::noinline]] bool indexed_contains(const type_expr* t) const { return index_.count(t) != 0; }
  void unindex(const type_expr* t) {
    if (!indexed_) return;
    auto it = index_.find(t);
    if (--it->second == 0) index_.erase(it);
  }
  std::vector<type_expr*> items_;
  std::unordered_map<const type_expr*, int> index_;
  bool indexed_ = false;
};

// The names given, most recent last, with an index once there are many.
class name_list {
 public:
  const std::string* find(const type_expr* t) const {
    if (!index_.empty()) {
      auto it = index_.find(t);
      return it == index_.end() ? nullptr : &items_[it->second].second;
    }
    for (auto it = items_.rbegin(); it != items_.rend(); ++it)
      if (it->first == t) return &it->second;
    return nullptr;
  }
  const std::string& add(type_expr* t, std::string name) {
    items_.emplace_back(t, std::move(name));
    if (!index_.empty()) {
      index_[t] = items_.size() - 1;
    } else if (items_.size() > node_list::index_threshold) {
      for (std::size_t i = 0; i < items_.size(); ++i) index_[items_[i].first] = i;
    }
    return items_.back().second;
  }
  void clear() {
    items_.clear();
    if (!index_.empty()) index_ = {};
  }

 private:
  std::vector<std::pair<type_expr*, std::string>> items_;
  std::unordered_map<const type_expr*, std::size_t> index_;
};

struct state {
  name_list names;
  int name_counter = 0;
  node_list visited_objects;
  node_list aliased;
  node_list delayed;
  // The marking walk met a node that normalisation may rewrite.
  bool met_normalisable = false;
  bool level_switch = false;
  bool id_switch = false;
  Ident::t* pervasives = nullptr;
  // The path of mark_loops_foreseen's walk, empty when a walk ends (its
  // storage is kept).
  node_list loop_path;
};

state the_state;
inline state& st() { return the_state; }

bool memq(const node_list& l, const type_expr* t) { return l.contains(t); }

void add_once(node_list& l, type_expr* t) {
  if (!l.contains(t)) l.push_back(t);
}

// Only objects and variants have a proxy other than their representative;
// the test is inline, as nearly every node of a printed type takes it.
[[gnu::always_inline]] inline type_expr* proxy(type_expr* t) {
  t = representative(t);
  desc_tag k = t->desc->tag();
  if (k != desc_tag::Tobject && k != desc_tag::Tvariant) return t;
  return Btype::row_proxy_node(t);
}

bool is_tvar(type_expr* t) { return representative(t)->desc->tag() == desc_tag::Tvar; }

// ---------------------------------------------------------------- names

const std::string* find_name(const type_expr* t) { return st().names.find(t); }

std::string new_name(const type_expr* t) {
  state& s = st();
  int n = s.name_counter++;
  std::string name(1, static_cast<char>('a' + n % 26));
  if (n >= 26) name += std::to_string(n / 26);
  if (s.id_switch) name += std::to_string(t->id);
  if (s.level_switch) name += "@" + std::to_string(t->level);
  return name;
}

const std::string& name_of_type(type_expr* t) {
  if (const std::string* n = find_name(t)) return *n;
  return st().names.add(t, new_name(t));
}

bool is_non_gen(bool scheme, type_expr* t) {
  t = representative(t);
  return scheme && t->desc->tag() == desc_tag::Tvar && t->level != Btype::generalised_level;
}

bool is_aliased(type_expr* t) { return memq(st().aliased, proxy(t)); }
void add_alias(type_expr* t) { add_once(st().aliased, proxy(t)); }

bool aliasable(type_expr* t) {
  desc_tag k = t->desc->tag();
  return k != desc_tag::Tvar && k != desc_tag::Tunivar && k != desc_tag::Tpoly;
}

// ---------------------------------------------------------------- marking

// A row name can stand for the row when no undecided tag needs printing.
bool row_name_usable(const row_desc* row) {
  if (!row->row_name) return false;
  for (const auto& [l, f0] : row->row_fields) {
    const row_field* f = Btype::row_field_representative(f0);
    if (f->tag != row_field_tag::Reither) continue;
    if (!row->row_closed) return false;
    bool ok = f->constant ? f->args.empty() : f->args.size() == 1;
    if (!ok) return false;
  }
  return true;
}

// The fields of an object's chain (their Tfield descriptions) in the order
// of their names, equal names in chain order, and the rest of the chain: the
// order of Ctype::sorted_object_fields, without copying the names.
struct object_fields {
  std::vector<const type_desc*> fields;
  type_expr* rest;
};

object_fields sorted_fields(type_expr* chain) {
  object_fields r;
  type_expr* t = representative(chain);
  while (t->desc->tag() == desc_tag::Tfield) {
    r.fields.push_back(t->desc);
    t = representative(t->desc->t2());
  }
  r.rest = t;
  std::stable_sort(r.fields.begin(), r.fields.end(),
                   [](const type_desc* a, const type_desc* b) { return a->name() < b->name(); });
  return r;
}

bool field_is_present(const type_desc* f) {
  return Btype::field_kind_representative(f->kind())->tag == field_kind_tag::Fpresent;
}

type_expr* method_type(const type_desc* f) {
  type_expr* t = representative(f->t1());
  if (field_is_present(f) && t->desc->tag() == desc_tag::Tpoly) return t->desc->t1();
  return t;
}

void mark_loops_rec(node_list& path, type_expr* ty);

void mark_object(node_list& path, type_expr* t, type_expr* px) {
  state& s = st();
  if (memq(s.visited_objects, px)) {
    add_once(s.aliased, px);
    return;
  }
  if (Ctype::object_row_is_open(t)) s.visited_objects.push_back(px);
  const type_name* name = t->desc->oname()->contents;
  if (!name) {
    for (const type_desc* f : sorted_fields(t->desc->t1()).fields)
      if (field_is_present(f)) mark_loops_rec(path, f->t1());
    return;
  }
  for (std::size_t i = 1; i < name->args.size(); ++i) mark_loops_rec(path, name->args[i]);
}

void mark_variant(node_list& path, type_expr* t, type_expr* px) {
  state& s = st();
  if (memq(s.visited_objects, px)) {
    add_once(s.aliased, px);
    return;
  }
  const row_desc* row = Btype::row_representative(t->desc->row());
  if (!Btype::row_is_static(row)) s.visited_objects.push_back(px);
  if (row_name_usable(row)) {
    for (type_expr* a : row->row_name->args) mark_loops_rec(path, a);
    return;
  }
  Btype::iter_row_types([&](type_expr* x) { mark_loops_rec(path, x); }, row);
}

// Normalisation rewrites objects and variant rows only; the quantified
// variables of a polymorphic type are the one part of a node that
// normalisation walks and marking does not.
bool normalisation_may_change(desc_tag k) {
  return k == desc_tag::Tobject || k == desc_tag::Tvariant || k == desc_tag::Tpoly;
}

void mark_loops_desc(node_list& path, type_expr* t, type_expr* px) {
  const type_desc* d = t->desc;
  if (normalisation_may_change(d->tag())) st().met_normalisable = true;
  switch (d->tag()) {
    case desc_tag::Tvar:
    case desc_tag::Tnil:
    case desc_tag::Tunivar:
    case desc_tag::Tpath:
      return;
    case desc_tag::Tarrow:
      mark_loops_rec(path, d->t1());
      mark_loops_rec(path, d->t2());
      return;
    case desc_tag::Ttuple:
    case desc_tag::Tconstr:
      for (type_expr* a : d->args()) mark_loops_rec(path, a);
      return;
    case desc_tag::Tobject: mark_object(path, t, px); return;
    case desc_tag::Tfield:
      if (Btype::field_kind_representative(d->kind())->tag == field_kind_tag::Fpresent)
        mark_loops_rec(path, d->t1());
      mark_loops_rec(path, d->t2());
      return;
    case desc_tag::Tlink: Misc::fatal_error("Printtyp.mark_loops_rec (2)");
    case desc_tag::Tsubst: mark_loops_rec(path, d->t1()); return;
    case desc_tag::Tvariant: mark_variant(path, t, px); return;
    case desc_tag::Tpoly:
      for (type_expr* v : d->args()) add_alias(v);
      mark_loops_rec(path, d->t1());
      return;
    case desc_tag::Tkonst:
      for (const konst_elem& e : *d->konst()) {
        mark_loops_rec(path, e.ktype);
        if (e.kdepend) mark_loops_rec(path, e.kdepend);
      }
      mark_loops_rec(path, d->t1());
      return;
    case desc_tag::Toverload:
      mark_loops_rec(path, d->over()->over_aunif);
      for (type_expr* c : d->over()->over_cases) mark_loops_rec(path, c);
      return;
  }
}

// PATH holds the proxies of the nodes from the root to here.
void mark_loops_rec(node_list& path, type_expr* ty) {
  type_expr* t = representative(ty);
  type_expr* px = proxy(t);
  if (memq(path, px) && aliasable(t)) {
    add_once(st().aliased, px);
    return;
  }
  path.push_back(px);
  mark_loops_desc(path, t, px);
  path.pop_back();
}

// The nodes from the root to the current one in plain_outlook, at most
// plain_depth of them: a deeper graph is left to the marking walk.
constexpr int plain_depth = 32;

// What marking a graph would do, as far as a walk over its plain nodes
// (variables, constructors, arrows, tuples and paths, whose proxy is the
// node itself) can tell.
enum class marking_outlook {
  nothing,        // no node lies on its own path: marking records nothing
  normalisation,  // marking would meet a node that normalisation rewrites
  unknown,        // a cycle, a deep graph or a node the walk does not know
};

struct plain_path {
  type_expr* nodes[plain_depth];
  int depth = 0;
  // Why a walk that builds a tree as it goes gave up.
  marking_outlook stop = marking_outlook::unknown;
  bool holds(const type_expr* t) const {
    for (int i = 0; i < depth; ++i)
      if (nodes[i] == t) return true;
    return false;
  }
  // Steps onto T, unless the path is full or T lies on it already.
  bool enter(type_expr* t) {
    if (depth == plain_depth || holds(t)) return false;
    nodes[depth++] = t;
    return true;
  }
  void leave() { --depth; }
};

// What marking makes of T, a node that a walk over plain nodes stops at:
// an object, row or polymorphic type is normalised, unless marking stops at
// it too because its proxy lies on the path; anything else is unknown.
marking_outlook outlook_at_stop(const plain_path& path, type_expr* t) {
  switch (t->desc->tag()) {
    case desc_tag::Tobject:
    case desc_tag::Tvariant:
    case desc_tag::Tpoly:
      return path.holds(proxy(t)) ? marking_outlook::unknown : marking_outlook::normalisation;
    default:
      return marking_outlook::unknown;
  }
}

// The walk is marking's own, in marking's order, and it stops at the first
// node that is not plain. Marking reaches that node by the same path, so
// an object, row or polymorphic type met there is met by marking too,
// unless marking stops at it because its proxy lies on the path.
marking_outlook plain_outlook(plain_path& path, type_expr* ty) {
  type_expr* t = representative(ty);
  const type_desc* d = t->desc;
  switch (d->tag()) {
    case desc_tag::Tvar:
    case desc_tag::Tnil:
    case desc_tag::Tunivar:
    case desc_tag::Tpath:
      return marking_outlook::nothing;
    case desc_tag::Tarrow:
    case desc_tag::Ttuple:
    case desc_tag::Tconstr:
    case desc_tag::Tsubst:
      break;
    default:
      return outlook_at_stop(path, t);
  }
  if (!path.enter(t)) return marking_outlook::unknown;
  marking_outlook r = marking_outlook::nothing;
  switch (d->tag()) {
    case desc_tag::Tarrow:
      r = plain_outlook(path, d->t1());
      if (r == marking_outlook::nothing) r = plain_outlook(path, d->t2());
      break;
    case desc_tag::Tsubst: r = plain_outlook(path, d->t1()); break;
    default:
      for (type_expr* a : d->args())
        if ((r = plain_outlook(path, a)) != marking_outlook::nothing) break;
      break;
  }
  path.leave();
  return r;
}

// Marking needs a normalised graph, but most graphs have no object, row
// or polymorphic node, and normalisation leaves those as they are. A graph
// that marking would leave unmarked is not marked at all, and one that
// marking would find normalisable is normalised and marked at once.
// Otherwise the graph is marked first, and only when the walk met such a
// node are its marks taken back (marking only appends to the lists), the
// graph normalised and marked again.
void mark_loops_foreseen(type_expr* ty, marking_outlook outlook) {
  if (outlook == marking_outlook::nothing) return;
  state& s = st();
  node_list& path = s.loop_path;
  if (outlook == marking_outlook::unknown) {
    std::size_t objects = s.visited_objects.size(), aliased = s.aliased.size();
    path.clear();
    s.met_normalisable = false;
    mark_loops_rec(path, ty);
    if (!s.met_normalisable) return;
    s.visited_objects.truncate(objects);
    s.aliased.truncate(aliased);
  }
  algebra.normalize_type_graph(ty);
  path.clear();
  mark_loops_rec(path, ty);
}

void mark_loops(type_expr* ty) {
  plain_path plain;
  mark_loops_foreseen(ty, plain_outlook(plain, ty));
}

// ---------------------------------------------------------------- conversion

const out_type* tree_of_typexp(bool sch, type_expr* ty);

Outcometree::type_list trees_of(bool sch, const Types::type_list& tys) {
  Outcometree::type_list r;
  r.reserve(tys.size());
  for (type_expr* t : tys) r.push_back(tree_of_typexp(sch, t));
  return r;
}

// The trees of TYS in an array carved beside the node that will hold it.
type_span tree_span_of(bool sch, const Types::type_list& tys) {
  type_span r = carve_types(tys.size());
  auto* out = const_cast<const out_type**>(r.data());
  for (std::size_t i = 0; i < tys.size(); ++i) out[i] = tree_of_typexp(sch, tys[i]);
  return r;
}

// The label an arrow shows: an optional one always, the others while
// labels are printed.
lasting arrow_label(const type_desc* d) {
  const std::string& l = d->name();
  bool shown = (print_labels && !l.empty()) || Btype::label_is_optional(l);
  return lasting{shown ? std::string_view(l) : std::string_view()};
}

// The option type an optional argument has, or null: the argument then
// shows as hidden.
type_expr* as_option_type(type_expr* ty) {
  type_expr* a = representative(ty);
  const type_desc* d = a->desc;
  bool option = d->tag() == desc_tag::Tconstr && d->args().size() == 1 &&
                Path::equal(d->path(), Predef::option_path);
  return option ? a : nullptr;
}

const out_type* hidden_argument() { return make<Oty_stuff>("<hidden>"); }

const out_type* tree_of_arrow(bool sch, const type_desc* d) {
  lasting lab = arrow_label(d);
  const out_type* arg;
  if (Btype::label_is_optional(d->name())) {
    type_expr* a = as_option_type(d->t1());
    arg = a ? tree_of_typexp(sch, a->desc->args()[0]) : hidden_argument();
  } else {
    arg = tree_of_typexp(sch, d->t1());
  }
  const out_type* res = tree_of_typexp(sch, d->t2());
  return make<Oty_arrow>(lab, arg, res);
}

const out_type* tree_of_fields(bool sch, type_expr* chain) {
  // The fields come sorted by name already; the present ones keep that order.
  object_fields of = sorted_fields(chain);
  std::vector<std::pair<std::string, const out_type*>> out;
  out.reserve(of.fields.size());
  for (const type_desc* f : of.fields)
    if (field_is_present(f)) out.emplace_back(f->name(), tree_of_typexp(sch, f->t1()));
  type_expr* r = representative(of.rest);
  std::optional<bool> open;
  switch (r->desc->tag()) {
    case desc_tag::Tvar:
    case desc_tag::Tunivar: open = is_non_gen(sch, r); break;
    case desc_tag::Tconstr: open = false; break;
    case desc_tag::Tnil: break;
    default: Misc::fatal_error("typfields (1)");
  }
  return make<Oty_object>(std::move(out), open);
}

const out_type* tree_of_object(bool sch, const type_desc* d) {
  const type_name* name = d->oname()->contents;
  if (!name) return tree_of_fields(sch, d->t1());
  if (name->args.empty()) Misc::fatal_error("Printtyp.tree_of_typobject");
  bool ng = is_non_gen(sch, representative(name->args[0]));
  Types::type_list rest(name->args.begin() + 1, name->args.end());
  return make<Oty_class>(ng, tree_of_path(name->path), trees_of(sch, rest));
}

out_variant_field tree_of_row_field(bool sch, const std::string& l, const row_field* f0) {
  const row_field* f = Btype::row_field_representative(f0);
  switch (f->tag) {
    case row_field_tag::Rpresent:
      if (!f->arg) return {l, false, {}};
      return {l, false, {tree_of_typexp(sch, f->arg)}};
    case row_field_tag::Reither:
      if (f->constant && f->args.empty()) return {l, false, {}};
      return {l, f->constant, trees_of(sch, f->args)};
    case row_field_tag::Rabsent: break;
  }
  return {l, false, {}};
}

// A closed row leaves its absent tags out.
bool row_field_listed(const row_desc* row, const row_field* f) {
  return !row->row_closed || Btype::row_field_representative(f)->tag != row_field_tag::Rabsent;
}

bool row_field_present(const row_field* f) {
  return Btype::row_field_representative(f)->tag == row_field_tag::Rpresent;
}

// The tags that are present, when some listed tag is not; none otherwise.
std::optional<std::vector<std::string>> present_tags(const row_desc* row, std::size_t listed,
                                                     std::size_t present) {
  if (present == listed) return std::nullopt;
  std::vector<std::string> tags;
  tags.reserve(present);
  for (const auto& [l, f] : row->row_fields)
    if (row_field_listed(row, f) && row_field_present(f)) tags.push_back(l);
  return tags;
}

const out_type* tree_of_variant(bool sch, type_expr* px, const type_desc* d) {
  const row_desc* row = Btype::row_representative(d->row());
  std::size_t listed = 0, present = 0;
  for (const auto& [l, f] : row->row_fields) {
    if (!row_field_listed(row, f)) continue;
    ++listed;
    present += row_field_present(f);
  }
  bool all_present = present == listed;
  std::optional<std::vector<std::string>> tags = present_tags(row, listed, present);
  if (row_name_usable(row)) {
    const out_ident* id = tree_of_path(row->row_name->path);
    Outcometree::type_list args = trees_of(sch, row->row_name->args);
    if (row->row_closed && all_present) return make<Oty_constr>(id, std::move(args));
    return make<Oty_variant>(is_non_gen(sch, px), make<Ovr_name>(id, std::move(args)),
                             row->row_closed, std::move(tags));
  }
  bool ng = !(row->row_closed && all_present) && is_non_gen(sch, px);
  std::vector<out_variant_field> out;
  out.reserve(listed);
  for (const auto& [l, f] : row->row_fields)
    if (row_field_listed(row, f)) out.push_back(tree_of_row_field(sch, l, f));
  return make<Oty_variant>(ng, make<Ovr_fields>(std::move(out)), row->row_closed,
                           std::move(tags));
}

const out_type* tree_of_poly(bool sch, const type_desc* d) {
  if (d->args().empty()) return tree_of_typexp(sch, d->t1());
  state& s = st();
  node_list old_delayed = s.delayed;
  std::vector<std::string> names;
  Types::type_list vars;
  for (type_expr* v : d->args()) vars.push_back(representative(v));
  for (type_expr* v : vars) add_once(s.delayed, v);
  for (type_expr* v : vars) names.push_back(name_of_type(v));
  const out_type* body = tree_of_typexp(sch, d->t1());
  s.delayed = std::move(old_delayed);
  return make<Oty_poly>(std::move(names), body);
}

const out_type* tree_of_konst(bool sch, type_expr* t) {
  std::vector<out_konst_elem> elems;
  for (const konst_elem& e : *t->desc->konst()) {
    const out_type* a = tree_of_typexp(sch, e.ktype);
    const out_type* b = e.kdepend ? tree_of_typexp(sch, e.kdepend) : nullptr;
    elems.emplace_back(a, b);
  }
  const out_type* body = tree_of_typexp(sch, t->desc->t1());
  return make<Oty_konst>(t->level == Btype::generalised_level, std::move(elems), body);
}

const out_type* tree_of_desc(bool sch, type_expr* t, type_expr* px) {
  const type_desc* d = t->desc;
  switch (d->tag()) {
    case desc_tag::Tvar: return make<Oty_var>(is_non_gen(sch, t), name_of_type(t));
    case desc_tag::Tarrow: return tree_of_arrow(sch, d);
    case desc_tag::Ttuple: return make<Oty_tuple>(tree_span_of(sch, d->args()));
    case desc_tag::Tconstr: {
      const out_ident* id = tree_of_path(d->path());
      return make<Oty_constr>(id, tree_span_of(sch, d->args()));
    }
    case desc_tag::Tobject: return tree_of_object(sch, d);
    case desc_tag::Tvariant: return tree_of_variant(sch, px, d);
    case desc_tag::Tfield:
    case desc_tag::Tlink:
    case desc_tag::Tnil: Misc::fatal_error("Printtyp.tree_of_typexp");
    case desc_tag::Tsubst: return tree_of_typexp(sch, d->t1());
    case desc_tag::Tpoly: return tree_of_poly(sch, d);
    case desc_tag::Tunivar: return make<Oty_var>(false, name_of_type(t));
    case desc_tag::Tkonst: return tree_of_konst(sch, t);
    case desc_tag::Toverload:
      return make<Oty_overload>(t->level == Btype::generalised_level, t->id,
                                trees_of(sch, d->over()->over_cases));
    case desc_tag::Tpath: return make<Oty_path>(tree_of_path(d->path()));
  }
  Misc::fatal_error("Printtyp.tree_of_typexp");
}

const out_type* tree_of_typexp(bool sch, type_expr* ty) {
  type_expr* t = representative(ty);
  type_expr* px = proxy(t);
  state& s = st();
  bool delayed = memq(s.delayed, px);
  if (!delayed)
    if (const std::string* n = find_name(px)) return make<Oty_var>(is_non_gen(sch, t), *n);
  if (delayed) s.delayed.erase_first(px);
  if (!(memq(s.aliased, px) && aliasable(t))) return tree_of_desc(sch, t, px);
  std::string name = name_of_type(px);
  return make<Oty_alias>(tree_of_desc(sch, t, px), name);
}

// ---------------------------------------------------------------- plain types

// Most printed types are plain: variables, constructors, arrows, tuples and
// paths, no node on its own path. Marking records nothing for them and
// normalisation leaves them alone, so with fresh names and marks their tree
// is the one conversion builds node by node in marking's order. plain_tree
// builds it in the walk that proves the type plain (plain_outlook's walk),
// so that the nodes are visited once rather than twice; it gives up (null,
// with the reason in path.stop) where plain_outlook would answer anything
// but "nothing", and where conversion would fail.
const out_type* plain_tree(plain_path& path, bool sch, type_expr* ty);

// The trees of TYS into an array carved for them; false when one gives up.
bool plain_trees(plain_path& path, bool sch, const Types::type_list& tys, type_span& out) {
  out = carve_types(tys.size());
  auto* trees = const_cast<const out_type**>(out.data());
  for (std::size_t i = 0; i < tys.size(); ++i)
    if (!(trees[i] = plain_tree(path, sch, tys[i]))) return false;
  return true;
}

// An optional argument: the option node is walked as a constructor, its
// argument converted; any other type is only proven plain and hidden.
const out_type* plain_optional_argument(plain_path& path, bool sch, type_expr* ty) {
  type_expr* a = as_option_type(ty);
  if (!a) {
    path.stop = plain_outlook(path, ty);
    return path.stop == marking_outlook::nothing ? hidden_argument() : nullptr;
  }
  if (!path.enter(a)) return nullptr;
  const out_type* r = plain_tree(path, sch, a->desc->args()[0]);
  path.leave();
  return r;
}

const out_type* plain_arrow(plain_path& path, bool sch, const type_desc* d) {
  const out_type* arg = Btype::label_is_optional(d->name())
                            ? plain_optional_argument(path, sch, d->t1())
                            : plain_tree(path, sch, d->t1());
  if (!arg) return nullptr;
  const out_type* res = plain_tree(path, sch, d->t2());
  if (!res) return nullptr;
  return make<Oty_arrow>(arrow_label(d), arg, res);
}

// An arrow, tuple, constructor or substitution node, entered on the path.
const out_type* plain_inner_tree(plain_path& path, bool sch, const type_desc* d) {
  type_span args;
  switch (d->tag()) {
    case desc_tag::Tarrow: return plain_arrow(path, sch, d);
    case desc_tag::Ttuple:
      if (!plain_trees(path, sch, d->args(), args)) return nullptr;
      return make<Oty_tuple>(args);
    case desc_tag::Tconstr: {
      const out_ident* id = tree_of_path(d->path());
      if (!plain_trees(path, sch, d->args(), args)) return nullptr;
      return make<Oty_constr>(id, args);
    }
    default: return plain_tree(path, sch, d->t1());
  }
}

const out_type* plain_tree(plain_path& path, bool sch, type_expr* ty) {
  type_expr* t = representative(ty);
  const type_desc* d = t->desc;
  switch (d->tag()) {
    case desc_tag::Tvar: return make<Oty_var>(is_non_gen(sch, t), name_of_type(t));
    case desc_tag::Tunivar: return make<Oty_var>(false, name_of_type(t));
    case desc_tag::Tpath: return make<Oty_path>(tree_of_path(d->path()));
    case desc_tag::Tarrow:
    case desc_tag::Ttuple:
    case desc_tag::Tconstr:
    case desc_tag::Tsubst:
      break;
    default:
      // Including an empty row, which marking passes and conversion rejects.
      path.stop = outlook_at_stop(path, t);
      return nullptr;
  }
  if (!path.enter(t)) {
    path.stop = marking_outlook::unknown;
    return nullptr;
  }
  const out_type* r = plain_inner_tree(path, sch, d);
  path.leave();
  return r;
}

// The tree of a type scheme after a reset of names and marks: the plain
// walk's, or else marking's and conversion's, told what the walk found.
const out_type* fresh_scheme_tree(type_expr* ty) {
  reset_variable_names();
  plain_path path;
  if (const out_type* t = plain_tree(path, true, ty)) return t;
  // The names the walk gave go; its partial tree stays in the scratch
  // memory until that is released.
  reset_variable_names();
  mark_loops_foreseen(ty, path.stop);
  return tree_of_typexp(true, ty);
}

// ---------------------------------------------------------------- declarations

// A parameter that repeats an earlier one becomes a substitution node of
// its own, so that it gets a name of its own in the head.
Types::type_list filter_params(const Types::type_list& params) {
  Types::type_list r;
  r.reserve(params.size());
  for (type_expr* p : params) {
    type_expr* t = representative(p);
    r.push_back(Misc::memq(t, r) ? Btype::new_generic_type(Tsubst(t)) : t);
  }
  return r;
}

out_rec_status tree_of_rec(rec_status rs) {
  switch (rs) {
    case rec_status::Trec_not: return out_rec_status::Ors_not;
    case rec_status::Trec_first: return out_rec_status::Ors_first;
    case rec_status::Trec_next: return out_rec_status::Ors_next;
  }
  return out_rec_status::Ors_not;
}

std::string type_param_name(const out_type* t) {
  if (t->tag == out_type::Tag::Oty_var) return std::string(as<Oty_var>(t).name);
  return "?";
}

std::vector<std::pair<const out_type*, const out_type*>> tree_of_constraints(
    const Types::type_list& params) {
  std::vector<std::pair<const out_type*, const out_type*>> r;
  for (type_expr* p : params) {
    type_expr* copy = algebra.fresh_head_copy(p);
    if (proxy(p) == proxy(copy)) continue;
    const out_type* a = tree_of_typexp(true, p);
    r.emplace_back(a, tree_of_typexp(true, copy));
  }
  return r;
}

// A variant abbreviation named by the declared type itself prints its
// fields, not its own name.
type_expr* unnamed_manifest(const Ident::t* id, type_expr* ty) {
  type_expr* t = representative(ty);
  if (t->desc->tag() != desc_tag::Tvariant) return ty;
  const row_desc* row = Btype::row_representative(t->desc->row());
  const type_name* n = row->row_name;
  if (!n || n->path->kind != Path::Kind::Pident || !Ident::equal(n->path->ident, id)) return ty;
  const row_desc* r = make_row(row->row_fields, row->row_more, row->row_closed, row->row_fixed,
                               nullptr);
  return Btype::new_generic_type(Tvariant(r));
}

void mark_declaration(const type_declaration* d, const Types::type_list& params,
                      type_expr* manifest) {
  for (type_expr* p : params) add_alias(p);
  for (type_expr* p : params) mark_loops(p);
  for (type_expr* p : params) name_of_type(proxy(p));
  if (manifest) mark_loops(manifest);
  for (const auto& c : d->type_kind.constructors)
    for (type_expr* a : c.second) mark_loops(a);
  for (const auto& l : d->type_kind.labels) mark_loops(l.type);
}

bool declaration_is_abstract(const type_declaration* d) {
  if (d->type_kind.tag != type_kind_tag::Type_abstract)
    return d->type_kind.priv == Asttypes::private_flag::Private;
  return !d->type_manifest || Btype::has_constructor_row(d->type_manifest);
}

const out_type* tree_of_kind(const type_declaration* d, type_expr* manifest,
                             Asttypes::private_flag& priv) {
  const type_kind_desc& k = d->type_kind;
  const out_type* body = nullptr;
  switch (k.tag) {
    case type_kind_tag::Type_abstract:
      if (!manifest) {
        priv = Asttypes::private_flag::Public;
        return make<Oty_abstract>();
      }
      priv = Btype::has_constructor_row(manifest) ? Asttypes::private_flag::Private
                                                  : Asttypes::private_flag::Public;
      return tree_of_typexp(false, manifest);
    case type_kind_tag::Type_variant: {
      std::vector<out_constructor> cs;
      for (const auto& c : k.constructors) cs.emplace_back(c.first, trees_of(false, c.second));
      body = make<Oty_sum>(std::move(cs));
      break;
    }
    case type_kind_tag::Type_record: {
      std::vector<out_label> ls;
      for (const auto& l : k.labels)
        ls.push_back({l.name, l.mut == Asttypes::mutable_flag::Mutable,
                      tree_of_typexp(false, l.type)});
      body = make<Oty_record>(std::move(ls));
      break;
    }
  }
  priv = k.priv;
  if (!manifest) return body;
  return make<Oty_manifest>(tree_of_typexp(false, manifest), body);
}

out_type_decl tree_of_type_decl(const Ident::t* id, const type_declaration* d) {
  reset_variable_names();
  Types::type_list params = filter_params(d->type_params);
  type_expr* manifest = d->type_manifest ? unnamed_manifest(id, d->type_manifest) : nullptr;
  mark_declaration(d, params, manifest);
  bool abstr = declaration_is_abstract(d);
  out_type_decl r;
  r.name = id->name;
  for (std::size_t i = 0; i < params.size(); ++i) {
    const variance v = i < d->type_variance.size() ? d->type_variance[i] : variance{true, true, false};
    bool keep = abstr || !is_tvar(d->type_params[i]);
    std::pair<bool, bool> var = keep ? std::make_pair(v.co, v.contra) : std::make_pair(true, true);
    r.params.emplace_back(type_param_name(tree_of_typexp(false, params[i])), var);
  }
  r.constraints = tree_of_constraints(params);
  r.body = tree_of_kind(d, manifest, r.priv);
  return r;
}

// ---------------------------------------------------------------- classes

void prepare_class_type(const Types::type_list& params, const class_type* cty);

bool some_param_not_var(const Types::type_list& params) {
  return std::any_of(params.begin(), params.end(), [](type_expr* p) { return !is_tvar(p); });
}

void prepare_class_type(const Types::type_list& params, const class_type* cty) {
  state& s = st();
  switch (cty->tag) {
    case class_type_tag::Tcty_constr: {
      type_expr* sty = Ctype::class_self_type(cty->body);
      bool occurs = std::any_of(cty->args.begin(), cty->args.end(),
                                [&](type_expr* a) { return algebra.occurs_in(sty, a); });
      if (memq(s.visited_objects, proxy(sty)) || some_param_not_var(params) || occurs) {
        prepare_class_type(params, cty->body);
        return;
      }
      for (type_expr* a : cty->args) mark_loops(a);
      return;
    }
    case class_type_tag::Tcty_signature: {
      type_expr* sty = representative(cty->sign->cty_self);
      type_expr* px = proxy(sty);
      if (memq(s.visited_objects, px))
        add_alias(sty);
      else
        s.visited_objects.push_back(px);
      for (const type_desc* f : sorted_fields(Ctype::fields_of_object(cty->sign->cty_self)).fields)
        mark_loops(method_type(f));
      for (const auto& [name, v] : cty->sign->cty_vars) mark_loops(std::get<2>(v));
      return;
    }
    case class_type_tag::Tcty_fun:
      mark_loops(cty->arg);
      prepare_class_type(params, cty->body);
      return;
  }
}

const out_class_type* tree_of_class_type(bool sch, const Types::type_list& params,
                                         const class_type* cty);

std::vector<out_class_sig_item> tree_of_class_items(bool sch, const Types::type_list& params,
                                                    const class_signature* sign) {
  std::vector<out_class_sig_item> items;
  for (const auto& [a, b] : tree_of_constraints(params)) {
    out_class_sig_item it;
    it.tag = out_class_sig_item::Tag::Ocs_constraint;
    it.t1 = a, it.t2 = b;
    items.push_back(it);
  }
  for (const auto& [name, v] : sign->cty_vars) {
    out_class_sig_item it;
    it.tag = out_class_sig_item::Tag::Ocs_value;
    it.name = name;
    it.flag1 = std::get<0>(v) == Asttypes::mutable_flag::Mutable;
    it.virt = std::get<1>(v) == Asttypes::virtual_flag::Virtual;
    it.t1 = tree_of_typexp(sch, std::get<2>(v));
    items.push_back(std::move(it));
  }
  for (const type_desc* f : sorted_fields(Ctype::fields_of_object(sign->cty_self)).fields) {
    if (f->name() == Ctype::dummy_method) continue;
    out_class_sig_item it;
    it.tag = out_class_sig_item::Tag::Ocs_method;
    it.name = f->name();
    it.flag1 = !field_is_present(f);
    it.virt = sign->cty_concr.count(f->name()) == 0;
    it.t1 = tree_of_typexp(sch, method_type(f));
    items.push_back(std::move(it));
  }
  return items;
}

const out_class_type* tree_of_class_fun(bool sch, const Types::type_list& params,
                                        const class_type* cty) {
  const std::string& l = cty->lbl;
  bool optional = Btype::label_is_optional(l);
  std::string lab = (print_labels && !l.empty()) || optional ? l : std::string();
  type_expr* arg = cty->arg;
  if (optional) {
    type_expr* a = representative(arg);
    if (a->desc->tag() == desc_tag::Tconstr && a->desc->args().size() == 1 &&
        Path::equal(a->desc->path(), Predef::option_path))
      arg = a->desc->args()[0];
    else
      arg = Ctype::new_constructor_type(Path::Pident(Ident::create_fresh("<hidden>")), {});
  }
  const out_type* targ = tree_of_typexp(sch, arg);
  return make<Ocl_fun>(std::move(lab), targ, tree_of_class_type(sch, params, cty->body));
}

const out_class_type* tree_of_class_type(bool sch, const Types::type_list& params,
                                         const class_type* cty) {
  switch (cty->tag) {
    case class_type_tag::Tcty_constr: {
      type_expr* sty = Ctype::class_self_type(cty->body);
      if (memq(st().visited_objects, proxy(sty)) || some_param_not_var(params))
        return tree_of_class_type(sch, params, cty->body);
      return make<Ocl_constr>(tree_of_path(cty->path), trees_of(true, cty->args));
    }
    case class_type_tag::Tcty_signature: {
      type_expr* sty = representative(cty->sign->cty_self);
      const out_type* self = nullptr;
      if (is_aliased(sty)) self = make<Oty_var>(false, name_of_type(proxy(sty)));
      return make<Ocl_signature>(self, tree_of_class_items(sch, params, cty->sign));
    }
    case class_type_tag::Tcty_fun: return tree_of_class_fun(sch, params, cty);
  }
  return nullptr;
}

// The class parameters' entries: their names and variances.
std::vector<out_type_param> tree_of_class_params(
    const Types::type_list& params, const std::vector<std::pair<bool, bool>>& variance) {
  std::vector<out_type_param> r;
  for (std::size_t i = 0; i < params.size(); ++i) {
    std::string name = type_param_name(tree_of_typexp(true, params[i]));
    std::pair<bool, bool> v =
        is_tvar(params[i]) || i >= variance.size() ? std::make_pair(true, true) : variance[i];
    r.emplace_back(std::move(name), v);
  }
  return r;
}

void prepare_class_params(const Types::type_list& params, const class_type* cty) {
  for (type_expr* p : params) add_alias(p);
  prepare_class_type(params, cty);
  type_expr* sty = Ctype::class_self_type(cty);
  for (type_expr* p : params) mark_loops(p);
  for (type_expr* p : params) name_of_type(proxy(p));
  if (is_aliased(sty)) name_of_type(proxy(sty));
}

bool class_type_is_virtual(const class_type* cty) {
  const class_signature* sign = Ctype::class_type_signature(cty);
  for (const type_desc* f : sorted_fields(Ctype::fields_of_object(sign->cty_self)).fields)
    if (f->name() != Ctype::dummy_method && sign->cty_concr.count(f->name()) == 0) return true;
  for (const auto& [name, v] : sign->cty_vars)
    if (std::get<1>(v) == Asttypes::virtual_flag::Virtual) return true;
  return false;
}

// ---------------------------------------------------------------- signatures

// A class item without the items that follow it in every signature.
[[noreturn]] void missing_companions(int line) { throw Assert_failure("typing/printtyp", line, 0); }

}  // namespace

algebra_hooks algebra = {nullptr, nullptr, nullptr};
bool print_labels = true;

// ---------------------------------------------------------------- entry points

void init() {
  state& s = st();
  s.level_switch = std::getenv("WENDLE_VAR_LEVEL") != nullptr;
  s.id_switch = std::getenv("WENDLE_VAR_ID") != nullptr;
  s.pervasives = Ident::create_persistent("Pervasives");
  Gdebug::scheme_printer = print_type_scheme;
  Gdebug::raw_printer = print_raw_type;
}

void print_longident(formatter& ppf, const Longident::t* lid) {
  switch (lid->tag) {
    case Longident::t::Tag::Lident: ppf.print_string(lid->name); return;
    case Longident::t::Tag::Ldot:
      print_longident(ppf, lid->prefix);
      ppf.print_literal(".");
      ppf.print_string(lid->name);
      return;
    case Longident::t::Tag::Lapply:
      print_longident(ppf, lid->prefix);
      ppf.print_literal("(");
      print_longident(ppf, lid->arg);
      ppf.print_literal(")");
      return;
  }
}

void print_ident(formatter& ppf, const Ident::t* id) { ppf.print_string(id->name); }

namespace {
bool is_pervasives_component(const Path::t* p) {
  return p->kind == Path::Kind::Pdot && p->prefix->kind == Path::Kind::Pident &&
         st().pervasives && Ident::equal(p->prefix->ident, st().pervasives);
}
}  // namespace

const out_ident* tree_of_path(const Path::t* p) {
  switch (p->kind) {
    case Path::Kind::Pident: return make<Oid_name>(lasting{p->ident->name});
    case Path::Kind::Pdot:
      if (is_pervasives_component(p)) return make<Oid_name>(lasting{p->name});
      return make<Oid_dot>(tree_of_path(p->prefix), lasting{p->name});
    case Path::Kind::Papply: return make<Oid_apply>(tree_of_path(p->prefix), tree_of_path(p->arg));
  }
  return nullptr;
}

void print_path(formatter& ppf, const Path::t* p) {
  switch (p->kind) {
    case Path::Kind::Pident: ppf.print_string(p->ident->name); return;
    case Path::Kind::Pdot:
      if (!is_pervasives_component(p)) {
        print_path(ppf, p->prefix);
        ppf.print_literal(".");
      }
      ppf.print_string(p->name);
      return;
    case Path::Kind::Papply:
      print_path(ppf, p->prefix);
      ppf.print_literal("(");
      print_path(ppf, p->arg);
      ppf.print_literal(")");
      return;
  }
}

void clear_variable_names() {
  st().names.clear();
  st().name_counter = 0;
}

void reset_variable_names() {
  clear_variable_names();
  st().visited_objects.clear();
  st().aliased.clear();
  st().delayed.clear();
}

void mark_shared_nodes(type_expr* ty) { mark_loops(ty); }

void reset_and_mark(type_expr* ty) {
  reset_variable_names();
  mark_loops(ty);
}

void reset_and_mark_list(const Types::type_list& tys) {
  reset_variable_names();
  for (type_expr* t : tys) mark_loops(t);
}

void print_variable_name(formatter& ppf, bool weak, type_expr* ty) {
  ppf.print_literal(weak ? "'_" : "'");
  ppf.print_string(name_of_type(ty));
}

const out_type* out_tree_of_type(bool scheme, type_expr* ty) { return tree_of_typexp(scheme, ty); }

const out_type* out_tree_of_type_scheme(type_expr* ty) { return fresh_scheme_tree(ty); }

void print_type(formatter& ppf, type_expr* ty) { Oprint::out_type(ppf, tree_of_typexp(false, ty)); }

void print_scheme_unmarked(formatter& ppf, type_expr* ty) {
  Oprint::out_type(ppf, tree_of_typexp(true, ty));
}

void print_type_scheme(formatter& ppf, type_expr* ty) {
  Oprint::out_type(ppf, fresh_scheme_tree(ty));
}

void print_type_scheme_keep_names(formatter& ppf, type_expr* ty, bool clear_names) {
  if (clear_names) clear_variable_names();
  print_scheme_unmarked(ppf, ty);
}

const out_sig_item* tree_of_value_description(const Ident::t* id, const value_description* d) {
  const out_type* t = out_tree_of_type_scheme(d->val_type);
  std::vector<std::string> prims;
  if (d->val_kind->tag == value_kind_tag::Val_prim)
    prims = Primitive::description_strings(*d->val_kind->prim);
  return make<Osi_value>(lasting{id->name}, t, prims);
}

void print_value_description(const Ident::t* id, formatter& ppf, const value_description* d) {
  Oprint::out_sig_item(ppf, tree_of_value_description(id, d));
}

const out_sig_item* tree_of_type_declaration(const Ident::t* id, const type_declaration* d,
                                             rec_status rs) {
  return make<Osi_type>(tree_of_type_decl(id, d), tree_of_rec(rs));
}

void print_type_declaration(const Ident::t* id, formatter& ppf, const type_declaration* d) {
  Oprint::out_sig_item(ppf, tree_of_type_declaration(id, d, rec_status::Trec_first));
}

const out_sig_item* tree_of_exception_declaration(const Ident::t* id,
                                                  const exception_declaration* d) {
  reset_variable_names();
  for (type_expr* t : *d) mark_loops(t);
  return make<Osi_exception>(id->name, trees_of(false, *d));
}

void print_exception_declaration(const Ident::t* id, formatter& ppf,
                                 const exception_declaration* d) {
  Oprint::out_sig_item(ppf, tree_of_exception_declaration(id, d));
}

const out_module_type* tree_of_module_type(const module_type* mty) {
  switch (mty->tag) {
    case module_type_tag::Tmty_ident: return make<Omt_ident>(tree_of_path(mty->path));
    case module_type_tag::Tmty_signature: return make<Omt_signature>(tree_of_signature(mty->sig));
    case module_type_tag::Tmty_functor: {
      const out_module_type* a = tree_of_module_type(mty->arg);
      return make<Omt_functor>(mty->param->name, a, tree_of_module_type(mty->res));
    }
  }
  return nullptr;
}

const out_sig_item* tree_of_module(const Ident::t* id, const module_type* mty, rec_status rs) {
  return make<Osi_module>(id->name, tree_of_module_type(mty), tree_of_rec(rs));
}

void print_module_type(formatter& ppf, const module_type* mty) {
  Oprint::out_module_type(ppf, tree_of_module_type(mty));
}

const out_sig_item* tree_of_modtype_declaration(const Ident::t* id, const modtype_declaration* d) {
  const out_module_type* m = d->tag == modtype_declaration_tag::Tmodtype_abstract
                                 ? make<Omt_abstract>()
                                 : tree_of_module_type(d->mty);
  return make<Osi_modtype>(id->name, m);
}

void print_modtype_declaration(const Ident::t* id, formatter& ppf, const modtype_declaration* d) {
  Oprint::out_sig_item(ppf, tree_of_modtype_declaration(id, d));
}

namespace {

// The tree of the item at I, which moves I past the companions of a class
// or class type; null for an item not shown (the type of a row name).
const out_sig_item* tree_of_signature_item(const signature& sg, std::size_t& i) {
  const signature_item& it = sg[i];
  switch (it.tag) {
    case signature_item_tag::Tsig_value: return tree_of_value_description(it.id, it.val);
    case signature_item_tag::Tsig_type:
      if (Btype::is_row_name(it.id->name)) return nullptr;
      return tree_of_type_declaration(it.id, it.type, it.rs);
    case signature_item_tag::Tsig_exception: return tree_of_exception_declaration(it.id, it.exn);
    case signature_item_tag::Tsig_module: return tree_of_module(it.id, it.mty, it.rs);
    case signature_item_tag::Tsig_modtype: return tree_of_modtype_declaration(it.id, it.mtd);
    case signature_item_tag::Tsig_class:
      // A class is followed by its class type, object type and class-name type.
      if (i + 3 >= sg.size()) missing_companions(__LINE__);
      i += 3;
      return tree_of_class_declaration(it.id, it.cls, it.rs);
    case signature_item_tag::Tsig_cltype:
      // A class type is followed by its object type and class-name type.
      if (i + 2 >= sg.size()) missing_companions(__LINE__);
      i += 2;
      return tree_of_class_type_declaration(it.id, it.clty, it.rs);
  }
  return nullptr;
}

}  // namespace

out_signature tree_of_signature(const signature& sg) {
  out_signature r;
  r.reserve(sg.size());
  for (std::size_t i = 0; i < sg.size(); ++i)
    if (const out_sig_item* item = tree_of_signature_item(sg, i)) r.push_back(item);
  return r;
}

// Each item is laid out as soon as its tree is built, in a scratch scope
// that gives the tree's room to the next item; the layout is the signature
// printer's: the items in a vertical box, a break between two.
void print_signature(formatter& ppf, const signature& sg) {
  ppf.open_box_of_kind(0, Format::block_type::Pp_vbox);
  bool first = true;
  for (std::size_t i = 0; i < sg.size(); ++i) {
    Outcometree::scratch_scope scratch;
    const out_sig_item* item = tree_of_signature_item(sg, i);
    if (!item) continue;
    if (!first) ppf.print_break(1, 0);
    first = false;
    Oprint::out_sig_item(ppf, item);
  }
  ppf.close_box();
}

void print_class_type(formatter& ppf, const class_type* cty) {
  reset_variable_names();
  prepare_class_type({}, cty);
  Oprint::out_class_type(ppf, tree_of_class_type(false, {}, cty));
}

const out_sig_item* tree_of_class_declaration(const Ident::t* id, const class_declaration* d,
                                              rec_status rs) {
  Types::type_list params = filter_params(d->cty_params);
  reset_variable_names();
  prepare_class_params(params, d->cty_type);
  out_class_item c;
  c.virt = d->cty_new == nullptr;
  c.name = id->name;
  c.params = tree_of_class_params(params, d->cty_variance);
  c.cty = tree_of_class_type(true, params, d->cty_type);
  c.rs = tree_of_rec(rs);
  return make<Osi_class>(std::move(c));
}

void print_class_declaration(const Ident::t* id, formatter& ppf, const class_declaration* d) {
  Oprint::out_sig_item(ppf, tree_of_class_declaration(id, d, rec_status::Trec_first));
}

const out_sig_item* tree_of_class_type_declaration(const Ident::t* id,
                                                   const cltype_declaration* d, rec_status rs) {
  Types::type_list params;
  for (type_expr* p : d->clty_params) params.push_back(representative(p));
  reset_variable_names();
  prepare_class_params(params, d->clty_type);
  out_class_item c;
  c.virt = class_type_is_virtual(d->clty_type);
  c.name = id->name;
  c.params = tree_of_class_params(params, d->clty_variance);
  c.cty = tree_of_class_type(true, params, d->clty_type);
  c.rs = tree_of_rec(rs);
  return make<Osi_class_type>(std::move(c));
}

void print_class_type_declaration(const Ident::t* id, formatter& ppf,
                                  const cltype_declaration* d) {
  Oprint::out_sig_item(ppf, tree_of_class_type_declaration(id, d, rec_status::Trec_first));
}

}  // namespace Printtyp

// ---------------------------------------------------------------- scratch nodes

namespace Outcometree {

// Never destroyed: late printing at exit may still open a scope.
Arena::scratch_region& detail::scratch() {
  static Arena::scratch_region* s = new Arena::scratch_region;
  return *s;
}

detail::bump_chunk detail::chunk;

namespace {
constexpr std::size_t bump_chunk_size = 4096;
}  // namespace

void* detail::bump_elsewhere(std::size_t size, std::size_t align) {
  Arena::scratch_region& region = scratch();
  if (!region.is_open()) return Arena::allocate(size, align);
  auto nothing = [](void*) {};
  if (size > bump_chunk_size / 4) return region.allocate(size, align, nothing);
  chunk.cur = static_cast<char*>(region.allocate(bump_chunk_size, 16, nothing));
  chunk.end = chunk.cur + bump_chunk_size;
  return bump(size, align);
}

}  // namespace Outcometree
