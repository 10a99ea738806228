// The code generator's internal state and steps, shared by the sources of
// Bytegen (bytegen.cpp: continuations, blocks, the expression loop;
// bytegen_constructs.cpp: calls, primitives, recursive definitions,
// switches, exits, handlers, conditionals and loops; bytegen_events.cpp:
// debug events). Nothing outside Bytegen includes it.
#pragma once

#include <cstdlib>
#include <iterator>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "bytecomp/bytegen.h"

namespace Bytegen::internal {

using namespace Instruct;
using Lambda::comparison;
using Lambda::prim_tag;
using Lambda::term;
using Lambda::term_tag;

// Words of stack a block may use before it must check the stack's capacity.
constexpr int stack_threshold = 256;

inline bool is_immediate(int64_t n) { return n >= -(int64_t(1) << 30) && n <= (int64_t(1) << 30) - 1; }

inline Lambda::constant int_const(int n) { return Lambda::Const_int(n); }

inline bool is_unit_const(term t) {
  return t->tag == term_tag::Lconst && t->cst->tag == Lambda::const_tag::Const_pointer && t->cst->n == 0;
}

// The integer of Lconst (Const_base (Const_int n)), when t is one.
inline bool const_int_of(term t, int64_t& n) {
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
    if (valid_ > entries_.size()) valid_ = entries_.size();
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
  // The tables of every prefix of the bindings are kept as they are made,
  // so that successive events under the same bindings share them and a
  // new event only adds the bindings made since the last one.
  compilation_env snapshot() {
    if (prefix_.size() < entries_.size() + 1) prefix_.resize(entries_.size() + 1);
    for (; valid_ < entries_.size(); valid_++) {
      const binding& e = entries_[valid_];
      compilation_env env = prefix_[valid_];
      Ident::tbl<int>& t = e.where == place::stack ? env.ce_stack : e.where == place::heap ? env.ce_heap : env.ce_rec;
      t = Ident::table_add(e.id, e.pos, t);
      prefix_[valid_ + 1] = env;
    }
    return prefix_[valid_];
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
  std::vector<compilation_env> prefix_{1};  // prefix_[i]: the tables of entries_[0, i)
  size_t valid_ = 0;                        // prefix_[0 .. valid_] are up to date
};

// ---------------------------------------------------------------------------
// The generator's state for one unit.

// A function queued for compilation. Its free variables and the
// identifiers of its recursive group are runs of the generator's
// closure_vars_ (shared by the functions of a group), given by their first
// index and their count.
struct function_to_compile {
  term fn;  // the Lfunction: parameters and body
  label lbl;
  size_t free_vars, num_free;
  size_t rec_vars, num_rec;  // num_rec: num_defs in a group, 0 alone
  int num_defs;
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

inline pending make_pending(step_kind k, int sz, term next = nullptr, term other = nullptr, instruction ins = {}) {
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

// The code built so far, in reverse order (the newest instruction, the head
// of the continuation, last). Instructions are plain words, so the buffer
// grows by reallocation rather than by copying element by element, and the
// final list is made in one reversed copy.
class code_stack {
  static_assert(std::is_trivially_copyable_v<instruction>, "Bytegen.code_stack: instructions are moved as bytes");

 public:
  code_stack() = default;
  code_stack(const code_stack&) = delete;
  code_stack& operator=(const code_stack&) = delete;
  ~code_stack() { std::free(data_); }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  instruction& operator[](size_t i) { return data_[i]; }
  const instruction& operator[](size_t i) const { return data_[i]; }
  instruction& back() { return data_[size_ - 1]; }
  const instruction& back() const { return data_[size_ - 1]; }
  void pop_back() { size_--; }
  void clear() { size_ = 0; }
  void push_back(const instruction& i) {
    if (size_ == capacity_) grow();
    new (data_ + size_) instruction(i);
    size_++;
  }

  // The instructions in execution order; the stack is left empty.
  instruction_list take_reversed() {
    std::reverse_iterator<const instruction*> first(data_ + size_), last(data_);
    instruction_list r(first, last);
    size_ = 0;
    return r;
  }

 private:
  void grow() {
    size_t n = capacity_ == 0 ? 1024 : 2 * capacity_;
    void* p = std::realloc(data_, n * sizeof(instruction));
    if (!p) throw std::bad_alloc();
    data_ = static_cast<instruction*>(p);
    capacity_ = n;
  }

  instruction* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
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
  // Whether the continuation overwrites the accumulator before it reads it.
  bool accu_dead() const;
  label label_code();
  instruction make_branch();
  void branch_to(label l);

  void comp_block(term t, int sz);
  void comp_function(const function_to_compile& f);
  void comp_remainder();
  void comp_expr(term t, int sz);
  term step(term t, int& sz);
  term resume(int& sz);
  term comp_args(std::span<const term> args, int sz);
  void comp_var_args(Ident::t* const* vars, size_t n, int sz);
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
  code_stack code_;
  int label_counter_ = 0;
  std::vector<function_to_compile> queue_;
  std::vector<Ident::t*> closure_vars_;  // the runs that queue_ refers to
  int max_stack_ = 0;
  std::vector<static_handler> raises_;  // innermost last
  int open_trys_ = 0;                   // handlers whose body is being compiled
  Scope scope_;
  std::vector<pending> pending_;
};

}  // namespace Bytegen::internal
