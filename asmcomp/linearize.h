// Linear code: a function after register allocation, flattened into the
// order in which it is laid out, with explicit labels, branches, jump tables
// and trap operations. The label counter of the whole back end lives here:
// code labels are unique across every function of one run.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "asmcomp/mach.h"

namespace Linearize {

using label = int;

// Code labels stay below this bound, so that the emitter can give data
// labels and frame-table labels ranges of their own.
inline constexpr int label_limit = 100000000;

enum class desc_tag {
  Lend, Lop, Lreloadretaddr, Lreturn, Llabel, Lbranch, Lcondbranch, Lcondbranch3, Lswitch, Lsetuptrap,
  Lpushtrap, Lpoptrap, Lraise
};

struct instruction_desc {
  desc_tag tag = desc_tag::Lend;
  Mach::operation op;                         // Lop
  label lbl = 0;                              // Llabel, Lbranch, Lcondbranch, Lsetuptrap
  Mach::test cond;                            // Lcondbranch
  std::optional<label> l3[3];                 // Lcondbranch3
  std::vector<label> table;                   // Lswitch
};

struct instruction {
  instruction_desc desc;
  instruction* next = nullptr;
  std::vector<Reg::t*> arg;
  std::vector<Reg::t*> res;
  const Debuginfo::t* dbg = nullptr;
  Reg::Set live;
};

struct fundecl {
  std::string fun_name;
  instruction* fun_body = nullptr;
  bool fun_fast = true;
};

label new_label();
bool has_fallthrough(const instruction_desc& d);
extern instruction* const end_instr;
instruction* instr_cons(instruction_desc d, std::vector<Reg::t*> arg, std::vector<Reg::t*> res, instruction* next);
Mach::test invert_test(const Mach::test& t);
// Frees every linear instruction made so far (end_instr stays), once the
// function has been emitted.
void release_instructions();
fundecl linearize(const Mach::fundecl& f);

instruction_desc simple(desc_tag t);
instruction_desc with_label(desc_tag t, label l);

}  // namespace Linearize

namespace Printlinear {

void label(Format::formatter& ppf, const int& l);
void instr(Format::formatter& ppf, Linearize::instruction* const& i);
void all_instr(Format::formatter& ppf, Linearize::instruction* const& i);
void fundecl(Format::formatter& ppf, const Linearize::fundecl& f);

}  // namespace Printlinear
