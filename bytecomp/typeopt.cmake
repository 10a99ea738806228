# Type-directed representation choices, read through the type algebra's head
# expansion and level correction.
target_sources(virla_bytecomp PRIVATE ${CMAKE_CURRENT_LIST_DIR}/typeopt.cpp)
