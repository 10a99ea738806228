// Matching: clause matrices, default environments, contexts and jump
// summaries (see matching_internal.h for the data).
#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>

#include "bytecomp/matching_internal.h"
#include "typing/types/arena.h"
#include "typing/types/btype.h"
#include "utils/misc.h"

namespace Matching {

using T = pattern_tag;

// ---------------------------------------------------------------------------
// Patterns.

bool is_wildcard(const pattern* p) { return p->pat_desc.tag == T::Tpat_any; }

// The node takes its type and environment from like, and only the description is new.
const pattern* make_pattern(const pattern* like, pattern_desc d) {
  return Parmatch::build_pattern(std::move(d), like->pat_type, like->pat_env);
}

// With empty_loc true the node keeps the location that build_pattern gave it; otherwise it takes
// like's, so that it points at the source pattern it stands for.
const pattern* make_or(const pattern* like, const pattern* a, const pattern* b, bool empty_loc) {
  pattern_desc d;
  d.tag = T::Tpat_or;
  d.row = nullptr;
  d.sub = a;
  d.sub2 = b;
  const pattern* p = Parmatch::build_pattern(std::move(d), like->pat_type, like->pat_env);
  if (!empty_loc) const_cast<pattern*>(p)->pat_loc = like->pat_loc;
  return p;
}

// All n entries are the same shared wildcard node, and a zero or negative n gives an empty row.
pattern_list wildcards(int n) { return n <= 0 ? pattern_list{} : pattern_list(static_cast<size_t>(n), Parmatch::wildcard); }

Parmatch::pattern_list to_parmatch(const pattern_list& r) { return Parmatch::pattern_list(r.begin(), r.end()); }
Parmatch::matrix to_parmatch(const matrix& m) {
  Parmatch::matrix r;
  r.reserve(m.size());
  for (const pattern_list& row : m) r.push_back(to_parmatch(row));
  return r;
}
pattern_list of_parmatch(const Parmatch::pattern_list& r) { return pattern_list(r.begin(), r.end()); }
matrix of_parmatch(const Parmatch::matrix& m) {
  matrix r;
  r.reserve(m.size());
  for (const Parmatch::pattern_list& row : m) r.push_back(of_parmatch(row));
  return r;
}

pattern_list concat(const pattern_list& a, pattern_span b) {
  pattern_list r;
  r.reserve(a.size() + b.size());
  r.insert(r.end(), a.begin(), a.end());
  r.insert(r.end(), b.begin(), b.end());
  return r;
}

// ---------------------------------------------------------------------------
// Matrices and default environments.

matrix prepend_wildcard_column(const matrix& m) {
  matrix r;
  r.reserve(m.size());
  for (const pattern_list& row : m) {
    pattern_list n;
    n.reserve(row.size() + 1);
    n.push_back(Parmatch::wildcard);
    n.insert(n.end(), row.begin(), row.end());
    r.push_back(std::move(n));
  }
  return r;
}

// Reads the width off the first row, so it relies on the rows being equally wide. An empty matrix
// gives 0, as does a matrix of rows without columns.
int column_count(const matrix& m) { return m.empty() ? 0 : static_cast<int>(m.front().size()); }

namespace {

// Filters one row (head p, rest ps) into out, in order.
void filter_row(const matcher& m, const pattern* p, pattern_span ps, matrix& out) {
  // Aliases are stripped and a variable becomes the wildcard first, so the matcher m never has to
  // handle either of them.
  for (;;) {
    if (p->pat_desc.tag == T::Tpat_alias) {
      p = p->pat_desc.sub;
      continue;
    }
    if (p->pat_desc.tag == T::Tpat_var) p = Parmatch::wildcard;
    break;
  }
  pattern_list r;
  switch (m(p, ps, r)) {
    case verdict::Match: out.push_back(std::move(r)); return;
    case verdict::NoMatch: return;
    case verdict::OrPat:
      // OrPat asks for the or-pattern to be split rather than matched whole. The row (A | B), ps
      // becomes the rows A, ps and B, ps in that order, which keeps the priority of the left
      // alternative; nested or-patterns split the same way.
      if (p->pat_desc.tag != T::Tpat_or) throw Assert_failure("bytecomp/matching", 92, 18);
      filter_row(m, p->pat_desc.sub, ps, out);
      filter_row(m, p->pat_desc.sub2, ps, out);
      return;
  }
}

}  // namespace

// The first use computes the matrix from the half-compiled piece and then lets the piece go; later
// uses return the stored result. The flag is set last, so if the computation throws, the piece is
// still there to be tried again.
const matrix& matrix_ref::operator*() const {
  if (!r_->done) {
    r_->m = matrix_of_half_compiled(*r_->piece);
    r_->piece.reset();
    r_->done = true;
  }
  return r_->m;
}

namespace {

// Collects the constructor tags a pattern can start with. The left side of an or-pattern is
// handled by recursion and the right side by the loop. A head that is no constructor, be it a
// wildcard, a variable or a constant, sets any, which makes may_take answer true for each tag.
void add_heads(const pattern* p, constructor_heads& h) {
  for (;;) {
    switch (p->pat_desc.tag) {
      case T::Tpat_alias: p = p->pat_desc.sub; continue;
      case T::Tpat_or:
        add_heads(p->pat_desc.sub, h);
        p = p->pat_desc.sub2;
        continue;
      case T::Tpat_construct: h.tags.push_back(p->pat_desc.cstr->cstr_tag); return;
      default: h.any = true; return;
    }
  }
}

}  // namespace

// An answer of false means that no row has a head for t, so the entry can be passed over. An
// answer of true is only a possibility: the arguments and the other columns are not looked at.
bool constructor_heads::may_take(const Types::constructor_tag& t) const {
  if (any) return true;
  for (const Types::constructor_tag& u : tags)
    if (Parmatch::tags_equal(u, t)) return true;
  return false;
}

// The answer is kept per skip, because entries that differ only in skip share one matrix but look
// at different columns of it.
const constructor_heads& matrix_ref::heads(int skip) const {
  for (const auto& [s, h] : r_->heads)
    if (s == skip) return h;
  constructor_heads h;
  for (const pattern_list& row : **this) {
    // A row too short to have this column counts as taking anything. The entry is then not passed
    // over, and filter_rows reports the bad width if the entry is specialised.
    if (row.size() <= static_cast<size_t>(skip)) {
      h.any = true;
      break;
    }
    add_heads(row[static_cast<size_t>(skip)], h);
    // Once any is set, further tags cannot change an answer of may_take.
    if (h.any) break;
  }
  r_->heads.emplace_back(skip, std::move(h));
  return r_->heads.back().second;
}

matrix default_entry::rows() const {
  matrix r;
  r.reserve(mat->size());
  for (size_t i = 0; i < mat->size(); i++) {
    pattern_span s = row(i);
    r.emplace_back(s.begin(), s.end());
  }
  return r;
}

namespace {

// Treats column skip as the first one and ignores those before it. With skip 1, the row (a, b, c)
// has head b and rest (c). A row with no column there is a broken invariant: the matrix is printed
// and compilation stops with a fatal error.
matrix filter_rows(const matcher& m, const matrix& pss, size_t skip) {
  matrix out;
  for (const pattern_list& row : pss) {
    if (row.size() <= skip) {
      Parmatch::prerr_matrix(to_parmatch(pss));
      Misc::fatal_error("Matching.filter_matrix");
    }
    filter_row(m, row[skip], pattern_span(row).subspan(skip + 1), out);
  }
  return out;
}

}  // namespace

matrix filter_matrix(const matcher& m, const matrix& pss) { return filter_rows(m, pss, 0); }

// ---------------------------------------------------------------------------
// Lazy default environments.

struct defaults::cell {
  // Known: nil, or (head, rest). Promised: the environment that matcher
  // (or dropping a column, when matcher is null) makes of src.
  bool known = false;
  // Starts true, so a promise whose source runs out without giving an entry is already nil when
  // force marks it known.
  bool nil = true;
  default_entry head{};
  // May itself still be a promise: forcing this cell does not force the rest.
  defaults rest;
  std::shared_ptr<const matcher> m;
  // Half of the sharing key, so two matchers used on one source under the same name must filter
  // alike, or one would be given the other's list.
  std::string name;                 // of m
  const pattern* compat = nullptr;  // a promise of compatible_with
  // Cleared once the cell is known, so that a forced list does not hold on to the lists it was
  // made from.
  defaults src;
  // Known answers of first_taking from here, for tags this entry does not
  // take: the list from the entry that may, and the entries before it.
  struct taking {
    Types::constructor_tag tag;
    defaults found;
    // Counts this cell's own entry too, so it is 1 when the very next entry is the one found.
    size_t skipped;
  };
  vec<taking> takings;
};

// The environments forced while a sharing scope is open, by source list
// and matcher name; each key holds its source, so that no other list takes
// its address while the scope is open. Made on first use.
struct defaults::table {
  struct key_hash {
    size_t operator()(const std::pair<const cell*, std::string>& k) const {
      return std::hash<const void*>()(k.first) ^ (std::hash<std::string>()(k.second) * 0x9E3779B1u);
    }
  };
  // The value holds the source list first and the forced list second. Keys compare sources by
  // address, so two lists with equal entries in different cells are not shared.
  std::unordered_map<std::pair<const cell*, std::string>, std::pair<defaults, defaults>, key_hash> forced;
};

namespace {
// Whether a scope is open, and its table once made.
int sharing_depth = 0;
std::unique_ptr<defaults::table> sharing_table;
}  // namespace

defaults::sharing_scope::sharing_scope() { ++sharing_depth; }
// Scopes nest, and the table lives until the outermost one closes. When the depth goes from 2 to
// 1, the lists forced so far stay available.
defaults::sharing_scope::~sharing_scope() {
  if (--sharing_depth == 0) sharing_table.reset();
}

// Goes from the last entry to the first because cons adds at the front: {a, b} is built as b onto
// nil, then a onto that.
defaults::defaults(std::initializer_list<default_entry> l) {
  defaults r;
  for (auto it = l.end(); it != l.begin();) r = cons(*--it, r);
  *this = r;
}

defaults defaults::cons(default_entry e, defaults rest) {
  defaults r;
  r.c_ = make_pooled<cell>();
  r.c_->known = true;
  r.c_->nil = false;
  r.c_->head = std::move(e);
  r.c_->rest = std::move(rest);
  return r;
}

// Nothing is filtered here; the work waits for force. A source without a cell is already the empty
// list and needs no promise. A null m asks for the first column to be dropped.
defaults defaults::specialised(std::shared_ptr<const matcher> m, std::string name, defaults src) {
  if (!src.c_) return src;
  defaults r;
  r.c_ = make_pooled<cell>();
  r.c_->m = std::move(m);
  r.c_->name = std::move(name);
  r.c_->src = std::move(src);
  return r;
}

// All column drops share the name "_", so within a sharing scope two drops of the same source give
// one list. A matcher named "_" would be taken for a drop as well.
defaults defaults::dropped(defaults src) { return specialised(nullptr, "_", std::move(src)); }

// Keeps the rows whose first pattern is compatible with p, and cuts that column off. These
// promises do not go through the sharing table.
defaults defaults::compatible_with(const pattern* p, defaults src) {
  if (!src.c_) return src;
  defaults r;
  r.c_ = make_pooled<cell>();
  r.c_->compat = p;
  r.c_->src = std::move(src);
  return r;
}

namespace {
// One row without columns matches whatever is left, so it stands for an entry that always
// succeeds.
matrix_ref single_empty_row() { return matrix_ref::of(matrix{{}}); }
}  // namespace

// Keeps the promise up to the first entry: the eager rule walked until it
// gives one.
const defaults::cell* defaults::force() const {
  // The answer is written into the cell itself, even from a const method, so other lists that hold
  // this cell find it done.
  cell* c = c_.get();
  if (!c || c->known) return c;
  defaults s = c->src;
  if (c->compat) {
    // Asking s whether it is empty forces it in turn, so promises stacked on promises are resolved
    // from the innermost source outwards, one entry at a time.
    for (; !s.empty(); s = s.tail()) {
      const default_entry& d = s.front();
      matrix rows;
      for (size_t i = 0; i < d.mat->size(); i++) {
        pattern_span row = d.row(i);
        if (row.empty()) continue;
        if (Parmatch::compatible(c->compat, row.front())) rows.emplace_back(row.begin() + 1, row.end());
      }
      // An entry that loses all its rows vanishes from the list, as its exit can no longer take a
      // value here.
      if (rows.empty()) continue;
      c->head = make_default(std::move(rows), d.exit);
      c->nil = false;
      c->rest = compatible_with(c->compat, s.tail());
      break;
    }
    c->known = true;
    c->compat = nullptr;
    c->src = defaults();
    return c;
  }
  // Within a sharing scope, the list that a matcher of this name already
  // made of the same source is taken as it is.
  std::optional<std::pair<const cell*, std::string>> key;
  if (sharing_depth > 0) {
    // The key is made before the walk below, which moves s on to later entries; it must name the
    // list the promise was made of.
    key.emplace(s.c_.get(), c->name);
    if (sharing_table) {
      auto it = sharing_table->forced.find(*key);
      if (it != sharing_table->forced.end()) {
        // The stored cell was forced before it was entered in the table, so its fields can be
        // copied as they are. The rest is copied as a shared list, so later entries are also
        // worked out once.
        const cell* k = it->second.second.c_.get();
        c->nil = k->nil;
        c->head = k->head;
        c->rest = k->rest;
        c->known = true;
        c->m.reset();
        c->src = defaults();
        return c;
      }
    }
  }
  for (; !s.empty(); s = s.tail()) {
    const default_entry& d = s.front();
    // This test comes before the filtering because such a row has no column left to match or drop.
    // The rest stays empty, since entries after this one cannot be reached.
    if (d.mat->size() == 1 && d.width() == 0) {
      c->head = {single_empty_row(), d.exit, 0};
      c->nil = false;
      break;  // an entry that always succeeds ends the list
    }
    if (!c->m) {
      // A lone row without columns was dealt with above, so a width of 0 here means that the
      // matrix does not fit the column being dropped.
      if (d.width() == 0) {
        Parmatch::prerr_matrix(to_parmatch(d.rows()));
        Misc::fatal_error("Matching.filter_matrix");
      }
      // Dropping a column copies no rows: the entry shares the matrix and only skip grows, so
      // width 3 at skip 0 becomes width 2 at skip 1. At width 1 no columns would remain, and
      // however many rows there are, one empty row says the same.
      c->head = d.width() == 1 ? default_entry{single_empty_row(), d.exit, 0} : default_entry{d.mat, d.exit, d.skip + 1};
    } else {
      matrix f = filter_rows(*c->m, *d.mat, static_cast<size_t>(d.skip));
      if (f.empty()) continue;
      // The first row shows whether columns remain. If not, the surviving rows are all empty, and
      // they collapse into one so that the test for an entry that always succeeds can recognise
      // it.
      c->head = f.front().empty() ? default_entry{single_empty_row(), d.exit, 0} : make_default(std::move(f), d.exit);
    }
    c->nil = false;
    c->rest = specialised(c->m, c->name, s.tail());
    break;
  }
  c->known = true;
  c->m.reset();
  if (key) {
    if (!sharing_table) sharing_table = std::make_unique<table>();
    // The source moves into the table with the result. This keeps its cell alive while the table
    // lasts, so the address in the key cannot come to mean another list. Empty results are
    // recorded too.
    sharing_table->forced.emplace(std::move(*key), std::pair{std::move(c->src), *this});
  }
  c->src = defaults();
  return c;
}

bool defaults::empty() const {
  const cell* c = force();
  return !c || c->nil;
}
const default_entry& defaults::front() const {
  if (empty()) throw Assert_failure("bytecomp/matching", 160, 4);
  return c_->head;
}
// The tail of an empty list is empty, whereas front throws on one. The result may be an unforced
// promise.
defaults defaults::tail() const {
  if (empty()) return {};
  return c_->rest;
}
// Walks to the end and so forces the whole list, giving up the laziness; the list itself is
// unchanged.
vec<default_entry> defaults::entries() const {
  vec<default_entry> r;
  for (defaults d = *this; !d.empty(); d = d.tail()) r.push_back(d.front());
  return r;
}

// Finds the first entry that may take t and counts the entries before it. If there is none, the
// list returned is empty and the count covers all the entries walked. The cells passed over
// remember the answer, so that later searches through them stop early.
std::pair<defaults, size_t> defaults::first_taking(const Types::constructor_tag& t) const {
  vec<cell*> passed;  // the entries passed over, which learn the answer
  defaults d = *this;
  defaults found;
  size_t skipped = 0;
  while (!d.empty()) {
    // The call of empty in the loop condition has forced this cell, so its head and rest can be
    // read directly.
    cell* c = d.c_.get();
    auto known = std::find_if(c->takings.begin(), c->takings.end(),
                              [&](const cell::taking& k) { return Parmatch::tags_equal(k.tag, t); });
    // A remembered answer holds from this cell on. Its count is added to the entries already
    // passed: one entry passed and a remembered 3 give 4.
    if (known != c->takings.end()) {
      found = known->found;
      skipped = known->skipped;
      break;
    }
    if (c->head.heads().may_take(t)) {
      found = d;
      break;
    }
    passed.push_back(c);
    d = c->rest;
  }
  size_t n = passed.size();
  // Each cell's count is its own distance to the entry found. If e0, e1 and e2 are passed and e3
  // takes t, they record 3, 2 and 1.
  for (size_t i = 0; i < n; i++) passed[i]->takings.push_back({t, found, skipped + (n - i)});
  return {found, skipped + n};
}

defaults drop_first_column(const defaults& env) { return defaults::dropped(env); }


// The first row decides for the whole matrix: rows without columns are reduced here by
// less_general_rows, wider ones by Parmatch::minimal_rows. No clauses give an empty matrix, which
// must be returned before front is read.
matrix matrix_of_clauses(const mclauses& cls) {
  matrix m;
  m.reserve(cls.size());
  for (const mclause& c : cls) m.push_back(c.row);
  if (m.empty()) return m;
  if (m.front().empty())
    return minimal_elements(
        [](const pattern_list& a, const pattern_list& b) { return Parmatch::less_general_rows(a, b); }, m);
  return of_parmatch(Parmatch::minimal_rows(to_parmatch(m)));
}

// An entry without rows could never be jumped to, so the environment is returned unchanged.
defaults add_default(const matrix_ref& m, int exit, const defaults& env) {
  if (m.empty()) return env;
  return defaults::cons({m, exit, 0}, env);
}

defaults defaults_compatible_with(const pattern* p, const defaults& env) { return defaults::compatible_with(p, env); }

// ---------------------------------------------------------------------------
// Contexts.

namespace {

// One row is less general than another only if both its halves are: the columns already passed, in
// left, and those still to be matched, in right.
bool ctx_less_general(const ctx& a, const ctx& b) {
  return Parmatch::less_general_rows(a.left, b.left) && Parmatch::less_general_rows(a.right, b.right);
}

// Moves the first right column to the end of left. With wildcard set, the pattern is forgotten on
// the way, which is less precise but lets more rows coincide.
ctx push_column(const ctx& c, bool wildcard) {
  if (c.right.empty()) throw Assert_failure("bytecomp/matching", 170, 4);
  ctx r;
  r.left.reserve(c.left.size() + 1);
  r.left = c.left;
  r.left.push_back(wildcard ? Parmatch::wildcard : c.right.front());
  r.right.assign(c.right.begin() + 1, c.right.end());
  return r;
}

// Left works as a stack, so its last column comes back first. Popping 2 from left (a, b, c) and
// right (d) gives left (a) and right (c, b, d).
ctx pop_columns(int n, const ctx& c) {
  if (n <= 0) return c;
  if (c.left.size() < static_cast<size_t>(n)) throw Assert_failure("bytecomp/matching", 185, 4);
  ctx r;
  r.left.assign(c.left.begin(), c.left.end() - n);
  r.right.reserve(n + c.right.size());
  for (int k = 0; k < n; k++) r.right.push_back(c.left[c.left.size() - 1 - k]);
  r.right.insert(r.right.end(), c.right.begin(), c.right.end());
  return r;
}

// The matcher of a context row's first right pattern r (never a variable,
// alias or or-pattern) by the normalised head q.
bool ctx_match(const pattern* q, const pattern* r, pattern_span rem, pattern_list& out) {
  // On a match, out is the arguments of the head followed by rem. For a two-argument constructor
  // and rem (z), r = C(x, y) gives (x, y, z). If r is a wildcard, the arguments of q stand in, so
  // q must carry as many as its head has columns.
  const pattern_desc& qd = q->pat_desc;
  const pattern_desc& rd = r->pat_desc;
  out.clear();
  auto take = [&](const auto& subs) {
    out.reserve(subs.size() + rem.size());
    for (const pattern* s : subs) out.push_back(s);
    out.insert(out.end(), rem.begin(), rem.end());
    return true;
  };
  switch (qd.tag) {
    case T::Tpat_construct:
      if (rd.tag == T::Tpat_construct && Parmatch::tags_equal(rd.cstr->cstr_tag, qd.cstr->cstr_tag))
        return take(rd.pats);
      if (rd.tag == T::Tpat_any) return take(qd.pats);
      return false;
    case T::Tpat_constant:
      if ((rd.tag == T::Tpat_constant && same_constant_key(rd.constant, qd.constant)) || rd.tag == T::Tpat_any)
        return take(pattern_list{});
      return false;
    case T::Tpat_variant:
      // The label alone is not enough: both must have an argument or both lack one, otherwise the
      // number of columns pushed would differ.
      if (rd.tag == T::Tpat_variant && rd.label == qd.label && (rd.sub != nullptr) == (qd.sub != nullptr))
        return take(rd.sub ? pattern_list{rd.sub} : pattern_list{});
      if (rd.tag == T::Tpat_any) return take(qd.sub ? pattern_list{qd.sub} : pattern_list{});
      return false;
    case T::Tpat_array:
      // The length acts as the constructor of an array, so a pattern of 2 elements does not match
      // one of 3.
      if (rd.tag == T::Tpat_array && rd.pats.size() == qd.pats.size()) return take(rd.pats);
      if (rd.tag == T::Tpat_any) return take(qd.pats);
      return false;
    case T::Tpat_tuple:
      if (rd.tag == T::Tpat_tuple) return take(rd.pats);
      return take(qd.pats);
    case T::Tpat_record: {
      pattern_list subs;
      if (rd.tag == T::Tpat_record) {
        Parmatch::field_list fs(rd.fields.begin(), rd.fields.end());
        for (const auto& f : Parmatch::all_record_args(fs)) subs.push_back(f.second);
      } else {
        for (const auto& f : qd.fields) subs.push_back(f.second);
      }
      return take(subs);
    }
    default: Misc::fatal_error("Matching.ctx_matcher");
  }
}

// ctx_match rejects these heads as well, but it runs only when there is a row to match. Checking
// first reports a bad head even when the context is empty.
void check_matcher_head(const pattern* q) {
  switch (q->pat_desc.tag) {
    case T::Tpat_construct:
    case T::Tpat_constant:
    case T::Tpat_variant:
    case T::Tpat_array:
    case T::Tpat_tuple:
    case T::Tpat_record: return;
    default: Misc::fatal_error("Matching.ctx_matcher");
  }
}

// An or-pattern is split, left side first, so one context row can give several. A row whose head
// cannot match q adds nothing.
void filter_ctx_row(const pattern* q, const pattern_list& left, const pattern* r, pattern_span rs, context& out) {
  for (;;) {
    switch (r->pat_desc.tag) {
      case T::Tpat_or:
        filter_ctx_row(q, left, r->pat_desc.sub, rs, out);
        r = r->pat_desc.sub2;
        continue;
      case T::Tpat_alias: r = r->pat_desc.sub; continue;
      case T::Tpat_var: r = Parmatch::wildcard; continue;
      default: break;
    }
    break;
  }
  pattern_list row;
  if (!ctx_match(q, r, rs, row)) return;
  ctx c;
  c.left.reserve(left.size() + 1);
  c.left = left;
  // The head q is remembered in left, while the arguments actually found go to right.
  // ctx_rebuild_head later puts the two together again.
  c.left.push_back(q);
  c.right = std::move(row);
  out.push_back(std::move(c));
}

}  // namespace

using Parmatch::meet;
using Parmatch::meet_rows;

// One row of n wildcards with nothing on the left: no value has been ruled out yet.
context start_context(int n) {
  context c;
  c.push_back(ctx{{}, wildcards(n)});
  return c;
}

context ctx_push_column(const context& c) {
  context r;
  r.reserve(c.size());
  // Small contexts keep their patterns. From 32 rows on, the moved column is replaced by wildcards
  // and redundant rows are removed, trading precision for a bound on growth.
  if (c.size() <= 31) {
    for (const ctx& x : c) r.push_back(push_column(x, false));
    return r;
  }
  for (const ctx& x : c) r.push_back(push_column(x, true));
  return minimal_elements(ctx_less_general, r);
}

context ctx_pop_column(const context& c) {
  context r;
  r.reserve(c.size());
  for (const ctx& x : c) {
    if (x.left.empty()) throw Assert_failure("bytecomp/matching", 281, 4);
    r.push_back(pop_columns(1, x));
  }
  return r;
}

context ctx_pop_columns(int n, const context& c) {
  context r;
  r.reserve(c.size());
  for (const ctx& x : c) r.push_back(pop_columns(n, x));
  return r;
}

// Undoes filter_ctx: the last left pattern takes its arguments back from the front of right, and
// the rebuilt pattern becomes the first right column again.
context ctx_rebuild_head(const context& c) {
  context r;
  r.reserve(c.size());
  for (const ctx& x : c) {
    if (x.left.empty()) throw Assert_failure("bytecomp/matching", 298, 4);
    ctx n;
    n.left.assign(x.left.begin(), x.left.end() - 1);
    n.right = of_parmatch(Parmatch::set_args_mutable_wildcards(x.left.back(), to_parmatch(x.right)));
    r.push_back(std::move(n));
  }
  return r;
}

context filter_ctx(const pattern* p, const context& c) { return filter_ctx_normal(Parmatch::normalize_pat(p), c); }

// Needs a normalised head, which filter_ctx provides. An empty result means that no value known to
// the context can reach this head.
context filter_ctx_normal(const pattern* q, const context& c) {
  check_matcher_head(q);
  context out;
  out.reserve(c.size());
  for (const ctx& x : c) {
    if (x.right.empty()) Misc::fatal_error("Matching.filter_ctx");
    filter_ctx_row(q, x.left, x.right.front(), pattern_span(x.right).subspan(1), out);
  }
  return out;
}

// Meets each matrix row with the first n right columns of each context row, n being the width of
// m, and moves the result to left. Pairs that have no common value are dropped, so an empty matrix
// gives an empty context.
context ctx_restrict(const matrix& m, const context& c) {
  int n = column_count(m);
  context out;
  for (const pattern_list& ps : m) {
    for (const ctx& x : c) {
      if (x.right.size() < static_cast<size_t>(n)) throw Assert_failure("bytecomp/matching", 322, 6);
      pattern_span t = pattern_span(x.right).first(n);
      Parmatch::pattern_list u;
      if (!meet_rows(t, ps, u)) continue;
      ctx r;
      r.left.reserve(x.left.size() + u.size());
      r.left = x.left;
      // Pushed from last to first, so that popping n columns brings them back in their original
      // order.
      for (size_t k = u.size(); k-- > 0;) r.left.push_back(u[k]);
      r.right.assign(x.right.begin() + n, x.right.end());
      out.push_back(std::move(r));
    }
  }
  return out;
}

// Unlike filter_ctx, this leaves the column in place: the first right pattern is narrowed to its
// meet with p, and rows where they have nothing in common go away.
context ctx_lub(const pattern* p, const context& c) {
  context out;
  for (const ctx& x : c) {
    if (x.right.empty()) Misc::fatal_error("Matching.ctx_lub");
    const pattern* u = meet(p, x.right.front());
    if (!u) continue;
    ctx r{x.left, x.right};
    r.right.front() = u;
    out.push_back(std::move(r));
  }
  return out;
}

// One compatible pair of rows is enough. An empty context is compatible with nothing.
bool ctx_compatible(const context& c, const default_entry& m) {
  for (const ctx& x : c)
    for (size_t i = 0; i < m.mat->size(); i++)
      if (Parmatch::compatible_rows(x.right, m.row(i))) return true;
  return false;
}

// ---------------------------------------------------------------------------
// Jump summaries.

namespace {

context union_contexts(const context& a, const context& b) {
  context u;
  u.reserve(a.size() + b.size());
  u.insert(u.end(), a.begin(), a.end());
  u.insert(u.end(), b.begin(), b.end());
  return minimal_elements(ctx_less_general, u);
}

}  // namespace

// A summary has no entry for an exit that no value can reach, hence nothing for an empty context.
jumps jumps_single(int i, const context& c) {
  if (c.empty()) return {};
  return {jump{i, c}};
}

// Keeps the exits in decreasing order, each at most once. Inserting 7 into 9, 5, 2 stops at 5 and
// gives 9, 7, 5, 2; an exit already present has its contexts united instead.
jumps jumps_insert(int i, const context& c, jumps s) {
  if (c.empty()) return s;
  for (size_t k = 0; k < s.size(); k++) {
    if (s[k].exit > i) continue;
    if (s[k].exit < i) {
      s.insert(s.begin() + static_cast<std::ptrdiff_t>(k), jump{i, c});
      return s;
    }
    s[k].ctxs = union_contexts(c, s[k].ctxs);
    return s;
  }
  s.push_back(jump{i, c});
  return s;
}

std::pair<context, jumps> jumps_take(int i, const jumps& s) {
  for (size_t k = 0; k < s.size(); k++) {
    if (s[k].exit > i) continue;
    // The exits decrease, so once a smaller one is seen, i cannot follow. An absent exit gives an
    // empty context and the whole summary.
    if (s[k].exit < i) break;
    jumps rest;
    rest.reserve(s.size() - 1);
    for (size_t j = 0; j < s.size(); j++)
      if (j != k) rest.push_back(s[j]);
    return {s[k].ctxs, std::move(rest)};
  }
  return {{}, s};
}

jumps jumps_drop(int i, const jumps& s) {
  jumps r;
  r.reserve(s.size());
  bool dropped = false;
  for (const jump& j : s) {
    if (!dropped && j.exit == i) {
      dropped = true;
      continue;
    }
    r.push_back(j);
  }
  return r;
}

// Relies on both lists having decreasing exits, and keeps that order. Exits 9, 5 and 7, 5 merge
// into 9, 7, 5, with the contexts of both 5s united.
jumps jumps_merge(jumps a, jumps b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  jumps r;
  r.reserve(a.size() + b.size());
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (a[i].exit == b[j].exit) {
      r.push_back({a[i].exit, union_contexts(a[i].ctxs, b[j].ctxs)});
      i++;
      j++;
    } else if (a[i].exit > b[j].exit) {
      r.push_back(std::move(a[i++]));
    } else {
      r.push_back(std::move(b[j++]));
    }
  }
  // The loop ended because one list ran out, so at most one of these two inserts adds anything.
  r.insert(r.end(), std::make_move_iterator(a.begin() + static_cast<std::ptrdiff_t>(i)), std::make_move_iterator(a.end()));
  r.insert(r.end(), std::make_move_iterator(b.begin() + static_cast<std::ptrdiff_t>(j)), std::make_move_iterator(b.end()));
  return r;
}

// Merges neighbours in rounds, so 5 summaries become 3, then 2, then 1. An entry thus takes part
// in few merges, where adding one summary after another would walk the growing result each time.
jumps jumps_merge_all(vec<jumps> l) {
  if (l.empty()) return {};
  while (l.size() > 1) {
    vec<jumps> n;
    n.reserve((l.size() + 1) / 2);
    for (size_t k = 0; k + 1 < l.size(); k += 2) n.push_back(jumps_merge(std::move(l[k]), std::move(l[k + 1])));
    if (l.size() % 2 == 1) n.push_back(std::move(l.back()));
    l = std::move(n);
  }
  return std::move(l.front());
}

}  // namespace Matching
