// The dispatch over expression forms, applications (primitives, optional
// arguments left out), data constructors, records, arrays, assertions and
// the debugging events.
#include "bytecomp/translcore.h"

#include "bytecomp/translcore_internal.h"
#include "bytecomp/metacomp.h"
#include "bytecomp/translclass.h"
#include "bytecomp/translobj.h"
#include "bytecomp/transltype.h"
#include "bytecomp/typeopt.h"
#include "typing/core/regexp.h"
#include "typing/core/typertype.h"
#include "typing/types/btype.h"
#include "typing/types/predef.h"
#include "utils/clflags.h"
#include "utils/format.h"
#include "utils/misc.h"

namespace Translcore {

using namespace Lambda;
namespace TT = Typedtree;
using TT::expression_tag;

namespace {

// Stands in until the module translator is installed, so that a local module translated too early
// stops with a named internal error instead of a jump through a null pointer.
[[noreturn]] term unset_transl_module(const TT::module_coercion*, const Path::t*, const TT::module_expr*) {
  Misc::fatal_error("Translcore.transl_module");
}

}  // namespace

// A mutable hook that must be assigned before an expression containing a local module is
// translated. The Texp_letmodule case calls through it, which lets expressions reach the module
// translator without a direct reference to it.
term (*transl_module)(const TT::module_coercion*, const Path::t*, const TT::module_expr*) = unset_transl_module;

// Prints only the message text. The location travels beside the tag in the thrown Error, as in
// transl_ident.
void print_error(Format::formatter& ppf, error e) {
  switch (e) {
    case error::Illegal_letrec_pat:
      Format::fprintf(ppf, "%s", "Only variables are allowed as left-hand side of `let rec'");
      return;
    case error::Illegal_letrec_expr:
      Format::fprintf(ppf, "%s", "This kind of expression is not allowed as right-hand side of `let rec'");
      return;
    case error::Free_super_var:
      Format::fprintf(ppf, "%s", "Ancestor names can only be used to select inherited methods");
      return;
    case error::Unsupported_type_constructor:
      Format::fprintf(ppf, "%s", "Type contains unsupported constructor as a run-time type");
      return;
  }
}

// ---------------------------------------------------------------------------
// Events.

namespace detail {

// Without debugging the term comes back unchanged, so callers wrap unconditionally. A static raise
// also stays bare when debugging is on, so code that tests a term for that tag still recognises
// it.
term event_before(const TT::expression* e, term t) {
  if (!Clflags::debug || t->tag == term_tag::Lstaticraise) return t;
  return Levent(t, lambda_event{e->exp_loc, lambda_event_kind::Lev_before, nullptr, nullptr,
                                Env::environment_summary(e->exp_env)});
}

// Unlike event_before, this one records the expression's type, because at this point its value
// exists.
term event_after(const TT::expression* e, term t) {
  if (!Clflags::debug) return t;
  return Levent(t, lambda_event{e->exp_loc, lambda_event_kind::Lev_after, e->exp_type, nullptr,
                                Env::environment_summary(e->exp_env)});
}

term transl_body(const TT::expression* e) { return event_before(e, transl_exp(e)); }

}  // namespace detail

using namespace detail;

namespace {

// ---------------------------------------------------------------------------
// Constants.

// The analysis of a regular-expression literal as the value of Regexp.typ
// it is at run time: {num_of_groups; named_groups; callouts; named_callouts}.
term regexp_typ_term(const Regexp::typ& t) {
  // The order of the fields in the block built below must follow the record layout given above,
  // since the running program reads them by position.
  Marshal::heap h;
  auto list = [&h](const auto& xs, auto elem) {
    // Lists are built from the tail, with the integer 0 as the empty list and a tag 0 block of
    // head and tail for each cell. For callouts 3 and 5, l goes from 0 to (5, 0) and then to (3,
    // (5, 0)).
    Marshal::value l = Marshal::of_int(0);
    for (auto it = xs.rbegin(); it != xs.rend(); ++it) l = h.block(0, {elem(*it), l});
    return l;
  };
  auto pair = [&h](const std::pair<std::string, int>& p) { return h.block(0, {h.string(p.first), Marshal::of_int(p.second)}); };
  Marshal::value v = h.block(0, {Marshal::of_int(t.num_of_groups), list(t.named_groups, pair),
                                 list(t.callouts, [](int n) { return Marshal::of_int(n); }),
                                 list(t.named_callouts, pair)});
  return Metacomp::lambda_of_value({}, v);
}

// A constant wrapped in a debugging event does not count, since only the outermost tag is looked
// at.
bool is_constant(term t) { return t->tag == term_tag::Lconst; }

// Holds for an empty list too, so make_block turns a block without fields into a constant.
bool all_constant(std::span<const term> ts) {
  for (term t : ts)
    if (!is_constant(t)) return false;
  return true;
}

// Needs all_constant to hold for ts, because cst is read without looking at the tag.
std::vector<constant> constants_of(std::span<const term> ts) {
  std::vector<constant> r;
  r.reserve(ts.size());
  for (term t : ts) r.push_back(t->cst);
  return r;
}

// The term of a literal. The small integers, which most programs are full
// of, share one term each.
term constant_term(const Asttypes::constant& c) {
  // The range takes in -16 and leaves out 256, so -16 uses slot 0 and 255 uses slot 271. The tag
  // is tested first so that int_val is read only for integers. Slots are filled on first use, and
  // since each is then shared by all occurrences of its number, a pass that altered such a term in
  // place would change them all.
  constexpr int32_t lo = -16, hi = 256;
  if (c.tag != Asttypes::constant::Tag::Const_int || c.int_val < lo || c.int_val >= hi) return Lconst(Const_base(c));
  static term small[hi - lo] = {};
  term& t = small[c.int_val - lo];
  if (!t) t = Lconst(Const_base(c));
  return t;
}

// Returns the literal's text rather than a number, so no digits are lost to a conversion here. Any
// constant other than a float literal is an internal error; callers come here only once they know
// the representation is float.
std::string extract_float(constant c) {
  if (c->tag == const_tag::Const_base && c->base.tag == Asttypes::constant::Tag::Const_float)
    return std::string(c->base.str_val);
  Misc::fatal_error("Translcore.extract_float");
}

// The index is ignored and the iterator advances instead, so this depends on generate calling the
// function once per element, in order.
term_list transl_list(const TT::node_list<const TT::expression*>& l) {
  auto it = l.begin();
  return term_list::generate(l.size(), [&](size_t) { return transl_exp(*it++); });
}

// When every field is constant, the block becomes part of the program's data and nothing is
// allocated when it is evaluated: (1, 2) gives a constant block, while (1, x) gives a Pmakeblock.
// The constant is shared between evaluations, so this is only for immutable blocks.
term make_block(int tag, term_list ts) {
  if (all_constant(ts)) return Lconst(Const_block(tag, constants_of(ts)));
  return Lprim(Pmakeblock(tag, Asttypes::mutable_flag::Immutable), ts);
}

// ---------------------------------------------------------------------------
// Assertions.

term assert_failed(const Location::t& loc) {
  // Raises a block of two fields, the predefined exception and the constant (file, line, column)
  // triple from location_constant.
  return Lprim(P(prim_tag::Praise),
               {Lprim(Pmakeblock(0, Asttypes::mutable_flag::Immutable),
                      {transl_path(Predef::assert_failure_path), Lconst(location_constant(loc))})});
}

term assert_exception(const TT::expression* a, const Location::t& loc) {
  // If the expression returns normally, its value is the result. If it raises, the exception
  // caught is paired with the location and becomes the argument of the predefined exception raised
  // in its place.
  Ident::t* exn = Ident::create_fresh("exn");
  term payload = Lprim(Pmakeblock(0, Asttypes::mutable_flag::Immutable), {Lvar(exn), Lconst(location_constant(loc))});
  return Ltrywith(transl_exp(a), exn,
                  Lprim(P(prim_tag::Praise), {Lprim(Pmakeblock(0, Asttypes::mutable_flag::Immutable),
                                                    {transl_path(Predef::assert_exception_path), payload})}));
}

// ---------------------------------------------------------------------------
// Records and arrays.

term transl_record(const TT::expression* e) {
  const TT::expression_desc& d = e->exp_desc;
  // The layout is read from the first written label, which leads to all labels of its record type,
  // so at least one field must be written.
  if (d.fields.empty()) Misc::fatal_error("Translcore.transl_exp: bad Texp_record");
  const Types::label_description* first = d.fields[0].first;
  const Types::label_array& all = *first->lbl_all;
  const int size = static_cast<int>(all.size());
  const Types::record_representation repres = first->lbl_repres;
  const bool is_float = repres == Types::record_representation::Record_float;
  const TT::expression* init = d.e1;
  // Chooses between building a new block field by field and duplicating the source. With one field
  // written, records of up to 5 fields are rebuilt and one of 6 is copied; with two written, the
  // limit is 7. A record written out in full always passes, since n is at most 3 + 2n, so the
  // copying path below can insist on a source.
  if (size <= 3 + 2 * static_cast<int>(d.fields.size())) {
    // The slots start with a filler term. A source replaces every filler with a read of its own
    // field, and the written fields then overwrite theirs; without a source, the written fields
    // must cover all positions.
    std::vector<term> slots(size, guard_failure());
    Ident::t* init_id = nullptr;
    if (init) {
      // The source gets a name because several slots may read from it, while its expression must
      // run only once.
      init_id = Ident::create_fresh("init");
      for (int i = 0; i < size; ++i)
        slots[i] = Lprim(all[i]->lbl_repres == Types::record_representation::Record_float ? Pfloatfield(i) : Pfield(i),
                         {Lvar(init_id)});
    }
    bool mut = false;
    for (const auto& [lbl, v] : d.fields) {
      // Values are placed by the label's position, so the order in which the program writes the
      // fields does not affect the layout.
      slots[lbl->lbl_pos] = transl_exp(v);
      if (lbl->lbl_mut == Asttypes::mutable_flag::Mutable) mut = true;
    }
    term record;
    // A constant record would be one block shared by all evaluations, so a written mutable field
    // rules it out: an assignment through one copy would show in the others.
    if (!mut && all_constant(slots)) {
      if (is_float) {
        std::vector<std::string> floats;
        for (term t : slots) floats.push_back(extract_float(t->cst));
        record = Lconst(Const_float_array(std::move(floats)));
      } else {
        record = Lconst(Const_block(0, constants_of(slots)));
      }
    } else if (is_float) {
      record = Lprim(Parray(prim_tag::Pmakearray, array_kind::Pfloatarray), std::move(slots));
    } else {
      record = Lprim(Pmakeblock(0, mut ? Asttypes::mutable_flag::Mutable : Asttypes::mutable_flag::Immutable),
                     std::move(slots));
    }
    // The binding stays even if every field has been overwritten, so the source expression is
    // still evaluated, ahead of the new fields.
    if (init) return Llet(let_kind::Strict, init_id, transl_exp(init), record);
    return record;
  }
  // Copy the record and update the written fields in place.
  if (!init) Misc::fatal_error("Translcore.transl_record: a copy without its source");
  // The copy is bound to a fresh name, so the stores below touch only the copy, and field values
  // that read the source still see its old contents.
  Ident::t* copy = Ident::create_fresh("newrecord");
  term body = Lvar(copy);
  // The sequence is wrapped from the last field to the first, so the stores run in the order of
  // d.fields and the copy is the final value. For fields a and c, the body becomes: set a, then
  // set c, then newrecord.
  for (size_t i = d.fields.size(); i-- > 0;) {
    const auto& [lbl, v] = d.fields[i];
    prim upd = lbl->lbl_repres == Types::record_representation::Record_float
                   ? Psetfloatfield(lbl->lbl_pos)
                   : Psetfield(lbl->lbl_pos, Typeopt::may_be_pointer(v));
    body = Lsequence(Lprim(upd, {Lvar(copy), transl_exp(v)}), body);
  }
  return Llet(let_kind::Strict, copy, Lprim(Pduprecord(repres, size), {transl_exp(init)}), body);
}

// The description is static, so the reference handed out stays valid for as long as terms refer to
// it.
const Primitive::description& obj_dup_desc() {
  static const Primitive::description d{"dovo_obj_dup", 1, true, "", false};
  return d;
}

term transl_array(const TT::expression* e) {
  array_kind kind = Typeopt::array_kind_of_expression(e);
  term_list ts = transl_list(e->exp_desc.exprs);
  // An array can be modified, so each evaluation needs a fresh one. For more than four constants
  // of a known kind, a single constant master is duplicated each time: five integers take this
  // path, four are stored one by one. Pgenarray is left out because its representation is not
  // settled at this point.
  if (ts.size() > 4 && kind != array_kind::Pgenarray && all_constant(ts)) {
    constant master;
    if (kind == array_kind::Pfloatarray) {
      std::vector<std::string> floats;
      for (term t : ts) floats.push_back(extract_float(t->cst));
      master = Const_float_array(std::move(floats));
    } else {
      master = Const_block(0, constants_of(ts));
    }
    return Lprim(Pccall(obj_dup_desc()), {Lconst(master)});
  }
  return Lprim(Parray(prim_tag::Pmakearray, kind), ts);
}

// ---------------------------------------------------------------------------
// Application.

// fn applied to args, merged into an application or send that fn already is.
term apply(term fn, term_list args) {
  auto joined = [&](const term_list& before) {
    size_t n = before.size();
    return term_list::generate(n + args.size(), [&](size_t i) { return i < n ? before[i] : args[i - n]; });
  };
  // A send is recognised even inside an event, and that event is dropped when arguments are added,
  // while an application is merged only when it is bare. Thus a send without arguments, applied to
  // x, becomes a send with x, and f a applied to b becomes a single application of f to a and b.
  term f = fn->tag == term_tag::Levent ? fn->e1 : fn;
  if (f->tag == term_tag::Lsend) return Lsend(f->mkind, f->e1, f->e2, joined(f->args));
  if (fn->tag == term_tag::Lapply) return Lapply(fn->e1, joined(fn->args));
  return Lapply(fn, args);
}

// An argument already translated but not yet applied. Its kind matters when an absent argument
// follows, as build_apply then decides whether to apply what it holds.
struct pending {
  term t;
  TT::optional kind;
};

term_list terms_of(const std::vector<pending>& ps) {
  return term_list::generate(ps.size(), [&](size_t i) { return ps[i].t; });
}

// The scan of transl_apply from argument i on, with the pending arguments.
term build_apply(term fn, std::vector<pending> acc, const std::vector<std::pair<term, TT::optional>>& args, size_t i) {
  for (; i < args.size(); ++i) {
    if (args[i].first) {
      acc.push_back({args[i].first, args[i].second});
      continue;
    }
    // An absent argument: the result is a function of it.
    bool all_optional = true;
    // Pending arguments are applied at once if any of them is not optional; otherwise they stay
    // pending and are carried into the function's body. An empty list counts as all optional.
    for (const pending& p : acc)
      if (p.kind != TT::optional::Optional) all_optional = false;
    if (!all_optional) {
      fn = apply(fn, terms_of(acc));
      acc.clear();
    }
    std::vector<std::pair<Ident::t*, term>> defs;
    // Binds a term outside the function being built, so its effects happen once, when the partial
    // application is evaluated, and not at each later call. Variables and constants need no
    // binding. Take f with its first argument absent and g y as its second: the result is let arg
    // = g y in fun param -> f param arg.
    auto protect = [&](const char* name, term t) -> term {
      if (t->tag == term_tag::Lvar || t->tag == term_tag::Lconst) return t;
      Ident::t* id = Ident::create_fresh(name);
      defs.emplace_back(id, t);
      return Lvar(id);
    };
    fn = protect("func", fn);
    std::vector<std::pair<term, TT::optional>> rest;
    // A later absent argument stays null, which the recursive call takes as its sign to build a
    // further function.
    for (size_t j = i + 1; j < args.size(); ++j)
      rest.emplace_back(args[j].first ? protect("arg", args[j].first) : nullptr, args[j].second);
    Ident::t* param = Ident::create_fresh("param");
    std::vector<pending> acc2;
    acc2.push_back({Lvar(param), args[i].second});
    acc2.insert(acc2.end(), acc.begin(), acc.end());
    term body = build_apply(fn, std::move(acc2), rest, 0);
    term inner = body->tag == term_tag::Levent ? body->e1 : body;
    term result;
    if (inner->tag == term_tag::Lfunction && inner->fkind == function_kind::Curried) {
      std::vector<Ident::t*> ps{param};
      ps.insert(ps.end(), inner->params.begin(), inner->params.end());
      result = Lfunction(function_kind::Curried, std::move(ps), inner->e1);
    } else {
      result = Lfunction(function_kind::Curried, {param}, body);
    }
    // Wrapping from the last definition to the first leaves the function's binding outermost, so
    // it is evaluated first and the arguments follow in order.
    for (size_t k = defs.size(); k-- > 0;) result = Llet(let_kind::Strict, defs[k].first, defs[k].second, result);
    return result;
  }
  if (acc.empty()) return fn;
  return apply(fn, terms_of(acc));
}

// For a primitive listed here, transl_application records an event after the result even if no
// arguments are left over. The remaining ones get an event only when their result is applied
// further.
bool may_raise_from_c(prim p) {
  switch (p->tag) {
    case prim_tag::Pccall:
    case prim_tag::Pstringrefs:
    case prim_tag::Pstringsets:
    case prim_tag::Parrayrefs:
    case prim_tag::Parraysets:
    case prim_tag::Pbigarrayref:
    case prim_tag::Pbigarrayset:
    case prim_tag::Pduprecord:
      return true;
    default:
      return false;
  }
}

term transl_application(const TT::expression* e) {
  const TT::expression* f = e->exp_desc.e1;
  const TT::arg_list& args = e->exp_desc.args;
  if (f->exp_desc.tag == expression_tag::Texp_ident &&
      f->exp_desc.val->val_kind->tag == Types::value_kind_tag::Val_prim) {
    const Primitive::description& p = *f->exp_desc.val->val_kind->prim;
    bool all_present = true;
    for (const auto& a : args)
      if (!a.first) all_present = false;
    // The primitive is used directly only when enough arguments are present. With arity 2 and
    // three arguments, the first two go to the primitive and the third is applied to its result.
    // With fewer, or with one absent, the general path at the end takes the primitive as a
    // function value.
    if (all_present && static_cast<int>(args.size()) >= p.prim_arity) {
      std::vector<const TT::expression*> first;
      first.reserve(p.prim_arity);
      for (int i = 0; i < p.prim_arity; ++i) first.push_back(args[i].first);
      TT::arg_list rest;
      for (size_t i = p.prim_arity; i < args.size(); ++i) rest.push_back(args[i]);
      term_list argl = term_list::generate(first.size(), [&](size_t i) { return transl_exp(first[i]); });
      auto wrap = [&](term t) { return event_after(e, rest.empty() ? t : transl_apply(t, rest)); };
      // Differs from wrap only when no arguments are left over: the term then goes without an
      // event.
      auto wrap0 = [&](term t) { return rest.empty() ? t : wrap(t); };
      const std::string& name = p.prim_name;
      // The primitive takes the object first and the method second, while Lsend takes the method
      // first, hence the swapped indices. Outside native code a cached send becomes an ordinary
      // public one, and its cache and position arguments are left out.
      if (name == "%send" || name == "%sendself" || (name == "%sendcache" && !Clflags::native_code)) {
        meth_kind k = name == "%sendself" ? meth_kind::Self : meth_kind::Public;
        return wrap(Lsend(k, argl[1], argl[0], {}));
      }
      if (name == "%sendcache") {
        if (argl.size() != 4) Misc::fatal_error("Translcore: %sendcache needs four arguments");
        return wrap(Lsend(meth_kind::Cached, argl[1], argl[0], {argl[2], argl[3]}));
      }
      prim pr = transl_prim(p, first);
      // A raise does not return, so an event after it would never be reached. The event goes after
      // its argument instead, where the exception value is available.
      if (pr->tag == prim_tag::Praise && argl.size() == 1)
        return wrap0(Lprim(pr, {event_after(first[0], argl[0])}));
      term t = Lprim(pr, argl);
      return may_raise_from_c(pr) ? wrap(t) : wrap0(t);
    }
  }
  return event_after(e, transl_apply(transl_exp(f), args));
}

// ---------------------------------------------------------------------------
// Identifiers.

namespace {

// Constrained and overloaded values take their type flows as arguments.
bool is_generic_value_type(Types::type_expr* t) {
  Types::desc_tag tag = Btype::representative(t)->desc->tag();
  return tag == Types::desc_tag::Tkonst || tag == Types::desc_tag::Toverload;
}

}  // namespace

// Translates an identifier used as a value. Send primitives are expanded into functions here,
// because Lsend is a form of its own and has no value to pass around; other primitives go through
// transl_external.
term transl_ident(const TT::expression* e) {
  const Types::value_description* vd = e->exp_desc.val;
  const Types::value_kind& k = *vd->val_kind;
  switch (k.tag) {
    case Types::value_kind_tag::Val_prim: {
      const std::string& name = k.prim->prim_name;
      if (name == "%send" || name == "%sendself") {
        Ident::t* obj = Ident::create_fresh("obj");
        Ident::t* meth = Ident::create_fresh("meth");
        meth_kind mk = name == "%send" ? meth_kind::Public : meth_kind::Self;
        return Lfunction(function_kind::Curried, {obj, meth}, Lsend(mk, Lvar(meth), Lvar(obj), {}));
      }
      if (name == "%sendcache") {
        Ident::t* obj = Ident::create_fresh("obj");
        Ident::t* meth = Ident::create_fresh("meth");
        Ident::t* cache = Ident::create_fresh("cache");
        Ident::t* pos = Ident::create_fresh("pos");
        return Lfunction(function_kind::Curried, {obj, meth, cache, pos},
                         Lsend(meth_kind::Cached, Lvar(meth), Lvar(obj), {Lvar(cache), Lvar(pos)}));
      }
      return transl_external(*k.prim);
    }
    case Types::value_kind_tag::Val_reg:
    case Types::value_kind_tag::Val_self:
      // Such a value is a function of type flows, so a plain reference would yield that function
      // and not the value the expression needs. The flows come from the type instance recorded on
      // this expression.
      if (is_generic_value_type(vd->val_type))
        return transl_flow_application(e->exp_env, transl_path(e->exp_desc.path), vd->val_type, *e->exp_desc.info);
      return transl_path(e->exp_desc.path);
    case Types::value_kind_tag::Val_anc:
      throw Error(e->exp_loc, error::Free_super_var);
    case Types::value_kind_tag::Val_ivar:
    case Types::value_kind_tag::Val_unbound:
      break;
  }
  Misc::fatal_error("Translcore.transl_exp: bad Texp_ident");
}

// An object is accessed as an array, with the variable's path giving the index. The store is
// unchecked, and its integer kind is used only if the new value cannot be a pointer.
term transl_setinstvar(term self, const Path::t* var, const TT::expression* v) {
  array_kind k = Typeopt::may_be_pointer(v) ? array_kind::Paddrarray : array_kind::Pintarray;
  return Lprim(Parray(prim_tag::Parraysetu, k), {self, transl_path(var), transl_exp(v)});
}

// Recursive calls go through transl_exp and not directly here, so that nested functions and loops
// get their own object cache scope.
term transl_exp_desc(const TT::expression* e) {
  const TT::expression_desc& d = e->exp_desc;
  switch (d.tag) {
    case expression_tag::Texp_ident:
      return transl_ident(e);
    case expression_tag::Texp_constant:
      return constant_term(*d.constant);
    case expression_tag::Texp_let:
      return transl_let_bindings(d.rec, d.cases, event_before(d.e1, transl_exp(d.e1)));
    case expression_tag::Texp_function: {
      Location::t loc = e->exp_loc;
      auto translate = [&](int* repr) {
        return transl_function(loc, Clflags::native_code, repr, d.part, push_defaults(loc, {}, d.cases, d.part));
      };
      if (!Clflags::debug) {
        function_result r = translate(nullptr);
        return Lfunction(r.kind, std::move(r.params), r.body);
      }
      // This cell is shared by transl_function and the event below. It comes from the arena
      // because the event keeps the pointer after this call has returned.
      int* repr = Arena::make<int>(0);
      function_result r = translate(repr);
      term body = Levent(r.body, lambda_event{e->exp_loc, lambda_event_kind::Lev_function, nullptr, repr,
                                              Env::environment_summary(e->exp_env)});
      return Lfunction(r.kind, std::move(r.params), body);
    }
    case expression_tag::Texp_apply:
      return transl_application(e);
    case expression_tag::Texp_match: {
      cases cs;
      cs.reserve(d.cases.size());
      for (const auto& [p, b] : d.cases) cs.emplace_back(p, transl_body(b));
      // A tuple written directly as the matched expression is passed on as its components, so
      // matching (a, b) need not build the pair first.
      if (d.e1->exp_desc.tag == expression_tag::Texp_tuple)
        return match_tuple(e->exp_loc, transl_list(d.e1->exp_desc.exprs), cs, d.part);
      return match_function(e->exp_loc, nullptr, transl_exp(d.e1), cs, d.part);
    }
    case expression_tag::Texp_try: {
      Ident::t* id = param_ident_of_patterns("exn", d.cases);
      cases cs;
      cs.reserve(d.cases.size());
      for (const auto& [p, b] : d.cases) cs.emplace_back(p, transl_body(b));
      return Ltrywith(transl_exp(d.e1), id, match_handlers(Lvar(id), cs));
    }
    case expression_tag::Texp_tuple:
      return make_block(0, transl_list(d.exprs));
    case expression_tag::Texp_construct: {
      const Types::constructor_tag& tag = d.cstr->cstr_tag;
      switch (tag.kind) {
        case Types::constructor_tag_kind::Cstr_constant:
          return Lconst(Const_pointer(tag.n));
        case Types::constructor_tag_kind::Cstr_block:
          return make_block(tag.n, transl_list(d.exprs));
        case Types::constructor_tag_kind::Cstr_exception: {
          // The exception itself is the first field, followed by its arguments. It is reached
          // through a path, so unlike an ordinary constructor this block is not turned into a
          // constant.
          std::vector<term> ts{transl_path(tag.path)};
          for (const TT::expression* a : d.exprs) ts.push_back(transl_exp(a));
          return Lprim(Pmakeblock(0, Asttypes::mutable_flag::Immutable), std::move(ts));
        }
      }
      break;
    }
    case expression_tag::Texp_variant: {
      // The tag is computed from the label alone. Without an argument the variant is that number;
      // with one it is a pair of the number and the argument, which is constant when the argument
      // is.
      int tag = Btype::variant_tag_hash(*d.label);
      if (!d.e1) return Lconst(Const_pointer(tag));
      term a = transl_exp(d.e1);
      if (is_constant(a)) return Lconst(Const_block(0, {Const_int(tag), a->cst}));
      return Lprim(Pmakeblock(0, Asttypes::mutable_flag::Immutable), {Lconst(Const_int(tag)), a});
    }
    case expression_tag::Texp_record:
      return transl_record(e);
    case expression_tag::Texp_field: {
      int pos = d.lbl->lbl_pos;
      prim p = d.lbl->lbl_repres == Types::record_representation::Record_float ? Pfloatfield(pos) : Pfield(pos);
      return Lprim(p, {transl_exp(d.e1)});
    }
    case expression_tag::Texp_setfield: {
      int pos = d.lbl->lbl_pos;
      prim p = d.lbl->lbl_repres == Types::record_representation::Record_float
                   ? Psetfloatfield(pos)
                   : Psetfield(pos, Typeopt::may_be_pointer(d.e2));
      return Lprim(p, {transl_exp(d.e1), transl_exp(d.e2)});
    }
    case expression_tag::Texp_array:
      return transl_array(e);
    case expression_tag::Texp_ifthenelse:
      // A missing else branch yields unit.
      return Lifthenelse(transl_exp(d.e1), event_before(d.e2, transl_exp(d.e2)),
                         d.e3 ? event_before(d.e3, transl_exp(d.e3)) : unit_term());
    case expression_tag::Texp_sequence:
      return Lsequence(transl_exp(d.e1), event_before(d.e2, transl_exp(d.e2)));
    case expression_tag::Texp_while:
      return Lwhile(transl_exp(d.e1), event_before(d.e2, transl_exp(d.e2)));
    case expression_tag::Texp_for:
      return Lfor(d.id, transl_exp(d.e1), transl_exp(d.e2), d.dir, event_before(d.e3, transl_exp(d.e3)));
    case expression_tag::Texp_when:
      return event_before(d.e1, Lifthenelse(transl_exp(d.e1), event_before(d.e2, transl_exp(d.e2)), guard_failure()));
    case expression_tag::Texp_send: {
      term obj = transl_exp(d.e1);
      const TT::meth& m = d.rare->method;
      term t;
      // A method resolved to an identifier already has its label in a variable. Otherwise the
      // label is obtained by name, and a non-empty cache selects the cached form of send.
      if (m.tag == TT::meth_tag::Tmeth_val) {
        t = Lsend(meth_kind::Self, Lvar(m.id), obj, {});
      } else {
        auto [label, cache] = Translobj::method_label_term(obj, m.name);
        t = cache.empty() ? Lsend(meth_kind::Public, label, obj, {})
                          : Lsend(meth_kind::Cached, label, obj, std::move(cache));
      }
      return event_after(e, t);
    }
    case expression_tag::Texp_new:
      // Field 0 of a class value is the object constructor, which is called with unit.
      return Lapply(Lprim(Pfield(0), {transl_path(d.path)}), {unit_term()});
    case expression_tag::Texp_instvar:
      return Lprim(Parray(prim_tag::Parrayrefu, array_kind::Paddrarray),
                   {transl_path(d.path), transl_path(d.rare->path2)});
    case expression_tag::Texp_setinstvar:
      return transl_setinstvar(transl_path(d.path), d.rare->path2, d.e1);
    case expression_tag::Texp_override: {
      // The new values are computed in terms of the original object, since the stores go to the
      // copy only. As in transl_record, wrapping backwards keeps the updates in order and leaves
      // the copy as the result.
      Ident::t* copy = Ident::create_fresh("copy");
      term body = Lvar(copy);
      const auto& ups = d.rare->overrides;
      for (size_t i = ups.size(); i-- > 0;)
        body = Lsequence(transl_setinstvar(Lvar(copy), ups[i].first, ups[i].second), body);
      return Llet(let_kind::Strict, copy, Lapply(Translobj::object_library_function("copy"), {transl_path(d.path)}),
                  body);
    }
    case expression_tag::Texp_letmodule:
      return Llet(let_kind::Strict, d.id, transl_module(TT::Tcoerce_none(), nullptr, d.mod), transl_exp(d.e1));
    case expression_tag::Texp_assert:
      // With assertions off, the condition is not translated at all, so any effects it has
      // disappear too. Texp_assertfalse below ignores the flag and still raises.
      if (Clflags::noassert) return unit_term();
      return Lifthenelse(transl_exp(d.e1), unit_term(), assert_failed(e->exp_loc));
    case expression_tag::Texp_assertfalse:
      return assert_failed(e->exp_loc);
    case expression_tag::Texp_assertexception:
      // Here the expression's value is the result, so it is kept when assertions are off and only
      // the handler around it goes.
      if (Clflags::noassert) return transl_exp(d.e1);
      return assert_exception(d.e1, e->exp_loc);
    case expression_tag::Texp_lazy: {
      // The body is delayed by placing it in a function whose parameter it does not use;
      // evaluating this expression only builds the block.
      Ident::t* param = Ident::create_fresh("param");
      return Lprim(Pmakeblock(246, Asttypes::mutable_flag::Immutable),
                   {Lfunction(function_kind::Curried, {param}, transl_exp(d.e1))});
    }
    case expression_tag::Texp_generic:
      // Only as the right-hand side of a binding, which wrap_type_flows
      // translates case by case.
      Misc::fatal_error("Translcore.transl_exp: a generic value outside a binding");
    case expression_tag::Texp_typedecl:
      // Looked up where the expression was typed: a type of the program's
      // own is found there as well as a predefined one.
      return Transltype::rtype_term_of_typedecl(e->exp_env, d.path);
    case expression_tag::Texp_object: {
      // This class expression lives on the stack and ends with the case, so transl_object_class
      // must not leave its address in the term it returns.
      TT::class_expr cl{};
      cl.cl_desc.tag = TT::class_expr_tag::Tclass_structure;
      cl.cl_desc.str = d.rare->obj;
      cl.cl_loc = e->exp_loc;
      cl.cl_type = nullptr;
      cl.cl_env = e->exp_env;
      return Translclass::transl_object_class(Ident::create_fresh("object"), d.rare->names, &cl);
    }
    case expression_tag::Texp_rtype:
      try {
        return rtype_terms_of_types(e->exp_env, {d.type}).front();
      } catch (const Typertype::Error& err) {
        // Only the unsupported case is turned into this module's error, which adds the
        // expression's location. Other typing errors pass through unchanged.
        if (err.err.tag != Typertype::error_tag::Unsupported) throw;
        throw Error(e->exp_loc, error::Unsupported_type_constructor);
      }
    case expression_tag::Texp_regexp:
      // The record of Regexp.t: the text, the analysis, the result builder.
      return Lprim(Pmakeblock(0, Asttypes::mutable_flag::Immutable),
                   {Lconst(Const_base(Asttypes::constant::of_string(Asttypes::interned(d.rare->text)))),
                    regexp_typ_term(*d.rare->rtyp), transl_exp(d.e1)});
  }
  Misc::fatal_error("Translcore.transl_exp");
}

}  // namespace

term transl_exp(const TT::expression* e) {
  // These are the forms whose bodies can run repeatedly. Their translation runs inside the
  // callback, so the method labels requested below them are asked for while that cache scope is
  // open.
  switch (e->exp_desc.tag) {
    case expression_tag::Texp_function:
    case expression_tag::Texp_while:
    case expression_tag::Texp_for:
      return Translobj::with_object_cache(e->exp_env, true, [e] { return transl_exp_desc(e); });
    default:
      return transl_exp_desc(e);
  }
}

term transl_apply(term fn, const TT::arg_list& args) {
  bool all_present = true;
  for (const auto& a : args)
    if (!a.first) all_present = false;
  if (all_present) {
    // Nearly every application: no argument makes the result a function.
    if (args.empty()) return fn;
    auto it = args.begin();
    return apply(fn, term_list::generate(args.size(), [&](size_t) { return transl_exp((it++)->first); }));
  }
  // Arguments that are present are translated in order before any function is built, and an absent
  // one is passed on as a null term with its kind.
  std::vector<std::pair<term, TT::optional>> targs;
  targs.reserve(args.size());
  for (const auto& [a, k] : args) targs.emplace_back(a ? transl_exp(a) : nullptr, k);
  return build_apply(fn, {}, targs, 0);
}

// The block is made by a primitive although its only field is constant, so each evaluation of the
// definition creates its own block. The name it carries is the full path if one is given, and
// otherwise the bare identifier.
term transl_exception_def(Ident::t* id, const Path::t* path) {
  std::string name = path ? Path::to_string(path) : Ident::get_name(id);
  return Lprim(Pmakeblock(0, Asttypes::mutable_flag::Immutable),
               {Lconst(Const_base(Asttypes::constant::of_string(Asttypes::interned(name))))});
}

constant location_constant(const Location::t& loc) {
  const Lexing::position& s = loc.loc_start;
  std::string file = s.pos_fname.str();
  // A position without a file name falls back to the current input's name. The column is the
  // offset from the start of the line, counted from 0: a position at 120 on a line beginning at
  // 100 gives 20.
  if (file.empty()) file = Location::input_name;
  return Const_block(0, {Const_base(Asttypes::constant::of_string(Asttypes::interned(file))), Const_int(s.pos_lnum),
                         Const_int(s.pos_cnum - s.pos_bol)});
}

}  // namespace Translcore
