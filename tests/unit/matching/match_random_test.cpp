// The differential test of the matching compiler: random types (variants,
// records, tuples, options, lists, closed polymorphic variants, arrays,
// exceptions and the base types), random clause lists over them (with
// variables, aliases, or-patterns, guards and missing cases) and random
// values. For each value, the compiled matching (run by the Lambda
// evaluator) must pick the same clause with the same bindings as a naive
// first-match evaluator of the typed patterns, or fail as it does. The seed
// is fixed (MATCHING_SEED overrides it, MATCHING_ROUNDS the number of
// matchings); a failing case prints its source and value.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <sstream>

#include "tests/unit/matching/lambda_eval.h"
#include "tests/unit/matching/match_support.h"
#include "typing/types/btype.h"
#include "typing/core/typecore.h"

namespace {

using namespace matching_test;
using Typedtree::pattern;
using Typedtree::pattern_tag;

// ---------------------------------------------------------------------------
// Random types.

struct rtype;
using rtype_p = std::shared_ptr<rtype>;
// A type is a finite tree. For Variant, Record and Poly, args stays empty and decl is the index in
// generator::decls, where the component types are found.
struct rtype {
  enum class kind { Int, Char, String, Float, Bool, Tuple, Variant, Record, Option, List, Poly, Array, Exn };
  kind k;
  std::vector<rtype_p> args;  // Tuple components; Option, List, Array element
  int decl = -1;              // Variant, Record, Poly
};

struct constructor_def {
  std::string name;
  std::vector<rtype_p> args;
};
struct field_def {
  std::string name;
  rtype_p type;
  bool mut;
};
// The order of cstrs and fields matters beyond the printed source: val derives constructor tags
// and field positions from it.
struct decl_def {
  rtype::kind k;  // Variant, Record, Poly
  std::string name;
  std::vector<constructor_def> cstrs;  // Variant, Poly (at most one argument)
  std::vector<field_def> fields;       // Record
};

// First type() builds a type and fills decls; then declarations() and text() print it, pat() and
// head() write clauses for it, and val() makes values of it. All draws come from one rng, so an
// added or removed draw changes everything generated after it in the same round.
struct generator {
  std::mt19937 rng;
  std::vector<decl_def> decls;
  bool uses_poly = false;  // a closed polymorphic variant: its matchings must be exhaustive to type
  explicit generator(unsigned seed) : rng(seed) {}

  // Gives 0 to n - 1; n must be positive, since it is a divisor.
  int below(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }
  bool chance(int percent) { return below(100) < percent; }

  rtype_p base() {
    static const rtype::kind ks[] = {rtype::kind::Int, rtype::kind::Char, rtype::kind::String, rtype::kind::Float,
                                     rtype::kind::Bool};
    return std::make_shared<rtype>(rtype{ks[below(5)], {}, -1});
  }

  rtype_p type(int depth) {
    // The depth falls by one at each level, which ends the recursion: from type(3), at most three
    // composite types are nested above a base type.
    if (depth <= 0 || chance(25)) return base();
    switch (below(9)) {
      case 0: {
        auto t = std::make_shared<rtype>(rtype{rtype::kind::Tuple, {}, -1});
        int n = 2 + below(2);
        for (int i = 0; i < n; i++) t->args.push_back(type(depth - 1));
        return t;
      }
      // Two of the nine cases, so variants are drawn twice as often as the other composite types.
      case 1:
      case 2: return declare(rtype::kind::Variant, depth);
      case 3: return declare(rtype::kind::Record, depth);
      case 4: return std::make_shared<rtype>(rtype{rtype::kind::Option, {type(depth - 1)}, -1});
      case 5: return std::make_shared<rtype>(rtype{rtype::kind::List, {type(depth - 1)}, -1});
      // Set even when the variant ends up deep inside another type, because the catch-all clause
      // is needed there too.
      case 6: uses_poly = true; return declare(rtype::kind::Poly, depth);
      case 7: return std::make_shared<rtype>(rtype{rtype::kind::Array, {type(depth - 1)}, -1});
      default: return std::make_shared<rtype>(rtype{rtype::kind::Exn, {}, -1});
    }
  }

  // The components first: a declaration comes after those it uses.
  rtype_p declare(rtype::kind k, int depth) {
    decl_def d;
    d.k = k;
    if (k == rtype::kind::Record) {
      int n = 1 + below(3);
      for (int i = 0; i < n; i++) d.fields.push_back({"", type(depth - 1), chance(30)});
    } else {
      int n = 1 + below(k == rtype::kind::Poly ? 4 : 5);
      for (int i = 0; i < n; i++) {
        constructor_def c;
        int arity = chance(50) ? 0 : (k == rtype::kind::Poly ? 1 : 1 + below(2));
        for (int j = 0; j < arity; j++) c.args.push_back(type(depth - 1));
        d.cstrs.push_back(std::move(c));
      }
    }
    // The index is read only now because the calls of type() above may have appended declarations.
    // For a record with a variant field, the variant takes 0 and is named t0, then the record
    // takes 1 and becomes r1 with field r1f0. An index taken earlier would be used twice.
    int id = static_cast<int>(decls.size());
    d.name = (k == rtype::kind::Record ? "r" : "t") + std::to_string(id);
    // The declaration's number is part of each field and constructor name, so no declaration hides
    // a label or constructor of another and a pattern's type is unambiguous.
    for (size_t i = 0; i < d.fields.size(); i++) d.fields[i].name = d.name + "f" + std::to_string(i);
    for (size_t i = 0; i < d.cstrs.size(); i++)
      d.cstrs[i].name = (k == rtype::kind::Poly ? "P" : "C") + std::to_string(id) + "_" + std::to_string(i);
    decls.push_back(std::move(d));
    return std::make_shared<rtype>(rtype{k, {}, id});
  }

  std::string text(const rtype_p& t) {
    switch (t->k) {
      case rtype::kind::Int: return "int";
      case rtype::kind::Char: return "char";
      case rtype::kind::String: return "string";
      case rtype::kind::Float: return "float";
      case rtype::kind::Bool: return "bool";
      case rtype::kind::Exn: return "exn";
      case rtype::kind::Tuple: {
        std::string r = "(";
        for (size_t i = 0; i < t->args.size(); i++) r += (i ? " * " : "") + text(t->args[i]);
        return r + ")";
      }
      case rtype::kind::Option: return "(" + text(t->args[0]) + " option)";
      case rtype::kind::List: return "(" + text(t->args[0]) + " list)";
      case rtype::kind::Array: return "(" + text(t->args[0]) + " array)";
      case rtype::kind::Variant:
      case rtype::kind::Record:
      case rtype::kind::Poly: return decls[t->decl].name;
    }
    return "?";
  }

  std::string declarations() {
    // The order and argument types of these three exceptions are relied on elsewhere: head()
    // writes patterns for them, val() builds their blocks, and the test collects their identifiers
    // in source order for val() to index.
    std::string r = "exception E0\nexception E1 of int\nexception E2 of int * bool\n";
    for (const decl_def& d : decls) {
      r += "type " + d.name + " = ";
      if (d.k == rtype::kind::Record) {
        r += "{";
        for (size_t i = 0; i < d.fields.size(); i++)
          r += std::string(i ? "; " : " ") + (d.fields[i].mut ? "mutable " : "") + d.fields[i].name + " : " +
               text(d.fields[i].type);
        r += " }\n";
        continue;
      }
      if (d.k == rtype::kind::Poly) r += "[ ";
      for (size_t i = 0; i < d.cstrs.size(); i++) {
        const constructor_def& c = d.cstrs[i];
        r += std::string(i ? " | " : "") + (d.k == rtype::kind::Poly ? "`" : "") + c.name;
        // Arguments are joined without parentheses, which declares a constructor of several
        // arguments. A tuple type prints its own parentheses, so "of (int * bool)" remains a
        // single argument.
        for (size_t j = 0; j < c.args.size(); j++) r += (j ? " * " : " of ") + text(c.args[j]);
      }
      r += d.k == rtype::kind::Poly ? " ]\n" : "\n";
    }
    return r;
  }

  // -------------------------------------------------------------------------
  // Patterns: vars collects the variables bound; with no_vars none is bound.

  std::string constant(const rtype_p& t) {
    switch (t->k) {
      case rtype::kind::Int: {
        // The negative number is parenthesised so that it can stand as a constructor's argument.
        static const char* c[] = {"0", "1", "2", "3", "(-1)", "1000"};
        return c[below(6)];
      }
      case rtype::kind::Char: {
        static const char* c[] = {"'a'", "'b'", "'c'", "'z'"};
        return c[below(4)];
      }
      case rtype::kind::String: {
        static const char* c[] = {"\"\"", "\"a\"", "\"b\"", "\"ab\""};
        return c[below(4)];
      }
      case rtype::kind::Float: {
        // 1.0 and 1. are two spellings of one number, so clauses can repeat a constant with
        // different text.
        static const char* c[] = {"1.0", "1.", "2.5", "0.5", "3.0"};
        return c[below(5)];
      }
      default: return chance(50) ? "true" : "false";
    }
  }

  // The name is the position in vars, so names are distinct within a clause, and the caller lists
  // them in this order as the arguments of out.
  std::string fresh_var(std::vector<std::string>& vars) {
    std::string v = "v" + std::to_string(vars.size());
    vars.push_back(v);
    return v;
  }

  std::string pat(const rtype_p& t, int depth, std::vector<std::string>& vars, bool no_vars) {
    // One draw chooses the form: below 18 a wildcard, 18 to 25 a variable, 26 to 29 an alias, 30
    // to 37 an or-pattern, otherwise a head pattern. With no_vars, the variable and alias ranges
    // fall through to the or-pattern, so 18 to 37 all give one.
    int r = below(100);
    if (r < 18 || depth <= 0) return "_";
    if (r < 26 && !no_vars) return fresh_var(vars);
    if (r < 30 && !no_vars) {
      std::string p = pat(t, depth - 1, vars, no_vars);
      return "(" + p + " as " + fresh_var(vars) + ")";
    }
    if (r < 38) {
      // Both sides of an or-pattern must bind the same variables, so they are generated without
      // any and this list stays empty. A shared variable can only come from the alias added around
      // both sides below.
      std::vector<std::string> none;
      std::string a = pat(t, depth - 1, none, true), b = pat(t, depth - 1, none, true);
      if (!no_vars && chance(30)) {
        // Each alternative binds the same variable through an alias.
        std::string v = fresh_var(vars);
        return "((" + a + " as " + v + ") | (" + b + " as " + v + "))";
      }
      return "(" + a + " | " + b + ")";
    }
    return head(t, depth, vars, no_vars);
  }

  // Unlike pat(), gives a pattern that begins with a constructor or constant of the type at the
  // top level; variables and wildcards appear only in its components.
  std::string head(const rtype_p& t, int depth, std::vector<std::string>& vars, bool no_vars) {
    switch (t->k) {
      case rtype::kind::Tuple: {
        std::string r = "(";
        for (size_t i = 0; i < t->args.size(); i++) r += (i ? ", " : "") + pat(t->args[i], depth - 1, vars, no_vars);
        return r + ")";
      }
      case rtype::kind::Option:
        if (chance(40)) return "None";
        return "(Some " + pat(t->args[0], depth - 1, vars, no_vars) + ")";
      case rtype::kind::List:
        if (chance(30)) return "[]";
        if (chance(30)) return "[" + pat(t->args[0], depth - 1, vars, no_vars) + "]";
        return "(" + pat(t->args[0], depth - 1, vars, no_vars) + " :: " + pat(t, depth - 1, vars, no_vars) + ")";
      case rtype::kind::Array: {
        // Patterns have zero to two elements while val() makes arrays of up to three, so some
        // arrays have a length that no array pattern accepts.
        int n = below(3);
        std::string r = "[|";
        for (int i = 0; i < n; i++) r += (i ? "; " : " ") + pat(t->args[0], depth - 1, vars, no_vars);
        return r + " |]";
      }
      case rtype::kind::Exn: {
        switch (below(3)) {
          case 0: return "E0";
          case 1: return "(E1 " + pat(std::make_shared<rtype>(rtype{rtype::kind::Int, {}, -1}), depth - 1, vars, no_vars) + ")";
          default: {
            auto i = std::make_shared<rtype>(rtype{rtype::kind::Int, {}, -1});
            auto b = std::make_shared<rtype>(rtype{rtype::kind::Bool, {}, -1});
            return "(E2 (" + pat(i, depth - 1, vars, no_vars) + ", " + pat(b, depth - 1, vars, no_vars) + "))";
          }
        }
      }
      case rtype::kind::Variant:
      case rtype::kind::Poly: {
        const decl_def& d = decls[t->decl];
        // The constructor is drawn from the declaration, and the backquote is added here because
        // c.name is stored without it; val() hashes the bare name.
        const constructor_def& c = d.cstrs[below(static_cast<int>(d.cstrs.size()))];
        std::string name = (d.k == rtype::kind::Poly ? "`" : "") + c.name;
        if (c.args.empty()) return name;
        if (c.args.size() == 1) return "(" + name + " " + pat(c.args[0], depth - 1, vars, no_vars) + ")";
        std::string r = "(" + name + " (";
        for (size_t i = 0; i < c.args.size(); i++) r += (i ? ", " : "") + pat(c.args[i], depth - 1, vars, no_vars);
        return r + "))";
      }
      case rtype::kind::Record: {
        const decl_def& d = decls[t->decl];
        std::string r = "{";
        bool any = false;
        for (const field_def& f : d.fields) {
          // The first field is always written, since an empty record pattern is not valid syntax.
          // Each later one is left out with a chance of 40 percent, which covers patterns that
          // name only some fields.
          if (any && chance(40)) continue;
          r += std::string(any ? "; " : " ") + f.name + " = " + pat(f.type, depth - 1, vars, no_vars);
          any = true;
        }
        return r + " }";
      }
      default: return constant(t);
    }
  }

  // -------------------------------------------------------------------------
  // Values, in the target's representation.

  value val(const rtype_p& t, int depth, const evaluator::env& exns, const std::vector<const Ident::t*>& exn_ids) {
    // Only a list recurses on its own type, so only there is depth needed to end the recursion.
    // Options and arrays also become None or empty at depth 0; tuples, records and variants still
    // build all their components, which ends because the type is a finite tree.
    switch (t->k) {
      case rtype::kind::Int: {
        // 7 occurs in no pattern, so it reaches the default or the failure of a matching on
        // integers. "zz" and 7.0 below do the same for strings and floats.
        static const int c[] = {0, 1, 2, 3, -1, 1000, 7};
        return value::integer(c[below(7)]);
      }
      case rtype::kind::Char: return value::integer(static_cast<unsigned char>("abcz"[below(4)]));
      case rtype::kind::String: {
        static const char* c[] = {"", "a", "b", "ab", "zz"};
        return value::string(c[below(5)]);
      }
      case rtype::kind::Float: {
        static const double c[] = {1.0, 2.5, 0.5, 3.0, 7.0};
        return value::flt(c[below(5)]);
      }
      case rtype::kind::Bool: return value::integer(below(2));
      case rtype::kind::Tuple: {
        std::vector<value> fs;
        for (const rtype_p& a : t->args) fs.push_back(val(a, depth - 1, exns, exn_ids));
        return value::block(0, std::move(fs));
      }
      case rtype::kind::Option:
        // None is the integer 0 and Some is a block with tag 0, so the two differ by kind and not
        // by number. The empty list and the cons cell below follow the same scheme.
        if (depth <= 0 || chance(35)) return value::integer(0);
        return value::block(0, {val(t->args[0], depth - 1, exns, exn_ids)});
      case rtype::kind::List: {
        if (depth <= 0 || chance(30)) return value::integer(0);
        value hd = val(t->args[0], depth - 1, exns, exn_ids);
        return value::block(0, {hd, val(t, depth - 1, exns, exn_ids)});
      }
      case rtype::kind::Array: {
        int n = depth <= 0 ? 0 : below(4);
        std::vector<value> fs;
        for (int i = 0; i < n; i++) fs.push_back(val(t->args[0], depth - 1, exns, exn_ids));
        return value::block(0, std::move(fs));
      }
      case rtype::kind::Exn: {
        int which = below(3);
        // An exception value is a block whose first field is the identity stored in the globals
        // and whose arguments follow. E2 (1, true) becomes [0: 1003 1 1], as the test numbers the
        // identities from 1001.
        value id = exns.at(exn_ids[which]);
        if (which == 0) return value::block(0, {id});
        if (which == 1) return value::block(0, {id, value::integer(below(3))});
        return value::block(0, {id, value::integer(below(3)), value::integer(below(2))});
      }
      case rtype::kind::Record: {
        std::vector<value> fs;
        for (const field_def& f : decls[t->decl].fields) fs.push_back(val(f.type, depth - 1, exns, exn_ids));
        return value::block(0, std::move(fs));
      }
      case rtype::kind::Variant: {
        const decl_def& d = decls[t->decl];
        int i = below(static_cast<int>(d.cstrs.size()));
        int consts = 0, blocks = 0;
        // Constant constructors and those with arguments are counted separately among the ones
        // declared before. In A | B of int | C | D of int, C has one constant before it and
        // becomes the integer 1, while D has one block before it and becomes a block with tag 1.
        for (int j = 0; j < i; j++) (d.cstrs[j].args.empty() ? consts : blocks)++;
        const constructor_def& c = d.cstrs[i];
        if (c.args.empty()) return value::integer(consts);
        std::vector<value> fs;
        for (const rtype_p& a : c.args) fs.push_back(val(a, depth - 1, exns, exn_ids));
        return value::block(blocks, std::move(fs));
      }
      case rtype::kind::Poly: {
        const decl_def& d = decls[t->decl];
        const constructor_def& c = d.cstrs[below(static_cast<int>(d.cstrs.size()))];
        // A constant polymorphic variant is its hash; one with an argument is a block of the hash
        // and the argument, and its tag is 0 whatever the name.
        value h = value::integer(Btype::variant_tag_hash(c.name));
        if (c.args.empty()) return h;
        return value::block(0, {h, val(c.args[0], depth - 1, exns, exn_ids)});
      }
    }
    return value::integer(0);
  }
};

// ---------------------------------------------------------------------------
// The naive first-match evaluator of typed patterns.

bool naive_match(const pattern* p, const value& v, evaluator::env& env, const evaluator::env& exns) {
  // Bindings are added to env while matching, so after a false result it may hold those of the
  // parts that did match. A caller must start each attempt with an environment it can throw away.
  const auto& d = p->pat_desc;
  switch (d.tag) {
    case pattern_tag::Tpat_any: return true;
    case pattern_tag::Tpat_var: env[d.id] = v; return true;
    case pattern_tag::Tpat_alias:
      if (!naive_match(d.sub, v, env, exns)) return false;
      env[d.id] = v;
      return true;
    // The constant is converted by the evaluator's own function, so the pattern 1. accepts the
    // value 1.0 and characters are compared as integers.
    case pattern_tag::Tpat_constant: return evaluator::constant(Lambda::Const_base(d.constant)) == v;
    case pattern_tag::Tpat_tuple:
    case pattern_tag::Tpat_array:
      // For a tuple the typing already fixes the number of components; for an array the length is
      // part of the test.
      if (v.k != value::kind::Block || v.fields.size() != d.pats.size()) return false;
      for (size_t i = 0; i < d.pats.size(); i++)
        if (!naive_match(d.pats[i], v.fields[i], env, exns)) return false;
      return true;
    case pattern_tag::Tpat_record:
      // Only the fields named in the pattern are tested, and lbl_pos gives their place in the
      // block whatever their order in the source.
      for (const auto& [l, q] : d.fields)
        if (!naive_match(q, v.fields.at(static_cast<size_t>(l->lbl_pos)), env, exns)) return false;
      return true;
    case pattern_tag::Tpat_construct: {
      const Types::constructor_tag& tag = d.cstr->cstr_tag;
      size_t first = 0;
      switch (tag.kind) {
        case Types::constructor_tag_kind::Cstr_constant: return v.k == value::kind::Int && v.n == tag.n;
        case Types::constructor_tag_kind::Cstr_block:
          if (v.k != value::kind::Block || v.n != tag.n) return false;
          break;
        case Types::constructor_tag_kind::Cstr_exception:
          if (v.k != value::kind::Block || !(v.fields.at(0) == exns.at(tag.path->ident))) return false;
          // The first field is the identity, so the arguments start at 1: for E1 2 the block has
          // two fields and the pattern one argument, which satisfies the size check below.
          first = 1;
          break;
      }
      if (v.fields.size() != first + d.pats.size()) return false;
      for (size_t i = 0; i < d.pats.size(); i++)
        if (!naive_match(d.pats[i], v.fields[first + i], env, exns)) return false;
      return true;
    }
    case pattern_tag::Tpat_variant: {
      int64_t h = Btype::variant_tag_hash(d.label);
      if (!d.sub) return v.k == value::kind::Int && v.n == h;
      // The kind is tested first because an integer has no fields, and at(0) would throw.
      return v.k == value::kind::Block && v.fields.at(0).n == h && naive_match(d.sub, v.fields.at(1), env, exns);
    }
    case pattern_tag::Tpat_or: {
      // The left side works on a copy, so that bindings from a failed attempt do not remain when
      // the right side is tried.
      evaluator::env e2 = env;
      if (naive_match(d.sub, v, e2, exns)) {
        env = std::move(e2);
        return true;
      }
      return naive_match(d.sub2, v, env, exns);
    }
    case pattern_tag::Tpat_rtype: return false;
  }
  return false;
}

struct Random_matching : Match_test {};

TEST_F(Random_matching, CompiledMatchesAgreeWithFirstMatch) {
  unsigned seed = std::getenv("MATCHING_SEED") ? static_cast<unsigned>(std::atoi(std::getenv("MATCHING_SEED"))) : 20261228u;
  int rounds = std::getenv("MATCHING_ROUNDS") ? std::atoi(std::getenv("MATCHING_ROUNDS")) : 400;
  // Each round seeds its own generator from this one, so the number of draws in a round does not
  // affect later rounds, and a larger MATCHING_ROUNDS repeats the same first rounds.
  std::mt19937 top(seed);
  int compared = 0;
  for (int round = 0; round < rounds; round++) {
    test_support::Typing_state_guard each;
    generator g(top());
    rtype_p t = g.type(3);
    // Half of the tuple types are matched as a literal tuple of variables instead of through x.
    // The generated clauses then come from head(), so each is a tuple pattern at the top level.
    bool multiple = t->k == rtype::kind::Tuple && g.chance(50);
    std::ostringstream src;
    std::ostringstream body;
    int nclauses = 1 + g.below(7);
    for (int k = 0; k < nclauses; k++) {
      std::vector<std::string> vars;
      std::string p = multiple ? g.head(t, 3, vars, false) : g.pat(t, 3, vars, false);
      body << "  | " << p;
      if (g.chance(15)) body << " when guard " << k;
      // The result names the clause and carries its bindings: clause 2 with two variables gives
      // "out 2 (v0, v1)", and one without variables gives "out 2 ()".
      body << " -> out " << k << " (";
      for (size_t i = 0; i < vars.size(); i++) body << (i ? ", " : "") << vars[i];
      body << ")\n";
    }
    // Clause numbers stay below 7, so 99 cannot be mistaken for a generated clause. Without this
    // line a matching may be partial, which exercises the failure path.
    if (g.uses_poly || g.chance(40)) body << "  | _ -> out 99 ()\n";
    src << g.declarations() << "external out : int -> 'a -> int = \"out\"\n"
        << "external guard : int -> bool = \"guard\"\n";
    std::string scrut = "x";
    if (multiple) {
      // An outer match first takes x apart into a0, a1 and so on. The matching under test is
      // therefore one level deeper, and the code below that finds m takes the extra step.
      src << "let f = fun (x : " << g.text(t) << ") -> match x with (";
      for (size_t i = 0; i < t->args.size(); i++) src << (i ? ", " : "") << "a" << i;
      src << ") -> match (";
      for (size_t i = 0; i < t->args.size(); i++) src << (i ? ", " : "") << "a" << i;
      src << ") with\n" << body.str();
    } else {
      src << "let f = fun (x : " << g.text(t) << ") -> match x with\n" << body.str();
    }
    std::string text = src.str();

    Typedtree::structure str;
    std::string err;
    bool typed = false;
    std::string messages = typing_test::stderr_of([&] {
      try {
        Lexing::lexbuf lb = Lexing::from_string(text);
        Parsetree::structure ast = Parse::implementation(lb);
        str = std::get<0>(Typemod::type_toplevel_structure(Env::initial_env, ast));
        typed = true;
      } catch (const Typecore::Error& e) {
        err = Format::sprintf("%a", Typecore::print_error, e.err);
      } catch (const std::exception& e) {
        err = e.what();
      }
    });
    ASSERT_TRUE(typed) << "the generated source does not type (" << err << "):\n" << text << messages;
    // The typed clauses and the compiled function.
    evaluator ev;
    std::vector<const Ident::t*> exn_ids;
    const Typedtree::expression* fn = nullptr;
    for (const Typedtree::structure_item* it : str) {
      if (it->tag == Typedtree::structure_item_tag::Tstr_exception) {
        exn_ids.push_back(it->id);
        // Integers, because the evaluator's word comparison cannot tell two blocks or two strings
        // apart. The identifier is pushed first, so the three exceptions get 1001, 1002 and 1003.
        ev.globals[it->id] = value::integer(1000 + static_cast<int64_t>(exn_ids.size()));
      }
      if (it->tag == Typedtree::structure_item_tag::Tstr_value) fn = it->bindings[0].second;
    }
    ASSERT_TRUE(fn && fn->exp_desc.tag == Typedtree::expression_tag::Texp_function) << text;
    const Typedtree::expression* m = fn->exp_desc.cases[0].second;
    if (multiple) m = m->exp_desc.cases[0].second;
    ASSERT_EQ(m->exp_desc.tag, Typedtree::expression_tag::Texp_match) << text;
    translator tr;
    term compiled = tr.transl(fn);
    ASSERT_EQ(compiled->tag, Lambda::term_tag::Lfunction);
    {
      Lambda_check::options o;
      // The exceptions and externals are bound outside the compiled function, so the checker must
      // be told that they may occur free.
      for (const Typedtree::structure_item* it : str)
        if (it->id) o.free.push_back(it->id);
      auto broken = Lambda_check::check(compiled, o);
      ASSERT_FALSE(broken.has_value()) << *broken << "\nsource:\n" << text << "lambda:\n" << dump(compiled);
    }

    // Declared outside the trial loop because the guard answered below captures it by reference
    // and must see the value of the current trial.
    value scrutinee;
    ev.external = [&](const std::string& name, const std::vector<value>& as) {
      if (name == "out") return value::block(0, as);
      // The guard of clause k: a pure function of k and the value matched.
      size_t h = std::hash<std::string>()(scrutinee.show() + "/" + std::to_string(as.at(0).n) + "/" +
                                          std::to_string(round));
      // True for about a third of the hashes. Both evaluators get the same answer for the same
      // clause and value, however often or in what order they ask.
      return value::integer(static_cast<int64_t>(h % 3 == 0));
    };
    for (int trial = 0; trial < 24; trial++) {
      scrutinee = g.val(t, 3, ev.globals, exn_ids);
      std::string got, want;
      try {
        // The function is not applied: its parameter is bound by hand and its body evaluated.
        evaluator::env env{{compiled->params[0], scrutinee}};
        got = ev.eval(env, compiled->e1).show();
      } catch (const raised& r) {
        got = "raise " + r.v.show();
      } catch (const eval_error& e) {
        got = std::string("error ") + e.what();
      } catch (const evaluator::exit_signal& s) {
        // An exit that no catch took is turned into text like the other errors, which equals no
        // expected result and so fails the comparison with its cause shown.
        got = "unhandled exit " + std::to_string(s.exit);
      }
      want = "";
      for (const auto& [p, e] : m->exp_desc.cases) {
        // A fresh environment for each clause, since a failed match can leave bindings behind.
        evaluator::env env;
        if (!naive_match(p, scrutinee, env, ev.globals)) continue;
        const Typedtree::expression* action = e;
        if (e->exp_desc.tag == Typedtree::expression_tag::Texp_when) {
          // A false guard moves on to the next clause, as in the source language. The guard and
          // action are translated by the same translator as the compiled function, so the
          // comparison concerns the choice of clause and the bindings.
          if (!evaluator::truth(ev.eval(env, tr.transl(e->exp_desc.e1)))) continue;
          action = e->exp_desc.e2;
        }
        want = ev.eval(env, tr.transl(action)).show();
        break;
      }
      // An empty text means that no clause applied, as show() never returns one. The raised value
      // also contains a location, which is not predicted: any raise with this prefix is accepted
      // by copying it, and anything else is compared with a text that it cannot equal.
      if (want.empty()) want = got.rfind("raise [0: \"global Match_failure", 0) == 0 ? got : "Match_failure";
      ASSERT_EQ(want, got) << "seed " << seed << " round " << round << "\nsource:\n"
                           << text << "value: " << scrutinee.show() << "\nlambda:\n"
                           << dump(compiled);
      compared++;
    }
  }
  // Fails a run that compared nothing, for example when MATCHING_ROUNDS is 0 or not a number,
  // which atoi reads as 0.
  EXPECT_GT(compared, 0);
}

}  // namespace
