# The module typer: signatures and module types, structures and module
# expressions, units and the messages of the module language.
target_sources(virla_typing PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/typemod_sig.cpp
  ${CMAKE_CURRENT_LIST_DIR}/typemod_str.cpp
  ${CMAKE_CURRENT_LIST_DIR}/typemod_unit.cpp
)
