# Shared maps, history rings and the summary-file members of CTargets.
list(APPEND CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/maps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/history.cpp
  ${CMAKE_CURRENT_LIST_DIR}/summary_targets.cpp)
list(APPEND CORE_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/maps_test.cpp)
