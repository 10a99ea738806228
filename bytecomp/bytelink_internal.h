// What the two sources of Bytelink share: the link actions and the linking
// of one unit onto an output function.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bytecomp/zvo_format.h"

namespace Bytelink::detail {

struct link_action {
  bool archive;  // the needed members of a library, else one object
  std::string file;
  std::vector<Zvo_format::compilation_unit> units;
};

// Receives each unit's relocated code.
using output_fn = std::function<void(const std::string& code)>;

// Links every unit of the actions, in order, through out; code_offset gives
// the offset in the code of the next unit (for the debug entries).
void link_file(const output_fn& out, const std::function<long()>& code_offset, const link_action& a);

// The C requirements once the libraries have been scanned, in the order the
// commands use them.
extern std::vector<std::string> final_ccobjs, final_ccopts, final_dllibs;

// Debug entries (code offset, event bytes), newest first.
extern std::vector<std::pair<long, std::string>> debug_info;

// Creates the file for writing, permissions 0777, truncated.
std::FILE* open_out_exec(const std::string& name);
[[noreturn]] void io_failed();
void output_string(std::FILE* oc, const std::string& s);

// The custom-runtime and C-object outputs (bytelink_custom.cpp).
void link_custom(const std::vector<link_action>& tolink, const std::string& output_name);
void link_output_obj(const std::vector<link_action>& tolink, const std::string& output_name);
// The bytecode executable (bytelink.cpp).
void link_bytecode(const std::vector<link_action>& tolink, const std::string& exec_name, bool standalone);

}  // namespace Bytelink::detail
