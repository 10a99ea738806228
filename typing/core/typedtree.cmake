# The typed tree.
target_sources(virla_typing PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/typedtree.cpp
)
