# The script aquirer and back-end actions (notifications).
list(APPEND CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/script_aquirer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/notifications.cpp)
list(APPEND CORE_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/script_aquirer_test.cpp)
