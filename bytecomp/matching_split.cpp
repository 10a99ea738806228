// Matching: splitting a clause matrix into pieces chained by static exits,
// with the simplification of the first column and the precompilation of
// or-patterns and of wildcard columns.
//
// Rows may be moved above others only when no value can reach both with
// different actions (can_move_up); every other decision keeps clause order,
// so that the first clause that matches a value is the one whose action
// runs. Exit numbers are taken after the split of the rows that follow, so
// a piece's exit is larger than the exits of the pieces after it.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bytecomp/matching_internal.h"
#include "common/check.h"
#include "typing/types/arena.h"
#include "typing/types/btype.h"
#include "utils/misc.h"

namespace Matching {

using T = pattern_tag;
using Lambda::term_tag;

namespace {

const pattern* rebuild(const pattern* like, pattern_desc d) {
  return Arena::make<pattern>(pattern{std::move(d), like->pat_loc, like->pat_type, like->pat_env});
}

const pattern* full_record(const pattern* p) {
  Parmatch::field_list fs(p->pat_desc.fields.begin(), p->pat_desc.fields.end());
  pattern_desc d = p->pat_desc;
  d.fields = {};
  for (const auto& f : Parmatch::all_record_args(fs)) d.fields.push_back(f);
  return rebuild(p, std::move(d));
}

// ---------------------------------------------------------------------------
// Simplification of the first column.

// The simplified or-pattern, or with var set, the catch-all form it
// reduces to.
struct simplified {
  const pattern* p;
  bool var;
};

simplified simplify_or_step(const pattern* p) {
  const pattern_desc& d = p->pat_desc;
  switch (d.tag) {
    case T::Tpat_any:
    case T::Tpat_var: return {p, true};
    case T::Tpat_alias: {
      simplified s = simplify_or_step(d.sub);
      pattern_desc n = d;
      n.sub = s.p;
      return {rebuild(p, std::move(n)), s.var};
    }
    case T::Tpat_or: {
      simplified s1 = simplify_or_step(d.sub);
      if (s1.var) return s1;
      simplified s2 = simplify_or_step(d.sub2);
      pattern_desc n = d;
      n.sub = s1.p;
      n.sub2 = s2.p;
      return {rebuild(p, std::move(n)), s2.var};
    }
    case T::Tpat_record: return {full_record(p), false};
    default: return {p, false};
  }
}

}  // namespace

const pattern* simplify_or_pattern(const pattern* p) { return simplify_or_step(p).p; }

mclauses simplify_first_column(const args_t& args, const mclauses& cls) {
  if (args.empty()) throw Assert_failure("bytecomp/matching", 470, 4);
  term arg = args.front().t;
  mclauses out;
  out.reserve(cls.size());
  for (const mclause& c0 : cls) {
    if (c0.row.empty()) throw Assert_failure("bytecomp/matching", 475, 8);
    out.push_back(c0);
    mclause& c = out.back();
    for (;;) {
      const pattern* p = c.row.front();
      const pattern_desc& d = p->pat_desc;
      if (d.tag == T::Tpat_var) {
        c.row.front() = Parmatch::wildcard;
        c.action = Lambda::bind_unless_same(Lambda::let_kind::Alias, d.id, arg, c.action);
      } else if (d.tag == T::Tpat_alias) {
        c.row.front() = d.sub;
        c.action = Lambda::bind_unless_same(Lambda::let_kind::Alias, d.id, arg, c.action);
        continue;
      } else if (d.tag == T::Tpat_record) {
        c.row.front() = d.fields.empty() ? Parmatch::wildcard : full_record(p);
      } else if (d.tag == T::Tpat_or) {
        const pattern* q = simplify_or_pattern(p);
        c.row.front() = q;
        if (q->pat_desc.tag != T::Tpat_or) continue;
      }
      break;
    }
  }
  return out;
}

const pattern* first_column_head(const mclauses& cls) {
  for (const mclause& c : cls) {
    if (c.row.empty()) throw Assert_failure("bytecomp/matching", 503, 6);
    const pattern* p = c.row.front();
    switch (p->pat_desc.tag) {
      case T::Tpat_any: continue;
      case T::Tpat_var:
      case T::Tpat_alias:
      case T::Tpat_or: throw Assert_failure("bytecomp/matching", 509, 6);
      default: return p;
    }
  }
  return Parmatch::wildcard;
}

// ---------------------------------------------------------------------------
// Action keys.

namespace {

// Whether t is made only of variables, constants, lets of kind Alias,
// field reads and static raises: the actions that have a key. Most actions
// are not, and this walk tells so without building anything.
bool simple_action(term t) {
  switch (t->tag) {
    case term_tag::Lvar:
    case term_tag::Lconst: return true;
    case term_tag::Llet: return t->lkind == Lambda::let_kind::Alias && simple_action(t->e2) && simple_action(t->e1);
    case term_tag::Lprim:
      if (t->p->tag != Lambda::prim_tag::Pfield) return false;
      [[fallthrough]];
    case term_tag::Lstaticraise:
      for (term a : t->args)
        if (!simple_action(a)) return false;
      return true;
    default: return false;
  }
}

// The key of a simple action: its lets substituted. env holds the lets
// around t, innermost last.
term action_key(std::vector<std::pair<Ident::t*, term>>& env, term t) {
  switch (t->tag) {
    case term_tag::Lvar:
      for (auto it = env.rbegin(); it != env.rend(); ++it)
        if (Ident::equal(it->first, t->id)) return it->second;
      return t;
    case term_tag::Llet: {
      term e = action_key(env, t->e2);
      env.emplace_back(t->id, e);
      term k = action_key(env, t->e1);
      env.pop_back();
      return k;
    }
    case term_tag::Lprim: {
      std::vector<term> as;
      as.reserve(t->args.size());
      for (term a : t->args) as.push_back(action_key(env, a));
      return Lambda::Lprim(t->p, std::move(as));
    }
    case term_tag::Lstaticraise: {
      if (t->args.empty()) return t;
      std::vector<term> as;
      as.reserve(t->args.size());
      for (term a : t->args) as.push_back(action_key(env, a));
      return Lambda::Lstaticraise(t->exit, std::move(as));
    }
    default: return t;  // Lconst
  }
}

}  // namespace

// The key of an action, or null when it is not simple.
term key_of(term t) {
  if (!simple_action(t)) return nullptr;
  std::vector<std::pair<Ident::t*, term>> env;
  return action_key(env, t);
}

namespace {

// The term at the root of the key of the simple action t, found without
// building the key: t but for its lets and the variables they bind; null
// past a few lets.
term key_root(term t) {
  constexpr size_t few = 8;
  std::pair<Ident::t*, term> lets[few];  // the lets around t, innermost last
  size_t n = 0;
  for (;;) {
    if (t->tag == term_tag::Llet) {
      if (n == few) return nullptr;
      lets[n++] = {t->id, t->e2};
      t = t->e1;
      continue;
    }
    if (t->tag == term_tag::Lvar) {
      size_t i = n;
      while (i > 0 && !Ident::equal(lets[i - 1].first, t->id)) i--;
      if (i > 0) {
        // The bound term, under the lets around its own let.
        t = lets[i - 1].second;
        n = i - 1;
        continue;
      }
    }
    return t;
  }
}

// False when the keys of the simple actions a and b surely differ: their
// roots differ in kind, primitive arity, exit or variable.
bool keys_may_be_equal(term a, term b) {
  term x = key_root(a), y = key_root(b);
  if (!x || !y) return true;
  if (x->tag != y->tag) return false;
  switch (x->tag) {
    case term_tag::Lvar: return Ident::equal(x->id, y->id);
    case term_tag::Lprim: return x->args.size() == y->args.size();
    case term_tag::Lstaticraise: return x->exit == y->exit && x->args.size() == y->args.size();
    default: return true;
  }
}

bool same_keys(term a, term b) { return keys_may_be_equal(a, b) && Lambda::same_term(key_of(a), key_of(b)); }

bool interchangeable(term a, term b) {
  if (a == b) return simple_action(a);
  if (!simple_action(a) || !simple_action(b)) return false;
  return same_keys(a, b);
}

}  // namespace

term action_key_or_self(term t) {
  term k = key_of(t);
  return k ? k : t;
}

bool actions_equal(term a, term b) {
  if (!simple_action(a) || !simple_action(b)) return false;
  return same_keys(a, b);
}

std::optional<term> shared_action_of(std::span<const term> actions) {
  if (actions.empty()) return std::nullopt;
  if (actions.size() == 1) return actions.front();
  for (term a : actions)
    if (!simple_action(a)) return std::nullopt;
  for (size_t i = 1; i < actions.size(); i++)
    if (!keys_may_be_equal(actions.front(), actions[i])) return std::nullopt;
  term k0 = key_of(actions.front());
  for (size_t i = 1; i < actions.size(); i++)
    if (!Lambda::same_term(k0, key_of(actions[i]))) return std::nullopt;
  return actions.front();
}

// ---------------------------------------------------------------------------
// Moving rows.

namespace {

// Ground patterns: patterns without variables or wildcards, made of
// integer, character and string constants, constructors other than
// exceptions, and tuples. A ground pattern matches finitely many values,
// all of which exist, and one such pattern is less general than another
// (or compatible with it) exactly when its values are among (or meet) the
// other's. The or-split compares many pairs of or-patterns, which
// Parmatch answers by walking the alternatives (and, for generality, by
// the usefulness test): the values of ground or-patterns are computed once
// per split, each numbered by its text, and compared as sorted numbers.
class ground_values {
 public:
  using values = std::vector<uint32_t>;
  // The sorted value numbers of p, or null when p is not ground or matches
  // more than max_values values.
  const values* of(const pattern* p) {
    auto [it, fresh] = memo_.try_emplace(p);
    if (fresh) {
      std::vector<std::string> texts;
      if (expand(p, texts)) {
        values vs;
        vs.reserve(texts.size());
        for (std::string& t : texts) vs.push_back(numbers_.try_emplace(std::move(t), numbers_.size()).first->second);
        std::sort(vs.begin(), vs.end());
        vs.erase(std::unique(vs.begin(), vs.end()), vs.end());
        it->second = std::move(vs);
      }
    }
    return it->second ? &*it->second : nullptr;
  }

 private:
  static constexpr size_t max_values = 64;
  std::unordered_map<const pattern*, std::optional<values>> memo_;
  std::unordered_map<std::string, uint32_t> numbers_;

  // Appends the texts of p's values to out; false when p is not ground or
  // has too many values. Strings are written with their length, so that
  // no text is the prefix of another.
  static bool expand(const pattern* p, std::vector<std::string>& out) {
    const pattern_desc& d = p->pat_desc;
    switch (d.tag) {
      case T::Tpat_alias: return expand(d.sub, out);
      case T::Tpat_or: return expand(d.sub, out) && expand(d.sub2, out) && out.size() <= max_values;
      case T::Tpat_constant: {
        using K = Asttypes::constant::Tag;
        const Asttypes::constant& c = d.constant;
        switch (c.tag) {
          case K::Const_int: out.push_back("i" + std::to_string(c.int_val)); break;
          case K::Const_char: out.push_back("c" + std::to_string(static_cast<unsigned char>(c.char_val))); break;
          case K::Const_string: out.push_back("s" + std::to_string(c.str_val.str().size()) + ":" + c.str_val.str()); break;
          default: return false;
        }
        return out.size() <= max_values;
      }
      case T::Tpat_construct: {
        const Types::constructor_tag& t = d.cstr->cstr_tag;
        if (t.kind == Types::constructor_tag_kind::Cstr_exception) return false;
        const char* kind = t.kind == Types::constructor_tag_kind::Cstr_constant ? "k" : "b";
        return product(kind + std::to_string(t.n), d.pats, out);
      }
      case T::Tpat_tuple: return product("t", d.pats, out);
      default: return false;
    }
  }

  static bool product(const std::string& head, const Typedtree::node_list<const pattern*>& subs,
                      std::vector<std::string>& out) {
    std::vector<std::string> acc{head + "("};
    for (size_t i = 0; i < subs.size(); i++) {
      std::vector<std::string> vs;
      if (!expand(subs[i], vs) || acc.size() * vs.size() > max_values) return false;
      std::vector<std::string> next;
      next.reserve(acc.size() * vs.size());
      for (const std::string& a : acc)
        for (const std::string& v : vs) next.push_back(a + (i ? "," : "") + v);
      acc = std::move(next);
    }
    for (std::string& a : acc) out.push_back(std::move(a) + ")");
    return out.size() <= max_values;
  }
};
ground_values* current_ground = nullptr;

bool is_or_pattern(const pattern* p) {
  while (p->pat_desc.tag == T::Tpat_alias) p = p->pat_desc.sub;
  return p->pat_desc.tag == T::Tpat_or;
}

// The values of p and q when both are ground and one is an or-pattern
// (Parmatch is quick on the others).
std::pair<const ground_values::values*, const ground_values::values*> ground_pair(const pattern* p,
                                                                                   const pattern* q) {
  if (!current_ground || !(is_or_pattern(p) || is_or_pattern(q))) return {nullptr, nullptr};
  const ground_values::values* vp = current_ground->of(p);
  return {vp, vp ? current_ground->of(q) : nullptr};
}

// Parmatch::less_general, through the values of ground patterns.
bool less_general(const pattern* p, const pattern* q) {
  auto [vp, vq] = ground_pair(p, q);
  if (vq) return std::includes(vp->begin(), vp->end(), vq->begin(), vq->end());
  return Parmatch::less_general(p, q);
}

// Parmatch::less_general_rows, through less_general above.
bool less_general_rows(pattern_span ps, pattern_span qs) {
  size_t n = std::min(ps.size(), qs.size());
  for (size_t i = 0; i < n; i++) {
    const pattern *p = ps[i], *q = qs[i];
    if (p == q || p->pat_desc.tag == T::Tpat_any || p->pat_desc.tag == T::Tpat_var) continue;
    if (!less_general(p, q)) return false;
  }
  return true;
}

// Whether two sorted sets of values meet.
bool intersects(const ground_values::values& a, const ground_values::values& b) {
  for (auto i = a.begin(), j = b.begin(); i != a.end() && j != b.end();) {
    if (*i == *j) return true;
    if (*i < *j)
      ++i;
    else
      ++j;
  }
  return false;
}

// Parmatch::compatible, through the values of ground patterns.
bool compatible(const pattern* p, const pattern* q) {
  if (p == q || p->pat_desc.tag == T::Tpat_any || q->pat_desc.tag == T::Tpat_any) return true;
  auto [vp, vq] = ground_pair(p, q);
  if (!vq) return Parmatch::compatible(p, q);
  return intersects(*vp, *vq);
}

// Parmatch::compatible_rows, through compatible above.
bool compatible_rows(pattern_span ps, pattern_span qs) {
  if (ps.size() != qs.size()) throw Assert_failure("typing/parmatch", 273, 9);
  for (size_t i = 0; i < ps.size(); i++)
    if (!compatible(ps[i], qs[i])) return false;
  return true;
}

// Whether a value may reach both clauses with different actions.
// The numbers (action_store) of the actions of the current split's
// numbered clauses, each stored once: the splits ask of many pairs of
// clauses whether their actions are interchangeable, which is whether
// their numbers are equal.
class action_numbers {
 public:
  int of(const mclause& c) {
    size_t i = static_cast<size_t>(c.id);
    if (i >= numbers_.size()) numbers_.resize(i + 1, -1);
    if (numbers_[i] < 0) numbers_[i] = store_.store(c.action);
    return numbers_[i];
  }

 private:
  vec<int> numbers_;
  action_store store_;
};
action_numbers* current_numbers = nullptr;

bool interchangeable(const mclause& r, const mclause& c) {
  if (!current_numbers || r.id < 0 || c.id < 0) return interchangeable(r.action, c.action);
  return current_numbers->of(r) == current_numbers->of(c);
}

bool confusable(const mclause& r, const mclause& c) {
  return !interchangeable(r, c) && compatible_rows(r.row, c.row);
}

// The answers of confusable for the numbered clauses of the current split
// (the splits of the wildcard columns inside it have their own). The
// or-split asks them again each time it splits the rows it could not take,
// so only its questions are remembered.
// An open-addressing table from a pair of clause numbers to the answer
// (one probe sequence, no node per entry: the or-split asks many pairs).
class pair_memo {
 public:
  // Rows found movable above all the rows the or-split left over at one
  // level stay so at the levels below it: each level splits the rows the
  // one above left over, so the rows it leaves over before a row are among
  // those the level above left before it.
  bool clear_of_left_over(uint32_t a) const { return a < clear_.size() && clear_[a]; }
  void set_clear_of_left_over(uint32_t a) {
    if (a >= clear_.size()) clear_.resize(a + 1, false);
    clear_[a] = true;
  }

  // The slot of the pair: 0 while unknown, else 1 + the answer.
  uint8_t& slot(uint32_t a, uint32_t b) {
    if (4 * (used_ + 1) > 3 * keys_.size()) grow();
    uint64_t key = (static_cast<uint64_t>(a) << 32 | b) + 1;
    size_t mask = keys_.size() - 1;
    for (size_t i = hash(key) & mask;; i = (i + 1) & mask) {
      if (keys_[i] == key) return vals_[i];
      if (keys_[i] == 0) {
        keys_[i] = key;
        used_++;
        return vals_[i];
      }
    }
  }

 private:
  std::vector<uint64_t> keys_;
  std::vector<uint8_t> vals_;
  size_t used_ = 0;
  std::vector<bool> clear_;
  static size_t hash(uint64_t k) { return static_cast<size_t>((k * 0x9E3779B97F4A7C15ull) >> 32); }
  void grow() {
    std::vector<uint64_t> keys = std::move(keys_);
    std::vector<uint8_t> vals = std::move(vals_);
    size_t n = keys.empty() ? 256 : 2 * keys.size();
    keys_.assign(n, 0);
    vals_.assign(n, 0);
    used_ = 0;
    for (size_t i = 0; i < keys.size(); i++) {
      if (keys[i] == 0) continue;
      uint64_t k = keys[i] - 1;
      slot(static_cast<uint32_t>(k >> 32), static_cast<uint32_t>(k)) = vals[i];
    }
  }
};
pair_memo* current_memo = nullptr;


using clause_refs = vec<const mclause*>;

bool can_move_up_memo(const mclause& r, const mclause& c, bool remember) {
  if (!(remember && current_memo && r.id >= 0 && c.id >= 0)) return !confusable(r, c);
  uint8_t& slot = current_memo->slot(static_cast<uint32_t>(r.id), static_cast<uint32_t>(c.id));
  if (slot == 0) slot = confusable(r, c) ? 2 : 1;
  return slot == 1;
}

bool can_move_up(const mclause& r, const clause_refs& cls, bool remember = false) {
  for (const mclause* c : cls)
    if (!can_move_up_memo(r, *c, remember)) return false;
  return true;
}

// can_move_up (r, no) for the rows no that the or-split left over so far.
bool can_move_above_left_over(const mclause& r, const clause_refs& no) {
  if (no.empty()) return true;
  bool numbered = current_memo && r.id >= 0;
  if (numbered && current_memo->clear_of_left_over(static_cast<uint32_t>(r.id))) return true;
  if (!can_move_up(r, no, true)) return false;
  if (numbered) current_memo->set_clear_of_left_over(static_cast<uint32_t>(r.id));
  return true;
}

bool is_or(const pattern* p) { return p->pat_desc.tag == T::Tpat_or; }

bool or_row_admissible(const pattern* p, pattern_span ps, const mclause& c) {
  if (c.row.empty() || !is_or(c.row.front())) return true;
  if (!compatible(p, c.row.front())) return true;
  return !Lambda::ends_in_guard_failure(c.action) &&
         less_general_rows(pattern_span(c.row).subspan(1), ps);
}

bool or_rows_admissible(const pattern* p, pattern_span ps, const clause_refs& cls) {
  for (const mclause* c : cls)
    if (!or_row_admissible(p, ps, *c)) return false;
  return true;
}

// less_general both ways: of ground patterns, equal values.
bool equivalent(const pattern* p, const pattern* q) {
  auto [vp, vq] = ground_pair(p, q);
  if (vq) return *vp == *vq;
  return Parmatch::less_general(p, q) && Parmatch::less_general(q, p);
}


void add_pattern_variables(Lambda::IdSet& s, const pattern* p) {
  const pattern_desc& d = p->pat_desc;
  switch (d.tag) {
    case T::Tpat_var: s.insert(d.id); return;
    case T::Tpat_alias:
      s.insert(d.id);
      add_pattern_variables(s, d.sub);
      return;
    case T::Tpat_tuple:
    case T::Tpat_construct:
    case T::Tpat_array:
      for (const pattern* q : d.pats) add_pattern_variables(s, q);
      return;
    case T::Tpat_variant:
      if (d.sub) add_pattern_variables(s, d.sub);
      return;
    case T::Tpat_record:
      for (const auto& f : d.fields) add_pattern_variables(s, f.second);
      return;
    case T::Tpat_or: add_pattern_variables(s, d.sub); return;
    case T::Tpat_constant:
    case T::Tpat_any: return;
    case T::Tpat_rtype: throw Assert_failure("bytecomp/matching", 650, 4);
  }
}

// Whether add_pattern_variables finds no variable in p (of an or-pattern,
// it reads the first alternative).
bool binds_nothing(const pattern* p) {
  const pattern_desc& d = p->pat_desc;
  switch (d.tag) {
    case T::Tpat_var:
    case T::Tpat_alias: return false;
    case T::Tpat_tuple:
    case T::Tpat_construct:
    case T::Tpat_array:
      for (const pattern* q : d.pats)
        if (!binds_nothing(q)) return false;
      return true;
    case T::Tpat_variant: return !d.sub || binds_nothing(d.sub);
    case T::Tpat_record:
      for (const auto& f : d.fields)
        if (!binds_nothing(f.second)) return false;
      return true;
    case T::Tpat_or: return binds_nothing(d.sub);
    case T::Tpat_constant:
    case T::Tpat_any: return true;
    case T::Tpat_rtype: throw Assert_failure("bytecomp/matching", 650, 4);
  }
  return true;
}

// The longest prefix of cls whose first pattern is equivalent to p.
size_t equivalent_prefix(const pattern* p, const mclauses& cls, size_t from) {
  size_t i = from;
  while (i < cls.size() && !cls[i].row.empty() && equivalent(p, cls[i].row.front())) i++;
  return i;
}

// Where the or-row r (p :: ps) goes among the rows ors that one level of
// the or-split took so far (in clause order; the search goes from the most
// recent): right after an equivalent or-row, or at the end; nothing when it
// may be neither, and the level leaves it over.
// What the or-split asks again and again of the first patterns of the
// current split's numbered clauses, by clause number: their ground values
// and whether they bind nothing.
class head_facts {
 public:
  const ground_values::values* values(const mclause& c) {
    facts& f = at(c);
    if (!f.values_known) {
      f.values = current_ground->of(c.row.front());
      f.values_known = true;
    }
    return f.values;
  }
  bool binds_nothing(const mclause& c) {
    facts& f = at(c);
    if (f.binds_nothing < 0) f.binds_nothing = Matching::binds_nothing(c.row.front()) ? 1 : 0;
    return f.binds_nothing == 1;
  }

 private:
  struct facts {
    bool values_known = false;
    int8_t binds_nothing = -1;  // unknown
    const ground_values::values* values = nullptr;
  };
  vec<facts> by_id_;
  facts& at(const mclause& c) {
    size_t i = static_cast<size_t>(c.id);
    if (i >= by_id_.size()) by_id_.resize(i + 1);
    return by_id_[i];
  }
};
head_facts* current_facts = nullptr;

// The ground values of a clause's first pattern (null when not ground, or
// when no split is open), and whether it binds nothing.
const ground_values::values* head_values(const mclause& c) {
  if (!current_ground) return nullptr;
  if (current_facts && c.id >= 0) return current_facts->values(c);
  return current_ground->of(c.row.front());
}
bool head_binds_nothing(const mclause& c) {
  if (current_facts && c.id >= 0) return current_facts->binds_nothing(c);
  return binds_nothing(c.row.front());
}

std::optional<size_t> or_row_place(const mclause& r, const clause_refs& ors) {
  const pattern* p = r.row.front();
  pattern_span ps = pattern_span(r.row).subspan(1);
  // compatible (p, q) and equivalent (p, q) of the or-patterns q below,
  // from the values of p and q when both are ground.
  const ground_values::values* vp = nullptr;
  bool vp_known = false;
  auto values_with = [&](const mclause& c) -> std::pair<const ground_values::values*, const ground_values::values*> {
    if (!vp_known) vp = head_values(r), vp_known = true;
    if (!vp) return {nullptr, nullptr};
    return {vp, head_values(c)};
  };
  for (size_t k = ors.size(); k-- > 0;) {
    const mclause& c = *ors[k];
    if (c.row.empty()) break;
    const pattern* q = c.row.front();
    if (!is_or(q)) continue;
    auto [gp, gq] = values_with(c);
    bool compat;
    if (p == q || p->pat_desc.tag == T::Tpat_any)
      compat = true;
    else if (gq)
      compat = intersects(*gp, *gq);
    else
      compat = Parmatch::compatible(p, q);
    if (!compat) continue;
    if (head_binds_nothing(r) && head_binds_nothing(c) &&
        (gq ? *gp == *gq : Parmatch::less_general(p, q) && Parmatch::less_general(q, p))) {
      // The run of rows equivalent to q before it, and the rows before that.
      size_t j = k;
      while (j > 0 && !ors[j - 1]->row.empty() && equivalent(q, ors[j - 1]->row.front())) j--;
      clause_refs not_e(ors.begin(), ors.begin() + static_cast<std::ptrdiff_t>(j));
      bool seen_ok = true;
      for (size_t m = k + 1; m < ors.size(); m++) {
        if (ors[m]->row.empty()) throw Assert_failure("bytecomp/matching", 690, 18);
        if (compatible(p, ors[m]->row.front())) seen_ok = false;
      }
      if (or_rows_admissible(p, ps, not_e) && seen_ok) return k + 1;
      return std::nullopt;
    }
    if (!Lambda::ends_in_guard_failure(c.action) && less_general_rows(pattern_span(c.row).subspan(1), ps))
      continue;
    return std::nullopt;
  }
  return ors.size();
}

// One level of the or-split: the rows moved above its or-rows, and its
// or-rows with the rows kept among them.
struct or_level {
  clause_refs before, ors;
  friend bool operator==(const or_level&, const or_level&) = default;
};

// Where a level puts a row that no row it left over before it is
// confusable with: nothing when it leaves the row over.
struct placement {
  clause_refs* into;
  size_t at;
};
std::optional<placement> place_row(const mclause& r, or_level& level) {
  const pattern* p = r.row.front();
  if (is_or(p)) {
    std::optional<size_t> at = or_row_place(r, level.ors);
    if (!at) return std::nullopt;
    return placement{&level.ors, *at};
  }
  if (can_move_up(r, level.ors, true)) return placement{&level.before, level.before.size()};
  if (or_rows_admissible(p, pattern_span(r.row).subspan(1), level.ors)) return placement{&level.ors, level.ors.size()};
  return std::nullopt;
}

void apply(const mclause& r, const placement& pl) {
  pl.into->insert(pl.into->begin() + static_cast<std::ptrdiff_t>(pl.at), &r);
}

// The levels of the or-split, level by level: level 0 walks the rows, each
// level after it the rows the level above left over.
vec<or_level> or_levels_by_walks(const clause_refs& cls) {
  vec<or_level> out;
  clause_refs rows = cls;
  while (!rows.empty()) {
    or_level level;
    clause_refs no;
    for (const mclause* rp : rows) {
      const mclause& r = *rp;
      std::optional<placement> pl;
      if (can_move_above_left_over(r, no)) pl = place_row(r, level);
      if (pl)
        apply(r, *pl);
      else
        no.push_back(&r);
    }
    out.push_back(std::move(level));
    rows = std::move(no);
  }
  return out;
}

// The same levels in one pass over the rows. A row r is in every level up
// to its own, T(r); at a level L, the rows left over before r are those
// before it of a level above L. So r is left over at every level below B,
// the highest level of a row before r confusable with it, and from B on it
// goes to the first level that places it (a new level places every row).
// B is needed only once a level below it would place r, and is found from
// the highest level down.
vec<or_level> or_levels_in_one_pass(const clause_refs& cls) {
  vec<or_level> out;
  auto confusable_at = [&](const mclause& r, const or_level& level) {
    auto conf = [&](const mclause* c) { return confusable(r, *c); };
    return std::any_of(level.before.begin(), level.before.end(), conf) ||
           std::any_of(level.ors.begin(), level.ors.end(), conf);
  };
  for (const mclause* rp : cls) {
    const mclause& r = *rp;
    constexpr size_t unknown = SIZE_MAX;
    size_t b = unknown;
    for (size_t L = 0;; L++) {
      if (L == out.size()) out.emplace_back();
      std::optional<placement> pl = place_row(r, out[L]);
      if (!pl) continue;
      if (b == unknown) {
        b = 0;
        for (size_t h = out.size(); h-- > L + 1;)
          if (confusable_at(r, out[h])) {
            b = h;
            break;
          }
      }
      if (L >= b) {
        apply(r, *pl);
        break;
      }
      L = b - 1;
    }
  }
  return out;
}

vec<or_level> or_levels(const clause_refs& cls) {
  vec<or_level> levels = or_levels_in_one_pass(cls);
  VIRLA_CHECK(levels == or_levels_by_walks(cls), "the one-pass or-split gives the walks' levels");
  return levels;
}

// ---------------------------------------------------------------------------
// Or-pattern precompilation.

std::vector<std::pair<Ident::t*, Ident::t*>> rename_env(const Ident::t* argo, const std::vector<Ident::t*>& aliases,
                                                         const std::vector<Ident::t*>& vars) {
  std::vector<std::pair<Ident::t*, Ident::t*>> env;
  env.reserve(vars.size());
  for (Ident::t* v : vars) {
    bool aliased = std::any_of(aliases.begin(), aliases.end(), [&](Ident::t* a) { return Ident::equal(a, v); });
    if (aliased) {
      if (!argo) throw Cannot_flatten{};
      env.emplace_back(v, const_cast<Ident::t*>(argo));
    } else {
      env.emplace_back(v, Ident::create_fresh(v->name));
    }
  }
  return env;
}

struct or_maker {
  int exit;
  term operator()(const std::vector<std::pair<Ident::t*, Ident::t*>>& env) const {
    std::vector<term> as;
    as.reserve(env.size());
    for (const auto& e : env) as.push_back(Lambda::Lvar(e.second));
    return Lambda::Lstaticraise(exit, std::move(as));
  }
};

// Appends one clause per alternative of p (left alternatives first) to out;
// the right alternative is expanded first.
void expand_or_pattern(const Ident::t* argo, const pattern_list& patl, const or_maker& mk, const pattern* p,
                       const std::vector<Ident::t*>& vars, std::vector<Ident::t*> aliases, mclauses& out) {
  const pattern_desc& d = p->pat_desc;
  switch (d.tag) {
    case T::Tpat_or: {
      mclauses right;
      expand_or_pattern(argo, patl, mk, d.sub2, vars, aliases, right);
      expand_or_pattern(argo, patl, mk, d.sub, vars, aliases, out);
      for (mclause& c : right) out.push_back(std::move(c));
      return;
    }
    case T::Tpat_alias:
      aliases.insert(aliases.begin(), d.id);
      expand_or_pattern(argo, patl, mk, d.sub, vars, std::move(aliases), out);
      return;
    case T::Tpat_var: {
      aliases.insert(aliases.begin(), d.id);
      auto env = rename_env(argo, aliases, vars);
      pattern_list row;
      row.reserve(patl.size() + 1);
      row.push_back(Parmatch::wildcard);
      row.insert(row.end(), patl.begin(), patl.end());
      out.push_back({std::move(row), mk(env)});
      return;
    }
    default: {
      auto env = rename_env(argo, aliases, vars);
      pattern_list row;
      row.reserve(patl.size() + 1);
      row.push_back(Typedtree::rename_pattern_variables(env, p));
      row.insert(row.end(), patl.begin(), patl.end());
      out.push_back({std::move(row), mk(env)});
      return;
    }
  }
}

Lambda::IdSet free_variables_of_actions(const pattern_matching& pm) {
  Lambda::IdSet s;
  for (const mclause& c : pm.cases) {
    Lambda::IdSet f = Lambda::free_variables(c.action);
    s.insert(f.begin(), f.end());
  }
  return s;
}

mclause drop_first_column(const mclause& c) {
  if (c.row.empty()) throw Assert_failure("bytecomp/matching", 790, 4);
  return {pattern_list(c.row.begin() + 1, c.row.end()), c.action};
}

args_t tail_args(const args_t& args) {
  if (args.empty()) throw Assert_failure("bytecomp/matching", 795, 4);
  return args_t(args.begin() + 1, args.end());
}

// The body rows and the handlers of the or-rows, in clause order.
std::pair<mclauses, vec<or_handler>> precompile_or_rows(const Ident::t* argo, const mclauses& ors,
                                                                 const args_t& args, const defaults& dflt) {
  struct group {
    size_t row;  // the or-row, or a plain clause
    bool is_or;
    std::vector<Ident::t*> vars;
    int exit = 0;
  };
  // First pass, in clause order: the groups, their variables and exits.
  std::vector<group> groups;
  vec<or_handler> handlers;
  for (size_t i = 0; i < ors.size();) {
    const mclause& c = ors[i];
    if (c.row.empty() || !is_or(c.row.front())) {
      groups.push_back({i, false, {}, 0});
      i++;
      continue;
    }
    const pattern* orp = c.row.front();
    size_t end = equivalent_prefix(orp, ors, i + 1);
    pattern_matching orpm;
    orpm.cases.push_back(drop_first_column(c));
    for (size_t j = i + 1; j < end; j++) orpm.cases.push_back(drop_first_column(ors[j]));
    orpm.args = tail_args(args);
    orpm.dflt = defaults_compatible_with(orp, dflt);
    Lambda::IdSet bound;
    add_pattern_variables(bound, orp);
    Lambda::IdSet used = free_variables_of_actions(orpm);
    std::vector<Ident::t*> vars;
    for (Ident::t* v : bound)
      if (used.count(v)) vars.push_back(v);
    int exit = Lambda::next_exit_number();
    groups.push_back({i, true, vars, exit});
    handlers.push_back({matrix{{orp}}, exit, std::move(vars), std::move(orpm)});
    i = end;
  }
  // Second pass, from the last group to the first: the expansions.
  vec<mclauses> bodies(groups.size());
  for (size_t g = groups.size(); g-- > 0;) {
    const mclause& c = ors[groups[g].row];
    if (!groups[g].is_or) {
      bodies[g].push_back(c);
      continue;
    }
    pattern_list patl = wildcards(static_cast<int>(c.row.size()) - 1);
    expand_or_pattern(argo, patl, or_maker{groups[g].exit}, c.row.front(), groups[g].vars, {}, bodies[g]);
  }
  mclauses body;
  for (mclauses& b : bodies)
    for (mclause& c : b) body.push_back(std::move(c));
  return {std::move(body), std::move(handlers)};
}

// ---------------------------------------------------------------------------
// The splitting loops.

split_result split_by_or_patterns(const Ident::t* argo, const mclauses& cls, const args_t& args, const defaults& dflt);
split_result split_by_head(const clause_refs& cls, const args_t& args, const defaults& dflt,
                           vec<next_piece> k);
split_result precompile_variable_column(const args_t& args, mclauses cls, const defaults& dflt,
                                        vec<next_piece> k);

mclauses copies(const clause_refs& refs) {
  mclauses r;
  r.reserve(refs.size());
  for (const mclause* c : refs) r.push_back(*c);
  return r;
}

// The piece's matrix is computed from the piece itself when a default
// entry made of it is first read.
split_result keep_as_matching(const args_t& args, mclauses cls, const defaults& dflt, vec<next_piece> k) {
  auto h = make_pooled<half_compiled>();
  h->k = half_compiled::kind::Pm;
  h->pm.cases = std::move(cls);
  h->pm.args = args;
  h->pm.dflt = dflt;
  split_result r;
  r.first.mat = matrix_ref::of_piece(h, !h->pm.cases.empty());
  r.first.me = std::move(h);
  r.first.top_default = dflt;
  r.nexts = std::move(k);
  return r;
}

split_result precompile_or_patterns(const Ident::t* argo, const clause_refs& cls, const clause_refs& ors,
                                    const args_t& args, const defaults& dflt, vec<next_piece> k) {
  if (ors.empty()) return split_by_head(cls, args, dflt, std::move(k));
  auto [body_rows, handlers] = precompile_or_rows(argo, copies(ors), args, dflt);
  clause_refs all = cls;
  all.insert(all.end(), ors.begin(), ors.end());
  matrix m = matrix_of_clauses(copies(all));
  auto h = make_pooled<half_compiled>();
  h->k = half_compiled::kind::PmOr;
  h->pm.cases = copies(cls);
  for (mclause& c : body_rows) h->pm.cases.push_back(std::move(c));
  h->pm.args = args;
  h->pm.dflt = dflt;
  h->handlers = std::move(handlers);
  h->or_matrix = m;
  split_result r;
  r.first.me = std::move(h);
  r.first.mat = matrix_ref::of(std::move(m));
  r.first.top_default = dflt;
  r.nexts = std::move(k);
  return r;
}

// The split of the rows after a piece: its first piece is the handler of
// a new exit, which the default environment of the piece before it tries
// first; the pieces come in decreasing order of their exits.
struct rest_split {
  defaults dflt;
  vec<next_piece> nexts;
};
rest_split chain_after(split_result inner) {
  int e = Lambda::next_exit_number();
  rest_split r{add_default(inner.first.mat, e, inner.first.top_default), {}};
  r.nexts.reserve(inner.nexts.size() + 1);
  r.nexts.emplace_back(e, std::move(inner.first.me));
  for (next_piece& n : inner.nexts) r.nexts.push_back(std::move(n));
  return r;
}

// The pieces of the levels, the deepest first: each tries, on failure, the
// pieces of the levels below it. The rows are handed on by reference (they
// are those of the split's simplified clauses).
split_result split_or_rows(const Ident::t* argo, const clause_refs& cls, const args_t& args, const defaults& dflt) {
  for (const mclause* r : cls)
    if (r->row.empty()) throw Assert_failure("bytecomp/matching", 905, 6);
  vec<or_level> levels = or_levels(cls);
  split_result r;
  for (size_t L = levels.size(); L-- > 0;) {
    if (L + 1 == levels.size()) {
      r = precompile_or_patterns(argo, levels[L].before, levels[L].ors, args, dflt, {});
      continue;
    }
    rest_split rest = chain_after(std::move(r));
    r = precompile_or_patterns(argo, levels[L].before, levels[L].ors, args, rest.dflt, std::move(rest.nexts));
  }
  return r;
}

split_result split_by_or_patterns(const Ident::t* argo, const mclauses& cls, const args_t& args,
                                  const defaults& dflt) {
  mclauses simple = simplify_first_column(args, cls);
  // One clause that is not an or-pattern is one piece, which both splits
  // below would make of it.
  if (simple.size() == 1 && !is_or(simple.front().row.front()))
    return keep_as_matching(args, std::move(simple), dflt, {});
  for (size_t i = 0; i < simple.size(); i++) simple[i].id = static_cast<int>(i);
  pair_memo memo;
  ground_values ground;
  action_numbers numbers;
  head_facts facts;
  struct restore {
    pair_memo* memo;
    ground_values* ground;
    action_numbers* numbers;
    head_facts* facts;
    ~restore() {
      current_memo = memo;
      current_ground = ground;
      current_numbers = numbers;
      current_facts = facts;
    }
  } r{std::exchange(current_memo, &memo), std::exchange(current_ground, &ground),
      std::exchange(current_numbers, &numbers), std::exchange(current_facts, &facts)};
  clause_refs refs;
  refs.reserve(simple.size());
  for (const mclause& c : simple) refs.push_back(&c);
  // Without or-patterns in the first column, the or-split makes one level
  // of all the rows, which the head split takes as they are.
  if (std::none_of(simple.begin(), simple.end(), [](const mclause& c) { return is_or(c.row.front()); }))
    return split_by_head(refs, args, dflt, {});
  return split_or_rows(argo, refs, args, dflt);
}

using group_pred = bool (*)(const pattern*);
bool is_constant_head(const pattern* p) { return p->pat_desc.tag == T::Tpat_constant; }
bool is_constructor_head(const pattern* p) { return p->pat_desc.tag == T::Tpat_construct; }
bool is_variant_head(const pattern* p) { return p->pat_desc.tag == T::Tpat_variant; }
bool is_wildcard_head(const pattern* p) { return p->pat_desc.tag == T::Tpat_any; }
bool is_tuple_head(const pattern* p) { return p->pat_desc.tag == T::Tpat_tuple || is_wildcard_head(p); }
bool is_record_head(const pattern* p) { return p->pat_desc.tag == T::Tpat_record || is_wildcard_head(p); }
bool is_array_head(const pattern* p) { return p->pat_desc.tag == T::Tpat_array; }

group_pred get_group(const pattern* p) {
  switch (p->pat_desc.tag) {
    case T::Tpat_any: return is_wildcard_head;
    case T::Tpat_constant: return is_constant_head;
    case T::Tpat_tuple: return is_tuple_head;
    case T::Tpat_construct: return is_constructor_head;
    case T::Tpat_variant: return is_variant_head;
    case T::Tpat_record: return is_record_head;
    case T::Tpat_array: return is_array_head;
    default: Misc::fatal_error("Matching.get_group");
  }
}

// The head split. Level 0 takes the first row and the rows after it that
// belong to its run; each level after it takes the first row the levels
// above left over and the left-over rows after it that belong to its run.
// The runs alternate: a head level takes the rows whose head is of the
// group (g), an other level those whose head is not. A row joins its
// level's run only when no row left over before it at that level is
// confusable with it, and an other level leaves over its last row when
// that row is all wildcards. Each level becomes one piece, the deepest
// made first (it tries the rows the levels above leave over).
struct head_levels {
  bool head_first;                  // whether level 0 is a head level
  vec<clause_refs> levels;  // the rows of each level, in clause order
};

bool all_wildcards(const pattern_list& row) { return std::all_of(row.begin(), row.end(), is_wildcard_head); }

// Whether the row would join the run of a level of this kind.
bool joins_run(group_pred g, bool head_level, const mclause& r) { return g(r.row.front()) == head_level; }

// The levels, built level by level: each one walks the rows the level
// above left over.
head_levels levels_by_walks(group_pred g, const clause_refs& cls, bool head_first) {
  head_levels out{head_first, {}};
  clause_refs rows = cls;
  for (bool head = head_first;; head = !head) {
    clause_refs yes{rows.front()}, no;
    for (size_t i = 1; i < rows.size(); i++) {
      const mclause& r = *rows[i];
      if (!head && i + 1 == rows.size() && all_wildcards(r.row)) {
        no.push_back(&r);
        break;
      }
      if (joins_run(g, head, r) && can_move_up(r, no))
        yes.push_back(&r);
      else
        no.push_back(&r);
    }
    out.levels.push_back(std::move(yes));
    if (no.empty()) return out;
    rows = std::move(no);
  }
}

// The same levels in one pass over the rows, when no row but the last is
// all wildcards. A row r is in every level up to its own, T(r), and
// T(r) is the first level L at which
//   - every row before r has a level below L (r comes first at L), or
//   - r joins L's run and every row before r that is confusable with r has
//     a level of at most L (none of them is left over before r at L).
// Only the second condition needs the rows before r, through B, the
// highest level of a confusable one: they are asked from the highest
// level down, and only while B can still change T(r).
head_levels levels_in_one_pass(group_pred g, const clause_refs& cls, bool head_first) {
  constexpr int none = INT32_MAX;
  head_levels out{head_first, {}};
  out.levels.push_back({cls.front()});
  for (size_t i = 1; i < cls.size(); i++) {
    const mclause& r = *cls[i];
    bool last_wildcards = i + 1 == cls.size() && all_wildcards(r.row);
    // Whether r joins the run of level L (an other level leaves the last
    // row out when it is all wildcards).
    auto joins = [&](int L) {
      bool head = (L % 2 == 0) == head_first;
      return joins_run(g, head, r) && (head || !last_wildcards);
    };
    int first = static_cast<int>(out.levels.size());  // r comes first from here on
    // The level r takes when B is b.
    auto level_for = [&](int b) {
      int l = joins(b) ? b : joins(b + 1) ? b + 1 : none;
      return std::min(first, l);
    };
    int lowest = level_for(0), b = 0;
    for (int L = first - 1; L > 0 && level_for(L) != lowest; L--) {
      const clause_refs& at = out.levels[static_cast<size_t>(L)];
      if (std::any_of(at.rbegin(), at.rend(), [&](const mclause* c) { return confusable(r, *c); })) {
        b = L;
        break;
      }
    }
    int t = level_for(b);
    if (t == first) out.levels.emplace_back();
    out.levels[static_cast<size_t>(t)].push_back(&r);
  }
  return out;
}

head_levels split_levels(group_pred g, const clause_refs& cls, bool head_first) {
  bool one_pass = true;
  for (size_t i = 1; i + 1 < cls.size() && one_pass; i++) one_pass = !all_wildcards(cls[i]->row);
  if (!one_pass) return levels_by_walks(g, cls, head_first);
  head_levels h = levels_in_one_pass(g, cls, head_first);
  VIRLA_CHECK(h.levels == levels_by_walks(g, cls, head_first).levels, "the one-pass head split gives the walks' levels");
  return h;
}

const pattern* first_head(const clause_refs& cls) {
  for (const mclause* c : cls) {
    const pattern* p = c->row.front();
    if (!is_wildcard_head(p)) return p;
  }
  return Parmatch::wildcard;
}

// The pieces of the levels, the deepest first: each tries, on failure, the
// pieces of the levels below it.
split_result split_by_head(const clause_refs& cls, const args_t& args, const defaults& dflt,
                           vec<next_piece> k) {
  if (cls.empty() || cls.front()->row.empty()) throw Assert_failure("bytecomp/matching", 1020, 4);
  const pattern* h = first_head(cls);
  if (is_wildcard_head(h)) return precompile_variable_column(args, copies(cls), dflt, std::move(k));
  group_pred g = get_group(h);
  head_levels hl = split_levels(g, cls, g(cls.front()->row.front()));
  split_result r;
  for (size_t L = hl.levels.size(); L-- > 0;) {
    defaults d = dflt;
    vec<next_piece> nexts;
    if (L + 1 == hl.levels.size()) {
      nexts = std::move(k);
    } else {
      rest_split rest = chain_after(std::move(r));
      d = std::move(rest.dflt);
      nexts = std::move(rest.nexts);
    }
    bool head = (L % 2 == 0) == hl.head_first;
    mclauses rows = copies(hl.levels[L]);
    r = head ? keep_as_matching(args, std::move(rows), d, std::move(nexts))
             : precompile_variable_column(args, std::move(rows), d, std::move(nexts));
  }
  return r;
}

split_result precompile_variable_column(const args_t& args, mclauses cls, const defaults& dflt,
                                        vec<next_piece> k) {
  if (args.empty()) throw Assert_failure("bytecomp/matching", 1031, 4);
  if (args.size() < 2 || args[1].t->tag != term_tag::Lvar || cls.size() == 1)
    return keep_as_matching(args, std::move(cls), dflt, std::move(k));
  term av = args[1].t;
  mclauses inner_cls;
  inner_cls.reserve(cls.size());
  for (const mclause& c : cls) inner_cls.push_back(drop_first_column(c));
  defaults inner_def = drop_first_column(dflt);
  split_result inner = split_by_or_patterns(av->id, inner_cls, tail_args(args), inner_def);
  if (inner.nexts.empty()) return keep_as_matching(args, std::move(cls), dflt, std::move(k));
  auto under_var = [av](piece p) {
    auto v = make_pooled<half_compiled>();
    v->k = half_compiled::kind::PmVar;
    v->inside = std::move(p);
    v->var_arg = av;
    return v;
  };
  split_result r;
  bool nonempty = !inner.first.mat.empty();
  r.first.me = under_var(std::move(inner.first.me));
  r.first.mat = matrix_ref::of_piece(r.first.me, nonempty);
  for (next_piece& n : inner.nexts) r.nexts.emplace_back(n.first, under_var(std::move(n.second)));
  r.first.top_default = dflt;
  for (size_t i = r.nexts.size(); i-- > 0;)
    r.first.top_default =
        defaults::cons({matrix_ref::of_piece(r.nexts[i].second, false), r.nexts[i].first, 0}, r.first.top_default);
  for (next_piece& n : k) r.nexts.push_back(std::move(n));
  return r;
}

}  // namespace

matrix matrix_of_half_compiled(const half_compiled& h) {
  switch (h.k) {
    case half_compiled::kind::Pm: return matrix_of_clauses(h.pm.cases);
    case half_compiled::kind::PmOr: return h.or_matrix;
    case half_compiled::kind::PmVar: return prepend_wildcard_column(matrix_of_half_compiled(*h.inside));
  }
  return {};
}

split_result split_matching(const Ident::t* argo, const mclauses& cases, const args_t& args, const defaults& dflt) {
  return split_by_or_patterns(argo, cases, args, dflt);
}

}  // namespace Matching
