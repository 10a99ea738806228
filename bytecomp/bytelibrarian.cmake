# The bytecode librarian ("-a").
target_sources(virla_bytecomp PRIVATE ${CMAKE_CURRENT_LIST_DIR}/bytelibrarian.cpp)
