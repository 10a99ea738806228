// The settings of the compilers, one cell per command-line option, filled by
// the drivers while they parse the command line and read by every phase.
//
// The accumulating lists (objfiles, ccobjs, dllibs, include_dirs, ccopts,
// dllpaths) are kept in command-line order: the oldest entry first.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace Clflags {

extern std::vector<std::string> objfiles;
extern std::vector<std::string> ccobjs;
extern std::vector<std::string> dllibs;
extern bool compile_only;
extern std::optional<std::string> output_name;
extern std::vector<std::string> include_dirs;
extern bool no_std_include;
extern bool print_types;
extern bool make_archive;
extern bool debug;
extern bool fast;  // "-unsafe"
extern bool link_everything;
extern bool custom_runtime;
extern bool output_c_object;
extern std::vector<std::string> ccopts;
extern bool classic;
extern bool nopervasives;
extern std::optional<std::string> preprocessor;
extern bool nobuiltintypes;
extern bool annotations;
extern bool use_threads;
extern bool use_vmthreads;
extern bool noassert;
extern bool verbose;
extern std::string use_prims;
extern std::string use_runtime;
extern bool principal;
extern bool recursive_types;
extern bool make_runtime;
extern bool gprofile;
extern std::string c_compiler;
extern std::string c_linker;
extern bool no_auto_link;
extern std::vector<std::string> dllpaths;
extern bool make_package;
extern std::optional<std::string> for_package;
extern bool dump_parsetree;
extern bool dump_rawlambda;
extern bool dump_lambda;
extern bool dump_instr;
extern bool no_wendle_lib;
extern bool keep_asm_file;
extern bool optimize_for_speed;
extern bool dump_cmm;
extern bool dump_selection;
extern bool dump_live;
extern bool dump_spill;
extern bool dump_split;
extern bool dump_interf;
extern bool dump_prefer;
extern bool dump_regalloc;
extern bool dump_reload;
extern bool dump_scheduling;
extern bool dump_linear;
extern bool keep_startup_file;
extern bool dump_combine;
extern bool native_code;
extern int inline_threshold;

// "" under "-nostdlib", else prefix and the quoted library directory.
std::string std_include_flag(const std::string& prefix);
// [] under "-nostdlib", else [the library directory].
std::vector<std::string> std_include_dir();

}  // namespace Clflags
