// The constraint-set solver and overloaded types of the extended edition.
//
// A generic value's type carries a constraint set (Tkonst): each element
// asks that a type be known at run time, or that it be an instance of
// another (typically overloaded) type. After a structure is typed, its
// uses of generic and overloaded values form one set, and resolution
// answers each element with a flow: the type to pass at run time, the case
// of an overloaded value that was chosen, the flows of a constrained case's
// own constraints, or a loop back to a resolution in progress. Unifications
// made while a goal is tried are undone when it fails. With the variable
// "WENDLE_RESOLUTION" set, resolution traces itself on the error formatter.
//
// The module also makes overloaded types (the anti-unifier of the cases is
// the most specific type of which every case is an instance), types of
// generic primitives, restrictions of constraint sets, element positions,
// and identifiers standing for type variables.
#pragma once

#include <exception>

#include "typing/core/typedtree.h"
#include "typing/types/types.h"

namespace Format {
class formatter;
}

namespace Gtype {

using namespace Types;
using Typedtree::flow;
using Typedtree::flow_record;

// The type and the type (its representative) it is not an instance of.
struct Not_instance : std::exception {
  type_expr* t1;
  type_expr* t2;
  Not_instance(type_expr* a, type_expr* b) : t1(a), t2(b) {}
  const char* what() const noexcept override { return "Gtype.Not_instance"; }
};
struct Not_generic_primitive_type : std::exception {
  const char* what() const noexcept override { return "Gtype.Not_generic_primitive_type"; }
};

// Module start-up: reads the resolution switch.
void init();
extern bool resolution_trace;

type_expr* anti_unify(Env::env env, type_expr* t1, type_expr* t2);
type_expr* anti_unify_list(Env::env env, const type_list& types);
konstraint restrict_constraint_to_type(const konstraint& k, type_expr* ty);
type_expr* generic_primitive_type(Env::env env, const konstraint& k, type_expr* ty);
Ident::t* type_variable_ident(type_expr* t);
Ident::t* find_type_variable_ident(type_expr* t);
const flow* check_instance(Env::env env, type_expr* t1, type_expr* t2);
flow_record resolve_constraints(Env::env env, const konstraint& k);
type_expr* new_overloaded_type(Env::env env, const type_list& cases);
void print_flow(Format::formatter& ppf, const flow* f);
void print_flow_record(Format::formatter& ppf, const flow_record& r);
int constraint_index(Env::env env, const konst_elem& e, type_expr* ty);

// Goals in progress, most recent first: the goal that t1 is an instance of
// t2, and the cell that receives its flow. A goal is seen only by the
// resolutions below it.
struct pending_goal {
  type_expr* t1;
  type_expr* t2;
  const flow** cell;
  const pending_goal* next;
};
using pending = const pending_goal*;

std::pair<pending, const flow*> is_instance_cached(pending p, Env::env env, type_expr* t1,
                                                   type_expr* t2);
std::pair<pending, flow_record> resolve_constraint_set(pending p, Env::env env,
                                                       const konstraint& k);
std::pair<pending, const flow*> resolve_constrained_goal(pending p, Env::env env, type_expr* t1,
                                                         type_expr* t2);

}  // namespace Gtype
