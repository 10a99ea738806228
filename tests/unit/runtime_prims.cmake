# Unit tests of the runtime's primitives, marshalling, channels, signals
# and system services, against the whole runtime library. Each runs twice:
# plainly and with the memory manager's stress mode, in a shuffled order.
set(_prims_tests ints strings marshal channels signals sys engines)
foreach(_t IN LISTS _prims_tests)
  if(NOT EXISTS ${CMAKE_CURRENT_LIST_DIR}/runtime_prims/${_t}_test.cpp)
    continue()
  endif()
  virla_add_gtest(NAME runtime_prims_${_t}
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/runtime_prims/${_t}_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/runtime_prims/support.cpp
    LIBS virla_runtime virla_utils
    LABELS runtime)
  target_compile_definitions(runtime_prims_${_t} PRIVATE
    VIRLA_TEST_DIR="${CMAKE_CURRENT_LIST_DIR}/runtime_prims")
  add_test(NAME runtime_prims_${_t}_stress COMMAND runtime_prims_${_t} --gtest_shuffle)
  set_tests_properties(runtime_prims_${_t}_stress PROPERTIES
    LABELS "unit;runtime" ENVIRONMENT "VIRLA_GC_STRESS=1")
endforeach()

# The reader of marshalled data under the fuzzer, starting from the
# malformed inputs kept as test fixtures.
virla_add_fuzzer(NAME intern_fuzz
  SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/intern_fuzz.cpp
          ${CMAKE_CURRENT_LIST_DIR}/runtime_prims/support.cpp
  LIBS virla_runtime
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/runtime_prims/malformed
  SECONDS 20)
