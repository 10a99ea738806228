# The bytecode packager ("-pack").
target_sources(virla_bytecomp PRIVATE ${CMAKE_CURRENT_LIST_DIR}/bytepackager.cpp)
