// Bytecode generation.
//
// How it works. Code is produced backwards: each construct is compiled in
// front of its continuation (the code that follows it), so that it can look
// at what comes next (a return makes a call a tail call, a branch after a
// comparison fuses with it, a pop merges with the next pop). The code built
// so far lives in one vector in reverse order: its last element is the head
// of the continuation, and prepending an instruction is a push_back. The
// list is reversed once at the end.
//
// Variables live in a scoped table (Scope) keyed by identifier: a stack
// position, a closure field or an offset within a recursive group. Bindings
// are added and removed in strict nesting order, so removing is popping.
// Debug events take the table as a compilation_env, built incrementally.
//
// Long chains never deepen the C++ stack: comp_expr is a loop that keeps
// what remains to be done after a subterm (the bound term of a let, the
// first term of a sequence, the test of a conditional) on an explicit stack
// of pending steps, and continues with the subterm compiled last (the first
// one evaluated) instead of calling itself for it.
//
// Functions met on the way are queued and compiled after the unit's
// initialisation code, each in front of the code so far, the last queued
// first.
#include "bytecomp/bytegen.h"

#include <algorithm>

#include "bytecomp/bytegen_internal.h"
#include "utils/format.h"
#include "utils/misc.h"

namespace Bytegen {
namespace internal {

// ---------------------------------------------------------------------------
// Continuations.

void Generator::add_pop(int n) {
  if (n == 0) return;
  if (head_is(tag::Kpop) || head_is(tag::Kreturn)) {
    code_.back().a += n;
    return;
  }
  if (head_is(tag::Kraise)) return;
  emit(Kpop(n));
}

void Generator::add_const_unit() {
  if (head_is(tag::Kacc) || head_is(tag::Kconst) || head_is(tag::Kgetglobal) || head_is(tag::Kpush_retaddr))
    return;
  emit(Kconst(Lambda::unit_constant()));
}

void Generator::discard_dead_code() {
  while (!code_.empty()) {
    tag k = code_.back().k;
    if (k == tag::Klabel || k == tag::Krestart || k == tag::Ksetglobal) return;
    code_.pop_back();
  }
}

bool Generator::is_tailcall() const {
  for (size_t i = code_.size(); i-- > 0;) {
    tag k = code_[i].k;
    if (k == tag::Klabel || k == tag::Kpop) continue;
    return k == tag::Kreturn;
  }
  return false;
}

bool Generator::accu_dead() const {
  for (size_t i = code_.size(); i-- > 0;) {
    switch (code_[i].k) {
      case tag::Klabel:
      case tag::Kpop:
        continue;
      case tag::Kacc:
      case tag::Kenvacc:
      case tag::Kconst:
      case tag::Kgetglobal:
      case tag::Koffsetclosure:
      case tag::Kpush_retaddr:
        return true;
      default:
        return false;
    }
  }
  return false;
}

label Generator::label_code() {
  if (head_is(tag::Kbranch) || head_is(tag::Klabel)) return code_.back().lbl();
  label l = new_label();
  emit(Klabel(l));
  return l;
}

instruction Generator::make_branch() {
  if (head_is(tag::Kbranch) || head_is(tag::Kreturn) || head_is(tag::Kraise)) return code_.back();
  int pops = 0;
  for (size_t i = code_.size(); i-- > 0;) {
    const instruction& c = code_[i];
    if (c.k == tag::Klabel) continue;
    if (c.k == tag::Kpop) {
      pops += c.a;
      continue;
    }
    if (c.k == tag::Kreturn) return Kreturn(c.a + pops);
    break;
  }
  return Kbranch(label_code());
}

void Generator::branch_to(label l) {
  if (head_is(tag::Klabel) && code_.back().lbl() == l) return;
  emit(Kbranch(l));
}

// ---------------------------------------------------------------------------
// Blocks, functions, the unit.

void Generator::comp_block(term t, int sz) {
  max_stack_ = 0;
  comp_expr(t, sz);
  // One more word: the accumulator may be pushed.
  int used = max_stack_ + 1;
  if (used <= stack_threshold) return;
  emit(Kccall("dovo_ensure_stack_capacity", 1));
  emit(Kconst(int_const(used)));
}

void Generator::comp_function(const function_to_compile& f) {
  const Lambda::ident_list& params = f.fn->params;
  int arity = (int)params.size();
  scope_.clear();
  for (size_t i = 0; i < f.num_rec; i++)
    scope_.push(closure_vars_[f.rec_vars + i], place::rec, -2 * f.rec_pos + 2 * (int)i);
  for (size_t i = 0; i < f.num_free; i++)
    scope_.push(closure_vars_[f.free_vars + i], place::heap, 2 * (f.num_defs - f.rec_pos) - 1 + (int)i);
  for (int i = 0; i < arity; i++) scope_.push(params[i], place::stack, arity - i);
  emit(Kreturn(arity));
  comp_block(f.fn->e1, arity);
  scope_.clear();
  if (arity > 1) {
    emit(Kgrab(arity - 1));
    emit(Klabel(f.lbl));
    emit(simple(tag::Krestart));
    return;
  }
  emit(Klabel(f.lbl));
}

void Generator::comp_remainder() {
  while (!queue_.empty()) {
    function_to_compile f = queue_.back();
    queue_.pop_back();
    comp_function(f);
  }
}

static instruction_list reversed(code_stack& code) { return code.take_reversed(); }

instruction_list Generator::implementation(term t) {
  comp_block(t, 0);
  if (queue_.empty()) return reversed(code_);
  label init = new_label();
  emit(Klabel(init));
  comp_remainder();
  emit(Kbranch(init));
  return reversed(code_);
}

std::pair<instruction_list, instruction_list> Generator::phrase(term t) {
  emit(Kreturn(1));
  comp_block(t, 1);
  instruction_list init = reversed(code_);
  code_.clear();
  comp_remainder();
  return {std::move(init), reversed(code_)};
}

// ---------------------------------------------------------------------------
// Expressions.

void Generator::comp_expr(term t, int sz) {
  size_t base = pending_.size();
  for (;;) {
    if (t) {
      if (sz > max_stack_) max_stack_ = sz;
      t = step(t, sz);
      continue;
    }
    if (pending_.size() == base) return;
    t = resume(sz);
  }
}

// Arguments, last first, pushed between; returns the last argument, to be
// compiled at sz by the caller (it is evaluated first).
term Generator::comp_args(std::span<const term> args, int sz) {
  size_t n = args.size();
  if (n == 0) return nullptr;
  for (size_t i = 0; i + 1 < n; i++) {
    comp_expr(args[i], sz + (int)(n - 1 - i));
    emit(Kpush());
  }
  return args[n - 1];
}

void Generator::comp_var_args(Ident::t* const* vars, size_t n, int sz) {
  for (size_t i = 0; i < n; i++) {
    int at = sz + (int)(n - 1 - i);
    if (at > max_stack_) max_stack_ = at;
    comp_var(vars[i], at);
    if (i + 1 < n) emit(Kpush());
  }
}

void Generator::comp_var(Ident::t* id, int sz) {
  const Scope::binding* b = scope_.find(id);
  if (!b) {
    Format::fprintf(Format::err_formatter(), "%a@.", Ident::print, id);
    Misc::fatal_error("Bytegen.comp_expr: var " + Ident::name_with_stamp(id));
  }
  switch (b->where) {
    case place::stack: emit(Kacc(sz - b->pos)); return;
    case place::heap: emit(Kenvacc(b->pos)); return;
    case place::rec: emit(Koffsetclosure(b->pos)); return;
  }
}

// Compiles the node t in front of the code; returns the subterm to compile
// next (at sz, which it may change), having queued what remains after it.
term Generator::step(term t, int& sz) {
  switch (t->tag) {
    case term_tag::Lvar: comp_var(t->id, sz); return nullptr;
    case term_tag::Lconst: emit(Kconst(t->cst)); return nullptr;
    case term_tag::Lapply: return comp_apply(t, sz);
    case term_tag::Lfunction: {
      label l = new_label();
      Lambda::IdSet fv = Lambda::free_variables(t);
      size_t first = closure_vars_.size();
      closure_vars_.insert(closure_vars_.end(), fv.begin(), fv.end());
      queue_.push_back({t, l, first, fv.size(), 0, 0, 1, 0});
      emit(Kclosure(l, (int)fv.size()));
      comp_var_args(closure_vars_.data() + first, fv.size(), sz);
      return nullptr;
    }
    case term_tag::Llet: {
      pending_.push_back(make_pending(step_kind::let_bound, sz, t->e2));
      add_pop(1);
      sz++;
      scope_.push(t->id, place::stack, sz);
      return t->e1;
    }
    case term_tag::Lletrec: return comp_letrec(t, sz);
    case term_tag::Lprim: return comp_prim(t, sz);
    case term_tag::Lswitch: return comp_switch(t, sz);
    case term_tag::Lstaticraise: return comp_staticraise(t, sz);
    case term_tag::Lstaticcatch: return comp_staticcatch(t, sz);
    case term_tag::Ltrywith: return comp_trywith(t, sz);
    case term_tag::Lifthenelse: return comp_ifthenelse(t, sz);
    case term_tag::Lsequence:
      pending_.push_back(make_pending(step_kind::sequence, sz, t->e1));
      return t->e2;
    case term_tag::Lwhile: comp_while(t, sz); return nullptr;
    case term_tag::Lfor: return comp_for(t, sz);
    case term_tag::Lassign: {
      const Scope::binding* b = scope_.find(t->id);
      if (!b || b->where != place::stack) Misc::fatal_error("Bytegen.comp_expr: assign");
      emit(Kassign(sz - b->pos));
      return t->e1;
    }
    case term_tag::Lsend: return comp_send(t, sz);
    case term_tag::Levent: return comp_event(t, sz);
    case term_tag::Lifused: return t->e1;
  }
  return nullptr;
}

term Generator::resume(int& sz) {
  pending& p = pending_.back();
  sz = p.sz;
  switch (p.k) {
    case step_kind::emit_then: {
      term next = p.next;
      emit(p.ins);
      pending_.pop_back();
      return next;
    }
    case step_kind::let_bound: {
      term next = p.next;
      scope_.pop(1);
      emit(Kpush());
      pending_.pop_back();
      return next;
    }
    case step_kind::sequence: {
      term next = p.next;
      pending_.pop_back();
      return next;
    }
    case step_kind::if_else: {
      label not_lbl = label_code();
      emit(p.ins);
      term ifso = p.other;
      p.k = step_kind::emit_then;
      p.ins = Kbranchifnot(not_lbl);
      return ifso;
    }
    case step_kind::catch_end: {
      raises_.pop_back();
      for (int i = 0; i < p.n; i++) {
        emit(Kpush());
        emit(Kconst(Lambda::unit_constant()));
      }
      pending_.pop_back();
      return nullptr;
    }
    case step_kind::letrec_funs: {
      pending q = std::move(p);
      pending_.pop_back();
      scope_.pop(q.n);
      emit(Kclosurerec(q.lbls, (int)q.ids.size()));
      comp_var_args(q.ids.data(), q.ids.size(), q.sz);
      return nullptr;
    }
    case step_kind::letrec_values: {
      pending q = std::move(p);
      pending_.pop_back();
      comp_letrec_values(q);
      return nullptr;
    }
    case step_kind::try_end:
      open_trys_--;
      emit(p.ins);
      pending_.pop_back();
      return nullptr;
    case step_kind::event_front: {
      debug_event* ev = make_event(p.next->ev, p.sz, (debug_event_kind_tag)p.n, debug_event_info{});
      if (p.next->ev->lev_kind == Lambda::lambda_event_kind::Lev_function)
        ev->ev_info.tag = debug_event_info_tag::Event_function;
      pending_.pop_back();
      add_event(ev);
      return nullptr;
    }
  }
  return nullptr;
}


}  // namespace internal

using internal::Generator;
using Instruct::instruction_list;
using Lambda::term;

instruction_list compile_implementation(const std::string& modulename, term t) {
  Generator g(modulename);
  return g.implementation(t);
}

std::pair<instruction_list, instruction_list> compile_toplevel_phrase(term t) {
  Generator g("");
  return g.phrase(t);
}

}  // namespace Bytegen
