# Compile-time values rebuilt as code.
target_sources(virla_bytecomp PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/metacomp.cpp)
