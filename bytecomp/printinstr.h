// Printinstr: the "-dinstr" dump of symbolic instructions. Each instruction
// prints on its own line, starting with a tab; a label prints as "L%i:" at
// the start of the line of the instruction it labels.
#pragma once

#include "bytecomp/instruct.h"
#include "utils/format.h"

namespace Printinstr {

void print_instruction(Format::formatter& ppf, const Instruct::instruction& i);
void print_instruction_list(Format::formatter& ppf, const Instruct::instruction_list& l);
// The dump entry point: the list in a vertical box.
void print_instructions(Format::formatter& ppf, const Instruct::instruction_list& l);

}  // namespace Printinstr
