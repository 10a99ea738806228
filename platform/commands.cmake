# The platform layer's file names and command interpreter, and the stand-ins
# for the C tools in the layer's tool directory.
target_sources(virla_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/path.cpp
  ${CMAKE_CURRENT_LIST_DIR}/command.cpp)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/command.cpp PROPERTIES
  COMPILE_DEFINITIONS "VIRLA_TOOLDIR=\"${VIRLA_TOOLDIR}\"")

foreach(_tool cl link mt)
  add_executable(virla_tool_${_tool} ${CMAKE_CURRENT_LIST_DIR}/tools/${_tool}.cpp
                 ${CMAKE_CURRENT_LIST_DIR}/tools/tool_common.cpp)
  target_link_libraries(virla_tool_${_tool} PRIVATE virla_platform)
  target_include_directories(virla_tool_${_tool} PRIVATE ${CMAKE_SOURCE_DIR})
  set_target_properties(virla_tool_${_tool} PROPERTIES
    OUTPUT_NAME ${_tool} RUNTIME_OUTPUT_DIRECTORY ${VIRLA_TOOLDIR})
endforeach()
