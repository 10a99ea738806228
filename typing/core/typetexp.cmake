# The translator of type expressions.
target_sources(virla_typing PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/typetexp.cpp
)
