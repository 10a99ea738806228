// The layer's command interpreter reads redirections as the command
// interpreter of the platform does, also right after a quoted word.
#include <gtest/gtest.h>

#include "platform/command.h"

namespace {

TEST(Command, RedirectionAfterAQuotedName) {
  Platform::parsed_command cmd;
  std::string error;
  ASSERT_TRUE(Platform::parse_command("ml /nologo /Fo\"a b.obj\" \"a b.asm\">NUL", cmd, error));
  ASSERT_EQ(cmd.argv.size(), 4u);
  EXPECT_EQ(cmd.argv[2], "/Foa b.obj");
  EXPECT_EQ(cmd.argv[3], "a b.asm");
  EXPECT_EQ(cmd.out.file, "NUL");
  ASSERT_TRUE(Platform::parse_command("tool x.asm>out.txt 2>err.txt", cmd, error));
  EXPECT_EQ(cmd.argv.size(), 2u);
  EXPECT_EQ(cmd.out.file, "out.txt");
  EXPECT_EQ(cmd.err.file, "err.txt");
  // Quoted, the operator is part of the word.
  ASSERT_TRUE(Platform::parse_command("echo \"a>b\"", cmd, error));
  EXPECT_EQ(cmd.argv.back(), "a>b");
  EXPECT_TRUE(cmd.out.file.empty());
}

TEST(Command, RunsWithTheNullDevice) {
  EXPECT_EQ(Platform::system_command("\"/bin/echo\" hello>NUL"), 0);
}

}  // namespace
