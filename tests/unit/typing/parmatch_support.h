// Hand-built typed patterns for the match-analysis tests: a small
// environment with a variant type t = A | B of int | C | D of int, a record
// type r = {a : int; mutable b : int}, the predefined lists and options, and
// builders for every pattern form. Each pattern may carry a source span so
// that a test can tell which pattern a warning names.
#pragma once

#include <string>
#include <vector>

#include "tests/unit/typing/stderr_capture.h"
#include "tests/unit/typing/support.h"
#include "typing/types/datarepr.h"
#include "typing/match/parmatch.h"
#include "typing/core/typedtree.h"
#include "utils/format.h"
#include "utils/warnings.h"

namespace parmatch_test {

using namespace Types;
using namespace Typedtree;
using Parmatch::pattern_list;

// A type together with the constructor descriptions built for it, so that a pattern made from both
// parts is consistently typed.
struct variant_type {
  type_expr* type;
  std::vector<std::pair<std::string, const constructor_description*>> cstrs;
  // Returns null for a name the type lacks. construct stores the result in the pattern as it is,
  // so callers must pass a declared name.
  const constructor_description* operator[](const std::string& n) const {
    for (const auto& c : cstrs)
      if (c.first == n) return c.second;
    return nullptr;
  }
};

// mk copies env into the pattern it makes, so patterns must be built after SetUp has added t and
// r.
struct Parmatch_test : typing_test::Typing_test {
  Env::env env = Env::initial_env;
  variant_type t, lst, opt;
  type_expr* rtype = nullptr;
  std::vector<std::pair<std::string, const label_description*>> labels;

  // The order matters: each type goes into env under its identifier before tests can build
  // patterns, and the descriptions are derived from the same lists as the declarations, so the two
  // views of a type agree.
  void SetUp() override {
    // Runs before every test, so warning state left by one test does not reach the next.
    Warnings::reset_for_tests();
    Ident::t* tid = Ident::create_fresh("t");
    auto* decl = Arena::make<type_declaration>();
    decl->type_arity = 0;
    decl->type_manifest = nullptr;
    decl->type_kind.tag = type_kind_tag::Type_variant;
    decl->type_kind.constructors = {{"A", {}}, {"B", {Predef::int_type}}, {"C", {}}, {"D", {Predef::int_type}}};
    env = Env::add_type_by_ident(tid, decl, env);
    // Reuses tid, the identifier declared in env. Another create_fresh("t") would give a different
    // identifier, and a lookup of this path would miss the declaration.
    t.type = typing_test::constr(Path::Pident(tid));
    t.cstrs = Datarepr::constructor_descriptions(t.type, decl->type_kind.constructors, Asttypes::private_flag::Public);

    Ident::t* rid = Ident::create_fresh("r");
    auto* rdecl = Arena::make<type_declaration>();
    rdecl->type_arity = 0;
    rdecl->type_manifest = nullptr;
    rdecl->type_kind.tag = type_kind_tag::Type_record;
    rdecl->type_kind.labels = {{"a", Asttypes::mutable_flag::Immutable, Predef::int_type},
                               {"b", Asttypes::mutable_flag::Mutable, Predef::int_type}};
    env = Env::add_type_by_ident(rid, rdecl, env);
    rtype = typing_test::constr(Path::Pident(rid));
    labels = Datarepr::label_descriptions(rtype, rdecl->type_kind.labels, record_representation::Record_regular,
                                          Asttypes::private_flag::Public);

    // Both are instances at int, so element patterns of lst and opt are expected to have type int.
    lst = predef_variant(Predef::list_path, Predef::list_type(Predef::int_type));
    opt = predef_variant(Predef::option_path, Predef::option_type(Predef::int_type));
  }

  // Takes the constructors from the declaration in env and describes them with ty, the chosen
  // instance, as the result type. The lookup result is used unchecked, so p must name a variant
  // type known to env.
  variant_type predef_variant(const Path::t* p, type_expr* ty) {
    const type_declaration* d = Env::find_type_by_path(p, env);
    return {ty, Datarepr::constructor_descriptions(ty, d->type_kind.constructors, Asttypes::private_flag::Public)};
  }

  // Builders. `at` gives the pattern the span [at, at+1) (no span: -1).
  const pattern* mk(pattern_desc d, type_expr* ty, int at = -1) {
    Location::t loc = Location::none;
    // Zero is a valid position, so the test is for negative values; those leave Location::none
    // unchanged.
    if (at >= 0) {
      loc.loc_start.pos_cnum = at;
      // A span of one character keeps patterns with different positions apart: at = 3 gives [3, 4)
      // and at = 4 gives [4, 5).
      loc.loc_end.pos_cnum = at + 1;
      loc.loc_ghost = false;
    }
    return Arena::make<pattern>(pattern{std::move(d), loc, ty, env});
  }
  // Relies on a default-built pattern_desc being the wildcard, hence no tag is set.
  const pattern* any(type_expr* ty, int at = -1) { return mk(pattern_desc{}, ty, at); }
  const pattern* var(const std::string& n, type_expr* ty) {
    pattern_desc d;
    d.tag = pattern_tag::Tpat_var;
    // Two calls with the same name give two distinct identifiers. To share a variable between
    // patterns, reuse the pattern.
    d.id = Ident::create_fresh(n);
    return mk(d, ty);
  }
  const pattern* alias(const pattern* p, const std::string& n) {
    pattern_desc d;
    d.tag = pattern_tag::Tpat_alias;
    d.sub = p;
    d.id = Ident::create_fresh(n);
    return mk(d, p->pat_type);
  }
  // The type comes from the caller and is not compared with the constant; the short builders below
  // pair them correctly.
  const pattern* constant(Asttypes::constant c, type_expr* ty, int at = -1) {
    pattern_desc d;
    d.tag = pattern_tag::Tpat_constant;
    d.constant = std::move(c);
    return mk(d, ty, at);
  }
  const pattern* cint(int n, int at = -1) { return constant(Asttypes::constant::of_int(n), Predef::int_type, at); }
  const pattern* cchar(char c) { return constant(Asttypes::constant::of_char(c), Predef::char_type); }
  const pattern* cstring(const std::string& s) { return constant(Asttypes::constant::of_string(s), Predef::string_type); }
  const pattern* cfloat(const std::string& s) { return constant(Asttypes::constant::of_float(s), Predef::float_type); }
  const pattern* tuple(pattern_list ps, int at = -1) {
    pattern_desc d;
    d.tag = pattern_tag::Tpat_tuple;
    type_list tys;
    // The types must be collected before ps is moved into the descriptor. For {cint(1),
    // cchar('a')} the tuple gets the type int * char.
    for (const pattern* p : ps) tys.push_back(p->pat_type);
    d.pats = std::move(ps);
    return mk(d, typing_test::tuple(tys), at);
  }
  // The number of arguments is not checked against the constructor: B needs one, as in c("B",
  // {cint(1)}), while A takes none.
  const pattern* construct(const variant_type& v, const std::string& n, pattern_list args = {}, int at = -1) {
    pattern_desc d;
    d.tag = pattern_tag::Tpat_construct;
    d.cstr = v[n];
    d.pats = std::move(args);
    return mk(d, v.type, at);
  }
  const pattern* c(const std::string& n, pattern_list args = {}, int at = -1) { return construct(t, n, std::move(args), at); }
  // Typed as int list through lst, so cons(cint(1), nil()) stands for 1 :: [].
  const pattern* cons(const pattern* h, const pattern* tl) { return construct(lst, "::", {h, tl}); }
  const pattern* nil() { return construct(lst, "[]"); }
  const pattern* or_(const pattern* a, const pattern* b, int at = -1) {
    pattern_desc d;
    d.tag = pattern_tag::Tpat_or;
    d.sub = a;
    d.sub2 = b;
    // The type is taken from the left alternative, so both sides must have the same type.
    return mk(d, a->pat_type, at);
  }
  // Fields keep the order given, and labels left out are absent from the pattern. A name that is
  // not in labels adds no field.
  const pattern* record(std::vector<std::pair<std::string, const pattern*>> fs) {
    pattern_desc d;
    d.tag = pattern_tag::Tpat_record;
    for (auto& [n, p] : fs)
      for (auto& l : labels)
        if (l.first == n) d.fields.emplace_back(l.second, p);
    return mk(d, rtype);
  }
  const pattern* array(pattern_list ps) {
    pattern_desc d;
    d.tag = pattern_tag::Tpat_array;
    d.pats = std::move(ps);
    // The element type is fixed to int, whatever patterns are passed, so ps should hold int
    // patterns.
    return mk(d, Predef::array_type(Predef::int_type));
  }
  // A polymorphic-variant type over the tags (argument-less unless listed
  // in with_arg), closed or open.
  type_expr* variant_type_of(const std::vector<std::string>& tags, bool closed, std::vector<std::string> with_arg = {}) {
    row_field_list fs;
    for (const auto& l : tags) {
      // An argument is always of type int. Tags {"A", "B"} with with_arg {"B"} give `A and `B of
      // int; a name found only in with_arg has no effect.
      bool arg = std::find(with_arg.begin(), with_arg.end(), l) != with_arg.end();
      fs.emplace_back(l, Rpresent(arg ? Predef::int_type : nullptr));
    }
    return Ctype::new_type(Tvariant(make_row(fs, typing_test::var(), closed, false, nullptr)));
  }
  const pattern* variant(const std::string& l, type_expr* ty, const pattern* arg = nullptr, int at = -1) {
    pattern_desc d;
    d.tag = pattern_tag::Tpat_variant;
    d.label = l;
    d.sub = arg;
    // Reads the row through the representative because ty may have been linked to another node. ty
    // must therefore be a polymorphic-variant type, such as variant_type_of returns.
    auto* ref = Arena::make<const row_desc*>(Btype::representative(ty)->desc->row());
    d.row_ref = ref;
    return mk(d, ty, at);
  }

  std::string show(const pattern* p) {
    std::string buf;
    {
      // The inner block ends the formatter's scope before buf is returned.
      auto f = Format::formatter_of_buffer(buf);
      Parmatch::print_pattern(*f, p);
    }
    return buf;
  }
};

// The cases of a matching without guards (actions are absent).
inline case_list cases(const pattern_list& ps) {
  case_list r;
  // Keeps the order of ps, on which redundancy depends: a case is unused when earlier ones cover
  // it.
  for (const pattern* p : ps) r.emplace_back(p, nullptr);
  return r;
}

using typing_test::stderr_of;

}  // namespace parmatch_test
