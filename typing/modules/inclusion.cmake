# Inclusion between value, type, class and module descriptions.
target_sources(virla_typing PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/includecore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/includeclass.cpp
  ${CMAKE_CURRENT_LIST_DIR}/includemod.cpp
)
