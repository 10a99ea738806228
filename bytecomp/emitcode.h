// Emitcode: symbolic instructions to code words, with label patching,
// relocations for globals, literals and primitives, and the debug events;
// and the writing of bytecode object files.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "bytecomp/instruct.h"
#include "bytecomp/zvo_format.h"
#include "utils/marshal.h"

namespace Emitcode {

using reloc_list = std::vector<std::pair<Zvo_format::reloc_info, int32_t>>;

// What a unit's descriptor records besides its code: the interfaces its
// typing imported (name, digest) and the C primitives it declares.
struct unit_imports {
  std::vector<std::pair<std::string, std::string>> imports;
  std::vector<std::string> primitives;
};

// Writes a complete ".zvo" on oc (opened in binary mode at its start): the
// magic number, the descriptor's offset, the code, the events under "-g",
// the descriptor. Throws std::system_error when a write fails (the caller
// removes the file).
void to_file(std::FILE* oc, const std::string& unit_name, const Instruct::instruction_list& code,
             const unit_imports& info);

// Writes only the code at oc's position; returns the relocations relative
// to the start of that code, newest first.
reloc_list emit_for_pack(std::FILE* oc, const Instruct::instruction_list& code);

// Encodes into the emitter's buffer and returns its bytes, the relocations
// in emission order and the events met (for tests and benchmarks).
struct emitted {
  std::string code;
  reloc_list relocs;
  std::vector<Instruct::debug_event*> events;  // newest first
};
emitted emit_to_bytes(const Instruct::instruction_list& code);

// The marshal tree of an event list, in the order given.
Marshal::value encode_events(Marshal::heap& h, const std::vector<Instruct::debug_event*>& events);

}  // namespace Emitcode
