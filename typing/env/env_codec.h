// The ".zvi" value codec: Types values to marshalled bytes, and from the
// generic marshal value tree back, with the constructor numbering of the
// compiled-interface format.
//
// The writer writes the bytes as it walks, without a value tree, and keeps
// sharing: every type node, identifier and mutable cell becomes one block
// however often it is reached, so cycles of the type graph are written as
// cycles. A unit is saved without building the copy its bytes describe:
// the writer walks the live signature in the copy's order, numbering the
// types with Subst's stand-ins (see Subst::stand_ins_for_saving) and leaving
// to Subst's copy only the few forms the stand-ins do not cover (some
// rows, classes inside functors). A type node's block holds its level as
// its distance below the generic level and its id as its difference from
// one more than the id of the node whose block ended before it in the
// stream, so that a saved node's two numbers take a byte each; a type
// constructor's empty memo is the integer 0, which reads as an empty cell
// of its own.
//
// The reader is type-directed and trusts nothing: it checks every kind,
// tag, size and enumeration value against the schema, bounds its recursion
// depth, and rejects link cycles that would make the representative walks
// loop; any mismatch throws Marshal::Error.
#pragma once

#include <new>
#include <string>
#include <utility>
#include <vector>

#include "typing/types/types.h"
#include "utils/marshal.h"
#include "utils/misc.h"

namespace Env_codec {

// Memory ran out while reading the compiled interface FILENAME.
using Out_of_memory_reading = Misc::Out_of_memory_reading;

using crc_list = std::vector<std::pair<std::string, std::string>>;

// Each writer appends one marshalled value, header included, to out.
// (unit name, signature)
void write_unit(std::string& out, const std::string& name, const Types::signature& sg);
// The bytes write_unit writes of the copy of SG for saving
// (Subst::apply_to_signature with Subst::for_saving_copy), written from SG
// without building that copy, and with the same effect on the stamps and
// counters. The caller resets the saving ids and the memos first, as for
// the copy.
void write_saved_unit(std::string& out, const std::string& name, const Types::signature& sg);
// The same bytes into empty pieces, for a caller that writes them out
// without gathering them.
void write_saved_unit(Marshal::pieces& out, const std::string& name, const Types::signature& sg);
std::pair<std::string, Types::signature> decode_unit(Marshal::value v);

void write_crcs(std::string& out, const crc_list& l);
crc_list decode_crcs(Marshal::value v);

// The flag list: true when it holds the recursive-types flag.
void write_flags(std::string& out, bool rectypes);
bool decode_flags(Marshal::value v);

}  // namespace Env_codec
