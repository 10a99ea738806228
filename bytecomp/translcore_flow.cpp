// Type flows: the run-time arguments of constrained and overloaded values.
//
// A value whose type carries constraints (Tkonst) is compiled, where it is
// bound, to a function of one flow parameter: with one constraint the
// parameter is that constraint's flow ("kflow*" and the variable's name),
// with several it is the tuple of their flows ("kfrec*"). An overloaded
// value (Toverload) is the tuple of its alternatives, each a function of the
// flow tuple that chose it ("ofrec*"): field 0 of that tuple is the index of
// the alternative, the fields after it are the flows of the alternative's
// own constraints.
//
// Each use of such a value applies it to its flows, which the resolution of
// the structure (FA_flow) or the enclosing binding's own flow parameter
// (FA_konst, FA_overload) provide. A flow becomes a term: a run-time type
// value for a type (Ftype), a tuple for a constraint set (Fkonst), the index
// and the set for a chosen alternative (Foverload), and a recursive binding
// where a flow refers back to one being built (Floop).
#include <algorithm>
#include <functional>
#include <map>
#include <string>

#include "bytecomp/metacomp.h"
#include "bytecomp/translcore.h"
#include "bytecomp/translcore_internal.h"
#include "bytecomp/transltype.h"
#include "common/check.h"
#include "typing/core/typertype.h"
#include "typing/types/btype.h"
#include "typing/types/etype.h"
#include "typing/types/gtype.h"
#include "utils/format.h"
#include "utils/marshal.h"
#include "utils/misc.h"

namespace Translcore {

using namespace Lambda;
namespace TT = Typedtree;
using Types::desc_tag;
using Types::type_expr;

namespace {

[[noreturn]] void internal(const char* what) { Misc::fatal_error(std::string("Translcore.transl_flow: ") + what); }

// The flow parameter of a binding pattern for a prefix: one identifier per
// (pattern, prefix), made on first request. The name is part of the key:
// a pattern of a later unit may reuse the storage of an earlier one.
Ident::t* flow_parameter(const TT::pattern* pat, const char* prefix) {
  static std::map<std::pair<const TT::pattern*, std::string>, Ident::t*> memo;
  std::string name = prefix;
  switch (pat->pat_desc.tag) {
    case TT::pattern_tag::Tpat_var:
    case TT::pattern_tag::Tpat_alias: name += pat->pat_desc.id->name; break;
    case TT::pattern_tag::Tpat_any: name += "_"; break;
    default: internal("flow parameter of a pattern that binds no single variable");
  }
  auto key = std::make_pair(pat, name);
  auto it = memo.find(key);
  if (it != memo.end()) return it->second;
  Ident::t* id = Ident::create_fresh(name);
  memo.emplace(key, id);
  return id;
}

const Types::konstraint& constraints_of(type_expr* t) {
  type_expr* r = Btype::representative(t);
  if (r->desc->tag() != desc_tag::Tkonst) internal("a flow of a type without constraints");
  return *r->desc->konst();
}

term field(int n, term t) { return Lprim(Pfield(n), {t}); }

// The flow that the enclosing binding passes on for the element K of its
// type TY (a FA_konst or FA_overload information).
term enclosing_flow(Env::env env, const TT::instance_info& info) {
  const Types::konstraint& k = constraints_of(info.type);
  if (info.tag == TT::instance_info_tag::FA_overload)
    return field(Gtype::constraint_index(env, info.elem, info.type) + 1,
                 Lvar(flow_parameter(info.pat, "ofrec*")));
  if (k.size() == 1) return Lvar(flow_parameter(info.pat, "kflow*"));
  return field(Gtype::constraint_index(env, info.elem, info.type), Lvar(flow_parameter(info.pat, "kfrec*")));
}

// The tuple of the terms, a constant when they all are.
term tuple(std::vector<term> items) {
  bool constant = true;
  for (term t : items) constant = constant && t->tag == term_tag::Lconst;
  if (!constant) return Lprim(Pmakeblock(0, Asttypes::mutable_flag::Immutable), std::move(items));
  std::vector<Lambda::constant> fields;
  fields.reserve(items.size());
  for (term t : items) fields.push_back(t->cst);
  return Lconst(Const_block(0, std::move(fields)));
}

struct flow_translator {
  Env::env env;
  std::vector<const TT::flow*> visited;
  std::vector<std::pair<const TT::flow*, Ident::t*>> loops;

  bool seen(const TT::flow* f) const { return std::find(visited.begin(), visited.end(), f) != visited.end(); }

  Ident::t* loop_ident(const TT::flow* f) const {
    for (const auto& [g, id] : loops)
      if (g == f) return id;
    return nullptr;
  }

  // Remembers every node; gives each node that a loop refers to an
  // identifier.
  void prepass(const TT::flow* f) {
    visited.push_back(f);
    switch (f->tag) {
      case TT::flow_tag::Ftype: return;
      case TT::flow_tag::Fkonst:
        for (const auto& [k, g] : f->record) prepass(g);
        return;
      case TT::flow_tag::Foverload: prepass(f->sub); return;
      case TT::flow_tag::Floop: {
        const TT::flow* target = *f->loop;
        if (!seen(target)) internal("a flow loop to a flow not being built");
        if (!loop_ident(target)) loops.emplace_back(target, Ident::create_fresh("loop"));
        return;
      }
    }
  }

  term of(const TT::flow* f) {
    term s = structure(f);
    if (Ident::t* id = loop_ident(f)) return Lletrec({{id, s}}, Lvar(id));
    return s;
  }

  std::vector<term> record(const TT::flow_record& r) {
    std::vector<term> items;
    items.reserve(r.size() + 1);
    for (const auto& [k, g] : r) items.push_back(of(g));
    return items;
  }

  term structure(const TT::flow* f) {
    switch (f->tag) {
      case TT::flow_tag::Ftype: {
        std::vector<term> ts = rtype_terms_of_types(env, {f->type});
        if (ts.size() != 1) internal("one run-time type per type");
        return ts.front();
      }
      case TT::flow_tag::Fkonst: return tuple(record(f->record));
      case TT::flow_tag::Foverload: {
        if (f->sub->tag != TT::flow_tag::Fkonst) internal("an overload flow without its constraint set");
        std::vector<term> items{Lconst(Const_base(Asttypes::constant::of_int(f->index)))};
        for (term t : record(f->sub->record)) items.push_back(t);
        return tuple(std::move(items));
      }
      case TT::flow_tag::Floop: return Lvar(loop_ident(*f->loop));
    }
    internal("a flow of no known form");
  }
};

}  // namespace

term transl_flow(Env::env env, const TT::flow* f) {
  try {
    flow_translator t{env, {}, {}};
    t.prepass(f);
    return t.of(f);
  } catch (...) {
    Format::fprintf(Format::err_formatter(), "FLOWERROR: %a@.", Gtype::print_flow, f);
    throw;
  }
}

std::vector<term> rtype_terms_of_types(Env::env env, const Types::type_list& types) {
  Marshal::heap heap;
  Typertype::types_conversion c = Typertype::runtime_type_declarations(heap, types);
  Metacomp::known_values known;
  for (const auto& [node, value] : c.nodes) {
    type_expr* r = Btype::representative(node);
    if (r->desc->tag() == desc_tag::Tpath) known.emplace_back(value, transl_path(r->desc->path()));
  }
  for (const auto& [placeholder, path] : c.placeholders)
    known.emplace_back(placeholder, transl_path(Transltype::rtype_value_path(env, path)));
  std::vector<term> out;
  out.reserve(c.types.size());
  for (Marshal::value v : c.types) out.push_back(Metacomp::lambda_of_value(known, v));
  return out;
}

term wrap_type_flows(const TT::pattern* pat, const std::function<term(const TT::expression*)>& transl,
                     const TT::expression* e) {
  type_expr* t = Btype::representative(pat->pat_type);
  switch (t->desc->tag()) {
    case desc_tag::Tkonst: {
      Etype::normalize_for_comparison(t);
      const Types::konstraint& k = *t->desc->konst();
      if (k.empty()) internal("a constrained binding without constraints");
      return Lfunction(function_kind::Curried, {flow_parameter(pat, k.size() == 1 ? "kflow*" : "kfrec*")},
                       transl(e));
    }
    case desc_tag::Toverload: {
      Etype::normalize_for_comparison(t);
      if (e->exp_desc.tag != TT::expression_tag::Texp_generic) internal("an overloaded binding of no generic value");
      Ident::t* param = flow_parameter(pat, "ofrec*");
      std::vector<term> alternatives;
      for (const auto& [case_type, c] : e->exp_desc.rare->generic) {
        type_expr* r = Btype::representative(case_type);
        if ((r->desc->tag() == desc_tag::Tkonst && r->desc->konst()->empty()) ||
            r->desc->tag() == desc_tag::Toverload)
          internal("an alternative of an overloaded value with no flow of its own");
        alternatives.push_back(Lfunction(function_kind::Curried, {param}, transl(c)));
      }
      return Lprim(Pmakeblock(0, Asttypes::mutable_flag::Immutable), std::move(alternatives));
    }
    default:
      return transl(e);
  }
}

term transl_exp_with_flows(const TT::pattern* pat, const TT::expression* e) {
  return wrap_type_flows(pat, [](const TT::expression* x) { return transl_exp(x); }, e);
}

term transl_flow_application(Env::env env, term p, type_expr* decl_type, const TT::instance_info& info) {
  type_expr* d = Btype::representative(decl_type);
  switch (info.tag) {
    case TT::instance_info_tag::FA_none: internal("a use of an overloaded value that no resolution reached");
    case TT::instance_info_tag::FA_flow: {
      const TT::flow* f = info.fl;
      while (f->tag == TT::flow_tag::Floop) f = *f->loop;
      if (d->desc->tag() == desc_tag::Tkonst) {
        if (f->tag != TT::flow_tag::Fkonst) internal("a constrained value given no constraint flows");
        if (d->desc->konst()->size() == 1) {
          if (f->record.size() != 1) internal("a flow record of another size than the constraints");
          return Lapply(p, {transl_flow(env, f->record.front().second)});
        }
        return Lapply(p, {transl_flow(env, info.fl)});
      }
      if (d->desc->tag() == desc_tag::Toverload) {
        if (f->tag != TT::flow_tag::Foverload) internal("an overloaded value given no alternative");
        return Lapply(field(f->index, p), {transl_flow(env, info.fl)});
      }
      internal("a flow for a value that takes none");
    }
    case TT::instance_info_tag::FA_konst:
    case TT::instance_info_tag::FA_overload: {
      term x = enclosing_flow(env, info);
      if (d->desc->tag() == desc_tag::Tkonst) {
        if (d->desc->konst()->size() == 1) return Lapply(p, {field(0, x)});
        return Lapply(p, {x});
      }
      if (d->desc->tag() == desc_tag::Toverload)
        return Lapply(Lprim(Parray(prim_tag::Parrayrefu, array_kind::Paddrarray), {p, field(0, x)}), {x});
      internal("a flow for a value that takes none");
    }
  }
  internal("an instance information of no known form");
}

}  // namespace Translcore
