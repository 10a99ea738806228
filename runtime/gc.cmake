# The memory manager: values, heap, allocation, collectors, comparison and
# hashing.
target_sources(virla_runtime PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/alloc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/compact.cpp
  ${CMAKE_CURRENT_LIST_DIR}/compare.cpp
  ${CMAKE_CURRENT_LIST_DIR}/custom.cpp
  ${CMAKE_CURRENT_LIST_DIR}/finalise.cpp
  ${CMAKE_CURRENT_LIST_DIR}/freelist.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gc_ctrl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/globroots.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hash.cpp
  ${CMAKE_CURRENT_LIST_DIR}/major_gc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/memory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/minor_gc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/roots.cpp
  ${CMAKE_CURRENT_LIST_DIR}/verify.cpp
  ${CMAKE_CURRENT_LIST_DIR}/weak.cpp
)
