# Type-directed representation choices. They read types through the type
# algebra's head expansion and level correction; until typing/ctype.h
# declares both, the module is left out of the build and its tests skip.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/typing/ctype.h)
file(READ ${CMAKE_SOURCE_DIR}/typing/ctype.h _virla_ctype_h)
string(FIND "${_virla_ctype_h}" "expand_head(" _virla_has_expand_head)
string(FIND "${_virla_ctype_h}" "duplicate_type_with_levels(" _virla_has_levels)
if(_virla_has_expand_head GREATER -1 AND _virla_has_levels GREATER -1)
  target_sources(virla_bytecomp PRIVATE ${CMAKE_CURRENT_LIST_DIR}/typeopt.cpp)
  target_compile_definitions(virla_bytecomp PUBLIC VIRLA_HAVE_TYPEOPT)
endif()
