// The emitter keeps one process-wide state: a byte buffer that doubles when
// full (it keeps its size between emissions), the label table, the
// relocations and the events, newest first. Instructions are encoded in one
// scan from the front: at each position the fused runs are tried first (a
// push followed by a load, a constant compared and branched on, a global's
// field), then the instruction alone.
//
// A label operand holds (target - reference) / 4 in words, the reference
// being the operand's own slot except for SWITCH and CLOSUREREC, whose
// offsets count from their first offset slot. A reference to a label not yet
// defined writes 0 and joins the label's chain of waiting slots; defining the
// label patches the chain once. The chains of all labels live in one vector
// of patches, so a forward reference allocates nothing of its own.
#include "bytecomp/emitcode.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>

#include "common/check.h"
#include "common/magic.h"
#include "common/opcodes.h"
#include "typing/types/btype.h"
#include "utils/clflags.h"
#include "utils/misc.h"

namespace Emitcode {

using Instruct::instruction;
using Instruct::tag;
using namespace Opcodes;

namespace {

// ---------------------------------------------------------------------------
// The output buffer.

std::unique_ptr<uint8_t[]> out_buffer;
int32_t out_capacity = 0;
// Counted in bytes from the start of the current code. It is the offset of the next word, and at
// the end of an emission the code's size.
int32_t out_position = 0;

// Only the bytes already written are copied; the rest of the new buffer is uninitialized until
// out_word reaches it.
void grow_buffer() {
  int32_t n = out_capacity == 0 ? 1024 : out_capacity * 2;
  std::unique_ptr<uint8_t[]> b(new uint8_t[n]);
  if (out_position > 0) std::memcpy(b.get(), out_buffer.get(), out_position);
  out_buffer = std::move(b);
  out_capacity = n;
}

// Words are stored low byte first whatever the host's order. Testing for a completely full buffer
// is enough, because the position and the capacity are both multiples of 4.
inline void out_word(int32_t n) {
  if (out_position >= out_capacity) grow_buffer();
  uint8_t* p = out_buffer.get() + out_position;
  uint32_t u = (uint32_t)n;
  p[0] = (uint8_t)u;
  p[1] = (uint8_t)(u >> 8);
  p[2] = (uint8_t)(u >> 16);
  p[3] = (uint8_t)(u >> 24);
  out_position += 4;
}

// Overwrites a word already emitted, in the same byte order as out_word; it neither grows the
// buffer nor moves the position.
inline void store_word(int32_t pos, int32_t n) {
  uint8_t* p = out_buffer.get() + pos;
  uint32_t u = (uint32_t)n;
  p[0] = (uint8_t)u;
  p[1] = (uint8_t)(u >> 8);
  p[2] = (uint8_t)(u >> 16);
  p[3] = (uint8_t)(u >> 24);
}

// ---------------------------------------------------------------------------
// Labels.

struct label_entry {
  int32_t defined = -1;  // byte offset, or -1
  int32_t waiting = -1;  // first patch of the chain, or -1
};

// The slot is the byte offset of the word to fill, the reference is the byte offset its distance
// is measured from, and next is the index of another patch for the same label, or -1.
struct patch {
  int32_t slot, reference, next;
};

std::vector<label_entry> label_table;
std::vector<patch> patches;

// Doubles until the label's index fits: from 16 entries, label 40 gives 64. The new entries are
// undefined with nothing waiting.
void extend_label_table(int lbl) {
  size_t n = label_table.empty() ? 16 : label_table.size();
  while (n <= (size_t)lbl) n *= 2;
  label_table.resize(n);
}

// The table may be reallocated here, so a reference returned earlier must not be used after
// another call.
inline label_entry& entry_of(int lbl) {
  if (lbl < 0) Misc::fatal_error("Emitcode.label");
  if ((size_t)lbl >= label_table.size()) extend_label_table(lbl);
  return label_table[lbl];
}

// Binds the label to the current position and fills the slots waiting for it. A slot with
// reference 8, for a label defined at 20, receives (20 - 8) / 4 = 3. Defining a label twice is
// fatal, since earlier references would already point at the first place.
void define_label(int lbl) {
  label_entry& e = entry_of(lbl);
  if (e.defined >= 0) Misc::fatal_error("Emitcode.define_label");
  for (int32_t p = e.waiting; p >= 0; p = patches[p].next)
    store_word(patches[p].slot, (out_position - patches[p].reference) >> 2);
  e.defined = out_position;
  e.waiting = -1;
}

// A label already defined gives its distance at once, negative for a backward jump: defined at 4
// with origin 20, it writes -4. Both offsets are multiples of 4, so the shift loses nothing.
void out_label_with_orig(int32_t orig, int lbl) {
  label_entry& e = entry_of(lbl);
  if (e.defined >= 0) {
    out_word((e.defined - orig) >> 2);
    return;
  }
  // The new patch becomes the head of the label's chain. Links are indices rather than pointers
  // because the vector moves as it grows. The patch must be recorded before out_word advances the
  // position past the slot.
  patches.push_back({out_position, orig, e.waiting});
  e.waiting = (int32_t)patches.size() - 1;
  out_word(0);
}

// The position is read before the slot is written, so the distance counts from the slot itself and
// not from the end of the instruction.
inline void out_label(int lbl) { out_label_with_orig(out_position, lbl); }

// ---------------------------------------------------------------------------
// Relocations and events.

reloc_list relocs;
std::vector<Instruct::debug_event*> events;

// Records the current position as the place to relocate, so it must run just before the
// placeholder word is written. Each caller sets one of the constant, the identifier and the name,
// and leaves the others null.
void enter(Zvo_format::reloc_tag t, Lambda::constant c, Ident::t* id, const std::string* prim) {
  Zvo_format::reloc_info r{t, c, id, prim};
  relocs.emplace_back(r, out_position);
}

void slot_for_literal(Lambda::constant c) {
  enter(Zvo_format::reloc_tag::Reloc_literal, c, nullptr, nullptr);
  out_word(0);
}
void slot_for_getglobal(Ident::t* id) {
  enter(Zvo_format::reloc_tag::Reloc_getglobal, nullptr, id, nullptr);
  out_word(0);
}
void slot_for_setglobal(Ident::t* id) {
  enter(Zvo_format::reloc_tag::Reloc_setglobal, nullptr, id, nullptr);
  out_word(0);
}
void slot_for_c_prim(const std::string* name) {
  enter(Zvo_format::reloc_tag::Reloc_primitive, nullptr, nullptr, name);
  out_word(0);
}

// Writes the position into the caller's event itself and emits no bytes, so the event marks the
// boundary before the next instruction emitted.
void record_event(Instruct::debug_event* ev) {
  ev->ev_pos = out_position;
  events.push_back(ev);
}

// Runs before each emission and again after its results are copied out. The second run drops the
// pointers to constants, identifiers and events that the relocations and the event list hold.
void init() {
  out_position = 0;
  label_table.assign(16, label_entry{});
  patches.clear();
  relocs.clear();
  events.clear();
}

// ---------------------------------------------------------------------------
// Constants.

inline bool is_immed(int64_t n) { return n >= Marshal::min_int && n <= Marshal::max_int; }

// The integer of a constant that has one (an int, a char, a pointer).
bool const_value(Lambda::constant c, int64_t& v) {
  if (c->tag == Lambda::const_tag::Const_pointer) {
    v = c->n;
    return true;
  }
  if (c->tag != Lambda::const_tag::Const_base) return false;
  if (c->base.tag == Asttypes::constant::Tag::Const_int) {
    v = c->base.int_val;
    return true;
  }
  if (c->base.tag == Asttypes::constant::Tag::Const_char) {
    // Going through unsigned char keeps codes above 127 positive: 200 stays 200 where a signed
    // char would give -56.
    v = (unsigned char)c->base.char_val;
    return true;
  }
  return false;
}

// The range test runs only when const_value succeeded, because v is unset otherwise.
bool is_immed_const(Lambda::constant c) {
  int64_t v;
  return const_value(c, v) && is_immed(v);
}

// The result is narrowed without a check, so callers test is_immed_const first, as
// emit_compare_branch does.
int32_t const_as_int(Lambda::constant c) {
  int64_t v;
  if (!const_value(c, v)) Misc::fatal_error("Emitcode.const_as_int");
  return (int32_t)v;
}

// The constant in the accumulator, or pushed first when push is set.
void emit_const(Lambda::constant c, bool push) {
  using Lambda::const_tag;
  // An integer outside the immediate range is not small and falls through to the literal slot at
  // the end.
  const bool small_int = c->tag == const_tag::Const_base && c->base.tag == Asttypes::constant::Tag::Const_int &&
                         is_immed(c->base.int_val);
  const bool is_char = c->tag == const_tag::Const_base && c->base.tag == Asttypes::constant::Tag::Const_char;
  if (small_int || c->tag == const_tag::Const_pointer) {
    int32_t i = small_int ? (int32_t)c->base.int_val : c->n;
    // The values 0 to 3 have opcodes of their own, numbered in sequence: 2 takes the single word
    // CONST0 + 2, while 7 takes two words, CONSTINT and 7.
    if (i >= 0 && i <= 3) {
      out_word((push ? PUSHCONST0 : CONST0) + i);
      return;
    }
    out_word(push ? PUSHCONSTINT : CONSTINT);
    out_word(i);
    return;
  }
  if (is_char) {
    // A character takes the two-word form even when its code is 0 to 3.
    out_word(push ? PUSHCONSTINT : CONSTINT);
    out_word((unsigned char)c->base.char_val);
    return;
  }
  // A block without fields is loaded as the atom of its tag, with a shorter form for tag 0, and
  // needs no relocation.
  if (c->tag == const_tag::Const_block && c->fields.empty()) {
    if (c->n == 0) {
      out_word(push ? PUSHATOM0 : ATOM0);
      return;
    }
    out_word(push ? PUSHATOM : ATOM);
    out_word(c->n);
    return;
  }
  // What remains, such as strings, non-empty blocks and integers out of range, is loaded through a
  // global slot that a literal relocation identifies.
  out_word(push ? PUSHGETGLOBAL : GETGLOBAL);
  slot_for_literal(c);
}

// ---------------------------------------------------------------------------
// Single instructions.

int32_t comparison_opcode(Lambda::comparison c) {
  switch (c) {
    case Lambda::comparison::Ceq: return EQ;
    case Lambda::comparison::Cneq: return NEQ;
    case Lambda::comparison::Clt: return LTINT;
    case Lambda::comparison::Cle: return LEINT;
    case Lambda::comparison::Cgt: return GTINT;
    case Lambda::comparison::Cge: return GEINT;
  }
  return EQ;
}

int32_t branch_opcode(Lambda::comparison c) {
  switch (c) {
    case Lambda::comparison::Ceq: return BEQ;
    case Lambda::comparison::Cneq: return BNEQ;
    case Lambda::comparison::Clt: return BLTINT;
    case Lambda::comparison::Cle: return BLEINT;
    case Lambda::comparison::Cgt: return BGTINT;
    case Lambda::comparison::Cge: return BGEINT;
  }
  return BEQ;
}

// Gives the test that holds exactly when c does not, so that a branch on false can be fused as a
// branch on true: Clt becomes Cge, not Cgt.
Lambda::comparison negate(Lambda::comparison c) {
  using C = Lambda::comparison;
  switch (c) {
    case C::Ceq: return C::Cneq;
    case C::Cneq: return C::Ceq;
    case C::Clt: return C::Cge;
    case C::Cge: return C::Clt;
    case C::Cgt: return C::Cle;
    case C::Cle: return C::Cgt;
  }
  return c;
}

// The opcode of an instruction without operands.
int32_t simple_opcode(tag k) {
  // The -1 for other kinds tells emit_instr to try the next table. An instruction listed here must
  // not need its operands written, since only the opcode goes out.
  switch (k) {
    case tag::Kpush: return PUSH;
    case tag::Krestart: return RESTART;
    case tag::Kvectlength: return VECTLENGTH;
    case tag::Kgetvectitem: return GETVECTITEM;
    case tag::Ksetvectitem: return SETVECTITEM;
    case tag::Kgetstringchar: return GETSTRINGCHAR;
    case tag::Ksetstringchar: return SETSTRINGCHAR;
    case tag::Kboolnot: return BOOLNOT;
    case tag::Kpoptrap: return POPTRAP;
    case tag::Kraise: return RAISE;
    case tag::Kcheck_signals: return CHECK_SIGNALS;
    case tag::Knegint: return NEGINT;
    case tag::Kaddint: return ADDINT;
    case tag::Ksubint: return SUBINT;
    case tag::Kmulint: return MULINT;
    case tag::Kdivint: return DIVINT;
    case tag::Kmodint: return MODINT;
    case tag::Kandint: return ANDINT;
    case tag::Korint: return ORINT;
    case tag::Kxorint: return XORINT;
    case tag::Klslint: return LSLINT;
    case tag::Klsrint: return LSRINT;
    case tag::Kasrint: return ASRINT;
    case tag::Kisint: return ISINT;
    case tag::Kisout: return ULTINT;
    case tag::Kgetmethod: return GETMETHOD;
    case tag::Kgetdynmet: return GETDYNMET;
    case tag::Kstop: return STOP;
    default: return -1;
  }
}

// The opcode of an instruction with one plain integer operand.
int32_t int_opcode(tag k) {
  // For these kinds emit_instr writes operand a unchanged after the opcode.
  switch (k) {
    case tag::Kpop: return POP;
    case tag::Kassign: return ASSIGN;
    case tag::Kreturn: return RETURN;
    case tag::Kgrab: return GRAB;
    case tag::Kgetfloatfield: return GETFLOATFIELD;
    case tag::Ksetfloatfield: return SETFLOATFIELD;
    case tag::Koffsetint: return OFFSETINT;
    case tag::Koffsetref: return OFFSETREF;
    default: return -1;
  }
}

// The opcode of an instruction with one label operand.
int32_t label_opcode(tag k) {
  // The strict branches encode like the plain ones. The difference lies in emit_compare_branch,
  // which does not fuse a strict branch, so the comparison before it is still emitted as its own
  // instruction.
  switch (k) {
    case tag::Kpush_retaddr: return PUSH_RETADDR;
    case tag::Kbranch: return BRANCH;
    case tag::Kbranchif:
    case tag::Kstrictbranchif: return BRANCHIF;
    case tag::Kbranchifnot:
    case tag::Kstrictbranchifnot: return BRANCHIFNOT;
    case tag::Kpushtrap: return PUSHTRAP;
    default: return -1;
  }
}

void emit_offset_table(const std::vector<Instruct::label>& l1, const std::vector<Instruct::label>& l2) {
  // The origin is taken once, before the first slot, and shared by the whole table. With the
  // origin at 40, the third slot at 48 and a label at 60, the slot holds 5, not 3.
  int32_t org = out_position;
  for (Instruct::label l : l1) out_label_with_orig(org, l);
  for (Instruct::label l : l2) out_label_with_orig(org, l);
}

// Instructions whose encoding depends on their operands' values.
void emit_special(const instruction& i) {
  switch (i.k) {
    case tag::Kacc:
      if (i.a < 8) {
        out_word(ACC0 + i.a);
        return;
      }
      out_word(ACC);
      out_word(i.a);
      return;
    case tag::Kenvacc:
      // The short forms are numbered from 1; index 0 and those above 4 carry an operand.
      if (i.a >= 1 && i.a <= 4) {
        out_word(ENVACC1 + i.a - 1);
        return;
      }
      out_word(ENVACC);
      out_word(i.a);
      return;
    case tag::Kapply:
      // Counts 1 to 3 select APPLY1 to APPLY3. The count must be at least 1, since 0 would select
      // the opcode before APPLY1.
      if (i.a < 4) {
        out_word(APPLY1 + i.a - 1);
        return;
      }
      out_word(APPLY);
      out_word(i.a);
      return;
    case tag::Kappterm:
      if (i.a < 4) {
        out_word(APPTERM1 + i.a - 1);
      } else {
        out_word(APPTERM);
        out_word(i.a);
      }
      // This operand follows both forms; only the argument count is folded into the short opcodes.
      out_word(i.b);
      return;
    case tag::Kclosure:
      out_word(CLOSURE);
      // Operand b comes before the label, whose distance is measured from the label's own slot,
      // one word further on.
      out_word(i.b);
      out_label(i.a);
      return;
    case tag::Kclosurerec:
      out_word(CLOSUREREC);
      // The function count and operand b precede the offset table, so the offsets count from the
      // third word after the opcode.
      out_word((int32_t)i.labels->consts.size());
      out_word(i.b);
      emit_offset_table(i.labels->consts, {});
      return;
    case tag::Koffsetclosure:
      // The three short opcodes are consecutive with 0 in the middle: -2 / 2 = -1 selects the one
      // before OFFSETCLOSURE0, and 2 the one after it.
      if (i.a == -2 || i.a == 0 || i.a == 2) {
        out_word(OFFSETCLOSURE0 + i.a / 2);
        return;
      }
      out_word(OFFSETCLOSURE);
      out_word(i.a);
      return;
    case tag::Kgetglobal:
      out_word(GETGLOBAL);
      slot_for_getglobal(i.id);
      return;
    case tag::Ksetglobal:
      out_word(SETGLOBAL);
      slot_for_setglobal(i.id);
      return;
    case tag::Kconst: emit_const(i.cst, false); return;
    case tag::Kmakeblock:
      // A block of size 0 becomes the atom of tag b, as emit_const does for an empty constant
      // block.
      if (i.a == 0) {
        if (i.b == 0) {
          out_word(ATOM0);
          return;
        }
        out_word(ATOM);
        out_word(i.b);
        return;
      }
      if (i.a < 4) {
        out_word(MAKEBLOCK1 + i.a - 1);
        out_word(i.b);
        return;
      }
      out_word(MAKEBLOCK);
      out_word(i.a);
      out_word(i.b);
      return;
    case tag::Kmakefloatblock:
      if (i.a == 0) {
        out_word(ATOM0);
        return;
      }
      out_word(MAKEFLOATBLOCK);
      out_word(i.a);
      return;
    case tag::Kgetfield:
      if (i.a < 4) {
        out_word(GETFIELD0 + i.a);
        return;
      }
      out_word(GETFIELD);
      out_word(i.a);
      return;
    case tag::Ksetfield:
      if (i.a < 4) {
        out_word(SETFIELD0 + i.a);
        return;
      }
      out_word(SETFIELD);
      out_word(i.a);
      return;
    case tag::Kswitch:
      out_word(SWITCH);
      // One word carries both counts, constants in the low 16 bits and blocks above them: 3
      // constants and 2 blocks give 3 + 2 * 65536 = 131075. The constant count must stay below
      // 65536 or it would spill into the other half.
      out_word((int32_t)(i.labels->consts.size() + (i.labels->blocks.size() << 16)));
      // The constant cases come first and the block cases directly after them, all measured from
      // the first constant slot.
      emit_offset_table(i.labels->consts, i.labels->blocks);
      return;
    case tag::Kccall:
      // Up to 5 arguments the count is part of the opcode, and from 6 on it is a separate word.
      // The primitive's slot comes last in both forms.
      if (i.b <= 5) {
        VIRLA_CHECK(i.b >= 1, "a C call takes at least one argument");
        out_word(C_CALL1 + (i.b >= 1 ? i.b - 1 : 0));
      } else {
        out_word(C_CALLN);
        out_word(i.b);
      }
      slot_for_c_prim(i.prim);
      return;
    case tag::Kintcomp: out_word(comparison_opcode(i.comparison())); return;
    case tag::Kgetpubmet:
      out_word(GETPUBMET);
      out_word(i.a);
      // This word is part of the instruction's length, so it must be emitted for the offsets of
      // later code to be right. It gets no relocation.
      out_word(0);
      return;
    case tag::Kevent: record_event(i.ev); return;
    default: Misc::fatal_error("Emitcode.emit_instr");
  }
}

// The tables by operand shape are tried first, and what they do not know goes to emit_special,
// which fails on an unknown kind. A label emits no bytes; it only fixes the current position.
void emit_instr(const instruction& i) {
  if (i.k == tag::Klabel) {
    define_label(i.a);
    return;
  }
  if (int32_t op = simple_opcode(i.k); op >= 0) {
    out_word(op);
    return;
  }
  if (int32_t op = int_opcode(i.k); op >= 0) {
    out_word(op);
    out_word(i.a);
    return;
  }
  if (int32_t op = label_opcode(i.k); op >= 0) {
    out_word(op);
    out_label(i.a);
    return;
  }
  emit_special(i);
}

// ---------------------------------------------------------------------------
// Fused runs. Each returns how many instructions of code[p..] it consumed,
// 0 when its pattern does not start there.

inline bool is(const Instruct::instruction_list& c, size_t p, tag k) { return p < c.size() && c[p].k == k; }

bool is_before_event(const Instruct::instruction_list& c, size_t p) {
  return is(c, p, tag::Kevent) && c[p].ev->ev_kind.tag == Instruct::debug_event_kind_tag::Event_before;
}

// Kpush then a load: the pushing form of the load.
bool emit_push_load(const instruction& i) {
  // Nothing is written when the answer is false, so the caller can fall back to a plain push.
  switch (i.k) {
    case tag::Kacc:
      if (i.a < 8) {
        out_word(PUSHACC0 + i.a);
        return true;
      }
      out_word(PUSHACC);
      out_word(i.a);
      return true;
    case tag::Kenvacc:
      if (i.a >= 1 && i.a <= 4) {
        out_word(PUSHENVACC1 + i.a - 1);
        return true;
      }
      out_word(PUSHENVACC);
      out_word(i.a);
      return true;
    case tag::Koffsetclosure:
      if (i.a == -2 || i.a == 0 || i.a == 2) {
        out_word(PUSHOFFSETCLOSURE0 + i.a / 2);
        return true;
      }
      out_word(PUSHOFFSETCLOSURE);
      out_word(i.a);
      return true;
    case tag::Kgetglobal:
      out_word(PUSHGETGLOBAL);
      slot_for_getglobal(i.id);
      return true;
    case tag::Kconst: emit_const(i.cst, true); return true;
    default: return false;
  }
}

// Kpush, Kconst k, a comparison or Kisout, a conditional branch.
size_t emit_compare_branch(const Instruct::instruction_list& c, size_t p) {
  // The whole pattern is checked before the first word goes out, because returning 0 after writing
  // would leave a partial instruction in the buffer. The constant must be immediate, as it becomes
  // an operand word.
  if (!is(c, p + 1, tag::Kconst) || p + 3 >= c.size() || !is_immed_const(c[p + 1].cst)) return 0;
  const instruction& test = c[p + 2];
  const instruction& br = c[p + 3];
  bool if_true = br.k == tag::Kbranchif;
  if (!if_true && br.k != tag::Kbranchifnot) return 0;
  if (test.k == tag::Kintcomp) {
    // The comparison and the branch merge into one opcode, negated for a branch on false: a push,
    // the constant 5, Clt and Kbranchifnot give BGEINT, 5 and the label's offset.
    Lambda::comparison cmp = if_true ? test.comparison() : negate(test.comparison());
    out_word(branch_opcode(cmp));
  } else if (test.k == tag::Kisout) {
    out_word(if_true ? BULTINT : BUGEINT);
  } else {
    return 0;
  }
  out_word(const_as_int(c[p + 1].cst));
  out_label(br.a);
  return 4;
}

// Tries the longer patterns before the plain push and load, which would otherwise consume the
// first instructions of a longer run.
size_t emit_after_push(const Instruct::instruction_list& c, size_t p) {
  if (p + 1 >= c.size()) return 0;
  const instruction& next = c[p + 1];
  // Pushing the accumulator and reloading it from the top leaves it unchanged with the stack one
  // deeper. Dropping both therefore needs one slot less at the return: Kreturn 3 becomes RETURN 2.
  if (next.k == tag::Kacc && next.a == 0 && is(c, p + 2, tag::Kreturn)) {
    out_word(RETURN);
    out_word(c[p + 2].a - 1);
    return 3;
  }
  // Without this test first, the push and the global would fuse alone and the field access would
  // remain a separate instruction.
  if (next.k == tag::Kgetglobal && is(c, p + 2, tag::Kgetfield)) {
    out_word(PUSHGETGLOBALFIELD);
    slot_for_getglobal(next.id);
    out_word(c[p + 2].a);
    return 3;
  }
  if (next.k == tag::Kconst)
    if (size_t n = emit_compare_branch(c, p)) return n;
  if (is_before_event(c, p + 1)) {
    // The event moves behind the load it stands before, so that the push
    // and the load still fuse.
    if (is(c, p + 2, tag::Kgetglobal) && is(c, p + 3, tag::Kgetfield)) {
      out_word(PUSHGETGLOBALFIELD);
      slot_for_getglobal(c[p + 2].id);
      out_word(c[p + 3].a);
      // Recorded after the fused words are written, so the event's position is the one just past
      // the load.
      record_event(next.ev);
      return 4;
    }
    if (p + 2 < c.size() && emit_push_load(c[p + 2])) {
      record_event(next.ev);
      return 3;
    }
    // With no load to fuse, the plain push is emitted alone and the event is then recorded at its
    // own place, right behind it.
    return 0;
  }
  return emit_push_load(next) ? 2 : 0;
}

// Patterns match adjacent elements, and a label is an element of the list. A label between two
// instructions therefore prevents their fusion, and no jump target can end up inside a fused
// instruction.
size_t emit_fused(const Instruct::instruction_list& c, size_t p) {
  if (c[p].k == tag::Kpush) return emit_after_push(c, p);
  if (c[p].k == tag::Kgetglobal && is(c, p + 1, tag::Kgetfield)) {
    out_word(GETGLOBALFIELD);
    slot_for_getglobal(c[p].id);
    out_word(c[p + 1].a);
    return 2;
  }
  return 0;
}

// Every label that the code refers to is defined in it (a slot still
// waiting would keep its 0 and branch to itself).
[[maybe_unused]] bool all_labels_defined() {
  // define_label clears the chain's head, so a head still set means a slot was never filled.
  for (const label_entry& e : label_table)
    if (e.waiting >= 0) return false;
  return true;
}

void emit(const Instruct::instruction_list& code) {
  size_t p = 0, n = code.size();
  while (p < n) {
    // A fused run reports how many instructions it consumed, and 0 means that it wrote nothing, so
    // the instruction is then encoded alone. Either way the scan moves forward.
    if (size_t used = emit_fused(code, p)) {
      p += used;
      continue;
    }
    emit_instr(code[p]);
    p++;
  }
  VIRLA_CHECK(all_labels_defined(), "Emitcode: a label referenced by the code is never defined");
}

// ---------------------------------------------------------------------------
// Files.

[[noreturn]] void write_failed() { throw std::system_error(errno != 0 ? errno : EIO, std::generic_category()); }

// A size of zero skips the write, so code that emitted no words is not an error.
void output_bytes(std::FILE* oc, const void* data, size_t n) {
  if (n != 0 && std::fwrite(data, 1, n, oc) != n) write_failed();
}

long position(std::FILE* oc) {
  long p = std::ftell(oc);
  if (p < 0) write_failed();
  return p;
}

}  // namespace

// Builds a marshalled list in the order of evs, each cell a block of an event and the rest, with
// the integer 0 as the empty list. Positions are taken from ev_pos, so the events must have been
// through an emission first.
Marshal::value encode_events(Marshal::heap& h, const std::vector<Instruct::debug_event*>& evs) {
  using Marshal::of_int;
  auto pos = [&](const Lexing::position& p) {
    return h.block(0, {h.string(p.pos_fname.str()), of_int(p.pos_lnum), of_int(p.pos_bol), of_int(p.pos_cnum)});
  };
  std::vector<std::pair<const int*, Marshal::value>> cells;  // shared counters keep their sharing
  // Counters are matched by address, not by value, so two events that refer to one counter get the
  // same block, while equal but distinct counters stay apart. A null counter is encoded as 0.
  auto cell = [&](const int* r) {
    for (auto& [k, v] : cells)
      if (k == r) return v;
    Marshal::value v = h.block(0, {of_int(r ? *r : 0)});
    cells.emplace_back(r, v);
    return v;
  };
  auto event = [&](const Instruct::debug_event* ev) {
    using namespace Instruct;
    Marshal::value loc = h.block(0, {pos(ev->ev_loc.loc_start), pos(ev->ev_loc.loc_end), Marshal::of_bool(ev->ev_loc.loc_ghost)});
    // The type of an after event and the environment summary are not carried:
    // no reader of these files uses them (backtraces read the position and
    // the location only).
    Marshal::value kind = ev->ev_kind.tag == debug_event_kind_tag::Event_before ? of_int(0)
                          : ev->ev_kind.tag == debug_event_kind_tag::Event_pseudo
                              ? of_int(1)
                              : h.block(0, {of_int(0)});
    Marshal::value info = ev->ev_info.tag == debug_event_info_tag::Event_function ? of_int(0)
                          : ev->ev_info.tag == debug_event_info_tag::Event_other
                              ? of_int(1)
                              : h.block(0, {of_int(ev->ev_info.count)});
    // A counter reference becomes a one-field block whose tag tells the kinds apart: 0 for a
    // parent, 1 for the other.
    Marshal::value repr = ev->ev_repr.tag == debug_event_repr_tag::Event_none
                              ? of_int(0)
                              : h.block(ev->ev_repr.tag == debug_event_repr_tag::Event_parent ? 0 : 1, {cell(ev->ev_repr.ref)});
    Marshal::value compenv = h.block(0, {of_int(0), of_int(0), of_int(0)});
    return h.block(0, {of_int(ev->ev_pos), h.string(ev->ev_module), loc, kind, info, of_int(0), compenv,
                       of_int(ev->ev_stacksize), repr});
  };
  Marshal::value r = of_int(0);
  // Runs from the last event to the first, since each cell needs its tail built before it.
  for (size_t i = evs.size(); i-- > 0;) r = h.block(0, {event(evs[i]), r});
  return r;
}

emitted emit_to_bytes(const Instruct::instruction_list& code) {
  init();
  emit(code);
  // The bytes and relocations are copied out here because the init below resets the shared state
  // they come from.
  emitted e{std::string((const char*)out_buffer.get(), out_position), relocs, {}};
  // Events are collected oldest first, so copying them in reverse hands them over newest first.
  e.events.assign(events.rbegin(), events.rend());
  init();
  return e;
}

// Lays out the magic number, a word for the descriptor's offset, the code, the debug events if
// requested, and the descriptor. The descriptor comes last because it records where the other
// parts lie, so its own offset is filled in afterwards; oc must therefore be seekable.
void to_file(std::FILE* oc, const std::string& unit_name, const Instruct::instruction_list& code,
             const unit_imports& info) {
  init();
  output_bytes(oc, VIRLA_ZVO_MAGIC, VIRLA_MAGIC_LENGTH);
  long pos_depl = position(oc);
  Zvo_format::output_binary_int(oc, 0);
  long pos_code = position(oc);
  emit(code);
  output_bytes(oc, out_buffer.get(), out_position);
  // Both stay 0 when debugging is off, and the descriptor then records no debug part.
  long pos_debug = 0, size_debug = 0;
  if (Clflags::debug) {
    pos_debug = position(oc);
    Marshal::heap h;
    std::vector<Instruct::debug_event*> newest_first(events.rbegin(), events.rend());
    Marshal::to_channel(oc, encode_events(h, newest_first));
    size_debug = position(oc) - pos_debug;
  }
  Zvo_format::compilation_unit cu;
  cu.cu_name = unit_name;
  cu.cu_pos = (int32_t)pos_code;
  // Must be read before the init below, which sets the position back to 0.
  cu.cu_codesize = out_position;
  cu.cu_reloc = relocs;  // kept in emission order
  cu.cu_imports = info.imports;
  cu.cu_primitives = info.primitives;
  cu.cu_debug = (int32_t)pos_debug;
  cu.cu_debugsize = (int32_t)size_debug;
  init();
  Btype::forget_all_abbrev_memos();
  long pos_descr = position(oc);
  Marshal::heap h;
  Marshal::to_channel(oc, Zvo_format::encode_unit(h, cu));
  Zvo_format::patch_offset(oc, pos_depl, (uint32_t)pos_descr);
}

// Writes the bare code at the current place in oc, without a header or descriptor. The relocation
// offsets count from the start of this code, not of the file. The collected events are discarded.
reloc_list emit_for_pack(std::FILE* oc, const Instruct::instruction_list& code) {
  init();
  emit(code);
  output_bytes(oc, out_buffer.get(), out_position);
  // The result is newest first, the reverse of the order to_file stores in its descriptor.
  reloc_list r(relocs.rbegin(), relocs.rend());
  init();
  return r;
}

}  // namespace Emitcode
