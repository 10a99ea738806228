# The bytecode compiler's driver (Main, Main_args, Errors, Compile) and the
# virlac program.
target_sources(virla_driver PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/compile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/errors.cpp
  ${CMAKE_CURRENT_LIST_DIR}/main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/main_args.cpp)

add_executable(virlac ${CMAKE_CURRENT_LIST_DIR}/virlac.cpp)
target_link_libraries(virlac PRIVATE virla_driver)
set_target_properties(virlac PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
add_dependencies(virlac virla_tool_cl virla_tool_link virla_tool_mt virlarun dovoheader)
