# Allocation combining, liveness, spilling, splitting, the interference
# graph, colouring and reloading.
target_sources(virla_asmcomp PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/comballoc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/liveness.cpp
  ${CMAKE_CURRENT_LIST_DIR}/spill.cpp
  ${CMAKE_CURRENT_LIST_DIR}/split.cpp
  ${CMAKE_CURRENT_LIST_DIR}/interf.cpp
  ${CMAKE_CURRENT_LIST_DIR}/coloring.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reloadgen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reload.cpp)
