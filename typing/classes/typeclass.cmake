# Typing of classes, class types and immediate objects.
target_sources(virla_typing PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/typeclass.cpp
  ${CMAKE_CURRENT_LIST_DIR}/typeclass_expr.cpp
  ${CMAKE_CURRENT_LIST_DIR}/typeclass_type.cpp
  ${CMAKE_CURRENT_LIST_DIR}/typeclass_errors.cpp
)
