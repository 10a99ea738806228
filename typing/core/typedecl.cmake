# The declaration typers: type declarations, exceptions, values, `with type`
# constraints, recursive-module approximations, variances and their messages.
target_sources(virla_typing PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/typedecl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/typedecl_variance.cpp
  ${CMAKE_CURRENT_LIST_DIR}/typedecl_errors.cpp
)
