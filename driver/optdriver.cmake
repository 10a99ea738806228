# The native compiler's driver: the command line, the per-unit pipeline, the
# reader of sources and the error reporter; and the virlaopt program.
target_sources(virla_driver PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/optcompile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/opterrors.cpp
  ${CMAKE_CURRENT_LIST_DIR}/optmain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pipeline.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pparse.cpp
  ${CMAKE_CURRENT_LIST_DIR}/process_entry.cpp)

# The interface pipeline types signatures once the module typer declares
# the operations it uses.
set(_virla_typemod_h ${CMAKE_SOURCE_DIR}/typing/typemod.h)
if(EXISTS ${_virla_typemod_h})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_virla_typemod_h})
  file(READ ${_virla_typemod_h} _virla_typemod_text)
  if(_virla_typemod_text MATCHES "translate_signature" AND
     _virla_typemod_text MATCHES "remove_shadowed_items")
    target_compile_definitions(virla_driver PRIVATE VIRLA_HAVE_TYPEMOD_SIGNATURE=1)
  endif()
endif()

add_executable(virlaopt ${CMAKE_CURRENT_LIST_DIR}/virlaopt.cpp)
target_link_libraries(virlaopt PRIVATE virla_driver)
# The C tools the driver runs live in the layer's tool directory.
add_dependencies(virlaopt virla_tool_cl virla_tool_link virla_tool_mt)
