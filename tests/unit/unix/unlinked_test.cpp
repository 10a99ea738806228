// Without the library's exception registered, a failing stub says what is
// missing instead of raising a value that nothing could catch by name.
#include <gtest/gtest.h>

#include "tests/unit/runtime_prims/support.h"
#include "unix/stubs.h"

TEST(UnixUnlinked, FailingStubAsksForTheLibrary) {
  PrimsTest::init();
  EXPECT_RAISES(unix_stat(PrimsTest::str("/no/such/file")), "Invalid_argument",
                "Exception Unix.Unix_error not initialized, please link unix.zva");
}
