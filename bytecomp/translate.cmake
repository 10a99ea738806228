# The translation of typed units to Lambda: expressions (Translcore),
# modules and units (Translmod), interface-only units (Translsig) and the
# helpers of objects (Translobj).
target_sources(virla_bytecomp PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/translcore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/translcore_flow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/translcore_let.cpp
  ${CMAKE_CURRENT_LIST_DIR}/translcore_match.cpp
  ${CMAKE_CURRENT_LIST_DIR}/translcore_prim.cpp
  ${CMAKE_CURRENT_LIST_DIR}/translmod.cpp
  ${CMAKE_CURRENT_LIST_DIR}/translmod_rec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/translmod_stored.cpp
  ${CMAKE_CURRENT_LIST_DIR}/translclass.cpp
  ${CMAKE_CURRENT_LIST_DIR}/translobj.cpp
  ${CMAKE_CURRENT_LIST_DIR}/translsig.cpp)
