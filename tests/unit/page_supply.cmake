# The supplier of anonymous mappings made ready ahead, with its thread and
# without it.
virla_add_gtest(NAME page_supply_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/platform/page_supply_test.cpp
  LIBS virla_platform)
