// Substitutions (see subst.h): renamings of identifiers in layers, the
// copy of type graphs through marked nodes and their stand-ins, and the
// copies of declarations, module types and signatures built on them. A
// signature copy first enters every item's fresh identifier into one layer
// of renamings, then copies the items under it.
//
// How it works. copy_type takes a node's representative and, unless it is
// already marked, puts its description on Btype's save list, overwrites it
// with a Tsubst mark pointing to a fresh node, and only then copies the
// children into that node, so a node met again (through sharing or a
// cycle) resolves to its copy. Outside the for-saving mode, variables of
// the live graph are shared rather than copied; paths are renamed through
// the layered renamings, and every abbreviation copy gets a fresh memo
// cell. The stand-ins for saving walk the same nodes in the same order and
// take the same ids, but mark each node with a record of the id and level
// its copy would have instead of building it; they answer false for the few
// forms they leave to the real copy. Each declaration copy restores the
// marks when it ends (classes for saving keep theirs for the class type
// that follows), and the outermost signature copy ends with a clean-up, so
// no mark outlives a copy, error paths included.
#include "typing/types/subst.h"

#include <memory>

#include "common/check.h"
#include "utils/misc.h"

namespace Subst {

state cells;

// ---------------------------------------------------------------------------
// Renamings.

namespace {

// Sorts by identifier, keeping entries of one identifier in their order.
// Most layers are a nested signature's few items: those are sorted in
// place, without the buffer a merge sort takes. A signature's items usually
// come in the order of their stamps, so a large layer is often sorted
// already, which one pass finds.
template <class E>
void sort_stably(std::vector<E>& entries) {
  auto less = [](const E& a, const E& b) { return ident_order()(a.key, b.key) < 0; };
  if (entries.size() > 32) {
    if (std::is_sorted(entries.begin(), entries.end(), less)) return;
    return std::stable_sort(entries.begin(), entries.end(), less);
  }
  for (std::size_t i = 1; i < entries.size(); i++) {
    E e = entries[i];
    std::size_t j = i;
    for (; j > 0 && less(e, entries[j - 1]); j--) entries[j] = entries[j - 1];
    entries[j] = e;
  }
}

// Layers smaller than this are searched.
constexpr std::size_t indexed_from = 16;

inline uint32_t stamp_hash(int stamp) { return (uint32_t)stamp * 2654435761u; }

// The stamp table of N sorted entries (see renaming::layer), or nullptr
// where a search is as good; MASK receives its size less one.
template <class E>
const uint32_t* stamp_table(const E* e, std::size_t n, uint32_t& mask) {
  if (n < indexed_from) return nullptr;
  std::size_t size = 1;
  while (size < 2 * n) size *= 2;
  auto* slots = static_cast<uint32_t*>(Arena::allocate(size * sizeof(uint32_t), alignof(uint32_t)));
  std::fill(slots, slots + size, 0u);
  mask = (uint32_t)(size - 1);
  for (std::size_t i = 0; i < n; i++) {
    if (i > 0 && e[i - 1].key->stamp == e[i].key->stamp) continue;
    uint32_t h = stamp_hash(e[i].key->stamp) & mask;
    while (slots[h]) h = (h + 1) & mask;
    slots[h] = (uint32_t)i + 1;
  }
  return slots;
}

// The entry of K among the entries of K's stamp, which start at E, by the
// full order.
template <class E>
const E* among_stamp(const Ident::t* k, const E* e, const E* end) {
  for (; e != end && e->key->stamp == k->stamp; ++e)
    if (e->key == k || ident_order()(k, e->key) == 0) return e;
  return nullptr;
}

// The entry of K among N sorted entries, by binary search.
template <class E>
const E* searched(const Ident::t* k, const E* e, std::size_t n) {
  std::size_t lo = 0, hi = n;
  while (lo < hi) {
    std::size_t mid = lo + (hi - lo) / 2;
    int c = ident_order()(k, e[mid].key);
    if (c == 0) return &e[mid];
    if (c < 0)
      hi = mid;
    else
      lo = mid + 1;
  }
  return nullptr;
}

}  // namespace

template <class V>
renaming<V> renaming<V>::add(const Ident::t* k, V v) const {
  layer l = top_ ? *top_ : layer{};
  l.added = l.added.add(k, v);
  return renaming(Arena::make<layer>(l));
}

template <class V>
renaming<V> renaming<V>::with_layer(std::vector<entry>& entries) const {
  if (entries.empty()) return *this;
  sort_stably(entries);
  auto* sorted = static_cast<entry*>(Arena::allocate(entries.size() * sizeof(entry), alignof(entry)));
  std::size_t n = 0;
  for (std::size_t i = 0; i < entries.size(); i++) {
    bool replaced_later = i + 1 < entries.size() && ident_order()(entries[i].key, entries[i + 1].key) == 0;
    if (!replaced_later) sorted[n++] = entries[i];
  }
  uint32_t mask = 0;
  const uint32_t* slots = stamp_table(sorted, n, mask);
  return renaming(
      Arena::make<layer>(layer{{}, sorted, n, top_, sorted[0].key->stamp, sorted[n - 1].key->stamp, slots, mask}));
}

// The order puts stamps first, so a stamp outside the layer's range (the
// predefined and imported identifiers most paths name) is out before this
// search; a layer without entries has an empty range.
template <class V>
const V* renaming<V>::find_entry(const Ident::t* k, const layer* l) {
  const entry* e = l->entries;
  std::size_t n = l->count;
  if (!l->stamp_slots) {
    const entry* found = searched(k, e, n);
    return found ? &found->value : nullptr;
  }
  for (uint32_t h = stamp_hash(k->stamp) & l->slot_mask; uint32_t slot = l->stamp_slots[h];
       h = (h + 1) & l->slot_mask) {
    const entry* first = e + (slot - 1);
    if (first->key->stamp != k->stamp) continue;
    const entry* found = among_stamp(k, first, e + n);
    return found ? &found->value : nullptr;
  }
  return nullptr;
}

template class renaming<const Path::t*>;
template class renaming<const module_type*>;

namespace {

type_expr* new_saved_node(const type_desc* d) {
  --cells.saved_counter;
  return Arena::make<type_expr>(type_expr{d, Btype::generalised_level, cells.saved_counter});
}

type_list copy_list(const t& s, const type_list& l) {
  type_list r;
  r.reserve(l.size());
  for (type_expr* x : l) r.push_back(copy_type(s, x));
  return r;
}

// A mark pointing to COPY, from Btype's pool. Every node marked has its
// description on the save list of Btype before the mark replaces it, so the
// restore that gives the pool back also takes every mark off the graph.
using Btype::copy_mark;

void cleanup() { Btype::restore_copied_types(); }

const type_desc* copy_variant(const t& s, type_expr* r, type_expr* c, const row_desc* row0) {
  const row_desc* row = Btype::row_representative(row0);
  type_expr* m = Btype::representative(row->row_more);
  const type_desc* md = m->desc;
  if (md->tag() == desc_tag::Tsubst && md->t1()->desc->tag() == desc_tag::Ttuple &&
      md->t1()->desc->args().size() == 2) {
    type_expr* t2 = md->t1()->desc->args()[1];
    r->desc = copy_mark(t2);
    return Tlink(t2);
  }
  bool dup = s.for_saving || m->level == Btype::generalised_level || Btype::row_is_static(row) ||
             md->tag() == desc_tag::Tconstr;
  type_expr* m2;
  switch (md->tag()) {
    case desc_tag::Tsubst: m2 = md->t1(); break;
    case desc_tag::Tconstr: m2 = copy_type(s, m); break;
    case desc_tag::Tvar:
    case desc_tag::Tunivar:
      Btype::remember_description(m, md);
      if (s.for_saving)
        m2 = new_saved_node(md);
      else if (dup && md->tag() != desc_tag::Tunivar)
        m2 = Btype::new_generic_var();
      else
        m2 = m;
      break;
    default:
      throw Assert_failure("typing/subst", 120, 23);
  }
  m->desc = copy_mark(Btype::new_generic_type(Ttuple({m2, c})));
  const row_desc* row2 = Btype::copy_row_description(
      [&](type_expr* x) { return copy_type(s, x); }, true, row, !dup, m2);
  if (row2->row_name)
    row2 = make_row(row2->row_fields, row2->row_more, row2->row_closed, row2->row_fixed,
                    make_type_name(type_path(s, row2->row_name->path), row2->row_name->args));
  return Tvariant(row2);
}

}  // namespace

void init() {
  cells = state{};
}

namespace {

bool names_itself(const Ident::t* id, const Path::t* p) {
  return p->kind == Path::Kind::Pident && p->ident == id;
}

}  // namespace

t add_type_path(const Ident::t* id, const Path::t* p, const t& s) {
  t r = s;
  r.types = s.types.add(id, p);
  r.renames_nothing = s.renames_nothing && names_itself(id, p);
  return r;
}
t add_module_path(const Ident::t* id, const Path::t* p, const t& s) {
  t r = s;
  r.modules = s.modules.add(id, p);
  r.renames_nothing = s.renames_nothing && names_itself(id, p);
  return r;
}
t add_modtype_ident(const Ident::t* id, const module_type* m, const t& s) {
  t r = s;
  r.modtypes = s.modtypes.add(id, m);
  r.renames_nothing = s.renames_nothing && m->tag == module_type_tag::Tmty_ident && names_itself(id, m->path);
  return r;
}
t for_saving_copy(const t& s) {
  t r = s;
  r.for_saving = true;
  return r;
}
void reset_saving_ids() { cells.saved_counter = -1; }

const Path::t* module_path(const t& s, const Path::t* p) {
  switch (p->kind) {
    case Path::Kind::Pident: {
      const Path::t* const* q = s.modules.find(p->ident);
      return q ? *q : p;
    }
    case Path::Kind::Pdot: return Path::Pdot(module_path(s, p->prefix), p->name, p->pos);
    case Path::Kind::Papply:
      return Path::Papply(module_path(s, p->prefix), module_path(s, p->arg));
  }
  return p;
}

const Path::t* type_path(const t& s, const Path::t* p) {
  switch (p->kind) {
    case Path::Kind::Pident: {
      const Path::t* const* q = s.types.find(p->ident);
      return q ? *q : p;
    }
    case Path::Kind::Pdot: return Path::Pdot(module_path(s, p->prefix), p->name, p->pos);
    case Path::Kind::Papply: break;
  }
  Misc::fatal_error("Subst.type_path");
}

type_expr* copy_type(const t& s, type_expr* ty) {
  type_expr* r = Btype::representative(ty);
  const type_desc* d = r->desc;
  switch (d->tag()) {
    case desc_tag::Tvar:
    case desc_tag::Tunivar: {
      if (!s.for_saving && r->id >= 0) return r;
      type_expr* c = s.for_saving ? new_saved_node(d) : Btype::new_type_at_level(r->level, d);
      Btype::remember_description(r, d);
      r->desc = copy_mark(c);
      return c;
    }
    case desc_tag::Tsubst: return d->t1();
    default: break;
  }
  Btype::remember_description(r, d);
  type_expr* c = s.for_saving ? new_saved_node(Tvar()) : Btype::new_generic_var();
  r->desc = copy_mark(c);
  auto copy = [&](type_expr* x) { return copy_type(s, x); };
  switch (d->tag()) {
    case desc_tag::Tconstr:
      c->desc = Tconstr(type_path(s, d->path()), copy_list(s, d->args()), new_memo_cell());
      break;
    case desc_tag::Tobject: {
      const type_name* n = nullptr;
      if (d->oname()->contents)
        n = make_type_name(type_path(s, d->oname()->contents->path),
                           copy_list(s, d->oname()->contents->args));
      type_expr* f = copy_type(s, d->t1());
      c->desc = Tobject(f, new_name_cell(n));
      break;
    }
    case desc_tag::Tfield:
      if (Btype::field_kind_representative(d->kind())->tag == field_kind_tag::Fabsent) {
        c->desc = Tlink(copy_type(s, d->t2()));
        break;
      }
      c->desc = Btype::copy_description(copy, d);
      break;
    case desc_tag::Tvariant: c->desc = copy_variant(s, r, c, d->row()); break;
    default: c->desc = Btype::copy_description(copy, d); break;
  }
  return c;
}

// ---------------------------------------------------------------------------
// The stand-ins of a copy for saving.
//
// stand_in walks a type in exactly the order of copy_type and takes the ids
// from the same counter, but instead of building each copy it marks the node
// with a stand-in: a node holding the original's own description with the
// level and id its copy would have. A writer then writes each stand-in's
// description as the copy's would read (renamed paths, fresh cells) by way of
// the marks, so the copy's numbering and sharing come without the copy.

namespace {

// The room of the stand-ins. Stand-ins are made only while no mark is in
// use, and nothing reaches a stand-in once the marks that point to it are
// taken off, so each new set of stand-ins reuses the room of the one before:
// the nodes of one item stay in a few cache lines instead of taking fresh
// arena memory for every node of the interface. Chunks never move, since the
// marks point into them.
//
// A stand-in and the mark pointing to it are one record of half a cache
// line: a node marked for saving reaches its stand-in, id and level within
// the line its mark is in, and the marks take nothing from Btype's pool
// (restore_copied_types takes them off the nodes all the same, since every
// node marked has its description on the save list).
class stand_in_room {
 public:
  void reuse() {
    VIRLA_CHECK(Btype::cells.saved_descriptions.empty(), "no stand-in is reachable when the room is reused");
    chunk_ = 0;
    cur_ = end_ = nullptr;
  }
  // The mark of a new stand-in of the description D.
  const type_desc* mark(const type_desc* d) {
    if (cur_ == end_) next_chunk();
    record* r = cur_++;
    r->stand_in = type_expr{d, Btype::generalised_level, --cells.saved_counter};
    return &r->mark;
  }

 private:
  struct alignas(32) record {
    target_desc mark{desc_tag::Tsubst};
    type_expr stand_in;
    record() { mark.t1 = &stand_in; }
  };
  static constexpr std::size_t chunk_records = 1024;
  void next_chunk() {
    if (chunk_ == chunks_.size())
      chunks_.push_back(std::make_unique<record[]>(chunk_records));
    cur_ = chunks_[chunk_++].get();
    end_ = cur_ + chunk_records;
  }
  std::vector<std::unique_ptr<record[]>> chunks_;
  std::size_t chunk_ = 0;  // the chunks in use
  record* cur_ = nullptr;
  record* end_ = nullptr;
};
stand_in_room stand_ins;

bool stand_in(const t& s, type_expr* ty);
bool stand_in_name(const t& s, const type_name* n);

bool stand_in_list(const t& s, const type_list& l) {
  for (type_expr* x : l)
    if (!stand_in(s, x)) return false;
  return true;
}

bool stand_in_name(const t& s, const type_name* n) {
  return n->path->kind != Path::Kind::Papply && stand_in_list(s, n->args);
}

// Whether the copy of the stand-in of TY is a universal variable, as the
// copy of a polytype's variable must be.
bool stands_for_univar(type_expr* ty) {
  const type_desc* d = Btype::representative(ty)->desc;
  return d->tag() == desc_tag::Tsubst && d->t1()->desc->tag() == desc_tag::Tunivar;
}

// The children of D in copy_type's order (copy_description's for the
// forms it leaves to it).
bool stand_in_children(const t& s, const type_desc* d) {
  switch (d->tag()) {
    case desc_tag::Tnil:
    case desc_tag::Tpath: return true;
    case desc_tag::Tconstr: return d->path()->kind != Path::Kind::Papply && stand_in_list(s, d->args());
    case desc_tag::Tobject:
      return (!d->oname()->contents || stand_in_name(s, d->oname()->contents)) && stand_in(s, d->t1());
    case desc_tag::Tfield:
      if (Btype::field_kind_representative(d->kind())->tag == field_kind_tag::Fabsent) return false;
      return stand_in(s, d->t2()) && stand_in(s, d->t1());
    case desc_tag::Tarrow: return stand_in(s, d->t2()) && stand_in(s, d->t1());
    case desc_tag::Ttuple: return stand_in_list(s, d->args());
    case desc_tag::Tpoly:
      for (type_expr* v : d->args())
        if (!stand_in(s, v) || !stands_for_univar(v)) return false;
      return stand_in(s, d->t1());
    case desc_tag::Tkonst:
      if (!stand_in(s, d->t1())) return false;
      for (const konst_elem& e : *d->konst())
        if ((e.kdepend && !stand_in(s, e.kdepend)) || !stand_in(s, e.ktype)) return false;
      return true;
    case desc_tag::Toverload:
      return stand_in_list(s, d->over()->over_cases) && stand_in(s, d->over()->over_aunif);
    default: return false;  // rows are left to the copy
  }
}

// The stand-ins of the row variables of the variants met so far. The copy
// marks a row variable with a pair of its copy and the variant's, which a
// later meeting would copy as that pair: such a meeting is left to the copy.
std::vector<type_expr*> row_variables;

bool is_row_variable(type_expr* stand_in) {
  return std::find(row_variables.begin(), row_variables.end(), stand_in) != row_variables.end();
}

// The stand-in of a row's variable M, as copy_variant copies it; it also
// takes the id of the pair that the copy makes from Btype's counter.
type_expr* stand_in_row_variable(const t& s, type_expr* m) {
  const type_desc* md = m->desc;
  switch (md->tag()) {
    case desc_tag::Tsubst:
      if (is_row_variable(md->t1())) return nullptr;  // shared by two variants
      break;
    case desc_tag::Tconstr:
      if (!stand_in(s, m)) return nullptr;
      break;
    case desc_tag::Tvar:
    case desc_tag::Tunivar:
      Btype::remember_description(m, md);
      m->desc = stand_ins.mark(md);
      break;
    default: return nullptr;
  }
  ++Btype::cells.node_counter;
  row_variables.push_back(m->desc->t1());
  return m->desc->t1();
}

// copy_variant for the variant node whose stand-in is VARIANT, in its
// order: the row variable, then the fields and the name as
// copy_row_description copies them. The stand-in gets the representative
// of the row, as the copy reads it when it starts.
bool stand_in_variant(const t& s, type_expr* variant, const row_desc* row0) {
  const row_desc* row = Btype::row_representative(row0);
  variant->desc = Tvariant(row);
  if (!stand_in_row_variable(s, Btype::representative(row->row_more))) return false;
  for (const auto& [l, f0] : row->row_fields) {
    const row_field* f = Btype::row_field_representative(f0);
    if (f->tag == row_field_tag::Rpresent && f->arg) {
      if (!stand_in(s, f->arg)) return false;
    } else if (f->tag == row_field_tag::Reither) {
      if (!stand_in_list(s, f->args)) return false;
    } else if (f0->tag == row_field_tag::Reither) {
      return false;  // the copy keeps the linked field, types and all
    }
  }
  return !row->row_name || stand_in_name(s, row->row_name);
}

bool stand_in(const t& s, type_expr* ty) {
  type_expr* r = Btype::representative(ty);
  const type_desc* d = r->desc;
  if (d->tag() == desc_tag::Tsubst) return !is_row_variable(d->t1());
  Btype::remember_description(r, d);
  r->desc = stand_ins.mark(d);
  if (d->tag() == desc_tag::Tvar || d->tag() == desc_tag::Tunivar) return true;
  if (d->tag() == desc_tag::Tvariant) return stand_in_variant(s, r->desc->t1(), d->row());
  return stand_in_children(s, d);
}

}  // namespace

bool stand_ins_for_saving(const t& s, type_expr* ty) {
  stand_ins.reuse();
  row_variables.clear();
  return stand_in(s, ty);
}

bool stand_ins_for_saving(const t& s, const type_declaration* d) {
  stand_ins.reuse();
  row_variables.clear();
  if (d->type_manifest && !stand_in(s, d->type_manifest)) return false;
  for (const auto& c : d->type_kind.constructors)
    if (!stand_in_list(s, c.second)) return false;
  for (const label_decl& l : d->type_kind.labels)
    if (!stand_in(s, l.type)) return false;
  return stand_in_list(s, d->type_params);
}

namespace {

bool stand_in_class_type(const t& s, const class_type* c);

// copy_class_signature's order: the inherited classes, the variables, the
// self type. A path the copy cannot rename is left to it.
bool stand_in_class_signature(const t& s, const class_signature* sg) {
  for (const auto& [p, args] : sg->cty_inher)
    if (p->kind == Path::Kind::Papply || !stand_in_list(s, args)) return false;
  for (const auto& [name, v] : sg->cty_vars)
    if (!stand_in(s, std::get<2>(v))) return false;
  return stand_in(s, sg->cty_self);
}

// copy_class_type's order: the body before the arguments of a constraint
// and before the parameter of a function.
bool stand_in_class_type(const t& s, const class_type* c) {
  switch (c->tag) {
    case class_type_tag::Tcty_constr:
      return c->path->kind != Path::Kind::Papply && stand_in_class_type(s, c->body) &&
             stand_in_list(s, c->args);
    case class_type_tag::Tcty_signature: return stand_in_class_signature(s, c->sign);
    case class_type_tag::Tcty_fun: return stand_in_class_type(s, c->body) && stand_in(s, c->arg);
  }
  return false;
}

}  // namespace

namespace {

bool stand_in_class_type_declaration(const t& s, const cltype_declaration* d) {
  return d->clty_path->kind != Path::Kind::Papply && stand_in_class_type(s, d->clty_type) &&
         stand_in_list(s, d->clty_params);
}

}  // namespace

bool stand_ins_for_saving(const t& s, const class_declaration* d, const cltype_declaration* ct) {
  stand_ins.reuse();
  row_variables.clear();
  if (d->cty_new && !stand_in(s, d->cty_new)) return false;
  if (d->cty_path->kind == Path::Kind::Papply || !stand_in_class_type(s, d->cty_type) ||
      !stand_in_list(s, d->cty_params))
    return false;
  return stand_in_class_type_declaration(s, ct);
}

bool stand_ins_for_saving(const t& s, const cltype_declaration* d) {
  stand_ins.reuse();
  row_variables.clear();
  return stand_in_class_type_declaration(s, d);
}

void drop_stand_ins(int saved_counter, int node_counter) {
  cleanup();
  cells.saved_counter = saved_counter;
  Btype::cells.node_counter = node_counter;
}

type_expr* apply_to_type(const t& s, type_expr* ty) {
  type_expr* r = copy_type(s, ty);
  cleanup();
  return r;
}

namespace {

const class_signature* copy_class_signature(const t& s, const class_signature* sg) {
  auto* r = Arena::make<class_signature>();
  for (const auto& [p, args] : sg->cty_inher)
    r->cty_inher.emplace_back(type_path(s, p), copy_list(s, args));
  for (const auto& [name, v] : sg->cty_vars)
    r->cty_vars.emplace(name, std::make_tuple(std::get<0>(v), std::get<1>(v),
                                              copy_type(s, std::get<2>(v))));
  r->cty_self = copy_type(s, sg->cty_self);
  r->cty_concr = sg->cty_concr;
  return r;
}

const class_type* copy_class_type(const t& s, const class_type* c) {
  auto* r = Arena::make<class_type>();
  r->tag = c->tag;
  switch (c->tag) {
    case class_type_tag::Tcty_constr:
      r->body = copy_class_type(s, c->body);
      r->args = copy_list(s, c->args);
      r->path = type_path(s, c->path);
      break;
    case class_type_tag::Tcty_signature: r->sign = copy_class_signature(s, c->sign); break;
    case class_type_tag::Tcty_fun:
      r->lbl = c->lbl;
      r->body = copy_class_type(s, c->body);
      r->arg = copy_type(s, c->arg);
      break;
  }
  return r;
}

}  // namespace

const class_type* apply_to_class_type(const t& s, const class_type* c) {
  const class_type* r = copy_class_type(s, c);
  cleanup();
  return r;
}

value_description* apply_to_value_description(const t& s, const value_description* d) {
  value_description* r = make_value(copy_type(s, d->val_type), d->val_kind);
  cleanup();
  return r;
}

const type_declaration* apply_to_type_declaration(const t& s, const type_declaration* d) {
  auto* r = Arena::make<type_declaration>();
  r->type_manifest = d->type_manifest ? copy_type(s, d->type_manifest) : nullptr;
  r->type_kind.tag = d->type_kind.tag;
  r->type_kind.repres = d->type_kind.repres;
  r->type_kind.priv = d->type_kind.priv;
  for (const auto& [name, args] : d->type_kind.constructors)
    r->type_kind.constructors.emplace_back(name, copy_list(s, args));
  for (const label_decl& l : d->type_kind.labels)
    r->type_kind.labels.push_back(label_decl{l.name, l.mut, copy_type(s, l.type)});
  r->type_params = copy_list(s, d->type_params);
  r->type_arity = d->type_arity;
  r->type_variance = d->type_variance;
  cleanup();
  return r;
}

const exception_declaration* apply_to_exception_declaration(const t& s,
                                                            const exception_declaration* d) {
  auto* r = Arena::make<exception_declaration>();
  r->reserve(d->size());
  for (type_expr* x : *d) r->push_back(apply_to_type(s, x));
  return r;
}

class_declaration* apply_to_class_declaration(const t& s, const class_declaration* d) {
  auto* r = Arena::make<class_declaration>();
  r->cty_new = d->cty_new ? copy_type(s, d->cty_new) : nullptr;
  r->cty_path = type_path(s, d->cty_path);
  r->cty_type = copy_class_type(s, d->cty_type);
  r->cty_params = copy_list(s, d->cty_params);
  r->cty_variance = d->cty_variance;
  // When saving, the marks stay for the class type declaration that follows.
  if (!s.for_saving) cleanup();
  return r;
}

const cltype_declaration* apply_to_class_type_declaration(const t& s,
                                                          const cltype_declaration* d) {
  auto* r = Arena::make<cltype_declaration>();
  r->clty_path = type_path(s, d->clty_path);
  r->clty_type = copy_class_type(s, d->clty_type);
  r->clty_params = copy_list(s, d->clty_params);
  r->clty_variance = d->clty_variance;
  cleanup();
  return r;
}

const modtype_declaration* apply_to_modtype_declaration(const t& s,
                                                        const modtype_declaration* d) {
  if (d->tag == modtype_declaration_tag::Tmodtype_abstract) return d;
  return Arena::make<modtype_declaration>(
      modtype_declaration{modtype_declaration_tag::Tmodtype_manifest, modtype(s, d->mty)});
}

const module_type* modtype(const t& s, const module_type* m) {
  switch (m->tag) {
    case module_type_tag::Tmty_ident: {
      const Path::t* p = m->path;
      if (p->kind == Path::Kind::Pident) {
        const module_type* const* r = s.modtypes.find(p->ident);
        return r ? *r : m;
      }
      if (p->kind == Path::Kind::Pdot)
        return Tmty_ident(Path::Pdot(module_path(s, p->prefix), p->name, p->pos));
      Misc::fatal_error("Subst.modtype");
    }
    case module_type_tag::Tmty_signature: return Tmty_signature(apply_to_signature(s, m->sig));
    case module_type_tag::Tmty_functor: {
      Ident::t* id2 = Ident::with_fresh_stamp(m->param);
      const module_type* res = modtype(add_module_path(m->param, Path::Pident(id2), s), m->res);
      const module_type* arg = modtype(s, m->arg);
      return Tmty_functor(id2, arg, res);
    }
  }
  return m;
}

namespace {

// The stamps the copy of M takes.
int stamps_of_modtype(const module_type* m) {
  switch (m->tag) {
    case module_type_tag::Tmty_ident: return 0;
    case module_type_tag::Tmty_signature: {
      int n = (int)m->sig.size();
      for (const signature_item& it : m->sig) {
        if (it.tag == signature_item_tag::Tsig_module) n += stamps_of_modtype(it.mty);
        if (it.tag == signature_item_tag::Tsig_modtype && it.mtd->tag == modtype_declaration_tag::Tmodtype_manifest)
          n += stamps_of_modtype(it.mtd->mty);
      }
      return n;
    }
    case module_type_tag::Tmty_functor: return 1 + stamps_of_modtype(m->arg) + stamps_of_modtype(m->res);
  }
  return 0;
}

}  // namespace

void take_stamps_of_modtype(const module_type* m) {
  Ident::raise_stamp_counter(Ident::stamp_counter() + stamps_of_modtype(m));
}

namespace {

signature_item copy_item(const t& s, const signature_item& it, Ident::t* id) {
  switch (it.tag) {
    case signature_item_tag::Tsig_value:
      return Tsig_value(id, apply_to_value_description(s, it.val));
    case signature_item_tag::Tsig_type:
      return Tsig_type(id, apply_to_type_declaration(s, it.type), it.rs);
    case signature_item_tag::Tsig_exception:
      return Tsig_exception(id, apply_to_exception_declaration(s, it.exn));
    case signature_item_tag::Tsig_module: return Tsig_module(id, modtype(s, it.mty), it.rs);
    case signature_item_tag::Tsig_modtype:
      return Tsig_modtype(id, apply_to_modtype_declaration(s, it.mtd));
    case signature_item_tag::Tsig_class:
      return Tsig_class(id, apply_to_class_declaration(s, it.cls), it.rs);
    case signature_item_tag::Tsig_cltype:
      return Tsig_cltype(id, apply_to_class_type_declaration(s, it.clty), it.rs);
  }
  return it;
}

}  // namespace

t enter_signature(const t& s0, const signature& sg, std::vector<Ident::t*>& ids) {
  ids.clear();
  ids.reserve(sg.size());
  // The renamings go into their layers before any item is copied, so one
  // set of buffers serves every nested signature.
  auto& types = cells.entered_types;
  auto& modules = cells.entered_modules;
  auto& modtypes = cells.entered_modtypes;
  types.clear();
  modules.clear();
  modtypes.clear();
  for (const signature_item& it : sg) {
    Ident::t* id = Ident::with_fresh_stamp(it.id);
    ids.push_back(id);
    switch (it.tag) {
      case signature_item_tag::Tsig_type: types.push_back({it.id, Path::Pident(id)}); break;
      case signature_item_tag::Tsig_module: modules.push_back({it.id, Path::Pident(id)}); break;
      case signature_item_tag::Tsig_modtype: modtypes.push_back({it.id, Tmty_ident(Path::Pident(id))}); break;
      default: break;
    }
  }
  t s = s0;
  s.types = s0.types.with_layer(types);
  s.modules = s0.modules.with_layer(modules);
  s.modtypes = s0.modtypes.with_layer(modtypes);
  s.renames_nothing = s0.renames_nothing && sg.empty();
  return s;
}

void enter_signature_items() { ++cells.signature_depth; }
void leave_signature_items() {
  if (--cells.signature_depth == 0) cleanup();
}

signature_item apply_to_item(const t& s, const signature_item& it, Ident::t* id) {
  return copy_item(s, it, id);
}

signature apply_to_signature(const t& s0, const signature& sg) {
  std::vector<Ident::t*> ids;
  t s = enter_signature(s0, sg, ids);
  enter_signature_items();
  signature r;
  r.reserve(sg.size());
  try {
    for (std::size_t i = 0; i < sg.size(); ++i) r.push_back(copy_item(s, sg[i], ids[i]));
  } catch (...) {
    leave_signature_items();
    throw;
  }
  leave_signature_items();
  return r;
}

}  // namespace Subst
