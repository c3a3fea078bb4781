target_sources(KeltraneTarget PRIVATE ${CMAKE_CURRENT_LIST_DIR}/summary_file.cpp)
target_sources(core_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/summary_file_test.cpp)
