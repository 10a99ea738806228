// Table compaction; see compact.h. The first-fit search tries offsets from
// 0 upward; it skips at once every offset where the row's first non-default
// entry would land on a used slot, which finds the same offset as trying them one by one.
#include "lexgen/compact.h"

#include <algorithm>
#include <map>

#include "lexgen/table.h"

namespace Compact {

namespace {

struct code_state {
  Table::t<int> code_table = Table::create(0);
  std::map<std::vector<int>, int> memo;
  code_state() {
    Table::add(code_table, 255);
    memo[{}] = 0;
  }
};

int emit_code(code_state& cs, const std::vector<int>& bytes) {
  int n = Table::length(cs.code_table);
  for (int b : bytes) Table::add(cs.code_table, b);
  Table::add(cs.code_table, 255);
  return n;
}

int memo_code(code_state& cs, const std::vector<int>& bytes) {
  auto it = cs.memo.find(bytes);
  if (it != cs.memo.end()) return it->second;
  int n = emit_code(cs, bytes);
  cs.memo.emplace(bytes, n);
  return n;
}

int emit_tag_code(code_state& cs, const Lexgen::tag_actions& tags) {
  if (tags.empty()) return 0;  // the empty group, emitted first
  std::vector<int> bytes;
  for (const auto& t : tags) {
    bytes.push_back(t.dst);
    bytes.push_back(t.kind == Lexgen::tag_action_kind::SetTag ? t.src : 255);
  }
  return memo_code(cs, bytes);
}

int emit_mem_code(code_state& cs, const Lexgen::memory_actions& mvs) {
  if (mvs.empty()) return 0;  // the empty group, emitted first
  std::vector<int> bytes;
  for (const auto& m : mvs) {
    bytes.push_back(m.dst);
    bytes.push_back(m.kind == Lexgen::memory_action_kind::Copy ? m.src : 255);
  }
  return memo_code(cs, bytes);
}

void grow_compact(t_compact& c) {
  size_t n = c.c_trans.size();
  c.next_free.reserve(2 * n + 1);
  for (size_t i = c.next_free.size(); i <= 2 * n; i++) c.next_free.push_back((int)i);
  std::vector<int> trans(2 * n, 0), check(2 * n, -1);
  std::copy(c.c_trans.begin(), c.c_trans.begin() + c.c_last_used, trans.begin());
  std::copy(c.c_check.begin(), c.c_check.begin() + c.c_last_used, check.begin());
  c.c_trans = std::move(trans);
  c.c_check = std::move(check);
}

// The lowest free slot at or after i (or the slot just past the arrays).
int find_free(t_compact& c, int i) {
  std::vector<int>& nf = c.next_free;
  while (nf[(size_t)i] != i) {
    nf[(size_t)i] = nf[(size_t)nf[(size_t)i]];
    i = nf[(size_t)i];
  }
  return i;
}

bool fits(const t_compact& c, int b, const std::vector<std::pair<int, int>>& entries) {
  for (const auto& [i, x] : entries)
    if (c.c_check[(size_t)(b + i)] != -1) return false;
  return true;
}

}  // namespace

// Counts live in one array indexed by value + 1 (values are states, -1 or
// code indexes), cleared after each row by the values the row holds.
int most_frequent_elt(const std::vector<int>& v) {
  // A run of equal values raises one count by its length; the count passes
  // the top at the run's end exactly when it would element by element.
  static std::vector<std::pair<int, int>> runs;
  static std::vector<int> counts;
  runs.clear();
  int hi = v[0];
  for (size_t i = 0; i < v.size();) {
    size_t j = i + 1;
    while (j < v.size() && v[j] == v[i]) j++;
    runs.emplace_back(v[i], (int)(j - i));
    if (v[i] > hi) hi = v[i];
    i = j;
  }
  if (runs.size() == 1) return v[0];
  if ((size_t)hi + 2 > counts.size()) counts.resize((size_t)hi + 2, 0);
  int* cnt = counts.data() + 1;
  int result = v[0], top = 0;
  for (auto [e, len] : runs) {
    int n = cnt[e] += len;
    if (n > top) {
      top = n;
      result = e;
    }
  }
  for (auto [e, len] : runs) cnt[e] = 0;
  return result;
}

// The non-default entries of the row being packed (kept between rows so
// that packing allocates nothing).
static std::vector<std::pair<int, int>> scratch_entries;

t_compact create_compact() {
  t_compact c;
  c.c_trans.assign(1024, 0);
  c.c_check.assign(1024, -1);
  for (int i = 0; i <= 1024; i++) c.next_free.push_back(i);
  return c;
}

std::pair<int, int> do_pack(int s, const std::vector<int>& v, t_compact& c) {
  int def = most_frequent_elt(v);
  std::vector<std::pair<int, int>>& entries = scratch_entries;
  entries.clear();
  for (int i = 0; i < (int)v.size(); i++)
    if (v[(size_t)i] != def) entries.emplace_back(i, v[(size_t)i]);
  int b = 0;
  for (;;) {
    while (b + 257 > (int)c.c_trans.size()) grow_compact(c);
    if (entries.empty() || fits(c, b, entries)) break;
    // Offsets where the first entry meets a used slot cannot fit.
    int i0 = entries[0].first;
    b = find_free(c, b + 1 + i0) - i0;
  }
  for (const auto& [i, x] : entries) {
    c.c_trans[(size_t)(b + i)] = x;
    c.c_check[(size_t)(b + i)] = s;
    c.next_free[(size_t)(b + i)] = b + i + 1;
  }
  if (b + 257 > c.c_last_used) c.c_last_used = b + 257;
  return {b, def};
}

lex_tables compact_tables(const std::vector<Lexgen::automata>& states) {
  size_t n = states.size();
  code_state cs;
  t_compact trans = create_compact(), moves = create_compact();
  lex_tables t;
  t.tbl_base.assign(n, 0);
  t.tbl_backtrk.assign(n, -1);
  t.tbl_default.assign(n, 0);
  t.tbl_base_code.assign(n, 0);
  t.tbl_backtrk_code.assign(n, 0);
  t.tbl_default_code.assign(n, 0);
  std::vector<int> targets(257), codes(257);
  for (size_t i = 0; i < n; i++) {
    const Lexgen::automata& a = states[i];
    if (a.perform) {
      t.tbl_base[i] = -(a.action + 1);
      t.tbl_base_code[i] = emit_tag_code(cs, a.tags);
      continue;
    }
    if (a.trans.remember) {
      t.tbl_backtrk[i] = a.trans.action;
      t.tbl_backtrk_code[i] = emit_tag_code(cs, a.trans.tags);
    }
    bool any_code = false;
    for (size_t c = 0; c < 257; c++) {
      const Lexgen::move_entry& m = a.moves[c];
      targets[c] = m.move.backtrack() ? -1 : m.move.target;
    }
    // Only the lists of the state's own columns are ever emitted.
    if (a.mem_lists.size() > 1)
      for (size_t c = 0; c < 257; c++) {
        const Lexgen::move_entry& m = a.moves[c];
        codes[c] = m.mems == 0 ? 0 : emit_mem_code(cs, a.mems_of(m));
        any_code = any_code || codes[c] != 0;
      }
    auto [b, d] = do_pack((int)i, targets, trans);
    // A row without memory moves packs as a uniform row: base 0, default 0.
    std::pair<int, int> code_pack{0, 0};
    if (any_code)
      code_pack = do_pack((int)i, codes, moves);
    else if (moves.c_last_used < 257)
      moves.c_last_used = 257;
    auto [bc, dc] = code_pack;
    t.tbl_base[i] = b;
    t.tbl_default[i] = d;
    t.tbl_base_code[i] = bc;
    t.tbl_default_code[i] = dc;
  }
  std::vector<int> code = Table::contents(cs.code_table);
  t.tbl_trans.assign(trans.c_trans.begin(), trans.c_trans.begin() + trans.c_last_used);
  t.tbl_check.assign(trans.c_check.begin(), trans.c_check.begin() + trans.c_last_used);
  if (code.size() > 1) {
    t.tbl_trans_code.assign(moves.c_trans.begin(), moves.c_trans.begin() + moves.c_last_used);
    t.tbl_check_code.assign(moves.c_check.begin(), moves.c_check.begin() + moves.c_last_used);
    t.tbl_code = std::move(code);
  } else {
    t.tbl_base_code.clear();
    t.tbl_backtrk_code.clear();
    t.tbl_default_code.clear();
  }
  return t;
}

}  // namespace Compact
