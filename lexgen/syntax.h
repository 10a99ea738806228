// The abstract syntax of a lexer definition, as the reader builds it and the
// automaton construction and the back ends read it.
//
// Regular expressions are immutable nodes owned by an arena of the
// definition (named expressions are substituted by sharing the same node);
// an action is the location of its text in the definition file, which the
// back ends copy from the file itself.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "lexgen/cset.h"

namespace Syntax {

// A span of the definition file: offsets of its first character and just
// past its last, the line (from 1) and the column (from 0) of its start.
struct location {
  int start_pos = 0;
  int end_pos = 0;
  int start_line = 1;
  int start_col = 0;
  bool operator==(const location&) const = default;
};

enum class re_kind { Epsilon, Characters, Eof, Sequence, Alternative, Repetition, Bind };

struct regular_expression {
  re_kind kind = re_kind::Epsilon;
  Cset::t cset;                                // Characters
  const regular_expression* r1 = nullptr;      // Sequence, Alternative, Repetition, Bind
  const regular_expression* r2 = nullptr;      // Sequence, Alternative
  std::string name;                            // Bind
  location name_loc;                           // Bind
};
using regexp = const regular_expression*;

// The owner of every node of one definition; nodes never move.
class arena {
 public:
  regexp epsilon() { return make(re_kind::Epsilon); }
  regexp eof() { return make(re_kind::Eof); }
  regexp characters(Cset::t s) {
    regular_expression& n = fresh(re_kind::Characters);
    n.cset = std::move(s);
    return &n;
  }
  regexp sequence(regexp a, regexp b) { return pair(re_kind::Sequence, a, b); }
  regexp alternative(regexp a, regexp b) { return pair(re_kind::Alternative, a, b); }
  regexp repetition(regexp a) { return pair(re_kind::Repetition, a, nullptr); }
  regexp bind(regexp a, std::string name, location loc) {
    regular_expression& n = fresh(re_kind::Bind);
    n.r1 = a;
    n.name = std::move(name);
    n.name_loc = loc;
    return &n;
  }

 private:
  regular_expression& fresh(re_kind k) {
    nodes_.emplace_back();
    nodes_.back().kind = k;
    return nodes_.back();
  }
  regexp make(re_kind k) { return &fresh(k); }
  regexp pair(re_kind k, regexp a, regexp b) {
    regular_expression& n = fresh(k);
    n.r1 = a;
    n.r2 = b;
    return &n;
  }
  std::deque<regular_expression> nodes_;
};

// One entry point: its name, shortest-match flag, arguments and clauses
// (each a regular expression with the location of its action).
struct entry {
  std::string name;
  bool shortest = false;
  std::vector<std::string> args;
  std::vector<std::pair<regexp, location>> clauses;
};

struct lexer_definition {
  location header;
  std::vector<entry> entrypoints;
  location trailer;
  std::shared_ptr<arena> nodes;  // owns the expressions of the entries
};

}  // namespace Syntax
