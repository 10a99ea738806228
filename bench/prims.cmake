# Marshalling and channel output of the runtime.
virla_add_bench(NAME prims_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/prims_bench.cpp
          ${CMAKE_SOURCE_DIR}/tests/unit/runtime_prims/support.cpp
  LIBS virla_runtime)
