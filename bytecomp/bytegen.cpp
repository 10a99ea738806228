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
// Debug events copy the table into a compilation_env when they are made.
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

#include "bytecomp/switch.h"
#include "common/check.h"
#include "utils/format.h"
#include "utils/misc.h"

namespace Bytegen {

using namespace Instruct;
using Lambda::comparison;
using Lambda::prim_tag;
using Lambda::term;
using Lambda::term_tag;

namespace {

// Words of stack a block may use before it must check the stack's capacity.
constexpr int stack_threshold = 256;

bool is_immediate(int64_t n) { return n >= -(int64_t(1) << 30) && n <= (int64_t(1) << 30) - 1; }

Lambda::constant int_const(int n) { return Lambda::Const_int(n); }

bool is_unit_const(term t) {
  return t->tag == term_tag::Lconst && t->cst->tag == Lambda::const_tag::Const_pointer && t->cst->n == 0;
}

// The integer of Lconst (Const_base (Const_int n)), when t is one.
bool const_int_of(term t, int64_t& n) {
  if (t->tag != term_tag::Lconst || t->cst->tag != Lambda::const_tag::Const_base) return false;
  if (t->cst->base.tag != Asttypes::constant::Tag::Const_int) return false;
  n = t->cst->base.int_val;
  return true;
}

// ---------------------------------------------------------------------------
// Where variables live.

enum class place : uint8_t { stack, heap, rec };

class Scope {
 public:
  struct binding {
    Ident::t* id;
    place where;
    int pos;
    int next;  // the previous binding of the same bucket, or -1
  };

  Scope() : heads_(64, -1) {}

  void push(Ident::t* id, place where, int pos) {
    if (entries_.size() >= heads_.size()) grow();
    uint32_t b = bucket(id);
    entries_.push_back({id, where, pos, heads_[b]});
    heads_[b] = (int)entries_.size() - 1;
  }

  void pop(int n) {
    for (; n > 0; n--) {
      const binding& e = entries_.back();
      heads_[bucket(e.id)] = e.next;
      entries_.pop_back();
    }
  }

  void clear() { pop((int)entries_.size()); }

  const binding* find(const Ident::t* id) const {
    for (int i = heads_[bucket(id)]; i >= 0; i = entries_[i].next) {
      const binding& e = entries_[i];
      if (e.id == id || (e.id->stamp == id->stamp && e.id->name == id->name)) return &e;
    }
    return nullptr;
  }

  // The bindings as the three tables of a compilation environment, the
  // newest binding of an identifier winning.
  compilation_env snapshot() const {
    compilation_env env;
    for (const binding& e : entries_) {
      Ident::tbl<int>& t = e.where == place::stack ? env.ce_stack : e.where == place::heap ? env.ce_heap : env.ce_rec;
      t = Ident::table_add(e.id, e.pos, t);
    }
    return env;
  }

 private:
  uint32_t bucket(const Ident::t* id) const {
    uint32_t h = (uint32_t)id->stamp * 2654435761u;
    if (id->stamp <= 0)
      for (char c : id->name) h = h * 31 + (uint8_t)c;
    return (h >> 7) & (uint32_t)(heads_.size() - 1);
  }

  void grow() {
    heads_.assign(heads_.size() * 2, -1);
    for (size_t i = 0; i < entries_.size(); i++) {
      uint32_t b = bucket(entries_[i].id);
      entries_[i].next = heads_[b];
      heads_[b] = (int)i;
    }
  }

  std::vector<binding> entries_;
  std::vector<int> heads_;
};

// ---------------------------------------------------------------------------
// The generator's state for one unit.

struct function_to_compile {
  std::vector<Ident::t*> params;
  term body;
  label lbl;
  std::vector<Ident::t*> free_vars;
  int num_defs;
  std::vector<Ident::t*> rec_vars;
  int rec_pos;
};

enum class rhs_kind { RHS_block, RHS_floatblock, RHS_nonrec };
struct rhs_size {
  rhs_kind kind;
  int size;
};

// What remains to be done once the subterm being compiled is in front of
// the code.
enum class step_kind {
  emit_then,     // prepend ins, then compile next (when set)
  let_bound,     // drop the let's variable, Kpush, then the bound term
  sequence,      // then the first term
  if_else,       // label the else branch, prepend the branch to the end, then the then branch
  catch_end,     // forget the handler, then push the dummy slots
  letrec_funs,   // drop the group, Kclosurerec over the free variables
  letrec_values, // the right-hand sides of a recursive value definition
  event_front,   // insert a before or function event in front of the code
  try_end,       // the body of a handler is done: prepend its Kpushtrap
};

struct pending {
  step_kind k = step_kind::sequence;
  int sz = 0;
  term next = nullptr;
  term other = nullptr;
  instruction ins{};
  int n = 0;
  std::vector<label> lbls;
  std::vector<Ident::t*> ids;
};

pending make_pending(step_kind k, int sz, term next = nullptr, term other = nullptr, instruction ins = {}) {
  pending p;
  p.k = k;
  p.sz = sz;
  p.next = next;
  p.other = other;
  p.ins = ins;
  return p;
}

struct static_handler {
  int exit;
  label lbl;
  int size;
  int trys;  // exception handlers open around the catch
};

class Generator {
 public:
  explicit Generator(std::string unit) : unit_name_(std::move(unit)) {}

  instruction_list implementation(term t);
  std::pair<instruction_list, instruction_list> phrase(term t);

 private:
  // The continuation's head, and its i-th instruction.
  const instruction* head(size_t i = 0) const {
    return i < code_.size() ? &code_[code_.size() - 1 - i] : nullptr;
  }
  bool head_is(tag k) const { return !code_.empty() && code_.back().k == k; }
  void emit(const instruction& i) { code_.push_back(i); }
  label new_label() { return ++label_counter_; }

  void add_pop(int n);
  void add_const_unit();
  void discard_dead_code();
  bool is_tailcall() const;
  label label_code();
  instruction make_branch();
  void branch_to(label l);

  void comp_block(term t, int sz);
  void comp_function(const function_to_compile& f);
  void comp_remainder();
  void comp_expr(term t, int sz);
  term step(term t, int& sz);
  term resume(int& sz);
  term comp_args(const std::vector<term>& args, int sz);
  void comp_var_args(const std::vector<Ident::t*>& vars, int sz);
  void comp_var(Ident::t* id, int sz);
  term comp_apply(term t, int sz);
  term comp_send(term t, int sz);
  term comp_prim(term t, int& sz);
  term comp_letrec(term t, int& sz);
  void comp_letrec_values(const pending& p);
  term comp_switch(term t, int sz);
  term comp_staticraise(term t, int sz);
  term comp_staticcatch(term t, int& sz);
  term comp_trywith(term t, int& sz);
  term comp_ifthenelse(term t, int sz);
  void comp_while(term t, int sz);
  term comp_for(term t, int sz);
  term comp_event(term t, int sz);
  const static_handler* find_raise(int exit) const;
  bool jump_label(term t, int sz, label& l) const;

  debug_event* make_event(Lambda::event lev, int sz, debug_event_kind_tag kind, debug_event_info info);
  void add_event(debug_event* ev);

  std::string unit_name_;
  std::vector<instruction> code_;  // reversed
  int label_counter_ = 0;
  std::vector<function_to_compile> queue_;
  int max_stack_ = 0;
  std::vector<static_handler> raises_;  // innermost last
  int open_trys_ = 0;                   // handlers whose body is being compiled
  Scope scope_;
  std::vector<pending> pending_;
};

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
  int arity = (int)f.params.size();
  scope_.clear();
  for (size_t i = 0; i < f.rec_vars.size(); i++) scope_.push(f.rec_vars[i], place::rec, -2 * f.rec_pos + 2 * (int)i);
  for (size_t i = 0; i < f.free_vars.size(); i++)
    scope_.push(f.free_vars[i], place::heap, 2 * (f.num_defs - f.rec_pos) - 1 + (int)i);
  for (int i = 0; i < arity; i++) scope_.push(f.params[i], place::stack, arity - i);
  emit(Kreturn(arity));
  comp_block(f.body, arity);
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
    function_to_compile f = std::move(queue_.back());
    queue_.pop_back();
    comp_function(f);
  }
}

instruction_list reversed(std::vector<instruction>& code) {
  std::reverse(code.begin(), code.end());
  return std::move(code);
}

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
term Generator::comp_args(const std::vector<term>& args, int sz) {
  size_t n = args.size();
  if (n == 0) return nullptr;
  for (size_t i = 0; i + 1 < n; i++) {
    comp_expr(args[i], sz + (int)(n - 1 - i));
    emit(Kpush());
  }
  return args[n - 1];
}

void Generator::comp_var_args(const std::vector<Ident::t*>& vars, int sz) {
  size_t n = vars.size();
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
      function_to_compile f{t->params, t->e1, l, std::vector<Ident::t*>(fv.begin(), fv.end()), 1, {}, 0};
      emit(Kclosure(l, (int)f.free_vars.size()));
      comp_var_args(f.free_vars, sz);
      queue_.push_back(std::move(f));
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
      comp_var_args(q.ids, q.sz);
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

// ---------------------------------------------------------------------------
// Calls.

term Generator::comp_apply(term t, int sz) {
  int n = (int)t->args.size();
  if (is_tailcall()) {
    discard_dead_code();
    emit(Kappterm(n, sz + n));
    comp_expr(t->e1, sz + n);
    emit(Kpush());
    return comp_args(t->args, sz);
  }
  if (n < 4) {
    emit(Kapply(n));
    comp_expr(t->e1, sz + n);
    emit(Kpush());
    return comp_args(t->args, sz);
  }
  label l = label_code();
  emit(Kapply(n));
  comp_expr(t->e1, sz + 3 + n);
  emit(Kpush());
  term last = comp_args(t->args, sz + 3);
  comp_expr(last, sz + 3);
  emit(Kpush_retaddr(l));
  return nullptr;
}

term Generator::comp_send(term t, int sz) {
  std::vector<term> args(t->args.begin() + (t->mkind == Lambda::meth_kind::Cached ? 1 : 0), t->args.end());
  int n = (int)args.size() + 1;
  instruction getmethod;
  std::vector<term> all;
  int64_t tagv = 0;
  if (t->mkind == Lambda::meth_kind::Self) {
    getmethod = simple(tag::Kgetmethod);
    all = {t->e1, t->e2};
  } else if (const_int_of(t->e1, tagv)) {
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
  const std::vector<term>& args = t->args;
  Lambda::prim p = t->p;
  int64_t n = 0;
  switch (p->tag) {
    case prim_tag::Pidentity: return args[0];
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
      if (head_is(on_false)) {
        label l = code_.back().lbl();
        comp_expr(args[1], sz);
        emit(branch(on_false, l));
        return args[0];
      }
      if (head_is(on_true)) {
        instruction jump = code_.back();
        code_.pop_back();
        label l2 = label_code();
        emit(jump);
        comp_expr(args[1], sz);
        emit(branch(on_false, l2));
        return args[0];
      }
      label l = label_code();
      comp_expr(args[1], sz);
      emit(is_and ? Kstrictbranchifnot(l) : Kstrictbranchif(l));
      return args[0];
    }
    case prim_tag::Pnot:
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
      if (const_int_of(args[1], n) && is_immediate(-n)) {
        emit(Koffsetint((int)-n));
        return args[0];
      }
      break;
    case prim_tag::Pintcomp:
      if (args[1]->tag == term_tag::Lconst) {
        emit(Kintcomp(Lambda::swap_comparison(p->cmp)));
        if (sz + 1 > max_stack_) max_stack_ = sz + 1;
        emit(Kconst(args[1]->cst));
        emit(Kpush());
        return args[0];
      }
      break;
    case prim_tag::Poffsetint:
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
  for (;;) {
    switch (t->tag) {
      case term_tag::Lfunction:
        return {rhs_kind::RHS_block, 1 + (int)Lambda::free_variables(t).size()};
      case term_tag::Llet:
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

term Generator::comp_letrec(term t, int& sz) {
  const auto& decl = t->bindings;
  int n = (int)decl.size();
  bool all_functions = std::all_of(decl.begin(), decl.end(),
                                   [](const auto& b) { return b.second->tag == term_tag::Lfunction; });
  pending p = make_pending(all_functions ? step_kind::letrec_funs : step_kind::letrec_values, sz);
  p.n = n;
  p.next = t;
  std::vector<Ident::t*> group;
  for (const auto& b : decl) group.push_back(b.first);
  if (all_functions) {
    Lambda::IdSet fv = Lambda::free_variables(Lambda::Lletrec(decl, Lambda::unit_term()));
    p.ids.assign(fv.begin(), fv.end());
    for (int i = 0; i < n; i++) {
      term f = decl[i].second;
      VIRLA_CHECK(f->tag == term_tag::Lfunction, "Bytegen.comp_expr: a non-function in a group of functions");
      label l = new_label();
      p.lbls.push_back(l);
      queue_.push_back({f->params, f->e1, l, p.ids, n, group, i});
    }
  }
  pending_.push_back(std::move(p));
  add_pop(n);
  for (int i = 0; i < n; i++) scope_.push(group[i], place::stack, sz + 1 + i);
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
  for (int k = n; k >= 1; k--) {
    if (sizes[k - 1].kind == rhs_kind::RHS_nonrec) continue;
    emit(Kccall("dovo_update_dummy", 2));
    emit(Kacc(n - k + 1));
    emit(Kpush());
    comp_expr(decl[k - 1].second, sz);
  }
  for (int k = n; k >= 1; k--) {
    if (sizes[k - 1].kind != rhs_kind::RHS_nonrec) continue;
    emit(Kassign(n - k));
    comp_expr(decl[k - 1].second, sz);
  }
  scope_.pop(n);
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
  instruction branch = make_branch();
  discard_dead_code();
  auto store = Switch::make_store<term>([](const term& a, const term& b) { return Lambda::same_term(a, b); });
  std::vector<int> act_consts(sw.sw_numconsts, 0), act_blocks(sw.sw_numblocks, 0);
  if (sw.sw_failaction) store.act_store(sw.sw_failaction);
  for (const auto& [n, act] : sw.sw_consts) act_consts[n] = store.act_store(act);
  for (const auto& [n, act] : sw.sw_blocks) act_blocks[n] = store.act_store(act);
  std::vector<term> acts = store.act_get();
  std::vector<label> lbls(acts.size(), 0);
  for (size_t i = acts.size(); i-- > 0;) {
    emit(branch);
    comp_expr(acts[i], sz);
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
  for (size_t i = raises_.size(); i-- > 0;)
    if (raises_[i].exit == exit) return &raises_[i];
  return nullptr;
}

// The label of an Lstaticraise (i, []) whose handler runs at stack size sz.
bool Generator::jump_label(term t, int sz, label& l) const {
  if (t->tag != term_tag::Lstaticraise || !t->args.empty()) return false;
  const static_handler* h = find_raise(t->exit);
  if (!h) Misc::fatal_error("exit(" + std::to_string(t->exit) + ") outside appropriated catch");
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
  if (n == 1) return args[0];
  for (int k = 1; k <= n; k++) {
    emit(Kassign(sz - size + n - k));
    if (k < n) comp_expr(args[k - 1], sz);
  }
  return n > 0 ? args[n - 1] : nullptr;
}

term Generator::comp_staticcatch(term t, int& sz) {
  const auto& vars = t->params;
  int n = (int)vars.size();
  instruction branch = make_branch();
  if (n != 1) {
    add_pop(n);
    for (int i = 0; i < n; i++) scope_.push(vars[i], place::stack, sz + 1 + i);
    comp_expr(t->e2, sz + n);
    scope_.pop(n);
    label h = label_code();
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
  emit(simple(tag::Kpoptrap));
  open_trys_++;
  pending_.push_back(make_pending(step_kind::try_end, sz, nullptr, nullptr, Kpushtrap(h)));
  sz += 4;
  return t->e1;
}

term Generator::comp_ifthenelse(term t, int sz) {
  term cond = t->e1, ifso = t->e2, ifnot = t->e3;
  label l = 0;
  if (is_unit_const(ifnot)) {
    label end = label_code();
    pending_.push_back(make_pending(step_kind::emit_then, sz, cond, nullptr, Kstrictbranchifnot(end)));
    return ifso;
  }
  if (jump_label(ifso, sz, l)) {
    pending_.push_back(make_pending(step_kind::emit_then, sz, cond, nullptr, Kbranchif(l)));
    return ifnot;
  }
  if (jump_label(ifnot, sz, l)) {
    pending_.push_back(make_pending(step_kind::emit_then, sz, cond, nullptr, Kbranchifnot(l)));
    return ifso;
  }
  instruction end = make_branch();
  pending_.push_back(make_pending(step_kind::if_else, sz, cond, ifso, end));
  return ifnot;
}

void Generator::comp_while(term t, int sz) {
  label loop = new_label();
  label test = new_label();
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
  emit(Kintcomp(comparison::Cneq));
  emit(Kacc(1));
  emit(Kassign(2));
  emit(Koffsetint(up ? 1 : -1));
  emit(Kpush());
  emit(Kacc(1));
  scope_.push(t->id, place::stack, sz + 1);
  comp_expr(t->e3, sz + 2);
  scope_.pop(1);
  emit(simple(tag::Kcheck_signals));
  emit(Klabel(loop));
  emit(Kbranchif(exit));
  emit(Kintcomp(up ? comparison::Cgt : comparison::Clt));
  emit(Kacc(2));
  emit(Kpush());
  emit(Kpush());
  comp_expr(t->e2, sz + 1);
  emit(Kpush());
  return t->e1;
}

// ---------------------------------------------------------------------------
// Debug events.

debug_event* Generator::make_event(Lambda::event lev, int sz, debug_event_kind_tag kind, debug_event_info info) {
  debug_event* ev = Arena::make<debug_event>();
  ev->ev_module = unit_name_;
  ev->ev_loc = lev->lev_loc;
  ev->ev_kind.tag = kind;
  if (kind == debug_event_kind_tag::Event_after) ev->ev_kind.type = lev->lev_type;
  ev->ev_info = info;
  ev->ev_typenv = lev->lev_env;
  ev->ev_compenv = scope_.snapshot();
  ev->ev_stacksize = sz;
  int* r = lev->lev_repr;
  if (!r) return ev;
  bool function = lev->lev_kind == Lambda::lambda_event_kind::Lev_function;
  bool child = *r == 1 ? function : !function;
  ev->ev_repr = {child ? debug_event_repr_tag::Event_child : debug_event_repr_tag::Event_parent, r};
  return ev;
}

term Generator::comp_event(term t, int sz) {
  Lambda::event lev = t->ev;
  switch (lev->lev_kind) {
    case Lambda::lambda_event_kind::Lev_before:
      pending_.push_back(make_pending(step_kind::event_front, sz, t));
      pending_.back().n = (int)debug_event_kind_tag::Event_before;
      return t->e1;
    case Lambda::lambda_event_kind::Lev_function:
      pending_.push_back(make_pending(step_kind::event_front, sz, t));
      pending_.back().n = (int)debug_event_kind_tag::Event_pseudo;
      return t->e1;
    case Lambda::lambda_event_kind::Lev_after: break;
  }
  if (is_tailcall()) return t->e1;
  debug_event_info info;
  if (t->e1->tag == term_tag::Lapply) info = {debug_event_info_tag::Event_return, (int)t->e1->args.size()};
  if (t->e1->tag == term_tag::Lsend) info = {debug_event_info_tag::Event_return, (int)t->e1->args.size() + 1};
  add_event(make_event(lev, sz, debug_event_kind_tag::Event_after, info));
  return t->e1;
}

debug_event_info merge_infos(const debug_event_info& a, const debug_event_info& b) {
  if (a.tag == debug_event_info_tag::Event_other) return b;
  if (b.tag == debug_event_info_tag::Event_other) return a;
  Misc::fatal_error("Bytegen.merge_infos");
}

debug_event_repr merge_repr(const debug_event_repr& a, const debug_event_repr& b) {
  using R = debug_event_repr_tag;
  if (a.tag == R::Event_none) return b;
  if (b.tag == R::Event_none) return a;
  if (a.tag == R::Event_parent && b.tag == R::Event_child && a.ref == b.ref && *a.ref == 1) return {};
  if (a.tag == R::Event_child && b.tag == R::Event_parent && a.ref == b.ref) return {R::Event_parent, a.ref};
  Misc::fatal_error("Bytegen.merge_repr");
}

// The event that stands for both: the second unless the first is the
// stronger (an after-event, or a before-event against a pseudo event).
debug_event* merge_events(const debug_event* first, const debug_event* second) {
  using K = debug_event_kind_tag;
  bool second_major = first->ev_kind.tag == K::Event_pseudo ||
                      (first->ev_kind.tag == K::Event_before && second->ev_kind.tag != K::Event_pseudo);
  debug_event* ev = Arena::make<debug_event>(second_major ? *second : *first);
  ev->ev_info = merge_infos(first->ev_info, second->ev_info);
  ev->ev_repr = merge_repr(first->ev_repr, second->ev_repr);
  return ev;
}

void Generator::add_event(debug_event* ev) {
  while (head_is(tag::Kevent)) {
    ev = merge_events(ev, code_.back().ev);
    code_.pop_back();
  }
  const instruction* next = head(1);
  bool before_push_event = ev->ev_kind.tag != debug_event_kind_tag::Event_after && head_is(tag::Kpush) && next &&
                           next->k == tag::Kevent && next->ev->ev_repr.tag == debug_event_repr_tag::Event_none;
  if (!before_push_event) {
    emit(Kevent(ev));
    return;
  }
  if (ev->ev_info.tag != debug_event_info_tag::Event_return) return;
  int* r = Arena::make<int>(1);
  debug_event* child = Arena::make<debug_event>(*next->ev);
  child->ev_repr = {debug_event_repr_tag::Event_child, r};
  code_[code_.size() - 2].ev = child;
  debug_event* parent = Arena::make<debug_event>(*ev);
  parent->ev_kind = {debug_event_kind_tag::Event_pseudo, nullptr};
  parent->ev_repr = {debug_event_repr_tag::Event_parent, r};
  emit(Kevent(parent));
}

}  // namespace

instruction_list compile_implementation(const std::string& modulename, term t) {
  Generator g(modulename);
  return g.implementation(t);
}

std::pair<instruction_list, instruction_list> compile_toplevel_phrase(term t) {
  Generator g("");
  return g.phrase(t);
}

}  // namespace Bytegen
