// The analyses of a matching: exhaustiveness with a counter-example, the
// fragile check, unused cases and or-pattern alternatives, and the variant
// pressure that closes polymorphic-variant rows.
//
// The matrix of a matching is first reduced to its most general unguarded
// rows. Exhaustiveness walks the groups of the first column only when they
// form a complete signature (and then stops at the first group that leaves a
// value unmatched); otherwise one search on the default matrix decides, and
// the head of the counter-example names the missing constructors. The
// unused-case check tests each case against the earlier unguarded cases
// compatible with it; or-patterns of the case are set aside and expanded only
// once every other column is handled, so that each alternative is judged
// against the rows and the alternatives before it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <optional>
#include <unordered_map>

#include "typing/types/btype.h"
#include "typing/types/ctype.h"
#include "typing/match/parmatch.h"
#include "typing/types/predef.h"
#include "utils/format.h"
#include "utils/misc.h"
#include "utils/printf.h"
#include "utils/warnings.h"

namespace Parmatch {

using T = pattern_tag;
using W = Warnings::t::kind;

namespace {

bool is_var(const pattern* p) { return p->pat_desc.tag == T::Tpat_any || p->pat_desc.tag == T::Tpat_var; }

const pattern* strip_aliases(const pattern* p) {
  while (p->pat_desc.tag == T::Tpat_alias) p = p->pat_desc.sub;
  return p;
}

pattern_list rest_of(const pattern_list& qs) { return pattern_list(qs.begin() + 1, qs.end()); }

pattern_list prepend(const pattern_list& front, const pattern_list& rest) {
  pattern_list r = front;
  r.insert(r.end(), rest.begin(), rest.end());
  return r;
}

// ---------------------------------------------------------------------------
// Inhabitation.

bool inhabited(const pattern* p);

bool all_inhabited(pattern_span ps) {
  for (const pattern* p : ps)
    if (!inhabited(p)) return false;
  return true;
}

bool inhabited(const pattern* p) {
  const pattern_desc& d = p->pat_desc;
  switch (d.tag) {
    case T::Tpat_any:
    case T::Tpat_var:
    case T::Tpat_constant: return true;
    case T::Tpat_variant:
      if (tag_is_absent(d.label, d.row_ref)) return false;
      return !d.sub || inhabited(d.sub);
    case T::Tpat_alias: return inhabited(d.sub);
    case T::Tpat_or: return inhabited(d.sub) || inhabited(d.sub2);
    case T::Tpat_construct:
    case T::Tpat_tuple:
    case T::Tpat_array: return all_inhabited(d.pats);
    case T::Tpat_record:
      for (const auto& f : d.fields)
        if (!inhabited(f.second)) return false;
      return true;
    case T::Tpat_rtype: break;
  }
  throw Assert_failure("typing/parmatch", 712, 10);
}

}  // namespace

bool case_has_guard(const pattern*, const expression* action) {
  return action && action->exp_desc.tag == expression_tag::Texp_when;
}

// ---------------------------------------------------------------------------
// Usefulness.

namespace {

bool never_complete_head(const pattern* h) {
  const pattern_desc& d = h->pat_desc;
  if (d.tag == T::Tpat_constant) return d.constant.tag != Asttypes::constant::Tag::Const_char;
  if (d.tag == T::Tpat_array) return true;
  return d.tag == T::Tpat_construct && d.cstr->cstr_tag.kind == constructor_tag_kind::Cstr_exception;
}

}  // namespace

bool row_is_useful(const matrix& pss, const pattern_list& qs) {
  if (pss.empty()) return all_inhabited(qs);
  if (qs.empty()) return false;
  const pattern* q = qs.front();
  const pattern_desc& d = q->pat_desc;
  switch (d.tag) {
    case T::Tpat_or:
      return row_is_useful(pss, prepend({d.sub}, rest_of(qs))) || row_is_useful(pss, prepend({d.sub2}, rest_of(qs)));
    case T::Tpat_alias: return row_is_useful(pss, prepend({d.sub}, rest_of(qs)));
    case T::Tpat_any:
    case T::Tpat_var: {
      // The signature's completeness is decided by its first head: a column
      // of constants (characters apart), arrays or exceptions never is, and
      // then the grouping is not needed.
      const pattern* h = first_head_of_column(pss);
      if (!h || never_complete_head(h)) return row_is_useful(default_matrix(pss), rest_of(qs));
      const pattern* q0 = column_head(wildcard, pss);
      pattern_list heads = heads_of_column(q0, pss);
      if (heads.empty() || !full_match_heads(false, heads)) return row_is_useful(default_matrix(pss), rest_of(qs));
      for (const group& g : split_by_heads(q0, pss)) {
        if (variant_pattern_is_absent(g.first)) continue;
        if (row_is_useful(g.second, prepend(head_arguments(g.first, wildcard), rest_of(qs)))) return true;
      }
      return false;
    }
    default:
      if (variant_pattern_is_absent(q)) return false;
      const pattern* q0 = column_head(q, pss);
      return row_is_useful(specialize_matrix(q0, pss), prepend(head_arguments(q0, q), rest_of(qs)));
  }
}

// ---------------------------------------------------------------------------
// Counter-examples.

namespace {

const pattern* make(pattern_desc d, const pattern* like) { return build_pattern(std::move(d), like->pat_type, like->pat_env); }

const pattern* constant_pattern(Asttypes::constant c, const pattern* like) {
  pattern_desc d;
  d.tag = T::Tpat_constant;
  d.constant = std::move(c);
  return make(std::move(d), like);
}

bool constant_met(const std::vector<group>& groups, const Asttypes::constant& c) {
  for (const group& g : groups)
    if (constants_equal(g.first->pat_desc.constant, c)) return true;
  return false;
}

const pattern* missing_char(const std::vector<group>& groups, const pattern* p) {
  std::vector<int> order;
  for (int c = 'a'; c <= 'z'; ++c) order.push_back(c);
  for (int c = 'A'; c <= 'Z'; ++c) order.push_back(c);
  for (int c = '0'; c <= '9'; ++c) order.push_back(c);
  for (int c = ' '; c <= '~'; ++c) order.push_back(c);
  for (int c = 0; c <= 255; ++c) order.push_back(c);
  for (int c : order) {
    Asttypes::constant k = Asttypes::constant::of_char(static_cast<char>(c));
    if (!constant_met(groups, k)) return constant_pattern(k, p);
  }
  return wildcard;
}

const pattern* missing_constant(const std::vector<group>& groups, const pattern* p) {
  using K = Asttypes::constant::Tag;
  const Asttypes::constant& c0 = p->pat_desc.constant;
  switch (c0.tag) {
    case K::Const_char: return missing_char(groups, p);
    case K::Const_string: {
      for (std::size_t n = 0;; ++n) {
        bool met = false;
        for (const group& g : groups) met = met || g.first->pat_desc.constant.str_val.size() == n;
        if (!met) return constant_pattern(Asttypes::constant::of_string(std::string(n, '*')), p);
      }
    }
    case K::Const_float: {
      for (double x = 0.0;; x += 1.0) {
        bool met = false;
        for (const group& g : groups) met = met || std::strtod(g.first->pat_desc.constant.str_val.c_str(), nullptr) == x;
        if (!met) return constant_pattern(Asttypes::constant::of_float(Printf::detail::string_of_float(x)), p);
      }
    }
    default: {
      Asttypes::constant k = c0;
      for (int64_t i = 0;; ++i) {
        k.int_val = i;
        if (!constant_met(groups, k)) return constant_pattern(k, p);
      }
    }
  }
}

const pattern* missing_array(const std::vector<group>& groups, const pattern* p) {
  for (std::size_t n = 0;; ++n) {
    bool met = false;
    for (const group& g : groups) met = met || g.first->pat_desc.pats.size() == n;
    if (met) continue;
    pattern_desc d;
    d.tag = T::Tpat_array;
    d.pats = wildcards(static_cast<int>(n));
    return make(std::move(d), p);
  }
}

const pattern* missing_exception(const pattern* p) {
  auto* c = Arena::make<constructor_description>(*p->pat_desc.cstr);
  c->cstr_tag = {constructor_tag_kind::Cstr_exception, 0, Path::Pident(Ident::create_fresh("*exception*"))};
  pattern_desc d;
  d.tag = T::Tpat_construct;
  d.cstr = c;
  return build_pattern(std::move(d), Ctype::dummy_type, Env::empty_env);
}

const pattern* or_pattern(const pattern* a, const pattern* b, const pattern* like, bool keep_loc) {
  pattern_desc d;
  d.tag = T::Tpat_or;
  d.sub = a;
  d.sub2 = b;
  return Arena::make<pattern>(pattern{d, keep_loc ? like->pat_loc : no_loc(), like->pat_type, like->pat_env});
}

// The right-nested or-pattern of ps, the first leftmost.
const pattern* or_of(const pattern_list& ps, const pattern* like, bool keep_loc) {
  if (ps.empty()) throw Empty();
  const pattern* r = ps.back();
  for (std::size_t i = ps.size() - 1; i-- > 0;) r = or_pattern(ps[i], r, like, keep_loc);
  return r;
}

const pattern* missing_constructors(const Path::t* ext, const std::vector<group>& groups, const pattern* p) {
  if (p->pat_desc.cstr->cstr_tag.kind == constructor_tag_kind::Cstr_exception) return missing_exception(p);
  if (ext && Path::equal(ext, get_type_path(p->pat_type, p->pat_env))) return extension_marker;
  std::vector<constructor_tag> tags;
  for (const group& g : groups) tags.push_back(g.first->pat_desc.cstr->cstr_tag);
  pattern_list ps;
  for (const constructor_description* c : complete_constr(p, tags)) ps.push_back(constructor_pattern(p, c));
  return or_of(ps, p, true);
}

const pattern* missing_variants(const std::vector<group>& groups, const pattern* p) {
  std::vector<std::string> tags;
  for (const group& g : groups) tags.push_back(g.first->pat_desc.label);
  const row_desc* row = variant_row_of_pattern(p);
  pattern_list ps;
  for (const auto& [label, f0] : row->row_fields) {
    if (std::find(tags.begin(), tags.end(), label) != tags.end()) continue;
    const row_field* f = Btype::row_field_representative(f0);
    if (f->tag == row_field_tag::Rabsent) continue;
    bool with_arg = f->tag == row_field_tag::Reither ? !f->constant : f->arg != nullptr;
    pattern_desc d;
    d.tag = T::Tpat_variant;
    d.label = label;
    d.row_ref = p->pat_desc.row_ref;
    if (with_arg) d.sub = wildcard;
    ps.push_back(make(std::move(d), p));
  }
  if (ps.empty()) {
    pattern_desc d;
    d.tag = T::Tpat_variant;
    d.label = "AnyExtraTag";
    d.row_ref = p->pat_desc.row_ref;
    return make(std::move(d), p);
  }
  return or_of(ps, p, false);
}

}  // namespace

const pattern* missing_value_pattern(const Path::t* ext, const std::vector<group>& groups) {
  if (groups.empty()) return wildcard;
  const pattern* p = groups.front().first;
  switch (p->pat_desc.tag) {
    case T::Tpat_constant: return missing_constant(groups, p);
    case T::Tpat_array: return missing_array(groups, p);
    case T::Tpat_construct: return missing_constructors(ext, groups, p);
    case T::Tpat_variant: return missing_variants(groups, p);
    default: return wildcard;
  }
}

result exhaust(const Path::t* ext, const matrix& pss, int n) {
  if (pss.empty()) return {result::tag::Rsome, wildcards(n)};
  if (pss.front().empty()) return {};
  const pattern* q0 = column_head(wildcard, pss);
  pattern_list heads = heads_of_column(q0, pss);
  if (heads.empty()) {
    result r = exhaust(ext, default_matrix(pss), n - 1);
    if (r.t == result::tag::Rsome) r.v.insert(r.v.begin(), q0);
    return r;
  }
  std::vector<group> groups;
  for (const pattern* h : heads) groups.emplace_back(h, matrix{});  // heads alone, for the tests below
  if (full_match_heads(false, heads) && !column_of_extension(ext, groups)) {
    for (const group& g : split_by_heads(q0, pss)) {
      if (variant_pattern_is_absent(g.first)) continue;
      int k = static_cast<int>(head_arguments(g.first, wildcard).size());
      result r = exhaust(ext, g.second, k + n - 1);
      if (r.t == result::tag::Rsome) return {result::tag::Rsome, set_args(g.first, r.v)};
    }
    return {};
  }
  result r = exhaust(ext, default_matrix(pss), n - 1);
  if (r.t == result::tag::Rnone) return r;
  try {
    r.v.insert(r.v.begin(), missing_value_pattern(ext, groups));
  } catch (const Empty&) {
    Misc::fatal_error("Parmatch.exhaust");
  }
  return r;
}

// ---------------------------------------------------------------------------
// Exhaustiveness of a matching.

namespace {

struct case_row {
  pattern_list ps;
  Location::t loc;
};

std::optional<Location::t> first_matching_case(const std::vector<case_row>& rows, const pattern_list& vec);

// The rows whose first pattern has q0's head, with its arguments in front.
std::vector<case_row> specialize_rows(const pattern* q0, const std::vector<case_row>& rows) {
  std::vector<case_row> r;
  for (const case_row& row : rows) {
    if (row.ps.empty()) break;
    std::vector<const pattern*> stack{row.ps.front()};
    while (!stack.empty()) {
      const pattern* p = strip_aliases(stack.back());
      stack.pop_back();
      if (p->pat_desc.tag == T::Tpat_or) {
        stack.push_back(p->pat_desc.sub2);
        stack.push_back(p->pat_desc.sub);
        continue;
      }
      if (same_head(q0, p)) r.push_back({prepend(head_arguments(q0, p), rest_of(row.ps)), row.loc});
    }
  }
  return r;
}

std::optional<Location::t> first_matching_case(const std::vector<case_row>& rows, const pattern_list& vec) {
  if (vec.empty()) {
    if (!rows.empty() && rows.front().ps.empty()) return rows.front().loc;
    return std::nullopt;
  }
  const pattern* q = vec.front();
  if (q->pat_desc.tag == T::Tpat_or) {
    if (auto l = first_matching_case(rows, prepend({q->pat_desc.sub}, rest_of(vec)))) return l;
    return first_matching_case(rows, prepend({q->pat_desc.sub2}, rest_of(vec)));
  }
  if (q->pat_desc.tag == T::Tpat_any) {
    std::vector<case_row> r;
    for (const case_row& row : rows) {
      if (row.ps.empty()) break;
      r.push_back({rest_of(row.ps), row.loc});
    }
    return first_matching_case(r, rest_of(vec));
  }
  const pattern* q0 = normalize_pat(q);
  return first_matching_case(specialize_rows(q0, rows), prepend(head_arguments(q0, q), rest_of(vec)));
}

bool guarded_case_may_match(const pattern* v, const case_list& cases) {
  std::vector<case_row> rows;
  bool guarded = false;
  for (const auto& [p, action] : cases) {
    rows.push_back({{p}, p->pat_loc});
    guarded = guarded || case_has_guard(p, action);
  }
  if (!guarded) return false;
  return first_matching_case(rows, {v}).has_value();
}

bool extendable_type(const Path::t* p) {
  return !Path::equal(p, Predef::bool_path) && !Path::equal(p, Predef::list_path) && !Path::equal(p, Predef::option_path);
}

void collect_variant_types(const pattern* p, std::vector<const Path::t*>& acc) {
  std::vector<const pattern*> stack{p};
  while (!stack.empty()) {
    const pattern* q = stack.back();
    stack.pop_back();
    const pattern_desc& d = q->pat_desc;
    if (d.tag == T::Tpat_rtype) throw Assert_failure("typing/parmatch", 1573, 10);
    if (d.tag == T::Tpat_construct && d.cstr->cstr_tag.kind != constructor_tag_kind::Cstr_exception) {
      const Path::t* path = get_type_path(q->pat_type, q->pat_env);
      bool known = std::any_of(acc.begin(), acc.end(), [path](const Path::t* a) { return Path::equal(a, path); });
      if (extendable_type(path) && !known) acc.push_back(path);
    }
    // Depth first, left to right: push the sub-patterns in reverse.
    pattern_list subs;
    iter_subpatterns([&subs](const pattern* s) { subs.push_back(s); }, d);
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) stack.push_back(*it);
  }
}

void fragility_check(const Location::t& loc, const case_list& cases, const matrix& pss) {
  std::vector<const Path::t*> paths;
  for (const auto& c : cases) collect_variant_types(c.first, paths);
  if (paths.empty() || pss.empty()) return;
  for (const Path::t* t : paths)
    if (exhaust(t, pss, static_cast<int>(pss.front().size())).t == result::tag::Rnone)
      Location::prerr_warning(loc, Warnings::t(W::Fragile_match, Path::to_string(t)));
}

std::string example_text(const pattern* v, const case_list& cases) {
  try {
    std::string buf;
    buf.reserve(16);
    {
      auto ppf = Format::formatter_of_buffer(buf);
      print_pattern(*ppf, v);
    }
    if (guarded_case_may_match(v, cases)) buf += "\n(However, some guarded clause may match this value.)";
    return buf;
  } catch (...) {
    return "";
  }
}

}  // namespace

namespace {

// Single-column rows indexed by the head of their pattern, for the walks
// that compare every row with every other (the minimal rows of a matching,
// the earlier rows of each case). A row whose pattern, under its aliases,
// is a constructor of an ordinary type or an integer constant has a key;
// two keyed rows of different keys are neither compatible nor less general
// one than the other, so a keyed row is only compared with the rows of its
// key and the rows without one. A column that would mix constructors and
// integers (not well typed) is given no keys at all.
std::optional<std::uint64_t> head_key(const pattern_list& r) {
  if (r.empty()) return std::nullopt;
  const pattern_desc& d = strip_aliases(r.front())->pat_desc;
  if (d.tag == T::Tpat_construct && d.cstr->cstr_tag.kind != constructor_tag_kind::Cstr_exception)
    return (std::uint64_t{1} << 40) | (std::uint64_t{d.cstr->cstr_tag.kind == constructor_tag_kind::Cstr_block} << 32) |
           static_cast<std::uint32_t>(d.cstr->cstr_tag.n);
  if (d.tag == T::Tpat_constant && d.constant.tag == Asttypes::constant::Tag::Const_int)
    return (std::uint64_t{2} << 40) | static_cast<std::uint32_t>(d.constant.int_val);
  return std::nullopt;
}

struct head_index {
  std::vector<std::optional<std::uint64_t>> keys;  // per row
  std::unordered_map<std::uint64_t, std::vector<std::size_t>> buckets;  // rows of a key, ascending
  std::vector<std::size_t> open;  // rows without a key, ascending
  std::vector<std::size_t> all;   // every row, ascending
  std::uint64_t kind = 0;         // the class of the keys met (bits 40 up)
  bool mixed = false;

  // Most matchings have a handful of cases: below this many rows the rows
  // are scanned in full and the buckets (a hash table and a vector per
  // key, more work to build than the scan saves) are not built.
  static constexpr std::size_t indexed_from = 16;

  void add(std::size_t i, std::optional<std::uint64_t> k) {
    if (all.empty()) {
      // Room for the unindexed rows at once, not a reallocation per doubling.
      keys.reserve(indexed_from);
      all.reserve(indexed_from);
    }
    if (keys.size() <= i) keys.resize(i + 1);
    keys[i] = k;
    all.push_back(i);
    if (k) {
      std::uint64_t c = *k >> 40;
      if (kind != 0 && kind != c) mixed = true;
      kind = c;
    }
    if (all.size() < indexed_from) return;
    if (all.size() == indexed_from) {
      for (std::size_t j : all) file(j, keys[j]);
      return;
    }
    file(i, k);
  }
  void file(std::size_t i, const std::optional<std::uint64_t>& k) {
    if (k)
      buckets[*k].push_back(i);
    else
      open.push_back(i);
  }
  // Calls f on the rows that may relate to row i's key K (none: every row),
  // until f answers true; answers whether one did.
  template <class F>
  bool any(const std::optional<std::uint64_t>& k, F&& f) const {
    if (!k || mixed || all.size() < indexed_from) {
      for (std::size_t j : all)
        if (f(j)) return true;
      return false;
    }
    auto b = buckets.find(*k);
    if (b != buckets.end())
      for (std::size_t j : b->second)
        if (f(j)) return true;
    for (std::size_t j : open)
      if (f(j)) return true;
    return false;
  }
};

}  // namespace

// minimal_elements (less_general_rows, l), with each row compared only with
// the rows its index allows.
matrix minimal_rows(matrix l) {
  if (l.size() < head_index::indexed_from) {
    // A few rows: every pair is compared, with no index, and the rows kept
    // are moved out of l.
    bool kept[head_index::indexed_from];
    std::size_t n = l.size();
    for (std::size_t i = 0; i < n; ++i) {
      kept[i] = true;
      for (std::size_t j = i + 1; j < n && kept[i]; ++j)
        if (less_general_rows(l[j], l[i])) kept[i] = false;
    }
    bool second[head_index::indexed_from];
    std::size_t count = 0;
    for (std::size_t i = n; i-- > 0;) {
      second[i] = kept[i];
      for (std::size_t j = 0; j < i && second[i]; ++j)
        if (kept[j] && less_general_rows(l[j], l[i])) second[i] = false;
      count += second[i];
    }
    matrix r;
    r.reserve(count);
    for (std::size_t i = 0; i < n; ++i)
      if (second[i]) r.push_back(std::move(l[i]));
    return r;
  }
  head_index ix;
  for (std::size_t i = 0; i < l.size(); ++i) ix.add(i, head_key(l[i]));
  std::vector<std::size_t> first;
  for (std::size_t i = 0; i < l.size(); ++i)
    if (!ix.any(ix.keys[i], [&](std::size_t j) { return j > i && less_general_rows(l[j], l[i]); }))
      first.push_back(i);
  head_index sx;
  for (std::size_t i : first) sx.add(i, ix.keys[i]);
  sx.mixed = ix.mixed;
  std::vector<std::size_t> second;
  for (std::size_t a = first.size(); a-- > 0;) {
    std::size_t i = first[a];
    if (!sx.any(ix.keys[i], [&](std::size_t j) { return j < i && less_general_rows(l[j], l[i]); }))
      second.push_back(i);
  }
  matrix r;
  r.reserve(second.size());
  for (std::size_t k = second.size(); k-- > 0;) r.push_back(std::move(l[second[k]]));
  return r;
}

namespace {

// The pattern matches every value of its type: variables, and tuples and
// records of them (aliases looked through).
bool irrefutable(const pattern* p) {
  const pattern_desc& d = strip_aliases(p)->pat_desc;
  switch (d.tag) {
    case T::Tpat_any:
    case T::Tpat_var: return true;
    case T::Tpat_tuple:
      return std::all_of(d.pats.begin(), d.pats.end(), irrefutable);
    case T::Tpat_record:
      return std::all_of(d.fields.begin(), d.fields.end(), [](const auto& f) { return irrefutable(f.second); });
    default: return false;
  }
}

// A set of pattern tags, one bit each.
using tag_set = std::uint32_t;
constexpr tag_set tag_bit(T t) { return tag_set{1} << static_cast<unsigned>(t); }
constexpr tag_set tags_of(std::initializer_list<T> ts) {
  tag_set s = 0;
  for (T t : ts) s |= tag_bit(t);
  return s;
}

// Some sub-pattern of p (p included) has one of the tags.
bool has_tag(const pattern* p, tag_set tags) {
  const pattern_desc& d = p->pat_desc;
  if (tags & tag_bit(d.tag)) return true;
  bool found = false;
  iter_subpatterns([&](const pattern* q) { found = found || has_tag(q, tags); }, d);
  return found;
}

// The analyses below stop on a runtime-type pattern; the shortcuts that
// skip them are taken only for matchings without one.
bool has_rtype(const pattern* p) { return has_tag(p, tags_of({T::Tpat_rtype})); }

// A case with no case before it is unused, or partly unused, only through an
// absent variant tag or an alternative of its own (or the analyses stop on
// it): one walk looks for the three.
bool may_be_unused_alone(const pattern* p) { return has_tag(p, tags_of({T::Tpat_or, T::Tpat_variant, T::Tpat_rtype})); }

// ---------------------------------------------------------------------------
// Plain matchings.
//
// Most matchings of a program have cases whose patterns, under their
// aliases, are variables, integer constants, constructors of an ordinary
// variant type or variant tags, with irrefutable arguments. On such cases
// the analyses come down to sets of heads: a constructor, constant or tag
// case is used unless an earlier unguarded case has its head or is a
// variable (or the tag is absent); a variable case is used unless an
// earlier unguarded case is a variable or the earlier heads form a complete
// signature; and the matching is exhaustive when its unguarded constructors
// are all those of the type. The tests below answer only when they find a
// matching exhaustive, or one with no unused case: every warning, and every
// other shape of pattern, is left to the full analyses, which give the same
// answer there.

// The head of a plain case. A constructor is a bit of a 64-bit set, its
// tag's number among the constant constructors of its type (bits 0-31) or
// among the block constructors (bits 32-63), so a type with more than 32 of
// either is not plain.
struct plain_head {
  enum class kind { other, variable, constant, constructor, tag };
  kind k = kind::other;
  std::uint64_t bit = 0;        // constructor: its bit
  std::uint64_t signature = 0;  // constructor: the bits of every constructor of its type
  std::int64_t value = 0;       // constant: the integer
  const pattern* head = nullptr;  // tag: the pattern, aliases removed
};

constexpr int plain_tags_per_kind = 32;

std::uint64_t low_bits(int n) { return (std::uint64_t{1} << n) - 1; }

plain_head plain_constructor(const pattern_desc& d) {
  const constructor_description* c = d.cstr;
  const constructor_tag& t = c->cstr_tag;
  if (t.kind == constructor_tag_kind::Cstr_exception) return {};
  if (c->cstr_consts > plain_tags_per_kind || c->cstr_nonconsts > plain_tags_per_kind) return {};
  if (t.n < 0 || t.n >= plain_tags_per_kind) return {};
  if (!std::all_of(d.pats.begin(), d.pats.end(), irrefutable)) return {};
  int shift = t.kind == constructor_tag_kind::Cstr_block ? plain_tags_per_kind : 0;
  plain_head h{plain_head::kind::constructor};
  h.bit = std::uint64_t{1} << (t.n + shift);
  h.signature = low_bits(c->cstr_consts) | low_bits(c->cstr_nonconsts) << plain_tags_per_kind;
  return h;
}

plain_head plain_head_of(const pattern* p) {
  p = strip_aliases(p);
  const pattern_desc& d = p->pat_desc;
  if (is_var(p)) return {plain_head::kind::variable};
  if (d.tag == T::Tpat_construct) return plain_constructor(d);
  if (d.tag == T::Tpat_constant && d.constant.tag == Asttypes::constant::Tag::Const_int) {
    plain_head h{plain_head::kind::constant};
    h.value = d.constant.int_val;
    return h;
  }
  if (d.tag == T::Tpat_variant && (!d.sub || irrefutable(d.sub)) && !variant_pattern_is_absent(p)) {
    plain_head h{plain_head::kind::tag};
    h.head = p;
    return h;
  }
  return {};
}

// The earlier unguarded heads of a plain matching, as the usefulness test
// of a later case meets them.
struct plain_heads {
  std::uint64_t constructors = 0, signature = 0;
  std::vector<std::int64_t> constants;
  pattern_list tags;  // most recent first
  bool variable = false;

  // The head is met already: the case is unused, or may be.
  bool covers(const plain_head& h) const {
    switch (h.k) {
      case plain_head::kind::other: return true;
      case plain_head::kind::variable: return variable || complete();
      case plain_head::kind::constructor: return variable || (constructors & h.bit) != 0;
      case plain_head::kind::constant:
        return variable || std::find(constants.begin(), constants.end(), h.value) != constants.end();
      case plain_head::kind::tag: {
        const std::string& l = h.head->pat_desc.label;
        return variable || std::any_of(tags.begin(), tags.end(),
                                       [&l](const pattern* t) { return t->pat_desc.label == l; });
      }
    }
    return true;
  }
  // The constructors are all those of the type, or the tags close the row.
  bool complete() const {
    if (signature != 0 && constructors == signature) return true;
    return !tags.empty() && full_match_heads(false, tags);
  }
  void add(const plain_head& h) {
    switch (h.k) {
      case plain_head::kind::other: return;
      case plain_head::kind::variable: variable = true; return;
      case plain_head::kind::constructor: constructors |= h.bit; return;
      case plain_head::kind::constant: constants.push_back(h.value); return;
      case plain_head::kind::tag: tags.insert(tags.begin(), h.head); return;
    }
  }
};

// A matching with an unguarded irrefutable case, or whose unguarded plain
// constructor cases (irrefutable arguments) name every constructor of their
// type, is exhaustive: the search would find no missing value; other cases
// only add values matched, so they may be of any shape. The shortcut is
// taken only without runtime-type patterns, which neither an irrefutable
// pattern nor a plain constructor case holds: only the other cases are
// searched for one, in the same walk over the cases.
bool plainly_total(const case_list& cases) {
  bool irrefutable_case = false, rtype = false;
  std::uint64_t seen = 0, signature = 0;
  for (const auto& [p, action] : cases) {
    bool guarded = case_has_guard(p, action);
    if (!guarded && irrefutable(p)) {
      irrefutable_case = true;
      continue;
    }
    const pattern_desc& d = strip_aliases(p)->pat_desc;
    plain_head h = !guarded && d.tag == T::Tpat_construct ? plain_constructor(d) : plain_head{};
    if (h.k == plain_head::kind::constructor) {
      seen |= h.bit;
      signature = h.signature;
      continue;
    }
    rtype = rtype || has_rtype(p);
  }
  bool exhaustive = irrefutable_case || (signature != 0 && seen == signature);
  return exhaustive && !rtype;
}

enum class plain_verdict { all_used, not_plain, covered };

// Whether every case is plain with a head that no earlier unguarded case
// meets. Under ignore_guards every case counts as unguarded.
plain_verdict plain_cases(const case_list& cases, bool ignore_guards) {
  if (cases.empty()) return plain_verdict::all_used;
  plain_heads earlier;
  const auto* last = &cases.back();
  for (const auto& c : cases) {
    plain_head h = plain_head_of(c.first);
    if (h.k == plain_head::kind::other) return plain_verdict::not_plain;
    if (h.k == plain_head::kind::constructor) earlier.signature = h.signature;
    if (earlier.covers(h)) return plain_verdict::covered;
    if (&c != last && (ignore_guards || !case_has_guard(c.first, c.second))) earlier.add(h);
  }
  return plain_verdict::all_used;
}

// Every case is plain and none is unused. A guard only keeps its case out
// of the earlier heads, and a head that more earlier heads leave unmet,
// fewer leave unmet too: when no head is met with every case counted as
// unguarded, the guards (in the cases' expression records, cold by the time
// this check runs) are not read.
bool plainly_all_used(const case_list& cases) {
  plain_verdict v = plain_cases(cases, true);
  if (v != plain_verdict::covered) return v == plain_verdict::all_used;
  return plain_cases(cases, false) == plain_verdict::all_used;
}

}  // namespace

partial check_partial(Parsetree::src_loc loc, const case_list& cases) {
  // The warnings asked about, made once (every matching asks).
  static const Warnings::t partial_match(W::Partial_match, ""), fragile_match(W::Fragile_match, "");
  if (!Warnings::is_active(partial_match)) return partial::Partial;
  // The fragile check needs the matrix.
  if (!Warnings::is_active(fragile_match) && plainly_total(cases)) return partial::Total;
  scratch_scope scratch;
  matrix unguarded;
  unguarded.reserve(cases.size());
  for (const auto& [p, action] : cases)
    if (!case_has_guard(p, action)) unguarded.push_back({p});
  matrix pss = minimal_rows(std::move(unguarded));
  if (pss.empty()) {
    if (!cases.empty()) Location::prerr_warning(Location::t(loc), Warnings::t(W::All_clauses_guarded));
    return partial::Partial;
  }
  result r = exhaust(nullptr, pss, static_cast<int>(pss.front().size()));
  if (r.t == result::tag::Rsome) {
    if (r.v.size() != 1) Misc::fatal_error("Parmatch.check_partial");
    Location::prerr_warning(Location::t(loc), Warnings::t(W::Partial_match, example_text(r.v.front(), cases)));
    return partial::Partial;
  }
  if (Warnings::is_active(fragile_match)) fragility_check(Location::t(loc), cases, pss);
  return partial::Total;
}

// ---------------------------------------------------------------------------
// Unused cases.

namespace {

row initial_split_row(const pattern_list& ps) { return row{{}, {}, ps}; }

bool variable_column(const std::vector<row>& rs) {
  for (const row& r : rs)
    if (r.active.empty() || !is_var(strip_aliases(r.active.front()))) return false;
  return true;
}

// The first active column of every row and of qs dropped, or moved to the
// front of no_ors or ors: the rows are changed in place, since this runs
// once per column of every clause against every earlier row.
enum class shift { drop, plain, or_ };

void shift_row(row& r, shift how) {
  const pattern* p = r.active.front();
  r.active.erase(r.active.begin());
  // no_ors grows by one each column: room for the rest at once.
  if (how == shift::plain && r.no_ors.size() == r.no_ors.capacity()) r.no_ors.reserve(r.no_ors.size() + r.active.size() + 1);
  if (how == shift::plain) r.no_ors.insert(r.no_ors.begin(), p);
  if (how == shift::or_) r.ors.insert(r.ors.begin(), p);
}

void shift_first_column(std::vector<row>& rs, row& qs, shift how) {
  for (const row& r : rs)
    if (r.active.empty()) throw Assert_failure("typing/parmatch", 1453, 14);
  for (row& r : rs) shift_row(r, how);
  shift_row(qs, how);
}

std::vector<row> or_expansions(const row& r) {
  std::vector<row> out;
  for (std::size_t i = 0; i < r.ors.size(); ++i) {
    row e;
    for (std::size_t j = 0; j < r.ors.size(); ++j)
      if (j != i) e.no_ors.push_back(r.ors[j]);
    e.no_ors.insert(e.no_ors.end(), r.no_ors.begin(), r.no_ors.end());
    e.active = {r.ors[i]};
    out.push_back(std::move(e));
  }
  return out;
}

answer merge_answers(const answer& a, const answer& b) {
  if (a.t == answer::tag::Unused || b.t == answer::tag::Unused) return {answer::tag::Unused, {}};
  if (a.t == answer::tag::Used) return b;
  if (b.t == answer::tag::Used) return a;
  return {answer::tag::Upartial, prepend(a.pats, b.pats)};
}

answer check_or_alternatives(const std::vector<row>& rs, const row& qs, const pattern* q1, const pattern* q2) {
  row qs1{qs.no_ors, qs.ors, {q1}};
  answer r1 = usefulness(rs, qs1);
  std::vector<row> rs2;
  if (compatible(q1, q2)) rs2.push_back(qs1);
  rs2.insert(rs2.end(), rs.begin(), rs.end());
  answer r2 = usefulness(std::move(rs2), row{qs.no_ors, qs.ors, {q2}});
  using A = answer::tag;
  switch (r1.t) {
    case A::Unused:
      if (r2.t == A::Unused) return {A::Unused, {}};
      if (r2.t == A::Used) return {A::Upartial, {q1}};
      return {A::Upartial, prepend({q1}, r2.pats)};
    case A::Used:
      if (r2.t == A::Unused) return {A::Upartial, {q2}};
      return r2;
    case A::Upartial:
      if (r2.t == A::Unused) return {A::Upartial, prepend(r1.pats, {q2})};
      if (r2.t == A::Used) return r1;
      return {A::Upartial, prepend(r1.pats, r2.pats)};
  }
  return r1;
}

answer expand_ors(const std::vector<row>& rs, const row& qs) {
  std::vector<row> qexp = or_expansions(qs);
  std::vector<std::vector<row>> columns(qexp.size());
  for (const row& r : rs) {
    std::vector<row> e = or_expansions(r);
    for (std::size_t i = 0; i < columns.size() && i < e.size(); ++i) columns[i].push_back(std::move(e[i]));
  }
  answer acc{answer::tag::Used, {}};
  for (std::size_t i = qexp.size(); i-- > 0;) {
    if (acc.t == answer::tag::Unused) return acc;
    const pattern* q = strip_aliases(qexp[i].active.front());
    if (q->pat_desc.tag != T::Tpat_or) throw Assert_failure("typing/parmatch", 1478, 12);
    acc = merge_answers(acc, check_or_alternatives(columns[i], qexp[i], q->pat_desc.sub, q->pat_desc.sub2));
  }
  return acc;
}

std::vector<row> specialize_split_rows(const pattern* q0, const std::vector<row>& rs) {
  std::vector<row> out;
  for (const row& r : rs) {
    if (r.active.empty()) throw Assert_failure("typing/parmatch", 1453, 14);
    std::vector<const pattern*> stack{r.active.front()};
    while (!stack.empty()) {
      const pattern* p = strip_aliases(stack.back());
      stack.pop_back();
      if (p->pat_desc.tag == T::Tpat_or) {
        stack.push_back(p->pat_desc.sub2);
        stack.push_back(p->pat_desc.sub);
        continue;
      }
      if (same_head(q0, p)) out.push_back(row{r.no_ors, r.ors, prepend(head_arguments(q0, p), rest_of(r.active))});
    }
  }
  return out;
}

}  // namespace

answer usefulness(std::vector<row> rs, row qs) {
  // Columns that need no branching are handled in this loop, on the rows
  // given (taken by value); only specialisation and or-pattern expansion
  // recurse.
  for (;;) {
    if (qs.active.empty()) {
      if (!qs.ors.empty()) return expand_ors(rs, qs);
      matrix pss;
      pss.reserve(rs.size());
      for (const row& r : rs) pss.push_back(r.no_ors);
      return row_is_useful(pss, qs.no_ors) ? answer{answer::tag::Used, {}} : answer{answer::tag::Unused, {}};
    }
    const pattern* q = strip_aliases(qs.active.front());
    const pattern_desc& d = q->pat_desc;
    if (is_var(q)) {
      shift_first_column(rs, qs, variable_column(rs) ? shift::drop : shift::plain);
      continue;
    }
    if (d.tag == T::Tpat_or) {
      bool ghost = d.sub->pat_loc.loc_ghost() && d.sub2->pat_loc.loc_ghost();
      shift_first_column(rs, qs, ghost ? shift::plain : shift::or_);
      continue;
    }
    if (variant_pattern_is_absent(q)) return {answer::tag::Unused, {}};
    matrix actives;
    actives.reserve(rs.size());
    for (const row& r : rs) actives.push_back(r.active);
    const pattern* q0 = column_head(q, actives);
    rs = specialize_split_rows(q0, rs);
    qs = row{qs.no_ors, qs.ors, prepend(head_arguments(q0, q), rest_of(qs.active))};
  }
}

namespace {

// The earlier unguarded rows reduced to their minimal elements, kept up to
// date as each row joins: the rows a new row dominates leave, and the new
// row joins unless a row already there dominates it. A row compatible with
// a case is dominated only by rows compatible with it too, so the
// compatible rows of this set are the minimal elements of the compatible
// earlier rows. Rows are indexed by head (head_index), so that a case is
// compared only with the rows it may meet.
struct earlier_rows {
  std::vector<pattern_list> rows;  // in order of joining
  std::vector<bool> alive;
  head_index ix;

  void add(pattern_list r) {
    std::optional<std::uint64_t> k = head_key(r);
    if (ix.any(k, [&](std::size_t j) { return alive[j] && less_general_rows(rows[j], r); })) return;
    ix.any(k, [&](std::size_t j) {
      if (alive[j] && less_general_rows(r, rows[j])) alive[j] = false;
      return false;
    });
    ix.add(rows.size(), k);
    rows.push_back(std::move(r));
    alive.push_back(true);
  }
  // The rows compatible with q, most recent first, as split rows.
  std::vector<row> compatible_with(const pattern_list& q) const {
    std::vector<std::size_t> found;
    ix.any(head_key(q), [&](std::size_t j) {
      if (alive[j] && compatible_rows(q, rows[j])) found.push_back(j);
      return false;
    });
    std::sort(found.begin(), found.end(), std::greater<>());
    std::vector<row> rs;
    rs.reserve(found.size());
    for (std::size_t j : found) rs.push_back(initial_split_row(rows[j]));
    return rs;
  }
};

}  // namespace

void check_unused(Env::env, const case_list& cases) {
  static const Warnings::t unused_match(W::Unused_match);
  if (!Warnings::is_active(unused_match)) return;
  // Most matchings are a function's one case: used, as the loop below would
  // find, unless through a variant tag or an alternative of its own.
  if (cases.size() == 1 && !may_be_unused_alone(cases.front().first)) return;
  if (plainly_all_used(cases)) return;
  scratch_scope scratch;
  earlier_rows earlier;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& [q, action] = cases[i];
    // No unguarded case precedes this one: it is used.
    if (earlier.rows.empty() && !may_be_unused_alone(q)) {
      if (!case_has_guard(q, action) && i + 1 < cases.size()) earlier.add(pattern_list{q});
      continue;
    }
    pattern_list qrow{q};
    try {
      answer a = usefulness(earlier.compatible_with(qrow), initial_split_row(qrow));
      if (a.t == answer::tag::Unused) Location::prerr_warning(q->pat_loc, Warnings::t(W::Unused_match));
      if (a.t == answer::tag::Upartial)
        for (const pattern* p : a.pats) Location::prerr_warning(p->pat_loc, Warnings::t(W::Unused_pat));
    } catch (...) {
      throw Assert_failure("typing/parmatch", 1656, 22);
    }
    if (!case_has_guard(q, action)) earlier.add(std::move(qrow));
  }
}

// ---------------------------------------------------------------------------
// Variant pressure.

namespace {

void seal_variant_type(Env::env env, const row_desc* row0) {
  const row_desc* row = Btype::row_representative(row0);
  const type_name* name = row->row_name;
  for (const auto& lf : row->row_fields) {
    const row_field* f = Btype::row_field_representative(lf.second);
    if (f->tag != row_field_tag::Reither || f->matching) continue;
    Btype::set_row_field_link(f->cell, Rabsent());
    name = nullptr;
  }
  if (row->row_closed && name == row->row_name) return;
  const row_desc* closed = make_row({}, Btype::new_generic_var(), true, row->row_fixed, name);
  Ctype::unify_types_fresh(env, row->row_more, Btype::new_generic_type(Tvariant(closed)));
}

bool all_groups(Env::env const* te, const std::vector<group>& groups) {
  bool ok = true;
  for (const group& g : groups) ok = variant_pressure_matrix(te, g.second) && ok;
  return ok;
}

}  // namespace

bool variant_pressure_matrix(Env::env const* te, const matrix& pss) {
  if (pss.empty()) return false;
  if (pss.front().empty()) return true;
  const pattern* q0 = column_head(wildcard, pss);
  std::vector<group> groups = split_by_heads(q0, pss);
  if (groups.empty()) return variant_pressure_matrix(te, default_matrix(pss));
  if (full_match(te == nullptr, groups)) return all_groups(te, groups);
  if (!te) return variant_pressure_matrix(nullptr, default_matrix(pss));
  bool full = full_match(true, groups);
  bool ok = full ? all_groups(te, groups) : all_groups(te, split_by_heads(q0, weaken_rows(pss)));
  const pattern* h = groups.front().first;
  if (h->pat_desc.tag == T::Tpat_variant) {
    const row_desc* row = variant_row_of_pattern(h);
    if (!row->row_fixed && !variant_pressure_matrix(nullptr, default_matrix(pss))) seal_variant_type(*te, row);
  }
  return ok;
}

namespace {

// The tags of the pattern are first-column heads only: no variant pattern
// (nor runtime-type pattern) lies below an alternative's head. A chain of
// alternatives, nested to the right, is walked in a loop.
bool variants_only_at_head(const pattern* p) {
  for (p = strip_aliases(p); p->pat_desc.tag == T::Tpat_or; p = strip_aliases(p->pat_desc.sub2))
    if (!variants_only_at_head(p->pat_desc.sub)) return false;
  const pattern_desc& d = p->pat_desc;
  if (d.tag == T::Tpat_variant) return !d.sub || !has_tag(d.sub, tags_of({T::Tpat_variant, T::Tpat_rtype}));
  return !has_tag(p, tags_of({T::Tpat_variant, T::Tpat_rtype}));
}

// A row is sealed only where a column holds tags and its rows headed by a
// variable leave some value unmatched. When a case is a variable and every
// tag is a head of the first column, that column's variable rows match
// everything and no other column holds a tag: nothing is sealed.
bool pressure_seals_nothing(const pattern_list& ps) {
  return std::any_of(ps.begin(), ps.end(), [](const pattern* p) { return is_var(strip_aliases(p)); }) &&
         std::all_of(ps.begin(), ps.end(), variants_only_at_head);
}

}  // namespace

void variant_pressure(Env::env env, const pattern_list& ps) {
  if (pressure_seals_nothing(ps)) return;
  scratch_scope scratch;
  matrix pss;
  pss.reserve(ps.size());
  for (const pattern* p : ps) pss.push_back({p, wildcard});
  variant_pressure_matrix(&env, pss);
}

}  // namespace Parmatch
