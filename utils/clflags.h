// The settings of the compilers, one cell per command-line option, filled by
// the drivers while they parse the command line and read by every phase.
//
// The accumulating lists (objfiles, ccobjs, dllibs, include_dirs, ccopts,
// dllpaths) are kept in command-line order: the oldest entry first.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "utils/config.h"

namespace Clflags {

// The settings, one instance (`cells`) for the process. Each cell is also
// reachable under its own name (Clflags::fast, ...), so that the phases read
// the settings as plain variables while a test can save and restore them all
// at once.
struct state {
  std::vector<std::string> objfiles;
  std::vector<std::string> ccobjs;
  std::vector<std::string> dllibs;
  bool compile_only = false;
  std::optional<std::string> output_name;
  std::vector<std::string> include_dirs;
  bool no_std_include = false;
  bool print_types = false;
  bool make_archive = false;
  bool debug = false;
  bool fast = false;  // "-unsafe"
  bool link_everything = false;
  bool custom_runtime = false;
  bool output_c_object = false;
  std::vector<std::string> ccopts;
  bool classic = false;
  bool nopervasives = false;
  std::optional<std::string> preprocessor;
  bool nobuiltintypes = false;
  bool annotations = false;
  bool use_threads = false;
  bool use_vmthreads = false;
  bool noassert = false;
  bool verbose = false;
  std::string use_prims;
  std::string use_runtime;
  bool principal = false;
  bool recursive_types = false;
  bool make_runtime = false;
  bool gprofile = false;
  // The bytecode compiler's commands; virlaopt's start switches to the native
  // ones.
  std::string c_compiler = Config::defaults::c_compiler;
  std::string c_linker = Config::defaults::c_linker;
  bool no_auto_link = false;
  std::vector<std::string> dllpaths;
  bool make_package = false;
  std::optional<std::string> for_package;
  bool dump_parsetree = false;
  bool dump_rawlambda = false;
  bool dump_lambda = false;
  bool dump_instr = false;
  bool no_wendle_lib = false;
  bool keep_asm_file = false;
  bool optimize_for_speed = true;
  bool dump_cmm = false;
  bool dump_selection = false;
  bool dump_live = false;
  bool dump_spill = false;
  bool dump_split = false;
  bool dump_interf = false;
  bool dump_prefer = false;
  bool dump_regalloc = false;
  bool dump_reload = false;
  bool dump_scheduling = false;
  bool dump_linear = false;
  bool keep_startup_file = false;
  bool dump_combine = false;
  bool native_code = false;
  int inline_threshold = 10;
};
extern state cells;

inline std::vector<std::string>& objfiles = cells.objfiles;
inline std::vector<std::string>& ccobjs = cells.ccobjs;
inline std::vector<std::string>& dllibs = cells.dllibs;
inline bool& compile_only = cells.compile_only;
inline std::optional<std::string>& output_name = cells.output_name;
inline std::vector<std::string>& include_dirs = cells.include_dirs;
inline bool& no_std_include = cells.no_std_include;
inline bool& print_types = cells.print_types;
inline bool& make_archive = cells.make_archive;
inline bool& debug = cells.debug;
inline bool& fast = cells.fast;
inline bool& link_everything = cells.link_everything;
inline bool& custom_runtime = cells.custom_runtime;
inline bool& output_c_object = cells.output_c_object;
inline std::vector<std::string>& ccopts = cells.ccopts;
inline bool& classic = cells.classic;
inline bool& nopervasives = cells.nopervasives;
inline std::optional<std::string>& preprocessor = cells.preprocessor;
inline bool& nobuiltintypes = cells.nobuiltintypes;
inline bool& annotations = cells.annotations;
inline bool& use_threads = cells.use_threads;
inline bool& use_vmthreads = cells.use_vmthreads;
inline bool& noassert = cells.noassert;
inline bool& verbose = cells.verbose;
inline std::string& use_prims = cells.use_prims;
inline std::string& use_runtime = cells.use_runtime;
inline bool& principal = cells.principal;
inline bool& recursive_types = cells.recursive_types;
inline bool& make_runtime = cells.make_runtime;
inline bool& gprofile = cells.gprofile;
inline std::string& c_compiler = cells.c_compiler;
inline std::string& c_linker = cells.c_linker;
inline bool& no_auto_link = cells.no_auto_link;
inline std::vector<std::string>& dllpaths = cells.dllpaths;
inline bool& make_package = cells.make_package;
inline std::optional<std::string>& for_package = cells.for_package;
inline bool& dump_parsetree = cells.dump_parsetree;
inline bool& dump_rawlambda = cells.dump_rawlambda;
inline bool& dump_lambda = cells.dump_lambda;
inline bool& dump_instr = cells.dump_instr;
inline bool& no_wendle_lib = cells.no_wendle_lib;
inline bool& keep_asm_file = cells.keep_asm_file;
inline bool& optimize_for_speed = cells.optimize_for_speed;
inline bool& dump_cmm = cells.dump_cmm;
inline bool& dump_selection = cells.dump_selection;
inline bool& dump_live = cells.dump_live;
inline bool& dump_spill = cells.dump_spill;
inline bool& dump_split = cells.dump_split;
inline bool& dump_interf = cells.dump_interf;
inline bool& dump_prefer = cells.dump_prefer;
inline bool& dump_regalloc = cells.dump_regalloc;
inline bool& dump_reload = cells.dump_reload;
inline bool& dump_scheduling = cells.dump_scheduling;
inline bool& dump_linear = cells.dump_linear;
inline bool& keep_startup_file = cells.keep_startup_file;
inline bool& dump_combine = cells.dump_combine;
inline bool& native_code = cells.native_code;
inline int& inline_threshold = cells.inline_threshold;

// "" under "-nostdlib", else prefix and the quoted library directory.
std::string std_include_flag(const std::string& prefix);
// [] under "-nostdlib", else [the library directory].
std::vector<std::string> std_include_dir();

}  // namespace Clflags
