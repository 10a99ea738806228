// Stand-in for the librarian and linker "link". With "/lib" (or "-lib") it
// builds the archive named by "/out:" from the object files with ar;
// otherwise it links them into the executable named by "/out:" with gcc -m32.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/tools/tool_common.h"

int main(int argc, char** argv) {
  std::vector<std::string> args = Tool::arguments("link", argc, argv);
  bool lib = false, dll = false;
  std::string out;
  std::vector<std::string> files;
  for (const std::string& a : args) {
    std::string body;
    if (!Tool::is_option(a, body)) {
      files.push_back(a);
    } else if (Tool::has_prefix(body, "lib") && body.size() == 3) {
      lib = true;
    } else if (Tool::has_prefix(body, "dll") && body.size() == 3) {
      dll = true;
    } else if (Tool::has_prefix(body, "out:")) {
      out = body.substr(4);
    }
    // /nologo, /subsystem and the like describe the Windows image only.
  }
  if (out.empty()) {
    if (files.empty()) {
      std::fprintf(stderr, "link: no input files\n");
      return 2;
    }
    out = Tool::stem(files[0]) + (lib ? ".lib" : dll ? ".dll" : ".exe");
  }
  if (lib) {
    ::unlink(out.c_str());
    std::vector<std::string> cmd{"ar", "rcs", out};
    cmd.insert(cmd.end(), files.begin(), files.end());
    return Tool::run(cmd);
  }
  std::vector<std::string> cmd{"gcc", "-m32", "-o", out};
  if (dll) cmd.push_back("-shared");
  for (const std::string& f : files) {
    if (Tool::has_suffix(f, ".lib") && !Tool::file_exists(f)) continue;
    cmd.push_back(f);
  }
  cmd.insert(cmd.end(), {"-lm", "-ldl", "-lpthread"});
  return Tool::run(cmd);
}
