/*
 * Creates type nodes and gives the operations on them that the shared, mutable graph needs:
 * reading through links, copying, marking, remembering expansions and undoing changes. Nodes and
 * cells are changed in place, so a reader first takes the representative, which skips links
 * already filled in. The setters at the end record the old value in a log before they write, and
 * backtrack replays that log backwards to return to a snapshot. Copying and marking write to the
 * nodes directly, outside the log, and have to be reversed by restore_copied_types and the
 * clear_visited functions. All state is global to the file, and init resets it.
 */
#include "typing/btype.h"

namespace Btype {
namespace {

// The id of the newest node. It starts at -1 so that the first node gets id 0.
int counter = -1;
std::vector<std::pair<type_expr*, const type_desc*>> saved_descriptions;
std::vector<field_kind_cell*> saved_field_kinds;
// The cells made by duplicate_field_kind during the current copy, kept so that it can recognise
// its own cells and leave them alone.
std::vector<field_kind_cell*> fresh_field_kinds;
std::vector<memo_cell*> memo_cells;
// The open end of the change log. The pointer is weak, so the log lives only while a snapshot or
// an earlier cell of the chain owns it. Once it has expired, changes are not recorded at all.
std::weak_ptr<changes_cell> log_head;
// The value of counter at the last snapshot. A node with a greater id was made after that
// snapshot, and changes to it are not logged.
int last_snapshot_id = 0;

[[noreturn]] void assertion(const char* what) {
  throw std::logic_error(std::string("typing/btype: ") + what);
}

// The open cell receives the change and a new empty cell becomes the end. A snapshot holds the
// cell that was open when it was taken, so every later change is reachable from it through next.
void log_change(const change& ch) {
  std::shared_ptr<changes_cell> r = log_head.lock();
  if (!r) return;
  auto next = std::make_shared<changes_cell>();
  r->tag = changes_tag::Change;
  r->ch = ch;
  r->next = next;
  log_head = next;
}

}  // namespace

changes_cell::~changes_cell() {
  // Unlink the chain iteratively: each cell whose only owner is its
  // predecessor is released here rather than by a nested destructor.
  std::shared_ptr<changes_cell> n = std::move(next);
  // A higher use count means that a snapshot also holds the cell, so the rest of the chain must
  // stay.
  while (n && n.use_count() == 1) {
    // The successor is moved out first, so that the destructor run by the reset finds next empty
    // and does not recurse.
    std::shared_ptr<changes_cell> after = std::move(n->next);
    n.reset();
    n = std::move(after);
  }
}

void init() {
  counter = -1;
  saved_descriptions.clear();
  saved_field_kinds.clear();
  fresh_field_kinds.clear();
  memo_cells.clear();
  log_head.reset();
  last_snapshot_id = 0;
}

int node_counter() { return counter; }

type_expr* new_type_at_level(int level, const type_desc* desc) {
  ++counter;
  return Arena::make<type_expr>(type_expr{desc, level, counter});
}
type_expr* new_generic_type(const type_desc* desc) {
  return new_type_at_level(generalised_level, desc);
}
type_expr* new_generic_var() { return new_type_at_level(generalised_level, Tvar()); }

// Follows links, and passes over object fields whose kind has resolved to absent, so callers never
// see either. Nothing is shortened on the way, so reading leaves the graph unchanged and needs no
// log entry.
type_expr* representative(type_expr* t) {
  for (;;) {
    const type_desc* d = t->desc;
    if (d->tag == desc_tag::Tlink) {
      t = d->t1;
      continue;
    }
    if (d->tag == desc_tag::Tfield &&
        field_kind_representative(d->kind)->tag == field_kind_tag::Fabsent) {
      t = d->t2;
      continue;
    }
    return t;
  }
}

const field_kind* field_kind_representative(const field_kind* k) {
  while (k->tag == field_kind_tag::Fvar && k->cell->contents) k = k->cell->contents;
  return k;
}

// Stops at the last link when its cell still holds Cunknown, and returns that link and not the
// Cunknown inside it, so the caller still has the cell to fill in.
const commutable* commutable_representative(const commutable* c) {
  while (c->tag == commutable_tag::Clink && c->cell->contents->tag != commutable_tag::Cunknown)
    c = c->cell->contents;
  return c;
}

// Flattens a row that was extended through its row variable. With A and B in the outer row and C
// in the row it leads to, the result lists A, B, C, while the closed, fixed and name parts come
// from the innermost row. A label present in both rows stays twice, the outer one first. When no
// outer row has fields, the innermost row itself is returned and nothing is built.
const row_desc* row_representative(const row_desc* r) {
  std::vector<const row_field_list*> remembered;
  for (;;) {
    type_expr* m = representative(r->row_more);
    if (m->desc->tag != desc_tag::Tvariant) break;
    if (!r->row_fields.empty()) remembered.push_back(&r->row_fields);
    r = m->desc->row;
  }
  if (remembered.empty()) return r;
  row_field_list fields;
  for (const row_field_list* l : remembered) fields.insert(fields.end(), l->begin(), l->end());
  fields.insert(fields.end(), r->row_fields.begin(), r->row_fields.end());
  return make_row(std::move(fields), r->row_more, r->row_closed, r->row_fixed, r->row_name);
}

// Follows the filled cells of undecided fields and gathers their arguments on the way. If the
// chain ends undecided, the result carries all of them together with the last cell, so filling
// that cell still decides the field.
const row_field* row_field_representative(const row_field* f) {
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
    // The first argument gathered takes the place of the one stored in the final field, so the
    // outermost type is the one reported.
    if (f->tag == row_field_tag::Rpresent && f->arg && !acc.empty()) return Rpresent(acc.front());
    return f;
  }
}

// Searches from the outer row inwards and takes the first match, which agrees with the field order
// of row_representative without building the merged list. A label found nowhere counts as absent.
const row_field* row_field_of_label(const std::string& l, const row_desc* r) {
  for (;;) {
    for (const auto& [name, f] : r->row_fields)
      if (name == l) return row_field_representative(f);
    type_expr* m = representative(r->row_more);
    if (m->desc->tag != desc_tag::Tvariant) return Rabsent();
    r = m->desc->row;
  }
}

type_expr* row_more_var(const row_desc* r) {
  for (;;) {
    type_expr* m = representative(r->row_more);
    if (m->desc->tag != desc_tag::Tvariant) return m;
    r = m->desc->row;
  }
}

// A static row can no longer change: it is closed, and each field is decided as present or absent.
bool row_is_static(const row_desc* r0) {
  const row_desc* r = row_representative(r0);
  if (!r->row_closed) return false;
  for (const auto& [l, f] : r->row_fields)
    if (row_field_representative(f)->tag == row_field_tag::Reither) return false;
  return true;
}

// Computes h = 223 * h + c modulo 2^31, so "AB" gives 223 * 65 + 66 = 14561. The 32-bit
// wrap-around does no harm, because 2^32 is a multiple of 2^31.
int variant_tag_hash(const std::string& s) {
  uint32_t h = 0;
  for (unsigned char c : s) h = (223u * h + c) & 0x7FFFFFFFu;
  // Read the low 31 bits in two's complement.
  if (h & 0x40000000u) return static_cast<int>(h) - 0x80000000LL;
  return static_cast<int>(h);
}

// Finds the node that stands for the open end of an object or variant type. A static variant, an
// object ending in Tnil and a type of any other form stand for themselves.
type_expr* row_proxy_node(type_expr* t) {
  type_expr* t0 = representative(t);
  if (t0->desc->tag == desc_tag::Tvariant) {
    if (row_is_static(t0->desc->row)) return t0;
    return row_more_var(t0->desc->row);
  }
  if (t0->desc->tag != desc_tag::Tobject) return t0;
  type_expr* n = t0->desc->t1;
  for (;;) {
    switch (n->desc->tag) {
      case desc_tag::Tfield: n = n->desc->t2; continue;
      case desc_tag::Tlink: n = n->desc->t1; continue;
      case desc_tag::Tvar:
      case desc_tag::Tunivar:
      case desc_tag::Tconstr:
        return n;
      case desc_tag::Tnil: return t0;
      default: assertion("Btype.row_proxy_node");
    }
  }
}

bool has_constructor_row(type_expr* t) {
  t = representative(t);
  if (t->desc->tag == desc_tag::Tobject) {
    type_expr* n = representative(t->desc->t1);
    while (n->desc->tag == desc_tag::Tfield) n = representative(n->desc->t2);
    return n->desc->tag == desc_tag::Tconstr;
  }
  if (t->desc->tag == desc_tag::Tvariant)
    return row_more_var(t->desc->row)->desc->tag == desc_tag::Tconstr;
  return false;
}

bool is_row_name(const std::string& s) {
  return s.size() >= 4 && s.compare(s.size() - 4, 4, "#row") == 0;
}

// A present kind is shared, but an undecided one gets a new empty cell, so that deciding the copy
// leaves the original open. An absent kind must not get here; representative already skips such
// fields.
const field_kind* copy_field_kind(const field_kind* k) {
  k = field_kind_representative(k);
  if (k->tag == field_kind_tag::Fpresent) return k;
  if (k->tag == field_kind_tag::Fvar) return Fvar(new_field_kind_cell());
  assertion("Btype.copy_field_kind");
}

const commutable* copy_commutable(const commutable* c) {
  if (commutable_representative(c)->tag == commutable_tag::Cok) return Cok();
  return Clink(new_commutable_cell(Cunknown()));
}

namespace detail {
type_expr* univar_of_copy(type_expr* t) {
  for (;;) {
    switch (t->desc->tag) {
      case desc_tag::Tlink: t = t->desc->t1; continue;
      case desc_tag::Ttuple:
        // This break leaves only the switch, so an empty tuple ends in the assertion below.
        if (t->desc->args.empty()) break;
        t = t->desc->args.front();
        continue;
      case desc_tag::Tunivar:
      case desc_tag::Tsubst:
        return t;
      default: break;
    }
    assertion("Btype.copy_description (univar)");
  }
}
}  // namespace detail

// D is what restore_copied_types will put back, so it has to be the description from before the
// copy overwrites the node.
void remember_description(type_expr* t, const type_desc* d) { saved_descriptions.emplace_back(t, d); }

// Points an undecided cell at a fresh one for the length of a copy, so that all fields sharing the
// cell also share the fresh one. The cell must be empty, which is why restoring can simply reset
// it to null.
void duplicate_field_kind(field_kind_cell* cell) {
  if (cell->contents) assertion("Btype.duplicate_field_kind");
  for (field_kind_cell* c : fresh_field_kinds)
    if (c == cell) return;
  saved_field_kinds.push_back(cell);
  field_kind_cell* fresh = new_field_kind_cell();
  fresh_field_kinds.push_back(fresh);
  cell->contents = Fvar(fresh);
}

void restore_copied_types() {
  // Going backwards matters when a node was saved twice: the oldest description is written last
  // and stays.
  for (auto it = saved_descriptions.rbegin(); it != saved_descriptions.rend(); ++it)
    it->first->desc = it->second;
  for (field_kind_cell* c : saved_field_kinds) c->contents = nullptr;
  saved_descriptions.clear();
  saved_field_kinds.clear();
  fresh_field_kinds.clear();
}

// Marking recurses through sub-nodes; an explicit stack keeps deep graphs
// from exhausting the native stack.
void mark_visited(type_expr* t0) {
  std::vector<type_expr*> stack{t0};
  while (!stack.empty()) {
    type_expr* t = representative(stack.back());
    stack.pop_back();
    // A level below the limit means already marked, which ends the walk on shared nodes and
    // cycles.
    if (t->level < lowest_unmarked_level) continue;
    // Subtracting from the pivot is its own inverse: pivot - (pivot - level) gives the level back,
    // so no separate store of old levels is needed. The node is marked before its children are
    // pushed, since they may lead back to it.
    t->level = mark_pivot - t->level;
    std::size_t base = stack.size();
    iter_subtypes([&](type_expr* s) { stack.push_back(s); }, t);
    // The stack pops from the end, so the new part is reversed to visit children in the order a
    // recursion would.
    std::reverse(stack.begin() + base, stack.end());
  }
}

void mark_type_node(type_expr* t) {
  t = representative(t);
  if (t->level >= lowest_unmarked_level) t->level = mark_pivot - t->level;
}

// T itself stays unmarked unless one of its subtypes leads back to it.
void mark_subtypes(type_expr* t) {
  iter_subtypes([](type_expr* s) { mark_visited(s); }, t);
}

// Restores the levels changed by marking. The walk stops at unmarked nodes, so a marked node that
// can be reached only through an unmarked one keeps its mark.
void clear_visited(type_expr* t0) {
  std::vector<type_expr*> stack{t0};
  while (!stack.empty()) {
    type_expr* t = representative(stack.back());
    stack.pop_back();
    if (t->level >= lowest_unmarked_level) continue;
    t->level = mark_pivot - t->level;
    std::size_t base = stack.size();
    iter_subtypes([&](type_expr* s) { stack.push_back(s); }, t);
    std::reverse(stack.begin() + base, stack.end());
  }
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

// Returns the newest entry for P, since entries are added in front, or null when there is none.
// Links lead on into the list of another cell.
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
  for (memo_cell* c : memo_cells) c->contents = Mnil();
  memo_cells.clear();
}

// A cell is registered again with each entry it gets. The repeats only make
// forget_all_abbrev_memos reset it more than once.
void add_memo_expansion(memo_cell* cell, const Path::t* p, type_expr* abbrev,
                        type_expr* expansion) {
  cell->contents = Mcons(p, abbrev, expansion, cell->contents);
  memo_cells.push_back(cell);
}

void forget_memo_expansion(memo_cell* cell, const Path::t* p) {
  // Rebuild the entries in front of the removed one; a link is followed and
  // the removal happens inside the linked cell.
  for (;;) {
    std::vector<const abbrev_memo*> before;
    const abbrev_memo* m = cell->contents;
    for (;;) {
      // P must have an entry; reaching the end of the list is an internal error.
      if (m->tag == memo_tag::Mnil) assertion("Btype.forget_memo_expansion");
      if (m->tag == memo_tag::Mlink) break;
      if (Path::equal(p, m->path)) {
        const abbrev_memo* r = m->rest;
        // The entries are put back from the last to the first, which keeps their order.
        for (auto it = before.rbegin(); it != before.rend(); ++it)
          r = Mcons((*it)->path, (*it)->abbrev, (*it)->expansion, r);
        cell->contents = r;
        return;
      }
      before.push_back(m);
      m = m->rest;
    }
    // The entries before the link stay where they are in the outer cell, and the search starts
    // afresh in the linked one.
    cell = m->link;
  }
}

bool label_is_optional(const std::string& l) { return !l.empty() && l[0] == '?'; }
std::string label_without_mark(const std::string& l) {
  return label_is_optional(l) ? l.substr(1) : l;
}

// Nodes made so far have ids up to counter, so from now on their changes are logged. The previous
// limit travels in the snapshot for backtrack to restore. Two snapshots with no change between
// them share the same cell.
snapshot take_snapshot() {
  int old = last_snapshot_id;
  last_snapshot_id = counter;
  if (auto r = log_head.lock()) return snapshot{r, old};
  auto r = std::make_shared<changes_cell>();
  log_head = r;
  return snapshot{r, old};
}

// Writes the old values directly, because going through the setters would log the undo itself.
static void undo(const change& c) {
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

// Returns the graph to its state at S. If nothing was logged since, only the id limit needs
// restoring. An invalid cell means that an earlier snapshot has already been restored, which
// discarded this one, and that raises Failure.
void backtrack(const snapshot& s) {
  changes_cell* r = s.cell.get();
  switch (r->tag) {
    case changes_tag::Unchanged:
      last_snapshot_id = s.old_snapshot_id;
      return;
    case changes_tag::Invalid:
      throw Failure("Btype.backtrack");
    case changes_tag::Change:
      break;
  }
  // The memo lists are not logged, so they are emptied entirely; otherwise expansions recorded
  // since the snapshot would outlive the undo.
  forget_all_abbrev_memos();
  std::vector<const change*> collected;
  collected.push_back(&r->ch);
  // The cells passed are invalidated but kept alive until the undo is done.
  std::vector<std::shared_ptr<changes_cell>> passed;
  std::shared_ptr<changes_cell> n = r->next;
  for (;;) {
    if (n->tag == changes_tag::Invalid) assertion("Btype.backtrack (invalid log)");
    if (n->tag == changes_tag::Unchanged) {
      n->tag = changes_tag::Invalid;
      passed.push_back(n);
      break;
    }
    collected.push_back(&n->ch);
    n->tag = changes_tag::Invalid;
    passed.push_back(n);
    n = n->next;
  }
  // The newest change is undone first. If a level went from 5 to 3 to 1, the log holds 5 and then
  // 3, and writing 3 before 5 ends at the right value.
  for (auto it = collected.rbegin(); it != collected.rend(); ++it) undo(**it);
  // The cell becomes the open end again, so a chain from an older snapshot that leads here
  // continues with whatever is logged next.
  r->tag = changes_tag::Unchanged;
  r->next.reset();
  last_snapshot_id = s.old_snapshot_id;
  log_head = s.cell;
}

int snapshot_id() { return last_snapshot_id; }
bool log_is_alive() { return !log_head.expired(); }

// Has to run before the description is overwritten, since it saves the one the node holds now.
void log_type_change(type_expr* node) {
  if (node->id > last_snapshot_id) return;
  change c{change_tag::Ctype};
  c.node = node;
  c.desc = node->desc;
  log_change(c);
}

// TARGET must not lead back to NODE through links, or representative would loop forever.
void link_type(type_expr* node, type_expr* target) {
  log_type_change(node);
  node->desc = Tlink(target);
}

// Saves the current level, so a node should not be marked at this point: the log would then keep
// the marked value.
void set_type_level(type_expr* node, int level) {
  if (node->id <= last_snapshot_id) {
    change c{change_tag::Clevel};
    c.node = node;
    c.level = node->level;
    log_change(c);
  }
  node->level = level;
}

// A cell has no id to compare with the last snapshot, so this setter and the ones below log every
// change while a log is alive.
void set_type_name(name_cell* cell, const type_name* v) {
  change c{change_tag::Cname};
  c.ncell = cell;
  c.nval = cell->contents;
  log_change(c);
  cell->contents = v;
}

void set_row_field_link(row_field_cell* cell, const row_field* v) {
  change c{change_tag::Crow};
  c.rcell = cell;
  c.rval = cell->contents;
  log_change(c);
  cell->contents = v;
}

void set_univar_link(univar_cell* cell, type_expr* v) {
  change c{change_tag::Cuniv};
  c.ucell = cell;
  c.uval = cell->contents;
  log_change(c);
  cell->contents = v;
}

// The saved value may be null, for a kind not yet decided; undoing the change then makes it
// undecided again.
void set_field_kind(field_kind_cell* cell, const field_kind* v) {
  change c{change_tag::Ckind};
  c.kcell = cell;
  c.kval = cell->contents;
  log_change(c);
  cell->contents = v;
}

void set_commutable_link(commutable_cell* cell, const commutable* v) {
  change c{change_tag::Ccommu};
  c.ccell = cell;
  c.cval = cell->contents;
  log_change(c);
  cell->contents = v;
}

}  // namespace Btype
