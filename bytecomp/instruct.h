// Instruct: the symbolic bytecode instructions that code generation produces
// and the emitter encodes, with the debug events and compilation
// environments that travel with them.
//
// How it works. An instruction is one small value of four words: the
// constructor, two integer operands and one pointer operand whose meaning the
// constructor fixes (an identifier, a structured constant, a label table, a
// primitive name or a debug event). Lists of instructions are vectors, so a
// unit's code is one contiguous array that the emitter scans from the front
// and nothing on that path allocates per instruction. The factories below
// build every constructor with its operands in place; the accessors name
// what each operand means for the constructors that carry it.
//
// Code generation builds a unit back to front (each instruction goes in front
// of the code that follows it): it can push onto a vector that holds the
// list reversed, whose back is the head of the continuation, and reverse it
// once at the end.
//
// Constructors keep their declaration order (the order of the run-time type
// description of the instruction type). Label tables and primitive names are
// allocated in the compilation arena and shared by the copies of an
// instruction.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bytecomp/lambda.h"
#include "parsing/location.h"
#include "typing/env/env.h"
#include "typing/types/ident.h"
#include "typing/types/types.h"

namespace Instruct {

// Where each variable lives at a program point: its stack position from the
// bottom of the function's frame, its field in the closure environment, or
// its offset in words from the running closure within a recursive group.
struct compilation_env {
  Ident::tbl<int> ce_stack = nullptr;
  Ident::tbl<int> ce_heap = nullptr;
  Ident::tbl<int> ce_rec = nullptr;
};

enum class debug_event_kind_tag { Event_before, Event_after, Event_pseudo };
struct debug_event_kind {
  debug_event_kind_tag tag = debug_event_kind_tag::Event_before;
  Types::type_expr* type = nullptr;  // Event_after: the type of the result
};

enum class debug_event_info_tag { Event_function, Event_return, Event_other };
struct debug_event_info {
  debug_event_info_tag tag = debug_event_info_tag::Event_other;
  int count = 0;  // Event_return
};

enum class debug_event_repr_tag { Event_none, Event_parent, Event_child };
struct debug_event_repr {
  debug_event_repr_tag tag = debug_event_repr_tag::Event_none;
  int* ref = nullptr;  // Event_parent, Event_child: the shared counter
};

// A program point for backtraces and debuggers; ev_pos is set by the
// emitter when it meets the Kevent.
struct debug_event {
  int ev_pos = 0;
  std::string ev_module;
  Location::t ev_loc;
  debug_event_kind ev_kind;
  debug_event_info ev_info;
  const Env::summary* ev_typenv = nullptr;
  compilation_env ev_compenv;
  int ev_stacksize = 0;
  debug_event_repr ev_repr;
};

using label = int;

// The 63 constructors, in declaration order.
enum class tag : uint8_t {
  Klabel, Kacc, Kenvacc, Kpush, Kpop, Kassign, Kpush_retaddr, Kapply, Kappterm, Kreturn, Krestart,
  Kgrab, Kclosure, Kclosurerec, Koffsetclosure, Kgetglobal, Ksetglobal, Kconst, Kmakeblock,
  Kmakefloatblock, Kgetfield, Ksetfield, Kgetfloatfield, Ksetfloatfield, Kvectlength,
  Kgetvectitem, Ksetvectitem, Kgetstringchar, Ksetstringchar, Kbranch, Kbranchif, Kbranchifnot,
  Kstrictbranchif, Kstrictbranchifnot, Kswitch, Kboolnot, Kpushtrap, Kpoptrap, Kraise,
  Kcheck_signals, Kccall, Knegint, Kaddint, Ksubint, Kmulint, Kdivint, Kmodint, Kandint, Korint,
  Kxorint, Klslint, Klsrint, Kasrint, Kintcomp, Koffsetint, Koffsetref, Kisint, Kisout,
  Kgetmethod, Kgetpubmet, Kgetdynmet, Kevent, Kstop
};
inline constexpr int constructor_count = 63;

// The labels of Kclosurerec (consts alone) and of Kswitch (the targets of
// the immediate cases, then those of the block tags).
struct label_table {
  std::vector<label> consts;
  std::vector<label> blocks;
};

struct instruction {
  tag k;
  // a: the integer operand (n, size, lbl, k, t) or the first of two;
  // b: the second (Kappterm frame size, Kclosure and Kclosurerec free
  //    variables, Kmakeblock tag, Kccall arity) or a comparison.
  int32_t a = 0;
  int32_t b = 0;
  union {
    const void* none = nullptr;
    Ident::t* id;                 // Kgetglobal, Ksetglobal
    Lambda::constant cst;         // Kconst
    const label_table* labels;    // Kclosurerec, Kswitch
    const std::string* prim;      // Kccall
    debug_event* ev;              // Kevent
  };

  label lbl() const { return a; }
  Lambda::comparison comparison() const { return (Lambda::comparison)b; }
};

using instruction_list = std::vector<instruction>;

// Factories, one per constructor with operands; the constructors without
// operands are made with simple(tag).
instruction simple(tag k);
instruction Klabel(label l);
instruction Kacc(int n);
instruction Kenvacc(int n);
inline instruction Kpush() { return simple(tag::Kpush); }
instruction Kpop(int n);
instruction Kassign(int n);
instruction Kpush_retaddr(label l);
instruction Kapply(int n);
instruction Kappterm(int n, int sz);
instruction Kreturn(int n);
instruction Kgrab(int n);
instruction Kclosure(label l, int nvars);
instruction Kclosurerec(std::vector<label> lbls, int nvars);
instruction Koffsetclosure(int k);
instruction Kgetglobal(Ident::t* id);
instruction Ksetglobal(Ident::t* id);
instruction Kconst(Lambda::constant c);
instruction Kmakeblock(int size, int tag);
instruction Kmakefloatblock(int size);
instruction Kgetfield(int n);
instruction Ksetfield(int n);
instruction Kgetfloatfield(int n);
instruction Ksetfloatfield(int n);
instruction Kbranch(label l);
instruction Kbranchif(label l);
instruction Kbranchifnot(label l);
instruction Kstrictbranchif(label l);
instruction Kstrictbranchifnot(label l);
instruction Kswitch(std::vector<label> consts, std::vector<label> blocks);
instruction Kpushtrap(label l);
instruction Kccall(const std::string& name, int arity);
instruction Kintcomp(Lambda::comparison c);
instruction Koffsetint(int n);
instruction Koffsetref(int n);
instruction Kgetpubmet(int tag);
instruction Kevent(debug_event* ev);

// The empty compilation environment.
inline compilation_env empty_env() { return compilation_env{}; }

}  // namespace Instruct
