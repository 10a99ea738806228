# Unit tests of the intermediate language: printer, utilities, verifier,
# switch compiler and the rebuilding of values as code.
virla_add_gtest(NAME lambda_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/lambda/lambda_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/lambda/metacomp_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/lambda/printlambda_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/lambda/switch_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/lambda/typeopt_test.cpp
  LIBS virla_bytecomp
  LABELS lambda)
