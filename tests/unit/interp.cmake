# The interpreter's tests: the C-stub DLL that the end-to-end programs of
# tests/cases/virlarun load, and the loader's fuzz target.
add_library(dllvirlatest SHARED ${CMAKE_CURRENT_LIST_DIR}/interp/virlatest_stubs.cpp)
set_target_properties(dllvirlatest PROPERTIES PREFIX "" SUFFIX ".dll"
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
target_include_directories(dllvirlatest PRIVATE ${CMAKE_SOURCE_DIR})
add_dependencies(unit_tests dllvirlatest virlarun dovoheader)

virla_add_fuzzer(NAME loader_fuzz SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/loader_fuzz.cpp
  LIBS virla_runtime CORPUS ${CMAKE_SOURCE_DIR}/tests/fuzz/loader_corpus)
