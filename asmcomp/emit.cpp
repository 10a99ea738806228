// How the emitter works. The linear code of each function is walked once;
// every instruction writes its lines straight to the output channel of
// Emitaux. Stack slots are addressed from esp: stack_offset counts what the
// function has pushed since its prologue (arguments, trap frames, the
// temporary of a float-to-integer conversion), so every esp-relative
// address adds it. Integer slots lie below the float slots, and the
// caller's outgoing area lies above the return address. Out-of-line code
// (collector calls, bound errors) and float constants are written after the
// function's body.
#include "asmcomp/emit.h"

#include <cassert>
#include <cmath>
#include <cstring>
#include <set>

#include "asmcomp/emitaux.h"
#include "asmcomp/proc.h"
#include "utils/clflags.h"
#include "utils/misc.h"

namespace Emit {

namespace {

using Emitaux::emit_char;
using Emitaux::emit_string;
using Linearize::desc_tag;
using Mach::op_tag;
using mc = Cmm::machtype_component;

// ---- State -----------------------------------------------------------------

std::set<std::string> symbols_defined, symbols_used;
// The prefix begin_assembly was given. It is kept here because end_assembly must build the closing
// symbols and the frame table's name from the same text.
std::string unit_prefix;

// An out-of-line collector call for one inline allocation. emit_alloc jumps to gc_lbl when space
// runs out, gc_frame marks the return address of the call, and gc_return_lbl is where the
// allocation is tried again.
struct gc_call {
  int gc_lbl, gc_return_lbl, gc_frame;
};
// An out-of-line bound error call that has its own frame descriptor. Entries are made only in
// debug mode; otherwise the function's checks share one label.
struct bound_error_call {
  int bd_lbl, bd_frame;
};

std::string function_name;
// Chooses between the inline allocation sequence and a call into the runtime in emit_alloc.
// fundecl sets it from fun_fast for each function.
bool fastcode_flag = true;
// Label placed just after the prologue's stack adjustment, so that a self tail call can jump back
// and reuse the frame already there.
int tailrec_entry_point = 0;
// Must change in step with each emitted change of esp that lasts beyond one instruction, or later
// slot addresses and frame sizes are wrong. output_epilogue leaves it alone, since the code
// emitted next is reached with the frame still in place.
int stack_offset = 0;
std::vector<std::pair<int, std::string>> float_constants;  // newest last
std::vector<gc_call> call_gc_sites;
std::vector<bound_error_call> bound_error_sites;
// Zero means that no check of this function has asked for the shared label yet, and then no shared
// call is emitted.
int shared_bound_error_label = 0;

// ---- Writers ---------------------------------------------------------------

void emit_int(int64_t n) { Emitaux::emit_int(n); }

void emit_label(int n) {
  emit_char('L');
  emit_int(n);
}

// Data labels share the "L" spelling with code labels, so they are shifted into their own range.
// With n in [0, data_label_base), the printed number lies in [data_label_base, 2 *
// data_label_base), apart from code labels as long as those stay below the base.
void emit_data_label(int n) {
  if (n < 0 || n >= data_label_base) Misc::fatal_error("Emit.emit_data_label: label out of range");
  emit_label(n + data_label_base);
}

// The leading underscore is the one C names get on 32-bit Windows, so "dovo_extra_params" comes
// out as the _dovo_extra_params declared in begin_assembly.
void emit_symbol(const std::string& s) {
  emit_char('_');
  Emitaux::emit_symbol('$', s);
}

void add_def_symbol(const std::string& s) { symbols_defined.insert(s); }
void add_used_symbol(const std::string& s) { symbols_used.insert(s); }

// For references to symbols that may live in another unit. end_assembly declares as external each
// name recorded here that was not also defined, so a reference printed with plain emit_symbol
// needs a declaration from elsewhere.
void emit_used_symbol(const std::string& s) {
  add_used_symbol(s);
  emit_symbol(s);
}

// The assembler wants a hexadecimal number to begin with a decimal digit, hence the leading 0: -1
// becomes 0ffffffffh. The cast through uint32_t keeps a 64-bit long from showing the sign
// extension as extra digits.
void emit_int32(int32_t n) {
  char b[16];
  std::snprintf(b, sizeof b, "0%lxh", (unsigned long)(uint32_t)n);
  emit_string(b);
}

void emit_align(int n) {
  emit_string("\tALIGN\t");
  emit_int(n);
  emit_char('\n');
}

// One line: a tab, the mnemonic, a tab and the operands.
template <class F>
void line(const char* mnemonic, F&& operands) {
  emit_char('\t');
  emit_string(mnemonic);
  emit_char('\t');
  operands();
  emit_char('\n');
}

// ---- Frame and slots ---------------------------------------------------------

int slot_offset(const Reg::stack_location& loc, int cls) {
  // The result is an offset from the current esp; cls is 0 for integer slots and 1 for float
  // slots. With stack_offset 8 and three integer slots, integer slot 2 is at 8 + 4 * 2 = 16 and
  // float slot 1 at 8 + 4 * 3 + 8 * 1 = 28.
  switch (loc.kind) {
    case Reg::stack_kind::Local:
      return cls == 0 ? stack_offset + 4 * loc.n : stack_offset + 4 * Proc::stack_slot_counts[0] + 8 * loc.n;
    case Reg::stack_kind::Incoming:
      if (loc.n < 0) Misc::fatal_error("Assert_failure(\"asmcomp/emit\", 43, 6)");
      // frame_size() counts the return address too, so offset 0 is the first word above it: in a
      // function with no slots and nothing pushed, that is [esp+4].
      return frame_size() + loc.n;
    case Reg::stack_kind::Outgoing:
      if (loc.n < 0) Misc::fatal_error("Assert_failure(\"asmcomp/emit\", 50, 6)");
      // Outgoing arguments sit at the very bottom of the stack, so their offset counts from esp
      // itself and stack_offset is not added.
      return loc.n;
  }
  return 0;
}

// A negative offset in a non-local slot marks a parameter passed in the static dovo_extra_params
// area instead of on the stack. Such a location must be caught before slot_offset, which aborts on
// it.
bool in_extra_params(const Reg::t* r) {
  return r->loc.tag == Reg::location_tag::Stack && r->loc.slot.kind != Reg::stack_kind::Local && r->loc.slot.n < 0;
}

// Prints a location as an operand. A register or temporary still without a location aborts, so
// register allocation has to be complete before emission starts.
void emit_reg(const Reg::t* r) {
  switch (r->loc.tag) {
    case Reg::location_tag::Reg:
      emit_string(Proc::register_name(r->loc.reg));
      return;
    case Reg::location_tag::Stack:
      if (in_extra_params(r)) {
        // The area is declared as a double word; a float in it needs its
        // size spelt out.
        if (r->typ == mc::Float) emit_string("REAL8 PTR ");
        emit_symbol("dovo_extra_params");
        emit_string(" + ");
        // Turns the negative offset into one from the start of the area: -extra_params_size is its
        // first byte and -4 its last word.
        emit_int(r->loc.slot.n + Proc::extra_params_size);
        return;
      }
      if (r->typ == mc::Float) {
        emit_string("REAL8 PTR ");
        emit_int(slot_offset(r->loc.slot, 1));
      } else {
        emit_string("DWORD PTR ");
        emit_int(slot_offset(r->loc.slot, 0));
      }
      emit_string("[esp]");
      return;
    case Reg::location_tag::Unknown:
      break;
  }
  Misc::fatal_error("Emit.emit_reg");
}

bool in_hard_register(const Reg::t* r) { return r->loc.tag == Reg::location_tag::Reg; }

// Only the first four registers have a low-byte name on this processor, so a byte operand placed
// anywhere else aborts here. The order of the names has to agree with the register numbers used by
// Proc::register_name.
void emit_reg8(const Reg::t* r) {
  static const char* const names[] = {"al", "bl", "cl", "dl"};
  if (!in_hard_register(r) || r->loc.reg > 3) Misc::fatal_error("Emit.emit_reg8");
  emit_string(names[r->loc.reg]);
}

// The counterpart of emit_reg8 for 16-bit stores. All seven registers have such a name, so only a
// stack slot or an unknown location aborts.
void emit_reg16(const Reg::t* r) {
  static const char* const names[] = {"ax", "bx", "cx", "dx", "si", "di", "bp"};
  if (!in_hard_register(r) || r->loc.reg > 6) Misc::fatal_error("Emit.emit_reg16");
  emit_string(names[r->loc.reg]);
}

// A float temporary kept on the x87 stack for the one instruction that
// consumes it, in place of its slot (see `x87_consumer`).
const Reg::t* tos_alias = nullptr;

// A float in a hard register means the top of the x87 stack. The alias is compared by address, so
// just the one temporary chosen by fundecl counts as being there, and only until its consumer has
// been emitted.
bool is_tos(const Reg::t* r) { return r->typ == mc::Float && (in_hard_register(r) || r == tos_alias); }

// A negative displacement brings its own minus sign from emit_int, so a plus is needed only for
// positive ones; zero prints nothing.
void emit_displ(int n) {
  if (n == 0) return;
  if (n > 0) emit_char('+');
  emit_int(n);
}

// n is the index in r of the first address register. Loads pass 0, while stores pass 1, because
// their first argument is the value to be stored.
void emit_addressing(const Arch::addressing_mode& a, const std::vector<Reg::t*>& r, size_t n) {
  switch (a.tag) {
    case Arch::addressing_tag::Ibased:
      emit_used_symbol(a.sym);
      emit_displ(a.disp);
      return;
    case Arch::addressing_tag::Iindexed:
      emit_char('[');
      emit_reg(r.at(n));
      emit_displ(a.disp);
      emit_char(']');
      return;
    case Arch::addressing_tag::Iindexed2:
      emit_char('[');
      emit_reg(r.at(n));
      emit_char('+');
      emit_reg(r.at(n + 1));
      emit_displ(a.disp);
      emit_char(']');
      return;
    case Arch::addressing_tag::Iscaled:
      emit_char('[');
      emit_reg(r.at(n));
      // Doubling is written as [eax+eax] and not [eax*2], since a scaled index without a base
      // register forces a 4-byte displacement into the encoding.
      if (a.scale == 2) {
        emit_char('+');
        emit_reg(r.at(n));
      } else {
        emit_char('*');
        emit_int(a.scale);
      }
      emit_displ(a.disp);
      emit_char(']');
      return;
    case Arch::addressing_tag::Iindexed2scaled:
      emit_char('[');
      emit_reg(r.at(n));
      emit_char('+');
      emit_reg(r.at(n + 1));
      emit_char('*');
      emit_int(a.scale);
      emit_displ(a.disp);
      emit_char(']');
      return;
  }
}

// Drops the locals and whatever is still pushed, but not the return address, which is why 4 is
// taken off frame_size(). After this, esp-relative slot addresses no longer hold, so only a return
// or a jump through a register or symbol may follow.
void output_epilogue() {
  int n = frame_size() - 4;
  if (n > 0) {
    emit_string("\tadd    esp, ");
    emit_int(n);
    emit_char('\n');
  }
}

// Sets the flags for a comparison with zero. The test form needs the value in a register; a stack
// slot is compared in memory. Both clear carry and overflow, so the signed jumps that follow work
// alike.
void output_test_zero(const Reg::t* r) {
  if (in_hard_register(r)) {
    emit_string("\ttest   ");
    emit_reg(r);
    emit_string(", ");
    emit_reg(r);
  } else {
    emit_string("\tcmp    ");
    emit_reg(r);
    emit_string(", 0");
  }
  emit_char('\n');
}

// ---- Frame descriptors and out-of-line code -------------------------------------

int record_frame_label(const Reg::Set& live, const Debuginfo::t* dbg) {
  // Describes the stack at a call's return address for the runtime. It writes no code: the caller
  // must place the returned label right after the call. It reads the current stack_offset, so it
  // has to run while that matches the state at the call, even when the call itself is emitted
  // later.
  int lbl = Linearize::new_label();
  std::vector<int> offsets;
  for (Reg::t* r : live) {
    // Only values of type Addr are listed; other live values are left out of the descriptor.
    if (r->typ != mc::Addr) continue;
    // Registers are coded as odd numbers and stack slots as their offsets, which are multiples of
    // 4, so one list holds both without confusion: register 3 gives 7, and the slot at [esp+8]
    // gives 8.
    if (r->loc.tag == Reg::location_tag::Reg) offsets.insert(offsets.begin(), 2 * r->loc.reg + 1);
    else if (r->loc.tag == Reg::location_tag::Stack) offsets.insert(offsets.begin(), slot_offset(r->loc.slot, 0));
  }
  Emitaux::frame_descr d{lbl, frame_size(), std::move(offsets), dbg ? *dbg : Debuginfo::none};
  Emitaux::check_frame_descr(d, function_name);
  Emitaux::frame_descriptors.push_back(std::move(d));
  return lbl;
}

// Must directly follow the call instruction: the label has to equal the return address the call
// pushes, because that is what the descriptor is found by.
void record_frame(const Reg::Set& live, const Debuginfo::t* dbg) {
  emit_label(record_frame_label(live, dbg));
  emit_string(":\n");
}

// The label in front of the jmp is the return address of the call. Control then goes back to the
// start of the allocation sequence, not to its end, so the allocation is made afresh after the
// collector has run.
void emit_call_gc(const gc_call& g) {
  emit_label(g.gc_lbl);
  emit_string(":\tcall\t_dovo_call_gc\n");
  emit_label(g.gc_frame);
  emit_string(":\tjmp\t");
  emit_label(g.gc_return_lbl);
  emit_char('\n');
}

// Returns the label a failed bound check jumps to. In debug mode each check has its own call,
// since the return address is what leads to the source position. Otherwise one call serves the
// whole function and dbg is ignored.
int bound_error_label(const Debuginfo::t* dbg) {
  if (Clflags::debug) {
    int lbl = Linearize::new_label();
    // The live set is empty because no code follows the call that could read a value again. The
    // frame is recorded here, at the check, since stack_offset may differ by the time the call is
    // written.
    int frame = record_frame_label({}, dbg);
    bound_error_sites.push_back({lbl, frame});
    return lbl;
  }
  if (shared_bound_error_label == 0) shared_bound_error_label = Linearize::new_label();
  return shared_bound_error_label;
}

// Written after the function's body, newest site first. The shared call comes last and gets no
// frame label, unlike the ones made in debug mode.
void emit_call_bound_errors() {
  for (auto it = bound_error_sites.rbegin(); it != bound_error_sites.rend(); ++it) {
    emit_label(it->bd_lbl);
    emit_string(":\tcall\t_dovo_ml_array_bound_error\n");
    emit_label(it->bd_frame);
    emit_string(":\n");
  }
  if (shared_bound_error_label > 0) {
    emit_label(shared_bound_error_label);
    emit_string(":\tcall\t_dovo_ml_array_bound_error\n");
  }
}

// ---- Floats ----------------------------------------------------------------

uint64_t double_bits(double d) {
  // Copying the bytes is the defined way to see a double's representation; reading it through a
  // cast pointer would break the aliasing rules.
  uint64_t b;
  std::memcpy(&b, &d, 8);
  return b;
}

// Whether s is a decimal literal the assembler reads: digits, an optional
// point and digits, an optional exponent, with an optional sign.
bool is_plain_decimal(const std::string& s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) i++;
  size_t digits = 0;
  while (i < s.size() && (std::isdigit((unsigned char)s[i]) || s[i] == '_')) i++, digits++;
  if (i < s.size() && s[i] == '.') {
    i++;
    while (i < s.size() && (std::isdigit((unsigned char)s[i]) || s[i] == '_')) i++, digits++;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    i++;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) i++;
    size_t e = 0;
    while (i < s.size() && std::isdigit((unsigned char)s[i])) i++, e++;
    if (e == 0) return false;
  }
  // Underscores are let through by the scan and rejected only here, so "1_000.5" is not plain and
  // float_literal writes its bits instead. Text left over, such as the "x1p3" of "0x1p3", is
  // rejected too.
  return i == s.size() && s.find('_') == std::string::npos;
}

// strtod stops at an underscore, so these are removed first: "1_000.5" would otherwise be read as
// 1. A literal too large for a double comes back as infinity, which float_literal and
// emit_const_float handle by bit pattern.
double float_value(const std::string& s) {
  std::string t;
  for (char c : s)
    if (c != '_') t += c;
  return std::strtod(t.c_str(), nullptr);
}

void emit_float_constant_line(int lbl, const std::string& s) {
  emit_label(lbl);
  emit_string("     REAL8   ");
  emit_string(float_literal(s, false));
  emit_char('\n');
}

// ---- Instructions -------------------------------------------------------------

const char* cond_suffix(const Mach::integer_comparison& c) {
  // Both tables are indexed by the value of Cmm::comparison, so they must keep its order: equal,
  // not equal, less, less or equal, greater, greater or equal.
  static const char* const sgn[] = {"e", "ne", "l", "le", "g", "ge"};
  static const char* const uns[] = {"e", "ne", "b", "be", "a", "ae"};
  return (c.is_signed ? sgn : uns)[(int)c.cmp];
}

// Covers the operations with a plain two-operand form. Division, remainder, comparison and bound
// checks need longer sequences, which the callers emit themselves; if one of them gets here,
// compilation stops.
const char* instr_for_intop(Mach::intop_tag t) {
  using Mach::intop_tag;
  switch (t) {
    case intop_tag::Iadd: return "add";
    case intop_tag::Isub: return "sub";
    case intop_tag::Imul: return "imul";
    case intop_tag::Iand: return "and";
    case intop_tag::Ior: return "or";
    case intop_tag::Ixor: return "xor";
    case intop_tag::Ilsl: return "sal";
    case intop_tag::Ilsr: return "shr";
    case intop_tag::Iasr: return "sar";
    default: Misc::fatal_error("Emit: instr_for_intop");
  }
}

// With reversed false, the first argument is on the x87 top and the second is the operand. With
// reversed true, the second is on top: for a - b with b on top, "fsubr a" computes a - st(0),
// which is the wanted a - b.
const char* instr_for_floatop(const Mach::operation& op, bool reversed) {
  switch (op.tag) {
    case op_tag::Iaddf: return "fadd";
    case op_tag::Isubf: return reversed ? "fsubr" : "fsub";
    case op_tag::Imulf: return "fmul";
    case op_tag::Idivf: return reversed ? "fdivr" : "fdiv";
    case op_tag::Ispecific:
      // These operations compute second minus first, or second over first, so the two mnemonics
      // trade places.
      if (op.spec.tag == Arch::specific_tag::Isubfrev) return reversed ? "fsub" : "fsubr";
      if (op.spec.tag == Arch::specific_tag::Idivfrev) return reversed ? "fdiv" : "fdivr";
      break;
    default:
      break;
  }
  Misc::fatal_error(reversed ? "Emit: instr_for_floatop_reversed" : "Emit: instr_for_floatop");
}

const char* instr_for_floatarithmem(Arch::float_operation op) {
  // Indexed by the value of Arch::float_operation, so the order of the entries must follow that
  // enumeration.
  static const char* const t[] = {"fadd", "fsub", "fsubr", "fmul", "fdiv", "fdivr"};
  return t[(int)op];
}

void emit_jump(const char* mnemonic, int lbl) {
  line(mnemonic, [&] { emit_label(lbl); });
}

// Compares two floats and jumps to lbl when the comparison holds or, if neg is set, when it does
// not hold. The x87 stack loses the operands that were on it. The status word goes through ax, so
// nothing live may be in eax.
void emit_float_test(Cmm::comparison cmp, bool neg, const std::vector<Reg::t*>& arg, int lbl) {
  using Cmm::comparison;
  Reg::t *r0 = arg.at(0), *r1 = arg.at(1);
  if (is_tos(r0) && is_tos(r1)) {
    // With both operands on the x87 stack the first argument is on top, so this compares r0 with
    // r1 in the right order and pops both.
    emit_string("\tfcompp\n");
  } else if (is_tos(r0)) {
    line("fcomp", [&] { emit_reg(r1); });
  } else if (is_tos(r1)) {
    line("fcomp", [&] { emit_reg(r0); });
    // Here the top holds the second argument, so the processor compares r1 with r0 and the
    // condition is mirrored: a < b is tested as b > a.
    cmp = Cmm::mirror_comparison(cmp);
  } else {
    line("fld", [&] { emit_reg(r0); });
    line("fcomp", [&] { emit_reg(r1); });
  }
  // After this, ah masked with 69 is 0 for greater, 1 for less, 64 for equal and 69 for unordered
  // (a NaN operand). The cases below rely on these four values, and their negated jumps are also
  // taken for unordered.
  emit_string("\tfnstsw\tax\n");
  const char* jump = nullptr;
  switch (cmp) {
    case comparison::Ceq:
    case comparison::Cne:
      // This branch jumps when the operands are equal: only 64 passes the test, so a NaN does not
      // jump. The other branch jumps when they differ: equal gives 64 xor 64 = 0, while unordered
      // gives 68 xor 64 = 4 and jumps.
      if ((cmp == comparison::Ceq) != neg) {
        emit_string("\tand\tah, 69\n\tcmp\tah, 64\n");
        jump = "\tje\t";
      } else {
        emit_string("\tand\tah, 68\n\txor\tah, 64\n");
        jump = "\tjne\t";
      }
      break;
    case comparison::Clt:
      emit_string("\tand\tah, 69\n\tcmp\tah, 1\n");
      jump = neg ? "\tjne\t" : "\tje\t";
      break;
    case comparison::Cle:
      // The decrement makes one unsigned test enough: less goes from 1 to 0 and equal from 64 to
      // 63, both below 64, while greater wraps from 0 to 255 and unordered goes from 69 to 68.
      emit_string("\tand\tah, 69\n\tdec\tah\n\tcmp\tah, 64\n");
      jump = neg ? "\tjae\t" : "\tjb\t";
      break;
    case comparison::Cgt:
      emit_string("\tand\tah, 69\n");
      jump = neg ? "\tjne\t" : "\tje\t";
      break;
    case comparison::Cge:
      // Masking with 5 drops the bit for equality, so greater and equal both give 0, while less
      // gives 1 and unordered gives 5.
      emit_string("\tand\tah, 5\n");
      jump = neg ? "\tjne\t" : "\tje\t";
      break;
  }
  emit_string(jump);
  emit_label(lbl);
  emit_char('\n');
}

// Serves moves, spills and reloads alike. A float may go from slot to slot by way of the x87
// stack, but there is no memory-to-memory mov, so for other values at least one side must be in a
// register.
void emit_move(const Reg::t* src, const Reg::t* dst) {
  if (src->loc == dst->loc) return;
  if (src->typ == mc::Float) {
    if (is_tos(src)) {
      line("fstp", [&] { emit_reg(dst); });
    } else if (is_tos(dst)) {
      line("fld", [&] { emit_reg(src); });
    } else {
      line("fld", [&] { emit_reg(src); });
      line("fstp", [&] { emit_reg(dst); });
    }
    return;
  }
  line("mov", [&] {
    emit_reg(dst);
    emit_string(", ");
    emit_reg(src);
  });
}

// The value of a comparison: "set" writes al, widened into the result.
// A result in a stack slot cannot take movzx, so it goes through eax, which
// the comparison destroys anyway.
void emit_setcc(const Mach::integer_comparison& c, const Reg::t* d) {
  // Reads the flags of the comparison just emitted, so nothing that changes them may come between
  // the two.
  emit_string("\tset");
  emit_string(cond_suffix(c));
  emit_string("      al\n");
  if (in_hard_register(d)) {
    line("movzx", [&] {
      emit_reg(d);
      emit_string(", al");
    });
  } else {
    emit_string("\tmovzx\teax, al\n");
    line("mov", [&] {
      emit_reg(d);
      emit_string(", eax");
    });
  }
}

// The test for n > 0 excludes zero and the smallest integer, whose bit patterns would pass the
// second test. 1 counts as a power of 2.
bool is_power_of_2(int32_t n) { return n > 0 && (n & (n - 1)) == 0; }

void emit_intop_imm(const Linearize::instruction& i) {
  using Mach::intop_tag;
  const Mach::operation& op = i.desc.op;
  // A bound check has no result, hence the null; the cases that print d need an instruction that
  // has one.
  Reg::t *d = i.res.empty() ? nullptr : i.res[0], *r0 = i.arg.at(0);
  int32_t k = op.n;
  switch (op.intop.tag) {
    case intop_tag::Iadd:
      // lea adds without overwriting its source, so the two locations can differ with no extra
      // move. Both must then be registers.
      if (!(d->loc == r0->loc)) {
        line("lea", [&] {
          emit_reg(d);
          emit_string(", [");
          emit_reg(r0);
          emit_char('+');
          emit_int(k);
          emit_char(']');
        });
        return;
      }
      if (k == 1) return line("inc", [&] { emit_reg(d); });
      if (k == -1) return line("dec", [&] { emit_reg(d); });
      break;
    case intop_tag::Isub:
      // Subtracting -1 is adding 1, so inc and dec swap roles compared with the addition above.
      if (d->loc == r0->loc && k == -1) return line("inc", [&] { emit_reg(d); });
      if (d->loc == r0->loc && k == 1) return line("dec", [&] { emit_reg(d); });
      break;
    case intop_tag::Idiv:
      // sar rounds down but division must round toward zero, so k - 1 is added to negative
      // dividends first. For -7 / 4: -7 + 3 = -4, shifted right by 2 gives -1, where shifting -7
      // directly would give -2. The work is done in r0, so the result must share its location.
      if (is_power_of_2(k)) {
        int l = Linearize::new_label();
        output_test_zero(r0);
        emit_jump("jge", l);
        line("add", [&] {
          emit_reg(r0);
          emit_string(", ");
          emit_int(k - 1);
        });
        emit_label(l);
        emit_string(":\tsar\t");
        emit_reg(r0);
        emit_string(", ");
        emit_int(Misc::log2(k));
        emit_char('\n');
        return;
      }
      // Any other divisor reaches instr_for_intop below, which aborts, so instruction selection
      // may pass only powers of 2 as an immediate. The same goes for the remainder.
      break;
    case intop_tag::Imod:
      // eax receives the dividend rounded toward zero to a multiple of k, which is then
      // subtracted. For -7 mod 4: -7 + 3 = -4, masked with -4 stays -4, and -7 - (-4) = -3. eax is
      // overwritten, so r0 must be somewhere else.
      if (is_power_of_2(k)) {
        int l = Linearize::new_label();
        line("mov", [&] {
          emit_string("eax, ");
          emit_reg(r0);
        });
        emit_string("\ttest\teax, eax\n");
        emit_jump("jge", l);
        emit_string("\tadd\teax, ");
        emit_int(k - 1);
        emit_char('\n');
        emit_label(l);
        emit_string(":\tand\teax, ");
        emit_int(-(int64_t)k);
        emit_char('\n');
        line("sub", [&] {
          emit_reg(r0);
          emit_string(", eax");
        });
        return;
      }
      break;
    case intop_tag::Icomp:
      line("cmp", [&] {
        emit_reg(r0);
        emit_string(", ");
        emit_int(k);
      });
      emit_setcc(op.intop.cmp, d);
      return;
    case intop_tag::Icheckbound: {
      int l = bound_error_label(i.dbg);
      line("cmp", [&] {
        emit_reg(r0);
        emit_string(", ");
        emit_int(k);
      });
      // r0 is the bound and k the index; the unsigned jump is taken when the bound is not above
      // the index.
      emit_jump("jbe", l);
      return;
    }
    default:
      break;
  }
  // The remaining operations overwrite their first operand, so d must share the location of r0.
  line(instr_for_intop(op.intop.tag), [&] {
    emit_reg(d);
    emit_string(", ");
    emit_int(k);
  });
}

void emit_intop(const Linearize::instruction& i) {
  using Mach::intop_tag;
  const Mach::operation& op = i.desc.op;
  Reg::t *r0 = i.arg.at(0), *r1 = i.arg.at(1);
  switch (op.intop.tag) {
    case intop_tag::Idiv:
    case intop_tag::Imod:
      // cdq and idiv work on fixed registers: the dividend is in eax, its sign fills edx, and idiv
      // leaves the quotient in eax and the remainder in edx. The same text therefore serves both
      // operations. Register allocation must respect this and keep the divisor out of eax and edx.
      emit_string("\tcdq\n");
      line("idiv", [&] { emit_reg(r1); });
      return;
    case intop_tag::Ilsl:
    case intop_tag::Ilsr:
    case intop_tag::Iasr:
      // A variable shift count can only be in cl, so the second argument must have been put in ecx
      // beforehand; it isn't looked at here.
      line(instr_for_intop(op.intop.tag), [&] {
        emit_reg(i.res.at(0));
        emit_string(", cl");
      });
      return;
    case intop_tag::Icomp:
      emit_string("\tcmp\t");
      emit_reg(r0);
      emit_char(',');
      emit_reg(r1);
      emit_char('\n');
      emit_setcc(op.intop.cmp, i.res.at(0));
      return;
    case intop_tag::Icheckbound: {
      int l = bound_error_label(i.dbg);
      line("cmp", [&] {
        emit_reg(r0);
        emit_string(", ");
        emit_reg(r1);
      });
      // One unsigned comparison catches both ends of the range: with bound 5, index 5 jumps since
      // 5 <= 5, and index -1 jumps since it reads as 4294967295.
      emit_jump("jbe", l);
      return;
    }
    default:
      // Two-operand form: the result must share the location of the first argument, which is not
      // printed.
      line(instr_for_intop(op.intop.tag), [&] {
        emit_reg(i.res.at(0));
        emit_string(", ");
        emit_reg(r1);
      });
  }
}

void emit_load(const Linearize::instruction& i) {
  const Mach::operation& op = i.desc.op;
  Reg::t* d = i.res.at(0);
  // The lambda captures d by reference, so the float cases below can set it to null to drop the
  // destination operand: fld has none and leaves its value on the x87 top.
  auto load = [&](const char* mn, const char* size) {
    emit_char('\t');
    emit_string(mn);
    emit_char('\t');
    if (d) {
      emit_reg(d);
      emit_string(", ");
    }
    emit_string(size);
    emit_addressing(op.addr, i.arg, 0);
    emit_char('\n');
  };
  using Cmm::memory_chunk;
  switch (op.chunk) {
    case memory_chunk::Byte_unsigned: return load("movzx", "BYTE PTR ");
    case memory_chunk::Byte_signed: return load("movsx", "BYTE PTR ");
    case memory_chunk::Sixteen_unsigned: return load("movzx", "WORD PTR ");
    case memory_chunk::Sixteen_signed: return load("movsx", "WORD PTR ");
    case memory_chunk::Single:
      d = nullptr;
      return load("fld", "REAL4 PTR ");
    case memory_chunk::Double:
    case memory_chunk::Double_u:
      d = nullptr;
      return load("fld", "REAL8 PTR ");
    default:
      return load("mov", "DWORD PTR ");
  }
}

// The value is argument 0 and the address starts at argument 1. Byte and word stores need the
// value in a register with a name of that size, otherwise emit_reg8 or emit_reg16 aborts.
void emit_store(const Linearize::instruction& i) {
  const Mach::operation& op = i.desc.op;
  Reg::t* r0 = i.arg.at(0);
  auto store = [&](const char* size, auto&& src) {
    emit_string("\tmov\t");
    emit_string(size);
    emit_addressing(op.addr, i.arg, 1);
    emit_string(", ");
    src();
    emit_char('\n');
  };
  auto fstore = [&](const char* size) {
    // fstp stores and pops, so the x87 stack ends without the value, whether it was there already
    // or is loaded here. For a REAL4 target the store also rounds to single precision.
    if (!is_tos(r0)) line("fld", [&] { emit_reg(r0); });
    emit_string("\tfstp\t");
    emit_string(size);
    emit_addressing(op.addr, i.arg, 1);
    emit_char('\n');
  };
  using Cmm::memory_chunk;
  switch (op.chunk) {
    case memory_chunk::Byte_unsigned:
    case memory_chunk::Byte_signed:
      return store("BYTE PTR ", [&] { emit_reg8(r0); });
    case memory_chunk::Sixteen_unsigned:
    case memory_chunk::Sixteen_signed:
      return store("WORD PTR ", [&] { emit_reg16(r0); });
    case memory_chunk::Single:
      return fstore("REAL4 PTR ");
    case memory_chunk::Double:
    case memory_chunk::Double_u:
      return fstore("REAL8 PTR ");
    default:
      return store("DWORD PTR ", [&] { emit_reg(r0); });
  }
}

// n is the size in bytes of the whole block, its first word included; the result points just past
// that word, hence the eax+4. Both forms use eax as a work register.
void emit_alloc(const Linearize::instruction& i) {
  int n = i.desc.op.n;
  Reg::t* d = i.res.at(0);
  if (fastcode_flag) {
    // The label stands before the load of _dovo_young_ptr, because the retry after a collection
    // has to read the pointer again; the value in eax is out of date by then.
    int lr = Linearize::new_label();
    emit_label(lr);
    emit_string(":\tmov\teax, _dovo_young_ptr\n");
    line("sub", [&] {
      emit_string("eax, ");
      emit_int(n);
    });
    emit_string("\tmov\t_dovo_young_ptr, eax\n\tcmp\teax, _dovo_young_limit\n");
    int lc = Linearize::new_label();
    // The descriptor is made here and not when the out-of-line call is written, because only now
    // does stack_offset have the value that holds at the jump.
    int lf = record_frame_label(i.live, nullptr);
    emit_jump("jb", lc);
    line("lea", [&] {
      emit_reg(d);
      emit_string(", [eax+4]");
    });
    call_gc_sites.push_back({lc, lr, lf});
    return;
  }
  // The special entry points cover blocks of one to three words after the first one: 12 bytes is 4
  // + 2 * 4, so _dovo_alloc2. Other sizes are passed in eax. The code below expects the block's
  // start in eax from each of them.
  switch (n) {
    case 8: emit_string("\tcall\t_dovo_alloc1\n"); break;
    case 12: emit_string("\tcall\t_dovo_alloc2\n"); break;
    case 16: emit_string("\tcall\t_dovo_alloc3\n"); break;
    default:
      line("mov", [&] {
        emit_string("eax, ");
        emit_int(n);
      });
      emit_string("\tcall\t_dovo_allocN\n");
  }
  record_frame(i.live, nullptr);
  emit_string("        lea     ");
  emit_reg(d);
  emit_string(", [eax+4]\n");
}

// Leaves the result on the x87 top. Operands not yet there are used directly from memory, except
// that with neither on the stack the first one is loaded.
void emit_float_arith(const Linearize::instruction& i) {
  const Mach::operation& op = i.desc.op;
  Reg::t *r0 = i.arg.at(0), *r1 = i.arg.at(1);
  if (is_tos(r0) && is_tos(r1)) {
    emit_char('\t');
    // With both operands on the stack the first is on top, and the form without operands combines
    // them into one and pops. For a - b, fsubr computes st(0) - st(1), that is a - b.
    emit_string(instr_for_floatop(op, true));
    emit_char('\n');
  } else if (is_tos(r0)) {
    line(instr_for_floatop(op, false), [&] { emit_reg(r1); });
  } else if (is_tos(r1)) {
    line(instr_for_floatop(op, true), [&] { emit_reg(r0); });
  } else {
    line("fld", [&] { emit_reg(r0); });
    line(instr_for_floatop(op, false), [&] { emit_reg(r1); });
  }
}

// Pushes the 8 bytes that the instruction before loaded on the x87 stack as
// an integer ("fild QWORD PTR"). The integer load and store copy every bit
// pattern exactly (a float load would quieten a signalling NaN), and the
// callee's 8-byte load of its argument then reads one 8-byte store: two
// 4-byte pushes would stall it until both stores reach the cache.
void emit_float_copy_to_stack() {
  emit_string("\tsub\tesp, 8\n\tfistp\tQWORD PTR 0[esp]\n");
  // The source address must already have been printed with the old offset, as the load comes
  // before esp moves. Raising the offset earlier would make that load miss by 8 bytes.
  stack_offset += 8;
}

void emit_push(const Linearize::instruction& i) {
  // Arguments are pushed from last to first, so the first ends at the lowest address. As esp moves
  // with each push, stack_offset is raised each time: a slot at [esp] is found at [esp+4] after
  // one word has been pushed.
  for (size_t k = i.arg.size(); k-- > 0;) {
    Reg::t* r = i.arg[k];
    if (r->typ == mc::Float && r->loc.tag == Reg::location_tag::Stack && !in_extra_params(r)) {
      emit_string("\tfild\tQWORD PTR ");
      emit_int(slot_offset(r->loc.slot, 1));
      emit_string("[esp]\n");
      emit_float_copy_to_stack();
    } else if (r->typ == mc::Float && is_tos(r)) {
      emit_string("\tsub\tesp, 8\n\tfstp\tREAL8 PTR 0[esp]\n");
      stack_offset += 8;
    } else if (r->typ == mc::Float) {
      // A float of the extra-parameter area: its two words, high first.
      for (int w = 1; w >= 0; w--) {
        emit_string("\tpush\tDWORD PTR ");
        emit_symbol("dovo_extra_params");
        emit_string(" + ");
        emit_int(r->loc.slot.n + Proc::extra_params_size + 4 * w);
        emit_char('\n');
      }
      // Raised once for both words. The area has a fixed address, so the second push doesn't
      // depend on esp.
      stack_offset += 8;
    } else {
      line("push", [&] { emit_reg(r); });
      stack_offset += 4;
    }
  }
}

// Computes a function with x87 instructions and leaves the result on top. The name must be one of
// the table's; any other aborts.
void emit_float_special(const Linearize::instruction& i) {
  const std::string& name = i.desc.op.spec.s;
  for (Reg::t* r : i.arg)
    if (!is_tos(r)) line("fld", [&] { emit_reg(r); });
  // fpatan takes its divisor on top, so the second argument must be there. If that one was already
  // on the x87 stack, the first ended above it and the two are exchanged; if it was loaded by the
  // loop, it is on top already.
  if (i.arg.size() == 2 && is_tos(i.arg[1])) emit_string("\tfxch\tst(1)\n");
  // fyl2x computes st(1) * log2(st(0)), so the logarithms put ln 2 or log10 2 under the argument.
  // fpatan computes the arctangent of st(1) / st(0), so atan adds a divisor of 1. fptan pushes an
  // extra 1 above its result, which is popped again.
  static const std::pair<const char*, const char*> texts[] = {
      {"atan", "\tfld1\n\tfpatan\n"}, {"atan2", "\tfpatan\n"},  {"cos", "\tfcos\n"},
      {"log", "\tfldln2\n\tfxch\n\tfyl2x\n"}, {"log10", "\tfldlg2\n\tfxch\n\tfyl2x\n"},
      {"sin", "\tfsin\n"}, {"sqrt", "\tfsqrt\n"}, {"tan", "\tfptan\n\tfstp st(0)\n"}};
  for (auto& [n, t] : texts)
    if (name == n) return emit_string(t);
  Misc::fatal_error("Assert_failure(\"asmcomp/emit\", 359, 9)");
}

void emit_specific(const Linearize::instruction& i) {
  const Arch::specific_operation& s = i.desc.op.spec;
  using Arch::specific_tag;
  switch (s.tag) {
    case specific_tag::Ilea:
      line("lea", [&] {
        emit_reg(i.res.at(0));
        emit_string(", DWORD PTR ");
        emit_addressing(s.addr, i.arg, 0);
      });
      return;
    // The value is part of the instruction, so the arguments hold only the address and are read
    // from index 0, unlike in emit_store.
    case specific_tag::Istore_int:
      line("mov", [&] {
        emit_string("DWORD PTR ");
        emit_addressing(s.addr, i.arg, 0);
        emit_char(',');
        emit_int(s.n);
      });
      return;
    case specific_tag::Istore_symbol:
      line("mov", [&] {
        emit_string("DWORD PTR ");
        emit_addressing(s.addr, i.arg, 0);
        emit_string(",OFFSET ");
        emit_used_symbol(s.s);
      });
      return;
    case specific_tag::Ioffset_loc:
      line("add", [&] {
        emit_string("DWORD PTR ");
        emit_addressing(s.addr, i.arg, 0);
        emit_char(',');
        emit_int(s.n);
      });
      return;
    case specific_tag::Ipush:
      emit_push(i);
      return;
    case specific_tag::Ipush_int:
      line("push", [&] { emit_int(s.n); });
      stack_offset += 4;
      return;
    case specific_tag::Ipush_symbol:
      emit_string("\tpush\tOFFSET ");
      emit_used_symbol(s.s);
      emit_char('\n');
      stack_offset += 4;
      return;
    case specific_tag::Ipush_load:
      emit_string("\tpush\tDWORD PTR ");
      emit_addressing(s.addr, i.arg, 0);
      emit_char('\n');
      stack_offset += 4;
      return;
    case specific_tag::Ipush_load_float:
      emit_string("\tfild\tQWORD PTR ");
      emit_addressing(s.addr, i.arg, 0);
      emit_char('\n');
      emit_float_copy_to_stack();
      return;
    case specific_tag::Isubfrev:
    case specific_tag::Idivfrev:
      emit_float_arith(i);
      return;
    case specific_tag::Ifloatarithmem:
      // The float is argument 0 and the address starts at argument 1. Only the float may come from
      // the x87 stack.
      if (!is_tos(i.arg.at(0))) line("fld", [&] { emit_reg(i.arg[0]); });
      line(instr_for_floatarithmem(s.fop), [&] {
        emit_string(s.dbl ? "REAL8" : "REAL4");
        emit_string(" PTR ");
        emit_addressing(s.addr, i.arg, 1);
      });
      return;
    case specific_tag::Ifloatspecial:
      emit_float_special(i);
      return;
  }
}

// Converts with truncation: 2.7 gives 2 and -2.7 gives -2. fistp follows the current rounding
// mode, so the control word is saved at [esp+4], a copy with truncation selected is loaded, and
// the saved one is put back. ax is used for this, so eax must not hold a live value.
void emit_intoffloat(const Linearize::instruction& i) {
  Reg::t *r0 = i.arg.at(0), *d = i.res.at(0);
  if (!is_tos(r0)) line("fld", [&] { emit_reg(r0); });
  // Raised after the operand's load and before the result's store, so that a result slot printed
  // below allows for the 8 temporary bytes.
  stack_offset += 8;
  emit_string(
      "\tsub\tesp, 8\n\tfnstcw\t[esp+4]\n\tmov\tax, [esp+4]\n\tmov\tah, 12\n\tmov\t[esp], ax\n\tfldcw\t[esp]\n");
  if (d->loc.tag == Reg::location_tag::Stack) {
    line("fistp", [&] { emit_reg(d); });
  } else {
    // fistp can only write to memory. The changed control word at [esp] has been loaded by now, so
    // its place is free for the result.
    emit_string("\tfistp\tDWORD PTR [esp]\n");
    line("mov", [&] {
      emit_reg(d);
      emit_string(", [esp]");
    });
  }
  emit_string("\tfldcw\t[esp+4]\n\tadd\tesp, 8\n");
  stack_offset -= 8;
}

void emit_const_float(const Linearize::instruction& i) {
  const std::string& s = i.desc.op.s;
  // Compared as bits and not as values, because 0.0 == -0.0 holds and would lose the sign. Zero,
  // one and their negatives are built by x87 instructions; other constants get a label, and
  // fundecl writes them after the body.
  uint64_t b = double_bits(float_value(s));
  if (b == 0x0000000000000000ull) return emit_string("\tfldz\n");
  if (b == 0x3FF0000000000000ull) return emit_string("\tfld1\n");
  if (b == 0x8000000000000000ull) return emit_string("\tfldz\n\tfchs\n");
  if (b == 0xBFF0000000000000ull) return emit_string("\tfld1\n\tfchs\n");
  int l = Linearize::new_label();
  float_constants.emplace_back(l, s);
  line("fld", [&] { emit_label(l); });
}

void emit_op(const Linearize::instruction& i) {
  const Mach::operation& op = i.desc.op;
  switch (op.tag) {
    case op_tag::Imove:
    case op_tag::Ispill:
    case op_tag::Ireload:
      return emit_move(i.arg.at(0), i.res.at(0));
    case op_tag::Iconst_int: {
      Reg::t* d = i.res.at(0);
      // xor is shorter than a mov of zero but changes the flags. That doesn't disturb a
      // comparison, since each one is emitted together with the jump or set that reads it.
      if (op.n == 0 && in_hard_register(d)) return line("xor", [&] {
          emit_reg(d);
          emit_string(", ");
          emit_reg(d);
        });
      return line("mov", [&] {
        emit_reg(d);
        emit_string(", ");
        emit_int(op.n);
      });
    }
    case op_tag::Iconst_float:
      return emit_const_float(i);
    case op_tag::Iconst_symbol:
      return line("mov", [&] {
        emit_reg(i.res.at(0));
        emit_string(", OFFSET ");
        emit_used_symbol(op.s);
      });
    case op_tag::Icall_ind:
      line("call", [&] { emit_reg(i.arg.at(0)); });
      return record_frame(i.live, i.dbg);
    case op_tag::Icall_imm:
      line("call", [&] { emit_used_symbol(op.s); });
      return record_frame(i.live, i.dbg);
    case op_tag::Itailcall_ind:
      // The frame is gone before the jump, so the target must be in a register: a stack slot would
      // be addressed with the old offset.
      output_epilogue();
      return line("jmp", [&] { emit_reg(i.arg.at(0)); });
    case op_tag::Itailcall_imm:
      // A self tail call keeps the frame and jumps past the prologue. The code there was emitted
      // for a stack_offset of 0, so nothing pushed may remain at this point.
      if (op.s == function_name) return emit_jump("jmp", tailrec_entry_point);
      output_epilogue();
      return line("jmp", [&] { emit_used_symbol(op.s); });
    case op_tag::Iextcall:
      if (op.alloc) {
        // The function's address is handed to _dovo_c_call in eax, and the return address gets a
        // frame descriptor. The direct call below has none, so it suits only functions that don't
        // need the caller's stack described.
        emit_string("\tmov\teax, OFFSET ");
        emit_used_symbol(op.s);
        emit_string("\n\tcall\t_dovo_c_call\n");
        return record_frame(i.live, i.dbg);
      }
      return line("call", [&] { emit_used_symbol(op.s); });
    case op_tag::Istackoffset:
      if (op.n >= 0) {
        emit_string("\tsub\tesp, ");
        emit_int(op.n);
      } else {
        emit_string("\tadd\tesp, ");
        emit_int(-(int64_t)op.n);
      }
      emit_char('\n');
      // op.n is signed, so this one addition serves both growing and shrinking the stack.
      stack_offset += op.n;
      return;
    case op_tag::Iload:
      return emit_load(i);
    case op_tag::Istore:
      return emit_store(i);
    case op_tag::Ialloc:
      return emit_alloc(i);
    case op_tag::Iintop:
      return emit_intop(i);
    case op_tag::Iintop_imm:
      return emit_intop_imm(i);
    case op_tag::Inegf:
    case op_tag::Iabsf:
      if (!is_tos(i.arg.at(0))) line("fld", [&] { emit_reg(i.arg[0]); });
      return emit_string(op.tag == op_tag::Inegf ? "\tfchs\n" : "\tfabs\n");
    case op_tag::Iaddf:
    case op_tag::Isubf:
    case op_tag::Imulf:
    case op_tag::Idivf:
      return emit_float_arith(i);
    case op_tag::Ifloatofint: {
      Reg::t* r0 = i.arg.at(0);
      if (r0->loc.tag == Reg::location_tag::Stack) return line("fild", [&] { emit_reg(r0); });
      // The x87 unit loads only from memory, so a register passes through a pushed word.
      // stack_offset stays as it is because the word is gone again before any slot is addressed.
      line("push", [&] { emit_reg(r0); });
      return emit_string("\tfild\tDWORD PTR [esp]\n\tadd\tesp, 4\n");
    }
    case op_tag::Iintoffloat:
      return emit_intoffloat(i);
    case op_tag::Ispecific:
      return emit_specific(i);
  }
}

void emit_condbranch(const Linearize::instruction& i) {
  const Mach::test& t = i.desc.cond;
  int l = i.desc.lbl;
  using Mach::test_tag;
  switch (t.tag) {
    case test_tag::Itruetest:
      output_test_zero(i.arg.at(0));
      return emit_jump("jne", l);
    case test_tag::Ifalsetest:
      output_test_zero(i.arg.at(0));
      return emit_jump("je", l);
    case test_tag::Iinttest:
      emit_string("\tcmp\t");
      emit_reg(i.arg.at(0));
      emit_char(',');
      emit_reg(i.arg.at(1));
      emit_string("\n\tj");
      emit_string(cond_suffix(t.icmp));
      emit_string("        ");
      emit_label(l);
      emit_char('\n');
      return;
    case test_tag::Iinttest_imm:
      if (t.imm == 0 && (t.icmp.cmp == Cmm::comparison::Ceq || t.icmp.cmp == Cmm::comparison::Cne)) {
        output_test_zero(i.arg.at(0));
      } else {
        line("cmp", [&] {
          emit_reg(i.arg.at(0));
          emit_string(", ");
          emit_int(t.imm);
        });
      }
      emit_string("\tj");
      emit_string(cond_suffix(t.icmp));
      emit_char('\t');
      emit_label(l);
      emit_char('\n');
      return;
    case test_tag::Ifloattest:
      return emit_float_test(t.fcmp, t.negated, i.arg, l);
    case test_tag::Ioddtest:
    case test_tag::Ieventest:
      // Looks at the lowest bit only: a nonzero result means odd.
      line("test", [&] {
        emit_reg(i.arg.at(0));
        emit_string(", 1");
      });
      return emit_jump(t.tag == test_tag::Ioddtest ? "jne" : "je", l);
  }
}

// Whether an instruction consumes its float operand from the x87 stack top
// when the operand is there, leaving the stack as it found it but for its
// own result.
bool takes_operand_from_tos(const Mach::operation& op) {
  switch (op.tag) {
    case op_tag::Iaddf: case op_tag::Isubf: case op_tag::Imulf: case op_tag::Idivf:
    case op_tag::Inegf: case op_tag::Iabsf:
      return true;
    case op_tag::Istore:
      return op.chunk == Cmm::memory_chunk::Double || op.chunk == Cmm::memory_chunk::Double_u ||
             op.chunk == Cmm::memory_chunk::Single;
    case op_tag::Ispecific:
      return op.spec.tag == Arch::specific_tag::Isubfrev || op.spec.tag == Arch::specific_tag::Idivfrev ||
             op.spec.tag == Arch::specific_tag::Ifloatarithmem;
    default:
      return false;
  }
}

// Whether an instruction leaves the x87 stack alone and cannot jump: a
// move, a reload or a load of a word, or a constant.
bool passes_x87_by(const Linearize::instruction& i) {
  if (i.desc.tag != desc_tag::Lop) return false;
  switch (i.desc.op.tag) {
    case op_tag::Imove: case op_tag::Ispill: case op_tag::Ireload: case op_tag::Iload:
    case op_tag::Iconst_int: case op_tag::Iconst_symbol:
      break;
    default:
      return false;
  }
  // A float load or move in between would put a value on top of the waiting one, and the consumer
  // would then take the wrong operand.
  for (const Reg::t* r : i.arg)
    if (r->typ == mc::Float) return false;
  for (const Reg::t* r : i.res)
    if (r->typ == mc::Float) return false;
  return true;
}

// For the move of a float left on the stack top into the slot of a
// compiler temporary (not a named variable) whose only use is a following
// instruction that can take it from the stack top, with only instructions
// that leave the x87 stack alone in between: that instruction. The store
// and its reload are then left out. Nested float expressions are evaluated
// on the x87 stack in the same way; a named variable is always stored, so
// that it holds a double.
const Linearize::instruction* x87_consumer(const Linearize::instruction& i) {
  if (i.desc.tag != desc_tag::Lop || i.desc.op.tag != op_tag::Imove) return nullptr;
  const Reg::t* src = i.arg.at(0);
  const Reg::t* dst = i.res.at(0);
  // The source must be on the x87 top and the destination an unnamed stack slot. An empty name is
  // what tells a compiler temporary from a variable of the program.
  if (src->typ != mc::Float || !in_hard_register(src) || dst->typ != mc::Float ||
      dst->loc.tag != Reg::location_tag::Stack || !dst->name.empty())
    return nullptr;
  const Linearize::instruction* n = i.next;
  // The search needs no check for the end of the list: Lend is not an Lop, so passes_x87_by stops
  // there. Labels and branches stop it too, so the consumer is reached only by way of this move.
  for (int k = 0; k < 4 && passes_x87_by(*n); k++) n = n->next;
  // If the temporary is still live at the consumer, a later instruction would read its slot, which
  // would hold nothing once the store is left out.
  if (n->desc.tag != desc_tag::Lop || !takes_operand_from_tos(n->desc.op) || n->live.count(dst)) return nullptr;
  int uses = 0;
  for (size_t k = 0; k < n->arg.size(); k++) {
    if (n->arg[k] == dst) {
      uses++;
      // A store or a memory operation takes its float from its first argument.
      if (k > 0 && (n->desc.op.tag == op_tag::Istore || n->desc.op.tag == op_tag::Ispecific)) return nullptr;
    } else if (is_tos(n->arg[k])) {
      // With another operand already on the x87 stack, the order of the two would matter, so the
      // ordinary store is kept.
      return nullptr;
    }
  }
  // Exactly one use is required: the consumer takes the value off the stack once, so it can't also
  // serve as a second operand.
  return uses == 1 ? n : nullptr;
}

void emit_instr(const Linearize::instruction& i) {
  const Linearize::instruction_desc& d = i.desc;
  switch (d.tag) {
    case desc_tag::Lend:
    case desc_tag::Lreloadretaddr:
      return;
    case desc_tag::Lop:
      return emit_op(i);
    case desc_tag::Lreturn:
      output_epilogue();
      return emit_string("\tret\n");
    case desc_tag::Llabel:
      emit_label(d.lbl);
      return emit_string(":\n");
    case desc_tag::Lbranch:
      return emit_jump("jmp", d.lbl);
    case desc_tag::Lcondbranch:
      return emit_condbranch(i);
    case desc_tag::Lcondbranch3:
      // A three-way branch on the values 0, 1 and 2, from a single cmp, as the jumps leave the
      // flags alone: 0 is below 1, 1 is equal and 2 is greater. An absent target means that case
      // falls through to the next instruction.
      line("cmp", [&] {
        emit_reg(i.arg.at(0));
        emit_string(", 1");
      });
      if (d.l3[0]) emit_jump("jb", *d.l3[0]);
      if (d.l3[1]) emit_jump("je", *d.l3[1]);
      if (d.l3[2]) emit_jump("jg", *d.l3[2]);
      return;
    case desc_tag::Lswitch: {
      // The jump reads its target from a table of 4-byte addresses, so index 2 reads the word at
      // the table plus 8. There is no range test here: the index must be in a register and within
      // the table.
      int t = Linearize::new_label();
      emit_string("\tjmp\t[");
      emit_reg(i.arg.at(0));
      emit_string(" * 4 + ");
      emit_label(t);
      emit_string("]\n\t.DATA\n");
      emit_label(t);
      for (int l : d.table) {
        emit_string("\tDWORD\t");
        emit_label(l);
        emit_char('\n');
      }
      return emit_string("\t.CODE\n");
    }
    case desc_tag::Lsetuptrap:
      // The call pushes the address of the next instruction, which becomes the handler's address
      // in the trap frame, while control goes on at the label. A raise later returns to that
      // address.
      return emit_jump("call", d.lbl);
    case desc_tag::Lpushtrap:
      emit_string("\tpush\t_dovo_exception_pointer\n\tmov\t_dovo_exception_pointer, esp\n");
      // The 8 bytes are the previous exception pointer pushed here and the handler address pushed
      // by the call of Lsetuptrap, which is not counted there because the handler runs with both
      // already removed.
      stack_offset += 8;
      return;
    case desc_tag::Lpoptrap:
      // Restores the previous exception pointer and drops the handler address. esp must be back at
      // the trap frame when this runs.
      emit_string("\tpop\t_dovo_exception_pointer\n\tadd\tesp, 4\n");
      stack_offset -= 8;
      return;
    case desc_tag::Lraise:
      if (Clflags::debug) {
        emit_string("\tcall\t_dovo_raise_exn\n");
        return record_frame({}, i.dbg);
      }
      // Cuts the stack back to the innermost trap frame, restores the pointer to the one outside
      // it, and lets ret pop the handler address and jump there. In debug mode the runtime is
      // called instead, with a frame that carries the position of the raise.
      return emit_string("\tmov\tesp, _dovo_exception_pointer\n\tpop\t_dovo_exception_pointer\n\tret\n");
  }
}

void emit_public_label(const std::string& sym) {
  add_def_symbol(sym);
  emit_string("\tPUBLIC\t");
  emit_symbol(sym);
  emit_char('\n');
  emit_symbol(sym);
  emit_string("\tLABEL\tDWORD\n");
}

// Tells the items that can stand on the line of a preceding label from those that need a line of
// their own; data uses it to decide how to finish a label.
bool is_data_item(Cmm::data_tag t) {
  using Cmm::data_tag;
  switch (t) {
    case data_tag::Cdefine_symbol:
    case data_tag::Cdefine_label:
    case data_tag::Cglobal_symbol:
    case data_tag::Calign:
      return false;
    default:
      return true;
  }
}

// Whether the item writes nothing at all.
bool is_empty_item(const Cmm::data_item& d) {
  // Must agree with what emit_item leaves unwritten, since a label waiting on the current line
  // would otherwise be joined to the wrong text.
  return (d.tag == Cmm::data_tag::Cskip && d.n <= 0) || (d.tag == Cmm::data_tag::Cstring && d.s.empty());
}

void emit_item(const Cmm::data_item& d) {
  using Cmm::data_tag;
  switch (d.tag) {
    case data_tag::Cdefine_symbol:
      // Records the definition, so that end_assembly does not declare the symbol external, but
      // does not export it; that takes a separate Cglobal_symbol item.
      add_def_symbol(d.s);
      emit_symbol(d.s);
      return emit_string(" LABEL DWORD\n");
    case data_tag::Cdefine_label:
      emit_data_label(d.n);
      // No newline: the label names the data that the next item writes on the same line. data
      // completes the line when no such item follows.
      return emit_char(' ');
    case data_tag::Cglobal_symbol:
      emit_string("\tPUBLIC\t");
      emit_symbol(d.s);
      return emit_char('\n');
    case data_tag::Cint8:
      emit_string("\tBYTE\t");
      emit_int(d.n);
      return emit_char('\n');
    case data_tag::Cint16:
      emit_string("\tWORD\t");
      emit_int(d.n);
      return emit_char('\n');
    case data_tag::Cint32:
    case data_tag::Cint:
      emit_string("\tDWORD\t");
      emit_int(d.n);
      return emit_char('\n');
    case data_tag::Csingle:
      emit_string("\tREAL4\t");
      emit_string(float_literal(d.s, true));
      return emit_char('\n');
    case data_tag::Cdouble:
      emit_string("\tREAL8\t");
      emit_string(float_literal(d.s, false));
      return emit_char('\n');
    case data_tag::Csymbol_address:
      emit_string("\tDWORD\t");
      emit_used_symbol(d.s);
      return emit_char('\n');
    case data_tag::Clabel_address:
      emit_string("\tDWORD\t");
      emit_data_label(d.n);
      return emit_char('\n');
    case data_tag::Cstring:
      return Emitaux::emit_bytes_directive("\tBYTE\t", d.s);
    case data_tag::Cskip:
      if (d.n > 0) {
        emit_string("\tBYTE\t");
        emit_int(d.n);
        emit_string(" DUP (?)\n");
      }
      return;
    case data_tag::Calign:
      return emit_align(d.n);
  }
}

}  // namespace

// The distance from esp to just above the return address, whose 4 bytes are the last term. It
// grows with stack_offset, so it is valid only for the current point of emission. With two integer
// slots, one float slot and nothing pushed it is 0 + 8 + 8 + 4 = 20.
int frame_size() { return stack_offset + 4 * Proc::stack_slot_counts[0] + 8 * Proc::stack_slot_counts[1] + 4; }

std::string float_literal(const std::string& s, bool single) {
  double v = float_value(s);
  // Finiteness is judged in the target precision: 1e39 is finite as a double but overflows a
  // float, so as a single it is written by its bits.
  bool finite = single ? std::isfinite((float)v) : std::isfinite(v);
  if (is_plain_decimal(s) && finite) {
    if (s.find('.') != std::string::npos) return s;
    size_t e = s.find_last_of("eE");
    if (e == std::string::npos) return s;
    // Gives an exponent form the decimal point it lacks: "1e5" becomes "1.0e5".
    return s.substr(0, e) + ".0" + s.substr(e);
  }
  // Infinities, NaNs and any other text: the bit pattern, exactly.
  char b[32];
  // The suffix r marks a real given by its bits, and the leading 0 makes the text start with a
  // digit whatever the value. 1.0 as a single would read 03f800000r.
  if (single) {
    float f = (float)v;
    uint32_t u;
    std::memcpy(&u, &f, 4);
    std::snprintf(b, sizeof b, "0%08xr", (unsigned)u);
  } else {
    std::snprintf(b, sizeof b, "0%016llxr", (unsigned long long)double_bits(v));
  }
  return b;
}

void fundecl(const Linearize::fundecl& f) {
  // The per-function state is reset before any use of frame_size(). The slot counts are not set
  // here: Proc::stack_slot_counts must still hold the numbers for this very function.
  function_name = f.fun_name;
  fastcode_flag = f.fun_fast;
  tailrec_entry_point = Linearize::new_label();
  stack_offset = 0;
  float_constants.clear();
  call_gc_sites.clear();
  bound_error_sites.clear();
  shared_bound_error_label = 0;
  emit_string("\t.CODE\n");
  add_def_symbol(f.fun_name);
  emit_align(4);
  emit_string("\tPUBLIC\t");
  emit_symbol(f.fun_name);
  emit_char('\n');
  emit_symbol(f.fun_name);
  emit_string(":\n");
  // The caller's call instruction has already pushed the return address, so the prologue makes
  // room only for the rest of the frame.
  int n = frame_size() - 4;
  if (n > 0) {
    emit_string("\tsub\tesp, ");
    emit_int(n);
    emit_char('\n');
  }
  emit_label(tailrec_entry_point);
  emit_string(":\n");
  const Linearize::instruction* consumer = nullptr;
  for (const Linearize::instruction* i = f.fun_body; i->desc.tag != desc_tag::Lend; i = i->next) {
    // When the stored temporary can stay on the x87 stack, the move itself is skipped and the
    // alias makes its consumer see the operand as being on top. Only one such value is tracked at
    // a time, so no other is looked for until the consumer has been emitted.
    if (!consumer && (consumer = x87_consumer(*i))) {
      tos_alias = i->res[0];
      continue;
    }
    emit_instr(*i);
    if (i == consumer) {
      tos_alias = nullptr;
      consumer = nullptr;
    }
  }
  // Placed after the body, so that the ordinary path runs past no collector calls and control
  // reaches them only by jumps.
  for (auto it = call_gc_sites.rbegin(); it != call_gc_sites.rend(); ++it) emit_call_gc(*it);
  emit_call_bound_errors();
  if (!float_constants.empty()) {
    emit_string("\t.DATA\n");
    for (auto it = float_constants.rbegin(); it != float_constants.rend(); ++it)
      emit_float_constant_line(it->first, it->second);
    // No later function needs the .CODE directive here: fundecl writes its own at the start.
    float_constants.clear();
  }
}

void data(const std::vector<Cmm::data_item>& l) {
  emit_string("\t.DATA\n");
  for (size_t k = 0; k < l.size(); k++) {
    emit_item(l[k]);
    if (l[k].tag != Cmm::data_tag::Cdefine_label) continue;
    // A label continues on the line of the next item; when no data item
    // follows (an empty block or float array, the end of the list), it is
    // declared on its own so that it still names this place.
    size_t j = k + 1;
    while (j < l.size() && is_empty_item(l[j])) j++;
    // The label is closed as well when empty items come between it and the data. For a label, an
    // empty string and an integer at k, k + 1 and k + 2, j is k + 2 and not k + 1, so the label
    // gets its own line and the integer starts a new one.
    if (j == l.size() || !is_data_item(l[j].tag) || j != k + 1) {
      emit_string("LABEL\tDWORD\n");
    }
  }
}

// Must come before any function or data of the unit, as the begin symbols have to mark the lowest
// addresses of its data and code.
void begin_assembly(const std::string& unit_symbol) {
  // Whatever a failed unit left behind is dropped.
  symbols_defined.clear();
  symbols_used.clear();
  Emitaux::discard();
  unit_prefix = unit_symbol;
  emit_string(".386\n\t.MODEL\tFLAT\n\n");
  // These names are written into instructions as plain text or with emit_symbol, so they do not
  // enter symbols_used and have to be declared here. A new runtime entry point used that way needs
  // a line in this list.
  for (const char* d : {"_dovo_young_ptr: DWORD", "_dovo_young_limit: DWORD", "_dovo_exception_pointer: DWORD",
                        "_dovo_extra_params: DWORD", "_dovo_call_gc: PROC", "_dovo_c_call: PROC",
                        "_dovo_allocN: PROC", "_dovo_alloc1: PROC", "_dovo_alloc2: PROC", "_dovo_alloc3: PROC",
                        "_dovo_ml_array_bound_error: PROC", "_dovo_raise_exn: PROC"}) {
    emit_string("\tEXTERN ");
    emit_string(d);
    emit_char('\n');
  }
  emit_string("\t.DATA\n");
  emit_public_label(unit_prefix + "__data_begin");
  emit_string("\t.CODE\n");
  emit_public_label(unit_prefix + "__code_begin");
}

// Closes the unit after its last function and data item. The end symbols come before the frame
// table, so the table lies outside the range from data_begin to data_end.
void end_assembly() {
  emit_string("\t.CODE\n");
  emit_public_label(unit_prefix + "__code_end");
  emit_string("\t.DATA\n");
  emit_public_label(unit_prefix + "__data_end");
  std::string ft = unit_prefix + "__frametable";
  add_def_symbol(ft);
  emit_string("\tPUBLIC\t");
  emit_symbol(ft);
  emit_char('\n');
  // No newline follows, so the first thing emit_frames writes continues this line and is what the
  // symbol names.
  emit_symbol(ft);
  // Emitaux lays out the frame table and these actions give the syntax for each piece. They take
  // everything from their arguments and capture nothing.
  Emitaux::emit_frame_actions a;
  a.efa_label = [](int n) {
    emit_string("\tDWORD\t");
    emit_label(n);
    emit_char('\n');
  };
  a.efa_16 = [](int n) {
    emit_string("\tWORD\t");
    emit_int(n);
    emit_char('\n');
  };
  a.efa_32 = [](int32_t n) {
    emit_string("\tDWORD\t");
    emit_int32(n);
    emit_char('\n');
  };
  a.efa_word = [](int n) {
    emit_string("\tDWORD\t");
    emit_int(n);
    emit_char('\n');
  };
  a.efa_align = [](int n) { emit_align(n); };
  a.efa_label_rel = [](int n, int32_t k) {
    emit_string("\tDWORD\t");
    emit_label(n);
    // THIS BYTE is the address of the word being written, so the table holds the distance from
    // here to the label plus k, not an absolute address.
    emit_string(" - THIS BYTE + ");
    emit_int32(k);
    emit_char('\n');
  };
  a.efa_def_label = [](int n) {
    emit_label(n);
    emit_string("\tLABEL\tDWORD\n");
  };
  a.efa_string = [](const std::string& s) {
    std::string z = s;
    // The terminating zero is added on a copy, since the text of a std::string passed on as bytes
    // would not include one.
    z.push_back('\0');
    Emitaux::emit_bytes_directive("\tBYTE\t", z);
  };
  Emitaux::emit_frames(a);
  emit_string("\n;External functions\n\n");
  // Only names used but not defined in this unit are declared. The set is ordered, so the same
  // unit gives the same list in the same order.
  for (const std::string& s : symbols_used) {
    if (symbols_defined.count(s)) continue;
    emit_string("\tEXTERN\t");
    emit_symbol(s);
    emit_string(": PROC\n");
  }
  symbols_defined.clear();
  symbols_used.clear();
  emit_string("END\n");
  Emitaux::flush();
}

}  // namespace Emit
