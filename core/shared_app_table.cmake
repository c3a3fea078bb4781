target_sources(KeltraneTarget PRIVATE ${CMAKE_CURRENT_LIST_DIR}/shared_app_table.cpp ${CMAKE_CURRENT_LIST_DIR}/aquirer_why.cpp)
target_sources(core_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/shared_app_table_test.cpp ${CMAKE_CURRENT_LIST_DIR}/aquirer_why_test.cpp)
