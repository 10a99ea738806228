#include "asmcomp/mach.h"

#include <unordered_map>

#include "asmcomp/pool.h"

namespace Mach {

namespace {

// What is made from now on: the function that the running pass builds.
Asmpool::pool<instruction>& pool() {
  static Asmpool::pool<instruction> p;
  return p;
}

// The function that the last keep_only kept, which the running pass reads:
// held apart from what the pass makes, so that it can be freed as a whole
// once the pass is done, without moving the new function first.
Asmpool::pool<instruction>& kept_pool() {
  static Asmpool::pool<instruction> p;
  return p;
}

instruction* make_dummy() {
  static instruction d;
  d.next = &d;
  return &d;
}

}  // namespace

instruction* const dummy_instr = make_dummy();

operation op(op_tag t) {
  operation o;
  o.tag = t;
  return o;
}
operation Iconst_int(int32_t n) {
  operation o = op(op_tag::Iconst_int);
  o.n = n;
  return o;
}
operation Iconst_float(std::string s) {
  operation o = op(op_tag::Iconst_float);
  o.s = std::move(s);
  return o;
}
operation Iconst_symbol(std::string s) {
  operation o = op(op_tag::Iconst_symbol);
  o.s = std::move(s);
  return o;
}
operation Icall_imm(std::string s) {
  operation o = op(op_tag::Icall_imm);
  o.s = std::move(s);
  return o;
}
operation Itailcall_imm(std::string s) {
  operation o = op(op_tag::Itailcall_imm);
  o.s = std::move(s);
  return o;
}
operation Iextcall(std::string s, bool alloc) {
  operation o = op(op_tag::Iextcall);
  o.s = std::move(s);
  o.alloc = alloc;
  return o;
}
operation Istackoffset(int n) {
  operation o = op(op_tag::Istackoffset);
  o.n = n;
  return o;
}
operation Iload(Cmm::memory_chunk c, Arch::addressing_mode a) {
  operation o = op(op_tag::Iload);
  o.chunk = c;
  o.addr = std::move(a);
  return o;
}
operation Istore(Cmm::memory_chunk c, Arch::addressing_mode a) {
  operation o = op(op_tag::Istore);
  o.chunk = c;
  o.addr = std::move(a);
  return o;
}
operation Ialloc(int n) {
  operation o = op(op_tag::Ialloc);
  o.n = n;
  return o;
}
operation Iintop(integer_operation i) {
  operation o = op(op_tag::Iintop);
  o.intop = i;
  return o;
}
operation Iintop_imm(integer_operation i, int32_t n) {
  operation o = op(op_tag::Iintop_imm);
  o.intop = i;
  o.n = n;
  return o;
}
operation Ispecific(Arch::specific_operation s) {
  operation o = op(op_tag::Ispecific);
  o.spec = std::move(s);
  return o;
}

instruction_desc simple(desc_tag t) {
  instruction_desc d;
  d.tag = t;
  return d;
}
instruction_desc Iop(operation o) {
  instruction_desc d = simple(desc_tag::Iop);
  d.op = std::move(o);
  return d;
}
instruction_desc Iifthenelse(test t, instruction* ifso, instruction* ifnot) {
  instruction_desc d = simple(desc_tag::Iifthenelse);
  d.cond = t;
  d.ifso = ifso;
  d.ifnot = ifnot;
  return d;
}
instruction_desc Iswitch(std::vector<int> index, std::vector<instruction*> cases) {
  instruction_desc d = simple(desc_tag::Iswitch);
  d.index = std::move(index);
  d.cases = std::move(cases);
  return d;
}
instruction_desc Iloop(instruction* body) {
  instruction_desc d = simple(desc_tag::Iloop);
  d.body = body;
  return d;
}
instruction_desc Icatch(int n, instruction* body, instruction* handler) {
  instruction_desc d = simple(desc_tag::Icatch);
  d.nfail = n;
  d.body = body;
  d.handler = handler;
  return d;
}
instruction_desc Iexit(int n) {
  instruction_desc d = simple(desc_tag::Iexit);
  d.nfail = n;
  return d;
}
instruction_desc Itrywith(instruction* body, instruction* handler) {
  instruction_desc d = simple(desc_tag::Itrywith);
  d.body = body;
  d.handler = handler;
  return d;
}

instruction* end_instr() {
  instruction& i = pool().make();
  i.next = dummy_instr;
  return &i;
}

instruction* instr_cons_debug(instruction_desc d, std::vector<Reg::t*> arg, std::vector<Reg::t*> res,
                              const Debuginfo::t* dbg, instruction* next) {
  instruction& i = pool().make();
  i.desc = std::move(d);
  i.arg = std::move(arg);
  i.res = std::move(res);
  i.dbg = dbg;
  i.next = next;
  return &i;
}

instruction* instr_cons(instruction_desc d, std::vector<Reg::t*> arg, std::vector<Reg::t*> res, instruction* next) {
  return instr_cons_debug(std::move(d), std::move(arg), std::move(res), nullptr, next);
}

instruction* copy_with_next(const instruction* i, instruction* next) {
  instruction& c = pool().make_copy(*i);
  c.next = next;
  return &c;
}

void release_instructions() {
  pool().clear();
  kept_pool().clear();
}

namespace {

using ranges = std::vector<std::pair<const instruction*, const instruction*>>;

// Moves the instructions reachable from a sequence into the current pool,
// each once, but those that lie in STAY (all of them when STAY is null): an
// instruction reached again (a sequence that several branches end in) is
// the move made the first time.
class mover {
 public:
  mover(size_t expected, const ranges* stay) : stay_(stay) { moved_.reserve(expected); }

  // Successors are followed in a loop, since a sequence is as long as its
  // function; branches, as deep as the source nests, recursively.
  instruction* sequence(instruction* i) {
    instruction* head = nullptr;
    instruction** link = &head;
    while (i != dummy_instr) {
      auto [it, fresh] = moved_.try_emplace(i, nullptr);
      if (!fresh) {
        *link = it->second;
        return head;
      }
      instruction* m = stay_ && Asmpool::owns(*stay_, static_cast<const instruction*>(i))
                           ? i
                           : &pool().make_copy(std::move(*i));
      it->second = m;
      *link = m;
      branches(m->desc);
      link = &m->next;
      i = m->next;
    }
    *link = dummy_instr;
    return head;
  }

  // The instructions reached.
  size_t count() const { return moved_.size(); }

 private:
  void branches(instruction_desc& d) {
    for (instruction** b : {&d.ifso, &d.ifnot, &d.body, &d.handler})
      if (*b) *b = sequence(*b);
    for (instruction*& c : d.cases) c = sequence(c);
  }

  const ranges* stay_;
  std::unordered_map<const instruction*, instruction*> moved_;
};

}  // namespace

// Instructions this few stay where they are: an ordinary function takes
// little room, and moving it would cost more than it saves.
constexpr size_t worth_moving = size_t(1) << 14;

void keep_only(fundecl& f, keeping k) {
  if (pool().size() + kept_pool().size() < worth_moving) return;
  // What F still shares with the function the pass read joins what the pass
  // made, and the rest of the function read goes.
  const ranges made = pool().ranges();
  mover joining(pool().size() + kept_pool().size(), &made);
  f.fun_body = joining.sequence(f.fun_body);
  kept_pool().clear();
  // When the pass dropped much of what it made on the way, F moves to
  // storage of its own and the rest goes too.
  size_t n = joining.count();
  if (k == keeping::compact && pool().size() > n + n / 2) {
    Asmpool::pool<instruction> old = std::move(pool());
    pool() = Asmpool::pool<instruction>();
    f.fun_body = mover(n, nullptr).sequence(f.fun_body);
  }
  kept_pool() = std::move(pool());
  pool() = Asmpool::pool<instruction>();
}

bool is_tailcall(const operation& op) { return op.tag == op_tag::Itailcall_ind || op.tag == op_tag::Itailcall_imm; }

bool is_tail(const instruction* i) {
  switch (i->desc.tag) {
    case desc_tag::Ireturn:
    case desc_tag::Iraise:
    case desc_tag::Iexit:
      return true;
    case desc_tag::Iop:
      return is_tailcall(i->desc.op);
    default:
      return false;
  }
}

bool continues_to_next(const instruction* i) {
  switch (i->desc.tag) {
    case desc_tag::Iop:
      return !is_tailcall(i->desc.op);
    case desc_tag::Iifthenelse:
    case desc_tag::Iswitch:
    case desc_tag::Iloop:
    case desc_tag::Icatch:
    case desc_tag::Itrywith:
      return true;
    default:
      return false;
  }
}

void instr_iter(const std::function<void(instruction*)>& f, instruction* i) {
  while (i->desc.tag != desc_tag::Iend) {
    f(i);
    if (is_tail(i)) return;
    const instruction_desc& d = i->desc;
    switch (d.tag) {
      case desc_tag::Iifthenelse:
        instr_iter(f, d.ifso);
        instr_iter(f, d.ifnot);
        break;
      case desc_tag::Iswitch:
        for (instruction* c : d.cases) instr_iter(f, c);
        break;
      case desc_tag::Iloop:
        instr_iter(f, d.body);
        break;
      case desc_tag::Icatch:
      case desc_tag::Itrywith:
        instr_iter(f, d.body);
        instr_iter(f, d.handler);
        break;
      default:
        break;
    }
    i = i->next;
  }
}

}  // namespace Mach
