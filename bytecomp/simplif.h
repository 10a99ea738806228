// Simplif: the simplification pass run on a unit's Lambda term after
// translation and before code generation (and before the -dlambda dump).
//
// Two sub-passes, each a counting walk over the whole term followed by a
// rewriting walk that reads the counts:
//   - static exits: a catch whose exit is never raised becomes its body; a
//     handler raised once, a handler that is a single variable, and a handler
//     that only raises another exit without arguments are inlined at their
//     raises (so code is never duplicated); other catches stay;
//   - bindings: lets of a variable to a variable disappear (not under -g);
//     unused Alias and StrictOpt lets go; an Alias let used once moves to its
//     use; a StrictOpt let that is used becomes Alias; a local reference whose
//     every use is a read, a write or an increment of field 0 outside any
//     function becomes a Variable let (not under -g); Lifused markers are
//     resolved.
//
// Every table lives for one call of a sub-pass: the pass keeps no state
// between units. Identifiers and exit numbers are unique in a unit, so the
// tables are never scoped.
//
// Two points where the pass is more careful than a naive reading of its
// rules: a raise with arguments always has its arguments rewritten, whether
// or not its handler is inlined (otherwise a raise nested in those
// arguments would keep pointing at a catch that the rewriting removed); and
// the occurrence count that decides whether an Lifused is kept sees every
// occurrence of its identifier in the term, wherever the walk meets it, so
// a marker is never dropped while its binding is still used.
#pragma once

#include <exception>

#include "bytecomp/lambda.h"

namespace Simplif {

// A local reference that cannot become a variable. Raised by
// ref_to_variable; simplify_bindings catches it and never lets it out.
struct Real_reference : std::exception {
  const char* what() const noexcept override { return "Simplif.Real_reference"; }
};

// The whole pass: simplify_bindings (simplify_static_exits t).
Lambda::term simplify(Lambda::term t);

// The first sub-pass alone: inlining of static-exit handlers.
Lambda::term simplify_static_exits(Lambda::term t);

// The second sub-pass alone: let-bindings, local references, Lifused.
Lambda::term simplify_bindings(Lambda::term t);

// The term with every use of the reference id turned into a use of the
// variable id (reads of field 0 become Lvar id, writes of field 0 and
// in-place increments Lassign); Real_reference when id is used otherwise or
// appears in a function.
Lambda::term ref_to_variable(Ident::t* id, Lambda::term t);

}  // namespace Simplif
