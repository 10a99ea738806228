// The encoding of clauses into tagged expressions and the static placement
// of tags.
//
// Every clause is rewritten in five steps: nested rebindings of a name are
// dropped; the character variables (bound to exactly one character) are
// found; the expression is translated, numbering its character sets as
// positions left to right across the whole definition and marking each
// binding with a start tag (and an end tag unless it binds one character);
// the optional and repeated variables are found; and the tags are placed:
// those at a fixed distance from the lexeme's start or end, or from a kept
// tag, become fixed addresses and leave the expression. The remaining tags
// are tracked by the automaton and read through static cells. The clauses
// of an entry are joined as Alt (... Alt (Empty, c0) ..., cn) with each
// clause followed by its action marker.
#include <algorithm>
#include <map>

#include "common/check.h"
#include "lexgen/lexgen_internal.h"

namespace Lexgen {
namespace detail {

// Nodes live in a deque that grows only at its end, so the returned pointer stays valid while
// later nodes are added. Nullability is computed from the children right here, so a and b must be
// complete nodes for Seq and Alt. A Star is nullable whatever its body is.
regexp encoding::make(rk k, regexp a, regexp b) {
  node& x = nodes.emplace_back();
  x.kind = k;
  x.r1 = a;
  x.r2 = b;
  switch (k) {
    case rk::Empty:
    case rk::Tag:
    case rk::Star: x.nullable = true; break;
    case rk::Chars:
    case rk::Action: x.nullable = false; break;
    case rk::Seq: x.nullable = a->nullable && b->nullable; break;
    case rk::Alt: x.nullable = a->nullable || b->nullable; break;
  }
  return &x;
}

// The const_cast is sound because make has just created the object as a non-const deque element.
// An end-of-input node still takes a numbered position and is not nullable, though it counts as
// zero characters in lengths.
regexp encoding::chars_node(int pos, bool is_eof) {
  node& x = const_cast<node&>(*make(rk::Chars));
  x.n = pos;
  x.eof = is_eof;
  return &x;
}

// n receives the registry index, not the rank: ranks do not exist until rank_tags has run over the
// whole definition.
regexp encoding::tag_node(const tag_info& t) {
  node& x = const_cast<node&>(*make(rk::Tag));
  x.n = register_tag(t);
  return &x;
}

regexp encoding::action_node(int k) {
  node& x = const_cast<node&>(*make(rk::Action));
  x.n = k;
  return &x;
}

// Dropping Empty operands is what makes a placed tag disappear from the tree, since anchor and
// relative replace such a tag by an Empty node.
regexp encoding::make_seq(regexp a, regexp b) {
  if (a->kind == rk::Empty) return b;
  if (b->kind == rk::Empty) return a;
  return seq(a, b);
}

// Registering an equal tag again returns its first index, so a name bound in both branches of an
// alternative shares one tag. A new index is the size of tag_of_index before the push, which keeps
// the vector and the map in step.
int encoding::register_tag(const tag_info& t) {
  auto [it, fresh] = registry.emplace(t, (int)tag_of_index.size());
  if (fresh) tag_of_index.push_back(t);
  return it->second;
}

// The map iterates in tag order, so the loop counter is the rank. If b's start tag was registered
// first (index 0) and a's second (index 1), rank_of_index becomes {1, 0}. A tag registered after
// this call would have no rank.
void encoding::rank_tags() {
  rank_of_index.assign(tag_of_index.size(), 0);
  tag_of_rank.clear();
  for (const auto& [t, idx] : registry) {
    rank_of_index[(size_t)idx] = (int)tag_of_rank.size();
    tag_of_rank.push_back(t);
  }
}

std::optional<int> fixed_length(regexp r) {
  switch (r->kind) {
    case rk::Empty:
    case rk::Tag: return 0;
    case rk::Chars: return r->eof ? 0 : 1;
    case rk::Seq: {
      auto a = fixed_length(r->r1);
      if (!a) return std::nullopt;
      auto b = fixed_length(r->r2);
      if (!b) return std::nullopt;
      return *a + *b;
    }
    // Both branches must have the same length: 'a' | 'b' gives 1, while 'a' | "bc" gives no fixed
    // length.
    case rk::Alt: {
      auto a = fixed_length(r->r1);
      auto b = fixed_length(r->r2);
      if (a && b && *a == *b) return a;
      return std::nullopt;
    }
    case rk::Star: return std::nullopt;
    // encode_entry appends the action marker after the tags are placed, so no clause expression
    // measured during placement contains one.
    case rk::Action: break;
  }
  VIRLA_CHECK(false, "Lexgen.fixed_length: an action inside a clause");
  return std::nullopt;
}

namespace {

using Syntax::re_kind;
using sregexp = Syntax::regexp;

// Sets of variables, ordered by name; a name keeps the location it was
// first met with.
using ident_set = std::map<std::string, Syntax::location>;

// insert leaves an existing key alone, so when both sets hold a name the location from a is kept.
ident_set set_union(const ident_set& a, const ident_set& b) {
  ident_set r = a;
  for (const auto& x : b) r.insert(x);
  return r;
}
ident_set set_inter(const ident_set& a, const ident_set& b) {
  ident_set r;
  for (const auto& x : a)
    if (b.count(x.first)) r.insert(x);
  return r;
}
ident_set set_diff(const ident_set& a, const ident_set& b) {
  ident_set r;
  for (const auto& x : a)
    if (!b.count(x.first)) r.insert(x);
  return r;
}

// A binding of a name that an enclosing binding already binds is replaced
// by its own sub-expression.
sregexp drop_nested_bindings(Syntax::arena& a, sregexp r, std::vector<std::string>& bound) {
  switch (r->kind) {
    case re_kind::Epsilon:
    case re_kind::Characters:
    case re_kind::Eof: return r;
    case re_kind::Sequence:
    case re_kind::Alternative: {
      sregexp x = drop_nested_bindings(a, r->r1, bound);
      sregexp y = drop_nested_bindings(a, r->r2, bound);
      // The original node is returned when neither child changed; new nodes are built in the arena
      // only along paths where a binding was dropped.
      if (x == r->r1 && y == r->r2) return r;
      return r->kind == re_kind::Sequence ? a.sequence(x, y) : a.alternative(x, y);
    }
    case re_kind::Repetition: {
      sregexp x = drop_nested_bindings(a, r->r1, bound);
      return x == r->r1 ? r : a.repetition(x);
    }
    case re_kind::Bind: {
      if (std::find(bound.begin(), bound.end(), r->name) != bound.end())
        return drop_nested_bindings(a, r->r1, bound);
      // bound acts as a stack of the enclosing names. Popping on the way out keeps sibling
      // bindings of one name, as in ('a' as x) ('b' as x); those are left for repeated_variables
      // to find.
      bound.push_back(r->name);
      sregexp x = drop_nested_bindings(a, r->r1, bound);
      bound.pop_back();
      return x == r->r1 ? r : a.bind(x, r->name, r->name_loc);
    }
  }
  return r;
}

// (optional, all)
std::pair<ident_set, ident_set> optional_variables(sregexp r) {
  switch (r->kind) {
    case re_kind::Epsilon:
    case re_kind::Characters:
    case re_kind::Eof: return {};
    case re_kind::Bind: {
      auto [opt, all] = optional_variables(r->r1);
      all.insert({r->name, r->name_loc});
      return {opt, all};
    }
    case re_kind::Sequence: {
      auto [o1, a1] = optional_variables(r->r1);
      auto [o2, a2] = optional_variables(r->r2);
      return {set_union(o1, o2), set_union(a1, a2)};
    }
    case re_kind::Alternative: {
      auto [o1, a1] = optional_variables(r->r1);
      auto [o2, a2] = optional_variables(r->r2);
      // A name bound in just one branch may be unset after a match, so it is optional: ('a' as x)
      // | 'b' makes x optional, while ('a' as x) | ('b' as x) does not.
      ident_set sym = set_union(set_diff(a1, a2), set_diff(a2, a1));
      return {set_union(set_union(o1, o2), sym), set_union(a1, a2)};
    }
    case re_kind::Repetition: {
      auto [o, a] = optional_variables(r->r1);
      // The body may run zero times, so each name bound in it becomes optional.
      return {a, a};
    }
  }
  return {};
}

// (repeated, all)
std::pair<ident_set, ident_set> repeated_variables(sregexp r) {
  switch (r->kind) {
    case re_kind::Epsilon:
    case re_kind::Characters:
    case re_kind::Eof: return {};
    case re_kind::Bind: {
      auto [rep, all] = repeated_variables(r->r1);
      if (all.count(r->name)) rep.insert({r->name, r->name_loc});
      all.insert({r->name, r->name_loc});
      return {rep, all};
    }
    case re_kind::Sequence: {
      auto [r1, a1] = repeated_variables(r->r1);
      auto [r2, a2] = repeated_variables(r->r2);
      // A name on both sides of a sequence is bound twice in one match. An alternative takes one
      // branch, so the case below does not intersect its two sides.
      return {set_union(set_union(set_inter(a1, a2), r1), r2), set_union(a1, a2)};
    }
    case re_kind::Alternative: {
      auto [r1, a1] = repeated_variables(r->r1);
      auto [r2, a2] = repeated_variables(r->r2);
      return {set_union(r1, r2), set_union(a1, a2)};
    }
    case re_kind::Repetition: {
      auto [rep, a] = repeated_variables(r->r1);
      // The body may run more than once, so each of its names can be bound at several places.
      return {a, a};
    }
  }
  return {};
}

// chars holds names with some binding of exactly one character, strings those with some binding of
// another or unknown length; a name can be in both. len is the distance reached from the caller's
// starting point, empty once it is unknown.
struct chars_result {
  ident_set chars, strings;
  std::optional<int> len;
};

std::optional<int> add_len(std::optional<int> a, std::optional<int> b) {
  if (!a || !b) return std::nullopt;
  return *a + *b;
}

chars_result find_chars(sregexp r, std::optional<int> len) {
  switch (r->kind) {
    case re_kind::Epsilon:
    case re_kind::Eof: return {{}, {}, len};
    case re_kind::Characters: return {{}, {}, add_len(len, 1)};
    case re_kind::Sequence: {
      chars_result a = find_chars(r->r1, len);
      chars_result b = find_chars(r->r2, a.len);
      return {set_union(a.chars, b.chars), set_union(a.strings, b.strings), b.len};
    }
    case re_kind::Alternative: {
      chars_result a = find_chars(r->r1, len);
      chars_result b = find_chars(r->r2, len);
      std::optional<int> l = a.len == b.len ? a.len : std::nullopt;
      return {set_union(a.chars, b.chars), set_union(a.strings, b.strings), l};
    }
    // Starting from an unknown length makes the result unknown too, since add_len never recovers
    // one. Bindings inside the body are still measured, because Bind restarts its count at 0.
    case re_kind::Repetition: return find_chars(r->r1, std::nullopt);
    case re_kind::Bind: {
      // The body is measured from 0, independent of what precedes the binding. For "ab" as x the
      // length is 2, so x goes to strings; eof as x has length 0 and goes there too.
      chars_result a = find_chars(r->r1, 0);
      if (a.len && *a.len == 1) {
        a.chars.insert({r->name, r->name_loc});
        return {a.chars, a.strings, add_len(len, 1)};
      }
      a.strings.insert({r->name, r->name_loc});
      return {a.chars, a.strings, add_len(len, a.len)};
    }
  }
  return {};
}

// One binding of another length is enough to make the name a string: ('a' as x) | ("ab" as x) puts
// x in both sets, and the difference removes it.
ident_set char_variables(sregexp r) {
  chars_result c = find_chars(r, 0);
  return set_diff(c.chars, c.strings);
}

// The clause-wide state of the translation and of the tag placement.
struct clause_encoder {
  // encode_entry fills this struct by position in a braced list, so the order of the fields
  // matters.
  encoding& enc;
  int& position;
  int action;
  const ident_set& chars;
  const ident_set& repeated;
  // Maps (name, is start) to the address chosen for that tag. The three placement steps and
  // environment share it, so an address found early is what the environment later reads.
  std::map<std::pair<std::string, bool>, tag_addr> placed;
  int static_cells = 0;

  regexp translate(sregexp e) {
    switch (e->kind) {
      case re_kind::Epsilon: return enc.make(rk::Empty);
      case re_kind::Characters: return new_position(e->cset, false);
      case re_kind::Eof: return new_position(Cset::eof, true);
      case re_kind::Sequence: {
        // The left side is translated in its own statement because the evaluation order of call
        // arguments is unspecified, and positions must be numbered left to right.
        regexp a = translate(e->r1);
        return enc.seq(a, translate(e->r2));
      }
      case re_kind::Alternative: {
        regexp a = translate(e->r1);
        return enc.make(rk::Alt, a, translate(e->r2));
      }
      case re_kind::Repetition: return enc.make(rk::Star, translate(e->r1));
      case re_kind::Bind: {
        regexp r = translate(e->r1);
        regexp start = enc.tag_node({e->name, true, action});
        // A character variable needs no end tag: its start address alone locates the one
        // character.
        if (chars.count(e->name)) return enc.seq(start, r);
        return enc.seq(start, enc.seq(r, enc.tag_node({e->name, false, action})));
      }
    }
    return nullptr;
  }

  // The set is pushed and the position advanced together, so a position is also the index of its
  // set in enc.chars.
  regexp new_position(const Cset::t& s, bool is_eof) {
    enc.chars.push_back(s);
    return enc.chars_node(position++, is_eof);
  }

  const tag_info& tag_of(regexp r) const { return enc.tag_of_index[(size_t)r->n]; }
  bool is_repeated(regexp r) const { return repeated.count(tag_of(r).id) != 0; }
  void record(regexp r, tag_addr a) { placed[{tag_of(r).id, tag_of(r).start}] = a; }

  // Step 1 (forward, from the start) and step 2 (backward, from the end):
  // tags at a known offset become Sum (base, offset).
  std::pair<regexp, std::optional<int>> anchor(regexp r, int off, bool forward) {
    switch (r->kind) {
      case rk::Tag:
        // A repeated name may be bound at several places in one match, so no single fixed address
        // fits it and its tag stays in the expression.
        if (is_repeated(r)) return {r, off};
        // Forward offsets grow from 0 and backward ones fall from 0. In 'a' ("bc" as x) the
        // forward pass gives x Start+1 and Start+3; in 'a'* ('b' as x) it stops at the star, and
        // the backward pass gives End-1.
        record(r, tag_addr{{forward ? tag_base_kind::Start : tag_base_kind::End, 0}, off});
        return {enc.make(rk::Empty), off};
      case rk::Empty: return {r, off};
      case rk::Chars: return {r, r->eof ? off : (forward ? off + 1 : off - 1)};
      case rk::Seq: {
        regexp first = forward ? r->r1 : r->r2;
        regexp second = forward ? r->r2 : r->r1;
        auto [a, o] = anchor(first, off, forward);
        regexp b = second;
        std::optional<int> o2;
        // Once the offset is unknown, the rest of the sequence is left untouched and the unknown
        // offset is passed outwards, which ends the pass there.
        if (o) std::tie(b, o2) = anchor(second, *o, forward);
        return {forward ? enc.make_seq(a, b) : enc.make_seq(b, a), o2};
      }
      // The branches are not entered: a tag inside one is set only if that branch is taken, so it
      // must not become an unconditional address. Only a common length lets the offset continue
      // past them.
      case rk::Alt: {
        auto l = fixed_length(r);
        if (!l) return {r, std::nullopt};
        return {r, forward ? off + *l : off - *l};
      }
      case rk::Star: return {r, std::nullopt};
      case rk::Action: break;
    }
    VIRLA_CHECK(false, "Lexgen.place_tags: an action inside a clause");
    return {r, std::nullopt};
  }

  static std::optional<tag_addr> shift(std::optional<tag_addr> p, int by) {
    if (p) p->offset += by;
    return p;
  }

  // Step 3: tags placed relative to the nearest kept tag on their left.
  std::pair<regexp, std::optional<tag_addr>> relative(regexp r, std::optional<tag_addr> p) {
    switch (r->kind) {
      case rk::Tag: {
        // A repeated tag is kept but does not become a base, so p passes through unchanged.
        if (is_repeated(r)) return {r, p};
        if (p) {
          record(r, *p);
          return {enc.make(rk::Empty), p};
        }
        // With no base in reach this tag is kept, and its own cell becomes the base for what
        // follows. In 'a'* ("bc" as x) 'd'* the start tag gets cell 0, and the end tag becomes
        // cell 0 plus 2 and leaves the expression.
        return {r, static_cell_of(tag_of(r).id, tag_of(r).start)};
      }
      case rk::Empty: return {r, p};
      case rk::Chars: return {r, shift(p, r->eof ? 0 : 1)};
      case rk::Seq: {
        auto [a, p1] = relative(r->r1, p);
        auto [b, p2] = relative(r->r2, p1);
        return {enc.make_seq(a, b), p2};
      }
      case rk::Alt: {
        auto l = fixed_length(r);
        // After a part of varying length the distance to the base is lost, so the next unrepeated
        // tag on this path needs a cell of its own.
        if (!l) return {r, std::nullopt};
        return {r, shift(p, *l)};
      }
      case rk::Star: return {r, std::nullopt};
      case rk::Action: break;
    }
    VIRLA_CHECK(false, "Lexgen.place_tags: an action inside a clause");
    return {r, std::nullopt};
  }

  // The lookup comes first, so a tag that already has an address keeps it and a cell is numbered
  // only for a tag without one. This lets environment ask for any tag of the clause.
  tag_addr static_cell_of(const std::string& name, bool start) {
    auto it = placed.find({name, start});
    if (it != placed.end()) return it->second;
    tag_addr a{{tag_base_kind::Mem, static_cells++}, 0};
    placed[{name, start}] = a;
    return a;
  }

  t_env environment(const ident_set& all, const ident_set& opt) {
    t_env env;
    for (const auto& [name, loc] : all) {
      ident_info info;
      info.optional = opt.count(name) != 0;
      if (chars.count(name)) {
        info.is_char = true;
        info.start = static_cell_of(name, true);
      } else {
        // The end is requested before the start, so when neither has an address the end takes the
        // lower cell number. Swapping the two lines would renumber the cells.
        info.end = static_cell_of(name, false);
        info.start = static_cell_of(name, true);
      }
      // Both tags are registered even for a character variable, whose end tag translate never
      // creates, so that rank_of finds either one.
      enc.register_tag({name, true, action});
      enc.register_tag({name, false, action});
      // Inserting at the front turns the name order of the map into descending order in the
      // environment.
      env.insert(env.begin(), {ident{name, loc}, info});
    }
    return env;
  }
};

void encode_entry(encoding& enc, int& position, const Syntax::entry& e) {
  encoded_entry out;
  // Starting from Empty gives the first clause the same Alt shape as the others; an entry without
  // clauses keeps just this node and has no actions.
  regexp whole = enc.make(rk::Empty);
  int k = 0;
  for (const auto& [re, act] : e.clauses) {
    std::vector<std::string> bound;
    sregexp e1 = drop_nested_bindings(enc.scratch, re, bound);
    ident_set chars = char_variables(e1);
    auto [opt, all0] = optional_variables(e1);
    auto [dbl, all] = repeated_variables(e1);
    clause_encoder ce{enc, position, k, chars, dbl, {}, 0};
    regexp r = ce.translate(e1);
    // The order matters: the forward pass removes the tags it can place, the backward pass sees
    // what is left, and relative gives cells to what neither could fix.
    regexp r1 = ce.anchor(r, 0, true).first;
    regexp r2 = ce.anchor(r1, 0, false).first;
    regexp r3 = ce.relative(r2, std::nullopt).first;
    // This must follow the three placement steps, because it hands a new cell to any tag that
    // still has no address, such as one inside an alternative.
    t_env env = ce.environment(all, opt);
    whole = enc.make(rk::Alt, whole, enc.seq(r3, enc.action_node(k)));
    out.le.lex_actions.push_back(action_info{k, std::move(env), act});
    // Each clause numbers its cells from 0, so the entry needs the largest count and not the sum:
    // clauses using 1 and 3 cells need 3.
    out.le.lex_mem_tags = std::max(out.le.lex_mem_tags, ce.static_cells);
    k++;
  }
  out.le.lex_name = e.name;
  out.le.lex_regexp = whole;
  out.args = e.args;
  out.shortest = e.shortest;
  enc.entries.push_back(std::move(out));
}

}  // namespace

// One position counter runs through all the entries, so they share the character-set table without
// overlap. Ranking comes last, because any new tag could shift the ranks of those already
// registered.
void encode_definition(encoding& enc, const std::vector<Syntax::entry>& entries) {
  int position = 0;
  enc.chars.clear();
  for (const auto& e : entries) encode_entry(enc, position, e);
  enc.rank_tags();
}

}  // namespace detail
}  // namespace Lexgen
