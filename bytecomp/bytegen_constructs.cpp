// The constructs of bytecode generation: calls and method calls, primitives
// with their special forms, recursive definitions of functions and of
// values, switches, static exits and their catches, exception handlers,
// conditionals and loops. Each compiles a node in front of the code built
// so far and returns the subterm evaluated first, which the expression loop
// compiles next.
#include <algorithm>

#include "bytecomp/bytegen_internal.h"
#include "bytecomp/switch.h"
#include "common/check.h"
#include "utils/misc.h"

namespace Bytegen::internal {

// ---------------------------------------------------------------------------
// Calls.

term Generator::comp_apply(term t, int sz) {
  int n = (int)t->args.size();
  // In a tail call the caller's stack is given up: Kappterm gets the n arguments and the sz + n
  // words to remove, arguments included. The continuation up to the next label can no longer run,
  // so it is dropped first.
  if (is_tailcall()) {
    discard_dead_code();
    emit(Kappterm(n, sz + n));
    comp_expr(t->e1, sz + n);
    emit(Kpush());
    return comp_args(t->args, sz);
  }
  // With fewer than four arguments no return frame is pushed beforehand, so the arguments start at
  // sz itself.
  if (n < 4) {
    emit(Kapply(n));
    comp_expr(t->e1, sz + n);
    emit(Kpush());
    return comp_args(t->args, sz);
  }
  // The label has to be taken before Kapply is emitted, while the head of the code is still the
  // return point. Kpush_retaddr puts three words under the arguments: with sz = 2 and n = 5,
  // args[4] is compiled at 5, args[0] at 9 and the function at 10.
  label l = label_code();
  emit(Kapply(n));
  comp_expr(t->e1, sz + 3 + n);
  emit(Kpush());
  term last = comp_args(t->args, sz + 3);
  // The first argument evaluated is compiled here instead of being returned, because Kpush_retaddr
  // must end up in front of it.
  comp_expr(last, sz + 3);
  emit(Kpush_retaddr(l));
  return nullptr;
}

// Compiles a method call as an application whose first argument is the object e2, hence n counts
// one more than the remaining arguments. The method is found last, just before the call, when the
// arguments are already on the stack.
term Generator::comp_send(term t, int sz) {
  bool cached = t->mkind == Lambda::meth_kind::Cached;
  VIRLA_CHECK(!cached || !t->args.empty(), "Bytegen.comp_send: a cached call without its cache argument");
  // The cache argument of a cached call is dropped and no code is produced for it.
  std::vector<term> args(t->args.begin() + (cached ? 1 : 0), t->args.end());
  int n = (int)args.size() + 1;
  instruction getmethod;
  std::vector<term> all;
  int64_t tagv = 0;
  if (t->mkind == Lambda::meth_kind::Self) {
    getmethod = simple(tag::Kgetmethod);
    all = {t->e1, t->e2};
  } else if (const_int_of(t->e1, tagv)) {
    // A constant tag travels inside the instruction, so the object comes last and stays in the
    // accumulator: comp_args pushes n - 1 words here, against n in the two other cases.
    getmethod = Kgetpubmet((int)tagv);
    all = {t->e2};
  } else {
    getmethod = simple(tag::Kgetdynmet);
    all = {t->e1, t->e2};
  }
  all.insert(all.end(), args.begin(), args.end());
  if (is_tailcall()) {
    discard_dead_code();
    emit(Kappterm(n, sz + n));
    emit(getmethod);
    return comp_args(all, sz);
  }
  if (n < 4) {
    emit(Kapply(n));
    emit(getmethod);
    return comp_args(all, sz);
  }
  label l = label_code();
  emit(Kapply(n));
  emit(getmethod);
  term last = comp_args(all, sz + 3);
  comp_expr(last, sz + 3);
  emit(Kpush_retaddr(l));
  return nullptr;
}

// ---------------------------------------------------------------------------
// Primitives.

term Generator::comp_prim(term t, int& sz) {
  const Lambda::term_list& args = t->args;
  Lambda::prim p = t->p;
  int64_t n = 0;
  switch (p->tag) {
    case prim_tag::Pidentity: return args[0];
    // The argument runs for its effects. No unit is loaded when the continuation starts by
    // overwriting the accumulator.
    case prim_tag::Pignore: add_const_unit(); return args[0];
    case prim_tag::Praise:
      discard_dead_code();
      emit(simple(tag::Kraise));
      return args[0];
    case prim_tag::Psequand:
    case prim_tag::Psequor: {
      bool is_and = p->tag == prim_tag::Psequand;
      tag on_false = is_and ? tag::Kbranchifnot : tag::Kbranchif;
      tag on_true = is_and ? tag::Kbranchif : tag::Kbranchifnot;
      auto branch = [&](tag k, label l) { return k == tag::Kbranchif ? Kbranchif(l) : Kbranchifnot(l); };
      // The continuation branches on the result in the direction that the first operand can decide
      // alone, so both operands jump straight to its target: a && b before Kbranchifnot l becomes
      // a, Kbranchifnot l, b, Kbranchifnot l.
      if (head_is(on_false)) {
        label l = code_.back().lbl();
        comp_expr(args[1], sz);
        emit(branch(on_false, l));
        return args[0];
      }
      // The branch goes the other way, so a deciding first operand must skip it. It is lifted off
      // to put label l2 just behind it, then put back: a && b before Kbranchif l becomes a,
      // Kbranchifnot l2, b, Kbranchif l, l2.
      if (head_is(on_true)) {
        instruction jump = code_.back();
        code_.pop_back();
        label l2 = label_code();
        emit(jump);
        comp_expr(args[1], sz);
        emit(branch(on_false, l2));
        return args[0];
      }
      // The value itself is wanted: the strict branch jumps to l with the first operand's value
      // kept as the result.
      label l = label_code();
      comp_expr(args[1], sz);
      emit(is_and ? Kstrictbranchifnot(l) : Kstrictbranchif(l));
      return args[0];
    }
    case prim_tag::Pnot:
      // A negation in front of a branch inverts the branch in place. Another path into that branch
      // would need a label in front of it, and the label would then be the head. Strict branches
      // are left alone, since their operand is also a result.
      if (head_is(tag::Kbranchif)) {
        code_.back().k = tag::Kbranchifnot;
      } else if (head_is(tag::Kbranchifnot)) {
        code_.back().k = tag::Kbranchif;
      } else {
        emit(simple(tag::Kboolnot));
      }
      return args[0];
    case prim_tag::Paddint:
      if (const_int_of(args[1], n) && is_immediate(n)) {
        emit(Koffsetint((int)n));
        return args[0];
      }
      break;
    case prim_tag::Psubint:
      // The range test is on -n, the number that goes into the instruction: x - 5 becomes
      // Koffsetint(-5).
      if (const_int_of(args[1], n) && is_immediate(-n)) {
        emit(Koffsetint((int)-n));
        return args[0];
      }
      break;
    case prim_tag::Pintcomp:
      // Operands normally run last first; here the variable side runs first and is pushed, then
      // the constant is loaded, so the comparison is swapped: x < 3 is computed as 3 > x.
      if (args[1]->tag == term_tag::Lconst) {
        emit(Kintcomp(Lambda::swap_comparison(p->cmp)));
        // The constant is emitted directly, without comp_expr, so the extra word must be recorded
        // by hand.
        if (sz + 1 > max_stack_) max_stack_ = sz + 1;
        emit(Kconst(args[1]->cst));
        emit(Kpush());
        return args[0];
      }
      break;
    case prim_tag::Poffsetint:
      // An offset too large for the instruction is added as a loaded constant. Offsets that fit go
      // through comp_primitive below.
      if (!is_immediate(p->n)) {
        emit(simple(tag::Kaddint));
        if (sz + 1 > max_stack_) max_stack_ = sz + 1;
        emit(Kconst(int_const(p->n)));
        emit(Kpush());
        return args[0];
      }
      break;
    case prim_tag::Pmakearray: {
      int count = (int)args.size();
      switch (p->akind) {
        case Lambda::array_kind::Pgenarray:
          if (count == 0) {
            emit(Kmakeblock(0, 0));
            return nullptr;
          }
          emit(Kccall("dovo_make_array", 1));
          emit(Kmakeblock(count, 0));
          break;
        case Lambda::array_kind::Pfloatarray: emit(Kmakefloatblock(count)); break;
        default: emit(Kmakeblock(count, 0)); break;
      }
      return comp_args(args, sz);
    }
    default: break;
  }
  emit(comp_primitive(p, args));
  return comp_args(args, sz);
}

// ---------------------------------------------------------------------------
// Recursive definitions.

namespace {

// True when body is a sequence of field assignments to id that ends with id itself, so that its
// value is the very block bound to id. The assigned values are not examined.
bool only_updates_fields(const Ident::t* id, term body) {
  for (;;) {
    if (body->tag == term_tag::Lvar) return Ident::equal(body->id, id);
    if (body->tag != term_tag::Lsequence) return false;
    term first = body->e1;
    if (first->tag != term_tag::Lprim || first->args.size() != 2) return false;
    if (first->p->tag != prim_tag::Psetfield && first->p->tag != prim_tag::Psetfloatfield) return false;
    if (first->args[0]->tag != term_tag::Lvar || !Ident::equal(first->args[0]->id, id)) return false;
    body = body->e2;
  }
}

rhs_size record_size(Types::record_representation r, int size) {
  return {r == Types::record_representation::Record_float ? rhs_kind::RHS_floatblock : rhs_kind::RHS_block, size};
}

// What the right-hand side of a recursive value definition allocates.
rhs_size size_of_lambda(term t) {
  // Walks down to the subterm that gives the value, without recursion, so long chains of lets and
  // sequences cost no C++ stack.
  for (;;) {
    switch (t->tag) {
      case term_tag::Lfunction:
        // One word for the code, then one per free variable: comp_function reads the free
        // variables of a lone function from field 1 on, so two of them make a block of 3.
        return {rhs_kind::RHS_block, 1 + (int)Lambda::free_variables(t).size()};
      case term_tag::Llet:
        // A record copy that is then updated and returned. Following the body as below would end
        // at the variable and report RHS_nonrec, losing the known size.
        if (t->lkind == Lambda::let_kind::Strict && t->e2->tag == term_tag::Lprim &&
            t->e2->p->tag == prim_tag::Pduprecord && only_updates_fields(t->id, t->e1))
          return record_size(t->e2->p->repr, t->e2->p->n);
        t = t->e1;
        continue;
      case term_tag::Lletrec: t = t->e1; continue;
      case term_tag::Lsequence: t = t->e2; continue;
      case term_tag::Levent: t = t->e1; continue;
      case term_tag::Lprim:
        switch (t->p->tag) {
          case prim_tag::Pmakeblock: return {rhs_kind::RHS_block, (int)t->args.size()};
          case prim_tag::Pmakearray:
            VIRLA_CHECK(t->p->akind != Lambda::array_kind::Pgenarray,
                        "Bytegen.size_of_lambda: a generic array in a recursive definition");
            if (t->p->akind == Lambda::array_kind::Pfloatarray)
              return {rhs_kind::RHS_floatblock, (int)t->args.size()};
            return {rhs_kind::RHS_block, (int)t->args.size()};
          case prim_tag::Pduprecord: return record_size(t->p->repr, t->p->n);
          default: return {rhs_kind::RHS_nonrec, 0};
        }
      default: return {rhs_kind::RHS_nonrec, 0};
    }
  }
}

}  // namespace

term Generator::comp_letrec(term t, int& sz) {
  const auto& decl = t->bindings;
  int n = (int)decl.size();
  bool all_functions = std::all_of(decl.begin(), decl.end(),
                                   [](const auto& b) { return b.second->tag == term_tag::Lfunction; });
  pending p = make_pending(all_functions ? step_kind::letrec_funs : step_kind::letrec_values, sz);
  p.n = n;
  p.next = t;
  if (all_functions) {
    // The group shares one closure, so the free variables are those of all the definitions
    // together, without the group's own names.
    Lambda::IdSet fv = Lambda::free_variables(Lambda::Lletrec(decl, Lambda::unit_term()));
    p.ids.assign(fv.begin(), fv.end());
    // The free variables and then the group's names are appended once, and each queued function
    // refers to them by index, which stays valid when closure_vars_ grows. For function 1 of 3,
    // comp_function finds the group at offsets -2, 0 and 2 and the free variables from field 3.
    size_t free = closure_vars_.size();
    closure_vars_.insert(closure_vars_.end(), fv.begin(), fv.end());
    size_t group = closure_vars_.size();
    for (const auto& b : decl) closure_vars_.push_back(b.first);
    for (int i = 0; i < n; i++) {
      term f = decl[i].second;
      VIRLA_CHECK(f->tag == term_tag::Lfunction, "Bytegen.comp_expr: a non-function in a group of functions");
      label l = new_label();
      p.lbls.push_back(l);
      queue_.push_back({f, l, free, fv.size(), group, (size_t)n, n, i});
    }
  }
  // The definitions wait on the pending stack until the body is compiled; resume then puts them in
  // front of it. Their slots are sz + 1 to sz + n, the first definition deepest.
  pending_.push_back(std::move(p));
  add_pop(n);
  for (int i = 0; i < n; i++) scope_.push(decl[i].first, place::stack, sz + 1 + i);
  sz += n;
  return t->e1;
}

// The body is in front of the code: the right-hand sides go in front of it,
// block definitions copied into their dummies, then the other definitions
// stored into their slots, then the slots themselves.
void Generator::comp_letrec_values(const pending& p) {
  const auto& decl = p.next->bindings;
  int n = p.n, sz = p.sz + n;
  std::vector<rhs_size> sizes;
  for (const auto& b : decl) sizes.push_back(size_of_lambda(b.second));
  // Code is prepended, so counting down from n makes the definitions run in order from 1 to n.
  for (int k = n; k >= 1; k--) {
    if (sizes[k - 1].kind == rhs_kind::RHS_nonrec) continue;
    emit(Kccall("dovo_update_dummy", 2));
    // Slot k lies at depth n - k, one deeper once the value is pushed: with n = 3, slot 1 is
    // reached by Kacc(3).
    emit(Kacc(n - k + 1));
    emit(Kpush());
    comp_expr(decl[k - 1].second, sz);
  }
  // These run before the block definitions, though emitted after them: until its assignment such a
  // slot holds 0, which a block built earlier would have captured.
  for (int k = n; k >= 1; k--) {
    if (sizes[k - 1].kind != rhs_kind::RHS_nonrec) continue;
    emit(Kassign(n - k));
    comp_expr(decl[k - 1].second, sz);
  }
  scope_.pop(n);
  // Definition 1 is pushed first and so lies deepest, matching the positions given by comp_letrec.
  for (int k = n; k >= 1; k--) {
    emit(Kpush());
    const rhs_size& s = sizes[k - 1];
    if (s.kind == rhs_kind::RHS_nonrec) {
      emit(Kconst(int_const(0)));
      continue;
    }
    emit(Kccall(s.kind == rhs_kind::RHS_block ? "dovo_alloc_dummy" : "dovo_alloc_dummy_float", 1));
    emit(Kconst(int_const(s.size)));
  }
}

// ---------------------------------------------------------------------------
// Switches, static exits, exception handlers, conditionals, loops.

term Generator::comp_switch(term t, int sz) {
  const Lambda::lambda_switch& sw = *t->sw;
  // make_branch reads the head of the continuation, so it must come before the discard. When it
  // yields a copy of a return or a raise, the code it was copied from may become unreachable and
  // is dropped up to the next label.
  instruction branch = make_branch();
  discard_dead_code();
  auto store = Switch::make_store<term>([](const term& a, const term& b) { return Lambda::same_term(a, b); });
  std::vector<int> act_consts(sw.sw_numconsts, 0), act_blocks(sw.sw_numblocks, 0);
  // Stored first to take index 0, the initial value of both tables, so that tags without a case of
  // their own reach the fail action. Equal actions share one index and one piece of code.
  if (sw.sw_failaction) store.act_store(sw.sw_failaction);
  for (const auto& [n, act] : sw.sw_consts) act_consts[n] = store.act_store(act);
  for (const auto& [n, act] : sw.sw_blocks) act_blocks[n] = store.act_store(act);
  std::vector<term> acts = store.act_get();
  std::vector<label> lbls(acts.size(), 0);
  for (size_t i = acts.size(); i-- > 0;) {
    emit(branch);
    comp_expr(acts[i], sz);
    // For an action that starts with a jump, label_code gives the jump's target, and the discard
    // then removes the jump, which nothing reaches.
    lbls[i] = label_code();
    discard_dead_code();
  }
  std::vector<label> consts(sw.sw_numconsts), blocks(sw.sw_numblocks);
  for (int i = 0; i < sw.sw_numconsts; i++) consts[i] = lbls[act_consts[i]];
  for (int i = 0; i < sw.sw_numblocks; i++) blocks[i] = lbls[act_blocks[i]];
  emit(Kswitch(std::move(consts), std::move(blocks)));
  return t->e1;
}

const static_handler* Generator::find_raise(int exit) const {
  // Searched from the latest entry, so that an inner catch hides an outer one with the same
  // number.
  for (size_t i = raises_.size(); i-- > 0;)
    if (raises_[i].exit == exit) return &raises_[i];
  return nullptr;
}

// The label of an Lstaticraise (i, []) whose handler runs at stack size sz.
bool Generator::jump_label(term t, int sz, label& l) const {
  if (t->tag != term_tag::Lstaticraise || !t->args.empty()) return false;
  const static_handler* h = find_raise(t->exit);
  if (!h) Misc::fatal_error("exit(" + std::to_string(t->exit) + ") outside appropriated catch");
  // A conditional branch cannot pop, so the sizes must agree. This also rules out crossing an
  // exception handler, whose frame adds four words.
  if (h->size != sz) return false;
  l = h->lbl;
  return true;
}

term Generator::comp_staticraise(term t, int sz) {
  discard_dead_code();
  const static_handler* h = find_raise(t->exit);
  if (!h) Misc::fatal_error("exit(" + std::to_string(t->exit) + ") outside appropriated catch");
  int size = h->size;
  // An exit out of the body of exception handlers removes their trap frames
  // (four words each) before the rest of the stack is popped, so that no
  // trap is left pointing into the popped stack.
  int crossed = open_trys_ - h->trys;
  branch_to(h->lbl);
  add_pop(sz - size - 4 * crossed);
  for (int i = 0; i < crossed; i++) emit(simple(tag::Kpoptrap));
  const auto& args = t->args;
  int n = (int)args.size();
  // A single argument is passed in the accumulator; the handler made by comp_staticcatch starts by
  // pushing it.
  if (n == 1) return args[0];
  for (int k = 1; k <= n; k++) {
    // The catch reserved n slots, counted in size. With sz = 7, size = 5 and n = 2 they are
    // positions 4 and 5, at depths 3 and 2.
    emit(Kassign(sz - size + n - k));
    if (k < n) comp_expr(args[k - 1], sz);
  }
  return n > 0 ? args[n - 1] : nullptr;
}

term Generator::comp_staticcatch(term t, int& sz) {
  const auto& vars = t->params;
  int n = (int)vars.size();
  instruction branch = make_branch();
  // With no variable or several, the slots are reserved before the body runs and filled with unit
  // by catch_end. Exits assign to them, and both the body and the handler pop them at their end.
  if (n != 1) {
    add_pop(n);
    for (int i = 0; i < n; i++) scope_.push(vars[i], place::stack, sz + 1 + i);
    comp_expr(t->e2, sz + n);
    scope_.pop(n);
    label h = label_code();
    // Registered after the handler is compiled, so an exit inside the handler refers to an outer
    // catch. The recorded size includes the n slots, still on the stack when the handler starts.
    raises_.push_back({t->exit, h, sz + n, open_trys_});
    emit(branch);
    add_pop(n);
    pending_.push_back(make_pending(step_kind::catch_end, sz));
    pending_.back().n = n;
    sz += n;
    return t->e1;
  }
  add_pop(1);
  scope_.push(vars[0], place::stack, sz + 1);
  comp_expr(t->e2, sz + 1);
  scope_.pop(1);
  // The value arrives in the accumulator and this push makes it the variable, so the recorded size
  // is plain sz.
  emit(Kpush());
  label h = label_code();
  raises_.push_back({t->exit, h, sz, open_trys_});
  emit(branch);
  pending_.push_back(make_pending(step_kind::catch_end, sz));
  return t->e1;
}

term Generator::comp_trywith(term t, int& sz) {
  instruction branch = make_branch();
  label h = new_label();
  add_pop(1);
  scope_.push(t->id, place::stack, sz + 1);
  comp_expr(t->e2, sz + 1);
  scope_.pop(1);
  emit(Kpush());
  emit(Klabel(h));
  emit(branch);
  // The trap is removed when the body ends normally, before the branch around the handler. It also
  // stops is_tailcall, so a call ending the body is not made a tail call out of the handler.
  emit(simple(tag::Kpoptrap));
  // Raised after the handler is compiled, because the handler runs outside its own trap; try_end
  // lowers it again and emits Kpushtrap in front of the body.
  open_trys_++;
  pending_.push_back(make_pending(step_kind::try_end, sz, nullptr, nullptr, Kpushtrap(h)));
  sz += 4;
  return t->e1;
}

term Generator::comp_ifthenelse(term t, int sz) {
  term cond = t->e1, ifso = t->e2, ifnot = t->e3;
  label l = 0;
  if (is_unit_const(ifnot)) {
    // The false condition is the unit result, kept in the accumulator
    // unless the continuation has no use for it: then the branch is an
    // ordinary one, which a condition of && and || jumps through and a
    // comparison with a constant branches on directly.
    bool result_used = !accu_dead();
    label end = label_code();
    pending_.push_back(make_pending(step_kind::emit_then, sz, cond, nullptr,
                                    result_used ? Kstrictbranchifnot(end) : Kbranchifnot(end)));
    return ifso;
  }
  // An arm that is a bare exit at the same stack size needs no code: the condition branches
  // directly to the handler.
  if (jump_label(ifso, sz, l)) {
    pending_.push_back(make_pending(step_kind::emit_then, sz, cond, nullptr, Kbranchif(l)));
    return ifnot;
  }
  if (jump_label(ifnot, sz, l)) {
    pending_.push_back(make_pending(step_kind::emit_then, sz, cond, nullptr, Kbranchifnot(l)));
    return ifso;
  }
  instruction end = make_branch();
  // The if_else step labels the code of ifnot, puts the jump over it, then has ifso compiled, and
  // the condition last.
  pending_.push_back(make_pending(step_kind::if_else, sz, cond, ifso, end));
  return ifnot;
}

void Generator::comp_while(term t, int sz) {
  label loop = new_label();
  label test = new_label();
  // The test sits at the bottom: the loop is entered by a jump to it, and each turn then costs one
  // conditional branch. Signals are checked at the start of each turn, and the loop's value is
  // unit.
  add_const_unit();
  emit(Kbranchif(loop));
  comp_expr(t->e1, sz);
  emit(Klabel(test));
  comp_expr(t->e2, sz);
  emit(simple(tag::Kcheck_signals));
  emit(Klabel(loop));
  emit(Kbranch(test));
}

term Generator::comp_for(term t, int sz) {
  label loop = new_label();
  label exit = new_label();
  bool up = t->dir == Asttypes::direction_flag::Upto;
  add_pop(2);
  add_const_unit();
  emit(Klabel(exit));
  emit(Kbranchif(loop));
  // Compares the bound with the index from before the step, saved by the push below. From 1 to 3
  // the loop ends once 3 has been run, and a bound at the largest integer still ends it, since the
  // stepped value is not tested.
  emit(Kintcomp(comparison::Cneq));
  emit(Kacc(1));
  emit(Kassign(2));
  emit(Koffsetint(up ? 1 : -1));
  emit(Kpush());
  emit(Kacc(1));
  // The index is at sz + 1 and the bound at sz + 2; the bound has no name, so the body is compiled
  // at sz + 2 with one binding.
  scope_.push(t->id, place::stack, sz + 1);
  comp_expr(t->e3, sz + 2);
  scope_.pop(1);
  emit(simple(tag::Kcheck_signals));
  emit(Klabel(loop));
  emit(Kbranchif(exit));
  // Entry test, for an empty range: 1 to 0 exits at once because 1 > 0. The bound is pushed twice,
  // once as its slot and once as the operand consumed here, which puts the index at depth 2.
  emit(Kintcomp(up ? comparison::Cgt : comparison::Clt));
  emit(Kacc(2));
  emit(Kpush());
  emit(Kpush());
  comp_expr(t->e2, sz + 1);
  emit(Kpush());
  return t->e1;
}


}  // namespace Bytegen::internal
