# The native back end's first half: closure conversion, C-- generation and
# printing on hand-built units (golden dumps in asmcomp/golden), constant
# folding, unit descriptions; and cmm_dump, which prints a case's dump.
add_library(virla_asmcomp_cases STATIC ${CMAKE_CURRENT_LIST_DIR}/asmcomp/cases.cpp)
target_include_directories(virla_asmcomp_cases PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(virla_asmcomp_cases PUBLIC virla_asmcomp)

add_executable(cmm_dump ${CMAKE_CURRENT_LIST_DIR}/asmcomp/cmm_dump.cpp)
target_link_libraries(cmm_dump PRIVATE virla_asmcomp_cases)
set_target_properties(cmm_dump PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

virla_add_gtest(NAME asmcomp_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/asmcomp/closure_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/asmcomp/cmmgen_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/asmcomp/compilenv_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/asmcomp/golden_test.cpp
  LIBS virla_asmcomp_cases
  LABELS asmcomp)
target_compile_definitions(asmcomp_tests PRIVATE VIRLA_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/asmcomp/golden"
  VIRLA_SOURCE_DIR="${CMAKE_SOURCE_DIR}" VIRLA_BUILD_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(asmcomp_tests virlarun)

virla_add_fuzzer(NAME zvx_fuzz
  SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/zvx_fuzz.cpp
  LIBS virla_asmcomp
  CORPUS ${CMAKE_SOURCE_DIR}/tests/fuzz/zvx_corpus
  SECONDS 20)
