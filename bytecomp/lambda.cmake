# The intermediate language: terms, their utilities, printer and verifier.
target_sources(virla_bytecomp PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/lambda.cpp
  ${CMAKE_CURRENT_LIST_DIR}/printlambda.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lambda_check.cpp)
