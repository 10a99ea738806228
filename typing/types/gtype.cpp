// The constraint-set solver and overloaded types.
//
// How it works. A goal "t1 is an instance of t2" is first looked up among
// the goals in progress (same t2 by the edition's order of types, same t1
// by equality): found, it answers Floop with that goal's cell, which
// receives the goal's flow when it completes, so recursive generic values
// terminate. Otherwise, under a snapshot of the undo log: a constrained t2
// is instantiated and its body unified with t1, then its own set is
// resolved with the goal in progress; an overloaded t2 tries its cases in
// order; any other t2 is instantiated and unified. A failure rolls the log
// back and raises Not_instance with this goal's pair, so the caller sees
// the outermost goal that failed.
//
// Anti-unification walks two types in parallel, keeping the common
// structure and putting one variable for each distinct pair of differing
// subterms (a memo up to equality).
#include "typing/types/gtype.h"

#include <cstdio>
#include <unordered_map>

#include "parsing/longident.h"
#include "typing/types/btype.h"
#include "typing/types/ctype.h"
#include "typing/env/env.h"
#include "typing/types/etype.h"
#include "typing/types/gdebug.h"
#include "typing/print/printtyp.h"
#include "utils/format.h"
#include "utils/misc.h"

namespace Gtype {

// Read by each trace helper before it prints. init sets it from the environment, so until init has
// run resolution is silent.
bool resolution_trace = false;

namespace {

using Format::formatter;
using Typedtree::flow_tag;

// Identifiers of type variables by node. Nodes live as long as the
// compilation, so a plain table keeps nothing alive that would otherwise go.
std::unordered_map<const type_expr*, Ident::t*>& variable_idents() {
  static std::unordered_map<const type_expr*, Ident::t*> table(127);
  return table;
}

const flow* make_flow(flow f) { return Arena::make<flow>(std::move(f)); }
flow flow_of(flow_tag tag) {
  flow f;
  f.tag = tag;
  return f;
}
// The four builders below make one kind of flow each and fill only the fields that kind uses: type
// for Ftype, record for Fkonst, index and sub for Foverload. A Floop is built in
// is_instance_cached, the one place that has the cell to point at.
const flow* type_flow(type_expr* t) {
  flow f = flow_of(flow_tag::Ftype);
  f.type = t;
  return make_flow(std::move(f));
}
const flow* empty_konst() { return make_flow(flow_of(flow_tag::Fkonst)); }
const flow* konst_flow(flow_record r) {
  flow f = flow_of(flow_tag::Fkonst);
  f.record = std::move(r);
  return make_flow(std::move(f));
}
const flow* overload_flow(int i, const flow* sub) {
  flow f = flow_of(flow_tag::Foverload);
  f.index = i;
  f.sub = sub;
  return make_flow(std::move(f));
}
// A cell is a pointer of its own in the arena, so that a loop can refer to a flow that does not
// exist yet. It holds an empty Fkonst until its goal succeeds and overwrites it.
const flow** new_cell() { return Arena::make<const flow*>(empty_konst()); }

formatter& err() { return Format::err_formatter(); }

// Leaves two boxes open, which trace_end or trace_error closes. A call must therefore be followed
// by traced, or the formatter's boxes no longer balance.
void trace_goal(const char* what, type_expr* t1, type_expr* t2) {
  if (!resolution_trace) return;
  Format::fprintf(err(), "@[{{ @[<2>%s:@ @[<2>%a@ ?<?@ %a@]@ ", what, Printtyp::print_type_scheme,
                  t1, Printtyp::print_type_scheme, t2);
}
void trace_end() {
  if (resolution_trace) Format::fprintf(err(), "@]}}@]@,");
}
void trace_error() {
  if (resolution_trace) Format::fprintf(err(), "@]ERROR }}@]@,");
}

// Runs body; the trace is closed after a result and before an exception.
template <class F>
auto traced(F&& body) {
  // The body must return a value, as it is held in r while the trace is closed. The exception is
  // rethrown unchanged, so tracing does not alter which handler sees a failure.
  try {
    auto r = body();
    trace_end();
    return r;
  } catch (...) {
    trace_error();
    throw;
  }
}

// Walks from the innermost goal outwards and returns the first match, or nullptr when the chain is
// exhausted. The caller passes t2 as a representative, the form in which is_instance_cached hands
// goals on.
const pending_goal* find_pending(pending p, Env::env env, type_expr* t1, type_expr* t2) {
  for (; p != nullptr; p = p->next)
    if (Etype::compare_types(t2, p->t2) == 0 && Ctype::types_equal(env, false, {t1}, {p->t1}))
      return p;
  return nullptr;
}

// The first case that succeeds wins, so the order of the cases is their priority and the position
// found becomes the flow's index. With cases int and 'a list, a t1 of bool list fails on case 0
// and gives index 1.
std::pair<pending, const flow*> try_overload_cases(pending p, Env::env env, type_expr* t1,
                                                   type_expr* t2) {
  const type_list& cases = t2->desc->over()->over_cases;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const flow** c = new_cell();
    // The whole overloaded goal, not the single case, is put in progress: a constraint inside the
    // case that asks for the same overloaded type at the same t1 then loops back to this cell.
    pending p1 = Arena::make<pending_goal>(pending_goal{t1, t2, c, p});
    try {
      // A failed case leaves no unification behind, because is_instance_cached rolls its own
      // snapshot back before it throws. The next case starts from the types as they were.
      auto [q, f] = is_instance_cached(p1, env, t1, cases[i]);
      *c = overload_flow(static_cast<int>(i), f);
      return {q, *c};
    } catch (const Ctype::Unify&) {
    } catch (const Not_instance&) {
    }
  }
  // No case matched, or there were none. The enclosing is_instance_cached turns this into a
  // Not_instance that names the overloaded type rather than its last case.
  throw Ctype::Unify();
}

// Signals failure by Unify or Not_instance and undoes nothing itself, so it relies on the snapshot
// its caller holds. t2 must be a representative, since the switch reads its tag directly.
std::pair<pending, const flow*> solve_goal(pending p, Env::env env, type_expr* t1,
                                           type_expr* t2) {
  switch (t2->desc->tag()) {
    case desc_tag::Tkonst: return resolve_constrained_goal(p, env, t1, t2);
    case desc_tag::Toverload: return try_overload_cases(p, env, t1, t2);
    default:
      // A plain type has no constraints, so a successful unification is the whole proof and the
      // flow is an empty record.
      Ctype::unify_types_fresh(env, t1, Ctype::instantiate(t2));
      return {p, empty_konst()};
  }
}

void print_scheme(formatter& ppf, type_expr* t) { Printtyp::print_type_scheme(ppf, t); }

void print_set_element(formatter& ppf, const konst_elem& e) {
  // An element without kdepend only asks for its type at run time, hence the RT mark; the other
  // form is a goal still to be solved.
  if (e.kdepend == nullptr) {
    Format::fprintf(ppf, "@[%a (RT)@]", Gdebug::print_type, e.ktype);
    return;
  }
  Format::fprintf(ppf, "@[%a <?< %a@]", Gdebug::print_type, e.ktype, Gdebug::print_type,
                  e.kdepend);
}

void print_element(formatter& ppf, const konst_elem& e) {
  if (e.kdepend == nullptr) {
    print_scheme(ppf, e.ktype);
    return;
  }
  Format::fprintf(ppf, "@[<2>%a <@ %a@]", print_scheme, e.ktype, print_scheme, e.kdepend);
}

// ---------------------------------------------------------------- anti-unification

struct anti_unifier {
  Env::env env;
  // Pairs already met, each with its variable. It lives as long as one anti_unify call, so sharing
  // is found within one pair of types and not across calls.
  std::vector<std::pair<std::pair<type_expr*, type_expr*>, type_expr*>> memo;

  // Indexes b by a's length, so both lists must be equally long. au checks this for tuples; for
  // constructors it rests on both sides having the same path.
  type_list pairwise(const type_list& a, const type_list& b) {
    type_list r;
    r.reserve(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) r.push_back(au(a[i], b[i]));
    return r;
  }

  type_expr* fresh_variable(type_expr* t1, type_expr* t2) {
    type_expr* v = Btype::new_generic_var();
    memo.push_back({{t1, t2}, v});
    return v;
  }

  // Forms that au must not meet once representatives are taken: a remaining link, an overloaded
  // type, or a constrained type whose set is empty.
  static bool is_internal(type_expr* t) {
    desc_tag k = t->desc->tag();
    return k == desc_tag::Tlink || k == desc_tag::Toverload ||
           (k == desc_tag::Tkonst && t->desc->konst()->empty());
  }

  // For int -> int and bool -> bool, the results differ and get a variable v; the arguments are
  // the same pair, so the memo returns v again and the answer is v -> v. For int -> bool and bool
  // -> int the pairs (bool, int) and (int, bool) are distinct, which gives two variables.
  type_expr* au(type_expr* t1, type_expr* t2) {
    if (t1 == t2) return t1;
    t1 = Btype::representative(t1);
    t2 = Btype::representative(t2);
    if (t1 == t2) return t1;
    // Both sides are compared together, in order, because a variable stands for a pair: (int,
    // bool) must not share one with (bool, int).
    for (auto& [pr, v] : memo)
      if (Ctype::types_equal(env, false, {t1, t2}, {pr.first, pr.second})) return v;
    const type_desc *d1 = t1->desc, *d2 = t2->desc;
    if (is_internal(t1) || is_internal(t2)) throw Assert_failure("typing/gtype", 0, 0);
    // A constrained type takes part through its body alone; its constraints do not reach the
    // result. The side is stripped before the tags are compared, so it can still match an
    // unconstrained type.
    if (d1->tag() == desc_tag::Tkonst) return au(d1->t1(), t2);
    if (d2->tag() == desc_tag::Tkonst) return au(t1, d2->t1());
    if (d1->tag() != d2->tag()) return fresh_variable(t1, t2);
    switch (d1->tag()) {
      case desc_tag::Tarrow: {
        // Leaving the switch by break, here for different labels and below for different lengths
        // or paths, makes the whole subterm one variable. Kinds of type with no case of their own
        // end there too, even when both tags agree.
        if (d1->name() != d2->name()) break;
        type_expr* res = au(d1->t2(), d2->t2());
        type_expr* arg = au(d1->t1(), d2->t1());
        return Ctype::new_type(Tarrow(d1->name(), arg, res, d1->commu()));
      }
      case desc_tag::Ttuple:
        if (d1->args().size() != d2->args().size()) break;
        return Ctype::new_type(Ttuple(pairwise(d1->args(), d2->args())));
      case desc_tag::Tconstr:
        if (!Path::equal(d1->path(), d2->path())) break;
        return Ctype::new_type(Tconstr(d1->path(), pairwise(d1->args(), d2->args()), new_memo_cell()));
      default: break;
    }
    return fresh_variable(t1, t2);
  }
};

}  // namespace

void init() { resolution_trace = Gdebug::env_var_exists("WENDLE_RESOLUTION"); }

// On success the unifications stay in force, so t1 may be more defined afterwards. The lookup
// comes first: without it, a constraint that leads back to its own goal would recurse without end.
std::pair<pending, const flow*> is_instance_cached(pending p, Env::env env, type_expr* t1,
                                                   type_expr* t2) {
  trace_goal("is_instance", t1, t2);
  return traced([&]() -> std::pair<pending, const flow*> {
    type_expr* t2r = Btype::representative(t2);
    if (const pending_goal* found = find_pending(p, env, t1, t2r)) {
      if (resolution_trace) Format::fprintf(err(), "Cache found");
      flow f = flow_of(flow_tag::Floop);
      // The loop keeps the cell's address and not its content, since the goal found is still
      // running and its cell still holds the empty placeholder. Read through it only after
      // resolution has finished.
      f.loop = found->cell;
      return {p, make_flow(std::move(f))};
    }
    Btype::snapshot snap = Btype::take_snapshot();
    try {
      return solve_goal(p, env, t1, t2r);
    } catch (const Ctype::Unify&) {
    } catch (const Not_instance&) {
    }
    // Must come before the throw, as callers such as try_overload_cases go on with the same types.
    // The new exception replaces the inner one, so its pair is this goal's.
    Btype::backtrack(snap);
    throw Not_instance(t1, t2r);
  });
}

// Take t2 as 'a list under the constraint that 'a is an instance of an overloaded type, and t1 as
// int list. Unifying the bodies makes 'a int, the set then asks whether int is an instance of the
// overloaded type, and that answer becomes the one entry of the record.
std::pair<pending, const flow*> resolve_constrained_goal(pending p, Env::env env, type_expr* t1,
                                                         type_expr* t2) {
  trace_goal("resolve_tkonst", t1, t2);
  return traced([&]() -> std::pair<pending, const flow*> {
    type_expr* d = Ctype::duplicate_type_with_levels(t2);
    if (resolution_trace)
      Format::fprintf(err(), "@[<2>before =>@ @[%a@ // @[%a@]@]@]@ ", Printtyp::print_type, t1,
                      print_scheme, d);
    type_expr* i = Btype::representative(Ctype::instantiate(d));
    if (i->desc->tag() != desc_tag::Tkonst) throw Assert_failure("typing/gtype", 0, 0);
    if (resolution_trace)
      Format::fprintf(err(), "@[<2>instance =>@ @[%a@ // @[%a@]@]@]@ ", Printtyp::print_type, t1,
                      print_scheme, i);
    type_expr* body = i->desc->t1();
    // The body is unified before the set is resolved, so that variables the elements share with it
    // are already determined by t1. The other way round, an overloaded constraint would be tried
    // on a bare variable and could settle on the wrong case.
    Ctype::unify_types_fresh(env, t1, body);
    if (resolution_trace)
      Format::fprintf(err(), "@[<2>UNIFICATION =>@ @[%a@ // @[%a@]@]@]@ ", Printtyp::print_type,
                      body, print_scheme, i);
    const flow** c = new_cell();
    // The goal is recorded with d, the scheme before instantiation, and not with i, whose
    // variables have just been bound by t1. A recursive use is looked up by its scheme, so only d
    // can match it.
    pending p1 = Arena::make<pending_goal>(pending_goal{t1, d, c, p});
    auto [q, r] = resolve_constraint_set(p1, env, *i->desc->konst());
    *c = konst_flow(r);
    return {q, *c};
  });
}

std::pair<pending, flow_record> resolve_constraint_set(pending p, Env::env env,
                                                       const konstraint& k) {
  // Decided once, so that the opening text and both closing texts agree. Empty sets print nothing.
  bool traced_set = resolution_trace && !k.empty();
  if (traced_set) {
    auto elems = [&](formatter& f) {
      Gdebug::print_list(print_set_element, [](formatter& g) { Format::fprintf(g, "@ &&@ "); }, f,
                         k);
    };
    Format::fprintf(err(), "@[{{ @[Resolve konstraint set:@ @[<2>{{@ %t@ @]}}@ ", elems);
  }
  try {
    flow_record r(k.size());
    // Elements are resolved from last to first, but each flow is stored at its element's own
    // position: a set of three is solved as 2, 1, 0 and the record still reads 0, 1, 2. The order
    // matters, because unifications made for one element are seen by those solved after it.
    for (std::size_t n = k.size(); n-- > 0;) {
      const konst_elem& e = k[n];
      const flow* f = e.kdepend == nullptr ? type_flow(e.ktype)
                                           : is_instance_cached(p, env, e.ktype, e.kdepend).second;
      r[n] = {e, f};
    }
    if (traced_set) Format::fprintf(err(), "@]}}@]");
    return {p, std::move(r)};
  } catch (...) {
    if (traced_set) Format::fprintf(err(), "@] ERROR }}@]");
    throw;
  }
}

// Entry point with no goal in progress. Throws Not_instance on failure; on success the
// unifications made are kept.
const flow* check_instance(Env::env env, type_expr* t1, type_expr* t2) {
  return is_instance_cached(nullptr, env, t1, t2).second;
}

flow_record resolve_constraints(Env::env env, const konstraint& k) {
  return resolve_constraint_set(nullptr, env, k).second;
}

type_expr* anti_unify(Env::env env, type_expr* t1, type_expr* t2) {
  anti_unifier a{env, {}};
  // au can return a node of its arguments as it stands, so the result is duplicated before it is
  // handed out.
  return Ctype::duplicate_type_with_levels(a.au(t1, t2));
}

type_expr* anti_unify_list(Env::env env, const type_list& types) {
  if (types.empty()) throw Failure("hd");
  type_expr* acc = types[0];
  // Folds from the end onto the first type: for a, b, c it combines c with a, then b with that
  // result. A single type is returned as it is, not duplicated.
  for (std::size_t i = types.size(); i-- > 1;) acc = anti_unify(env, types[i], acc);
  return acc;
}

// Keeps the cases in the given order, which is both the order in which resolution tries them and
// the meaning of an Foverload index. An empty list fails in anti_unify_list.
type_expr* new_overloaded_type(Env::env env, const type_list& cases) {
  return Btype::new_generic_type(Toverload(anti_unify_list(env, cases), cases));
}

konstraint restrict_constraint_to_type(const konstraint& k, type_expr* ty) {
  type_list vars = Etype::type_variables_of_types({ty});
  // Variables are matched by node identity, so one shared variable is enough to keep an element,
  // and an element without variables is not kept. For 'a list, an element on 'a stays and one on
  // 'b alone goes.
  auto mentions = [&](const konst_elem& e) {
    for (type_expr* v : Etype::type_variables_of_type_and_option(e.ktype, e.kdepend))
      for (type_expr* w : vars)
        if (v == w) return true;
    return false;
  };
  konstraint kept;
  for (const konst_elem& e : k) {
    if (mentions(e)) {
      kept.push_back(e);
      continue;
    }
    std::fputs("ELIM\n", stderr);
  }
  return kept;
}

namespace {

type_expr* library_type(Env::env env, const char* module, const char* name) {
  const Path::t* p =
      Env::lookup_type_by_longident(Longident::Ldot(Longident::Lident(module), name), env).first;
  return Ctype::new_type(Tconstr(p, {}, new_memo_cell()));
}

}  // namespace

// Builds the type of a primitive that takes its run-time types first. With a set of just 'a and
// the type 'a -> 'a, the result is Rtype.type_expr -> Obj.t -> Obj.t; with two variables the first
// argument is a pair of Rtype.type_expr.
type_expr* generic_primitive_type(Env::env env, const konstraint& k, type_expr* ty) {
  type_list vs;
  for (const konst_elem& e : k) {
    type_expr* v = Btype::representative(e.ktype);
    // Only a bare variable wanted at run time is accepted; any other element rejects the whole
    // set.
    if (v->desc->tag() != desc_tag::Tvar || e.kdepend != nullptr) throw Not_generic_primitive_type();
    vs.push_back(v);
  }
  type_expr* obj = library_type(env, "Obj", "t");
  type_expr* rtype = library_type(env, "Rtype", "type_expr");
  Ctype::enter_definition_level();
  type_expr* result = nullptr;
  try {
    // The type and the variables are copied before restore_copied_types, so that both copies refer
    // to the same new variables. Restoring in between would separate them, and the unification
    // with Obj.t would no longer reach ty1.
    type_expr* ty1 = Ctype::copy_generic_nodes(ty);
    type_list vs1;
    for (type_expr* v : vs) vs1.push_back(Ctype::copy_generic_nodes(v));
    Btype::restore_copied_types();
    for (type_expr* v : vs1) Ctype::unify_types_fresh(env, v, obj);
    if (vs.empty()) throw Assert_failure("typing/gtype", 0, 0);
    type_expr* arg = rtype;
    if (vs.size() > 1) arg = Ctype::new_type(Ttuple(type_list(vs.size(), rtype)));
    result = Ctype::new_type(Tarrow("", arg, ty1, Cok()));
  } catch (...) {
    // The level entered above must be left on failure as well, or later definitions would be typed
    // one level too deep.
    Ctype::leave_definition_level();
    throw;
  }
  Ctype::leave_definition_level();
  // Generalizing comes after the level is left, since it is the nodes made at the deeper level
  // that it turns generic.
  Ctype::generalize_type_simple(result);
  return result;
}

// The same node gives the same identifier on every call; a node with id 12 is named *t12*. The key
// is the node itself and no representative is taken, so pass the variable's own node and not a
// link to it.
Ident::t* type_variable_ident(type_expr* t) {
  if (t->desc->tag() != desc_tag::Tvar) throw Assert_failure("typing/gtype", 0, 0);
  auto& table = variable_idents();
  auto it = table.find(t);
  if (it != table.end()) return it->second;
  Ident::t* id = Ident::create_fresh("*t" + std::to_string(t->id) + "*");
  table.emplace(t, id);
  return id;
}

Ident::t* find_type_variable_ident(type_expr* t) {
  // No tag is checked here, so a node that got its identifier as a variable is still found after
  // it has been bound. A node never given one raises Not_found.
  auto& table = variable_idents();
  auto it = table.find(t);
  if (it == table.end()) throw Not_found();
  return it->second;
}

// Gives the position of e in ty's set, the same position its flow has in the record from
// resolve_constraint_set.
int constraint_index(Env::env env, const konst_elem& e, type_expr* ty) {
  Etype::normalize_for_comparison(ty);
  type_expr* t = Btype::representative(ty);
  if (t->desc->tag() != desc_tag::Tkonst) throw Assert_failure("typing/gtype", 0, 0);
  const konstraint& k = *t->desc->konst();
  auto repr = [](type_expr* x) { return x ? Btype::representative(x) : nullptr; };
  for (std::size_t i = 0; i < k.size(); ++i) {
    const konst_elem& c = k[i];
    if (&c == &e) return static_cast<int>(i);
    // Both dependencies must be absent or both present. Testing this first keeps compare_types
    // below from being given a null on one side only.
    bool same_dep = (c.kdepend == nullptr) == (e.kdepend == nullptr);
    // The tests loosen from same element, to same nodes, to equal types, and all are tried on one
    // element before the next, so the lowest matching position is returned.
    if (repr(c.ktype) == repr(e.ktype) && same_dep && repr(c.kdepend) == repr(e.kdepend))
      return static_cast<int>(i);
    if (Ctype::types_equal(env, false, {c.ktype}, {e.ktype}) && same_dep &&
        (c.kdepend == nullptr || Etype::compare_types(c.kdepend, e.kdepend) == 0))
      return static_cast<int>(i);
  }
  throw Not_found();
}

void print_flow(formatter& ppf, const flow* f) {
  switch (f->tag) {
    case flow_tag::Ftype: Format::fprintf(ppf, "@[<2><<%a>>@]", print_scheme, f->type); return;
    case flow_tag::Fkonst: print_flow_record(ppf, f->record); return;
    case flow_tag::Foverload:
      Format::fprintf(ppf, "@[<1>[%d | @[%a@]]@]", f->index, print_flow, f->sub);
      return;
    // The cell is not followed: it leads back to a flow that contains this loop, and printing it
    // would not end.
    case flow_tag::Floop: Format::fprintf(ppf, "LOOP"); return;
  }
}

void print_flow_record(formatter& ppf, const flow_record& r) {
  auto entries = [&](formatter& f) {
    for (const auto& item : r) {
      const auto& e = item.first;
      const auto& fl = item.second;
      auto entry = [&](formatter& g) {
        Format::fprintf(g, "@[<2>(@[%a@]) ===>@ @[%a@]@]", print_element, e, print_flow, fl);
      };
      Format::fprintf(f, "@[%t@];@ ", entry);
    }
  };
  Format::fprintf(ppf, "@[{ @[%t@] }@]", entries);
}

}  // namespace Gtype
