# The native back end from C-- to an object file: a generated unit of 1,000
# and 2,000 functions through selection, allocation, emission and "ml".
virla_add_bench(NAME backend_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/backend_bench.cpp LIBS virla_asmcomp)
add_dependencies(backend_bench virla_tool_ml)
