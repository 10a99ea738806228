# The syntax tree, the generated parser and its entry points, and the
# syntax-tree dump. Bison writes the parser into the build tree.
find_package(BISON 3.8 REQUIRED)

bison_target(virla_grammar ${CMAKE_CURRENT_LIST_DIR}/parser.y ${CMAKE_CURRENT_BINARY_DIR}/parser.cpp
             DEFINES_FILE ${CMAKE_CURRENT_BINARY_DIR}/parser.hpp
             COMPILE_FLAGS "-Wno-other --report=state,solved --report-file=${CMAKE_CURRENT_BINARY_DIR}/parser.output")
# The parser's loop is the skeleton's (see lalr_loop.m4), which the grammar
# names: Bison reruns when it changes.
add_custom_command(OUTPUT ${BISON_virla_grammar_OUTPUT_SOURCE} APPEND
                   DEPENDS ${CMAKE_CURRENT_LIST_DIR}/lalr_loop.m4)
# The conflict report, which a unit test checks against the grammar's counts.
set(VIRLA_PARSER_REPORT ${CMAKE_CURRENT_BINARY_DIR}/parser.output CACHE INTERNAL "")

target_sources(virla_parsing PRIVATE
  ${BISON_virla_grammar_OUTPUTS}
  ${CMAKE_CURRENT_LIST_DIR}/parsetree.cpp
  ${CMAKE_CURRENT_LIST_DIR}/longident.cpp
  ${CMAKE_CURRENT_LIST_DIR}/syntaxerr.cpp
  ${CMAKE_CURRENT_LIST_DIR}/parse.cpp
  ${CMAKE_CURRENT_LIST_DIR}/parser_support.cpp
  ${CMAKE_CURRENT_LIST_DIR}/printast.cpp
)
target_include_directories(virla_parsing PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
# The parser's inner loop and actions are the hot path of the syntax phases.
# They are built at -O2 on purpose: -O3's further inlining and unrolling
# make the loop and its actions run about 2% more instructions (callgrind,
# bench/syntax_counts.sh) for no gain in time.
set_source_files_properties(${BISON_virla_grammar_OUTPUTS} ${CMAKE_CURRENT_LIST_DIR}/parser_support.cpp
                            PROPERTIES COMPILE_OPTIONS "-O2")
# The generated parser is one function of thousands of instructions whose
# loop variables do not all fit the registers of 32-bit x86. Without global
# common-subexpression elimination and partial-redundancy elimination, which
# hoist values out of the actions and so keep more of them live across the
# loop, and with the outgoing arguments of calls stored into a frame laid out
# once instead of pushed, the loop spills less: lexing+parsing runs about
# 1.7% fewer instructions (bench/syntax_counts.sh).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set_property(SOURCE ${BISON_virla_grammar_OUTPUTS} APPEND PROPERTY COMPILE_OPTIONS
               -fno-gcse -fno-tree-pre -maccumulate-outgoing-args)
endif()
# The loop's tables are computed at compile time from Bison's (see
# lalr_loop.m4): the dense goto table alone takes millions of steps of
# constant evaluation, beyond Clang's default limit (GCC's is higher).
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set_property(SOURCE ${BISON_virla_grammar_OUTPUTS} APPEND PROPERTY COMPILE_OPTIONS -fconstexpr-steps=100000000)
endif()
