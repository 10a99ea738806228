// Each fixture is an instruction list laid out as code generation lays out
// a unit: a branch over the functions, the functions, then the
// initialisation code that ends by storing the unit's global block.
#include "tests/unit/bytecomp/test_units.h"

#include <cstdio>
#include <stdexcept>

#include "typing/types/predef.h"
#include "utils/misc.h"

namespace Test_units {

using namespace Instruct;
using Lambda::comparison;

namespace {

Lambda::constant str(const std::string& s) { return Lambda::Const_base(Asttypes::constant::of_string(s)); }
Lambda::constant num(int n) { return Lambda::Const_int(n); }
instruction K(tag t) { return simple(t); }
Ident::t* global(const std::string& name) { return Ident::create_persistent(name); }

const std::string io_digest = "io-interface-v1!";

// acc printed as an integer (Io field 1) or a string (Io field 0).
void print_int(instruction_list& c) {
  // Arguments are pushed, the closure goes to the accumulator, and Kapply(n) takes the n arguments
  // off. The stack is as deep after the call as before, so callers can go on counting slots.
  c.insert(c.end(), {Kpush(), Kgetglobal(global("Io")), Kgetfield(1), Kapply(1)});
}
void print_string(instruction_list& c) {
  c.insert(c.end(), {Kpush(), Kgetglobal(global("Io")), Kgetfield(0), Kapply(1)});
}
void end_unit(instruction_list& c, const std::string& name) {
  c.insert(c.end(), {Kmakeblock(0, 0), Ksetglobal(global(name))});
}

// The unit's own digest is its first letter sixteen times (Hello gives sixteen H), so name must
// not be empty. Io's digest is the one io() declares, so the two agree.
unit with_io(const std::string& name, instruction_list code, std::vector<std::string> prims = {}) {
  return {name, std::move(code), {{{name, std::string(16, name[0])}, {"Io", io_digest}}, std::move(prims)}};
}

unit io() {
  // For a C call the last argument is pushed first and the first stays in the accumulator:
  // channel, string, 0, length for the output call. Character 10 ends the line. print_int leaves
  // by Kappterm(1, 2), which replaces its two slots, the formatted string and n, by the one
  // argument. The initialisation pushes print_string, then print_int, and reloads print_string, so
  // Kmakeblock(2, 0) makes it field 0 and print_int field 1, as the print helpers expect.
  instruction_list c = {
      Kbranch(1),
      // print_string s (closure field 1: the channel)
      Klabel(2), Kacc(0), Kccall("dovo_ml_string_length", 1), Kpush(), Kconst(num(0)), Kpush(), Kacc(2), Kpush(),
      Kenvacc(1), Kccall("dovo_ml_output", 4), Kconst(num(10)), Kpush(), Kenvacc(1),
      Kccall("dovo_ml_output_char", 2), Kenvacc(1), Kccall("dovo_ml_flush", 1), Kreturn(1),
      // print_int n (closure field 1: print_string)
      Klabel(3), Kacc(0), Kpush(), Kconst(str("%d")), Kccall("dovo_format_int", 2), Kpush(), Kenvacc(1),
      Kappterm(1, 2),
      Klabel(1), Kconst(num(1)), Kccall("dovo_ml_open_descriptor_out", 1), Kclosure(2, 1), Kpush(), Kacc(0),
      Kclosure(3, 1), Kpush(), Kacc(1), Kmakeblock(2, 0), Kpop(1), Ksetglobal(global("Io"))};
  return {"Io", std::move(c), {{{"Io", io_digest}}, {}}};
}

unit hello() {
  instruction_list c = {Kconst(str("Hello, world"))};
  print_string(c);
  end_unit(c, "Hello");
  return with_io("Hello", std::move(c));
}

// The right operand is pushed and the left one is in the accumulator. Prints 42, then 100 / 7 =
// 14, 100 mod 7 = 2, -5, 1 << 3 = 8, 999999, 65 for the character A, and 5.
void arith_ops(instruction_list& c) {
  c.insert(c.end(), {Kconst(num(7)), Kpush(), Kconst(num(6)), K(tag::Kmulint)});
  print_int(c);
  c.insert(c.end(), {Kconst(num(7)), Kpush(), Kconst(num(100)), K(tag::Kdivint)});
  print_int(c);
  c.insert(c.end(), {Kconst(num(7)), Kpush(), Kconst(num(100)), K(tag::Kmodint)});
  print_int(c);
  c.insert(c.end(), {Kconst(num(5)), K(tag::Knegint)});
  print_int(c);
  c.insert(c.end(), {Kconst(num(3)), Kpush(), Kconst(num(1)), K(tag::Klslint)});
  print_int(c);
  c.insert(c.end(), {Kconst(num(1000000)), Koffsetint(-1)});
  print_int(c);
  c.push_back(Kconst(Lambda::Const_base(Asttypes::constant::of_char('A'))));
  print_int(c);
  c.push_back(Kconst(Lambda::Const_pointer(5)));
  print_int(c);
}

// if 3 < 10 then 1 else 0, fused into one compare-and-branch; and the
// unsigned range test.
void arith_branches(instruction_list& c) {
  // The test holds, so the branch to 11 is not taken and 1 is printed. Labels here and in the
  // switches must differ, because the parts of arith() form one instruction list.
  c.insert(c.end(), {Kconst(num(10)), Kpush(), Kconst(num(3)), Kintcomp(comparison::Clt), Kbranchifnot(11),
                     Kconst(num(1)), Kbranch(12), Klabel(11), Kconst(num(0)), Klabel(12)});
  print_int(c);
  c.insert(c.end(), {Kconst(num(5)), Kpush(), Kconst(num(3)), K(tag::Kisout), Kbranchif(13), Kconst(num(0)),
                     Kbranch(14), Klabel(13), Kconst(num(1)), Klabel(14)});
  print_int(c);
  c.insert(c.end(), {Kconst(num(0)), K(tag::Kboolnot)});
  print_int(c);
}

void arith_switches(instruction_list& c) {
  // The first list is indexed by an immediate value, so 2 goes to label 22 and prints 102.
  c.insert(c.end(), {Kconst(num(2)), Kswitch({20, 21, 22}, {}), Klabel(20), Kconst(num(100)), Kbranch(23),
                     Klabel(21), Kconst(num(101)), Kbranch(23), Klabel(22), Kconst(num(102)), Klabel(23)});
  print_int(c);
  // A block goes through the second list by its tag: tag 1 leads to label 32 and prints 202. The 7
  // is only its content.
  c.insert(c.end(), {Kconst(num(7)), Kmakeblock(1, 1), Kswitch({30}, {31, 32}), Klabel(30), Kconst(num(200)),
                     Kbranch(33), Klabel(31), Kconst(num(201)), Kbranch(33), Klabel(32), Kconst(num(202)),
                     Klabel(33)});
  print_int(c);
}

unit arith() {
  instruction_list c;
  arith_ops(c);
  arith_branches(c);
  arith_switches(c);
  end_unit(c, "Arith");
  return with_io("Arith", std::move(c));
}

debug_event* event_at(const char* file, int line, int start, int end) {
  debug_event* ev = Arena::make<debug_event>();
  ev->ev_module = "Funs";
  ev->ev_loc.loc_start = Lexing::position{file, line, 0, start};
  ev->ev_loc.loc_end = Lexing::position{file, line, 0, end};
  ev->ev_info.tag = debug_event_info_tag::Event_function;
  return ev;
}

// The first argument is on top, so a, b, c are slots 0, 1, 2, and each push moves them down by
// one: b is read as Kacc(2) while 100 c is on the stack. Krestart must stand directly before the
// entry of add3, since a call with too few arguments makes a closure that resumes there. id pushes
// x again, hence Kreturn(2). Label 1 comes last, where the opening branch lands.
void funs_code(instruction_list& c) {
  c.insert(c.end(), {
                        Kbranch(1),
                        // add3 a b c = a + 10 b + 100 c
                        K(tag::Krestart), Klabel(41), Kgrab(2), Kacc(2), Kpush(), Kconst(num(100)), K(tag::Kmulint),
                        Kpush(), Kacc(2), Kpush(), Kconst(num(10)), K(tag::Kmulint), K(tag::Kaddint), Kpush(),
                        Kacc(1), K(tag::Kaddint), Kreturn(3),
                        // id x = x
                        Klabel(42), Kacc(0), Kpush(), Kacc(0), Kreturn(2),
                        // fact n, recursive through its own closure
                        Klabel(43), Kevent(event_at("funs.ml", 3, 10, 40)), Kacc(0), Kpush(), Kconst(num(1)),
                        Kintcomp(comparison::Cge), Kbranchifnot(44), Kconst(num(1)), Kreturn(1), Klabel(44), Kacc(0),
                        Koffsetint(-1), Kpush(), Koffsetclosure(0), Kapply(1), Kpush(), Kacc(1), K(tag::Kmulint),
                        Kreturn(1),
                        Klabel(1),
                    });
}

// The closures stay on the stack between calls, f below g. Under three pushed arguments f is slot
// 3, and the first call prints 1 + 20 + 300 = 321.
void funs_calls(instruction_list& c) {
  // f 1 2 3; then g = f 1 2 and g 9; then id f 1 2 3 (over-application, with
  // the return frame pushed first as a call of four arguments needs).
  c.insert(c.end(), {Kclosure(41, 0), Kpush(), Kconst(num(3)), Kpush(), Kconst(num(2)), Kpush(), Kconst(num(1)),
                     Kpush(), Kacc(3), Kapply(3)});
  print_int(c);
  // Two arguments are fewer than the three add3 takes, so the result is a closure g holding 1 and
  // 2; g 9 prints 1 + 20 + 900 = 921.
  c.insert(c.end(), {Kconst(num(2)), Kpush(), Kconst(num(1)), Kpush(), Kacc(2), Kapply(2), Kpush(), Kconst(num(9)),
                     Kpush(), Kacc(1), Kapply(1)});
  print_int(c);
  // Above f lie g, the three-word return frame and the numbers 3, 2, 1, which puts f in slot 7. id
  // returns f, its Kreturn applies that to the three arguments left over, and 321 is printed
  // again.
  c.insert(c.end(), {Kpush_retaddr(52), Kconst(num(3)), Kpush(), Kconst(num(2)), Kpush(), Kconst(num(1)), Kpush(),
                     Kacc(7), Kpush(), Kclosure(42, 0), Kapply(4), Klabel(52)});
  print_int(c);
  c.insert(c.end(), {Kclosurerec({43}, 0), Kpush(), Kconst(num(10)), Kpush(), Kacc(1), Kapply(1)});
  print_int(c);
  c.push_back(Kpop(3));
}

void funs_exceptions(instruction_list& c) {
  // Kmakeblock(2, 0) puts Failure in field 0 and the message in field 1; the handler at 50 finds
  // the exception in the accumulator. Kpoptrap and the branch to 51 are the way out of a body that
  // ends normally, which this one does not.
  c.insert(c.end(), {Kpushtrap(50), Kconst(str("caught Failure boom")), Kpush(),
                     Kgetglobal(Predef::ident_failure), Kmakeblock(2, 0), K(tag::Kraise), K(tag::Kpoptrap),
                     Kbranch(51), Klabel(50), Kgetfield(1)});
  print_string(c);
  c.push_back(Klabel(51));
}

unit funs() {
  instruction_list c;
  funs_code(c);
  funs_calls(c);
  funs_exceptions(c);
  end_unit(c, "Funs");
  return with_io("Funs", std::move(c));
}

unit stub() {
  instruction_list c = {Kconst(num(21)), Kccall("virlactest_twice", 1)};
  print_int(c);
  end_unit(c, "Stub");
  return with_io("Stub", std::move(c), {"virlactest_twice"});
}

unit forward() {
  // Later is read but is not among the imports, so the order of linking decides whether its global
  // is defined. Linked after Later, this prints 5.
  instruction_list c = {Kgetglobal(global("Later")), Kgetfield(0)};
  print_int(c);
  end_unit(c, "Forward");
  return with_io("Forward", std::move(c));
}

unit later() {
  instruction_list c = {Kconst(num(5)), Kmakeblock(1, 0), Ksetglobal(global("Later"))};
  return {"Later", std::move(c), {{{"Later", std::string(16, 'L')}}, {}}};
}

unit unavailable() {
  instruction_list c = {Kconst(num(1)), Kccall("no_such_primitive", 1)};
  end_unit(c, "Unavailable");
  return {"Unavailable", std::move(c), {{}, {"no_such_primitive"}}};
}

unit stale() {
  instruction_list c;
  end_unit(c, "Stale");
  // The code never touches Io: the digest alone, one character away from io_digest, makes this
  // unit disagree with io().
  return {"Stale", std::move(c), {{{"Stale", std::string(16, 'S')}, {"Io", "io-interface-v2!"}}, {}}};
}

// B reads A's global: a pack must put A first.
unit pack_a() {
  instruction_list c = {Kconst(num(40)), Kmakeblock(1, 0), Ksetglobal(global("A"))};
  return {"A", std::move(c), {{{"A", std::string(16, 'a')}}, {}}};
}

unit pack_b() {
  // A's field 0 is 40, so this prints 42.
  instruction_list c = {Kgetglobal(global("A")), Kgetfield(0), Koffsetint(2)};
  print_int(c);
  end_unit(c, "B");
  return with_io("B", std::move(c));
}

// Reads the pack's member through the pack: P's field 1 is B, field 0 is A.
unit pack_user() {
  // The first field read takes A's block out of P, the second takes the 40 out of that block.
  instruction_list c = {Kgetglobal(global("P")), Kgetfield(0), Kgetfield(0)};
  print_int(c);
  end_unit(c, "User");
  return with_io("User", std::move(c));
}

struct fixture {
  const char* name;
  unit (*make)();
};

// Builders are held as pointers and run on request, so that Typing::init_modules() can come before
// the identifiers they use. Names must be distinct, for make() returns the first match.
const fixture fixtures[] = {{"io", io},           {"hello", hello},     {"arith", arith},
                            {"funs", funs},       {"stub", stub},       {"forward", forward},
                            {"later", later},     {"unavailable", unavailable}, {"stale", stale},
                            {"a", pack_a},        {"b", pack_b},        {"user", pack_user}};

}  // namespace

unit make(const std::string& name) {
  for (const fixture& f : fixtures)
    if (name == f.name) return f.make();
  throw std::invalid_argument("no fixture named " + name);
}

std::vector<std::string> fixture_names() {
  std::vector<std::string> r;
  for (const fixture& f : fixtures) r.emplace_back(f.name);
  return r;
}

void write(const unit& u, const std::string& file) {
  std::FILE* oc = std::fopen(file.c_str(), "wb");
  if (oc == nullptr) throw std::runtime_error("cannot open " + file);
  try {
    Emitcode::to_file(oc, u.name, u.code, u.info);
  } catch (...) {
    std::fclose(oc);
    Misc::remove_file(file);
    throw;
  }
  // Buffered bytes may be written only at fclose, so a write error can first show here; the
  // incomplete file is then removed.
  if (std::fclose(oc) != 0) {
    Misc::remove_file(file);
    throw std::runtime_error("cannot write " + file);
  }
}

}  // namespace Test_units
