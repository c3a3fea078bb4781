# The app table, joining, and the logging client.
target_sources(KeltraneTarget PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/app_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/logger_v2.cpp)
target_sources(core_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/app_table_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/logger_v2_test.cpp)
