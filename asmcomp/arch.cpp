/*
 * Builds and shifts the addressing modes of the x86 target and prints them along with the target's
 * specific operations. A mode holds no registers: the printers get them in a separate vector with
 * the index where the address registers begin, and addressing_arg_count tells how many a mode
 * takes from there. Printing a specific operation therefore comes down to choosing its text and
 * handing the address part to print_addressing with the right starting index.
 */
#include "asmcomp/arch.h"

#include "asmcomp/reg.h"

namespace Arch {

addressing_mode Ibased(std::string s, int d) { return {addressing_tag::Ibased, std::move(s), 1, d}; }
addressing_mode Iindexed(int d) { return {addressing_tag::Iindexed, {}, 1, d}; }
addressing_mode Iindexed2(int d) { return {addressing_tag::Iindexed2, {}, 1, d}; }
addressing_mode Iscaled(int scale, int d) { return {addressing_tag::Iscaled, {}, scale, d}; }
addressing_mode Iindexed2scaled(int scale, int d) { return {addressing_tag::Iindexed2scaled, {}, scale, d}; }

// Iindexed is not constexpr, so this may be built at run time: static initialisers in other source
// files cannot count on it being ready.
const addressing_mode identity_addressing = Iindexed(0);
bool fast_math = false;

// Works on a copy, so a mode shared between instructions keeps its displacement: 4 shifted by 8
// gives a new mode with 12. The sum must fit in an int.
addressing_mode offset_addressing(const addressing_mode& a, int delta) {
  addressing_mode r = a;
  r.disp += delta;
  return r;
}

// These counts must agree with the registers print_addressing reads: one is r.at(k), two are
// r.at(k) and r.at(k + 1).
int addressing_arg_count(const addressing_mode& a) {
  switch (a.tag) {
    case addressing_tag::Ibased: return 0;
    case addressing_tag::Iindexed: return 1;
    case addressing_tag::Iindexed2: return 2;
    case addressing_tag::Iscaled: return 1;
    case addressing_tag::Iindexed2scaled: return 2;
  }
  return 0;
}

const char* float_operation_name(float_operation op) {
  switch (op) {
    case float_operation::Ifloatadd: return "+f";
    case float_operation::Ifloatsub: return "-f";
    case float_operation::Ifloatsubrev: return "-f(rev)";
    case float_operation::Ifloatmul: return "*f";
    case float_operation::Ifloatdiv: return "/f";
    case float_operation::Ifloatdivrev: return "/f(rev)";
  }
  return "";
}

namespace {

// A zero displacement prints nothing, and a negative one keeps the plus sign: -4 gives " + -4".
std::string idx(int n) { return n == 0 ? std::string() : " + " + std::to_string(n); }

// The comma goes before every register but the first one printed, and a start at or past the end
// prints nothing.
void print_regs_sep(reg_printer pr, Format::formatter& ppf, const std::vector<Reg::t*>& regs, size_t from) {
  for (size_t i = from; i < regs.size(); i++) {
    if (i > from) Format::pp_print_string(ppf, ", ");
    pr(ppf, regs[i]);
  }
}

}  // namespace

void print_addressing(reg_printer pr, const addressing_mode& a, Format::formatter& ppf,
                      const std::vector<Reg::t*>& r, size_t k) {
  switch (a.tag) {
    case addressing_tag::Ibased:
      // No register is read for this mode, so r may be empty and k is ignored.
      if (a.disp == 0) Format::fprintf(ppf, "\"%s\"", a.sym);
      else Format::fprintf(ppf, "\"%s\" + %i", a.sym, a.disp);
      return;
    case addressing_tag::Iindexed:
      // Each %a takes two arguments, the printer and then the register. at() throws
      // std::out_of_range when the operation carries too few registers.
      Format::fprintf(ppf, "%a%s", pr, r.at(k), idx(a.disp));
      return;
    case addressing_tag::Iindexed2:
      Format::fprintf(ppf, "%a + %a%s", pr, r.at(k), pr, r.at(k + 1), idx(a.disp));
      return;
    case addressing_tag::Iscaled:
      Format::fprintf(ppf, "%a  * %i%s", pr, r.at(k), a.scale, idx(a.disp));
      return;
    case addressing_tag::Iindexed2scaled:
      // Only the second register is scaled: registers A and B with scale 4 and displacement 8
      // print as "A + B * 4 + 8".
      Format::fprintf(ppf, "%a + %a * %i%s", pr, r.at(k), pr, r.at(k + 1), a.scale, idx(a.disp));
      return;
  }
}

void print_specific_operation(reg_printer pr, const specific_operation& op, Format::formatter& ppf,
                              const std::vector<Reg::t*>& r) {
  // Handed to %t, which calls it in the middle of the format. The address registers are taken from
  // index 0 here.
  auto addr = [&](Format::formatter& f) { print_addressing(pr, op.addr, f, r, 0); };
  switch (op.tag) {
    case specific_tag::Ilea:
      addr(ppf);
      return;
    case specific_tag::Istore_int:
      Format::fprintf(ppf, "[%t] := %s", addr, std::to_string(op.n));
      return;
    case specific_tag::Istore_symbol:
      Format::fprintf(ppf, "[%t] := \"%s\"", addr, op.s);
      return;
    case specific_tag::Ioffset_loc:
      Format::fprintf(ppf, "[%t] +:= %i", addr, op.n);
      return;
    case specific_tag::Ipush:
      Format::pp_print_string(ppf, "push ");
      print_regs_sep(pr, ppf, r, 0);
      return;
    case specific_tag::Ipush_int:
      Format::fprintf(ppf, "push %s", std::to_string(op.n));
      return;
    case specific_tag::Ipush_symbol:
      Format::fprintf(ppf, "push \"%s\"", op.s);
      return;
    case specific_tag::Ipush_load:
      Format::fprintf(ppf, "push [%t]", addr);
      return;
    case specific_tag::Ipush_load_float:
      Format::fprintf(ppf, "pushfloat [%t]", addr);
      return;
    case specific_tag::Isubfrev:
      Format::fprintf(ppf, "%a -f(rev) %a", pr, r.at(0), pr, r.at(1));
      return;
    case specific_tag::Idivfrev:
      Format::fprintf(ppf, "%a /f(rev) %a", pr, r.at(0), pr, r.at(1));
      return;
    case specific_tag::Ifloatarithmem: {
      // Register 0 is the left operand of the arithmetic, so the address registers start at index
      // 1 and the shared addr lambda does not fit.
      auto mem = [&](Format::formatter& f) { print_addressing(pr, op.addr, f, r, 1); };
      Format::fprintf(ppf, "%a %s %s[%t]", pr, r.at(0), float_operation_name(op.fop),
                      op.dbl ? "float64" : "float32", mem);
      return;
    }
    case specific_tag::Ifloatspecial:
      Format::fprintf(ppf, "%s ", op.s);
      print_regs_sep(pr, ppf, r, 0);
      return;
  }
}

Arg::options command_line_options() {
  return {{"-ffast-math", Arg::Set(fast_math), " Inline trigonometric and exponential functions"}};
}

}  // namespace Arch
