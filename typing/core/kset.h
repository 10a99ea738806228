// Overload-instance sets: one element per use of a value in the expressions
// of a top-level structure, resolved once the structure is typed.
//
// Every identifier the expression typer types adds an element: a fresh
// instance of the value's type (of the body of a constrained type, of the
// common generalisation of an overloaded one), the value's description, and
// the instance information that the identifier's typed node shares. The
// resolution keeps the elements whose value is constrained or overloaded,
// hands them to the constraint solver, and stores each answer in its
// element's instance information, which updates the typed tree. With no
// overloaded value in scope every element is dropped and the solver runs on
// an empty list. The environment variable "WENDLE_DEBUG_KSET" traces the
// resolutions on the error formatter.
#pragma once

#include <utility>
#include <vector>

#include "typing/env/env.h"
#include "typing/core/typedtree.h"
#include "typing/types/types.h"

namespace Format {
class formatter;
}

namespace Kset {

struct elem {
  Types::type_expr* kelem_type;
  const Types::value_description* kelem_vdesc;
  Typedtree::instance_info* kelem_instinfo;
};

struct t {
  std::vector<elem> elems;  // oldest first
};

t* create();
// Puts E at the front.
void add(t* s, const elem& e);
// Most recent first.
std::vector<elem> elements(const t* s);
t* of_elements(const std::vector<elem>& l);
void print(Format::formatter& ppf, const t* s);
// The instance type of a use of D, and its instance information (FA_none).
// A use recorded in no set (S null) is never resolved: all such uses share
// one information.
std::pair<Types::type_expr*, const Typedtree::instance_info*> add_instance(t* s,
                                                                           const Types::value_description* d);
// Keeps the overloaded elements and fills their instance information;
// Gtype::Not_instance from the solver passes through.
void resolve(Env::env env, t* s);
bool is_overloaded_element(const elem& e);
// add_instance, recording the use in S only when it must be recorded (the
// uses of constrained or overloaded values, and every use while resolutions
// are traced: the resolution drops the other uses unseen; and the uses of
// watched values), with one look at the value's type.
std::pair<Types::type_expr*, const Typedtree::instance_info*> add_use(t* s, const Types::value_description* d);

// The values of the recursive groups being typed: their bindings may yet
// abstract overloaded uses, so add_use records their uses too. A group's
// values are watched while its expressions are typed (innermost last).
void watch(const std::vector<const Types::value_description*>& values);
void unwatch(std::size_t count);

// Module start-up: reads the debug switch.
void init();
// Whether resolutions are traced ("WENDLE_DEBUG_KSET").
bool tracing();

}  // namespace Kset
