# C-stub libraries opened for checking while linking.
target_sources(virla_bytecomp PRIVATE ${CMAKE_CURRENT_LIST_DIR}/dll.cpp)
target_link_libraries(virla_bytecomp PUBLIC dl)
