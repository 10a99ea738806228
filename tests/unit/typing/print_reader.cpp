/*
 * Turns the text of a type into a type graph in two steps: the text is parsed as the type of a
 * value declaration, then a converter walks the syntax tree recursively and builds the matching
 * type nodes. The converter lives for a single read, while the reader's tables of variables and
 * identifiers persist, so a name repeated in a later text gives the same node or identifier. Names
 * bound by an explicit quantifier hide those tables while its body is converted. Unsupported
 * syntax ends in std::runtime_error.
 */
#include "tests/unit/typing/print_reader.h"

#include <stdexcept>

#include "parsing/parse.h"
#include "parsing/parsetree.h"
#include "typing/types/btype.h"
#include "typing/types/predef.h"
#include "utils/lexing.h"

namespace print_reader {

using namespace Types;
using namespace Parsetree;

namespace {

struct converter {
  reader& r;
  std::map<std::string, type_expr*> univars;

  type_expr* node(const type_desc* d) { return Btype::new_type_at_level(r.level, d); }

  const Path::t* path_of(const Longident::t* lid) {
    switch (lid->tag) {
      case Longident::t::Tag::Lident:
        // Predefined names win over the reader's own identifiers. This applies to a name standing
        // alone: in M.int the int stays a component of M.
        for (const Path::t* p : Predef::builtin_type_paths)
          if (p->ident->name == lid->name) return p;
        return Path::Pident(r.ident(lid->name));
      case Longident::t::Tag::Ldot:
        // The parser writes the type of an optional argument as *predef*.option.
        if (lid->prefix->tag == Longident::t::Tag::Lident && lid->prefix->name == "*predef*")
          return path_of(Longident::Lident(lid->name));
        return Path::Pdot(path_of(lid->prefix), lid->name, -1);
      case Longident::t::Tag::Lapply: return Path::Papply(path_of(lid->prefix), path_of(lid->arg));
    }
    return nullptr;
  }

  type_list list(const Parsetree::list<core_type*>& l) {
    type_list out;
    for (core_type* t : l) out.push_back(conv(t));
    return out;
  }

  type_expr* variable(const std::string& name) {
    auto u = univars.find(name);
    if (u != univars.end()) return u->second;
    return r.var(name);
  }

  type_expr* object(const Ptyp_object& o) {
    // Built from the tail, since each field node holds the rest: < a : int; b : int > becomes a,
    // then b, then Tnil.
    type_expr* rest = node(Tnil());
    for (auto it = o.fields.rbegin(); it != o.fields.rend(); ++it) {
      const core_field_desc& f = (*it)->pfield_desc;
      if (f.tag == core_field_desc::Tag::Pfield_var) {
        // The ".." comes last in the source and so first in this reversed walk; the variable
        // replaces Tnil and leaves the object open.
        rest = node(Tvar());
        continue;
      }
      rest = node(Tfield(f.name, Fpresent(), conv(f.ty), rest));
    }
    return node(Tobject(rest, new_name_cell(nullptr)));
  }

  type_expr* variant(const Ptyp_variant& v) {
    row_field_list fields;
    for (const Parsetree::row_field& f : v.rows) {
      // Inheriting would need the declaration of the named type, and there is no environment to
      // find it in.
      if (f.tag != Parsetree::row_field::Tag::Rtag) throw std::runtime_error("reader: inherit");
      // Without a list of present tags, every tag counts as present. In [< `A | `B > `A] the list
      // holds A, so B becomes Reither.
      bool present = !v.present || std::find(v.present->begin(), v.present->end(), f.lbl) !=
                                       v.present->end();
      type_list args = list(f.args);
      // Rpresent has room for one argument type at most, so a tag with a conjunction of several
      // types goes to Reither.
      if (present && args.size() <= 1)
        fields.emplace_back(f.lbl, Rpresent(args.empty() ? nullptr : args[0]));
      else
        fields.emplace_back(f.lbl, Reither(f.constant, args, false, new_row_field_cell()));
    }
    type_expr* more = node(Tvar());
    return node(Tvariant(make_row(std::move(fields), more, v.closed, false, nullptr)));
  }

  type_expr* poly(const Ptyp_poly& p) {
    // Restoring this copy afterwards ends the scope of the quantified names and brings back outer
    // ones that they hid.
    auto saved = univars;
    type_list vars;
    for (const std::string& n : p.vars) {
      type_expr* u = node(Tunivar());
      univars[n] = u;
      vars.push_back(u);
    }
    type_expr* body = conv(p.ty);
    univars = saved;
    return node(Tpoly(body, vars));
  }

  type_expr* conv(core_type* t) {
    core_type_desc* d = t->ptyp_desc;
    using K = core_type_desc::Tag;
    switch (d->tag) {
      case K::Ptyp_any: return node(Tvar());
      case K::Ptyp_var: return variable(as<Ptyp_var>(d).name);
      case K::Ptyp_arrow: {
        const auto& a = as<Ptyp_arrow>(d);
        // Converted in its own statement because C++ does not fix the order in which call
        // arguments are evaluated.
        type_expr* arg = conv(a.arg);
        return node(Tarrow(a.lbl, arg, conv(a.res), Cok()));
      }
      case K::Ptyp_tuple: return node(Ttuple(list(as<Ptyp_tuple>(d).tys)));
      case K::Ptyp_constr: {
        const auto& c = as<Ptyp_constr>(d);
        return node(Tconstr(path_of(c.lid), list(c.args), new_memo_cell()));
      }
      case K::Ptyp_object: return object(as<Ptyp_object>(d));
      case K::Ptyp_alias: {
        const auto& a = as<Ptyp_alias>(d);
        // The body comes first, so that an 'a inside it creates the variable; linking that
        // variable to the body then closes the cycle. The link stays in the reader, so a later 'a
        // means this type too.
        type_expr* body = conv(a.ty);
        type_expr* v = variable(a.name);
        Btype::link_type(v, body);
        return body;
      }
      case K::Ptyp_variant: return variant(as<Ptyp_variant>(d));
      case K::Ptyp_poly: return poly(as<Ptyp_poly>(d));
      case K::Ptyp_konst: {
        const auto& k = as<Ptyp_konst>(d);
        Types::konstraint ks;
        for (const Parsetree::konst_elem& e : k.konst)
          ks.push_back({conv(e.ty), e.bound ? conv(e.bound) : nullptr});
        return node(Tkonst(std::move(ks), conv(k.ty)));
      }
      case K::Ptyp_overload:
        return node(Toverload(node(Tvar()), list(as<Ptyp_overload>(d).tys)));
      case K::Ptyp_lident: return node(Tpath(path_of(as<Ptyp_lident>(d).lid)));
      case K::Ptyp_class: break;
    }
    throw std::runtime_error("reader: unsupported type expression");
  }
};

}  // namespace

reader::reader(int lvl) : level(lvl) {}
reader::reader() : level(Btype::generalised_level) {}

Ident::t* reader::ident(const std::string& name) {
  auto it = idents.find(name);
  if (it != idents.end()) return it->second;
  return idents[name] = Ident::create_fresh(name);
}

// Gives tests the same node that read uses for the name, so var("a") can serve as the parameter of
// a declaration whose body was read from text.
type_expr* reader::var(const std::string& name) {
  auto it = vars.find(name);
  if (it != vars.end()) return it->second;
  return vars[name] = Btype::new_type_at_level(level, Tvar());
}

type_expr* reader::read(const std::string& text) {
  Lexing::lexbuf lb = Lexing::from_string("val x : " + text);
  Parsetree::signature sg = Parse::interface(lb);
  // Text that runs on into a second item is rejected here.
  if (sg.size() != 1 || sg[0]->psig_desc->tag != signature_item_desc::Tag::Psig_value)
    throw std::runtime_error("reader: not a type: " + text);
  converter c{*this, {}};
  return c.conv(as<Psig_value>(sg[0]->psig_desc).val->pval_type);
}

}  // namespace print_reader
