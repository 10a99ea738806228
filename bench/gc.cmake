# The memory manager's benchmark: binary trees through the allocation
# interface against malloc/free, and collection pauses with 256 MB live.
# Like the unit tests, it compiles the memory manager's sources itself so
# that it depends on nothing else of the runtime.
set(_gc_dir ${CMAKE_SOURCE_DIR}/runtime)
virla_add_bench(NAME gc_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/gc_bench.cpp
    ${_gc_dir}/alloc.cpp ${_gc_dir}/compact.cpp ${_gc_dir}/compare.cpp ${_gc_dir}/custom.cpp
    ${_gc_dir}/finalise.cpp ${_gc_dir}/freelist.cpp ${_gc_dir}/gc.cpp ${_gc_dir}/gc_ctrl.cpp
    ${_gc_dir}/globroots.cpp ${_gc_dir}/hash.cpp ${_gc_dir}/major_gc.cpp ${_gc_dir}/memory.cpp
    ${_gc_dir}/minor_gc.cpp ${_gc_dir}/roots.cpp ${_gc_dir}/verify.cpp ${_gc_dir}/weak.cpp
  LIBS virla_common)
# The collector is measured as position-dependent code, the form in which a
# statically linked program carries it; on 32-bit x86, position-independent
# code costs a register and a call per function.
set_target_properties(gc_bench PROPERTIES POSITION_INDEPENDENT_CODE OFF)
target_compile_options(gc_bench PRIVATE -fno-pie)
target_link_options(gc_bench PRIVATE -no-pie)
