// The exported algebra of typed patterns: normalisation to a head, the
// generality and compatibility relations, upper bounds, rebuilding a head
// over argument patterns, and the completion of a constructor set.
//
// Aliases are transparent to every relation. The relations are decided
// structurally on two patterns of one kind; when the kinds differ (an
// or-pattern, a wildcard on the right) generality falls back on the
// usefulness test, which decides it on values. Patterns built here take the
// empty location unless a rule says otherwise.
#include <algorithm>
#include <new>
#include <span>
#include <vector>

#include "typing/types/btype.h"
#include "typing/types/ctype.h"
#include "typing/types/datarepr.h"
#include "typing/match/parmatch.h"
#include "utils/misc.h"

namespace Parmatch {

using T = pattern_tag;

const pattern* wildcard = nullptr;
const pattern* extension_marker = nullptr;
const pattern* zero_pattern = nullptr;

void init() {
  wildcard = build_pattern(pattern_desc{}, Ctype::dummy_type, Env::empty_env);
  pattern_desc v;
  v.tag = T::Tpat_var;
  v.id = Ident::create_fresh("+");
  extension_marker = build_pattern(v, Ctype::dummy_type, Env::empty_env);
  pattern_desc z;
  z.tag = T::Tpat_constant;
  z.constant = Asttypes::constant::of_int(0);
  zero_pattern = build_pattern(z, Ctype::dummy_type, Env::empty_env);
}

// Never destroyed, like the arena's list of chunks: the blocks stay
// reachable for the leak checker, which runs after the static destructors.
Arena::scratch_region& pattern_scratch() {
  static Arena::scratch_region* s = new Arena::scratch_region;
  return *s;
}

const pattern* build_pattern(pattern_desc d, type_expr* ty, Env::env env) {
  Arena::scratch_region& scratch = pattern_scratch();
  void* slot = scratch.is_open()
                   ? scratch.allocate(sizeof(pattern), alignof(pattern),
                                      [](void* p) { static_cast<pattern*>(p)->~pattern(); })
                   : Arena::allocate(sizeof(pattern), alignof(pattern));
  return new (slot) pattern{std::move(d), no_loc(), ty, env};
}

namespace {

const pattern* like(const pattern* p, pattern_desc&& d) { return build_pattern(std::move(d), p->pat_type, p->pat_env); }

bool is_var(const pattern* p) { return p->pat_desc.tag == T::Tpat_any || p->pat_desc.tag == T::Tpat_var; }

const pattern* strip_aliases(const pattern* p) {
  while (p->pat_desc.tag == T::Tpat_alias) p = p->pat_desc.sub;
  return p;
}

}  // namespace

pattern_list wildcards(int n) { return n <= 0 ? pattern_list{} : pattern_list(n, wildcard); }

namespace {

// n wildcards as the sub-patterns of a node, made in the arena like the
// node itself.
Typedtree::node_list<const pattern*> wildcard_args(std::size_t n) {
  Typedtree::node_list<const pattern*> l;
  l.reserve(n);
  for (std::size_t i = 0; i < n; i++) l.push_back(wildcard);
  return l;
}

}  // namespace

bool constants_equal(const Asttypes::constant& a, const Asttypes::constant& b) {
  using K = Asttypes::constant::Tag;
  if (a.tag != b.tag) return false;
  switch (a.tag) {
    case K::Const_char: return a.char_val == b.char_val;
    case K::Const_string:
    case K::Const_float: return a.str_val == b.str_val;
    default: return a.int_val == b.int_val;
  }
}

bool tags_equal(const constructor_tag& a, const constructor_tag& b) {
  if (a.kind != b.kind) return false;
  if (a.kind == constructor_tag_kind::Cstr_exception) return Path::structural_equal(a.path, b.path);
  return a.n == b.n;
}

namespace {

// The description d without its sub-pattern lists, which a rebuilt head
// replaces (a copy would share their elements).
pattern_desc head_shell(const pattern_desc& d) {
  pattern_desc r;
  r.tag = d.tag;
  r.id = d.id;  // the word of id, cstr, row and rtype
  r.sub = d.sub;
  r.sub2 = d.sub2;  // the word of sub2 and row_ref
  if (d.tag == T::Tpat_constant) r.constant = d.constant;  // the place of the lists
  r.label = d.label;
  return r;
}

}  // namespace

const pattern* normalize_pat(const pattern* p) {
  p = strip_aliases(p);
  const pattern_desc& d = p->pat_desc;
  // The description is copied only for the heads rebuilt with wildcards.
  switch (d.tag) {
    case T::Tpat_any:
    case T::Tpat_constant: return p;
    case T::Tpat_var: return like(p, pattern_desc{});
    case T::Tpat_tuple:
    case T::Tpat_array:
    case T::Tpat_construct: {
      pattern_desc r = head_shell(d);
      r.pats = wildcard_args(d.pats.size());
      return like(p, std::move(r));
    }
    case T::Tpat_variant: {
      pattern_desc r = d;
      if (d.sub) r.sub = wildcard;
      return like(p, std::move(r));
    }
    case T::Tpat_record: {
      pattern_desc r = head_shell(d);
      r.fields.reserve(d.fields.size());
      for (const auto& f : d.fields) r.fields.emplace_back(f.first, wildcard);
      return like(p, std::move(r));
    }
    case T::Tpat_or: Misc::fatal_error("Parmatch.normalize_pat");
    case T::Tpat_alias:
    case T::Tpat_rtype: break;
  }
  throw Assert_failure("typing/parmatch", 118, 15);
}

field_list all_record_args(const field_list& fields) {
  if (fields.empty()) Misc::fatal_error("Parmatch.all_record_args");
  const label_array& all = *fields.front().first->lbl_all;
  field_list r;
  r.reserve(all.size());
  for (const label_description* l : all) r.emplace_back(l, wildcard);
  for (const auto& f : fields)
    if (f.first->lbl_pos >= 0 && static_cast<std::size_t>(f.first->lbl_pos) < r.size()) r[f.first->lbl_pos] = f;
  return r;
}

field_list sort_record_fields(field_span fs) {
  field_list r(fs.begin(), fs.end());
  std::stable_sort(r.begin(), r.end(), [](const auto& a, const auto& b) { return a.first->lbl_pos < b.first->lbl_pos; });
  return r;
}

std::pair<pattern_list, pattern_list> align_record_fields(field_span ps, field_span qs) {
  field_list a = sort_record_fields(ps), b = sort_record_fields(qs);
  pattern_list ra, rb;
  std::size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    if (j == b.size() || (i < a.size() && a[i].first->lbl_pos < b[j].first->lbl_pos)) {
      ra.push_back(a[i++].second);
      rb.push_back(wildcard);
    } else if (i == a.size() || b[j].first->lbl_pos < a[i].first->lbl_pos) {
      ra.push_back(wildcard);
      rb.push_back(b[j++].second);
    } else {
      ra.push_back(a[i++].second);
      rb.push_back(b[j++].second);
    }
  }
  return {std::move(ra), std::move(rb)};
}

// ---------------------------------------------------------------------------
// Generality.

namespace {

// Heads whose one-row column never forms a complete signature: against a
// wildcard the usefulness test is then true at once, so it is skipped.
bool never_complete_alone(const pattern* p) {
  const pattern_desc& d = p->pat_desc;
  switch (d.tag) {
    case T::Tpat_constant:
    case T::Tpat_array: return true;
    case T::Tpat_construct:
      return d.cstr->cstr_tag.kind == constructor_tag_kind::Cstr_exception ||
             d.cstr->cstr_consts + d.cstr->cstr_nonconsts > 1;
    default: return false;
  }
}

}  // namespace

bool less_general(const pattern* p, const pattern* q) {
  if (is_var(p)) return true;
  if (p->pat_desc.tag == T::Tpat_alias) return less_general(p->pat_desc.sub, q);
  if (q->pat_desc.tag == T::Tpat_alias) return less_general(p, q->pat_desc.sub);
  const pattern_desc &a = p->pat_desc, &b = q->pat_desc;
  if (a.tag == b.tag) {
    switch (a.tag) {
      case T::Tpat_constant: return constants_equal(a.constant, b.constant);
      case T::Tpat_tuple: return less_general_rows(a.pats, b.pats);
      case T::Tpat_construct: return tags_equal(a.cstr->cstr_tag, b.cstr->cstr_tag) && less_general_rows(a.pats, b.pats);
      case T::Tpat_variant:
        if (a.sub && b.sub) return a.label == b.label && less_general(a.sub, b.sub);
        if (!a.sub && !b.sub) return a.label == b.label;
        return false;
      case T::Tpat_record: {
        auto [ps, qs] = align_record_fields(a.fields, b.fields);
        return less_general_rows(ps, qs);
      }
      case T::Tpat_array: return a.pats.size() == b.pats.size() && less_general_rows(a.pats, b.pats);
      default: break;
    }
  }
  if (is_var(q) && never_complete_alone(p)) return false;
  return !row_is_useful(matrix{{p}}, pattern_list{q});
}

namespace {

// Two heads that differ at once: constructors of one type with different
// tags, or integer constants of different values. Both relations are false
// on them; the test saves a call in the quadratic walks over rows.
inline bool distinct_heads(const pattern* p, const pattern* q) {
  const pattern_desc &a = p->pat_desc, &b = q->pat_desc;
  if (a.tag != b.tag) return false;
  if (a.tag == T::Tpat_construct) {
    const constructor_tag &x = a.cstr->cstr_tag, &y = b.cstr->cstr_tag;
    return x.kind != constructor_tag_kind::Cstr_exception && (x.kind != y.kind || x.n != y.n);
  }
  if (a.tag == T::Tpat_constant && a.constant.tag == Asttypes::constant::Tag::Const_int)
    return b.constant.tag == a.constant.tag && a.constant.int_val != b.constant.int_val;
  return false;
}

}  // namespace

bool less_general_rows(pattern_span ps, pattern_span qs) {
  std::size_t n = std::min(ps.size(), qs.size());
  for (std::size_t i = 0; i < n; ++i) {
    const pattern *p = ps[i], *q = qs[i];
    if (p == q || is_var(p)) continue;  // the common cases, without a call
    if (distinct_heads(p, q) || !less_general(p, q)) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Compatibility.

namespace {

bool compatible_same_kind(const pattern_desc& a, const pattern_desc& b) {
  switch (a.tag) {
    case T::Tpat_constant: return constants_equal(a.constant, b.constant);
    case T::Tpat_tuple: return compatible_rows(a.pats, b.pats);
    case T::Tpat_construct: return tags_equal(a.cstr->cstr_tag, b.cstr->cstr_tag) && compatible_rows(a.pats, b.pats);
    case T::Tpat_variant:
      if (a.sub && b.sub) return a.label == b.label && compatible(a.sub, b.sub);
      if (!a.sub && !b.sub) return a.label == b.label;
      return false;
    case T::Tpat_record: {
      auto [ps, qs] = align_record_fields(a.fields, b.fields);
      return compatible_rows(ps, qs);
    }
    case T::Tpat_array: return a.pats.size() == b.pats.size() && compatible_rows(a.pats, b.pats);
    default: throw Assert_failure("typing/parmatch", 268, 9);
  }
}

}  // namespace

bool compatible(const pattern* p, const pattern* q) {
  // An or-pattern chain on either side is walked along its right spine in a
  // loop, so that a long chain costs no stack.
  for (;;) {
    if (is_var(p)) return true;
    if (p->pat_desc.tag == T::Tpat_alias) { p = p->pat_desc.sub; continue; }
    if (is_var(q)) return true;
    if (q->pat_desc.tag == T::Tpat_alias) { q = q->pat_desc.sub; continue; }
    if (p->pat_desc.tag == T::Tpat_or) {
      if (compatible(p->pat_desc.sub, q)) return true;
      p = p->pat_desc.sub2;
      continue;
    }
    if (p->pat_desc.tag == T::Tpat_rtype) throw Assert_failure("typing/parmatch", 268, 9);
    if (q->pat_desc.tag == T::Tpat_or) {
      if (compatible(p, q->pat_desc.sub)) return true;
      q = q->pat_desc.sub2;
      continue;
    }
    if (p->pat_desc.tag != q->pat_desc.tag) throw Assert_failure("typing/parmatch", 268, 9);
    return compatible_same_kind(p->pat_desc, q->pat_desc);
  }
}

bool compatible_rows(pattern_span ps, pattern_span qs) {
  if (ps.size() != qs.size()) throw Assert_failure("typing/parmatch", 273, 9);
  for (std::size_t i = 0; i < ps.size(); ++i)
    if (distinct_heads(ps[i], qs[i]) || !compatible(ps[i], qs[i])) return false;
  return true;
}

// ---------------------------------------------------------------------------
// Upper bounds. `meet` answers null where there is none: a matching context
// takes the upper bound of each of its rows with a pattern, and most pairs
// have none, so an exception for each would cost more than the rest of the
// work. `upper_bound` raises Empty instead.

namespace {

const pattern* meet_or(const pattern* a1, const pattern* a2, const pattern* b) {
  const pattern* r1 = meet(a1, b);
  if (!r1) return meet(a2, b);
  const pattern* r2 = meet(a2, b);
  if (!r2) return r1;
  pattern_desc d;
  d.tag = T::Tpat_or;
  d.sub = r1;
  d.sub2 = r2;
  return Arena::make<pattern>(pattern{d, b->pat_loc, b->pat_type, b->pat_env});
}

const pattern* meet_records(const pattern* p, const pattern* q) {
  field_list a = sort_record_fields(p->pat_desc.fields), b = sort_record_fields(q->pat_desc.fields);
  field_list r;
  std::size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    if (j == b.size() || (i < a.size() && a[i].first->lbl_pos < b[j].first->lbl_pos)) {
      r.push_back(a[i++]);
    } else if (i == a.size() || b[j].first->lbl_pos < a[i].first->lbl_pos) {
      r.push_back(b[j++]);
    } else {
      const pattern* u = meet(a[i].second, b[j].second);
      if (!u) return nullptr;
      r.emplace_back(a[i].first, u);
      ++i, ++j;
    }
  }
  pattern_desc d = p->pat_desc;
  d.fields = std::move(r);
  return like(p, std::move(d));
}

const pattern* meet_same_kind(const pattern* p, const pattern* q) {
  const pattern_desc &a = p->pat_desc, &b = q->pat_desc;
  if (a.tag != b.tag) return nullptr;
  pattern_desc d = a;
  pattern_list args;
  switch (a.tag) {
    case T::Tpat_constant: return constants_equal(a.constant, b.constant) ? p : nullptr;
    case T::Tpat_construct:
      if (!tags_equal(a.cstr->cstr_tag, b.cstr->cstr_tag)) return nullptr;
      [[fallthrough]];
    case T::Tpat_tuple:
      if (!meet_rows(a.pats, b.pats, args)) return nullptr;
      d.pats = std::move(args);
      return like(p, std::move(d));
    case T::Tpat_variant:
      if (a.label != b.label || (a.sub == nullptr) != (b.sub == nullptr)) return nullptr;
      if (!a.sub) return p;
      d.sub = meet(a.sub, b.sub);
      return d.sub ? like(p, std::move(d)) : nullptr;
    case T::Tpat_record: return meet_records(p, q);
    case T::Tpat_array:
      if (a.pats.size() != b.pats.size() || !meet_rows(a.pats, b.pats, args)) return nullptr;
      d.pats = std::move(args);
      return like(p, std::move(d));
    default: return nullptr;
  }
}

}  // namespace

const pattern* meet(const pattern* p, const pattern* q) {
  p = strip_aliases(p);
  q = strip_aliases(q);
  if (is_var(p)) return q;
  if (is_var(q)) return p;
  if (p->pat_desc.tag == T::Tpat_or) return meet_or(p->pat_desc.sub, p->pat_desc.sub2, q);
  if (q->pat_desc.tag == T::Tpat_or) return meet_or(q->pat_desc.sub, q->pat_desc.sub2, p);
  return meet_same_kind(p, q);
}

bool meet_rows(pattern_span ps, pattern_span qs, pattern_list& out) {
  std::size_t n = std::min(ps.size(), qs.size());
  out.clear();
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const pattern* u = meet(ps[i], qs[i]);
    if (!u) return false;
    out.push_back(u);
  }
  return true;
}

const pattern* upper_bound(const pattern* p, const pattern* q) {
  if (const pattern* u = meet(p, q)) return u;
  throw Empty();
}

pattern_list upper_bound_rows(pattern_span ps, pattern_span qs) {
  pattern_list r;
  if (!meet_rows(ps, qs, r)) throw Empty();
  return r;
}

// ---------------------------------------------------------------------------
// Rebuilding heads.

namespace {

// The first k patterns of r, the arguments of a head.
std::span<const pattern* const> read_args(const pattern_list& r, std::size_t k) {
  if (r.size() < k) Misc::fatal_error("Parmatch.read_args");
  return std::span<const pattern* const>(r.data(), k);
}

pattern_list rebuild(const pattern* q, const pattern_list& r, bool mutable_wildcards) {
  const pattern_desc& d = q->pat_desc;
  pattern_desc n = d;
  std::size_t k = 0;
  switch (d.tag) {
    case T::Tpat_any:
    case T::Tpat_constant: {
      pattern_list out{q};
      out.insert(out.end(), r.begin(), r.end());
      return out;
    }
    case T::Tpat_tuple:
    case T::Tpat_array:
    case T::Tpat_construct:
      k = d.pats.size();
      n.pats = read_args(r, k);
      break;
    case T::Tpat_record: {
      k = d.fields.size();
      std::span<const pattern* const> args = read_args(r, k);
      n.fields = {};  // a fresh list: n shares d's elements
      n.fields.reserve(k);
      for (std::size_t i = 0; i < k; ++i) {
        bool mut = mutable_wildcards && d.fields[i].first->lbl_mut == Asttypes::mutable_flag::Mutable;
        n.fields.emplace_back(d.fields[i].first, mut ? wildcard : args[i]);
      }
      break;
    }
    case T::Tpat_variant:
      if (d.sub) {
        if (r.empty()) throw Assert_failure("typing/parmatch", 345, 9);
        n.sub = r.front();
        k = 1;
      }
      break;
    default: Misc::fatal_error("Parmatch.set_args");
  }
  pattern_list out{like(q, std::move(n))};
  out.insert(out.end(), r.begin() + static_cast<std::ptrdiff_t>(k), r.end());
  return out;
}

}  // namespace

pattern_list set_args(const pattern* q, const pattern_list& r) { return rebuild(q, r, false); }

pattern_list set_args_mutable_wildcards(const pattern* q, const pattern_list& r) { return rebuild(q, r, true); }

const pattern* constructor_pattern(const pattern* p, const constructor_description* c) {
  pattern_desc d;
  d.tag = T::Tpat_construct;
  d.cstr = c;
  d.pats = wildcard_args(c->cstr_arity > 0 ? static_cast<std::size_t>(c->cstr_arity) : 0);
  return Arena::make<pattern>(pattern{d, p->pat_loc, p->pat_type, p->pat_env});
}

std::vector<const constructor_description*> complete_constr(const pattern* p,
                                                            const std::vector<constructor_tag>& tags) {
  if (p->pat_desc.tag != T::Tpat_construct) Misc::fatal_error("Parmatch.complete_constr");
  const constructor_description* c = p->pat_desc.cstr;
  std::vector<const constructor_description*> r;
  for (const constructor_tag& t : missing_tags(c->cstr_consts, c->cstr_nonconsts, tags)) {
    type_list args;
    try {
      args = get_constr(t, p->pat_type, p->pat_env).second;
    } catch (const Datarepr::Constr_not_found&) {
      Misc::fatal_error("Parmatch.complete_constr: constr_not_found");
    }
    auto* n = Arena::make<constructor_description>(*c);
    n->cstr_tag = t;
    n->cstr_arity = static_cast<int>(args.size());
    n->cstr_args = std::move(args);
    r.push_back(n);
  }
  return r;
}

}  // namespace Parmatch
