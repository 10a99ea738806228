# Object-code emission: encoding, labels, relocations, writing ".zvo".
target_sources(virla_bytecomp PRIVATE ${CMAKE_CURRENT_LIST_DIR}/emitcode.cpp)
