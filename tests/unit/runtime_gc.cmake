# Unit tests of the memory manager. Its sources are compiled here on their
# own, so that the tests do not depend on the rest of the runtime and run
# with the test support's exception and callback services. Every test runs
# twice: plainly and in the stress mode (tiny minor heap, a major slice at
# every minor collection, compaction after every cycle, heap verification
# after every step).
set(_gc_dir ${CMAKE_SOURCE_DIR}/runtime)
add_library(virla_gc_for_tests OBJECT
  ${_gc_dir}/alloc.cpp ${_gc_dir}/compact.cpp ${_gc_dir}/compare.cpp ${_gc_dir}/custom.cpp
  ${_gc_dir}/finalise.cpp ${_gc_dir}/freelist.cpp ${_gc_dir}/gc.cpp ${_gc_dir}/gc_ctrl.cpp
  ${_gc_dir}/globroots.cpp ${_gc_dir}/hash.cpp ${_gc_dir}/major_gc.cpp ${_gc_dir}/memory.cpp
  ${_gc_dir}/minor_gc.cpp ${_gc_dir}/roots.cpp ${_gc_dir}/verify.cpp ${_gc_dir}/weak.cpp)
target_include_directories(virla_gc_for_tests PRIVATE ${CMAKE_SOURCE_DIR})

set(_gc_tests values heap collect weak_final ctrl compare)
foreach(_t IN LISTS _gc_tests)
  if(NOT EXISTS ${CMAKE_CURRENT_LIST_DIR}/runtime_gc/${_t}_test.cpp)
    continue()
  endif()
  virla_add_gtest(NAME runtime_gc_${_t}
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/runtime_gc/${_t}_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/runtime_gc/support.cpp
            $<TARGET_OBJECTS:virla_gc_for_tests>
    LIBS virla_common
    LABELS runtime)
  add_test(NAME runtime_gc_${_t}_stress COMMAND runtime_gc_${_t} --gtest_shuffle)
  set_tests_properties(runtime_gc_${_t}_stress PROPERTIES
    LABELS "unit;runtime" ENVIRONMENT "VIRLA_GC_STRESS=1")
endforeach()

# Random programs of allocations, stores and collections, checked by the
# heap verifier after every collection.
virla_add_fuzzer(NAME runtime_gc_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/runtime_gc/gc_fuzz.cpp
          ${CMAKE_CURRENT_LIST_DIR}/runtime_gc/support.cpp
          $<TARGET_OBJECTS:virla_gc_for_tests>
  LIBS virla_common GTest::gtest)
