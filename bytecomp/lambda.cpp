// The constructors of the intermediate language and its utilities.
//
// Nodes come from the compilation arena. The walkers (same_term, the
// free-variable collector, substitution) treat the last subterm of a node as
// a loop step, or, for substitution, collect the right spine of lets,
// sequences, conditionals and last operands (where list literals nest)
// before rebuilding it bottom-up, so their C++ stack depth follows the left
// nesting of a term only.
#include "bytecomp/lambda.h"

#include <array>

#include "common/check.h"
#include "typing/types/arena.h"
#include "utils/format.h"
#include "utils/misc.h"

namespace Lambda {

// ---------------------------------------------------------------------------
// Primitives.

bool prim_has_args(prim_tag t) {
  // The listed tags carry an operand besides their name (an identifier, a number, a kind, a
  // comparison and so on). A new primitive with operands must be added here: it would otherwise
  // fall to the default, and P would hand out a shared node whose operands were never set.
  switch (t) {
    case prim_tag::Pgetglobal: case prim_tag::Psetglobal: case prim_tag::Pmakeblock:
    case prim_tag::Pfield: case prim_tag::Psetfield: case prim_tag::Pfloatfield:
    case prim_tag::Psetfloatfield: case prim_tag::Pduprecord: case prim_tag::Pccall:
    case prim_tag::Pintcomp: case prim_tag::Poffsetint: case prim_tag::Poffsetref:
    case prim_tag::Pfloatcomp: case prim_tag::Pmakearray: case prim_tag::Parraylength:
    case prim_tag::Parrayrefu: case prim_tag::Parraysetu: case prim_tag::Parrayrefs:
    case prim_tag::Parraysets: case prim_tag::Pbintofint: case prim_tag::Pintofbint:
    case prim_tag::Pcvtbint: case prim_tag::Pnegbint: case prim_tag::Paddbint:
    case prim_tag::Psubbint: case prim_tag::Pmulbint: case prim_tag::Pdivbint:
    case prim_tag::Pmodbint: case prim_tag::Pandbint: case prim_tag::Porbint:
    case prim_tag::Pxorbint: case prim_tag::Plslbint: case prim_tag::Plsrbint:
    case prim_tag::Pasrbint: case prim_tag::Pbintcomp: case prim_tag::Pbigarrayref:
    case prim_tag::Pbigarrayset:
      return true;
    default:
      return false;
  }
}

namespace {

primitive* new_prim(prim_tag t) {
  primitive* p = Arena::make<primitive>();
  p->tag = t;
  return p;
}

// Filled on the first call, with slot 0 serving as the mark that the table is ready. Slots are
// indexed by the numeric value of the tag, so the tags must run from 0 to primitive_count - 1.
// Tags with operands get a slot as well, but P refuses to return those.
const primitive* const* constant_prims() {
  static const primitive* table[primitive_count] = {};
  if (!table[0])
    for (int i = 0; i < primitive_count; i++) table[i] = new_prim(static_cast<prim_tag>(i));
  return table;
}

}  // namespace

prim P(prim_tag t) {
  // The node returned is shared by every use of the tag, so it has no place for operands. Two
  // calls with the same tag give the same pointer, which same_primitive accepts at its first test.
  VIRLA_CHECK(!prim_has_args(t), "Lambda.P: a primitive with arguments needs its builder");
  return constant_prims()[static_cast<int>(t)];
}

prim Pgetglobal(Ident::t* id) {
  primitive* p = new_prim(prim_tag::Pgetglobal);
  p->ident = id;
  return p;
}
prim Psetglobal(Ident::t* id) {
  primitive* p = new_prim(prim_tag::Psetglobal);
  p->ident = id;
  return p;
}
prim Pmakeblock(int tag, Asttypes::mutable_flag mut) {
  primitive* p = new_prim(prim_tag::Pmakeblock);
  p->n = tag;
  p->mut = mut;
  return p;
}
static prim with_n(prim_tag t, int n) {
  primitive* p = new_prim(t);
  p->n = n;
  return p;
}
prim Pfield(int n) { return with_n(prim_tag::Pfield, n); }
prim Psetfield(int n, bool ptr) {
  primitive* p = new_prim(prim_tag::Psetfield);
  p->n = n;
  p->ptr = ptr;
  return p;
}
prim Pfloatfield(int n) { return with_n(prim_tag::Pfloatfield, n); }
prim Psetfloatfield(int n) { return with_n(prim_tag::Psetfloatfield, n); }
prim Pduprecord(Types::record_representation repr, int size) {
  primitive* p = new_prim(prim_tag::Pduprecord);
  p->repr = repr;
  p->n = size;
  return p;
}
// The description is copied into the arena, so the primitive stays valid after the caller's d is
// gone. Two primitives built from equal descriptions thus hold different pointers, and
// same_primitive has to compare contents.
prim Pccall(const Primitive::description& d) {
  primitive* p = new_prim(prim_tag::Pccall);
  p->desc = Arena::make<Primitive::description>(d);
  return p;
}
prim Pintcomp(comparison c) {
  primitive* p = new_prim(prim_tag::Pintcomp);
  p->cmp = c;
  return p;
}
prim Poffsetint(int n) { return with_n(prim_tag::Poffsetint, n); }
prim Poffsetref(int n) { return with_n(prim_tag::Poffsetref, n); }
prim Pfloatcomp(comparison c) {
  primitive* p = new_prim(prim_tag::Pfloatcomp);
  p->cmp = c;
  return p;
}
prim Parray(prim_tag t, array_kind k) {
  // The test relies on the enumeration keeping Parraylength to Parraysets contiguous, with no
  // other primitive between them. same_primitive uses the same bounds to decide that akind must be
  // compared, so the two must change together.
  VIRLA_CHECK(t == prim_tag::Pmakearray || (t >= prim_tag::Parraylength && t <= prim_tag::Parraysets),
              "Lambda.Parray: not an array primitive");
  primitive* p = new_prim(t);
  p->akind = k;
  return p;
}
prim Pbint(prim_tag t, boxed_integer bi) {
  // Conversions between boxed kinds and boxed comparisons are refused here because they need a
  // second operand; Pcvtbint and Pbintcomp build those. The range Pnegbint to Pasrbint depends on
  // the order of the enumeration, as it does in same_primitive.
  VIRLA_CHECK(t == prim_tag::Pbintofint || t == prim_tag::Pintofbint ||
                  (t >= prim_tag::Pnegbint && t <= prim_tag::Pasrbint),
              "Lambda.Pbint: not a boxed-integer primitive");
  primitive* p = new_prim(t);
  p->bi = bi;
  return p;
}
// The source kind goes in bi and the target kind in bi2, so a conversion and its reverse compare
// as different.
prim Pcvtbint(boxed_integer from, boxed_integer to) {
  primitive* p = new_prim(prim_tag::Pcvtbint);
  p->bi = from;
  p->bi2 = to;
  return p;
}
prim Pbintcomp(boxed_integer bi, comparison c) {
  primitive* p = new_prim(prim_tag::Pbintcomp);
  p->bi = bi;
  p->cmp = c;
  return p;
}
prim Pbigarray(prim_tag t, int dims, bigarray_kind k, bigarray_layout l) {
  VIRLA_CHECK(t == prim_tag::Pbigarrayref || t == prim_tag::Pbigarrayset,
              "Lambda.Pbigarray: not a bigarray primitive");
  primitive* p = new_prim(t);
  p->n = dims;
  p->bkind = k;
  p->blayout = l;
  return p;
}

static bool same_description(const Primitive::description* a, const Primitive::description* b) {
  return a->prim_name == b->prim_name && a->prim_arity == b->prim_arity &&
         a->prim_alloc == b->prim_alloc && a->prim_native_name == b->prim_native_name &&
         a->prim_native_float == b->prim_native_float;
}

bool same_primitive(prim a, prim b) {
  // Settles shared nodes without operands at once; primitives built separately go on to the
  // comparison of their operands.
  if (a == b) return true;
  if (a->tag != b->tag) return false;
  switch (a->tag) {
    case prim_tag::Pgetglobal: case prim_tag::Psetglobal:
      return Ident::equal(a->ident, b->ident);
    case prim_tag::Pmakeblock: return a->n == b->n && a->mut == b->mut;
    case prim_tag::Psetfield: return a->n == b->n && a->ptr == b->ptr;
    case prim_tag::Pduprecord: return a->repr == b->repr && a->n == b->n;
    case prim_tag::Pccall: return same_description(a->desc, b->desc);
    case prim_tag::Pintcomp: case prim_tag::Pfloatcomp: return a->cmp == b->cmp;
    case prim_tag::Pbintcomp: return a->bi == b->bi && a->cmp == b->cmp;
    case prim_tag::Pcvtbint: return a->bi == b->bi && a->bi2 == b->bi2;
    case prim_tag::Pbigarrayref: case prim_tag::Pbigarrayset:
      return a->n == b->n && a->bkind == b->bkind && a->blayout == b->blayout;
    default:
      break;
  }
  // The range tests stand outside the switch because they cover runs of tags. They must come
  // before the final comparison of n, which the array and boxed-integer builders do not set:
  // without them, two array reads that differ in akind alone would pass as equal.
  if (a->tag == prim_tag::Pmakearray || (a->tag >= prim_tag::Parraylength && a->tag <= prim_tag::Parraysets))
    return a->akind == b->akind;
  if (a->tag == prim_tag::Pbintofint || a->tag == prim_tag::Pintofbint ||
      (a->tag >= prim_tag::Pnegbint && a->tag <= prim_tag::Pasrbint))
    return a->bi == b->bi;
  return a->n == b->n;  // Pfield, Pfloatfield, Psetfloatfield, Poffset*, and no arguments
}

// ---------------------------------------------------------------------------
// Structured constants.

static structured_constant* new_const(const_tag t) {
  structured_constant* k = Arena::make<structured_constant>();
  k->tag = t;
  return k;
}

constant Const_base(Asttypes::constant c) {
  structured_constant* k = new_const(const_tag::Const_base);
  k->base = std::move(c);
  return k;
}
// An integer constant is a Const_base, while Const_pointer has a tag of its own. Const_int(0) and
// Const_pointer(0) are therefore different constants for same_constant.
constant Const_int(int32_t n) { return Const_base(Asttypes::constant::of_int(n)); }
constant Const_pointer(int n) {
  structured_constant* k = new_const(const_tag::Const_pointer);
  k->n = n;
  return k;
}
constant Const_block(int tag, std::vector<constant> fields) {
  structured_constant* k = new_const(const_tag::Const_block);
  k->n = tag;
  k->fields = std::move(fields);
  return k;
}
constant Const_float_array(std::vector<std::string> floats) {
  structured_constant* k = new_const(const_tag::Const_float_array);
  k->floats = std::move(floats);
  return k;
}
constant Const_immstring(std::string s) {
  structured_constant* k = new_const(const_tag::Const_immstring);
  k->str = std::move(s);
  return k;
}

static bool same_base(const Asttypes::constant& a, const Asttypes::constant& b) {
  if (a.tag != b.tag) return false;
  using T = Asttypes::constant::Tag;
  switch (a.tag) {
    case T::Const_char: return a.char_val == b.char_val;
    // Floats are compared by their source text, not by value: "1.0" and "1.00" count as different.
    // This can miss an equality between numbers, but it does not equate two different spellings.
    case T::Const_string: case T::Const_float: return a.str_val == b.str_val;
    default: return a.int_val == b.int_val;
  }
}

bool same_constant(constant a, constant b) {
  if (a == b) return true;
  if (a->tag != b->tag) return false;
  switch (a->tag) {
    case const_tag::Const_base: return same_base(a->base, b->base);
    case const_tag::Const_pointer: return a->n == b->n;
    case const_tag::Const_block:
      // Blocks are equal when their tags agree and their fields do, compared recursively; two
      // separately built blocks need not share any field pointer.
      return a->n == b->n && Misc::samelist(same_constant, a->fields, b->fields);
    case const_tag::Const_float_array: return a->floats == b->floats;
    case const_tag::Const_immstring: return a->str == b->str;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Term constructors.

static lambda* node(term_tag t) {
  lambda* l = Arena::make<lambda>();
  l->tag = t;
  return l;
}

// Whether the simplification of bindings may drop or change the let l.
static bool simplifiable_let(const lambda* l) {
  if (l->lkind == let_kind::Alias || l->lkind == let_kind::StrictOpt) return true;
  // A let bound to a plain variable counts for every kind but Variable. Otherwise a Strict let
  // counts when it binds a freshly made block: one bound to an application does not.
  term d = l->e2;
  if (d->tag == term_tag::Lvar) return l->lkind != let_kind::Variable;
  return l->lkind == let_kind::Strict && d->tag == term_tag::Lprim && d->p->tag == prim_tag::Pmakeblock;
}

// The node l with its flags set from its subterms and itself.
static lambda* finish(lambda* l) {
  // Reads the flags already stored in the direct subterms, so a node costs its number of children
  // and not the size of the term. A builder must therefore set every subterm field, and for a let
  // its kind, before calling this. With b a static raise, Lsequence(a, b) gets has_exits, and so
  // does each node later built around it.
  bool exits = l->tag == term_tag::Lstaticraise || l->tag == term_tag::Lstaticcatch;
  bool lets = l->tag == term_tag::Lifused || (l->tag == term_tag::Llet && simplifiable_let(l));
  iter_subterms([&](term s) {
    exits |= s->has_exits;
    lets |= s->has_lets;
  }, l);
  l->has_exits = exits;
  l->has_lets = lets;
  return l;
}

term Lvar(Ident::t* id) {
  lambda* l = node(term_tag::Lvar);
  l->id = id;
  return finish(l);
}
term Lconst(constant c) {
  lambda* l = node(term_tag::Lconst);
  l->cst = c;
  return finish(l);
}
term Lapply(term f, term_list args) {
  lambda* l = node(term_tag::Lapply);
  l->e1 = f;
  l->args = std::move(args);
  return finish(l);
}
term Lfunction(function_kind k, ident_list params, term body) {
  lambda* l = node(term_tag::Lfunction);
  l->fkind = k;
  l->params = std::move(params);
  l->e1 = body;
  return finish(l);
}
// The bound expression goes in e2 and the body in e1. The walkers step along e1 of a let, so
// swapping the two would break both scoping and the spine used by substitution.
term Llet(let_kind k, Ident::t* id, term arg, term body) {
  lambda* l = node(term_tag::Llet);
  l->lkind = k;
  l->id = id;
  l->e2 = arg;
  l->e1 = body;
  return finish(l);
}
term Lletrec(binding_list bindings, term body) {
  lambda* l = node(term_tag::Lletrec);
  l->bindings = std::move(bindings);
  l->e1 = body;
  return finish(l);
}
term Lprim(prim p, term_list args) {
  lambda* l = node(term_tag::Lprim);
  l->p = p;
  l->args = std::move(args);
  return finish(l);
}
term Lswitch(term arg, lambda_switch sw) {
  lambda* l = node(term_tag::Lswitch);
  l->e1 = arg;
  // The switch description moves into the arena before finish runs, because finish visits the
  // cases through l->sw.
  l->sw = Arena::make<lambda_switch>(std::move(sw));
  return finish(l);
}
term Lstaticraise(int exit, term_list args) {
  lambda* l = node(term_tag::Lstaticraise);
  l->exit = exit;
  l->args = std::move(args);
  return finish(l);
}
// params holds the identifiers bound in the handler e2; they are not in scope in the body e1.
term Lstaticcatch(term body, int exit, ident_list ids, term handler) {
  lambda* l = node(term_tag::Lstaticcatch);
  l->e1 = body;
  l->exit = exit;
  l->params = std::move(ids);
  l->e2 = handler;
  return finish(l);
}
term Ltrywith(term body, Ident::t* id, term handler) {
  lambda* l = node(term_tag::Ltrywith);
  l->e1 = body;
  l->id = id;
  l->e2 = handler;
  return finish(l);
}
term Lifthenelse(term cond, term ifso, term ifnot) {
  lambda* l = node(term_tag::Lifthenelse);
  l->e1 = cond;
  l->e2 = ifso;
  l->e3 = ifnot;
  return finish(l);
}
term Lsequence(term a, term b) {
  lambda* l = node(term_tag::Lsequence);
  l->e1 = a;
  l->e2 = b;
  return finish(l);
}
term Lwhile(term cond, term body) {
  lambda* l = node(term_tag::Lwhile);
  l->e1 = cond;
  l->e2 = body;
  return finish(l);
}
// The bounds are e1 and e2 and the loop body is e3; the identifier is in scope in e3 alone.
term Lfor(Ident::t* id, term lo, term hi, Asttypes::direction_flag dir, term body) {
  lambda* l = node(term_tag::Lfor);
  l->id = id;
  l->e1 = lo;
  l->e2 = hi;
  l->dir = dir;
  l->e3 = body;
  return finish(l);
}
term Lassign(Ident::t* id, term e) {
  lambda* l = node(term_tag::Lassign);
  l->id = id;
  l->e1 = e;
  return finish(l);
}
term Lsend(meth_kind k, term met, term obj, term_list args) {
  lambda* l = node(term_tag::Lsend);
  l->mkind = k;
  l->e1 = met;
  l->e2 = obj;
  l->args = std::move(args);
  return finish(l);
}
term Levent(term e, event ev) {
  lambda* l = node(term_tag::Levent);
  l->e1 = e;
  l->ev = ev;
  return finish(l);
}
// Moves the event record into the arena and passes on its address. Code that rebuilds an event
// node uses the pointer overload instead, so the old and new nodes share one record.
term Levent(term e, lambda_event ev) { return Levent(e, Arena::make<lambda_event>(std::move(ev))); }
term Lifused(Ident::t* id, term e) {
  lambda* l = node(term_tag::Lifused);
  l->id = id;
  l->e1 = e;
  return finish(l);
}

constant unit_constant() {
  static constant c = Const_pointer(0);
  return c;
}
term unit_term() {
  static term t = Lconst(unit_constant());
  return t;
}
// Exit number 0 without arguments stands for a failed guard. The node is shared, but
// is_guard_failure recognises the shape rather than the pointer, so an equal raise built elsewhere
// counts too.
term guard_failure() {
  static term t = Lstaticraise(0, {});
  return t;
}

// ---------------------------------------------------------------------------
// Structural equality.

static bool same_list(const term_list& a, const term_list& b) {
  return Misc::samelist(same_term, a, b);
}

static bool same_cases(const std::vector<std::pair<int, term>>& a, const std::vector<std::pair<int, term>>& b) {
  return Misc::samelist([](const auto& x, const auto& y) { return x.first == y.first && same_term(x.second, y.second); },
                        a, b);
}

static bool same_ids(const ident_list& a, const ident_list& b) {
  return Misc::samelist([](const Ident::t* x, const Ident::t* y) { return Ident::equal(x, y); }, a, b);
}

static bool same_loc(const Location::t& a, const Location::t& b) {
  return a.loc_start == b.loc_start && a.loc_end == b.loc_end && a.loc_ghost == b.loc_ghost;
}

// The fields of a and b other than their last subterm are equal; *next_a and
// *next_b receive the last subterms to compare (nullptr: nothing left).
static bool same_head(term a, term b, term* na, term* nb) {
  *na = *nb = nullptr;
  // Both outputs are already null here, so a case that compares its node completely can simply
  // return its verdict. Cases with a subterm left set both outputs, never one alone, and same_term
  // relies on that.
  if (a->tag != b->tag) return false;
  switch (a->tag) {
    case term_tag::Lvar: return Ident::equal(a->id, b->id);
    case term_tag::Lconst: return same_constant(a->cst, b->cst);
    case term_tag::Lapply:
      // An application has no loop step: its function and arguments are compared by recursion.
      return same_term(a->e1, b->e1) && same_list(a->args, b->args);
    case term_tag::Lfunction:
      if (a->fkind != b->fkind || !same_ids(a->params, b->params)) return false;
      *na = a->e1, *nb = b->e1;
      return true;
    case term_tag::Llet:
      // Binders must be the same identifiers; there is no renaming. "let x = 1 in x" and "let y =
      // 1 in y" are different terms here.
      if (a->lkind != b->lkind || !Ident::equal(a->id, b->id) || !same_term(a->e2, b->e2)) return false;
      *na = a->e1, *nb = b->e1;
      return true;
    case term_tag::Lletrec:
      if (!Misc::samelist([](const auto& x, const auto& y) {
            return Ident::equal(x.first, y.first) && same_term(x.second, y.second);
          }, a->bindings, b->bindings))
        return false;
      *na = a->e1, *nb = b->e1;
      return true;
    case term_tag::Lprim: {
      // The last operand is the loop step: list literals nest there.
      size_t n = a->args.size();
      // The operand counts must agree before the loop below indexes both lists. Without operands,
      // the outputs stay null and the nodes are equal.
      if (!same_primitive(a->p, b->p) || n != b->args.size()) return false;
      for (size_t i = 0; i + 1 < n; i++)
        if (!same_term(a->args[i], b->args[i])) return false;
      if (n > 0) *na = a->args[n - 1], *nb = b->args[n - 1];
      return true;
    }
    case term_tag::Lswitch: {
      const lambda_switch &s = *a->sw, &t = *b->sw;
      if (!same_term(a->e1, b->e1) || s.sw_numconsts != t.sw_numconsts || s.sw_numblocks != t.sw_numblocks ||
          !same_cases(s.sw_consts, t.sw_consts) || !same_cases(s.sw_blocks, t.sw_blocks))
        return false;
      // With one default action missing, the switches are equal just when the other is missing
      // too. This must come before the outputs are set, since a null next term would be read as
      // nothing left to compare.
      if (!s.sw_failaction || !t.sw_failaction) return !s.sw_failaction && !t.sw_failaction;
      *na = s.sw_failaction, *nb = t.sw_failaction;
      return true;
    }
    case term_tag::Lstaticraise: return a->exit == b->exit && same_list(a->args, b->args);
    case term_tag::Lstaticcatch:
      if (!same_term(a->e1, b->e1) || a->exit != b->exit || !same_ids(a->params, b->params)) return false;
      *na = a->e2, *nb = b->e2;
      return true;
    case term_tag::Ltrywith:
      if (!same_term(a->e1, b->e1) || !Ident::equal(a->id, b->id)) return false;
      *na = a->e2, *nb = b->e2;
      return true;
    case term_tag::Lifthenelse:
      if (!same_term(a->e1, b->e1) || !same_term(a->e2, b->e2)) return false;
      *na = a->e3, *nb = b->e3;
      return true;
    case term_tag::Lsequence: case term_tag::Lwhile:
      if (!same_term(a->e1, b->e1)) return false;
      *na = a->e2, *nb = b->e2;
      return true;
    case term_tag::Lfor:
      if (!Ident::equal(a->id, b->id) || !same_term(a->e1, b->e1) || !same_term(a->e2, b->e2) || a->dir != b->dir)
        return false;
      *na = a->e3, *nb = b->e3;
      return true;
    case term_tag::Lassign: case term_tag::Lifused:
      if (!Ident::equal(a->id, b->id)) return false;
      *na = a->e1, *nb = b->e1;
      return true;
    case term_tag::Lsend:
      return a->mkind == b->mkind && same_term(a->e1, b->e1) && same_term(a->e2, b->e2) &&
             same_list(a->args, b->args);
    case term_tag::Levent:
      if (!same_term(a->e1, b->e1)) return false;
      // Events match on their location; the other fields of the event record play no part.
      return same_loc(a->ev->lev_loc, b->ev->lev_loc);
  }
  return false;
}

bool same_term(term a, term b) {
  // Shared subterms end the comparison at once by pointer. Otherwise each round checks one node
  // and steps to its last subterm, so a list literal of a thousand cells takes a thousand rounds
  // rather than nested calls.
  while (a != b) {
    term na, nb;
    if (!same_head(a, b, &na, &nb)) return false;
    // One test is enough, because same_head sets both next terms or neither.
    if (!na) return true;
    a = na, b = nb;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Subterms and free identifiers.

std::vector<term> subterms(term t) {
  std::vector<term> r;
  iter_subterms([&r](term s) { r.push_back(s); }, t);
  return r;
}

namespace {

// The binders that enclose a point of a walk, bound and unbound in nesting
// order. A few are searched in place, innermost first; past that many, a
// count per identifier answers instead, so that a long chain of lets costs
// no more than its length.
class enclosing_binders {
 public:
  // stack: scratch space, emptied here, that the walk lends to the binders.
  explicit enclosing_binders(std::vector<Ident::t*>& stack) : stack_(stack) { stack_.clear(); }

  // Up to 16 binders are kept in the stack alone. The 17th makes the size exceed linear_limit, and
  // the counts are then built from the whole stack, the new identifier included. From then on the
  // counts stay in use, even if the stack shrinks again.
  void bind(Ident::t* id) {
    stack_.push_back(id);
    if (counts_) {
      (*counts_)[id]++;
    } else if (stack_.size() > linear_limit) {
      counts_.emplace();
      for (Ident::t* b : stack_) (*counts_)[b]++;
    }
  }

  // Unbinds id, one of the identifiers bound last: the binders of a group
  // leave together, in any order.
  void unbind(Ident::t* id) {
    // Drops the top entry without looking at id. For parameters a and b the walk binds b, then a,
    // and later unbinds b first, which pops a; the stack is right again once the whole group has
    // left. No term may be visited between the unbindings of one group.
    stack_.pop_back();
    if (counts_) (*counts_)[id]--;
  }

  bool binds(const Ident::t* id) const {
    if (counts_) {
      const int* n = counts_->find(id);
      // An identifier whose binders have all left stays in the map with a count of 0, so being
      // present is not enough.
      return n && *n > 0;
    }
    for (size_t i = stack_.size(); i-- > 0;)
      if (Ident::equal(stack_[i], id)) return true;
    return false;
  }

 private:
  static constexpr size_t linear_limit = 16;
  std::vector<Ident::t*>& stack_;
  std::optional<ident_map<int>> counts_;  // binders of each identifier, past linear_limit
};

// The collector of free identifiers: the identifiers a node contributes
// (chosen by `select`, plus the target of an assignment) that no binder
// around the node binds. The walk keeps the binders in scope and runs from
// an explicit stack of visits and scope changes, so a term whose binders
// repeat an identifier (code that was duplicated) still gets each use
// judged by the binders that really enclose it.
template <class Select>
IdSet collect_free(term root, Select select) {
  IdSet fv;
  // The walk's stacks keep their room from one walk to the next (no walk
  // runs inside another), so that the many small walks of a unit, one per
  // closure, allocate nothing for them.
  static thread_local std::vector<Ident::t*> binder_stack;
  enclosing_binders bound(binder_stack);
  enum class op { Visit, Bind, Unbind };
  // A visit uses t; a scope change uses id and leaves t null.
  struct work {
    op o;
    term t;
    Ident::t* id;
  };
  static thread_local std::vector<work> stack;
  stack.clear();
  stack.push_back({op::Visit, root, nullptr});
  // Judges an identifier by the binders in force at this moment, so it must run while the walk is
  // at that node and not later.
  auto note = [&](Ident::t* id) {
    if (!bound.binds(id)) fv.insert(id);
  };
  auto visit = [&](term t) { stack.push_back({op::Visit, t, nullptr}); };
  // A subterm in the scope of the node being visited: a leaf is judged at
  // once, under the binders in scope now.
  auto visit_here = [&](term t) {
    // Saves a push and a pop for the commonest small terms. It is right only for subterms in the
    // current scope: a subterm under new binders must go through visit, so that its Bind entries
    // run first.
    if (t->tag == term_tag::Lvar || t->tag == term_tag::Lconst)
      select(t, note);
    else
      visit(t);
  };
  // The identifiers ids in scope around body, and only there.
  auto binding = [&](const auto& ids, term body) {
    // The work stack runs in reverse: the Bind entries pushed last come off first, then the body,
    // then the Unbind entries. Whatever the body pushes lies above the Unbind entries and is
    // finished before the scope closes.
    for (Ident::t* id : ids) stack.push_back({op::Unbind, nullptr, id});
    visit(body);
    for (Ident::t* id : ids) stack.push_back({op::Bind, nullptr, id});
  };
  using one = std::array<Ident::t*, 1>;
  while (!stack.empty()) {
    // Taken by value, because the pushes below can reallocate the stack.
    work w = stack.back();
    stack.pop_back();
    if (w.o == op::Bind) {
      bound.bind(w.id);
      continue;
    }
    if (w.o == op::Unbind) {
      bound.unbind(w.id);
      continue;
    }
    term t = w.t;
    select(t, note);
    switch (t->tag) {
      case term_tag::Lfunction: binding(t->params, t->e1); break;
      case term_tag::Llet:
        // The bound expression is pushed above the Bind entry, or judged at once if it is a leaf,
        // so it runs outside the scope of the let. In "let x = x in x" the first use of x is free
        // and the second is bound.
        binding(one{t->id}, t->e1);
        visit_here(t->e2);
        break;
      case term_tag::Lletrec:
        // The group's identifiers are in scope in its definitions too.
        for (const auto& b : t->bindings) stack.push_back({op::Unbind, nullptr, b.first});
        // Uses visit even for leaves: the Bind entries pushed next have not run yet, and a leaf
        // judged now would see the group's own identifiers as free.
        iter_subterms(visit, t);
        for (const auto& b : t->bindings) stack.push_back({op::Bind, nullptr, b.first});
        break;
      case term_tag::Lstaticcatch:
        // The body is pushed last and so runs before the handler's identifiers are bound.
        binding(t->params, t->e2);
        visit(t->e1);
        break;
      case term_tag::Ltrywith:
        binding(one{t->id}, t->e2);
        visit(t->e1);
        break;
      case term_tag::Lfor:
        // Both bounds come off the stack before the Bind entry, so a use of the loop identifier in
        // a bound refers to an outer binding.
        binding(one{t->id}, t->e3);
        visit(t->e1);
        visit(t->e2);
        break;
      case term_tag::Lassign:
        // The target is stored in the node and not as a variable subterm, so no selector would see
        // it. It is noted whichever selector is in use.
        note(t->id);
        visit_here(t->e1);
        break;
      default:
        iter_subterms(visit_here, t);
        break;
    }
  }
  return fv;
}

}  // namespace

IdSet free_variables(term t) {
  return collect_free(t, [](term n, auto& note) {
    if (n->tag == term_tag::Lvar) note(n->id);
  });
}

IdSet free_self_methods(term t) {
  // Picks the method of a self send when it is a plain variable. Other sends add nothing by
  // themselves, though their subterms are still walked.
  return collect_free(t, [](term n, auto& note) {
    if (n->tag == term_tag::Lsend && n->mkind == meth_kind::Self && n->e1->tag == term_tag::Lvar) note(n->e1->id);
  });
}

// ---------------------------------------------------------------------------
// Exits and guards.

int exit_counter = 0;

// The counter starts at 0 and is incremented before use, so the first number given out is 1 and 0
// is left for guard failure.
int next_exit_number() { return ++exit_counter; }

static bool is_guard_failure(term t) { return t->tag == term_tag::Lstaticraise && t->exit == 0 && t->args.empty(); }

bool ends_in_guard_failure(term t) {
  while (t->tag == term_tag::Llet || t->tag == term_tag::Levent) t = t->e1;
  // Only the else branch is examined, after passing through enclosing lets and events. A guard
  // failure deeper inside another construct is not found.
  return t->tag == term_tag::Lifthenelse && is_guard_failure(t->e3);
}

// Rebuilds the path from the root to the failing branch and leaves the original nodes untouched.
// Patching "let x = e in if c then a else fail" with r gives "let x = e in if c then a else r".
// Since r ends up under the lets passed on the way, it must not mention their identifiers with an
// outer meaning.
term patch_guarded(term replacement, term guarded) {
  std::vector<term> wrappers;
  term t = guarded;
  while (t->tag == term_tag::Llet || t->tag == term_tag::Levent) {
    wrappers.push_back(t);
    t = t->e1;
  }
  // The term must have the shape that ends_in_guard_failure accepts; anything else stops the
  // compiler.
  if (t->tag != term_tag::Lifthenelse || !is_guard_failure(t->e3)) Misc::fatal_error("Lambda.patch_guarded");
  term r = Lifthenelse(t->e1, t->e2, replacement);
  // Goes from the innermost wrapper outwards, so the lets and events keep their nesting.
  for (size_t i = wrappers.size(); i-- > 0;) {
    term w = wrappers[i];
    r = w->tag == term_tag::Llet ? Llet(w->lkind, w->id, w->e2, r) : Levent(r, w->ev);
  }
  return r;
}

// ---------------------------------------------------------------------------
// Paths.

term transl_path(const Path::t* p) {
  switch (p->kind) {
    case Path::Kind::Pident:
      // A global identifier becomes a primitive that fetches it, while a local one is a variable.
      // For a dotted path the prefix is translated first: with M global and x at position 3, M.x
      // is field 3 of the fetch of M.
      if (Ident::is_global(p->ident)) return Lprim(Pgetglobal(p->ident), {});
      return Lvar(p->ident);
    case Path::Kind::Pdot:
      return Lprim(Pfield(p->pos), {transl_path(p->prefix)});
    case Path::Kind::Papply:
      break;
  }
  // Reached for a functor application, which has no translation as a value; the path is printed
  // before the fatal error.
  Format::eprintf("%s@.", Path::to_string(p));
  Misc::fatal_error("Lambda.transl_path");
}

// ---------------------------------------------------------------------------
// Substitution.

namespace {

// Binders are ignored: an identifier in s is replaced even under a binder of the same name, and
// replacements are not renamed to avoid capture. The caller must supply a table and a term for
// which neither can matter.
struct substituter {
  Ident::tbl<term> s;

  std::vector<term> list(const std::vector<term>& l) const {
    std::vector<term> r;
    r.reserve(l.size());
    for (term t : l) r.push_back(subst(t));
    return r;
  }

  std::vector<std::pair<int, term>> cases(const std::vector<std::pair<int, term>>& l) const {
    std::vector<std::pair<int, term>> r;
    r.reserve(l.size());
    for (const auto& c : l) r.emplace_back(c.first, subst(c.second));
    return r;
  }

  // One node, its last subterm already substituted into `last` when the
  // node is on a right spine (nullptr otherwise).
  term rebuild(term t, term last) const {
    switch (t->tag) {
      case term_tag::Lvar: {
        // The replacement is inserted as it stands and not substituted again. With x mapped to y
        // and y mapped to z, the term x becomes y.
        const term* r = Ident::table_find_same_opt(t->id, s);
        return r ? *r : t;
      }
      case term_tag::Lconst: return t;
      case term_tag::Lapply: return Lapply(subst(t->e1), list(t->args));
      case term_tag::Lfunction: return Lfunction(t->fkind, t->params, subst(t->e1));
      case term_tag::Llet: {
        term arg = subst(t->e2);
        return Llet(t->lkind, t->id, arg, last ? last : subst(t->e1));
      }
      case term_tag::Lletrec: {
        std::vector<std::pair<Ident::t*, term>> b;
        for (const auto& [id, e] : t->bindings) b.emplace_back(id, subst(e));
        return Lletrec(std::move(b), subst(t->e1));
      }
      case term_tag::Lprim: {
        // subst passes null only for a node without a next spine step, so for a primitive this
        // means an empty operand list.
        if (!last) return Lprim(t->p, list(t->args));
        std::vector<term> args;
        args.reserve(t->args.size());
        // Stops before the final operand, whose substituted form is already in last; converting it
        // here as well would repeat the work at each level of a nested list.
        for (size_t i = 0; i + 1 < t->args.size(); i++) args.push_back(subst(t->args[i]));
        args.push_back(last);
        return Lprim(t->p, std::move(args));
      }
      case term_tag::Lswitch: {
        const lambda_switch& sw = *t->sw;
        term arg = subst(t->e1);
        // The initialisers follow the field order of lambda_switch. A missing default action must
        // stay null, since subst reads the tag of its argument.
        lambda_switch n{sw.sw_numconsts, cases(sw.sw_consts), sw.sw_numblocks, cases(sw.sw_blocks),
                        sw.sw_failaction ? subst(sw.sw_failaction) : nullptr};
        return Lswitch(arg, std::move(n));
      }
      case term_tag::Lstaticraise: return Lstaticraise(t->exit, list(t->args));
      case term_tag::Lstaticcatch: return Lstaticcatch(subst(t->e1), t->exit, t->params, subst(t->e2));
      case term_tag::Ltrywith: return Ltrywith(subst(t->e1), t->id, subst(t->e2));
      case term_tag::Lifthenelse: {
        term c = subst(t->e1), a = subst(t->e2);
        return Lifthenelse(c, a, last ? last : subst(t->e3));
      }
      case term_tag::Lsequence: {
        term a = subst(t->e1);
        return Lsequence(a, last ? last : subst(t->e2));
      }
      case term_tag::Lwhile: return Lwhile(subst(t->e1), subst(t->e2));
      case term_tag::Lfor: return Lfor(t->id, subst(t->e1), subst(t->e2), t->dir, subst(t->e3));
      // The assigned identifier is kept even when s maps it, because a target has to be an
      // identifier and s yields terms.
      case term_tag::Lassign: return Lassign(t->id, subst(t->e1));
      case term_tag::Lsend: return Lsend(t->mkind, subst(t->e1), subst(t->e2), list(t->args));
      case term_tag::Levent: return Levent(subst(t->e1), t->ev);
      case term_tag::Lifused: return Lifused(t->id, subst(t->e1));
    }
    return t;
  }

  // Must agree with rebuild: for each tag listed here, rebuild has to put last in place of this
  // very subterm. A tag added in one place alone would lose the converted subterm or put it in the
  // wrong position.
  static term spine_next(term t) {
    switch (t->tag) {
      case term_tag::Llet: return t->e1;
      case term_tag::Lsequence: return t->e2;
      case term_tag::Lifthenelse: return t->e3;
      case term_tag::Lprim: return t->args.empty() ? nullptr : t->args.back();
      default: return nullptr;
    }
  }

  term subst(term t) const {
    if (!spine_next(t)) return rebuild(t, nullptr);
    // Collects the nodes down the right spine, converts the term at its end, then rebuilds from
    // the bottom. For a sequence of a followed by the sequence of b and c, the spine holds the
    // outer and inner nodes: c is converted first, then the inner sequence is rebuilt, then the
    // outer one.
    std::vector<term> spine;
    for (term n = t; spine_next(n); n = spine_next(n)) spine.push_back(n);
    term last = rebuild(spine_next(spine.back()), nullptr);
    for (size_t i = spine.size(); i-- > 0;) last = rebuild(spine[i], last);
    return last;
  }
};

}  // namespace

// The result is made through the term builders, which recompute has_exits and has_lets, so a
// replacement's flags reach the nodes rebuilt above it.
term substitute(Ident::tbl<term> s, term t) { return substituter{s}.subst(t); }

term bind_unless_same(let_kind k, Ident::t* id, term arg, term body) {
  // Binding an identifier to itself would add nothing, so the body is returned without a let.
  if (arg->tag == term_tag::Lvar && Ident::equal(arg->id, id)) return body;
  return Llet(k, id, arg, body);
}

comparison swap_comparison(comparison c) {
  // Gives the comparison to use once the operands are exchanged: a < b becomes b > a. Equality and
  // inequality are symmetric and fall to the default. This is not negation, which
  // invert_comparison computes.
  switch (c) {
    case comparison::Clt: return comparison::Cgt;
    case comparison::Cgt: return comparison::Clt;
    case comparison::Cle: return comparison::Cge;
    case comparison::Cge: return comparison::Cle;
    default: return c;
  }
}

comparison invert_comparison(comparison c) {
  // Gives the opposite truth value with the operands in place: the negation of a < b is a >= b.
  // That holds for totally ordered values such as integers, but not for floats: with a NaN operand
  // both of these are false.
  switch (c) {
    case comparison::Ceq: return comparison::Cneq;
    case comparison::Cneq: return comparison::Ceq;
    case comparison::Clt: return comparison::Cge;
    case comparison::Cgt: return comparison::Cle;
    case comparison::Cle: return comparison::Cgt;
    case comparison::Cge: return comparison::Clt;
  }
  return c;
}

}  // namespace Lambda
