# The switch compiler: action store, planner, clusters (the code generator
# is a template in switch.h).
target_sources(virla_bytecomp PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/switch.cpp)
