// A small client of the switch compiler for the tests: it builds Lambda
// (integer comparisons, isout, Poffsetint, an Alias let, a switch as the
// jump table), and an evaluator of the terms it builds, so that a test can
// both print a generated branch and run it on every value of its range.
#pragma once

#include <map>
#include <string>

#include "bytecomp/switch.h"
#include "support.h"

namespace lambda_test {

struct Lambda_client {
  using primitive = Lambda::prim;
  using act = Lambda::term;

  primitive cmp_eq = Pintcomp(comparison::Ceq), cmp_ne = Pintcomp(comparison::Cneq),
            cmp_le = Pintcomp(comparison::Cle), cmp_lt = Pintcomp(comparison::Clt),
            cmp_ge = Pintcomp(comparison::Cge), cmp_gt = Pintcomp(comparison::Cgt);
  int next_stamp = 100;

  template <class F>
  act let_bind(act v, F&& body) {
    Ident::t* x = Ident::create_with_stamp("offset", next_stamp++);
    return Llet(let_kind::Alias, x, v, body(Lvar(x)));
  }
  act add_offset(act v, int n) { return Lprim(Poffsetint(n), {v}); }
  act apply_primitive(primitive p, act a, act b) { return Lprim(p, {a, b}); }
  act test_out_of_range(act bound, act v) { return Lprim(P(prim_tag::Pisout), {bound, v}); }
  act test_in_range(act bound, act v) { return Lprim(P(prim_tag::Pnot), {Lprim(P(prim_tag::Pisout), {bound, v})}); }
  act branch(act c, act a, act b) { return Lifthenelse(c, a, b); }
  act jump_table(act v, const std::vector<int>& table, const std::vector<act>& acts) {
    lambda_switch sw{static_cast<int>(table.size()), {}, 0, {}, nullptr};
    for (size_t i = 0; i < table.size(); i++) sw.sw_consts.emplace_back(static_cast<int>(i), acts[table[i]]);
    return Lswitch(v, std::move(sw));
  }
};

// Actions print as the immutable strings "A", "B", ...
inline std::vector<term> named_actions(int n) {
  std::vector<term> r;
  for (int i = 0; i < n; i++) r.push_back(Lconst(Const_immstring(std::string(1, static_cast<char>('A' + i)))));
  return r;
}

// Runs a generated branch with the scrutinee x bound to v; the result is the
// name of the action reached, or "?" for a term the client cannot build.
inline std::string run(term t, Ident::t* x, int v) {
  std::map<Ident::t*, int64_t, Ident::structural_less> env{{x, v}};
  struct evaluator {
    std::map<Ident::t*, int64_t, Ident::structural_less>& env;
    std::string action;
    int64_t eval(term t) {
      switch (t->tag) {
        case term_tag::Lvar: return env.at(t->id);
        case term_tag::Lconst:
          if (t->cst->tag == const_tag::Const_immstring) {
            action = t->cst->str;
            return 0;
          }
          return t->cst->tag == const_tag::Const_pointer ? t->cst->n : t->cst->base.int_val;
        case term_tag::Llet:
          env[t->id] = eval(t->e2);
          return eval(t->e1);
        case term_tag::Lifthenelse: return eval(t->e1) ? eval(t->e2) : eval(t->e3);
        case term_tag::Lswitch: {
          int64_t k = eval(t->e1);
          for (const auto& [n, a] : t->sw->sw_consts)
            if (n == k) return eval(a);
          action = "?";
          return 0;
        }
        case term_tag::Lprim: return prim(t);
        default: action = "?"; return 0;
      }
    }
    int64_t prim(term t) {
      switch (t->p->tag) {
        case prim_tag::Poffsetint: return eval(t->args[0]) + t->p->n;
        case prim_tag::Pnot: return !eval(t->args[0]);
        case prim_tag::Pisout: {
          int64_t h = eval(t->args[0]), x = eval(t->args[1]);
          return x < 0 || x > h;
        }
        case prim_tag::Pintcomp: {
          int64_t a = eval(t->args[0]), b = eval(t->args[1]);
          switch (t->p->cmp) {
            case comparison::Ceq: return a == b;
            case comparison::Cneq: return a != b;
            case comparison::Clt: return a < b;
            case comparison::Cgt: return a > b;
            case comparison::Cle: return a <= b;
            case comparison::Cge: return a >= b;
          }
          return 0;
        }
        default: action = "?"; return 0;
      }
    }
  } e{env, ""};
  e.eval(t);
  return e.action;
}

}  // namespace lambda_test
