# The -dinstr printer of instruction lists.
target_sources(virla_bytecomp PRIVATE ${CMAKE_CURRENT_LIST_DIR}/printinstr.cpp)
