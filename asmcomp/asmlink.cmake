# The native linker and its start-up unit.
target_sources(virla_asmcomp PRIVATE ${CMAKE_CURRENT_LIST_DIR}/asmlink.cpp)
# The native librarian and packager.
target_sources(virla_asmcomp PRIVATE ${CMAKE_CURRENT_LIST_DIR}/asmlibrarian.cpp ${CMAKE_CURRENT_LIST_DIR}/asmpackager.cpp)
