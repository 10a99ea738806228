# The annotation file written under -dtypes.
target_sources(virla_typing PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/stypes.cpp
)
