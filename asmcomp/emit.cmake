# Linear code, scheduling and the x86 assembly emitter.
target_sources(virla_asmcomp PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/linearize.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scheduling.cpp
  ${CMAKE_CURRENT_LIST_DIR}/emitaux.cpp
  ${CMAKE_CURRENT_LIST_DIR}/emit.cpp)
# The pass driver.
target_sources(virla_asmcomp PRIVATE ${CMAKE_CURRENT_LIST_DIR}/asmgen.cpp)
