// The -dlambda text of hand-built terms: every constant and primitive form,
// every term form, and long terms broken at the margin.
#include "support.h"

namespace lambda_test {
namespace {

using Asttypes::constant;
using Asttypes::direction_flag;
using Asttypes::mutable_flag;

// Pins down the printed form of terms by comparing complete strings. Tables cover constants,
// primitives and term forms, and each primitive or term row must pass the verifier before its dump
// is compared, so the expected texts describe only terms the verifier accepts. The last two tests
// look at layout: first with a margin of 40 columns, where the exact line breaks matter, then with
// literals nested 50000 deep, where only the start, the end and the number of blocks are checked.
// The output is compared character by character, spaces and newlines included.
TEST(Printlambda, Constants) {
  struct row {
    Lambda::constant c;
    // Suffixes tell apart constants that would otherwise look alike: 1a is a constant pointer, and
    // l, L and n mark int32, int64 and nativeint. Floats are printed from their source text, so
    // 1.5e3 is not normalized. An empty block shows its tag alone, [3], and a filled one adds a
    // colon before its fields.
    const char* text;
  } rows[] = {
      {Const_int(-7), "-7"},
      {Const_base(constant::of_char('a')), "'a'"},
      {Const_base(constant::of_char('\n')), "'\\n'"},
      {Const_base(constant::of_string("a\"b")), "\"a\\\"b\""},
      {Const_base(constant::of_float("1.5e3")), "1.5e3"},
      {Const_base(constant::of_int32(-3)), "-3l"},
      {Const_base(constant::of_int64(4000000000LL)), "4000000000L"},
      {Const_base(constant::of_nativeint(12)), "12n"},
      {Const_pointer(1), "1a"},
      {Const_block(3, {}), "[3]"},
      {Const_block(0, {Const_int(1), Const_pointer(0), Const_block(2, {})}), "[0: 1 0a [2]]"},
      {Const_float_array({}), "[| |]"},
      {Const_float_array({"1.", "2.5"}), "[|1. 2.5|]"},
      {Const_immstring("hi"), "#\"hi\""},
  };
  for (const row& r : rows) EXPECT_EQ(dump_constant(r.c), r.text);
}

TEST(Printlambda, EveryPrimitive) {
  Ident::t* g = Ident::create_persistent("List");
  // Of this description only the name reaches the output; the arity of 2 does not matter to the
  // single argument used below.
  Primitive::description d{"dovo_make_vect", 2, true, "", false};
  struct row {
    prim p;
    // The bare name, without the parentheses and the argument that the loop adds. The space after
    // makearray belongs to it, so that row expects two spaces before the argument.
    const char* text;
  } rows[] = {
      {P(prim_tag::Pidentity), "id"},
      {P(prim_tag::Pignore), "ignore"},
      {Pgetglobal(g), "global List!"},
      {Psetglobal(g), "setglobal List!"},
      {Pmakeblock(0, mutable_flag::Immutable), "makeblock 0"},
      {Pmakeblock(2, mutable_flag::Mutable), "makemutable 2"},
      {Pfield(3), "field 3"},
      {Psetfield(1, true), "setfield_ptr 1"},
      {Psetfield(0, false), "setfield_imm 0"},
      {Pfloatfield(2), "floatfield 2"},
      {Psetfloatfield(2), "setfloatfield 2"},
      {Pduprecord(Types::record_representation::Record_regular, 3), "duprecord regular 3"},
      {Pduprecord(Types::record_representation::Record_float, 2), "duprecord float 2"},
      {Pccall(d), "dovo_make_vect"},
      {P(prim_tag::Praise), "raise"},
      {P(prim_tag::Psequand), "&&"},
      {P(prim_tag::Psequor), "||"},
      {P(prim_tag::Pnot), "not"},
      {P(prim_tag::Pnegint), "~"},
      {P(prim_tag::Paddint), "+"},
      {P(prim_tag::Psubint), "-"},
      {P(prim_tag::Pmulint), "*"},
      {P(prim_tag::Pdivint), "/"},
      {P(prim_tag::Pmodint), "mod"},
      {P(prim_tag::Pandint), "and"},
      {P(prim_tag::Porint), "or"},
      {P(prim_tag::Pxorint), "xor"},
      {P(prim_tag::Plslint), "lsl"},
      {P(prim_tag::Plsrint), "lsr"},
      {P(prim_tag::Pasrint), "asr"},
      {Pintcomp(comparison::Ceq), "=="},
      {Pintcomp(comparison::Cneq), "!="},
      {Pintcomp(comparison::Clt), "<"},
      {Pintcomp(comparison::Cgt), ">"},
      {Pintcomp(comparison::Cle), "<="},
      {Pintcomp(comparison::Cge), ">="},
      {Poffsetint(-1), "-1+"},
      {Poffsetref(2), "+:=2"},
      {P(prim_tag::Pintoffloat), "int_of_float"},
      {P(prim_tag::Pfloatofint), "float_of_int"},
      {P(prim_tag::Pnegfloat), "~."},
      {P(prim_tag::Pabsfloat), "abs."},
      {P(prim_tag::Paddfloat), "+."},
      {P(prim_tag::Psubfloat), "-."},
      {P(prim_tag::Pmulfloat), "*."},
      {P(prim_tag::Pdivfloat), "/."},
      {Pfloatcomp(comparison::Ceq), "==."},
      {Pfloatcomp(comparison::Cneq), "!=."},
      {Pfloatcomp(comparison::Clt), "<."},
      {Pfloatcomp(comparison::Cgt), ">."},
      {Pfloatcomp(comparison::Cle), "<=."},
      {Pfloatcomp(comparison::Cge), ">=."},
      {P(prim_tag::Pstringlength), "string.length"},
      {P(prim_tag::Pstringrefu), "string.unsafe_get"},
      {P(prim_tag::Pstringsetu), "string.unsafe_set"},
      {P(prim_tag::Pstringrefs), "string.get"},
      {P(prim_tag::Pstringsets), "string.set"},
      {Parray(prim_tag::Pmakearray, array_kind::Pfloatarray), "makearray "},
      {Parray(prim_tag::Parraylength, array_kind::Pgenarray), "array.length"},
      {Parray(prim_tag::Parrayrefu, array_kind::Pintarray), "array.unsafe_get"},
      {Parray(prim_tag::Parraysetu, array_kind::Paddrarray), "array.unsafe_set"},
      {Parray(prim_tag::Parrayrefs, array_kind::Pgenarray), "array.get"},
      {Parray(prim_tag::Parraysets, array_kind::Pgenarray), "array.set"},
      {P(prim_tag::Pisint), "isint"},
      {P(prim_tag::Pisout), "isout"},
      {P(prim_tag::Pbittest), "testbit"},
      {Pbint(prim_tag::Pbintofint, boxed_integer::Pint32), "Int32.of_int"},
      {Pbint(prim_tag::Pintofbint, boxed_integer::Pnativeint), "Nativeint.to_int"},
      {Pcvtbint(boxed_integer::Pint32, boxed_integer::Pint64), "int64_of_int32"},
      {Pbint(prim_tag::Pnegbint, boxed_integer::Pint64), "Int64.neg"},
      {Pbint(prim_tag::Paddbint, boxed_integer::Pint32), "Int32.add"},
      {Pbint(prim_tag::Psubbint, boxed_integer::Pint32), "Int32.sub"},
      {Pbint(prim_tag::Pmulbint, boxed_integer::Pint32), "Int32.mul"},
      {Pbint(prim_tag::Pdivbint, boxed_integer::Pint32), "Int32.div"},
      {Pbint(prim_tag::Pmodbint, boxed_integer::Pint32), "Int32.mod"},
      {Pbint(prim_tag::Pandbint, boxed_integer::Pint32), "Int32.and"},
      {Pbint(prim_tag::Porbint, boxed_integer::Pint32), "Int32.or"},
      {Pbint(prim_tag::Pxorbint, boxed_integer::Pint32), "Int32.xor"},
      {Pbint(prim_tag::Plslbint, boxed_integer::Pint32), "Int32.lsl"},
      {Pbint(prim_tag::Plsrbint, boxed_integer::Pint32), "Int32.lsr"},
      {Pbint(prim_tag::Pasrbint, boxed_integer::Pnativeint), "Nativeint.asr"},
      {Pbintcomp(boxed_integer::Pint64, comparison::Cle), "Int64.<="},
      {Pbigarray(prim_tag::Pbigarrayref, 2, bigarray_kind::Pbigarray_float64, bigarray_layout::Pbigarray_c_layout),
       "Bigarray.get[float64,C]"},
      {Pbigarray(prim_tag::Pbigarrayset, 1, bigarray_kind::Pbigarray_dovo_int,
                 bigarray_layout::Pbigarray_fortran_layout),
       "Bigarray.set[dovoint,Fortran]"},
      {Pbigarray(prim_tag::Pbigarrayref, 3, bigarray_kind::Pbigarray_unknown,
                 bigarray_layout::Pbigarray_unknown_layout),
       "Bigarray.get[generic,unknown]"},
  };
  for (const row& r : rows) {
    // Each primitive gets the same single argument, whatever its real arity, and the verifier
    // accepts that: it does not check operand counts here.
    term t = Lprim(r.p, {int_(1)});
    expect_valid(t);
    EXPECT_EQ(dump(t), std::string("(") + r.text + " 1)");
  }
  // Every constructor without arguments has a name of its own.
  for (int i = 0; i < primitive_count; i++) {
    auto t = static_cast<prim_tag>(i);
    // Primitives with a payload cannot be built from their tag alone, so they are left to the
    // table.
    if (prim_has_args(t)) continue;
    // A tag without a name would print as nothing between the parentheses.
    EXPECT_NE(dump(Lprim(P(t), {})), "()") << i;
  }
  // Without operands there is no space after the name.
  EXPECT_EQ(dump(Lprim(Pmakeblock(0, mutable_flag::Immutable), {})), "(makeblock 0)");
}

TEST(Printlambda, TermForms) {
  // Static, because the after-event in the table stores its address.
  static Types::type_expr some_type{nullptr, 0, 0};
  Ident::t *x = id("x", 1), *y = id("y", 2), *f = id("f", 3), *e = id("exn", 4), *i = id("i", 5), *o = id("o", 6),
           *m = id("m", 7);
  Location::t loc = Location::none;
  // Events print the two character offsets, here 12-30. The line number set below does not appear
  // in the expected text.
  loc.loc_start.pos_cnum = 12;
  loc.loc_end.pos_cnum = 30;
  loc.loc_start.pos_lnum = 3;
  struct row {
    term t;
    // The identifiers that the term uses without binding them. They are handed to the verifier,
    // which would otherwise report them as unbound.
    std::vector<Ident::t*> free;
    // Some forms do not print as they nest. Two nested lets share one binding list, and sequences
    // are flattened whether they nest to the left or to the right, so both print as (seq 1 2 3). A
    // switch without a fail action is marked switch*. A send prints the object before the method,
    // the reverse of the order in which the constructor takes them.
    const char* text;
  } rows[] = {
      {var(x), {x}, "x/1"},
      {Lapply(var(f), {var(x), int_(2)}), {f, x}, "(apply f/3 x/1 2)"},
      {Lfunction(function_kind::Curried, {x, y}, var(x)), {}, "(function x/1 y/2 x/1)"},
      {Lfunction(function_kind::Tupled, {x, y}, var(y)), {}, "(function (x/1, y/2) y/2)"},
      {Llet(let_kind::Strict, x, int_(1), Llet(let_kind::Alias, y, var(x), var(y))), {},
       "(let (x/1 1 y/2 x/1) y/2)"},
      {Lletrec({{f, Lfunction(function_kind::Curried, {x}, Lapply(var(f), {var(x)}))}}, var(f)), {},
       "(letrec (f/3 (function x/1 (apply f/3 x/1))) f/3)"},
      {Lswitch(var(x), {2, {{0, int_(1)}, {1, int_(2)}}, 1, {{0, int_(3)}}, nullptr}), {x},
       "(switch* x/1 case int 0: 1\n             case int 1: 2\n             case tag 0: 3)"},
      {Lswitch(var(x), {3, {{2, int_(1)}}, 0, {}, int_(0)}), {x},
       "(switch x/1 case int 2: 1\n            default: 0)"},
      {Lswitch(var(x), {0, {}, 0, {}, int_(0)}), {x}, "(switch x/1 default: 0)"},
      {Lstaticcatch(Lstaticraise(3, {int_(1), int_(2)}), 3, {x, y}, var(y)), {},
       "(catch (exit 3 1 2) with (3 x/1 y/2) y/2)"},
      {Lstaticcatch(int_(1), 4, {}, int_(2)), {}, "(catch 1 with (4) 2)"},
      {Ltrywith(var(x), e, Lprim(P(prim_tag::Praise), {var(e)})), {x}, "(try x/1 with exn/4 (raise exn/4))"},
      {Lifthenelse(var(x), int_(1), int_(2)), {x}, "(if x/1 1 2)"},
      {Lsequence(int_(1), Lsequence(int_(2), int_(3))), {}, "(seq 1 2 3)"},
      {Lsequence(Lsequence(int_(1), int_(2)), int_(3)), {}, "(seq 1 2 3)"},
      {Lwhile(var(x), int_(0)), {x}, "(while x/1 0)"},
      {Lfor(i, int_(0), int_(9), direction_flag::Upto, var(i)), {}, "(for i/5 0 to 9 i/5)"},
      {Lfor(i, int_(9), int_(0), direction_flag::Downto, unit_term()), {}, "(for i/5 9 downto 0 0a)"},
      {Llet(let_kind::Variable, x, int_(0), Lassign(x, int_(1))), {}, "(let (x/1 0) (assign x/1 1))"},
      {Lsend(meth_kind::Public, var(m), var(o), {int_(1)}), {m, o}, "(send o/6 m/7 1)"},
      {Lsend(meth_kind::Self, var(m), var(o), {}), {m, o}, "(sendself o/6 m/7)"},
      {Lsend(meth_kind::Cached, var(m), var(o), {}), {m, o}, "(sendcache o/6 m/7)"},
      {Levent(var(x), lambda_event{loc, lambda_event_kind::Lev_before}), {x}, "(before 12-30 x/1)"},
      {Levent(var(x), lambda_event{loc, lambda_event_kind::Lev_after, &some_type}),
       {x},
       "(after 12-30 x/1)"},
      {Lfunction(function_kind::Curried, {x}, Levent(var(x), lambda_event{loc, lambda_event_kind::Lev_function})),
       {},
       "(function x/1 (funct-body 12-30 x/1))"},
      {Lifused(x, int_(1)), {}, "(ifused x/1 1)"},
      {Lprim(Pgetglobal(Ident::create_persistent("Pervasives")), {}), {}, "(global Pervasives!)"},
  };
  for (const row& r : rows) {
    // Checked first, so that a badly built row shows up as a verifier fault and not just as a text
    // mismatch.
    expect_valid(r.t, r.free);
    EXPECT_EQ(dump(r.t), r.text);
  }
}

// Long terms break at the margin inside their boxes.
TEST(Printlambda, LongTermsBreakAtTheMargin) {
  Ident::t* f = id("a_rather_long_function_name", 10);
  std::vector<term> args;
  // Six-digit numbers take seven columns with their space. After the indent of 2, five of them end
  // at column 36 and a sixth would end at 43, so the twelve break as 5, 5 and 2.
  for (int k = 0; k < 12; k++) args.push_back(int_(100000 + k));
  term app = Lapply(var(f), args);
  expect_valid(app, {f});
  // The margin is 40 here. The opening word and the function name take 7 + 30 = 37 columns, which
  // leaves no room for an argument on the first line.
  EXPECT_EQ(dump(app, 40),
            "(apply a_rather_long_function_name/10\n"
            "  100000 100001 100002 100003 100004\n"
            "  100005 100006 100007 100008 100009\n"
            "  100010 100011)");

  Ident::t *x = id("first_variable", 11), *y = id("second_variable", 12);
  // The two lets are nested directly so that they merge into one binding list. The first binding
  // fits on a line. The second would run past column 40, so its value moves to the next line with
  // two more columns of indent, and there the product has to break again.
  term let = Llet(let_kind::Strict, x, Lprim(P(prim_tag::Paddint), {int_(1), int_(2)}),
                  Llet(let_kind::Strict, y, Lprim(P(prim_tag::Pmulint), {var(x), var(x)}),
                       Lsequence(Lapply(var(f), {var(y)}), var(x))));
  expect_valid(let, {f});
  // Inside the seq, the apply starts after four columns and with the name would reach 4 + 7 + 30 =
  // 41, so the name drops to a line of its own.
  EXPECT_EQ(dump(let, 40),
            "(let\n"
            "  (first_variable/11 (+ 1 2)\n"
            "   second_variable/12\n"
            "     (* first_variable/11\n"
            "       first_variable/11))\n"
            "  (seq\n"
            "    (apply\n"
            "      a_rather_long_function_name/10\n"
            "      second_variable/12)\n"
            "    first_variable/11))");

  // The same call appears at two depths. In the else branch it starts after four columns and the
  // name must drop, but in the handler it starts after two and ends at 39, so the name stays
  // beside apply.
  term catcher = Lstaticcatch(Lifthenelse(var(x), Lstaticraise(7, {}), Lapply(var(f), {var(x), var(x)})), 7, {},
                              Lapply(var(f), {var(y), var(y)}));
  // x and y were bound by the let above, but in this term they have no binder and must be declared
  // free.
  expect_valid(catcher, {f, x, y});
  EXPECT_EQ(dump(catcher, 40),
            "(catch\n"
            "  (if first_variable/11 (exit 7)\n"
            "    (apply\n"
            "      a_rather_long_function_name/10\n"
            "      first_variable/11\n"
            "      first_variable/11))\n"
            " with (7)\n"
            "  (apply a_rather_long_function_name/10\n"
            "    second_variable/12\n"
            "    second_variable/12))");
}

// List literals nest in their last operand or field; long ones print, compare
// and substitute without deep recursion.
TEST(Printlambda, LongListLiterals) {
  const int n = 50000;
  Ident::t* x = id("x", 1);
  // Two separate chains are built so that the comparison later cannot stop early at shared nodes.
  term l = var(x), l2 = var(x);
  // The constant list ends in the pointer 0, which prints as 0a.
  Lambda::constant k = Const_pointer(0);
  // Each round wraps the previous list, so the last number, 49999, ends up outermost and is
  // printed first.
  for (int i = 0; i < n; i++) {
    l = Lprim(Pmakeblock(0, mutable_flag::Immutable), {int_(i), l});
    l2 = Lprim(Pmakeblock(0, mutable_flag::Immutable), {int_(i), l2});
    k = Const_block(0, {Const_int(i), k});
  }
  expect_valid(l, {x});
  // The chain runs through the last operand of each block, so this also shows that the comparison
  // loops there and not only along sequences.
  EXPECT_TRUE(same_term(l, l2));
  std::string text = dump(l);
  // The search below must step past each match, or it would find the same block again and not end.
  size_t opens = 0, pos = 0;
  while ((pos = text.find("(makeblock 0", pos)) != std::string::npos) opens++, pos++;
  EXPECT_EQ(opens, (size_t)n);
  // The 39 characters are the first line of 18, a newline and the second line of 20, enough to
  // show the break and the deeper indent.
  EXPECT_EQ(text.substr(0, 39), "(makeblock 0 49999\n  (makeblock 0 49998");
  EXPECT_NE(text.find("x/1)"), std::string::npos);
  // The closing parentheses pile up at the very end, with no line breaks between them.
  EXPECT_EQ(text.substr(text.size() - 4), "))))");
  std::string ktext = dump_constant(k);
  // Constant blocks indent by one column per level where terms indent by two, and the tag stands
  // alone on its line once the block breaks.
  EXPECT_EQ(ktext.substr(0, 23), "[0:\n 49999\n [0:\n  49998");
  EXPECT_NE(ktext.find("0a]"), std::string::npos);
  EXPECT_EQ(ktext.substr(ktext.size() - 4), "]]]]");
  Ident::tbl<term> s = Ident::table_add<term>(x, int_(7), Ident::empty_table<term>());
  // The loop below follows the second operand of each block down to the place where x stood, which
  // must now hold 7.
  term r = substitute(s, l);
  while (r->tag == term_tag::Lprim) r = r->args[1];
  EXPECT_EQ(dump(r), "7");
}

}  // namespace
}  // namespace lambda_test
