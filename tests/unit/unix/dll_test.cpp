// The C-stub DLL as a program linked with the library loads it: every
// undefined symbol resolves against the runtime DLL, and every primitive
// that the interface binds is exported.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/dovo/callback.h"

namespace {

// The names of the interface's externals that the stubs provide.
std::vector<std::string> external_names() {
  const char* src = getenv("VIRLA_SOURCE_DIR");
  std::ifstream in(std::string(src ? src : ".") + "/unix/unix.mli");
  std::stringstream text;
  text << in.rdbuf();
  std::string all = text.str();
  std::vector<std::string> names;
  std::regex ext("external[^=]*=\\s*\"([a-z0-9_]+)\"(\\s*\"([a-z0-9_]+)\")?");
  for (std::sregex_iterator it(all.begin(), all.end(), ext), end; it != end; ++it) {
    for (int g : {1, 3})
      if ((*it)[g].matched && (*it)[g].str().rfind("dovo_", 0) != 0) names.push_back((*it)[g].str());
  }
  return names;
}

TEST(UnixDll, LoadsAndExportsEveryBoundPrimitive) {
  // The runtime DLL is loaded first, as in virlarun.
  EXPECT_EQ(dovo_named_value("Unix.Unix_error"), nullptr);
  void* h = dlopen(VIRLA_LIBDIR "/dllunix.dll", RTLD_NOW | RTLD_GLOBAL);
  ASSERT_NE(h, nullptr) << dlerror();
  std::vector<std::string> names = external_names();
  EXPECT_GT(names.size(), 60u);
  // The stubs that the compiled side reaches through wrappers of its own.
  for (const char* n : {"unix_read", "unix_write", "unix_single_write", "unix_findfirst",
                        "unix_findnext", "unix_findclose", "unix_create_process_native",
                        "unix_create_process_native_bytecode", "unix_create_command_process",
                        "unix_recv", "unix_recvfrom", "unix_send", "unix_sendto",
                        "unix_sendto_native", "unix_getsockopt_int", "unix_setsockopt_int",
                        "unix_getsockopt_optint", "unix_setsockopt_optint", "unix_getsockopt_float",
                        "unix_setsockopt_float", "unix_startup", "unix_cleanup", "unix_descr_of_fd"})
    names.push_back(n);
  for (const std::string& n : names) EXPECT_NE(dlsym(h, n.c_str()), nullptr) << n;
  dlclose(h);
}

}  // namespace
