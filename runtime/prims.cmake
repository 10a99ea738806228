# Primitives, marshalling, channels, exceptions, signals and system services.
target_sources(virla_runtime PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/array.cpp
  ${CMAKE_CURRENT_LIST_DIR}/extern.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fail.cpp
  ${CMAKE_CURRENT_LIST_DIR}/floats.cpp
  ${CMAKE_CURRENT_LIST_DIR}/intern.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ints.cpp
  ${CMAKE_CURRENT_LIST_DIR}/io.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lexing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/md5.cpp
  ${CMAKE_CURRENT_LIST_DIR}/meta.cpp
  ${CMAKE_CURRENT_LIST_DIR}/obj.cpp
  ${CMAKE_CURRENT_LIST_DIR}/parsing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/signals.cpp
  ${CMAKE_CURRENT_LIST_DIR}/str.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sys.cpp
  ${CMAKE_CURRENT_LIST_DIR}/win32.cpp)
target_link_libraries(virla_runtime PUBLIC ${CMAKE_DL_LIBS} m)
