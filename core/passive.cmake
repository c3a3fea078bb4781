# The passive-agent server: listeners, protocol and the passive store.
target_sources(KeltraneTarget PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/passive_listeners.cpp
  ${CMAKE_CURRENT_LIST_DIR}/passive_protocol.cpp
  ${CMAKE_CURRENT_LIST_DIR}/passive_store.cpp)
target_sources(core_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/passive_test.cpp)
