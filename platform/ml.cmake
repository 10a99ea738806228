# The stand-in for the macro assembler "ml": translates the native emitter's
# assembly text for the GNU assembler and runs "as --32".
add_executable(virla_tool_ml ${CMAKE_CURRENT_LIST_DIR}/tools/ml.cpp
               ${CMAKE_CURRENT_LIST_DIR}/tools/tool_common.cpp)
target_link_libraries(virla_tool_ml PRIVATE virla_platform)
target_include_directories(virla_tool_ml PRIVATE ${CMAKE_SOURCE_DIR})
set_target_properties(virla_tool_ml PROPERTIES OUTPUT_NAME ml RUNTIME_OUTPUT_DIRECTORY ${VIRLA_TOOLDIR})
