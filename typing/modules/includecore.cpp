// Inclusion of value, type and exception declarations.
//
// How it works. A value is included when its type is more general than the
// expected one; primitives must agree field by field, and a primitive that
// stands for an ordinary value is wrapped (Tcoerce_primitive). A type
// declaration is included when arities agree, the kinds are compatible
// (an abstract expectation takes anything; variants and records must have
// the same constructors or fields, in order, with equal types as seen with
// the declarations' parameters), the manifests agree (private rows and
// objects may grow by the expected side's abstract row variable), and, where
// the expected declaration hides its definition, the variances are no wider.
// Equality is always asked of whole lists (a type followed by the
// parameters) so that one renaming covers a type and its parameters.
#include "typing/modules/includecore.h"

#include "typing/types/btype.h"
#include "typing/types/ctype.h"
#include "utils/misc.h"

namespace Includecore {

namespace {

using Asttypes::private_flag;
using Typedtree::module_coercion;
using Typedtree::module_coercion_tag;

bool equal_lists(Env::env env, const type_list& l1, const type_list& l2) {
  return Ctype::types_equal(env, true, l1, l2);
}

// Builds a new list and leaves L untouched, since callers pass a declaration's own parameters. The
// added type sits at index 0 on both sides of a comparison, so types meet types and parameters
// meet parameters.
type_list cons(type_expr* t, const type_list& l) {
  type_list r;
  r.reserve(l.size() + 1);
  r.push_back(t);
  r.insert(r.end(), l.begin(), l.end());
  return r;
}


// Two primitives are answered with Tcoerce_none, so nothing will adapt one to the other later;
// that is why a difference in any of these fields must refuse the pair.
bool same_primitive(const Primitive::description& a, const Primitive::description& b) {
  return a.prim_name == b.prim_name && a.prim_arity == b.prim_arity &&
         a.prim_alloc == b.prim_alloc && a.prim_native_name == b.prim_native_name &&
         a.prim_native_float == b.prim_native_float;
}

// Only the last member is filled in; the structure list and the two functor coercions stay empty
// for this tag. The description is shared by pointer, not copied.
const module_coercion* coerce_primitive(const Primitive::description* p) {
  return Arena::make<module_coercion>(
      module_coercion{module_coercion_tag::Tcoerce_primitive, {}, nullptr, nullptr, p});
}

bool is_prim(const value_description* d) { return d->val_kind->tag == value_kind_tag::Val_prim; }

// Constructors are paired by position, not looked up by name, so A | B does not include B | A.
bool variants_included(Env::env env, const type_declaration* d1, const type_declaration* d2) {
  const type_kind_desc &k1 = d1->type_kind, &k2 = d2->type_kind;
  if (!private_flag_included(k1.priv, k2.priv)) return false;
  return Misc::for_all2(
      [&](const constructor_decl& c1, const constructor_decl& c2) {
        if (c1.first != c2.first) return false;
        return Misc::for_all2(
            [&](type_expr* a1, type_expr* a2) {
              // The parameters tie the argument's variables to their places. For ('a, 'b) t, A of
              // 'a against A of 'b compares ['a; 'a; 'b] with ['b; 'a; 'b]: 'a would have to
              // become both 'b and 'a, so the answer is no. The arguments alone would have passed
              // by renaming.
              return equal_lists(env, cons(a1, d1->type_params), cons(a2, d2->type_params));
            },
            c1.second, c2.second);
      },
      k1.constructors, k2.constructors);
}

bool records_included(Env::env env, const type_declaration* d1, const type_declaration* d2) {
  const type_kind_desc &k1 = d1->type_kind, &k2 = d2->type_kind;
  if (!private_flag_included(k1.priv, k2.priv)) return false;
  // The answer for a type is only yes or no, with no coercion to convert record values, so the
  // representations must already be the same.
  if (k1.repres != k2.repres) return false;
  return Misc::for_all2(
      [&](const label_decl& l1, const label_decl& l2) {
        // Mutability must be identical: a mutable field does not pass for an immutable one, nor
        // the other way round.
        return l1.name == l2.name && l1.mut == l2.mut &&
               equal_lists(env, cons(l1.type, d1->type_params), cons(l2.type, d2->type_params));
      },
      k1.labels, k2.labels);
}

// The abstract expectation is tested first because it accepts any provided kind. After that only
// equal kinds can succeed: an abstract provided type against an expected variant, or a variant
// against a record, falls through to false.
bool kinds_included(Env::env env, const type_declaration* d1, const type_declaration* d2) {
  type_kind_tag t1 = d1->type_kind.tag, t2 = d2->type_kind.tag;
  if (t2 == type_kind_tag::Type_abstract) return true;
  if (t1 == type_kind_tag::Type_variant && t2 == type_kind_tag::Type_variant)
    return variants_included(env, d1, d2);
  if (t1 == type_kind_tag::Type_record && t2 == type_kind_tag::Type_record)
    return records_included(env, d1, d2);
  return false;
}

bool manifests_included(Env::env env, Ident::t* id, const type_declaration* d1,
                        const type_declaration* d2) {
  // With no expected manifest there is nothing more to prove, so a manifest on the provided side
  // is simply forgotten and only the parameters are compared.
  if (d2->type_manifest == nullptr) return equal_lists(env, d1->type_params, d2->type_params);
  if (d1->type_manifest != nullptr)
    return type_manifests_included(env, d1->type_manifest, d1->type_params, d2->type_manifest,
                                   d2->type_params);
  if (!equal_lists(env, d1->type_params, d2->type_params)) return false;
  // Only the expected side has a manifest, so it can hold only if it is the provided type itself.
  // That type is built here as ID applied to the expected parameters; both sides then use the same
  // variables, and the comparison passes false where equal_lists passes true.
  type_expr* self =
      Btype::new_generic_type(Tconstr(Path::Pident(id), d2->type_params, new_memo_cell()));
  return Ctype::types_equal(env, false, {self}, {d2->type_manifest});
}

// Variances matter only where the expected declaration hides the definition.
bool variance_checked(Env::env env, const type_declaration* d2) {
  const type_kind_desc& k = d2->type_kind;
  // A visible definition with constructors or fields needs the check only when it is private.
  if (k.tag != type_kind_tag::Type_abstract) return k.priv == private_flag::Private;
  if (d2->type_manifest == nullptr) return true;
  // An abstract kind with a manifest still hides something when the expanded manifest ends in a
  // constructor row, so the variances count there too.
  return Btype::has_constructor_row(Ctype::expand_head_abbrevs(env, d2->type_manifest));
}

bool variances_included(const type_declaration* d1, const type_declaration* d2) {
  return Misc::for_all2(
      [](const variance& v1, const variance& v2) {
        // Each flag is an implication: what the provided parameter has, the expected one must
        // admit. Provided co only against expected co and contra passes; provided co and contra
        // against expected co only fails on contra.
        return (!v1.co || v2.co) && (!v1.contra || v2.contra);
      },
      d1->type_variance, d2->type_variance);
}

// Step 7 of the row case: one pair of fields found in both rows, adding the
// types to equate in front of PAIRS.
bool row_fields_included(const row_field* f1, const row_field* f2,
                         std::vector<std::pair<type_expr*, type_expr*>>& pairs) {
  f1 = Btype::row_field_representative(f1);
  f2 = Btype::row_field_representative(f2);
  using K = row_field_tag;
  // True here means only that the two shapes fit. The argument types are queued in PAIRS and
  // compared at the end of rows_included, so int against string passes this step and is refused
  // there.
  if (f1->tag == K::Rpresent && f1->arg != nullptr) {
    if (f2->tag == K::Rpresent && f2->arg != nullptr) {
      pairs.insert(pairs.begin(), {f1->arg, f2->arg});
      return true;
    }
    if (f2->tag == K::Reither && !f2->constant && f2->args.size() == 1) {
      pairs.insert(pairs.begin(), {f1->arg, f2->args[0]});
      return true;
    }
    return false;
  }
  // The case with an argument has returned above, so this one is constant and needs a constant
  // partner: present without argument, or undecided, constant and with no argument types.
  if (f1->tag == K::Rpresent) {
    return (f2->tag == K::Rpresent && f2->arg == nullptr) ||
           (f2->tag == K::Reither && f2->constant && f2->args.empty());
  }
  // The arguments go to the front as a block in their own order: with PAIRS holding p0, two
  // arguments give (x0, y0), (x1, y1), p0. The size test above the loop keeps the index valid for
  // both lists.
  if (f1->tag == K::Reither) {
    if (f2->tag != K::Reither || f1->args.size() != f2->args.size() ||
        f1->constant != f2->constant)
      return false;
    std::vector<std::pair<type_expr*, type_expr*>> both;
    for (std::size_t i = 0; i < f1->args.size(); ++i) both.push_back({f1->args[i], f2->args[i]});
    pairs.insert(pairs.begin(), both.begin(), both.end());
    return true;
  }
  // The remaining provided field is neither present nor undecided, so an expected field that is
  // present cannot be met.
  return f2->tag == K::Reither || f2->tag == K::Rabsent;
}

bool only_absent_or_undecided(const row_field_list& l) {
  for (auto& [lbl, f] : l)
    if (Btype::row_field_representative(f)->tag == row_field_tag::Rpresent) return false;
  return true;
}

// Cheap structural tests come first and only collect pairs; the types are then equated in a single
// call, so that one renaming holds for the parameters and all field arguments together.
bool rows_included(Env::env env, type_expr* t1, const row_desc* r1, const type_list& params1,
                   const row_desc* r2, const type_list& params2) {
  r1 = Btype::row_representative(r1);
  r2 = Btype::row_representative(r2);
  // The expected row variable must be the provided type itself. This works because
  // signatures_included in Includemod pairs an expected "t#row" with the provided t, and the
  // substitution then turns the row variable into t.
  if (!equal_lists(env, cons(t1, params1), cons(r2->row_more, params2))) return false;
  desc_tag more1 = Btype::representative(r1->row_more)->desc->tag();
  if (more1 != desc_tag::Tvar && more1 != desc_tag::Tconstr) return false;
  auto [only1, only2, both] = Ctype::merge_row_fields(r1->row_fields, r2->row_fields);
  // A closed expected row admits no more tags, so the provided row must be closed too, and no
  // field found only there may survive the filter. An open expected row skips both conditions.
  if (r2->row_closed &&
      (!r1->row_closed || !Ctype::filter_row_fields(false, only1).empty()))
    return false;
  // These tags are missing from the provided row, so an expected one that is present has nothing
  // to stand for it.
  if (!only_absent_or_undecided(only2)) return false;
  std::vector<std::pair<type_expr*, type_expr*>> pairs;
  // Starting from the parameters ties the variables in the field arguments to them, as in the
  // constructor comparison above.
  for (std::size_t i = 0; i < params1.size() && i < params2.size(); ++i)
    pairs.push_back({params1[i], params2[i]});
  for (const Ctype::row_field_pair& p : both)
    if (!row_fields_included(p.f1, p.f2, pairs)) return false;
  type_list l1, l2;
  for (auto& [a, b] : pairs) {
    l1.push_back(a);
    l2.push_back(b);
  }
  return equal_lists(env, l1, l2);
}

// The object counterpart of rows_included: the expected rest of the fields must equal the provided
// type, and the common fields are equated in one call with the parameters.
bool objects_included(Env::env env, type_expr* t1, type_expr* fields1, const type_list& params1,
                      type_expr* fields2, const type_list& params2) {
  auto [sorted1, rest1] = Ctype::sorted_object_fields(fields1);
  auto [sorted2, rest2] = Ctype::sorted_object_fields(fields2);
  if (!equal_lists(env, cons(t1, params1), cons(rest2, params2))) return false;
  desc_tag k = Btype::representative(rest1)->desc->tag();
  if (k != desc_tag::Tnil && k != desc_tag::Tvar && k != desc_tag::Tconstr) return false;
  auto [pairs, only1, only2] = Ctype::associate_fields(sorted1, sorted2);
  // Provided <a; b> against expected <a; ..> leaves b in only1, which is accepted. The reverse
  // leaves b in only2, a method the provided object does not have, and is refused.
  if (!only2.empty()) return false;
  type_list l1 = params1, l2 = params2;
  for (const Ctype::field_pair& p : pairs) {
    l1.push_back(p.t1);
    l2.push_back(p.t2);
  }
  return equal_lists(env, l1, l2);
}

}  // namespace

// Failure is thrown, so any returned coercion means included. The type test comes first and
// applies to ordinary values and primitives alike.
const module_coercion* value_descriptions_included(Env::env env, const value_description* d1,
                                                   const value_description* d2) {
  if (!Ctype::scheme_is_more_general(env, true, d1->val_type, d2->val_type)) throw Dont_match();
  bool p1 = is_prim(d1), p2 = is_prim(d2);
  if (p1 && p2) {
    if (!same_primitive(*d1->val_kind->prim, *d2->val_kind->prim)) throw Dont_match();
    return Typedtree::Tcoerce_none();
  }
  if (p1) return coerce_primitive(d1->val_kind->prim);
  // An ordinary value has no primitive description to offer, so it cannot stand where a primitive
  // is expected; only the opposite direction can be bridged, by the wrapping above.
  if (p2) throw Dont_match();
  return Typedtree::Tcoerce_none();
}

bool private_flag_included(private_flag p1, private_flag p2) {
  return !(p1 == private_flag::Private && p2 == private_flag::Public);
}

// Accepts a constructor named by a plain identifier, not by a dotted path, whose expansion is an
// object or a variant. After Includemod's substitution an expected row variable has exactly this
// form: the name of the provided type, expanding to its manifest.
bool is_abstract_row(Env::env env, type_expr* t) {
  type_expr* r = Btype::representative(t);
  if (r->desc->tag() != desc_tag::Tconstr || r->desc->path()->kind != Path::Kind::Pident) return false;
  desc_tag k = Ctype::expand_head_abbrevs(env, r)->desc->tag();
  return k == desc_tag::Tobject || k == desc_tag::Tvariant;
}

// The expansions serve to recognise the shape and reach the rows, while the original T1 is what
// gets compared with the row variable. A variant or object without an abstract row takes the plain
// equality at the end.
bool type_manifests_included(Env::env env, type_expr* t1, const type_list& params1,
                             type_expr* t2, const type_list& params2) {
  type_expr* e1 = Btype::representative(Ctype::expand_head_abbrevs(env, t1));
  type_expr* e2 = Btype::representative(Ctype::expand_head_abbrevs(env, t2));
  desc_tag k1 = e1->desc->tag(), k2 = e2->desc->tag();
  if (k1 == desc_tag::Tvariant && k2 == desc_tag::Tvariant &&
      is_abstract_row(env, Btype::row_more_var(e2->desc->row())))
    return rows_included(env, t1, e1->desc->row(), params1, e2->desc->row(), params2);
  if (k1 == desc_tag::Tobject && k2 == desc_tag::Tobject &&
      is_abstract_row(env, Ctype::sorted_object_fields(e2->desc->t1()).second))
    return objects_included(env, t1, e1->desc->t1(), params1, e2->desc->t1(), params2);
  return equal_lists(env, cons(t1, params1), cons(t2, params2));
}

bool check_type_declaration_inclusion(Env::env env, Ident::t* id, const type_declaration* d1,
                                      const type_declaration* d2) {
  if (d1->type_arity != d2->type_arity) return false;
  if (!kinds_included(env, d1, d2)) return false;
  if (!manifests_included(env, id, d1, d2)) return false;
  // Where the definition stays visible the variances are not compared at all, so a difference
  // there does not refuse the declaration.
  if (!variance_checked(env, d2)) return true;
  return variances_included(d1, d2);
}

bool exception_declarations_included(Env::env env, const exception_declaration& a1,
                                     const exception_declaration& a2) {
  // Each argument is compared on its own in a one-element list: an exception has no parameter list
  // to tie its arguments together.
  return Misc::for_all2(
      [&](type_expr* t1, type_expr* t2) { return Ctype::types_equal(env, false, {t1}, {t2}); },
      a1, a2);
}

}  // namespace Includecore
