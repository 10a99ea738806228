# Global and primitive numbering of the bytecode linker.
target_sources(virla_bytecomp PRIVATE ${CMAKE_CURRENT_LIST_DIR}/symtable.cpp)
