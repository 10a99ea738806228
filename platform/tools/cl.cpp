// Stand-in for the C compiler and linker driver "cl": compiles each ".c"
// file with gcc -m32 into an object named by "/Fo" or, by default, the base
// name with ".obj" in the current directory; without "-c" it links the
// objects and libraries into the executable named by "/Fe" (by default the
// first file's base name with ".exe"), or a shared object under "-LD".
// Options after "/link" go to the link step; libraries of the platform that
// do not exist here (advapi32.lib and the like) are left out.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/tools/tool_common.h"

namespace {

struct options {
  bool compile_only = false;
  bool shared = false;
  bool optimise = false;
  std::vector<std::string> cflags;  // -D, -I and -U for gcc
  std::string fo, fe;
  std::vector<std::string> sources, inputs, link_flags;
};

bool is_directory_name(const std::string& n) { return !n.empty() && (n.back() == '/' || n.back() == '\\'); }

// Reads the options of the compile part; false on an option that lacks its
// argument.
bool compiler_option(options& o, const std::string& body, const std::vector<std::string>& args, size_t& i) {
  auto with_arg = [&](size_t n, const char* flag) {
    std::string v = body.substr(n);
    if (v.empty()) {
      if (i + 1 >= args.size()) return false;
      v = args[++i];
    }
    o.cflags.push_back(std::string(flag) + v);
    return true;
  };
  if (body == "c") {
    o.compile_only = true;
  } else if (Tool::has_prefix(body, "Fe")) {
    o.fe = body.substr(2);
  } else if (Tool::has_prefix(body, "Fo")) {
    o.fo = body.substr(2);
  } else if (body == "LD" || body == "LDd") {
    o.shared = true;
  } else if (body[0] == 'D') {
    return with_arg(1, "-D");
  } else if (body[0] == 'U') {
    return with_arg(1, "-U");
  } else if (body[0] == 'I') {
    return with_arg(1, "-I");
  } else if (body[0] == 'O') {
    o.optimise = body != "Od";
  } else if (body == "nologo" || body[0] == 'M' || body[0] == 'F' || body[0] == 'W' || body[0] == 'G' ||
             body[0] == 'Z' || body[0] == 'w') {
    // Run-time choice, stack size, warnings, code generation: nothing to do.
  } else {
    std::fprintf(stderr, "cl: ignoring unknown option '%s'\n", body.c_str());
  }
  return true;
}

void linker_option(options& o, const std::string& body) {
  if (Tool::has_prefix(body, "libpath:")) o.link_flags.push_back("-L" + body.substr(8));
  if (Tool::has_prefix(body, "out:")) o.fe = body.substr(4);
  // /subsystem, /nologo and the rest describe the Windows image only.
}

std::string object_name(const options& o, const std::string& source) {
  if (!o.fo.empty() && !is_directory_name(o.fo)) return o.fo;
  return o.fo + Tool::stem(source) + ".obj";
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args = Tool::arguments("cl", argc, argv);
  options o;
  bool in_link = false;
  for (size_t i = 0; i < args.size(); i++) {
    const std::string& a = args[i];
    std::string body;
    // "/Fe" and "/Fo" glued to an absolute path are still the options.
    bool output_option = !in_link && (a.compare(0, 3, "/Fe") == 0 || a.compare(0, 3, "/Fo") == 0);
    if (output_option) body = a.substr(1);
    if (output_option || Tool::is_option(a, body)) {
      if (Tool::has_prefix(body, "link") && body.size() == 4) {
        in_link = true;
      } else if (in_link) {
        linker_option(o, body);
      } else if (!compiler_option(o, body, args, i)) {
        std::fprintf(stderr, "cl: option '%s' requires an argument\n", a.c_str());
        return 2;
      }
    } else if (Tool::has_suffix(a, ".c")) {
      o.sources.push_back(a);
    } else {
      o.inputs.push_back(a);
    }
  }
  if (o.sources.empty() && o.inputs.empty()) {
    std::fprintf(stderr, "cl: no input files\n");
    return 2;
  }
  if (o.compile_only && o.sources.size() > 1 && !o.fo.empty() && !is_directory_name(o.fo)) {
    std::fprintf(stderr, "cl: /Fo names one object for several sources\n");
    return 2;
  }
  std::vector<std::string> objects;
  for (const std::string& src : o.sources) {
    std::vector<std::string> cmd{"gcc", "-m32", "-c"};
    if (o.optimise) cmd.push_back("-O2");
    if (o.shared) cmd.push_back("-fPIC");
    cmd.insert(cmd.end(), o.cflags.begin(), o.cflags.end());
    std::string obj = o.compile_only ? object_name(o, src) : object_name(options(), src);
    cmd.insert(cmd.end(), {src, "-o", obj});
    int rc = Tool::run(cmd);
    if (rc != 0) return rc;
    objects.push_back(obj);
  }
  if (o.compile_only) return 0;
  std::string first = !o.sources.empty() ? o.sources[0] : o.inputs[0];
  std::string exe = o.fe.empty() ? Tool::stem(first) + (o.shared ? ".dll" : ".exe") : o.fe;
  std::vector<std::string> cmd{"gcc", "-m32", "-o", exe};
  // Native code is position-dependent: executables are linked as such.
  cmd.push_back(o.shared ? "-shared" : "-no-pie");
  // The assembler's objects carry no stack note: the stack stays
  // non-executable all the same.
  cmd.push_back("-Wl,-z,noexecstack");
  cmd.insert(cmd.end(), objects.begin(), objects.end());
  // The archives in one group: a native program's libraries and its runtime
  // refer to each other in both directions.
  cmd.push_back("-Wl,--start-group");
  for (const std::string& in : o.inputs) {
    // Libraries of the platform itself have no file here.
    if (Tool::has_suffix(in, ".lib") && !Tool::file_exists(in)) continue;
    cmd.push_back(in);
  }
  cmd.push_back("-Wl,--end-group");
  cmd.insert(cmd.end(), o.link_flags.begin(), o.link_flags.end());
  // The runtime and C stubs are C++: their objects need its library.
  cmd.insert(cmd.end(), {"-lstdc++", "-lm", "-ldl", "-lpthread"});
  return Tool::run(cmd);
}
