# C-- generation and the C-- printer.
target_sources(virla_asmcomp PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/cmmgen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cmmgen_unit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/printcmm.cpp)
