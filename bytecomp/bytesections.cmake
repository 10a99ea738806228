# Section table and trailer of bytecode executables.
target_sources(virla_bytecomp PRIVATE ${CMAKE_CURRENT_LIST_DIR}/bytesections.cpp)
