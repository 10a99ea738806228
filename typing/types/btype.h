// Basic operations on the type graph shared by the whole type algebra.
//
// Nodes get their ids from one counter that only grows (the first node of a
// run has id 0). Readers always go through `representative`, which follows
// Tlink chains and skips absent object fields.
//
// Copies overwrite nodes with Tsubst marks; they record each old description
// on the save list first and must end with restore_copied_types. Traversals
// mark nodes by mapping their level v to -1 - v and clear the marks before
// the next traversal starts.
//
// The undo log records the mutations made through the logging setters while
// a snapshot is alive; backtrack undoes them, most recent first. Once no
// snapshot is alive the log is dropped and nothing more is recorded until the
// next snapshot. Changes to the desc or level of a node newer than the latest
// snapshot are not recorded (nothing older can refer to such a node after a
// backtrack). The module's cells live together in `Btype::cells`.
#pragma once

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/check.h"
#include "typing/types/types.h"

// The language-level failure with a message (Failure "Btype.backtrack").
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The language-level failed assertion at (file, line, character): a fault of
// the compiler, never of its input.
struct Assert_failure : std::logic_error {
  std::string file;
  int line, character;
  Assert_failure(const std::string& f, int l, int c)
      : std::logic_error("File \"" + f + "\", line " + std::to_string(l) + ", characters " +
                         std::to_string(c) + ": Assert_failure"),
        file(f),
        line(l),
        character(c) {}
};

namespace Btype {

using namespace Types;

inline constexpr int generalised_level = 100000000;
inline constexpr int lowest_unmarked_level = 0;
inline constexpr int mark_pivot = -1;

// A universal variable link (type_expr option ref).
struct univar_cell {
  type_expr* contents;
};

// Module start-up: node counter -1, empty lists, no log.
void init();


inline type_expr* new_type_at_level(int level, const type_desc* desc);
type_expr* new_generic_type(const type_desc* desc);
type_expr* new_generic_var();

// The node itself in the common case, inline; links and fields through the
// out-of-line walk.
type_expr* representative_of_link(type_expr* t);
inline type_expr* representative(type_expr* t) {
  desc_tag tag = t->desc->tag();
  if (tag != desc_tag::Tlink && tag != desc_tag::Tfield) return t;
  return representative_of_link(t);
}
const field_kind* field_kind_representative(const field_kind* k);
const commutable* commutable_representative(const commutable* c);
const row_desc* row_representative(const row_desc* r);
const row_field* row_field_representative(const row_field* f);
const row_field* row_field_of_label(const std::string& l, const row_desc* r);
type_expr* row_more_var(const row_desc* r);
bool row_is_static(const row_desc* r);
int variant_tag_hash(const std::string& s);
type_expr* row_proxy_node(type_expr* t);
bool has_constructor_row(type_expr* t);
bool is_row_name(const std::string& s);

template <class F>
void iter_row_types(F&& f, const row_desc* r);

template <class F>
void iter_subtypes(F&& f, type_expr* t);

template <class F>
void iter_memo_types(F&& f, const abbrev_memo* m);

// One-level copy; COPY is the caller's copy of a sub-node.
template <class F>
const type_desc* copy_description(F&& copy, const type_desc* d);
template <class F>
const row_desc* copy_row_description(F&& copy, bool fixed, const row_desc* r, bool keep,
                                     type_expr* more);
const field_kind* copy_field_kind(const field_kind* k);
const commutable* copy_commutable(const commutable* c);

inline void remember_description(type_expr* t, const type_desc* d);
void duplicate_field_kind(field_kind_cell* cell);
inline void restore_copied_types();
// Tsubst of COPY, the mark a copy leaves on a node it has remembered: the
// marks are taken from a pool and given back by restore_copied_types, since
// every copied node has one and none outlives its copy.
inline const type_desc* copy_mark(type_expr* copy);

void mark_visited(type_expr* t);
void mark_type_node(type_expr* t);
void mark_subtypes(type_expr* t);
void clear_visited(type_expr* t);
void clear_visited_declaration(const type_declaration* d);
void clear_visited_class_type(const class_type* c);
void clear_visited_class_signature(const class_signature* s);

type_expr* find_memo_expansion(const Path::t* p, const abbrev_memo* m);  // nullptr: none
void forget_all_abbrev_memos();
void add_memo_expansion(memo_cell* cell, const Path::t* p, type_expr* abbrev,
                        type_expr* expansion);
void forget_memo_expansion(memo_cell* cell, const Path::t* p);

bool label_is_optional(const std::string& l);
std::string label_without_mark(const std::string& l);

template <class A>
struct labelled_extraction {
  std::string label;
  A value;
  std::vector<std::pair<std::string, A>> before, after;
};
template <class A>
labelled_extraction<A> extract_labelled_argument(const std::string& l,
                                                 const std::vector<std::pair<std::string, A>>& ls);

// The undo log.
//
// A position in the log names the open end it had when that many changes
// were recorded; a snapshot holds one. The log is a vector of changes in
// segments carved from the arena: recording a change is a store and an
// increment (a new segment only past the log's high-water mark), and once no
// snapshot is alive the log is emptied in place and its segments are reused.
// A backtrack to position p cuts the log back to p; the positions it cuts are
// dead, and so are the snapshots that hold them, even when the log grows past
// them again: every position carries a generation, fresh each time the
// position is reached, that its snapshots must match.
enum class change_tag : uint8_t { Ctype, Clevel, Cname, Crow, Ckind, Ccommu, Cuniv };
struct change {
  change_tag tag;
  union {
    type_expr* node;  // Ctype, Clevel
    name_cell* ncell;
    row_field_cell* rcell;
    field_kind_cell* kcell;
    commutable_cell* ccell;
    univar_cell* ucell;
  };
  union {  // the content before the change
    const type_desc* desc;
    int level;
    const type_name* nval;
    const row_field* rval;
    const field_kind* kval;
    const commutable* cval;
    type_expr* uval;
  };
  uint32_t next_generation;  // of the position after this change
};

class change_log {
 public:
  // Whether some snapshot is alive, so that changes are recorded.
  bool recording() const { return live_ > 0; }
  uint32_t size() const { return size_; }
  uint32_t generation_at(uint32_t pos) const {
    return pos == 0 ? base_generation_ : at(pos - 1).next_generation;
  }
  // The entry to fill for the next change, or nullptr when no snapshot is
  // alive. The fast path is a compare and two increments.
  change* slot() {
    if (live_ == 0) return nullptr;
    if (cur_ == end_) seek_end();
    change* e = cur_++;
    ++size_;
    e->next_generation = ++generations;
    return e;
  }
  // Undoes the changes after POS, most recent first, and cuts the log there.
  void undo_to(uint32_t pos);
  // Whether KEEP holds for every change after POS.
  template <class Keep>
  bool all_after(uint32_t pos, Keep&& keep) const {
    for (uint32_t i = pos; i < size_; ++i)
      if (!keep(at(i))) return false;
    return true;
  }
  void retain() { ++live_; }
  void release() {
    VIRLA_CHECK(live_ > 0, "Btype.snapshot: released more often than taken");
    if (--live_ == 0) empty();
  }
  // Empties the log (module start-up).
  void reset();

 private:
  static constexpr uint32_t segment_bits = 10;
  static constexpr uint32_t segment_mask = (1u << segment_bits) - 1;
  const change& at(uint32_t i) const { return segments_[i >> segment_bits][i & segment_mask]; }
  // Points the cursor at position size_, carving a segment when the log
  // reaches its high-water mark.
  void seek_end();
  // Drops the changes once the last snapshot is gone.
  void empty();

  // Generations come from one counter for the whole process, so that a
  // position reached again never matches a snapshot of an earlier visit.
  static inline uint32_t generations = 1;

  change* cur_ = nullptr;  // where position size_ is stored; cur_ == end_: look it up
  change* end_ = nullptr;  // the end of cur_'s segment
  change** segments_ = nullptr;  // arena: a table of segments of 2^segment_bits changes
  uint32_t segment_slots_ = 0;
  uint32_t capacity_ = 0;
  uint32_t size_ = 0;
  uint32_t base_generation_ = 1;
  int live_ = 0;  // snapshots alive
};

// A snapshot keeps the log recording while it is alive (copies included).
class snapshot {
 public:
  snapshot() = default;  // holds no position: backtracking to it fails
  snapshot(uint32_t position, uint32_t generation, int old_snapshot_id);
  snapshot(const snapshot& o);
  snapshot& operator=(const snapshot& o);
  ~snapshot();

  uint32_t position = 0;
  uint32_t generation = 0;
  int old_snapshot_id = 0;

 private:
  bool live_ = false;
};

// The module's state, one instance (`cells`) for the process.
struct state {
  int node_counter = -1;  // the last id given to a node
  // Nodes overwritten during a copy, with their old descriptions.
  std::vector<std::pair<type_expr*, const type_desc*>> saved_descriptions;
  std::vector<field_kind_cell*> saved_field_kinds;  // undecided kinds linked during a copy
  std::vector<field_kind_cell*> fresh_field_kinds;  // the fresh kinds made for them
  std::vector<target_desc*> copy_marks;  // the pool of copy_mark, the first copy_marks_used in use
  std::size_t copy_marks_used = 0;
  std::vector<memo_cell*> memo_cells;  // memo cells given an entry since the last clearing
  change_log log;
  int snapshot_id = 0;  // node_counter at the most recent snapshot
  // The stacks of mark_visited's and clear_visited's walks, empty between
  // calls (their storage is kept).
  std::vector<type_expr*> mark_stack, clear_stack;
};
extern state cells;

inline int node_counter() { return cells.node_counter; }

// Every exported unification takes a snapshot and drops it: inline.
inline snapshot::snapshot(uint32_t p, uint32_t g, int old)
    : position(p), generation(g), old_snapshot_id(old), live_(true) {
  cells.log.retain();
}
inline snapshot::~snapshot() {
  if (live_) cells.log.release();
}
inline snapshot take_snapshot() {
  int old = cells.snapshot_id;
  cells.snapshot_id = cells.node_counter;
  const change_log& log = cells.log;
  return snapshot(log.size(), log.generation_at(log.size()), old);
}

// The steps of every copy, inline: each copied node takes all three.
inline type_expr* new_type_at_level(int level, const type_desc* desc) {
  int id = ++cells.node_counter;
  return Arena::make<type_expr>(type_expr{desc, level, id});
}

inline void remember_description(type_expr* t, const type_desc* d) {
  cells.saved_descriptions.emplace_back(t, d);
}

namespace detail {
target_desc* grow_copy_marks();
void restore_saved_copies();
}

// Whether some copy has marked nodes that restore_copied_types has yet to
// restore.
inline bool copy_in_progress() {
  return !cells.saved_descriptions.empty() || !cells.saved_field_kinds.empty() ||
         !cells.fresh_field_kinds.empty() || cells.copy_marks_used != 0;
}

// Most instantiations copy nothing (the scheme has no generic node): the
// test for that is inline.
inline void restore_copied_types() {
  if (cells.saved_descriptions.empty() && cells.saved_field_kinds.empty() &&
      cells.fresh_field_kinds.empty()) {
    cells.copy_marks_used = 0;
    return;
  }
  detail::restore_saved_copies();
}
inline const type_desc* copy_mark(type_expr* copy) {
  target_desc* d = cells.copy_marks_used < cells.copy_marks.size()
                     ? cells.copy_marks[cells.copy_marks_used]
                     : detail::grow_copy_marks();
  ++cells.copy_marks_used;
  d->t1 = copy;
  return d;
}

inline snapshot take_snapshot();
void backtrack(const snapshot& s);
// Whether, since S was taken, no edge of the graph changed except from nodes
// of id FIRST or more: every description recorded as changed is that of
// such a node, and no row field or object name has changed (their cells do
// not say which node holds them). Levels, field kinds, commutation marks and
// universal-variable links are not edges the graph's walks follow.
bool edges_changed_only_from(const snapshot& s, int first);
int snapshot_id();
bool log_is_alive();

void set_type_name(name_cell* cell, const type_name* v);
void set_row_field_link(row_field_cell* cell, const row_field* v);
void set_univar_link(univar_cell* cell, type_expr* v);
void set_field_kind(field_kind_cell* cell, const field_kind* v);
void set_commutable_link(commutable_cell* cell, const commutable* v);

// The setters of a node's description and level, inline: every walk that
// links or relevels nodes calls them once a node. A node newer than the
// latest snapshot is not recorded.
inline void log_type_change(type_expr* node) {
  if (node->id > cells.snapshot_id) return;
  if (change* c = cells.log.slot()) {
    c->tag = change_tag::Ctype;
    c->node = node;
    c->desc = node->desc;
  }
}

inline void link_type(type_expr* node, type_expr* target) {
  log_type_change(node);
  node->desc = Tlink(target);
}

inline void set_type_level(type_expr* node, int level) {
  if (node->id <= cells.snapshot_id) {
    if (change* c = cells.log.slot()) {
      c->tag = change_tag::Clevel;
      c->node = node;
      c->level = node->level;
    }
  }
  node->level = level;
}

// ---------------------------------------------------------------------------
// Template definitions.

template <class F>
void iter_row_types(F&& f, const row_desc* r) {
  for (;;) {
    r->row_fields.for_each_maybe_typed([&](const row_field_list::value_type& e) {
      const row_field* rf = row_field_representative(e.second);
      if (rf->tag == row_field_tag::Rpresent) {
        if (rf->arg) f(rf->arg);
      } else if (rf->tag == row_field_tag::Reither) {
        for (type_expr* t : rf->args) f(t);
      }
    });
    type_expr* m = representative(r->row_more);
    switch (m->desc->tag()) {
      case desc_tag::Tvariant:
        r = m->desc->row();
        continue;
      case desc_tag::Tvar:
      case desc_tag::Tunivar:
      case desc_tag::Tconstr:
      case desc_tag::Tsubst:
        if (r->row_name)
          for (type_expr* t : r->row_name->args) f(t);
        return;
      default:
        VIRLA_UNREACHABLE("Btype.iter_row_types: a row ending in neither a variable nor a constructor");
    }
  }
}

template <class F>
void iter_subtypes(F&& f, type_expr* t) {
  const type_desc* d = t->desc;
  switch (d->tag()) {
    case desc_tag::Tvar:
    case desc_tag::Tnil:
    case desc_tag::Tunivar:
    case desc_tag::Tpath:
      return;
    case desc_tag::Tarrow:
      f(d->t1());
      f(d->t2());
      return;
    case desc_tag::Ttuple:
    case desc_tag::Tconstr:
      for (type_expr* a : d->args()) f(a);
      return;
    case desc_tag::Tobject:
      f(d->t1());
      if (d->oname()->contents)
        for (type_expr* a : d->oname()->contents->args) f(a);
      return;
    case desc_tag::Tfield:
      f(d->t1());
      f(d->t2());
      return;
    case desc_tag::Tlink:
    case desc_tag::Tsubst:
      f(d->t1());
      return;
    case desc_tag::Tvariant:
      iter_row_types(f, d->row());
      f(row_more_var(d->row()));
      return;
    case desc_tag::Tpoly:
      f(d->t1());
      for (type_expr* v : d->args()) f(v);
      return;
    case desc_tag::Tkonst:
      for (const konst_elem& e : *d->konst()) {
        f(e.ktype);
        if (e.kdepend) f(e.kdepend);
      }
      f(d->t1());
      return;
    case desc_tag::Toverload:
      f(d->over()->over_aunif);
      for (type_expr* c : d->over()->over_cases) f(c);
      return;
  }
}

template <class F>
void iter_memo_types(F&& f, const abbrev_memo* m) {
  for (;;) {
    switch (m->tag) {
      case memo_tag::Mnil: return;
      case memo_tag::Mcons:
        f(m->abbrev);
        f(m->expansion);
        m = m->rest;
        continue;
      case memo_tag::Mlink: m = m->link->contents; continue;
    }
  }
}

namespace detail {
type_expr* univar_of_copy(type_expr* t);
}

template <class F>
type_list map_types(F& copy, const type_list& l) {
  type_list r;
  r.reserve(l.size());
  for (type_expr* t : l) r.push_back(copy(t));
  return r;
}

// The order in which COPY is applied fixes the ids of the copies (it is the
// evaluation order of the original constructors' arguments).
template <class F>
const type_desc* copy_description(F&& copy, const type_desc* d) {
  switch (d->tag()) {
    case desc_tag::Tvar:
    case desc_tag::Tnil:
    case desc_tag::Tunivar:
      return d;
    case desc_tag::Tarrow: {
      type_expr* r = copy(d->t2());
      type_expr* a = copy(d->t1());
      return Tarrow(d->name(), a, r, copy_commutable(d->commu()));
    }
    case desc_tag::Ttuple:
      return Ttuple(map_types(copy, d->args()));
    case desc_tag::Tconstr:
      return Tconstr(d->path(), map_types(copy, d->args()), new_memo_cell());
    case desc_tag::Tobject: {
      name_cell* n;
      if (d->oname()->contents)
        n = new_name_cell(
            make_type_name(d->oname()->contents->path, map_types(copy, d->oname()->contents->args)));
      else
        n = new_name_cell(nullptr);
      type_expr* f = copy(d->t1());
      return Tobject(f, n);
    }
    case desc_tag::Tfield: {
      const field_kind* k = field_kind_representative(d->kind());
      type_expr* rest = copy(d->t2());
      type_expr* t1 = copy(d->t1());
      return Tfield(d->name(), k, t1, rest);
    }
    case desc_tag::Tlink:
      return copy_description(copy, d->t1()->desc);
    case desc_tag::Tpoly: {
      type_list vars;
      vars.reserve(d->args().size());
      for (type_expr* v : d->args()) vars.push_back(detail::univar_of_copy(copy(v)));
      type_expr* body = copy(d->t1());
      return Tpoly(body, std::move(vars));
    }
    case desc_tag::Tkonst: {
      type_expr* body = copy(d->t1());
      konstraint k;
      k.reserve(d->konst()->size());
      for (const konst_elem& e : *d->konst()) {
        type_expr* dep = e.kdepend ? copy(e.kdepend) : nullptr;
        type_expr* kt = copy(e.ktype);
        k.push_back(konst_elem{kt, dep});
      }
      return Tkonst(std::move(k), body);
    }
    case desc_tag::Toverload: {
      type_list cases = map_types(copy, d->over()->over_cases);
      type_expr* a = copy(d->over()->over_aunif);
      return Toverload(a, std::move(cases));
    }
    case desc_tag::Tpath:
      return Tpath(d->path());
    case desc_tag::Tvariant:
    case desc_tag::Tsubst:
      break;
  }
  VIRLA_UNREACHABLE("Btype.copy_description: a variant or a substitution mark");
}

template <class F>
const row_desc* copy_row_description(F&& copy, bool fixed, const row_desc* r, bool keep,
                                     type_expr* more) {
  row_field_list fields;
  fields.reserve(r->row_fields.size());
  for (const auto& [l, f0] : r->row_fields) {
    const row_field* f = row_field_representative(f0);
    if (f->tag == row_field_tag::Rpresent && f->arg) {
      fields.emplace_back(l, Rpresent(copy(f->arg)));
    } else if (f->tag == row_field_tag::Reither) {
      type_list ts = map_types(copy, f->args);
      bool m = r->row_fixed ? fixed : f->matching;
      fields.emplace_back(l, Reither(f->constant, std::move(ts), m,
                                     keep ? f->cell : new_row_field_cell()));
    } else {
      fields.emplace_back(l, f0);
    }
  }
  const type_name* name = nullptr;
  if (r->row_name) name = make_type_name(r->row_name->path, map_types(copy, r->row_name->args));
  return make_row(std::move(fields), more, r->row_closed, r->row_fixed && fixed, name);
}

template <class A>
labelled_extraction<A> extract_labelled_argument(const std::string& l,
                                                 const std::vector<std::pair<std::string, A>>& ls) {
  for (std::size_t i = 0; i < ls.size(); ++i) {
    if (label_without_mark(ls[i].first) != l) continue;
    labelled_extraction<A> r{ls[i].first, ls[i].second, {}, {}};
    r.before.assign(ls.begin(), ls.begin() + i);
    r.after.assign(ls.begin() + i + 1, ls.end());
    return r;
  }
  throw Not_found();
}

}  // namespace Btype
