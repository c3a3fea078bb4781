# The script aquirer and back-end actions (notifications).
target_sources(KeltraneTarget PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/script_aquirer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/notifications.cpp)
target_sources(core_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/script_aquirer_test.cpp)
