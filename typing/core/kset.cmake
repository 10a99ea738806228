# Overload-instance sets, one per top-level structure.
target_sources(virla_typing PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/kset.cpp
)
