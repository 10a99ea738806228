// The factories of the symbolic instructions. Each fills the operand words
// its constructor uses and leaves the others zero, so that two equal
// instructions are equal word for word.
#include "bytecomp/instruct.h"

#include "typing/types/arena.h"

namespace Instruct {

namespace {

// Builds on simple(k), so the pointer operand stays null and words a and b are the ones that
// change. Operands go in argument order: Kappterm(2, 5) gives a = 2 and b = 5, and Kpop(3) gives a
// = 3 with b left at 0.
instruction with_int(tag k, int32_t a, int32_t b = 0) {
  instruction i = simple(k);
  i.a = a;
  i.b = b;
  return i;
}

}  // namespace

// The constructor tag has no default in the struct, so it must be set here; a and b start at 0 and
// the pointer operand at null. Builders with a pointer operand start from this and then set one
// union member.
instruction simple(tag k) {
  instruction i;
  i.k = k;
  return i;
}

instruction Klabel(label l) { return with_int(tag::Klabel, l); }
instruction Kacc(int n) { return with_int(tag::Kacc, n); }
instruction Kenvacc(int n) { return with_int(tag::Kenvacc, n); }
instruction Kpop(int n) { return with_int(tag::Kpop, n); }
instruction Kassign(int n) { return with_int(tag::Kassign, n); }
instruction Kpush_retaddr(label l) { return with_int(tag::Kpush_retaddr, l); }
instruction Kapply(int n) { return with_int(tag::Kapply, n); }
instruction Kappterm(int n, int sz) { return with_int(tag::Kappterm, n, sz); }
instruction Kreturn(int n) { return with_int(tag::Kreturn, n); }
instruction Kgrab(int n) { return with_int(tag::Kgrab, n); }
instruction Kclosure(label l, int nvars) { return with_int(tag::Kclosure, l, nvars); }

// A recursive group has several entry labels, so they go into consts of an arena table, with
// blocks left empty. Word a stays 0, which means lbl() says nothing useful for this constructor.
instruction Kclosurerec(std::vector<label> lbls, int nvars) {
  instruction i = with_int(tag::Kclosurerec, 0, nvars);
  i.labels = Arena::make<label_table>(label_table{std::move(lbls), {}});
  return i;
}

instruction Koffsetclosure(int k) { return with_int(tag::Koffsetclosure, k); }

instruction Kgetglobal(Ident::t* id) {
  instruction i = simple(tag::Kgetglobal);
  i.id = id;
  return i;
}

instruction Ksetglobal(Ident::t* id) {
  instruction i = simple(tag::Ksetglobal);
  i.id = id;
  return i;
}

instruction Kconst(Lambda::constant c) {
  instruction i = simple(tag::Kconst);
  i.cst = c;
  return i;
}

instruction Kmakeblock(int size, int t) { return with_int(tag::Kmakeblock, size, t); }
instruction Kmakefloatblock(int size) { return with_int(tag::Kmakefloatblock, size); }
instruction Kgetfield(int n) { return with_int(tag::Kgetfield, n); }
instruction Ksetfield(int n) { return with_int(tag::Ksetfield, n); }
instruction Kgetfloatfield(int n) { return with_int(tag::Kgetfloatfield, n); }
instruction Ksetfloatfield(int n) { return with_int(tag::Ksetfloatfield, n); }
instruction Kbranch(label l) { return with_int(tag::Kbranch, l); }
instruction Kbranchif(label l) { return with_int(tag::Kbranchif, l); }
instruction Kbranchifnot(label l) { return with_int(tag::Kbranchifnot, l); }
instruction Kstrictbranchif(label l) { return with_int(tag::Kstrictbranchif, l); }
instruction Kstrictbranchifnot(label l) { return with_int(tag::Kstrictbranchifnot, l); }

// The numbers of immediate and block cases are the sizes of the two vectors; a and b stay 0.
instruction Kswitch(std::vector<label> consts, std::vector<label> blocks) {
  instruction i = simple(tag::Kswitch);
  i.labels = Arena::make<label_table>(label_table{std::move(consts), std::move(blocks)});
  return i;
}

instruction Kpushtrap(label l) { return with_int(tag::Kpushtrap, l); }

// The name is copied into the arena, so the instruction does not depend on the caller's string.
// The arity goes in b: Kccall("f", 3) has a = 0 and b = 3.
instruction Kccall(const std::string& name, int arity) {
  instruction i = with_int(tag::Kccall, 0, arity);
  i.prim = Arena::make<std::string>(name);
  return i;
}

// Stored in b rather than a, because comparison() reads it back from b.
instruction Kintcomp(Lambda::comparison c) { return with_int(tag::Kintcomp, 0, (int32_t)c); }
instruction Koffsetint(int n) { return with_int(tag::Koffsetint, n); }
instruction Koffsetref(int n) { return with_int(tag::Koffsetref, n); }
instruction Kgetpubmet(int t) { return with_int(tag::Kgetpubmet, t); }

// Keeps the caller's pointer and does not copy the event, so a position written through the
// instruction is seen by whoever else holds that event.
instruction Kevent(debug_event* ev) {
  instruction i = simple(tag::Kevent);
  i.ev = ev;
  return i;
}

}  // namespace Instruct
