# C-- and the debugging information its operations carry.
target_sources(virla_asmcomp PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/cmm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/debuginfo.cpp)
