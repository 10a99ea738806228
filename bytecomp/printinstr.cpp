// The printed form of each instruction is a fixed format of its operands;
// the instructions without operands print their name alone. A list prints
// each instruction followed by a break, labels glued to the instruction they
// label, inside the caller's vertical box; the list is walked in a loop, so
// a long unit does not deepen the stack.
#include "bytecomp/printinstr.h"

#include "bytecomp/printlambda.h"
#include "typing/types/ident.h"

namespace Printinstr {

using Format::formatter;
using Format::fprintf;
using Instruct::instruction;
using Instruct::tag;

namespace {

// The name of each instruction that prints as its name alone.
const char* simple_name(tag k) {
  // A tag missing here yields nullptr, which print_instruction takes as the cue to try int_name
  // next. An empty string would end the search and print a bare tab.
  switch (k) {
    case tag::Kpush: return "push";
    case tag::Krestart: return "restart";
    case tag::Kvectlength: return "vectlength";
    case tag::Kgetvectitem: return "getvectitem";
    case tag::Ksetvectitem: return "setvectitem";
    case tag::Kgetstringchar: return "getstringchar";
    case tag::Ksetstringchar: return "setstringchar";
    case tag::Kboolnot: return "boolnot";
    case tag::Kpoptrap: return "poptrap";
    case tag::Kraise: return "raise";
    case tag::Kcheck_signals: return "check_signals";
    case tag::Knegint: return "negint";
    case tag::Kaddint: return "addint";
    case tag::Ksubint: return "subint";
    case tag::Kmulint: return "mulint";
    case tag::Kdivint: return "divint";
    case tag::Kmodint: return "modint";
    case tag::Kandint: return "andint";
    case tag::Korint: return "orint";
    case tag::Kxorint: return "xorint";
    case tag::Klslint: return "lslint";
    case tag::Klsrint: return "lsrint";
    case tag::Kasrint: return "asrint";
    case tag::Kisint: return "isint";
    case tag::Kisout: return "isout";
    case tag::Kgetmethod: return "getmethod";
    case tag::Kgetdynmet: return "getdynmet";
    case tag::Kstop: return "stop";
    default: return nullptr;
  }
}

// The name of each instruction that prints as its name and one integer.
const char* int_name(tag k) {
  // The integer is always operand a: Kacc with a = 3 prints "acc 3" after its tab.
  switch (k) {
    case tag::Kacc: return "acc";
    case tag::Kenvacc: return "envacc";
    case tag::Kpop: return "pop";
    case tag::Kassign: return "assign";
    case tag::Kapply: return "apply";
    case tag::Kreturn: return "return";
    case tag::Kgrab: return "grab";
    case tag::Koffsetclosure: return "offsetclosure";
    case tag::Kmakefloatblock: return "makefloatblock";
    case tag::Kgetfield: return "getfield";
    case tag::Ksetfield: return "setfield";
    case tag::Kgetfloatfield: return "getfloatfield";
    case tag::Ksetfloatfield: return "setfloatfield";
    case tag::Koffsetint: return "offsetint";
    case tag::Koffsetref: return "offsetref";
    case tag::Kgetpubmet: return "getpubmet";
    default: return nullptr;
  }
}

// The name of each instruction that prints as its name and one label.
const char* label_name(tag k) {
  // These also print operand a, but as a label, with the "L" that Klabel puts in front of its own
  // number: Kbranch with a = 7 prints "branch L7", which points at the line starting "L7:".
  switch (k) {
    case tag::Kpush_retaddr: return "push_retaddr";
    case tag::Kbranch: return "branch";
    case tag::Kbranchif: return "branchif";
    case tag::Kbranchifnot: return "branchifnot";
    case tag::Kstrictbranchif: return "strictbranchif";
    case tag::Kstrictbranchifnot: return "strictbranchifnot";
    case tag::Kpushtrap: return "pushtrap";
    default: return nullptr;
  }
}

const char* comparison_name(Lambda::comparison c) {
  switch (c) {
    case Lambda::comparison::Ceq: return "eqint";
    case Lambda::comparison::Cneq: return "neqint";
    case Lambda::comparison::Clt: return "ltint";
    case Lambda::comparison::Cgt: return "gtint";
    case Lambda::comparison::Cle: return "leint";
    case Lambda::comparison::Cge: return "geint";
  }
  // Reached only by a value outside the six enumerators; the empty string still gives the %s in
  // with_operands a valid argument.
  return "";
}

// Each label brings its own leading space and no "L", so {4, 9} prints " 4 9" and an empty vector
// prints nothing.
void labels(formatter& ppf, const std::vector<Instruct::label>& l) {
  for (Instruct::label x : l) fprintf(ppf, " %i", x);
}

void ident(formatter& ppf, Ident::t* const& id) { Ident::print(ppf, id); }

// The last resort of print_instruction, for instructions whose operands fit none of the three name
// tables. A tag without a case here prints nothing at all, so a new instruction needs either a
// table entry or a case.
void with_operands(formatter& ppf, const instruction& i) {
  switch (i.k) {
    case tag::Kappterm: fprintf(ppf, "\tappterm %i, %i", i.a, i.b); return;
    case tag::Kclosure: fprintf(ppf, "\tclosure L%i, %i", i.a, i.b); return;
    // Printed in three pieces because the label list sits between the name and b: labels {3, 8}
    // with b = 2 give "closurerec 3 8, 2". The list is kept in labels->consts, the field Kswitch
    // uses for its first list.
    case tag::Kclosurerec:
      fprintf(ppf, "\tclosurerec");
      labels(ppf, i.labels->consts);
      fprintf(ppf, ", %i", i.b);
      return;
    case tag::Kgetglobal: fprintf(ppf, "\tgetglobal %a", ident, i.id); return;
    case tag::Ksetglobal: fprintf(ppf, "\tsetglobal %a", ident, i.id); return;
    // The box indents continuation lines by 10 columns, so a long constant that breaks stays to
    // the right of the instruction names.
    case tag::Kconst: fprintf(ppf, "@[<10>\tconst@ %a@]", Printlambda::print_constant, i.cst); return;
    case tag::Kmakeblock: fprintf(ppf, "\tmakeblock %i, %i", i.a, i.b); return;
    // The slash separates the targets for constants from those for blocks: consts {1, 2} and
    // blocks {5} print "switch 1 2/ 5".
    case tag::Kswitch:
      fprintf(ppf, "@[<10>\tswitch%a/%a@]", labels, i.labels->consts, labels, i.labels->blocks);
      return;
    case tag::Kccall: fprintf(ppf, "\tccall %s, %i", *i.prim, i.b); return;
    case tag::Kintcomp: fprintf(ppf, "\t%s", comparison_name(i.comparison())); return;
    case tag::Kevent:
      fprintf(ppf, "\tevent \"%s\" %i-%i", i.ev->ev_loc.loc_start.pos_fname.str(), i.ev->ev_loc.loc_start.pos_cnum,
              i.ev->ev_loc.loc_end.pos_cnum);
      return;
    default: return;
  }
}

}  // namespace

// Klabel is handled first because it alone prints without a leading tab. The three tables share no
// tag, so their order among themselves does not affect the output, but with_operands must come
// last since it reports nothing back.
void print_instruction(formatter& ppf, const instruction& i) {
  if (i.k == tag::Klabel) {
    fprintf(ppf, "L%i:", i.a);
    return;
  }
  if (const char* n = simple_name(i.k)) {
    fprintf(ppf, "\t%s", n);
    return;
  }
  if (const char* n = int_name(i.k)) {
    fprintf(ppf, "\t%s %i", n, i.a);
    return;
  }
  if (const char* n = label_name(i.k)) {
    fprintf(ppf, "\t%s L%i", n, i.a);
    return;
  }
  with_operands(ppf, i);
}

void print_instruction_list(formatter& ppf, const Instruct::instruction_list& l) {
  for (const instruction& i : l) {
    print_instruction(ppf, i);
    // Skipping the break after a label keeps the next instruction on its line: Klabel 3 followed
    // by Kpush prints "L3:", a tab and "push". Consecutive labels pile up the same way, as
    // "L3:L4:".
    if (i.k != tag::Klabel) fprintf(ppf, "@ ");
  }
}

void print_instructions(formatter& ppf, const Instruct::instruction_list& l) {
  // In a vertical box each "@ " at its level starts a new line; without the box, short
  // instructions could share one.
  fprintf(ppf, "@[<v 0>%a@]", print_instruction_list, l);
}

}  // namespace Printinstr
