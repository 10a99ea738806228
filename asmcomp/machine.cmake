# Machine-level code, pseudo-registers, the x86 description and the dumps.
target_sources(virla_asmcomp PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/arch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mach.cpp
  ${CMAKE_CURRENT_LIST_DIR}/proc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/printmach.cpp)
