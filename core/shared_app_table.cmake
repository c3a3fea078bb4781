target_sources(KeltraneTarget PRIVATE ${CMAKE_CURRENT_LIST_DIR}/shared_app_table.cpp)
target_sources(core_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/shared_app_table_test.cpp)
