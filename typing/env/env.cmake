# The environment and compiled interfaces.
target_sources(virla_typing PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/env.cpp
  ${CMAKE_CURRENT_LIST_DIR}/env_codec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/env_persist.cpp
)
