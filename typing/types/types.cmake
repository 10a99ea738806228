# Type representation, identifiers and the type algebra.
target_sources(virla_typing PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/arena.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ident.cpp
  ${CMAKE_CURRENT_LIST_DIR}/path.cpp
  ${CMAKE_CURRENT_LIST_DIR}/primitive.cpp
  ${CMAKE_CURRENT_LIST_DIR}/types.cpp
  ${CMAKE_CURRENT_LIST_DIR}/row_fields.cpp
  ${CMAKE_CURRENT_LIST_DIR}/btype.cpp
  ${CMAKE_CURRENT_LIST_DIR}/predef.cpp
  ${CMAKE_CURRENT_LIST_DIR}/datarepr.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ctype.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ctype_generalize.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ctype_instance.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ctype_expand.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ctype_unify.cpp
  ${CMAKE_CURRENT_LIST_DIR}/etype.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ctype_normalize.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ctype_moregen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ctype_class.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ctype_subtype.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mtype.cpp
  ${CMAKE_CURRENT_LIST_DIR}/subst.cpp
  ${CMAKE_CURRENT_LIST_DIR}/init.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gdebug.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gtype.cpp
)
