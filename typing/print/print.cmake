# Printing of types, signatures and their errors.
target_sources(virla_typing PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/oprint.cpp
  ${CMAKE_CURRENT_LIST_DIR}/printtyp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/printtyp_raw.cpp
  ${CMAKE_CURRENT_LIST_DIR}/printtyp_trace.cpp
)
