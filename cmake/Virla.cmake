# Build helpers shared by every directory.
#
# A directory of the tree is one static library (virla_<dir>) whose sources
# are contributed by the *.cmake fragments in that directory, so that work on
# separate modules of one directory touches separate files. A fragment adds
# sources with target_sources(virla_<dir> PRIVATE ...) and may declare
# programs of its own after that.

# Includes every *.cmake fragment of the current source directory and of its
# direct subdirectories (a large directory is split into folders by layer),
# in path order.
macro(virla_include_fragments)
  file(GLOB _virla_fragments CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cmake
       ${CMAKE_CURRENT_SOURCE_DIR}/*/*.cmake)
  list(SORT _virla_fragments)
  foreach(_f IN LISTS _virla_fragments)
    include(${_f})
  endforeach()
endmacro()

# Builds the code of the current directory position-dependent. On 32-bit x86
# that keeps a register free and reaches data without the global offset
# table: the compilers run about a tenth fewer instructions. The runtime and
# what it links stay position-independent, since a program linked with a
# runtime of its own is a position-independent executable.
macro(virla_position_dependent_code)
  set(CMAKE_POSITION_INDEPENDENT_CODE OFF)
  add_compile_options(-fno-pie)
endmacro()

# Declares the directory library NAME linked to the libraries that follow,
# runs the fragments, and gives the library a placeholder source when no
# fragment has contributed one yet.
function(virla_directory_library name)
  add_library(${name} STATIC)
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  if(ARGN)
    target_link_libraries(${name} PUBLIC ${ARGN})
  endif()
  virla_include_fragments()
  get_target_property(_srcs ${name} SOURCES)
  if(NOT _srcs)
    set(_empty ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${_empty} "// ${name} has no sources yet.\n")
    target_sources(${name} PRIVATE ${_empty})
  endif()
endfunction()

# virla_add_gtest(NAME <name> SOURCES <files...> [LIBS <libs...>] [LABELS <labels...>]
#                 [ENVIRONMENT <VAR=value...>])
# A GoogleTest executable registered as one CTest test. The tests run in a
# shuffled order (a new seed each run, printed first), so that a test that
# leaves state behind for the next one shows up; rerun a failing order with
# --gtest_shuffle --gtest_random_seed=N.
function(virla_add_gtest)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest_main)
  target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR})
  add_test(NAME ${T_NAME} COMMAND ${T_NAME} --gtest_shuffle)
  set_tests_properties(${T_NAME} PROPERTIES LABELS "unit;${T_LABELS}")
  # Scratch files go to a directory of this build and this test, so that the
  # tests of several builds on one machine never share a file.
  set(_tmp ${CMAKE_BINARY_DIR}/tests/tmp/${T_NAME}/)
  file(MAKE_DIRECTORY ${_tmp})
  # VIRLA_SOURCE_DIR lets a test find its fixtures in the source tree.
  set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT
                       "TEST_TMPDIR=${_tmp};VIRLA_SOURCE_DIR=${CMAKE_SOURCE_DIR};${T_ENVIRONMENT}")
  add_dependencies(unit_tests ${T_NAME})
endfunction()

# virla_add_twin_diff(NAME <test> TWIN <executable> SOURCES <files...> LIBS <libs...>
#                     SCRIPT <tests/script.py> ARGS <arguments...>)
# A differential test of the library against a C++ twin: the twin executable
# lands in the build's tests/ directory, where the script (run with --build)
# finds it beside the program it compiles with virlac.
function(virla_add_twin_diff)
  cmake_parse_arguments(D "" "NAME;TWIN;SCRIPT" "SOURCES;LIBS;ARGS" ${ARGN})
  add_executable(${D_TWIN} ${D_SOURCES})
  set_target_properties(${D_TWIN} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${D_TWIN} PRIVATE ${D_LIBS})
  target_include_directories(${D_TWIN} PRIVATE ${CMAKE_SOURCE_DIR})
  add_dependencies(unit_tests ${D_TWIN})
  add_test(NAME ${D_NAME} COMMAND python3 ${D_SCRIPT} --build ${CMAKE_BINARY_DIR} ${D_ARGS})
  set_tests_properties(${D_NAME} PROPERTIES LABELS "e2e")
endfunction()

# virla_add_fuzzer(NAME <name> SOURCES <files...> [LIBS <libs...>] [CORPUS <dir>] [SECONDS <n>])
# A libFuzzer target, built only in the fuzzing configuration; its CTest test
# runs it for a short fixed budget over the corpus (label "fuzz").
function(virla_add_fuzzer)
  cmake_parse_arguments(F "" "NAME;CORPUS;SECONDS" "SOURCES;LIBS" ${ARGN})
  if(NOT VIRLA_FUZZ)
    return()
  endif()
  if(NOT F_SECONDS)
    set(F_SECONDS 20)
  endif()
  add_executable(${F_NAME} ${F_SOURCES})
  set_target_properties(${F_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  target_include_directories(${F_NAME} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer,address)
  set(_work ${CMAKE_BINARY_DIR}/fuzz/${F_NAME}.corpus)
  set(_cmd ${CMAKE_COMMAND} -E make_directory ${_work})
  if(F_CORPUS)
    add_test(NAME ${F_NAME}
             COMMAND sh -c "mkdir -p '${_work}' && '$<TARGET_FILE:${F_NAME}>' -max_total_time=${F_SECONDS} -timeout=10 -rss_limit_mb=2048 '${_work}' '${F_CORPUS}'")
  else()
    add_test(NAME ${F_NAME}
             COMMAND sh -c "mkdir -p '${_work}' && '$<TARGET_FILE:${F_NAME}>' -max_total_time=${F_SECONDS} -timeout=10 -rss_limit_mb=2048 '${_work}'")
  endif()
  set_tests_properties(${F_NAME} PROPERTIES LABELS "fuzz")
  add_dependencies(fuzzers ${F_NAME})
endfunction()

# virla_add_bench(NAME <name> SOURCES <files...> [LIBS <libs...>])
# A benchmark program under build/bench, built -O2 like the rest and run by
# bench/run (never by the test command).
function(virla_add_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${B_NAME} ${B_SOURCES})
  set_target_properties(${B_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS})
  target_include_directories(${B_NAME} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(${B_NAME} PRIVATE -O2)
  add_dependencies(benchmarks ${B_NAME})
endfunction()
