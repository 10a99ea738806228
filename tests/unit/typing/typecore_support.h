// The fixture of the expression-typing tests: an environment with the
// predefined types, the declarations a test adds (types through the type
// reader, values and externals by name and type text), and a small driver
// that parses a program and types its items in order: each let group prints
// "val x : t" per bound name, each expression item "- : t". Type annotations
// are translated by the type reader, standing in for the type-expression
// translator. Errors print as "c1-c2: message" (character offsets of the
// error's location on its line).
#pragma once

#include <string>

#include "parsing/parse.h"
#include "parsing/parsetree.h"
#include "tests/unit/typing/print_support.h"
#include "tests/unit/typing/support.h"
#include "tests/unit/typing/type_reader.h"
#include "typing/core/typecore.h"
#include "utils/lexing.h"

namespace typing_test {

struct Typecore_test : Typing_test {
  Type_reader::reader r;
  Typecore::forward_refs saved_hooks;  // the start-up wiring, put back in TearDown

  void SetUp() override {
    Type_reader::start_phrase();
    saved_hooks = Typecore::hooks;
    Typecore::hooks = Typecore::default_hooks();
    Typecore::hooks.translate_simple_type = [this](Env::env, bool, const Parsetree::core_type* t) {
      return r.translate(t);
    };
    Typecore::hooks.translate_type_delayed = [this](Env::env, const Parsetree::core_type* t) {
      return std::make_pair(r.translate(t), std::function<void()>([] {}));
    };
    Typecore::cells = {};
  }
  void TearDown() override {
    Typecore::hooks = saved_hooks;
    Typecore::cells = {};
  }

  void declare(const std::string& text) {
    r.declare(text);
    Type_reader::start_phrase();
  }
  void value(const std::string& name, const std::string& type) {
    type_expr* t = r.scheme(type);
    r.vars.clear();
    r.env = Env::add_value_by_ident(Ident::create_fresh(name), make_value(t, Val_reg()), r.env);
  }
  // A value whose type is not generalised (read at the current level).
  void weak_value(const std::string& name, const std::string& type) {
    type_expr* t = r.read(type);
    r.vars.clear();
    r.env = Env::add_value_by_ident(Ident::create_fresh(name), make_value(t, Val_reg()), r.env);
  }
  void external(const std::string& name, const std::string& type, const std::string& prim) {
    type_expr* t = r.scheme(type);
    r.vars.clear();
    Primitive::description d{prim, 1, true, "", false};
    r.env = Env::add_value_by_ident(Ident::create_fresh(name), make_value(t, Val_prim(d)), r.env);
  }

  // A module NAME whose signature holds the type declarations of TEXT.
  void declare_module(const std::string& name, const std::string& text) {
    Type_reader::reader m;
    m.declare(text);
    Types::signature sg;
    for (const std::string& t : type_names(text))
      sg.push_back(Tsig_type(m.path(t)->ident, m.decl(t), rec_status::Trec_not));
    r.env = Env::add_module_by_ident(Ident::create_fresh(name), Tmty_signature(sg), r.env);
    Type_reader::start_phrase();
  }
  // The names declared by "type ... t = ... and u = ...".
  static std::vector<std::string> type_names(const std::string& text) {
    std::vector<std::string> names;
    for (const Parsetree::signature_item* it : parse_interface(text)) {
      if (it->psig_desc->tag != Parsetree::signature_item_desc::Tag::Psig_type) continue;
      for (const auto& [n, _] : Parsetree::as<Parsetree::Psig_type>(it->psig_desc).decls) names.push_back(n);
    }
    return names;
  }
  static Parsetree::signature parse_interface(const std::string& text) {
    Lexing::lexbuf lb = Lexing::from_string(text);
    return Parse::interface(lb);
  }

  static Parsetree::structure parse(const std::string& text) {
    Lexing::lexbuf lb = Lexing::from_string(text);
    return Parse::implementation(lb);
  }

  // Types the program's items in order and prints what each binds.
  std::string program(const std::string& text) {
    std::string out;
    Env::env env = r.env;
    for (const Parsetree::structure_item* item : parse(text)) {
      Type_reader::start_phrase();
      const auto* d = item->pstr_desc;
      if (d->tag == Parsetree::structure_item_desc::Tag::Pstr_eval) {
        auto [e, p] = Typecore::type_toplevel_expression(
            env, nullptr, Parsetree::as<Parsetree::Pstr_eval>(d).exp);
        out += "- : " + scheme_text(e->exp_type) + "\n";
        continue;
      }
      const auto& v = Parsetree::as<Parsetree::Pstr_value>(d);
      auto [bindings, env2] = Typecore::type_let_bindings(env, nullptr, v.rec, v.bindings);
      env = env2;
      for (Ident::t* id : Typedtree::bound_idents_of_bindings(bindings))
        out += "val " + id->name + " : " +
               scheme_text(Env::find_value_by_path(Path::Pident(id), env)->val_type) + "\n";
    }
    Typecore::run_delayed_checks();
    return out;
  }

  // The inferred type of one expression.
  std::string type_of(const std::string& expr) {
    std::string s = program(expr + ";;");
    return s.substr(4, s.size() - 5);
  }

  static std::string error_text(const Typecore::Error& e) {
    Location::t l = e.loc;
    std::string msg = laid_out([&](Format::formatter& f) {
      Format::fprintf(f, "@[%a@]", [](Format::formatter& g, const Typecore::error& x) {
        Typecore::print_error(g, x);
      }, e.err);
    });
    return std::to_string(l.loc_start.pos_cnum - l.loc_start.pos_bol) + "-" +
           std::to_string(l.loc_end.pos_cnum - l.loc_start.pos_bol) + ": " + msg;
  }

  // The error of a program that must fail.
  std::string error(const std::string& text) {
    try {
      program(text);
    } catch (const Typecore::Error& e) {
      return error_text(e);
    }
    return "no error";
  }
};

}  // namespace typing_test
