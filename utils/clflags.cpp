#include "utils/clflags.h"

#include "utils/config.h"
#include "utils/filename.h"

namespace Clflags {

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
bool fast = false;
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

std::string std_include_flag(const std::string& prefix) {
  if (no_std_include) return "";
  return prefix + Filename::quote(Config::standard_library);
}

std::vector<std::string> std_include_dir() {
  if (no_std_include) return {};
  return {Config::standard_library};
}

}  // namespace Clflags
