// Builds type graphs from parsed type expressions. Each read walks the
// syntax tree once; named variables live in the reader, universal variables
// of a polymorphic method type are bound only inside it (a scope stack over
// the same name map), and an alias binds its name to a variable that is
// linked to the aliased type once it is built, which makes recursive types.
#include "tests/unit/typing/type_reader.h"

#include <functional>
#include <set>
#include <stdexcept>

#include "parsing/parse.h"
#include "parsing/parsetree.h"
#include "typing/types/ident.h"
#include "typing/types/predef.h"
#include "utils/lexing.h"

namespace Type_reader {

namespace P = Parsetree;
using Tag = P::core_type_desc::Tag;

namespace {

// Made afresh for each read and each declaration body, so universal variables cannot leak from one
// to the next. Named variables go through r and outlive the builder, while lidents refers to the
// one table shared by all readers.
struct builder {
  reader& r;
  std::map<std::string, type_expr*> univars;  // in scope inside a Tpoly
  std::map<std::string, Ident::t*>& lidents;

  // Universals are looked up first, so inside a polymorphic method type a quantified name hides a
  // reader variable of the same name. Other names are created in the reader on first use.
  type_expr* named(const std::string& name) {
    auto u = univars.find(name);
    if (u != univars.end()) return u->second;
    return r.var(name);
  }

  const Path::t* constr_path(const Longident::t* lid) {
    return Env::lookup_type_by_longident(lid, r.env).first;
  }

  // Builds the chain from field i on, each field holding the rest as its tail. A closed object
  // ends in Tnil; a Pfield_var entry ends the chain at once with a fresh variable, which leaves it
  // open. So < m : int; .. > becomes a Tfield for m whose rest is a variable.
  type_expr* field_chain(const P::list<P::core_field_type*>& fields, size_t i) {
    if (i == fields.size()) return Ctype::new_type(Tnil());
    const P::core_field_desc& f = fields[i]->pfield_desc;
    if (f.tag == P::core_field_desc::Tag::Pfield_var) return Ctype::new_variable();
    type_expr* t = build(f.ty);
    type_expr* rest = field_chain(fields, i + 1);
    return Ctype::new_type(Tfield(f.name, Fpresent(), t, rest));
  }

  type_expr* variant(const P::Ptyp_variant& v) {
    row_field_list fields;
    for (const P::row_field& rf : v.rows) {
      if (rf.tag != P::row_field::Tag::Rtag) throw std::invalid_argument("type_reader: inherit");
      type_list args;
      for (P::core_type* a : rf.args) args.push_back(build(a));
      // Without a list of present tags every tag counts as present; with one, only the tags it
      // names do. In [< `A | `B > `A ], `A therefore becomes Rpresent and `B becomes Reither.
      bool present = !v.present.has_value();
      if (v.present)
        for (const std::string& l : *v.present) present = present || l == rf.lbl;
      if (present) {
        fields.emplace_back(rf.lbl, Rpresent(args.empty() ? nullptr : args.front()));
      } else {
        // A tag that is merely possible keeps all its argument types and gets a cell of its own,
        // so the choice for one tag is not shared with another.
        fields.emplace_back(rf.lbl, Reither(rf.constant, std::move(args), false,
                                            new_row_field_cell()));
      }
    }
    // The row starts unfixed and unnamed, with a fresh row variable even when closed; fix_row is
    // what later marks a row as fixed.
    const row_desc* row =
        make_row(std::move(fields), Ctype::new_variable(), v.closed, false, nullptr);
    return Ctype::new_type(Tvariant(row));
  }

  type_expr* poly(const P::Ptyp_poly& p) {
    // The whole map is copied because a nested quantifier may rebind an outer name; putting the
    // copy back after the body restores the outer binding instead of just erasing the name.
    auto saved = univars;
    type_list vs;
    for (const std::string& n : p.vars) {
      type_expr* u = Ctype::new_type(Tunivar());
      univars[n] = u;
      vs.push_back(u);
    }
    type_expr* body = build(p.ty);
    univars = saved;
    return Ctype::new_type(Tpoly(body, std::move(vs)));
  }

  type_expr* build(P::core_type* ct) {
    P::core_type_desc* d = ct->ptyp_desc;
    switch (d->tag) {
      case Tag::Ptyp_any:
        return Ctype::new_variable();
      case Tag::Ptyp_var:
        return named(static_cast<P::Ptyp_var*>(d)->name);
      case Tag::Ptyp_arrow: {
        auto* a = static_cast<P::Ptyp_arrow*>(d);
        type_expr* arg = build(a->arg);
        type_expr* res = build(a->res);
        return Ctype::new_type(Tarrow(a->lbl, arg, res, Cok()));
      }
      case Tag::Ptyp_tuple: {
        type_list l;
        for (P::core_type* t : static_cast<P::Ptyp_tuple*>(d)->tys) l.push_back(build(t));
        return Ctype::new_type(Ttuple(std::move(l)));
      }
      case Tag::Ptyp_constr: {
        auto* c = static_cast<P::Ptyp_constr*>(d);
        type_list l;
        for (P::core_type* t : c->args) l.push_back(build(t));
        return Ctype::new_constructor_type(constr_path(c->lid), std::move(l));
      }
      case Tag::Ptyp_object: {
        type_expr* chain = field_chain(static_cast<P::Ptyp_object*>(d)->fields, 0);
        return Ctype::new_object_type(chain);
      }
      case Tag::Ptyp_alias: {
        auto* a = static_cast<P::Ptyp_alias*>(d);
        // The variable must exist before the aliased type is built, so that uses of the name
        // inside it reach this same node. For < m : 'a > as 'a, the method type is v itself, and
        // linking v to the object closes the cycle.
        type_expr* v = named(a->name);
        type_expr* t = build(a->ty);
        // With 'a as 'a both sides are the same node, and linking it to itself would make a link
        // chain without an end.
        if (Btype::representative(v) != Btype::representative(t)) Btype::link_type(v, t);
        return t;
      }
      case Tag::Ptyp_variant:
        return variant(*static_cast<P::Ptyp_variant*>(d));
      case Tag::Ptyp_poly:
        return poly(*static_cast<P::Ptyp_poly*>(d));
      case Tag::Ptyp_konst: {
        auto* k = static_cast<P::Ptyp_konst*>(d);
        konstraint ks;
        for (const P::konst_elem& e : k->konst)
          ks.push_back(konst_elem{build(e.ty), e.bound ? build(e.bound) : nullptr});
        type_expr* body = build(k->ty);
        return Ctype::new_type(Tkonst(std::move(ks), body));
      }
      case Tag::Ptyp_overload: {
        type_list cases;
        for (P::core_type* t : static_cast<P::Ptyp_overload*>(d)->tys) cases.push_back(build(t));
        return Ctype::new_type(Toverload(Ctype::new_variable(), std::move(cases)));
      }
      case Tag::Ptyp_lident: {
        const std::string& n = static_cast<P::Ptyp_lident*>(d)->lid->name;
        auto it = lidents.find(n);
        // The identifier is created only the first time a name is met, so two reads of the same
        // name, even by different readers, give paths to one identifier.
        if (it == lidents.end()) it = lidents.emplace(n, Ident::create_fresh(n)).first;
        return Ctype::new_type(Tpath(Path::Pident(it->second)));
      }
      case Tag::Ptyp_class:
        break;
    }
    throw std::invalid_argument("type_reader: unsupported type expression");
  }
};

std::map<std::string, Ident::t*>& lident_table() {
  static std::map<std::string, Ident::t*> t;
  return t;
}

P::signature parse_signature(const std::string& text) {
  Lexing::lexbuf lb = Lexing::from_string(text);
  return Parse::interface(lb);
}

// Only a lone + or a lone - gives a restricted result; no mark, or both, gives all three flags
// set, the same value declare_group uses when a parameter has no variance entry.
variance variance_of(const P::variance& v) {
  if (v.co && !v.contra) return {true, false, false};
  if (v.contra && !v.co) return {false, true, true};
  return {true, true, true};
}

}  // namespace

void start_phrase() {
  Ctype::saved_levels.clear();
  Ctype::init_definition_level(Ident::stamp_counter());
}

// Uses an explicit stack and a set of visited nodes. The visited check comes before the children
// are pushed, which is what ends the walk on recursive types and makes a node reached twice
// harmless.
void make_generic(type_expr* t0) {
  std::set<type_expr*> seen;
  std::vector<type_expr*> stack{t0};
  while (!stack.empty()) {
    type_expr* t = stack.back();
    stack.pop_back();
    if (!seen.insert(t).second) continue;
    t->level = Btype::generalised_level;
    Btype::iter_subtypes([&](type_expr* s) { stack.push_back(s); }, t);
    // The row variable is pushed explicitly so that it becomes generic with the rest; if it was
    // pushed already, the visited set drops the second copy.
    if (t->desc->tag() == desc_tag::Tvariant) stack.push_back(t->desc->row()->row_more);
  }
}

// Requires a variant type. The representative is taken first so that the description replaced is
// the variant's own and not that of a link leading to it; everything sharing that node then sees
// the fixed row.
void fix_row(type_expr* t) {
  t = Btype::representative(t);
  const row_desc* r = t->desc->row();
  t->desc = Tvariant(make_row(r->row_fields, r->row_more, r->row_closed, true, r->row_name));
}

reader::reader() : env(Env::initial_env) {}

type_expr* reader::var(const std::string& name) {
  auto it = vars.find(name);
  if (it != vars.end()) return it->second;
  type_expr* v = Ctype::new_variable();
  vars.emplace(name, v);
  return v;
}

type_expr* reader::read(const std::string& text) {
  // The text is pasted after a value header, so it could also carry further items: "int val y :
  // int" parses as two, and the size check below rejects it.
  P::signature sg = parse_signature("val x : " + text);
  if (sg.size() != 1 || sg[0]->psig_desc->tag != P::signature_item_desc::Tag::Psig_value)
    throw std::invalid_argument("type_reader: not one type: " + text);
  auto* v = static_cast<P::Psig_value*>(sg[0]->psig_desc);
  builder b{*this, {}, lident_table()};
  return b.build(v->val->pval_type);
}

type_expr* reader::translate(const Parsetree::core_type* t) {
  builder b{*this, {}, lident_table()};
  return b.build(const_cast<P::core_type*>(t));
}

// The nodes are made generic in place, including named variables kept in vars, so a later read
// using one of those names gets the generic node unless vars is cleared in between.
type_expr* reader::scheme(const std::string& text) {
  type_expr* t = read(text);
  make_generic(t);
  return t;
}

type_expr* reader::build(const P::core_type* t) {
  builder b{*this, {}, lident_table()};
  return b.build(const_cast<P::core_type*>(t));
}

void reader::declare(const std::string& text) {
  for (P::signature_item* item : parse_signature(text)) {
    if (item->psig_desc->tag != P::signature_item_desc::Tag::Psig_type)
      throw std::invalid_argument("type_reader: only type declarations: " + text);
    declare_group(*static_cast<P::Psig_type*>(item->psig_desc));
  }
  // Done once all groups are in, since it reads the identifier counter. A caller using
  // declare_group directly has to do this itself.
  start_phrase();
}

// Works in two passes: first each name is bound to a placeholder, then each body is built and its
// full declaration takes the placeholder's place under the same identifier. This is what lets a
// body mention itself or a later type of the group.
std::vector<std::pair<Ident::t*, const type_declaration*>> reader::declare_group(
    const P::Psig_type& group) {
  std::vector<std::pair<Ident::t*, const type_declaration*>> made;
  {
    const auto& decls = group.decls;
    // Every name of the group is in scope in every body.
    std::vector<Ident::t*> ids;
    for (const P::type_binding& tb : decls) {
      Ident::t* id = Ident::create_fresh(tb.name);
      // The placeholder has the right number of parameters but no manifest or constructors yet.
      auto* d = Arena::make<type_declaration>(type_declaration{{}, 0, {}, nullptr, {}});
      for (size_t i = 0; i < tb.decl->ptype_params.size(); ++i) {
        d->type_params.push_back(Btype::new_generic_var());
        d->type_variance.push_back({true, true, true});
      }
      d->type_arity = static_cast<int>(d->type_params.size());
      env = Env::add_type_by_ident(id, d, env);
      ids.push_back(id);
    }
    for (size_t k = 0; k < decls.size(); ++k) {
      const P::type_declaration* pd = decls[k].decl;
      // Type variables are local to one declaration: the map is emptied so that 'a here is neither
      // the reader's 'a nor a neighbour's, and the reader's own names come back at the end of the
      // iteration.
      std::map<std::string, type_expr*> saved = vars;
      vars.clear();
      builder b{*this, {}, lident_table()};
      auto* d = Arena::make<type_declaration>(type_declaration{{}, 0, {}, nullptr, {}});
      for (size_t i = 0; i < pd->ptype_params.size(); ++i) {
        // Parameters are made through var, so the body finds the same nodes by name. In type 'a t
        // = 'a list, the argument of list is the parameter node itself.
        d->type_params.push_back(var(pd->ptype_params[i]));
        d->type_variance.push_back(i < pd->ptype_variance.size()
                                       ? variance_of(pd->ptype_variance[i])
                                       : variance{true, true, true});
      }
      d->type_arity = static_cast<int>(d->type_params.size());
      for (const P::type_constraint& c : pd->ptype_cstrs) {
        type_expr* l = b.build(c.left);
        type_expr* r = b.build(c.right);
        // The left side is turned into a link to the right one, so with constraint 'a = int list
        // the parameter 'a itself now stands for int list.
        Btype::link_type(Btype::representative(l), r);
      }
      const P::type_kind& k0 = pd->ptype_kind;
      d->type_kind.priv = k0.priv;
      if (k0.tag == P::type_kind::Tag::Ptype_variant) {
        d->type_kind.tag = type_kind_tag::Type_variant;
        for (const P::constructor_decl& c : k0.constructors) {
          type_list args;
          for (P::core_type* a : c.args) args.push_back(b.build(a));
          d->type_kind.constructors.emplace_back(c.name, std::move(args));
        }
      } else if (k0.tag == P::type_kind::Tag::Ptype_record) {
        d->type_kind.tag = type_kind_tag::Type_record;
        for (const P::label_decl& l : k0.labels)
          d->type_kind.labels.push_back(label_decl{l.name, l.mut, b.build(l.ty)});
      }
      if (pd->ptype_manifest) d->type_manifest = b.build(pd->ptype_manifest);
      // Everything was built at the current level; parameters, constructor arguments, labels and
      // manifest are each walked, since a type in the body need not be reachable from the
      // parameters.
      for (type_expr* p : d->type_params) make_generic(p);
      for (auto& c : d->type_kind.constructors)
        for (type_expr* a : c.second) make_generic(a);
      for (auto& l : d->type_kind.labels) make_generic(l.type);
      if (d->type_manifest) make_generic(d->type_manifest);
      // Reuses the identifier from the first pass, so paths already built into earlier bodies of
      // the group lead to the full declaration.
      env = Env::add_type_by_ident(ids[k], d, env);
      made.emplace_back(ids[k], d);
      vars = saved;
    }
  }
  return made;
}

const Path::t* reader::path(const std::string& type_name) const {
  return Env::lookup_type_by_longident(Longident::parse(type_name), env).first;
}

const type_declaration* reader::decl(const std::string& type_name) const {
  return Env::lookup_type_by_longident(Longident::parse(type_name), env).second;
}

}  // namespace Type_reader
