# The app table, joining, and the logging client.
list(APPEND CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/app_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/logger_v2.cpp)
list(APPEND CORE_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/app_table_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/logger_v2_test.cpp)
