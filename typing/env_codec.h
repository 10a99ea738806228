// The ".zvi" value codec: Types values to the generic marshal value tree and
// back, with the constructor numbering of the compiled-interface format.
//
// The writer keeps sharing: every type node, identifier and mutable cell
// becomes one block however often it is reached, so cycles of the type graph
// are written as cycles. The reader is type-directed and trusts nothing: it
// checks every kind, tag, size and enumeration value against the schema,
// bounds its recursion depth, and rejects link cycles that would make the
// representative walks loop; any mismatch throws Marshal::Error.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "typing/types.h"
#include "utils/marshal.h"

namespace Env_codec {

using crc_list = std::vector<std::pair<std::string, std::string>>;

// (unit name, signature)
Marshal::value encode_unit(Marshal::heap& h, const std::string& name,
                           const Types::signature& sg);
std::pair<std::string, Types::signature> decode_unit(Marshal::value v);

Marshal::value encode_crcs(Marshal::heap& h, const crc_list& l);
crc_list decode_crcs(Marshal::value v);

// The flag list: true when it holds the recursive-types flag.
Marshal::value encode_flags(Marshal::heap& h, bool rectypes);
bool decode_flags(Marshal::value v);

}  // namespace Env_codec
