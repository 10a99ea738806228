// The numbers of the bytecode opcodes, generated from common/opcodes.def.
#pragma once

#include <cstdint>

namespace Opcodes {

enum opcode : int32_t {
#define OPCODE(name, operands) name,
#include "common/opcodes.def"
#undef OPCODE
  opcode_count
};

// The number of operand words after each opcode, -1 for SWITCH and CLOSUREREC.
inline constexpr int8_t operand_words[] = {
#define OPCODE(name, operands) operands,
#include "common/opcodes.def"
#undef OPCODE
};

// The system's name of each opcode ("ACC0", "PUSH_RETADDR", ...).
inline constexpr const char* names[] = {
#define OPCODE(name, operands) #name,
#include "common/opcodes.def"
#undef OPCODE
};

static_assert(opcode_count == 146, "the instruction set has 146 opcodes");

}  // namespace Opcodes
