# Source locations, message headers and the line-directive lookup.
target_sources(virla_parsing PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/location.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linenum.cpp)
