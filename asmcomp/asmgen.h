// The back end's pass driver: every C-- function goes through selection,
// allocation combining, liveness, spill placement, live-range splitting,
// register allocation (repeated while reloading makes temporaries, at most
// 50 rounds), linearisation, scheduling and emission. The passes are rows
// of a table, each with its dump option and, in a checked build, a verifier
// of what the pass guarantees.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "asmcomp/cmm.h"
#include "asmcomp/linearize.h"
#include "asmcomp/mach.h"
#include "bytecomp/lambda.h"
#include "utils/format.h"

namespace Asmgen {

struct error {
  std::string assembler_error;  // Assembler_error: the assembly file
};

struct Error : std::exception {
  error err;
  explicit Error(error e) : err(std::move(e)) {}
  const char* what() const noexcept override { return "Asmgen.Error"; }
};

void print_error(Format::formatter& ppf, const error& e);

// The most allocation rounds one function may take.
inline constexpr int max_regalloc_rounds = 50;

// The whole unit: closure conversion and C-- generation of the unit's term
// (whose global block has `size` fields), then every phrase through the
// passes, into prefix.obj.
void compile_implementation(const std::string& prefix, Format::formatter& ppf, int size, Lambda::term lam);

void compile_fundecl(Format::formatter& ppf, const Cmm::fundecl& f);
void compile_phrase(Format::formatter& ppf, const Cmm::phrase& p);
Mach::fundecl regalloc(Format::formatter& ppf, int round, const Mach::fundecl& f);

// Writes the assembly file of a unit made of the given phrases (prefix is
// the output name without extension, unit_symbol the unit's symbol prefix)
// and assembles it into prefix.obj. The assembly file is kept under -S and
// removed otherwise, unless the assembler fails.
void compile_phrases(const std::string& prefix, Format::formatter& ppf, const std::string& unit_symbol,
                     const std::vector<Cmm::phrase>& phrases);

// Verifiers, run by a checked build after the passes; each returns the
// first broken invariant as a message naming the register or instruction.
std::string check_defined(const Mach::fundecl& f);
std::string check_allocated(const Mach::fundecl& f);
// Every slot the linear code names lies in the frame or the extra-parameter
// area.
std::string check_linear_frame(const Linearize::fundecl& f);

}  // namespace Asmgen
