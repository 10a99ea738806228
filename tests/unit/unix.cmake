# Unit tests of the system library's C stubs, called directly on real heap
# values, files, processes and sockets. Each runs twice: plainly and with the
# memory manager's stress mode.
set(_unix_tests files processes sockets time)
foreach(_t IN LISTS _unix_tests)
  virla_add_gtest(NAME unix_${_t}
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/unix/${_t}_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/unix/support.cpp
            ${CMAKE_CURRENT_LIST_DIR}/runtime_prims/support.cpp
    LIBS virla_unix virla_runtime virla_utils
    LABELS unix)
  add_test(NAME unix_${_t}_stress COMMAND unix_${_t} --gtest_shuffle)
  set_tests_properties(unix_${_t}_stress PROPERTIES
    LABELS "unit;unix" ENVIRONMENT "VIRLA_GC_STRESS=1;TEST_TMPDIR=${CMAKE_BINARY_DIR}/tests/tmp/unix_${_t}/")
endforeach()

# A stub failing in a program that never registered the library's exception.
virla_add_gtest(NAME unix_unlinked
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/unix/unlinked_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/runtime_prims/support.cpp
  LIBS virla_unix virla_runtime virla_utils
  LABELS unix)

# The DLL loaded as a bytecode program loads it, beside the runtime DLL.
virla_add_gtest(NAME unix_dll
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/unix/dll_test.cpp
  LIBS virlarun_dll dl
  LABELS unix)
target_compile_definitions(unix_dll PRIVATE VIRLA_LIBDIR="${VIRLA_LIBDIR}")
add_dependencies(unix_dll dllunix)

# The library's interface compiles against this build's standard library.
add_test(NAME unix_interface
  COMMAND virlaopt -nostdlib -I ${VIRLA_LIBDIR} -c
          -o ${CMAKE_BINARY_DIR}/tests/tmp/unix_interface.zvi ${CMAKE_SOURCE_DIR}/unix/unix.mli)
set_tests_properties(unix_interface PROPERTIES LABELS "unit;unix")

# The implementations type-check against their interfaces (UnixLabels with
# -nolabels: it is Unix's values under labelled types).
add_test(NAME unix_implementation
  COMMAND virlaopt -nostdlib -I ${VIRLA_LIBDIR} -c
          -o ${CMAKE_BINARY_DIR}/tests/tmp/unix_implementation ${CMAKE_SOURCE_DIR}/unix/unix.ml)
add_test(NAME unixlabels_implementation
  COMMAND virlaopt -nostdlib -I ${VIRLA_LIBDIR} -nolabels -c
          -o ${CMAKE_BINARY_DIR}/tests/tmp/unixlabels_implementation
          ${CMAKE_SOURCE_DIR}/unix/unixLabels.ml)
set_tests_properties(unix_implementation unixlabels_implementation
  PROPERTIES LABELS "unit;unix")
