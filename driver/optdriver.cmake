# The native compiler's driver: the command line, the per-unit pipeline, the
# reader of sources and the error reporter; and the virlaopt program.
target_sources(virla_driver PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/optcompile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/opterrors.cpp
  ${CMAKE_CURRENT_LIST_DIR}/optmain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pipeline.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pparse.cpp
  ${CMAKE_CURRENT_LIST_DIR}/process_entry.cpp)

add_executable(virlaopt ${CMAKE_CURRENT_LIST_DIR}/virlaopt.cpp)
target_link_libraries(virlaopt PRIVATE virla_driver)
# The C tools the driver runs live in the layer's tool directory.
add_dependencies(virlaopt virla_tool_cl virla_tool_link virla_tool_mt)
