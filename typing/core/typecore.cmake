# Typing of patterns and expressions.
target_sources(virla_typing PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/typecore_errors.cpp
  ${CMAKE_CURRENT_LIST_DIR}/typecore_helpers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/typecore_pat.cpp
  ${CMAKE_CURRENT_LIST_DIR}/typecore_format.cpp
  ${CMAKE_CURRENT_LIST_DIR}/typecore_expr.cpp
  ${CMAKE_CURRENT_LIST_DIR}/typecore_apply.cpp
  ${CMAKE_CURRENT_LIST_DIR}/typecore_record.cpp
  ${CMAKE_CURRENT_LIST_DIR}/typecore_let.cpp
  ${CMAKE_CURRENT_LIST_DIR}/typecore_object.cpp
  ${CMAKE_CURRENT_LIST_DIR}/typecore_rtype.cpp
  ${CMAKE_CURRENT_LIST_DIR}/typecore_regexp.cpp
)
