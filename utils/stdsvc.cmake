# The library services of the compilers: command-line parsing, file names,
# digests, hash tables, lexer buffers and marshalled data.
target_sources(virla_utils PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/arg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/digest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filename.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lexing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/marshal.cpp)
