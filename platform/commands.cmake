# The platform layer's file names and command interpreter.
target_sources(virla_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/path.cpp)
