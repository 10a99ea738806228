// The constraint-set solver: goals against plain, overloaded and
// constrained types, pending goals that end in loops, sets resolved last
// element first, failures that leave the types as they were, and the
// anti-unifier of overloaded cases; generic primitives, restriction of
// sets, element positions and the resolution trace.
#include "tests/unit/typing/ctype_support.h"
#include "tests/unit/typing/print_support.h"
#include "tests/unit/typing/sig_reader.h"
#include "typing/types/etype.h"
#include "typing/types/gtype.h"

using namespace ctype_test;
using Typedtree::flow;
using Typedtree::flow_tag;

namespace {

// Flows are compared through their printed form, so the expected strings below also pin down the
// printer's exact spacing.
struct Solver : Algebra {
  std::string flow_text(const flow* f) {
    return typing_test::laid_out([&](Format::formatter& p) { Gtype::print_flow(p, f); });
  }
  std::string record_text(const Typedtree::flow_record& r) {
    return typing_test::laid_out([&](Format::formatter& p) { Gtype::print_flow_record(p, r); });
  }
  type_expr* konst(konstraint k, type_expr* body) {
    return Btype::new_generic_type(Tkonst(std::move(k), body));
  }
};

TEST_F(Solver, PlainAndOverloadedGoals) {
  // An unconstrained scheme: the instance unifies, or nothing changes.
  type_expr* inst = r.read("int -> 'r");
  // Matching int with 'a fixes 'a to int, which in turn binds 'r to int in the goal itself. The
  // flow is an empty record because the scheme has no constraints.
  EXPECT_EQ(flow_text(Gtype::check_instance(r.env, inst, r.scheme("'a -> 'a"))), "{  }");
  EXPECT_EQ(typing_test::scheme_text(inst), "int -> int");
  type_expr* bad = r.read("string -> 's");
  EXPECT_THROW(Gtype::check_instance(r.env, bad, r.scheme("int -> 'a")), Gtype::Not_instance);
  EXPECT_EQ(typing_test::scheme_text(bad), "string -> '_a");  // not generalised

  type_expr* over = Gtype::new_overloaded_type(
      r.env, {r.scheme("int -> int"), r.scheme("float -> float")});
  // Cases are numbered from 0, so 1 is the float case; its own record is empty.
  EXPECT_EQ(flow_text(Gtype::check_instance(r.env, r.read("float -> float"), over)), "[1 | {  }]");
  type_expr* s = r.read("string -> string");
  try {
    Gtype::check_instance(r.env, s, over);
    ADD_FAILURE() << "resolved";
  } catch (const Gtype::Not_instance& e) {
    // The exception carries the very nodes passed in, not copies, so they can be compared by
    // address.
    EXPECT_EQ(e.t1, s);
    EXPECT_EQ(e.t2, over);
  }
}

TEST_F(Solver, ConstrainedCasesAndLoops) {
  // show : int -> string | {'b -> string < show} => 'b list -> string
  type_expr* show = Btype::new_generic_var();
  // The case refers to show before show has its contents. Creating show as a variable first and
  // overwriting its desc afterwards is what closes the cycle.
  type_expr* list_case = konst({{r.scheme("'b -> string"), show}}, r.scheme("'b list -> string"));
  show->desc = Toverload(Btype::new_generic_var(), {r.scheme("int -> string"), list_case});
  // Case 0 fails because int list is not int. Case 1 binds 'b to int and leaves the goal int ->
  // string against show, which case 0 then solves.
  const flow* f = Gtype::check_instance(r.env, r.read("int list -> string"), show);
  ASSERT_EQ(f->tag, flow_tag::Foverload);
  EXPECT_EQ(f->index, 1);
  ASSERT_EQ(f->sub->tag, flow_tag::Fkonst);
  ASSERT_EQ(f->sub->record.size(), 1u);
  EXPECT_EQ(flow_text(f->sub->record[0].second), "[0 | {  }]");

  // loop : {int < loop} => int, whose constraint is the goal in progress.
  type_expr* loop = Btype::new_generic_var();
  type_expr* only = konst({{r.scheme("int"), loop}}, r.scheme("int"));
  loop->desc = Toverload(Btype::new_generic_var(), {only});
  const flow* o = Gtype::check_instance(r.env, r.read("int"), loop);
  EXPECT_EQ(flow_text(o), "[0 | { (int < [| _({ int < [| 'a |] } => int) as 'a |]) ===> LOOP;  }]");
  ASSERT_EQ(o->sub->record.size(), 1u);
  const flow* l = o->sub->record[0].second;
  ASSERT_EQ(l->tag, flow_tag::Floop);
  // The flow therefore contains itself, and code that walks it must stop at Floop; the printer
  // writes LOOP there.
  EXPECT_EQ(*l->loop, o);  // the cell holds the finished flow
}

TEST_F(Solver, SetsAndTheirPrinting) {
  type_expr* over = Gtype::new_overloaded_type(
      r.env, {r.scheme("int -> int"), r.scheme("float -> float")});
  type_expr* rt = r.read("'x");
  konstraint k{{rt, nullptr}, {r.read("float -> float"), over}};
  // The record keeps the order of the constraint list, whichever element is solved first. An
  // element without a dependency yields a flow that holds its type itself.
  Typedtree::flow_record rec = Gtype::resolve_constraints(r.env, k);
  ASSERT_EQ(rec.size(), 2u);
  EXPECT_EQ(rec[0].second->tag, flow_tag::Ftype);
  EXPECT_EQ(rec[0].second->type, rt);
  EXPECT_EQ(record_text(rec),
            "{ ('_a) ===> <<'_a>>;\n"
            "  (float -> float < [| int -> int | float -> float |]) ===> [1 | {  }];  }");
  // A failing element names the outermost goal of the set.
  konstraint bad{{r.read("string -> string"), over}};
  EXPECT_THROW(Gtype::resolve_constraints(r.env, bad), Gtype::Not_instance);
}

TEST_F(Solver, AntiUnification) {
  auto au = [&](const char* a, const char* b) {
    return typing_test::scheme_text(Gtype::anti_unify(r.env, r.scheme(a), r.scheme(b)));
  };
  // The differing pair int and float occurs twice and gets the same variable both times. In the
  // next line the second pair is float and int, a different pair, so it gets a variable of its
  // own.
  EXPECT_EQ(au("int -> int", "float -> float"), "'a -> 'a");
  EXPECT_EQ(au("int -> float", "float -> int"), "'a -> 'b");
  EXPECT_EQ(au("int list", "int"), "'a");
  EXPECT_EQ(au("int * bool", "int * string"), "int * 'a");
  // Arrows with different labels do not match, so the whole type is generalised instead of its
  // parts.
  EXPECT_EQ(au("x:int -> int", "int -> int"), "'a");
  EXPECT_EQ(typing_test::scheme_text(Gtype::anti_unify_list(
                r.env, {r.scheme("int list"), r.scheme("bool list"), r.scheme("int list")})),
            "'a list");
  // No cases means there is nothing to generalise from, which is reported as a failure.
  EXPECT_THROW(Gtype::anti_unify_list(r.env, {}), Failure);
  type_expr* over = Gtype::new_overloaded_type(r.env, {r.scheme("int"), r.scheme("int")});
  EXPECT_THROW(Gtype::anti_unify(r.env, over, r.scheme("int")), Assert_failure);
}

TEST_F(Solver, PrimitivesRestrictionPositionsAndIdents) {
  Sig_reader::reader lib;
  // The expected types below mention Obj.t and Rtype.type_expr, so the environment has to declare
  // both modules first.
  lib.read("module Obj : sig type t end module Rtype : sig type type_expr end");
  Type_reader::reader& t = lib.types;
  type_expr* a = t.var("a");
  type_expr* body = t.read("'a -> string");
  // Each constrained variable is replaced by Obj.t, and a leading argument carries its type
  // representation; two constraints make that argument a pair.
  EXPECT_EQ(typing_test::scheme_text(Gtype::generic_primitive_type(t.env, {{a, nullptr}}, body)),
            "Rtype.type_expr -> Obj.t -> string");
  type_expr* b = t.var("b");
  EXPECT_EQ(typing_test::scheme_text(Gtype::generic_primitive_type(
                t.env, {{t.var("c"), nullptr}, {t.var("d"), nullptr}}, t.read("'c -> 'd -> unit"))),
            "Rtype.type_expr * Rtype.type_expr -> Obj.t -> Obj.t -> unit");
  // The constrained type must be a variable, and int is not.
  EXPECT_THROW(Gtype::generic_primitive_type(t.env, {{t.read("int"), nullptr}}, b),
               Gtype::Not_generic_primitive_type);

  type_expr* x = r.read("'x");
  type_expr* y = r.read("'y");
  testing::internal::CaptureStderr();
  // 'y does not occur in 'x list, so its element is dropped, and the drop is announced on the
  // standard error stream.
  konstraint kept = Gtype::restrict_constraint_to_type({{x, nullptr}, {y, nullptr}}, r.read("'x list"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ELIM\n");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].ktype, x);

  type_expr* gx = r.scheme("'gx");
  type_expr* gy = r.scheme("'gy");
  type_expr* ct = konst({{gx, nullptr}, {gy, nullptr}}, r.scheme("'gx * 'gy"));
  // Positions refer to the normalised list, so the list is sorted before an element is taken from
  // it.
  Etype::normalize_for_comparison(ct);
  const konst_elem second = (*ct->desc->konst())[1];
  EXPECT_EQ(Gtype::constraint_index(r.env, {second.ktype, nullptr}, ct), 1);
  EXPECT_THROW(Gtype::constraint_index(r.env, {r.read("int"), nullptr}, ct), Not_found);
  EXPECT_THROW(Gtype::constraint_index(r.env, {x, nullptr}, x), Assert_failure);

  type_expr* v = r.read("'v");
  // The find function never creates an identifier. The next call creates one, and from then on
  // both functions return that same identifier.
  EXPECT_THROW(Gtype::find_type_variable_ident(v), Not_found);
  Ident::t* id = Gtype::type_variable_ident(v);
  EXPECT_EQ(id->name, "*t" + std::to_string(v->id) + "*");
  EXPECT_EQ(Gtype::type_variable_ident(v), id);
  EXPECT_EQ(Gtype::find_type_variable_ident(v), id);
  EXPECT_THROW(Gtype::type_variable_ident(r.read("int")), Assert_failure);
}

TEST_F(Solver, ResolutionTrace) {
  type_expr* over = Gtype::new_overloaded_type(
      r.env, {r.scheme("int -> int"), r.scheme("float -> float")});
  konstraint k{{r.read("float -> float"), over}};
  testing::internal::CaptureStderr();
  Gtype::resolve_constraints(r.env, k);
  // The formatter buffers its output, so it is flushed before the captured text is read; otherwise
  // the trace could be missed.
  Format::err_formatter().print_flush();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  Gtype::resolution_trace = true;
  testing::internal::CaptureStderr();
  Gtype::resolve_constraints(r.env, {{r.read("float -> float"), over}});
  Format::err_formatter().print_flush();
  // The switch is global, so it is turned off before the expectations, and no later test prints a
  // trace.
  Gtype::resolution_trace = false;
  std::string trace = testing::internal::GetCapturedStderr();
  // Searching backwards from position 0 can only match at the very start, so this tests for a
  // prefix.
  EXPECT_EQ(trace.rfind("{{ Resolve konstraint set:", 0), 0u) << trace;
  EXPECT_NE(trace.find("is_instance:"), std::string::npos) << trace;
  EXPECT_NE(trace.find("ERROR }}"), std::string::npos) << trace;  // case 0 failed
  EXPECT_NE(trace.find("}}"), std::string::npos);
}

}  // namespace
