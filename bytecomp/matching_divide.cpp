// Matching: the dividers, which specialise a matching by the heads of its
// first column, and their matchers, which specialise one row of a default
// matrix by a head.
//
// A division with a test (constants, constructors, variants, arrays) makes
// one cell per key met in the column; within a cell the clauses keep their
// order, and the cells come in increasing order of the last clause of their
// key. A division without a test (wildcards, tuples, records) makes one
// cell. Keys are compared structurally; a table from the key's text finds
// a key's cell, so a division is linear in the clauses.
#include <algorithm>
#include <cstdlib>
#include <unordered_map>

#include "bytecomp/matching_internal.h"
#include "typing/types/btype.h"
#include "utils/misc.h"

namespace Matching {

using T = pattern_tag;
using Lambda::let_kind;
using Lambda::term_tag;

namespace {

// An alternative of an or-pattern as the matchers read it: aliases are
// transparent and a variable matches like a wildcard.
const pattern* strip(const pattern* p) {
  while (p->pat_desc.tag == T::Tpat_alias) p = p->pat_desc.sub;
  return p->pat_desc.tag == T::Tpat_var ? Parmatch::wildcard : p;
}

// Sets out to the parts one after another. It is cleared first, so no part may be a view of out
// itself.
void put(pattern_list& out, std::initializer_list<pattern_span> parts) {
  out.clear();
  size_t n = 0;
  for (pattern_span s : parts) n += s.size();
  out.reserve(n);
  for (pattern_span s : parts) out.insert(out.end(), s.begin(), s.end());
}

pattern_span one(const pattern* const& p) { return pattern_span(&p, 1); }

// The stamp tells idents of one name apart: x with stamp 12 gives x/12, and its component E gives
// x/12.E. same_path_text has to agree with this text.
std::string path_text(const Path::t* p) {
  switch (p->kind) {
    case Path::Kind::Pident: return p->ident->name + "/" + std::to_string(p->ident->stamp);
    case Path::Kind::Pdot: return path_text(p->prefix) + "." + p->name;
    case Path::Kind::Papply: return path_text(p->prefix) + "(" + path_text(p->arg) + ")";
  }
  return "";
}

// The leading letter keeps the kinds apart, since a constant and a block constructor may both have
// number 0: c0 and b0.
std::string tag_text(const Types::constructor_tag& t) {
  switch (t.kind) {
    case Types::constructor_tag_kind::Cstr_constant: return "c" + std::to_string(t.n);
    case Types::constructor_tag_kind::Cstr_block: return "b" + std::to_string(t.n);
    case Types::constructor_tag_kind::Cstr_exception: return "e" + path_text(t.path);
  }
  return "";
}

// Whether two paths have one text (path_text): the same idents, names and
// applications.
bool same_path_text(const Path::t* a, const Path::t* b) {
  if (a == b) return true;
  if (a->kind != b->kind) return false;
  switch (a->kind) {
    case Path::Kind::Pident: return a->ident->stamp == b->ident->stamp && a->ident->name == b->ident->name;
    case Path::Kind::Pdot: return a->name == b->name && same_path_text(a->prefix, b->prefix);
    case Path::Kind::Papply: return same_path_text(a->prefix, b->prefix) && same_path_text(a->arg, b->arg);
  }
  return false;
}

// Whether two tags have one text (tag_text).
bool same_tag_text(const Types::constructor_tag& a, const Types::constructor_tag& b) {
  if (a.kind != b.kind) return false;
  // Exceptions are told apart by their paths and the other kinds by their number, just as tag_text
  // writes them.
  if (a.kind == Types::constructor_tag_kind::Cstr_exception) return same_path_text(a.path, b.path);
  return a.n == b.n;
}

double float_value(const Asttypes::constant& c) { return std::strtod(c.str_val.c_str(), nullptr); }

// Float constants are keyed by the number they denote: "1." and "1.0" are
// one key, as the tests that tell them apart compare numbers.
std::string constant_text(const Asttypes::constant& c) {
  using K = Asttypes::constant::Tag;
  // The digit of the tag comes first, so that the integer 1 and the character 1 are different
  // keys.
  std::string s(1, static_cast<char>('0' + static_cast<int>(c.tag)));
  switch (c.tag) {
    case K::Const_char: return s + c.char_val;
    case K::Const_string: return s + c.str_val.str();
    case K::Const_float: {
      char buf[64];
      // The %a format writes the double exactly, so different numbers do not share a text. Adding
      // 0.0 turns -0.0 into 0.0, which gives the two zeros, equal in comparisons, one key.
      std::snprintf(buf, sizeof buf, "%a", float_value(c) + 0.0);
      return s + buf;
    }
    default: return s + std::to_string(c.int_val);
  }
}

// Whether two constants have one text (constant_text).
bool same_constant_text(const Asttypes::constant& a, const Asttypes::constant& b) {
  using K = Asttypes::constant::Tag;
  if (a.tag != b.tag) return false;
  switch (a.tag) {
    case K::Const_char: return a.char_val == b.char_val;
    case K::Const_string: return a.str_val.str() == b.str_val.str();
    // Going through the text keeps this test in step with the table in divide_rows, the two zeros
    // included.
    case K::Const_float: return constant_text(a) == constant_text(b);
    default: return a.int_val == b.int_val;
  }
}

// ---------------------------------------------------------------------------
// Matchers.

verdict match_constant(const Asttypes::constant& cst, const pattern* p, pattern_span rem, pattern_list& out) {
  // Specialises a row headed by p to cst: on Match, out holds the rest of the row, as a constant
  // has no components. Both sides of an or-pattern would leave the same rest, so the first that
  // matches is enough and the row never has to be split.
  p = strip(p);
  switch (p->pat_desc.tag) {
    case T::Tpat_or:
      if (match_constant(cst, p->pat_desc.sub, rem, out) == verdict::Match) return verdict::Match;
      return match_constant(cst, p->pat_desc.sub2, rem, out);
    case T::Tpat_constant:
      if (!same_constant_key(p->pat_desc.constant, cst)) return verdict::NoMatch;
      [[fallthrough]];
    case T::Tpat_any: put(out, {rem}); return verdict::Match;
    default: return verdict::NoMatch;
  }
}

bool same_tag(const pattern* p, const Types::constructor_description* c) {
  return Parmatch::tags_equal(p->pat_desc.cstr->cstr_tag, c->cstr_tag);
}

// Follows the rule of match_constant for constructors without arguments: both sides of an
// or-pattern would leave rem, so one row is enough. A pattern with arguments is no match even if
// the tags agree.
verdict match_constructor0(const Types::constructor_description* c, const pattern* p, pattern_span rem,
                           pattern_list& out) {
  p = strip(p);
  switch (p->pat_desc.tag) {
    case T::Tpat_or:
      if (match_constructor0(c, p->pat_desc.sub, rem, out) == verdict::Match) return verdict::Match;
      return match_constructor0(c, p->pat_desc.sub2, rem, out);
    case T::Tpat_construct:
      if (!p->pat_desc.pats.empty() || !same_tag(p, c)) return verdict::NoMatch;
      [[fallthrough]];
    case T::Tpat_any: put(out, {rem}); return verdict::Match;
    default: return verdict::NoMatch;
  }
}

// With one argument an or-pattern still fits in a single row, because its sides differ in one
// column and can be joined by an or there. For the head C 1 | C 2 followed by q, r1 is 1 q, r2 is
// 2 q, and out becomes (1 | 2) q.
verdict match_constructor1(const Types::constructor_description* c, const pattern* p, pattern_span rem,
                           pattern_list& out) {
  p = strip(p);
  switch (p->pat_desc.tag) {
    case T::Tpat_or: {
      pattern_list r1, r2;
      bool m1 = match_constructor1(c, p->pat_desc.sub, rem, r1) == verdict::Match;
      bool m2 = match_constructor1(c, p->pat_desc.sub2, rem, r2) == verdict::Match;
      if (!m1 && !m2) return verdict::NoMatch;
      // If one side alone matches, it gives the row by itself: the other cannot hold for a value
      // built with c.
      if (m1 != m2) {
        out = m1 ? std::move(r1) : std::move(r2);
        return verdict::Match;
      }
      if (r1.empty() || r2.empty()) throw Assert_failure("bytecomp/matching", 1150, 8);
      out = std::move(r1);
      out.front() = make_or(out.front(), out.front(), r2.front(), true);
      return verdict::Match;
    }
    case T::Tpat_construct:
      if (p->pat_desc.pats.size() != 1 || !same_tag(p, c)) return verdict::NoMatch;
      put(out, {one(p->pat_desc.pats[0]), rem});
      return verdict::Match;
    case T::Tpat_any: put(out, {one(Parmatch::wildcard), rem}); return verdict::Match;
    default: return verdict::NoMatch;
  }
}

// Several arguments cannot be joined column by column: from (1, 2) | (3, 4) that would make a row
// that also takes (1, 4). OrPat leaves the or-pattern to the caller. p is read without strip, so a
// head other than a wildcard, constructor or or-pattern is no match.
verdict match_constructorn(const Types::constructor_description* c, const pattern* p, pattern_span rem,
                           pattern_list& out) {
  switch (p->pat_desc.tag) {
    case T::Tpat_or: return verdict::OrPat;
    case T::Tpat_construct:
      if (!same_tag(p, c)) return verdict::NoMatch;
      put(out, {pattern_span(p->pat_desc.pats.begin(), p->pat_desc.pats.size()), rem});
      return verdict::Match;
    case T::Tpat_any: {
      pattern_list ws = wildcards(c->cstr_arity);
      put(out, {ws, rem});
      return verdict::Match;
    }
    default: return verdict::NoMatch;
  }
}

// The arity is looked at once, here, and picks the rule for or-patterns that fits it. The matcher
// keeps the pointer c, so the description has to live as long as the matcher does.
matcher constructor_matcher(const Types::constructor_description* c) {
  switch (c->cstr_arity) {
    case 0: return [c](const pattern* p, pattern_span rem, pattern_list& out) { return match_constructor0(c, p, rem, out); };
    case 1: return [c](const pattern* p, pattern_span rem, pattern_list& out) { return match_constructor1(c, p, rem, out); };
    default: return [c](const pattern* p, pattern_span rem, pattern_list& out) { return match_constructorn(c, p, rem, out); };
  }
}

verdict match_variant_constant(const Asttypes::label& l, const pattern* p, pattern_span rem, pattern_list& out) {
  p = strip(p);
  switch (p->pat_desc.tag) {
    case T::Tpat_or:
      if (match_variant_constant(l, p->pat_desc.sub, rem, out) == verdict::Match) return verdict::Match;
      return match_variant_constant(l, p->pat_desc.sub2, rem, out);
    case T::Tpat_variant:
      if (p->pat_desc.label != l) return verdict::NoMatch;
      [[fallthrough]];
    case T::Tpat_any: put(out, {rem}); return verdict::Match;
    default: return verdict::NoMatch;
  }
}

// Unlike match_constructor1, this hands an or-pattern back as OrPat although there is just one
// argument. The same label without an argument is no match.
verdict match_variant_with_arg(const Asttypes::label& l, const pattern* p, pattern_span rem, pattern_list& out) {
  switch (p->pat_desc.tag) {
    case T::Tpat_or: return verdict::OrPat;
    case T::Tpat_variant:
      if (p->pat_desc.label != l || !p->pat_desc.sub) return verdict::NoMatch;
      put(out, {one(p->pat_desc.sub), rem});
      return verdict::Match;
    case T::Tpat_any: put(out, {one(Parmatch::wildcard), rem}); return verdict::Match;
    default: return verdict::NoMatch;
  }
}

pattern_list record_line(int n, pattern_span ps_unused, const pattern* p) {
  (void)ps_unused;
  // Each label has its column at lbl_pos, and those the pattern leaves out stay wildcards: with n
  // = 3, a pattern p on the field at position 2 alone gives _ _ p.
  pattern_list line(static_cast<size_t>(n), Parmatch::wildcard);
  if (p->pat_desc.tag != T::Tpat_record) return line;
  for (const auto& f : p->pat_desc.fields) {
    if (f.first->lbl_pos < 0 || f.first->lbl_pos >= n) throw std::out_of_range("index out of bounds");
    line[static_cast<size_t>(f.first->lbl_pos)] = f.second;
  }
  return line;
}

// The tuple and record matchers and argument functions share their rule:
// an or-pattern is left to the caller, a variable or wildcard gives n
// wildcards, the head its components.
verdict match_line(int n, bool record, const pattern* p, pattern_span rem, pattern_list& out) {
  switch (p->pat_desc.tag) {
    case T::Tpat_or: return verdict::OrPat;
    case T::Tpat_var:
    case T::Tpat_any: {
      pattern_list ws = wildcards(n);
      put(out, {ws, rem});
      return verdict::Match;
    }
    case T::Tpat_tuple:
      // A tuple met in a record column, or the reverse, breaks out to the assertion at the end, as
      // one typed column cannot hold both.
      if (record) break;
      put(out, {pattern_span(p->pat_desc.pats.begin(), p->pat_desc.pats.size()), rem});
      return verdict::Match;
    case T::Tpat_record: {
      if (!record) break;
      pattern_list line = record_line(n, {}, p);
      put(out, {line, rem});
      return verdict::Match;
    }
    default: break;
  }
  throw Assert_failure("bytecomp/matching", 1252, 4);
}

verdict match_array(int len, const pattern* p, pattern_span rem, pattern_list& out) {
  switch (p->pat_desc.tag) {
    case T::Tpat_or: return verdict::OrPat;
    case T::Tpat_array:
      // The length is part of the head: a pattern of two elements says nothing about arrays of
      // three.
      if (static_cast<int>(p->pat_desc.pats.size()) != len) return verdict::NoMatch;
      put(out, {pattern_span(p->pat_desc.pats.begin(), p->pat_desc.pats.size()), rem});
      return verdict::Match;
    case T::Tpat_any: {
      pattern_list ws = wildcards(len);
      put(out, {ws, rem});
      return verdict::Match;
    }
    default: return verdict::NoMatch;
  }
}

// ---------------------------------------------------------------------------
// Argument access lists.

args_t field_access_args(let_kind k, term t, int first, int last, const args_t& rest) {
  args_t r;
  // Both ends are included, and last below first means no field: a constructor of arity 0 passes 0
  // and -1, and the result is rest alone. The max keeps a negative count from becoming a huge
  // size.
  r.reserve(static_cast<size_t>(std::max(0, last - first + 1)) + rest.size());
  for (int pos = first; pos <= last; pos++) r.push_back({Lambda::Lprim(Lambda::Pfield(pos), {t}), k});
  r.insert(r.end(), rest.begin(), rest.end());
  return r;
}

args_t tail_of(const args_t& args) { return args_t(args.begin() + 1, args.end()); }

// ---------------------------------------------------------------------------
// The division loops.

// key(p) is the key of the head p: keys k1 and k2 are one when same(k1,
// k2), which is when their texts text(k1) and text(k2) are equal. make(p,
// k) builds the cell of a new key from the head p; arguments(p, rest of
// row) gives the row of the cell.
template <class Key, class Same, class Text, class Make, class Args>
vec<keyed_cell> divide_rows(const pattern_matching& pm, Key&& key, Same&& same, Text&& text, Make&& make,
                            Args&& arguments) {
  using key_type = std::decay_t<decltype(key(pm.cases.front().row.front()))>;
  // The division ends at the first row without patterns, which has no head to read a key from.
  size_t n = 0;
  while (n < pm.cases.size() && !pm.cases[n].row.empty()) n++;
  vec<keyed_cell> cells;  // in order of creation: from the last clause
  // The cells' keys, compared one by one; past a few cells, a table from
  // their texts.
  constexpr size_t few = 8;
  vec<key_type> keys;
  std::unordered_map<std::string, size_t> index;
  cells.reserve(n);
  keys.reserve(n);
  // Gives the place of k among the keys, or keys.size() when it is new. Up to eight keys are
  // compared one by one; the first search among nine builds the table from all of them, and from
  // then on each new key has to be entered there too.
  auto find = [&](const key_type& k) {
    if (keys.size() <= few) {
      for (size_t j = 0; j < keys.size(); j++)
        if (same(keys[j], k)) return j;
      return keys.size();
    }
    if (index.empty())
      for (size_t j = 0; j < keys.size(); j++) index.emplace(text(keys[j]), j);
    auto it = index.find(text(k));
    return it == index.end() ? keys.size() : it->second;
  };
  // Clauses are taken from last to first. For the heads A, B, A, C the cells are created as C, A,
  // B, with A holding clauses 2 and 0; the reversals at the end give B, A, C and put A's clauses
  // back as 0 and 2.
  for (size_t i = n; i-- > 0;) {
    const mclause& c = pm.cases[i];
    const pattern* p = c.row.front();
    key_type k = key(p);
    size_t at = find(k);
    // cells and keys grow together, so at is also the index of the new cell. k is moved away last,
    // after the table and make have read it.
    if (at == keys.size()) {
      if (!index.empty()) index.emplace(text(k), at);
      cells.push_back(make(p, k));
      keys.push_back(std::move(k));
    }
    cells[at].c.pm.cases.push_back({arguments(p, pattern_span(c.row).subspan(1)), c.action});
  }
  for (keyed_cell& kc : cells) std::reverse(kc.c.pm.cases.begin(), kc.c.pm.cases.end());
  std::reverse(cells.begin(), cells.end());
  return cells;
}

// base brings the arguments and defaults of the single cell, and the clauses are added in their
// order, each head replaced by what arguments makes of it. Like divide_rows, it stops at the first
// row without patterns.
template <class Args>
pattern_matching divide_one_row(pattern_matching base, const pattern_matching& pm, Args&& arguments) {
  pattern_matching r = std::move(base);
  r.cases.reserve(r.cases.size() + pm.cases.size());
  for (const mclause& c : pm.cases) {
    if (c.row.empty()) break;
    r.cases.push_back({arguments(c.row.front(), pattern_span(c.row).subspan(1)), c.action});
  }
  return r;
}

pattern_list rest_only(const pattern*, pattern_span rem) { return pattern_list(rem.begin(), rem.end()); }

}  // namespace

// Compares by value, floats as numbers, so 1. and 1.0 are equal. match_constant uses it when the
// defaults are specialised, while the cells are keyed by constant_text.
bool same_constant_key(const Asttypes::constant& a, const Asttypes::constant& b) {
  using K = Asttypes::constant::Tag;
  if (a.tag != b.tag) return false;
  switch (a.tag) {
    case K::Const_char: return a.char_val == b.char_val;
    case K::Const_string: return a.str_val == b.str_val;
    case K::Const_float: return float_value(a) == float_value(b);
    default: return a.int_val == b.int_val;
  }
}

// Gives -1, 0 or 1. Constants of different kinds are ordered by their tags, so the values are
// compared just within one kind.
int compare_constants(const Asttypes::constant& a, const Asttypes::constant& b) {
  using K = Asttypes::constant::Tag;
  auto sign = [](auto x, auto y) { return x < y ? -1 : (x > y ? 1 : 0); };
  if (a.tag == K::Const_float && b.tag == K::Const_float) {
    double x = float_value(a), y = float_value(b);
    // The runtime's order on floats: nan equal to itself and below the rest.
    bool nx = x != x, ny = y != y;
    if (nx || ny) return nx && ny ? 0 : (nx ? -1 : 1);
    return sign(x, y);
  }
  if (a.tag != b.tag) return sign(static_cast<int>(a.tag), static_cast<int>(b.tag));
  switch (a.tag) {
    // Characters compare as bytes from 0 to 255; where char is signed, code 200 would otherwise
    // come before code 97.
    case K::Const_char: return sign(static_cast<unsigned char>(a.char_val), static_cast<unsigned char>(b.char_val));
    case K::Const_string:
    case K::Const_float: {
      int c = a.str_val.compare(b.str_val.str());
      return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    default: return sign(a.int_val, b.int_val);
  }
}

vec<keyed_cell> divide_constant(const context& ctxs, const pattern_matching& pm) {
  auto key = [](const pattern* p) {
    // The column must hold constants alone by now. Another pattern is printed to stderr before the
    // assertion, to show what got through.
    if (p->pat_desc.tag != T::Tpat_constant) {
      std::fprintf(stderr, "BAD: divide\n");
      Parmatch::prerr_pattern(p);
      throw Assert_failure("bytecomp/matching", 1370, 4);
    }
    return p->pat_desc.constant;
  };
  auto make = [&](const pattern* p, const Asttypes::constant& cst) {
    if (pm.args.empty()) Misc::fatal_error("Matching.make_constant_matching");
    keyed_cell kc;
    kc.cst = cst;
    kc.c.pm.args = tail_of(pm.args);
    // The defaults are specialised by the cell's own constant, so that a failure inside the cell
    // goes to an exit that can still take the value. The text is made from what the matcher
    // depends on, behind a letter that no other divider uses.
    kc.c.pm.dflt = specialise_defaults(
        pm.dflt, [&] { return "k" + constant_text(cst); },
        [cst](const pattern* q, pattern_span rem, pattern_list& out) { return match_constant(cst, q, rem, out); });
    kc.c.pat = Parmatch::normalize_pat(p);
    // The contexts are cut down to the values with this head; if none is left, compile_with_test
    // skips the cell.
    kc.c.ctxs = filter_ctx_normal(kc.c.pat, ctxs);
    return kc;
  };
  return divide_rows(pm, key, same_constant_text, constant_text, make, rest_only);
}

// In a cell the first column gives way to one for each argument of the constructor. The field
// reads in args and the subpatterns in the rows must keep the same number and order, because
// compile_rows pairs them by position.
vec<keyed_cell> divide_constructor(const context& ctxs, const pattern_matching& pm) {
  auto key = [](const pattern* p) {
    if (p->pat_desc.tag != T::Tpat_construct) throw Assert_failure("bytecomp/matching", 1392, 4);
    return p->pat_desc.cstr->cstr_tag;
  };
  auto make = [&](const pattern* p, const Types::constructor_tag& tag) {
    if (pm.args.empty()) Misc::fatal_error("Matching.make_constr_matching");
    const Types::constructor_description* c = p->pat_desc.cstr;
    keyed_cell kc;
    kc.tag = tag;
    term arg = pm.args.front().t;
    bool exn = c->cstr_tag.kind == Types::constructor_tag_kind::Cstr_exception;
    // The block of an exception has the exception itself in field 0, so its arguments start at 1:
    // with arity 2 the reads are fields 1 and 2, against 0 and 1 for another constructor.
    kc.c.pm.args = exn ? field_access_args(let_kind::Alias, arg, 1, c->cstr_arity, tail_of(pm.args))
                       : field_access_args(let_kind::Alias, arg, 0, c->cstr_arity - 1, tail_of(pm.args));
    kc.c.pm.dflt = specialise_defaults(
        pm.dflt, [&] { return "c" + std::to_string(c->cstr_arity) + "/" + tag_text(c->cstr_tag); },
        [&] { return constructor_matcher(c); });
    kc.c.pat = Parmatch::normalize_pat(p);
    kc.c.ctxs = filter_ctx_normal(kc.c.pat, ctxs);
    return kc;
  };
  auto arguments = [](const pattern* p, pattern_span rem) {
    pattern_list r(p->pat_desc.pats.begin(), p->pat_desc.pats.end());
    r.insert(r.end(), rem.begin(), rem.end());
    return r;
  };
  return divide_rows(pm, key, same_tag_text, tag_text, make, arguments);
}

// A clause whose tag the row does not list, or lists as absent, is treated as impossible and gets
// no cell. The first clause that is not a variant ends the division, whatever follows it.
vec<keyed_cell> divide_variant(const Types::row_desc* row0, const context& ctxs, const pattern_matching& pm) {
  const Types::row_desc* row = Btype::row_representative(row0);
  // The clauses up to the first that is not a variant.
  size_t n = 0;
  while (n < pm.cases.size() && !pm.cases[n].row.empty() && pm.cases[n].row.front()->pat_desc.tag == T::Tpat_variant)
    n++;
  // Of those, the clauses whose tag the row may have.
  auto is_live = [&](const mclause& c) {
    const std::string& lab = c.row.front()->pat_desc.label;
    const Types::row_field* f = nullptr;
    for (const auto& rf : row->row_fields)
      if (rf.first == lab) {
        f = rf.second;
        break;
      }
    return f && Btype::row_field_representative(f)->tag != Types::row_field_tag::Rabsent;
  };
  // When nothing has to be left out, pm itself is divided and no clause is copied. live carries
  // neither arguments nor defaults, which is why make reads both from pm.
  bool all_live = n == pm.cases.size();
  for (size_t i = 0; i < n && all_live; i++) all_live = is_live(pm.cases[i]);
  // The division reads the clauses only.
  pattern_matching live;
  if (!all_live)
    for (size_t i = 0; i < n; i++)
      if (is_live(pm.cases[i])) live.cases.push_back(pm.cases[i]);
  auto key = [](const pattern* p) {
    // The key holds the hash of the label, by which tags are told apart at run time, and its kind
    // says whether an argument comes with it.
    int h = Btype::variant_tag_hash(p->pat_desc.label);
    Types::constructor_tag t;
    t.kind = p->pat_desc.sub ? Types::constructor_tag_kind::Cstr_block : Types::constructor_tag_kind::Cstr_constant;
    t.n = h;
    return t;
  };
  auto make = [&](const pattern* p, const Types::constructor_tag& tag) {
    bool with_arg = p->pat_desc.sub != nullptr;
    if (pm.args.empty())
      Misc::fatal_error(with_arg ? "Matching.make_variant_matching_nonconst" : "Matching.make_variant_matching_constant");
    keyed_cell kc;
    kc.tag = tag;
    Asttypes::label l = p->pat_desc.label;
    if (with_arg) {
      // The argument sits in field 1, as field 0 of the block holds the tag. The row gets its
      // matching extra column from arguments below.
      kc.c.pm.args = field_access_args(let_kind::Alias, pm.args.front().t, 1, 1, tail_of(pm.args));
      kc.c.pm.dflt = specialise_defaults(
          pm.dflt, [&] { return "v1" + l.str(); },
          [l](const pattern* q, pattern_span rem, pattern_list& out) { return match_variant_with_arg(l, q, rem, out); });
    } else {
      kc.c.pm.args = tail_of(pm.args);
      kc.c.pm.dflt = specialise_defaults(
          pm.dflt, [&] { return "v0" + l.str(); },
          [l](const pattern* q, pattern_span rem, pattern_list& out) { return match_variant_constant(l, q, rem, out); });
    }
    kc.c.pat = Parmatch::normalize_pat(p);
    kc.c.ctxs = filter_ctx_normal(kc.c.pat, ctxs);
    return kc;
  };
  auto arguments = [](const pattern* p, pattern_span rem) {
    pattern_list r;
    if (p->pat_desc.sub) r.push_back(p->pat_desc.sub);
    r.insert(r.end(), rem.begin(), rem.end());
    return r;
  };
  return divide_rows(all_live ? pm : live, key, same_tag_text, tag_text, make, arguments);
}

// Arrays are divided by length, so within a cell the number of elements is known and each gets a
// column of its own.
vec<keyed_cell> divide_array(Lambda::array_kind k, const context& ctxs, const pattern_matching& pm) {
  auto key = [](const pattern* p) {
    if (p->pat_desc.tag != T::Tpat_array) throw Assert_failure("bytecomp/matching", 1480, 4);
    return static_cast<int>(p->pat_desc.pats.size());
  };
  auto make = [&](const pattern* p, int len) {
    if (pm.args.empty()) Misc::fatal_error("Matching.make_array_matching");
    keyed_cell kc;
    kc.length = len;
    term arg = pm.args.front().t;
    // Elements can be assigned to, so their reads are bound as StrictOpt: an Alias could move a
    // read past a write. divide_record does the same for mutable fields.
    for (int i = 0; i < len; i++)
      kc.c.pm.args.push_back({Lambda::Lprim(Lambda::Parray(Lambda::prim_tag::Parrayrefu, k), {arg, int_constant_term(i)}),
                              let_kind::StrictOpt});
    for (size_t i = 1; i < pm.args.size(); i++) kc.c.pm.args.push_back(pm.args[i]);
    kc.c.pm.dflt = specialise_defaults(
        pm.dflt, [&] { return "a" + std::to_string(len); },
        [len](const pattern* q, pattern_span rem, pattern_list& out) { return match_array(len, q, rem, out); });
    kc.c.pat = Parmatch::normalize_pat(p);
    kc.c.ctxs = filter_ctx_normal(kc.c.pat, ctxs);
    return kc;
  };
  auto arguments = [](const pattern* p, pattern_span rem) {
    pattern_list r(p->pat_desc.pats.begin(), p->pat_desc.pats.end());
    r.insert(r.end(), rem.begin(), rem.end());
    return r;
  };
  auto same_length = [](int a, int b) { return a == b; };
  auto length_text = [](int len) { return std::to_string(len); };
  return divide_rows(pm, key, same_length, length_text, make, arguments);
}

// A wildcard head tells nothing about the value. The first column goes from the clauses, the
// arguments and the defaults alike, and the context moves past it, so that their widths still
// agree.
cell divide_var(const context& ctxs, const pattern_matching& pm) {
  if (pm.args.empty()) Misc::fatal_error("Matching.make_var_matching");
  pattern_matching base;
  base.args = tail_of(pm.args);
  base.dflt = drop_first_column(pm.dflt);
  return {divide_one_row(std::move(base), pm, rest_only), ctx_push_column(ctxs), Parmatch::wildcard};
}

// A tuple has one shape and needs no test: its fields 0 to arity - 1 become the new first columns.
// They are read as Alias, since a tuple cannot be changed after it is built.
cell divide_tuple(int arity, const pattern* head, const context& ctxs, const pattern_matching& pm) {
  if (pm.args.empty()) Misc::fatal_error("Matching.make_tuple_matching");
  pattern_matching base;
  term arg = pm.args.front().t;
  base.args = field_access_args(let_kind::Alias, arg, 0, arity - 1, tail_of(pm.args));
  base.dflt = specialise_defaults(
      pm.dflt, [&] { return "t" + std::to_string(arity); },
      [arity](const pattern* q, pattern_span rem, pattern_list& out) { return match_line(arity, false, q, rem, out); });
  auto arguments = [arity](const pattern* p, pattern_span rem) {
    pattern_list out;
    // An or-pattern at the head of a clause comes back as OrPat and ends in the assertion, so the
    // split must have taken it out before. For a default row, OrPat is an ordinary answer.
    if (match_line(arity, false, p, rem, out) != verdict::Match) throw Assert_failure("bytecomp/matching", 1530, 8);
    return out;
  };
  return {divide_one_row(std::move(base), pm, arguments), filter_ctx_normal(head, ctxs), head};
}

// Each label of the type gets a column, even if no pattern names it. The reads follow the order of
// all while record_line places patterns by lbl_pos, so all has to be ordered by position.
cell divide_record(const Types::label_array& all, const pattern* head, const context& ctxs,
                   const pattern_matching& pm) {
  if (pm.args.empty()) Misc::fatal_error("Matching.make_record_matching");
  int n = static_cast<int>(all.size());
  pattern_matching base;
  term arg = pm.args.front().t;
  for (const Types::label_description* l : all) {
    // A record of floats stores its numbers directly in the block, so its fields need their own
    // read primitive.
    Lambda::prim access = l->lbl_repres == Types::record_representation::Record_regular ? Lambda::Pfield(l->lbl_pos)
                                                                                       : Lambda::Pfloatfield(l->lbl_pos);
    // An immutable field gives the same value whenever it is read, so its read may move to where
    // it is needed; a mutable one may not.
    let_kind k = l->lbl_mut == Asttypes::mutable_flag::Immutable ? let_kind::Alias : let_kind::StrictOpt;
    base.args.push_back({Lambda::Lprim(access, {arg}), k});
  }
  for (size_t i = 1; i < pm.args.size(); i++) base.args.push_back(pm.args[i]);
  base.dflt = specialise_defaults(
      pm.dflt, [&] { return "r" + std::to_string(n); },
      [n](const pattern* q, pattern_span rem, pattern_list& out) { return match_line(n, true, q, rem, out); });
  auto arguments = [n](const pattern* p, pattern_span rem) {
    pattern_list out;
    if (match_line(n, true, p, rem, out) != verdict::Match) throw Assert_failure("bytecomp/matching", 1552, 8);
    return out;
  };
  return {divide_one_row(std::move(base), pm, arguments), filter_ctx_normal(head, ctxs), head};
}

}  // namespace Matching
