// C-- generation: value representation, arithmetic, memory access, and the
// translation of closure-converted expressions and primitives.
#include "asmcomp/cmmgen.h"

#include <deque>
#include <set>
#include <unordered_map>

#include "asmcomp/cmmgen_internal.h"
#include "asmcomp/compilenv.h"
#include "bytecomp/switch.h"
#include "utils/clflags.h"
#include "utils/misc.h"

namespace Cmmgen {

using namespace Cmm;
using Clambda::utag;
using Clambda::uterm;
using Lambda::const_tag;
using Lambda::prim_tag;
using Tag = Asttypes::constant::Tag;
using OT = operation_tag;

// ---------------------------------------------------------------------------
// State shared by the translation and the emission of a unit.

state cells;

int label_counter() { return cells.label_counter; }
// The counter is raised before it is read, so the value it holds is the last one handed out.
// new_const_symbol draws on the same counter, which keeps a data label and a constant symbol from
// ever taking the same number.
int new_data_label() { return ++cells.label_counter; }
std::string new_const_symbol() {
  return Compilenv::unit_symbol(std::nullopt, std::to_string(++cells.label_counter));
}

// ---------------------------------------------------------------------------
// Shapes.

bool is_const(expr e, int32_t k) { return e->tag == expr_tag::Cconst_int && e->n == k; }
// Checks the operand count as well as the operation, so callers may index args up to nargs
// straight after a match.
bool is_op(expr e, OT t, size_t nargs) { return e->tag == expr_tag::Cop && e->op.tag == t && e->args.size() == nargs; }
// Cop(Caddi, [Cop(Clsl, [c; 1]); 1]): c tagged by tag_integer.
static bool is_tagged(expr e) {
  // Matches only the shape that tag_integer builds. The variant with Cor from tag_integer_or is
  // deliberately no match here, since stripping it would give a different value for integers wider
  // than 31 bits.
  return is_op(e, OT::Caddi, 2) && is_const(e->args[1], 1) && is_op(e->args[0], OT::Clsl, 2) &&
         is_const(e->args[0]->args[1], 1);
}
// c + k with a constant k.
static bool is_plus_const(expr e) { return is_op(e, OT::Caddi, 2) && e->args[1]->tag == expr_tag::Cconst_int; }

// A machine integer computed by the compiler: a constant of the compiler's
// own integers when it fits them, else a full-width word (wrapping as the
// target's address arithmetic does).
expr int_const(int64_t v) {
  // The result is Cconst_int when possible because the folding rules here, such as is_plus_const,
  // recognise that constructor alone. A Cconst_natint is correct but folds no further.
  if (v >= Marshal_min && v <= Marshal_max) return Cconst_int((int32_t)v);
  // Going through the unsigned types keeps the low 32 bits: 2147483648 becomes -2147483648, the
  // same address after wrapping.
  return Cconst_natint((int32_t)(uint32_t)(uint64_t)v);
}

static expr op2(OT t, expr a, expr b) { return Cop(op(t), {a, b}); }

// ---------------------------------------------------------------------------
// Value representation.

int32_t header_word(int tag, int64_t size) { return (int32_t)(uint32_t)(uint64_t)(size * 1024 + tag); }
// In header_word's layout the tag takes the low eight bits and the size in words starts at bit 10.
// A closure block of 3 words gives 3 * 1024 + 247 = 3319.
int32_t closure_header_word(int64_t size) { return header_word(247, size); }
// Here the size field holds no size but the distance in words from the start of the block to this
// function's header, as counted by positions in transl_closure. A second function after one of
// arity 1 gets offset 3, so 3 * 1024 + 249 = 3321.
int32_t infix_header_word(int64_t offset) { return header_word(249, offset); }
// N counts floats, while the header counts words, two for each float: 2 floats give 4 * 1024 + 254
// = 4350.
int32_t float_array_header_word(int64_t n) { return header_word(254, n * 8 / 4); }
// There is at least one spare byte after the text, because string_length reads the last byte of
// the block. A text of 3 bytes takes 1 word, and one of 4 bytes takes 2.
int32_t string_header_word(int64_t n) { return header_word(252, (n + 4) / 4); }

// Headers are built as full 32-bit words, since a large size can leave the range allowed for
// Cconst_int.
static expr header_const(int tag, int64_t size) { return Cconst_natint(header_word(tag, size)); }
// 2301 is 2 * 1024 + 253 in header_word's layout: two words, which hold the 8 bytes of the double.
static expr float_header_const() { return Cconst_natint(2301); }
// 2303 is 2 * 1024 + 255: two words, which box_int fills with the pointer to the operations and
// then the integer itself.
static expr boxed_int_header_const() { return Cconst_natint(2303); }
// Must stay equal to the tag in float_array_header_word and to the one that transl_prim gives
// Pfloatarray blocks, since the run-time tests for float arrays compare with this value.
static constexpr int float_array_tag = 254;

// Source integer n is the word 2n+1, so 5 becomes 11 and -2 becomes -3. Outside the small range
// the word no longer fits a Cconst_int and is built as a full-width constant.
expr tagged_const(int64_t n) {
  if (n >= min_small_int && n <= max_small_int) return Cconst_int((int32_t)(2 * n + 1));
  return Cconst_natint((int32_t)(uint32_t)(uint64_t)(2 * n + 1));
}

// The nested shape built here is what is_tagged looks for. Thanks to it untag_integer,
// bool_condition and element_address can take the raw integer back without any shifting, so a
// change of shape here must be made in is_tagged too.
expr tag_integer(expr e) {
  if (e->tag == expr_tag::Cconst_int) return tagged_const(e->n);
  return op2(OT::Caddi, op2(OT::Clsl, e, Cconst_int(1)), Cconst_int(1));
}

// Gives the same word as tag_integer, because bit 0 is clear after the shift, but keeps
// untag_integer from cancelling the shift. This matters for full 32-bit integers: 0x40000000 tags
// to 0x80000001 and must untag to 0xC0000000, the value cut to 31 bits, not to the original.
expr tag_integer_or(expr e) {
  if (e->tag == expr_tag::Cconst_int) return tagged_const(e->n);
  return op2(OT::Cor, op2(OT::Clsl, e, Cconst_int(1)), Cconst_int(1));
}

expr untag_integer(expr e) {
  // The shift is arithmetic, so negative integers come back right: -3 gives -2.
  if (e->tag == expr_tag::Cconst_int) return Cconst_int(e->n >> 1);
  if (is_tagged(e)) return e->args[0]->args[0];
  // The bit set by the Cor is the one shifted out, so the Cor can go.
  if (is_op(e, OT::Cor, 2) && is_const(e->args[1], 1)) {
    expr c = e->args[0];
    // Merges two shifts: (x asr 3 | 1) asr 1 becomes x asr 4. The count must be below 31 so that
    // the sum stays a valid shift count, and above 0 for the logical shift: only then is the top
    // bit clear, so that a further logical shift equals the arithmetic one.
    if ((is_op(c, OT::Casr, 2) || is_op(c, OT::Clsr, 2)) && c->args[1]->tag == expr_tag::Cconst_int &&
        c->args[1]->n > 0 && c->args[1]->n < 31)
      return op2(c->op.tag, c->args[0], Cconst_int(c->args[1]->n + 1));
    return op2(OT::Casr, c, Cconst_int(1));
  }
  return op2(OT::Casr, e, Cconst_int(1));
}

// Gives a word that agrees with e on every bit but bit 0, which may be set or clear. Only a caller
// that forces bit 0 afterwards can use it, as Pxorint does.
expr drop_tag_bit(expr e) {
  if (is_tagged(e)) return e->args[0];
  if (is_op(e, OT::Cor, 2) && is_const(e->args[1], 1)) return e->args[0];
  return e;
}

// Turns a source boolean, false being the word 1 and true the word 3, into a machine condition
// that holds when nonzero. A comparison that was just tagged gives back its raw 0 or 1, so no
// second comparison is made; otherwise the word is compared with 1.
expr bool_condition(expr e) {
  if (is_tagged(e)) return e->args[0]->args[0];
  if (is_op(e, OT::Clsl, 2) && is_const(e->args[1], 1)) return e->args[0];
  return Cop(Ccmpi(comparison::Cne), {e, Cconst_int(1)});
}

// A box is a Calloc of exactly two operands, the header and the double. unbox_float depends on
// that count.
expr box_float(expr e) { return Cop(op(OT::Calloc), {float_header_const(), e}); }

// Takes the double straight out of a box that is being built, so the allocation disappears. The
// expression must be known to yield a boxed float, because the match looks only at the number of
// operands and not at the header.
expr unbox_float(expr e) {
  if (is_op(e, OT::Calloc, 2)) return e->args[1];
  return Cop(Cload(memory_chunk::Double_u), {e});
}

// A complex number is laid out as an array of two floats, with the real part first and the
// imaginary part 8 bytes further on.
static expr box_complex(expr re, expr im) {
  return Cop(op(OT::Calloc), {Cconst_natint(float_array_header_word(2)), re, im});
}
static expr complex_real_part(expr e) { return Cop(Cload(memory_chunk::Double_u), {e}); }
static expr complex_imag_part(expr e) {
  return Cop(Cload(memory_chunk::Double_u), {op2(OT::Cadda, e, Cconst_int(8))});
}

// ---------------------------------------------------------------------------
// Arithmetic and binding.

static bool passes_unbound(expr e, bool vars) {
  // Tells whether an expression may be written several times in the result without being bound.
  // Constants qualify because copying them costs nothing and cannot change their value; a float
  // constant is left out and gets bound.
  switch (e->tag) {
    case expr_tag::Cconst_int: case expr_tag::Cconst_natint: case expr_tag::Cconst_symbol:
    case expr_tag::Cconst_pointer: case expr_tag::Cconst_natpointer:
      return true;
    // A variable may be copied only when the caller accepts that each copy reads the variable's
    // value at that point, hence the flag.
    case expr_tag::Cvar: return vars;
    default: return false;
  }
}

// Lets body mention e as often as it likes while e is computed once, before the code that body
// returns. The nesting of such calls thus fixes the order of evaluation in the generated code: the
// outermost binding runs first.
expr let_bind(const std::string& name, expr e, const std::function<expr(expr)>& body) {
  if (passes_unbound(e, true)) return body(e);
  Ident::t* id = Ident::create_fresh(name);
  return Clet(id, e, body(Cvar(id)));
}

// Binds a variable too, which takes a copy of its present value. transl_for needs this for its
// limit: a later assignment to the variable must not move the end of a running loop.
expr let_bind_nonvar(const std::string& name, expr e, const std::function<expr(expr)>& body) {
  if (passes_unbound(e, false)) return body(e);
  Ident::t* id = Ident::create_fresh(name);
  return Clet(id, e, body(Cvar(id)));
}

// Adding 0 leaves no trace, and the constant always goes on the right, which is where
// is_plus_const looks for it. A constant e is not folded here; add_one and sub_one do that for
// their own case.
expr add_constant(expr e, int64_t k) {
  if (k == 0) return e;
  return op2(OT::Caddi, e, int_const(k));
}

static constexpr int32_t max_int = Marshal_max, min_int = Marshal_min;

// Folds into a constant that is already there, so x + -1 becomes plain x again. The bounds keep
// the new constant within what Cconst_int may hold; at the maximum an ordinary addition is built
// instead.
expr add_one(expr e) {
  if (e->tag == expr_tag::Cconst_int && e->n < max_int) return Cconst_int(e->n + 1);
  if (is_plus_const(e) && e->args[1]->n < max_int) return add_constant(e->args[0], e->args[1]->n + 1);
  return add_constant(e, 1);
}

expr sub_one(expr e) {
  if (e->tag == expr_tag::Cconst_int && e->n > min_int) return Cconst_int(e->n - 1);
  if (is_plus_const(e) && e->args[1]->n > min_int) return add_constant(e->args[0], e->args[1]->n - 1);
  return add_constant(e, -1);
}

// Moves constants outwards so that several additions end up with one: (a+3) + (b+4) becomes (a+b)
// + 7. If the two constants would overflow when added, the next rule moves out only the first and
// leaves the second inside.
expr add_exprs(expr a, expr b) {
  if (is_plus_const(a) && is_plus_const(b) && Misc::no_overflow_add(a->args[1]->n, b->args[1]->n))
    return add_constant(op2(OT::Caddi, a->args[0], b->args[0]), (int64_t)a->args[1]->n + b->args[1]->n);
  if (is_plus_const(a)) return add_constant(op2(OT::Caddi, a->args[0], b), a->args[1]->n);
  if (is_plus_const(b)) return add_constant(op2(OT::Caddi, a, b->args[0]), b->args[1]->n);
  // A constant on the left is moved to the right, so that later calls recognise the form x + k.
  if (a->tag == expr_tag::Cconst_int) return op2(OT::Caddi, b, a);
  return op2(OT::Caddi, a, b);
}

// Subtraction with the same outward movement of constants: (a+3) - b becomes (a-b) + 3. For the
// source term a - 2 the operand is the word 5, giving a + -5, which the add_one in Psubint turns
// into a + -4.
expr subtract_exprs(expr a, expr b) {
  if (is_plus_const(a) && is_plus_const(b) && Misc::no_overflow_sub(a->args[1]->n, b->args[1]->n))
    return add_constant(op2(OT::Csubi, a->args[0], b->args[0]), (int64_t)a->args[1]->n - b->args[1]->n);
  if (is_plus_const(a)) return add_constant(op2(OT::Csubi, a->args[0], b), a->args[1]->n);
  // Subtracting a constant becomes adding its opposite, so that further folding applies. The
  // smallest integer is left out because its opposite exceeds the range of Cconst_int.
  if (b->tag == expr_tag::Cconst_int && b->n != min_int) return add_constant(a, -(int64_t)b->n);
  if (is_plus_const(b) && b->args[1]->n != min_int)
    return add_constant(op2(OT::Csubi, a, b->args[0]), -(int64_t)b->args[1]->n);
  return op2(OT::Csubi, a, b);
}

// A factor 0 makes the whole product 0 and drops the other operand altogether, with any effect it
// has. Callers must therefore pass operands whose evaluation may be skipped in that case.
expr mul_exprs(expr a, expr b) {
  if (is_const(a, 0)) return a;
  if (is_const(a, 1)) return b;
  if (is_const(b, 0)) return b;
  if (is_const(b, 1)) return a;
  return op2(OT::Cmuli, a, b);
}

expr shift_left_exprs(expr a, expr b) {
  if (is_op(a, OT::Clsl, 2) && a->args[1]->tag == expr_tag::Cconst_int && b->tag == expr_tag::Cconst_int) {
    int32_t k1 = a->args[1]->n, k2 = b->n;
    // (x << 2) << 3 becomes x << 5. A total of 32 or more is not merged, since a single shift by
    // that count would not be guaranteed to give 0 as the two separate shifts do.
    if (k1 > 0 && k2 > 0 && (int64_t)k1 + k2 < 32) return op2(OT::Clsl, a->args[0], Cconst_int(k1 + k2));
  }
  return op2(OT::Clsl, a, b);
}

static expr shift_left_by(expr e, int k) { return op2(OT::Clsl, e, Cconst_int(k)); }

static bool is_nonzero_const(expr e) {
  return (e->tag == expr_tag::Cconst_int || e->tag == expr_tag::Cconst_natint) && e->n != 0;
}

// Works on machine integers, already untagged or unboxed. The divisor itself is the condition, so
// zero leads to the raise and any other value to the division. It is bound first because the test
// and the division both read it.
expr checked_div_mod(OT o, expr a, expr b, const Debuginfo::t& dbg) {
  // The test is left out under the fast flag, or when the divisor is a constant other than zero.
  if (!Clflags::fast && !is_nonzero_const(b))
    return let_bind("divisor", b, [&](expr d) {
      return Cifthenelse(d, op2(o, a, d), Cop(Craise(dbg), {Cconst_symbol("dovo_bucket_Division_by_zero")}));
    });
  return op2(o, a, b);
}

// ---------------------------------------------------------------------------
// Memory access.

expr field_addr(expr b, int64_t n) {
  if (n == 0) return b;
  // N counts words of 4 bytes, so field 3 lies 12 bytes further on. Cadda, not Caddi, is used
  // because the result is an address.
  return op2(OT::Cadda, b, int_const(4 * n));
}
static expr load_field(expr b, int64_t n) { return Cop(Cload(memory_chunk::Word), {field_addr(b, n)}); }
static expr store_field(expr b, int64_t n, expr v) {
  return Cop(Cstore(memory_chunk::Word), {field_addr(b, n), v});
}
// A block pointer points at the first field, and the header is the word just before it.
static expr load_header(expr b) { return Cop(Cload(memory_chunk::Word), {op2(OT::Cadda, b, Cconst_int(-4))}); }
// Reads one byte at the header's address, which is the low byte on a little-endian target and so
// the tag. This saves masking the whole word.
static expr load_tag(expr b) { return Cop(Cload(memory_chunk::Byte_unsigned), {op2(OT::Cadda, b, Cconst_int(-4))}); }
// Drops the ten low bits of the header, leaving the size in words.
static expr block_wosize(expr b) { return op2(OT::Clsr, load_header(b), Cconst_int(10)); }
static expr header_not_float_array(expr h) {
  return Cop(Ccmpi(comparison::Cne), {op2(OT::Cand, h, Cconst_int(255)), Cconst_int(float_array_tag)});
}
static expr block_not_float_array(expr b) {
  return Cop(Ccmpi(comparison::Cne), {load_tag(b), Cconst_int(float_array_tag)});
}
// Shifting by 9 instead of 10 leaves the length already doubled, with one leftover header bit in
// bit 0. Compared with a tagged index this is still exact: for 3 elements it is 6 or 7, which is
// above index 2 (the word 5) but not above index 3 (the word 7). Parraylength sets bit 0 to obtain
// the tagged length.
static expr word_array_length(expr h) { return op2(OT::Clsr, h, Cconst_int(9)); }
// A float takes two words, so the size in words is itself twice the number of floats, and the full
// shift by 10 gives the doubled length. It can be compared with a tagged index just like
// word_array_length.
static expr float_array_length(expr h) { return op2(OT::Clsr, h, Cconst_int(10)); }

expr element_address(int l, expr block, expr index) {
  // The index is a tagged integer and l is the base-2 logarithm of the element size, at least 1.
  // For a constant index the byte offset is computed now: the word 5 is index 2, and with l = 2
  // the offset is 8.
  if (index->tag == expr_tag::Cconst_int) {
    int64_t i = index->n >> 1;
    if (i == 0) return block;
    return op2(OT::Cadda, block, int_const(i << l));
  }
  // The raw integer under the tagging is at hand, so it is scaled directly.
  if (is_tagged(index)) return op2(OT::Cadda, block, shift_left_by(index->args[0]->args[0], l));
  // For an index word w the offset is (w - 1) << (l - 1), and a constant inside w can be worked
  // out now. Index i+1 arrives as x + 2; with l = 2 this gives (x << 1) + 2, and since x is 2i+1
  // the sum is 4i + 4, as wanted.
  if (is_plus_const(index))
    return op2(OT::Cadda, op2(OT::Cadda, block, shift_left_by(index->args[0], l - 1)),
               int_const(((int64_t)index->args[1]->n - 1) << (l - 1)));
  // General case without untagging: the word is shifted by one less, as it is already doubled, and
  // the share of the tag bit is taken off. With l = 2, (2i+1) * 2 - 2 = 4i.
  return op2(OT::Cadda, op2(OT::Cadda, block, shift_left_by(index, l - 1)), int_const(-((int64_t)1 << (l - 1))));
}

static expr load_word_element(expr b, expr i) { return Cop(Cload(memory_chunk::Word), {element_address(2, b, i)}); }
static expr load_float_element(expr b, expr i) {
  return Cop(Cload(memory_chunk::Double_u), {element_address(3, b, i)});
}
// A value that may be a pointer is stored by the runtime function dovo_modify, which receives the
// address of the element. store_word_element writes directly and is used for integer arrays, so
// the choice between the two must follow the array kind.
static expr store_pointer_element(expr b, expr i, expr v) {
  return Cop(Cextcall("dovo_modify", machtype_void, false, Debuginfo::none), {element_address(2, b, i), v});
}
static expr store_word_element(expr b, expr i, expr v) {
  return Cop(Cstore(memory_chunk::Word), {element_address(2, b, i), v});
}
static expr store_float_element(expr b, expr i, expr v) {
  return Cop(Cstore(memory_chunk::Double_u), {element_address(3, b, i), v});
}

// The last byte of the block tells how many bytes to take off the largest length. With one word
// tmp is 3, and a last byte of 0 gives length 3; a text of 4 bytes has two words, so tmp is 7 and
// the last byte 3 gives 4. The result is an untagged integer.
expr string_length(expr e) {
  return let_bind("str", e, [](expr s) {
    Ident::t* tmp = Ident::create_fresh("tmp");
    return Clet(tmp, op2(OT::Csubi, op2(OT::Clsl, block_wosize(s), Cconst_int(2)), Cconst_int(1)),
                op2(OT::Csubi, Cvar(tmp), Cop(Cload(memory_chunk::Byte_unsigned), {op2(OT::Cadda, s, Cvar(tmp))})));
  });
}

// ---------------------------------------------------------------------------
// Unit results, methods, allocation.

static expr with_unit_result(expr e) { return Csequence(e, Cconst_pointer(1)); }

// Rewrites an expression whose value is not wanted so that it yields the empty tuple instead of
// the unit value. The change is pushed into every place that produces the result (branches,
// handlers, ends of sequences), so no useless constant is loaded there, and effects are all kept.
expr drop_unit_result(expr e) {
  switch (e->tag) {
    case expr_tag::Cconst_pointer:
      if (e->n == 1) return Ctuple({});
      break;
    case expr_tag::Clet: return Clet(e->id, e->e1, drop_unit_result(e->e2));
    case expr_tag::Ctuple:
      if (e->args.empty()) return e;
      break;
    case expr_tag::Cop:
      // For a call only the declared result type changes: it is copied with a void result, since
      // the node itself is shared and immutable.
      if (e->op.tag == OT::Capply || e->op.tag == OT::Cextcall) {
        operation o = e->op;
        o.ty = machtype_void;
        return Cop(std::move(o), e->args);
      }
      break;
    case expr_tag::Csequence:
      // Undoes with_unit_result: the first part of such a sequence yields no value already, so it
      // can stand alone.
      if (e->e2->tag == expr_tag::Cconst_pointer && e->e2->n == 1) return e->e1;
      return Csequence(e->e1, drop_unit_result(e->e2));
    case expr_tag::Cifthenelse: return Cifthenelse(e->e1, drop_unit_result(e->e2), drop_unit_result(e->e3));
    case expr_tag::Cswitch: {
      std::vector<expr> cases;
      for (expr c : e->args) cases.push_back(drop_unit_result(c));
      return Cswitch(e->e1, e->index, std::move(cases));
    }
    case expr_tag::Ccatch: return Ccatch(e->n, e->ids, drop_unit_result(e->e1), drop_unit_result(e->e2));
    // An exit never delivers a value here, so there is nothing to drop.
    case expr_tag::Cexit: return e;
    case expr_tag::Ctrywith: return Ctrywith(drop_unit_result(e->e1), e->id, drop_unit_result(e->e2));
    default: break;
  }
  // Whatever is left, for example a load or a loop, is run in full and followed by the empty
  // tuple.
  return Csequence(e, Ctuple({}));
}

// Looks the method up at run time from the object and the tag. The tag is bound first, so it is
// computed before the call's other operand.
static expr method_by_tag(expr obj, expr tag) {
  return let_bind("tag", tag, [&](expr t) {
    return Cop(Cextcall("dovo_get_public_method", machtype_addr, false, Debuginfo::none), {obj, t});
  });
}

// The object's first field holds its table of methods, and lab is a tagged index into that table,
// so the lookup is two loads without a call.
static expr method_by_label(expr obj, expr lab) {
  return let_bind("lab", lab, [&](expr l) { return load_word_element(Cop(Cload(memory_chunk::Word), {obj}), l); });
}

// Leaves both the lookup and the call to dovo_sendN, N being the number of real arguments. It
// receives the address of the cache slot, found from the tagged position pos, not the slot's
// content. The arity is reported to Compilenv along with each use of such a symbol.
static expr send_cached(expr obj, expr tag, expr cache, expr pos, std::vector<expr> args, const Debuginfo::t& dbg) {
  const int n = (int)args.size();
  expr slot = element_address(2, cache, pos);
  Compilenv::note_send_arity(n);
  std::vector<expr> ops{Cconst_symbol("dovo_send" + std::to_string(n)), obj, tag, slot};
  ops.insert(ops.end(), args.begin(), args.end());
  return Cop(Capply(machtype_addr, dbg), std::move(ops));
}

// Size is in words and can differ from the number of fields: a block of floats has two words for
// each field. The callback set is used only for large blocks, and must take its index as a tagged
// integer.
expr alloc_block(const std::function<expr(expr, expr, expr)>& set, int tag, int64_t size, std::vector<expr> fields) {
  // Up to 256 words the block is allocated inline, and Calloc stores the header and the fields
  // together.
  if (size <= 256) {
    fields.insert(fields.begin(), header_const(tag, size));
    return Cop(op(OT::Calloc), std::move(fields));
  }
  Ident::t* id = Ident::create_fresh("alloc");
  expr body = Cvar(id);
  // The stores are chained from the last field back, so that in the finished sequence field 0 is
  // written first. The index handed to set is the tagged one: field 3 is passed as 7.
  for (size_t i = fields.size(); i-- > 0;) body = Csequence(set(Cvar(id), int_const(2 * (int64_t)i + 1), fields[i]), body);
  // The runtime function takes a plain size and a plain tag, not tagged integers. The fields are
  // computed after this call, each just before its own store, whereas the inline form computes
  // them before allocating.
  return Clet(id,
              Cop(Cextcall("dovo_alloc", machtype_addr, true, Debuginfo::none),
                  {int_const(size), Cconst_int(tag)}),
              body);
}

// The count is read before the call because args is moved from in the same argument list.
static expr alloc_value_block(int tag, std::vector<expr> args) {
  int64_t n = (int64_t)args.size();
  return alloc_block(store_pointer_element, tag, n, std::move(args));
}
// Eight bytes for each float over four for each word gives the size the header needs: 3 floats are
// 6 words.
static expr alloc_float_block(int tag, std::vector<expr> args) {
  int64_t n = (int64_t)args.size() * 8 / 4;
  return alloc_block(store_float_element, tag, n, std::move(args));
}

// ---------------------------------------------------------------------------
// Constants and generic functions.

expr transl_constant(Lambda::constant c) {
  // Integers, characters and constant pointers become immediate words. Any other constant is given
  // a fresh symbol and queued in cells, and the expression refers to it by that symbol. Nothing
  // looks for an equal constant queued earlier, so each call makes its own copy.
  switch (c->tag) {
    case const_tag::Const_base:
      if (c->base.tag == Tag::Const_int) return tagged_const(c->base.int_val);
      // The cast to unsigned char keeps codes from 128 up positive where char is signed: code 200
      // must give 401.
      if (c->base.tag == Tag::Const_char) return Cconst_int(2 * (unsigned char)c->base.char_val + 1);
      break;
    case const_tag::Const_pointer:
      if (c->n >= min_small_int && c->n <= max_small_int) return Cconst_pointer(2 * c->n + 1);
      return Cconst_natpointer((int32_t)(uint32_t)(2 * (int64_t)c->n + 1));
    default: break;
  }
  std::string s = new_const_symbol();
  cells.pending_constants.emplace_back(s, c);
  return Cconst_symbol(s);
}

// Each function takes a header word plus two words for arity 1 (code, arity) or three otherwise
// (currying code, arity, direct code). One is taken off since the first header is the block's own
// and not part of its size. Arities 1 and 2 give 3 + 4 - 1 = 6. Free variables are not counted, so
// callers add them.
int64_t closure_block_size(const std::vector<Clambda::ufunction>& funs) {
  int64_t n = 0;
  for (const Clambda::ufunction& f : funs) n += 1 + (f.arity == 1 ? 2 : 3);
  return n - 1;
}

// Besides building the name this reports the arity to Compilenv, so it should be called only for a
// symbol that the generated code really uses.
std::string apply_symbol(int n) {
  Compilenv::note_apply_arity(n);
  return "dovo_apply" + std::to_string(n);
}

// A negative arity marks a function that takes its arguments as one tuple: -2 gives dovo_tuplify2,
// while 2 gives dovo_curry2.
std::string curry_symbol(int n) {
  Compilenv::note_curry_arity(n);
  return n >= 0 ? "dovo_curry" + std::to_string(n) : "dovo_tuplify" + std::to_string(-n);
}

static comparison cmm_comparison(Lambda::comparison c) {
  switch (c) {
    case Lambda::comparison::Ceq: return comparison::Ceq;
    case Lambda::comparison::Cneq: return comparison::Cne;
    case Lambda::comparison::Clt: return comparison::Clt;
    case Lambda::comparison::Cgt: return comparison::Cgt;
    case Lambda::comparison::Cle: return comparison::Cle;
    case Lambda::comparison::Cge: return comparison::Cge;
  }
  return comparison::Ceq;
}

// ---------------------------------------------------------------------------
// Boxed integers.

static std::string boxed_int_ops_symbol(Lambda::boxed_integer bi) {
  switch (bi) {
    case Lambda::boxed_integer::Pnativeint: return "dovo_nativeint_ops";
    case Lambda::boxed_integer::Pint32: return "dovo_int32_ops";
    case Lambda::boxed_integer::Pint64: return "dovo_int64_ops";
  }
  return "";
}

static Lambda::constant boxed_int_constant(Lambda::boxed_integer bi, int32_t n) {
  switch (bi) {
    case Lambda::boxed_integer::Pnativeint: return Lambda::Const_base(Asttypes::constant::of_nativeint(n));
    case Lambda::boxed_integer::Pint32: return Lambda::Const_base(Asttypes::constant::of_int32(n));
    case Lambda::boxed_integer::Pint64: return Lambda::Const_base(Asttypes::constant::of_int64(n));
  }
  return nullptr;
}

// A constant becomes static data, so nothing is allocated when the program runs. Otherwise the box
// is a Calloc of three operands, a count that unbox_int relies on to recognise it.
static expr box_int(Lambda::boxed_integer bi, expr c) {
  if (c->tag == expr_tag::Cconst_int || c->tag == expr_tag::Cconst_natint)
    return transl_constant(boxed_int_constant(bi, c->n));
  return Cop(op(OT::Calloc), {boxed_int_header_const(), Cconst_symbol(boxed_int_ops_symbol(bi)), c});
}

// Cancels a box that is being built, by taking its third operand. In other cases the integer is
// loaded 4 bytes into the block, after the pointer to the operations. The expression must be known
// to yield a boxed integer.
static expr unbox_int(Lambda::boxed_integer bi, expr c) {
  if (is_op(c, OT::Calloc, 3)) return c->args[2];
  memory_chunk k = bi == Lambda::boxed_integer::Pint32 ? memory_chunk::Thirtytwo_signed : memory_chunk::Word;
  return Cop(Cload(k), {op2(OT::Cadda, c, Cconst_int(4))});
}

// ---------------------------------------------------------------------------
// Primitives that C-- cannot express inline.

static Lambda::prim c_call(const std::string& name) {
  // The native name is left empty, so that transl_prim calls the function by this very name, with
  // boxed arguments and a result that is used as it comes.
  return Lambda::Pccall(Primitive::description{name, 0, true, "", false});
}

static bool is_unknown_bigarray(Lambda::prim p) {
  return p->bkind == Lambda::bigarray_kind::Pbigarray_unknown ||
         p->blayout == Lambda::bigarray_layout::Pbigarray_unknown_layout;
}

// Replaces primitives that have no inline form by calls of C functions and returns the others
// unchanged. Both transl_prim and unboxed_kind_of go through it, so they agree on which results
// are boxes built inline. A new case added here therefore also stops a variable bound to that
// primitive from being kept unboxed.
Lambda::prim simplify_prim(Lambda::prim p) {
  using BI = Lambda::boxed_integer;
  // Operations on 64-bit integers are the main group, since machine words here have 32 bits.
  const bool i64 = p->bi == BI::Pint64;
  switch (p->tag) {
    case prim_tag::Pduprecord: return c_call("dovo_obj_dup");
    case prim_tag::Pbigarrayref:
      // The number p->n becomes part of the function's name: 2 gives dovo_ba_get_2.
      if (is_unknown_bigarray(p) || p->bkind == Lambda::bigarray_kind::Pbigarray_int64)
        return c_call("dovo_ba_get_" + std::to_string(p->n));
      return p;
    case prim_tag::Pbigarrayset:
      if (is_unknown_bigarray(p) || p->bkind == Lambda::bigarray_kind::Pbigarray_int64)
        return c_call("dovo_ba_set_" + std::to_string(p->n));
      return p;
    case prim_tag::Pbintofint: return i64 ? c_call("dovo_int64_of_int") : p;
    case prim_tag::Pintofbint: return i64 ? c_call("dovo_int64_to_int") : p;
    case prim_tag::Pcvtbint:
      // bi is the type converted from and bi2 the type converted to. Only conversions with Pint64
      // on exactly one side need a call.
      if (p->bi2 == BI::Pint64 && p->bi != BI::Pint64)
        return c_call(p->bi == BI::Pnativeint ? "dovo_int64_of_nativeint" : "dovo_int64_of_int32");
      if (p->bi == BI::Pint64 && p->bi2 != BI::Pint64)
        return c_call(p->bi2 == BI::Pnativeint ? "dovo_int64_to_nativeint" : "dovo_int64_to_int32");
      return p;
    case prim_tag::Pnegbint: return i64 ? c_call("dovo_int64_neg") : p;
    case prim_tag::Paddbint: return i64 ? c_call("dovo_int64_add") : p;
    case prim_tag::Psubbint: return i64 ? c_call("dovo_int64_sub") : p;
    case prim_tag::Pmulbint: return i64 ? c_call("dovo_int64_mul") : p;
    case prim_tag::Pdivbint: return i64 ? c_call("dovo_int64_div") : p;
    case prim_tag::Pmodbint: return i64 ? c_call("dovo_int64_mod") : p;
    case prim_tag::Pandbint: return i64 ? c_call("dovo_int64_and") : p;
    case prim_tag::Porbint: return i64 ? c_call("dovo_int64_or") : p;
    case prim_tag::Pxorbint: return i64 ? c_call("dovo_int64_xor") : p;
    case prim_tag::Plslbint: return i64 ? c_call("dovo_int64_shift_left") : p;
    case prim_tag::Plsrbint: return i64 ? c_call("dovo_int64_shift_right_unsigned") : p;
    case prim_tag::Pasrbint: return i64 ? c_call("dovo_int64_shift_right") : p;
    case prim_tag::Pbintcomp:
      if (!i64) return p;
      switch (p->cmp) {
        case Lambda::comparison::Ceq: return c_call("dovo_equal");
        case Lambda::comparison::Cneq: return c_call("dovo_notequal");
        case Lambda::comparison::Clt: return c_call("dovo_lessthan");
        case Lambda::comparison::Cgt: return c_call("dovo_greaterthan");
        case Lambda::comparison::Cle: return c_call("dovo_lessequal");
        case Lambda::comparison::Cge: return c_call("dovo_greaterequal");
      }
      return p;
    default: return p;
  }
}

// ---------------------------------------------------------------------------
// Unboxing.

enum class unboxed_number_kind { No_unboxing, Boxed_float, Boxed_integer };
// bi has a meaning only for Boxed_integer; the default merely fills the field in the other cases.
struct unboxed_kind {
  unboxed_number_kind k;
  Lambda::boxed_integer bi = Lambda::boxed_integer::Pnativeint;
};

// Decides whether the value bound by a Ulet can live in a variable as a bare number. The answer is
// yes only when the expression visibly yields a boxed number at its root; a box that comes out of
// a conditional or a variable is not seen.
static unboxed_kind unboxed_kind_of(uterm e) {
  using K = unboxed_number_kind;
  if (e->tag == utag::Uconst && e->cst->tag == const_tag::Const_base && e->cst->base.tag == Tag::Const_float)
    return {K::Boxed_float};
  if (e->tag != utag::Uprim) return {K::No_unboxing};
  // The simplified primitive is examined, because one that has become a C call returns a box that
  // this code did not build.
  Lambda::prim p = simplify_prim(e->p);
  switch (p->tag) {
    case prim_tag::Pccall: return {p->desc->prim_native_float ? K::Boxed_float : K::No_unboxing};
    case prim_tag::Pfloatfield: case prim_tag::Pfloatofint: case prim_tag::Pnegfloat: case prim_tag::Pabsfloat:
    case prim_tag::Paddfloat: case prim_tag::Psubfloat: case prim_tag::Pmulfloat: case prim_tag::Pdivfloat:
      return {K::Boxed_float};
    case prim_tag::Parrayrefu: case prim_tag::Parrayrefs:
      return {p->akind == Lambda::array_kind::Pfloatarray ? K::Boxed_float : K::No_unboxing};
    case prim_tag::Pbintofint: case prim_tag::Pnegbint: case prim_tag::Paddbint: case prim_tag::Psubbint:
    case prim_tag::Pmulbint: case prim_tag::Pdivbint: case prim_tag::Pmodbint: case prim_tag::Pandbint:
    case prim_tag::Porbint: case prim_tag::Pxorbint: case prim_tag::Plslbint: case prim_tag::Plsrbint:
    case prim_tag::Pasrbint:
      return {K::Boxed_integer, p->bi};
    // The result of a conversion has the target type, hence bi2 and not bi.
    case prim_tag::Pcvtbint: return {K::Boxed_integer, p->bi2};
    case prim_tag::Pbigarrayref:
      switch (p->bkind) {
        case Lambda::bigarray_kind::Pbigarray_float32: case Lambda::bigarray_kind::Pbigarray_float64:
          return {K::Boxed_float};
        case Lambda::bigarray_kind::Pbigarray_int32: return {K::Boxed_integer, Lambda::boxed_integer::Pint32};
        case Lambda::bigarray_kind::Pbigarray_int64: return {K::Boxed_integer, Lambda::boxed_integer::Pint64};
        case Lambda::bigarray_kind::Pbigarray_native_int:
          return {K::Boxed_integer, Lambda::boxed_integer::Pnativeint};
        default: return {K::No_unboxing};
      }
    default: return {K::No_unboxing};
  }
}

namespace {

// Rewrites the body of a let so that it uses the bare number in unboxed instead of loading from
// boxed, and records what it met. transl_unboxed_let reads the two flags after the walk to choose
// the form of the binding. Identifiers are compared by identity, so no care for inner variables of
// the same name is needed.
struct subst_boxed {
  const std::function<expr(expr)>& unbox;
  const Ident::t* boxed;
  Ident::t* unboxed;
  bool used_boxed = false;
  bool assigned = false;

  bool is_boxed(expr e) const { return e->tag == expr_tag::Cvar && Ident::equal(e->id, boxed); }

  std::vector<expr> list(const std::vector<expr>& l) {
    std::vector<expr> r;
    r.reserve(l.size());
    for (expr x : l) r.push_back(walk(x));
    return r;
  }

  expr walk(expr e) {
    switch (e->tag) {
      case expr_tag::Cvar:
        // Loads are dealt with in the Cop case, so an occurrence that gets here needs the box
        // itself, for instance as a call argument or a stored value.
        if (Ident::equal(e->id, boxed)) used_boxed = true;
        return e;
      case expr_tag::Clet: return Clet(e->id, walk(e->e1), walk(e->e2));
      case expr_tag::Cassign:
        if (Ident::equal(e->id, boxed)) {
          // The new value is unboxed before it is walked. For an accumulator, acc := box(load(acc)
          // + x) becomes an assignment of acc's bare variable plus x, with neither a load nor an
          // allocation.
          assigned = true;
          return Cassign(unboxed, walk(unbox(e->e1)));
        }
        return Cassign(e->id, walk(e->e1));
      case expr_tag::Ctuple: return Ctuple(list(e->args));
      case expr_tag::Cop:
        // A float is loaded from the box's own address and a boxed integer from 4 bytes further,
        // hence the two shapes. Neither the offset nor the chunk is compared, so any load from
        // this variable is taken for a read of the number.
        if (e->op.tag == OT::Cload && e->args.size() == 1) {
          expr a = e->args[0];
          if (is_boxed(a) || (is_op(a, OT::Cadda, 2) && is_boxed(a->args[0]))) return Cvar(unboxed);
        }
        return Cop(e->op, list(e->args));
      case expr_tag::Csequence: return Csequence(walk(e->e1), walk(e->e2));
      case expr_tag::Cifthenelse: return Cifthenelse(walk(e->e1), walk(e->e2), walk(e->e3));
      case expr_tag::Cswitch: return Cswitch(walk(e->e1), e->index, list(e->args));
      case expr_tag::Cloop: return Cloop(walk(e->e1));
      case expr_tag::Ccatch: return Ccatch(e->n, e->ids, walk(e->e1), walk(e->e2));
      case expr_tag::Cexit: return Cexit(e->n, list(e->args));
      case expr_tag::Ctrywith: return Ctrywith(walk(e->e1), e->id, walk(e->e2));
      default: return e;
    }
  }
};

}  // namespace

// A constant is used directly as a float, which avoids queueing a static box only to load from it.
expr transl_unbox_float(uterm e) {
  if (e->tag == utag::Uconst && e->cst->tag == const_tag::Const_base && e->cst->base.tag == Tag::Const_float)
    return Cconst_float(e->cst->base.str_val.str());
  return unbox_float(transl(e));
}

expr transl_unbox_int(Lambda::boxed_integer bi, uterm e) {
  if (e->tag == utag::Uconst && e->cst->tag == const_tag::Const_base) {
    if (e->cst->base.tag == Tag::Const_int32 || e->cst->base.tag == Tag::Const_nativeint)
      return Cconst_natint((int32_t)e->cst->base.int_val);
  }
  // Covers the conversion of a literal integer to the same boxed type: the raw value is used,
  // without tagging, boxing and loading it back.
  if (e->tag == utag::Uprim && e->p->tag == prim_tag::Pbintofint && e->p->bi == bi && e->args.size() == 1 &&
      e->args[0]->tag == utag::Uconst && e->args[0]->cst->tag == const_tag::Const_base &&
      e->args[0]->cst->base.tag == Tag::Const_int)
    return Cconst_int((int32_t)e->args[0]->cst->base.int_val);
  return unbox_int(bi, transl(e));
}

// Binds a boxed number through a second, unboxed variable u. The body is translated in the
// ordinary way first and then rewritten by subst_boxed; as expressions are immutable, the first
// version b is still intact and can be chosen below.
static expr transl_unboxed_let(const std::function<expr(expr)>& box, const std::function<expr(expr)>& unbox,
                               const std::function<expr(uterm)>& transl_unboxed, Ident::t* id, uterm e,
                               uterm body) {
  Ident::t* u = Ident::create_fresh(Ident::get_name(id));
  expr b = transl(body);
  subst_boxed s{unbox, id, u};
  expr b1 = s.walk(b);
  // If the box is used as a whole and is also assigned, one box made at the start would go stale
  // after the first assignment. The plain boxed binding is used instead, with the body as it was
  // before the walk.
  if (s.used_boxed && s.assigned) return Clet(id, transl(e), b);
  // If the box is needed but never assigned, it is built once at the top while the loads still
  // read u. If it is not needed, no box is built at all.
  expr inner = s.used_boxed ? Clet(id, box(Cvar(u)), b1) : b1;
  return Clet(u, transl_unboxed(e), inner);
}

// ---------------------------------------------------------------------------
// Bigarrays.

static int bigarray_elt_size(Lambda::bigarray_kind k) {
  using K = Lambda::bigarray_kind;
  switch (k) {
    case K::Pbigarray_float32: return 4;
    case K::Pbigarray_float64: return 8;
    case K::Pbigarray_sint8: case K::Pbigarray_uint8: return 1;
    case K::Pbigarray_sint16: case K::Pbigarray_uint16: return 2;
    case K::Pbigarray_int32: return 4;
    case K::Pbigarray_int64: return 8;
    case K::Pbigarray_dovo_int: case K::Pbigarray_native_int: return 4;
    case K::Pbigarray_complex32: return 8;
    case K::Pbigarray_complex64: return 16;
    case K::Pbigarray_unknown: break;
  }
  // An unknown kind cannot get here by way of transl_prim, since simplify_prim has already turned
  // it into a C call.
  Misc::fatal_error("Cmmgen.bigarray_elt_size");
}

static memory_chunk bigarray_chunk(Lambda::bigarray_kind k) {
  using K = Lambda::bigarray_kind;
  switch (k) {
    // For complex kinds the chunk describes one part, not the whole element, whereas
    // bigarray_elt_size counts both parts.
    case K::Pbigarray_float32: case K::Pbigarray_complex32: return memory_chunk::Single;
    case K::Pbigarray_float64: case K::Pbigarray_complex64: return memory_chunk::Double;
    case K::Pbigarray_sint8: return memory_chunk::Byte_signed;
    case K::Pbigarray_uint8: return memory_chunk::Byte_unsigned;
    case K::Pbigarray_sint16: return memory_chunk::Sixteen_signed;
    case K::Pbigarray_uint16: return memory_chunk::Sixteen_unsigned;
    case K::Pbigarray_int32: return memory_chunk::Thirtytwo_signed;
    case K::Pbigarray_int64: case K::Pbigarray_dovo_int: case K::Pbigarray_native_int: return memory_chunk::Word;
    case K::Pbigarray_unknown: break;
  }
  Misc::fatal_error("Cmmgen.bigarray_chunk");
}

static bool is_complex(Lambda::bigarray_kind k) {
  return k == Lambda::bigarray_kind::Pbigarray_complex32 || k == Lambda::bigarray_kind::Pbigarray_complex64;
}

// Computes the element's number from its indices, with the dimension that varies fastest at l[0]:
// x0 + d0 * (x1 + d1 * ...). With d0 = 3, x0 = 2 and x1 = 1 this is 2 + 3 * 1 = 5. The dimensions
// are read from the fields of b starting at dim_ofs and moving by delta, and every index is
// checked against its own dimension. The result is untagged.
static expr bigarray_linear(expr b, int64_t dim_ofs, int delta, const std::vector<expr>& l, size_t i,
                            const Debuginfo::t& dbg) {
  if (i == l.size()) Misc::fatal_error("Assertion failed: asmcomp/cmmgen, line 512, column 10");
  // The slowest dimension is only checked against, never multiplied by.
  if (i + 1 == l.size())
    return let_bind("idx", untag_integer(l[i]), [&](expr x) {
      return Csequence(Cop(Ccheckbound(dbg), {Cop(Cload(memory_chunk::Word), {field_addr(b, dim_ofs)}), x}), x);
    });
  expr rem = bigarray_linear(b, dim_ofs + delta, delta, l, i + 1, dbg);
  return let_bind("idx", untag_integer(l[i]), [&](expr x) {
    // The dimension is used by both the check and the product, so it is loaded once. The checks of
    // the remaining indices sit inside rem and run after this one.
    return let_bind("bound", Cop(Cload(memory_chunk::Word), {field_addr(b, dim_ofs)}), [&](expr d) {
      return Csequence(Cop(Ccheckbound(dbg), {d, x}), add_exprs(mul_exprs(rem, d), x));
    });
  });
}

static expr bigarray_index(Lambda::bigarray_kind kind, Lambda::bigarray_layout layout, expr b,
                           const std::vector<expr>& indices, const Debuginfo::t& dbg) {
  expr linear;
  // In this layout the first index varies fastest and indices start at 1. Taking 2 from the tagged
  // word takes 1 from the integer: index 1 is the word 3 and becomes 1, which is 0.
  if (layout == Lambda::bigarray_layout::Pbigarray_fortran_layout) {
    std::vector<expr> l;
    for (expr a : indices) l.push_back(subtract_exprs(a, Cconst_int(2)));
    linear = bigarray_linear(b, 5, 1, l, 0, dbg);
  } else {
    // In the other layout the last index varies fastest, so the list is reversed and the
    // dimensions are read backwards. With two indices, the first one treated uses field 6 and the
    // next field 5.
    std::vector<expr> l(indices.rbegin(), indices.rend());
    linear = bigarray_linear(b, 4 + (int64_t)indices.size(), -1, l, 0, dbg);
  }
  int size = bigarray_elt_size(kind);
  expr offset = size == 1 ? linear : op2(OT::Clsl, linear, Cconst_int(Misc::log2(size)));
  // Field 1 of the bigarray holds the address of the data, and the element number has been scaled
  // to bytes by a shift, as the sizes are powers of two.
  return op2(OT::Cadda, Cop(Cload(memory_chunk::Word), {field_addr(b, 1)}), offset);
}

static expr bigarray_get(Lambda::bigarray_kind kind, Lambda::bigarray_layout layout, expr b,
                         const std::vector<expr>& indices, const Debuginfo::t& dbg) {
  memory_chunk chunk = bigarray_chunk(kind);
  // The address is bound because both halves are read from it. The second half is half an element
  // further: 4 bytes for complex32, 8 for complex64. This case returns a finished block, while the
  // others return a bare value that transl_prim still has to box or tag.
  if (is_complex(kind)) {
    int size = bigarray_elt_size(kind);
    return let_bind("addr", bigarray_index(kind, layout, b, indices, dbg), [&](expr a) {
      return box_complex(Cop(Cload(chunk), {a}), Cop(Cload(chunk), {op2(OT::Cadda, a, Cconst_int(size / 2))}));
    });
  }
  return Cop(Cload(chunk), {bigarray_index(kind, layout, b, indices, dbg)});
}

static expr bigarray_set(Lambda::bigarray_kind kind, Lambda::bigarray_layout layout, expr b,
                         const std::vector<expr>& indices, expr v, const Debuginfo::t& dbg) {
  memory_chunk chunk = bigarray_chunk(kind);
  if (is_complex(kind)) {
    int size = bigarray_elt_size(kind);
    // Here v is a block of two floats, read twice, so it is bound, and before the address is
    // computed. For the other kinds v is already the bare number.
    return let_bind("newval", v, [&](expr w) {
      return let_bind("addr", bigarray_index(kind, layout, b, indices, dbg), [&](expr a) {
        return Csequence(Cop(Cstore(chunk), {a, complex_real_part(w)}),
                         Cop(Cstore(chunk), {op2(OT::Cadda, a, Cconst_int(size / 2)), complex_imag_part(w)}));
      });
    });
  }
  return Cop(Cstore(chunk), {bigarray_index(kind, layout, b, indices, dbg), v});
}

}  // namespace Cmmgen

// ---------------------------------------------------------------------------
// Translation of expressions.

namespace Cmmgen {

namespace {

std::vector<expr> transl_list(const std::vector<uterm>& l) {
  std::vector<expr> r;
  r.reserve(l.size());
  for (uterm u : l) r.push_back(transl(u));
  return r;
}

std::vector<expr> transl_unbox_float_list(const std::vector<uterm>& l) {
  std::vector<expr> r;
  r.reserve(l.size());
  for (uterm u : l) r.push_back(transl_unbox_float(u));
  return r;
}

// If the body is nothing but the jump to this handler, the handler alone is the result. It suits
// handlers without parameters only.
expr make_catch(int n, expr body, expr handler) {
  if (body->tag == expr_tag::Cexit && body->n == n && body->args.empty()) return handler;
  return Ccatch(n, {}, body, handler);
}

// For builders that place their argument in several spots. A small handler (an integer or pointer
// constant, the empty tuple, an exit without arguments) is copied; a larger one is written once
// behind a fresh exit number, and mk receives the jump to it, so the code does not double at each
// level of nesting.
expr make_shared_exit(const std::function<expr(expr)>& mk, expr handler) {
  switch (handler->tag) {
    case expr_tag::Cconst_int: case expr_tag::Cconst_pointer: return mk(handler);
    case expr_tag::Ctuple:
      if (handler->args.empty()) return mk(handler);
      break;
    case expr_tag::Cexit:
      if (handler->args.empty()) return mk(handler);
      break;
    default: break;
  }
  int n = Lambda::next_exit_number();
  return make_catch(n, mk(Cexit(n, {})), handler);
}

// Compares the source value, not the tagged word: the constants false and true are recognised as 0
// and 1.
bool is_const_ptr(uterm u, int n) {
  return u->tag == utag::Uconst && u->cst->tag == const_tag::Const_pointer && u->cst->n == n;
}
bool is_prim(uterm u, prim_tag t, size_t nargs) {
  return u->tag == utag::Uprim && u->p->tag == t && u->args.size() == nargs;
}
bool is_exit0(expr e, int* n) {
  if (e->tag == expr_tag::Cexit && e->args.empty()) {
    *n = e->n;
    return true;
  }
  return false;
}

expr cond_of(uterm u) { return bool_condition(transl(u)); }

expr exit_if_true(uterm cond, int nfail, expr otherwise);

// Builds code that continues with otherwise when cond holds and jumps to nfail when it does not.
// Together with exit_if_true it turns nested conditions into jumps, without first computing a
// boolean value for them.
expr exit_if_false(uterm cond, expr otherwise, int nfail) {
  if (is_const_ptr(cond, 0)) return Cexit(nfail, {});
  if (is_const_ptr(cond, 1)) return otherwise;
  // For a && b the test of b, which leads to otherwise, is placed inside the success side of a.
  // Both tests jump to the same nfail.
  if (is_prim(cond, prim_tag::Psequand, 2)) {
    expr inner = exit_if_false(cond->args[1], otherwise, nfail);
    return exit_if_false(cond->args[0], inner, nfail);
  }
  // For a || b success can come from either test, so otherwise would be needed twice. It is put
  // behind an exit number, or reached by its own number if it is just an exit, and the roles are
  // swapped: jump there when true, and fall through to nfail.
  if (is_prim(cond, prim_tag::Psequor, 2)) {
    int n;
    if (is_exit0(otherwise, &n)) return exit_if_true(cond, n, Cexit(nfail, {}));
    int r = Lambda::next_exit_number();
    return make_catch(r, exit_if_true(cond, r, Cexit(nfail, {})), otherwise);
  }
  if (is_prim(cond, prim_tag::Pnot, 1)) return exit_if_true(cond->args[0], nfail, otherwise);
  // When the condition is itself a conditional, each of its branches is tested separately and both
  // share the continuation. The inner result is thus never built as a value only to be compared
  // again.
  if (cond->tag == utag::Uifthenelse)
    return make_shared_exit(
        [&](expr k) {
          expr b = exit_if_false(cond->e3, k, nfail);
          expr a = exit_if_false(cond->e2, k, nfail);
          return Cifthenelse(cond_of(cond->e1), a, b);
        },
        otherwise);
  return Cifthenelse(cond_of(cond), otherwise, Cexit(nfail, {}));
}

// The counterpart of exit_if_false: jumps to nfail when cond holds and continues with otherwise
// when it does not. Here a || b nests directly, and a && b is the case that needs a shared exit.
expr exit_if_true(uterm cond, int nfail, expr otherwise) {
  if (is_const_ptr(cond, 0)) return otherwise;
  if (is_const_ptr(cond, 1)) return Cexit(nfail, {});
  if (is_prim(cond, prim_tag::Psequor, 2)) {
    expr inner = exit_if_true(cond->args[1], nfail, otherwise);
    return exit_if_true(cond->args[0], nfail, inner);
  }
  if (is_prim(cond, prim_tag::Psequand, 2)) {
    int n;
    if (is_exit0(otherwise, &n)) return exit_if_false(cond, Cexit(nfail, {}), n);
    int r = Lambda::next_exit_number();
    return make_catch(r, exit_if_false(cond, Cexit(nfail, {}), r), otherwise);
  }
  if (is_prim(cond, prim_tag::Pnot, 1)) return exit_if_false(cond->args[0], otherwise, nfail);
  if (cond->tag == utag::Uifthenelse)
    return make_shared_exit(
        [&](expr k) {
          expr b = exit_if_true(cond->e3, nfail, k);
          expr a = exit_if_true(cond->e2, nfail, k);
          return Cifthenelse(cond_of(cond->e1), a, b);
        },
        otherwise);
  return Cifthenelse(cond_of(cond), Cexit(nfail, {}), otherwise);
}

// The switch compiler's view of C--.
struct switch_arg {
  using act = expr;
  using primitive = operation;
  primitive cmp_eq = Ccmpi(comparison::Ceq), cmp_ne = Ccmpi(comparison::Cne), cmp_le = Ccmpi(comparison::Cle),
            cmp_lt = Ccmpi(comparison::Clt), cmp_ge = Ccmpi(comparison::Cge), cmp_gt = Ccmpi(comparison::Cgt);
  template <class F>
  act let_bind(act v, F&& body) {
    return Cmmgen::let_bind("switcher", v, std::function<expr(expr)>(body));
  }
  act add_offset(act v, int n) { return add_constant(v, n); }
  act apply_primitive(const primitive& p, act a, act b) { return Cop(p, {a, b}); }
  // Both range tests put the bound first. A value equal to the bound counts as in range, and
  // test_in_range is the exact opposite of this one. They use the address comparison, unlike the
  // equality and order tests above.
  act test_out_of_range(act bound, act v) { return Cop(Ccmpa(comparison::Clt), {bound, v}); }
  act test_in_range(act bound, act v) { return Cop(Ccmpa(comparison::Cge), {bound, v}); }
  act branch(act c, act a, act b) { return Cifthenelse(c, a, b); }
  act jump_table(act v, const std::vector<int>& cases, const std::vector<act>& actions);
};

// Merges equal actions so that each is written once in the switch: actions A, B, A with cases 0,
// 1, 2 become the index 0, 1, 0 and two cases. same_expr decides what counts as equal.
expr make_cswitch(expr arg, const std::vector<int>& cases, const std::vector<expr>& actions) {
  auto store = Switch::make_store<expr>([](const expr& a, const expr& b) { return same_expr(a, b); });
  std::vector<int> index;
  index.reserve(cases.size());
  for (int c : cases) {
    if (c < 0 || (size_t)c >= actions.size()) Misc::fatal_error("Cmmgen.make_cswitch");
    index.push_back(store.act_store(actions[(size_t)c]));
  }
  return Cswitch(arg, std::move(index), store.act_get());
}

switch_arg::act switch_arg::jump_table(act v, const std::vector<int>& cases, const std::vector<act>& actions) {
  return make_cswitch(v, cases, actions);
}

switch_arg the_switch_arg;
// Built on first use and kept for later switches; it refers to the_switch_arg, which lives as long
// as the program.
Switch::Compiler<switch_arg>& switch_compiler() {
  static Switch::Compiler<switch_arg> c(the_switch_arg);
  return c;
}

expr transl_switch(expr arg, const std::vector<int>& index, const std::vector<uterm>& cases) {
  if (cases.empty()) Misc::fatal_error("Cmmgen.transl_switch");
  if (cases.size() == 1) return transl(cases[0]);
  // The selector is an untagged integer from 0 to n - 1, and index maps each of its values to a
  // case. The cases are translated once here, and the tests built below refer to the finished
  // actions by number.
  std::vector<expr> actions = transl_list(cases);
  const int n = (int)index.size();
  if (n == 0) Misc::fatal_error("Cmmgen.transl_switch");
  for (int a : index)
    if (a < 0 || (size_t)a >= cases.size()) Misc::fatal_error("Cmmgen.transl_switch");
  // Neighbouring values with the same case are gathered into one interval, scanning from the end.
  // The index 0, 0, 1, 1, 1 gives {2, 4, 1} and then {0, 1, 0}.
  Switch::cases runs;
  int high = n - 1, act = index[(size_t)n - 1];
  for (int i = n - 2; i >= 0; i--) {
    if (index[(size_t)i] != act) {
      runs.push_back({i + 1, high, act});
      high = i;
      act = index[(size_t)i];
    }
  }
  runs.push_back({0, high, act});
  // The scan found the intervals from the top down, and they are passed on in ascending order.
  std::reverse(runs.begin(), runs.end());
  return let_bind("switcher", arg, [&](expr a) {
    return switch_compiler().compile_switch({0, n - 1}, [](int i) { return Cconst_int(i); }, a, runs, actions);
  });
}

// The words a right-hand side of a recursive definition allocates, or -1.
int64_t rhs_size(uterm e) {
  // Follows the expression to the place that yields its value, through the bodies of lets and the
  // last part of sequences. The size must be exactly that of the block built there, because the
  // placeholder is allocated from it and filled in later by transl_letrec.
  for (;;) {
    switch (e->tag) {
      case utag::Uclosure: return closure_block_size(e->funs) + (int64_t)e->args.size();
      case utag::Ulet: e = e->e2; continue;
      case utag::Uletrec: e = e->e1; continue;
      case utag::Usequence: e = e->e2; continue;
      case utag::Uprim:
        if (e->p->tag == prim_tag::Pmakeblock) return (int64_t)e->args.size();
        // Only the array kinds with one word for each element are sized. Generic and float arrays
        // are treated as plain definitions.
        if (e->p->tag == prim_tag::Pmakearray &&
            (e->p->akind == Lambda::array_kind::Paddrarray || e->p->akind == Lambda::array_kind::Pintarray))
          return (int64_t)e->args.size();
        return -1;
      default: return -1;
    }
  }
}

// The result is assembled from the inside out, so the passes appear here in the opposite order to
// that in which they run. A definition that allocates a block of known size gets a placeholder,
// which the others may already refer to, and it is filled in once everything is bound. Within each
// pass the bindings run in source order.
expr transl_letrec(const std::vector<std::pair<Ident::t*, uterm>>& bindings, expr cont) {
  std::vector<int64_t> sizes;
  for (auto& b : bindings) sizes.push_back(rhs_size(b.second));
  // Pass 3, innermost: the fill-ins.
  expr body = cont;
  for (size_t i = bindings.size(); i-- > 0;)
    if (sizes[i] >= 0)
      body = Csequence(Cop(Cextcall("dovo_update_dummy", machtype_void, false, Debuginfo::none),
                           {Cvar(bindings[i].first), transl(bindings[i].second)}),
                       body);
  // Pass 2: the plain definitions.
  for (size_t i = bindings.size(); i-- > 0;)
    if (sizes[i] < 0) body = Clet(bindings[i].first, transl(bindings[i].second), body);
  // Pass 1, outermost: the placeholders.
  for (size_t i = bindings.size(); i-- > 0;) {
    // A definition without a known size starts as a dummy 0, and the second pass binds the same
    // identifier again with the real value. The size is passed as a tagged integer, so 2 words are
    // sent as 5.
    expr init = sizes[i] >= 0 ? Cop(Cextcall("dovo_alloc_dummy", machtype_addr, true, Debuginfo::none),
                                    {tagged_const(sizes[i])})
                              : Cconst_int(0);
    body = Clet(bindings[i].first, init, body);
  }
  return body;
}

// Builds one block shared by a group of functions and their free variables, for closures that must
// be allocated at run time. The bodies are not translated here but put in cells.function_queue
// under their labels.
expr transl_closure(const std::vector<Clambda::ufunction>& funs, const std::vector<uterm>& vars) {
  if (funs.empty()) Misc::fatal_error("Cmmgen.transl_closure");
  const int64_t size = closure_block_size(funs) + (int64_t)vars.size();
  for (const Clambda::ufunction& f : funs) cells.function_queue.push_back({f.label, f.params, f.body});
  // The free variables first, then the functions' words from the last to
  // the first (the arities of their currying functions are noted in that
  // order).
  std::vector<expr> vs = transl_list(vars);
  // The word at which each function's header stands, counted from the block's own header. Arities
  // 1 and 2 give positions 0 and 3.
  std::vector<int64_t> positions;
  int64_t pos = 0;
  for (const Clambda::ufunction& f : funs) {
    positions.push_back(pos);
    pos += f.arity == 1 ? 3 : 4;
  }
  std::vector<std::vector<expr>> words(funs.size());
  for (size_t i = funs.size(); i-- > 0;) {
    const Clambda::ufunction& f = funs[i];
    // Every function but the first gets an infix header with its distance from the start, so that
    // a pointer to it can be related to the enclosing block.
    expr header = i == 0 ? Cconst_natint(closure_header_word(size)) : Cconst_natint(infix_header_word(positions[i]));
    // The first word after the header is the code to call with one argument, which transl uses for
    // Ugeneric_apply. With arity 1 that is the function itself; otherwise it is the currying or
    // tuple code, and the function's own label follows the arity.
    if (f.arity == 1) words[i] = {header, Cconst_symbol(f.label), tagged_const(1)};
    else words[i] = {header, Cconst_symbol(curry_symbol(f.arity)), tagged_const(f.arity), Cconst_symbol(f.label)};
  }
  // The header of the first function is the block's own: Calloc writes it.
  std::vector<expr> fields;
  for (auto& w : words) fields.insert(fields.end(), w.begin(), w.end());
  fields.insert(fields.end(), vs.begin(), vs.end());
  // The offsets that closure conversion gave the functions and the free
  // variables (Pfield of the environment) rest on this layout.
  if ((int64_t)fields.size() != size + 1) Misc::fatal_error("Cmmgen.transl_closure");
  return Cop(op(OT::Calloc), std::move(fields));
}

expr transl_prim_1(Lambda::prim p, uterm arg, const Debuginfo::t& dbg);
expr transl_prim_2(Lambda::prim p, uterm a1, uterm a2, const Debuginfo::t& dbg);
expr transl_prim_3(Lambda::prim p, uterm a1, uterm a2, uterm a3, const Debuginfo::t& dbg);

// Handles the primitives whose number of arguments varies, then hands over by the number of
// arguments. The primitive is simplified first, so what was replaced by a C call takes the Pccall
// case.
expr transl_prim(uterm u) {
  Lambda::prim p = simplify_prim(u->p);
  const Debuginfo::t& dbg = u->dbg;
  const std::vector<uterm>& args = u->args;
  using K = Lambda::bigarray_kind;
  switch (p->tag) {
    case prim_tag::Pbigarrayset: {
      if (args.size() < 2) Misc::fatal_error("Assertion failed: utils/misc, Misc.split_last");
      uterm v = args.back();
      // The first argument is the bigarray and the last the new value; the indices are those
      // between.
      std::vector<uterm> idx(args.begin() + 1, args.end() - 1);
      expr v1;
      // The value is brought to the form in which the element is stored: unboxed, left as a block
      // for complex kinds, or untagged for the remaining integer kinds.
      switch (p->bkind) {
        case K::Pbigarray_int32: v1 = transl_unbox_int(Lambda::boxed_integer::Pint32, v); break;
        case K::Pbigarray_int64: v1 = transl_unbox_int(Lambda::boxed_integer::Pint64, v); break;
        case K::Pbigarray_native_int: v1 = transl_unbox_int(Lambda::boxed_integer::Pnativeint, v); break;
        case K::Pbigarray_float32: case K::Pbigarray_float64: v1 = transl_unbox_float(v); break;
        case K::Pbigarray_complex32: case K::Pbigarray_complex64: v1 = transl(v); break;
        default: v1 = untag_integer(transl(v)); break;
      }
      std::vector<expr> is = transl_list(idx);
      expr b = transl(args[0]);
      return with_unit_result(bigarray_set(p->bkind, p->blayout, b, is, v1, dbg));
    }
    case prim_tag::Pbigarrayref: {
      if (args.empty()) Misc::fatal_error("Cmmgen.transl:prim");
      std::vector<uterm> idx(args.begin() + 1, args.end());
      std::vector<expr> is = transl_list(idx);
      expr e = bigarray_get(p->bkind, p->blayout, transl(args[0]), is, dbg);
      switch (p->bkind) {
        case K::Pbigarray_float32: case K::Pbigarray_float64: return box_float(e);
        case K::Pbigarray_complex32: case K::Pbigarray_complex64: return e;
        case K::Pbigarray_int32: return box_int(Lambda::boxed_integer::Pint32, e);
        case K::Pbigarray_int64: return box_int(Lambda::boxed_integer::Pint64, e);
        case K::Pbigarray_native_int: return box_int(Lambda::boxed_integer::Pnativeint, e);
        // A full-word element may have more than 31 significant bits, so it takes the tagging that
        // untag_integer does not cancel. The 8-bit and 16-bit elements below fit easily and use
        // the form that can be cancelled.
        case K::Pbigarray_dovo_int: return tag_integer_or(e);
        default: return tag_integer(e);
      }
    }
    case prim_tag::Pgetglobal:
      if (args.empty()) return Cconst_symbol(Ident::get_name(p->ident));
      break;
    case prim_tag::Pmakeblock:
      // An empty block has nothing to store, so it becomes static data instead of an allocation.
      if (args.empty()) return transl_constant(Lambda::Const_block(p->n, {}));
      return alloc_value_block(p->n, transl_list(args));
    case prim_tag::Pccall: {
      const Primitive::description& d = *p->desc;
      // Such functions take and return bare floats, so the arguments are unboxed and the result is
      // boxed here. As the box is at the root, an enclosing float operation can cancel it.
      if (d.prim_native_float)
        return box_float(Cop(Cextcall(d.prim_native_name, machtype_float, false, dbg), transl_unbox_float_list(args)));
      const std::string& name = d.prim_native_name.empty() ? d.prim_name : d.prim_native_name;
      return Cop(Cextcall(name, machtype_addr, d.prim_alloc, dbg), transl_list(args));
    }
    case prim_tag::Pmakearray:
      if (args.empty()) return transl_constant(Lambda::Const_block(0, {}));
      switch (p->akind) {
        // The element type is not known at compile time: the elements are first put, boxed, in an
        // ordinary block, and dovo_make_array gets that block and returns the array.
        case Lambda::array_kind::Pgenarray:
          return Cop(Cextcall("dovo_make_array", machtype_addr, true, Debuginfo::none),
                     {alloc_value_block(0, transl_list(args))});
        case Lambda::array_kind::Paddrarray: case Lambda::array_kind::Pintarray:
          return alloc_value_block(0, transl_list(args));
        case Lambda::array_kind::Pfloatarray: return alloc_float_block(254, transl_unbox_float_list(args));
      }
      break;
    default: break;
  }
  switch (args.size()) {
    case 1: return transl_prim_1(p, args[0], dbg);
    case 2: return transl_prim_2(p, args[0], args[1], dbg);
    case 3: return transl_prim_3(p, args[0], args[1], args[2], dbg);
    default: Misc::fatal_error("Cmmgen.transl:prim");
  }
}

expr float_field_addr(expr a, int n) { return n == 0 ? a : op2(OT::Cadda, a, int_const(8 * (int64_t)n)); }

expr transl_prim_1(Lambda::prim p, uterm arg, const Debuginfo::t& dbg) {
  switch (p->tag) {
    case prim_tag::Pidentity: return transl(arg);
    // The argument is still evaluated for its effects; its value is dropped and unit takes its
    // place.
    case prim_tag::Pignore: return with_unit_result(drop_unit_result(transl(arg)));
    case prim_tag::Praise: return Cop(Craise(dbg), {transl(arg)});
    // False is the word 1 and true the word 3, so 4 minus one gives the other.
    case prim_tag::Pnot: return op2(OT::Csubi, Cconst_int(4), transl(arg));
    // 2 - (2n+1) = 2(-n) + 1, the tagged opposite, without untagging.
    case prim_tag::Pnegint: return op2(OT::Csubi, Cconst_int(2), transl(arg));
    case prim_tag::Pintoffloat: return tag_integer(Cop(op(OT::Cintoffloat), {transl_unbox_float(arg)}));
    case prim_tag::Pfloatofint: return box_float(Cop(op(OT::Cfloatofint), {untag_integer(transl(arg))}));
    case prim_tag::Pnegfloat: return box_float(Cop(op(OT::Cnegf), {transl_unbox_float(arg)}));
    case prim_tag::Pabsfloat: return box_float(Cop(op(OT::Cabsf), {transl_unbox_float(arg)}));
    case prim_tag::Pstringlength: return tag_integer(string_length(transl(arg)));
    // Integers have bit 0 set and block pointers have it clear, so that bit is the answer before
    // tagging.
    case prim_tag::Pisint: return tag_integer(op2(OT::Cand, transl(arg), Cconst_int(1)));
    case prim_tag::Pfield: return load_field(transl(arg), p->n);
    case prim_tag::Pfloatfield:
      return box_float(Cop(Cload(memory_chunk::Double_u), {float_field_addr(transl(arg), p->n)}));
    case prim_tag::Poffsetint:
      // Adding n to the integer adds 2n to its word, and the tag stays as it is. When n is too
      // large for that, the general addition with a constant operand is used.
      if (p->n >= min_small_int && p->n <= max_small_int) return add_constant(transl(arg), 2 * (int64_t)p->n);
      return transl_prim_2(Lambda::P(prim_tag::Paddint), arg, Clambda::Uconst(Lambda::Const_int(p->n)),
                           Debuginfo::none);
    case prim_tag::Poffsetref:
      // The reference is bound since it is both read and written. A plain store is enough because
      // an integer replaces an integer.
      return with_unit_result(let_bind("ref", transl(arg), [&](expr r) {
        return Cop(Cstore(memory_chunk::Word),
                   {r, add_constant(Cop(Cload(memory_chunk::Word), {r}), 2 * (int64_t)p->n)});
      }));
    case prim_tag::Parraylength: {
      expr a = transl(arg);
      switch (p->akind) {
        case Lambda::array_kind::Pgenarray:
          // Float arrays have two words for each element, so the kind must be tested at run time
          // before the length can be derived. The header is loaded once for both purposes, and the
          // Cor sets the tag bit on either result.
          return op2(OT::Cor, let_bind("header", load_header(a), [](expr h) {
                       return Cifthenelse(header_not_float_array(h), op2(OT::Clsr, h, Cconst_int(9)),
                                          op2(OT::Clsr, h, Cconst_int(10)));
                     }),
                     Cconst_int(1));
        case Lambda::array_kind::Paddrarray: case Lambda::array_kind::Pintarray:
          return op2(OT::Cor, word_array_length(load_header(a)), Cconst_int(1));
        case Lambda::array_kind::Pfloatarray: return op2(OT::Cor, float_array_length(load_header(a)), Cconst_int(1));
      }
      break;
    }
    case prim_tag::Pbintofint: return box_int(p->bi, untag_integer(transl(arg)));
    // A boxed integer has up to 32 significant bits and a source integer 31. The form with Cor
    // keeps a later untag_integer from bringing back the lost bit.
    case prim_tag::Pintofbint: return tag_integer_or(transl_unbox_int(p->bi, arg));
    case prim_tag::Pcvtbint: return box_int(p->bi2, transl_unbox_int(p->bi, arg));
    case prim_tag::Pnegbint: return box_int(p->bi, op2(OT::Csubi, Cconst_int(0), transl_unbox_int(p->bi, arg)));
    default: break;
  }
  Misc::fatal_error("Cmmgen.transl_prim_1");
}

expr transl_prim_2(Lambda::prim p, uterm a1, uterm a2, const Debuginfo::t& dbg) {
  using A = Lambda::array_kind;
  const Lambda::boxed_integer bi = p->bi;
  auto I = [&](uterm a) { return transl_unbox_int(bi, a); };
  // The float and boxed-integer forms read their operands unboxed; the
  // others translate the second operand, then the first.
  switch (p->tag) {
    // Boxing the result at the root lets an enclosing float operation take the bare value, so a
    // chain such as a +. b +. c allocates only for its final result.
    case prim_tag::Paddfloat: case prim_tag::Psubfloat: case prim_tag::Pmulfloat: case prim_tag::Pdivfloat: {
      OT o = p->tag == prim_tag::Paddfloat ? OT::Caddf
             : p->tag == prim_tag::Psubfloat ? OT::Csubf
             : p->tag == prim_tag::Pmulfloat ? OT::Cmulf
                                              : OT::Cdivf;
      expr y = transl_unbox_float(a2);
      expr x = transl_unbox_float(a1);
      return box_float(op2(o, x, y));
    }
    case prim_tag::Pfloatcomp: {
      expr y = transl_unbox_float(a2);
      expr x = transl_unbox_float(a1);
      return tag_integer(Cop(Ccmpf(cmm_comparison(p->cmp)), {x, y}));
    }
    case prim_tag::Psetfloatfield: {
      expr y = transl_unbox_float(a2);
      expr x = transl(a1);
      return with_unit_result(Cop(Cstore(memory_chunk::Double_u), {float_field_addr(x, p->n), y}));
    }
    case prim_tag::Paddbint: case prim_tag::Psubbint: case prim_tag::Pmulbint:
    case prim_tag::Pandbint: case prim_tag::Porbint: case prim_tag::Pxorbint: {
      OT o = p->tag == prim_tag::Paddbint ? OT::Caddi
             : p->tag == prim_tag::Psubbint ? OT::Csubi
             : p->tag == prim_tag::Pmulbint ? OT::Cmuli
             : p->tag == prim_tag::Pandbint ? OT::Cand
             : p->tag == prim_tag::Porbint  ? OT::Cor
                                            : OT::Cxor;
      expr y = I(a2);
      expr x = I(a1);
      return box_int(bi, op2(o, x, y));
    }
    case prim_tag::Pdivbint: case prim_tag::Pmodbint: {
      expr y = I(a2);
      expr x = I(a1);
      return box_int(bi, checked_div_mod(p->tag == prim_tag::Pdivbint ? OT::Cdivi : OT::Cmodi, x, y, dbg));
    }
    case prim_tag::Plslbint: case prim_tag::Pasrbint: case prim_tag::Plsrbint: {
      // The shift count is an ordinary tagged integer even though the shifted value is boxed, so
      // it is translated and untagged, not unboxed.
      expr y = transl(a2);
      expr x = I(a1);
      OT o = p->tag == prim_tag::Plslbint ? OT::Clsl : p->tag == prim_tag::Pasrbint ? OT::Casr : OT::Clsr;
      return box_int(bi, op2(o, x, untag_integer(y)));
    }
    case prim_tag::Pbintcomp: {
      expr y = I(a2);
      expr x = I(a1);
      return tag_integer(Cop(Ccmpi(cmm_comparison(p->cmp)), {x, y}));
    }
    default: break;
  }
  expr y = transl(a2);
  expr x = transl(a1);
  switch (p->tag) {
    // Used when the result is wanted as a value. The second operand sits in one branch, so it is
    // evaluated only if the first is true; otherwise the result is the word 1, false.
    case prim_tag::Psequand: return Cifthenelse(bool_condition(x), y, Cconst_int(1));
    case prim_tag::Psequor: return Cifthenelse(bool_condition(x), Cconst_int(3), y);
    // (2a+1) + (2b+1) has one tag too many, hence the -1. With b = 2 the sum a + 5 folds to a + 4.
    case prim_tag::Paddint: return sub_one(add_exprs(x, y));
    // The two tags cancel in the subtraction, and one must be put back.
    case prim_tag::Psubint: return add_one(subtract_exprs(x, y));
    // One factor stays doubled and the other is untagged, so the product is doubled exactly once.
    // For 3 * 4: (7 - 1) * 4 + 1 = 25, which is 12 tagged.
    case prim_tag::Pmulint: return add_one(op2(OT::Cmuli, sub_one(x), untag_integer(y)));
    case prim_tag::Pdivint: case prim_tag::Pmodint:
      return tag_integer(checked_div_mod(p->tag == prim_tag::Pdivint ? OT::Cdivi : OT::Cmodi, untag_integer(x),
                                         untag_integer(y), dbg));
    // Both operands have bit 0 set, so the results of and and or have it too, and no repair is
    // needed.
    case prim_tag::Pandint: return op2(OT::Cand, x, y);
    case prim_tag::Porint: return op2(OT::Cor, x, y);
    // The tag bits cancel in the exclusive or, so bit 0 is set again at the end; that is why the
    // operands may come without theirs.
    case prim_tag::Pxorint: return op2(OT::Cor, op2(OT::Cxor, drop_tag_bit(x), drop_tag_bit(y)), Cconst_int(1));
    // The tag is taken off first so that it is not shifted along. For 3 shifted by 2: 6 << 2 is
    // 24, plus 1 is 25, which is 12 tagged.
    case prim_tag::Plslint: return add_one(shift_left_exprs(sub_one(x), untag_integer(y)));
    // The whole word is shifted and a bit of the integer lands in bit 0, so it is overwritten with
    // the tag. In the arithmetic case below, 5 shifted by 1 is 11 >> 1 = 5, and setting bit 0
    // leaves 5, which is 2 tagged.
    case prim_tag::Plsrint: return op2(OT::Cor, op2(OT::Clsr, x, untag_integer(y)), Cconst_int(1));
    case prim_tag::Pasrint: return op2(OT::Cor, op2(OT::Casr, x, untag_integer(y)), Cconst_int(1));
    case prim_tag::Pstringrefu:
      return tag_integer(Cop(Cload(memory_chunk::Byte_unsigned), {add_exprs(x, untag_integer(y))}));
    case prim_tag::Pstringrefs:
      // The string and the index each serve the check and the load, so they are bound. The length
      // and the index are both untagged here, unlike in the array checks.
      return tag_integer(let_bind("str", x, [&](expr s) {
        return let_bind("index", untag_integer(y), [&](expr i) {
          return Csequence(Cop(Ccheckbound(dbg), {string_length(s), i}),
                           Cop(Cload(memory_chunk::Byte_unsigned), {add_exprs(s, i)}));
        });
      }));
    case prim_tag::Pisout: return tag_integer(Cop(Ccmpa(comparison::Clt), {x, y}));
    case prim_tag::Pbittest:
      // Bit i is in byte i >> 3 at place i & 7: bit 10 is bit 2 of byte 1.
      return let_bind("index", untag_integer(y), [&](expr i) {
        return tag_integer(op2(
            OT::Cand,
            op2(OT::Clsr, Cop(Cload(memory_chunk::Byte_unsigned), {add_exprs(x, op2(OT::Clsr, i, Cconst_int(3)))}),
                op2(OT::Cand, i, Cconst_int(7))),
            Cconst_int(1)));
      });
    // The flag p->ptr chooses between dovo_modify, for a value that may be a pointer, and a direct
    // store.
    case prim_tag::Psetfield:
      if (p->ptr)
        return with_unit_result(
            Cop(Cextcall("dovo_modify", machtype_void, false, Debuginfo::none), {field_addr(x, p->n), y}));
      return with_unit_result(store_field(x, p->n, y));
    // The words are compared as they are, since going from n to 2n+1 keeps order and equality.
    case prim_tag::Pintcomp: return tag_integer(Cop(Ccmpi(cmm_comparison(p->cmp)), {x, y}));
    case prim_tag::Parrayrefu:
      switch (p->akind) {
        case A::Pgenarray:
          // The kind of the array is tested at run time. The array and the index appear in both
          // branches, hence the bindings; a float element is boxed so that both branches yield an
          // ordinary value.
          return let_bind("arr", x, [&](expr r) {
            return let_bind("index", y, [&](expr i) {
              return Cifthenelse(block_not_float_array(r), load_word_element(r, i), box_float(load_float_element(r, i)));
            });
          });
        case A::Paddrarray: case A::Pintarray: return load_word_element(x, y);
        case A::Pfloatarray: return box_float(load_float_element(x, y));
      }
      break;
    case prim_tag::Parrayrefs:
      switch (p->akind) {
        case A::Pgenarray:
          return let_bind("index", y, [&](expr i) {
            return let_bind("arr", x, [&](expr r) {
              // One load of the header serves the test of the kind and the check of the bounds.
              // The check is repeated in each branch because the length is derived differently for
              // floats.
              return let_bind("header", load_header(r), [&](expr h) {
                return Cifthenelse(
                    header_not_float_array(h),
                    Csequence(Cop(Ccheckbound(dbg), {word_array_length(h), i}), load_word_element(r, i)),
                    Csequence(Cop(Ccheckbound(dbg), {float_array_length(h), i}), box_float(load_float_element(r, i))));
              });
            });
          });
        case A::Paddrarray: case A::Pintarray:
          return let_bind("index", y, [&](expr i) {
            return let_bind("arr", x, [&](expr r) {
              return Csequence(Cop(Ccheckbound(dbg), {word_array_length(load_header(r)), i}), load_word_element(r, i));
            });
          });
        case A::Pfloatarray:
          // The box is put around the whole expression and not just around the load, since
          // unbox_float recognises a box only at the root.
          return box_float(let_bind("index", y, [&](expr i) {
            return let_bind("arr", x, [&](expr r) {
              return Csequence(Cop(Ccheckbound(dbg), {float_array_length(load_header(r)), i}),
                               load_float_element(r, i));
            });
          }));
      }
      break;
    default: break;
  }
  Misc::fatal_error("Cmmgen.transl_prim_2");
}

expr transl_prim_3(Lambda::prim p, uterm a1, uterm a2, uterm a3, const Debuginfo::t& dbg) {
  using A = Lambda::array_kind;
  switch (p->tag) {
    case prim_tag::Pstringsetu: {
      expr v = transl(a3), i = transl(a2), s = transl(a1);
      return with_unit_result(
          Cop(Cstore(memory_chunk::Byte_unsigned), {add_exprs(s, untag_integer(i)), untag_integer(v)}));
    }
    case prim_tag::Pstringsets: {
      expr v = transl(a3), i0 = transl(a2), s0 = transl(a1);
      return with_unit_result(let_bind("str", s0, [&](expr s) {
        return let_bind("index", untag_integer(i0), [&](expr i) {
          return Csequence(Cop(Ccheckbound(dbg), {string_length(s), i}),
                           Cop(Cstore(memory_chunk::Byte_unsigned), {add_exprs(s, i), untag_integer(v)}));
        });
      }));
    }
    case prim_tag::Parraysetu: {
      if (p->akind == A::Pfloatarray) {
        expr v = transl_unbox_float(a3), i = transl(a2), r = transl(a1);
        return with_unit_result(store_float_element(r, i, v));
      }
      expr v0 = transl(a3), i0 = transl(a2), r0 = transl(a1);
      switch (p->akind) {
        case A::Pgenarray:
          // The new value is bound first, then the index, then the array, and all three are used
          // in both branches. For a float array the value arrives boxed and is unboxed just before
          // the store.
          return with_unit_result(let_bind("newval", v0, [&](expr v) {
            return let_bind("index", i0, [&](expr i) {
              return let_bind("arr", r0, [&](expr r) {
                return Cifthenelse(block_not_float_array(r), store_pointer_element(r, i, v),
                                   store_float_element(r, i, unbox_float(v)));
              });
            });
          }));
        case A::Paddrarray: return with_unit_result(store_pointer_element(r0, i0, v0));
        // Only integer arrays are left at this point, and they need no dovo_modify.
        default: return with_unit_result(store_word_element(r0, i0, v0));
      }
    }
    case prim_tag::Parraysets: {
      if (p->akind == A::Pgenarray) {
        expr v0 = transl(a3), i0 = transl(a2), r0 = transl(a1);
        return with_unit_result(let_bind("newval", v0, [&](expr v) {
          return let_bind("index", i0, [&](expr i) {
            return let_bind("arr", r0, [&](expr r) {
              return let_bind("header", load_header(r), [&](expr h) {
                return Cifthenelse(
                    header_not_float_array(h),
                    Csequence(Cop(Ccheckbound(dbg), {word_array_length(h), i}), store_pointer_element(r, i, v)),
                    Csequence(Cop(Ccheckbound(dbg), {float_array_length(h), i}),
                              store_float_element(r, i, unbox_float(v))));
              });
            });
          });
        }));
      }
      expr v = p->akind == A::Pfloatarray ? transl_unbox_float(a3) : transl(a3);
      expr i0 = transl(a2), r0 = transl(a1);
      return with_unit_result(let_bind("index", i0, [&](expr i) {
        return let_bind("arr", r0, [&](expr r) {
          if (p->akind == A::Pfloatarray)
            return Csequence(Cop(Ccheckbound(dbg), {float_array_length(load_header(r)), i}),
                             store_float_element(r, i, v));
          // Integer elements are written directly, while address arrays go through the runtime
          // function. In both cases the check against the tagged length comes before the store.
          expr store = p->akind == A::Paddrarray ? store_pointer_element(r, i, v) : store_word_element(r, i, v);
          return Csequence(Cop(Ccheckbound(dbg), {word_array_length(load_header(r)), i}), store);
        });
      }));
    }
    default: break;
  }
  Misc::fatal_error("Cmmgen.transl_prim_3");
}

expr call_met(expr o, const std::vector<uterm>& args, expr clos, const Debuginfo::t& dbg) {
  // A method without further arguments is a function of one argument, the object, so its code is
  // taken from the closure's first field and called directly.
  if (args.empty()) return Cop(Capply(machtype_addr, dbg), {load_field(clos, 0), o, clos});
  std::vector<expr> targs = transl_list(args);
  // The object counts as the first argument, hence the 1 added to the arity. The closure always
  // goes last.
  std::vector<expr> ops{Cconst_symbol(apply_symbol((int)args.size() + 1)), o};
  ops.insert(ops.end(), targs.begin(), targs.end());
  ops.push_back(clos);
  return Cop(Capply(machtype_addr, dbg), std::move(ops));
}

expr transl_send(uterm u) {
  // The object is needed to find the method and again as its argument, so it is bound around
  // everything else.
  return let_bind("obj", transl(u->e2), [&](expr o) -> expr {
    if (u->mkind == Lambda::meth_kind::Self)
      return let_bind("met", method_by_label(o, transl(u->e1)),
                      [&](expr m) { return call_met(o, u->args, m, u->dbg); });
    // For a cached send the first two arguments are the cache and the position in it; only the
    // rest are passed to the method.
    if (u->mkind == Lambda::meth_kind::Cached && u->args.size() >= 2) {
      std::vector<uterm> rest(u->args.begin() + 2, u->args.end());
      std::vector<expr> trest = transl_list(rest);
      expr pos = transl(u->args[1]);
      expr cache = transl(u->args[0]);
      return send_cached(o, transl(u->e1), cache, pos, std::move(trest), u->dbg);
    }
    return let_bind("met", method_by_tag(o, transl(u->e1)), [&](expr m) { return call_met(o, u->args, m, u->dbg); });
  });
}

expr transl_ifthenelse(uterm u) {
  uterm c = u->e1, a = u->e2, b = u->e3;
  for (;;) {
    // A negated condition is removed by exchanging the branches, repeatedly if need be.
    if (is_prim(c, prim_tag::Pnot, 1)) {
      c = c->args[0];
      std::swap(a, b);
      continue;
    }
    break;
  }
  // A branch that is merely a jump without arguments needs no code of its own: the tests jump
  // straight to its handler.
  if (b->tag == utag::Ustaticfail && b->args.empty()) return exit_if_false(c, transl(a), b->n);
  if (a->tag == utag::Ustaticfail && a->args.empty()) return exit_if_true(c, a->n, transl(b));
  // The else branch can be reached from the failure of either test, so it is written once, as the
  // handler of a fresh exit.
  if (c->tag == utag::Uprim && c->p->tag == prim_tag::Psequand) {
    int r = Lambda::next_exit_number();
    expr tb = transl(b);
    expr ta = transl(a);
    return make_catch(r, exit_if_false(c, ta, r), tb);
  }
  if (c->tag == utag::Uprim && c->p->tag == prim_tag::Psequor) {
    int r = Lambda::next_exit_number();
    expr tb = transl(b);
    expr ta = transl(a);
    return make_catch(r, exit_if_true(c, r, tb), ta);
  }
  // Both branches can be reached from either half of the inner conditional. The then branch is
  // shared as the handler of r, the else branch through make_shared_exit.
  if (c->tag == utag::Uifthenelse) {
    int r = Lambda::next_exit_number();
    expr tb = transl(b);
    expr ta = transl(a);
    expr body = make_shared_exit(
        [&](expr k) {
          expr e2 = exit_if_true(c->e3, r, k);
          expr e1 = exit_if_true(c->e2, r, k);
          return Cifthenelse(cond_of(c->e1), e1, e2);
        },
        tb);
    return make_catch(r, body, ta);
  }
  expr tb = transl(b);
  expr ta = transl(a);
  return Cifthenelse(cond_of(c), ta, tb);
}

// Loop variable and limit stay tagged throughout, so one step is 2. The start value is computed
// before the limit, since its binding is the outer one.
expr transl_for(uterm u) {
  const bool up = u->dir == Asttypes::direction_flag::Upto;
  const comparison tst = up ? comparison::Cgt : comparison::Clt;
  const OT inc = up ? OT::Caddi : OT::Csubi;
  int r = Lambda::next_exit_number();
  Ident::t* id = u->id;
  // Has the name of the loop variable but its own stamp, so the two do not clash.
  Ident::t* id_prev = Ident::with_fresh_stamp(id);
  expr rest = let_bind_nonvar("bound", transl(u->e2), [&](expr h) {
    expr body = drop_unit_result(transl(u->e3));
    // The first test skips the loop if the range is empty. After each round the value just used is
    // compared with the limit, not the next one: with a limit at the largest integer the next
    // value would wrap round and never pass it. From 1 to 2 the words are 3 and 5, and the loop
    // ends when the previous value is 5.
    return Ccatch(
        r, {},
        Cifthenelse(Cop(Ccmpi(tst), {Cvar(id), h}), Cexit(r, {}),
                    Cloop(Csequence(body, Clet(id_prev, Cvar(id),
                                               Csequence(Cassign(id, op2(inc, Cvar(id), Cconst_int(2))),
                                                         Cifthenelse(Cop(Ccmpi(comparison::Ceq), {Cvar(id_prev), h}),
                                                                     Cexit(r, {}), Ctuple({}))))))),
        Ctuple({}));
  });
  return with_unit_result(Clet(id, transl(u->e1), rest));
}

}  // namespace

expr transl(uterm u) {
  switch (u->tag) {
    case utag::Uvar: return Cvar(u->id);
    case utag::Uconst: return transl_constant(u->cst);
    case utag::Udirect_apply: {
      std::vector<expr> ops{Cconst_symbol(u->label)};
      std::vector<expr> args = transl_list(u->args);
      ops.insert(ops.end(), args.begin(), args.end());
      return Cop(Capply(machtype_addr, u->dbg), std::move(ops));
    }
    case utag::Ugeneric_apply:
      // With one argument the code in the closure's first field can be called directly, whatever
      // the arity. The closure is bound because it is read for its code and also passed last, as
      // the environment.
      if (u->args.size() == 1) {
        return let_bind("fun", transl(u->e1), [&](expr c) {
          return Cop(Capply(machtype_addr, u->dbg), {load_field(c, 0), transl(u->args[0]), c});
        });
      } else {
        // With several arguments the arity must be compared at run time, which is left to the
        // apply function for that number; it takes the closure after the arguments.
        std::vector<expr> args = transl_list(u->args);
        args.push_back(transl(u->e1));
        std::vector<expr> ops{Cconst_symbol(apply_symbol((int)u->args.size()))};
        ops.insert(ops.end(), args.begin(), args.end());
        return Cop(Capply(machtype_addr, u->dbg), std::move(ops));
      }
    case utag::Uclosure:
      // Without free variables the closure is the same each time, so it becomes static data under
      // a fresh symbol. Its functions are queued just as transl_closure does for allocated ones.
      if (u->args.empty()) {
        if (u->funs.empty()) Misc::fatal_error("Assertion failed: asmcomp/cmmgen, line 1661, column 10");
        std::string s = new_const_symbol();
        cells.pending_closures.emplace_back(s, u->funs);
        for (const Clambda::ufunction& f : u->funs) cells.function_queue.push_back({f.label, f.params, f.body});
        return Cconst_symbol(s);
      }
      return transl_closure(u->funs, u->args);
    // Moves the pointer by n words, as needed to go from one function to another inside a shared
    // closure block.
    case utag::Uoffset: return field_addr(transl(u->e1), u->n);
    case utag::Ulet: {
      unboxed_kind k = unboxed_kind_of(u->e1);
      switch (k.k) {
        case unboxed_number_kind::No_unboxing: {
          // The body is translated before the bound expression, which affects only the numbering
          // of fresh names; in the generated code the bound expression still runs first.
          expr body = transl(u->e2);
          return Clet(u->id, transl(u->e1), body);
        }
        case unboxed_number_kind::Boxed_float:
          return transl_unboxed_let(box_float, unbox_float, transl_unbox_float, u->id, u->e1, u->e2);
        case unboxed_number_kind::Boxed_integer: {
          Lambda::boxed_integer bi = k.bi;
          return transl_unboxed_let([bi](expr c) { return box_int(bi, c); }, [bi](expr c) { return unbox_int(bi, c); },
                                    [bi](uterm e) { return transl_unbox_int(bi, e); }, u->id, u->e1, u->e2);
        }
      }
      break;
    }
    case utag::Uletrec: return transl_letrec(u->bindings, transl(u->e1));
    case utag::Uprim: return transl_prim(u);
    case utag::Uswitch: {
      const Clambda::ulambda_switch& s = *u->sw;
      // With constant constructors only, the untagged value indexes a jump table directly, without
      // going through the switch compiler.
      if (s.us_actions_blocks.empty()) {
        std::vector<expr> acts = transl_list(s.us_actions_consts);
        expr e = untag_integer(transl(u->e1));
        for (int i : s.us_index_consts)
          if (i < 0 || (size_t)i >= acts.size()) Misc::fatal_error("Cmmgen.transl_switch");
        return Cswitch(e, s.us_index_consts, std::move(acts));
      }
      if (s.us_actions_consts.empty()) return transl_switch(load_tag(transl(u->e1)), s.us_index_blocks, s.us_actions_blocks);
      // A value that may be either is bound and its low bit tested: set means a constant, switched
      // on by its integer, and clear means a block, switched on by its tag. The tag may be loaded
      // only in the second case, since a constant is no address.
      return let_bind("switch", transl(u->e1), [&](expr v) {
        expr blocks = transl_switch(load_tag(v), s.us_index_blocks, s.us_actions_blocks);
        expr consts = transl_switch(untag_integer(v), s.us_index_consts, s.us_actions_consts);
        return Cifthenelse(op2(OT::Cand, v, Cconst_int(1)), consts, blocks);
      });
    }
    case utag::Ustaticfail: return Cexit(u->n, transl_list(u->args));
    case utag::Ucatch: {
      expr handler = transl(u->e2);
      expr body = transl(u->e1);
      if (u->ids.empty()) return make_catch(u->n, body, handler);
      return Ccatch(u->n, u->ids, body, handler);
    }
    case utag::Utrywith: {
      expr handler = transl(u->e2);
      expr body = transl(u->e1);
      return Ctrywith(body, u->id, handler);
    }
    case utag::Uifthenelse: return transl_ifthenelse(u);
    case utag::Usequence: {
      expr b = transl(u->e2);
      expr a = drop_unit_result(transl(u->e1));
      return Csequence(a, b);
    }
    case utag::Uwhile: {
      int r = Lambda::next_exit_number();
      expr body = drop_unit_result(transl(u->e2));
      // The condition is tested at the start of each round, and its failure jumps out of the
      // endless Cloop to the handler of r, which yields nothing.
      return with_unit_result(Ccatch(r, {}, Cloop(exit_if_false(u->e1, body, r)), Ctuple({})));
    }
    case utag::Ufor: return transl_for(u);
    case utag::Uassign: return with_unit_result(Cassign(u->id, transl(u->e1)));
    case utag::Usend: return transl_send(u);
  }
  Misc::fatal_error("Cmmgen.transl");
}

// Structural equality of C-- expressions, for the jump tables' action store.
bool same_expr(expr a, expr b) {
  // Shared nodes are equal at once, which cuts the comparison short for leaves such as small
  // constants.
  if (a == b) return true;
  if (a->tag != b->tag || a->n != b->n || a->s != b->s || a->args.size() != b->args.size() || a->index != b->index ||
      a->ids.size() != b->ids.size())
    return false;
  // Identifiers must be the same, including those that an expression binds itself. Two actions
  // that differ only in the fresh names of their bindings count as different, which costs a merge
  // but never joins unlike actions.
  if ((a->id || b->id) && !(a->id && b->id && Ident::equal(a->id, b->id))) return false;
  for (size_t i = 0; i < a->ids.size(); i++)
    if (!Ident::equal(a->ids[i], b->ids[i])) return false;
  if (a->tag == expr_tag::Cop) {
    const operation &x = a->op, &y = b->op;
    // Debugging information takes part through its printed form, so actions that would report
    // different places are kept apart.
    if (x.tag != y.tag || x.ty != y.ty || x.name != y.name || x.alloc != y.alloc || x.chunk != y.chunk ||
        x.cmp != y.cmp || Debuginfo::to_string(x.dbg) != Debuginfo::to_string(y.dbg))
      return false;
  }
  for (size_t i = 0; i < a->args.size(); i++)
    if (!same_expr(a->args[i], b->args[i])) return false;
  auto same_opt = [](expr x, expr y) { return x == y || (x && y && same_expr(x, y)); };
  return same_opt(a->e1, b->e1) && same_opt(a->e2, b->e2) && same_opt(a->e3, b->e3);
}

}  // namespace Cmmgen
