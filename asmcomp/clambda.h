// Clambda: the closure-converted language, output of closure conversion and
// input of C-- generation, and the compile-time approximations of values
// that unit descriptions carry between units.
//
// Terms are immutable nodes from the compilation arena (uterm), shared and
// never changed in place, tagged by constructor in declaration order (the
// order is part of the ".zvx" format). A unit's initialisation code is as
// long as the unit, so a node is kept small: the payloads that few
// constructors use (a label, a closure's functions, a letrec's bindings, a
// handler's parameters, debugging information) are held apart and referred
// to, the empty ones being shared by every node. Function descriptions are
// shared by reference and have two mutable fields, set only while their
// group is being converted.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "asmcomp/debuginfo.h"
#include "bytecomp/lambda.h"

namespace Clambda {

using function_label = std::string;

enum class utag {
  Uvar, Uconst, Udirect_apply, Ugeneric_apply, Uclosure, Uoffset, Ulet, Uletrec, Uprim, Uswitch,
  Ustaticfail, Ucatch, Utrywith, Uifthenelse, Usequence, Uwhile, Ufor, Uassign, Usend
};

struct ulambda;
using uterm = const ulambda*;

// One function of a Uclosure group.
struct ufunction {
  function_label label;
  int arity;  // minus the number of components for a tupled function
  std::vector<Ident::t*> params;
  uterm body;
};

struct ulambda_switch {
  std::vector<int> us_index_consts;
  std::vector<uterm> us_actions_consts;
  std::vector<int> us_index_blocks;
  std::vector<uterm> us_actions_blocks;
};

// The empty payloads that nodes without them refer to.
extern const function_label no_label;
extern const std::vector<ufunction> no_functions;
extern const std::vector<std::pair<Ident::t*, uterm>> no_bindings;
extern const std::vector<Ident::t*> no_ids;

struct ulambda {
  utag tag;
  Ident::t* id = nullptr;                      // Uvar, Ulet, Utrywith, Ufor, Uassign
  Lambda::constant cst = nullptr;              // Uconst
  const function_label& label = no_label;      // Udirect_apply
  // e1: Ugeneric_apply function, Uoffset closure, Ulet bound term,
  //     Uletrec/Ucatch/Utrywith body, Uswitch scrutinee, Uifthenelse
  //     condition, Usequence first, Uwhile condition, Ufor first bound,
  //     Uassign value, Usend method.
  // e2: Ulet body, Ucatch/Utrywith handler, Uifthenelse then, Usequence
  //     second, Uwhile body, Ufor second bound, Usend object.
  // e3: Uifthenelse else, Ufor body.
  uterm e1 = nullptr, e2 = nullptr, e3 = nullptr;
  // Udirect_apply, Ugeneric_apply, Usend arguments; Uprim operands;
  // Ustaticfail arguments; Uclosure free-variable values.
  std::vector<uterm> args{};
  const std::vector<ufunction>& funs = no_functions;                        // Uclosure
  const std::vector<std::pair<Ident::t*, uterm>>& bindings = no_bindings;   // Uletrec
  const std::vector<Ident::t*>& ids = no_ids;                               // Ucatch
  int n = 0;                         // Uoffset words; Ustaticfail, Ucatch exit number
  Lambda::prim p = nullptr;          // Uprim
  const ulambda_switch* sw = nullptr;                   // Uswitch
  Asttypes::direction_flag dir = Asttypes::direction_flag::Upto;  // Ufor
  Lambda::meth_kind mkind = Lambda::meth_kind::Public;  // Usend
  const Debuginfo::t& dbg = Debuginfo::none;            // Udirect_apply, Ugeneric_apply, Uprim, Usend
};

uterm Uvar(Ident::t* id);
uterm Uconst(Lambda::constant c);
uterm Udirect_apply(function_label l, std::vector<uterm> args, Debuginfo::t dbg);
uterm Ugeneric_apply(uterm f, std::vector<uterm> args, Debuginfo::t dbg);
uterm Uclosure(std::vector<ufunction> funs, std::vector<uterm> env);
uterm Uoffset(uterm e, int n);
uterm Ulet(Ident::t* id, uterm def, uterm body);
uterm Uletrec(std::vector<std::pair<Ident::t*, uterm>> defs, uterm body);
uterm Uprim(Lambda::prim p, std::vector<uterm> args, Debuginfo::t dbg);
uterm Uswitch(uterm e, ulambda_switch sw);
uterm Ustaticfail(int n, std::vector<uterm> args);
uterm Ucatch(int n, std::vector<Ident::t*> ids, uterm body, uterm handler);
uterm Utrywith(uterm body, Ident::t* id, uterm handler);
uterm Uifthenelse(uterm c, uterm a, uterm b);
uterm Usequence(uterm a, uterm b);
uterm Uwhile(uterm c, uterm body);
uterm Ufor(Ident::t* id, uterm lo, uterm hi, Asttypes::direction_flag dir, uterm body);
uterm Uassign(Ident::t* id, uterm e);
uterm Usend(Lambda::meth_kind k, uterm met, uterm obj, std::vector<uterm> args, Debuginfo::t dbg);

// A copy of U with other debugging information.
uterm with_dbg(uterm u, Debuginfo::t dbg);

// Structural equality of terms (the switch action stores).
bool same(uterm a, uterm b);

// ---------------------------------------------------------------------------
// Approximations.

struct function_description {
  function_label fun_label;
  int fun_arity = 0;
  bool fun_closed = false;  // mutable
  // fun_inline, mutable: present when has_inline.
  bool has_inline = false;
  std::vector<Ident::t*> inline_params;
  uterm inline_body = nullptr;
};

enum class approx_tag { Value_closure, Value_tuple, Value_unknown, Value_integer, Value_constptr };

struct value_approximation;
using approx = const value_approximation*;

struct value_approximation {
  approx_tag tag;
  function_description* fun = nullptr;  // Value_closure
  approx result = nullptr;              // Value_closure
  // Value_tuple: the fields, shared (the unit's global approximation is
  // filled in while its unit is converted).
  std::vector<approx>* fields = nullptr;
  int n = 0;                            // Value_integer, Value_constptr
};

approx Value_unknown();
approx Value_closure(function_description* f, approx res);
approx Value_tuple(std::vector<approx>* fields);
approx Value_integer(int n);
approx Value_constptr(int n);

}  // namespace Clambda
