// The pieces of Lexgen shared by the encoding of expressions
// (lexgen_encode.cpp) and the construction of states (lexgen.cpp).
//
// Tagged expressions are immutable nodes owned by an arena of one make_dfa
// call. A tag is known by an index into the registry of the call; once every
// tag is registered, each index gets its rank in the order of tags (name,
// then start flag with false first, then action), and every set and map of
// tags in the construction holds ranks.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "lexgen/lexgen.h"

namespace Lexgen {
namespace detail {

struct tag_info {
  std::string id;
  bool start = false;
  int action = 0;
  bool operator<(const tag_info& o) const { return std::tie(id, start, action) < std::tie(o.id, o.start, o.action); }
  bool operator==(const tag_info&) const = default;
};

enum class rk { Empty, Chars, Action, Tag, Seq, Alt, Star };

using tags = std::vector<int>;  // sorted ranks

// A transition: OnChars n is n, ToAction k is action_base + k, so that every
// OnChars comes first.
inline constexpr uint32_t action_base = 0x80000000u;
inline bool is_action(uint32_t t) { return t >= action_base; }

struct transition {
  uint32_t t;
  tags tg;
  bool operator<(const transition& o) const { return t != o.t ? t < o.t : tg < o.tg; }
  bool operator==(const transition&) const = default;
};
using transition_set = std::vector<transition>;  // sorted, unique

struct node {
  rk kind = rk::Empty;
  int n = 0;          // Chars: position; Action: action number; Tag: registry index
  bool eof = false;   // Chars
  const node* r1 = nullptr;
  const node* r2 = nullptr;
  bool nullable = true;
  // Computed on first use, once tags are ranked.
  mutable bool have_empty_tags = false;
  mutable tags empty_tags;
  mutable bool have_first = false;
  mutable transition_set first;
};
using regexp = const node*;

struct lexer_entry {
  std::string lex_name;
  regexp lex_regexp = nullptr;
  int lex_mem_tags = 0;
  std::vector<action_info> lex_actions;
};

struct encoded_entry {
  lexer_entry le;
  std::vector<std::string> args;
  bool shortest = false;
};

// Everything one make_dfa call builds before the construction: the nodes,
// the tag registry and ranks, the character-set table and the entries.
struct encoding {
  std::deque<node> nodes;
  std::map<tag_info, int> registry;
  std::vector<tag_info> tag_of_index;
  std::vector<int> rank_of_index;
  std::vector<tag_info> tag_of_rank;
  std::vector<Cset::t> chars;
  std::vector<encoded_entry> entries;
  Syntax::arena scratch;  // expressions rebuilt by the analyses

  regexp make(rk k, regexp a = nullptr, regexp b = nullptr);
  regexp chars_node(int pos, bool eof);
  regexp tag_node(const tag_info& t);
  regexp action_node(int k);
  regexp seq(regexp a, regexp b) { return make(rk::Seq, a, b); }
  regexp make_seq(regexp a, regexp b);
  int register_tag(const tag_info& t);
  int rank_of(const tag_info& t) const { return rank_of_index[(size_t)registry.at(t)]; }
  void rank_tags();
};

// Encodes every entry of the definition: the character-set table, the
// tag registry and ranks, and one encoded entry per entry point.
void encode_definition(encoding& enc, const std::vector<Syntax::entry>& entries);

// Fixed length of a tagged expression in characters, if it has one.
std::optional<int> fixed_length(regexp r);

// The position analysis (lexgen.cpp).
const tags& empty_match_tags(const encoding& enc, regexp r);
const transition_set& first_positions(const encoding& enc, regexp r);

}  // namespace detail
}  // namespace Lexgen
