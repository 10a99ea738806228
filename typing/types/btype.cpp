// The basic operations on type graphs (see btype.h): walks over a node's
// children, the marking of visited nodes by level (a marked node's level is
// mark_pivot minus its old level), copies through saved descriptions, and
// the undo log that backtracking replays.
//
// How it works. The undo log is a table of fixed-size segments allocated in
// the arena, so taking a slot never moves the changes already recorded;
// each logging setter asks for a slot and, when a snapshot is alive, writes
// the cell (or node) and its old contents there before the store. A
// snapshot holds a log position and the generation that position had, so a
// backtrack to a position cut by an earlier backtrack is refused rather
// than replayed; backtracking undoes the changes newest first and forgets
// every abbreviation memo, which may describe an undone state. A copy
// overwrites each node it copies with a Tsubst mark taken from a reusable
// pool and pushes the old description on the save list;
// restore_copied_types puts the descriptions back in reverse order. Marking
// and clearing walk with an explicit stack kept between calls, so deep
// graphs cost no native stack; a node is marked when its level is at or
// above lowest_unmarked_level and cleared when below it.
#include "typing/types/btype.h"

namespace Btype {

state cells;

namespace {

void undo(const change& c) {
  switch (c.tag) {
    case change_tag::Ctype: c.node->desc = c.desc; return;
    case change_tag::Clevel: c.node->level = c.level; return;
    case change_tag::Cname: c.ncell->contents = c.nval; return;
    case change_tag::Crow: c.rcell->contents = c.rval; return;
    case change_tag::Ckind: c.kcell->contents = c.kval; return;
    case change_tag::Ccommu: c.ccell->contents = c.cval; return;
    case change_tag::Cuniv: c.ucell->contents = c.uval; return;
  }
}

}  // namespace

void change_log::seek_end() {
  if (size_ == capacity_) {
    if (capacity_ >> segment_bits == segment_slots_) {
      uint32_t slots = segment_slots_ ? 2 * segment_slots_ : 16;
      auto** table = static_cast<change**>(Arena::allocate(slots * sizeof(change*), alignof(change*)));
      std::copy(segments_, segments_ + segment_slots_, table);
      segments_ = table;
      segment_slots_ = slots;
    }
    segments_[capacity_ >> segment_bits] =
        static_cast<change*>(Arena::allocate(sizeof(change) << segment_bits, alignof(change)));
    capacity_ += 1u << segment_bits;
  }
  change* seg = segments_[size_ >> segment_bits];
  cur_ = seg + (size_ & segment_mask);
  end_ = seg + (1u << segment_bits);
}

void change_log::undo_to(uint32_t pos) {
  VIRLA_CHECK(pos <= size_, "Btype.backtrack: a position beyond the log");
  while (size_ > pos) undo(at(--size_));
  cur_ = end_ = nullptr;
}

void change_log::empty() {
  size_ = 0;
  cur_ = end_ = nullptr;
  base_generation_ = ++generations;
}

void change_log::reset() {
  live_ = 0;
  size_ = 0;
  cur_ = end_ = nullptr;
  base_generation_ = ++generations;
}

snapshot::snapshot(const snapshot& o)
    : position(o.position), generation(o.generation), old_snapshot_id(o.old_snapshot_id), live_(o.live_) {
  if (live_) cells.log.retain();
}
snapshot& snapshot::operator=(const snapshot& o) {
  if (o.live_) cells.log.retain();
  if (live_) cells.log.release();
  position = o.position;
  generation = o.generation;
  old_snapshot_id = o.old_snapshot_id;
  live_ = o.live_;
  return *this;
}

void init() {
  cells.node_counter = -1;
  cells.saved_descriptions.clear();
  cells.saved_field_kinds.clear();
  cells.fresh_field_kinds.clear();
  cells.memo_cells.clear();
  cells.log.reset();
  cells.snapshot_id = 0;
}


type_expr* new_generic_type(const type_desc* desc) {
  return new_type_at_level(generalised_level, desc);
}
type_expr* new_generic_var() { return new_type_at_level(generalised_level, Tvar()); }

type_expr* representative_of_link(type_expr* t) {
  for (;;) {
    const type_desc* d = t->desc;
    if (d->tag() == desc_tag::Tlink) {
      t = d->t1();
      continue;
    }
    if (d->tag() == desc_tag::Tfield &&
        field_kind_representative(d->kind())->tag == field_kind_tag::Fabsent) {
      t = d->t2();
      continue;
    }
    return t;
  }
}

const field_kind* field_kind_representative(const field_kind* k) {
  while (k->tag == field_kind_tag::Fvar && k->cell->contents) k = k->cell->contents;
  return k;
}

const commutable* commutable_representative(const commutable* c) {
  while (c->tag == commutable_tag::Clink && c->cell->contents->tag != commutable_tag::Cunknown)
    c = c->cell->contents;
  return c;
}

namespace {
// The row after R in a chain of rows, or nullptr at its last.
const row_desc* next_row(const row_desc* r) {
  type_expr* m = representative(r->row_more);
  return m->desc->tag() == desc_tag::Tvariant ? m->desc->row() : nullptr;
}
}  // namespace

// The chain is walked twice instead of listing its rows: most chains are
// one row long, or their earlier rows have no fields, and then the last row
// is the answer; otherwise the second walk collects the fields, first row
// first. They are collected onto the first row's list, which shares its
// elements: a chain that grows by a row between two calls is listed again
// in the storage of the first listing, so a row built tag by tag takes
// memory in proportion to its tags.
const row_desc* row_representative(const row_desc* r) {
  const row_desc* last = r;
  std::size_t earlier_fields = 0;
  for (const row_desc* n = next_row(last); n; n = next_row(last)) {
    earlier_fields += last->row_fields.size();
    last = n;
  }
  if (earlier_fields == 0) return last;
  row_field_list fields = r->row_fields;
  while (r != last) {
    r = next_row(r);
    fields.insert(fields.end(), r->row_fields.begin(), r->row_fields.end());
  }
  return make_row(std::move(fields), last->row_more, last->row_closed, last->row_fixed, last->row_name);
}

const row_field* row_field_representative(const row_field* f) {
  // A field that is not an undecided one linked to another is its own
  // representative (fields are immutable values, and no reader tells an
  // undecided field from a copy of it other than by its cell).
  if (f->tag != row_field_tag::Reither || !f->cell->contents) return f;
  type_list acc;
  for (;;) {
    if (f->tag == row_field_tag::Reither) {
      if (f->cell->contents) {
        acc.insert(acc.end(), f->args.begin(), f->args.end());
        f = f->cell->contents;
        continue;
      }
      type_list ts = std::move(acc);
      ts.insert(ts.end(), f->args.begin(), f->args.end());
      return Reither(f->constant, std::move(ts), f->matching, f->cell);
    }
    if (f->tag == row_field_tag::Rpresent && f->arg && !acc.empty()) return Rpresent(acc.front());
    return f;
  }
}

const row_field* row_field_of_label(const std::string& l, const row_desc* r) {
  for (;;) {
    for (const auto& [name, f] : r->row_fields)
      if (name == l) return row_field_representative(f);
    type_expr* m = representative(r->row_more);
    if (m->desc->tag() != desc_tag::Tvariant) return Rabsent();
    r = m->desc->row();
  }
}

type_expr* row_more_var(const row_desc* r) {
  for (;;) {
    type_expr* m = representative(r->row_more);
    if (m->desc->tag() != desc_tag::Tvariant) return m;
    r = m->desc->row();
  }
}

bool row_is_static(const row_desc* r0) {
  const row_desc* r = row_representative(r0);
  if (!r->row_closed) return false;
  for (const auto& [l, f] : r->row_fields)
    if (row_field_representative(f)->tag == row_field_tag::Reither) return false;
  return true;
}

int variant_tag_hash(const std::string& s) {
  uint32_t h = 0;
  for (unsigned char c : s) h = (223u * h + c) & 0x7FFFFFFFu;
  // Read the low 31 bits in two's complement.
  if (h & 0x40000000u) return static_cast<int>(h) - 0x80000000LL;
  return static_cast<int>(h);
}

type_expr* row_proxy_node(type_expr* t) {
  type_expr* t0 = representative(t);
  if (t0->desc->tag() == desc_tag::Tvariant) {
    if (row_is_static(t0->desc->row())) return t0;
    return row_more_var(t0->desc->row());
  }
  if (t0->desc->tag() != desc_tag::Tobject) return t0;
  type_expr* n = t0->desc->t1();
  for (;;) {
    switch (n->desc->tag()) {
      case desc_tag::Tfield: n = n->desc->t2(); continue;
      case desc_tag::Tlink: n = n->desc->t1(); continue;
      case desc_tag::Tvar:
      case desc_tag::Tunivar:
      case desc_tag::Tconstr:
        return n;
      case desc_tag::Tnil: return t0;
      default: VIRLA_UNREACHABLE("Btype.row_proxy_node: an object field chain with another ending");
    }
  }
}

bool has_constructor_row(type_expr* t) {
  t = representative(t);
  if (t->desc->tag() == desc_tag::Tobject) {
    type_expr* n = representative(t->desc->t1());
    while (n->desc->tag() == desc_tag::Tfield) n = representative(n->desc->t2());
    return n->desc->tag() == desc_tag::Tconstr;
  }
  if (t->desc->tag() == desc_tag::Tvariant)
    return row_more_var(t->desc->row())->desc->tag() == desc_tag::Tconstr;
  return false;
}

bool is_row_name(const std::string& s) {
  return s.size() >= 4 && s.compare(s.size() - 4, 4, "#row") == 0;
}

const field_kind* copy_field_kind(const field_kind* k) {
  k = field_kind_representative(k);
  if (k->tag == field_kind_tag::Fpresent) return k;
  if (k->tag == field_kind_tag::Fvar) return Fvar(new_field_kind_cell());
  VIRLA_UNREACHABLE("Btype.copy_field_kind: an absent field kind");
}

const commutable* copy_commutable(const commutable* c) {
  if (commutable_representative(c)->tag == commutable_tag::Cok) return Cok();
  return Clink(new_commutable_cell(Cunknown()));
}

namespace detail {
type_expr* univar_of_copy(type_expr* t) {
  for (;;) {
    switch (t->desc->tag()) {
      case desc_tag::Tlink: t = t->desc->t1(); continue;
      case desc_tag::Ttuple:
        if (t->desc->args().empty()) break;
        t = t->desc->args().front();
        continue;
      case desc_tag::Tunivar:
      case desc_tag::Tsubst:
        return t;
      default: break;
    }
    VIRLA_UNREACHABLE("Btype.copy_description: the copy of a universal variable is not one");
  }
}
}  // namespace detail


void duplicate_field_kind(field_kind_cell* cell) {
  VIRLA_CHECK(!cell->contents, "Btype.duplicate_field_kind: the field kind is already decided");
  for (field_kind_cell* c : cells.fresh_field_kinds)
    if (c == cell) return;
  cells.saved_field_kinds.push_back(cell);
  field_kind_cell* fresh = new_field_kind_cell();
  cells.fresh_field_kinds.push_back(fresh);
  cell->contents = Fvar(fresh);
}

namespace detail {
void restore_saved_copies() {
  for (auto it = cells.saved_descriptions.rbegin(); it != cells.saved_descriptions.rend(); ++it)
    it->first->desc = it->second;
  for (field_kind_cell* c : cells.saved_field_kinds) c->contents = nullptr;
  cells.saved_descriptions.clear();
  cells.saved_field_kinds.clear();
  cells.fresh_field_kinds.clear();
  cells.copy_marks_used = 0;
}

// A fresh mark for the pool, when every mark in it is in use.
target_desc* grow_copy_marks() {
  cells.copy_marks.push_back(Arena::make<target_desc>(desc_tag::Tsubst));
  return cells.copy_marks.back();
}
}  // namespace detail

// Marking and clearing recurse through sub-nodes; an explicit stack keeps
// deep graphs from exhausting the native stack. Either walk reaches the same
// nodes in any order (the nodes it changes, and their sub-nodes), so a
// node's sub-nodes are pushed as iter_subtypes gives them. Each walk keeps
// its stack between calls: neither calls anything that could start another.
namespace {
template <class Enter>
void walk_from(std::vector<type_expr*>& stack, type_expr* t0, Enter&& enter) {
  stack.clear();
  stack.push_back(t0);
  while (!stack.empty()) {
    type_expr* t = representative(stack.back());
    stack.pop_back();
    if (!enter(t)) continue;
    t->level = mark_pivot - t->level;
    iter_subtypes([&](type_expr* s) { stack.push_back(s); }, t);
  }
}
}  // namespace

void mark_visited(type_expr* t0) {
  walk_from(cells.mark_stack, t0, [](const type_expr* t) { return t->level >= lowest_unmarked_level; });
}

void mark_type_node(type_expr* t) {
  t = representative(t);
  if (t->level >= lowest_unmarked_level) t->level = mark_pivot - t->level;
}

void mark_subtypes(type_expr* t) {
  iter_subtypes([](type_expr* s) { mark_visited(s); }, t);
}

void clear_visited(type_expr* t0) {
  // Most calls find the root unmarked.
  if (representative(t0)->level >= lowest_unmarked_level) return;
  walk_from(cells.clear_stack, t0, [](const type_expr* t) { return t->level < lowest_unmarked_level; });
}

void clear_visited_declaration(const type_declaration* d) {
  for (type_expr* p : d->type_params) clear_visited(p);
  for (const auto& c : d->type_kind.constructors)
    for (type_expr* a : c.second) clear_visited(a);
  for (const auto& l : d->type_kind.labels) clear_visited(l.type);
  if (d->type_manifest) clear_visited(d->type_manifest);
}

void clear_visited_class_type(const class_type* c) {
  for (;;) {
    switch (c->tag) {
      case class_type_tag::Tcty_constr:
        for (type_expr* a : c->args) clear_visited(a);
        c = c->body;
        continue;
      case class_type_tag::Tcty_signature:
        clear_visited_class_signature(c->sign);
        return;
      case class_type_tag::Tcty_fun:
        clear_visited(c->arg);
        c = c->body;
        continue;
    }
  }
}

void clear_visited_class_signature(const class_signature* s) {
  clear_visited(s->cty_self);
  for (const auto& [name, v] : s->cty_vars) clear_visited(std::get<2>(v));
}

type_expr* find_memo_expansion(const Path::t* p, const abbrev_memo* m) {
  for (;;) {
    switch (m->tag) {
      case memo_tag::Mnil: return nullptr;
      case memo_tag::Mcons:
        if (Path::equal(p, m->path)) return m->expansion;
        m = m->rest;
        continue;
      case memo_tag::Mlink: m = m->link->contents; continue;
    }
  }
}

void forget_all_abbrev_memos() {
  for (memo_cell* c : cells.memo_cells) c->contents = Mnil();
  cells.memo_cells.clear();
}

void add_memo_expansion(memo_cell* cell, const Path::t* p, type_expr* abbrev,
                        type_expr* expansion) {
  cell->contents = Mcons(p, abbrev, expansion, cell->contents);
  cells.memo_cells.push_back(cell);
}

void forget_memo_expansion(memo_cell* cell, const Path::t* p) {
  // Rebuild the entries in front of the removed one; a link is followed and
  // the removal happens inside the linked cell.
  for (;;) {
    std::vector<const abbrev_memo*> before;
    const abbrev_memo* m = cell->contents;
    for (;;) {
      if (m->tag == memo_tag::Mnil)
        VIRLA_UNREACHABLE("Btype.forget_memo_expansion: the memo holds no such path");
      if (m->tag == memo_tag::Mlink) break;
      if (Path::equal(p, m->path)) {
        const abbrev_memo* r = m->rest;
        for (auto it = before.rbegin(); it != before.rend(); ++it)
          r = Mcons((*it)->path, (*it)->abbrev, (*it)->expansion, r);
        cell->contents = r;
        return;
      }
      before.push_back(m);
      m = m->rest;
    }
    cell = m->link;
  }
}

bool label_is_optional(const std::string& l) { return !l.empty() && l[0] == '?'; }
std::string label_without_mark(const std::string& l) {
  return label_is_optional(l) ? l.substr(1) : l;
}


void backtrack(const snapshot& s) {
  change_log& log = cells.log;
  // A position cut by an earlier backtrack (or never held) is stale.
  if (!s.generation || s.position > log.size() || log.generation_at(s.position) != s.generation)
    throw Failure("Btype.backtrack");
  if (s.position < log.size()) {
    forget_all_abbrev_memos();  // memos may describe undone states
    log.undo_to(s.position);
  }
  cells.snapshot_id = s.old_snapshot_id;
}

bool edges_changed_only_from(const snapshot& s, int first) {
  VIRLA_CHECK(s.position <= cells.log.size(), "Btype.edges_changed_only_from: a stale snapshot");
  return cells.log.all_after(s.position, [first](const change& c) {
    switch (c.tag) {
      case change_tag::Ctype: return c.node->id >= first;
      case change_tag::Crow:
      case change_tag::Cname: return false;
      case change_tag::Clevel:
      case change_tag::Ckind:
      case change_tag::Ccommu:
      case change_tag::Cuniv: return true;
    }
    return false;
  });
}

int snapshot_id() { return cells.snapshot_id; }
bool log_is_alive() { return cells.log.recording(); }

void set_type_name(name_cell* cell, const type_name* v) {
  if (change* c = cells.log.slot()) {
    c->tag = change_tag::Cname;
    c->ncell = cell;
    c->nval = cell->contents;
  }
  cell->contents = v;
}

void set_row_field_link(row_field_cell* cell, const row_field* v) {
  if (change* c = cells.log.slot()) {
    c->tag = change_tag::Crow;
    c->rcell = cell;
    c->rval = cell->contents;
  }
  cell->contents = v;
}

void set_univar_link(univar_cell* cell, type_expr* v) {
  if (change* c = cells.log.slot()) {
    c->tag = change_tag::Cuniv;
    c->ucell = cell;
    c->uval = cell->contents;
  }
  cell->contents = v;
}

void set_field_kind(field_kind_cell* cell, const field_kind* v) {
  if (change* c = cells.log.slot()) {
    c->tag = change_tag::Ckind;
    c->kcell = cell;
    c->kval = cell->contents;
  }
  cell->contents = v;
}

void set_commutable_link(commutable_cell* cell, const commutable* v) {
  if (change* c = cells.log.slot()) {
    c->tag = change_tag::Ccommu;
    c->ccell = cell;
    c->cval = cell->contents;
  }
  cell->contents = v;
}

}  // namespace Btype
