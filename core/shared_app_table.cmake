list(APPEND CORE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/shared_app_table.cpp)
list(APPEND CORE_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/shared_app_table_test.cpp)
