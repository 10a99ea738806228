// Reads signature items one by one in source order, entering each in the
// type reader's environment before the next is read.
#include "tests/unit/typing/sig_reader.h"

#include <stdexcept>

#include "parsing/parse.h"
#include "parsing/parsetree.h"
#include "typing/types/ctype.h"
#include "utils/lexing.h"

namespace Sig_reader {

namespace P = Parsetree;
using namespace Types;
using Tag = P::signature_item_desc::Tag;

namespace {

// Turns parsed signature items into typed ones by a recursive walk: items loops over a signature,
// item converts one entry and appends it, and mty converts module types, going back into items for
// nested signatures. They share the reader r, whose environment grows as types, modules and module
// types are entered, so the order of items matters. Values and exceptions are not entered there.
// reader::read parses text and runs a walker over it; reader::module_type goes through the same
// path.
struct walker {
  Type_reader::reader& r;

  type_expr* scheme(const P::core_type* t) {
    // Without the clear, an 'a in one value's type would be the same variable as an 'a in the
    // value before it.
    r.vars.clear();
    type_expr* ty = r.build(t);
    Type_reader::make_generic(ty);
    return ty;
  }

  const Types::module_type* mty(const P::module_type* m) {
    switch (m->pmty_desc->tag) {
      case P::module_type_desc::Tag::Pmty_ident: {
        auto* d = static_cast<const P::Pmty_ident*>(m->pmty_desc);
        return Tmty_ident(Env::lookup_modtype_by_longident(d->lid, r.env).first);
      }
      case P::module_type_desc::Tag::Pmty_signature: {
        // The nested items extend r.env as they are read. Putting the saved environment back drops
        // their names from the outer scope, where they are reached through the module's path.
        Env::env saved = r.env;
        signature sg = items(static_cast<const P::Pmty_signature*>(m->pmty_desc)->sg);
        r.env = saved;
        return Tmty_signature(std::move(sg));
      }
      case P::module_type_desc::Tag::Pmty_functor: {
        auto* d = static_cast<const P::Pmty_functor*>(m->pmty_desc);
        Ident::t* param = Ident::create_fresh(d->param);
        // The parameter's type is read before the parameter is bound, so only the functor's body
        // can refer to it.
        const Types::module_type* arg = mty(d->param_type);
        Env::env saved = r.env;
        r.env = Env::add_module_by_ident(param, arg, r.env);
        const Types::module_type* res = mty(d->body);
        r.env = saved;
        return Tmty_functor(param, arg, res);
      }
      default: break;
    }
    throw std::invalid_argument("sig_reader: unsupported module type");
  }

  void item(const P::signature_item* it, signature& out) {
    switch (it->psig_desc->tag) {
      case Tag::Psig_value: {
        auto* d = static_cast<const P::Psig_value*>(it->psig_desc);
        type_expr* ty = scheme(d->val->pval_type);
        const value_kind* k = Val_reg();
        if (!d->val->pval_prim.empty()) {
          std::vector<std::string> prim(d->val->pval_prim.begin(), d->val->pval_prim.end());
          // The arity is computed from the built type, so scheme has to run before the primitive
          // is parsed.
          k = Val_prim(Primitive::parse_declaration(Ctype::function_type_arity(ty), prim));
        }
        out.push_back(Tsig_value(Ident::create_fresh(d->name), make_value(ty, k)));
        return;
      }
      case Tag::Psig_type: {
        auto made = r.declare_group(*static_cast<const P::Psig_type*>(it->psig_desc));
        for (std::size_t i = 0; i < made.size(); ++i)
          out.push_back(Tsig_type(made[i].first, made[i].second,
                                  i == 0 ? rec_status::Trec_first : rec_status::Trec_next));
        // A group of one was marked Trec_first by the loop and is corrected here; "type a = .. and
        // b = .." keeps Trec_first for a and Trec_next for b.
        if (made.size() == 1) out.back().rs = rec_status::Trec_not;
        return;
      }
      case Tag::Psig_exception: {
        auto* d = static_cast<const P::Psig_exception*>(it->psig_desc);
        auto* args = Arena::make<exception_declaration>();
        for (const P::core_type* a : d->args) args->push_back(scheme(a));
        out.push_back(Tsig_exception(Ident::create_fresh(d->name), args));
        return;
      }
      case Tag::Psig_module: {
        auto* d = static_cast<const P::Psig_module*>(it->psig_desc);
        const Types::module_type* m = mty(d->mty);
        Ident::t* id = Ident::create_fresh(d->name);
        // The item and the environment share one identifier, so paths that later items build
        // through this name lead back to this very item.
        r.env = Env::add_module_by_ident(id, m, r.env);
        out.push_back(Tsig_module(id, m, rec_status::Trec_not));
        return;
      }
      case Tag::Psig_modtype: {
        auto* d = static_cast<const P::Psig_modtype*>(it->psig_desc);
        auto* decl = Arena::make<modtype_declaration>();
        decl->tag = modtype_declaration_tag::Tmodtype_abstract;
        // With no manifest the declaration stays abstract and nothing is read for it.
        if (d->decl.tag == P::modtype_declaration::Tag::Pmodtype_manifest) {
          decl->tag = modtype_declaration_tag::Tmodtype_manifest;
          decl->mty = mty(d->decl.mty);
        }
        Ident::t* id = Ident::create_fresh(d->name);
        r.env = Env::add_modtype_by_ident(id, decl, r.env);
        out.push_back(Tsig_modtype(id, decl));
        return;
      }
      default: break;
    }
    throw std::invalid_argument("sig_reader: unsupported signature item");
  }

  signature items(const P::signature& sg) {
    signature out;
    for (const P::signature_item* it : sg) item(it, out);
    Type_reader::start_phrase();
    return out;
  }
};

P::signature parse(const std::string& text) {
  Lexing::lexbuf lb = Lexing::from_string(text);
  return Parse::interface(lb);
}

}  // namespace

// The walker refers to types rather than copying it, so names entered by one read can be used in
// the next.
signature reader::read(const std::string& text) { return walker{types}.items(parse(text)); }

const Types::module_type* reader::module_type(const std::string& text) {
  // Wrapping the text in a module item lets the parser's signature entry point read a bare module
  // type. M__ stays in the environment afterwards.
  signature sg = read("module M__ : " + text);
  return sg.at(0).mty;
}

}  // namespace Sig_reader
