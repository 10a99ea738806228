# The lexer generator: definitions (Cset, Syntax), their lexer and Bison
# parser, the automaton construction, compaction and the two back ends.
# Bison writes the parser into the build tree, with the settings of the
# compiler's parser.
find_package(BISON 3.8 REQUIRED)

bison_target(virla_lexgen_grammar ${CMAKE_CURRENT_LIST_DIR}/parser.y ${CMAKE_CURRENT_BINARY_DIR}/lexgen/parser.cpp
             DEFINES_FILE ${CMAKE_CURRENT_BINARY_DIR}/lexgen/parser.hpp
             COMPILE_FLAGS "-Wno-other --report=state,solved --report-file=${CMAKE_CURRENT_BINARY_DIR}/lexgen/parser.output")

target_sources(virla_lexgen PRIVATE
  ${BISON_virla_lexgen_grammar_OUTPUTS}
  ${CMAKE_CURRENT_LIST_DIR}/cset.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lexer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/parser_context.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lexgen_encode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lexgen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/compact.cpp
  ${CMAKE_CURRENT_LIST_DIR}/common.cpp
  ${CMAKE_CURRENT_LIST_DIR}/output.cpp
  ${CMAKE_CURRENT_LIST_DIR}/outputbis.cpp)
target_include_directories(virla_lexgen PUBLIC ${CMAKE_CURRENT_BINARY_DIR})

add_executable(virlalex ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(virlalex PRIVATE virla_lexgen pthread)
# A short-lived program run once per definition by build tools: linking the
# C++ library in spares every run the dynamic loading of it.
target_link_options(virlalex PRIVATE -static-libstdc++ -static-libgcc)
# The construction and the compaction are the generator's hot path.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/lexgen.cpp ${CMAKE_CURRENT_LIST_DIR}/compact.cpp
                            ${CMAKE_CURRENT_LIST_DIR}/cset.cpp PROPERTIES COMPILE_OPTIONS "-O3")
