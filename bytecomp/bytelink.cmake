# The bytecode linker: executables, custom runtimes, C objects.
target_sources(virla_bytecomp PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/bytelink.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bytelink_custom.cpp)
