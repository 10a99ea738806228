# The code that builds the run-time declarations of a unit's types.
target_sources(virla_bytecomp PRIVATE ${CMAKE_CURRENT_LIST_DIR}/transltype.cpp)
