# The simplification pass over a unit's Lambda term.
target_sources(virla_bytecomp PRIVATE ${CMAKE_CURRENT_LIST_DIR}/simplif.cpp)
