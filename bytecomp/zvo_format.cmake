# The object and library descriptors and their codec.
target_sources(virla_bytecomp PRIVATE ${CMAKE_CURRENT_LIST_DIR}/zvo_format.cpp)
