// Inside Matching: the data the compiler works on and the operations its
// sources share (see matching.h for how it works). Only the module's own
// sources and its tests include this header.
//
// Data. A clause matrix is a vector of rows; every row of one matrix has
// one pattern per column. A pattern_matching pairs clauses (row and action)
// with the terms of the columns and a default environment: (matrix, exit)
// pairs, the first being the exit a failing test jumps to; a pair whose
// matrix is the single empty row always succeeds, so nothing after it is
// reached. A context is a vector of ctx rows that over-approximates the
// values reaching a point of the code: `right` holds one pattern per column
// still to match, `left` the heads consumed so far, most recent first (kept
// here in reverse: the most recent is left.back(), so that pushing and
// popping a column are O(1)). A jump summary is sorted by strictly
// decreasing exit number, each exit once, never with an empty context.
//
// Matchers return a verdict rather than throw: a matcher runs on every row
// of every default matrix and context at every division, and most rows do
// not match.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bytecomp/lambda.h"
#include "bytecomp/matching.h"
#include "bytecomp/matching_pool.h"
#include "typing/match/parmatch.h"

namespace Matching {

using Lambda::term;
using Typedtree::pattern_desc;
using Typedtree::pattern_tag;
using pattern_list = vec<const pattern*>;
using pattern_span = std::span<const pattern* const>;
using matrix = vec<pattern_list>;

struct mclause {
  pattern_list row;
  term action;
  // The clause's number within the split that is working on it (-1
  // elsewhere): the split asks the same pairs of clauses again as it
  // splits what remains, and remembers the answers by these numbers.
  int id = -1;
};
using mclauses = vec<mclause>;

struct arg_t {
  term t;
  Lambda::let_kind kind;
};
using args_t = vec<arg_t>;

enum class verdict { Match, NoMatch, OrPat };
// Writes the specialised row (the head's sub-patterns, then rem) into out.
using matcher = std::function<verdict(const pattern* p, pattern_span rem, pattern_list& out)>;

// The matrices of default environments are shared: every piece and cell
// holds the environment of its point, and most of its matrices are those
// of the enclosing one. An entry sees its matrix without the first `skip`
// columns of every row: dropping a column (a wildcard column, whose head
// every row accepts) shares the rows instead of copying them.
// A shared matrix, possibly computed on first use: the matrix of a piece
// (matrix_of_half_compiled) is read only when a default entry made of it
// is.
struct half_compiled;
// The constructors that the first patterns of a matrix's rows can take:
// any when a row's first pattern is a wildcard (or anything but
// constructors), else those of tags.
struct constructor_heads {
  bool any = false;
  vec<Types::constructor_tag> tags;
  bool may_take(const Types::constructor_tag& t) const;
};
class matrix_ref {
 public:
  matrix_ref() = default;
  static matrix_ref of(matrix m) {
    matrix_ref r;
    r.r_ = make_pooled<rep>();
    r.r_->done = true;
    r.r_->m = std::move(m);
    r.r_->nonempty = !r.r_->m.empty();
    return r;
  }
  // nonempty says the matrix is known to have rows.
  static matrix_ref of_piece(std::shared_ptr<const half_compiled> p, bool nonempty) {
    matrix_ref r;
    r.r_ = make_pooled<rep>();
    r.r_->piece = std::move(p);
    r.r_->nonempty = nonempty;
    return r;
  }
  const matrix& operator*() const;
  const matrix* operator->() const { return &**this; }
  bool empty() const { return !r_->nonempty && (**this).empty(); }
  // The constructor heads of the rows without their first skip columns,
  // computed once per skip.
  const constructor_heads& heads(int skip) const;

 private:
  struct rep {
    bool done = false;
    bool nonempty = false;
    matrix m;
    std::shared_ptr<const half_compiled> piece;  // until done
    vec<std::pair<int, constructor_heads>> heads;  // by skip
  };
  std::shared_ptr<rep> r_;
};

struct default_entry {
  matrix_ref mat;
  int exit;
  int skip = 0;
  size_t width() const { return mat->empty() ? 0 : mat->front().size() - static_cast<size_t>(skip); }
  pattern_span row(size_t i) const { return pattern_span((*mat)[i]).subspan(static_cast<size_t>(skip)); }
  const constructor_heads& heads() const { return mat.heads(skip); }
  matrix rows() const;  // the matrix as the entry sees it
};
inline default_entry make_default(matrix m, int exit) { return {matrix_ref::of(std::move(m)), exit, 0}; }

// A default environment: a list of entries, made lazily. Every division
// specialises the environment of its matching, and most of the time only
// its first entries are ever read (the exit a failing test jumps to):
// specialising is therefore a promise, kept entry by entry as the list is
// walked, with the result of the eager rule (entries whose rows all fail
// vanish, an entry that always succeeds ends the list). A list is shared
// and never changes once an entry is known.
class defaults {
 public:
  defaults() = default;  // the empty environment
  defaults(std::initializer_list<default_entry> l);
  static defaults cons(default_entry e, defaults rest);
  // The environment the matcher makes of src; name tells what it matches
  // (two matchers of one name make the same environment of a list); a
  // null matcher accepts every head.
  static defaults specialised(std::shared_ptr<const matcher> m, std::string name, defaults src);
  static defaults dropped(defaults src);
  // The rows of src whose first pattern is compatible with p, without it.
  static defaults compatible_with(const pattern* p, defaults src);

  bool empty() const;
  // Whether this is the empty environment as made (an environment made
  // from another may turn out empty only when forced).
  bool is_nil() const { return !c_; }
  const default_entry& front() const;
  defaults tail() const;
  vec<default_entry> entries() const;  // the whole list
  // The list from its first entry whose rows may take the constructor of
  // tag t (constructor_heads), and the number of entries before it; the
  // empty list when none may. Each list remembers the answers, so the
  // entries passed over are passed over once per tag.
  std::pair<defaults, size_t> first_taking(const Types::constructor_tag& t) const;

  // While a scope is open, the environments made of one list by matchers
  // of one name are one once forced: a list that the tests of many points
  // walk far (the positive fail action looks for the first entry that can
  // take each missing constructor) is then specialised once. The outermost
  // scope of a compilation holds them.
  struct table;  // what the open scope holds
  class sharing_scope {
   public:
    sharing_scope();
    ~sharing_scope();
    sharing_scope(const sharing_scope&) = delete;
    sharing_scope& operator=(const sharing_scope&) = delete;

   private:
    bool outermost_;
  };

 private:
  struct cell;
  std::shared_ptr<cell> c_;
  const cell* force() const;
};

struct pattern_matching {
  mclauses cases;
  args_t args;
  defaults dflt;
};

// A row of a context. left is stored most recent LAST.
struct ctx {
  pattern_list left;
  pattern_list right;
};
using context = vec<ctx>;

struct jump {
  int exit;
  context ctxs;
};
using jumps = vec<jump>;

// Half-compiled pieces.
struct half_compiled;
struct or_handler {
  matrix mat;
  int exit;
  std::vector<Ident::t*> vars;
  pattern_matching pm;
};
// A piece never changes once split, and is shared: by the list of pieces
// that holds it, by the piece that wraps it and by the default entry whose
// matrix is computed from it.
using piece = std::shared_ptr<const half_compiled>;
struct half_compiled {
  enum class kind { PmOr, PmVar, Pm };
  kind k = kind::Pm;
  pattern_matching pm;               // Pm; PmOr: body
  vec<or_handler> handlers;  // PmOr
  matrix or_matrix;                  // PmOr
  piece inside;                      // PmVar
  term var_arg = nullptr;            // PmVar
};
struct half_compiled_info {
  piece me;
  matrix_ref mat;
  defaults top_default;
};
using next_piece = std::pair<int, piece>;
struct split_result {
  half_compiled_info first;
  vec<next_piece> nexts;  // decreasing exit numbers
};

struct cell {
  pattern_matching pm;
  context ctxs;
  const pattern* pat;
};

// ---------------------------------------------------------------------------
// Patterns.

bool is_wildcard(const pattern* p);  // Tpat_any only
pattern_list wildcards(int n);       // n wildcards (none when n <= 0)
// The rows as Parmatch takes them, and back.
Parmatch::pattern_list to_parmatch(const pattern_list& r);
Parmatch::matrix to_parmatch(const matrix& m);
pattern_list of_parmatch(const Parmatch::pattern_list& r);
matrix of_parmatch(const Parmatch::matrix& m);

// Parmatch::minimal_elements over the pool's vectors: the elements of l
// that no other element dominates, in l's order; of mutually dominating
// elements the last one stays.
template <class V, class Le>
V minimal_elements(Le&& le, const V& l) {
  vec<size_t> first;
  for (size_t i = 0; i < l.size(); ++i) {
    bool dominated = false;
    for (size_t j = i + 1; j < l.size() && !dominated; ++j) dominated = le(l[j], l[i]);
    if (!dominated) first.push_back(i);
  }
  vec<size_t> second;
  for (size_t a = first.size(); a-- > 0;) {
    bool dominated = false;
    for (size_t b = a; b-- > 0 && !dominated;) dominated = le(l[first[b]], l[first[a]]);
    if (!dominated) second.push_back(first[a]);
  }
  V r;
  r.reserve(second.size());
  for (size_t k = second.size(); k-- > 0;) r.push_back(l[second[k]]);
  return r;
}
const pattern* make_pattern(const pattern* like, pattern_desc d);
const pattern* make_or(const pattern* like, const pattern* a, const pattern* b, bool empty_loc);
pattern_list concat(const pattern_list& a, pattern_span b);

// ---------------------------------------------------------------------------
// Matrices and default environments.


matrix prepend_wildcard_column(const matrix& m);
int column_count(const matrix& m);
matrix filter_matrix(const matcher& m, const matrix& pss);
// The environment that the matcher m makes of env, whose rows it
// specialises as they are read; name() tells what m matches (two matchers
// of one name make the same environment of a list). Neither is made for
// the empty environment. m is a matcher or, for a matcher made on demand,
// a function that makes it.
template <class Name, class M>
defaults specialise_defaults(const defaults& env, Name&& name, M&& m) {
  if (env.is_nil()) return env;
  if constexpr (std::is_invocable_v<M&>)
    return defaults::specialised(make_pooled<const matcher>(m()), name(), env);
  else
    return defaults::specialised(make_pooled<const matcher>(std::forward<M>(m)), name(), env);
}
// specialise_defaults with the matcher that accepts every head (the rest
// of the row).
defaults drop_first_column(const defaults& env);
matrix matrix_of_clauses(const mclauses& cls);
defaults add_default(const matrix_ref& m, int exit, const defaults& env);
defaults defaults_compatible_with(const pattern* p, const defaults& env);

// ---------------------------------------------------------------------------
// Contexts.

context start_context(int n);
context ctx_push_column(const context& c);
context ctx_pop_column(const context& c);
context ctx_pop_columns(int n, const context& c);
context ctx_rebuild_head(const context& c);
context filter_ctx(const pattern* p, const context& c);
// filter_ctx of a head that Parmatch::normalize_pat already made.
context filter_ctx_normal(const pattern* q, const context& c);
context ctx_restrict(const matrix& m, const context& c);
context ctx_lub(const pattern* p, const context& c);
bool ctx_compatible(const context& c, const default_entry& m);

// ---------------------------------------------------------------------------
// Jump summaries.

jumps jumps_single(int i, const context& c);
jumps jumps_insert(int i, const context& c, jumps s);
std::pair<context, jumps> jumps_take(int i, const jumps& s);
jumps jumps_drop(int i, const jumps& s);
jumps jumps_merge(jumps a, jumps b);
jumps jumps_merge_all(vec<jumps> l);
template <class F>
jumps jumps_map_contexts(F&& f, const jumps& s) {
  jumps r;
  r.reserve(s.size());
  for (const jump& j : s) r.push_back({j.exit, f(j.ctxs)});
  return r;
}

// ---------------------------------------------------------------------------
// Splitting (matching_split.cpp).

// Numbers for actions: equal actions (actions_equal) share one number, the
// number of the first of them stored; an action that is not simple has a
// number of its own at each store. Keys are hashed, so that many distinct
// actions are numbered in linear time (defined in matching_tests.cpp).
class action_store {
 public:
  int store(term a);
  const std::vector<term>& actions() const { return acts_; }
  // Room for n actions, stored without growing.
  void reserve(size_t n) {
    acts_.reserve(n);
    keys_.reserve(n);
  }
  // The actions, taken out of the store.
  std::vector<term> take_actions() && { return std::move(acts_); }

 private:
  // Few actions are compared one by one; past them, by a table of their
  // keys' hashes.
  static constexpr size_t few = 8;
  std::vector<term> acts_, keys_;
  std::unordered_multimap<size_t, int> index_;
  int append(term a, term k);
  static size_t hash(term k);
};


// The key of an action (its lets of kind Alias substituted, for actions
// made of variables, constants, field reads and static raises), or null
// when it is not simple: two actions are equal when their keys are.
term key_of(term t);
term action_key_or_self(term t);
bool actions_equal(term a, term b);
std::optional<term> shared_action_of(std::span<const term> actions);
split_result split_matching(const Ident::t* argo, const mclauses& cases, const args_t& args, const defaults& dflt);
matrix matrix_of_half_compiled(const half_compiled& h);
const pattern* first_column_head(const mclauses& cls);

// ---------------------------------------------------------------------------
// Dividers (matching_divide.cpp).

struct keyed_cell {
  Types::constructor_tag tag;        // constructors and variants
  Asttypes::constant cst;            // constants
  int length = 0;                    // arrays
  cell c;
};
vec<keyed_cell> divide_constant(const context& c, const pattern_matching& pm);
vec<keyed_cell> divide_constructor(const context& c, const pattern_matching& pm);
vec<keyed_cell> divide_variant(const Types::row_desc* row, const context& c, const pattern_matching& pm);
vec<keyed_cell> divide_array(Lambda::array_kind k, const context& c, const pattern_matching& pm);
cell divide_var(const context& c, const pattern_matching& pm);
cell divide_tuple(int arity, const pattern* head, const context& c, const pattern_matching& pm);
cell divide_record(const Types::label_array& all, const pattern* head, const context& c,
                   const pattern_matching& pm);
int compare_constants(const Asttypes::constant& a, const Asttypes::constant& b);
bool same_constant_key(const Asttypes::constant& a, const Asttypes::constant& b);

// ---------------------------------------------------------------------------
// Tests (matching_tests.cpp).

struct compiled_division {
  vec<std::pair<const keyed_cell*, term>> cases;  // the key's cell and its term
  jumps total;
  pattern_list heads;
};
std::pair<term, jumps> combine_constant(term arg, const Asttypes::constant& cst, partial part, const context& c,
                                        const defaults& dflt, compiled_division&& d);
std::pair<term, jumps> combine_constructor(term arg, const pattern* pat, const Types::constructor_description* cstr,
                                           partial part, const context& c, const defaults& dflt,
                                           compiled_division&& d);
std::pair<term, jumps> combine_variant(const Types::row_desc* row, term arg, partial part, const context& c,
                                       const defaults& dflt, compiled_division&& d);
std::pair<term, jumps> combine_array(term arg, Lambda::array_kind k, partial part, const context& c,
                                     const defaults& dflt, compiled_division&& d);
struct neg_failaction {
  term fail = nullptr;
  jumps js;
};
neg_failaction failaction_negative(partial part, const context& c, const defaults& dflt);
term int_constant_term(int n);

// Raised by the compilation of a piece that can never run.
struct Unused {};

}  // namespace Matching
