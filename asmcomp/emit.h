// The x86 assembly emitter: writes the assembly file of one unit in the
// macro-assembler syntax, for 32-bit x86 with the x87 floating-point unit.
//
// Labels come from three disjoint ranges, all written "L" and a number:
// code labels as drawn from Linearize (below 100000000), data labels of C--
// plus 100000000 (data_label_base), and the frame table's file-name labels
// from 200000000 (Emitaux::frame_label_base). A unit can hold as many of
// each as the counters reach without two meaning the same place.
#pragma once

#include <string>
#include <vector>

#include "asmcomp/cmm.h"
#include "asmcomp/linearize.h"

namespace Emit {

inline constexpr int data_label_base = 100000000;

void fundecl(const Linearize::fundecl& f);
void data(const std::vector<Cmm::data_item>& l);
// unit_symbol is the unit's symbol prefix ("dovo" and the unit's name), from
// which the bracketing symbols are made.
void begin_assembly(const std::string& unit_symbol);
void end_assembly();

// The text of a float literal for the assembler: the literal itself when it
// is a finite decimal number (with ".0" before an exponent that lacks a
// point), otherwise its bit pattern as a hexadecimal real ("0...r").
std::string float_literal(const std::string& s, bool single);

// The per-function frame size, for tests.
int frame_size();

}  // namespace Emit
