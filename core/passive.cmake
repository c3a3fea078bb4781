# The passive-agent server: listeners, protocol and the passive store.
list(APPEND CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/passive_listeners.cpp
  ${CMAKE_CURRENT_LIST_DIR}/passive_protocol.cpp
  ${CMAKE_CURRENT_LIST_DIR}/passive_store.cpp)
list(APPEND CORE_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/passive_test.cpp)
