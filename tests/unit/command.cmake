# The platform layer's command interpreter.
virla_add_gtest(NAME command_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/platform/command_test.cpp
  LIBS virla_platform
  LABELS platform)
