# The differential test of the library's Printf, Format, Arg, Filename and
# Random against the compilers' C++ twins (tests/libdiff.py): the twins'
# side of the generated table runs in libdiff_twins, the library's in a
# generated program under virlarun. CI runs the fixed seed below; another
# seed is `python3 tests/libdiff.py --build build --seed N`.
virla_add_twin_diff(NAME libdiff TWIN libdiff_twins
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/libdiff/twins.cpp LIBS virla_utils
  SCRIPT ${CMAKE_SOURCE_DIR}/tests/libdiff.py ARGS --seed 1 --count 400)
