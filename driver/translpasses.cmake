# The translation passes both compilers run on an implementation.
target_sources(virla_driver PRIVATE ${CMAKE_CURRENT_LIST_DIR}/translpasses.cpp)
