// Parsetree to marshalled value: the mirror of the compiler's reader, used by
// the stand-in preprocessor to hand a parsed source back to the compiler as
// a tree. Written independently of the reader, from the constructor
// numbering of the tree, so that a round trip checks both.
#include "tests/tools/ast_writer.h"

namespace Ast_writer {

namespace {

using namespace Parsetree;
using Marshal::value;

// Turns a syntax tree into marshalled values bottom-up: each method builds the values of its
// children, then wraps them in a block through the heap it refers to. A constructor without
// arguments becomes a plain integer and one with arguments a tagged block, and the two are
// numbered separately. Records and tuples are blocks of tag 0, so the order of the fields in each
// braced list is part of the format. The methods call one another along the tree, so the depth of
// the recursion follows the nesting of the source.
struct writer {
  // A reference to the caller's heap, and the only state here; strings, blocks and boxed integers
  // are all made through it.
  Marshal::heap& h;

  value i(int n) { return Marshal::of_int(n); }
  value b(bool x) { return Marshal::of_bool(x); }
  value s(const std::string& x) { return h.string(x); }
  // Elements of a braced list are evaluated from left to right, so the children exist before the
  // block that holds them. The tag is the constructor's number among those that carry arguments.
  value blk(int tag, std::initializer_list<value> f) { return h.block((uint32_t)tag, f); }

  template <class T, class F>
  value list(const Parsetree::list<T>& xs, F&& f) {
    value out = i(0);
    // The test compares before it decrements, so the unsigned index stops cleanly at 0 and an
    // empty list never enters the body.
    for (size_t k = xs.size(); k-- > 0;) out = blk(0, {f(xs[k]), out});
    return out;
  }
  template <class P, class F>
  value opt(P* p, F&& f) {
    return p ? blk(0, {f(p)}) : i(0);
  }
  value strs(const Parsetree::list<Asttypes::interned>& xs) {
    return list(xs, [&](Asttypes::interned x) { return s(x); });
  }

  // Field order is file name, line number, offset of the line's beginning, then character offset.
  // The last three are all plain integers, so swapping two would still give a well-shaped block
  // with a wrong position.
  value pos(const Lexing::position& p) { return blk(0, {s(p.pos_fname), i(p.pos_lnum), i(p.pos_bol), i(p.pos_cnum)}); }
  value loc(const Location::t& l) { return blk(0, {pos(l.loc_start), pos(l.loc_end), b(l.loc_ghost)}); }

  // Recurses on the prefix, so the outermost block holds the last component: A.B.x is an Ldot
  // block (tag 1) of A.B and "x", where A.B is again a tag 1 block of the Lident A and "B". The
  // default is the application of one path to another, with both sides written as paths.
  value lid(const Longident::t* l) {
    switch (l->tag) {
      case Longident::t::Tag::Lident: return blk(0, {s(l->name)});
      case Longident::t::Tag::Ldot: return blk(1, {lid(l->prefix), s(l->name)});
      default: return blk(2, {lid(l->prefix), lid(l->arg)});
    }
  }

  // Integer constants of every width come from the same int_val field and differ in how they are
  // written: plain integers directly, the sized ones as boxed numbers made by the heap. Only
  // Const_int64 keeps the full value; the other integer kinds are narrowed to 32 bits first.
  value cst(const Asttypes::constant& c) {
    using T = Asttypes::constant::Tag;
    switch (c.tag) {
      case T::Const_int: return blk(0, {i((int32_t)c.int_val)});
      // The cast through unsigned char keeps the code within 0 to 255. Where char is signed, the
      // byte 0xE9 would otherwise be written as -23 instead of 233.
      case T::Const_char: return blk(1, {i((unsigned char)c.char_val)});
      case T::Const_string: return blk(2, {s(c.str_val)});
      // A float is written as the text in str_val, not as a number, so no digits are lost or
      // rounded on the way.
      case T::Const_float: return blk(3, {s(c.str_val)});
      case T::Const_int32: return blk(4, {h.int32((int32_t)c.int_val)});
      case T::Const_int64: return blk(5, {h.int64(c.int_val)});
      default: return blk(6, {h.nativeint((int32_t)c.int_val)});
    }
  }

  // One pair of booleans, covariant then contravariant, for each parameter, in the order of the
  // parameters. Both type declarations and class descriptions use it.
  value var(const Parsetree::list<variance>& v) {
    return list(v, [&](const variance& x) { return blk(0, {b(x.co), b(x.contra)}); });
  }

  // ---- types
  value typ(const core_type* t) { return blk(0, {typ_desc(t->ptyp_desc), loc(t->ptyp_loc)}); }
  value typs(const Parsetree::list<core_type*>& ts) { return list(ts, [&](const core_type* t) { return typ(t); }); }
  value otyp(const core_type* t) { return opt(t, [&](const core_type* x) { return typ(x); }); }

  // Ptyp_any has no argument and is the integer 0, which leaves block tag 0 to Ptyp_var. The
  // default branch stands for the last constructor, Ptyp_lident, so a constructor added to the
  // tree needs a case of its own here, with the tag that the reader expects.
  value typ_desc(const core_type_desc* d) {
    using T = core_type_desc::Tag;
    switch (d->tag) {
      case T::Ptyp_any: return i(0);
      case T::Ptyp_var: return blk(0, {s(as<Ptyp_var>(d).name)});
      case T::Ptyp_arrow: {
        auto& a = as<Ptyp_arrow>(d);
        return blk(1, {s(a.lbl), typ(a.arg), typ(a.res)});
      }
      case T::Ptyp_tuple: return blk(2, {typs(as<Ptyp_tuple>(d).tys)});
      case T::Ptyp_constr: return blk(3, {lid(as<Ptyp_constr>(d).lid), typs(as<Ptyp_constr>(d).args)});
      case T::Ptyp_object:
        return blk(4, {list(as<Ptyp_object>(d).fields, [&](const core_field_type* f) {
                     // The row variable of an open object carries nothing and is the integer 0; a
                     // named method is a block of name and type. Either way the description is
                     // then paired with its own location.
                     value fd = f->pfield_desc.tag == core_field_desc::Tag::Pfield_var
                                    ? i(0)
                                    : blk(0, {s(f->pfield_desc.name), typ(f->pfield_desc.ty)});
                     return blk(0, {fd, loc(f->pfield_loc)});
                   })});
      case T::Ptyp_class: {
        auto& c = as<Ptyp_class>(d);
        return blk(5, {lid(c.lid), typs(c.args), strs(c.tags)});
      }
      case T::Ptyp_alias: return blk(6, {typ(as<Ptyp_alias>(d).ty), s(as<Ptyp_alias>(d).name)});
      case T::Ptyp_variant: {
        auto& v = as<Ptyp_variant>(d);
        // A tag row holds its label, whether it can occur without an argument, and its list of
        // argument types; an inherited row holds only the type it brings in.
        value rows = list(v.rows, [&](const row_field& r) {
          if (r.tag == row_field::Tag::Rinherit) return blk(1, {typ(r.inherit)});
          return blk(0, {s(r.lbl), b(r.constant), typs(r.args)});
        });
        // Absent and empty are different here: with no list of present tags the value is the
        // integer 0, while an empty list that is there gives a block of tag 0 whose field is the
        // integer 0.
        value present = v.present ? blk(0, {strs(*v.present)}) : i(0);
        return blk(7, {rows, b(v.closed), present});
      }
      case T::Ptyp_poly: return blk(8, {strs(as<Ptyp_poly>(d).vars), typ(as<Ptyp_poly>(d).ty)});
      case T::Ptyp_konst:
        // Each element pairs a type with an optional bound, so a missing bound is still written,
        // as the integer 0, and the pair keeps its two fields.
        return blk(9, {list(as<Ptyp_konst>(d).konst,
                            [&](const konst_elem& k) { return blk(0, {typ(k.ty), otyp(k.bound)}); }),
                       typ(as<Ptyp_konst>(d).ty)});
      case T::Ptyp_overload: return blk(10, {typs(as<Ptyp_overload>(d).tys)});
      default: return blk(11, {lid(as<Ptyp_lident>(d).lid)});
    }
  }

  // ---- patterns
  value pat(const pattern* p) { return blk(0, {pat_desc(p->ppat_desc), loc(p->ppat_loc)}); }
  value pats(const Parsetree::list<pattern*>& ps) { return list(ps, [&](const pattern* p) { return pat(p); }); }
  value opat(const pattern* p) { return opt(p, [&](const pattern* x) { return pat(x); }); }

  // Numbered like the types: Ppat_any is the integer 0 and the constructors with arguments count
  // from block tag 0. The default is Ppat_rtype, tag 11.
  value pat_desc(const pattern_desc* d) {
    using T = pattern_desc::Tag;
    switch (d->tag) {
      case T::Ppat_any: return i(0);
      case T::Ppat_var: return blk(0, {s(as<Ppat_var>(d).name)});
      case T::Ppat_alias: return blk(1, {pat(as<Ppat_alias>(d).pat), s(as<Ppat_alias>(d).name)});
      case T::Ppat_constant: return blk(2, {cst(as<Ppat_constant>(d).cst)});
      case T::Ppat_tuple: return blk(3, {pats(as<Ppat_tuple>(d).pats)});
      case T::Ppat_construct: {
        auto& c = as<Ppat_construct>(d);
        // The argument is optional because a constant constructor has none. For a lone constructor
        // name without an argument the middle field is the integer 0, and explicit_arity is
        // written all the same.
        return blk(4, {lid(c.lid), opat(c.arg), b(c.explicit_arity)});
      }
      case T::Ppat_variant: return blk(5, {s(as<Ppat_variant>(d).lbl), opat(as<Ppat_variant>(d).arg)});
      case T::Ppat_record:
        return blk(6, {list(as<Ppat_record>(d).fields,
                            [&](const pat_field& f) { return blk(0, {lid(f.lid), pat(f.pat)}); })});
      case T::Ppat_array: return blk(7, {pats(as<Ppat_array>(d).pats)});
      case T::Ppat_or: return blk(8, {pat(as<Ppat_or>(d).left), pat(as<Ppat_or>(d).right)});
      case T::Ppat_constraint: return blk(9, {pat(as<Ppat_constraint>(d).pat), typ(as<Ppat_constraint>(d).ty)});
      case T::Ppat_type: return blk(10, {lid(as<Ppat_type>(d).lid)});
      default: return blk(11, {typ(as<Ppat_rtype>(d).ty)});
    }
  }

  // ---- expressions
  value exp(const expression* e) { return blk(0, {exp_desc(e->pexp_desc), loc(e->pexp_loc)}); }
  value exps(const Parsetree::list<expression*>& es) { return list(es, [&](const expression* e) { return exp(e); }); }
  value oexp(const expression* e) { return opt(e, [&](const expression* x) { return exp(x); }); }
  // Serves both let bindings and the cases of function, match and try, which are all pairs of
  // pattern and expression. The pair has no slot for a guard; that is carried by the expression
  // side, as a Pexp_when block of guard and body.
  value binds(const Parsetree::list<binding>& bs) {
    return list(bs, [&](const binding& x) { return blk(0, {pat(x.pat), exp(x.exp)}); });
  }
  value args(const Parsetree::list<label_arg>& as_) {
    return list(as_, [&](const label_arg& a) { return blk(0, {s(a.lbl), exp(a.exp)}); });
  }
  // Gives the record of self pattern and fields already wrapped in its block, so callers put it as
  // the single argument of their constructor. Object expressions and class structures share it.
  value cstr(const class_structure& c) {
    return blk(0, {pat(c.self), list(c.fields, [&](const class_field* f) { return cfield(f); })});
  }

  // The block tags run from 0 to 33 in the order of the cases. Pexp_assertfalse takes no block
  // tag, being the tree's only expression without arguments here: Pexp_assert is 25 and
  // Pexp_assertexception, after it, is 26. Counting it among the blocks would shift every later
  // tag by one.
  value exp_desc(const expression_desc* d) {
    using T = expression_desc::Tag;
    switch (d->tag) {
      case T::Pexp_ident: return blk(0, {lid(as<Pexp_ident>(d).lid)});
      case T::Pexp_constant: return blk(1, {cst(as<Pexp_constant>(d).cst)});
      case T::Pexp_let: {
        auto& l = as<Pexp_let>(d);
        // The recursion flag is written as the numeric value of its enumerator, as are the
        // direction, mutability, privacy and virtuality flags elsewhere. Reordering such an enum
        // therefore changes the marshalled form although nothing in this code changes.
        return blk(2, {i((int)l.rec), binds(l.bindings), exp(l.body)});
      }
      case T::Pexp_function: {
        auto& f = as<Pexp_function>(d);
        return blk(3, {s(f.lbl), oexp(f.default_val), binds(f.cases)});
      }
      case T::Pexp_apply: return blk(4, {exp(as<Pexp_apply>(d).fn), args(as<Pexp_apply>(d).args)});
      case T::Pexp_match: return blk(5, {exp(as<Pexp_match>(d).exp), binds(as<Pexp_match>(d).cases)});
      case T::Pexp_try: return blk(6, {exp(as<Pexp_try>(d).exp), binds(as<Pexp_try>(d).cases)});
      case T::Pexp_tuple: return blk(7, {exps(as<Pexp_tuple>(d).exps)});
      case T::Pexp_construct: {
        auto& c = as<Pexp_construct>(d);
        return blk(8, {lid(c.lid), oexp(c.arg), b(c.explicit_arity)});
      }
      case T::Pexp_variant: return blk(9, {s(as<Pexp_variant>(d).lbl), oexp(as<Pexp_variant>(d).arg)});
      case T::Pexp_record: {
        auto& r = as<Pexp_record>(d);
        // The fields come first and the optional record being copied second, even though the
        // source text of { r with x = e } names r first.
        return blk(10, {list(r.fields, [&](const exp_field& f) { return blk(0, {lid(f.lid), exp(f.exp)}); }),
                        oexp(r.with)});
      }
      case T::Pexp_field: return blk(11, {exp(as<Pexp_field>(d).exp), lid(as<Pexp_field>(d).lid)});
      case T::Pexp_setfield: {
        auto& f = as<Pexp_setfield>(d);
        return blk(12, {exp(f.exp), lid(f.lid), exp(f.val)});
      }
      case T::Pexp_array: return blk(13, {exps(as<Pexp_array>(d).exps)});
      case T::Pexp_ifthenelse: {
        auto& x = as<Pexp_ifthenelse>(d);
        // Without an else branch the third field is the integer 0; it is not replaced by a unit
        // expression, so the reader gets back the tree as it was parsed.
        return blk(14, {exp(x.cond), exp(x.then_), oexp(x.else_)});
      }
      case T::Pexp_sequence: return blk(15, {exp(as<Pexp_sequence>(d).first), exp(as<Pexp_sequence>(d).second)});
      case T::Pexp_while: return blk(16, {exp(as<Pexp_while>(d).cond), exp(as<Pexp_while>(d).body)});
      case T::Pexp_for: {
        auto& f = as<Pexp_for>(d);
        return blk(17, {s(f.var), exp(f.from), exp(f.to), i((int)f.dir), exp(f.body)});
      }
      case T::Pexp_constraint: {
        auto& c = as<Pexp_constraint>(d);
        // Both types are optional and their places tell them apart: (e : t) has the wrapped t
        // second and 0 third, while (e :> t) has 0 second and the wrapped t third.
        return blk(18, {exp(c.exp), otyp(c.ty), otyp(c.coerce)});
      }
      case T::Pexp_when: return blk(19, {exp(as<Pexp_when>(d).guard), exp(as<Pexp_when>(d).body)});
      case T::Pexp_send: return blk(20, {exp(as<Pexp_send>(d).exp), s(as<Pexp_send>(d).meth)});
      case T::Pexp_new: return blk(21, {lid(as<Pexp_new>(d).lid)});
      case T::Pexp_setinstvar: return blk(22, {s(as<Pexp_setinstvar>(d).name), exp(as<Pexp_setinstvar>(d).val)});
      case T::Pexp_override:
        return blk(23, {list(as<Pexp_override>(d).fields,
                             [&](const override_field& f) { return blk(0, {s(f.name), exp(f.exp)}); })});
      case T::Pexp_letmodule: {
        auto& l = as<Pexp_letmodule>(d);
        return blk(24, {s(l.name), mod(l.mod), exp(l.body)});
      }
      case T::Pexp_assert: return blk(25, {exp(as<Pexp_assert>(d).exp)});
      case T::Pexp_assertfalse: return i(0);
      case T::Pexp_assertexception: return blk(26, {exp(as<Pexp_assertexception>(d).exp)});
      case T::Pexp_lazy: return blk(27, {exp(as<Pexp_lazy>(d).exp)});
      case T::Pexp_poly: return blk(28, {exp(as<Pexp_poly>(d).exp), otyp(as<Pexp_poly>(d).ty)});
      case T::Pexp_object: return blk(29, {cstr(as<Pexp_object>(d).str)});
      case T::Pexp_rtype: return blk(30, {typ(as<Pexp_rtype>(d).ty)});
      case T::Pexp_typedecl: return blk(31, {lid(as<Pexp_typedecl>(d).lid)});
      case T::Pexp_generic:
        return blk(32, {list(as<Pexp_generic>(d).cases,
                             [&](const generic_case& c) { return blk(0, {otyp(c.ty), exp(c.exp)}); })});
      default: return blk(33, {s(as<Pexp_regexp>(d).text)});
    }
  }

  // ---- declarations
  value vdesc(const value_description* v) { return blk(0, {typ(v->pval_type), strs(v->pval_prim)}); }

  // Constraints and kind are built first, then set among the other fields in the order the record
  // needs. The manifest type goes through otyp, since a declaration may have none.
  value tdecl(const type_declaration* t) {
    value cstrs = list(t->ptype_cstrs, [&](const type_constraint& c) { return blk(0, {typ(c.left), typ(c.right), loc(c.loc)}); });
    // Two numberings meet in the kind: abstract and private are the integers 0 and 1, variant and
    // record are blocks of tag 0 and 1. A private abstract kind and a record thus share the number
    // 1 and differ only in being an integer or a block. Each branch assigns the value, the default
    // included.
    value kind;
    switch (t->ptype_kind.tag) {
      case type_kind::Tag::Ptype_abstract: kind = i(0); break;
      case type_kind::Tag::Ptype_private: kind = i(1); break;
      case type_kind::Tag::Ptype_variant:
        kind = blk(0, {list(t->ptype_kind.constructors,
                            [&](const constructor_decl& c) { return blk(0, {s(c.name), typs(c.args), loc(c.loc)}); }),
                       i((int)t->ptype_kind.priv)});
        break;
      default:
        kind = blk(1, {list(t->ptype_kind.labels,
                            [&](const label_decl& l) { return blk(0, {s(l.name), i((int)l.mut), typ(l.ty), loc(l.loc)}); }),
                       i((int)t->ptype_kind.priv)});
        break;
    }
    return blk(0, {strs(t->ptype_params), cstrs, kind, otyp(t->ptype_manifest), var(t->ptype_variance), loc(t->ptype_loc)});
  }
  value tbinds(const Parsetree::list<type_binding>& bs) {
    return list(bs, [&](const type_binding& x) { return blk(0, {s(x.name), tdecl(x.decl)}); });
  }

  template <class A, class F>
  value infos(const class_infos<A>* c, F&& body) {
    return blk(0, {i((int)c->pci_virt), blk(0, {strs(c->pci_params_names), loc(c->pci_params_loc)}), s(c->pci_name),
                   body(c->pci_expr), var(c->pci_variance), loc(c->pci_loc)});
  }

  // ---- classes
  value cty(const class_type* c) { return blk(0, {cty_desc(c->pcty_desc), loc(c->pcty_loc)}); }
  value cty_desc(const class_type_desc* d) {
    using T = class_type_desc::Tag;
    switch (d->tag) {
      case T::Pcty_constr: return blk(0, {lid(as<Pcty_constr>(d).lid), typs(as<Pcty_constr>(d).args)});
      case T::Pcty_signature: {
        auto& sg = as<Pcty_signature>(d).sign;
        // Two blocks, not one: the outer is the constructor, the inner its only argument, the
        // record of self type and fields. Putting the two fields straight into the outer block
        // would change the shape that the reader has to match.
        return blk(1, {blk(0, {typ(sg.self), list(sg.fields, [&](const class_type_field* f) { return ctf(f); })})});
      }
      default: {
        auto& f = as<Pcty_fun>(d);
        return blk(2, {s(f.lbl), typ(f.arg), cty(f.res)});
      }
    }
  }
  // All kinds of field share one struct, and the tag decides which members are written. Apart from
  // the inherited class type, each constructor has a single tuple as its argument, hence the inner
  // block of tag 0 around the members. Only the constraint, the default case, uses ty2.
  value ctf(const class_type_field* f) {
    using T = class_type_field::Tag;
    switch (f->tag) {
      case T::Pctf_inher: return blk(0, {cty(f->inher)});
      case T::Pctf_val: return blk(1, {blk(0, {s(f->name), i((int)f->mut), i((int)f->virt), typ(f->ty), loc(f->loc)})});
      case T::Pctf_virt: return blk(2, {blk(0, {s(f->name), i((int)f->priv), typ(f->ty), loc(f->loc)})});
      case T::Pctf_meth: return blk(3, {blk(0, {s(f->name), i((int)f->priv), typ(f->ty), loc(f->loc)})});
      default: return blk(4, {blk(0, {typ(f->ty), typ(f->ty2), loc(f->loc)})});
    }
  }
  value cl(const class_expr* c) { return blk(0, {cl_desc(c->pcl_desc), loc(c->pcl_loc)}); }
  // A function keeps the optional default of its parameter as a separate field, as in
  // Pexp_function, but has one pattern and one body where the expression has a list of cases.
  value cl_desc(const class_expr_desc* d) {
    using T = class_expr_desc::Tag;
    switch (d->tag) {
      case T::Pcl_constr: return blk(0, {lid(as<Pcl_constr>(d).lid), typs(as<Pcl_constr>(d).args)});
      case T::Pcl_structure: return blk(1, {cstr(as<Pcl_structure>(d).str)});
      case T::Pcl_fun: {
        auto& f = as<Pcl_fun>(d);
        return blk(2, {s(f.lbl), oexp(f.default_val), pat(f.pat), cl(f.body)});
      }
      case T::Pcl_apply: return blk(3, {cl(as<Pcl_apply>(d).fn), args(as<Pcl_apply>(d).args)});
      case T::Pcl_let: {
        auto& l = as<Pcl_let>(d);
        return blk(4, {i((int)l.rec), binds(l.bindings), cl(l.body)});
      }
      default: return blk(5, {cl(as<Pcl_constraint>(d).expr), cty(as<Pcl_constraint>(d).ty)});
    }
  }
  value cfield(const class_field* f) {
    using T = class_field::Tag;
    switch (f->tag) {
      case T::Pcf_inher:
        // The name given with "as" is optional: "inherit c" ends in the integer 0, "inherit c as
        // super" in a block of tag 0 holding the string "super".
        return blk(0, {cl(f->inher), f->as_name ? blk(0, {s(*f->as_name)}) : i(0)});
      // The virtual forms carry a type where the concrete ones carry an expression, for values
      // (tags 1 and 2) and for methods (tags 3 and 4) alike.
      case T::Pcf_valvirt: return blk(1, {blk(0, {s(f->name), i((int)f->mut), typ(f->ty), loc(f->loc)})});
      case T::Pcf_val: return blk(2, {blk(0, {s(f->name), i((int)f->mut), exp(f->exp), loc(f->loc)})});
      case T::Pcf_virt: return blk(3, {blk(0, {s(f->name), i((int)f->priv), typ(f->ty), loc(f->loc)})});
      case T::Pcf_meth: return blk(4, {blk(0, {s(f->name), i((int)f->priv), exp(f->exp), loc(f->loc)})});
      case T::Pcf_cstr: return blk(5, {blk(0, {typ(f->ty), typ(f->ty2), loc(f->loc)})});
      // Unlike the cases around it, this constructor holds its three arguments directly, with no
      // inner tuple block. Wrapping them for uniformity would give a block of one field instead of
      // three.
      case T::Pcf_let: return blk(6, {i((int)f->rec), binds(f->bindings), loc(f->loc)});
      default: return blk(7, {exp(f->exp)});
    }
  }

  // ---- modules
  value mty(const module_type* m) { return blk(0, {mty_desc(m->pmty_desc), loc(m->pmty_loc)}); }
  value mty_desc(const module_type_desc* d) {
    using T = module_type_desc::Tag;
    switch (d->tag) {
      case T::Pmty_ident: return blk(0, {lid(as<Pmty_ident>(d).lid)});
      case T::Pmty_signature: return blk(1, {sig(as<Pmty_signature>(d).sg)});
      case T::Pmty_functor: {
        auto& f = as<Pmty_functor>(d);
        return blk(2, {s(f.param), mty(f.param_type), mty(f.body)});
      }
      default: {
        auto& w = as<Pmty_with>(d);
        return blk(3, {mty(w.mty), list(w.constraints, [&](const with_item& it) {
                         // A type constraint carries a complete type declaration, a module
                         // constraint only the path of the module put in place. Each is then
                         // paired with the path of the component it constrains.
                         value c = it.cstr.tag == with_constraint::Tag::Pwith_type ? blk(0, {tdecl(it.cstr.decl)})
                                                                                   : blk(1, {lid(it.cstr.lid)});
                         return blk(0, {lid(it.lid), c});
                       })});
      }
    }
  }
  // Shared by the classes and class types of signatures and by the class types of structures, as
  // all three describe a class by its type. Classes defined in a structure have class expressions
  // instead and call infos on their own.
  value cdescs(const Parsetree::list<class_description*>& cs) {
    return list(cs, [&](const class_description* c) { return infos(c, [&](const class_type* t) { return cty(t); }); });
  }
  // The switch only picks the description; the location is added once at the end, so each branch
  // must assign v and break rather than return.
  value sig_item(const signature_item* it) {
    using T = signature_item_desc::Tag;
    const signature_item_desc* d = it->psig_desc;
    value v;
    switch (d->tag) {
      case T::Psig_value: v = blk(0, {s(as<Psig_value>(d).name), vdesc(as<Psig_value>(d).val)}); break;
      case T::Psig_type: v = blk(1, {tbinds(as<Psig_type>(d).decls)}); break;
      case T::Psig_exception: v = blk(2, {s(as<Psig_exception>(d).name), typs(as<Psig_exception>(d).args)}); break;
      case T::Psig_module: v = blk(3, {s(as<Psig_module>(d).name), mty(as<Psig_module>(d).mty)}); break;
      case T::Psig_recmodule:
        v = blk(4, {list(as<Psig_recmodule>(d).decls, [&](const module_decl& m) { return blk(0, {s(m.name), mty(m.mty)}); })});
        break;
      case T::Psig_modtype: {
        auto& m = as<Psig_modtype>(d);
        // An abstract module type is the integer 0 and a defined one a block holding the module
        // type. In a structure the definition is always there, so Pstr_modtype writes its module
        // type without this step.
        value md = m.decl.tag == modtype_declaration::Tag::Pmodtype_abstract ? i(0) : blk(0, {mty(m.decl.mty)});
        v = blk(5, {s(m.name), md});
        break;
      }
      case T::Psig_open: v = blk(6, {lid(as<Psig_open>(d).lid)}); break;
      case T::Psig_include: v = blk(7, {mty(as<Psig_include>(d).mty)}); break;
      case T::Psig_class: v = blk(8, {cdescs(as<Psig_class>(d).decls)}); break;
      default: v = blk(9, {cdescs(as<Psig_class_type>(d).decls)}); break;
    }
    return blk(0, {v, loc(it->psig_loc)});
  }
  value sig(const signature& sg) { return list(sg, [&](const signature_item* it) { return sig_item(it); }); }

  value mod(const module_expr* m) { return blk(0, {mod_desc(m->pmod_desc), loc(m->pmod_loc)}); }
  value mod_desc(const module_expr_desc* d) {
    using T = module_expr_desc::Tag;
    switch (d->tag) {
      case T::Pmod_ident: return blk(0, {lid(as<Pmod_ident>(d).lid)});
      case T::Pmod_structure: return blk(1, {str(as<Pmod_structure>(d).str)});
      case T::Pmod_functor: {
        auto& f = as<Pmod_functor>(d);
        return blk(2, {s(f.param), mty(f.param_type), mod(f.body)});
      }
      case T::Pmod_apply: return blk(3, {mod(as<Pmod_apply>(d).fn), mod(as<Pmod_apply>(d).arg)});
      default: return blk(4, {mod(as<Pmod_constraint>(d).mod), mty(as<Pmod_constraint>(d).mty)});
    }
  }
  // The numbering is separate from that of signature items: a type declaration is block 4 here and
  // block 1 there, an open 10 here and 6 there. Tags must not be copied from one switch to the
  // other.
  value str_item(const structure_item* it) {
    using T = structure_item_desc::Tag;
    const structure_item_desc* d = it->pstr_desc;
    value v;
    switch (d->tag) {
      case T::Pstr_eval: v = blk(0, {exp(as<Pstr_eval>(d).exp)}); break;
      case T::Pstr_value: v = blk(1, {i((int)as<Pstr_value>(d).rec), binds(as<Pstr_value>(d).bindings)}); break;
      case T::Pstr_primitive: v = blk(2, {s(as<Pstr_primitive>(d).name), vdesc(as<Pstr_primitive>(d).val)}); break;
      case T::Pstr_genprimitive: {
        auto& g = as<Pstr_genprimitive>(d);
        v = blk(3, {s(g.name), typ(g.ty), exp(g.exp)});
        break;
      }
      case T::Pstr_type: v = blk(4, {tbinds(as<Pstr_type>(d).decls)}); break;
      case T::Pstr_exception: v = blk(5, {s(as<Pstr_exception>(d).name), typs(as<Pstr_exception>(d).args)}); break;
      case T::Pstr_exn_rebind: v = blk(6, {s(as<Pstr_exn_rebind>(d).name), lid(as<Pstr_exn_rebind>(d).lid)}); break;
      case T::Pstr_module: v = blk(7, {s(as<Pstr_module>(d).name), mod(as<Pstr_module>(d).mod)}); break;
      case T::Pstr_recmodule:
        v = blk(8, {list(as<Pstr_recmodule>(d).bindings,
                         [&](const rec_module_binding& r) { return blk(0, {s(r.name), mty(r.mty), mod(r.mod)}); })});
        break;
      case T::Pstr_modtype: v = blk(9, {s(as<Pstr_modtype>(d).name), mty(as<Pstr_modtype>(d).mty)}); break;
      case T::Pstr_open: v = blk(10, {lid(as<Pstr_open>(d).lid)}); break;
      case T::Pstr_class:
        // Same layout as a class description, but the callback writes a class expression, through
        // cl.
        v = blk(11, {list(as<Pstr_class>(d).decls, [&](const class_declaration* c) {
                  return infos(c, [&](const class_expr* e) { return cl(e); });
                })});
        break;
      case T::Pstr_class_type: v = blk(12, {cdescs(as<Pstr_class_type>(d).decls)}); break;
      default: v = blk(13, {mod(as<Pstr_include>(d).mod)}); break;
    }
    return blk(0, {v, loc(it->pstr_loc)});
  }
  value str(const structure& st) { return list(st, [&](const structure_item* it) { return str_item(it); }); }
};

}  // namespace

// Gives a value, not bytes: the caller still has to marshal it. The writer is a temporary and
// everything it builds goes into the caller's heap. A structure without items gives the integer 0,
// the empty list.
Marshal::value of_structure(Marshal::heap& h, const Parsetree::structure& s) { return writer{h}.str(s); }
Marshal::value of_signature(Marshal::heap& h, const Parsetree::signature& s) { return writer{h}.sig(s); }

}  // namespace Ast_writer
