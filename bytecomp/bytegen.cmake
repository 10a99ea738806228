# Bytecode generation: continuations, calls, closures, switches, events,
# the stack check; and the instruction of each primitive.
target_sources(virla_bytecomp PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/bytegen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bytegen_constructs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bytegen_events.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bytegen_prims.cpp)
