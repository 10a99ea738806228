# Compile-time copies of run-time type values (the Rtype library's layout).
target_sources(virla_typing PRIVATE ${CMAKE_CURRENT_LIST_DIR}/typertype.cpp)
