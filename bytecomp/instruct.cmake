# The symbolic bytecode instructions.
target_sources(virla_bytecomp PRIVATE ${CMAKE_CURRENT_LIST_DIR}/instruct.cpp)
