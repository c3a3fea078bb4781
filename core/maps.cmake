# Shared maps, history rings and the summary-file members of CTargets.
target_sources(KeltraneTarget PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/maps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/history.cpp
  ${CMAKE_CURRENT_LIST_DIR}/summary_targets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/target_identity.cpp)
target_sources(core_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/maps_test.cpp)
