// A small evaluator of the Lambda that the matching compiler produces, for
// the differential test: values are integers, blocks (tag and fields),
// strings and floats, as the target represents them; the externals of the
// test sources (`out`, which records a clause's result, and `guard`) are
// answered by the caller.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bytecomp/lambda.h"

namespace matching_test {

// k says which member holds the data and the others keep their defaults. Characters, booleans and
// constant constructors are plain Ints. The factories below fill the members by position, up to f,
// so a new member placed before poison would shift their arguments.
struct value {
  enum class kind { Int, Block, String, Float };
  kind k = kind::Int;
  int64_t n = 0;  // Int; Block: the tag
  std::vector<value> fields;
  std::string s;
  double f = 0;
  bool poison = false;  // an Alias binding whose term could not be evaluated

  static value integer(int64_t n) { return value{kind::Int, n, {}, "", 0}; }
  static value block(int tag, std::vector<value> fs) { return value{kind::Block, tag, std::move(fs), "", 0}; }
  static value string(std::string s) { return value{kind::String, 0, {}, std::move(s), 0}; }
  static value flt(double f) { return value{kind::Float, 0, {}, "", f}; }

  bool operator==(const value& o) const {
    if (k != o.k) return false;
    switch (k) {
      case kind::Int: return n == o.n;
      case kind::Block: return n == o.n && fields == o.fields;
      case kind::String: return s == o.s;
      // Two NaNs count as equal, so that a value equals its own copy. The Pfloatcomp primitive
      // does not come here: it compares the doubles themselves.
      case kind::Float: return f == o.f || (f != f && o.f != o.f);
    }
    return false;
  }
  // The random test compares results by this text and hashes it for its guards, so it must depend
  // on the value alone. A block with tag 0 and fields 1 and "a" gives [0: 1 "a"].
  std::string show() const {
    switch (k) {
      case kind::Int: return std::to_string(n);
      case kind::String: return "\"" + s + "\"";
      case kind::Float: return std::to_string(f);
      case kind::Block: {
        std::string r = "[" + std::to_string(n) + ":";
        for (const value& v : fields) r += " " + v.show();
        return r + "]";
      }
    }
    return "?";
  }
};

// A raise of the evaluated program.
struct raised {
  // Not derived from std::exception, so the handlers for eval_error let it through; a Ltrywith or
  // the caller catches it.
  value v;
};
// A term the evaluator does not know, or an invariant broken at run time.
struct eval_error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Walks the term recursively. Environments are passed by const reference and copied where
// something is bound, so a binding cannot leak into a sibling term. The caller must set external
// before a term with an Lapply is evaluated, and fill globals for identifiers bound outside the
// term.
struct evaluator {
  using env = std::map<const Ident::t*, value, Ident::structural_less>;
  // (function name, arguments) -> result, for Lapply of a free identifier.
  std::function<value(const std::string&, const std::vector<value>&)> external;
  env globals;
  // Never reset: the limit in eval covers all the evaluations made with one evaluator together.
  long steps = 0;

  // A static raise is a C++ exception that unwinds the eval calls up to the Lstaticcatch with the
  // same number. The arguments are evaluated before the throw, in the environment of the raise.
  struct exit_signal {
    int exit;
    std::vector<value> args;
  };

  value eval(const env& e, Lambda::term t) {
    using Lambda::term_tag;
    // If the limit is hit inside an Alias binding, the error is first turned into a poison value;
    // the count stays above the limit, so the evaluation of the body throws again.
    if (++steps > 10'000'000) throw eval_error("too many steps");
    switch (t->tag) {
      case term_tag::Lvar: {
        auto it = e.find(t->id);
        if (it != e.end()) {
          if (it->second.poison) throw eval_error("use of an alias that cannot be evaluated: " + t->id->name);
          return it->second;
        }
        auto g = globals.find(t->id);
        if (g != globals.end()) return g->second;
        throw eval_error("unbound " + t->id->name);
      }
      case term_tag::Lconst: return constant(t->cst);
      case term_tag::Llet: {
        // The bound term is e2 and the body is e1. The bound term is evaluated in the old
        // environment, so it does not see its own binding.
        env e2 = e;
        // An Alias binding is pure and may be dropped when unused (the
        // simplifier does): one that cannot be evaluated fails only if used.
        if (t->lkind == Lambda::let_kind::Alias) {
          // Only eval_error makes a poison value, for example a field taken from an integer. A
          // raise or a static exit in the bound term still propagates.
          try {
            e2[t->id] = eval(e, t->e2);
          } catch (const eval_error&) {
            value p;
            p.poison = true;
            e2[t->id] = p;
          }
        } else {
          e2[t->id] = eval(e, t->e2);
        }
        return eval(e2, t->e1);
      }
      case term_tag::Lifthenelse: return truth(eval(e, t->e1)) ? eval(e, t->e2) : eval(e, t->e3);
      case term_tag::Lsequence: eval(e, t->e1); return eval(e, t->e2);
      case term_tag::Levent: return eval(e, t->e1);
      case term_tag::Lswitch: return eval_switch(e, t);
      case term_tag::Lstaticraise: {
        std::vector<value> as;
        for (Lambda::term a : t->args) as.push_back(eval(e, a));
        throw exit_signal{t->exit, std::move(as)};
      }
      case term_tag::Lstaticcatch: {
        try {
          return eval(e, t->e1);
        } catch (exit_signal& s) {
          // An exit with another number belongs to an enclosing catch. The handler below runs
          // outside this try block, so an exit to the same number from there also goes outwards.
          if (s.exit != t->exit) throw;
          if (s.args.size() != t->params.size()) throw eval_error("exit arity");
          env e2 = e;
          for (size_t i = 0; i < s.args.size(); i++) e2[t->params[i]] = s.args[i];
          return eval(e2, t->e2);
        }
      }
      case term_tag::Ltrywith: {
        try {
          return eval(e, t->e1);
        } catch (raised& r) {
          env e2 = e;
          e2[t->id] = r.v;
          return eval(e2, t->e2);
        }
      }
      case term_tag::Lapply: {
        std::vector<value> as;
        for (Lambda::term a : t->args) as.push_back(eval(e, a));
        if (t->e1->tag != term_tag::Lvar) throw eval_error("apply of a non-variable");
        return external(t->e1->id->name, as);
      }
      case term_tag::Lprim: return eval_prim(e, t);
      default: throw eval_error("term not handled");
    }
  }

  // Integer 0 is the one false value; a block, a string or a float, even 0.0, counts as true.
  static bool truth(const value& v) { return !(v.k == value::kind::Int && v.n == 0); }

  static value constant(Lambda::constant c) {
    using Lambda::const_tag;
    switch (c->tag) {
      case const_tag::Const_base: {
        const Asttypes::constant& b = c->base;
        using K = Asttypes::constant::Tag;
        switch (b.tag) {
          // The cast keeps a byte above 127 positive: 200 stays 200 where a signed char would give
          // -56.
          case K::Const_char: return value::integer(static_cast<unsigned char>(b.char_val));
          case K::Const_string: return value::string(b.str_val.str());
          case K::Const_float: return value::flt(std::stod(b.str_val.str()));
          default: return value::integer(b.int_val);
        }
      }
      case const_tag::Const_pointer: return value::integer(c->n);
      case const_tag::Const_block: {
        std::vector<value> fs;
        for (Lambda::constant f : c->fields) fs.push_back(constant(f));
        return value::block(c->n, std::move(fs));
      }
      case const_tag::Const_immstring: return value::string(c->str);
      case const_tag::Const_float_array: break;
    }
    throw eval_error("constant not handled");
  }

  value eval_switch(const env& e, Lambda::term t) {
    value v = eval(e, t->e1);
    const Lambda::lambda_switch& sw = *t->sw;
    // Constant and block cases are numbered separately, so integer 1 and a block with tag 1 select
    // different actions.
    const auto& cases = v.k == value::kind::Block ? sw.sw_blocks : sw.sw_consts;
    if (v.k != value::kind::Block && v.k != value::kind::Int) throw eval_error("switch on a non-integer");
    for (const auto& [k, a] : cases)
      if (k == v.n) return eval(e, a);
    if (sw.sw_failaction) return eval(e, sw.sw_failaction);
    throw eval_error("switch without a case for " + v.show());
  }

  // All non-integers get the same word, 2^40, so two of them compare equal. Identities that must
  // be told apart by Pintcomp have to be integers.
  static int64_t word(const value& v) { return v.k == value::kind::Int ? v.n : int64_t{1} << 40; }

  const value& block_of(const value& v) {
    if (v.k != value::kind::Block) throw eval_error("field of a non-block " + v.show());
    return v;
  }

  value eval_prim(const env& e, Lambda::term t) {
    using Lambda::prim_tag;
    std::vector<value> as;
    // All arguments are evaluated first, left to right, so a primitive that must skip an argument
    // cannot be added to the switch below as it stands.
    for (Lambda::term a : t->args) as.push_back(eval(e, a));
    auto cmp = [](Lambda::comparison c, auto x, auto y) {
      switch (c) {
        case Lambda::comparison::Ceq: return x == y;
        case Lambda::comparison::Cneq: return x != y;
        case Lambda::comparison::Clt: return x < y;
        case Lambda::comparison::Cgt: return x > y;
        case Lambda::comparison::Cle: return x <= y;
        case Lambda::comparison::Cge: return x >= y;
      }
      return false;
    };
    switch (t->p->tag) {
      case prim_tag::Pfield:
      case prim_tag::Pfloatfield: {
        const value& b = block_of(as[0]);
        if (t->p->n < 0 || static_cast<size_t>(t->p->n) >= b.fields.size()) throw eval_error("field out of range");
        return b.fields[t->p->n];
      }
      case prim_tag::Pmakeblock: return value::block(t->p->n, std::move(as));
      case prim_tag::Pisint: return value::integer(as[0].k == value::kind::Int);
      case prim_tag::Pnot: return value::integer(!truth(as[0]));
      case prim_tag::Poffsetint: return value::integer(as[0].n + t->p->n);
      // The bound comes first and the value second: with bound 3, the values -1 and 4 give 1,
      // while 0 and 3 give 0.
      case prim_tag::Pisout: return value::integer(as[1].n < 0 || as[1].n > as[0].n);
      case prim_tag::Pintcomp:
        // A word comparison: a pointer is never an integer; it is taken to
        // lie above every integer, as heap addresses do above small ones.
        return value::integer(cmp(t->p->cmp, word(as[0]), word(as[1])));
      case prim_tag::Pfloatcomp: return value::integer(cmp(t->p->cmp, as[0].f, as[1].f));
      case prim_tag::Pccall:
        if (t->p->desc->prim_name == "dovo_string_notequal") return value::integer(as[0].s != as[1].s);
        throw eval_error("primitive " + t->p->desc->prim_name);
      case prim_tag::Parraylength: return value::integer(static_cast<int64_t>(block_of(as[0]).fields.size()));
      case prim_tag::Parrayrefu: {
        const value& b = block_of(as[0]);
        if (as[1].n < 0 || static_cast<size_t>(as[1].n) >= b.fields.size()) throw eval_error("index out of range");
        return b.fields[static_cast<size_t>(as[1].n)];
      }
      case prim_tag::Praise: throw raised{as[0]};
      // A global is represented by its name alone, which lets the random test recognise a
      // Match_failure in the shown text.
      case prim_tag::Pgetglobal: return value::string("global " + t->p->ident->name);
      default: throw eval_error("primitive not handled");
    }
  }
};

}  // namespace matching_test
