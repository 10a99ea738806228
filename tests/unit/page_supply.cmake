# The supplier of pages filled ahead in anonymous mappings, with its thread
# and without it.
virla_add_gtest(NAME page_supply_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/platform/page_supply_test.cpp
  LIBS virla_platform)
