# The runtime's part of the platform layer: descriptors, signals, threads.
target_sources(virla_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/rt_fd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rt_signal.cpp)
find_package(Threads REQUIRED)
target_link_libraries(virla_platform PUBLIC Threads::Threads)
