# Format (the pretty-printer and its format strings) and Printf.
target_sources(virla_utils PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/format.cpp
  ${CMAKE_CURRENT_LIST_DIR}/format_printf.cpp
  ${CMAKE_CURRENT_LIST_DIR}/printf.cpp)
