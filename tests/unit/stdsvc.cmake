# Unit tests of the library services: MD5 and digests, the structural and
# label hashes, hash tables, command-line parsing, file names, lexer buffers
# and marshalled data.
virla_add_gtest(NAME stdsvc_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/stdsvc/digest_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/stdsvc/hash_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/stdsvc/arg_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/stdsvc/filename_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/stdsvc/lexing_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/stdsvc/marshal_test.cpp
  LIBS virla_utils)

virla_add_fuzzer(NAME marshal_fuzz
  SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/marshal_fuzz.cpp
  LIBS virla_utils
  CORPUS ${CMAKE_SOURCE_DIR}/tests/fuzz/marshal_corpus
  SECONDS 20)
