# Unit tests of the compiler settings and utilities, locations, warnings, the
# external-command layer and the command interpreter.
virla_add_gtest(NAME driver_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/driver/ccomp_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/driver/command_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/driver/consistbl_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/driver/linenum_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/driver/location_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/driver/misc_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/driver/optcompile_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/driver/optmain_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/driver/opterrors_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/driver/pipeline_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/driver/tbl_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/driver/warnings_test.cpp
  LIBS virla_driver)
# The command tests look the C tools up in the layer's tool directory: build
# the stand-ins with the test.
add_dependencies(driver_test virla_tool_cl virla_tool_link virla_tool_mt)
