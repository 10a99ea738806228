// Expression and pattern typing: programs parsed from text, typed in an
// environment of predefined types and a few declared values, checked
// against their printed signatures, their exact error messages with
// locations, and the warnings they print.
#include "common/sanitizer.h"
#include <gtest/gtest.h>

#include "tests/unit/typing/typecore_support.h"
#include "utils/clflags.h"
#include "utils/warnings.h"

namespace {

using namespace typing_test;

// The operators the programs use are ordinary values here, declared under their own names, so a
// program can use only those listed below. There is + but no -, which is why the recursive
// programs count down with n + -1.
struct Core : Typecore_test {
  // The base SetUp runs first because it installs the type hooks and clears the typing cells. The
  // ref type comes before the externals because ref, ! and := mention it in their type texts. All
  // of it lands in r.env, from which each call of program starts.
  void SetUp() override {
    Typecore_test::SetUp();
    declare("type 'a ref = { mutable contents : 'a }");
    external("+", "int -> int -> int", "%addint");
    external("=", "'a -> 'a -> bool", "%equal");
    external("raise", "exn -> 'a", "%raise");
    external("ignore", "'a -> unit", "%ignore");
    external("ref", "'a -> 'a ref", "%makemutable");
    external("!", "'a ref -> 'a", "%field0");
    external(":=", "'a ref -> 'a -> unit", "%setfield0");
    external("id", "'a -> 'a", "%identity");
  }
};

// The expected text is the whole output of program: one line per bound name in binding order, each
// ending in a newline.
struct Case {
  const char* in;
  const char* out;
};

// Each case starts afresh: program works on a local copy of r.env, so a name bound by one case is
// unknown to the next, while values declared by the test stay visible to all of them.
void check_programs(Core& t, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    try {
      EXPECT_EQ(t.program(c.in), c.out) << c.in;
    } catch (const Typecore::Error& e) {
      // A typing error is turned into a recorded failure instead of leaving the loop, so the
      // remaining cases still run and the message shows which program was rejected.
      ADD_FAILURE() << c.in << ": " << Core::error_text(e);
    }
  }
}

// A printed '_a is a variable that was not generalised. The applications ref [] and id id give
// such variables, while functions, the empty array, a lazy function and a conditional between two
// functions are generalised and print 'a.
TEST_F(Core, LetPolymorphismAndValueRestriction) {
  check_programs(*this, {
      {"let f = fun x -> x", "val f : 'a -> 'a\n"},
      {"let f x = x let g = f 1", "val f : 'a -> 'a\nval g : int\n"},
      {"let pair x y = (x, y)", "val pair : 'a -> 'b -> 'a * 'b\n"},
      {"let r = ref []", "val r : '_a list ref\n"},
      {"let a = [| |]", "val a : 'a array\n"},
      {"let a = [| 1 |]", "val a : int array\n"},
      {"let f = id id", "val f : '_a -> '_a\n"},
      {"let c = if 1 = 2 then (fun x -> x) else (fun y -> y)", "val c : 'a -> 'a\n"},
      {"let l = lazy (fun x -> x)", "val l : ('a -> 'a) lazy_t\n"},
      {"let x = 1 and y = \"s\"", "val x : int\nval y : string\n"},
      {"let (a, b) = (1, 'c')", "val a : int\nval b : char\n"},
  });
}

// The last two programs define the same pair in both orders. When g comes first, its call f ~a:2
// is typed before the body of f, and the types must come out the same; only the order of the
// printed lines follows the source.
TEST_F(Core, RecursionAndMutualRecursion) {
  check_programs(*this, {
      {"let rec len l = match l with [] -> 0 | _ :: t -> 1 + len t", "val len : 'a list -> int\n"},
      {"let rec even n = if n = 0 then true else odd (n + -1) and odd n = if n = 0 then false else even (n + -1)",
       "val even : int -> bool\nval odd : int -> bool\n"},
      {"let rec f ~a = a + 1 and g () = f ~a:2", "val f : a:int -> int\nval g : unit -> int\n"},
      {"let rec g () = f ~a:2 and f ~a = a + 1", "val g : unit -> int\nval f : a:int -> int\n"},
  });
}

TEST_F(Core, ExpressionsOfEveryForm) {
  // C takes two arguments and D takes one that is a pair. Both are applied to (1, "a") below, but
  // a pattern for C has two parts to match, while D p binds p to the whole pair.
  declare("type t = A | B of int | C of int * string | D of (int * string)");
  check_programs(*this, {
      {"let x = (1, 'c', \"s\", 1.0, 1l, 1L, 1n)",
       "val x : int * char * string * float * int32 * int64 * nativeint\n"},
      {"let f x = match x with A -> 0 | B n -> n | C (n, _) -> n | D p -> 1", "val f : t -> int\n"},
      {"let x = C (1, \"a\") let y = D (1, \"a\")", "val x : t\nval y : t\n"},
      {"let f () = while true do () done; for i = 1 to 10 do ignore i done", "val f : unit -> unit\n"},
      {"let f x = try x with Not_found -> 0", "val f : int -> int\n"},
      {"let f x = assert (x = 1); x", "val f : int -> int\n"},
      {"let f () = assert false", "val f : unit -> 'a\n"},
      {"let v = `A 1 let w = `B", "val v : [> `A of int ]\nval w : [> `B ]\n"},
      {"let f = function `A -> 0 | `B x -> x | _ -> 2", "val f : [> `A | `B of int ] -> int\n"},
      // The alias gets a type rebuilt from the pattern, more general than x's.
      {"let f x = match x with (`A as y) -> y | _ -> `B", "val f : [> `A ] -> [> `A | `B ]\n"},
      {"let f x = match x with [] as l -> l | l -> l", "val f : 'a list -> 'a list\n"},
      {"let f x y = x := !x + y", "val f : int ref -> int -> unit\n"},
      {"let f x = (x : int)", "val f : int -> int\n"},
      {"let f x = if x then ()", "val f : bool -> unit\n"},
      {"let f (x : string) = x", "val f : string -> string\n"},
      {"let f = function 0 | 1 -> true | _ -> false", "val f : int -> bool\n"},
      {"let f = fun (x, y) z -> (z, y, x)", "val f : 'a * 'b -> 'c -> 'c * 'b * 'a\n"},
  });
}

// An omitted optional parameter is dropped only once a later unlabelled argument is passed: g 1
// has type int, but f ~y:1 keeps ?x and has type ?x:int -> int. With ~x:3 the bare value is given
// for an optional parameter, with ?x:None the option itself. A program that defines its own f
// hides the declared one for that case only.
TEST_F(Core, LabelsAndOptionalArguments) {
  value("f", "?x:int -> y:int -> int");
  value("g", "?x:int -> int -> int");
  value("h", "x:int -> y:int -> int");
  value("k", "?x:int -> int");
  check_programs(*this, {
      {"let a = f ~y:1", "val a : ?x:int -> int\n"},
      {"let a = g 1", "val a : int\n"},
      {"let a = h ~y:1 ~x:2", "val a : int\n"},
      {"let a = h ~y:1", "val a : x:int -> int\n"},
      {"let a = k ~x:3 let b = k ?x:None", "val a : int\nval b : int\n"},
      {"let f ?(x = 1) y = x + y", "val f : ?x:int -> int -> int\n"},
      {"let f ?x () = x", "val f : ?x:'a -> unit -> 'a option\n"},
      {"let f ~a ~b = a + b let c = f ~b:1 ~a:2", "val f : a:int -> b:int -> int\nval c : int\n"},
      {"let app (p : unit -> int) = p () let b = app (fun () -> 1)",
       "val app : (unit -> int) -> int\nval b : int\n"},
  });
}

// An application that supplies every argument may leave the labels out: h 1 2 is accepted with
// type int, and warning L is all that reports it. Passing just one unlabelled argument is an
// error, as the h 1 case of ExpressionErrors shows.
TEST_F(Core, LabelsOmittedWarning) {
  value("h", "x:int -> y:int -> int");
  Warnings::parse_options(false, "A");
  // Capturing has to begin before the program is typed, since warnings are written to stderr while
  // it runs.
  testing::internal::CaptureStderr();
  EXPECT_EQ(program("let a = h 1 2"), "val a : int\n");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Warning L"), std::string::npos) << err;
}

// app wants unit -> int but is given functions that also take ?opt. Both must be accepted with the
// optional parameter eliminated, whether the argument is a plain name such as h or the result of a
// call such as mk ().
TEST_F(Core, EtaExpansionOfEliminatedOptionals) {
  value("h", "?opt:int -> unit -> int");
  value("mk", "unit -> ?opt:int -> unit -> int");
  check_programs(*this, {
      {"let app (p : unit -> int) = p () let b = app h let c = app (mk ())",
       "val app : (unit -> int) -> int\nval b : int\nval c : int\n"},
  });
}

TEST_F(Core, Records) {
  // No label is shared between the three types, so a single label is enough to settle the record
  // type. In 'a p only x mentions the parameter, which is why { v with x = 1 } may turn an 'a p
  // into an int p: the y it keeps has the same type in both.
  declare("type r = { a : int; b : string } and 'a p = { x : 'a; y : int } and m = { mutable c : int }");
  check_programs(*this, {
      {"let v = { a = 1; b = \"s\" }", "val v : r\n"},
      {"let f v = v.a", "val f : r -> int\n"},
      {"let g v = { v with b = \"t\" }", "val g : r -> r\n"},
      {"let h v = { v with x = 1 }", "val h : 'a p -> int p\n"},
      {"let s v = v.c <- 3", "val s : m -> unit\n"},
      {"let f { a = n; b = _ } = n", "val f : r -> int\n"},
      {"let f { x = n } = n", "val f : 'a p -> 'a\n"},
  });
}

// A literal is read as a format only where a format type is expected, so the same "%d" bound to s
// stays a string. An underscore drops the converted value from the arguments: %_d adds none and
// %_a still takes the printer but not its value. The star in %*d adds an int for the width, and %%
// and %! add nothing. In %[^]a] the first ] belongs to the set.
TEST_F(Core, FormatStrings) {
  // The literal is typed through the six-parameter format6. This abbreviation repeats its third
  // parameter, and the type text of printf on the next line needs it to exist already.
  declare("type ('a, 'b, 'c) format = ('a, 'b, 'c, 'c, 'c, 'c) format6");
  value("printf", "('a, unit, unit) format -> 'a");
  check_programs(*this, {
      {"let f = printf \"x\"", "val f : unit\n"},
      {"let f = printf \"%d %s\"", "val f : int -> string -> unit\n"},
      {"let f = printf \"%_d%*d\"", "val f : int -> int -> unit\n"},
      {"let f = printf \"%ld %Ld %nd %l\"", "val f : int32 -> int64 -> nativeint -> int -> unit\n"},
      {"let f = printf \"%c %f %B %S %-5.3f %% %!\"", "val f : char -> float -> bool -> string -> float -> unit\n"},
      {"let f = printf \"%a\"", "val f : (unit -> '_a -> unit) -> '_a -> unit\n"},
      {"let f () = printf \"%_a\"", "val f : unit -> (unit -> 'a -> unit) -> unit\n"},
      {"let f = printf \"%t %[^]a]\"", "val f : (unit -> unit) -> string -> unit\n"},
      {"let s = \"%d\"", "val s : string\n"},
  });
}

// The locations cover the whole literal with its quotes: printf is followed by a space, so the
// literal starts at 15, and "abc%" with quotes is six characters, giving 15-21.
TEST_F(Core, FormatErrors) {
  declare("type ('a, 'b, 'c) format = ('a, 'b, 'c, 'c, 'c, 'c) format6");
  value("printf", "('a, unit, unit) format -> 'a");
  EXPECT_EQ(error("let f = printf \"abc%\""), "15-21: Premature end of format string ``\"abc%\"''");
  EXPECT_EQ(error("let f = printf \"%[ab\""), "15-21: Premature end of format string ``\"%[ab\"''");
  // The character number counts from 0 inside the quotes and points at the percent sign: in a %y
  // the a is 0, the space 1 and the % 2.
  EXPECT_EQ(error("let f = printf \"a %y\""),
            "15-21: Bad conversion %y, at char number 2 in format string ``a %y''");
  EXPECT_EQ(error("let f = printf \"%)\""),
            "15-19: Bad conversion %), at char number 0 in format string ``%)''");
}

// Each pattern starts at offset 17, the length of "let f = function ". The messages for A and None
// differ in layout only because of width: the one for A is 77 characters and fits on a line, while
// the three extra letters of None make it 80 and force the break before "but".
TEST_F(Core, PatternErrors) {
  declare("type t = A | B of int | C of int * int and r = { a : int; b : int }");
  // M.s has the same label names as r, so the M.a case shows that the unqualified a beside it is
  // taken as the label of M.s and counted as a repeat, not as the a of r.
  declare_module("M", "type s = { a : int; b : int }");
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"let f = function A _ -> 0", "17-20: The constructor A expects 0 argument(s), but is here applied to 1 argument(s)"},
      {"let f = function None _ -> 0", "17-23: The constructor None expects 0 argument(s),\nbut is here applied to 1 argument(s)"},
      {"let f = function Z -> 0", "17-18: Unbound constructor Z"},
      {"let f = function (x, x) -> 0", "21-22: Variable x is bound several times in this matching"},
      {"let f = function (A | B x) -> 0", "17-26: Variable x must occur on both sides of this | pattern"},
      {"let f = function (B x | C (y, _)) -> 0", "17-33: Variable x must occur on both sides of this | pattern"},
      {"let f = function { a = x; a = y } -> 0", "17-33: The record field label a is defined several times"},
      {"let f = function { M.a = x; a = y } -> 0", "17-35: The record field label a is defined several times"},
      {"let f = function { z = x } -> 0", "17-26: Unbound record field label z"},
      {"let f = function #r -> 0", "17-19: The type r is not a variant type"},
  };
  // A program that types without an error yields "no error" here, so a wrongly accepted case shows
  // up as a mismatch.
  for (const auto& c : cases) EXPECT_EQ(error(c.in), c.out) << c.in;
}

// Outside M no type with a label b is declared, so the plain b can be found only because M.a in
// the same braces names the module.
TEST_F(Core, QualifiedRecordLabels) {
  declare_module("M", "type s = { a : int; b : string }");
  check_programs(*this, {
      {"let f { M.a = x; b = y } = (x, y)", "val f : M.s -> int * string\n"},
      {"let v = { M.a = 1; b = \"\" }", "val v : M.s\n"},
  });
}

// The location tells which part is blamed: the function in 1 2 (8-9), but the argument in h 1
// (10-11). In { a = 1; a = 2 } the label b is missing as well, and the repeated label is the error
// that must be reported.
TEST_F(Core, ExpressionErrors) {
  declare("type r = { a : int; b : int } and t = A | B of int * int and m = { mutable c : int }");
  value("f", "?x:int -> y:int -> int");
  value("h", "x:int -> y:int -> int");
  value("l", "a:int -> int");
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"let x = y", "8-9: Unbound value y"},
      {"let x = Z", "8-9: Unbound constructor Z"},
      {"let x = B 1", "8-11: The constructor B expects 2 argument(s), but is here applied to 1 argument(s)"},
      {"let x = { a = 1; a = 2 }", "8-24: The record field label a is defined several times"},
      {"let x = { a = 1 }", "8-17: Some record field labels are undefined: b"},
      {"let x = { z = 1 }", "8-17: Unbound record field label z"},
      {"let f v = v.a <- 1", "10-18: The record field label a is not mutable"},
      {"let x = 1 2", "8-9: This expression is not a function, it cannot be applied"},
      {"let x = h 1", "10-11: Expecting function has type x:int -> y:int -> int\nThis argument cannot be applied without label"},
      {"let x = l ~b:1", "13-14: Expecting function has type a:int -> int\nThis argument cannot be applied with label ~b"},
      {"let x = (fun x -> x : int)", "9-19: This expression should not be a function, the expected type is int"},
      {"let x = ((fun ~a -> a) : b:int -> int)", "9-22: This function should have type b:int -> int\nbut its first argument is labeled ~a"},
      {"let x = (fun x y -> x : int -> int)", "9-21: This function expects too many arguments, it should have type int -> int"},
  };
  for (const auto& c : cases) EXPECT_EQ(error(c.in), c.out) << c.in;
}

// In the second program the first case fixes the matched type as int, so the string pattern is the
// one blamed, at its own offsets 26-29.
TEST_F(Core, TypeClashMessages) {
  EXPECT_EQ(error("let x = (1 : string)"), "9-10: This expression has type int\nbut is here used with type string");
  EXPECT_EQ(error("let f = function 1 -> 0 | \"a\" -> 1"),
            "26-29: This pattern matches values of type string\nbut is here used to match values of type int");
}

// Warning S is for a discarded value that is not unit, F for a discarded function. The program let
// f x = x; () stays silent because the type of x is still a variable at the end. An optional
// parameter draws warning X only when no unlabelled parameter follows it, as in fun ?x -> 1.
TEST_F(Core, StatementWarnings) {
  struct {
    const char* in;
    const char* letter;  // nullptr: no warning
  } cases[] = {
      {"let f () = 1; ()", "Warning S"},
      {"let f () = (fun x -> x); ()", "Warning F"},
      {"let f () = (); ()", nullptr},
      {"let f () = raise Not_found; ()", "Warning X"},
      {"let f x = x; ()", nullptr},
      {"let f () = ignore (fun x -> x)", "Warning F"},
      {"let f = fun ?x -> 1", "Warning X"},
      {"let f ?x y = y + 1", nullptr},
      {"let f ?x () = ()", nullptr},
  };
  Warnings::parse_options(false, "A");
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    // The checks that wait for final types run at the end of program, so their warnings are also
    // printed before the capture is read below.
    program(c.in);
    std::string err = testing::internal::GetCapturedStderr();
    // A null letter must be handled before the search, because std::string::find needs a real
    // string. These cases demand empty output, so a warning of another kind fails them too.
    if (!c.letter) {
      EXPECT_EQ(err, "") << c.in;
      continue;
    }
    EXPECT_NE(err.find(c.letter), std::string::npos) << c.in << "\n" << err;
  }
}

// Unlike let f x = x; (), where nothing ever fixes x, the later x + 1 makes it int. The check must
// therefore look at the type after the whole program is typed, and the printed int -> int shows
// that the type comes out as usual.
TEST_F(Core, DelayedStatementCheckSeesFinalTypesAndLeavesNoTrace) {
  Warnings::parse_options(false, "A");
  testing::internal::CaptureStderr();
  // x's type is a variable when the statement is typed and int only later.
  EXPECT_EQ(program("let f x = x; x + 1"), "val f : int -> int\n");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Warning S"), std::string::npos) << err;
}

// These forms parse but are refused by the typer. For the local module the location is that of the
// module expression struct end, ten characters from offset 23, and not of the whole let.
TEST_F(Core, LocalModulesAndUnsupportedForms) {
  EXPECT_EQ(error("let x = object end"), "8-18: Immediate objects are not supported by this compiler yet");
  EXPECT_EQ(error("let x = let module M = struct end in 1"),
            "23-33: Local modules are not supported by this compiler yet");
}

}  // namespace

namespace {

using namespace typing_test;

// It starts from the predefined types alone, without the operators of Core, so each test declares
// every value its programs use.
struct Core2 : Typecore_test {};

// In the g program the first call gives g a type with a before b, and the second call then passes
// them the other way round, which is allowed only for a function whose type is already known. For
// one 1 2 the blame is "too many arguments" because one does accept its first argument.
TEST_F(Core2, MoreReachableErrors) {
  declare("type r = { a : int; b : string } and s = { c : int } and p = { f : 'a. 'a -> 'a }");
  value("one", "int -> int");
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"let x = { a = 1; c = 2 }", "8-24: The record field label c belongs to the type s\n"
                                   "but is here mixed with labels of type r"},
      {"let x = one 1 2", "8-11: This function is applied to too many arguments, maybe you forgot a `;'"},
      {"let f g = g ~a:1 ~b:2; g ~b:2 ~a:1",
       "23-24: This function is applied to arguments in an order different from other calls.\n"
       "This is only allowed when the real type is known."},
      {"let v = { f = fun x -> one x }", "14-28: This field value has type int -> int\n"
                                         "which is less general than 'a. 'a -> 'a"},
      {"let g = function { f = (h : int -> int) } -> 0",
       "17-41: The record field label f is polymorphic.\nYou cannot instantiate it in a pattern."},
      {"let x = { b = \"\"; a = 1; a = 2 }", "8-32: The record field label a is defined several times"},
      {"let x = { b = \"\" }", "8-18: Some record field labels are undefined: a"},
  };
  for (const auto& c : cases) EXPECT_EQ(error(c.in), c.out) << c.in;
}

// The label f alone gives r the type p, and r.f is then used at int without making the field
// itself less general: v and g both still print plain p.
TEST_F(Core2, PolymorphicFieldsKeepTheirVariables) {
  declare("type p = { f : 'a. 'a -> 'a }");
  EXPECT_EQ(program("let v = { f = fun x -> x } let g r = r.f 1"), "val v : p\nval g : p -> int\n");
}

// The with expression is reported because it sets both fields of r, leaving nothing to take from
// v. The 1 after raise Not_found can never be used, since raise does not return. In id id 1 the
// first application returns a function that does use the 1, so nothing may be printed.
TEST_F(Core2, WarningsOfRecordsAndApplications) {
  declare("type r = { a : int; b : string }");
  external("raise", "exn -> 'a", "%raise");
  external("id", "'a -> 'a", "%identity");
  struct {
    const char* in;
    const char* warning;
  } cases[] = {
      {"let g v = { v with a = 1; b = \"\" }", "Warning X: this record is defined by a `with' expression"},
      {"let f () = raise Not_found 1", "Warning X: this argument will not be used"},
      {"let f () = id id 1", nullptr},
  };
  Warnings::parse_options(false, "A");
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    program(c.in);
    std::string err = testing::internal::GetCapturedStderr();
    if (!c.warning) {
      EXPECT_EQ(err, "") << c.in;
      continue;
    }
    EXPECT_NE(err.find(c.warning), std::string::npos) << c.in << "\n" << err;
  }
}

// The errors are built by hand and printed directly, without a program or a location, so that each
// wording can be reached by setting just the fields it reads.
TEST_F(Core2, MessagesOfEveryLabelForm) {
  type_expr* t = Predef::int_type;
  auto text = [](const Typecore::error& e) {
    return laid_out([&](Format::formatter& f) { Typecore::print_error(f, e); });
  };
  Typecore::error w(Typecore::error_tag::Apply_wrong_label);
  w.t1 = t;
  // A label that already carries its question mark is printed as it is, whereas the bare x further
  // down gets a tilde in front.
  w.s = "?x";
  EXPECT_EQ(text(w), "Expecting function has type int\nThis argument cannot be applied with label ?x");
  w.s = "x";
  EXPECT_EQ(text(w), "Expecting function has type int\nThis argument cannot be applied with label ~x");
  // No label is set on this one, which selects the wording "is not labeled" in place of a label
  // name.
  Typecore::error a(Typecore::error_tag::Abstract_wrong_label);
  a.t1 = t;
  EXPECT_EQ(text(a), "This function should have type int\nbut its first argument is not labeled");
  Typecore::error g(Typecore::error_tag::Generic_incompatible_type);
  g.t1 = g.t2 = t;
  EXPECT_EQ(text(g), "This expression has type int,\nwhich is incompatibe with its type pattern int.");
  Typecore::error m(Typecore::error_tag::Label_missing);
  m.names = {"b", "c"};
  EXPECT_EQ(text(m), "Some record field labels are undefined: b c");
  Typecore::error bc(Typecore::error_tag::Bad_conversion);
  bc.s = "%y";
  bc.c = 'y';
  EXPECT_EQ(text(bc), "Bad conversion %y, at char number 0 in format string ``%y''");
}

TEST_F(Core2, DuplicateRecordPatternLabelsAreFoundAfterQualification) {
  declare_module("M", "type s = { a : int; b : int }");
  // {M.a = x; a = y} names field a twice: the later spelling is reported.
  EXPECT_EQ(error("let f = function { M.a = x; a = y } -> x"),
            "17-35: The record field label a is defined several times");
  // b is given here so that no label is missing and the repeated a is the only thing wrong with
  // the record.
  EXPECT_EQ(error("let x = { M.a = 1; a = 2; b = 3 }"),
            "8-33: The record field label a is defined several times");
}

// A delayed check may unify types to do its work, but the effects must be undone afterwards, or
// running the checks would change types that were already inferred.
TEST_F(Core2, DelayedChecksRollBackTheirUnifications) {
  // The queue is emptied first so that the run below holds exactly the one check added here.
  Typecore::reset_delayed_checks();
  type_expr* v = Ctype::new_variable();
  Typecore::add_delayed_check([v] { Ctype::unify_types(Env::initial_env, v, Predef::int_type); });
  Typecore::run_delayed_checks();
  // Going through the representative matters: had the unification with int survived, v would lead
  // to int and the tag would no longer be that of a variable.
  EXPECT_EQ(Btype::representative(v)->desc->tag(), desc_tag::Tvar);
  EXPECT_TRUE(Typecore::cells.delayed_checks.empty());
}

}  // namespace

namespace {

using namespace typing_test;

struct Core3 : Typecore_test {
  void SetUp() override {
    Typecore_test::SetUp();
    declare("type ('a, 'b, 'c) format = ('a, 'b, 'c, 'c, 'c, 'c) format6");
    value("printf", "('a, unit, unit) format -> 'a");
    value("g", "?x:int -> int -> int");
    value("f", "a:int -> b:int -> int");
  }
};

// Both forms take a format whose type follows from the inner %d, hence int -> 'a in its first
// parameter. The braces stop there, while the parentheses also take the arguments of the inner
// conversions, which adds the extra int. The enclosing fun of () lets the variables be
// generalised, so they print without an underscore.
TEST_F(Core3, SubFormatsAndReaders) {
  EXPECT_EQ(program("let f () = printf \"%{%d%}\""),
            "val f : unit -> (int -> 'a, 'b, 'c, 'd, 'd, 'a) format6 -> unit\n");
  EXPECT_EQ(program("let f () = printf \"%(%d%)\""),
            "val f : unit -> (int -> 'a, 'b, 'c, 'd, 'd, 'a) format6 -> int -> unit\n");
  EXPECT_EQ(error("let f = printf \"%(%d\""), "15-21: Premature end of format string ``\"%(%d\"''");
}

TEST_F(Core3, PrincipalModeWarnsOncePerApplication) {
  Clflags::principal = true;
  Warnings::parse_options(false, "A");
  testing::internal::CaptureStderr();
  // The type is read without being generalised, so in principal mode the elimination of ?x in k 1
  // is reported. The value g has the same type text but is generalised, and g 1 further down must
  // print nothing.
  weak_value("k", "?x:int -> int -> int");
  EXPECT_EQ(program("let a = k 1"), "val a : int\n");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Warning X: eliminated optional argument"), std::string::npos) << err;
  // A second capture is opened so that the warning from k cannot be mistaken for output of the
  // generalised functions.
  testing::internal::CaptureStderr();
  EXPECT_EQ(program("let a = g 1 let b = f ~b:1 ~a:2"), "val a : int\nval b : int\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // generic arrows: principal
}

}  // namespace

namespace {

using namespace typing_test;

// Deep programs need the compiler's own large stack (the tests run on it). A
// sanitized build spends several times the stack on each level and is given
// shallower programs.
#if defined(VIRLA_ADDRESS_SANITIZER)
constexpr int deep = 20000;
#else
// This is used both as the number of list elements and as the number of statements, and each of
// them adds one level of nesting to the parsed program.
constexpr int deep = 100000;
#endif

struct Deep : Typecore_test {};

TEST_F(Deep, LongListsAndSequencesTypeOnTheCompilersStack) {
  external("ignore", "'a -> unit", "%ignore");
  std::string src = "let l = [";
  // A list may end in a semicolon, so every element can be written as "1;" with no special case
  // for the last.
  for (int i = 0; i < deep; ++i) src += "1;";
  src += "] let s () = ";
  for (int i = 0; i < deep; ++i) src += "ignore 1; ";
  // The sequence does need a last expression after its final semicolon, and () also gives s its
  // result type unit.
  src += "()";
  EXPECT_EQ(program(src), "val l : int list\nval s : unit -> unit\n");
}

}  // namespace

namespace {

using namespace typing_test;

struct Variants : Typecore_test {};

// #v stands for the tags of v, so the first program prints `A and `B of int as if they had been
// written out, joined by `C. In g the alias y keeps the link to v, and the `A returned by the
// other branch is already one of its tags, so the result prints as [> v ].
TEST_F(Variants, HashTypePatternsExpandToTheirTags) {
  declare("type v = [ `A | `B of int ]");
  EXPECT_EQ(program("let f x = match x with #v -> 0 | `C -> 1"), "val f : [> `A | `B of int | `C ] -> int\n");
  EXPECT_EQ(program("let g = function #v as y -> y | `C -> `A"), "val g : [> `A | `B of int | `C ] -> [> v ]\n");
}

}  // namespace

namespace {

using namespace typing_test;

struct ClassPatterns : Typecore_test {
  // The text is wrapped as the left side of a let and only parsed, so it does not matter that a
  // pattern such as (a, b) could not match (). The text must parse as a single binding, since the
  // first item and its first binding are taken without a check.
  const Parsetree::pattern* pattern_of(const std::string& text) {
    Parsetree::structure str = parse("let " + text + " = ()");
    return Parsetree::as<Parsetree::Pstr_value>(str.front()->pstr_desc).bindings.front().pat;
  }
};

TEST_F(ClassPatterns, ParametersBecomeInstanceVariablesOfTheClass) {
  // The question mark in the label makes the parameter optional, so the type of x is wrapped in
  // option, whereas the empty label below leaves the type of the pair as it is.
  auto o = Typecore::type_pattern("3", r.env, r.env, "?x", pattern_of("x"));
  EXPECT_EQ(scheme_text(o.pat->pat_type), "'_a option");
  auto c = Typecore::type_pattern("3", r.env, r.env, "", pattern_of("(a, b)"));
  // This has to be an ASSERT, because the next check indexes the list.
  ASSERT_EQ(c.vars.size(), 2u);
  EXPECT_EQ(std::get<1>(c.vars[0])->name, "b");  // most recent first
  EXPECT_EQ(scheme_text(c.pat->pat_type), "'_a * '_b");
  // The same name a is looked up in both resulting environments: for methods it is an instance
  // variable carrying the class number "3" that was passed in, while in the other environment it
  // is an ordinary value.
  auto in_methods = Env::lookup_value_by_longident(Longident::Lident("a"), c.met_env).second;
  EXPECT_EQ(in_methods->val_kind->tag, value_kind_tag::Val_ivar);
  EXPECT_EQ(in_methods->val_kind->name, "3");
  auto as_value = Env::lookup_value_by_longident(Longident::Lident("a"), c.val_env).second;
  EXPECT_EQ(as_value->val_kind->tag, value_kind_tag::Val_reg);
}

TEST_F(ClassPatterns, TheSelfPatternIsBoundThreeWays) {
  type_expr* self = Ctype::new_variable();
  auto s = Typecore::type_self_pattern("3", self, r.env, r.env, r.env, pattern_of("self"));
  // The environment is a parameter because the self pattern yields three of them, and the kind
  // bound to the name in each is what the test compares.
  auto kind = [&](const char* n, Env::env e) {
    return Env::lookup_value_by_longident(Longident::Lident(n), e).second->val_kind;
  };
  EXPECT_EQ(kind("self", s.val_env)->tag, value_kind_tag::Val_unbound);
  EXPECT_EQ(kind("selfpat-3", s.par_env)->tag, value_kind_tag::Val_unbound);
  // Names such as selfpat-* contain characters that no source identifier can have, so they cannot
  // clash with a name of the program and are reached only by building the identifier by hand.
  const value_kind* k = kind("selfpat-*", s.met_env);
  EXPECT_EQ(k->tag, value_kind_tag::Val_self);
  EXPECT_EQ(k->meths, s.meths);
  // This compares pointers: the type recorded for self must be the very node passed in, so that
  // whatever is learnt about it later is seen through both.
  EXPECT_EQ(k->self_type, self);
}

// The typed application lists its arguments in the order of the
// parameters, whatever the order they were written in.
struct Application : Typecore_test {};

// The three parameters have different types, so the list of types alone shows the order: the call
// is written b, unit, a, and the result must read int, string, unit.
TEST_F(Application, ArgumentsAreInParameterOrder) {
  value("f", "a:int -> b:string -> unit -> int");
  Parsetree::structure s = parse("f ~b:\"s\" () ~a:1;;");
  // The typer is called directly because program returns only printed types, and the order of the
  // arguments is visible only in the typed tree.
  auto [e, p] = Typecore::type_toplevel_expression(
      r.env, nullptr, Parsetree::as<Parsetree::Pstr_eval>(s[0]->pstr_desc).exp);
  ASSERT_EQ(e->exp_desc.tag, Typedtree::expression_tag::Texp_apply);
  const Typedtree::arg_list& args = e->exp_desc.args;
  ASSERT_EQ(args.size(), 3u);
  std::vector<std::string> types;
  // An argument slot may hold no expression, so the pointer is tested before its type is read, and
  // an empty slot would show up as "none" in the comparison.
  for (const auto& a : args) types.push_back(a.first ? scheme_text(a.first->exp_type) : "none");
  EXPECT_EQ(types, (std::vector<std::string>{"int", "string", "unit"}));
}

}  // namespace
