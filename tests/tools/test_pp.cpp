// A stand-in preprocessor for the tests of "-pp": ignores its source file
// and writes, on standard output, one of a few fixed outputs chosen by its
// first argument:
//   impl       a marshalled implementation tree recorded as read from
//              orig.ml (a function whose local variable is unused)
//   unnamed N  the same tree recorded as read from N, its positions without
//              a file name (a message rereads N for the line)
//   intf       a marshalled interface tree (one value declaration)
//   truncated  the implementation output cut short inside the tree
//   badshape   a well-formed marshalled value that is no structure
//   cyclic     a structure whose list of items loops back on itself
//   oldmagic   an implementation tree behind an older magic number
//   text       plain source text
//   roundtrip  the source file parsed and written back as a marshalled
//              tree (implementation or interface by its extension)
//   fail       nothing, and exit code 3
//   usage: test_pp MODE SOURCE
#include <cstdio>
#include <cstring>
#include <string>

#include "common/magic.h"
#include "parsing/parse.h"
#include "tests/tools/ast_writer.h"
#include "utils/lexing.h"
#include "utils/marshal.h"

namespace {

using Marshal::value;

Marshal::heap h;
// The file name of every position.
const char* pos_file = "orig.ml";

value pos(int lnum, int bol, int cnum) {
  return h.block(0, {h.string(pos_file), Marshal::of_int(lnum), Marshal::of_int(bol), Marshal::of_int(cnum)});
}
// A span on one line of orig.ml: line, start of the line, first and last
// column.
value loc(int line, int bol, int c1, int c2) {
  return h.block(0, {pos(line, bol, bol + c1), pos(line, bol, bol + c2), Marshal::of_bool(false)});
}
value nil() { return Marshal::of_int(0); }
value cons(value hd, value tl) { return h.block(0, {hd, tl}); }
value node(value desc, value l) { return h.block(0, {desc, l}); }
value lident(const char* s) { return h.block(0, {h.string(s)}); }
value int_const(int n) { return h.block(0, {Marshal::of_int(n)}); }

//   let f () =
//     let unused = 1 in
//     2
value implementation() {
  value unit_pat = node(h.block(4, {lident("()"), Marshal::of_int(0), Marshal::of_bool(false)}), loc(1, 0, 6, 8));
  value unused_pat = node(h.block(0, {h.string("unused")}), loc(2, 11, 6, 12));
  value one = node(h.block(1, {int_const(1)}), loc(2, 11, 15, 16));
  value two = node(h.block(1, {int_const(2)}), loc(3, 32, 2, 3));
  value let = node(h.block(2, {Marshal::of_int(0), cons(h.block(0, {unused_pat, one}), nil()), two}), loc(2, 11, 2, 3 + 21));
  value fn = node(h.block(3, {h.string(""), Marshal::of_int(0), cons(h.block(0, {unit_pat, let}), nil())}),
                  loc(1, 0, 6, 35));
  value f_pat = node(h.block(0, {h.string("f")}), loc(1, 0, 4, 5));
  value item = node(h.block(1, {Marshal::of_int(0), cons(h.block(0, {f_pat, fn}), nil())}), loc(1, 0, 0, 35));
  return cons(item, nil());
}

//   val x : int
value interface() {
  value ty = node(h.block(3, {lident("int"), nil()}), loc(1, 0, 8, 11));
  value vd = h.block(0, {ty, nil()});
  value item = node(h.block(0, {h.string("x"), vd}), loc(1, 0, 0, 11));
  return cons(item, nil());
}

std::string tree_file(const char* magic, value tree, const char* source = "orig.ml") {
  std::string out = magic;
  Marshal::to_buffer(out, h.string(source));
  Marshal::to_buffer(out, tree);
  return out;
}

}  // namespace

int run(int argc, char** argv);

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "test_pp: %s\n", e.what());
    return 2;
  }
}

int run(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: test_pp MODE SOURCE\n");
    return 2;
  }
  std::string mode = argv[1];
  std::string out;
  if (mode == "impl") {
    out = tree_file(VIRLA_AST_IMPL_MAGIC, implementation());
  } else if (mode == "unnamed" && argc > 2) {
    pos_file = "";
    out = tree_file(VIRLA_AST_IMPL_MAGIC, implementation(), argv[2]);
  } else if (mode == "intf") {
    out = tree_file(VIRLA_AST_INTF_MAGIC, interface());
  } else if (mode == "truncated") {
    out = tree_file(VIRLA_AST_IMPL_MAGIC, implementation());
    out.resize(out.size() - 40);
  } else if (mode == "badshape") {
    out = tree_file(VIRLA_AST_IMPL_MAGIC, cons(Marshal::of_int(5), nil()));
  } else if (mode == "cyclic") {
    value cell = cons(implementation().is_int() ? nil() : Marshal::field(implementation(), 0), nil());
    Marshal::set_field(cell, 1, cell);
    out = tree_file(VIRLA_AST_IMPL_MAGIC, cell);
  } else if (mode == "oldmagic") {
    out = tree_file("Dovo1999M010", implementation());
  } else if (mode == "text") {
    out = "let f () =\n  let unused = 1 in\n  2\n";
  } else if (mode == "roundtrip" && argc > 2) {
    std::string src = argv[2];
    bool intf = src.size() > 4 && src.compare(src.size() - 4, 4, ".mli") == 0;
    Lexing::lexbuf lb = Lexing::from_file(src);
    Location::init(lb, src);
    out = intf ? VIRLA_AST_INTF_MAGIC : VIRLA_AST_IMPL_MAGIC;
    Marshal::to_buffer(out, h.string(src));
    Marshal::to_buffer(out, intf ? Ast_writer::of_signature(h, Parse::interface(lb))
                                 : Ast_writer::of_structure(h, Parse::implementation(lb)));
  } else if (mode == "fail") {
    return 3;
  } else {
    std::fprintf(stderr, "test_pp: unknown mode %s\n", mode.c_str());
    return 2;
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
