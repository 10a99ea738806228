// Support of the pattern-matching tests: a source is parsed and typed as a
// structure in the initial environment, and a small translation of the
// expressions the tests write (identifiers, constants, tuples, functions,
// match, try, let, guards, applications) turns each top-level binding into
// Lambda through the matching compiler. Each case starts from the same
// stamps and exit numbers, so its printed Lambda is the same in every run.
#pragma once

#include <string>
#include <vector>

#include "bytecomp/lambda.h"
#include "bytecomp/lambda_check.h"
#include "bytecomp/matching.h"
#include "bytecomp/printlambda.h"
#include "parsing/parse.h"
#include "tests/unit/typing/support.h"
#include "typing/modules/typemod.h"
#include "typing/core/typetexp.h"
#include "utils/format.h"
#include "tests/unit/typing/stderr_capture.h"
#include "utils/lexing.h"

namespace matching_test {

using namespace Lambda;
using Typedtree::expression;
using Typedtree::expression_tag;

// The translation of the expressions a test writes.
struct translator {
  term transl(const expression* e) {
    const auto& d = e->exp_desc;
    switch (d.tag) {
      case expression_tag::Texp_ident: return transl_path(d.path);
      case expression_tag::Texp_constant: return Lconst(Const_base(*d.constant));
      case expression_tag::Texp_tuple: {
        std::vector<term> as;
        for (const expression* x : d.exprs) as.push_back(transl(x));
        return Lprim(Pmakeblock(0, Asttypes::mutable_flag::Immutable), std::move(as));
      }
      case expression_tag::Texp_construct: {
        const Types::constructor_description* c = d.cstr;
        std::vector<term> as;
        for (const expression* x : d.exprs) as.push_back(transl(x));
        switch (c->cstr_tag.kind) {
          case Types::constructor_tag_kind::Cstr_constant: return Lconst(Const_pointer(c->cstr_tag.n));
          case Types::constructor_tag_kind::Cstr_block:
            return Lprim(Pmakeblock(c->cstr_tag.n, Asttypes::mutable_flag::Immutable), std::move(as));
          case Types::constructor_tag_kind::Cstr_exception:
            as.insert(as.begin(), transl_path(c->cstr_tag.path));
            return Lprim(Pmakeblock(0, Asttypes::mutable_flag::Immutable), std::move(as));
        }
        return unit_term();
      }
      case expression_tag::Texp_function: {
        Ident::t* param = Ident::create_fresh("param");
        return Lfunction(function_kind::Curried, {param},
                         Matching::for_function(e->exp_loc, nullptr, Lvar(param), cases(d.cases), d.part));
      }
      case expression_tag::Texp_match: {
        const expression* s = d.e1;
        if (s->exp_desc.tag == expression_tag::Texp_tuple) {
          std::vector<term> as;
          for (const expression* x : s->exp_desc.exprs) as.push_back(transl(x));
          return Matching::for_multiple_match(e->exp_loc, as, cases(d.cases), d.part);
        }
        return Matching::for_function(e->exp_loc, nullptr, transl(s), cases(d.cases), d.part);
      }
      case expression_tag::Texp_try: {
        Ident::t* exn = Ident::create_fresh("exn");
        term body = transl(d.e1);
        return Ltrywith(body, exn, Matching::for_trywith(Lvar(exn), cases(d.cases)));
      }
      case expression_tag::Texp_let: {
        term body = transl(d.e1);
        for (size_t i = d.cases.size(); i-- > 0;)
          body = Matching::for_let(d.cases[i].first->pat_loc, transl(d.cases[i].second), d.cases[i].first, body);
        return body;
      }
      case expression_tag::Texp_when:
        return Lifthenelse(transl(d.e1), transl(d.e2), guard_failure());
      case expression_tag::Texp_apply: {
        std::vector<term> as;
        for (const auto& a : d.args)
          if (a.first) as.push_back(transl(a.first));
        return Lapply(transl(d.e1), std::move(as));
      }
      default: return Lconst(Const_immstring("?"));
    }
  }

  Matching::clause_list cases(const Typedtree::case_list& cs) {
    Matching::clause_list r;
    for (const auto& c : cs) r.emplace_back(c.first, transl(c.second));
    return r;
  }
};

inline std::string dump(term t) {
  std::string out;
  {
    Format::formatter ppf(out);
    Format::fprintf(ppf, "%a@?", Printlambda::print_lambda, t);
  }
  return out;
}

struct Match_test : typing_test::Typing_test {
  Typetexp::state texp = Typetexp::cells;
  std::string saved_input = Location::input_name;
  ~Match_test() override {
    Typetexp::cells = texp;
    Location::input_name = saved_input;
  }

  Typedtree::structure type(const std::string& text) {
    Lexing::lexbuf lb = Lexing::from_string(text);
    Parsetree::structure str = Parse::implementation(lb);
    return std::get<0>(Typemod::type_toplevel_structure(Env::initial_env, str));
  }

  // "name:\n<lambda>\n" for each value binding of the source, in order.
  // The exit counter starts again at 0 for each source.
  std::string compile(const std::string& text, const std::string& file = "case.ml") {
    Location::input_name = file;
    Typedtree::structure str;
    // The cases' own warnings (non-exhaustive matches) are not the point.
    typing_test::stderr_of([&] { str = type(text); });
    Lambda::exit_counter = 0;
    std::string out;
    translator tr;
    std::vector<Ident::t*> globals;  // the items' identifiers, free in later terms
    for (const Typedtree::structure_item* it : str) {
      if (it->id) globals.push_back(it->id);
      if (it->tag != Typedtree::structure_item_tag::Tstr_value) continue;
      for (const auto& b : it->bindings) {
        term t = tr.transl(b.second);
        std::vector<Ident::t*> ids = Typedtree::bound_idents_of_pattern(b.first);
        std::string name = ids.empty() ? std::string("_") : Ident::get_name(ids.front());
        out += name + ":\n" + dump(t) + "\n";
        for (Ident::t* id : ids) globals.push_back(id);
        Lambda_check::options o;
        o.free = globals;
        if (auto m = Lambda_check::check(t, o)) out += "!! " + *m + "\n";
      }
    }
    return out;
  }
};

}  // namespace matching_test
