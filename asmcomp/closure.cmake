# Closure conversion: the closure-converted language, the conversion with its
# approximations and constant folding, and the unit descriptions.
target_sources(virla_asmcomp PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/clambda.cpp
  ${CMAKE_CURRENT_LIST_DIR}/closure.cpp
  ${CMAKE_CURRENT_LIST_DIR}/compilenv.cpp
  ${CMAKE_CURRENT_LIST_DIR}/compilenv_zvx.cpp)
