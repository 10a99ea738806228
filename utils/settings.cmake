# Compiler settings and utilities: Clflags, Config, Misc, Tbl, Warnings,
# Consistbl, Ccomp, Terminfo.
target_sources(virla_utils PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ccomp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clflags.cpp
  ${CMAKE_CURRENT_LIST_DIR}/config.cpp
  ${CMAKE_CURRENT_LIST_DIR}/consistbl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/misc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/warnings.cpp)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/config.cpp PROPERTIES
  COMPILE_DEFINITIONS "VIRLA_LIBDIR=\"${VIRLA_LIBDIR}\"")
