# The bytecode back end's tests: fixture units built from instruction lists,
# the tool that writes them as object files for the end-to-end cases of
# tests/cases/virlac, a C-stub DLL, and the unit tests.
add_library(virla_test_units STATIC ${CMAKE_CURRENT_LIST_DIR}/bytecomp/test_units.cpp)
target_include_directories(virla_test_units PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(virla_test_units PUBLIC virla_bytecomp)

add_executable(zvo_fixture ${CMAKE_CURRENT_LIST_DIR}/bytecomp/zvo_fixture.cpp)
target_link_libraries(zvo_fixture PRIVATE virla_test_units)
set_target_properties(zvo_fixture PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

add_library(dllvirlactest SHARED ${CMAKE_CURRENT_LIST_DIR}/bytecomp/stubs.cpp)
set_target_properties(dllvirlactest PROPERTIES PREFIX "" SUFFIX ".dll"
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
target_include_directories(dllvirlactest PRIVATE ${CMAKE_SOURCE_DIR})
add_dependencies(unit_tests zvo_fixture dllvirlactest virlac virlarun dovoheader)

virla_add_gtest(NAME bytecomp_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/bytecomp/emit_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/bytecomp/link_test.cpp
  LIBS virla_test_units
  LABELS bytecomp)

virla_add_fuzzer(NAME zvo_fuzz
  SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/zvo_fuzz.cpp
  LIBS virla_bytecomp
  CORPUS ${CMAKE_SOURCE_DIR}/tests/fuzz/zvo_corpus
  SECONDS 20)
target_compile_definitions(bytecomp_tests PRIVATE VIRLA_TEST_DLL="$<TARGET_FILE:dllvirlactest>")
