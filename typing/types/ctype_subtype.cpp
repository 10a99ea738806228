// Subtyping for coercions: the largest supertype of a type, and the
// collection of the unification constraints under which one type is a
// subtype of another.
//
// The largest supertype is built by one walk that widens what can be widened
// (objects become open, variant tags become optional, Tnil in positive
// position becomes a variable) and reports how much it changed. Abbreviations
// are expanded while a small budget lasts: the budget starts at 4, an
// expansion takes an even budget down by one and entering an object or a
// variant takes an odd budget down by one, so two expansions that involve
// objects or variants are allowed. A class abbreviation met in positive
// position is rebuilt around a loop variable so that recursive class types
// stay finite. Whenever the walk had to stop short (a node met again, a loop
// variable used, a closed chain kept in negative position, an abbreviation
// left unexpanded for lack of budget) the warning flag is set.
//
// Subtyping proper walks both types in step: structurally on objects, rows,
// arrows (contravariant arguments), tuples and declared variances; whatever it
// cannot decide becomes a constraint (trace, sub side, super side, the
// universal-variable pairing in force), enforced later by unification in the
// order of collection. Traces are persistent lists (innermost first) shared by
// the constraints made below one point.
#include <algorithm>
#include <memory>
#include <stdexcept>
#include <unordered_map>

#include "typing/types/ctype.h"
#include "typing/env/env.h"
#include "utils/clflags.h"

namespace Ctype {

namespace {

// Pairs of nodes that collect has already taken up in the current collection. The set belongs to
// shared cells rather than to a collector, so it must be empty when a collection starts;
// subtype_constraints clears it.
pair_set& subtype_visited_pairs = cells.subtype_visited_pairs;

[[noreturn]] void assertion(const char* what) {
  throw std::logic_error(std::string("typing/ctype: ") + what);
}

// Looks at the node itself and follows no link, so t has to be a representative for the answer to
// hold for the type.
bool is_tag(const type_expr* t, desc_tag tag) { return t->desc->tag() == tag; }

// ---------------------------------------------------------------------------
// The largest supertype.

struct node_list {
  // Innermost node first; tail leads outward to the nodes entered before it.
  type_expr* head;
  const node_list* tail;
};
struct loop_list {
  // Root node of an instantiated class body, whose description class_abbreviation has replaced
  // with Tvar.
  type_expr* node;
  // Variable put in place of node where it is met in positive position; it receives the widened
  // object's description once the fields are built.
  type_expr* partner;
  const loop_list* tail;
};

bool seen(const node_list* l, const type_expr* t) {
  for (; l; l = l->tail)
    if (l->head == t) return true;
  return false;
}

bool is_object_or_variant(const type_expr* t) {
  return is_tag(t, desc_tag::Tobject) || is_tag(t, desc_tag::Tvariant);
}

// The suffix starting at the first object or variant node.
const node_list* pruned(const node_list* l) {
  while (l && !is_object_or_variant(l->head)) l = l->tail;
  // Null when the path holds no object or variant, in which case the caller starts a list with its
  // own node alone.
  return l;
}

// From 4, an expansion gives 3 and further expansions leave it at 3; entering an object gives 2,
// the next expansion 1, the next object 0. Zero stays zero in both functions. An abbreviation that
// expands straight to another one therefore costs a single step.
int expansion_step(int b) { return (b > 0 && b % 2 == 0) ? b - 1 : b; }
int enlargement_step(int b) { return (b % 2 == 1) ? b - 1 : b; }

using built = std::pair<type_expr*, change>;

// Each method returns a node with the degree of change. A result marked Unchanged carries the
// input's own representative, so callers can keep their original node, with its sharing and names,
// and build a new one only when some part differs.
struct supertype_builder {
  Env::env env;
  // How many times each node is in the whole stack of visited lists: a node
  // absent from it cannot be in the current (possibly pruned) list, so the
  // list is walked only for nodes met twice along one path.
  std::unordered_map<const type_expr*, int> on_stack;

  // One cell of a visited list, counted while it is alive.
  struct frame {
    // The cell lives on the C++ stack and its tail points into the frames of enclosing calls. A
    // frame must therefore outlive each build call that is given its address, and copying is
    // forbidden: a copy would lower the count twice.
    supertype_builder& b;
    node_list cell;
    frame(supertype_builder& owner, type_expr* t, const node_list* tail)
        : b(owner), cell{t, tail} {
      ++b.on_stack[t];
    }
    // The decrement also runs when an exception unwinds the walk, so the counts go on matching the
    // cells that are alive.
    ~frame() { --b.on_stack[cell.head]; }
    frame(const frame&) = delete;
    frame& operator=(const frame&) = delete;
  };

  // A positive count is not an answer in itself: object, variant and class_abbreviation start
  // shortened lists, so a node may still be on the stack although the current list has dropped it.
  // The list decides; the count only spares walking it.
  bool seen_on(const node_list* l, const type_expr* t) const {
    auto it = on_stack.find(t);
    if (it == on_stack.end() || it->second == 0) return false;
    return seen(l, t);
  }

  built build(const node_list* visited, const loop_list* loops, bool positive, int budget,
              type_expr* ty);

  // Gives up widening at t: the node is kept as it is, and the flag that largest_supertype returns
  // is raised.
  built stop(type_expr* t) {
    largest_supertype_warning = true;
    return {t, change::Unchanged};
  }

  built variable(const loop_list* loops, bool positive, type_expr* t);
  built arrow(const node_list* visited, const loop_list* loops, bool positive, int budget,
              type_expr* t);
  built tuple(const node_list* visited, const loop_list* loops, bool positive, int budget,
              type_expr* t);
  bool expandable(type_expr* t, type_expr*& expansion);
  built abbreviation(const node_list* visited, const loop_list* loops, bool positive,
                     int budget, type_expr* t, type_expr* expansion);
  built class_abbreviation(const loop_list* loops, int budget, type_expr* t,
                           type_expr* expansion);
  built constructor(const node_list* visited, const loop_list* loops, bool positive,
                    int budget, type_expr* t);
  built variant(const node_list* visited, const loop_list* loops, bool positive, int budget,
                type_expr* t);
  built object(const node_list* visited, const loop_list* loops, bool positive, int budget,
               type_expr* t);
  built field(const node_list* visited, const loop_list* loops, bool positive, int budget,
              type_expr* t);
  built konst(const node_list* visited, const loop_list* loops, bool positive, int budget,
              type_expr* t);
  built overload(const node_list* visited, const loop_list* loops, bool positive, int budget,
                 type_expr* t);
};

// A loop node is replaced by its partner in positive position only. In negative position it comes
// back as Unchanged and stays inside the built fields; class_abbreviation detects it there with
// occurs_in and later unifies it with the original abbreviation.
built supertype_builder::variable(const loop_list* loops, bool positive, type_expr* t) {
  if (positive)
    for (const loop_list* l = loops; l; l = l->tail)
      if (l->node == t) {
        largest_supertype_warning = true;
        // Equiv, not Changed: swapping a loop node for its partner does not by itself cost the
        // class type its name.
        return {l->partner, change::Equiv};
      }
  return {t, change::Unchanged};
}

built supertype_builder::arrow(const node_list* visited, const loop_list* loops, bool positive,
                               int budget, type_expr* t) {
  if (seen_on(visited, t)) return stop(t);
  frame v(*this, t, visited);
  const type_desc* d = t->desc;
  // The argument is walked with the opposite sign, so two nested arguments cancel out: in (a -> b)
  // -> c, entered positively, a is positive again, b negative and c positive.
  auto [a, ca] = build(&v.cell, loops, !positive, budget, d->t1());
  auto [r, cr] = build(&v.cell, loops, positive, budget, d->t2());
  change c = std::max(ca, cr);
  if (c == change::Unchanged) return {t, c};
  return {new_type(Tarrow(d->name(), a, r, Cok())), c};
}

built supertype_builder::tuple(const node_list* visited, const loop_list* loops, bool positive,
                               int budget, type_expr* t) {
  if (seen_on(visited, t)) return stop(t);
  frame v(*this, t, visited);
  type_list comps;
  comps.reserve(t->desc->args().size());
  // The strongest change among the components decides; a single changed component is enough to
  // rebuild the tuple, while the unchanged ones are reused as they are.
  change c = change::Unchanged;
  for (type_expr* a : t->desc->args()) {
    auto [a2, ca] = build(&v.cell, loops, positive, budget, a);
    comps.push_back(a2);
    c = std::max(c, ca);
  }
  if (c == change::Unchanged) return {t, c};
  return {new_type(Ttuple(std::move(comps))), c};
}

// The three conditions under which an abbreviation is expanded; EXPANSION
// receives the expansion when they hold.
bool supertype_builder::expandable(type_expr* t, type_expr*& expansion) {
  if (!abbreviation_is_generic(env, t->desc->path())) return false;
  if (!abbreviation_expands_safely(env, t)) return false;
  try {
    expansion = expand_abbreviation(env, t);
  } catch (const Cannot_expand&) {
    return false;
  }
  // The expansion has already been written when this test answers false, so a caller must look at
  // the result before reading it.
  return !Btype::has_constructor_row(expansion);
}

// Widens a class type through its open form. The body found under the class type's name is
// instantiated, its root becomes a loop variable, the fields are widened with that loop in scope,
// and the partner t2 is then made the object. Not_found is thrown while t is still untouched, so
// abbreviation can fall back on the plain expansion.
built supertype_builder::class_abbreviation(const loop_list* loops, int budget, type_expr* t,
                                            type_expr* expansion) {
  auto [decl, body] = find_class_type_abbreviation(env, t->desc->path());
  type_expr* ty = Btype::representative(substitute_parameters(
      env, current_level, t->desc->memo(), nullptr, decl->type_params, t->desc->args(), body));
  const type_name* n = is_tag(ty, desc_tag::Tobject) ? ty->desc->oname()->contents : nullptr;
  if (!n || !Path::equal(n->path, t->desc->path())) throw Not_found();
  // The fields and the name's arguments are read before the root is overwritten below, since they
  // are reached through its description.
  type_expr* ty1 = ty->desc->t1();
  // The whole name, its row variable first, so that the widened object is
  // named like any other.
  type_list tl1 = n->args;
  ty->desc = Tvar();  // the loop node stands for the whole class type
  type_expr* t2 = new_variable();
  loop_list l{ty, t2, loops};
  // The visited list starts afresh from the expansion, forgetting the enclosing nodes. The budget
  // passed down bounds this: arriving here with 3, the fields are built with 2.
  frame v(*this, expansion, nullptr);
  auto [fields, c] = build(&v.cell, &l, true, enlargement_step(budget), ty1);
  // t2 must still be unbound, because its description is overwritten below and a binding made
  // during the walk would be lost.
  if (!is_tag(t2, desc_tag::Tvar)) assertion("build_largest_supertype: the loop node was bound");
  const type_name* name = nullptr;
  // The name survives only if nothing beyond loop replacement happened and no loop node is left. A
  // method returning the class type gives Equiv and keeps the name; a method taking it as argument
  // leaves ty in the fields and drops it. The test has to come before ty is unified with t, while
  // ty is still a variable of its own.
  if (c <= change::Equiv && !occurs_in(ty, fields)) name = make_type_name(t->desc->path(), tl1);
  t2->desc = Tobject(fields, new_name_cell(name));
  try {
    // Loop nodes left in negative position now stand for the original abbreviation, which is not
    // widened there.
    unify_variable(env, ty, t);
  } catch (const Unify&) {
    assertion("build_largest_supertype: the class abbreviation's loop node does not unify");
  }
  return {t2, change::Changed};
}

built supertype_builder::abbreviation(const node_list* visited, const loop_list* loops,
                                      bool positive, int budget, type_expr* t,
                                      type_expr* expansion) {
  type_expr* t1 = Btype::representative(expansion);
  // The caller has checked that the budget is positive; 4 becomes 3 and 2 becomes 1, while 3 and 1
  // are passed on unchanged.
  int budget1 = expansion_step(budget);
  // Only a closed object in positive position can be a class type to rebuild around a loop.
  // Not_found means that it is not one, and the expansion is walked like any other type.
  if (is_tag(t1, desc_tag::Tobject) && positive && !object_row_is_open(t1)) {
    try {
      return class_abbreviation(loops, budget1, t, t1);
    } catch (const Not_found&) {
    }
  }
  auto [t2, c] = build(visited, loops, positive, budget1, t1);
  if (c > change::Unchanged) return {t2, c};
  // Hands back the abbreviation rather than its expansion, so a type that needed no widening keeps
  // its short form.
  return {t, change::Unchanged};
}

built supertype_builder::constructor(const node_list* visited, const loop_list* loops,
                                     bool positive, int budget, type_expr* t) {
  type_expr* expansion = nullptr;
  // Computed even when the budget is spent, because the warning below has to tell an abbreviation
  // left unexpanded from a constructor that could not be expanded anyway.
  bool can_expand = expandable(t, expansion);
  if (budget > 0 && can_expand) return abbreviation(visited, loops, positive, budget, t, expansion);
  // Expanded abbreviations never reach this test or enter the list; the falling budget, not the
  // list, limits them.
  if (seen_on(visited, t)) return stop(t);
  frame v(*this, t, visited);
  const type_declaration* decl;
  try {
    decl = Env::find_type_by_path(t->desc->path(), env);
  } catch (const Not_found&) {
    // Without a declaration the variances are unknown, so the arguments are left alone.
    return {t, change::Unchanged};
  }
  if (budget == 0 && can_expand) largest_supertype_warning = true;
  const type_list& args = t->desc->args();
  type_list args2;
  change c = change::Unchanged;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // Both flags set means the parameter is used in both directions, so the argument must stay as
    // it is. An argument with no recorded variance is treated the same way. Neither flag set means
    // the argument does not matter, and a fresh variable replaces it.
    bool co = true, contra = true;
    if (i < decl->type_variance.size()) {
      co = decl->type_variance[i].co;
      contra = decl->type_variance[i].contra;
    }
    built b{args[i], change::Unchanged};
    if (!co && contra)
      b = build(&v.cell, loops, !positive, budget, args[i]);
    else if (co && !contra)
      b = build(&v.cell, loops, positive, budget, args[i]);
    else if (!co && !contra)
      b = {new_variable(), change::Changed};
    args2.push_back(b.first);
    c = std::max(c, b.second);
  }
  if (c == change::Unchanged) return {t, c};
  return {new_constructor_type(t->desc->path(), std::move(args2)), c};
}

built supertype_builder::variant(const node_list* visited, const loop_list* loops, bool positive,
                                 int budget, type_expr* t) {
  const row_desc* row = Btype::row_representative(t->desc->row());
  if (seen_on(visited, t)) return stop(t);
  // A row that is not static is left alone, without a warning.
  if (!Btype::row_is_static(row)) return {t, change::Unchanged};
  int budget1 = enlargement_step(budget);
  // When entering the variant lowers the budget, the list restarts: 3 becomes 2 and earlier nodes
  // may be walked again. At 4, 2 or 0 nothing is paid, so the list is kept from the nearest
  // enclosing object or variant outward, and a repeated node stops the walk.
  frame v(*this, t, budget1 < budget ? nullptr : pruned(visited));
  row_field_list fields;
  change c = change::Unchanged;
  for (const auto& [l, f0] : filter_row_fields(false, row->row_fields)) {
    const row_field* f = Btype::row_field_representative(f0);
    if (f->tag != row_field_tag::Rpresent)
      assertion("build_largest_supertype: a variant field neither present nor absent");
    // A constant tag becomes optional in positive position whatever the budget. This is not
    // recorded in c, which follows only the arguments.
    if (!f->arg) {
      if (positive)
        fields.emplace_back(l, Reither(true, {}, false, new_row_field_cell()));
      else
        fields.emplace_back(l, f0);
      continue;
    }
    auto [a, ca] = build(&v.cell, loops, positive, budget1, f->arg);
    c = std::max(c, ca);
    // The test uses the budget on entry, not budget1: with 1 the argument is built with 0, yet the
    // tag still becomes optional. With 0 the tag stays present.
    if (positive && budget > 0)
      fields.emplace_back(l, Reither(false, {a}, false, new_row_field_cell()));
    else
      fields.emplace_back(l, Rpresent(a));
  }
  // c decides only whether the row keeps its name. The result is Changed in any case, because the
  // row gets a fresh variable.
  const type_name* name = c == change::Unchanged ? row->row_name : nullptr;
  return {new_type(Tvariant(make_row(std::move(fields), new_variable(), positive, false, name))),
          change::Changed};
}

built supertype_builder::object(const node_list* visited, const loop_list* loops, bool positive,
                                int budget, type_expr* t) {
  if (seen_on(visited, t)) return stop(t);
  // An object that is already open is returned as it is, and its methods are not visited.
  if (object_row_is_open(t)) return {t, change::Unchanged};
  int budget1 = enlargement_step(budget);
  frame v(*this, t, budget1 < budget ? nullptr : pruned(visited));
  // In positive position the Tnil closing the chain turns into a variable, so the object counts as
  // changed even if no method type does. In negative position Tnil is kept and raises the warning,
  // and the object is rebuilt only when a method type changed.
  auto [fields, c] = build(&v.cell, loops, positive, budget1, t->desc->t1());
  if (c == change::Unchanged) return {t, c};
  return {new_type(Tobject(fields, new_name_cell(nullptr))), c};
}

// Field nodes are not entered in the visited list; the enclosing object's entry is passed through
// to the method types and to the rest of the chain. A rebuilt field gets the kind Fpresent.
built supertype_builder::field(const node_list* visited, const loop_list* loops, bool positive,
                               int budget, type_expr* t) {
  const type_desc* d = t->desc;
  auto [a, ca] = build(visited, loops, positive, budget, d->t1());
  auto [rest, cr] = build(visited, loops, positive, budget, d->t2());
  change c = std::max(ca, cr);
  if (c == change::Unchanged) return {t, c};
  return {new_type(Tfield(d->name(), Fpresent(), a, rest)), c};
}

// The types in the constraint list are walked with the opposite sign, like an arrow's argument,
// and the body with the current one. A null kdepend stays null.
built supertype_builder::konst(const node_list* visited, const loop_list* loops, bool positive,
                               int budget, type_expr* t) {
  if (seen_on(visited, t)) return stop(t);
  frame v(*this, t, visited);
  const type_desc* d = t->desc;
  if (d->konst()->empty()) assertion("build_largest_supertype: an empty constraint list");
  konstraint elems;
  change c = change::Unchanged;
  for (const konst_elem& e : *d->konst()) {
    auto [kt, ck] = build(&v.cell, loops, !positive, budget, e.ktype);
    c = std::max(c, ck);
    type_expr* dep = nullptr;
    if (e.kdepend) {
      auto [kd, cd] = build(&v.cell, loops, !positive, budget, e.kdepend);
      dep = kd;
      c = std::max(c, cd);
    }
    elems.push_back(konst_elem{kt, dep});
  }
  auto [body, cb] = build(&v.cell, loops, positive, budget, d->t1());
  c = std::max(c, cb);
  if (c == change::Unchanged) return {t, c};
  return {new_type(Tkonst(std::move(elems), body)), c};
}

// The over_aunif type and the cases all keep the current sign, and one changed part rebuilds the
// whole node.
built supertype_builder::overload(const node_list* visited, const loop_list* loops,
                                  bool positive, int budget, type_expr* t) {
  if (seen_on(visited, t)) return stop(t);
  frame v(*this, t, visited);
  const overload_desc* o = t->desc->over();
  auto [aunif, c] = build(&v.cell, loops, positive, budget, o->over_aunif);
  type_list cases;
  cases.reserve(o->over_cases.size());
  for (type_expr* k : o->over_cases) {
    auto [k2, ck] = build(&v.cell, loops, positive, budget, k);
    cases.push_back(k2);
    c = std::max(c, ck);
  }
  if (c == change::Unchanged) return {t, c};
  return {new_type(Toverload(aunif, std::move(cases))), c};
}

built supertype_builder::build(const node_list* visited, const loop_list* loops, bool positive,
                               int budget, type_expr* ty) {
  type_expr* t = Btype::representative(ty);
  const type_desc* d = t->desc;
  switch (d->tag()) {
    case desc_tag::Tvar:
      return variable(loops, positive, t);
    case desc_tag::Tarrow:
      return arrow(visited, loops, positive, budget, t);
    case desc_tag::Ttuple:
      return tuple(visited, loops, positive, budget, t);
    case desc_tag::Tconstr:
      return constructor(visited, loops, positive, budget, t);
    case desc_tag::Tvariant:
      return variant(visited, loops, positive, budget, t);
    case desc_tag::Tobject:
      return object(visited, loops, positive, budget, t);
    case desc_tag::Tfield:
      return field(visited, loops, positive, budget, t);
    case desc_tag::Tnil:
      if (positive) return {new_variable(), change::Changed};
      return stop(t);
    case desc_tag::Tpoly: {
      // The bound variables in d->args() are reused for the new node. This works because Tunivar
      // nodes come back unchanged, so the rebuilt body still refers to them.
      auto [body, c] = build(visited, loops, positive, budget, d->t1());
      if (c == change::Unchanged) return {t, c};
      return {new_type(Tpoly(body, d->args())), c};
    }
    case desc_tag::Tunivar:
      return {t, change::Unchanged};
    case desc_tag::Tkonst:
      return konst(visited, loops, positive, budget, t);
    case desc_tag::Toverload:
      return overload(visited, loops, positive, budget, t);
    case desc_tag::Tpath:
      // A type given by a path alone has no supertype to widen to: the
      // coercion fails on it.
      throw Unify(trace{{t, t}});
    case desc_tag::Tlink:
    case desc_tag::Tsubst:
      break;
  }
  assertion("build_largest_supertype: a link or substitution mark");
}

// ---------------------------------------------------------------------------
// Constraint collection.

struct trace_cell {
  type_pair pair;
  const trace_cell* next;  // the enclosing pairs
};

struct subtype_constraint {
  const trace_cell* tr;  // innermost first
  type_expr* sub;
  type_expr* super;
  // The value of universal_pairs when the constraint was collected. Enforcement runs later, when
  // the global may hold something else, so it unifies under this one.
  univar_pairing pairing;
};
using constraint_list = std::vector<subtype_constraint>;  // in collection order

// Thrown by rows when two rows cannot be compared tag by tag; structural catches it and constrains
// the whole variants instead.
struct row_exit {};

trace outermost_first(const trace_cell* c) {
  trace tr;
  for (; c; c = c->next) tr.push_back(c->pair);
  std::reverse(tr.begin(), tr.end());
  return tr;
}

struct collector {
  Env::env env;
  // Constraints are appended as they are found. A method that may have to give up notes the size
  // first and cuts the list back to it, so a failed attempt leaves no partial constraints.
  constraint_list& cstrs;

  const trace_cell* extend(const trace_cell* tr, type_expr* a, type_expr* b) {
    return Arena::make<trace_cell>(trace_cell{{a, b}, tr});
  }
  void constrain(const trace_cell* tr, type_expr* a, type_expr* b) {
    cstrs.push_back({tr, a, b, universal_pairs});
  }
  void collect_extended(const trace_cell* tr, type_expr* a, type_expr* b) {
    collect(extend(tr, a, b), a, b);
  }

  void collect(const trace_cell* tr, type_expr* a, type_expr* b);
  bool structural(const trace_cell* tr, type_expr* a, type_expr* b);
  void declared(const trace_cell* tr, type_expr* a, type_expr* b);
  void objects(const trace_cell* tr, type_expr* f1, type_expr* f2);
  void rows(const trace_cell* tr, const row_desc* row1, const row_desc* row2);
};

// Outside classic mode labels must be equal. In classic mode two different labels also fit if
// neither is optional, so x: fits an absent label, while ?x fits only itself.
bool labels_fit(const label& l1, const label& l2) {
  if (l1 == l2) return true;
  return Clflags::classic && !Btype::label_is_optional(l1) && !Btype::label_is_optional(l2);
}

void collector::collect(const trace_cell* tr, type_expr* a0, type_expr* b0) {
  type_expr* a = Btype::representative(a0);
  type_expr* b = Btype::representative(b0);
  if (a == b) return;
  if (subtype_visited_pairs.mem({a, b})) return;
  // Recorded before the parts are compared: a recursive type that leads back to the same pair
  // takes it as already handled, which ends the walk.
  subtype_visited_pairs.add({a, b}, unit_value{});
  if (is_tag(a, desc_tag::Tvar) || is_tag(b, desc_tag::Tvar)) return constrain(tr, a, b);
  // Tried before any expansion, so the same constant constructor on both sides is accepted without
  // looking up what it abbreviates.
  if (structural(tr, a, b)) return;
  const type_desc* da = a->desc;
  const type_desc* db = b->desc;
  // The sub side is expanded first, and each expansion goes back through the whole test with the
  // trace unextended. Declared variances are used only when neither side can be expanded this way.
  if (da->tag() == desc_tag::Tconstr && abbreviation_is_generic(env, da->path()) &&
      abbreviation_expands_safely(env, a))
    return collect(tr, expand_abbreviation(env, a), b);
  if (db->tag() == desc_tag::Tconstr && abbreviation_is_generic(env, db->path()) &&
      abbreviation_expands_safely(env, b))
    return collect(tr, a, expand_abbreviation(env, b));
  if (da->tag() == desc_tag::Tconstr && db->tag() == desc_tag::Tconstr &&
      Path::equal(da->path(), db->path()))
    return declared(tr, a, b);
  constrain(tr, a, b);
}

// Rules 4 to 11 (same constructors on both sides); false when none applies.
bool collector::structural(const trace_cell* tr, type_expr* a, type_expr* b) {
  const type_desc* da = a->desc;
  const type_desc* db = b->desc;
  if (da->tag() != db->tag()) return false;
  switch (da->tag()) {
    case desc_tag::Tarrow:
      if (!labels_fit(da->name(), db->name())) return false;
      collect_extended(tr, db->t1(), da->t1());
      collect_extended(tr, da->t2(), db->t2());
      return true;
    case desc_tag::Ttuple:
      // A length mismatch fails at once, during collection, instead of becoming a constraint that
      // fails later.
      if (da->args().size() != db->args().size())
        throw Subtype(expand_trace(env, outermost_first(tr)), {});
      for (std::size_t i = 0; i < da->args().size(); ++i)
        collect_extended(tr, da->args()[i], db->args()[i]);
      return true;
    case desc_tag::Tconstr:
      // False sends constructors with arguments, or with different paths, back to collect for
      // expansion or comparison by variance.
      return da->args().empty() && db->args().empty() && Path::equal(da->path(), db->path());
    case desc_tag::Tobject:
      // With both objects open, the two are unified as a whole rather than compared method by
      // method.
      if (is_tag(object_row_end(a), desc_tag::Tvar) && is_tag(object_row_end(b), desc_tag::Tvar))
        constrain(tr, a, b);
      else
        objects(tr, da->t1(), db->t1());
      return true;
    case desc_tag::Tvariant: {
      // Once the row comparison has failed, the constraints it added are dropped and a single one
      // on the two variants replaces them.
      std::size_t mark = cstrs.size();
      try {
        rows(tr, da->row(), db->row());
      } catch (const row_exit&) {
        cstrs.resize(mark);
        constrain(tr, a, b);
      }
      return true;
    }
    case desc_tag::Tpoly: {
      if (da->args().empty() && db->args().empty()) {
        collect(tr, da->t1(), db->t1());
        return true;
      }
      std::size_t mark = cstrs.size();
      try {
        // Bodies are compared inside the callback so that the constraints collected there record
        // the pairing of bound variables in force. If the pairing fails with Unify, the two
        // polymorphic types are constrained whole.
        enter_polymorphic_pair(env, da->t1(), da->args(), db->t1(), db->args(),
                               [&](type_expr* x, type_expr* y) { collect(tr, x, y); });
      } catch (const Unify&) {
        cstrs.resize(mark);
        constrain(tr, a, b);
      }
      return true;
    }
    default:
      return false;
  }
}

// Rule 14: constructor arguments by their declared variances.
void collector::declared(const trace_cell* tr, type_expr* a, type_expr* b) {
  std::size_t mark = cstrs.size();
  try {
    const type_declaration* decl = Env::find_type_by_path(a->desc->path(), env);
    const type_list& xs = a->desc->args();
    const type_list& ys = b->desc->args();
    // Arguments beyond the shortest of the three lists are not compared.
    std::size_t n = std::min({xs.size(), ys.size(), decl->type_variance.size()});
    for (std::size_t i = 0; i < n; ++i) {
      type_expr* x = xs[i];
      type_expr* y = ys[i];
      bool co = decl->type_variance[i].co, contra = decl->type_variance[i].contra;
      // Used in both directions, the arguments must be equal, so they are unified inside
      // one-element tuples. With co alone x must be a subtype of y, with contra alone y of x, and
      // with neither flag nothing is required.
      if (co && contra)
        cstrs.push_back({tr, Btype::new_type_at_level(x->level, Ttuple({x})),
                         Btype::new_type_at_level(y->level, Ttuple({y})), universal_pairs});
      else if (co)
        collect_extended(tr, x, y);
      else if (contra)
        collect_extended(tr, y, x);
    }
  } catch (const Not_found&) {
    cstrs.resize(mark);
    constrain(tr, a, b);
  }
}

// Example: for a sub side with methods a, b, c and a closed super side with a, b, c is ignored and
// the types of a and b are compared. If the super side is open, its row must unify with a chain
// holding c and the sub side's own row.
void collector::objects(const trace_cell* tr, type_expr* f1, type_expr* f2) {
  auto [fields1, rest1] = sorted_object_fields(f1);
  auto [fields2, rest2] = sorted_object_fields(f2);
  auto [common, only1, only2] = associate_fields(fields1, fields2);
  if (is_tag(Btype::representative(rest2), desc_tag::Tnil)) {
    // A closed super side needs nothing of the sub side's extra methods.
  } else if (only1.empty()) {
    collect_extended(tr, rest1, rest2);
  } else {
    constrain(tr, build_field_chain(Btype::representative(f1)->level, only1, rest1), rest2);
  }
  // Methods found only on the super side have to come from the sub side's row, which is unified
  // with a chain of them ending in a fresh variable.
  if (!only2.empty())
    constrain(tr, rest1,
              build_field_chain(Btype::representative(f2)->level, only2, new_variable()));
  for (const field_pair& f : common) collect_extended(tr, f.t1, f.t2);
}

bool is_var_or_constr(const type_expr* t) {
  return is_tag(t, desc_tag::Tvar) || is_tag(t, desc_tag::Tconstr);
}

// Handles three shapes of row pairs and throws row_exit for the rest. Constraints may already have
// been added when it throws, so the caller has to cut them off.
void collector::rows(const trace_cell* tr, const row_desc* row1, const row_desc* row2) {
  using rt = row_field_tag;
  row1 = Btype::row_representative(row1);
  row2 = Btype::row_representative(row2);
  auto [only1, only2, common] = merge_row_fields(row1->row_fields, row2->row_fields);
  type_expr* more1 = Btype::representative(row1->row_more);
  type_expr* more2 = Btype::representative(row2->row_more);
  if (is_tag(more1, desc_tag::Tconstr) && is_tag(more2, desc_tag::Tconstr) &&
      Path::equal(more1->desc->path(), more2->desc->path()))
    return collect_extended(tr, more1, more2);
  // Tags found only on the super side are harmless: a closed sub row with A and B fits a super row
  // with A, B and C. A tag found only on the sub side rules this case out.
  if (is_var_or_constr(more1) && is_var_or_constr(more2) && row1->row_closed && only1.empty()) {
    for (const row_field_pair& p : common) {
      const row_field* f1 = Btype::row_field_representative(p.f1);
      const row_field* f2 = Btype::row_field_representative(p.f2);
      // A tag absent from the sub side places no demand on the super side.
      if (f1->tag == rt::Rabsent) continue;
      if (f2->tag == rt::Rpresent && !f2->arg) {
        if (f1->tag == rt::Rpresent && !f1->arg) continue;
        if (f1->tag == rt::Reither && f1->constant) continue;
        throw row_exit{};
      }
      if (f2->tag == rt::Rpresent && f2->arg) {
        if (f1->tag == rt::Rpresent && f1->arg) {
          collect_extended(tr, f1->arg, f2->arg);
          continue;
        }
        if (f1->tag == rt::Reither && !f1->constant && !f1->args.empty()) {
          collect_extended(tr, f1->args.front(), f2->arg);
          continue;
        }
      }
      // Reached when the super side's tag is optional or absent, or when one side has an argument
      // and the other has none.
      throw row_exit{};
    }
    return;
  }
  // Between two rows ending in universal variables neither side may have extra tags: the labels
  // and closedness must agree, and the fields are matched kind by kind.
  if (is_tag(more1, desc_tag::Tunivar) && is_tag(more2, desc_tag::Tunivar) &&
      row1->row_closed == row2->row_closed && only1.empty() && only2.empty()) {
    collect_extended(tr, more1, more2);
    for (const row_field_pair& p : common) {
      const row_field* f1 = Btype::row_field_representative(p.f1);
      const row_field* f2 = Btype::row_field_representative(p.f2);
      if (f1->tag == rt::Rabsent && f2->tag == rt::Rabsent) continue;
      if (f1->tag == rt::Rpresent && f2->tag == rt::Rpresent) {
        if (!f1->arg && !f2->arg) continue;
        if (f1->arg && f2->arg) {
          collect_extended(tr, f1->arg, f2->arg);
          continue;
        }
      }
      if (f1->tag == rt::Reither && f2->tag == rt::Reither && f1->constant == f2->constant) {
        if (f1->constant && f1->args.empty() && f2->args.empty()) continue;
        if (!f1->constant && f1->args.size() == 1 && f2->args.size() == 1) {
          collect_extended(tr, f1->args.front(), f2->args.front());
          continue;
        }
      }
      throw row_exit{};
    }
    return;
  }
  throw row_exit{};
}

// Unifies in collection order and stops at the first failure. The reported trace is the
// constraint's own path, outermost pair first, followed by the unifier's trace without its first
// two pairs: five pairs leave three, two or fewer leave none.
void enforce(Env::env env, const constraint_list& cstrs) {
  for (const subtype_constraint& c : cstrs) {
    try {
      unify_types_with_pairs(env, c.sub, c.super, c.pairing);
    } catch (const Unify& u) {
      trace tail;
      if (u.tr.size() > 2) tail.assign(u.tr.begin() + 2, u.tr.end());
      throw Subtype(expand_trace(env, outermost_first(c.tr)), std::move(tail));
    }
  }
}

}  // namespace

std::pair<type_expr*, bool> largest_supertype(Env::env env, type_expr* ty) {
  // The flag is shared state that the walk only ever raises, so it is reset before build and read
  // after it.
  largest_supertype_warning = false;
  supertype_builder b{env};
  type_expr* t = b.build(nullptr, nullptr, true, 4, ty).first;
  return {t, largest_supertype_warning};
}

// Works in two phases: the constraints are collected now, and the returned function unifies them
// when called. A tuple length mismatch is thrown from this call, a failing constraint from the
// returned function.
std::function<void()> subtype_constraints(Env::env env, type_expr* t1, type_expr* t2) {
  // Cleared on entry as well as at the end, because an exception during collection skips the later
  // clear.
  subtype_visited_pairs.clear();
  universal_pairs.clear();
  // Shared ownership keeps the list alive in the returned function, which runs after this call has
  // ended.
  auto cstrs = std::make_shared<constraint_list>();
  collector c{env, *cstrs};
  c.collect(Arena::make<trace_cell>(trace_cell{{t1, t2}, nullptr}), t1, t2);
  subtype_visited_pairs.clear();
  return [env, cstrs] { enforce(env, *cstrs); };
}

// Puts the prefix on the last name of the path: with "#", c becomes #c and M.c becomes M.#c. For
// an application the prefix goes to the function part and the argument gets none.
const Longident::t* longident_of_path(const std::string& prefix, const Path::t* p) {
  switch (p->kind) {
    case Path::Kind::Pident:
      return Longident::Lident(prefix + Ident::get_name(p->ident));
    case Path::Kind::Pdot:
      return Longident::Ldot(longident_of_path("", p->prefix), prefix + p->name);
    case Path::Kind::Papply:
      return Longident::Lapply(longident_of_path(prefix, p->prefix), longident_of_path("", p->arg));
  }
  return nullptr;
}

// Looks up the declaration stored under the class's name prefixed with "#". The manifest is
// accepted only if it is an object named after p itself; otherwise Not_found lets abbreviation
// fall back on the ordinary expansion.
std::pair<const type_declaration*, type_expr*> find_class_type_abbreviation(Env::env env,
                                                                            const Path::t* p) {
  const type_declaration* decl = Env::lookup_type_by_longident(longident_of_path("#", p), env).second;
  if (!decl->type_manifest) assertion("find_class_type_abbreviation: no manifest");
  type_expr* body = Btype::representative(decl->type_manifest);
  if (is_tag(body, desc_tag::Tobject)) {
    const type_name* n = body->desc->oname()->contents;
    if (n && Path::equal(n->path, p)) return {decl, decl->type_manifest};
  }
  throw Not_found();
}

}  // namespace Ctype
