# Unit tests of pattern and expression typing.
virla_add_gtest(NAME typecore_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/typing/typecore_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/support/compiler_stack_main.cpp
  LIBS virla_typing virla_type_reader
  LABELS typing)

# Parsed random programs through the expression typer.
virla_add_fuzzer(NAME typecore_fuzz
  SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/typecore_fuzz.cpp
  LIBS virla_typing
  CORPUS ${CMAKE_SOURCE_DIR}/tests/fuzz/typecore_corpus
  SECONDS 20)

# The object forms inside a class body, in an environment bound as the
# class typer binds it.
virla_add_gtest(NAME typecore_object_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/typing/typecore_object_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/support/compiler_stack_main.cpp
  LIBS virla_typing virla_type_reader
  LABELS typing)
