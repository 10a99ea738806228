// The subset construction with position memory; see lexgen.h.
//
// A DFA state holds the action it selects (with the priority that selected
// it and its tag map) and, for each position it is in, the priority that
// put it there and its tag map; a tag map gives each tag the memory cell
// holding the position where the tag was crossed, or a negative pending
// address for a tag crossed on the transition being built. Earlier clauses
// and earlier positions win (smaller action numbers, smaller priorities).
// A new state's key forgets the cell numbers and keeps only which
// transitions share an address for each tag; a state whose key is already
// known is reached through memory moves that rename its cells into the
// stored state's. States are translated from a stack, newest first. A
// state's move adds the follow sets of its positions in order, skipping one
// whose targets the set added before it covers (see follow_table), so that
// nested follow sets cost one pass each rather than one per position.
//
// The key map is cleared for every entry, so an entry never reuses a state
// built with another entry's cells and tag actions; the numbering goes on.
#include <algorithm>
#include <climits>
#include <deque>
#include <map>
#include <set>
#include <unordered_map>

#include "common/check.h"
#include "lexgen/lexgen_internal.h"
#include "lexgen/table.h"
#include "utils/stack.h"

namespace Lexgen {
namespace detail {

namespace {

tags tags_union(const tags& a, const tags& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  tags r;
  std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(r));
  return r;
}

transition_set trans_union(const transition_set& a, const transition_set& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  transition_set r;
  r.reserve(a.size() + b.size());
  std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(r));
  return r;
}

transition_set add_tags_to_transitions(const transition_set& ts, const tags& tg) {
  if (tg.empty()) return ts;
  transition_set r;
  r.reserve(ts.size());
  for (const auto& t : ts) r.push_back(transition{t.t, tags_union(tg, t.tg)});
  std::sort(r.begin(), r.end());
  r.erase(std::unique(r.begin(), r.end()), r.end());
  return r;
}

}  // namespace

const tags& empty_match_tags(const encoding& enc, regexp r) {
  if (r->have_empty_tags) return r->empty_tags;
  tags t;
  switch (r->kind) {
    case rk::Empty:
    case rk::Chars:
    case rk::Action: break;
    case rk::Tag: t.push_back(enc.rank_of_index[(size_t)r->n]); break;
    case rk::Seq: t = tags_union(empty_match_tags(enc, r->r1), empty_match_tags(enc, r->r2)); break;
    case rk::Alt: t = r->r1->nullable ? empty_match_tags(enc, r->r1) : empty_match_tags(enc, r->r2); break;
    case rk::Star:
      if (r->r1->nullable) t = empty_match_tags(enc, r->r1);
      break;
  }
  r->empty_tags = std::move(t);
  r->have_empty_tags = true;
  return r->empty_tags;
}

const transition_set& first_positions(const encoding& enc, regexp r) {
  if (r->have_first) return r->first;
  transition_set f;
  switch (r->kind) {
    case rk::Empty:
    case rk::Tag: break;
    case rk::Chars: f.push_back(transition{(uint32_t)r->n, {}}); break;
    case rk::Action: f.push_back(transition{action_base + (uint32_t)r->n, {}}); break;
    case rk::Seq:
      f = first_positions(enc, r->r1);
      if (r->r1->nullable)
        f = trans_union(f, add_tags_to_transitions(first_positions(enc, r->r2), empty_match_tags(enc, r->r1)));
      break;
    case rk::Alt: {
      // A tree of alternatives, however it nests (the clauses of an entry
      // nest to the left, a written (a|(b|(c|...))) to the right), is
      // gathered whole and merged once; only its head keeps the result, so
      // that the inner alternatives store no copy of their part of it.
      std::vector<regexp> pending{r->r2, r->r1};
      while (!pending.empty()) {
        regexp b = pending.back();
        pending.pop_back();
        if (b->kind == rk::Alt && !b->have_first) {
          pending.push_back(b->r2);
          pending.push_back(b->r1);
          continue;
        }
        const transition_set& fb = first_positions(enc, b);
        f.insert(f.end(), fb.begin(), fb.end());
      }
      std::sort(f.begin(), f.end());
      f.erase(std::unique(f.begin(), f.end()), f.end());
      break;
    }
    case rk::Star: f = first_positions(enc, r->r1); break;
  }
  r->first = std::move(f);
  r->have_first = true;
  return r->first;
}

namespace {

void fill_follow(const encoding& enc, std::vector<transition_set>& follow, const transition_set& s, regexp r) {
  switch (r->kind) {
    case rk::Chars: follow[(size_t)r->n] = s; return;
    case rk::Alt:
      fill_follow(enc, follow, s, r->r1);
      fill_follow(enc, follow, s, r->r2);
      return;
    case rk::Seq: {
      const transition_set& f2 = first_positions(enc, r->r2);
      if (r->r2->nullable)
        fill_follow(enc, follow, trans_union(f2, add_tags_to_transitions(s, empty_match_tags(enc, r->r2))), r->r1);
      else
        fill_follow(enc, follow, f2, r->r1);
      fill_follow(enc, follow, s, r->r2);
      return;
    }
    case rk::Star: fill_follow(enc, follow, trans_union(first_positions(enc, r->r1), s), r->r1); return;
    case rk::Empty:
    case rk::Tag:
    case rk::Action: return;
  }
}

// The follow sets by position, and a memo of which ones add nothing to a
// state after another.
//
// A state's move on a character is the union of the follow sets of its
// positions that accept the character, taken in position order: a target
// reached again keeps the priority, and the tags, of the first position
// that reached it. So once the follow set of position i is in a state, the
// follow set of a later position j whose targets all occur in it changes
// nothing and is skipped. Definitions like 'a'? 'a'? ... give a state of n
// positions whose follow sets nest, each holding the next: without the skip
// each state's move costs the sum of n follow sets. Whether one set's
// targets cover another's is asked of the same pair by many states, so the
// answers are kept.
class follow_table {
 public:
  explicit follow_table(std::size_t positions) : sets_(positions) {}
  std::vector<transition_set>& sets() { return sets_; }
  const transition_set& of(int pos) const { return sets_[(size_t)pos]; }

  // Whether every target of the follow set of J is a target of that of I.
  bool covered(int i, int j) {
    uint64_t key = (uint64_t)(uint32_t)i << 32 | (uint32_t)j;
    auto [it, fresh] = covered_.try_emplace(key, false);
    if (fresh) it->second = targets_cover(sets_[(size_t)i], sets_[(size_t)j]);
    return it->second;
  }

 private:
  static bool targets_cover(const transition_set& big, const transition_set& small) {
    auto from = big.begin();
    for (const transition& tr : small) {
      from = std::lower_bound(from, big.end(), tr.t, [](const transition& x, uint32_t t) { return x.t < t; });
      if (from == big.end() || from->t != tr.t) return false;
    }
    return true;
  }

  std::vector<transition_set> sets_;
  std::unordered_map<uint64_t, bool> covered_;
};

// ---- DFA states -------------------------------------------------------

constexpr int no_action = INT_MAX;

using tag_map = std::vector<std::pair<int, int>>;  // rank -> address, sorted by rank

int map_find(const tag_map& m, int tag) {
  auto it = std::lower_bound(m.begin(), m.end(), std::make_pair(tag, INT_MIN));
  VIRLA_CHECK(it != m.end() && it->first == tag, "Lexgen: a tag missing from a state's map");
  return it->second;
}

void map_set(tag_map& m, int tag, int addr) {
  auto it = std::lower_bound(m.begin(), m.end(), std::make_pair(tag, INT_MIN));
  if (it != m.end() && it->first == tag)
    it->second = addr;
  else
    m.insert(it, {tag, addr});
}

struct pos_entry {
  int pos;
  int prio;
  tag_map m;
};

struct dfa_state {
  int action = no_action;
  int prio = INT_MAX;
  tag_map fmap;
  std::vector<pos_entry> others;  // sorted by pos
};

bool is_empty_state(const dfa_state& s) { return s.action == no_action && s.others.empty(); }

struct addr_gen {
  int count = -1;
  std::map<int, int> env;
  int pending(int tag) {
    auto [it, fresh] = env.emplace(tag, count);
    if (fresh) count--;
    return it->second;
  }
};

tag_map pending_map_of_tags(const tags& tg, addr_gen& gen) {
  tag_map m;
  for (int t : tg) m.emplace_back(t, gen.pending(t));
  return m;
}

tag_map override_tags(addr_gen& gen, const tags& tg, tag_map m) {
  for (int t : tg) map_set(m, t, gen.pending(t));
  return m;
}

pos_entry* find_pos(dfa_state& s, int n) {
  auto it = std::lower_bound(s.others.begin(), s.others.end(), n,
                             [](const pos_entry& e, int k) { return e.pos < k; });
  return it != s.others.end() && it->pos == n ? &*it : nullptr;
}

void add_transition(addr_gen& gen, dfa_state& st, int p, const tag_map& m, const transition& tr) {
  if (is_action(tr.t)) {
    int k = (int)(tr.t - action_base);
    if (k < st.action || (k == st.action && p < st.prio)) {
      st.action = k;
      st.prio = p;
      st.fmap = override_tags(gen, tr.tg, m);
    }
    return;
  }
  int n = (int)tr.t;
  auto it = std::lower_bound(st.others.begin(), st.others.end(), n,
                             [](const pos_entry& e, int k) { return e.pos < k; });
  if (it != st.others.end() && it->pos == n) {
    if (p < it->prio) {
      it->prio = p;
      it->m = override_tags(gen, tr.tg, m);
    }
    return;
  }
  st.others.insert(it, pos_entry{n, p, override_tags(gen, tr.tg, m)});
}

dfa_state add_transitions(addr_gen& gen, dfa_state st, int p, const tag_map& m, const transition_set& ts) {
  for (const auto& tr : ts) add_transition(gen, st, p, m, tr);
  return st;
}

// ---- Keys ---------------------------------------------------------------

using state_set = std::vector<uint32_t>;  // sorted t_transitions

struct t_equiv {
  int tag;
  std::vector<state_set> equiv;  // sorted
  bool operator<(const t_equiv& o) const { return tag != o.tag ? tag < o.tag : equiv < o.equiv; }
};

struct dfa_key {
  state_set kstate;
  std::vector<t_equiv> kmem;
  bool operator<(const dfa_key& o) const { return kstate != o.kstate ? kstate < o.kstate : kmem < o.kmem; }
};

void invert_tag_map(std::map<int, std::pair<int, state_set>>& env, uint32_t t, const tag_map& m) {
  for (const auto& [tag, a] : m) {
    auto it = env.find(a);
    if (it == env.end()) {
      env.emplace(a, std::make_pair(tag, state_set{t}));
      continue;
    }
    VIRLA_CHECK(it->second.first == tag, "Lexgen: two tags share one address in a state");
    auto& ss = it->second.second;
    ss.insert(std::lower_bound(ss.begin(), ss.end(), t), t);
  }
}

dfa_key state_key_of(const dfa_state& st) {
  std::map<int, std::pair<int, state_set>> env;
  dfa_key key;
  if (st.action != no_action) invert_tag_map(env, action_base + (uint32_t)st.action, st.fmap);
  for (const auto& e : st.others) {
    invert_tag_map(env, (uint32_t)e.pos, e.m);
    key.kstate.push_back((uint32_t)e.pos);
  }
  if (st.action != no_action) key.kstate.push_back(action_base + (uint32_t)st.action);
  std::map<int, std::set<state_set>> classes;
  for (auto& [a, ts] : env) classes[ts.first].insert(ts.second);
  for (auto& [tag, sets] : classes) key.kmem.push_back(t_equiv{tag, std::vector<state_set>(sets.begin(), sets.end())});
  return key;
}

const tag_map& tag_map_of(uint32_t t, const dfa_state& st) {
  if (is_action(t)) return st.fmap;
  auto it = std::lower_bound(st.others.begin(), st.others.end(), (int)t,
                             [](const pos_entry& e, int k) { return e.pos < k; });
  VIRLA_CHECK(it != st.others.end() && it->pos == (int)t, "Lexgen: a position missing from a state");
  return it->m;
}

// ---- The construction state ----------------------------------------------

struct construction {
  std::map<dfa_key, int> key_map;
  Stack::t<int> pending;  // numbers of states still to translate
  int next_state = 0;
  int state_limit = 0;  // 0: none
  int next_cell = 0;
  bool temp_pending = false;
  std::map<int, std::set<int>> pools;
  // The stored states by number; the states themselves live in store, so
  // that growing the table copies pointers.
  Table::t<const dfa_state*> states = Table::create<const dfa_state*>(&empty_state);
  std::deque<dfa_state> store;
  static inline const dfa_state empty_state{};
};

construction& cs() {
  static construction c;
  return c;
}

void reset_construction() {
  construction& c = cs();
  c.key_map.clear();
  c.pending.clear();
  c.next_state = 0;
  c.state_limit = 0;
  Table::clear(c.states);
  c.store.clear();
}

int allocate_cell(const std::set<int>& used, int tag) {
  construction& c = cs();
  std::set<int>& pool = c.pools[tag];
  for (int cell : pool)
    if (!used.count(cell)) return cell;
  c.temp_pending = false;
  int n = c.next_cell;
  if (n >= 255) throw Memory_overflow();
  pool.insert(n);
  c.next_cell++;
  return n;
}

memory_actions order_moves(memory_actions mvs) {
  memory_actions r;
  while (!mvs.empty()) {
    std::set<int> dests;
    for (const auto& m : mvs) dests.insert(m.dst);
    memory_actions blocked, ready;
    for (const auto& m : mvs) (m.kind == memory_action_kind::Copy && dests.count(m.src) ? blocked : ready).push_back(m);
    if (!ready.empty()) {
      ready.insert(ready.end(), r.begin(), r.end());
      r = std::move(ready);
      mvs = std::move(blocked);
      continue;
    }
    // A cycle of copies: save the first destination in a scratch cell.
    VIRLA_CHECK(blocked[0].kind == memory_action_kind::Copy, "Lexgen.order_moves: a cycle without a copy");
    int d = blocked[0].dst;
    int tmp = allocate_temporary();
    for (auto& m : blocked)
      if (m.kind == memory_action_kind::Copy && m.src == d) m.src = tmp;
    memory_actions rest = order_moves(std::move(blocked));
    rest.insert(rest.end(), r.begin(), r.end());
    rest.insert(rest.begin(), memory_action{memory_action_kind::Copy, tmp, d});
    return rest;
  }
  return r;
}

memory_actions moves_between(const std::vector<t_equiv>& kmem, const dfa_state& src, const dfa_state& tgt) {
  memory_actions mvs;
  for (const auto& eq : kmem)
    for (const auto& ss : eq.equiv) {
      uint32_t t = ss.front();
      int old_a = map_find(tag_map_of(t, src), eq.tag);
      int new_a = map_find(tag_map_of(t, tgt), eq.tag);
      if (old_a == new_a) continue;
      if (old_a >= 0)
        mvs.insert(mvs.begin(), memory_action{memory_action_kind::Copy, new_a, old_a});
      else
        mvs.insert(mvs.begin(), memory_action{memory_action_kind::Set, new_a, -1});
    }
  return order_moves(std::move(mvs));
}

void assign_cells(tag_map& m, const std::set<int>& used, std::set<int>& fresh) {
  for (auto& [tag, a] : m) {
    if (a >= 0) continue;
    a = allocate_cell(used, tag);
    fresh.insert(a);
  }
}

std::pair<dfa_state, memory_actions> materialise_state(dfa_state st) {
  std::set<int> used;
  for (const auto& [t, a] : st.fmap)
    if (a >= 0) used.insert(a);
  for (const auto& e : st.others)
    for (const auto& [t, a] : e.m)
      if (a >= 0) used.insert(a);
  dfa_state stored = std::move(st);
  stored.prio = 0;
  std::set<int> fresh;
  assign_cells(stored.fmap, used, fresh);
  for (auto& e : stored.others) assign_cells(e.m, used, fresh);
  memory_actions sets;
  for (auto it = fresh.rbegin(); it != fresh.rend(); ++it) sets.push_back(memory_action{memory_action_kind::Set, *it, -1});
  return {std::move(stored), std::move(sets)};
}

std::pair<int, memory_actions> state_number_of(dfa_state st) {
  construction& c = cs();
  dfa_key key = state_key_of(st);
  auto it = c.key_map.find(key);
  if (it != c.key_map.end()) return {it->second, moves_between(key.kmem, st, *Table::get(c.states, it->second))};
  if (c.state_limit > 0 && c.next_state >= c.state_limit) throw Too_many_states();
  auto [stored, sets] = materialise_state(std::move(st));
  int n = c.next_state++;
  c.store.push_back(std::move(stored));
  Table::add(c.states, (const dfa_state*)&c.store.back());
  c.key_map.emplace(std::move(key), n);
  c.pending.push(n);
  return {n, std::move(sets)};
}

std::pair<automata_move, memory_actions> move_of_state(dfa_state st) {
  if (is_empty_state(st)) return {Backtrack(), {}};
  auto [n, moves] = state_number_of(std::move(st));
  return {Goto(n), std::move(moves)};
}

struct piece {
  Cset::t set;
  dfa_state st;
  int last = -1;  // the position whose follow set was added to st last, if any
};

// Splits the pieces that meet s: their part in s moves on with the follow
// set of position p added (the later pieces' states are made first), unless
// that set adds nothing after the last one added there.
void refine_partition(addr_gen& gen, follow_table& follow, int p, const tag_map& m, Cset::t s,
                      std::vector<piece>& parts) {
  // The pieces to build, with the state each starts from, in list order.
  static thread_local std::vector<std::pair<size_t, dfa_state>> work;
  work.clear();
  size_t i = 0;
  while (i < parts.size() && !s.empty()) {
    Cset::t here = Cset::inter(s, parts[i].set);
    if (here.empty()) {
      i++;
      continue;
    }
    Cset::t stay = Cset::diff(parts[i].set, here);
    s = Cset::diff(s, here);
    if (stay.empty()) {
      parts[i].set = std::move(here);
      work.emplace_back(i, std::move(parts[i].st));
      i++;
      continue;
    }
    parts[i].set = std::move(stay);
    parts.insert(parts.begin() + (std::ptrdiff_t)i + 1, piece{std::move(here), dfa_state{}, parts[i].last});
    work.emplace_back(i + 1, parts[i].st);
    i += 2;
  }
  for (size_t j = work.size(); j-- > 0;) {
    piece& pc = parts[work[j].first];
    // Every target of the last set added is in the state with a priority
    // below p (positions come in increasing order), and so is every target
    // of a set that set covers: adding it would change nothing.
    if (pc.last >= 0 && follow.covered(pc.last, p))
      pc.st = std::move(work[j].second);
    else
      pc.st = add_transitions(gen, std::move(work[j].second), p, m, follow.of(p));
    pc.last = p;
  }
}

// The 257 moves of a state (into a.moves and a.mem_lists).
void shift_table(const encoding& enc, follow_table& follow, const std::vector<pos_entry>& others,
                 automata& a) {
  addr_gen gen;
  std::vector<piece> parts;
  parts.push_back(piece{Cset::all_chars_eof, dfa_state{}});
  for (const auto& e : others) refine_partition(gen, follow, e.pos, e.m, enc.chars[(size_t)e.pos], parts);
  // The moves of the pieces, numbered first to last; then the per-code
  // table: the first piece's move is the default, later pieces overwrite
  // their codes (Cset.env_to_array, without the intermediate array).
  a.mem_lists.assign(1, memory_actions{});
  std::vector<move_entry> moves;
  moves.reserve(parts.size());
  for (auto& pc : parts) {
    auto [mv, mems] = move_of_state(std::move(pc.st));
    int idx = 0;
    if (!mems.empty()) {
      idx = (int)a.mem_lists.size();
      a.mem_lists.push_back(std::move(mems));
    }
    moves.push_back(move_entry{mv, idx});
  }
  a.moves.assign(257, moves[0]);
  for (size_t i = 1; i < parts.size(); i++)
    for (auto [lo, hi] : parts[i].set)
      for (int c = lo; c <= hi; c++) a.moves[(size_t)c] = moves[i];
}

dfa_state initial_dfa_state(const transition_set& F) {
  addr_gen gen;
  dfa_state st;
  for (const auto& tr : F) {
    if (is_action(tr.t)) {
      int k = (int)(tr.t - action_base);
      if (k < st.action) {
        st.action = k;
        st.prio = 0;
        st.fmap = pending_map_of_tags(tr.tg, gen);
      }
      continue;
    }
    VIRLA_CHECK(find_pos(st, (int)tr.t) == nullptr, "Lexgen.initial_dfa_state: a position added twice");
    st.others.push_back(pos_entry{(int)tr.t, 0, pending_map_of_tags(tr.tg, gen)});
  }
  return st;
}

// ---- Translation of states ------------------------------------------------

using cell_map = std::vector<std::pair<int, int>>;  // rank -> static cell, sorted

tag_actions final_tag_actions(const encoding& enc, int k, const std::vector<cell_map>& cells, const tag_map& m) {
  tag_actions r;
  std::set<int> used;
  const cell_map& ck = cells[(size_t)k];
  for (const auto& [tag, c] : m) {
    int a = map_find(ck, tag);
    used.insert(a);
    r.insert(r.begin(), tag_action{tag_action_kind::SetTag, a, c});
  }
  for (const auto& [tag, a] : ck) {
    if (used.count(a) || !enc.tag_of_rank[(size_t)tag].start) continue;
    used.insert(a);
    r.insert(r.begin(), tag_action{tag_action_kind::EraseTag, a, -1});
  }
  return r;
}

std::vector<cell_map> action_tag_cells(const encoding& enc, const std::vector<action_info>& actions) {
  std::vector<cell_map> cells(actions.size());
  for (const auto& act : actions) {
    cell_map& cm = cells[(size_t)act.number];
    auto add = [&](const std::string& x, bool start, const tag_addr& a) {
      if (a.base.kind != tag_base_kind::Mem || a.offset != 0) return;
      map_set(cm, enc.rank_of({x, start, act.number}), a.base.cell);
    };
    for (auto it = act.env.rbegin(); it != act.env.rend(); ++it) {
      const std::string& x = it->first.first;
      const ident_info& info = it->second;
      if (info.is_char) {
        add(x, true, info.start);
      } else {
        add(x, false, info.end);
        add(x, true, info.start);
      }
    }
  }
  return cells;
}

automata state_automaton(const encoding& enc, bool shortest, const std::vector<cell_map>& cells,
                         follow_table& follow, const dfa_state& st) {
  automata a;
  if (st.others.empty() || (shortest && st.action != no_action)) {
    a.perform = true;
    a.action = st.action;
    a.tags = final_tag_actions(enc, st.action, cells, st.fmap);
    return a;
  }
  a.perform = false;
  shift_table(enc, follow, st.others, a);
  if (st.action != no_action) {
    a.trans.remember = true;
    a.trans.action = st.action;
    a.trans.tags = final_tag_actions(enc, st.action, cells, st.fmap);
  }
  return a;
}

}  // namespace
}  // namespace detail

using namespace detail;

void reset_entry_allocation(int n) {
  construction& c = cs();
  c.next_cell = n;
  c.pools.clear();
  c.temp_pending = false;
  c.key_map.clear();
}

int allocate_cell_for_test(int tag) { return allocate_cell({}, tag); }

int allocate_temporary() {
  construction& c = cs();
  // Cell 255 would read as the end of a memory group in the tables.
  if (c.next_cell >= 255) throw Memory_overflow();
  c.temp_pending = true;
  return c.next_cell;
}

std::pair<std::vector<automata_entry>, std::vector<automata>> make_dfa(const std::vector<Syntax::entry>& entries,
                                                                       int state_limit) {
  encoding enc;
  encode_definition(enc, entries);
  follow_table follow(enc.chars.size());
  for (const auto& e : enc.entries) fill_follow(enc, follow.sets(), {}, e.le.lex_regexp);
  reset_construction();
  construction& c = cs();
  c.state_limit = state_limit;
  struct cleanup {
    ~cleanup() {
      reset_construction();
      reset_entry_allocation(0);
    }
  } at_end;
  std::vector<std::pair<automata, int>> results;
  std::vector<automata_entry> out;
  for (const auto& ee : enc.entries) {
    std::vector<cell_map> cells = action_tag_cells(enc, ee.le.lex_actions);
    reset_entry_allocation(ee.le.lex_mem_tags);
    auto init = state_number_of(initial_dfa_state(first_positions(enc, ee.le.lex_regexp)));
    while (!c.pending.is_empty()) {
      int n = c.pending.pop();
      const dfa_state& st = *Table::get(c.states, n);
      results.emplace_back(state_automaton(enc, ee.shortest, cells, follow, st), n);
    }
    automata_entry ae;
    ae.auto_name = ee.le.lex_name;
    ae.auto_args = ee.args;
    ae.auto_mem_size = c.temp_pending ? c.next_cell + 1 : c.next_cell;
    ae.auto_initial_state = std::move(init);
    ae.auto_actions = ee.le.lex_actions;
    out.push_back(std::move(ae));
  }
  automata filler;
  filler.perform = true;
  std::vector<automata> states((size_t)c.next_state, filler);
  for (auto& [a, n] : results) states[(size_t)n] = std::move(a);
  return {std::move(out), std::move(states)};
}

}  // namespace Lexgen
