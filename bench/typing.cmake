# Reading and looking up a large compiled interface.
virla_add_bench(NAME env_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/env_bench.cpp LIBS virla_typing)
# Btype's undo log: snapshot, logged changes, backtrack (time and callgrind
# instructions per change).
virla_add_bench(NAME undo_log_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/undo_log_bench.cpp LIBS virla_typing)
