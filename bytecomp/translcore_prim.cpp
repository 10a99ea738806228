// The externals: the comparison table (each comparison in its generic,
// integer, float, string and boxed-integer forms), the table of the other
// "%" primitives, their specialisation by the types of the arguments, and
// the function term of an external used as a value.
#include <string_view>
#include <unordered_map>

#include "bytecomp/translcore.h"
#include "bytecomp/typeopt.h"
#include "typing/types/predef.h"

namespace Translcore {

using namespace Lambda;
namespace TT = Typedtree;

namespace {

// Maps the name of an external to the primitive that implements it. Two tables, built on first use
// and kept for the life of the process, hold the known names; a name in neither becomes a C call.
// Entries whose best form depends on types are stored in their general form: transl_prim narrows
// them by the argument expressions it is given, whereas transl_external has none and wraps the
// general form in a function. The C calls made for comparisons are described as taking two
// arguments.
const Primitive::description* ccall_desc(std::string_view name, bool alloc) {
  return Arena::make<Primitive::description>(Primitive::description{std::string(name), 2, alloc, "", false});
}
prim ccall(std::string_view name, bool alloc) { return Pccall(*ccall_desc(name, alloc)); }

// One comparison in all its forms, from which specialize_comparison picks. The simplify flag lets
// integer comparison stand in when an operand is a constant constructor; the table sets it for
// %equal and %notequal, not for the orderings or %compare.
struct comparison_entry {
  prim gen, intcomp, floatcomp, stringcomp, nativeintcomp, int32comp, int64comp;
  bool simplify;
};

// The suffix "equal" gives the C calls dovo_equal and dovo_string_equal; the remaining forms are
// primitives and need no C name. Of the two calls, the generic one is declared as allocating.
comparison_entry comparison_of(comparison c, const char* suffix, bool simplify) {
  std::string s(suffix);
  return {ccall("dovo_" + s, true),
          Pintcomp(c),
          Pfloatcomp(c),
          ccall("dovo_string_" + s, false),
          Pbintcomp(boxed_integer::Pnativeint, c),
          Pbintcomp(boxed_integer::Pint32, c),
          Pbintcomp(boxed_integer::Pint64, c),
          simplify};
}

const std::unordered_map<std::string_view, comparison_entry>& comparison_table() {
  // Built once and never deleted, so the returned reference stays valid. The keys are views of
  // string literals, which live as long as the program.
  static const auto* table = [] {
    // The %compare entry is written out in full because all seven of its forms are C calls, where
    // comparison_of would supply primitives for five of them.
    auto* t = new std::unordered_map<std::string_view, comparison_entry>{
        {"%equal", comparison_of(comparison::Ceq, "equal", true)},
        {"%notequal", comparison_of(comparison::Cneq, "notequal", true)},
        {"%lessthan", comparison_of(comparison::Clt, "lessthan", false)},
        {"%greaterthan", comparison_of(comparison::Cgt, "greaterthan", false)},
        {"%lessequal", comparison_of(comparison::Cle, "lessequal", false)},
        {"%greaterequal", comparison_of(comparison::Cge, "greaterequal", false)},
        {"%compare",
         {ccall("dovo_compare", true), ccall("dovo_int_compare", false), ccall("dovo_float_compare", false),
          ccall("dovo_string_compare", false), ccall("dovo_nativeint_compare", false),
          ccall("dovo_int32_compare", false), ccall("dovo_int64_compare", false), false}},
    };
    return t;
  }();
  return *table;
}

// The twelve operations of one boxed integer kind, named by their prefix.
void add_bint_ops(std::unordered_map<std::string_view, prim>& t, const char* prefix, boxed_integer bi) {
  static const std::pair<const char*, prim_tag> ops[] = {
      {"neg", prim_tag::Pnegbint}, {"add", prim_tag::Paddbint}, {"sub", prim_tag::Psubbint},
      {"mul", prim_tag::Pmulbint}, {"div", prim_tag::Pdivbint}, {"mod", prim_tag::Pmodbint},
      {"and", prim_tag::Pandbint}, {"or", prim_tag::Porbint},   {"xor", prim_tag::Pxorbint},
      {"lsl", prim_tag::Plslbint}, {"lsr", prim_tag::Plsrbint}, {"asr", prim_tag::Pasrbint},
  };
  // The keys live as long as the table: kept in a process-wide list.
  static std::vector<std::string>* names = new std::vector<std::string>;
  // The table's keys are views into these strings, and a short string keeps its characters inside
  // the object, so the vector must not reallocate. Three kinds with 12 + 2 names each make 42
  // strings, within the 64 reserved; a fourth kind would make 56 and still fit, a fifth would make
  // 70 and leave dangling keys.
  names->reserve(64);
  auto key = [&](std::string s) -> std::string_view {
    names->push_back(std::move(s));
    return names->back();
  };
  // The prefix brings its own percent sign and underscore: "%int32_" and "add" give "%int32_add".
  for (const auto& [op, tag] : ops) t.emplace(key(std::string(prefix) + op), Pbint(tag, bi));
  t.emplace(key(std::string(prefix) + "of_int"), Pbint(prim_tag::Pbintofint, bi));
  t.emplace(key(std::string(prefix) + "to_int"), Pbint(prim_tag::Pintofbint, bi));
}

const std::unordered_map<std::string_view, prim>& primitive_table() {
  static const auto* table = [] {
    using P_ = prim_tag;
    // Entries that depend on argument types hold the general case: the array operations are
    // Pgenarray and %setfield0 carries true, until specialize_primitive narrows them. The
    // %obj_size, %obj_field and %obj_set_field names share the array primitives and are narrowed
    // in the same way.
    auto* t = new std::unordered_map<std::string_view, prim>{
        {"%identity", P(P_::Pidentity)},
        {"%ignore", P(P_::Pignore)},
        {"%field0", Pfield(0)},
        {"%field1", Pfield(1)},
        {"%setfield0", Psetfield(0, true)},
        {"%makeblock", Pmakeblock(0, Asttypes::mutable_flag::Immutable)},
        {"%makemutable", Pmakeblock(0, Asttypes::mutable_flag::Mutable)},
        {"%raise", P(P_::Praise)},
        {"%sequand", P(P_::Psequand)},
        {"%sequor", P(P_::Psequor)},
        {"%boolnot", P(P_::Pnot)},
        {"%negint", P(P_::Pnegint)},
        {"%succint", Poffsetint(1)},
        {"%predint", Poffsetint(-1)},
        {"%addint", P(P_::Paddint)},
        {"%subint", P(P_::Psubint)},
        {"%mulint", P(P_::Pmulint)},
        {"%divint", P(P_::Pdivint)},
        {"%modint", P(P_::Pmodint)},
        {"%andint", P(P_::Pandint)},
        {"%orint", P(P_::Porint)},
        {"%xorint", P(P_::Pxorint)},
        {"%lslint", P(P_::Plslint)},
        {"%lsrint", P(P_::Plsrint)},
        {"%asrint", P(P_::Pasrint)},
        {"%eq", Pintcomp(comparison::Ceq)},
        {"%noteq", Pintcomp(comparison::Cneq)},
        {"%ltint", Pintcomp(comparison::Clt)},
        {"%leint", Pintcomp(comparison::Cle)},
        {"%gtint", Pintcomp(comparison::Cgt)},
        {"%geint", Pintcomp(comparison::Cge)},
        {"%incr", Poffsetref(1)},
        {"%decr", Poffsetref(-1)},
        {"%intoffloat", P(P_::Pintoffloat)},
        {"%floatofint", P(P_::Pfloatofint)},
        {"%negfloat", P(P_::Pnegfloat)},
        {"%absfloat", P(P_::Pabsfloat)},
        {"%addfloat", P(P_::Paddfloat)},
        {"%subfloat", P(P_::Psubfloat)},
        {"%mulfloat", P(P_::Pmulfloat)},
        {"%divfloat", P(P_::Pdivfloat)},
        {"%eqfloat", Pfloatcomp(comparison::Ceq)},
        {"%noteqfloat", Pfloatcomp(comparison::Cneq)},
        {"%ltfloat", Pfloatcomp(comparison::Clt)},
        {"%lefloat", Pfloatcomp(comparison::Cle)},
        {"%gtfloat", Pfloatcomp(comparison::Cgt)},
        {"%gefloat", Pfloatcomp(comparison::Cge)},
        {"%string_length", P(P_::Pstringlength)},
        {"%string_safe_get", P(P_::Pstringrefs)},
        {"%string_safe_set", P(P_::Pstringsets)},
        {"%string_unsafe_get", P(P_::Pstringrefu)},
        {"%string_unsafe_set", P(P_::Pstringsetu)},
        {"%array_length", Parray(P_::Parraylength, array_kind::Pgenarray)},
        {"%array_safe_get", Parray(P_::Parrayrefs, array_kind::Pgenarray)},
        {"%array_safe_set", Parray(P_::Parraysets, array_kind::Pgenarray)},
        {"%array_unsafe_get", Parray(P_::Parrayrefu, array_kind::Pgenarray)},
        {"%array_unsafe_set", Parray(P_::Parraysetu, array_kind::Pgenarray)},
        {"%obj_size", Parray(P_::Parraylength, array_kind::Pgenarray)},
        {"%obj_field", Parray(P_::Parrayrefu, array_kind::Pgenarray)},
        {"%obj_set_field", Parray(P_::Parraysetu, array_kind::Pgenarray)},
        {"%obj_is_int", P(P_::Pisint)},
        {"%nativeint_of_int32", Pcvtbint(boxed_integer::Pint32, boxed_integer::Pnativeint)},
        {"%nativeint_to_int32", Pcvtbint(boxed_integer::Pnativeint, boxed_integer::Pint32)},
        {"%int64_of_int32", Pcvtbint(boxed_integer::Pint32, boxed_integer::Pint64)},
        {"%int64_to_int32", Pcvtbint(boxed_integer::Pint64, boxed_integer::Pint32)},
        {"%int64_of_nativeint", Pcvtbint(boxed_integer::Pnativeint, boxed_integer::Pint64)},
        {"%int64_to_nativeint", Pcvtbint(boxed_integer::Pint64, boxed_integer::Pnativeint)},
    };
    // Since emplace keeps an existing entry, a name generated from here on cannot replace one
    // listed above.
    add_bint_ops(*t, "%nativeint_", boxed_integer::Pnativeint);
    add_bint_ops(*t, "%int32_", boxed_integer::Pint32);
    add_bint_ops(*t, "%int64_", boxed_integer::Pint64);
    static const char* const ba_ref[] = {"%dovo_ba_ref_1", "%dovo_ba_ref_2", "%dovo_ba_ref_3"};
    static const char* const ba_set[] = {"%dovo_ba_set_1", "%dovo_ba_set_2", "%dovo_ba_set_3"};
    // The digit in the name is n: ba_ref[0] is %dovo_ba_ref_1 and gets n = 1. Kind and layout
    // start as unknown and C, to be replaced from the type of the first argument.
    for (int n = 1; n <= 3; ++n) {
      t->emplace(ba_ref[n - 1], Pbigarray(P_::Pbigarrayref, n, bigarray_kind::Pbigarray_unknown,
                                          bigarray_layout::Pbigarray_c_layout));
      t->emplace(ba_set[n - 1], Pbigarray(P_::Pbigarrayset, n, bigarray_kind::Pbigarray_unknown,
                                          bigarray_layout::Pbigarray_c_layout));
    }
    return t;
  }();
  return *table;
}

// Looks at the expression as written, not at its type: a variable that holds a constant
// constructor does not count.
bool is_constant_constructor(const TT::expression* e) {
  return e->exp_desc.tag == TT::expression_tag::Texp_construct &&
         e->exp_desc.cstr->cstr_tag.kind == Types::constructor_tag_kind::Cstr_constant;
}

prim specialize_comparison(const comparison_entry& c, const std::vector<const TT::expression*>& args) {
  if (args.size() != 2) return c.gen;
  // Either side will do, so both x = None and None = x become integer comparisons. Tested before
  // the base types, because a variant type matches none of them and would end in the generic call.
  if (c.simplify && (is_constant_constructor(args[1]) || is_constant_constructor(args[0]))) return c.intcomp;
  // Only the first operand's type is consulted. Characters share the integer form, and a type
  // outside this list, such as a type variable, keeps the generic call.
  const TT::expression* a = args[0];
  if (Typeopt::is_base_type(a, Predef::int_path) || Typeopt::is_base_type(a, Predef::char_path)) return c.intcomp;
  if (Typeopt::is_base_type(a, Predef::float_path)) return c.floatcomp;
  if (Typeopt::is_base_type(a, Predef::string_path)) return c.stringcomp;
  if (Typeopt::is_base_type(a, Predef::nativeint_path)) return c.nativeintcomp;
  if (Typeopt::is_base_type(a, Predef::int32_path)) return c.int32comp;
  if (Typeopt::is_base_type(a, Predef::int64_path)) return c.int64comp;
  return c.gen;
}

// Returns a new primitive when the types tell more than the table does. The table's entry is never
// modified, so one use cannot influence the next.
prim specialize_primitive(prim q, const std::vector<const TT::expression*>& args) {
  switch (q->tag) {
    case prim_tag::Psetfield:
      // The flag describes the value being stored, which is the second argument; without both
      // arguments the table's entry stays as it is.
      if (args.size() == 2) return Psetfield(q->n, Typeopt::may_be_pointer(args[1]));
      return q;
    case prim_tag::Parraylength:
      if (q->akind == array_kind::Pgenarray && args.size() == 1)
        return Parray(q->tag, Typeopt::array_kind_of_expression(args[0]));
      return q;
    case prim_tag::Parrayrefu:
    case prim_tag::Parraysetu:
    case prim_tag::Parrayrefs:
    case prim_tag::Parraysets:
      // The array comes first, so one argument is enough and a partial application is narrowed
      // too. A kind that is already specific is left alone.
      if (q->akind == array_kind::Pgenarray && !args.empty())
        return Parray(q->tag, Typeopt::array_kind_of_expression(args[0]));
      return q;
    case prim_tag::Pbigarrayref:
    case prim_tag::Pbigarrayset:
      if (q->bkind == bigarray_kind::Pbigarray_unknown && !args.empty()) {
        auto [k, l] = Typeopt::bigarray_kind_layout(args[0]);
        return Pbigarray(q->tag, q->n, k, l);
      }
      return q;
    default:
      return q;
  }
}

}  // namespace

// For %lessthan with two arguments, a first one of type int gives Pintcomp(Clt), while one of a
// type variable gives the C call dovo_lessthan.
prim transl_prim(const Primitive::description& p, const std::vector<const TT::expression*>& args) {
  const auto& ct = comparison_table();
  if (auto c = ct.find(p.prim_name); c != ct.end()) return specialize_comparison(c->second, args);
  const auto& pt = primitive_table();
  if (auto q = pt.find(p.prim_name); q != pt.end()) return specialize_primitive(q->second, args);
  return Pccall(p);
}

// Makes a function around the primitive: %addint declared with arity 2 becomes a function of two
// fresh parameters whose body is Paddint on both. With no arguments to inspect, comparisons take
// their generic form and arrays stay Pgenarray.
term transl_external(const Primitive::description& p) {
  prim pr;
  const auto& ct = comparison_table();
  const auto& pt = primitive_table();
  if (auto c = ct.find(p.prim_name); c != ct.end())
    pr = c->second.gen;
  else if (auto q = pt.find(p.prim_name); q != pt.end())
    pr = q->second;
  else
    pr = Pccall(p);
  std::vector<Ident::t*> params;
  std::vector<term> args;
  // The arity comes from the external's declaration, not from the tables. Both lists grow
  // together, so parameters and arguments agree in number and order.
  for (int i = 0; i < p.prim_arity; ++i) {
    params.push_back(Ident::create_fresh("prim"));
    args.push_back(Lvar(params.back()));
  }
  return Lfunction(function_kind::Curried, std::move(params), Lprim(pr, std::move(args)));
}

}  // namespace Translcore
