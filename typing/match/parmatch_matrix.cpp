// Matrices of typed patterns taken apart column by column: the head test and
// argument expansion of one pattern against a head, the discriminating head
// of a column, the specialised and default matrices, the grouping of a column
// by heads, the complete-signature test, and the type look-ups they need.
//
// Wherever a first-column pattern is inspected, aliases are looked through
// and an or-pattern splits its row into one row per alternative, left first
// (for_each_first). The split runs on an explicit stack so that a chain of
// thousands of alternatives costs no native stack.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

#include "typing/types/btype.h"
#include "typing/types/ctype.h"
#include "typing/types/datarepr.h"
#include "typing/match/parmatch.h"
#include "utils/misc.h"

namespace Parmatch {

using T = pattern_tag;

namespace {

bool is_var(const pattern* p) { return p->pat_desc.tag == T::Tpat_any || p->pat_desc.tag == T::Tpat_var; }

pattern_list cons(const pattern_list& front, const pattern_list& row, std::size_t from) {
  pattern_list r;
  r.reserve(front.size() + row.size() - from);
  r.insert(r.end(), front.begin(), front.end());
  r.insert(r.end(), row.begin() + static_cast<std::ptrdiff_t>(from), row.end());
  return r;
}

// Calls f(p) for each alternative p of the row's first pattern (aliases
// removed, or-patterns split left first); stops when f returns false.
// Returns false when stopped.
template <class F>
bool for_each_alternative(const pattern* first, F&& f) {
  // Most first patterns are neither aliases nor or-patterns: no stack.
  while (first->pat_desc.tag == T::Tpat_alias) first = first->pat_desc.sub;
  if (first->pat_desc.tag != T::Tpat_or) return f(first);
  std::vector<const pattern*> stack{first};
  while (!stack.empty()) {
    const pattern* p = stack.back();
    stack.pop_back();
    while (p->pat_desc.tag == T::Tpat_alias) p = p->pat_desc.sub;
    if (p->pat_desc.tag == T::Tpat_or) {
      stack.push_back(p->pat_desc.sub2);
      stack.push_back(p->pat_desc.sub);
      continue;
    }
    if (!f(p)) return false;
  }
  return true;
}

bool floats_equal(const std::string& a, const std::string& b) {
  return std::strtod(a.c_str(), nullptr) == std::strtod(b.c_str(), nullptr);
}

}  // namespace

// ---------------------------------------------------------------------------
// Heads.

bool same_head(const pattern* h, const pattern* p) {
  if (is_var(p)) return true;
  const pattern_desc &a = h->pat_desc, &b = p->pat_desc;
  if (a.tag != b.tag) return false;
  switch (a.tag) {
    case T::Tpat_constant:
      if (a.constant.tag == Asttypes::constant::Tag::Const_float && b.constant.tag == a.constant.tag)
        return floats_equal(a.constant.str_val, b.constant.str_val);
      return constants_equal(a.constant, b.constant);
    case T::Tpat_construct: return tags_equal(a.cstr->cstr_tag, b.cstr->cstr_tag);
    case T::Tpat_variant: return a.label == b.label;
    case T::Tpat_tuple:
    case T::Tpat_record: return true;
    case T::Tpat_array: return a.pats.size() == b.pats.size();
    default: return false;
  }
}

field_list as_record(const pattern* p) {
  if (p->pat_desc.tag == T::Tpat_record) return {p->pat_desc.fields.begin(), p->pat_desc.fields.end()};
  if (p->pat_desc.tag == T::Tpat_any) return {};
  Misc::fatal_error("Parmatch.as_record");
}

namespace {

const pattern* field_at_position(int pos, field_span fs) {
  for (const auto& f : fs)
    if (f.first->lbl_pos == pos) return f.second;
  throw Not_found();
}

pattern_list record_fields_for(const field_list& head, field_span fs) {
  pattern_list r;
  r.reserve(head.size());
  for (const auto& h : head) {
    try {
      r.push_back(field_at_position(h.first->lbl_pos, fs));
    } catch (const Not_found&) {
      r.push_back(wildcard);
    }
  }
  return r;
}

std::size_t arity_of_head(const pattern* h) {
  const pattern_desc& d = h->pat_desc;
  switch (d.tag) {
    case T::Tpat_construct:
    case T::Tpat_tuple:
    case T::Tpat_array: return d.pats.size();
    case T::Tpat_variant: return d.sub ? 1 : 0;
    case T::Tpat_record: return d.fields.size();
    default: return 0;
  }
}

}  // namespace

pattern_list head_arguments(const pattern* h, const pattern* p) {
  while (p->pat_desc.tag == T::Tpat_alias) p = p->pat_desc.sub;
  const pattern_desc& d = p->pat_desc;
  switch (d.tag) {
    case T::Tpat_construct:
    case T::Tpat_tuple:
    case T::Tpat_array: return {d.pats.begin(), d.pats.end()};
    case T::Tpat_variant: return d.sub ? pattern_list{d.sub} : pattern_list{};
    case T::Tpat_record: return record_fields_for(as_record(h), d.fields);
    case T::Tpat_any:
    case T::Tpat_var: return pattern_list(arity_of_head(h), wildcard);
    default: return {};
  }
}

const pattern* sorted_record_pattern(const pattern* p) {
  if (p->pat_desc.tag != T::Tpat_record) return p;
  pattern_desc d = p->pat_desc;
  d.fields = sort_record_fields(d.fields);
  return build_pattern(std::move(d), p->pat_type, p->pat_env);
}

namespace {

// The record head that has a wildcard for every label of acc and of fs.
const pattern* widen_record(const pattern* acc, const pattern* r) {
  field_list fields = as_record(acc);
  field_list added;
  for (const auto& f : r->pat_desc.fields) {
    auto same = [&f](const auto& g) { return g.first->lbl_pos == f.first->lbl_pos; };
    if (std::none_of(fields.begin(), fields.end(), same) && std::none_of(added.begin(), added.end(), same))
      added.emplace_back(f.first, wildcard);
  }
  added.insert(added.end(), fields.begin(), fields.end());
  pattern_desc d;
  d.tag = T::Tpat_record;
  d.fields = std::move(added);
  return build_pattern(std::move(d), r->pat_type, r->pat_env);
}

}  // namespace

const pattern* column_head(const pattern* q, const matrix& pss) {
  const pattern* acc = normalize_pat(q);
  if (acc->pat_desc.tag != T::Tpat_any && acc->pat_desc.tag != T::Tpat_record) return acc;
  for (const pattern_list& ps : pss) {
    if (ps.empty()) break;
    bool go_on = for_each_alternative(ps.front(), [&acc](const pattern* p) {
      switch (p->pat_desc.tag) {
        case T::Tpat_any:
        case T::Tpat_var: return true;
        case T::Tpat_tuple: acc = normalize_pat(p); return false;
        case T::Tpat_record: acc = widen_record(acc, p); return true;
        default: return false;
      }
    });
    if (!go_on) break;
  }
  return sorted_record_pattern(acc);
}

// ---------------------------------------------------------------------------
// Specialised and default matrices.

matrix specialize_matrix(const pattern* h, const matrix& pss) {
  matrix r;
  for (const pattern_list& ps : pss) {
    if (ps.empty()) break;
    for_each_alternative(ps.front(), [&](const pattern* p) {
      if (same_head(h, p)) r.push_back(cons(head_arguments(h, p), ps, 1));
      return true;
    });
  }
  return r;
}

matrix default_matrix(const matrix& pss) {
  matrix r;
  for (const pattern_list& ps : pss) {
    if (ps.empty()) continue;
    for_each_alternative(ps.front(), [&](const pattern* p) {
      if (is_var(p)) r.emplace_back(ps.begin() + 1, ps.end());
      return true;
    });
  }
  return r;
}

namespace {

// Heads are found through an index keyed by what same_head compares:
// constructor tags, constants (floats by value; a not-a-number is never
// equal), variant labels and array lengths. Exception constructors, whose
// tags are paths, are found by a walk over the groups.
bool head_key(const pattern* p, std::string& key) {
  const pattern_desc& d = p->pat_desc;
  key.clear();
  switch (d.tag) {
    case T::Tpat_construct: {
      const constructor_tag& t = d.cstr->cstr_tag;
      if (t.kind == constructor_tag_kind::Cstr_exception) return false;
      key = (t.kind == constructor_tag_kind::Cstr_block ? "B" : "C") + std::to_string(t.n);
      return true;
    }
    case T::Tpat_constant: {
      const Asttypes::constant& c = d.constant;
      key = "K" + std::to_string(static_cast<int>(c.tag)) + ":";
      switch (c.tag) {
        case Asttypes::constant::Tag::Const_char: key += c.char_val; return true;
        case Asttypes::constant::Tag::Const_string: key += c.str_val; return true;
        case Asttypes::constant::Tag::Const_float: {
          double x = std::strtod(c.str_val.c_str(), nullptr);
          if (std::isnan(x)) return false;
          if (x == 0.0) x = 0.0;  // one key for 0.0 and -0.0, which are equal
          char buf[32];
          std::snprintf(buf, sizeof buf, "%a", x);
          key += buf;
          return true;
        }
        default: key += std::to_string(c.int_val); return true;
      }
    }
    case T::Tpat_variant: key = "V" + d.label; return true;
    case T::Tpat_array: key = "A" + std::to_string(d.pats.size()); return true;
    default: return false;
  }
}

// The distinct heads of a column, in order of appearance.
struct grouping {
  std::vector<const pattern*> heads;
  std::unordered_map<std::string, std::size_t> index;
  std::string key;

  // Below this many heads a walk with same_head finds a head sooner than
  // the key is built; the index is filled when the heads reach it.
  static constexpr std::size_t indexed_from = 8;
  // Most columns have a few heads: room for them at once.
  static constexpr std::size_t first_room = 4;

  std::size_t find(const pattern* p) {
    if (heads.size() < indexed_from) {
      for (std::size_t i = 0; i < heads.size(); ++i)
        if (same_head(heads[i], p)) return i;
      return heads.size();
    }
    if (head_key(p, key)) {
      auto it = index.find(key);
      return it != index.end() ? it->second : heads.size();
    }
    for (std::size_t i = 0; i < heads.size(); ++i)
      if (same_head(heads[i], p)) return i;
    return heads.size();
  }
  void add(const pattern* h) {
    if (heads.empty()) heads.reserve(first_room);
    if (heads.size() + 1 == indexed_from) {
      for (std::size_t i = 0; i < heads.size(); ++i)
        if (head_key(heads[i], key)) index.emplace(key, i);
    }
    if (heads.size() + 1 >= indexed_from && head_key(h, key)) index.emplace(key, heads.size());
    heads.push_back(h);
  }
};

// The heads of a column with the rows of each: those of the head itself
// and those of the variables, which join every group.
struct row_grouping {
  grouping g;
  std::vector<matrix> own, wild;

  void add(const pattern* h) {
    if (own.empty()) {
      own.reserve(grouping::first_room);
      wild.reserve(grouping::first_room);
    }
    g.add(h);
    own.emplace_back();
    wild.emplace_back();
  }
};

}  // namespace

const pattern* first_head_of_column(const matrix& pss) {
  const pattern* h = nullptr;
  for (const pattern_list& ps : pss) {
    if (ps.empty()) break;
    if (!for_each_alternative(ps.front(), [&h](const pattern* p) {
          if (!is_var(p)) h = p;
          return h == nullptr;
        }))
      break;
  }
  return h;
}

pattern_list heads_of_column(const pattern* h0, const matrix& pss) {
  grouping g;
  if (h0->pat_desc.tag == T::Tpat_tuple || h0->pat_desc.tag == T::Tpat_record) g.add(h0);
  for (const pattern_list& ps : pss) {
    if (ps.empty()) break;
    for_each_alternative(ps.front(), [&](const pattern* p) {
      if (!is_var(p) && g.find(p) == g.heads.size()) g.add(normalize_pat(p));
      return true;
    });
  }
  return std::move(g.heads);
}

std::vector<group> split_by_heads(const pattern* h0, const matrix& pss) {
  row_grouping rg;
  const std::vector<const pattern*>& heads = rg.g.heads;
  if (h0->pat_desc.tag == T::Tpat_tuple || h0->pat_desc.tag == T::Tpat_record) rg.add(h0);
  for (const pattern_list& ps : pss) {
    if (ps.empty()) break;
    for_each_alternative(ps.front(), [&](const pattern* p) {
      if (is_var(p)) return true;
      std::size_t i = rg.g.find(p);
      if (i == heads.size()) rg.add(normalize_pat(p));
      rg.own[i].push_back(cons(head_arguments(heads[i], p), ps, 1));
      return true;
    });
  }
  for (const pattern_list& ps : pss) {
    if (ps.empty()) continue;
    for_each_alternative(ps.front(), [&](const pattern* p) {
      if (!is_var(p)) return true;
      for (std::size_t i = 0; i < heads.size(); ++i) rg.wild[i].push_back(cons(head_arguments(heads[i], p), ps, 1));
      return true;
    });
  }
  std::vector<group> r;
  r.reserve(heads.size());
  for (std::size_t i = 0; i < heads.size(); ++i) {
    matrix m;
    m.reserve(rg.own[i].size() + rg.wild[i].size());
    for (auto it = rg.wild[i].rbegin(); it != rg.wild[i].rend(); ++it) m.push_back(std::move(*it));
    for (auto it = rg.own[i].rbegin(); it != rg.own[i].rend(); ++it) m.push_back(std::move(*it));
    r.emplace_back(heads[i], std::move(m));
  }
  return r;
}

// ---------------------------------------------------------------------------
// Complete signatures.

namespace {

// The labels are the heads' own kept texts, not copies.
bool has_label(const std::vector<std::string_view>& labels, const std::string& l) {
  return std::find(labels.begin(), labels.end(), l) != labels.end();
}

// The row of a variant pattern's type as the type holds it: the first of
// a chain of rows linked through their row_more, whose fields together are
// those of the representative row and whose last row has its flags.
const row_desc* row_in_type(const pattern* p) {
  type_expr* t = Btype::representative(Ctype::expand_head_abbrevs(p->pat_env, p->pat_type));
  if (t->desc->tag() != desc_tag::Tvariant) throw Assert_failure("typing/parmatch", 503, 9);
  return t->desc->row();
}

const row_desc* next_in_chain(const row_desc* r) {
  type_expr* m = Btype::representative(r->row_more);
  return m->desc->tag() == desc_tag::Tvariant ? m->desc->row() : nullptr;
}

const row_desc* last_in_chain(const row_desc* r) {
  while (const row_desc* next = next_in_chain(r)) r = next;
  return r;
}

// Every field of the chain, in the representative row's order, satisfies
// pred; the chain is read in place, where Btype::row_representative would
// build the merged row.
template <class Pred>
bool all_fields_of_chain(const row_desc* r, Pred&& pred) {
  for (; r; r = next_in_chain(r))
    if (!std::all_of(r->row_fields.begin(), r->row_fields.end(), pred)) return false;
  return true;
}

bool full_variant_match(bool closing, const pattern_list& heads) {
  std::vector<std::string_view> labels;
  labels.reserve(heads.size());
  for (const pattern* h : heads) {
    if (h->pat_desc.tag != T::Tpat_variant) throw Assert_failure("typing/parmatch", 522, 11);
    labels.push_back(h->pat_desc.label);
  }
  const row_desc* chain = row_in_type(heads.front());
  const row_desc* last = last_in_chain(chain);
  if (closing && !last->row_fixed) {
    return all_fields_of_chain(chain, [&](const auto& lf) {
      const row_field* f = Btype::row_field_representative(lf.second);
      return f->tag == row_field_tag::Rabsent || (f->tag == row_field_tag::Reither && !f->matching) ||
             has_label(labels, lf.first);
    });
  }
  return last->row_closed && all_fields_of_chain(chain, [&](const auto& lf) {
           return Btype::row_field_representative(lf.second)->tag == row_field_tag::Rabsent ||
                  has_label(labels, lf.first);
         });
}

}  // namespace

bool full_match(bool closing, const std::vector<group>& groups) {
  pattern_list heads;
  heads.reserve(groups.size());
  for (const group& g : groups) heads.push_back(g.first);
  return full_match_heads(closing, heads);
}

bool full_match_heads(bool closing, const pattern_list& groups) {
  if (groups.empty()) Misc::fatal_error("Parmatch.full_match");
  const pattern_desc& d = groups.front()->pat_desc;
  switch (d.tag) {
    case T::Tpat_constant: return d.constant.tag == Asttypes::constant::Tag::Const_char && groups.size() == 256;
    case T::Tpat_tuple:
    case T::Tpat_record: return true;
    case T::Tpat_array: return false;
    case T::Tpat_construct:
      if (d.cstr->cstr_tag.kind == constructor_tag_kind::Cstr_exception) return false;
      return static_cast<int>(groups.size()) == d.cstr->cstr_consts + d.cstr->cstr_nonconsts;
    case T::Tpat_variant: return full_variant_match(closing, groups);
    default: Misc::fatal_error("Parmatch.full_match");
  }
}

bool column_of_extension(const Path::t* ext, const std::vector<group>& groups) {
  if (!ext || groups.empty()) return false;
  const pattern* p = groups.front().first;
  if (p->pat_desc.tag != T::Tpat_construct) return false;
  if (p->pat_desc.cstr->cstr_tag.kind == constructor_tag_kind::Cstr_exception) return false;
  return Path::equal(get_type_path(p->pat_type, p->pat_env), ext);
}

std::vector<constructor_tag> missing_tags(int nconsts, int nblocks, const std::vector<constructor_tag>& tags) {
  std::vector<bool> consts(std::max(nconsts, 0)), blocks(std::max(nblocks, 0));
  for (const constructor_tag& t : tags) {
    if (t.kind == constructor_tag_kind::Cstr_exception) throw Assert_failure("typing/parmatch", 599, 8);
    std::vector<bool>& table = t.kind == constructor_tag_kind::Cstr_constant ? consts : blocks;
    if (t.n < 0 || static_cast<std::size_t>(t.n) >= table.size()) throw std::out_of_range("index out of bounds");
    table[t.n] = true;
  }
  std::vector<constructor_tag> r;
  for (int i = static_cast<int>(blocks.size()) - 1; i >= 0; --i)
    if (!blocks[i]) r.push_back({constructor_tag_kind::Cstr_block, i, nullptr});
  for (int i = static_cast<int>(consts.size()) - 1; i >= 0; --i)
    if (!consts[i]) r.push_back({constructor_tag_kind::Cstr_constant, i, nullptr});
  return r;
}

matrix weaken_rows(const matrix& pss) {
  matrix r;
  for (const pattern_list& ps : pss) {
    if (ps.empty()) {
      r.push_back(ps);
      continue;
    }
    for_each_alternative(ps.front(), [&](const pattern* p) {
      pattern_list row = ps;
      row.front() = p;
      if (!is_var(p)) row.back() = zero_pattern;
      r.push_back(std::move(row));
      return true;
    });
  }
  return r;
}

// ---------------------------------------------------------------------------
// Variant rows and type look-ups.

const row_desc* variant_row_of_pattern(const pattern* p) { return Btype::row_representative(row_in_type(p)); }

bool tag_is_absent(const std::string& label, const row_desc* const* row_ref) {
  if (!row_ref || !*row_ref) return false;
  return Btype::row_field_of_label(label, *row_ref)->tag == row_field_tag::Rabsent;
}

bool variant_pattern_is_absent(const pattern* p) {
  return p->pat_desc.tag == T::Tpat_variant && tag_is_absent(p->pat_desc.label, p->pat_desc.row_ref);
}

const Path::t* get_type_path(type_expr* ty, Env::env env) {
  type_expr* t = Btype::representative(Ctype::expand_head_abbrevs(env, ty));
  if (t->desc->tag() != desc_tag::Tconstr) Misc::fatal_error("Parmatch.get_type_path");
  return t->desc->path();
}

const type_declaration* get_type_descr(type_expr* ty, Env::env env) {
  type_expr* t = Btype::representative(ty);
  if (t->desc->tag() != desc_tag::Tconstr) Misc::fatal_error("Parmatch.get_type_descr");
  return Env::find_type_by_path(t->desc->path(), env);
}

namespace {

// The declaration of ty's head with the wanted kind, looking through
// abbreviations one expansion at a time.
const type_declaration* declaration_of_kind(type_expr* ty, Env::env env, type_kind_tag kind, const char* who) {
  for (;;) {
    const type_declaration* d = get_type_descr(ty, env);
    if (d->type_kind.tag == kind) return d;
    if (!d->type_manifest) Misc::fatal_error(who);
    try {
      ty = Ctype::expand_abbreviation_once_or_fail(env, ty);
    } catch (const Ctype::Cannot_expand&) {
      Misc::fatal_error(who);
    }
  }
}

}  // namespace

const constructor_decl& get_constr(const constructor_tag& tag, type_expr* ty, Env::env env) {
  const type_declaration* d = declaration_of_kind(ty, env, type_kind_tag::Type_variant, "Parmatch.get_constr");
  return Datarepr::constructor_of_tag(tag, d->type_kind.constructors);
}

const std::vector<label_decl>& get_record_labels(type_expr* ty, Env::env env) {
  const type_declaration* d = declaration_of_kind(ty, env, type_kind_tag::Type_record, "Parmatch.get_record_labels");
  return d->type_kind.labels;
}

}  // namespace Parmatch
