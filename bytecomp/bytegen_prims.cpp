// The instruction of each primitive whose arguments have been evaluated
// (last argument first, pushed between): an instruction of its own for the
// operations the machine has, else a call of the runtime primitive that
// implements it. The special forms (identity, ignore, raise, the sequential
// operators, not, array creation) are compiled by the generator itself and
// never reach this table.
#include <string>

#include "bytecomp/bytegen.h"
#include "utils/misc.h"

namespace Bytegen {

using namespace Instruct;
using Lambda::array_kind;
using Lambda::boxed_integer;
using Lambda::comparison;
using Lambda::prim_tag;

namespace {

// The prefix is joined to an operation's suffix to name the runtime function: Pint32 with "of_int"
// gives "dovo_int32_of_int".
const char* bint_prefix(boxed_integer b) {
  switch (b) {
    case boxed_integer::Pnativeint: return "dovo_nativeint_";
    case boxed_integer::Pint32: return "dovo_int32_";
    case boxed_integer::Pint64: return "dovo_int64_";
  }
  // Reached only by a value outside the enumeration, as each enumerator returns above.
  return "";
}

// The comparison's numeric value is the index, so the names must stay in the order in which
// Lambda::comparison declares its members: equal, not equal, less, greater, less or equal, greater
// or equal. A reordering there would silently select the wrong function.
const char* float_comparison(comparison c) {
  static const char* names[] = {"dovo_eq_float", "dovo_neq_float", "dovo_lt_float",
                                "dovo_gt_float", "dovo_le_float",  "dovo_ge_float"};
  return names[(int)c];
}

// Indexed like float_comparison and bound to the same order. These names carry no integer type, so
// Pbintcomp uses the same six functions for all three boxed widths.
const char* generic_comparison(comparison c) {
  static const char* names[] = {"dovo_equal",       "dovo_notequal",   "dovo_lessthan",
                                "dovo_greaterthan", "dovo_lessequal", "dovo_greaterequal"};
  return names[(int)c];
}

// Suffix of the boxed-integer operations Pnegbint .. Pasrbint.
const char* bint_operation(prim_tag t) {
  // The index is the distance from Pnegbint, so the twelve tags must be consecutive and in the
  // order of these names. Psubbint is 2 past Pnegbint and gives "sub"; Plsrbint gives
  // "shift_right_unsigned" and Pasrbint "shift_right".
  static const char* names[] = {"neg", "add", "sub", "mul", "div", "mod",
                                "and", "or",  "xor", "shift_left", "shift_right_unsigned", "shift_right"};
  return names[(int)t - (int)prim_tag::Pnegbint];
}

// The runtime names follow no single pattern (some read "to", some "of"), so each of the six
// ordered pairs is spelled out instead of being joined from bint_prefix. A conversion from a type
// to itself has no entry and ends in the fatal error.
instruction convert_bint(boxed_integer from, boxed_integer to) {
  using B = boxed_integer;
  if (from == B::Pnativeint && to == B::Pint32) return Kccall("dovo_nativeint_to_int32", 1);
  if (from == B::Pnativeint && to == B::Pint64) return Kccall("dovo_int64_of_nativeint", 1);
  if (from == B::Pint32 && to == B::Pnativeint) return Kccall("dovo_nativeint_of_int32", 1);
  if (from == B::Pint32 && to == B::Pint64) return Kccall("dovo_int64_of_int32", 1);
  if (from == B::Pint64 && to == B::Pnativeint) return Kccall("dovo_int64_to_nativeint", 1);
  if (from == B::Pint64 && to == B::Pint32) return Kccall("dovo_int64_to_int32", 1);
  Misc::fatal_error("Bytegen.comp_primitive");
}

// Picks by access and element kind. Reads take 2 arguments, the array and the index; writes take
// the new value as a third.
instruction array_access(prim_tag t, array_kind k) {
  bool gen = k == array_kind::Pgenarray, flt = k == array_kind::Pfloatarray;
  switch (t) {
    case prim_tag::Parrayrefu:
      if (gen) return Kccall("dovo_array_unsafe_get", 2);
      if (flt) return Kccall("dovo_array_unsafe_get_float", 2);
      // For kinds other than generic and float the unchecked read is a machine instruction; those
      // two kinds need a runtime call even without the check.
      return simple(tag::Kgetvectitem);
    case prim_tag::Parraysetu:
      if (gen) return Kccall("dovo_array_unsafe_set", 3);
      if (flt) return Kccall("dovo_array_unsafe_set_float", 3);
      return simple(tag::Ksetvectitem);
    case prim_tag::Parrayrefs:
      // The checked forms have no instruction for any kind. Kinds that are neither generic nor
      // float share the "addr" function.
      return Kccall(gen ? "dovo_array_get" : flt ? "dovo_array_get_float" : "dovo_array_get_addr", 2);
    default:
      // Stands for Parraysets, the one tag left among the four that comp_primitive sends here.
      return Kccall(gen ? "dovo_array_set" : flt ? "dovo_array_set_float" : "dovo_array_set_addr", 3);
  }
}

}  // namespace

// Emits nothing itself: it returns the one instruction for the caller to place. The arguments
// serve only for their count, which matters for Pmakeblock and most boxed-integer operations;
// elsewhere the arity is fixed or comes from the primitive.
instruction comp_primitive(Lambda::prim p, std::span<const Lambda::term> args) {
  int nargs = (int)args.size();
  switch (p->tag) {
    case prim_tag::Pgetglobal: return Kgetglobal(p->ident);
    case prim_tag::Psetglobal: return Ksetglobal(p->ident);
    // The block's size is the number of arguments; p->n comes from the primitive.
    case prim_tag::Pmakeblock: return Kmakeblock(nargs, p->n);
    case prim_tag::Pfield: return Kgetfield(p->n);
    case prim_tag::Psetfield: return Ksetfield(p->n);
    case prim_tag::Pfloatfield: return Kgetfloatfield(p->n);
    case prim_tag::Psetfloatfield: return Ksetfloatfield(p->n);
    case prim_tag::Pduprecord: return Kccall("dovo_obj_dup", 1);
    // The arity is the declared one, not nargs, so the two must agree for the call to take the
    // right number of stack slots.
    case prim_tag::Pccall: return Kccall(p->desc->prim_name, p->desc->prim_arity);
    case prim_tag::Pnegint: return simple(tag::Knegint);
    case prim_tag::Paddint: return simple(tag::Kaddint);
    case prim_tag::Psubint: return simple(tag::Ksubint);
    case prim_tag::Pmulint: return simple(tag::Kmulint);
    case prim_tag::Pdivint: return simple(tag::Kdivint);
    case prim_tag::Pmodint: return simple(tag::Kmodint);
    case prim_tag::Pandint: return simple(tag::Kandint);
    case prim_tag::Porint: return simple(tag::Korint);
    case prim_tag::Pxorint: return simple(tag::Kxorint);
    case prim_tag::Plslint: return simple(tag::Klslint);
    case prim_tag::Plsrint: return simple(tag::Klsrint);
    case prim_tag::Pasrint: return simple(tag::Kasrint);
    case prim_tag::Pintcomp: return Kintcomp(p->cmp);
    case prim_tag::Poffsetint: return Koffsetint(p->n);
    case prim_tag::Poffsetref: return Koffsetref(p->n);
    case prim_tag::Pintoffloat: return Kccall("dovo_int_of_float", 1);
    case prim_tag::Pfloatofint: return Kccall("dovo_float_of_int", 1);
    case prim_tag::Pnegfloat: return Kccall("dovo_neg_float", 1);
    case prim_tag::Pabsfloat: return Kccall("dovo_abs_float", 1);
    case prim_tag::Paddfloat: return Kccall("dovo_add_float", 2);
    case prim_tag::Psubfloat: return Kccall("dovo_sub_float", 2);
    case prim_tag::Pmulfloat: return Kccall("dovo_mul_float", 2);
    case prim_tag::Pdivfloat: return Kccall("dovo_div_float", 2);
    case prim_tag::Pfloatcomp: return Kccall(float_comparison(p->cmp), 2);
    case prim_tag::Pstringlength: return Kccall("dovo_ml_string_length", 1);
    // The unchecked string accesses have instructions; the checked ones below are runtime calls.
    case prim_tag::Pstringrefu: return simple(tag::Kgetstringchar);
    case prim_tag::Pstringsetu: return simple(tag::Ksetstringchar);
    case prim_tag::Pstringrefs: return Kccall("dovo_string_get", 2);
    case prim_tag::Pstringsets: return Kccall("dovo_string_set", 3);
    case prim_tag::Parraylength: return simple(tag::Kvectlength);
    case prim_tag::Parrayrefu:
    case prim_tag::Parraysetu:
    case prim_tag::Parrayrefs:
    case prim_tag::Parraysets: return array_access(p->tag, p->akind);
    case prim_tag::Pisint: return simple(tag::Kisint);
    case prim_tag::Pisout: return simple(tag::Kisout);
    case prim_tag::Pbittest: return Kccall("dovo_bitvect_test", 2);
    case prim_tag::Pbintofint: return Kccall(std::string(bint_prefix(p->bi)) + "of_int", nargs);
    case prim_tag::Pintofbint: return Kccall(std::string(bint_prefix(p->bi)) + "to_int", nargs);
    case prim_tag::Pcvtbint: return convert_bint(p->bi, p->bi2);
    case prim_tag::Pnegbint:
    case prim_tag::Paddbint:
    case prim_tag::Psubbint:
    case prim_tag::Pmulbint:
    case prim_tag::Pdivbint:
    case prim_tag::Pmodbint:
    case prim_tag::Pandbint:
    case prim_tag::Porbint:
    case prim_tag::Pxorbint:
    case prim_tag::Plslbint:
    case prim_tag::Plsrbint:
    case prim_tag::Pasrbint:
      // nargs covers both shapes: Pnegbint on Pint64 becomes "dovo_int64_neg" with 1 argument,
      // Paddbint "dovo_int64_add" with 2.
      return Kccall(std::string(bint_prefix(p->bi)) + bint_operation(p->tag), nargs);
    case prim_tag::Pbintcomp: return Kccall(generic_comparison(p->cmp), 2);
    // p->n is the number of indices and also ends the function's name. With 2 indices a read calls
    // "dovo_ba_get_2" with 3 arguments (array and indices), and a write calls "dovo_ba_set_2" with
    // 4, the last being the new value.
    case prim_tag::Pbigarrayref: return Kccall("dovo_ba_get_" + std::to_string(p->n), p->n + 1);
    case prim_tag::Pbigarrayset: return Kccall("dovo_ba_set_" + std::to_string(p->n), p->n + 2);
    // A special form or a new tag without a case stops compilation here rather than yielding a
    // wrong instruction.
    default: Misc::fatal_error("Bytegen.comp_primitive");
  }
}

}  // namespace Bytegen
