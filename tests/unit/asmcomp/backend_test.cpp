// The whole back end on hand-written C--: selection, allocation and linear
// code are golden dumps (-dsel, -dalloc, -dlinear) for functions with
// register pressure, spills, float code and calls; the unit's assembly is
// golden too and must assemble with the platform's "ml".
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "common/sanitizer.h"
#include "asmcomp/asmgen.h"
#include "asmcomp/emit.h"
#include "asmcomp/emitaux.h"
#include "asmcomp/linearize.h"
#include "asmcomp/selection.h"
#include "utils/clflags.h"
#include "utils/filename.h"
#include "utils/misc.h"

namespace {

using namespace Cmm;
using O = operation_tag;

expr op2(O t, expr a, expr b) { return Cop(op(t), {a, b}); }
expr var(Ident::t* id) { return Cvar(id); }
Ident::t* id(const char* n) { return Ident::create_fresh(n); }
expr call(const char* f, std::vector<expr> args, machtype ty = machtype_int) {
  args.insert(args.begin(), Cconst_symbol(f));
  return Cop(Capply(ty, Debuginfo::none), args);
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void expect_golden(const std::string& name, const std::string& actual) {
  std::string path = std::string(GOLDEN_DIR) + "/" + name;
  if (std::getenv("VIRLA_UPDATE_GOLDEN")) {
    std::ofstream(path, std::ios::binary) << actual;
    return;
  }
  EXPECT_EQ(slurp(path), actual) << "golden file " << path;
}

// Code labels and stamps of identifiers depend on what ran before in the
// process: labels are renamed in order of appearance.
std::string normalize(const std::string& s) {
  std::map<long, int> names;
  std::string out;
  for (size_t i = 0; i < s.size();) {
    if (s[i] == 'L' && i + 1 < s.size() && std::isdigit((unsigned char)s[i + 1]) &&
        (i == 0 || !std::isalnum((unsigned char)s[i - 1]))) {
      size_t j = i + 1;
      while (j < s.size() && std::isdigit((unsigned char)s[j])) j++;
      long n = std::stol(s.substr(i + 1, j - i - 1));
      if (n < Linearize::label_limit) {
        auto it = names.emplace(n, (int)names.size()).first;
        out += "L@" + std::to_string(it->second);
      } else {
        out += s.substr(i, j - i);
      }
      i = j;
    } else {
      out += s[i++];
    }
  }
  return out;
}

// Sum of many values computed from the arguments, all live across a call:
// more values than registers.
fundecl pressure() {
  Ident::t* a = id("a");
  Ident::t* b = id("b");
  std::vector<Ident::t*> xs;
  for (int k = 0; k < 8; k++) xs.push_back(id(("x" + std::to_string(k)).c_str()));
  expr sum = var(xs[0]);
  for (int k = 1; k < 8; k++) sum = op2(O::Caddi, sum, var(xs[k]));
  expr body = Csequence(call("dovoT__g_102", {var(a)}), sum);
  for (int k = 7; k >= 0; k--) body = Clet(xs[k], op2(O::Cmuli, op2(O::Caddi, var(a), Cconst_int(k)), var(b)), body);
  return {"dovoT__pressure_100", {{a, machtype_int}, {b, machtype_int}}, body, true};
}

// A comparison whose value lives across a call, and a loop with an exit.
fundecl compare() {
  Ident::t* a = id("a");
  Ident::t* b = id("b");
  Ident::t* c = id("c");
  Ident::t* i = id("i");
  expr loop = Ccatch(7, {},
                     Cloop(Cifthenelse(Cop(Ccmpi(comparison::Cge), {var(i), var(b)}), Cexit(7, {}),
                                       Cassign(i, op2(O::Caddi, var(i), Cconst_int(2))))),
                     Ctuple({}));
  expr body = Clet(c, Cop(Ccmpi(comparison::Clt), {var(a), var(b)}),
                   Clet(i, Cconst_int(1),
                        Csequence(call("dovoT__g_102", {var(b)}),
                                  Csequence(loop, op2(O::Caddi, var(c), var(i))))));
  return {"dovoT__compare_101", {{a, machtype_int}, {b, machtype_int}}, body, true};
}

// Float arithmetic from memory and constants, a float comparison, an
// allocation of a boxed float and a C call.
fundecl floats() {
  Ident::t* p = id("p");
  Ident::t* x = id("x");
  Ident::t* y = id("y");
  expr load = Cop(Cload(memory_chunk::Double), {var(p)});
  expr sum = op2(O::Caddf, op2(O::Cmulf, var(x), load), Cconst_float("2.5"));
  expr cond = Cifthenelse(Cop(Ccmpf(comparison::Clt), {var(y), Cconst_float("1e10")}), Cconst_int(1), Cconst_int(3));
  expr box = Cop(op(O::Calloc), {Cconst_natint(2301), var(y)});
  expr body = Clet(y, sum,
                   Csequence(Cop(Cextcall("dovo_check", machtype_void, false, Debuginfo::none), {cond, var(p)}),
                             box));
  return {"dovoT__floats_102", {{p, machtype_addr}, {x, machtype_float}}, body, true};
}

// A float expression deeper than the x87 stack.
fundecl deep() {
  Ident::t* x = id("x");
  std::function<expr(int)> tree = [&](int d) -> expr {
    if (d == 0) return var(x);
    return op2(d % 2 ? O::Caddf : O::Cmulf, tree(d - 1), tree(d - 1));
  };
  return {"dovoT__deep_103", {{x, machtype_float}}, tree(10), true};
}

struct dumps_on {
  dumps_on() { Clflags::dump_selection = Clflags::dump_regalloc = Clflags::dump_linear = true; }
  ~dumps_on() { Clflags::dump_selection = Clflags::dump_regalloc = Clflags::dump_linear = false; }
};

std::string compile(const std::string& dir, const std::vector<phrase>& phrases, std::string& dump_text) {
  auto ppf = Format::formatter_of_buffer(dump_text);
  Clflags::keep_asm_file = true;
  Asmgen::compile_phrases(dir + "/t", *ppf, "dovoT", phrases);
  Clflags::keep_asm_file = false;
  Format::pp_print_flush(*ppf);
  return slurp(dir + "/t.asm");
}

struct scratch {
  std::string dir;
  scratch() {
    char t[] = "/tmp/backend_testXXXXXX";
    dir = ::mkdtemp(t);
  }
  ~scratch() { std::system(("rm -rf " + dir).c_str()); }
};

// The deepest the x87 stack gets in the assembly text.
int x87_depth(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  int depth = 0, peak = 0;
  while (std::getline(in, line)) {
    std::istringstream w(line);
    std::string mn, rest;
    w >> mn;
    if (mn.back() == ':') w >> mn;
    std::getline(w, rest);
    bool no_operand = rest.find_first_not_of(" \t") == std::string::npos;
    if (mn == "fld" || mn == "fldz" || mn == "fld1" || mn == "fild" || mn == "fldln2" || mn == "fldlg2") depth++;
    else if (mn == "fstp" || mn == "fistp" || mn == "fcomp") depth--;
    else if (mn == "fcompp") depth -= 2;
    else if (no_operand && (mn == "fadd" || mn == "fsub" || mn == "fmul" || mn == "fdiv" || mn == "fsubr" || mn == "fdivr"))
      depth--;
    peak = std::max(peak, depth);
  }
  return peak;
}

TEST(Backend, GoldenDumpsAndAssembly) {
  scratch tmp;
  dumps_on on;
  std::string dumps;
  std::string text = compile(tmp.dir,
                             {Cfunction(pressure()), Cfunction(compare()), Cfunction(floats()), Cfunction(deep()),
                              Cdata({Cglobal_symbol("dovoT"), Cdefine_symbol("dovoT"), Cint(1)})},
                             dumps);
  expect_golden("backend.dump", normalize(dumps));
  expect_golden("backend.asm", normalize(text));
  EXPECT_TRUE(std::ifstream(tmp.dir + "/t.obj").good());
  // The value of a comparison is widened into a register, never a slot.
  EXPECT_EQ(text.find("movzx\tDWORD PTR"), std::string::npos);
  EXPECT_LE(x87_depth(text), Selection::x87_stack_slots);
}

TEST(Backend, StampsRestartPerFunction) {
  scratch tmp;
  Clflags::dump_selection = true;
  std::string d1, d2;
  compile(tmp.dir, {Cfunction(compare())}, d1);
  compile(tmp.dir, {Cfunction(compare())}, d2);
  Clflags::dump_selection = false;
  EXPECT_EQ(normalize(d1), normalize(d2));
}

TEST(Backend, AssemblerFailureKeepsTheFile) {
  scratch tmp;
  std::string dumps;
  auto ppf = Format::formatter_of_buffer(dumps);
  // The assembler is made to fail by an object name in a directory that
  // does not exist.
  try {
    Asmgen::compile_phrases(tmp.dir + "/none/t", *ppf, "dovoT", {Cfunction(compare())});
    ADD_FAILURE() << "no error";
  } catch (const Asmgen::Error& e) {
    std::string msg;
    auto f = Format::formatter_of_buffer(msg);
    Asmgen::print_error(*f, e.err);
    Format::pp_print_flush(*f);
    EXPECT_EQ(msg.rfind("Assembler error, input left in file ", 0), 0u);
    std::string kept = Filename::to_native(e.err.assembler_error);
    EXPECT_TRUE(std::ifstream(kept).good()) << kept;
    std::remove(kept.c_str());
  }
}

}  // namespace

namespace {

// A unit's initialisation code can be one very long sequence: the passes
// must not run out of stack on it.
TEST(Backend, LongSequence) {
#if defined(VIRLA_ADDRESS_SANITIZER)
  GTEST_SKIP() << "the passes' frames under the address sanitizer are several times larger than the back end's stack allows for";
#endif
  scratch tmp;
  Ident::t* a = id("a");
  expr body = var(a);
  for (int k = 0; k < 30000; k++)
    body = Csequence(Cop(Cstore(memory_chunk::Word), {Cconst_symbol("dovoT"), op2(O::Caddi, var(a), Cconst_int(k))}),
                     body);
  // The passes recurse once per instruction of the sequence: they run on a
  // stack as large as the compilers give them, not on the test's own.
  struct job {
    scratch& tmp;
    expr body;
    Ident::t* a;
  } j{tmp, body, a};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, size_t(128) << 20);
  pthread_t t;
  auto work = [](void* p) -> void* {
    job& j = *static_cast<job*>(p);
    std::string dumps;
    compile(j.tmp.dir, {Cfunction({"dovoT__long_100", {{j.a, machtype_int}}, j.body, true}),
                        Cdata({Cglobal_symbol("dovoT"), Cdefine_symbol("dovoT"), Cint(1)})},
            dumps);
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&t, &attr, work, &j), 0);
  pthread_attr_destroy(&attr);
  pthread_join(t, nullptr);
  EXPECT_TRUE(std::ifstream(tmp.dir + "/t.obj").good());
}

}  // namespace

namespace {

// The arguments of a call are evaluated from the last to the first.
TEST(Backend, ArgumentsRightToLeft) {
  scratch tmp;
  Clflags::dump_selection = true;
  std::string dumps;
  fundecl f{"dovoT__order_100", {}, call("dovoT__f", {call("dovoT__g", {}), call("dovoT__h", {})}), true};
  compile(tmp.dir, {Cfunction(f), Cdata({Cglobal_symbol("dovoT"), Cdefine_symbol("dovoT"), Cint(1)})}, dumps);
  Clflags::dump_selection = false;
  size_t g = dumps.find("call \"dovoT__g\""), h = dumps.find("call \"dovoT__h\"");
  ASSERT_NE(g, std::string::npos);
  ASSERT_NE(h, std::string::npos);
  EXPECT_LT(h, g) << dumps;
}

}  // namespace
