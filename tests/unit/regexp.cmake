# The compile-time analysis of regular-expression literals.
virla_add_gtest(NAME regexp_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/typing/regexp_test.cpp
  LIBS virla_typing
  LABELS typing)

# The differential test of the library's Regexp against that analysis
# (tests/regexpdiff.py): regexp_dump prints the compiler's side, a program
# under virlarun the library's. Another seed is
# `python3 tests/regexpdiff.py --build build --seed N`.
virla_add_twin_diff(NAME regexpdiff TWIN regexp_dump
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/typing/regexp_dump.cpp LIBS virla_typing
  SCRIPT ${CMAKE_SOURCE_DIR}/tests/regexpdiff.py ARGS --seed 1 --count 3000)
