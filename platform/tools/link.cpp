// Stand-in for the librarian and linker "link". With "/lib" (or "-lib") it
// builds the archive named by "/out:" from the object files with ar; an
// input that is itself an archive gives its members, as the librarian
// merges libraries (through an ar script: such names hold no blank);
// otherwise it links them into the executable named by "/out:" with gcc -m32.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/tools/tool_common.h"

namespace {

bool is_archive(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  char magic[8] = {};
  in.read(magic, sizeof magic);
  return in.gcount() == 8 && std::string(magic, 8) == "!<arch>\n";
}

// ar's script: the objects added, the archives' members merged.
int merge_archive(const std::string& out, const std::vector<std::string>& files) {
  char script[] = "/tmp/virla-link-XXXXXX";
  int fd = ::mkstemp(script);
  if (fd < 0) {
    std::perror("link");
    return 2;
  }
  ::close(fd);
  {
    std::ofstream s(script);
    s << "CREATE " << out << "\n";
    for (const std::string& f : files) s << (is_archive(f) ? "ADDLIB " : "ADDMOD ") << f << "\n";
    s << "SAVE\nEND\n";
  }
  int rc = Tool::run({"sh", "-c", std::string("ar -M < ") + script});
  ::unlink(script);
  return rc;
}

}  // namespace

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
    for (const std::string& f : files)
      if (is_archive(f)) return merge_archive(out, files);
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
