# Closure conversion and C-- generation of a generated unit of 1,000 to
# 8,000 functions.
virla_add_bench(NAME cmmgen_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/cmmgen_bench.cpp LIBS virla_asmcomp)
