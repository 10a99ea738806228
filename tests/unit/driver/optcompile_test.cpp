// The per-unit pipeline's initial environment: identifier stamps reset,
// Pervasives opened unless "-nopervasives", a fatal error without it.
#include "driver/optcompile.h"

#include <gtest/gtest.h>

#include "typing/env/env.h"
#include "typing/types/ident.h"
#include "typing/types/init.h"
#include "utils/clflags.h"
#include "utils/config.h"
#include "utils/misc.h"

namespace {

TEST(Optcompile, InitialEnvironment) {
  // A static initialiser runs once per process, so repeating the test does not initialise the
  // modules again.
  static bool started = [] {
    Typing::init_modules();
    return true;
  }();
  (void)started;
  std::vector<std::string> saved_path = Config::load_path;
  Clflags::nopervasives = true;
  Ident::create_fresh("x");
  EXPECT_EQ(Optcompile::initial_env(), Env::initial_env);
  // The counter is read right after a reset. Creating y moves it on, and the next initial_env must
  // bring it back to this value.
  int after_reset = Ident::stamp_counter();
  Ident::create_fresh("y");
  Optcompile::initial_env();
  EXPECT_EQ(Ident::stamp_counter(), after_reset);

  Clflags::nopervasives = false;
  // With no readable directory on the path, Pervasives cannot be found and the fatal error is
  // reached. The old path is put back at the end because it is global.
  Config::load_path = {"/nonexistent-virla-dir"};
  Env::reset_persistent_cache();
  testing::internal::CaptureStderr();
  EXPECT_THROW(Optcompile::initial_env(), Misc::Fatal_error);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), ">> Fatal error: cannot open Pervasives.zvi\n");
  Config::load_path = saved_path;
}

}  // namespace
