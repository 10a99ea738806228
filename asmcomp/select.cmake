# Instruction selection: the generic selector and its x86 specialisation.
target_sources(virla_asmcomp PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/selectgen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/selection.cpp)
